// The threads FFmpeg starts for a compressor follow a cgroup's CPU quota, which FFmpeg's
// own count does not see: a copy of this program started inside a cgroup of 1.5
// processors opens compressors at 1920 x 1080 as a run does (thread_count 0).
#include "CgroupQuota.h"
#include "Cores.h"

#include <gtest/gtest.h>
#include <cstdlib>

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
    execl("/proc/self/exe", "test_avitool", "--gtest_filter=VideoThreads.*", nullptr);
    _exit(4);
  }
  int status = -1;
  waitpid(child, &status, 0);
  rmdir(dir.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "3: could not join the cgroup, 4: could not start";
}

}  // namespace
