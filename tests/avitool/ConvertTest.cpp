// Frames through compressors that convert the picture. The converter reads whole SIMD
// words, so at odd widths it reads past the last pixel of the rows it is handed; it must
// get rows with the padding it asks for, never the frame's own.
#include "AviTestSupport.h"
#include "VideoCompression.h"
#include "VideoLogger.h"

#include <QFile>
#include <QTemporaryDir>
#include <cstring>
#include <gtest/gtest.h>
#include <stdexcept>

#include <sys/mman.h>
#include <unistd.h>

using namespace avitest;

namespace {

// A copy of a picture whose last pixel is the last byte before an inaccessible page:
// a read past the end faults at once, with or without a sanitizer (the converter's
// assembly is not instrumented, so the sanitizer alone would not see it).
class PictureBeforeAGap {
 public:
  explicit PictureBeforeAGap(const QImage& picture) {
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
    const size_t bytes = size_t(rgb.sizeInBytes());
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    const size_t pages = (bytes + page - 1) / page;
    length_ = (pages + 1) * page;
    void* base = mmap(nullptr, length_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) throw std::runtime_error("mmap failed");
    base_ = static_cast<uchar*>(base);
    if (mprotect(base_ + pages * page, page, PROT_NONE) != 0)
      throw std::runtime_error("mprotect failed");
    uchar* data = base_ + pages * page - bytes;
    std::memcpy(data, rgb.constBits(), bytes);
    // Read-only wrapper: the pixels stay where they are, never copied on access.
    image_ = QImage(static_cast<const uchar*>(data), rgb.width(), rgb.height(), rgb.bytesPerLine(),
                    QImage::Format_RGB32);
  }
  ~PictureBeforeAGap() {
    image_ = QImage();
    if (base_) munmap(base_, length_);
  }
  PictureBeforeAGap(const PictureBeforeAGap&) = delete;
  PictureBeforeAGap& operator=(const PictureBeforeAGap&) = delete;
  const QImage& Image() const { return image_; }

 private:
  uchar* base_ = nullptr;
  size_t length_ = 0;
  QImage image_;
};

// A gentle gradient: a lossy compressor's error stays small even at a width of one pixel.
QImage Gradient(int width, int height, int seed) {
  QImage picture(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      picture.setPixel(x, y, qRgb(60 + 2 * x, 80 + 8 * y, 200 - 30 * seed));
  return picture;
}

// Writes the pictures as a video through the compressor; throws when it refuses them. With
// atAGap, each frame's pixels end right before an inaccessible page.
void WriteVideo(const QString& path, const QString& compressor, const std::vector<QImage>& pictures,
                bool atAGap = false) {
  TVLDSVideoLogger logger;
  logger.FileName = path;
  logger.VideoCompression.Enabled = true;
  logger.VideoCompression.Compressions(0).SetCompressor(compressor);
  logger.Start(pictures.front().width(), pictures.front().height(), 400000);
  for (const QImage& picture : pictures) {
    if (atAGap) {
      const PictureBeforeAGap frame(picture);
      logger.Write(TVLCVideoBuffer(frame.Image()));
    } else {
      logger.Write(TVLCVideoBuffer(picture));
    }
  }
  logger.Stop();
}

}  // namespace

// Odd widths (and the narrowest frame) through every compressor offered: frames whose
// pixels end at an inaccessible page are written without a fault, and mpeg4, a converting
// compressor that takes every one of these sizes, gives the pictures back, their last
// column included (whose colour a read beyond the row would spoil).
TEST(Convert, OddWidthsAreReadOnlyWithinTheFrame) {
  ASSERT_NE(FindCompressor(QStringLiteral("mpeg4")), nullptr) << "mpeg4 not installed";
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  int file = 0;
  for (const CompressorInfo& compressor : InstalledCompressors()) {
    for (const int width : {1, 7, 65}) {
      const int height = 9;
      SCOPED_TRACE(compressor.name.toStdString() + " at width " + std::to_string(width));
      std::vector<QImage> pictures;
      for (int i = 0; i < 3; ++i) pictures.push_back(Gradient(width, height, i));
      const QString path = dir.path() + QStringLiteral("/v%1.avi").arg(++file);
      try {
        WriteVideo(path, compressor.name, pictures, true);
      } catch (const std::runtime_error& e) {
        // Some compressors refuse such sizes; the user is told so, no fault here.
        EXPECT_NE(compressor.name, QStringLiteral("mpeg4")) << e.what();
        continue;
      }
      if (compressor.name != QLatin1String("mpeg4")) continue;
      const AviContents avi = ReadAvi(path);
      ASSERT_TRUE(avi.opened) << avi.error.toStdString();
      EXPECT_EQ(avi.width, width);
      EXPECT_EQ(avi.decodeErrors, 0);
      ASSERT_EQ(avi.frames.size(), pictures.size());
      for (size_t i = 0; i < pictures.size(); ++i) {
        const Diff d = Compare(avi.frames[i], pictures[i]);
        EXPECT_LT(d.meanAbs, 3.0) << "frame " << i;
        EXPECT_LT(d.maxAbs, 12) << "frame " << i;
      }
    }
  }
}

// Bytes that no frame wrote never reach the video: the conversion reads past the last pixel
// of a row, and some compressors code whole blocks past the picture's edge. The buffers are
// filled with one byte and then another before any frame is written; every compressor that
// writes the same file twice over with one byte writes it again with the other.
TEST(Convert, BytesNeverWrittenNeverReachTheVideo) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  struct Reset {
    ~Reset() { TVLDSVideoLogger::FreshBufferFill = -1; }
  } reset;
  int compared = 0;
  for (const CompressorInfo& compressor : InstalledCompressors()) {
    for (const int width : {1, 2, 3, 5, 7}) {
      const int height = 5;
      SCOPED_TRACE(compressor.name.toStdString() + " at width " + std::to_string(width));
      QByteArray bytes[3];
      const int fills[3] = {0x00, 0x00, 0xFF};
      for (int k = 0; k < 3; ++k) {
        TVLDSVideoLogger::FreshBufferFill = fills[k];
        const QString path = dir.path() + QStringLiteral("/v%1.avi").arg(k);
        QFile::remove(path);
        try {
          WriteVideo(path, compressor.name,
                     {Gradient(width, height, 0), Gradient(width, height, 1)});
        } catch (const std::runtime_error&) {
          break;  // refused at this size
        }
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        bytes[k] = file.readAll();
      }
      if (bytes[0].isEmpty() || bytes[0] != bytes[1]) continue;  // refused, or not repeatable
      ++compared;
      EXPECT_TRUE(bytes[2] == bytes[0]) << "the files differ";
    }
  }
  EXPECT_GT(compared, 0);
}

// The narrowest frames through the converter into a few kinds of compressor (4:2:0, 4:2:2
// and RGB layouts), each decoded back to its picture. Run under valgrind as well (a test of
// its own), which sees any byte the converter reads that no frame wrote: the padding after
// a row is read, and must hold what the row's last pixel holds.
TEST(Convert, NarrowFramesComeBackWhole) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  int file = 0;
  for (const char* name : {"mpeg4", "mjpeg", "huffyuv", "ffv1"}) {
    ASSERT_NE(FindCompressor(QString::fromUtf8(name)), nullptr) << name << " not installed";
    for (const int width : {1, 2, 3, 5, 7}) {
      const int height = 5;
      SCOPED_TRACE(std::string(name) + " at width " + std::to_string(width));
      const QString path = dir.path() + QStringLiteral("/n%1.avi").arg(++file);
      const std::vector<QImage> pictures = {Gradient(width, height, 0), Gradient(width, height, 1)};
      WriteVideo(path, QString::fromUtf8(name), pictures);
      const AviContents avi = ReadAvi(path);
      ASSERT_TRUE(avi.opened) << avi.error.toStdString();
      EXPECT_EQ(avi.decodeErrors, 0);
      ASSERT_EQ(avi.frames.size(), pictures.size());
      for (size_t i = 0; i < pictures.size(); ++i)
        EXPECT_LT(Compare(avi.frames[i], pictures[i]).maxAbs, 12) << "frame " << i;
    }
  }
}
