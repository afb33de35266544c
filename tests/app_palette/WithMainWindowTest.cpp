// The palette window inside the started program: the language switch of its value
// labels, and the history steps and computations of its three actions.
#include <QDir>
#include <QSlider>

#include "Language.h"
#include "Main.h"
#include "Maker_kl.h"
#include "PaletteFixture.h"
#include "ProgramFixture.h"

namespace {

class ProgramTest : public ProgramFixture {
 protected:
  void SetUp() override {
    ProgramFixture::SetUp();
    if (HasFatalFailure()) return;
    // A small picture keeps the start-up quick.
    ResetEngine(200, 150);
    Start();
    if (HasFatalFailure()) return;
    ASSERT_NE(fmFarbpalette, nullptr);
    w = fmFarbpalette;
    platform::DialogScript::Clear();
  }
  void TearDown() override {
    ProgramFixture::TearDown();
    // The other palette tests build their windows on the program's picture size.
    Forge.SetPictureWidth(640);
    Forge.SetPictureHeight(480);
  }

  static std::vector<platform::ShownDialog> Shown() { return platform::DialogScript::Shown(); }
  static int BackEntries() {
    return QDir(fmMain->TempDir).entryList({"back_*.fra"}, QDir::Files).size();
  }

  TfmFarbpalette* w = nullptr;
};

}  // namespace

TEST_F(ProgramTest, LanguageSwitchRewritesTheValueLabels) {
  w->tbFeinstufen->setValue(8);
  w->tbSuperSampling->setValue(3);
  fmMain->sEnglisch->trigger();
  EXPECT_EQ(w->bfFeinstufenWerte->text(), "8 Finesteps");
  EXPECT_EQ(w->bfSamplingAusgabe->text(), "3 x 3 pixels");
  // The handlers speak the new language too.
  w->tbSuperSampling->setValue(4);
  EXPECT_EQ(w->bfSamplingAusgabe->text(), "4 x 4 pixels");
  fmMain->sDeutsch->trigger();
  EXPECT_EQ(w->bfFeinstufenWerte->text(), "8 Feinabstufungen");
  EXPECT_EQ(w->bfSamplingAusgabe->text(), "4 x 4 Pixel");

  // At 1 the labels keep the window's texts of the chosen language.
  w->tbFeinstufen->setValue(1);
  w->tbSuperSampling->setValue(1);
  fmMain->sEnglisch->trigger();
  EXPECT_EQ(w->bfFeinstufenWerte->text(), LoadStr(7990));
  EXPECT_EQ(w->bfSamplingAusgabe->text(), LoadStr(7940));
  EXPECT_FALSE(LoadStr(7940).isEmpty());
  fmMain->sDeutsch->trigger();
  EXPECT_EQ(w->bfSamplingAusgabe->text(),
            QString::fromUtf8("1 x 1 Pixel deaktiviert (sehr schnell)"));
}

TEST_F(ProgramTest, CountMessageFollowsTheLanguage) {
  fmMain->sEnglisch->trigger();
  w->tfAnzahlUeberg->setText("40");
  w->bsAnwenden->click();
  ASSERT_EQ(Shown().size(), 1u);
  EXPECT_EQ(Shown()[0].message.text, "Invalid number! Admissible range 1 - 16");
}

TEST_F(ProgramTest, BuildRecordsOneHistoryStep) {
  const int counter = fmMain->UndoCounter;
  w->tbWeichheit->setValue(0);
  w->bsErstellen->click();
  EXPECT_EQ(fmMain->UndoCounter, counter + 1);
  EXPECT_EQ(BackEntries(), 1);
  EXPECT_FLOAT_EQ(Softness, 0.0f);
}

TEST_F(ProgramTest, RedrawAndRecomputeTakeOneEntryName) {
  const int counter = fmMain->UndoCounter;
  // Unchanged fine steps, no supersampling: recolour at once.
  w->bsNeuZeichnen->click();
  EXPECT_TRUE(Shown().empty());
  EXPECT_EQ(fmMain->UndoCounter, counter + 1);
  EXPECT_EQ(BackEntries(), 1);
  EXPECT_TRUE(fmMain->SavePicture->isEnabled());
  EXPECT_EQ(TfmMain::ItemImage(fmMain->SavePicture), "RES_SAVE");

  // Recompute from the palette window: build, then the full computation.
  w->tbFeinstufen->setValue(5);
  w->bsNeuBerechnen->click();
  EXPECT_EQ(fmMain->UndoCounter, counter + 2);
  EXPECT_EQ(BackEntries(), 2);
  EXPECT_EQ(PictureFineSteps, 5);

  // Changed fine steps answered with "compute anew".
  w->tbFeinstufen->setValue(9);
  platform::DialogScript::PushButton(platform::DlgButton::No);
  w->bsNeuZeichnen->click();
  ASSERT_EQ(Shown().size(), 1u);
  EXPECT_EQ(Shown()[0].message.text, LoadStr(1290));
  EXPECT_EQ(fmMain->UndoCounter, counter + 3);
  EXPECT_EQ(BackEntries(), 3);
  EXPECT_EQ(PictureFineSteps, 9);
}

TEST_F(ProgramTest, SupersamplingStopsARunningComputation) {
  Computing = true;
  TfmMain::SetItemState(fmMain->dBerechnungCancel, true, "RES_ABBRECH");
  w->tbSuperSampling->setValue(2);
  EXPECT_FALSE(Computing);
  EXPECT_FALSE(fmMain->dBerechnungCancel->isEnabled());
  EXPECT_EQ(TfmMain::ItemImage(fmMain->dBerechnungCancel), "RES_ABBRECHG");
  EXPECT_EQ(Supersampling, 2);
  w->tbSuperSampling->setValue(1);
}
