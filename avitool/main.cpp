// zintorek: numbered pictures to one AVI video.
#include "Application.h"
#include "Codecform.h"
#include "Splashform.h"

#include <QStringList>

extern "C" {
#include <libavutil/log.h>
}

int main(int argc, char* argv[]) {
  // The argument text unchanged: quirlomatix passes "picture|DE" as one argument.
  QStringList args;
  for (int i = 1; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
  ParamLine = args.join(QLatin1Char(' '));

  platform::GuardedApplication app(argc, argv);
  // Compressor chatter is no use to the user; real failures reach the message boxes.
  av_log_set_level(AV_LOG_ERROR);
  platform::Guarded([&] {
    fmSplash = new TfmSplash(avitool::SplashPicture(), avitool::kSplashKeyColor);
    fmSplash->show();
    platform::Application::ProcessMessages();
    fmCodec = new TfmCodec;
    // The application title ("Video compressor") is what the window shows from here on.
    platform::Application::SetMainWindow(fmCodec);
    fmCodec->show();
    app.exec();
    delete fmCodec;
  });
  return 0;
}
