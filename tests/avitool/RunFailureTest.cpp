// Whole runs in which a thread cannot start or an allocation fails on one of the run's
// threads, as at the process's thread limit or out of memory: each ends with the run's
// message, no crash and no hang, and leaves no file but a video that decodes to every
// frame it holds (at least one), nothing hidden beside it either.
#include "AviTestSupport.h"
#include "Codecform.h"
#include "Dialogs.h"
#include "ImageFiles.h"
#include "JobThread.h"
#include "ReadBack.h"
#include "VideoCompression.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sched.h>
#include <string>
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
  bool slowDecoders = false;  // so that the run adds decoders as it goes
};

// Clears the faults, and the decoders' pace, whatever the test's outcome.
struct FaultScope {
  FaultScope(const Fault& f) {
    TVLRunThreads::Clear();
    if (f.fails == Fails::Start)
      TVLRunThreads::FailStart(f.kind, f.n);
    else
      TVLRunThreads::FailAllocation(f.kind, f.n);
    if (f.slowDecoders) TVLReadBack::DecodeDelayMs = 30;
  }
  ~FaultScope() {
    TVLRunThreads::Clear();
    TVLReadBack::DecodeDelayMs = 0;
  }
};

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
      if (f.slowDecoders && usableCpus() < 2) continue;
      QTemporaryDir dir;
      ASSERT_TRUE(dir.isValid());
      QStringList names;
      for (int i = 0; i < f.pictures; ++i) {
        names << QStringLiteral("frame%1.bmp").arg(i + 1, 4, 10, QLatin1Char('0'));
        ASSERT_TRUE(platform::SaveBmp24(SmoothPicture(64, 48, i), dir.filePath(names.last())));
      }
      platform::DialogScript::Clear();
      {
        const FaultScope scope(f);
        TfmCodec fm;
        fm.picturePath = dir.filePath(names.front());
        fm.language = QStringLiteral("EN");
        if (codec == QLatin1String("Uncompressed"))
          fm.cbCodec->setCurrentIndex(fm.cbCodec->findText(codec));
        else
          fm.cbCodec->setEditText(codec);
        fm.cbCodecSelect();
        fm.bsStartClick();
        EXPECT_TRUE(TVLRunThreads::Fired()) << "the fault never came";
        EXPECT_FALSE(fm.Running());
      }
      QStringList shown;
      for (const auto& s : platform::DialogScript::Shown())
        if (s.type == platform::ShownDialog::Message) shown << s.message.text;
      EXPECT_EQ(shown.join(" | ").toStdString(), avitool::RunFailedText("EN").toStdString());

      QStringList left = names;
      if (f.maxFrames > 0) left << QStringLiteral("frame.avi");
      left.sort();
      EXPECT_EQ(QDir(dir.path())
                    .entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name)
                    .join(' ')
                    .toStdString(),
                left.join(' ').toStdString());
      if (f.maxFrames > 0) {
        const QString video = dir.filePath(QStringLiteral("frame.avi"));
        const ProbeResult probe = Probe(video);
        EXPECT_TRUE(probe.ok) << probe.stderrText.toStdString();
        QString errors;
        const std::vector<QImage> frames = DecodeWithFfmpeg(video, &errors);
        EXPECT_TRUE(errors.isEmpty()) << errors.toStdString();
        EXPECT_EQ(int(frames.size()), probe.frames);
        EXPECT_GE(int(frames.size()), f.minFrames);
        EXPECT_LE(int(frames.size()), f.maxFrames);
      }
    }
  }
}
