// Entry of the GUI test programs whose dialogs are all scripted.
#include "GuiTest.h"

int main(int argc, char** argv) {
  return testsupport::RunGuiTests(argc, argv, testsupport::Dialogs::Scripted);
}
