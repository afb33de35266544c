// Test entry: the platform tests script the dialog service themselves where they use it.
#include "GuiTest.h"

int main(int argc, char** argv) {
  return testsupport::RunGuiTests(argc, argv, testsupport::Dialogs::Real);
}
