// Every field of every offered compressor's settings dialog, judged by the video it gives:
// a field the dialog offers changes the output as it says (quality and data rate: the
// file's size and its closeness to the pictures; the key-frame interval: the frames that
// the ffprobe program finds to be key frames); a greyed field changes nothing at all.
#include "AviTestSupport.h"
#include "VideoCompression.h"
#include "VideoLogger.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QSpinBox>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace avitest;

namespace {

constexpr int kFrames = 12;
// The first size at which the compressor takes every run: some take only fixed sizes, and
// some write frames of some sizes unreadably (which the run refuses).
const QSize kSizes[] = {{128, 96}, {176, 144}, {720, 576}};

struct Setting {
  int quality, bitRate, keyFrames;
  bool still;  // frames with a still part, else zooming all over
};
// The program's own settings, then each field moved away from them. Key frames are counted
// in frames with a still part: some compressors (flashsv) code every frame whole where
// every part changes. Quality and rate go with frames that change all over, as zooms do:
// on still parts some compressors at their worst drop frames (libtheora).
enum Run { Program, WorstQuality, LowRate, HighRate, ProgramStill, ShortInterval, Runs };
const Setting kSettings[Runs] = {{100000, 0, 15, false},  {0, 0, 15, false},
                                 {100000, 20, 15, false}, {100000, 4000, 15, false},
                                 {100000, 0, 15, true},   {100000, 0, 3, true}};

struct Offered {
  bool quality = false, bitRate = false, keyFrames = false;
};

// The item as the compressor's dialog leaves it with its fields set to `s` (greyed ones
// too, as if a user could), and which fields the dialog offered.
TVLDSVideoCompressionItem throughDialog(const QString& compressor, const Setting& s,
                                        Offered& offered) {
  TVLDSVideoCompressionItem item;
  item.SetCompressor(compressor);
  item.KeyFrameRate = 15;
  item.Quality = 100000;
  item.WindowSize = 10;
  TVLDSVideoCompressionItem::DialogRunner = [&](CompressorSettingsDialog& d) {
    offered = {d.seQuality->isEnabled(), d.seBitRate->isEnabled(), d.seKeyFrames->isEnabled()};
    d.seQuality->setValue(s.quality);
    d.seBitRate->setValue(s.bitRate);
    d.seKeyFrames->setValue(s.keyFrames);
    return true;
  };
  EXPECT_TRUE(item.ShowDialog());
  TVLDSVideoCompressionItem::DialogRunner = nullptr;
  return item;
}

// Smooth zoom-like frames: a shrinking crop of one picture, scaled to the frame; `still`:
// over the top third only, above a band that stays the same (as a caption would).
std::vector<QImage> zoomFrames(QSize size, bool still) {
  const int zoomed = still ? size.height() / 3 : size.height();
  const QImage big = SmoothPicture(4 * size.width(), 4 * zoomed, 3);
  const QImage band = SmoothPicture(size.width(), size.height() - zoomed, 5);
  std::vector<QImage> frames;
  for (int i = 0; i < kFrames; ++i) {
    const int w = big.width() * (100 - 5 * i) / 100, h = big.height() * (100 - 5 * i) / 100;
    QImage frame(size, QImage::Format_RGB32);
    QPainter p(&frame);
    p.drawImage(0, 0,
                big.copy((big.width() - w) / 2, (big.height() - h) / 2, w, h)
                    .scaled(size.width(), zoomed, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    if (still) p.drawImage(0, zoomed, band);
    p.end();
    frames.push_back(frame);
  }
  return frames;
}

// A whole run of the logger; what it threw, or empty.
std::string record(const TVLDSVideoCompressionItem& item, const QString& path,
                   const std::vector<QImage>& frames) {
  TVLDSVideoLogger logger;
  logger.FileName = path;
  logger.VideoCompression.Enabled = true;
  logger.VideoCompression.Compressions(0) = item;
  try {
    logger.Start(frames[0].width(), frames[0].height(), 400000);
    for (const QImage& frame : frames) logger.Write(TVLCVideoBuffer::Taking(frame));
    logger.Stop();
  } catch (const std::exception& e) {
    return e.what();
  }
  return {};
}

// The frames that the ffprobe program finds to be key frames: by the decoder
// (`-show_frames`) or by the file's index (`-show_packets`), in the order it lists them.
std::vector<int> keyFrames(const QString& path, bool packets) {
  QProcess p;
  p.start(QStringLiteral("ffprobe"),
          {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
           QStringLiteral("v:0"),
           packets ? QStringLiteral("-show_packets") : QStringLiteral("-show_frames"),
           QStringLiteral("-show_entries"),
           packets ? QStringLiteral("packet=flags") : QStringLiteral("frame=key_frame"),
           QStringLiteral("-of"), QStringLiteral("csv=p=0"), path});
  if (!p.waitForFinished(60000)) return {};
  std::vector<int> keys;
  int index = 0;
  for (const QByteArray& line : p.readAllStandardOutput().split('\n')) {
    if (line.trimmed().isEmpty()) continue;
    // Side data a frame carries follows as further fields.
    const QByteArray field = line.split(',').first().trimmed();
    if (packets ? field.startsWith('K') : field == "1") keys.push_back(index);
    ++index;
  }
  return keys;
}

struct Video {
  std::string error;
  QByteArray bytes;
  double psnr = 0;
  // Key frames as the decoder sees them, and as the index marks them. Some decoders call
  // every frame a key frame (msvideo1), some formats mark every packet (H.263 in AVI):
  // the fewer of the two count.
  std::vector<int> keys, indexKeys;
  size_t keyCount() const { return std::min(keys.size(), indexKeys.size()); }
};

Video readBack(const QString& path, const std::vector<QImage>& pictures) {
  Video v;
  QFile file(path);
  if (file.open(QIODevice::ReadOnly)) v.bytes = file.readAll();
  const AviContents avi = ReadAvi(path);
  if (!avi.opened || avi.frames.size() != pictures.size()) {
    v.error = "the video does not hold every frame";
    return v;
  }
  double squares = 0, samples = 0;
  for (size_t i = 0; i < pictures.size(); ++i)
    for (int y = 0; y < pictures[i].height(); ++y)
      for (int x = 0; x < pictures[i].width(); ++x) {
        const QRgb a = pictures[i].pixel(x, y), b = avi.frames[i].pixel(x, y);
        for (int d : {qRed(a) - qRed(b), qGreen(a) - qGreen(b), qBlue(a) - qBlue(b)})
          squares += double(d) * d;
        samples += 3;
      }
  v.psnr = squares > 0 ? 10 * std::log10(255.0 * 255.0 * samples / squares) : 99;
  v.keys = keyFrames(path, false);
  v.indexKeys = keyFrames(path, true);
  return v;
}

std::string sizeAndPsnr(const Video& v) {
  char text[64];
  std::snprintf(text, sizeof text, "%d B %.1f dB", int(v.bytes.size()), v.psnr);
  return text;
}

class Settings : public ::testing::TestWithParam<std::string> {};

TEST_P(Settings, EveryOfferedFieldChangesTheVideoAndEveryGreyedOneNothing) {
  const QString compressor = QString::fromStdString(GetParam());
  Offered offered[Runs];
  std::vector<TVLDSVideoCompressionItem> items;
  for (int r = 0; r < Runs; ++r)
    items.push_back(throughDialog(compressor, kSettings[r], offered[r]));
  for (int r = 1; r < Runs; ++r) {
    EXPECT_EQ(offered[r].quality, offered[0].quality);
    EXPECT_EQ(offered[r].bitRate, offered[0].bitRate);
    EXPECT_EQ(offered[r].keyFrames, offered[0].keyFrames);
  }

  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  std::vector<QImage> pictures[2];  // zooming all over, with a still part
  std::string errors[Runs];
  QSize size;
  for (const QSize& tried : kSizes) {
    size = tried;
    for (const bool still : {false, true}) pictures[still] = zoomFrames(size, still);
    // One after another: libxvid's encoders, several at once in one process, write frames
    // that do not decode now and then.
    for (int r = 0; r < Runs; ++r)
      errors[r] = record(items[size_t(r)],
                         dir.path() + QStringLiteral("/%1-%2.avi").arg(size.width()).arg(r),
                         pictures[kSettings[r].still]);
    // Some write a rate too low for the frames unreadably (vc2): then a higher low rate.
    for (int rate = 100; !errors[LowRate].empty() && rate <= 500 && errors[Program].empty();
         rate *= 5) {
      Offered again;
      errors[LowRate] =
          record(throughDialog(compressor, {100000, rate, 15, false}, again),
                 dir.path() + QStringLiteral("/%1-%2.avi").arg(size.width()).arg(LowRate),
                 pictures[false]);
    }
    if (std::all_of(std::begin(errors), std::end(errors),
                    [](const std::string& e) { return e.empty(); }))
      break;
  }
  Video videos[Runs];
  for (int r = 0; r < Runs; ++r) {
    ASSERT_EQ(errors[r], "") << "run " << r;
    videos[r] = readBack(dir.path() + QStringLiteral("/%1-%2.avi").arg(size.width()).arg(r),
                         pictures[kSettings[r].still]);
    ASSERT_EQ(videos[r].error, "") << "run " << r;
  }
  const Offered& field = offered[0];
  const Video& base = videos[Program];
  const std::string row =
      GetParam() + " " + std::to_string(size.width()) + "x" + std::to_string(size.height()) +
      ": quality " + (field.quality ? "live" : "greyed") + " (" +
      sizeAndPsnr(videos[WorstQuality]) + " -> " + sizeAndPsnr(base) + "), rate " +
      (field.bitRate ? "live" : "greyed") + " (" + sizeAndPsnr(videos[LowRate]) + " -> " +
      sizeAndPsnr(videos[HighRate]) + "), key frames " + (field.keyFrames ? "live" : "greyed") +
      " (every 15: " + std::to_string(videos[ProgramStill].keyCount()) +
      ", every 3: " + std::to_string(videos[ShortInterval].keyCount()) + " of " +
      std::to_string(kFrames) + ")";
  std::printf("%s\n", row.c_str());
  SCOPED_TRACE(row);

  if (field.quality) {
    EXPECT_GT(base.bytes.size(), videos[WorstQuality].bytes.size());
    EXPECT_GT(base.psnr, videos[WorstQuality].psnr + 1);
  } else {
    EXPECT_EQ(videos[WorstQuality].bytes, base.bytes);
  }
  if (field.bitRate) {
    EXPECT_GT(videos[HighRate].bytes.size(), videos[LowRate].bytes.size());
    EXPECT_GT(videos[HighRate].psnr, videos[LowRate].psnr);
  } else {
    EXPECT_EQ(videos[LowRate].bytes, base.bytes);
    EXPECT_EQ(videos[HighRate].bytes, base.bytes);
  }
  if (field.keyFrames) {
    // The first frame is a key frame, then at least one in every 3 frames, where there
    // were fewer (some compressors add key frames of their own where the picture changes).
    for (int r : {int(ProgramStill), int(ShortInterval)}) {
      EXPECT_EQ(videos[r].keys.empty() ? -1 : videos[r].keys[0], 0) << r;
      EXPECT_EQ(videos[r].indexKeys.empty() ? -1 : videos[r].indexKeys[0], 0) << r;
    }
    EXPECT_GE(videos[ShortInterval].keyCount(), size_t((kFrames + 2) / 3));
    EXPECT_LT(videos[ProgramStill].keyCount(), videos[ShortInterval].keyCount());
  } else {
    EXPECT_EQ(videos[ShortInterval].bytes, videos[ProgramStill].bytes);
  }
}

INSTANTIATE_TEST_SUITE_P(Offered, Settings, ::testing::ValuesIn(OfferedCompressors()),
                         avitest::CompressorTestName);

}  // namespace

// jpegls stores every sample at the program's settings, though its format counts as lossy:
// its frames must come back exactly. A byte inverted in a packet still decodes, to other
// samples: the run stops and leaves no file. Unaltered, the video decodes, read back by
// the ffmpeg program, to the pictures themselves, busy ones too.
TEST(StoresEverySample, JpeglsIsReadBackExactly) {
  const CompressorInfo* info = FindCompressor(QStringLiteral("jpegls"));
  if (!info) GTEST_SKIP() << "jpegls is not installed";
  TVLDSVideoCompressionItem item;
  item.SetCompressor(info->name);
  item.KeyFrameRate = 15;
  item.Quality = 100000;
  item.WindowSize = 10;
  for (const bool busy : {false, true}) {
    std::vector<QImage> pictures;
    for (int i = 0; i < 3; ++i)
      pictures.push_back(busy ? PatternPicture(33, 17, i) : SmoothPicture(33, 17, i));
    for (const int flipFrom : {1, -1}) {
      SCOPED_TRACE(std::string(busy ? "busy" : "smooth") + ", flipped from " +
                   std::to_string(flipFrom));
      QTemporaryDir dir;
      ASSERT_TRUE(dir.isValid());
      const QString path = dir.path() + QStringLiteral("/v.avi");
      TVLDSVideoLogger::FlipPacketByteFrom = flipFrom;
      const std::string error = record(item, path, pictures);
      TVLDSVideoLogger::FlipPacketByteFrom = -1;
      if (flipFrom >= 0) {
        EXPECT_NE(error, "");
        EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
        continue;
      }
      ASSERT_EQ(error, "");
      QString errors;
      const std::vector<QImage> decoded = DecodeWithFfmpeg(path, &errors);
      EXPECT_TRUE(errors.isEmpty()) << errors.toStdString();
      ASSERT_EQ(decoded.size(), pictures.size());
      for (size_t i = 0; i < pictures.size(); ++i)
        EXPECT_EQ(Compare(decoded[i], pictures[i]).maxAbs, 0) << "frame " << i;
    }
  }
}
