// Entry point of quirlomatix.
#include <QStringList>

#include <csignal>

#include "Application.h"
#include "Main.h"

int main(int argc, char** argv) {
  // A write beyond the file-size limit then fails like one on a full disk, and the
  // save reports it, instead of the program ending in the middle of it.
  std::signal(SIGXFSZ, SIG_IGN);
  // Exceptions that leave an event handler are shown there and the program goes on.
  platform::GuardedApplication app(argc, argv);
  QStringList arguments = QCoreApplication::arguments();
  const QString full = arguments.join(' ');
  arguments.removeFirst();
  platform::Guarded([&] {
    StartUp(full, arguments);
    if (!ProgramEnded) app.exec();
  });
  FreeWindows();
  return 0;
}
