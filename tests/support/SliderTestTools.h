// For tests of track bars whose change handler shows a real modal message: an answerer of
// such messages and a point on a track bar's groove.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QSlider>
#include <QStringList>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

// Answers every real message box that opens while it lives, once the box has held its own
// event loop for a while (as a user reading it does), and keeps their texts.
class BoxAnswerer {
 public:
  explicit BoxAnswerer(int holdMs = 100) : holdMs_(holdMs) {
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
    if (clock_.elapsed() - box->property("shownAt").toLongLong() < holdMs_) return;
    if (QAbstractButton* ok = box->buttons().value(0)) QTest::mouseClick(ok, Qt::LeftButton);
  }

  int holdMs_;
  QElapsedTimer clock_;
  QTimer poll_;
};

// A point on the groove of a horizontal track bar, well to the right of its handle.
inline QPoint BesideHandle(const QSlider* bar) {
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
  const QPoint at(groove.left() + groove.width() * 3 / 4, groove.center().y());
  EXPECT_EQ(bar->style()->hitTestComplexControl(QStyle::CC_Slider, &opt, at, bar),
            QStyle::SC_SliderGroove);
  return at;
}
