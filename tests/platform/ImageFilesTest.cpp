/*
 * Tests reading and writing BMP and JPEG files: bit-exact BMP round trips, the 24-bit BMP layout
 * byte by byte, JPEG closeness, and refusal of damaged, truncated or oversized files. Every
 * refused load must leave its target image as it was, which the tests check against a marker
 * picture. Test JPEGs are built with libjpeg directly as baseline, progressive or
 * one-scan-per-component files. markerOffsets finds their frame headers, so declaringSize can make
 * a small file claim a huge picture. PictureSizeUsable gives the expected limit: each side at most
 * 16384 and the area at most 8192 x 4096.
 */
#include "ImageFiles.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdio>
#include <jpeglib.h>

using namespace platform;

namespace {
// Colours that change sharply between neighbours, which JPEG compresses poorly; the quality
// comparison relies on that.
QImage pattern(int w, int h) {
  QImage img(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      img.setPixel(x, y, qRgb((x * 37 + y) & 255, (y * 11) & 255, (x * y) & 255));
  return img;
}
// A smooth gradient, which JPEG keeps close enough for a small per-channel tolerance.
QImage smooth(int w, int h) {
  QImage img(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) img.setPixel(x, y, qRgb(x * 255 / w, y * 255 / h, 128));
  return img;
}
// Reads a little-endian 32-bit value as BMP headers store it; each byte goes through uint8_t
// first, so bytes above 127 do not sign-extend.
uint32_t le32(const QByteArray& b, int at) {
  return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 |
         uint32_t(uint8_t(b[at + 2])) << 16 | uint32_t(uint8_t(b[at + 3])) << 24;
}
// A file that cannot be opened gives an empty array.
QByteArray readAll(const QString& p) {
  QFile f(p);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
void writeAll(const QString& p, const QByteArray& b) {
  QFile f(p);
  // The ASSERT returns only from this helper, so the calling test goes on after a failed open.
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(b);
}
}  // namespace

TEST(Bmp, RoundTripIsBitExactForEveryRowPadding) {
  QTemporaryDir dir;
  // Rows take 3 * w bytes padded to a multiple of 4, so these widths need 1, 2, 3, 0, 1 and 3
  // padding bytes: every amount occurs.
  for (int w : {1, 2, 3, 4, 5, 7}) {
    const QImage img = pattern(w, 3);
    const QString p = dir.filePath(QString("p%1.bmp").arg(w));
    ASSERT_TRUE(SaveBmp24(img, p)) << w;
    QImage back;
    ASSERT_TRUE(LoadBmp(p, back)) << w;
    ASSERT_EQ(back.size(), img.size());
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < w; ++x)
        ASSERT_EQ(back.pixel(x, y), img.pixel(x, y)) << w << " " << x << "," << y;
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
  // 54 header bytes, a 14-byte file header and a 40-byte info header, then two padded rows.
  ASSERT_EQ(b.size(), 54 + 2 * row);
  EXPECT_EQ(b.left(2), QByteArray("BM"));
  // Offset 2 holds the file size, 10 the pixel data offset, 14 the info header size, and 18 and 22
  // the width and height.
  EXPECT_EQ(le32(b, 2), uint32_t(b.size()));
  EXPECT_EQ(le32(b, 10), 54u);
  EXPECT_EQ(le32(b, 14), 40u);
  EXPECT_EQ(le32(b, 18), 3u);
  EXPECT_EQ(le32(b, 22), 2u);
  EXPECT_EQ(uint8_t(b[26]), 1);   // planes
  EXPECT_EQ(uint8_t(b[28]), 24);  // bits per pixel
  EXPECT_EQ(le32(b, 30), 0u);     // no compression
  // The image size field counts the padded pixel bytes of both rows.
  EXPECT_EQ(le32(b, 34), uint32_t(2 * row));
  // First stored row is the bottom one, pixels in blue, green, red order.
  EXPECT_EQ(uint8_t(b[54 + 6]), 60);
  EXPECT_EQ(uint8_t(b[54 + 7]), 50);
  EXPECT_EQ(uint8_t(b[54 + 8]), 40);
  // The second stored row is the top one, led by qRgb(10, 20, 30).
  EXPECT_EQ(uint8_t(b[54 + row]), 30);
  EXPECT_EQ(uint8_t(b[54 + row + 1]), 20);
  EXPECT_EQ(uint8_t(b[54 + row + 2]), 10);
  // Bytes 9 to 11 of the first row are padding and must be zero.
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
  // At quality 90 no channel of the gradient may move by more than 8.
  EXPECT_LE(worst, 8);
  // Quality matters: a poorer file is smaller.
  const QString q = dir.filePath("b.jpg");
  ASSERT_TRUE(SaveJpeg(pattern(64, 48), q, 10));
  // The noisy pattern is written at both qualities, replacing a.jpg, so quality is the only
  // difference between the two files.
  ASSERT_TRUE(SaveJpeg(pattern(64, 48), p, 90));
  EXPECT_LT(QFile(q).size(), QFile(p).size());
}

TEST(ImageFiles, BadFilesAreRefusedWithoutTouchingTheTarget) {
  QTemporaryDir dir;
  const QString bmp = dir.filePath("ok.bmp"), jpg = dir.filePath("ok.jpg");
  ASSERT_TRUE(SaveBmp24(pattern(20, 20), bmp));
  ASSERT_TRUE(SaveJpeg(pattern(20, 20), jpg));
  const QByteArray b = readAll(bmp), j = readAll(jpg);
  // Damaged copies: a BMP cut at the end, one with only part of its header, text behind a BMP
  // signature, an empty JPEG and half a JPEG.
  writeAll(dir.filePath("cut.bmp"), b.left(b.size() - 10));
  writeAll(dir.filePath("head.bmp"), b.left(30));
  writeAll(dir.filePath("cut.jpg"), j.left(j.size() / 2));
  writeAll(dir.filePath("text.jpg"), "this is no picture at all");
  writeAll(dir.filePath("text.bmp"),
           "BM this is no picture at all, not even close to it, really not");
  writeAll(dir.filePath("empty.jpg"), "");
  QByteArray huge = b;
  // The width field, bytes 18 to 21, becomes 0x7FFFFFFF, the largest positive 32-bit value.
  huge[18] = char(0xFF);
  huge[19] = char(0xFF);
  huge[20] = char(0xFF);
  huge[21] = char(0x7F);
  writeAll(dir.filePath("huge.bmp"), huge);
  QByteArray wide = b;  // 2^30 x 1: few enough pixels, but far more rows than the file holds
  // Width 0x40000000 and height 1, written little-endian into bytes 18 to 25.
  wide[18] = 0;
  wide[19] = 0;
  wide[20] = 0;
  wide[21] = 0x40;
  wide[22] = 1;
  wide[23] = 0;
  wide[24] = 0;
  wide[25] = 0;
  writeAll(dir.filePath("wide.bmp"), wide);

  const QImage marker = pattern(2, 2);
  for (const char* n :
       {"cut.bmp", "head.bmp", "text.bmp", "huge.bmp", "wide.bmp", "missing.bmp", "ok.jpg"}) {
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
  // Opening /dev/full succeeds but writing to it fails for lack of space, so the savers must also
  // report failures that appear only while writing.
  if (QFile::exists("/dev/full")) {
    EXPECT_FALSE(SaveBmp24(pattern(64, 64), "/dev/full"));
    EXPECT_FALSE(SaveJpeg(pattern(64, 64), "/dev/full"));
  }
}

namespace {

enum class Scans { Baseline, Progressive, OnePerComponent };

// A JPEG of img as a file of one interleaved scan, a progressive file or a sequential
// file with one scan per component.
QByteArray encodeJpeg(const QImage& img, Scans scans) {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // libjpeg allocates the output buffer and reports its size through these two variables; it is
  // freed once copied into the QByteArray.
  jpeg_mem_dest(&c, &buffer, &size);
  c.image_width = JDIMENSION(img.width());
  c.image_height = JDIMENSION(img.height());
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  // jpeg_set_defaults reads in_color_space, so the colour space has to be set before it.
  jpeg_set_defaults(&c);
  // Zero-initialised, so each scan's Ah and Al are 0, as a sequential scan needs.
  jpeg_scan_info separate[3] = {};
  if (scans == Scans::Progressive) jpeg_simple_progression(&c);
  if (scans == Scans::OnePerComponent) {
    for (int i = 0; i < 3; ++i) {
      separate[i].comps_in_scan = 1;
      separate[i].component_index[0] = i;
      separate[i].Ss = 0;
      separate[i].Se = 63;
    }
    // libjpeg reads scan_info during compression; separate stays in scope until
    // jpeg_finish_compress.
    c.scan_info = separate;
    c.num_scans = 3;
  }
  // TRUE writes a complete set of tables into the file.
  jpeg_start_compress(&c, TRUE);
  std::vector<JSAMPLE> row(size_t(img.width()) * 3);
  while (c.next_scanline < c.image_height) {
    for (int x = 0; x < img.width(); ++x) {
      const QRgb p = img.pixel(x, int(c.next_scanline));
      row[3 * x] = JSAMPLE(qRed(p));
      row[3 * x + 1] = JSAMPLE(qGreen(p));
      row[3 * x + 2] = JSAMPLE(qBlue(p));
    }
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  // The bytes are copied out before the libjpeg buffer is freed.
  QByteArray out(reinterpret_cast<const char*>(buffer), int(size));
  std::free(buffer);
  return out;
}

// Offsets of the markers with the given code (second byte) in the header part and at
// each scan: walks the marker segments, and skips entropy-coded data after a scan header.
std::vector<int> markerOffsets(const QByteArray& j, uint8_t code) {
  std::vector<int> at;
  // Starts after the two-byte start-of-image marker.
  int i = 2;
  while (i + 4 <= j.size()) {
    // A byte other than 0xFF where a marker should start ends the walk.
    if (uint8_t(j[i]) != 0xFF) return at;
    const uint8_t m = uint8_t(j[i + 1]);
    if (m == code) at.push_back(i);
    // 0xD9 is the end-of-image marker.
    if (m == 0xD9) return at;
    // The big-endian segment length counts its own two bytes but not the marker's, hence 2 + len.
    const int len = (uint8_t(j[i + 2]) << 8) | uint8_t(j[i + 3]);
    i += 2 + len;
    if (m == 0xDA) {  // entropy data up to the next marker that is no stuffed byte or restart
      // FF 00 (a stuffed byte) and FF D0 to FF D7 (restart markers) are passed over; the FF DA of
      // a next scan stops the skip.
      while (i + 1 < j.size() && !(uint8_t(j[i]) == 0xFF && uint8_t(j[i + 1]) != 0 &&
                                   (uint8_t(j[i + 1]) & 0xF8) != 0xD0))
        ++i;
    }
  }
  return at;
}

// The same file declaring another size in its frame header.
QByteArray declaringSize(QByteArray j, int width, int height) {
  // 0xC0 is a baseline frame header and 0xC2 a progressive one; each file built here has exactly
  // one.
  std::vector<int> sof = markerOffsets(j, 0xC0);
  for (int p : markerOffsets(j, 0xC2)) sof.push_back(p);
  EXPECT_EQ(sof.size(), 1u);
  if (sof.empty()) return j;
  const int at = sof[0] + 5;  // marker, length, precision
  // Height comes before width, both big-endian.
  j[at] = char(height >> 8);
  j[at + 1] = char(height & 0xFF);
  j[at + 2] = char(width >> 8);
  j[at + 3] = char(width & 0xFF);
  return j;
}

// A BMP header of width x height x 24 bits followed by nothing; the file is grown to
// fileSize without writing (sparse).
void writeBmpHeader(const QString& path, int32_t width, int32_t height, qint64 fileSize) {
  // All 54 bytes start at zero, so unset fields such as compression stay 0.
  QByteArray h(54, 0);
  auto put32 = [&h](int at, uint32_t v) {
    for (int i = 0; i < 4; ++i) h[at + i] = char(v >> (8 * i));
  };
  h[0] = 'B';
  h[1] = 'M';
  // The 32-bit size field cannot hold larger files, so the value is clamped.
  put32(2, uint32_t(std::min<qint64>(fileSize, 0xFFFFFFFF)));
  put32(10, 54);
  put32(14, 40);
  put32(18, uint32_t(width));
  put32(22, uint32_t(height));
  h[26] = 1;
  h[28] = 24;
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(h);
  // resize grows the file without writing the pixel bytes; on a filesystem with sparse files this
  // uses no space.
  ASSERT_TRUE(f.resize(fileSize));
}

}  // namespace

TEST(Jpeg, ProgressiveAndMultiScanFilesReadLikeBaseline) {
  QTemporaryDir dir;
  const QImage img = smooth(40, 24);
  const QString base = dir.filePath("base.jpg");
  writeAll(base, encodeJpeg(img, Scans::Baseline));
  QImage expected;
  // The baseline decode, not the source gradient, is the reference, so only the scan layout
  // differs.
  ASSERT_TRUE(LoadJpeg(base, expected));
  for (Scans s : {Scans::Progressive, Scans::OnePerComponent}) {
    const QByteArray bytes = encodeJpeg(img, s);
    // More than one start-of-scan marker shows the file really has several scans.
    EXPECT_GT(markerOffsets(bytes, 0xDA).size(), 1u);
    const QString p = dir.filePath("multi.jpg");
    writeAll(p, bytes);
    QImage back;
    ASSERT_TRUE(LoadJpeg(p, back)) << int(s);
    ASSERT_EQ(back.size(), img.size());
    // The same coefficients in other scans: the same picture, up to the IDCT's rounding.
    int worst = 0;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x) {
        const QRgb a = expected.pixel(x, y), b = back.pixel(x, y);
        worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                          std::abs(qBlue(a) - qBlue(b))});
      }
    EXPECT_LE(worst, 2) << int(s);
  }
}

// Tiny files that declare pictures far beyond what the programs use, or that end before
// their picture does: all refused, the target untouched.
TEST(Jpeg, OversizedAndEarlyEndingFilesAreRefused) {
  QTemporaryDir dir;
  const QImage img = pattern(32, 32);
  const QByteArray baseline = encodeJpeg(img, Scans::Baseline);
  const QByteArray progressive = encodeJpeg(img, Scans::Progressive);
  const QByteArray separate = encodeJpeg(img, Scans::OnePerComponent);
  const QByteArray eoi("\xFF\xD9", 2);
  auto upToScan = [](const QByteArray& j, int scan) {
    const std::vector<int> sos = markerOffsets(j, 0xDA);
    // EXPECT rather than ASSERT because the lambda returns a value; at() still throws if the scan
    // is missing.
    EXPECT_GT(int(sos.size()), scan);
    return j.left(sos.at(size_t(scan)));
  };
  const std::vector<int> baselineScan = markerOffsets(baseline, 0xDA);
  // Baseline has a single scan, which the cut inside its picture data relies on.
  ASSERT_EQ(baselineScan.size(), 1u);

  // Each case is a few kilobytes at most, so only the declared size could call for a large
  // picture.
  const struct {
    const char* name;
    QByteArray bytes;
    // clang-format off
  } cases[] = {
      {"progressive 65500 x 65500", declaringSize(progressive, 65500, 65500)},
      {"one scan per component 65500 x 65500", declaringSize(separate, 65500, 65500)},
      {"baseline 65500 x 16000", declaringSize(baseline, 65500, 16000)},
      {"baseline 16385 wide", declaringSize(baseline, 16385, 8)},
      {"progressive, area beyond the limit", declaringSize(progressive, 16384, 4096)},
      // Within the limits but far more picture than the file holds.
      {"progressive 8192 x 4096", declaringSize(progressive, 8192, 4096)},
      {"one scan per component 8192 x 4096", declaringSize(separate, 8192, 4096)},
      {"baseline 16384 x 2048", declaringSize(baseline, 16384, 2048)},
      // An end marker too soon: between scans, or inside the only one.
      {"progressive, end after the first scan", upToScan(progressive, 1) + eoi},
      {"progressive, end before the last scan", upToScan(progressive, int(markerOffsets(progressive, 0xDA).size()) - 1) + eoi},
      {"one scan per component, end after the first", upToScan(separate, 1) + eoi},
      {"baseline, end inside the picture data", baseline.left(baselineScan[0] + 60) + eoi},
      {"progressive, cut inside a scan", progressive.left(progressive.size() * 2 / 3)},
  };
  // clang-format on
  const QImage marker = pattern(2, 2);
  for (const auto& c : cases) {
    const QString p = dir.filePath("bad.jpg");
    writeAll(p, c.bytes);
    // Keeping every file under 4096 bytes means any large allocation could come only from the
    // declared size.
    EXPECT_LT(c.bytes.size(), 4096) << c.name;
    QImage out = marker;
    EXPECT_FALSE(LoadJpeg(p, out)) << c.name;
    EXPECT_TRUE(out == marker) << c.name;
  }
}

TEST(Bmp, DeclaredSizesBeyondTheLimitAreRefusedBeforeReading) {
  QTemporaryDir dir;
  const QString p = dir.filePath("big.bmp");
  const QImage marker = pattern(2, 2);
  const struct {
    int32_t width, height;
    qint64 fileSize;  // as large as the pixels need (sparse), or just the header
    // clang-format off
  } cases[] = {
      {32768, 32768, 54 + qint64(32768) * 32768 * 3},
      {32768, 32768, 54},
      {16385, 1, 54 + 16388 * 3},
      {16384, 16384, 54 + qint64(16384) * 16384 * 3},  // sides fine, area too large
      {8192, -8192, 54 + qint64(8192) * 8192 * 3},      // top-down
  };
  // clang-format on
  for (const auto& c : cases) {
    // Each header rewrites the same file, which is then truncated or grown to that case's size.
    writeBmpHeader(p, c.width, c.height, c.fileSize);
    QImage out = marker;
    EXPECT_FALSE(LoadBmp(p, out)) << c.width << " x " << c.height;
    EXPECT_EQ(out, marker);
  }
  // The largest area that is taken, as a sparse file of zeros: a black picture.
  writeBmpHeader(p, 8192, 4096, 54 + qint64(8192) * 4096 * 3);
  QImage out;
  ASSERT_TRUE(LoadBmp(p, out));
  // 8192 x 4096 is exactly the area limit and is taken; the sparse zeros read back as black.
  EXPECT_EQ(out.size(), QSize(8192, 4096));
  EXPECT_EQ(out.pixel(8191, 4095), qRgb(0, 0, 0));
}

// Sides go up to 16384 and the area up to 8192 x 4096 pixels: 16384 x 2048 has that same area and
// passes, 16384 x 2049 is one row over, and zero or negative sides are refused.
TEST(ImageFiles, SizeLimitCoversTheVideoSidesWithinTheArea) {
  const struct {
    int64_t w, h;
    bool usable;
    // clang-format off
  } cases[] = {
      {1, 1, true},          {2560, 1600, true},    {16384, 2048, true}, {2048, 16384, true},
      {8192, 4096, true},    {16385, 1, false},     {1, 16385, false},   {16384, 2049, false},
      {0, 10, false},        {10, -1, false},       {65500, 65500, false},
  };
  // clang-format on
  for (const auto& c : cases)
    EXPECT_EQ(PictureSizeUsable(c.w, c.h), c.usable) << c.w << " x " << c.h;
}
