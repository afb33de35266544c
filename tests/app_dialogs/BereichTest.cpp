// The region dialog: full-precision fields, its checks after the first history step, and
// the two history steps of a successful OK.
#include "DialogsFixture.h"

namespace {

using BereichTest = DialogsFixture;

// Values such as 1/3 have no exact decimal text, so the test compares the dialog's long double
// fields with the engine's values and shows that the edit text differs from them.
TEST_F(BereichTest, ShowsTheEngineRegionAndKeepsFullPrecision) {
  Forge.SetXMin(-1.0L / 3);
  Forge.SetXMax(1.0L / 7);
  Forge.SetYMin(-2.0L / 9);
  Forge.SetYMax(1.0L / 11);
  Forge.SetJuliaRe(1.0L / 13);
  Forge.SetJuliaIm(0);
  // The dialog shows one less than the engine's iteration limit: 1235 shows as 1234, and OK hands
  // 1235 back.
  Forge.SetIterLimit(1235);
  MinIterations = 1000;  // not used here: the depth is not raised
  fmMain->bBereich->trigger();
  ASSERT_TRUE(fmBereich->isVisible());
  EXPECT_FALSE(fmMain->isEnabled());
  EXPECT_EQ(fmBereich->tfTiefe->text(), "1234");
  EXPECT_EQ(fmBereich->DepthValue, 1234);
  EXPECT_EQ(fmBereich->RegionLeft, -1.0L / 3);
  // RegionBottom holds the engine's YMax (1/11), so bottom is the larger y bound.
  EXPECT_EQ(fmBereich->RegionBottom, 1.0L / 11);
  EXPECT_EQ(fmBereich->JuliaX, 1.0L / 13);
  // The edit shows rounded text, so this inequality proves that the exact value lives in
  // RegionLeft and not in the edit.
  EXPECT_NE(platform::StrToFloat(fmBereich->tfLeft->text()), -1.0L / 3);
  // OK without editing hands the same values back; no aspect correction.
  fmBereich->bsOK->click();
  EXPECT_FALSE(fmBereich->isVisible());
  EXPECT_TRUE(fmMain->isEnabled());
  EXPECT_EQ(Forge.GetXMin(), -1.0L / 3);
  EXPECT_EQ(Forge.GetXMax(), 1.0L / 7);
  EXPECT_EQ(Forge.GetYMin(), -2.0L / 9);
  EXPECT_EQ(Forge.GetYMax(), 1.0L / 11);
  EXPECT_EQ(Forge.GetJuliaRe(), 1.0L / 13);
  EXPECT_EQ(Forge.GetIterLimit(), 1235u);
}

// OK records one history step before its checks and a second one after applying the values. The
// bounds are taken as typed.
TEST_F(BereichTest, SuccessfulOkRecordsTwoHistoryStepsAndRecomputes) {
  fmMain->bbBereich->click();
  ASSERT_TRUE(fmBereich->isVisible());
  fmBereich->tfLeft->setText("-1");
  fmBereich->tfRight->setText("0");
  fmBereich->tfTop->setText("-0.5");
  fmBereich->tfBottom->setText("0.5");  // 1 x 1 on 4 : 3: stretched, as typed
  fmBereich->tfTiefe->setText("300");
  const int32_t counter = fmMain->UndoCounter;
  fmBereich->bsOK->click();
  EXPECT_EQ(fmMain->UndoCounter, counter + 2);
  EXPECT_EQ(Forge.GetXMin(), -1.0L);
  EXPECT_EQ(Forge.GetXMax(), 0.0L);
  EXPECT_EQ(Forge.GetYMin(), -0.5L);
  EXPECT_EQ(Forge.GetYMax(), 0.5L);
  // A typed depth of 300 becomes iteration limit 301.
  EXPECT_EQ(Forge.GetIterLimit(), 301u);
  // The second step was recorded with the new values in force.
  QFile tmp(fmMain->TmpSettingsPath());
  ASSERT_TRUE(tmp.open(QIODevice::ReadOnly));
  const QList<QByteArray> lines = tmp.readAll().split('\n');
  ASSERT_GT(lines.size(), 8);
  EXPECT_EQ(lines[2].trimmed(), "-1");
  EXPECT_EQ(lines[8].trimmed(), "300");
}

// Expected messages: equal left and right give 1010, a top not below the bottom gives 1020, and a
// depth of 0 or 85000001 gives 1030.
TEST_F(BereichTest, FailedChecksShowTheirMessageAfterTheFirstStep) {
  struct Case {
    const char *left, *right, *top, *bottom, *depth;
    int message;
  };
  // clang-format off
    const Case cases[] = {
        {"1", "1", "-1", "1", "500", 1010},  {"-1", "1", "1", "1", "500", 1020},
        {"-1", "1", "2", "1", "500", 1020},  {"-1", "1", "-1", "1", "0", 1030},
        {"-1", "1", "-1", "1", "85000001", 1030},
    };
  // clang-format on
  for (const Case& c : cases) {
    fmMain->bBereichClick();
    const long double xMin = Forge.GetXMin();
    fmBereich->tfLeft->setText(c.left);
    fmBereich->tfRight->setText(c.right);
    fmBereich->tfTop->setText(c.top);
    fmBereich->tfBottom->setText(c.bottom);
    fmBereich->tfTiefe->setText(c.depth);
    const int32_t counter = fmMain->UndoCounter;
    platform::DialogScript::Clear();
    fmBereich->bsOK->click();
    EXPECT_EQ(MessageTexts(), QStringList{Text(c.message)});
    EXPECT_EQ(fmMain->UndoCounter, counter + 1) << "recorded before the checks";
    EXPECT_TRUE(fmBereich->isVisible());
    // A refused OK leaves the region unchanged, although its first history step was already
    // recorded.
    EXPECT_EQ(Forge.GetXMin(), xMin);
    fmBereich->bsAbort->click();
    EXPECT_TRUE(fmMain->isEnabled());
    AllowClick();
  }
}

// Neither the close box nor abort applies the typed left bound or records a history step, and both
// re-enable the main window.
TEST_F(BereichTest, CloseBoxAndAbortOnlyHide) {
  const long double xMin = Forge.GetXMin();
  const int32_t counter = fmMain->UndoCounter;
  fmMain->bBereichClick();
  fmBereich->tfLeft->setText("-1");
  fmBereich->close();
  EXPECT_FALSE(fmBereich->isVisible());
  EXPECT_TRUE(fmMain->isEnabled());
  fmMain->bBereichClick();
  fmBereich->tfLeft->setText("-1");
  fmBereich->bsAbort->click();
  EXPECT_TRUE(fmMain->isEnabled());
  EXPECT_EQ(Forge.GetXMin(), xMin);
  EXPECT_EQ(fmMain->UndoCounter, counter);
}

}  // namespace
