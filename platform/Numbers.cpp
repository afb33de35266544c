/*
 * Converts numbers to and from text using one decimal separator, read from the system locale at
 * startup, and runs each C library conversion in the "C" locale so the user's locale cannot change
 * printf or strtold. FormatGeneral rebuilds %Le output into the shortest fixed or "E" form. The
 * parsers check a strict grammar themselves: the float parser rewrites the separator to "." before
 * strtold, and the integer parser adds up the digits itself. The Str* forms throw ConvertError,
 * worded in English or German as SetConvertErrorLanguage last chose.
 */
#include "Numbers.h"

#include <QLocale>

#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <locale.h>

namespace platform {

char SystemDecimalSeparator() {
  const QString point = QLocale::system().decimalPoint();
  // Only a single printable ASCII character is taken; a longer or non-ASCII separator falls back
  // to '.'.
  if (point.size() == 1 && point.at(0).unicode() > 32 && point.at(0).unicode() < 127)
    return char(point.at(0).unicode());
  return '.';
}

// Read on every call by FormatGeneral and TryParseFloat, so changing it changes both the output
// and the input accepted.
char DecimalSeparator = SystemDecimalSeparator();

namespace {

// QCoreApplication adopts the user's locale for the C library, so printf and strtold
// would use its separator; every conversion here runs in the "C" locale instead.
locale_t CLocale() {
  // Made once and shared by every thread; uselocale is per thread, so a scope switches only the
  // calling thread.
  static locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(0));
  return c;
}

class CLocaleScope {
 public:
  // The destructor restores the thread's previous locale, also on the early return inside the
  // parsing block.
  CLocaleScope() : old_(uselocale(CLocale())) {}
  ~CLocaleScope() { uselocale(old_); }

 private:
  locale_t old_;
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool g_germanErrors = false;

// The conversion error for text; the wording is UTF-8, as the exception handler reads it.
ConvertError NotA(const QString& text, const char* english, const char* german) {
  return ConvertError("'" + text.toStdString() + "' " + (g_germanErrors ? german : english));
}

}  // namespace

void SetConvertErrorLanguage(const QString& language) {
  // Any other language, empty included, selects English.
  g_germanErrors = language.compare(QLatin1String("de"), Qt::CaseInsensitive) == 0;
}

std::string FormatGeneral(long double v, int digits) {
  // Digits are clamped to 1..18.
  if (digits < 1) digits = 1;
  if (digits > 18) digits = 18;
  if (std::isnan(v)) return "NAN";
  if (std::isinf(v)) return v < 0 ? "-INF" : "INF";
  if (v == 0) return "0";

  // %Le rounds correctly to `digits` significant digits: "d.ddde[+-]xx".
  char buf[64];
  {
    CLocaleScope c;
    std::snprintf(buf, sizeof buf, "%.*Le", digits - 1, v);
  }
  const std::string s(buf);
  const bool negative = s[0] == '-';
  std::string mant;
  size_t i = negative ? 1 : 0;
  for (; i < s.size() && s[i] != 'e'; ++i)
    if (IsDigit(s[i])) mant += s[i];
  // Example: 1234.5 with 6 digits prints "1.23450e+03", giving mant "12345" after trimming and exp
  // 3.
  const int exp = std::atoi(s.c_str() + i + 1);
  while (mant.size() > 1 && mant.back() == '0') mant.pop_back();

  std::string out = negative ? "-" : "";
  // Fixed form for exp in -4..digits-1: the example above becomes "1234" plus separator plus "5".
  if (exp >= -4 && exp < digits) {
    if (exp >= 0) {
      std::string intPart = mant.substr(0, std::min<size_t>(mant.size(), size_t(exp) + 1));
      // Pads when the digits run out first: 1200 gives mant "12", exp 3, so "12" becomes "1200".
      intPart.append(size_t(exp) + 1 - intPart.size(), '0');
      out += intPart;
      if (mant.size() > size_t(exp) + 1) {
        out += DecimalSeparator;
        out += mant.substr(size_t(exp) + 1);
      }
    } else {
      out += '0';
      out += DecimalSeparator;
      // 0.00012 gives mant "12", exp -4: "0" and the separator, then three zeros, then "12".
      out.append(size_t(-exp - 1), '0');
      out += mant;
    }
  } else {
    // Otherwise 12345678 with 6 digits becomes "1.23457E7".
    out += mant[0];
    if (mant.size() > 1) {
      out += DecimalSeparator;
      out += mant.substr(1);
    }
    out += 'E';
    out += std::to_string(exp);
  }
  return out;
}

QString FloatToStrGeneral(long double v, int digits) {
  return QString::fromLatin1(FormatGeneral(v, digits));
}

bool TryParseFloat(const std::string& text, long double& out) {
  size_t i = 0, n = text.size();
  while (i < n && text[i] == ' ') ++i;
  while (n > i && text[n - 1] == ' ') --n;
  std::string c;  // the same number with "." for strtold
  // Only spaces are trimmed. "1." and ".5" parse; a lone separator fails at mantDigits.
  if (i < n && (text[i] == '+' || text[i] == '-')) c += text[i++];
  size_t mantDigits = 0;
  while (i < n && IsDigit(text[i])) {
    c += text[i++];
    ++mantDigits;
  }
  if (i < n && text[i] == DecimalSeparator) {
    c += '.';
    ++i;
    while (i < n && IsDigit(text[i])) {
      c += text[i++];
      ++mantDigits;
    }
  }
  if (mantDigits == 0) return false;
  if (i < n && (text[i] == 'E' || text[i] == 'e')) {
    c += 'E';
    ++i;
    if (i < n && (text[i] == '+' || text[i] == '-')) c += text[i++];
    size_t expDigits = 0;
    while (i < n && IsDigit(text[i])) {
      c += text[i++];
      ++expDigits;
    }
    if (expDigits == 0) return false;
  }
  if (i != n) return false;

  long double v;
  {
    CLocaleScope cl;
    errno = 0;
    char* end = nullptr;
    v = strtold(c.c_str(), &end);
    if (end != c.c_str() + c.size()) return false;
  }
  if (std::isinf(v)) return false;  // too large for extended
  out = v;
  return true;
}

bool TryStrToFloat(const QString& text, long double& out) {
  return TryParseFloat(text.toStdString(), out);
}

long double StrToFloat(const QString& text) {
  long double v;
  if (!TryStrToFloat(text, v))
    throw NotA(text, "is not a valid floating point value", "ist kein gültiger Gleitkommawert");
  return v;
}

bool TryParseInt(const std::string& text, int32_t& out) {
  size_t i = 0, n = text.size();
  while (i < n && text[i] == ' ') ++i;
  bool negative = false;
  if (i < n && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i == n) return false;
  int64_t v = 0;
  for (; i < n; ++i) {
    if (!IsDigit(text[i])) return false;
    v = v * 10 + (text[i] - '0');
    // The cap stops int64 overflow on long digit runs while still letting "-2147483648" through.
    if (v > int64_t(INT32_MAX) + 1) return false;
  }
  if (negative) v = -v;
  if (v > INT32_MAX || v < INT32_MIN) return false;
  out = int32_t(v);
  return true;
}

bool TryStrToInt(const QString& text, int32_t& out) { return TryParseInt(text.toStdString(), out); }

int32_t StrToInt(const QString& text) {
  int32_t v;
  if (!TryStrToInt(text, v))
    throw NotA(text, "is not a valid integer value", "ist kein gültiger Integerwert");
  return v;
}

QString IntToStr(int64_t v) { return QString::number(qlonglong(v)); }

}  // namespace platform
