#include <QApplication>
#include <gtest/gtest.h>

#include "Dialogs.h"

int main(int argc, char** argv)
{
    // No display is needed; listing the tests must work without one too.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    // A real modal dialog would hang a test.
    platform::DialogScript::Enable();
    return RUN_ALL_TESTS();
}
