#include "Application.h"

#include "Dialogs.h"
#include "Numbers.h"

#include <QAction>
#include <QActionEvent>
#include <QCoreApplication>
#include <QLibraryInfo>
#include <QPointer>
#include <QTranslator>

namespace platform {

namespace {
QString g_title;
QPointer<QWidget> g_mainWindow;
TitlePlace g_titlePlace = TitlePlace::TitleBar;
QPointer<QTranslator> g_qtTranslator;
QString g_qtLanguage;
QString g_language = QStringLiteral("en");

void ShowTitle() {
  if (!g_mainWindow) return;
  if (g_titlePlace == TitlePlace::IconText)
    g_mainWindow->setWindowIconText(g_title);
  else
    g_mainWindow->setWindowTitle(g_title);
}

bool InsideMainWindow(const QWidget* w) {
  for (; w; w = w->parentWidget())
    if (w == g_mainWindow) return true;
  return false;
}

// A secondary window's keys that none of its controls takes reach the main window's
// menu, as long as no modal dialog is open: every action of the main window (now and
// added later) gets the application-wide shortcut context, which Qt's shortcut map
// already blocks while a modal dialog is open. Controls keep their own keys (a text
// field's Ctrl+Z), since Qt offers a key to the focused control first.
void ShareShortcut(QAction* action) {
  if (action && action->shortcutContext() != Qt::ApplicationShortcut)
    action->setShortcutContext(Qt::ApplicationShortcut);
}

class MenuShortcutSharer : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::ActionAdded || event->type() == QEvent::ActionChanged) {
      auto* w = qobject_cast<QWidget*>(watched);
      if (g_mainWindow && InsideMainWindow(w))
        ShareShortcut(static_cast<QActionEvent*>(event)->action());
    }
    return false;
  }
};

void ShareMenuShortcuts(QWidget* window) {
  static QPointer<MenuShortcutSharer> sharer;
  if (!sharer && QCoreApplication::instance()) {
    sharer = new MenuShortcutSharer(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(sharer);
  }
  if (!window) return;
  for (QAction* a : window->findChildren<QAction*>()) ShareShortcut(a);
  for (QAction* a : window->actions()) ShareShortcut(a);
}

}  // namespace

QString Application::Title() { return g_title; }

void Application::SetTitle(const QString& title) {
  g_title = title;
  ShowTitle();
}

void Application::SetMainWindow(QWidget* window, TitlePlace place) {
  g_mainWindow = window;
  g_titlePlace = place;
  if (window && !g_title.isEmpty()) ShowTitle();
  ShareMenuShortcuts(window);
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

bool Application::SetQtLanguage(const QString& language) {
  QCoreApplication* app = QCoreApplication::instance();
  const QString wanted =
      language.toLower() == QLatin1String("de") ? QStringLiteral("de") : QString();
  // The platform's own texts follow the language even when Qt's translation is missing.
  SetConvertErrorLanguage(wanted);
  g_language = wanted.isEmpty() ? QStringLiteral("en") : wanted;
  if (!app) return false;
  if (wanted == g_qtLanguage && (wanted.isEmpty() || g_qtTranslator)) return true;
  if (g_qtTranslator) {
    QCoreApplication::removeTranslator(g_qtTranslator);
    delete g_qtTranslator;
  }
  g_qtLanguage.clear();
  if (wanted.isEmpty()) return true;  // Qt's own texts are English
  auto* translator = new QTranslator(app);
  if (!translator->load(QStringLiteral("qtbase_") + wanted,
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete translator;
    return false;
  }
  QCoreApplication::installTranslator(translator);
  g_qtTranslator = translator;
  g_qtLanguage = wanted;
  return true;
}

QString Application::QtLanguage() {
  return g_qtLanguage.isEmpty() ? QStringLiteral("en") : g_qtLanguage;
}

QString Application::Language() { return g_language; }

void Application::CentreOnMainWindow(QWidget* window) {
  QWidget* main = g_mainWindow.data();
  if (!window || !main || main == window || !main->isVisible()) return;
  // Client areas, which Qt knows exactly whatever the window manager reports of its
  // frames: both windows get the same frame, so their frames are centred as well.
  const QRect m = main->geometry();
  const QSize own = window->size();
  window->setGeometry(QRect(
      QPoint(m.x() + (m.width() - own.width()) / 2, m.y() + (m.height() - own.height()) / 2), own));
}

bool GuardedApplication::notify(QObject* receiver, QEvent* event) {
  bool handled = false;
  Guarded([&] { handled = QApplication::notify(receiver, event); });
  return handled;
}

}  // namespace platform
