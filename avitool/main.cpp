// zintorek: numbered pictures to one AVI video.
#include "Application.h"
#include "Codecform.h"
#include "ZintorekStart.h"

#include <QStringList>
#include <csignal>

extern "C" {
#include <libavutil/log.h>
}

int main(int argc, char* argv[]) {
  // A write beyond the file-size limit then fails like one on a full disk, and the run
  // reports it, instead of the program ending in the middle of the video.
  std::signal(SIGXFSZ, SIG_IGN);
  QStringList args;
  for (int i = 1; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);

  platform::GuardedApplication app(argc, argv);
  // Compressor chatter is no use to the user; real failures reach the message boxes.
  av_log_set_level(AV_LOG_ERROR);
  platform::Guarded([&] {
    avitool::StartZintorek(args);
    app.exec();
    delete fmCodec;
  });
  return 0;
}
