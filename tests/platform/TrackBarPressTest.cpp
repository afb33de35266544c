// A track bar whose change handler shows a real modal message: the message takes the
// mouse release, and the press must not go on stepping behind it.
#include "Controls.h"
#include "Dialogs.h"
#include "SliderTestTools.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPointer>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QTimer>
#include <functional>
#include <string>
#include <gtest/gtest.h>

using namespace platform;

namespace {

class TrackBarPress : public ::testing::Test {
 protected:
  void SetUp() override {
    scripted_ = DialogScript::Enabled();
    DialogScript::Enable(false);
    window_.resize(300, 50);
    bar_ = new QSlider(&window_);
    bar_->setGeometry(10, 10, 260, 30);
    SetupTrackBar(bar_, 0, 100, 10, 1);
    QObject::connect(bar_, &QSlider::valueChanged, [this](int value) {
      steps_ << value;
      if (boxAt_ && boxAt_(value)) ShowMessage(QStringLiteral("step %1").arg(value), &window_);
    });
    window_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
  }
  void TearDown() override {
    QTest::mouseRelease(bar_, Qt::LeftButton, {}, Groove());
    DialogScript::Enable(scripted_);
  }
  QPoint Groove() const { return BesideHandle(bar_); }

  QWidget window_;
  QSlider* bar_ = nullptr;
  QList<int> steps_;
  std::function<bool(int)> boxAt_;
  bool scripted_ = false;
};

TEST_F(TrackBarPress, AModalMessageEndsThePressThatStepsTheBar) {
  // Held without a message, the press repeats its step until the button comes up.
  QTest::mousePress(bar_, Qt::LeftButton, {}, Groove());
  EXPECT_EQ(steps_, QList<int>{11});
  QTest::qWait(1000);
  EXPECT_GE(bar_->value(), 15) << "a held press repeats";
  QTest::mouseRelease(bar_, Qt::LeftButton, {}, Groove());
  const int released = bar_->value();
  QTest::qWait(300);
  EXPECT_EQ(bar_->value(), released);

  // A message at each step, the first one shown by the press itself: the message takes the
  // release, and the bar must not step on while the button is long up.
  struct Case {
    const char* what;
    int from;
    int boxAt;  // -1: every step
    QList<int> steps;
  } cases[] = {{"message at the click's own step", 10, -1, {11}},
               {"message at a repeated step", 10, 13, {11, 12, 13}}};
  for (const Case& c : cases) {
    boxAt_ = nullptr;
    bar_->setValue(c.from);
    steps_.clear();
    boxAt_ = [&c](int value) { return c.boxAt < 0 || value == c.boxAt; };
    BoxAnswerer boxes;
    QTest::mousePress(bar_, Qt::LeftButton, {}, Groove());
    QTest::qWait(1500);  // the slider never sees the release: the message had it
    EXPECT_EQ(boxes.texts.join(" | ").toStdString(), "step " + std::to_string(c.steps.back()))
        << c.what;
    EXPECT_EQ(steps_, c.steps) << c.what;
    QTest::mouseRelease(bar_, Qt::LeftButton, {}, Groove());
  }

  // Keys step as before, each step with its message.
  boxAt_ = nullptr;
  bar_->setValue(50);
  boxAt_ = [](int) { return true; };
  steps_.clear();
  BoxAnswerer boxes;
  bar_->setFocus();
  QTest::keyClick(bar_, Qt::Key_Right);
  QTest::keyClick(bar_, Qt::Key_PageUp);
  QTest::keyClick(bar_, Qt::Key_Left);
  EXPECT_EQ(steps_, (QList<int>{51, 52, 51}));
  EXPECT_EQ(boxes.texts.join(" | ").toStdString(), "step 51 | step 52 | step 51");
}

}  // namespace
