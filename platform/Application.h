#pragma once
// The application object: title, message pump, the main window and the default
// handler for exceptions that leave an event handler.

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

}  // namespace platform
