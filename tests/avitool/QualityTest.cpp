// The settings dialog's quality, judged by what it changes in the video: for every offered
// compressor whose dialog offers it, a higher quality gives a file at least as large and
// at least as close to the pictures; where the field is greyed out, the quality changes
// nothing. Zoom-like frames (crops of one smooth picture, shrinking), whole runs.
#include "AviTestSupport.h"
#include "Codecform.h"
#include "Dialogs.h"
#include "ImageFiles.h"
#include "VideoCompression.h"

#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QSpinBox>
#include <QTemporaryDir>
#include <cctype>
#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace avitest;

namespace {

constexpr int kWidth = 128, kHeight = 96, kFrames = 4;

// A smooth picture with some fine detail, like a plasma.
QImage plasma(int width, int height) {
  QImage img(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y) {
    QRgb* row = reinterpret_cast<QRgb*>(img.scanLine(y));
    for (int x = 0; x < width; ++x) {
      const double r = 128 + 90 * std::sin(x / 31.0 + 2 * std::sin(y / 47.0)) +
                       30 * std::sin(std::hypot(x - 200, y - 150) / 7.0);
      const double g = 128 + 80 * std::sin(y / 27.0 + x / 95.0) + 35 * std::cos(x / 9.0 - y / 15.0);
      const double b = 128 + 100 * std::cos(std::hypot(x - 450, y - 350) / 36.0) +
                       20 * std::sin(x / 3.5) * std::sin(y / 4.5);
      row[x] =
          qRgb(std::clamp(int(r), 0, 255), std::clamp(int(g), 0, 255), std::clamp(int(b), 0, 255));
    }
  }
  return img;
}

// Frame i: a centred crop of the big picture, a quarter smaller each frame, scaled down.
std::vector<QImage> zoomFrames() {
  const QImage big = plasma(4 * kWidth, 4 * kHeight);
  std::vector<QImage> frames;
  for (int i = 0; i < kFrames; ++i) {
    const int w = big.width() * (4 - i) / 4, h = big.height() * (4 - i) / 4;
    frames.push_back(big.copy((big.width() - w) / 2, (big.height() - h) / 2, w, h)
                         .scaled(kWidth, kHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
  }
  return frames;
}

struct Outcome {
  QStringList messages;
  QByteArray bytes;  // the AVI file
  double psnr = 0;   // over all frames and channels, against the pictures
  QString error;
};

// Runs the tool as a user would: selects the compressor, sets the quality in its settings
// dialog, presses Start. `qualityOffered` says whether the dialog let the quality be set.
Outcome runAt(const QString& compressor, int quality, bool& qualityOffered) {
  Outcome out;
  QTemporaryDir dir;
  const std::vector<QImage> pictures = zoomFrames();
  for (int i = 0; i < kFrames; ++i)
    if (!platform::SaveBmp24(pictures[size_t(i)],
                             dir.path() + QStringLiteral("/z%1.bmp").arg(i + 1)))
      out.error = "pictures not written";
  platform::DialogScript::Clear();
  TVLDSVideoCompressionItem::DialogRunner = [&](CompressorSettingsDialog& d) {
    qualityOffered = d.seQuality->isEnabled();
    d.seQuality->setValue(quality);
    return true;
  };
  {
    TfmCodec fm;
    fm.picturePath = dir.path() + QStringLiteral("/z1.bmp");
    fm.language = QStringLiteral("EN");
    const int index = fm.cbCodec->findText(compressor);
    fm.cbCodec->setCurrentIndex(index);
    emit fm.cbCodec->activated(index);
    fm.bsCodec->click();
    fm.bsStart->click();
  }
  TVLDSVideoCompressionItem::DialogRunner = nullptr;
  for (const auto& s : platform::DialogScript::Shown())
    if (s.type == platform::ShownDialog::Message) out.messages << s.message.text;
  QFile file(dir.path() + QStringLiteral("/z.avi"));
  if (file.open(QIODevice::ReadOnly)) out.bytes = file.readAll();
  const AviContents avi = ReadAvi(file.fileName());
  if (!avi.opened || avi.frames.size() != pictures.size()) {
    out.error = "the video does not hold every frame";
    return out;
  }
  double squares = 0;
  for (size_t i = 0; i < pictures.size(); ++i)
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        const QRgb a = pictures[i].pixel(x, y), b = avi.frames[i].pixel(x, y);
        for (int d : {qRed(a) - qRed(b), qGreen(a) - qGreen(b), qBlue(a) - qBlue(b)})
          squares += double(d) * d;
      }
  const double mse = squares / (3.0 * kFrames * kWidth * kHeight);
  out.psnr = mse > 0 ? 10 * std::log10(255.0 * 255.0 / mse) : 99;
  return out;
}

class Quality : public ::testing::TestWithParam<std::string> {};

TEST_P(Quality, HigherIsLargerAndCloserOrTheFieldIsGreyed) {
  const QString compressor = QString::fromStdString(GetParam());
  const int qualities[] = {0, 50000, 100000};
  std::vector<Outcome> outcomes;
  bool offered = false;
  std::string table;
  for (int q : qualities) {
    outcomes.push_back(runAt(compressor, q, offered));
    const Outcome& o = outcomes.back();
    ASSERT_TRUE(o.messages.isEmpty()) << q << ": " << o.messages.join('|').toStdString();
    ASSERT_TRUE(o.error.isEmpty()) << q << ": " << o.error.toStdString();
    table += "  quality " + std::to_string(q) + ": " + std::to_string(o.bytes.size()) + " B, " +
             std::to_string(o.psnr) + " dB\n";
    if (!offered) break;  // greyed: one more run at the other end below
  }
  SCOPED_TRACE(GetParam() + "\n" + table);
  if (!offered) {
    // Greyed out: what the field would set reaches nothing.
    const Outcome best = runAt(compressor, 100000, offered);
    EXPECT_EQ(best.bytes, outcomes[0].bytes);
    return;
  }
  for (size_t i = 1; i < outcomes.size(); ++i) {
    EXPECT_GE(outcomes[i].bytes.size(), outcomes[i - 1].bytes.size()) << qualities[i];
    EXPECT_GE(outcomes[i].psnr, outcomes[i - 1].psnr) << qualities[i];
  }
  // The setting reaches the compressor.
  EXPECT_GT(outcomes.back().bytes.size(), outcomes.front().bytes.size());
  EXPECT_GT(outcomes.back().psnr, outcomes.front().psnr + 1);
}

// With its quantiser reaching it, JPEG 2000 writes the start's noise trial readably in
// 4:2:0 at full HD too, and so keeps the layout of the lossy compressors.
TEST(JpegTwoThousand, KeepsFourTwoZeroAtFullHd) {
  if (!FindCompressor(QStringLiteral("jpeg2000"))) GTEST_SKIP() << "jpeg2000 not installed";
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QImage big = plasma(2400, 1350);
  ASSERT_TRUE(
      platform::SaveBmp24(big.copy(240, 135, 1920, 1080), dir.path() + QStringLiteral("/h1.bmp")));
  platform::DialogScript::Clear();
  {
    TfmCodec fm;
    fm.picturePath = dir.path() + QStringLiteral("/h1.bmp");
    fm.language = QStringLiteral("EN");
    const int index = fm.cbCodec->findText(QStringLiteral("jpeg2000"));
    fm.cbCodec->setCurrentIndex(index);
    emit fm.cbCodec->activated(index);
    fm.bsStart->click();
  }
  EXPECT_TRUE(platform::DialogScript::Shown().empty());
  QProcess probe;
  probe.start(QStringLiteral("ffprobe"),
              {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
               QStringLiteral("stream=pix_fmt"), QStringLiteral("-of"), QStringLiteral("csv=p=0"),
               dir.path() + QStringLiteral("/h.avi")});
  ASSERT_TRUE(probe.waitForFinished(60000));
  EXPECT_EQ(probe.readAllStandardOutput().trimmed(), QByteArray("yuv420p"));
}

INSTANTIATE_TEST_SUITE_P(Offered, Quality, ::testing::ValuesIn(OfferedCompressors()),
                         avitest::CompressorTestName);

}  // namespace
