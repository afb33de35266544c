// Undo/redo history: the file sequence, the commands, switching it off and on, low disk,
// an unusable temporary folder, the clean-up of earlier runs and the ring of names.
#include <QCursor>
#include <map>
#include <QElapsedTimer>
#include <QRadioButton>
#include <QSlider>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include "FileSizeLimit.h"
#include "ImageFiles.h"
#include "SettingsFixture.h"

namespace {

QString Entry(const QString& name) { return fmMain->TempDir + "/" + name; }
QStringList HistoryFiles() {
  QStringList names = QDir(fmMain->TempDir).entryList(QDir::Files | QDir::Hidden, QDir::Name);
  return names;
}
// Lets the 100 ms timer that gives the file menu back fire.
void WaitForTimer() {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < 250) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

}  // namespace

TEST_F(SettingsFixture, FirstStepThenUndoAndRedoMoveTheFiles) {
  OpenWindows();
  ComputeSmall(120, 100, 50);
  fmMain->WriteSettings(fmMain->TmpSettingsPath());
  const QByteArray s0 = ReadAll(fmMain->TmpSettingsPath());
  const QImage p0 = Picture();
  const auto v0 = ValueCells();
  EXPECT_FALSE(fmMain->bBack->isEnabled());
  EXPECT_FALSE(fmMain->bbBack->isEnabled());

  // What the recompute command does after a dialog has set a new region.
  Forge.SetXMin(-0.5L);
  Forge.SetXMax(0.1L);
  fmMain->SaveUndoStep(true, true);
  EXPECT_EQ(HistoryFiles(),
            QStringList({"back_000.bmp", "back_000.dat", "back_000.fra", "tmp.fra"}));
  EXPECT_EQ(ReadAll(Entry("back_000.fra")), s0);
  const QByteArray s1 = ReadAll(fmMain->TmpSettingsPath());
  EXPECT_NE(s1, s0);
  EXPECT_EQ(fmMain->UndoCounter, 16001);
  EXPECT_TRUE(fmMain->bBack->isEnabled());
  EXPECT_TRUE(fmMain->bbBack->isEnabled());
  EXPECT_FALSE(fmMain->bForward->isEnabled());
  EXPECT_FALSE(fmMain->rDatei->isEnabled());
  WaitForTimer();
  EXPECT_TRUE(fmMain->rDatei->isEnabled());
  EXPECT_FALSE(fmMain->zgAllowClick->isActive());
  Forge.ComputePicture();
  const QImage p1 = Picture();
  const auto v1 = ValueCells();
  ASSERT_NE(p1, p0);

  // Undo, watching status text and cursor while it runs.
  QString statusDuring;
  bool hourglass = false;
  QTimer::singleShot(0, [&] {
    statusDuring = fmMain->StatusText();
    hourglass =
        QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor;
  });
  fmMain->bBack->trigger();
  EXPECT_EQ(statusDuring, fmMain->Text(1868) + " ...");
  EXPECT_TRUE(hourglass);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(fmMain->StatusText(), fmMain->Text(1870));
  EXPECT_EQ(HistoryFiles(),
            QStringList({"forward_001.bmp", "forward_001.dat", "forward_001.fra", "tmp.fra"}));
  EXPECT_EQ(ReadAll(Entry("forward_001.fra")), s1);
  EXPECT_EQ(ReadAll(fmMain->TmpSettingsPath()), s0);
  EXPECT_EQ(fmMain->UndoCounter, 16000);
  EXPECT_EQ(Forge.GetXMin(), -2.4L);
  EXPECT_EQ(Picture(), p0);
  EXPECT_EQ(ValueCells(), v0);
  EXPECT_FALSE(fmMain->bBack->isEnabled());
  EXPECT_FALSE(fmMain->bbBack->isEnabled());
  EXPECT_TRUE(fmMain->bForward->isEnabled());

  // Redo reverses it.
  fmMain->bForward->trigger();
  EXPECT_EQ(fmMain->StatusText(), fmMain->Text(1870));
  EXPECT_EQ(HistoryFiles(),
            QStringList({"back_000.bmp", "back_000.dat", "back_000.fra", "tmp.fra"}));
  EXPECT_EQ(ReadAll(Entry("back_000.fra")), s0);
  EXPECT_EQ(ReadAll(fmMain->TmpSettingsPath()), s1);
  EXPECT_EQ(fmMain->UndoCounter, 16001);
  EXPECT_EQ(Forge.GetXMin(), -0.5L);
  EXPECT_EQ(Picture(), p1);
  EXPECT_EQ(ValueCells(), v1);
  EXPECT_TRUE(fmMain->bBack->isEnabled());
  EXPECT_FALSE(fmMain->bForward->isEnabled());
  EXPECT_TRUE(MessageTexts().isEmpty());
}

namespace {
// Every file of the history directory with its bytes.
std::map<QString, QByteArray> HistorySnapshot() {
  std::map<QString, QByteArray> files;
  for (const QString& name : HistoryFiles()) {
    QFile f(Entry(name));
    files[name] = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
  }
  return files;
}
}  // namespace

// Undo and redo over an entry whose settings file cannot be read (damaged, or gone):
// the reader's message, and the history's files, counter, buttons, picture, values and
// settings all stay as they were.
TEST_F(SettingsFixture, UndoOrRedoOverAnUnreadableEntryLeavesTheHistoryAsItWas) {
  OpenWindows();
  ComputeSmall(100, 100, 20);
  fmMain->WriteSettings(fmMain->TmpSettingsPath());
  Forge.SetXMin(-0.5L);
  fmMain->SaveUndoStep(true, true);
  Forge.ComputePicture();
  fmMain->SaveUndoStep(true, true);
  Forge.SetXMin(-0.25L);
  Forge.ComputePicture();
  fmMain->bBackClick();  // forward_002 now exists beside back_000
  ASSERT_TRUE(QFile::exists(Entry("forward_002.fra")));
  ASSERT_TRUE(QFile::exists(Entry("back_000.fra")));

  struct Case {
    const char* name;
    bool undo;
    const char* entry;
    QByteArray content;  // empty: the file is removed
    int message;
  } cases[] = {
      {"undo, damaged entry", true, "back_000.fra", "640\r\n480\r\nnonsense\r\n", 1820},
      {"undo, entry cut short", true, "back_000.fra", "640\r\n480\r\n", 1820},
      {"undo, entry gone", true, "back_000.fra", "", 1680},
      {"redo, damaged entry", false, "forward_002.fra", "x", 1820},
      {"redo, entry gone", false, "forward_002.fra", "", 1680},
  };
  const QByteArray keptBack = ReadAll(Entry("back_000.fra"));
  const QByteArray keptForward = ReadAll(Entry("forward_002.fra"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.content.isEmpty())
      QFile::remove(Entry(c.entry));
    else
      WriteFile(Entry(c.entry), c.content);
    const auto files = HistorySnapshot();
    const qint32 counter = fmMain->UndoCounter;
    const QImage picture = Picture();
    const auto values = ValueCells();
    const long double xmin = Forge.GetXMin();
    const int width = Forge.GetPictureWidth();
    platform::DialogScript::Clear();
    if (c.undo)
      fmMain->bBackClick();
    else
      fmMain->bForwardClick();
    EXPECT_EQ(MessageTexts(), QStringList({fmMain->Text(c.message)}));
    EXPECT_EQ(HistorySnapshot(), files);
    EXPECT_EQ(fmMain->UndoCounter, counter);
    EXPECT_EQ(Picture(), picture);
    EXPECT_EQ(ValueCells(), values);
    EXPECT_EQ(Forge.GetXMin(), xmin);
    EXPECT_EQ(Forge.GetPictureWidth(), width);
    EXPECT_TRUE(fmMain->bBack->isEnabled());
    EXPECT_TRUE(fmMain->bbBack->isEnabled());
    EXPECT_TRUE(fmMain->bForward->isEnabled());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // With its file back the entry works again.
    WriteFile(Entry("back_000.fra"), keptBack);
    WriteFile(Entry("forward_002.fra"), keptForward);
  }
  platform::DialogScript::Clear();
  fmMain->bForwardClick();
  EXPECT_TRUE(MessageTexts().isEmpty());
  EXPECT_EQ(fmMain->UndoCounter, 16002);
  EXPECT_EQ(ReadAll(fmMain->TmpSettingsPath()), keptForward);
  EXPECT_FALSE(QFile::exists(Entry("forward_002.fra")));
}

TEST_F(SettingsFixture, NewStepAfterUndoDeletesTheForwardEntries) {
  OpenWindows();
  ComputeSmall(100, 100, 20);
  fmMain->SaveUndoStep(true, true);
  fmMain->SaveUndoStep(true, true);
  fmMain->bBackClick();
  fmMain->bBackClick();
  EXPECT_TRUE(QFile::exists(Entry("forward_001.fra")));
  EXPECT_TRUE(QFile::exists(Entry("forward_002.fra")));
  EXPECT_TRUE(fmMain->bForward->isEnabled());
  fmMain->SaveUndoStep(false, false);
  EXPECT_EQ(HistoryFiles(), QStringList({"back_000.fra", "tmp.fra"}));
  EXPECT_FALSE(fmMain->bForward->isEnabled());
  EXPECT_EQ(fmMain->UndoCounter, 16001);
}

TEST_F(SettingsFixture, EntryWithoutPictureExchangesOnlySettings) {
  OpenWindows();
  ComputeSmall(100, 100, 20);
  fmMain->WriteSettings(fmMain->TmpSettingsPath());
  const std::vector<uint32_t> table(ColorTable, ColorTable + TableSize);
  // A palette build records its step without picture and values.
  fmFarbpalette->rbBunt->click();
  fmFarbpalette->bsErstellen->click();
  EXPECT_EQ(HistoryFiles(), QStringList({"back_000.fra", "tmp.fra"}));
  const QImage picture = Picture();
  const auto values = ValueCells();
  ASSERT_NE(std::vector<uint32_t>(ColorTable, ColorTable + TableSize), table);
  fmMain->bBackClick();
  EXPECT_EQ(std::vector<uint32_t>(ColorTable, ColorTable + TableSize), table);
  EXPECT_EQ(fmFarbpalette->tfAnzahlUeberg->text(), "5");
  EXPECT_EQ(Picture(), picture);
  EXPECT_EQ(ValueCells(), values);
  EXPECT_EQ(HistoryFiles(), QStringList({"forward_001.fra", "tmp.fra"}));
}

TEST_F(SettingsFixture, HistoryOffRecordsNothingAndOnContinuesTheCounter) {
  OpenWindows();
  fmMain->SaveUndoStep(false, false);
  ASSERT_EQ(fmMain->UndoCounter, 16001);
  fmMain->brOff->trigger();
  EXPECT_TRUE(fmMain->brOff->isChecked());
  EXPECT_FALSE(fmMain->brOn->isChecked());
  EXPECT_FALSE(fmMain->UndoEnabled);
  EXPECT_FALSE(fmMain->bBack->isEnabled());
  EXPECT_TRUE(QDir(fmMain->TempDir).exists());
  EXPECT_TRUE(HistoryFiles().isEmpty());
  fmMain->SaveUndoStep(true, true);
  fmMain->bBackClick();
  EXPECT_TRUE(HistoryFiles().isEmpty());
  EXPECT_EQ(fmMain->UndoCounter, 16001);

  fmMain->brOn->trigger();
  EXPECT_TRUE(fmMain->brOn->isChecked());
  EXPECT_TRUE(fmMain->UndoEnabled);
  EXPECT_EQ(HistoryFiles(), QStringList({"tmp.fra"}));
  fmMain->SaveUndoStep(false, false);
  EXPECT_EQ(HistoryFiles(), QStringList({"back_001.fra", "tmp.fra"}));
  EXPECT_TRUE(MessageTexts().isEmpty());
}

TEST_F(SettingsFixture, LowDiskSwitchesTheHistoryOffOnce) {
  OpenWindows();
  fmMain->SaveUndoStep(false, false);
  FreeBytes() = 600000000;  // "or less" includes the limit itself
  fmMain->SaveUndoStep(true, true);
  EXPECT_EQ(MessageTexts(), QStringList({fmMain->Text(1871)}));
  EXPECT_FALSE(fmMain->UndoEnabled);
  EXPECT_TRUE(fmMain->brOff->isChecked());
  EXPECT_FALSE(fmMain->brOn->isChecked());
  EXPECT_TRUE(QDir(fmMain->TempDir).exists());
  EXPECT_TRUE(HistoryFiles().isEmpty());
  EXPECT_EQ(fmMain->UndoCounter, 16001);
  fmMain->SaveUndoStep(true, true);
  EXPECT_EQ(MessageTexts().size(), 1);

  // One byte more is enough again, once the user switches the history on.
  FreeBytes() = 600000001;
  fmMain->brOn->trigger();
  fmMain->SaveUndoStep(false, false);
  EXPECT_EQ(HistoryFiles(), QStringList({"back_001.fra", "tmp.fra"}));

  // Free space that cannot be told: off without a message, entries and ticks kept.
  FreeBytes() = -1;
  fmMain->SaveUndoStep(false, false);
  EXPECT_FALSE(fmMain->UndoEnabled);
  EXPECT_TRUE(fmMain->brOn->isChecked());
  EXPECT_EQ(MessageTexts().size(), 1);
  EXPECT_EQ(HistoryFiles(), QStringList({"back_001.fra", "tmp.fra"}));
}

TEST_F(SettingsFixture, LowDiskAtStartShowsTheGermanMessage) {
  platform::SetLanguageIdOverride(1033);
  FreeBytes() = 1000;
  OpenWindows();
  platform::SetLanguageIdOverride(0);
  ASSERT_EQ(fmMain->LangOffset, 5000);
  EXPECT_EQ(MessageTexts().value(0), LoadStr(1871));
  EXPECT_FALSE(fmMain->UndoEnabled);
  EXPECT_TRUE(fmMain->brOff->isChecked());
}

namespace {
QString RefusedTempPath() { return QString(); }
}  // namespace

TEST_F(SettingsFixture, UnusableTempFolderSwitchesTheHistoryOffInGerman) {
  platform::SetTempPathOverride(&RefusedTempPath);
  platform::SetLanguageIdOverride(1033);
  OpenWindows();
  platform::SetLanguageIdOverride(0);
  ASSERT_EQ(fmMain->LangOffset, 5000);
  // 1867 comes before the language is chosen; tmp.fra then cannot be written either.
  EXPECT_EQ(MessageTexts(), QStringList({LoadStr(1867), fmMain->Text(1670)}));
  EXPECT_FALSE(fmMain->UndoEnabled);
  EXPECT_TRUE(fmMain->brOff->isChecked());
  EXPECT_FALSE(fmMain->bBackEnabled->menuAction()->isEnabled());
  EXPECT_TRUE(fmMain->TempDir.isEmpty());
  // Nothing is written anywhere, in particular not beside the working directory.
  fmMain->SaveUndoStep(true, true);
  EXPECT_EQ(fmMain->UndoCounter, 16000);
  EXPECT_TRUE(QDir(TempBase()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
  EXPECT_FALSE(QFile::exists("tmp.fra"));
}

namespace {
QString& OpenFolderBase() {
  static QString base;
  return base;
}
QString RealPrivateFolder() { return platform::PrivateTempFolder(OpenFolderBase()); }
}  // namespace

// The program's own folder found open to others (mode 0755): nothing in it is used or
// removed, and the history is off as for a folder that cannot be created.
TEST_F(SettingsFixture, OwnTempFolderOpenToOthersSwitchesTheHistoryOff) {
  OpenFolderBase() = Path("base");
  const QString own = OpenFolderBase() + QString("/quirlomatix-%1").arg(getuid());
  ASSERT_TRUE(QDir().mkpath(own + "/fra_0A1B2C3D"));
  WriteFile(own + "/fra_0A1B2C3D/tmp.fra", "planted");
  ASSERT_EQ(chmod(QFile::encodeName(own).constData(), 0755), 0);
  platform::SetTempPathOverride(&RealPrivateFolder);
  OpenWindows();
  EXPECT_EQ(MessageTexts().value(0), LoadStr(1867));
  EXPECT_FALSE(fmMain->UndoEnabled);
  EXPECT_TRUE(fmMain->brOff->isChecked());
  EXPECT_TRUE(fmMain->TempDir.isEmpty());
  fmMain->SaveUndoStep(true, true);
  EXPECT_EQ(fmMain->UndoCounter, 16000);
  EXPECT_EQ(QDir(own).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
            QStringList({"fra_0A1B2C3D"}));
  EXPECT_EQ(ReadAll(own + "/fra_0A1B2C3D/tmp.fra"), "planted");
  struct stat st;
  ASSERT_EQ(stat(QFile::encodeName(own).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0755u);
}

namespace {
void SetAge(const QString& path, int days) {
  struct timeval tv[2];
  gettimeofday(&tv[0], nullptr);
  tv[0].tv_sec -= time_t(days) * 86400;
  tv[1] = tv[0];
  ASSERT_EQ(lutimes(QFile::encodeName(path).constData(), tv), 0) << path.toStdString();
}
void MakeDir(const QString& path) { ASSERT_TRUE(QDir().mkpath(path)); }
}  // namespace

TEST_F(SettingsFixture, OldEntriesOfEarlierRunsAreRemovedOnlyInsideThePrivateFolder) {
  const QString priv = TempBase();
  const QString outside = Path("outside");
  MakeDir(outside);
  WriteFile(outside + "/keep.txt", "keep");
  MakeDir(priv + "fra_0A1B2C3D");
  WriteFile(priv + "fra_0A1B2C3D/back_000.fra", "x");
  WriteFile(priv + "FRAGMENT.TMP", "x");
  MakeDir(priv + "fra_today");
  WriteFile(priv + "other_old", "x");
  ASSERT_EQ(symlink(QFile::encodeName(outside).constData(),
                    QFile::encodeName(priv + "fra_link").constData()),
            0);
  MakeDir(Path("fra_beside"));  // beside the private folder, not in it
  for (const QString& p : {priv + "fra_0A1B2C3D", priv + "FRAGMENT.TMP", priv + "other_old",
                           priv + "fra_link", outside, Path("fra_beside")})
    SetAge(p, 400);

  OpenWindows();
  QStringList left = QDir(priv).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
  QStringList expected = {"fra_link", "fra_today", fmMain->TempName, "other_old"};
  left.sort();
  expected.sort();
  EXPECT_EQ(left, expected);
  EXPECT_TRUE(QFile::exists(outside + "/keep.txt"));
  EXPECT_TRUE(QDir(Path("fra_beside")).exists());
}

// The names come round after 1000 steps: the entry still under a name is the oldest and
// goes, so the new entry's settings belong to its picture. The palette commands' second
// step under the same name keeps the first step's settings.
TEST_F(SettingsFixture, RingOfNamesNeverPairsOldSettingsWithANewPicture) {
  OpenWindows();
  ComputeSmall(100, 100, 20);
  fmMain->WriteSettings(fmMain->TmpSettingsPath());
  const QByteArray s0 = ReadAll(fmMain->TmpSettingsPath());
  const QImage p0 = Picture();
  // The entry that 1000 steps ago was recorded under "000".
  WriteFile(Entry("back_000.fra"), "old settings\r\n");
  WriteFile(Entry("back_000.bmp"), "old picture");
  WriteFile(Entry("back_000.dat"), "1");
  fmMain->UndoCounter = 17000;
  fmMain->SaveUndoStep(true, true);
  EXPECT_EQ(ReadAll(Entry("back_000.fra")), s0);
  QImage stored;
  ASSERT_TRUE(platform::LoadBmp(Entry("back_000.bmp"), stored));
  EXPECT_EQ(stored.convertToFormat(QImage::Format_RGB32), p0.convertToFormat(QImage::Format_RGB32));

  // "Neu Berechnen" of the palette window: a build, one back, then the recompute.
  fmFarbpalette->rbBunt->click();
  const QByteArray s1 = ReadAll(fmMain->TmpSettingsPath());
  const QImage p1 = Picture();
  fmFarbpalette->bsNeuBerechnen->click();
  EXPECT_EQ(fmMain->UndoCounter, 17002);
  EXPECT_EQ(ReadAll(Entry("back_001.fra")), s1);
  ASSERT_TRUE(platform::LoadBmp(Entry("back_001.bmp"), stored));
  EXPECT_EQ(stored.convertToFormat(QImage::Format_RGB32), p1.convertToFormat(QImage::Format_RGB32));
  EXPECT_FALSE(QFile::exists(Entry("back_002.fra")));

  // Undo goes back through both entries consistently.
  fmMain->bBackClick();
  EXPECT_EQ(Picture(), p1);
  EXPECT_EQ(ReadAll(fmMain->TmpSettingsPath()), s1);
  fmMain->bBackClick();
  EXPECT_EQ(Picture(), p0);
  EXPECT_EQ(ReadAll(fmMain->TmpSettingsPath()), s0);
  EXPECT_TRUE(MessageTexts().isEmpty()) << MessageTexts().join("|").toStdString();
}

TEST_F(SettingsFixture, ClosingTheProgramDeletesOnlyTheHistoryDirectory) {
  OpenWindows();
  fmMain->SaveUndoStep(false, false);
  const QString dir = fmMain->TempDir;
  WriteFile(TempBase() + "neighbour.txt", "stays");
  platform::DialogScript::PushButton(platform::DlgButton::Yes);
  fmMain->close();
  EXPECT_FALSE(QDir(dir).exists());
  EXPECT_TRUE(QFile::exists(TempBase() + "neighbour.txt"));
}

// A step whose picture or values cannot be written whole (here a file-size limit) records
// nothing: text 1871 as for a disk without room, the history off and no entry left, so
// that no undo ever restores from a missing or cut file.
TEST_F(SettingsFixture, StepWhoseFilesCannotBeWrittenRecordsNothing) {
  struct Case {
    const char* name;
    bool withPicture, withData;
  } cases[] = {
      {"picture and values", true, true},
      {"picture only", true, false},
      {"values only", false, true},
  };
  OpenWindows();
  // Picture (36,054 bytes) and values (one number per cell) are far above the limit, the
  // settings file below it.
  ComputeSmall(120, 100, 50);
  fmMain->WriteSettings(fmMain->TmpSettingsPath());
  ASSERT_LT(ReadAll(fmMain->TmpSettingsPath()).size(), 2048);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::DialogScript::Clear();
    const QImage picture = Picture();
    const auto values = ValueCells();
    const qint32 counter = fmMain->UndoCounter;
    Forge.SetXMin(-0.5L);
    {
      FileSizeLimit limit(2048);
      ASSERT_TRUE(limit.ok());
      fmMain->SaveUndoStep(c.withPicture, c.withData);
    }
    EXPECT_EQ(MessageTexts(), QStringList({fmMain->Text(1871)}));
    EXPECT_FALSE(fmMain->UndoEnabled);
    EXPECT_TRUE(fmMain->brOff->isChecked());
    EXPECT_FALSE(fmMain->brOn->isChecked());
    EXPECT_FALSE(fmMain->bBack->isEnabled());
    EXPECT_FALSE(fmMain->bbBack->isEnabled());
    EXPECT_EQ(fmMain->UndoCounter, counter);
    EXPECT_TRUE(QDir(fmMain->TempDir).exists());
    EXPECT_TRUE(QDir(fmMain->TempDir)
                    .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                    .isEmpty());
    // Undo has nothing to restore: the state on screen stays.
    fmMain->bBackClick();
    EXPECT_EQ(Forge.GetXMin(), -0.5L);
    EXPECT_EQ(Picture(), picture);
    EXPECT_EQ(ValueCells(), values);
    // Switched on again, the history works as before.
    Forge.SetXMin(-2.4L);
    fmMain->brOn->trigger();
  }
  fmMain->SaveUndoStep(true, true);
  EXPECT_EQ(HistoryFiles(),
            QStringList({"back_000.bmp", "back_000.dat", "back_000.fra", "tmp.fra"}));
}

// Undo and redo keep the state on screen in the opposite entry. When that cannot be
// written whole, the entry they take (complete) is still restored, but the history goes
// off with text 1871, so that the incomplete entry is never restored.
TEST_F(SettingsFixture, UndoOrRedoThatCannotKeepTheStateOnScreenSwitchesTheHistoryOff) {
  OpenWindows();
  ComputeSmall(120, 100, 50);
  for (const bool undo : {true, false}) {
    SCOPED_TRACE(undo ? "undo" : "redo");
    platform::DialogScript::Clear();
    Forge.SetXMin(-2.4L);
    Forge.ComputePicture();
    fmMain->brOn->trigger();  // "tmp.fra" holds the state on screen
    const QImage p0 = Picture();
    const auto v0 = ValueCells();
    Forge.SetXMin(-0.5L);
    fmMain->SaveUndoStep(true, true);
    Forge.ComputePicture();
    const QImage p1 = Picture();
    const auto v1 = ValueCells();
    ASSERT_NE(p1, p0);
    if (!undo) fmMain->bBackClick();
    ASSERT_TRUE(MessageTexts().isEmpty());
    {
      FileSizeLimit limit(2048);
      ASSERT_TRUE(limit.ok());
      if (undo)
        fmMain->bBackClick();
      else
        fmMain->bForwardClick();
    }
    EXPECT_EQ(MessageTexts(), QStringList({fmMain->Text(1871)}));
    EXPECT_FALSE(fmMain->UndoEnabled);
    EXPECT_TRUE(fmMain->brOff->isChecked());
    EXPECT_FALSE(fmMain->bBack->isEnabled());
    EXPECT_FALSE(fmMain->bForward->isEnabled());
    EXPECT_TRUE(QDir(fmMain->TempDir)
                    .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                    .isEmpty());
    // The entry taken was complete: its picture, values and settings are in force.
    EXPECT_EQ(Picture(), undo ? p0 : p1);
    EXPECT_EQ(ValueCells(), undo ? v0 : v1);
    EXPECT_EQ(Forge.GetXMin(), undo ? -2.4L : -0.5L);
    // Undo and redo do nothing more.
    fmMain->bBackClick();
    fmMain->bForwardClick();
    EXPECT_EQ(Picture(), undo ? p0 : p1);
    EXPECT_EQ(MessageTexts().size(), 1);
  }
}
