#pragma once
// Text forms of numbers: the process-wide decimal separator, the general format of
// extended reals and strict text-to-number conversions. Every number shown in an edit
// or written to a settings file goes through here.

#include <QString>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace platform {

// The user's decimal separator, taken from the system locale at start. The settings
// file sets it to "." while it reads or writes (see DecimalSeparatorGuard).
extern char DecimalSeparator;

// The separator of the system locale ("." when the locale's is not a single character).
char SystemDecimalSeparator();

// Sets DecimalSeparator to "." for its lifetime and gives the kept value back on every
// exit, also when an exception leaves the scope. Nested guards restore in turn.
class DecimalSeparatorGuard {
 public:
  DecimalSeparatorGuard() : kept_(DecimalSeparator) { DecimalSeparator = '.'; }
  ~DecimalSeparatorGuard() { DecimalSeparator = kept_; }
  DecimalSeparatorGuard(const DecimalSeparatorGuard&) = delete;
  DecimalSeparatorGuard& operator=(const DecimalSeparatorGuard&) = delete;

 private:
  char kept_;
};

// A text that is no number of the expected kind (the message names the text).
class ConvertError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The language of ConvertError's wording, the UI's: "de" gives German, anything else
// English (the default). The application object switches it with the program's language
// (Application::SetQtLanguage).
void SetConvertErrorLanguage(const QString& language);

// General format with `digits` significant digits (1 ... 18): rounded, trailing zeros
// dropped, fixed notation for 0 and 1E-4 <= |v| < 10^digits, else scientific
// ("1.5E20", "-2.5E-7"). Uses DecimalSeparator. NaN and infinities give "NAN", "INF",
// "-INF".
std::string FormatGeneral(long double v, int digits);
QString FloatToStrGeneral(long double v, int digits);
// The usual forms: 18 digits for extended values, 15 for the widened shares.
inline QString FloatToStr18(long double v) { return FloatToStrGeneral(v, 18); }
inline QString FloatToStr15(long double v) { return FloatToStrGeneral(v, 15); }

// Strict text -> extended: optional blanks, optional sign, digits with DecimalSeparator
// as the only separator (at least one digit), optional exponent "E"/"e" with optional
// sign and digits, optional blanks. Anything else, or a value too large for extended,
// fails. The result is the nearest extended value.
bool TryParseFloat(const std::string& text, long double& out);
bool TryStrToFloat(const QString& text, long double& out);
// Throws ConvertError for a text TryStrToFloat refuses.
long double StrToFloat(const QString& text);

// Strict text -> signed 32-bit integer: optional leading blanks, optional sign, decimal
// digits only, within -2147483648 ... 2147483647.
bool TryParseInt(const std::string& text, int32_t& out);
bool TryStrToInt(const QString& text, int32_t& out);
// Throws ConvertError for a text TryStrToInt refuses.
int32_t StrToInt(const QString& text);

QString IntToStr(int64_t v);

}  // namespace platform
