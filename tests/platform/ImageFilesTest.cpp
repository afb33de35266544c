#include "ImageFiles.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace platform;

namespace {
QImage pattern(int w, int h) {
  QImage img(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) img.setPixel(x, y, qRgb((x * 37 + y) & 255, (y * 11) & 255, (x * y) & 255));
  return img;
}
QImage smooth(int w, int h) {
  QImage img(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) img.setPixel(x, y, qRgb(x * 255 / w, y * 255 / h, 128));
  return img;
}
uint32_t le32(const QByteArray& b, int at) {
  return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
         uint32_t(uint8_t(b[at + 3])) << 24;
}
QByteArray readAll(const QString& p) {
  QFile f(p);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
void writeAll(const QString& p, const QByteArray& b) {
  QFile f(p);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(b);
}
}  // namespace

TEST(Bmp, RoundTripIsBitExactForEveryRowPadding) {
  QTemporaryDir dir;
  for (int w : {1, 2, 3, 4, 5, 7}) {
    const QImage img = pattern(w, 3);
    const QString p = dir.filePath(QString("p%1.bmp").arg(w));
    ASSERT_TRUE(SaveBmp24(img, p)) << w;
    QImage back;
    ASSERT_TRUE(LoadBmp(p, back)) << w;
    ASSERT_EQ(back.size(), img.size());
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < w; ++x) ASSERT_EQ(back.pixel(x, y), img.pixel(x, y)) << w << " " << x << "," << y;
  }
}

TEST(Bmp, FileLayoutIsBottomUp24BitWithPaddedRows) {
  QTemporaryDir dir;
  QImage img(3, 2, QImage::Format_RGB32);
  img.fill(qRgb(0, 0, 0));
  img.setPixel(0, 0, qRgb(10, 20, 30));  // top-left
  img.setPixel(2, 1, qRgb(40, 50, 60));  // bottom-right
  const QString p = dir.filePath("l.bmp");
  ASSERT_TRUE(SaveBmp24(img, p));
  const QByteArray b = readAll(p);
  const int row = 12;  // 3 * 3 = 9 bytes padded to 12
  ASSERT_EQ(b.size(), 54 + 2 * row);
  EXPECT_EQ(b.left(2), QByteArray("BM"));
  EXPECT_EQ(le32(b, 2), uint32_t(b.size()));
  EXPECT_EQ(le32(b, 10), 54u);
  EXPECT_EQ(le32(b, 14), 40u);
  EXPECT_EQ(le32(b, 18), 3u);
  EXPECT_EQ(le32(b, 22), 2u);
  EXPECT_EQ(uint8_t(b[26]), 1);   // planes
  EXPECT_EQ(uint8_t(b[28]), 24);  // bits per pixel
  EXPECT_EQ(le32(b, 30), 0u);     // no compression
  EXPECT_EQ(le32(b, 34), uint32_t(2 * row));
  // First stored row is the bottom one, pixels in blue, green, red order.
  EXPECT_EQ(uint8_t(b[54 + 6]), 60);
  EXPECT_EQ(uint8_t(b[54 + 7]), 50);
  EXPECT_EQ(uint8_t(b[54 + 8]), 40);
  EXPECT_EQ(uint8_t(b[54 + row]), 30);
  EXPECT_EQ(uint8_t(b[54 + row + 1]), 20);
  EXPECT_EQ(uint8_t(b[54 + row + 2]), 10);
  for (int i = 9; i < 12; ++i) EXPECT_EQ(uint8_t(b[54 + i]), 0);
}

TEST(Jpeg, WriteThenReadIsCloseToTheOriginal) {
  QTemporaryDir dir;
  const QImage img = smooth(64, 48);
  const QString p = dir.filePath("a.jpg");
  ASSERT_TRUE(SaveJpeg(img, p, 90));
  QImage back;
  ASSERT_TRUE(LoadJpeg(p, back));
  ASSERT_EQ(back.size(), img.size());
  EXPECT_EQ(back.format(), QImage::Format_RGB32);
  long worst = 0;
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) {
      const QRgb a = img.pixel(x, y), c = back.pixel(x, y);
      worst = std::max({worst, std::labs(qRed(a) - qRed(c)), std::labs(qGreen(a) - qGreen(c)),
                        std::labs(qBlue(a) - qBlue(c))});
    }
  EXPECT_LE(worst, 8);
  // Quality matters: a poorer file is smaller.
  const QString q = dir.filePath("b.jpg");
  ASSERT_TRUE(SaveJpeg(pattern(64, 48), q, 10));
  ASSERT_TRUE(SaveJpeg(pattern(64, 48), p, 90));
  EXPECT_LT(QFile(q).size(), QFile(p).size());
}

TEST(ImageFiles, BadFilesAreRefusedWithoutTouchingTheTarget) {
  QTemporaryDir dir;
  const QString bmp = dir.filePath("ok.bmp"), jpg = dir.filePath("ok.jpg");
  ASSERT_TRUE(SaveBmp24(pattern(20, 20), bmp));
  ASSERT_TRUE(SaveJpeg(pattern(20, 20), jpg));
  const QByteArray b = readAll(bmp), j = readAll(jpg);
  writeAll(dir.filePath("cut.bmp"), b.left(b.size() - 10));
  writeAll(dir.filePath("head.bmp"), b.left(30));
  writeAll(dir.filePath("cut.jpg"), j.left(j.size() / 2));
  writeAll(dir.filePath("text.jpg"), "this is no picture at all");
  writeAll(dir.filePath("text.bmp"), "BM this is no picture at all, not even close to it, really not");
  writeAll(dir.filePath("empty.jpg"), "");
  QByteArray huge = b;
  huge[18] = char(0xFF); huge[19] = char(0xFF); huge[20] = char(0xFF); huge[21] = char(0x7F);
  writeAll(dir.filePath("huge.bmp"), huge);
  QByteArray wide = b;  // 2^30 x 1: few enough pixels, but far more rows than the file holds
  wide[18] = 0; wide[19] = 0; wide[20] = 0; wide[21] = 0x40;
  wide[22] = 1; wide[23] = 0; wide[24] = 0; wide[25] = 0;
  writeAll(dir.filePath("wide.bmp"), wide);

  const QImage marker = pattern(2, 2);
  for (const char* n : {"cut.bmp", "head.bmp", "text.bmp", "huge.bmp", "wide.bmp", "missing.bmp", "ok.jpg"}) {
    QImage out = marker;
    EXPECT_FALSE(LoadBmp(dir.filePath(n), out)) << n;
    EXPECT_EQ(out, marker) << n;
  }
  for (const char* n : {"cut.jpg", "text.jpg", "empty.jpg", "missing.jpg", "ok.bmp"}) {
    QImage out = marker;
    EXPECT_FALSE(LoadJpeg(dir.filePath(n), out)) << n;
    EXPECT_EQ(out, marker) << n;
  }
}

TEST(ImageFiles, WritingToAnImpossiblePathFails) {
  EXPECT_FALSE(SaveBmp24(pattern(4, 4), "/nonexistent-dir/x.bmp"));
  EXPECT_FALSE(SaveJpeg(pattern(4, 4), "/nonexistent-dir/x.jpg"));
  if (QFile::exists("/dev/full")) {
    EXPECT_FALSE(SaveBmp24(pattern(64, 64), "/dev/full"));
    EXPECT_FALSE(SaveJpeg(pattern(64, 64), "/dev/full"));
  }
}
