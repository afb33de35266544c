// Undo/redo history in a directory of the private temporary folder.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>

#include "Application.h"
#include "Dialogs.h"
#include "Framezeichnung.h"
#include "HistoryFiles.h"
#include "ImageFiles.h"
#include "Main.h"
#include "Maker_kl.h"
#include "PictureFile.h"
#include "SafeWrite.h"
#include "SystemServices.h"

namespace {

// A step only goes ahead when more than this is free where the history lives.
constexpr int64_t kMinFreeBytes = 600000000;

// What every step, undo and redo does around its work, on every exit: hourglass, the
// file menu off until zgAllowClick fires, one round of pending messages first.
class HistoryOperation {
 public:
  explicit HistoryOperation(TfmMain* main) : main_(main) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    main_->rDatei->setEnabled(false);
    main_->rDatei->menuAction()->setEnabled(false);
    platform::Application::ProcessMessages();
  }
  ~HistoryOperation() {
    main_->zgAllowClick->start();
    QApplication::restoreOverrideCursor();
  }
  HistoryOperation(const HistoryOperation&) = delete;
  HistoryOperation& operator=(const HistoryOperation&) = delete;

 private:
  TfmMain* main_;
};

std::string LocalPath(const QString& path) { return QFile::encodeName(path).toStdString(); }

// The value buffer as an entry's value file; false when it could not be written whole (and
// then there is no such file).
bool SaveValuesFile(const QString& fileName) {
  return platform::WriteFileSafely(fileName, [](const QString& temporaryName) {
    return Forge.SaveValues(LocalPath(temporaryName));
  });
}

// Too little room for the history: text 1871, the history off and every entry gone with
// an empty directory in its place. The caller clears UndoEnabled. Also where an entry's
// picture or values could not be written: an entry without them must never be restored.
void SwitchOffForLackOfSpace(TfmMain* main) {
  platform::ShowMessage(main->Text(1871), main);
  main->brOn->setChecked(false);
  main->brOff->setChecked(true);
  platform::DeleteTree(main->TempDir);
  main->InitUndo();
}

enum class Swap { Refused, Done, KeptIncomplete };

// One step through the history (paths without extension): the current state goes into
// the entry `keep`, the entry `take` becomes the current state and its files are removed.
// Undo and redo are this step in opposite directions. An entry whose settings cannot
// be read is refused before anything moves (after the reader's message): Refused, and
// every file of the history stays as it was. When the picture or the values on screen
// could not be kept, the entry `take` (complete) is still restored, but `keep` lacks
// them: KeptIncomplete.
Swap SwapWithEntry(TfmMain* main, const QString& keep, const QString& take) {
  if (!main->CheckSettingsFile(take + QStringLiteral(".fra"))) return Swap::Refused;
  bool kept = true;
  platform::RenameNoReplace(main->TmpSettingsPath(), keep + QStringLiteral(".fra"));
  if (QFile::exists(take + QStringLiteral(".bmp"))) {
    kept = main->SavePictureFile(keep + QStringLiteral(".bmp"));
    main->LoadPictureFile(take + QStringLiteral(".bmp"));
    QFile::remove(take + QStringLiteral(".bmp"));
  }
  main->ReadSettings(take + QStringLiteral(".fra"), false);
  main->WriteSettings(main->TmpSettingsPath());
  if (QFile::exists(take + QStringLiteral(".dat"))) {
    kept = SaveValuesFile(keep + QStringLiteral(".dat")) && kept;
    Forge.LoadValues(LocalPath(take + QStringLiteral(".dat")));
    QFile::remove(take + QStringLiteral(".dat"));
  }
  QFile::remove(take + QStringLiteral(".fra"));
  return kept ? Swap::Done : Swap::KeptIncomplete;
}

}  // namespace

// Without a history directory the name stays empty, so writing it fails like writing
// into a directory that is missing.
QString TfmMain::TmpSettingsPath() const {
  return TempDir.isEmpty() ? QString() : TempDir + QStringLiteral("/tmp.fra");
}

void TfmMain::ConnectSettingsAndHistory() {
  auto on = [this](QAction* item, void (TfmMain::*handler)()) {
    connect(item, &QAction::triggered, this,
            [this, handler]() { platform::Guarded([this, handler]() { (this->*handler)(); }); });
  };
  on(SaveSettings, &TfmMain::SaveSettingsClick);
  on(LoadSettings, &TfmMain::LoadSettingsClick);
  on(bsp1, &TfmMain::bsp1Click);
  on(bsp2, &TfmMain::bsp2Click);
  on(bsp3, &TfmMain::bsp3Click);
  on(bsp4, &TfmMain::bsp4Click);
  on(bsp5, &TfmMain::bsp5Click);
  on(bsp6, &TfmMain::bsp6Click);
  on(bsp7, &TfmMain::bsp7Click);
  on(bsp8, &TfmMain::bsp8Click);
  on(bsp9, &TfmMain::bsp9Click);
  on(bsp10, &TfmMain::bsp10Click);
  on(bspV1, &TfmMain::bspV1Click);
  on(bspV2, &TfmMain::bspV2Click);
  on(bBack, &TfmMain::bBackClick);
  on(bForward, &TfmMain::bForwardClick);
  on(brOn, &TfmMain::brOnClick);
  on(brOff, &TfmMain::brOffClick);
  connect(bbBack, &QPushButton::clicked, this,
          [this]() { platform::Guarded([this]() { bBackClick(); }); });
  connect(zgAllowClick, &QTimer::timeout, this, [this]() { zgAllowClickTimer(); });
}

void TfmMain::InitHistory() {
  TempName = QStringLiteral("fra_") + platform::NewGuidHex8();
  UndoCounter = 16000;
  MakeTempPath();
  InitUndo();
  RemoveOldTempDirs();
  if (UndoEnabled) UndoEnabled = CheckDiskSpace();
}

void TfmMain::MakeTempPath() {
  // Without a usable private folder there is no history directory at all (never a
  // path relative to the working directory).
  const QString folder = platform::TempPath();
  TempDir = folder.isEmpty() ? QString() : folder + TempName;
}

void TfmMain::InitUndo() {
  UndoEnabled = true;
  SetItemState(bBack, false, QStringLiteral("RES_BACKG"));
  bbBack->setEnabled(false);
  SetItemState(bForward, false, QStringLiteral("RES_FORWARDG"));
  if (!TempDir.isEmpty() && QFileInfo::exists(TempDir)) platform::DeleteTree(TempDir);
  if (TempDir.isEmpty() || !QDir().mkdir(TempDir)) {
    UndoEnabled = false;
    brOn->setChecked(false);
    brOff->setChecked(true);
    bBackEnabled->menuAction()->setEnabled(false);
    platform::ShowMessage(Text(1867), this);
  }
}

void TfmMain::RemoveOldTempDirs() {
  if (TempDir.isEmpty()) return;
  // Only the private temporary folder is looked at; links are never listed or followed.
  const QString folder = TempDir.left(TempDir.lastIndexOf(QLatin1Char('/')) + 1);
  std::vector<history::TempEntry> listing;
  for (const QString& name : platform::ListDirectory(folder, QStringLiteral("*.*"), true))
    listing.push_back({name, platform::PackedDosDate(folder + name)});
  for (const QString& name : history::StaleTempEntries(listing, TempName))
    platform::DeleteTree(folder + name);
}

bool TfmMain::CheckDiskSpace() {
  const int64_t free = TempDir.isEmpty() ? -1 : platform::DiskFreeBytes(TempDir);
  if (free < 0) return false;
  if (free <= kMinFreeBytes) {
    SwitchOffForLackOfSpace(this);
    return false;
  }
  return true;
}

void TfmMain::SaveUndoStep(bool withPicture, bool withData) {
  HistoryOperation operation(this);
  if (UndoEnabled) UndoEnabled = CheckDiskSpace();
  if (!UndoEnabled) return;

  SetItemState(bBack, true, QStringLiteral("RES_BACK"));
  bbBack->setEnabled(true);
  SetItemState(bForward, false, QStringLiteral("RES_FORWARDG"));
  const QString entry = TempDir + QLatin1Char('/') + history::EntryName(false, UndoCounter);
  // After 1000 steps the names come round again. The entry still under this name is the
  // oldest one: it goes first, so that the new entry never pairs its settings with another
  // step's picture. A step right after one recorded under the same name (the palette
  // commands count back for this) keeps that entry's settings as intended.
  if (QFile::exists(entry + QStringLiteral(".fra")) && LastStepCounter != UndoCounter) {
    QFile::remove(entry + QStringLiteral(".fra"));
    QFile::remove(entry + QStringLiteral(".bmp"));
    QFile::remove(entry + QStringLiteral(".dat"));
  }
  platform::RenameNoReplace(TmpSettingsPath(), entry + QStringLiteral(".fra"));
  WriteSettings(TmpSettingsPath());
  // A step whose picture or values cannot be written records nothing, as one without room.
  if ((withPicture && !SavePictureFile(entry + QStringLiteral(".bmp"))) ||
      (withData && !SaveValuesFile(entry + QStringLiteral(".dat")))) {
    SwitchOffForLackOfSpace(this);
    UndoEnabled = false;
    return;
  }
  DeleteForwardFiles();
  LastStepCounter = UndoCounter;
  UndoCounter += 1;
}

void TfmMain::UpdateHistorySettings() {
  // A computation that outlived the closing program finds no history left.
  if (!UndoEnabled || ProgramEnded) return;
  WriteSettings(TmpSettingsPath());
}

void TfmMain::UndoStep() {
  HistoryOperation operation(this);
  if (!UndoEnabled) return;
  const QString forward = TempDir + QLatin1Char('/') + history::EntryName(true, UndoCounter);
  UndoCounter -= 1;
  const QString back = TempDir + QLatin1Char('/') + history::EntryName(false, UndoCounter);
  const Swap swap = SwapWithEntry(this, forward, back);
  if (swap == Swap::Refused) {
    UndoCounter += 1;
    UpdateBackButton();
    return;
  }
  if (swap == Swap::KeptIncomplete) {
    SwitchOffForLackOfSpace(this);
    UndoEnabled = false;
    return;
  }
  SetItemState(bForward, true, QStringLiteral("RES_FORWARD"));
  UpdateBackButton();
}

void TfmMain::RedoStep() {
  HistoryOperation operation(this);
  if (!UndoEnabled) return;
  const QString back = TempDir + QLatin1Char('/') + history::EntryName(false, UndoCounter);
  UndoCounter += 1;
  const QString forward = TempDir + QLatin1Char('/') + history::EntryName(true, UndoCounter);
  const Swap swap = SwapWithEntry(this, back, forward);
  if (swap == Swap::Refused) {
    UndoCounter -= 1;
    UpdateForwardButton();
    return;
  }
  if (swap == Swap::KeptIncomplete) {
    SwitchOffForLackOfSpace(this);
    UndoEnabled = false;
    return;
  }
  SetItemState(bBack, true, QStringLiteral("RES_BACK"));
  bbBack->setEnabled(true);
  UpdateForwardButton();
}

bool TfmMain::SavePictureFile(const QString& fileName) {
  // A picture that could not be written completely leaves no file behind.
  return platform::SavePictureFile(frZeichnung1->imgZeichnung->Image(), fileName,
                                   platform::PictureKind::Bmp);
}

void TfmMain::LoadPictureFile(const QString& fileName) {
  QImage picture;
  if (platform::LoadBmp(fileName, picture)) frZeichnung1->imgZeichnung->SetImage(picture);
}

void TfmMain::DeleteForwardFiles() {
  if (TempDir.isEmpty()) return;
  for (const QString& name : platform::ListDirectory(TempDir, QStringLiteral("forward_*.*")))
    QFile::remove(TempDir + QLatin1Char('/') + name);
}

void TfmMain::UpdateBackButton() {
  const bool any =
      !TempDir.isEmpty() && !platform::ListDirectory(TempDir, QStringLiteral("back_*.*")).isEmpty();
  SetItemState(bBack, any, any ? QStringLiteral("RES_BACK") : QStringLiteral("RES_BACKG"));
  bbBack->setEnabled(any);
}

void TfmMain::UpdateForwardButton() {
  const bool any = !TempDir.isEmpty() &&
                   !platform::ListDirectory(TempDir, QStringLiteral("forward_*.*")).isEmpty();
  SetItemState(bForward, any, any ? QStringLiteral("RES_FORWARD") : QStringLiteral("RES_FORWARDG"));
}

void TfmMain::bBackClick() {
  bBack->setEnabled(false);
  bbBack->setEnabled(false);
  SetStatusText(Text(1868) + QStringLiteral(" ..."));
  UndoStep();
  SetStatusText(Text(1870));
}

void TfmMain::bForwardClick() {
  bForward->setEnabled(false);
  SetStatusText(Text(1869) + QStringLiteral(" ..."));
  RedoStep();
  SetStatusText(Text(1870));
}

void TfmMain::brOnClick() {
  brOn->setChecked(true);
  brOff->setChecked(false);
  UndoEnabled = true;
  WriteSettings(TmpSettingsPath());
}

void TfmMain::brOffClick() {
  brOff->setChecked(true);
  brOn->setChecked(false);
  SetItemState(bBack, false, QStringLiteral("RES_BACKG"));
  bbBack->setEnabled(false);
  SetItemState(bForward, false, QStringLiteral("RES_FORWARDG"));
  if (!TempDir.isEmpty()) platform::DeleteTree(TempDir);
  InitUndo();
  UndoEnabled = false;
}

void TfmMain::zgAllowClickTimer() {
  rDatei->setEnabled(true);
  rDatei->menuAction()->setEnabled(true);
  zgAllowClick->stop();
}
