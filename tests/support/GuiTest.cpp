#include "GuiTest.h"

#include <gtest/gtest.h>

#include "Application.h"
#include "Dialogs.h"

namespace testsupport {

int RunGuiTests(int& argc, char** argv, Dialogs dialogs) {
  // No display is needed; listing the tests must work without one too.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // As in the programs: an exception that leaves a handler is shown and the run goes on.
  platform::GuardedApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  if (dialogs == Dialogs::Scripted) platform::DialogScript::Enable();
  return RUN_ALL_TESTS();
}

}  // namespace testsupport
