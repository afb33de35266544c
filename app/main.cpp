// Entry point of quirlomatix.
#include <QStringList>

#include <exception>

#include "Application.h"
#include "Main.h"

int main(int argc, char** argv)
{
    // Exceptions that leave an event handler are shown there and the program goes on.
    platform::GuardedApplication app(argc, argv);
    QStringList arguments = QCoreApplication::arguments();
    const QString full = arguments.join(' ');
    arguments.removeFirst();
    try {
        StartUp(full, arguments);
        if (!ProgramEnded)
            app.exec();
    } catch (const std::exception& e) {
        platform::Application::HandleException(e);
    } catch (...) {
        platform::Application::HandleUnknownException();
    }
    FreeWindows();
    return 0;
}
