// Entry point of quirlomatix.
#include <QStringList>

#include "Application.h"
#include "Main.h"

int main(int argc, char** argv)
{
    // Exceptions that leave an event handler are shown there and the program goes on.
    platform::GuardedApplication app(argc, argv);
    QStringList arguments = QCoreApplication::arguments();
    const QString full = arguments.join(' ');
    arguments.removeFirst();
    platform::Guarded([&] {
        StartUp(full, arguments);
        if (!ProgramEnded)
            app.exec();
    });
    FreeWindows();
    return 0;
}
