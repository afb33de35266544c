// The new-region dialog: bounds from the rectangle, the depth rule, the edits with their
// 18 digits against the full-precision fields, the checks of OK and abort.
#include <QFile>
#include <cmath>

#include "DialogsFixture.h"

namespace {

// Adds Open, which drags a rectangle on the picture and requires the new-region dialog to appear.
class CalcSettingsTest : public DialogsFixture {
 protected:
  // Opens the dialog for the rectangle dragged from `from` to `to`.
  void Open(QPoint from, QPoint to) {
    AllowClick();
    Drag(from, to);
    ASSERT_TRUE(fmCalcSettings->isVisible());
  }
};

// On the 640 x 480 picture, the rectangle from 160,120 to 320,240 maps to left -1.4, right -0.4,
// top -0.75 and bottom 0, whichever corner the drag starts from.
TEST_F(CalcSettingsTest, RectangleBecomesTheNewRegion) {
  struct Case {
    QPoint from, to;
  };
  // The same rectangle dragged from each corner gives the same region.
  const Case cases[] = {
      {{160, 120}, {320, 240}}, {{320, 240}, {160, 120}}, {{320, 120}, {160, 240}}};
  for (const Case& c : cases) {
    Open(c.from, c.to);
    TfmCalcSettings* d = fmCalcSettings;
    EXPECT_NEAR(double(d->RegionLeft), -1.4, 1e-17);
    EXPECT_NEAR(double(d->RegionRight), -0.4, 1e-17);
    EXPECT_NEAR(double(d->RegionTop), -0.75, 1e-17);
    EXPECT_NEAR(double(d->RegionBottom), 0.0, 1e-17);
    EXPECT_EQ(DragFinal, QPoint(160, 120)) << "the top-left corner";
    EXPECT_EQ(d->tfLeft->text(), "-1.4");
    EXPECT_EQ(d->tfBottom->text(), "0");
    EXPECT_FALSE(fmMain->isEnabled());
    d->bsAbort->click();
    EXPECT_TRUE(fmMain->isEnabled());
  }
}

// The shown depth never falls below a floor taken from MinIterations. With 100 the floor is 1570,
// so 500 rises to it and 5000 stays. With 0 the floor is 570, so 100 rises to 570.
TEST_F(CalcSettingsTest, DepthIsRaisedFromTheSmallestIterationCountNeverLowered) {
  struct Case {
    int32_t minIterations, depth, shown;
  };
  const Case cases[] = {{100, 500, 1570}, {100, 5000, 5000}, {100, 1570, 1570}, {0, 100, 570}};
  for (const Case& c : cases) {
    MinIterations = c.minIterations;
    // The engine's limit is one above the depth the dialog shows.
    Forge.SetIterLimit(c.depth + 1);
    Open({160, 120}, {320, 240});
    EXPECT_EQ(fmCalcSettings->DepthValue, c.shown) << c.depth;
    EXPECT_EQ(fmCalcSettings->tfTiefe->text(), QString::number(c.shown));
    fmCalcSettings->bsAbort->click();
  }
}

TEST_F(CalcSettingsTest, OkPassesTheFullPrecisionValuesToTheEngine) {
  // A region whose bounds need more than 18 digits.
  Forge.SetXMin(-2.4L / 3);
  Forge.SetXMax(1.6L / 7);
  Forge.SetYMin(-1.0L / 3);
  Forge.SetYMax(1.0L / 9);
  Forge.SetJuliaRe(1.0L / 3);
  Forge.SetJuliaIm(-2.0L / 7);
  Open({100, 50}, {300, 200});
  TfmCalcSettings* d = fmCalcSettings;
  const long double left = d->RegionLeft, right = d->RegionRight, top = d->RegionTop,
                    bottom = d->RegionBottom;
  const long double shownLeft = platform::StrToFloat(d->tfLeft->text());
  // Because the edit text differs from the field, equal engine values below prove that OK takes
  // the long double fields rather than reparsing the edits.
  ASSERT_NE(shownLeft, left) << "the edit shows 18 digits only";
  const int32_t counter = fmMain->UndoCounter;
  d->bsOK->click();
  EXPECT_FALSE(d->isVisible());
  EXPECT_TRUE(fmMain->isEnabled());
  EXPECT_EQ(Forge.GetXMin(), left);
  EXPECT_EQ(Forge.GetXMax(), right);
  EXPECT_EQ(Forge.GetYMin(), top);
  EXPECT_EQ(Forge.GetYMax(), bottom);
  // The Julia values are not touched by the rectangle and reach the engine unchanged.
  EXPECT_EQ(Forge.GetJuliaRe(), 1.0L / 3);
  EXPECT_EQ(Forge.GetJuliaIm(), -2.0L / 7);
  EXPECT_EQ(Forge.GetIterLimit(), uint32_t(d->DepthValue + 1));
  // One history step, recorded by the recompute command with the new values.
  EXPECT_EQ(fmMain->UndoCounter, counter + 1);
  QFile tmp(fmMain->TmpSettingsPath());
  ASSERT_TRUE(tmp.open(QIODevice::ReadOnly));
  const QList<QByteArray> lines = tmp.readAll().split('\n');
  ASSERT_GT(lines.size(), 3);
  // The history's settings file holds the new region (as 18-digit text).
  platform::DecimalSeparatorGuard dot;
  EXPECT_EQ(QString::fromLatin1(lines[2]).trimmed(), platform::FloatToStr18(Forge.GetXMin()));
}

// Only edits that convert change a value: the empty right edit and the lone "-" in top keep the
// rectangle's values (-0.4 and -0.75).
TEST_F(CalcSettingsTest, EditedAndEmptiedEdits) {
  Open({160, 120}, {320, 240});
  TfmCalcSettings* d = fmCalcSettings;
  const long double right = d->RegionRight;
  d->tfLeft->setText("-1.5");
  d->tfRight->setText("");  // empty: keeps the last value
  d->tfTop->setText("-");   // a lone sign does not convert either
  d->tfJuliaX->setText("0.25");
  // Emptying the depth and then setting 777 leaves 777, which the engine stores as iteration limit
  // 778.
  d->tfTiefe->setText("");
  d->tfTiefe->setText("777");
  d->bsOK->click();
  EXPECT_EQ(Forge.GetXMin(), -1.5L);
  EXPECT_EQ(Forge.GetXMax(), right);
  EXPECT_NEAR(double(Forge.GetYMin()), -0.75, 1e-17);
  EXPECT_EQ(Forge.GetJuliaRe(), 0.25L);
  EXPECT_EQ(Forge.GetIterLimit(), 778u);
}

// Expected messages: a right not above the left gives 1110, a top not below the bottom gives 1120,
// and a depth of 0 or 85000001 gives 1130. Unlike the region dialog, a refused OK here records no
// history step.
TEST_F(CalcSettingsTest, OkRefusesBadBoundsAndDepthWithItsMessage) {
  struct Case {
    const char *left, *right, *top, *bottom, *depth;
    int message;
  };
  // clang-format off
    const Case cases[] = {
        {"-1", "-1", "-1", "0", "500", 1110},     {"0", "-1", "-1", "0", "500", 1110},
        {"-1", "0", "0", "0", "500", 1120},       {"-1", "0", "0.5", "0", "500", 1120},
        {"-1", "0", "-1", "0", "0", 1130},        {"-1", "0", "-1", "0", "85000001", 1130},
    };
  // clang-format on
  for (const Case& c : cases) {
    Open({160, 120}, {320, 240});
    const long double xMin = Forge.GetXMin();
    const int32_t counter = fmMain->UndoCounter;
    TfmCalcSettings* d = fmCalcSettings;
    d->tfLeft->setText(c.left);
    d->tfRight->setText(c.right);
    d->tfTop->setText(c.top);
    d->tfBottom->setText(c.bottom);
    d->tfTiefe->setText(c.depth);
    platform::DialogScript::Clear();
    d->bsOK->click();
    ASSERT_EQ(MessageTexts(), QStringList{Text(c.message)}) << c.message;
    EXPECT_TRUE(d->isVisible());
    // The main window stays disabled while the refused dialog remains open.
    EXPECT_FALSE(fmMain->isEnabled());
    EXPECT_EQ(Forge.GetXMin(), xMin);
    EXPECT_EQ(fmMain->UndoCounter, counter);
    d->bsAbort->click();
  }
  // The smallest depth passes.
  Open({160, 120}, {320, 240});
  fmCalcSettings->tfTiefe->setText("1");
  platform::DialogScript::Clear();
  fmCalcSettings->bsOK->click();
  EXPECT_TRUE(MessageTexts().isEmpty());
  EXPECT_FALSE(fmCalcSettings->isVisible());
  EXPECT_EQ(Forge.GetIterLimit(), 2u);
}

// Neither way out changes the region, and afterwards the screen equals the picture from before the
// drag, so the dragged rectangle has been erased.
TEST_F(CalcSettingsTest, AbortAndCloseBoxLeaveTheEngineAndErase) {
  const QImage before = Picture()->Image().copy();
  const long double xMin = Forge.GetXMin();
  for (int viaCloseBox = 0; viaCloseBox < 2; ++viaCloseBox) {
    Open({160, 120}, {320, 240});
    if (viaCloseBox)
      fmCalcSettings->close();
    else
      fmCalcSettings->bsAbort->click();
    EXPECT_FALSE(fmCalcSettings->isVisible());
    EXPECT_TRUE(fmMain->isEnabled());
    EXPECT_EQ(Screen(), before);
    EXPECT_EQ(Forge.GetXMin(), xMin);
  }
}

// With ',' as the separator, a typed '.' becomes ',' and a second separator is dropped. A minus
// sign is kept only as the first character, and letters, '+' and spaces are dropped.
TEST_F(CalcSettingsTest, KeyFilterUsesTheUsersDecimalSeparator) {
  platform::DecimalSeparator = ',';
  Open({160, 120}, {320, 240});
  struct Case {
    const char* keys;
    const char* text;
  };
  // clang-format off
    const Case cases[] = {
        {".", ","},          {"1.5.", "1,5"},  {"1,5,", "1,5"},   {"-1-", "-1"},
        {"1-", "1"},         {"a+ e1", "1"},
    };
  // clang-format on
  for (const Case& c : cases) {
    QLineEdit* edit = fmCalcSettings->tfJuliaX;
    edit->clear();
    Type(edit, QString::fromLatin1(c.keys));
    EXPECT_EQ(edit->text(), QString::fromLatin1(c.text)) << c.keys;
  }
  // What the filter lets through converts with that separator.
  fmCalcSettings->tfJuliaX->clear();
  Type(fmCalcSettings->tfJuliaX, "-0.5");
  // JuliaX follows the typed text, converting "-0,5" (the '.' was typed as ',') with the user's
  // separator.
  EXPECT_EQ(fmCalcSettings->JuliaX, -0.5L);
  // The depth takes digits only.
  fmCalcSettings->tfTiefe->clear();
  Type(fmCalcSettings->tfTiefe, "12a3.4");
  EXPECT_EQ(fmCalcSettings->tfTiefe->text(), "1234");
  fmCalcSettings->bsAbort->click();
}

// Setting the text directly bypasses the key filter. The change itself raises message 1130 at
// once, before any OK, and DepthValue keeps its earlier value.
TEST_F(CalcSettingsTest, ADepthTextThatIsNoNumberGivesAMessageAndKeepsTheDepth) {
  Open({160, 120}, {320, 240});
  const int32_t depth = fmCalcSettings->DepthValue;
  platform::DialogScript::Clear();
  fmCalcSettings->tfTiefe->setText("12x");  // only code or a paste past the filter
  EXPECT_EQ(MessageTexts(), QStringList{Text(1130)});
  EXPECT_EQ(fmCalcSettings->DepthValue, depth);
  fmCalcSettings->bsAbort->click();
}

}  // namespace
