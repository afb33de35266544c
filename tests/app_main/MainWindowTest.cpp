// The main window's own commands: layout, language switch, cancel, recompute, close,
// dropped files, priority, show commands and the web link.
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QScrollBar>
#include <QStatusTipEvent>
#include <QThread>
#include <QTimer>
#include <gmock/gmock.h>

#include <map>

#include <sys/resource.h>
#include <unistd.h>

#include "Ahead.h"
#include "Framezeichnung.h"
#include "MainFixture.h"
#include "OtherUser.h"
#include "ThreadNice.h"

namespace {

using ::testing::_;
using ::testing::Each;
using ::testing::Pair;

class MainWindowTest : public MainFixture {
 protected:
  // Clearing the script after Start drops whatever start-up recorded, so Messages() in each test
  // holds only what that test caused.
  void SetUp() override {
    MainFixture::SetUp();
    Start();
    platform::DialogScript::Clear();
  }
};

TEST_F(MainWindowTest, ButtonsAndFrameFollowTheWindowSize) {
  // The height 559 leaves 480 for the frame after the 24 and 55 subtracted in the resized check
  // below.
  EXPECT_EQ(fmMain->Width(), 649);
  EXPECT_EQ(fmMain->Height(), 559);
  const QPushButton* order[] = {fmMain->bbFarbpalette,  fmMain->bbAnzeige,  fmMain->bbFormel,
                                fmMain->bbBereich,      fmMain->bbVideo,    fmMain->bbBack,
                                fmMain->bbNeuBerechnen, fmMain->bbAbbrechen};
  // The buttons are 22 pixels apart in two groups, with an 11-pixel gap after the fifth: 525 + 22
  // = 547, but the sixth starts at 558.
  const int lefts[] = {437, 459, 481, 503, 525, 558, 580, 602};
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(order[i]->parentWidget(), fmMain->sbStatus) << i;
    EXPECT_EQ(order[i]->geometry(), QRect(lefts[i], 3, 22, 22)) << i;
  }
  EXPECT_EQ(fmMain->frZeichnung1->geometry(), QRect(0, 0, 642, 480));

  // Smaller than the picture: the frame shrinks and scrolls, the picture keeps its size.
  fmMain->SetOuterSize(400, 300);
  QApplication::processEvents();
  // At 400 x 300 the frame is 393 wide, seven less than the outer width, just as 649 gives 642. It
  // is 300 - 24 - 55 = 221 high.
  EXPECT_EQ(fmMain->frZeichnung1->geometry(), QRect(0, 0, 393, 300 - 24 - 55));
  // The first button stays 212 pixels from the outer right edge, as 649 - 212 = 437 at the start
  // size. The last is 4*22 + 33 + 2*22 = 165 further right, matching 437 + 165 = 602.
  EXPECT_EQ(fmMain->bbFarbpalette->x(), 400 - 212);
  EXPECT_EQ(fmMain->bbAbbrechen->x(), 400 - 212 + 4 * 22 + 33 + 2 * 22);
  auto* img = fmMain->frZeichnung1->imgZeichnung;
  EXPECT_EQ(img->size(), QSize(640, 480));
  // Positive scroll maxima show that the 640 x 480 picture is larger than the shrunken frame.
  EXPECT_GT(fmMain->frZeichnung1->horizontalScrollBar()->maximum(), 0);
  EXPECT_GT(fmMain->frZeichnung1->verticalScrollBar()->maximum(), 0);
}

TEST_F(MainWindowTest, LanguageSwitchChangesCaptionsHintsButNotTheStatusText) {
  // The status text captured here must survive both the language switch and an empty status-tip
  // event unchanged.
  const QString status = fmMain->StatusText();
  fmMain->sEnglisch->trigger();
  EXPECT_EQ(fmMain->LangOffset, 5000);
  EXPECT_TRUE(fmMain->sEnglisch->isChecked());
  EXPECT_FALSE(fmMain->sDeutsch->isChecked());
  EXPECT_EQ(fmMain->rDatei->title(), "File");
  EXPECT_EQ(fmMain->dZeichnen->text(), "Compute anew");
  EXPECT_EQ(fmMain->bBack->text(), "Undo");
  // Hints come from the string table at id plus offset: 9140 in English here, and 4140 in German
  // below.
  EXPECT_EQ(fmMain->bbFarbpalette->toolTip(), LoadStr(9140));
  EXPECT_EQ(fmMain->bbBack->toolTip(), LoadStr(6868));
  EXPECT_EQ(fmMain->windowTitle(), "Quirlomatix");
  EXPECT_EQ(fmInfo->windowTitle(), "Info Quirlomatix");
  EXPECT_EQ(fmMain->StatusText(), status);
  // Hovering a menu item leaves the status text alone.
  QStatusTipEvent tip(QString{});
  // An empty status-tip event, as sent when the pointer moves over a menu item, must not clear the
  // status line.
  QApplication::sendEvent(fmMain, &tip);
  EXPECT_EQ(fmMain->StatusText(), status);
  // The texts of commands look up the new language.
  fmMain->dBerechnungCancelClick();
  EXPECT_EQ(fmMain->StatusText(), " Computing canceled");

  fmMain->sDeutsch->trigger();
  EXPECT_EQ(fmMain->LangOffset, 0);
  EXPECT_TRUE(fmMain->sDeutsch->isChecked());
  EXPECT_FALSE(fmMain->sEnglisch->isChecked());
  EXPECT_EQ(fmMain->rDatei->title(), "Datei");
  EXPECT_EQ(fmMain->bbFarbpalette->toolTip(), LoadStr(4140));
  // Choosing the active language again changes nothing.
  fmMain->sDeutsch->trigger();
  EXPECT_EQ(fmMain->LangOffset, 0);
  EXPECT_TRUE(fmMain->sDeutsch->isChecked());
  EXPECT_EQ(fmMain->rDatei->title(), "Datei");
}

TEST_F(MainWindowTest, CancelWhileIdle) {
  // The disabled menu item ignores a click; the handler itself still runs its steps.
  const QString status = fmMain->StatusText();
  fmMain->dBerechnungCancel->trigger();
  EXPECT_EQ(fmMain->StatusText(), status);

  // Run directly, the handler resets the command states to the idle ones: cancel disabled with its
  // RES_ABBRECHG image, sharpen enabled.
  fmMain->dBerechnungCancelClick();
  EXPECT_FALSE(Computing);
  EXPECT_FALSE(fmMain->dBerechnungCancel->isEnabled());
  EXPECT_EQ(TfmMain::ItemImage(fmMain->dBerechnungCancel), "RES_ABBRECHG");
  EXPECT_FALSE(fmMain->bbAbbrechen->isEnabled());
  EXPECT_TRUE(fmMain->bSchaerfen->isEnabled());
  EXPECT_EQ(TfmMain::ItemImage(fmMain->bSchaerfen), "RES_SHARP");
  EXPECT_EQ(fmMain->StatusText(), " Berechnung wurde abgebrochen");
}

TEST_F(MainWindowTest, CancelButtonStopsARunningComputation) {
  // Deep enough that the inside border takes far longer than the cancel delay.
  Forge.SetIterLimit(3000001);
  bool enabledWhileRunning = false;
  // The timer fires from the event loop that runs inside dZeichnen->trigger(); the checks after
  // trigger() returns show the click landed during the computation.
  QTimer::singleShot(150, fmMain, [&] {
    enabledWhileRunning =
        fmMain->bbAbbrechen->isEnabled() && fmMain->dBerechnungCancel->isEnabled();
    fmMain->bbAbbrechen->click();
  });
  fmMain->dZeichnen->trigger();
  EXPECT_TRUE(enabledWhileRunning);
  EXPECT_FALSE(Computing);
  EXPECT_EQ(fmMain->StatusText(), LoadStr(1840));
  EXPECT_FALSE(fmMain->bbAbbrechen->isEnabled());
  EXPECT_FALSE(fmMain->dBerechnungCancel->isEnabled());
  EXPECT_TRUE(fmMain->Gre1->isEnabled());
  EXPECT_EQ(platform::Application::Title(), "Quirlomatix");
  int uncomputed = 0;
  // Uncomputed cells hold 0, so a count above zero is taken as proof that the click stopped the
  // scan before its end.
  for (int i = 0; i < Forge.ValueCount; ++i) uncomputed += Forge.Values[i] == 0;
  EXPECT_GT(uncomputed, 0) << "the scan ran to its end";
}

TEST_F(MainWindowTest, RecomputeSizesThePictureAndRecordsAHistoryStep) {
  // The counter is compared with its previous value rather than a fixed number, so the test does
  // not depend on how many steps start-up recorded.
  const qint32 counter = fmMain->UndoCounter;
  Forge.SetPictureWidth(320);
  Forge.SetPictureHeight(200);
  Forge.ResetView();
  fmMain->bbNeuBerechnen->click();
  EXPECT_EQ(fmMain->frZeichnung1->imgZeichnung->PictureWidth(), 320);
  EXPECT_EQ(fmMain->frZeichnung1->imgZeichnung->PictureHeight(), 200);
  // The value buffer matches the new size exactly: 320 * 200 = 64000 cells.
  EXPECT_EQ(Forge.ValueCount, 320 * 200);
  EXPECT_NE(fmMain->UndoCounter, counter);
  EXPECT_TRUE(fmMain->bBack->isEnabled());
}

TEST_F(MainWindowTest, CloseQuestionNoKeepsTheProgramYesEndsIt) {
  const QString historyDir = fmMain->TempDir;
  ASSERT_TRUE(QDir(historyDir).exists());
  // No, and a question closed without an answer, keep everything.
  for (platform::DlgButton answer : {platform::DlgButton::No, platform::DlgButton::Cancel}) {
    platform::DialogScript::Clear();
    platform::DialogScript::PushButton(answer);
    fmMain->dBeenden->trigger();
    EXPECT_TRUE(fmMain->isVisible());
    EXPECT_FALSE(ProgramEnded);
    EXPECT_TRUE(QDir(historyDir).exists());
    const auto shown = Messages();
    ASSERT_EQ(shown.size(), 1u);
    const platform::MessageRequest& q = shown[0].message;
    EXPECT_EQ(q.text, "Soll das Programm wirklich beendet werden?");
    EXPECT_EQ(q.caption, "Warnung");
    EXPECT_EQ(q.kind, platform::DlgKind::Warning);
    EXPECT_EQ(q.buttons, (std::vector<platform::DlgButton>{platform::DlgButton::Yes,
                                                           platform::DlgButton::No}));
    EXPECT_EQ(q.buttonCaptions, (QStringList{"&Ja", "&Nein"}));
  }
  // Yes ends the program and removes the history directory.
  Computing = true;
  platform::DialogScript::PushButton(platform::DlgButton::Yes);
  // close() goes through the same question as the menu command; true means the close was accepted.
  EXPECT_TRUE(fmMain->close());
  EXPECT_FALSE(fmMain->isVisible());
  EXPECT_TRUE(ProgramEnded);
  EXPECT_FALSE(Computing);
  EXPECT_FALSE(QDir(historyDir).exists());
}

TEST_F(MainWindowTest, TwoDroppedFilesOpenNothing) {
  const qint32 counter = fmMain->UndoCounter;
  const QString a = tempDir_.path() + "/a.fra", b = tempDir_.path() + "/b.fra";
  EXPECT_TRUE(fmMain->acceptDrops());
  // Two files are refused with a message before any history step is taken, so the counter and the
  // Back command stay as they were after start-up.
  fmMain->WMDropFiles({a, b});
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Messages()[0].message.text, "Es kann nur eine Datei geöffnet werden!");
  EXPECT_EQ(fmMain->UndoCounter, counter);
  EXPECT_FALSE(fmMain->bBack->isEnabled());
}

TEST_F(MainWindowTest, OneDroppedFileThatIsNoSettingsFile) {
  const qint32 counter = fmMain->UndoCounter;
  const QString notSettings = tempDir_.path() + "/picture.txt";
  // The file only needs to exist, with content that is not a settings file.
  QFile f(notSettings);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("this is no settings file\r\n");
  f.close();
  fmMain->WMDropFiles({notSettings});
  // A history step first, then the reader's message.
  EXPECT_NE(fmMain->UndoCounter, counter);
  EXPECT_TRUE(fmMain->bBack->isEnabled());
  EXPECT_EQ(Messages().size(), 1u);
}

TEST_F(MainWindowTest, PriorityRefusalKeepsTheTicksMoved) {
  // PriorityChanger is a plain function pointer, so the capture-free lambdas record into a static
  // vector. MainFixture puts the original hook back in TearDown.
  static std::vector<bool> calls;
  calls.clear();
  PriorityChanger = [](bool idle) {
    calls.push_back(idle);
    return false;
  };
  // The hook got true for the idle priority. Although it refused, the check mark still moves to
  // the chosen item and a failure message is shown.
  fmMain->prioGeringer->trigger();
  EXPECT_EQ(calls, std::vector<bool>{true});
  EXPECT_TRUE(fmMain->prioGeringer->isChecked());
  EXPECT_FALSE(fmMain->prioNormal->isChecked());
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Messages()[0].message.text, "Prozess-Priorität konnte nicht geändert werden.");

  platform::DialogScript::Clear();
  PriorityChanger = [](bool idle) {
    calls.push_back(idle);
    return true;
  };
  fmMain->prioNormal->trigger();
  // Normal passes false, and a successful change shows no message.
  EXPECT_EQ(calls, (std::vector<bool>{true, false}));
  EXPECT_TRUE(fmMain->prioNormal->isChecked());
  EXPECT_FALSE(fmMain->prioGeringer->isChecked());
  EXPECT_TRUE(Messages().empty());
}

// Stands in for zintorek's start: the same start, of a script that writes its nice value
// to StartedNiceFile().
QString& StartedNiceFile() {
  // A static holds the path because StartReportingNice must match AviToolStarter's
  // function-pointer signature and so cannot capture it.
  static QString file;
  return file;
}
int StartReportingNice(const QString&, const QString& argument, const QString& dir) {
  const QString script = dir + "/report-nice";
  QFile f(script);
  if (!f.open(QIODevice::WriteOnly)) return 31;
  // The script writes its nice value to a .part file beside itself ($0 is its own path) and then
  // renames it. The polling below therefore never reads a half-written result.
  f.write("#!/bin/sh\nnice > \"$0.part\" && mv \"$0.part\" \"" + StartedNiceFile().toLocal8Bit() +
          "\"\n");
  f.close();
  f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
  // When the script cannot be written, 31 is returned without starting anything.
  return platform::StartDetached(script, argument, dir);
}

TEST_F(MainWindowTest, PriorityReachesEveryThreadWhileTheWorkersCompute) {
  // Switching to another user and raising the priority back both need root, so the test is skipped
  // otherwise.
  if (geteuid() != 0) GTEST_SKIP() << "acting as another user and raising back need root";
  // Restore saves the nice limit and the starter when it is built. Its destructor puts them back
  // and resets the priority and the ahead options, even when an ASSERT leaves early.
  struct Restore {
    int (*starter)(const QString&, const QString&, const QString&) = AviToolStarter;
    rlimit niceLimit{};
    Restore() { getrlimit(RLIMIT_NICE, &niceLimit); }
    ~Restore() {
      setrlimit(RLIMIT_NICE, &niceLimit);
      platform::SetPriorityNormal();
      ahead::ResetOptions();
      AviToolStarter = starter;
    }
  } restore;
  ahead::SetOptions(7, ahead::ProcessorHasAvx2(), 0);  // workers from the first row on

  // The lower priority picked while a deep picture computes on eight threads.
  Forge.SetIterLimit(3000001);
  bool computing = false;
  std::map<int, int> idle;
  QTimer::singleShot(150, fmMain, [&] {
    computing = Computing;
    fmMain->prioGeringer->trigger();
    // The thread nice values are read before the cancel click, while the workers still run. At
    // least eight entries, all at 19, show that the lower priority reached each of them.
    idle = ThreadNiceValues();
    fmMain->bbAbbrechen->click();
  });
  fmMain->dZeichnen->trigger();
  ASSERT_TRUE(computing);
  EXPECT_GE(idle.size(), 8u);
  EXPECT_THAT(idle, Each(Pair(_, 19)));
  EXPECT_TRUE(fmMain->prioGeringer->isChecked());
  EXPECT_TRUE(Messages().empty());

  // zintorek started from the menu runs at it too.
  StartedNiceFile() = tempDir_.filePath("nice.txt");
  AviToolStarter = StartReportingNice;
  fmMain->AviFromFrames->trigger();
  QFile reported(StartedNiceFile());
  // The detached script runs on its own; up to 500 polls of 10 ms give it about five seconds to
  // produce the file.
  for (int i = 0; i < 500 && !reported.exists(); ++i) QThread::msleep(10);
  ASSERT_TRUE(reported.open(QIODevice::ReadOnly));
  EXPECT_EQ(reported.readAll().trimmed(), "19");

  // Back to normal as a user without the right: refused, with the ticks moved.
  {
    // A soft nice limit of 0 refuses any raise, and the hard limit keeps its saved value. The
    // scope confines the other user to the one trigger.
    const rlimit none{0, restore.niceLimit.rlim_max};
    ASSERT_EQ(setrlimit(RLIMIT_NICE, &none), 0);
    OtherUser nobody;
    ASSERT_TRUE(nobody.ok());
    fmMain->prioNormal->trigger();
  }
  EXPECT_TRUE(fmMain->prioNormal->isChecked());
  EXPECT_FALSE(fmMain->prioGeringer->isChecked());
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Messages()[0].message.text, "Prozess-Priorität konnte nicht geändert werden.");
  // The refusal left every thread at 19, yet the check marks moved to normal, as in the refusal
  // test above.
  EXPECT_THAT(ThreadNiceValues(), Each(Pair(_, 19)));

  // With the right, every thread is back at normal.
  platform::DialogScript::Clear();
  // After the scope the same command succeeds, and every thread is back at nice 0.
  fmMain->prioNormal->trigger();
  EXPECT_TRUE(Messages().empty());
  EXPECT_THAT(ThreadNiceValues(), Each(Pair(_, 0)));
}

TEST_F(MainWindowTest, ShowCommandsShowTheirWindows) {
  fmMain->bbFarbpalette->click();
  EXPECT_TRUE(fmFarbpalette->isVisible());
  fmMain->hHelp->trigger();
  EXPECT_TRUE(fmHelp->isVisible());
  fmMain->hInfo->trigger();
  EXPECT_TRUE(fmInfo->isVisible());
  // The info window's OK button hides it again.
  fmInfo->bsOK->click();
  EXPECT_FALSE(fmInfo->isVisible());
}

TEST_F(MainWindowTest, HelpLinkWorksBeforeTheAboutBoxWasShown) {
  static QStringList opened;
  opened.clear();
  // The hook records each URL and reports failure, so the error message and the unminimised window
  // can both be checked.
  BrowserOpener = [](const QString& url) {
    opened << url;
    return false;
  };
  ASSERT_FALSE(fmInfo->isVisible());
  // The help window's link works and reports failure in German even though the info window was
  // never shown.
  emit fmHelp->link->clicked();
  ASSERT_EQ(opened.size(), 1);
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Messages()[0].message.text, "Fehler beim starten Ihres Standard-Browsers");
  EXPECT_EQ(Messages()[0].message.caption, "Fehler");
  EXPECT_FALSE(fmMain->isMinimized());

  platform::DialogScript::Clear();
  fmMain->sEnglisch->trigger();
  // After switching to English, the info window's link opens a different URL and reports the
  // failure in English.
  emit fmInfo->bfWolkengang->clicked();
  ASSERT_EQ(opened.size(), 2);
  EXPECT_NE(opened[0], opened[1]) << "German and English pages";
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Messages()[0].message.text, "Error by starting your web browser!");
  EXPECT_EQ(Messages()[0].message.caption, "Error");

  // A started browser minimises the program.
  platform::DialogScript::Clear();
  BrowserOpener = [](const QString& url) {
    opened << url;
    return true;
  };
  // The handler is static and called without a click. When the browser starts, no message is shown
  // and the main window is minimised.
  TfmInfo::bfWolkengangClick();
  EXPECT_TRUE(Messages().empty());
  EXPECT_TRUE(fmMain->isMinimized());
}

}  // namespace
