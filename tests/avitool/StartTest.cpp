// zintorek's start-up as the program runs it: the title bar shows the caption, the
// application title goes to the icon text, Qt's texts follow the command line's language.
#include "Application.h"
#include "Codecform.h"
#include "Splashform.h"
#include "ZintorekStart.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

TEST(ZintorekStart, CaptionInTheTitleBarTitleInTheIconTextQtTextsInTheLanguage) {
  const struct {
    const char* argument;
    const char* qtLanguage;
    const char* cancelButton;
  } cases[] = {
      {"/tmp/frames/bild_0001.jpg|DE", "de", "Abbrechen"},
      {"/tmp/frames/bild_0001.jpg|EN", "en", "Cancel"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.argument);
    avitool::StartZintorek({QString::fromUtf8(c.argument)});
    ASSERT_NE(fmCodec, nullptr);
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();  // its show handler
    EXPECT_EQ(platform::Application::MainWindow(), fmCodec);
    EXPECT_EQ(fmCodec->windowTitle(), "ZINTOREK");
    EXPECT_EQ(fmCodec->windowIconText(), "Video compressor");
    EXPECT_EQ(platform::Application::Title(), "Video compressor");
    EXPECT_EQ(fmSplash, nullptr) << "the show handler frees the splash window";
    EXPECT_EQ(platform::Application::QtLanguage(), c.qtLanguage);
    QDialogButtonBox box(QDialogButtonBox::Cancel);
    EXPECT_EQ(box.button(QDialogButtonBox::Cancel)->text(), c.cancelButton);
    delete fmCodec;
    ParamLine.clear();
  }
  platform::Application::SetQtLanguage("en");
}

}  // namespace
