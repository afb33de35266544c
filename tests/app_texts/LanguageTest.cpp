// The language switch over the windows that exist: main, palette and help window.
#include "Farbpalette.h"
#include "Hilfe.h"
#include "Language.h"
#include "Main.h"
#include "StringTable.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStringList>

#include "Dialogs.h"
#include "SystemServices.h"

namespace {

// The start language follows the user's default language id: German for the five German
// locales, English for every other.
TEST(StartLanguage, ChosenFromTheLanguageId) {
  // Dialogs are scripted from here on, so any message box raised while a main window is built is
  // recorded instead of waiting for a click.
  platform::DialogScript::Enable();
  // Each case pairs a language id with the offset the start must choose: 0 selects the German
  // texts, 5000 the English ones, whose ids are the German id plus 5000.
  const struct {
    int id;
    int offset;
  } cases[] = {{1031, 0}, {3079, 0},    {2055, 0},    {5127, 0},
               {4103, 0}, {1033, 5000}, {2057, 5000}, {1036, 5000}};
  for (const auto& c : cases) {
    // The override replaces the user's language id for the main window built next, which picks its
    // start language while being constructed.
    platform::SetLanguageIdOverride(c.id);
    // A fresh window for each case, since only the start decides the language here; no language
    // command is triggered.
    auto* m = new TfmMain();
    EXPECT_EQ(m->LangOffset, c.offset) << c.id;
    // The two language items must agree with the offset, so exactly one of them is ticked.
    EXPECT_EQ(m->sDeutsch->isChecked(), c.offset == 0) << c.id;
    EXPECT_EQ(m->sEnglisch->isChecked(), c.offset == 5000) << c.id;
    // TempDir is read before the window is deleted; an empty path means no folder was made and
    // nothing is removed.
    const QString dir = m->TempDir;
    delete m;
    if (!dir.isEmpty()) platform::DeleteTree(dir);
  }
  // The override and the recorded dialogs are reset so later tests see the real language id and no
  // leftover messages.
  platform::SetLanguageIdOverride(0);
  platform::DialogScript::Clear();
}

// The windows are created once, as the program does; each test starts in German.
class LanguageTest : public ::testing::Test {
 protected:
  // The three windows are built once for the suite; clearing before and after drops the messages
  // of their construction, so each test sees only its own.
  static void SetUpTestSuite() {
    platform::DialogScript::Enable();
    platform::DialogScript::Clear();
    main = new TfmMain();
    palette = new TfmFarbpalette();
    help = new TfmHelp();
    platform::DialogScript::Clear();
  }
  // TempDir is taken while main still exists; the windows go in the reverse order of their
  // creation and the pointers are reset afterwards.
  static void TearDownTestSuite() {
    const QString dir = main->TempDir;
    delete help;
    delete palette;
    delete main;
    help = nullptr;
    palette = nullptr;
    main = nullptr;
    if (!dir.isEmpty()) platform::DeleteTree(dir);
    platform::DialogScript::Clear();
  }
  // Each test begins in German, so one that ends in English leaves the next test unaffected.
  void SetUp() override { German(); }

  // trigger() runs the menu action as a click would, which switches every existing window's texts.
  static void German() { main->sDeutsch->trigger(); }
  static void English() { main->sEnglisch->trigger(); }

  // A sample of what ApplyLanguage sets in every window, for before/after comparisons.
  QStringList Visible() const {
    QStringList s;
    // The sample reaches into all three windows, including dialog fields, a tool tip of the last
    // steps column (index 15) and the value labels.
    s << main->windowTitle() << main->rDatei->title() << main->SaveSettings->text()
      << main->bsp10->text() << main->bBackEnabled->title() << main->pAbbbrechen->text()
      << main->bbBack->toolTip() << main->diaSavePicture->FileName << main->diaLoadSettings->Title
      << palette->windowTitle() << palette->rbSaegezahn->text()
      << palette->bfFeinstufenWerte->text() << palette->bfSamplingAusgabe->text()
      << palette->StepsEdits[15]->toolTip() << help->windowTitle() << help->gbDatei->title()
      << help->bfEinstellungen->text();
    return s;
  }

  // Shared by every test of the suite; set in SetUpTestSuite and null outside it.
  static TfmMain* main;
  static TfmFarbpalette* palette;
  static TfmHelp* help;
};

TfmMain* LanguageTest::main = nullptr;
TfmFarbpalette* LanguageTest::palette = nullptr;
TfmHelp* LanguageTest::help = nullptr;

TEST_F(LanguageTest, CommandsTickTheirItemAndSetTheOffset) {
  English();
  EXPECT_EQ(main->LangOffset, 5000);
  EXPECT_TRUE(main->sEnglisch->isChecked());
  EXPECT_FALSE(main->sDeutsch->isChecked());
  German();
  EXPECT_EQ(main->LangOffset, 0);
  EXPECT_TRUE(main->sDeutsch->isChecked());
  EXPECT_FALSE(main->sEnglisch->isChecked());
}

// The window title is the same text in both languages (id 3910), so it is checked on both sides of
// the switch.
TEST_F(LanguageTest, MainWindowMenusDialogsAndButtonsFollowTheLanguage) {
  English();
  EXPECT_EQ(main->windowTitle(), "Quirlomatix");
  EXPECT_EQ(main->rDatei->title(), "File");
  EXPECT_EQ(main->SaveSettings->text(), "Save settings...");
  EXPECT_EQ(main->dBspLaden->title(), "Load examples");
  EXPECT_EQ(main->bsp1->text(), "Example 1");
  EXPECT_EQ(main->bsp10->text(), "Example 10");
  EXPECT_EQ(main->bPrio->title(), "Change program priority ...");
  EXPECT_EQ(main->pmJulia->text(), "Julia start area with this Constant");
  EXPECT_EQ(main->pmZoomOut->title(), "Zoom out");
  EXPECT_EQ(main->bBack->text(), "Undo");
  EXPECT_EQ(main->bBackEnabled->title(), "Undo function ...");
  EXPECT_EQ(main->brOff->text(), "Off");
  EXPECT_EQ(main->bSchaerfen->text(), "Sharpening");
  EXPECT_EQ(main->sDeutsch->text(), "German");
  // Filters keep the "|" form of description and pattern pairs.
  EXPECT_EQ(main->diaSaveSettings->Filter, "Fractal settings (*.fra)|*.fra");
  EXPECT_EQ(main->diaSaveSettings->Title, "Save settings as...");
  EXPECT_EQ(main->diaLoadSettings->Title, "Load settings");
  EXPECT_EQ(main->diaSavePicture->FileName, "fractal");
  EXPECT_EQ(main->diaSavePicture->Filter, "Bitmaps (*.bmp)|*.bmp|JPEG-Imagefile (*.jpg)|*.jpg");
  // The AVI dialog shares the picture dialog's filter.
  EXPECT_EQ(main->diaAvi->Filter, main->diaSavePicture->Filter);
  EXPECT_EQ(main->bbBack->toolTip(), "Undo");
  EXPECT_EQ(main->bbVideo->toolTip(), "Generate video...");
  EXPECT_EQ(main->bbAnzeige->toolTip(), "Size");

  // After switching back, a subset of German texts confirms the switch works in that direction
  // too.
  German();
  EXPECT_EQ(main->windowTitle(), "Quirlomatix");
  EXPECT_EQ(main->rDatei->title(), "Datei");
  EXPECT_EQ(main->Gre1->text(), QString::fromUtf8("Bildgröße"));
  EXPECT_EQ(main->bBack->text(), QString::fromUtf8("Rückgängig"));
  EXPECT_EQ(main->diaSavePicture->FileName, "fraktal");
  EXPECT_EQ(main->diaSaveSettings->Title, "Einstellungen speichern unter...");
  EXPECT_EQ(main->bbAbbrechen->toolTip(), "Berechnung abbrechen");
}

TEST_F(LanguageTest, PaletteAndHelpWindowsFollowTheLanguage) {
  English();
  EXPECT_EQ(palette->windowTitle(), "Color palette");
  EXPECT_EQ(palette->rbSaegezahn->text(), "Sawtooth");
  EXPECT_EQ(palette->rbOrangeBlau->text(), "Orange-blue");
  // Some texts are compared with the English table entry itself: 8300 is the English twin of 3300.
  EXPECT_EQ(palette->tfStufenzahl->EditLabel->text(), LoadStr(8300));
  EXPECT_EQ(palette->bsNeuZeichnen->toolTip(), LoadStr(8380));
  // All 16 columns, the hidden ones too.
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(palette->NumberLabels[i]->toolTip(), "Number of the color transition") << i;
    EXPECT_EQ(palette->ColorShapes[i][0]->toolTip(), "Individual color transitions") << i;
    EXPECT_EQ(palette->ColorShapes[i][1]->toolTip(), "Individual color transitions") << i;
    EXPECT_EQ(palette->StepsEdits[i]->toolTip(), "Number of colors per transition") << i;
  }
  EXPECT_EQ(help->windowTitle(), "Help");
  EXPECT_EQ(help->gbDatei->title(), "File");
  // 8750 is the English twin of 3750.
  EXPECT_EQ(help->bfDatei->text(), LoadStr(8750));
  EXPECT_EQ(help->hhinweis->text(), "More tips and help at");

  German();
  EXPECT_EQ(palette->windowTitle(), "Farbpalette");
  EXPECT_EQ(palette->rbSaegezahn->text(), QString::fromUtf8("Sägezahn"));
  EXPECT_EQ(palette->StepsEdits[15]->toolTip(),
            QString::fromUtf8("Anzahl der Einzelfarben pro Übergang"));
  EXPECT_EQ(help->windowTitle(), "Hilfe");
  EXPECT_EQ(help->gbDatei->title(), "Datei");
}

TEST_F(LanguageTest, ValueLabelsAreRebuiltWithTheirNumbers) {
  // The slider values are set before the switch, because the switch rebuilds these labels from the
  // current values.
  palette->tbFeinstufen->setValue(8);
  palette->tbSuperSampling->setValue(3);
  English();
  // Number plus the language's suffix: 8 and " Finesteps" (id 6370, with its leading blank); for
  // sampling, "3 x 3" and " pixels" (id 6280).
  EXPECT_EQ(palette->bfFeinstufenWerte->text(), "8 Finesteps");
  EXPECT_EQ(palette->bfSamplingAusgabe->text(), "3 x 3 pixels");
  German();
  EXPECT_EQ(palette->bfFeinstufenWerte->text(), "8 Feinabstufungen");
  EXPECT_EQ(palette->bfSamplingAusgabe->text(), "3 x 3 Pixel");

  // At 1 the labels keep the plain texts of the language.
  palette->tbFeinstufen->setValue(1);
  // At value 1 the whole text comes from the table (2990 and 2940 or their English twins), without
  // a number prefix.
  palette->tbSuperSampling->setValue(1);
  English();
  EXPECT_EQ(palette->bfFeinstufenWerte->text(), "1 (standard)");
  EXPECT_EQ(palette->bfSamplingAusgabe->text(), "1 x 1 pixel deactivated (fast)");
  German();
  EXPECT_EQ(palette->bfFeinstufenWerte->text(), "1 (Standard)");
  EXPECT_EQ(palette->bfSamplingAusgabe->text(), "1 x 1 Pixel deaktiviert (sehr schnell)");
}

TEST_F(LanguageTest, ChoosingTheActiveLanguageAgainChangesNothing) {
  for (bool english : {true, false}) {
    // Activate the language, sample it, then choose the same language again and expect the sample
    // to be unchanged.
    english ? English() : German();
    const QStringList before = Visible();
    english ? English() : German();
    EXPECT_EQ(Visible(), before) << english;
  }
  // And the two languages really differ in what was sampled.
  English();
  // Without this check, a switch that changed nothing would also pass the loop above.
  const QStringList english = Visible();
  German();
  EXPECT_NE(Visible(), english);
}

TEST_F(LanguageTest, StatusTextKeepsItsLanguageAndAviFileNameIsEmptied) {
  // The status text is set from the German id 1840; the switch does not re-translate it, so it
  // stays German under English.
  main->SetStatusText(LoadStr(1840));
  main->diaAvi->FileName = "frames0001.bmp";
  English();
  EXPECT_EQ(main->StatusText(), " Berechnung wurde abgebrochen");
  // The switch empties the AVI dialog's file name and sets its title to the English text 9480, the
  // twin of 4480.
  EXPECT_TRUE(main->diaAvi->FileName.isEmpty());
  EXPECT_EQ(main->diaAvi->Title, LoadStr(9480));
  main->diaAvi->FileName = "frames0001.bmp";
  German();
  EXPECT_TRUE(main->diaAvi->FileName.isEmpty());
}

}  // namespace

int main(int argc, char** argv) {
  // Without a display the windows run on Qt's offscreen platform unless the environment already
  // chose one.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  // Scripted dialogs for the whole run, enabled before any test builds a window.
  platform::DialogScript::Enable();
  return RUN_ALL_TESTS();
}
