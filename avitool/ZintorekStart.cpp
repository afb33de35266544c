/*
 * Starts the program: keeps the joined arguments as ParamLine, sets Qt's language to German only
 * for the code "DE", shows the splash, then creates and shows the tool window, which removes the
 * splash.
 */
#include "ZintorekStart.h"

#include "Application.h"
#include "AviNames.h"
#include "Codecform.h"
#include "Splashform.h"

namespace avitool {

void StartZintorek(const QStringList& arguments) {
  // The argument text unchanged: quirlomatix passes "picture|DE" as one argument.
  ParamLine = arguments.join(QLatin1Char(' '));
  QString picture, language;
  SplitParamLine(ParamLine, picture, language);
  platform::Application::SetQtLanguage(language == QLatin1String("DE") ? QStringLiteral("de")
                                                                       : QString());

  fmSplash = new TfmSplash(SplashPicture(), kSplashKeyColor);
  fmSplash->ShowPainted();
  fmCodec = new TfmCodec;
  platform::Application::SetMainWindow(fmCodec, platform::TitlePlace::IconText);
  fmCodec->show();
}

}  // namespace avitool
