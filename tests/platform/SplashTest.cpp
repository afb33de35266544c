/*
 * Checks that the splash form takes the picture's size for itself and its image, stays on top
 * without a frame, and cuts every key-colour pixel out of its visible region; with transparent
 * drawing the picture's own background colour is cut too.
 */
#include "Splashform.h"

#include <gtest/gtest.h>

TEST(Splash, KeyColourPixelsAreCutOutOfTheWindow) {
  QImage pic(40, 30, QImage::Format_RGB32);
  pic.fill(qRgb(10, 20, 30));
  const QRgb key = qRgb(252, 254, 252);
  for (int x = 0; x < 10; ++x) pic.setPixel(x, 5, key);
  // 0xFCFEFC is qRgb(252, 254, 252) written as 0xRRGGBB, so x 0 to 9 of row 5 are the pixels cut
  // out.
  TfmSplash s(pic, 0xFCFEFC);
  EXPECT_EQ(s.size(), QSize(40, 30));
  ASSERT_NE(s.imgSplash, nullptr);
  EXPECT_EQ(s.imgSplash->geometry(), QRect(0, 0, 40, 30));
  EXPECT_TRUE(s.windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_TRUE(s.windowFlags() & Qt::FramelessWindowHint);
  const QRegion r = s.VisibleRegion();
  EXPECT_FALSE(r.contains(QPoint(0, 5)));
  EXPECT_FALSE(r.contains(QPoint(9, 5)));
  EXPECT_TRUE(r.contains(QPoint(10, 5)));
  EXPECT_TRUE(r.contains(QPoint(0, 4)));
  EXPECT_TRUE(r.contains(QPoint(39, 29)));
}

TEST(Splash, OpaquePictureWithoutKeyColourKeepsFullWindow) {
  QImage pic(16, 12, QImage::Format_RGB32);
  pic.fill(qRgb(1, 2, 3));
  TfmSplash s(pic, 0xFFFFFF);
  EXPECT_TRUE(s.VisibleRegion().isEmpty());
  EXPECT_TRUE(s.mask().isEmpty());
}

TEST(Splash, TransparentDrawingAlsoCutsThePicturesOwnBackground) {
  // White window key; the picture's own transparent colour is its bottom-left pixel.
  QImage pic(20, 20, QImage::Format_RGB32);
  pic.fill(qRgb(0, 128, 0));
  pic.setPixel(5, 5, qRgb(200, 0, 0));
  pic.setPixel(6, 6, qRgb(255, 255, 255));
  // Passing true cuts the picture's bottom-left green as well as the white key, leaving only the
  // red pixel visible.
  TfmSplash s(pic, 0xFFFFFF, true);
  const QRegion r = s.VisibleRegion();
  EXPECT_TRUE(r.contains(QPoint(5, 5)));
  EXPECT_FALSE(r.contains(QPoint(6, 6)));
  EXPECT_FALSE(r.contains(QPoint(0, 19)));
  EXPECT_FALSE(r.contains(QPoint(12, 3)));
}
