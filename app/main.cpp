// Entry point of quirlomatix.
#include <QApplication>
#include <QStringList>

#include <exception>

#include "Application.h"
#include "Main.h"

namespace {

// Exceptions that leave an event handler are shown and the program goes on.
class QuirlomatixApplication : public QApplication
{
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override
    {
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::exception& e) {
            platform::Application::HandleException(e);
        } catch (...) {
            platform::Application::HandleUnknownException();
        }
        return false;
    }
};

}  // namespace

int main(int argc, char** argv)
{
    QuirlomatixApplication app(argc, argv);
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
