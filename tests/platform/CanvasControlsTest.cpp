/*
 * Exercises the picture widget and the small control helpers on real Qt widgets, driven by QTest
 * events and checked with signal spies and grabbed screen pixels. PictureImage takes and returns
 * colours as 0x00BBGGRR, with blue in the high byte, while its Image() holds ordinary Qt RGB, so
 * the tests check both views. Writes outside the picture are dropped and reads outside give
 * 0xFFFFFFFF. The drag rectangle is compared on screen against the picture's own image, which must
 * never contain it.
 */
#include "Canvas.h"
#include "Controls.h"

#include <QButtonGroup>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <gtest/gtest.h>

using namespace platform;

namespace {
// Gives every pixel a colour derived from x and y, so a misplaced or wrongly inverted pixel shows
// in a comparison; the mask keeps it within 24 bits.
void paintPattern(PictureImage& p) {
  for (int y = 0; y < p.PictureHeight(); ++y)
    for (int x = 0; x < p.PictureWidth(); ++x)
      p.SetPixel(x, y, uint32_t(x * 7919 + y * 104729) & 0xFFFFFF);
}
}  // namespace

TEST(PictureImage, PixelsAreBbggrrAndOutsideIsIgnored) {
  PictureImage p;
  p.SetSize(10, 8);
  EXPECT_EQ(p.size(), QSize(10, 8));
  // In BBGGRR the high byte is blue, so Qt reads this back as qRgb(0, 0, 255).
  p.Fill(0x00FF0000);  // blue
  EXPECT_EQ(p.Image().pixel(3, 3), qRgb(0, 0, 255));
  p.SetPixel(2, 1, 0x000000FF);  // red
  EXPECT_EQ(p.Image().pixel(2, 1), qRgb(255, 0, 0));
  // Pixel returns the BBGGRR form again, not Qt's RGB, while (3,1) keeps the blue fill.
  EXPECT_EQ(p.Pixel(2, 1), 0x0000FFu);
  EXPECT_EQ(p.Pixel(3, 1), 0xFF0000u);
  // Each point lies one step past a border of the 10x8 picture, so all three writes are dropped.
  p.SetPixel(-1, 0, 0);
  p.SetPixel(10, 0, 0);
  p.SetPixel(0, 8, 0);
  EXPECT_EQ(p.Pixel(-1, 0), 0xFFFFFFFFu);
  EXPECT_EQ(p.Pixel(10, 7), 0xFFFFFFFFu);
  // The rectangle reaches past the 10x8 picture and is clipped to x 8..9, y 6..7, so (9,7) turns
  // green while (7,7), just left of it, stays blue.
  p.FillRect(QRect(8, 6, 5, 5), 0x00FF00);
  EXPECT_EQ(p.Pixel(9, 7), 0x00FF00u);
  EXPECT_EQ(p.Pixel(7, 7), 0xFF0000u);
}

TEST(PictureImage, CopiesKeepTheirPixelsWhenThePictureChanges) {
  PictureImage p;
  p.SetSize(4, 4);
  p.Fill(0);
  // A snapshot taken before the writes must keep its black pixels while the picture changes.
  const QImage before = p.Image();
  p.SetPixel(1, 1, 0xFFFFFF);
  p.FillRect(QRect(0, 0, 4, 1), 0xFFFFFF);
  EXPECT_EQ(before.pixel(1, 1), qRgb(0, 0, 0));
  EXPECT_EQ(before.pixel(0, 0), qRgb(0, 0, 0));
  EXPECT_EQ(p.Pixel(1, 1), 0xFFFFFFu);
}

TEST(PictureImage, SetSizeKeepsTopLeftContent) {
  PictureImage p;
  p.SetSize(4, 4);
  p.Fill(0x123456);
  // The overlap stays at the top left: (3,2) was inside the old 4x4 area and keeps its colour,
  // while (5,0) is new and starts white.
  p.SetSize(6, 3);
  EXPECT_EQ(p.Pixel(3, 2), 0x123456u);
  EXPECT_EQ(p.Pixel(5, 0), 0xFFFFFFu);
  EXPECT_EQ(p.PictureHeight(), 3);
}

// The drag rectangle is shown on screen over the picture: its Win32 outline (right and
// bottom edge excluded) inverted pixel by pixel, each pixel once, while the picture itself
// never holds it, also when pixels under it are written while it is up.
TEST(PictureImage, OverlayOutlineIsInvertedOnScreenOnlyAndFollowsThePixelsUnderIt) {
  PictureImage p;
  p.SetSize(12, 10);
  paintPattern(p);
  struct Case {
    int x1, y1, x2, y2;
  };
  // Covers reversed corners, the whole picture, one-pixel-wide and one-pixel-tall rectangles,
  // corners so far out that no outline pixel lands on the picture, a zero-width one that shows
  // nothing, and a 2x2 one made only of outline.
  const Case cases[] = {{2, 3, 8, 7}, {8, 7, 2, 3},     {0, 0, 12, 10}, {5, 5, 6, 9},
                        {1, 4, 9, 5}, {-3, -2, 20, 30}, {4, 4, 4, 8},   {3, 3, 5, 5}};
  // shade grows each round, so the pixels written under the rectangle differ from case to case.
  uint32_t shade = 0x303030;
  for (const Case& c : cases) {
    const int l = std::min(c.x1, c.x2), r = std::max(c.x1, c.x2), t = std::min(c.y1, c.y2),
              b = std::max(c.y1, c.y2);
    // Columns l to r-1 and rows t to b-1, border only: for 2,3-8,7 the outline runs over x 2..7
    // and y 3..6.
    auto onOutline = [&](int x, int y) {
      return x >= l && x < r && y >= t && y < b && (x == l || x == r - 1 || y == t || y == b - 1);
    };
    // The screen shows the picture, with the outline inverted when `up`.
    auto expectScreen = [&](bool up, const char* when) {
      // The grab paints the widget, so it shows the screen with the overlay, unlike Image().
      const QImage shot = p.grab().toImage().convertToFormat(QImage::Format_RGB32);
      ASSERT_EQ(shot.size(), p.Image().size());
      for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 12; ++x) {
          const QRgb under = p.Image().pixel(x, y);
          // XOR with 0x00FFFFFF inverts each channel once; a pixel inverted twice would show
          // unchanged and fail here.
          const QRgb want = up && onOutline(x, y) ? under ^ 0x00FFFFFF : under;
          ASSERT_EQ(shot.pixel(x, y), want) << c.x1 << "," << c.y1 << "-" << c.x2 << "," << c.y2
                                            << " " << when << " at " << x << "," << y;
        }
    };
    const QImage original = p.Image().copy();
    p.SetOverlayRectangle(c.x1, c.y1, c.x2, c.y2);
    EXPECT_EQ(p.Image(), original);
    expectScreen(true, "drawn");
    // The computation writes under the rectangle while it is up.
    QImage written = original.copy();
    shade += 0x0F1D2B;
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 12; ++x)
        if ((x + y) % 3 == 0) {
          // Every third diagonal is written, so written pixels fall on the outline as well as
          // inside and outside it.
          p.SetPixel(x, y, (uint32_t(x * 40 + y * 9000) + shade) & 0xFFFFFF);
          written.setPixel(x, y, p.Image().pixel(x, y));
        }
    expectScreen(true, "written under");
    p.ClearOverlayRectangle();
    EXPECT_TRUE(p.OverlayRectangle().isEmpty());
    // Clearing must leave exactly the written pixels, with no inverted outline behind.
    ASSERT_EQ(p.Image(), written) << "the picture holds the written pixels alone";
    expectScreen(false, "erased");
  }
}

TEST(PictureImage, StripsAreClippedAtTheBottomAndSides) {
  PictureImage p;
  p.SetSize(3, 4);
  p.Fill(0);
  const uint32_t strip[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};  // 3 wide, 4 rows
  // At row 2 only two strip rows fit: (0,2) gets strip[0] = 1, (2,3) gets strip[5] = 6, and row 1
  // stays 0.
  p.DrawStrip(0, 2, strip, 3, 4);
  EXPECT_EQ(p.Pixel(0, 1), 0u);
  EXPECT_EQ(p.Pixel(0, 2), 1u);
  EXPECT_EQ(p.Pixel(2, 3), 6u);
  // Starting at x -1 drops the strip's first column: (0,0) gets 2, (1,0) gets 3, and (2,0), beyond
  // the strip, stays 0.
  p.DrawStrip(-1, 0, strip, 3, 1);
  EXPECT_EQ(p.Pixel(0, 0), 2u);
  EXPECT_EQ(p.Pixel(1, 0), 3u);
  EXPECT_EQ(p.Pixel(2, 0), 0u);
}

TEST(PictureImage, MouseEventsInPictureCoordinatesAndScrolling) {
  QScrollArea area;
  area.resize(100, 80);
  auto* p = new PictureImage;
  p->SetSize(400, 300);
  // The scroll area takes ownership of the picture.
  area.setWidget(p);
  area.show();
  QSignalSpy down(p, &PictureImage::mouseDown), up(p, &PictureImage::mouseUp),
      move(p, &PictureImage::mouseMove);
  // Positions are picture coordinates; the signals carry x and y as their third and fourth
  // arguments.
  QTest::mousePress(p, Qt::RightButton, Qt::ShiftModifier, QPoint(17, 23));
  QTest::mouseMove(p, QPoint(30, 40));
  QTest::mouseRelease(p, Qt::RightButton, Qt::NoModifier, QPoint(31, 41));
  ASSERT_EQ(down.count(), 1);
  EXPECT_EQ(down[0][0].value<Qt::MouseButton>(), Qt::RightButton);
  EXPECT_EQ(down[0][2].toInt(), 17);
  EXPECT_EQ(down[0][3].toInt(), 23);
  ASSERT_EQ(up.count(), 1);
  EXPECT_EQ(up[0][2].toInt(), 31);
  EXPECT_GE(move.count(), 1);
  EXPECT_GT(area.horizontalScrollBar()->maximum(), 0);  // larger than the frame: it scrolls
  EXPECT_EQ(p->size(), QSize(400, 300));
}

TEST(Controls, DigitsOnlyEditRefusesTypedAndPastedNonDigits) {
  QLineEdit e;
  MakeDigitsOnly(&e, 4);
  // With a limit of 4, only digits are kept, and typing stops at the fourth.
  QTest::keyClicks(&e, "1a2-3.45");
  EXPECT_EQ(e.text(), "1234");
  e.clear();
  EXPECT_EQ(e.text(), "");
  // An insert holding any non-digit is refused as a whole, not filtered down to "12".
  e.insert("12x");  // like a paste
  EXPECT_EQ(e.text(), "");
  e.insert("99");
  EXPECT_EQ(e.text(), "99");
  QSignalSpy changed(&e, &QLineEdit::textChanged);
  e.setText("7");  // from code: the change handler runs
  EXPECT_EQ(changed.count(), 1);
}

TEST(Controls, LabeledEditCarriesItsLabelAbove) {
  QWidget form;
  auto* e = new LabeledEdit(&form);
  e->EditLabel->setText("Farbenzahl");
  e->setGeometry(163, 34, 62, 23);
  form.show();
  EXPECT_EQ(e->EditLabel->parentWidget(), &form);
  EXPECT_TRUE(e->EditLabel->isVisible());
  EXPECT_EQ(e->EditLabel->x(), 163);
  // The label sits with its bottom 3 pixels clear of the edit's top: bottom + 1 + 3 equals the
  // edit's y.
  EXPECT_EQ(e->EditLabel->geometry().bottom() + 1 + 3, 34);
  // Moving, disabling and hiding the edit carry over to the label, which is a child of the form.
  e->move(10, 100);
  EXPECT_EQ(e->EditLabel->x(), 10);
  EXPECT_EQ(e->EditLabel->geometry().bottom() + 1 + 3, 100);
  e->setEnabled(false);
  EXPECT_FALSE(e->EditLabel->isEnabled());
  e->hide();
  EXPECT_FALSE(e->EditLabel->isVisible());
}

TEST(Controls, RadioUncheckInExclusiveGroupAndClickOnlyWhenChecked) {
  QWidget form;
  auto* a = new QRadioButton(&form);
  auto* b = new QRadioButton(&form);
  int clicksA = 0;
  // The handler runs only when a becomes checked, by the user or by setChecked.
  OnRadioClick(a, &form, [&] { ++clicksA; });
  a->setChecked(true);
  EXPECT_EQ(clicksA, 1);
  b->setChecked(true);  // a becomes unchecked: no click
  EXPECT_EQ(clicksA, 1);
  // Unchecking leaves no button checked, which a plain auto-exclusive group would not allow.
  SetRadioChecked(b, false);
  EXPECT_FALSE(a->isChecked());
  EXPECT_FALSE(b->isChecked());
  EXPECT_TRUE(b->autoExclusive());
  SetRadioChecked(a, true);
  EXPECT_EQ(clicksA, 2);
  b->setChecked(true);
  EXPECT_FALSE(a->isChecked());  // still exclusive afterwards
}

TEST(Controls, ShapeTrackBarAndGlyphs) {
  ColorShape s;
  // Brush colours are BBGGRR too, so 0x0000FF shows as red.
  s.SetBrushColor(0x0000FF);
  s.resize(10, 10);
  EXPECT_EQ(s.BrushColor(), 0x0000FFu);
  const QImage shot = s.grab().toImage();
  EXPECT_EQ(shot.pixel(5, 5) & 0xFFFFFF, qRgb(255, 0, 0) & 0xFFFFFF);
  EXPECT_EQ(shot.pixel(0, 0) & 0xFFFFFF, 0u);  // black pen outline
  QSignalSpy clicked(&s, &ColorShape::clicked);
  QTest::mouseClick(&s, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
  EXPECT_EQ(clicked.count(), 1);

  QSlider t;
  SetupTrackBar(&t, 1, 50, 50, 5);
  EXPECT_EQ(t.minimum(), 1);
  EXPECT_EQ(t.maximum(), 50);
  EXPECT_EQ(t.value(), 50);
  EXPECT_EQ(t.tickInterval(), 5);
  EXPECT_NE(t.tickPosition(), QSlider::NoTicks);

  QImage g(44, 22, QImage::Format_RGB32);
  g.fill(qRgb(255, 0, 255));
  g.setPixel(3, 3, qRgb(0, 0, 0));
  // The 44-pixel-wide image holds two 22-pixel glyphs; its bottom-left colour, here magenta,
  // becomes transparent.
  const QIcon icon = GlyphIcon(g, 2);
  const QImage normal =
      icon.pixmap(22, 22, QIcon::Normal).toImage().convertToFormat(QImage::Format_ARGB32);
  EXPECT_EQ(qAlpha(normal.pixel(0, 0)), 0);  // bottom-left colour is transparent
  EXPECT_EQ(normal.pixel(3, 3), qRgb(0, 0, 0));
}
