// Precision test, escape bound, binomial table and the elapsed-time text.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Iteration.h"
#include "RecordingHost.h"

namespace {

using PrecisionTest = EngineTest;

// Tests the engine's precision choice, its warning when no type is precise enough, and helpers for
// the escape bound, the signed binomial table, the elapsed-time text and the integer text. The
// precision cases set picture size, supersampling, exponent and fine steps before each
// ChoosePrecision call, because these settings join the view range in deciding the type. The
// expected answer is one of "float", "double", "long double" or "owerflow". The remaining tests
// call the helpers directly with worked values.
struct PrecisionCase {
  const char* name;
  int width, height, supersampling, exponent, fineSteps;
  long double x0, x1, y0, y1;
  const char* expected;
};

// Supersampling 10 turns the same range from float to double. At exponent 25, twenty fine steps
// need double, where sixteen still fit float.
TEST_F(PrecisionTest, PicksTheNarrowestTypeThatSeparatesNeighbours) {
  // With a NaN bound the case expects "owerflow".
  const long double nan = std::numeric_limits<long double>::quiet_NaN();
  // clang-format off
  const PrecisionCase cases[] = {
      {"default view", 640, 480, 1, 2, 1, -2.4L, 1.6L, -1.5L, 1.5L, "float"},
      {"x scan coincides in float", 640, 480, 1, 2, 1, -0.75L, -0.74999L, -1, 1, "double"},
      {"y scan coincides in float", 640, 480, 1, 2, 1, -2, 2, 0.5L, 0.50001L, "double"},
      {"supersampling splits finer", 640, 480, 1, 2, 1, 0.5L, 0.5L + 7.7e-5L, -1, 1, "float"},
      {"supersampling splits finer", 640, 480, 10, 2, 1, 0.5L, 0.5L + 7.7e-5L, -1, 1, "double"},
      {"high exponent with many fine steps", 640, 480, 1, 25, 20, -2, 2, -1.5L, 1.5L, "double"},
      {"high exponent, 16 fine steps", 640, 480, 1, 25, 16, -2, 2, -1.5L, 1.5L, "float"},
      {"exponent 20, many fine steps", 640, 480, 1, 20, 50, -2, 2, -1.5L, 1.5L, "float"},
      {"double exhausted", 640, 480, 1, 2, 1, 0.75L, 0.75L + 1e-14L, 0.1L, 0.1L + 1e-14L,
       "long double"},
      {"80 bits exhausted", 640, 480, 1, 2, 1, 0.75L, 0.75L + 1e-18L, 0.1L, 0.1L + 1e-18L,
       "owerflow"},
      {"a bound of 10000 meets the start value", 100, 100, 1, 2, 1, 10000, 10001, 0, 1,
       "owerflow"},
      {"NaN compares as equal", 100, 100, 1, 2, 1, nan, 1, 0, 1, "owerflow"},
  };
  // clang-format on
  for (const PrecisionCase& c : cases) {
    SCOPED_TRACE(c.name);
    Forge.SetPictureWidth(c.width);
    Forge.SetPictureHeight(c.height);
    Supersampling = c.supersampling;
    Exponent = c.exponent;
    host.fineSteps = c.fineSteps;
    EXPECT_EQ(Forge.ChoosePrecision(c.x0, c.x1, c.y0, c.y1), c.expected);
  }
}

TEST_F(PrecisionTest, ExhaustedPrecisionWarnsInTheUserLanguageAndStillComputes) {
  for (int lang : {0, 5000}) {
    host.messages.clear();
    host.langOffset = lang;
    // A range starting at 10000 gives "owerflow" in the precision cases, so this run warns exactly
    // once.
    View(100, 100, 10000, 10001, 0, 1, 20);
    Forge.ComputePicture();
    ASSERT_EQ(host.messages.size(), 1u);
    if (lang == 0) {
      EXPECT_EQ(host.messages[0].first, "Warnung");
      EXPECT_EQ(host.messages[0].second,
                "Anhand des Zoombereichs, der Bildauflösung und der Supersamplingeinstellung\n"
                "reicht die Rechengenauigkeit nicht aus. Das Bild wird eventuell grobkörnig!");
    } else {
      EXPECT_EQ(host.messages[0].first, "Caution");
      EXPECT_EQ(host.messages[0].second,
                "Based on the zomm area, the picture resolution and the supersampling "
                "adjustment,\nthe computational accuracy will not suffice. Maybe the picture "
                "will be coarse!");
    }
    // The picture is still computed in full after the warning.
    EXPECT_EQ(Forge.ValueCount, 100 * 100);
    EXPECT_EQ(Forge.Values[0], 1u);  // far outside: escapes in the first step
  }
}

TEST(EscapeBound, DependsOnExponentAndFineSteps) {
  using forge_iteration::EscapeBound;
  // The results fit 4*fine for exponent 1 and fine * 4^(1/(p-1)) for exponent p of 2 or more.
  // Exponent 3 gives 2, and with 50 fine steps 100; exponent 30 gives 4^(1/29) ≈ 1.0490.
  EXPECT_EQ(EscapeBound(1, 1), 4.0f);
  EXPECT_EQ(EscapeBound(2, 1), 4.0f);
  EXPECT_EQ(EscapeBound(3, 1), 2.0f);
  EXPECT_EQ(EscapeBound(3, 50), 100.0f);
  EXPECT_EQ(EscapeBound(2, 50), 200.0f);
  EXPECT_EQ(EscapeBound(1, 7), 28.0f);
  EXPECT_EQ(EscapeBound(30, 1), float(std::pow(4.0, 1.0 / 29)));
  EXPECT_NEAR(EscapeBound(30, 1), 1.0490f, 1e-4f);
  EXPECT_EQ(EscapeBound(30, 2), 2 * float(std::pow(4.0, 1.0 / 29)));
}

// Entry k is C(n,k) with a plus sign when k mod 4 is 0 or 1 and a minus sign when it is 2 or 3.
// For example, n=6 gives 1, 6, -15, -20, 15, 6, -1, and 31 entries hold n up to 30.
TEST(SignedBinomials, CarryTheSignOfIToTheK) {
  int32_t c[31];
  forge_iteration::SignedBinomials(3, c);
  EXPECT_EQ(std::vector<int32_t>(c, c + 4), (std::vector<int32_t>{1, 3, -3, -1}));
  forge_iteration::SignedBinomials(2, c);
  EXPECT_EQ(std::vector<int32_t>(c, c + 3), (std::vector<int32_t>{1, 2, -1}));
  forge_iteration::SignedBinomials(1, c);
  EXPECT_EQ(std::vector<int32_t>(c, c + 2), (std::vector<int32_t>{1, 1}));
  forge_iteration::SignedBinomials(6, c);
  EXPECT_EQ(std::vector<int32_t>(c, c + 7), (std::vector<int32_t>{1, 6, -15, -20, 15, 6, -1}));
  forge_iteration::SignedBinomials(30, c);
  EXPECT_EQ(c[15], -155117520);  // 15 mod 4 = 3
  EXPECT_EQ(c[14], -145422675);  // 14 mod 4 = 2
  EXPECT_EQ(c[16], 145422675);
  EXPECT_EQ(c[30], -1);
}

// An expected text for one language offset and one duration in seconds.
struct ElapsedCase {
  int lang;
  int64_t seconds;
  const char* text;
};

TEST_F(PrecisionTest, ElapsedTimeTextInBothLanguages) {
  const int64_t day = 86400;
  // Days, hours and minutes appear only when not zero; seconds always appear, and 1 takes the
  // singular. For example, 3 days plus 120 s give 3 days, 2 minutes and 0 seconds.
  const ElapsedCase cases[] = {
      {0, 0, "0 Sekunden"},
      {0, 1, "1 Sekunde"},
      {0, 59, "59 Sekunden"},
      {0, 61, "1 Minute und 1 Sekunde"},
      {0, 3600, "1 Stunde,  und 0 Sekunden"},
      {0, day + 2 * 3600 + 3 * 60 + 4, "1 Tag, 2 Stunden, 3 Minuten und 4 Sekunden"},
      {0, 3 * day + 120, "3 Tage, 2 Minuten und 0 Sekunden"},
      {5000, 1, "1 second"},
      {5000, 3661, "1 hour, 1 minute and 1 second"},
      {5000, day, "1 day,  and 0 seconds"},
      {5000, 2 * day + 2 * 3600 + 2 * 60 + 2, "2 days, 2 hours, 2 minutes and 2 seconds"},
  };
  for (const ElapsedCase& c : cases) {
    host.langOffset = c.lang;
    EXPECT_EQ(ElapsedTimeText(c.seconds), c.text) << c.seconds;
  }
}

TEST(IntText, SignedDecimal) {
  EXPECT_EQ(IntText(0), "0");
  EXPECT_EQ(IntText(501), "501");
  EXPECT_EQ(IntText(-1), "-1");
  // INT32_MIN has no positive int32 counterpart, yet it must still print in full.
  EXPECT_EQ(IntText(INT32_MIN), "-2147483648");
}

}  // namespace
