// Runs a check on the next modal dialog that really opens (unscripted dialog service):
// polls from the event loop until a modal window shows, then hands it over. The handler
// must close the dialog (click a button), or the test hangs in the dialog's loop.
#pragma once

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace testsupport {

inline void OnNextModal(std::function<void(QWidget*)> handler, int pollMs = 10) {
  auto* timer = new QTimer;
  timer->setInterval(pollMs);
  QObject::connect(timer, &QTimer::timeout, [timer, handler] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible()) return;
    // Stopped before the handler runs: a click may open the next modal dialog.
    timer->stop();
    timer->deleteLater();
    handler(modal);
  });
  timer->start();
}

}  // namespace testsupport
