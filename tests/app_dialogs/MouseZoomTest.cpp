// Dragging on the picture: clamping, aspect correction, the inverted rectangle, and
// whether the release opens the new-region dialog or the click menu.
#include <QImage>

#include "DialogsFixture.h"

namespace {

using MouseZoomTest = DialogsFixture;

TEST_F(MouseZoomTest, MovesKeepThePicturesAspect) {
  struct Case {
    QPoint start, to, end;
  };
  // 640 x 480: the ratio 1.3333334 as a float; the longer side is cut toward zero.
  const Case cases[] = {
      {{100, 100}, {300, 200}, {233, 200}},  // too wide: x corrected
      {{100, 100}, {150, 300}, {150, 137}},  // too tall: y corrected
      {{300, 200}, {100, 100}, {167, 100}},  // to the upper left
      {{160, 120}, {320, 240}, {320, 240}},  // already 4 : 3
      {{600, 400}, {900, 900}, {640, 429}},  // clamped to the right and bottom edges first
      {{40, 40}, {-50, -70}, {0, 11}},       // clamped to the left and top edges
      // The float ratio is a little above 4/3: 3 high gives 4 wide, 4 wide only 2 high.
      {{100, 100}, {200, 103}, {104, 103}},
      {{100, 100}, {104, 200}, {104, 102}},
  };
  for (const Case& c : cases) {
    Press(c.start);
    MoveTo(c.to);
    EXPECT_EQ(DragEnd, c.end) << c.to.x() << "," << c.to.y();
    EXPECT_EQ(DragFinal, c.end);
    EXPECT_EQ(DragSize,
              QSize(std::abs(c.end.x() - c.start.x()), std::abs(c.end.y() - c.start.y())));
    Release(c.to);
    if (fmCalcSettings->isVisible()) fmCalcSettings->bsAbort->click();
    fmMain->pmRechtsKlick->hide();
  }
}

TEST_F(MouseZoomTest, AMoveWithoutWidthOrHeightKeepsThePreviousRectangle) {
  Press({100, 100});
  MoveTo({300, 200});
  const QImage drawn = Screen();
  MoveTo({300, 100});  // height 0
  MoveTo({100, 250});  // width 0
  EXPECT_EQ(DragEnd, QPoint(233, 200));
  EXPECT_EQ(DragFinal, QPoint(233, 200));
  EXPECT_EQ(DragSize, QSize(133, 100));
  EXPECT_EQ(Screen(), drawn);
  // Released there, the dialog opens for the rectangle still drawn.
  Release({100, 250});
  EXPECT_TRUE(fmCalcSettings->isVisible());
  fmCalcSettings->bsAbortClick(fmCalcSettings);
}

TEST_F(MouseZoomTest, TheRectangleIsShownInvertedOverThePictureAndErasedBitForBit) {
  const QImage before = Picture()->Image().copy();
  Press({100, 100});
  for (int x = 110; x <= 400; x += 17) MoveTo({x, 100 + (x - 100) / 2});
  EXPECT_EQ(Picture()->Image(), before) << "the rectangle went into the picture";
  const QImage drawn = Screen();
  ASSERT_NE(drawn, before);
  // On screen only the outline of the last rectangle differs, each pixel inverted.
  const int left = std::min(DragStart.x(), DragEnd.x()),
            right = std::max(DragStart.x(), DragEnd.x());
  const int top = std::min(DragStart.y(), DragEnd.y()),
            bottom = std::max(DragStart.y(), DragEnd.y());
  int differing = 0;
  for (int y = 0; y < before.height(); ++y) {
    for (int x = 0; x < before.width(); ++x) {
      const QRgb a = before.pixel(x, y), b = drawn.pixel(x, y);
      const bool outline = x >= left && x < right && y >= top && y < bottom &&
                           (x == left || x == right - 1 || y == top || y == bottom - 1);
      if (outline)
        EXPECT_EQ(b & 0xFFFFFF, ~a & 0xFFFFFF) << x << "," << y;
      else if (a != b)
        ++differing;
    }
  }
  EXPECT_EQ(differing, 0);
  Release(DragEnd);
  ASSERT_TRUE(fmCalcSettings->isVisible());
  fmCalcSettings->bsAbort->click();
  EXPECT_EQ(Picture()->Image(), before);
  EXPECT_EQ(Screen(), before);
}

TEST_F(MouseZoomTest, ReleaseOpensTheDialogOrTheClickMenu) {
  struct Case {
    QPoint from, to;
    bool dialog;
  };
  // clang-format off
    const Case cases[] = {
        {{100, 100}, {300, 200}, true},
        {{100, 100}, {104, 103}, true},   // 4 x 3 pixels
        {{100, 100}, {200, 102}, false},  // 100 x 2 is corrected to 2 x 2
        {{100, 100}, {103, 102}, false},  // 2 high
        {{100, 100}, {104, 200}, false},  // 4 wide allows only 2 high
        {{100, 100}, {100, 100}, false},  // a click
    };
  // clang-format on
  for (const Case& c : cases) {
    const QImage before = Picture()->Image().copy();
    Drag(c.from, c.to);
    EXPECT_EQ(fmCalcSettings->isVisible(), c.dialog) << c.to.x() << "," << c.to.y();
    EXPECT_EQ(fmMain->pmRechtsKlick->isVisible(), !c.dialog) << c.to.x() << "," << c.to.y();
    EXPECT_EQ(fmMain->isEnabled(), !c.dialog);
    if (!c.dialog) {
      EXPECT_EQ(Screen(), before) << "a click leaves no rectangle behind";
    }
    if (c.dialog) fmCalcSettings->bsAbort->click();
    fmMain->pmRechtsKlick->hide();
    EXPECT_TRUE(fmMain->isEnabled());
    EXPECT_EQ(Picture()->Image(), before);
    EXPECT_EQ(Screen(), before);
  }
}

TEST_F(MouseZoomTest, APressDuringAHistoryStepDoesNothing) {
  fmMain->SaveUndoStep(true, true);  // leaves the file menu off until the timer
  ASSERT_FALSE(fmMain->rDatei->menuAction()->isEnabled());
  const QImage before = Picture()->Image().copy();
  Drag({100, 100}, {300, 200});
  EXPECT_FALSE(fmCalcSettings->isVisible());
  EXPECT_FALSE(fmMain->pmRechtsKlick->isVisible());
  EXPECT_EQ(Screen(), before);
  Drag({100, 100}, {100, 100});
  EXPECT_FALSE(fmMain->pmRechtsKlick->isVisible());

  AllowClick();
  Drag({100, 100}, {100, 100});
  EXPECT_TRUE(fmMain->pmRechtsKlick->isVisible());
}

}  // namespace
