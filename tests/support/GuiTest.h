// The entry point shared by the GUI test programs.
#pragma once

namespace testsupport {

enum class Dialogs {
  Scripted,  // no real modal dialog ever opens (it would hang a test)
  Real,      // the dialog service runs unscripted until a test scripts it
};

// Runs every test under one guarded application object without a display.
int RunGuiTests(int& argc, char** argv, Dialogs dialogs);

}  // namespace testsupport
