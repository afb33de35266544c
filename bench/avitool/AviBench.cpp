// Frames per second of a 200-frame 640 x 480 BMP series into an AVI file, through the
// whole run of the tool (load, push, preview, pump), against
//   ffmpeg -framerate 25 -i frame%04d.bmp -c:v <same codec>
// on the same series, timed in the same iteration. Counters: ours_s, ffmpeg_s and
// ratio = ours / ffmpeg (goal <= 1.2). For MJPEG a second reference runs ffmpeg with our
// pixel format and quality (-pix_fmt yuvj420p -q:v 2), the like-for-like comparison.
// Run: QT_QPA_PLATFORM=offscreen bench_avitool --benchmark_repetitions=5
#include "Codecform.h"
#include "Dialogs.h"
#include "ImageFiles.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cmath>

namespace {

constexpr int kFrames = 200;

// A zoom-like series: smooth colour bands with fine detail, changing per frame.
QImage framePicture(int i) {
  QImage img(640, 480, QImage::Format_RGB32);
  for (int y = 0; y < 480; ++y) {
    QRgb* row = reinterpret_cast<QRgb*>(img.scanLine(y));
    for (int x = 0; x < 640; ++x) {
      const double u = (x - 320) / (200.0 + i), v = (y - 240) / (200.0 + i);
      const double r = std::sqrt(u * u + v * v) * 12 + std::atan2(v, u) * 3;
      row[x] = qRgb(int(127 + 127 * std::sin(r)), int(127 + 127 * std::sin(r * 1.3 + 1)),
                    int(127 + 127 * std::sin(r * 0.7 + 2)));
    }
  }
  return img;
}

const QString& seriesDir() {
  static QTemporaryDir dir;
  static bool made = false;
  if (!made) {
    for (int i = 1; i <= kFrames; ++i)
      platform::SaveBmp24(
          framePicture(i),
          dir.path() + QStringLiteral("/frame%1.bmp").arg(i, 4, 10, QLatin1Char('0')));
    made = true;
  }
  static const QString path = dir.path();
  return path;
}

double runOurs(const QString& codec) {
  const QString avi = seriesDir() + QStringLiteral("/frame.avi");
  QFile::remove(avi);
  TfmCodec fm;
  fm.picturePath = seriesDir() + QStringLiteral("/frame0001.bmp");
  fm.language = QStringLiteral("EN");
  const int index = fm.cbCodec->findText(codec);
  fm.cbCodec->setCurrentIndex(index);
  fm.cbCodecSelect();
  QElapsedTimer t;
  t.start();
  fm.bsStartClick();
  const double s = t.nsecsElapsed() * 1e-9;
  if (!platform::DialogScript::Shown().empty() || !QFile::exists(avi)) return -1;
  return s;
}

double runFfmpeg(const QStringList& codecArgs) {
  const QString out = seriesDir() + QStringLiteral("/ffmpeg.avi");
  QFile::remove(out);
  QStringList args{"-nostdin",   "-y", "-loglevel", "error",
                   "-framerate", "25", "-i",        seriesDir() + QStringLiteral("/frame%04d.bmp")};
  args << codecArgs << out;
  QProcess p;
  QElapsedTimer t;
  t.start();
  p.start(QStringLiteral("ffmpeg"), args);
  if (!p.waitForFinished(600000) || p.exitCode() != 0) return -1;
  return t.nsecsElapsed() * 1e-9;
}

void compare(benchmark::State& state, const QString& ours, const QStringList& ffmpegArgs,
             const QStringList& matchedArgs) {
  seriesDir();
  double sumOurs = 0, sumFfmpeg = 0, sumMatched = 0;
  for (auto _ : state) {
    const double a = runOurs(ours);
    const double b = runFfmpeg(ffmpegArgs);
    const double c = matchedArgs.isEmpty() ? 0 : runFfmpeg(matchedArgs);
    if (a < 0 || b < 0 || c < 0) {
      state.SkipWithError("a run failed");
      return;
    }
    state.SetIterationTime(a);
    sumOurs += a;
    sumFfmpeg += b;
    sumMatched += c;
  }
  const double n = double(state.iterations());
  state.counters["ours_fps"] = kFrames / (sumOurs / n);
  state.counters["ours_s"] = sumOurs / n;
  state.counters["ffmpeg_s"] = sumFfmpeg / n;
  state.counters["ratio"] = sumOurs / sumFfmpeg;
  if (!matchedArgs.isEmpty()) {
    state.counters["ffmpeg_same_fmt_s"] = sumMatched / n;
    state.counters["ratio_same_fmt"] = sumOurs / sumMatched;
  }
}

void BM_Uncompressed(benchmark::State& state) {
  compare(state, QStringLiteral("Uncompressed"), {"-c:v", "rawvideo"}, {});
}
void BM_Mjpeg(benchmark::State& state) {
  compare(state, QStringLiteral("mjpeg"), {"-c:v", "mjpeg"},
          {"-c:v", "mjpeg", "-pix_fmt", "yuvj420p", "-q:v", "2"});
}
BENCHMARK(BM_Uncompressed)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Mjpeg)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  platform::DialogScript::Enable(true);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
