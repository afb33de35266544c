// Undo/redo history in a private temporary directory.
#include "Main.h"

void TfmMain::ConnectSettingsAndHistory() {}
void TfmMain::InitHistory() {}
void TfmMain::MakeTempPath() {}
void TfmMain::InitUndo() {}
void TfmMain::RemoveOldTempDirs() {}
bool TfmMain::CheckDiskSpace() { return true; }
void TfmMain::SaveUndoStep(bool, bool) {}
void TfmMain::UndoStep() {}
void TfmMain::RedoStep() {}
void TfmMain::SavePictureFile(const QString&) {}
void TfmMain::LoadPictureFile(const QString&) {}
void TfmMain::DeleteForwardFiles() {}
void TfmMain::UpdateBackButton() {}
void TfmMain::UpdateForwardButton() {}
void TfmMain::bBackClick() {}
void TfmMain::bForwardClick() {}
void TfmMain::brOnClick() {}
void TfmMain::brOffClick() {}
void TfmMain::zgAllowClickTimer() {}
QString TfmMain::TmpSettingsPath() const { return TempDir + "/tmp.fra"; }
