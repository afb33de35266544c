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
#include "Video.h"

namespace {

class SliderClickUnderWindowManager : public ProgramFixture {};

// Answers every real message box that opens while it lives, once the box has held its own
// event loop for a while (as a user reading it does), and keeps their texts.
class BoxAnswerer {
 public:
  BoxAnswerer() {
    clock_.start();
    QObject::connect(&poll_, &QTimer::timeout, [this] { Poll(); });
    poll_.start(10);
  }
  QStringList texts;

 private:
  void Poll() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible()) return;
    if (!box->property("shownAt").isValid()) {
      box->setProperty("shownAt", clock_.elapsed());
      texts << box->text();
    }
    if (clock_.elapsed() - box->property("shownAt").toLongLong() < 200) return;
    if (QAbstractButton* ok = box->buttons().value(0)) ok->click();
  }

  QElapsedTimer clock_;
  QTimer poll_;
};

// A point on the groove of a horizontal track bar, well to the right of its handle.
QPoint BesideHandle(const QSlider* bar) {
  QStyleOptionSlider opt;
  opt.initFrom(bar);
  opt.orientation = bar->orientation();
  opt.minimum = bar->minimum();
  opt.maximum = bar->maximum();
  opt.sliderPosition = opt.sliderValue = bar->value();
  opt.tickPosition = bar->tickPosition();
  opt.tickInterval = bar->tickInterval();
  opt.subControls = QStyle::SC_All;
  const QRect groove =
      bar->style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderGroove, bar);
  return QPoint(groove.left() + groove.width() * 3 / 4, groove.center().y());
}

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
    BoxAnswerer boxes;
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
