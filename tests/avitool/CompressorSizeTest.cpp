// Every compressor at frame sizes from the smallest to odd ones just past the usual (the
// fractal program makes pictures of any size): a run either leaves a video that FFmpeg
// decodes to every frame it pushed, or refuses the compressor at the start with the
// "not compatible" message and leaves no file, no hidden temporary one either.
#include "AviTestSupport.h"
#include "Codecform.h"
#include "Dialogs.h"
#include "ImageFiles.h"
#include "VideoCompression.h"

#include <QDir>
#include <QTemporaryDir>
#include <cctype>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace avitest;

namespace {

struct Size {
  int width, height;
};
const Size kSizes[] = {{1, 1},   {2, 2},     {3, 5},     {7, 5},
                       {65, 48}, {101, 101}, {641, 481}, {640, 480}};
constexpr int kFrames = 3;

std::vector<std::string> offeredCompressors() {
  std::vector<std::string> names{"Uncompressed"};
  for (const CompressorInfo& c : InstalledCompressors()) names.push_back(c.name.toStdString());
  return names;
}

class EveryCompressor : public ::testing::TestWithParam<std::string> {};

TEST_P(EveryCompressor, LeavesAPlayableVideoOrRefusesAtTheStart) {
  const QString compressor = QString::fromStdString(GetParam());
  for (const Size& size : kSizes) {
    SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QStringList pictures;
    for (int i = 1; i <= kFrames; ++i) {
      pictures << QStringLiteral("f%1.bmp").arg(i, 4, 10, QLatin1Char('0'));
      ASSERT_TRUE(platform::SaveBmp24(SmoothPicture(size.width, size.height, i),
                                      dir.path() + QLatin1Char('/') + pictures.last()));
    }
    // The compressor box takes a typed name as well as a listed one.
    const QStringList messages =
        RunThroughTheWindow(dir.path() + QLatin1Char('/') + pictures.first(), compressor);

    if (messages.isEmpty()) {
      const AviContents avi = ReadAvi(dir.path() + QStringLiteral("/f.avi"));
      ASSERT_TRUE(avi.opened) << avi.error.toStdString();
      EXPECT_EQ(avi.decodeErrors, 0);
      EXPECT_TRUE(avi.errorLog.isEmpty()) << avi.errorLog.join('\n').toStdString();
      EXPECT_EQ(int(avi.frames.size()), kFrames);
      for (const QImage& frame : avi.frames)
        EXPECT_EQ(frame.size(), QSize(size.width, size.height));
    } else {
      EXPECT_EQ(messages, QStringList{avitool::StartFailedText(QStringLiteral("EN"))});
      EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name), pictures);
      // The list of compressors is made at this size: each one offered takes it.
      EXPECT_FALSE(size.width == 640 && size.height == 480);
    }
  }
}

// Frames of noise, as deep zooms give them: some of FFmpeg's compressors write such frames
// unreadably at these sizes, though smooth frames of the same size come back whole.
// utvideo cannot store them at all: its runs stop.
TEST(BusyFrames, LeaveAPlayableVideoOrTheMessageAndNoFile) {
  const struct {
    const char* compressor;
    int width, height;
    bool refused;
  } cases[] = {
      {"jpeg2000", 640, 480, false}, {"utvideo", 641, 481, true}, {"utvideo", 321, 241, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.compressor) + " " + std::to_string(c.width));
    if (!FindCompressor(QString::fromUtf8(c.compressor))) {
      ADD_FAILURE() << c.compressor << " is not installed";
      continue;
    }
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QStringList pictures;
    for (int i = 1; i <= kFrames; ++i) {
      pictures << QStringLiteral("n%1.bmp").arg(i, 4, 10, QLatin1Char('0'));
      // Noise that the JPEG 2000 compressor writes unreadably, though it passes the trial.
      ASSERT_TRUE(platform::SaveBmp24(PatternPicture(c.width, c.height, 12 + i),
                                      dir.path() + QLatin1Char('/') + pictures.last()));
    }
    const QStringList messages =
        RunThroughTheWindow(dir.path() + QLatin1Char('/') + pictures.first(),
                            QString::fromUtf8(c.compressor), QStringLiteral("DE"));
    if (c.refused) {
      EXPECT_FALSE(messages.isEmpty());
    }
    if (messages.isEmpty()) {
      const AviContents avi = ReadAvi(dir.path() + QStringLiteral("/n.avi"));
      ASSERT_TRUE(avi.opened) << avi.error.toStdString();
      EXPECT_EQ(avi.decodeErrors, 0);
      EXPECT_TRUE(avi.errorLog.isEmpty()) << avi.errorLog.join('\n').toStdString();
      EXPECT_EQ(int(avi.frames.size()), kFrames);
    } else {
      EXPECT_EQ(messages, QStringList{avitool::StartFailedText(QStringLiteral("DE"))});
      EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name), pictures);
    }
  }
}

// Smooth series that utvideo stores exactly at sizes where it writes the start's busy trial
// frame unreadably: the run keeps them, and the ffmpeg program decodes its video to exactly
// the pictures. (Busy frames at these sizes stop the run: the case above.)
TEST(SmoothFrames, ThatUtvideoStoresAreKept) {
  if (!FindCompressor(QStringLiteral("utvideo"))) GTEST_SKIP() << "utvideo is not installed";
  for (const QSize size : {QSize(321, 241), QSize(643, 483)}) {
    SCOPED_TRACE(std::to_string(size.width()) + " x " + std::to_string(size.height()));
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Zoom-like: a shrinking crop of one smooth picture.
    const QImage big = SmoothPicture(2 * size.width(), 2 * size.height(), 4);
    std::vector<QImage> pictures;
    for (int i = 0; i < kFrames; ++i) {
      const int w = big.width() * (10 - i) / 10, h = big.height() * (10 - i) / 10;
      pictures.push_back(big.copy((big.width() - w) / 2, (big.height() - h) / 2, w, h)
                             .scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
      ASSERT_TRUE(
          platform::SaveBmp24(pictures.back(), dir.path() + QStringLiteral("/s%1.bmp").arg(i + 1)));
    }
    const QStringList messages =
        RunThroughTheWindow(dir.path() + QStringLiteral("/s1.bmp"), QStringLiteral("utvideo"));
    EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
    QString errors;
    const std::vector<QImage> frames =
        DecodeWithFfmpeg(dir.path() + QStringLiteral("/s.avi"), &errors);
    EXPECT_TRUE(errors.isEmpty()) << errors.toStdString();
    ASSERT_EQ(frames.size(), pictures.size());
    for (size_t i = 0; i < frames.size(); ++i)
      EXPECT_EQ(Compare(frames[i], pictures[i]).maxAbs, 0) << "frame " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Installed, EveryCompressor, ::testing::ValuesIn(offeredCompressors()),
                         avitest::CompressorTestName);

}  // namespace
