// The picture-size dialog: which choice it shows, free sizes and their limits, the
// size already set, and the empty free size.
#include "DialogsFixture.h"

namespace {

using AnzeigeTest = DialogsFixture;

// Each case sets the engine's size, opens the dialog through the Gre1 action and checks which
// radio button is checked. Sizes without a preset, including the portrait 480 x 640, fall to
// rbFrei, and only then are tfBreite and bfMal enabled.
TEST_F(AnzeigeTest, ShowSelectsTheSizeInForce) {
  struct Case {
    int w, h;
    const char* button;
    bool free;
  };
  // clang-format off
    const Case cases[] = {{640, 480, "rb640x480", false}, {320, 240, "rb320x240", false},
                          {1024, 768, "rb1024x768", false}, {700, 500, "rbFrei", true},
                          {480, 640, "rbFrei", true}};
  // clang-format on
  for (const Case& c : cases) {
    Forge.SetPictureWidth(c.w);
    Forge.SetPictureHeight(c.h);
    fmMain->Gre1->trigger();
    ASSERT_TRUE(fmAnzeige->isVisible());
    auto* selected = fmAnzeige->findChild<QRadioButton*>(c.button);
    ASSERT_NE(selected, nullptr);
    EXPECT_TRUE(selected->isChecked()) << c.w << "x" << c.h;
    EXPECT_EQ(fmAnzeige->tfBreite->isEnabled(), c.free);
    EXPECT_EQ(fmAnzeige->bfMal->isEnabled(), c.free);
    if (c.free) {
      EXPECT_EQ(fmAnzeige->tfBreite->text(), QString::number(c.w));
      EXPECT_EQ(fmAnzeige->tfHoehe->text(), QString::number(c.h));
    }
    // The main window stays enabled while this dialog is open, unlike the region dialogs, whose
    // tests expect it disabled.
    EXPECT_TRUE(fmMain->isEnabled());
    fmAnzeige->bsAbbrechen->click();
    EXPECT_FALSE(fmAnzeige->isVisible());
  }
}

TEST_F(AnzeigeTest, FreeSizesAreClampedAndTheRegionFitted) {
  struct Case {
    const char *w, *h;
    int width, height;
  };
  // Per these cases, 50 is raised to 100, 5000 is cut to 1600, 9999 is cut to 2560 and 99 is
  // raised to 100, while 1000 x 500 passes unchanged.
  const Case cases[] = {
      {"50", "5000", 100, 1600}, {"9999", "99", 2560, 100}, {"1000", "500", 1000, 500}};
  for (const Case& c : cases) {
    // Each round starts from a reset engine, so the region measured below is not the one the
    // previous round fitted.
    ProgramFixture::ResetEngine();
    fmMain->Gre1Click();
    fmAnzeige->rbFrei->setChecked(true);
    fmAnzeige->tfBreite->setText(c.w);
    fmAnzeige->tfHoehe->setText(c.h);
    // Taken before OK so that the single history step of an accepted size can be counted.
    const int32_t counter = fmMain->UndoCounter;
    const long double width = Forge.GetXMax() - Forge.GetXMin(),
                      height = Forge.GetYMax() - Forge.GetYMin();
    fmAnzeige->bsOK->click();
    EXPECT_FALSE(fmAnzeige->isVisible());
    // After OK the edits hold the clamped values, not the text that was typed.
    EXPECT_EQ(fmAnzeige->tfBreite->text(), QString::number(c.width));
    EXPECT_EQ(fmAnzeige->tfHoehe->text(), QString::number(c.height));
    EXPECT_EQ(Forge.GetPictureWidth(), c.width);
    EXPECT_EQ(Forge.GetPictureHeight(), c.height);
    EXPECT_EQ(Picture()->PictureWidth(), c.width);
    EXPECT_EQ(Picture()->PictureHeight(), c.height);
    EXPECT_EQ(fmMain->UndoCounter, counter + 1);
    // Widened to the new aspect, never shrunk.
    const long double newWidth = Forge.GetXMax() - Forge.GetXMin();
    const long double newHeight = Forge.GetYMax() - Forge.GetYMin();
    // Only the ratio is pinned to the picture's; the two EXPECT_GE checks then show that fitting
    // enlarged one side instead of cropping the other.
    EXPECT_NEAR(double(newWidth / newHeight), double(c.width) / c.height, 1e-12);
    EXPECT_GE(newWidth, width);
    EXPECT_GE(newHeight, height);
    AllowClick();
  }
}

TEST_F(AnzeigeTest, ThePresetsSetTheirSize) {
  fmMain->Gre1Click();
  fmAnzeige->rb800x600->setChecked(true);
  fmAnzeige->bsOK->click();
  EXPECT_EQ(Forge.GetPictureWidth(), 800);
  EXPECT_EQ(Forge.GetPictureHeight(), 600);
  EXPECT_EQ(Picture()->PictureWidth(), 800);
}

// Choosing the 640 x 480 already in force, whether by preset or as a free size, must not record
// history, stop the computation, move the region or redraw.
TEST_F(AnzeigeTest, TheSizeAlreadySetDoesNothingAtAll) {
  const QImage picture = Picture()->Image().copy();
  const long double xMin = Forge.GetXMin();
  Computing = true;  // a computation "running" is not stopped
  for (const char* button : {"rb640x480", "rbFrei"}) {
    fmMain->Gre1Click();
    fmAnzeige->findChild<QRadioButton*>(button)->setChecked(true);
    fmAnzeige->tfBreite->setText("640");
    fmAnzeige->tfHoehe->setText("480");
    const int32_t counter = fmMain->UndoCounter;
    fmAnzeige->bsOK->click();
    EXPECT_FALSE(fmAnzeige->isVisible());
    EXPECT_EQ(fmMain->UndoCounter, counter) << button;
    EXPECT_TRUE(Computing);
    EXPECT_EQ(Forge.GetXMin(), xMin);
    EXPECT_EQ(Picture()->Image(), picture);
  }
  Computing = false;
}

// Leaving either free edit empty is refused with exactly one message, which names the 2560 limit.
// The dialog stays open and the size stays 640 x 480.
TEST_F(AnzeigeTest, AnEmptyFreeSizeGivesAMessageAndChangesNothing) {
  for (int emptyField = 0; emptyField < 2; ++emptyField) {
    fmMain->Gre1Click();
    fmAnzeige->rbFrei->setChecked(true);
    fmAnzeige->tfBreite->setText(emptyField == 0 ? "" : "800");
    fmAnzeige->tfHoehe->setText(emptyField == 1 ? "" : "600");
    const int32_t counter = fmMain->UndoCounter;
    // Clears the messages recorded so far, so that only this click's message is counted.
    platform::DialogScript::Clear();
    fmAnzeige->bsOK->click();
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_TRUE(Messages()[0].message.text.contains("2560"));
    EXPECT_TRUE(fmAnzeige->isVisible());
    EXPECT_EQ(Forge.GetPictureWidth(), 640);
    EXPECT_EQ(fmMain->UndoCounter, counter);
    fmAnzeige->bsAbbrechen->click();
  }
}

// The edit drops letters and the minus sign and keeps no more than four digits, so of "1a2-345"
// only 1234 is left.
TEST_F(AnzeigeTest, FreeEditsTakeFourDigitsOnly) {
  fmMain->Gre1Click();
  fmAnzeige->rbFrei->setChecked(true);
  fmAnzeige->tfBreite->clear();
  Type(fmAnzeige->tfBreite, "1a2-345");
  EXPECT_EQ(fmAnzeige->tfBreite->text(), "1234");
  fmAnzeige->bsAbbrechen->click();
}

}  // namespace
