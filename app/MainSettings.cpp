// Settings files (*.fra): writer, reader and the two menu commands.
#include "Main.h"

void TfmMain::WriteSettings(const QString&) {}
void TfmMain::ReadSettings(const QString&, bool) {}
void TfmMain::SaveSettingsClick() {}
void TfmMain::LoadSettingsClick() {}
