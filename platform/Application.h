#pragma once
// The application object: title, message pump, the main window and the default
// handler for exceptions that leave an event handler.

#include <QApplication>
#include <QString>
#include <QWidget>
#include <exception>

namespace platform {

class Application {
 public:
  static QString Title();
  // Keeps the title and shows it as the main window's title (what the taskbar shows).
  static void SetTitle(const QString& title);
  static void SetMainWindow(QWidget* window);
  static QWidget* MainWindow();
  // Processes pending events once (the message pump of long loops).
  static void ProcessMessages();
  // Shows the message of an exception that nobody caught; the program goes on.
  static void HandleException(const std::exception& e);
  static void HandleUnknownException();
};

// Runs a handler; an exception that leaves it is shown through the application's
// handler and the program goes on.
template <class F>
void Guarded(F&& handler) {
  try {
    handler();
  } catch (const std::exception& e) {
    Application::HandleException(e);
  } catch (...) {
    Application::HandleUnknownException();
  }
}

// The Qt application object of both programs: an exception that leaves an event
// handler (or a slot it runs) is shown through HandleException and the program goes on.
class GuardedApplication : public QApplication {
 public:
  GuardedApplication(int& argc, char** argv) : QApplication(argc, argv) {}
  bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace platform
