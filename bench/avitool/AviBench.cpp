// Whole runs of the tool window (load, push, preview, pump) for every offered compressor
// (and the intra-only lossless ones typed into the box), at 640 x 480 (200 frames) and
// 1920 x 1080 (60 frames) of zoom-like BMP series, against the ffmpeg program doing the
// same encode (same encoder, the pixel format the run writes, the quality the
// run sets, as -q:v, -crf or the compressor's own option, the same key-frame distance), timed in
// the same iteration, the order alternating. Counters:
//   ours_s, ffmpeg_s, ratio = ours / ffmpeg (wall), cpu_ratio (processor time)
//   readback_x = ours / the same run without reading back (wall), readback_cpu_x
//   trial_s: the logger's Start alone (the trial in memory and the compressor's open)
//   cores_off: the cores the run without reading back keeps busy (processor / wall time)
//   readback_floor_x: the least readback_x that the processor time of the run with reading
//     back allows on the processors this process may use, were they all free: its processor
//     time over theirs in the wall time of the run without (1 where it fits)
// BM_Peak: peak_MB, peak_off_MB, peak_x: peak memory of a child process doing one run with
//   and without reading back
// A run that ends with a message and leaves no file (the compressor's frames did not come
// back as written) is refused, not a failure of the benchmark: its row has refused = 1 and the
// message as its label, and no other counters.
// Run: QT_QPA_PLATFORM=offscreen bench_avitool [--benchmark_filter=mjpeg]
#include "Codecform.h"
#include "Cores.h"
#include "Dialogs.h"
#include "ImageFiles.h"
#include "VideoCompression.h"
#include "VideoLogger.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <sys/resource.h>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
}

namespace {

struct Series {
  int width, height, frames;
};
constexpr Series kSeries[] = {{640, 480, 200}, {1920, 1080, 60}};

// One big plasma picture: sines of several scales, smooth bands with fine detail.
QImage plasma(int width, int height) {
  QImage img(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y) {
    QRgb* row = reinterpret_cast<QRgb*>(img.scanLine(y));
    const double v = double(y) / height;
    for (int x = 0; x < width; ++x) {
      const double u = double(x) / width;
      const double a = std::sin(u * 23 + std::sin(v * 7) * 3) + std::sin(v * 31 + u * 5) +
                       std::sin((u + v) * 97) * 0.5 + std::sin(std::hypot(u - 0.4, v - 0.6) * 180);
      row[x] = qRgb(int(127 + 127 * std::sin(a * 2)), int(127 + 127 * std::sin(a * 2.6 + 1)),
                    int(127 + 127 * std::sin(a * 1.4 + 2)));
    }
  }
  return img;
}

// The series as a zoom: crops of the plasma about one point, shrinking to a quarter of the
// picture's width over the series, each scaled to the frame size.
QString seriesDir(const Series& s) {
  static std::map<int, std::unique_ptr<QTemporaryDir>> dirs;
  auto& dir = dirs[s.width];
  if (!dir) {
    dir = std::make_unique<QTemporaryDir>();
    const QImage big = plasma(s.width * 2, s.height * 2);
    for (int i = 0; i < s.frames; ++i) {
      const double scale = 1.0 - 0.75 * i / (s.frames - 1);
      const int w = int(big.width() * scale), h = int(big.height() * scale);
      const int x = int((big.width() - w) * 0.37), y = int((big.height() - h) * 0.61);
      const QImage frame =
          big.copy(x, y, w, h)
              .scaled(s.width, s.height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
      platform::SaveBmp24(
          frame, dir->path() + QStringLiteral("/frame%1.bmp").arg(i + 1, 4, 10, QLatin1Char('0')));
    }
  }
  return dir->path();
}

double cpuSeconds(int who) {
  rusage u;
  getrusage(who, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

struct Timed {
  double wall = -1, cpu = 0;
  QString refused;  // the message of a run that was refused
};

// The window's whole run, as the user starts it.
Timed runOurs(const QString& dir, const QString& codec, bool readBack) {
  const QString avi = dir + QStringLiteral("/frame.avi");
  QFile::remove(avi);
  platform::DialogScript::Clear();
  TVLDSVideoLogger::ReadBack = readBack;
  TfmCodec fm;
  fm.picturePath = dir + QStringLiteral("/frame0001.bmp");
  fm.language = QStringLiteral("EN");
  fm.cbCodec->setEditText(codec);
  fm.cbCodecSelect();
  Timed t;
  QElapsedTimer clock;
  const double cpu = cpuSeconds(RUSAGE_SELF);
  clock.start();
  fm.bsStartClick();
  t.wall = clock.nsecsElapsed() * 1e-9;
  t.cpu = cpuSeconds(RUSAGE_SELF) - cpu;
  TVLDSVideoLogger::ReadBack = true;
  const auto& shown = platform::DialogScript::Shown();
  if (shown.size() == 1 && shown[0].type == platform::ShownDialog::Message && !QFile::exists(avi))
    t.refused = shown[0].message.text;
  if (!shown.empty() || !QFile::exists(avi)) t.wall = -1;
  return t;
}

// The pixel format the run wrote, from its file.
QString writtenFormat(const QString& avi) {
  AVFormatContext* fmt = nullptr;
  QString name;
  if (avformat_open_input(&fmt, QFile::encodeName(avi).constData(), nullptr, nullptr) == 0) {
    if (avformat_find_stream_info(fmt, nullptr) >= 0 && fmt->nb_streams > 0)
      if (const char* n = av_get_pix_fmt_name(AVPixelFormat(fmt->streams[0]->codecpar->format)))
        name = QString::fromUtf8(n);
    avformat_close_input(&fmt);
  }
  return name;
}

// The ffmpeg program's options for what the run's quality sets in the compressor.
QStringList sameQuality(const QualityControl& control, uint32_t quality) {
  const int value = QualityValue(quality, control.worst, control.best);
  const QString v = QString::number(value);
  switch (control.kind) {
    case QualityControl::None: return {};
    case QualityControl::QScale:  // the run lowers qmin (2 by default) to a finer quantiser
      return value < 2 ? QStringList{"-q:v", v, "-qmin", v} : QStringList{"-q:v", v};
    case QualityControl::Lambda:  // ffmpeg truncates -q:v times FF_QP2LAMBDA to the lambda
      return {"-q:v", QString::number((value + 0.5) / FF_QP2LAMBDA, 'g', 9)};
    case QualityControl::Option: return {QStringLiteral("-") + control.option, v};
    case QualityControl::Quantiser: return {"-crf", v, "-qmin", v, "-qmax", v};
  }
  return {};
}

Timed runFfmpeg(const QString& dir, const QStringList& codecArgs) {
  const QString out = dir + QStringLiteral("/ffmpeg.avi");
  QFile::remove(out);
  QStringList args{"-nostdin",   "-y", "-loglevel", "error",
                   "-framerate", "25", "-i",        dir + QStringLiteral("/frame%04d.bmp")};
  args << codecArgs << out;
  QProcess p;
  Timed t;
  QElapsedTimer clock;
  const double cpu = cpuSeconds(RUSAGE_CHILDREN);
  clock.start();
  p.start(QStringLiteral("ffmpeg"), args);
  if (!p.waitForFinished(1800000) || p.exitCode() != 0) return t;
  t.wall = clock.nsecsElapsed() * 1e-9;
  t.cpu = cpuSeconds(RUSAGE_CHILDREN) - cpu;
  return t;
}

// The logger's Start alone, with the window's settings for the compressor.
double timeStart(const QString& dir, const QString& codec, const Series& s) {
  TVLDSVideoLogger logger;
  logger.FileName = dir + QStringLiteral("/start.avi");
  QFile::remove(logger.FileName);
  logger.VideoCompression.Enabled = codec != QLatin1String("Uncompressed");
  TVLDSVideoCompressionItem& item = logger.VideoCompression.Compressions(0);
  item.SetCompressor(codec);
  item.KeyFrameRate = 15;
  item.Quality = 100000;
  item.WindowSize = 10;
  QElapsedTimer clock;
  clock.start();
  try {
    logger.Start(s.width, s.height, 400000);
  } catch (const std::exception&) {
    return -1;
  }
  const double t = clock.nsecsElapsed() * 1e-9;
  try {
    logger.Stop();
  } catch (const std::exception&) {
  }
  QFile::remove(logger.FileName);
  return t;
}

// Peak memory (MB) of a child process of this program doing one run; -2 where it was refused.
double peakMB(const QString& dir, const QString& codec, bool readBack) {
  QProcess p;
  p.start(
      QCoreApplication::applicationFilePath(),
      {QStringLiteral("--peak"), dir, codec, readBack ? QStringLiteral("1") : QStringLiteral("0")});
  if (!p.waitForFinished(1800000)) return -1;
  if (p.exitStatus() == QProcess::NormalExit && p.exitCode() == 2) return -2;
  if (p.exitCode() != 0) return -1;
  return QString::fromLatin1(p.readAllStandardOutput()).trimmed().toDouble();
}

void compare(benchmark::State& state, QString codec, Series s) {
  const QString dir = seriesDir(s);
  const CompressorInfo* info = FindCompressor(codec);
  // The ffmpeg program's same encode, once the run has shown its pixel format.
  QStringList same;
  double sum[6] = {0}, trial = 0;
  bool odd = false;
  QString refused;
  for (auto _ : state) {
    Timed with, without, ff;
    auto ours = [&] {
      with = runOurs(dir, codec, true);
      if (same.isEmpty() && with.wall >= 0) {
        if (!info) {
          same = QStringList{"-c:v", "rawvideo", "-pix_fmt", "bgr24"};
        } else {
          same = QStringList{"-c:v", codec, "-pix_fmt", writtenFormat(dir + "/frame.avi")};
          same << sameQuality(info->quality, 100000);
          if (info->hasDialog) same << QStringList{"-g", "15"};
          // Those that take the interval from keyint_min get it the same way.
          if (info->keyFrames == KeyFrameControl::KeyintMin)
            same << QStringList{"-keyint_min", "15"};
          if (info->keyFrames == KeyFrameControl::KeyintGap)
            same << QStringList{"-keyint_min", "14"};
        }
      }
      without = runOurs(dir, codec, false);
    };
    // Alternating, so that a change of the machine's load falls on both alike.
    if (odd) {
      ours();
      if (with.wall >= 0) ff = runFfmpeg(dir, same);
    } else {
      if (same.isEmpty()) ours();  // the first round learns the format
      if (!same.isEmpty()) {
        ff = runFfmpeg(dir, same);
        ours();
      }
    }
    odd = !odd;
    if (!with.refused.isEmpty() || !without.refused.isEmpty()) {
      refused = with.refused.isEmpty() ? "refused without reading back: " + without.refused
                                       : "refused: " + with.refused;
      continue;
    }
    if (with.wall < 0 || without.wall < 0 || ff.wall < 0) {
      state.SkipWithError("a run failed");
      return;
    }
    state.SetIterationTime(with.wall);
    sum[0] += with.wall;
    sum[1] += with.cpu;
    sum[2] += without.wall;
    sum[3] += without.cpu;
    sum[4] += ff.wall;
    sum[5] += ff.cpu;
    trial += timeStart(dir, codec, s);
  }
  if (!refused.isEmpty()) {
    state.counters["refused"] = 1;
    state.SetLabel(refused.simplified().toStdString());
    return;
  }
  const double n = double(state.iterations());
  state.counters["ours_s"] = sum[0] / n;
  state.counters["ours_fps"] = s.frames / (sum[0] / n);
  state.counters["ffmpeg_s"] = sum[4] / n;
  state.counters["ratio"] = sum[0] / sum[4];
  state.counters["cpu_ratio"] = sum[1] / sum[5];
  state.counters["readback_x"] = sum[0] / sum[2];
  state.counters["readback_cpu_x"] = sum[1] / sum[3];
  state.counters["trial_s"] = trial / n;
  state.counters["cores_off"] = sum[3] / sum[2];
  state.counters["readback_floor_x"] = std::max(1.0, sum[1] / (cores::Usable() * sum[2]));
}

// Peak memory of one run in a child process, with and without reading back.
void peak(benchmark::State& state, QString codec, Series s) {
  const QString dir = seriesDir(s);
  double with = 0, without = 0;
  for (auto _ : state) {
    with = peakMB(dir, codec, true);
    without = peakMB(dir, codec, false);
    if (with == -2 || without == -2) continue;
    if (with < 0 || without < 0) {
      state.SkipWithError("a run failed");
      return;
    }
    state.SetIterationTime(1);
  }
  if (with == -2 || without == -2) {
    state.counters["refused"] = 1;
    state.SetLabel(with == -2 ? "refused" : "refused without reading back");
    return;
  }
  state.counters["peak_MB"] = with;
  state.counters["peak_off_MB"] = without;
  state.counters["peak_x"] = with / without;
}

// One run in this process, for its peak memory: prints the peak in MB. Exit status 2: the run
// was refused.
int peakRun(const QString& dir, const QString& codec, bool readBack) {
  const Timed t = runOurs(dir, codec, readBack);
  if (!t.refused.isEmpty()) return 2;
  if (t.wall < 0) return 1;
  // The high-water mark of this program's own memory (getrusage's also counts the memory
  // of the process it was started from).
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return 1;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("VmHWM:")) {
      std::printf("%.1f\n", line.mid(6).trimmed().split(' ').front().toDouble() / 1024);
      return 0;
    }
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  platform::DialogScript::Enable(true);
  if (argc == 5 && std::strcmp(argv[1], "--peak") == 0)
    return peakRun(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                   argv[4][0] == '1');
  QStringList codecs{QStringLiteral("Uncompressed")};
  for (const CompressorInfo& c : InstalledCompressors())
    if (c.hasDialog || c.name == QLatin1String("huffyuv") || c.name == QLatin1String("utvideo"))
      codecs << c.name;
  for (const char* family : {"BM_Run", "BM_Peak"})
    for (const QString& codec : codecs)
      for (const Series& s : kSeries) {
        const bool run = std::strcmp(family, "BM_Run") == 0;
        const QString name = QStringLiteral("%1/%2/%3x%4")
                                 .arg(QLatin1String(family), codec)
                                 .arg(s.width)
                                 .arg(s.height);
        benchmark::RegisterBenchmark(name.toUtf8().constData(),
                                     [codec, s, run](benchmark::State& state) {
                                       run ? compare(state, codec, s) : peak(state, codec, s);
                                     })
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
      }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
