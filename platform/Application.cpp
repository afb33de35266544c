#include "Application.h"

#include "Dialogs.h"

#include <QCoreApplication>
#include <QPointer>

namespace platform {

namespace {
QString g_title;
QPointer<QWidget> g_mainWindow;
}  // namespace

QString Application::Title() { return g_title; }

void Application::SetTitle(const QString& title) {
  g_title = title;
  if (g_mainWindow) g_mainWindow->setWindowTitle(title);
}

void Application::SetMainWindow(QWidget* window) {
  g_mainWindow = window;
  if (window && !g_title.isEmpty()) window->setWindowTitle(g_title);
}

QWidget* Application::MainWindow() { return g_mainWindow.data(); }

void Application::ProcessMessages() {
  if (QCoreApplication::instance()) QCoreApplication::processEvents();
}

void Application::HandleException(const std::exception& e) {
  MessageRequest r;
  r.text = QString::fromLocal8Bit(e.what());
  r.kind = DlgKind::Error;
  MessageBox(r, MainWindow());
}

void Application::HandleUnknownException() {
  MessageRequest r;
  r.text.clear();  // nothing is known of it
  r.kind = DlgKind::Error;
  MessageBox(r, MainWindow());
}

bool GuardedApplication::notify(QObject* receiver, QEvent* event) {
  bool handled = false;
  Guarded([&] { handled = QApplication::notify(receiver, event); });
  return handled;
}

}  // namespace platform
