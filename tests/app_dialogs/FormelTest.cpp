// The formula dialog: what it shows, the exponent corrections, message 1410, and when
// OK starts from the start region.
#include "DialogsFixture.h"

namespace {

// Tests the formula dialog. Each test sets the globals Exponent and InvertImaginary and the Forge
// region, then opens the dialog from the menu, edits its controls and clicks OK. The checks cover
// what the dialog shows, the corrected exponent text, the undo counter and whether the region went
// back to the start region. Zoomed narrows the region so that such a reset can be seen.
class FormelTest : public DialogsFixture {
 protected:
  static void Zoomed() {
    Forge.SetXMin(-1);
    Forge.SetXMax(-0.5L);
  }
  // The default region is 4 wide and Zoomed leaves 0.5, so a width above 3 means OK reset the
  // view.
  static bool StartRegion() { return Forge.GetXMax() - Forge.GetXMin() > 3; }
};

TEST_F(FormelTest, ShowSelectsTheFormulaInForce) {
  struct Case {
    int32_t exponent;
    bool invert;
    bool standard;
    const char* shownExponent;
    bool bar;
  };
  // Only exponent 2 without inversion shows as standard, and inversion alone is enough to show the
  // bar.
  const Case cases[] = {{2, false, true, "2", false},
                        {2, true, false, "2", true},
                        {5, false, false, "5", false},
                        {7, true, false, "7", true}};
  for (const Case& c : cases) {
    Exponent = c.exponent;
    InvertImaginary = c.invert;
    fmMain->Formel->trigger();
    ASSERT_TRUE(fmFormel->isVisible());
    EXPECT_EQ(fmFormel->rbStandard->isChecked(), c.standard);
    EXPECT_EQ(fmFormel->rbUniversal->isChecked(), !c.standard);
    EXPECT_EQ(fmFormel->tfHochzahl->text(), QString::number(c.exponent));
    EXPECT_EQ(fmFormel->tfHochzahl->isEnabled(), !c.standard);
    EXPECT_EQ(fmFormel->cbImaginaer->isEnabled(), !c.standard);
    EXPECT_EQ(fmFormel->bfFormelHochzahl->text(), c.shownExponent);
    EXPECT_EQ(fmFormel->shInvert->isVisibleTo(fmFormel), c.bar);
    EXPECT_TRUE(fmMain->isEnabled()) << "the main window stays usable";
    fmFormel->hide();
  }
}

TEST_F(FormelTest, OkCorrectsTheExponentAndResetsTheViewOnlyOnAChange) {
  struct Case {
    bool universal;
    const char* text;
    bool invert;
    const char* corrected;
    int32_t exponent;
    bool reset;
  };
  // clang-format off
    const Case cases[] = {
        {true, "0", false, "1", 1, true},    {true, "45", false, "30", 30, true},
        {true, "7", true, "7", 7, true},     {true, "2", false, "2", 2, false},
        {false, "9", true, "9", 2, false},
    };
  // clang-format on
  for (const Case& c : cases) {
    // Each case starts unzoomed from 2 with no inversion. "0" becomes 1 and "45" becomes 30.
    // Standard ignores the typed 9 and the inversion, so nothing changes and there is no reset.
    Exponent = 2;
    InvertImaginary = false;
    Zoomed();
    fmMain->FormelClick();
    (c.universal ? fmFormel->rbUniversal : fmFormel->rbStandard)->setChecked(true);
    fmFormel->tfHochzahl->setText(c.text);
    fmFormel->cbImaginaer->setChecked(c.invert);
    const int32_t counter = fmMain->UndoCounter;
    fmFormel->bsOK->click();
    EXPECT_EQ(fmFormel->tfHochzahl->text(), c.corrected) << c.text;
    EXPECT_EQ(Exponent, c.exponent) << c.text;
    EXPECT_EQ(InvertImaginary, c.universal && c.invert);
    EXPECT_EQ(StartRegion(), c.reset) << c.text;
    EXPECT_FALSE(fmFormel->isVisible());
    // A step is recorded even when nothing changed.
    EXPECT_EQ(fmMain->UndoCounter, counter + 1);
    // The history step turns the file menu off until the timer runs, so turn it back on before the
    // next FormelClick.
    AllowClick();
  }
  // The universal formula with 2 and no inversion is shown as the standard one.
  fmMain->FormelClick();
  EXPECT_TRUE(fmFormel->rbStandard->isChecked());
  fmFormel->hide();
}

TEST_F(FormelTest, EmptyExponentGivesMessage1410AfterTheHistoryStep) {
  for (bool universal : {true, false}) {
    fmMain->FormelClick();
    (universal ? fmFormel->rbUniversal : fmFormel->rbStandard)->setChecked(true);
    fmFormel->tfHochzahl->setText("");
    const int32_t counter = fmMain->UndoCounter;
    // Zoomed only now, so a reset by OK would show as StartRegion.
    Zoomed();
    platform::DialogScript::Clear();
    fmFormel->bsOK->click();
    EXPECT_EQ(MessageTexts(), QStringList{Text(1410)});
    // The step is recorded before the message appears, yet the dialog stays open and the exponent
    // keeps 2.
    EXPECT_EQ(fmMain->UndoCounter, counter + 1);
    EXPECT_TRUE(fmFormel->isVisible());
    EXPECT_EQ(Exponent, 2);
    EXPECT_FALSE(StartRegion());
    fmFormel->hide();
  }
}

TEST_F(FormelTest, ExponentEditTakesTwoDigitsOnly) {
  fmMain->FormelClick();
  fmFormel->rbUniversal->setChecked(true);
  fmFormel->tfHochzahl->clear();
  // Letters and the minus are rejected and only two digits fit, so the 3 is dropped.
  Type(fmFormel->tfHochzahl, "1x-23");
  EXPECT_EQ(fmFormel->tfHochzahl->text(), "12");
  EXPECT_EQ(fmFormel->bfFormelHochzahl->text(), "12");
  fmFormel->hide();
}

}  // namespace
