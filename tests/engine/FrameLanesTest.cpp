// Zoom-video frames with the scan's samples in AVX2 lanes and iterated ahead on worker
// threads: the same cells and the same host calls (pixel rows, status texts, pumps) as
// the scan alone with SSE2 lanes, also when pumps change the depth, the sizes, the
// buffer or stop the run.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "Ahead.h"
#include "Iteration.h"
#include "RecordingHost.h"

namespace {

class FrameTraceHost : public RecordingHost {
 public:
  void SetStatusText(const std::string& t) override {
    Log("status " + t);
    RecordingHost::SetStatusText(t);
  }
  void SetPixels(int y, const int32_t* columns, const uint32_t* colors, int count) override {
    std::string line = "row " + std::to_string(y);
    for (int i = 0; i < count; ++i)
      line += " " + std::to_string(columns[i]) + ":" + std::to_string(colors[i]);
    Log(line);
    RecordingHost::SetPixels(y, columns, colors, count);
  }
  void ProcessMessages() override {
    Log("pump");
    RecordingHost::ProcessMessages();
  }
  void Log(std::string line) { trace.push_back(std::move(line)); }
  std::vector<std::string> trace;
};

struct FrameScenario {
  const char* name;
  int width, height, samples;
  long double x0, x1, y0, y1;
  int depth, fine;
  bool keyframe;  // else a normal frame after a keyframe
  // Runs at every pump of the traced frame (n: 1 first); may change the settings.
  std::function<void(int n, std::vector<uint32_t>& buffer)> onPump;
};

std::vector<FrameScenario> Scenarios() {
  const long double dx = 1e-4L / 2, dy = 0.75e-4L / 2;
  return {
      {"start view keyframe", 40, 30, 1, -2.4L, 1.6L, -1.5L, 1.5L, 300, 1, true, nullptr},
      {"start view normal frame", 40, 30, 2, -2.4L, 1.6L, -1.5L, 1.5L, 300, 1, false, nullptr},
      {"deep view keyframe", 32, 24, 1, -0.7436L - dx, -0.7436L + dx, 0.1318L - dy, 0.1318L + dy,
       5000, 1, true, nullptr},
      {"deep view normal frame", 32, 24, 1, -0.7436L - dx, -0.7436L + dx, 0.1318L - dy,
       0.1318L + dy, 5000, 1, false, nullptr},
      {"fine steps", 40, 30, 1, -0.76L, -0.72L, 0.115L, 0.145L, 400, 3, true, nullptr},
      {"depth lowered by a pump", 40, 30, 1, -0.76L, -0.72L, 0.115L, 0.145L, 400, 1, true,
       [](int n, std::vector<uint32_t>&) {
         if (n == 4) Forge.SetIterLimit(120);
       }},
      {"sizes changed by a pump", 40, 30, 1, -0.76L, -0.72L, 0.115L, 0.145L, 400, 1, false,
       [](int n, std::vector<uint32_t>&) {
         if (n == 5) {
           Supersampling = 3;
           Forge.SetPictureWidth(70);
           Forge.SetPictureHeight(50);
         }
       }},
      {"buffer replaced by a pump", 40, 30, 1, -0.76L, -0.72L, 0.115L, 0.145L, 400, 1, true,
       [](int n, std::vector<uint32_t>& buffer) {
         if (n == 6) {
           buffer.clear();
           ZoomBuffer = nullptr;
         }
       }},
      {"cancelled in a pump", 40, 30, 1, -0.76L, -0.72L, 0.115L, 0.145L, 400, 1, true,
       [](int n, std::vector<uint32_t>&) {
         if (n == 7) Computing = false;
       }},
  };
}

struct Outcome {
  std::vector<std::string> trace;
  std::vector<uint32_t> cells;
};

class FrameLanesTest : public EngineTest {
 protected:
  void TearDown() override {
    ZoomBuffer = nullptr;
    ahead::ResetOptions();
    EngineTest::TearDown();
  }

  Outcome Run(const FrameScenario& s, int workers, bool avx2) {
    ahead::SetOptions(workers, avx2, 0);  // workers from the first visit on
    FrameTraceHost h;
    h.fineSteps = s.fine;
    SetForgeHost(&h);
    SetEngineClocks(nullptr, SteppingMilliClock);  // every throttle check pumps
    View(s.width, s.height, -2.4L, 1.6L, -1.5L, 1.5L, s.depth);
    Supersampling = s.samples;
    VideoXMin = s.x0;
    VideoXMax = s.x1;
    VideoYMin = s.y0;
    VideoYMax = s.y1;
    FrameCount = 5;
    std::vector<uint32_t> buffer(size_t(4) * s.width * s.height * s.samples * s.samples, 0);
    ZoomBuffer = buffer.data();
    Computing = true;
    h.fullFrame = true;
    FrameNumber = 3;
    if (!s.keyframe) {
      Forge.ComputeFrame();
      h.zoomPercent = 100;
      FrameNumber = 2;
      h.trace.clear();
    }
    const int pumpsBefore = h.pumps;
    h.onPump = [&](int n) {
      if (s.onPump) s.onPump(n - pumpsBefore, buffer);
    };
    Forge.ComputeFrame();
    SetForgeHost(&host);
    ZoomBuffer = nullptr;
    return Outcome{std::move(h.trace), std::move(buffer)};
  }
};

void ExpectSame(const Outcome& expected, const Outcome& got) {
  EXPECT_TRUE(got.cells == expected.cells) << "buffers differ";
  EXPECT_EQ(got.trace.size(), expected.trace.size());
  for (size_t i = 0; i < std::min(got.trace.size(), expected.trace.size()); ++i)
    if (got.trace[i] != expected.trace[i]) {
      ADD_FAILURE() << "host call " << i << ": " << got.trace[i] << ", expected "
                    << expected.trace[i];
      break;
    }
}

TEST_F(FrameLanesTest, EveryLaneAndWorkerCountGivesTheSameCellsAndHostCalls) {
  struct Config {
    int workers;
    bool avx2;
  };
  std::vector<Config> configs = {{1, false}, {2, false}, {8, false}};
  const bool avx2 = ahead::ProcessorHasAvx2();
  if (avx2) configs.insert(configs.end(), {{0, true}, {1, true}, {2, true}, {8, true}});
  uint64_t fromWorkers = 0, fromLanes = 0;
  for (const FrameScenario& s : Scenarios()) {
    SCOPED_TRACE(s.name);
    const Outcome alone = Run(s, 0, false);
    ASSERT_GT(alone.trace.size(), 5u);
    for (const Config& c : configs) {
      SCOPED_TRACE("workers " + std::to_string(c.workers) + (c.avx2 ? ", AVX2" : ", no AVX2"));
      const UseCount used;
      ExpectSame(alone, Run(s, c.workers, c.avx2));
      fromWorkers += used.fromWorkers;
      fromLanes += used.fromLanes;
    }
  }
  // The lanes and the workers really did the scan's work, not the GUI thread alone.
  EXPECT_GT(fromWorkers, 1000u);
  if (avx2) {
    EXPECT_GT(fromLanes, 1000u);
  }
}

TEST_F(FrameLanesTest, SameFrameTwiceInARowWithWorkersIsRepeatable) {
  // Workers of the first frame that are still finishing must not leak into the second.
  const FrameScenario s = Scenarios()[2];
  const Outcome first = Run(s, 8, true);
  ExpectSame(first, Run(s, 8, true));
  ExpectSame(first, Run(s, 0, false));
}

// The group kernel against the scalar step, for every group size from none to full, at
// the edges of the limit and the bound.
template <typename T>
void GroupMatchesTheScalarStep() {
  if (!ahead::ProcessorHasAvx2()) GTEST_SKIP() << "no AVX2 on this processor";
  constexpr int kMax = ahead::kGroupLanes<T>;
  std::vector<T> cr;
  for (int i = 0; i < kMax; ++i) cr.push_back(T(-2.1) + T(i) * T(2.8) / T(kMax));
  cr[3] = T(1e30);  // overflows to infinity
  cr[5] = T(-0.0);
  struct Case {
    T ci;
    float bound;
    uint32_t limit;
  } cases[] = {{T(0), 4.0f, 1},           {T(0.1318), 4.0f, 2},  {T(0.6), 4.0f, 50},
               {T(0.1318), 200.0f, 1000}, {T(-0.3), 1e38f, 300}, {T(0.01), 2.0f, 5001}};
  for (const Case& c : cases)
    for (int count = 0; count <= kMax; ++count) {
      SCOPED_TRACE(std::to_string(c.limit) + " / " + std::to_string(count));
      std::vector<uint32_t> n(kMax, 777);
      std::vector<T> m(kMax, T(-1));
      ASSERT_TRUE(
          ahead::IterateGroup(cr.data(), count, c.ci, c.bound, c.limit, n.data(), m.data()));
      for (int i = 0; i < kMax; ++i) {
        if (i >= count) {
          EXPECT_EQ(n[i], 777u);  // lanes past the count are not written
          continue;
        }
        T expectM;
        const uint32_t expectN = forge_iteration::IterateStandard<T>(
            forge_iteration::Start<T>{0, 0, 0, 0, cr[i], c.ci}, c.bound, c.limit, expectM);
        EXPECT_EQ(n[i], expectN) << i;
        EXPECT_TRUE(m[i] == expectM || (m[i] != m[i] && expectM != expectM)) << i;
      }
    }
  // A limit the lanes cannot count to, or more samples than lanes: nothing done.
  uint32_t n[kMax + 1];
  T m[kMax + 1];
  EXPECT_FALSE(ahead::IterateGroup(cr.data(), 4, T(0), 4.0f, 0, n, m));
  cr.push_back(T(0));
  EXPECT_FALSE(ahead::IterateGroup(cr.data(), kMax + 1, T(0), 4.0f, 10, n, m));
}

TEST(FrameGroupLanes, FloatGroupMatchesTheScalarStep) { GroupMatchesTheScalarStep<float>(); }
TEST(FrameGroupLanes, DoubleGroupMatchesTheScalarStep) { GroupMatchesTheScalarStep<double>(); }

}  // namespace
