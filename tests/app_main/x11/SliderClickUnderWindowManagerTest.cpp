// On a real X server with a window manager: a real click (X test extension) on the video
// dialog's zoom bar while "Bereits berechnet" is empty. The press's step shows the
// conversion error, the X server hands the release to the blocked dialog, and the bar must
// not keep stepping behind the message.
#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMessageBox>
#include <QProcess>
#include <QSlider>
#include <QStandardPaths>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QTimer>

#include "Farbpalette.h"
#include "Main.h"
#include "ProgramFixture.h"
#include "SliderTestTools.h"
#include "Video.h"

namespace {

class SliderClickUnderWindowManager : public ProgramFixture {};

TEST_F(SliderClickUnderWindowManager, OneClickOnTheZoomGrooveGivesOneMessageAndOneStep) {
  ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "needs a real X server";
  const QString xdotool = QStandardPaths::findExecutable("xdotool");
  ASSERT_FALSE(xdotool.isEmpty()) << "needs xdotool";
  Start();
  fmFarbpalette->tbSuperSampling->setValue(2);  // no quality question first
  fmMain->SaveVideoClick();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(fmVideo));
  QTest::qWait(300);  // the window manager has placed it
  QSlider* bar = fmVideo->tbZoomProzent;
  ASSERT_EQ(bar->value(), 20);
  fmVideo->tfBerechnet->setText("");
  const QPoint at = bar->mapToGlobal(BesideHandle(bar));

  platform::DialogScript::Enable(false);
  {
    BoxAnswerer boxes(200);
    // Press and release both reach the X server before the program reads either.
    ASSERT_EQ(QProcess::execute(xdotool, {"mousemove", QString::number(at.x()),
                                          QString::number(at.y()), "click", "1"}),
              0);
    QTest::qWait(2000);
    EXPECT_EQ(boxes.texts.join(" | ").toStdString(),
              QString::fromUtf8("'' ist kein gültiger Integerwert").toStdString());
    EXPECT_EQ(bar->value(), 21);
  }
  platform::DialogScript::Enable(true);
}

}  // namespace
