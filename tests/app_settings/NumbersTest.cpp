// Text forms of numbers: general format, strict parsing and the decimal separator guard.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "Numbers.h"

using namespace platform;

namespace {

// Sets the global DecimalSeparator for one test and puts the previous value back when the scope
// ends, so a test that switches to ',' cannot leave other tests reading or writing with it.
struct SeparatorScope {
  // The member initializer runs before the body, so kept holds the old separator before it is
  // overwritten.
  explicit SeparatorScope(char c) : kept(DecimalSeparator) { DecimalSeparator = c; }
  ~SeparatorScope() { DecimalSeparator = kept; }
  char kept;
};

// One expected text for a value written with the given number of significant digits.
struct FormatCase {
  long double value;
  int digits;
  const char* text;
};

}  // namespace

TEST(Numbers, GeneralFormatMatchesTheSettingsFileForms) {
  // The settings file forms are checked with '.', whatever separator the machine would choose.
  SeparatorScope sep('.');
  const FormatCase cases[] = {
      {-2.4L, 18, "-2.4"},
      {1.6L, 18, "1.6"},
      {0.0L, 18, "0"},
      {-0.0L, 18, "0"},
      {500.0L, 18, "500"},
      {0.252307638626947883242L, 18, "0.252307638626947883"},
      {-0.000177233788901530448347L, 18, "-0.000177233788901530448"},
      {0.0001L, 18, "0.0001"},
      {1e-5L, 18, "1E-5"},
      {-2.5e-7L, 18, "-2.5E-7"},
      {1.5e20L, 18, "1.5E20"},
      {1e18L, 18, "1E18"},
      {123456789012345678.0L, 18, "123456789012345678"},
      {-0.00000607910474464853777421L, 18, "-6.07910474464853777E-6"},
      // shares: a float widened to extended, 15 digits
      {static_cast<long double>(0.2f), 15, "0.200000002980232"},
      {static_cast<long double>(0.25f), 15, "0.25"},
      {static_cast<long double>(1.0f / 3.0f), 15, "0.333333343267441"},
      {1.0L, 15, "1"},
      {999999999999999.9L, 15, "1E15"},
  };
  // The digit count goes into the failure message because the same value can appear at 18 and at
  // 15 digits. For example, 999999999999999.9 rounded to 15 digits carries over into 1E15.
  for (const FormatCase& c : cases)
    EXPECT_EQ(FormatGeneral(c.value, c.digits), c.text) << "digits " << c.digits;
}

// Special values and the smallest magnitudes fix the upper bound on text length that the settings
// token reader relies on.
TEST(Numbers, GeneralFormatExtremesAndSpecials) {
  SeparatorScope sep('.');
  EXPECT_EQ(FormatGeneral(std::nanl(""), 18), "NAN");
  EXPECT_EQ(FormatGeneral(-INFINITY, 18), "-INF");
  // The longest text the writer can produce: 26 characters.
  const std::string tiny = FormatGeneral(-std::nextafter(0.0L, 1.0L), 18);
  EXPECT_EQ(tiny.substr(tiny.size() - 6), "E-4951");
  EXPECT_LE(tiny.size(), 26u);
  EXPECT_LE(FormatGeneral(-1.2345678901234567891e-4000L, 18).size(), 26u);
  // Exactly 26 characters: "-" plus 19 for 1.23456789012345679 plus 6 for E-4000. This is the same
  // length as the longest token the settings reader accepts.
  EXPECT_EQ(FormatGeneral(-1.2345678901234567891e-4000L, 18).size(), 26u);
}

TEST(Numbers, UserSeparatorIsUsedBothWays) {
  SeparatorScope sep(',');
  // With ',' set, writing and reading both use it, and a '.' text is refused.
  EXPECT_EQ(FloatToStr18(-2.4L), QStringLiteral("-2,4"));
  EXPECT_EQ(FormatGeneral(-2.5e-7L, 18), "-2,5E-7");
  long double v = 0;
  EXPECT_TRUE(TryStrToFloat(QStringLiteral("1,5"), v));
  EXPECT_EQ(v, 1.5L);
  EXPECT_FALSE(TryStrToFloat(QStringLiteral("1.5"), v));
}

// A value written with 18 digits must read back close to itself, and writing it again must give
// the same text.
TEST(Numbers, EighteenDigitsReadBackToTheNearestValue) {
  SeparatorScope sep('.');
  // Values whose 18-digit text identifies them, and values it can only approximate.
  const long double values[] = {-2.4L,
                                0.252307638626947883242L,
                                -1.28902649472875863168L,
                                1e-300L,
                                3.0L / 7.0L,
                                -6.07910474464853777421e-6L,
                                1.5e20L};
  for (long double v : values) {
    long double back = 0;
    ASSERT_TRUE(TryParseFloat(FormatGeneral(v, 18), back)) << FormatGeneral(v, 18);
    // The tolerance scales with the value, so it also holds for 1e-300 and 1.5e20.
    EXPECT_LE(std::fabs(back - v), std::fabs(v) * 1e-17L) << FormatGeneral(v, 18);
    // The text of the read value is the same text.
    EXPECT_EQ(FormatGeneral(back, 18), FormatGeneral(v, 18));
  }
}

// Leading and trailing spaces are accepted, but a tab, hex, inf, nan and out-of-range exponents
// are refused.
TEST(Numbers, ParseFloatIsStrict) {
  SeparatorScope sep('.');
  struct Case {
    const char* text;
    bool ok;
    long double value;
    // clang-format off
  } cases[] = {
      {"1E-5", true, 1e-5L},     {"-2.5E-7", true, -2.5e-7L}, {"1.5e20", true, 1.5e20L},
      {"+3", true, 3.0L},        {"1.", true, 1.0L},          {".5", true, 0.5L},
      {" 2.5 ", true, 2.5L},     {"1e+3", true, 1000.0L},     {"", false, 0},
      {".", false, 0},           {"-", false, 0},             {"1,5", false, 0},
      {"1.5.2", false, 0},       {"1E", false, 0},            {"1E+", false, 0},
      {"0x10", false, 0},        {"inf", false, 0},           {"nan", false, 0},
      {"1E5000", false, 0},      {"12a", false, 0},           {"1 2", false, 0},
      {"\t1", false, 0},
  };
  // clang-format on
  for (const Case& c : cases) {
    // The -99 sentinel shows whether a failed parse wrote to its output.
    long double v = -99;
    EXPECT_EQ(TryParseFloat(c.text, v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
    } else {
      EXPECT_EQ(v, -99) << "output untouched for " << c.text;
    }
  }
  // The throwing form reports a failure as ConvertError where the Try form returns false.
  EXPECT_THROW(StrToFloat(QStringLiteral("abc")), ConvertError);
}

// Only leading spaces are accepted ("  12" parses, "12 " does not), and values just past the int32
// bounds fail.
TEST(Numbers, ParseIntIsStrictSigned32) {
  struct Case {
    const char* text;
    bool ok;
    int32_t value;
    // clang-format off
  } cases[] = {
      {"0", true, 0},           {"-5", true, -5},
      {"+7", true, 7},          {"  12", true, 12},
      {"2147483647", true, 2147483647},
      {"-2147483648", true, INT32_MIN},
      {"2147483648", false, 0}, {"-2147483649", false, 0},
      {"99999999999999999999", false, 0},
      {"", false, 0},           {"-", false, 0},
      {"1.0", false, 0},        {"12 ", false, 0},
      {"$10", false, 0},        {"1e3", false, 0},
  };
  // clang-format on
  for (const Case& c : cases) {
    int32_t v = -99;
    EXPECT_EQ(TryParseInt(c.text, v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
  // An empty string also throws.
  EXPECT_THROW(StrToInt(QString()), ConvertError);
  EXPECT_EQ(StrToInt(QStringLiteral("-42")), -42);
}

// Each guard forces '.', even when nested inside another guard, and the outer ',' returns only
// when the outermost guard ends.
TEST(Numbers, GuardRestoresSeparatorOnEveryExitAndNests) {
  SeparatorScope sep(',');
  {
    DecimalSeparatorGuard outer;
    EXPECT_EQ(DecimalSeparator, '.');
    {
      DecimalSeparatorGuard inner;
      EXPECT_EQ(DecimalSeparator, '.');
    }
    EXPECT_EQ(DecimalSeparator, '.');
  }
  EXPECT_EQ(DecimalSeparator, ',');
  // An exception leaving the guard's scope still runs its destructor, which restores ','.
  try {
    DecimalSeparatorGuard g;
    throw std::runtime_error("x");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(DecimalSeparator, ',');
}
