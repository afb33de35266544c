// Start-up: command line, splash, window order, start language, first picture, tmp.fra.
#include <QDir>
#include <QFile>
#include <QTimer>
#include <QMenu>
#include <QSlider>

#include "Framezeichnung.h"
#include "MainFixture.h"
#include "Splashform.h"

namespace {

TEST(CommandLineText, KeepsTheFileArgumentInQuotesAndNeverTheSwitch) {
  struct Case {
    QStringList args;
    QString expected;
  };
  const Case cases[] = {
      {{}, ""},
      {{"/NOSPLASH"}, ""},
      {{"/nosplash"}, ""},
      {{"bild.fra"}, "\"bild.fra\""},
      {{"/NoSplash", "/home/a b/x.fra"}, "\"/home/a b/x.fra\""},
      {{"/tmp/x.fra", "/NOSPLASH"}, "\"/tmp/x.fra\""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CommandLineText(c.args), c.expected) << c.args.join(' ').toStdString();
}

using StartUpTest = MainFixture;

TEST_F(StartUpTest, SplashThenMainWindowThenFirstPicture) {
  Start({});
  // The splash window painted before the main window appeared and is gone afterwards.
  ASSERT_GE(recorder_.shown.size(), 2);
  EXPECT_EQ(recorder_.shown[0], "TfmSplash");
  EXPECT_EQ(recorder_.shown[1], "TfmMain");
  EXPECT_FALSE(recorder_.shown.contains("TfmInfo"));
  EXPECT_EQ(fmSplash, nullptr);
  EXPECT_TRUE(CmdLineText.isEmpty());

  // Every window exists; only the main window is visible.
  ASSERT_NE(fmFarbpalette, nullptr);
  ASSERT_NE(fmHelp, nullptr);
  ASSERT_NE(fmInfo, nullptr);
  EXPECT_TRUE(fmMain->isVisible());
  EXPECT_FALSE(fmFarbpalette->isVisible());
  EXPECT_FALSE(fmHelp->isVisible());
  EXPECT_FALSE(fmInfo->isVisible());
  EXPECT_EQ(fmInfo->windowTitle(), "Info Quirlomatix");

  // The default picture was computed completely, into the picture control.
  ASSERT_NE(Forge.Values, nullptr);
  ASSERT_EQ(Forge.ValueCount, 640 * 480);
  auto* img = fmMain->frZeichnung1->imgZeichnung;
  EXPECT_EQ(img->PictureWidth(), 640);
  EXPECT_EQ(img->PictureHeight(), 480);
  // The scan computes every border cell; cells enclosed by the set stay 0.
  for (int c = 0; c < 640; ++c) ASSERT_TRUE(Cell(c, 0) != 0 && Cell(c, 479) != 0) << "column " << c;
  for (int r = 0; r < 480; ++r) ASSERT_TRUE(Cell(0, r) != 0 && Cell(639, r) != 0) << "row " << r;
  // c = -0.2 lies in the main cardioid: inside (or enclosed), shown in the core colour.
  const int col = 352, row = 240;
  EXPECT_TRUE(Cell(col, row) == 0 || Cell(col, row) == Forge.IterLimit * uint32_t(FineSteps));
  EXPECT_EQ(img->Pixel(col, row), fmFarbpalette->shGrundFarbe->BrushColor());
  // An outside pixel shows its colour-table entry (checks the colour order of the host).
  const uint32_t v = Cell(0, 0);
  ASSERT_LT(v, Forge.IterLimit * uint32_t(FineSteps));
  EXPECT_EQ(img->Pixel(0, 0), ColorTable[(v + uint32_t(ColorOffset) - 1) % uint32_t(TableSize)]);

  // Title and command states after the first picture.
  EXPECT_EQ(platform::Application::Title(), "Quirlomatix");
  EXPECT_TRUE(fmMain->StatusText().startsWith(LoadStr(2030)));
  EXPECT_FALSE(fmMain->dBerechnungCancel->isEnabled());
  EXPECT_EQ(TfmMain::ItemImage(fmMain->dBerechnungCancel), "RES_ABBRECHG");
  EXPECT_FALSE(fmMain->bbAbbrechen->isEnabled());
  EXPECT_TRUE(fmMain->SavePicture->isEnabled());
  EXPECT_EQ(TfmMain::ItemImage(fmMain->SavePicture), "RES_SAVE");
  EXPECT_TRUE(fmMain->bSchaerfen->isEnabled());
  EXPECT_TRUE(fmMain->Gre1->isEnabled());
  EXPECT_TRUE(fmMain->bbAnzeige->isEnabled());
  EXPECT_FALSE(fmMain->bBack->isEnabled());
  EXPECT_FALSE(fmMain->bForward->isEnabled());
  EXPECT_TRUE(fmMain->brOn->isChecked());
  EXPECT_TRUE(fmMain->prioNormal->isChecked());
  EXPECT_FALSE(fmMain->prioGeringer->isChecked());

  // The history's settings file holds the start state.
  EXPECT_TRUE(QFile::exists(fmMain->TmpSettingsPath())) << fmMain->TmpSettingsPath().toStdString();
}

TEST_F(StartUpTest, NoSplashInAnyLetterCase) {
  Start({"/nOsPlAsH"});
  EXPECT_EQ(recorder_.shown, QStringList{"TfmMain"});
  EXPECT_EQ(fmSplash, nullptr);
  EXPECT_TRUE(CmdLineText.isEmpty());
  EXPECT_EQ(Forge.ValueCount, 640 * 480);
}

TEST_F(StartUpTest, StartLanguageFollowsTheUserLanguageId) {
  struct Case {
    int id;
    bool german;
  };
  const Case cases[] = {{1031, true}, {3079, true},  {2055, true}, {5127, true},
                        {4103, true}, {1033, false}, {1040, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    Start({"/NOSPLASH"}, c.id);
    EXPECT_EQ(fmMain->LangOffset, c.german ? 0 : 5000);
    EXPECT_EQ(fmMain->sDeutsch->isChecked(), c.german);
    EXPECT_EQ(fmMain->sEnglisch->isChecked(), !c.german);
    // The texts were applied at the end of start-up.
    EXPECT_EQ(fmMain->rDatei->title(), c.german ? "Datei" : "File");
    EXPECT_EQ(fmMain->bbFarbpalette->toolTip(), LoadStr(4140 + (c.german ? 0 : 5000)));
    EXPECT_EQ(fmMain->windowTitle(), "Quirlomatix");
    FreeWindows();
  }
}

TEST_F(StartUpTest, UnusableTempFolderIsReportedInGermanOnAnEnglishSystem) {
  // A file where the private folder should be: the history cannot be set up.
  QFile blocker(tempDir_.path() + "/blocked");
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  TempBase() = tempDir_.path() + "/blocked/";
  Start({"/NOSPLASH"}, 1033);
  EXPECT_TRUE(MessageShown(LoadStr(1867))) << "history message not in German";
  EXPECT_FALSE(fmMain->UndoEnabled);
  EXPECT_EQ(fmMain->LangOffset, 5000);
  EXPECT_EQ(fmMain->rDatei->title(), "File");
  EXPECT_EQ(Forge.ValueCount, 640 * 480);
}

TEST_F(StartUpTest, CommandLineFileIsOpenedInsteadOfTheDefaultPicture) {
  // A settings file of a smaller, shifted view.
  Start();
  Forge.SetPictureWidth(320);
  Forge.SetPictureHeight(240);
  Forge.SetXMin(-1.0L);
  Forge.SetXMax(0.0L);
  Forge.SetYMin(-0.375L);
  Forge.SetYMax(0.375L);
  const QString file = tempDir_.path() + "/start view.fra";
  fmMain->WriteSettings(file);
  FreeWindows();
  ResetEngine();

  Start({"/NOSPLASH", file});
  EXPECT_EQ(CmdLineText, '"' + file + '"');
  EXPECT_EQ(Forge.GetPictureWidth(), 320);
  EXPECT_EQ(Forge.GetXMin(), -1.0L);
  EXPECT_EQ(Forge.ValueCount, 320 * 240);
  EXPECT_EQ(fmMain->frZeichnung1->imgZeichnung->PictureWidth(), 320);
  // tmp.fra holds the file's settings.
  QFile tmp(fmMain->TmpSettingsPath());
  QFile original(file);
  ASSERT_TRUE(tmp.open(QIODevice::ReadOnly));
  ASSERT_TRUE(original.open(QIODevice::ReadOnly));
  EXPECT_EQ(tmp.readAll(), original.readAll());
}

TEST_F(StartUpTest, UnreadableCommandLineFileComputesNoPicture) {
  const QString missing = tempDir_.path() + "/missing.fra";
  Start({missing});
  EXPECT_FALSE(Messages().empty()) << "the reader reports the file";
  EXPECT_EQ(Forge.Values, nullptr);
  EXPECT_TRUE(fmMain->isVisible());
  // tmp.fra holds the defaults.
  EXPECT_TRUE(QFile::exists(fmMain->TmpSettingsPath()));
}

TEST_F(StartUpTest, ClosingDuringTheFirstPictureEndsStartUp) {
  // Deep enough that the first picture is still running when the window is closed.
  Forge.SetIterLimit(3000001);
  QTimer::singleShot(1300, [] {
    platform::DialogScript::PushButton(platform::DlgButton::Yes);
    fmMain->close();
  });
  Start();
  EXPECT_TRUE(ProgramEnded);
  EXPECT_FALSE(Computing);
  EXPECT_FALSE(fmMain->isVisible());
  // The history directory is gone and nothing was written into it afterwards.
  EXPECT_FALSE(QDir(fmMain->TempDir).exists());
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Messages()[0].message.text, LoadStr(1610));
}

}  // namespace
