#pragma once
// The application object: title, message pump, the main window and the default
// handler for exceptions that leave an event handler.

#include <QApplication>
#include <QCursor>
#include <QString>
#include <QWidget>
#include <exception>

namespace platform {

// Where the application title shows: quirlomatix keeps it in the title bar (the progress
// must stay visible); zintorek's title bar shows its caption and the title becomes the
// window's icon text, what task bars and icons show.
enum class TitlePlace { TitleBar, IconText };

class Application {
 public:
  static QString Title();
  // Keeps the title and shows it on the main window (see TitlePlace).
  static void SetTitle(const QString& title);
  // The main window's menu shortcuts act in every window of the program from now on,
  // unless a modal dialog is open (see the implementation for how).
  static void SetMainWindow(QWidget* window, TitlePlace place = TitlePlace::TitleBar);
  static QWidget* MainWindow();
  // Processes pending events once (the message pump of long loops).
  static void ProcessMessages();
  // Shows the message of an exception that nobody caught; the program goes on.
  static void HandleException(const std::exception& e);
  static void HandleUnknownException();

  // Qt's own texts (its dialogs, key names such as "Strg+Z") in this language: "de" loads
  // Qt's German translation, anything else keeps Qt's built-in English. False when the
  // translation could not be loaded. The platform's own texts (conversion errors, the
  // compressor settings dialog) follow the language in any case.
  static bool SetQtLanguage(const QString& language);
  static QString QtLanguage();
  // The language last asked of SetQtLanguage, loaded or not: "de" or "en".
  static QString Language();

  // Moves a window so that its centre lies on the main window's centre as it is now;
  // without a visible main window nothing moves.
  static void CentreOnMainWindow(QWidget* window);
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

// The hourglass over every window of the program while it lives, for a step that holds
// the GUI thread.
class BusyCursor {
 public:
  BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~BusyCursor() { QApplication::restoreOverrideCursor(); }
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;
};

// The Qt application object of both programs: an exception that leaves an event
// handler (or a slot it runs) is shown through HandleException and the program goes on.
class GuardedApplication : public QApplication {
 public:
  GuardedApplication(int& argc, char** argv) : QApplication(argc, argv) {}
  bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace platform
