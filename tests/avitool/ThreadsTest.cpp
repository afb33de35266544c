// A run's threads follow the processors the process may use: its frames are the same on two
// processors as on all of them, and FFmpeg's own thread counts follow a cgroup's CPU quota,
// which FFmpeg alone does not see.
#include "AviTestSupport.h"
#include "CgroupQuota.h"
#include "Codecform.h"
#include "Cores.h"
#include "Dialogs.h"
#include "ImageFiles.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <cstdlib>

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/cpu.h>
}

namespace {

constexpr char kInside[] = "QX_TEST_INSIDE_QUOTA";

// Threads of a compressor opened at 1920 x 1080 with FFmpeg's own count.
int CompressorThreads(const char* name) {
  const AVCodec* codec = avcodec_find_encoder_by_name(name);
  if (!codec) return -1;
  AVCodecContext* enc = avcodec_alloc_context3(codec);
  enc->width = 1920;
  enc->height = 1080;
  enc->pix_fmt = codec->pix_fmts ? codec->pix_fmts[0] : AV_PIX_FMT_YUV420P;
  enc->time_base = AVRational{1, 25};
  enc->thread_count = 0;
  const int threads = avcodec_open2(enc, codec, nullptr) >= 0 ? enc->thread_count : -1;
  avcodec_free_context(&enc);
  return threads;
}

// A run of utvideo (planar layout: the conversion goes in bands) at 1920 x 1080, with the
// process's affinity limited to `processors` (0: as it is); the decoded frames.
std::vector<QImage> RunOn(size_t processors, const std::vector<QImage>& pictures) {
  QTemporaryDir dir;
  EXPECT_TRUE(dir.isValid());
  for (size_t i = 0; i < pictures.size(); ++i)
    EXPECT_TRUE(platform::SaveBmp24(
        pictures[i], dir.path() + QStringLiteral("/f%1.bmp").arg(i + 1, 4, 10, QLatin1Char('0'))));
  cpu_set_t all, some;
  CPU_ZERO(&all);
  CPU_ZERO(&some);
  EXPECT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  for (int cpu = 0, n = 0; cpu < CPU_SETSIZE && size_t(n) < processors; ++cpu)
    if (CPU_ISSET(cpu, &all)) CPU_SET(cpu, &some), ++n;
  // The run's threads start from this one and keep its affinity.
  if (processors > 0) {
    EXPECT_EQ(sched_setaffinity(0, sizeof some, &some), 0);
  }
  const QStringList messages = avitest::RunThroughTheWindow(
      dir.path() + QStringLiteral("/f0001.bmp"), QStringLiteral("utvideo"));
  EXPECT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
  EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
  const avitest::AviContents avi = avitest::ReadAvi(dir.path() + QStringLiteral("/f.avi"));
  EXPECT_TRUE(avi.opened) << avi.error.toStdString();
  EXPECT_EQ(avi.decodeErrors, 0);
  return avi.frames;
}

TEST(VideoThreads, FramesAreTheSameOnTwoProcessorsAsOnAll) {
  if (cores::AffinityCount() < 4) GTEST_SKIP() << "needs four processors";
  std::vector<QImage> pictures;
  for (int i = 0; i < 3; ++i) pictures.push_back(avitest::SmoothPicture(1920, 1080, i));
  for (size_t processors : {size_t(0), size_t(2)}) {
    SCOPED_TRACE(processors);
    const std::vector<QImage> frames = RunOn(processors, pictures);
    ASSERT_EQ(frames.size(), pictures.size());
    for (size_t i = 0; i < frames.size(); ++i)
      EXPECT_EQ(avitest::Compare(frames[i], pictures[i]).maxAbs, 0) << "frame " << i;
  }
}

TEST(VideoThreads, CompressorsFollowACgroupQuota) {
  if (std::getenv(kInside)) {
    // The copy inside the cgroup.
    EXPECT_EQ(cores::Usable(), 2);
    EXPECT_EQ(av_cpu_count(), 2);
    // Slice threads: the processors and the caller; frame threads: the processors.
    for (const char* name : {"mpeg4", "huffyuv", "mjpeg"}) {
      SCOPED_TRACE(name);
      const int threads = CompressorThreads(name);
      EXPECT_GE(threads, 1);
      EXPECT_LE(threads, 3);
    }
    return;
  }
  if (cores::AffinityCount() < 4) GTEST_SKIP() << "needs four processors";
  std::string why;
  const std::string dir = testcgroup::MakeWithQuota(150000, 100000, why);
  if (dir.empty()) GTEST_SKIP() << why;
  const pid_t child = fork();
  if (child == 0) {
    if (!testcgroup::Join(dir)) _exit(3);
    setenv(kInside, "1", 1);
    execl("/proc/self/exe", "test_avitool", "--gtest_filter=VideoThreads.CompressorsFollow*",
          nullptr);
    _exit(4);
  }
  int status = -1;
  waitpid(child, &status, 0);
  rmdir(dir.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "3: could not join the cgroup, 4: could not start";
}

}  // namespace
