// The drag rectangle over a picture that is still being computed: it is shown inverted
// over the pixels written under it, and once it is gone the picture is the one a redraw
// of the same settings gives.
#include <QCoreApplication>
#include <QMouseEvent>
#include <QTimer>
#include <vector>

#include "Calc_settings.h"
#include "Framezeichnung.h"
#include "MainFixture.h"

namespace {

class DragRectangleTest : public MainFixture {
 protected:
  static platform::PictureImage* Picture() { return fmMain->frZeichnung1->imgZeichnung; }
  static void Mouse(QEvent::Type type, QPoint at) {
    QMouseEvent e(type, QPointF(at), Picture()->mapToGlobal(QPointF(at)),
                  type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                  type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                  Qt::NoModifier);
    QCoreApplication::sendEvent(Picture(), &e);
  }
};

TEST_F(DragRectangleTest, ARectangleDrawnWhileThePictureComputesLeavesNoTrace) {
  Start();
  // The Julia start picture of the point at the centre, deep enough that the picture is
  // still being written for a while after the rectangle is drawn.
  Forge.SetJuliaRe(-0.4L);
  Forge.SetJuliaIm(0);
  Forge.SetJuliaMode(true);
  Forge.ResetView();
  Forge.SetIterLimit(20001);

  const QRect outline(40, 30, 560, 420);  // dragged from (40, 30) to (600, 450)
  std::vector<QPoint> edge;
  for (int x = outline.left(); x <= outline.right(); ++x)
    edge.insert(edge.end(), {{x, outline.top()}, {x, outline.bottom()}});
  for (int y = outline.top(); y <= outline.bottom(); ++y)
    edge.insert(edge.end(), {{outline.left(), y}, {outline.right(), y}});
  auto outlinePixels = [&] {
    std::vector<QRgb> out;
    for (const QPoint& at : edge) out.push_back(Picture()->Image().pixel(at));
    return out;
  };
  std::vector<QRgb> atDrag;
  int changedWhileUp = 0;
  bool computingAtDrag = false, computingAtAbort = false, dialogShown = false;
  QImage screenWhileUp, pictureWhileUp;
  QTimer poll;
  poll.setInterval(5);
  QObject::connect(&poll, &QTimer::timeout, fmMain, [&] {
    if (atDrag.empty()) {
      if (!Computing || !fmMain->rDatei->menuAction()->isEnabled()) return;
      computingAtDrag = true;
      Mouse(QEvent::MouseButtonPress, outline.topLeft());
      Mouse(QEvent::MouseMove, outline.bottomRight() + QPoint(1, 1));
      Mouse(QEvent::MouseButtonRelease, outline.bottomRight() + QPoint(1, 1));
      dialogShown = fmCalcSettings->isVisible();
      atDrag = outlinePixels();
      return;
    }
    const std::vector<QRgb> now = outlinePixels();
    changedWhileUp = 0;
    for (size_t i = 0; i < now.size(); ++i) changedWhileUp += now[i] != atDrag[i];
    // Enough of the outline written over for a trace to show, the picture not yet done.
    if (changedWhileUp < 100 && Computing) return;
    computingAtAbort = Computing;
    screenWhileUp = Picture()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    pictureWhileUp = Picture()->Image().copy();
    fmCalcSettings->bsAbort->click();
    poll.stop();
  });
  poll.start();
  fmMain->dZeichnen->trigger();
  poll.stop();
  ASSERT_TRUE(computingAtDrag && dialogShown) << "no rectangle was drawn during the computation";
  ASSERT_TRUE(computingAtAbort)
      << "the picture was done before pixels under the rectangle were written";
  EXPECT_FALSE(fmCalcSettings->isVisible());
  const QImage drawnUnder = Picture()->Image().copy();

  // While it was up, the screen showed each outline pixel inverted over what lay under it.
  int wrong = 0;
  for (int y = 0; y < pictureWhileUp.height(); ++y)
    for (int x = 0; x < pictureWhileUp.width(); ++x) {
      const bool onOutline =
          outline.contains(x, y) && !outline.adjusted(1, 1, -1, -1).contains(x, y);
      const QRgb under = pictureWhileUp.pixel(x, y);
      wrong += screenWhileUp.pixel(x, y) != (onOutline ? under ^ 0x00FFFFFF : under);
    }
  EXPECT_EQ(wrong, 0);

  fmMain->dZeichnen->trigger();
  const QImage redrawn = Picture()->Image();
  int differing = 0;
  for (int y = 0; y < redrawn.height(); ++y)
    for (int x = 0; x < redrawn.width(); ++x)
      differing += drawnUnder.pixel(x, y) != redrawn.pixel(x, y);
  EXPECT_EQ(differing, 0) << "pixels of the rectangle stayed in the picture";
}

}  // namespace
