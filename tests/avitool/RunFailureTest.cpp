// Whole runs in which a thread cannot start or an allocation fails on one of the run's
// threads, as at the process's thread limit or out of memory: each ends with the run's
// message, no crash and no hang, and leaves no file but a video that decodes to every
// frame it holds (at least one), nothing hidden beside it either.
#include "AviTestSupport.h"
#include "Codecform.h"
#include "Dialogs.h"
#include "ImageFiles.h"
#include "JobThread.h"
#include "OtherUser.h"
#include "ReadBack.h"
#include "VideoCompression.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sched.h>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

using namespace avitest;

namespace {

enum class Fails { Start, Allocation };

struct Fault {
  TVLRunThread kind;
  Fails fails;
  int n;                     // the n-th of its kind
  int pictures;              // in the series
  int minFrames, maxFrames;  // what the video left holds; 0: no video is left
  const char* codecs;        // separated by spaces
  const char* what;
  bool addDecoders = false;  // the run adds a decoder at each key frame
};

// Clears the faults, and the decoders added, whatever the test's outcome.
struct FaultScope {
  FaultScope(const Fault& f) {
    TVLRunThreads::Clear();
    if (f.fails == Fails::Start)
      TVLRunThreads::FailStart(f.kind, f.n);
    else
      TVLRunThreads::FailAllocation(f.kind, f.n);
    TVLReadBack::NewDecoderEachKeyFrame = f.addDecoders;
  }
  ~FaultScope() {
    TVLRunThreads::Clear();
    TVLReadBack::NewDecoderEachKeyFrame = false;
  }
};

// Writes a series of `count` pictures into the folder; returns their names.
QStringList writeSeries(const QString& folder, int count, int width, int height) {
  QStringList names;
  for (int i = 0; i < count; ++i) {
    names << QStringLiteral("frame%1.bmp").arg(i + 1, 4, 10, QLatin1Char('0'));
    EXPECT_TRUE(platform::SaveBmp24(SmoothPicture(width, height, i),
                                    folder + QLatin1Char('/') + names.last()));
  }
  return names;
}

// What the folder holds besides the pictures: nothing, or a video that ffprobe and ffmpeg
// read without complaint, of this many frames.
void expectLeft(const QString& folder, QStringList names, int minFrames, int maxFrames) {
  if (maxFrames > 0) names << QStringLiteral("frame.avi");
  names.sort();
  EXPECT_EQ(QDir(folder)
                .entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name)
                .join(' ')
                .toStdString(),
            names.join(' ').toStdString());
  if (maxFrames == 0) return;
  const QString video = folder + QStringLiteral("/frame.avi");
  const ProbeResult probe = Probe(video);
  EXPECT_TRUE(probe.ok) << probe.stderrText.toStdString();
  QString errors;
  const std::vector<QImage> frames = DecodeWithFfmpeg(video, &errors);
  EXPECT_TRUE(errors.isEmpty()) << errors.toStdString();
  EXPECT_EQ(int(frames.size()), probe.frames);
  EXPECT_GE(int(frames.size()), minFrames);
  EXPECT_LE(int(frames.size()), maxFrames);
}

int usableCpus() {
  cpu_set_t set;
  return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
}

}  // namespace

TEST(RunFailure, EveryThreadAndAllocationOfARunMayFail) {
  using K = TVLRunThread;
  constexpr Fails S = Fails::Start, A = Fails::Allocation;
  const Fault faults[] = {
      // At the start command: nothing is written yet.
      {K::EarlyConverter, S, 1, 3, 0, 0, "mjpeg", "the early converter cannot start"},
      {K::EarlyConverter, A, 1, 3, 0, 0, "mjpeg", "the early converter runs out of memory"},
      {K::Decoder, S, 1, 3, 0, 0, "mjpeg huffyuv libx264", "the first decoder cannot start"},
      {K::Compressor, S, 1, 3, 0, 0, "mjpeg", "the compressor's thread cannot start"},
      {K::Converter, S, 1, 3, 0, 0, "utvideo", "the converter's thread cannot start"},
      // During the run. Frames that the read-back could not check are never kept.
      {K::Decoder, S, 2, 12, 0, 0, "mjpeg huffyuv utvideo", "a decoder added later cannot start",
       true},
      {K::Decoder, S, 2, 17, 0, 0, "libx264", "a decoder added later cannot start", true},
      {K::Decoder, A, 2, 4, 0, 0, "mjpeg huffyuv libx264", "a decoder runs out of memory"},
      {K::Compressor, A, 1, 3, 0, 0, "mjpeg huffyuv", "the compressor at the first frame"},
      {K::Compressor, A, 3, 4, 2, 2, "huffyuv libx264", "the compressor at the third frame"},
      {K::Converter, A, 1, 3, 0, 0, "mjpeg", "the converter at the first frame"},
      {K::Converter, A, 3, 4, 2, 2, "utvideo", "the converter at the third frame"},
      {K::LoadAhead, S, 1, 3, 0, 0, "Uncompressed mjpeg",
       "no picture loads before the first frame"},
      {K::LoadAhead, S, 3, 4, 1, 1, "Uncompressed huffyuv", "the fourth picture cannot load"},
      // Either of the two pictures that load ahead of the second frame.
      {K::LoadAhead, A, 1, 4, 1, 2, "Uncompressed mjpeg", "loading ahead runs out of memory"},
  };
  for (const Fault& f : faults) {
    for (const QString& codec : QString::fromUtf8(f.codecs).split(QLatin1Char(' '))) {
      SCOPED_TRACE(std::string(f.what) + ", " + codec.toStdString());
      if (codec != QLatin1String("Uncompressed") && !FindCompressor(codec)) {
        ADD_FAILURE() << "not installed";
        continue;
      }
      // A decoder is added only where the machine has a core for it.
      if (f.addDecoders && usableCpus() < 2) continue;
      QTemporaryDir dir;
      ASSERT_TRUE(dir.isValid());
      const QStringList names = writeSeries(dir.path(), f.pictures, 64, 48);
      QStringList shown;
      {
        const FaultScope scope(f);
        shown = RunThroughTheWindow(dir.filePath(names.front()), codec);
        EXPECT_TRUE(TVLRunThreads::Fired()) << "the fault never came";
      }
      EXPECT_EQ(shown.join(" | ").toStdString(), avitool::RunFailedText("EN").toStdString());
      expectLeft(dir.path(), names, f.minFrames, f.maxFrames);
    }
  }
}

namespace {

// While it lives, the process acts as nobody, who may start only `more` threads beyond
// those the process has (fewer if nobody runs other processes too).
class ThreadLimit {
 public:
  explicit ThreadLimit(int more) {
    ok_ = user_.ok() && ::getrlimit(RLIMIT_NPROC, &old_) == 0;
    struct rlimit limit = old_;
    limit.rlim_cur = rlim_t(threads() + more);
    ok_ = ok_ && limit.rlim_cur <= old_.rlim_max && ::setrlimit(RLIMIT_NPROC, &limit) == 0;
  }
  ~ThreadLimit() {
    if (ok_) ::setrlimit(RLIMIT_NPROC, &old_);
  }
  bool ok() const { return ok_; }

  static int threads() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
      if (line.startsWith("Threads:")) return line.mid(8).trimmed().toInt();
    return 0;
  }

 private:
  OtherUser user_;
  struct rlimit old_ {};
  bool ok_ = false;
};

}  // namespace

// The same under the system's own limit on a user's threads, from no thread more up to as
// many as a whole run takes: whatever cannot start, in our code or in the libraries', the
// run ends with a message and leaves no file, or one that decodes to the frames before.
TEST(RunFailure, RunsUnderARealThreadLimitEndCleanly) {
  if (!OtherUser::IsNobody()) GTEST_SKIP() << "needs root, to act as a user of its own";
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QStringList names = writeSeries(dir.path(), 6, 160, 120);
  ASSERT_EQ(::chown(QFile::encodeName(dir.path()).constData(), OtherUser::Uid(), OtherUser::Gid()),
            0);
  // mjpeg takes these frames: whatever the limit refuses it, FFmpeg's threads in the trial
  // included, is a file that couldn't be created, never a compressor that isn't compatible.
  const QString failure = avitool::RunFailedText("EN");
  bool whole = false;
  for (int more = 0; more <= 128 && !whole; ++more) {
    SCOPED_TRACE("threads more: " + std::to_string(more));
    QStringList shown;
    {
      const ThreadLimit limit(more);
      ASSERT_TRUE(limit.ok());
      shown = RunThroughTheWindow(dir.filePath(names.front()), QStringLiteral("mjpeg"));
    }
    whole = shown.isEmpty();
    if (whole) {
      expectLeft(dir.path(), names, 6, 6);
    } else {
      EXPECT_EQ(shown.size(), 1) << shown.join(" | ").toStdString();
      EXPECT_EQ(shown.front(), failure);
      const bool video = QFile::exists(dir.filePath(QStringLiteral("frame.avi")));
      expectLeft(dir.path(), names, video ? 1 : 0, video ? 5 : 0);
    }
    QFile::remove(dir.filePath(QStringLiteral("frame.avi")));
  }
  EXPECT_TRUE(whole) << "no run came through";
}
