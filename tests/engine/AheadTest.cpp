// Work ahead in wide lanes and on worker threads changes nothing a user can see:
// the same cells, and the same host calls in the same order, as the scan with two SSE2
// lanes and no workers, on scenarios with pumps at every throttle check, cancels,
// nested computations, and size, depth, palette and buffer changes from the pump.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "Ahead.h"
#include "Iteration.h"
#include "RecordingHost.h"

namespace {

// Every host call as a line of text, pixels included.
class TraceHost : public RecordingHost {
 public:
  // Each override logs one line. FillCanvas and ProcessMessages also forward to RecordingHost, so
  // its own handling still happens; SetPixel and SetCommandState only log.
  void SetStatusText(const std::string& t) override { Log("status " + t); }
  void SetTitle(const std::string& t) override { Log("title " + t); }
  void FillCanvas(uint32_t color, int w, int h) override {
    Log("fill " + std::to_string(color) + " " + std::to_string(w) + "x" + std::to_string(h));
    RecordingHost::FillCanvas(color, w, h);
  }
  void SetPixel(int x, int y, uint32_t color) override {
    Log("pixel " + std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(color));
  }
  void SetCommandState(ForgeCommand c, bool enabled, const char* image) override {
    Log("command " + std::to_string(int(c)) + (enabled ? " on " : " off ") + (image ? image : ""));
  }
  // Returns coreColor, which a scenario's pump may change partway through a run.
  uint32_t CoreColor() override {
    Log("core");
    return coreColor;
  }
  // The "pump" line is logged before forwarding, so it comes ahead of anything the pump's action
  // does.
  void ProcessMessages() override {
    Log("pump");
    RecordingHost::ProcessMessages();
  }
  void Log(std::string line) { trace.push_back(std::move(line)); }
  std::vector<std::string> trace;
};

// Everything two runs must agree on: each host call in order, the whole value buffer when the run
// ends, and MinIterations as the run leaves it.
struct Outcome {
  std::vector<std::string> trace;
  std::vector<uint32_t> cells;
  int32_t minIterations;
};

int64_t FixedWallClock() { return 5000; }
// Resetting the record on every call means time never moves on, so the throttle check never lets a
// pump through.
void StillMilliClock(ClockRecord& r) { r = ClockRecord{}; }  // never 50 ms later

// The second colour table a pump may switch to.
std::vector<uint32_t> otherTable(23, 0x00A0B0C0u);

// One picture to compute, together with what happens at the pumps while it is computed.
struct Scenario {
  const char* name;
  int width, height;
  long double x0, x1, y0, y1;
  int depth, exponent, fine, samples;
  bool julia;
  bool everyCheckPumps;  // else the clock never lets a pump through
  bool commonPath;       // standard formula, one sample, Mandelbrot: the path worked ahead
  // What the pump does at its n-th call (1 first), or nothing.
  std::function<void(int, RecordingHost&)> onPump;
};

// These are the centre of the "seahorse double F50" region, which spans 2e-6 across 96 pixels.
const long double kSeaX = -0.743643887037151L, kSeaY = 0.131825904205330L;

// Runs a whole computation of its own from inside the pump, on the same Forge and globals as the
// one it interrupts. The region is -1.9..1.1 by -1.2..1.2 with an iteration limit of 201.
void NestedPicture(int width, int height, int exponent) {
  Exponent = exponent;
  Forge.SetPictureWidth(width);
  Forge.SetPictureHeight(height);
  Forge.SetXMin(-1.9L);
  Forge.SetXMax(1.1L);
  Forge.SetYMin(-1.2L);
  Forge.SetYMax(1.2L);
  Forge.SetIterLimit(201);
  Forge.ComputePicture();
}

// The process id in the name keeps test processes that run at the same time from sharing the file.
std::string ShortValueFile() {
  const std::string file =
      ::testing::TempDir() + "/engine_ahead_" + std::to_string(getpid()) + ".dat";
  std::FILE* f = std::fopen(file.c_str(), "wb");
  std::fputs("0\r0\r0\r7\r0", f);
  std::fclose(f);
  return file;
}

std::vector<Scenario> Scenarios() {
  auto at = [](int when, std::function<void(RecordingHost&)> what) {
    return [when, what](int n, RecordingHost& h) {
      if (n == when) what(h);
    };
  };
  // clang-format off
  return {
      {"default picture", 640, 480, -2.4L, 1.6L, -1.5L, 1.5L, 500, 2, 1, 1, false, true, true, nullptr},
      {"default picture, no pumps", 640, 480, -2.4L, 1.6L, -1.5L, 1.5L, 500, 2, 8, 1, false, false, true, nullptr},
      {"border float F50", 200, 150, -0.748L, -0.738L, 0.1L, 0.1075L, 3000, 2, 50, 1, false, true, true, nullptr},
      {"border double", 160, 120, -0.743L, -0.743L + 1e-9L, 0.1L, 0.1L + 0.75e-9L, 3000, 2, 1, 1, false, true, true, nullptr},
      {"seahorse double F50", 96, 72, kSeaX - 1e-6L, kSeaX + 1e-6L, kSeaY - 0.75e-6L, kSeaY + 0.75e-6L, 600, 2, 50, 1, false, true, true, nullptr},
      {"80-bit", 96, 72, -0.75L - 1.5e-15L, -0.75L + 1.5e-15L, 0.01L - 1.125e-15L, 0.01L + 1.125e-15L, 1500, 2, 1, 1, false, true, true, nullptr},
      {"inside the set", 60, 40, -0.1L, 0.1L, -0.05L, 0.08L, 100, 2, 4, 1, false, true, true, nullptr},
      {"one column", 1, 40, -0.5L, -0.4L, -1.5L, 1.5L, 50, 2, 1, 1, false, true, true, nullptr},
      {"supersampled", 60, 45, -2.4L, 1.6L, -1.5L, 1.5L, 150, 2, 50, 3, false, true, false, nullptr},
      {"cubic", 64, 48, -1.6L, 1.6L, -1.2L, 1.2L, 150, 3, 1, 1, false, true, false, nullptr},
      {"julia", 64, 48, -2, 2, -1.5L, 1.5L, 200, 2, 1, 1, true, true, false, nullptr},
      {"cancel at the first pump", 200, 150, -2.4L, 1.6L, -1.5L, 1.5L, 300, 2, 1, 1, false, true, true,
       at(1, [](RecordingHost&) { Computing = false; })},
      {"cancel at the twentieth pump, double", 160, 120, -0.743L, -0.743L + 1e-9L, 0.1L, 0.1L + 0.75e-9L, 3000, 2, 1, 1, false, true, true,
       at(20, [](RecordingHost&) { Computing = false; })},
      {"smaller picture from the pump", 200, 150, -2.4L, 1.6L, -1.5L, 1.5L, 300, 2, 1, 1, false, true, true,
       at(2, [](RecordingHost&) { NestedPicture(40, 30, 2); })},
      {"larger picture from the pump", 200, 150, -2.4L, 1.6L, -1.5L, 1.5L, 300, 2, 1, 1, false, true, true,
       at(1, [](RecordingHost&) { NestedPicture(300, 220, 2); })},
      {"other formula from the pump", 200, 150, -2.4L, 1.6L, -1.5L, 1.5L, 300, 2, 1, 1, false, true, true,
       at(1, [](RecordingHost&) { NestedPicture(120, 90, 3); })},
      {"value file from the pump", 200, 150, -2.4L, 1.6L, -1.5L, 1.5L, 300, 2, 1, 1, false, true, true,
       at(1, [](RecordingHost&) {
         // The file is loaded in the middle of the computation and removed at once, so nothing is
         // left in the temporary directory.
         const std::string file = ShortValueFile();
         Forge.LoadValues(file);
         std::remove(file.c_str());
       })},
      {"size set from the pump", 200, 150, -2.4L, 1.6L, -1.5L, 1.5L, 300, 2, 1, 1, false, true, true,
       at(1, [](RecordingHost&) {
         Forge.SetPictureWidth(150);
         Forge.SetPictureHeight(260);
       })},
      {"region and depth set from the pump", 200, 150, -2.4L, 1.6L, -1.5L, 1.5L, 300, 2, 1, 1, false, true, true,
       at(3, [](RecordingHost&) {
         Forge.SetXMin(-1.0L);
         Forge.SetIterLimit(120);
       })},
      {"palette and fine steps from the pump", 200, 150, -0.748L, -0.738L, 0.1L, 0.1075L, 1000, 2, 1, 1, false, true, true,
       at(2, [](RecordingHost& h) {
         // otherTable is a global, so the engine's pointer to it stays valid after the pump
         // returns and for the rest of the run.
         ColorTable = otherTable.data();
         TableSize = int16_t(otherTable.size());
         ColorOffset = 4;
         h.fineSteps = 20;
         h.coreColor = 0x445566;
       })},
      {"supersampling from the pump", 200, 150, -2.4L, 1.6L, -1.5L, 1.5L, 300, 2, 1, 1, false, true, true,
       at(2, [](RecordingHost&) { Supersampling = 2; })},
  };
  // clang-format on
}

// The ahead options are reset before the base teardown, so the next test starts from the defaults
// whatever worker count or lanes this one set.
class AheadTest : public EngineTest {
 protected:
  void TearDown() override {
    ahead::ResetOptions();
    EngineTest::TearDown();
  }

  // Each global the engine reads is set afresh, so a run owes nothing to the run before it; Run(s,
  // 0, false) is the baseline every other configuration is held to.
  Outcome Run(const Scenario& s, int workers, bool avx2) {
    ahead::SetOptions(workers, avx2, 0);  // workers from the first visit on
    TraceHost h;
    SetForgeHost(&h);
    SetEngineClocks(FixedWallClock, s.everyCheckPumps ? SteppingMilliClock : StillMilliClock);
    ColorTable = table.data();
    TableSize = int16_t(table.size());
    ColorOffset = 1;
    MinIterations = 10;
    Exponent = s.exponent;
    InvertImaginary = false;
    Supersampling = s.samples;
    h.fineSteps = s.fine;
    Forge.SetJuliaMode(s.julia);
    Forge.SetJuliaRe(-0.8L);
    Forge.SetJuliaIm(0.156L);
    View(s.width, s.height, s.x0, s.x1, s.y0, s.y1, s.depth);
    // This captures s and h by reference, which holds because ComputePicture returns before Run
    // does.
    h.onPump = [&](int n) {
      if (s.onPump) s.onPump(n, h);
    };
    Forge.ComputePicture();
    // The fixture's host is put back before h goes out of scope, and Values is copied before the
    // next run overwrites it.
    SetForgeHost(&host);
    Outcome o{std::move(h.trace),
              std::vector<uint32_t>(Forge.Values, Forge.Values + Forge.ValueCount), MinIterations};
    return o;
  }
};

// Besides comparing the sizes, only the first differing host call is reported; when one trace is a
// prefix of the other, only the size check fails.
void ExpectSame(const Outcome& expected, const Outcome& got) {
  EXPECT_EQ(got.minIterations, expected.minIterations);
  EXPECT_TRUE(got.cells == expected.cells) << "value buffers differ";
  const size_t n = std::min(expected.trace.size(), got.trace.size());
  size_t first = 0;
  while (first < n && expected.trace[first] == got.trace[first]) ++first;
  EXPECT_EQ(got.trace.size(), expected.trace.size());
  if (first < n) {
    ADD_FAILURE() << "host call " << first << ": " << got.trace[first] << ", expected "
                  << expected.trace[first];
  }
}

// The baseline (0 workers, no AVX2) is not in the list. AVX2 configurations, 0 workers included,
// are added only where the processor has AVX2.
TEST_F(AheadTest, EveryLaneAndWorkerCountGivesTheSameCellsAndHostCalls) {
  struct Config {
    int workers;
    bool avx2;
  };
  std::vector<Config> configs = {{1, false}, {2, false}, {8, false}};
  if (ahead::ProcessorHasAvx2())
    configs.insert(configs.end(), {{0, true}, {1, true}, {2, true}, {8, true}});
  uint64_t fromWorkers = 0, fromLanes = 0;
  for (const Scenario& s : Scenarios()) {
    SCOPED_TRACE(s.name);
    const Outcome today = Run(s, 0, false);
    // A trace this short would mean the host calls were not recorded, and the comparisons would
    // then prove nothing.
    ASSERT_GT(today.trace.size(), 10u);
    for (const Config& c : configs) {
      SCOPED_TRACE("workers " + std::to_string(c.workers) + (c.avx2 ? ", AVX2" : ", no AVX2"));
      // UseCount tallies the results taken from workers and from wide lanes while it lives, which
      // here is one run.
      const UseCount used;
      ExpectSame(today, Run(s, c.workers, c.avx2));
      fromWorkers += used.fromWorkers;
      // Only scenarios on the common path must draw on the workers; the others may compute
      // everything on the calling thread.
      if (c.workers > 0 && s.commonPath) {
        EXPECT_GT(used.fromWorkers, 0u);
      }
      fromLanes += used.fromLanes;
    }
  }
  // The work ahead was really done and used, not skipped.
  EXPECT_GT(fromWorkers, 10000u);
  if (ahead::ProcessorHasAvx2()) {
    EXPECT_GT(fromLanes, 10000u);
  }
}

TEST_F(AheadTest, SameScanTwiceInARowWithWorkersIsRepeatable) {
  // Workers of the first run that are still finishing must not leak into the second.
  const Scenario s = Scenarios()[2];
  const Outcome first = Run(s, 8, true);
  ExpectSame(first, Run(s, 8, true));
  ExpectSame(first, Run(s, 0, false));
}

// The lanes against the scalar step, sample by sample, at the edges of the count and
// bound: limits 0 and 1, counts that reach the limit, points that overflow to infinity, the
// stop flag.
template <typename T>
void CheckAgainstScalar(bool avx2, const std::vector<T>& cr, T ci, float bound, uint32_t limit) {
  // IterateTask fills a count and a final value for each sample, with no stop flag. Each sample is
  // then rerun by IterateStandard from a zero start with c = (cr[i], ci). The final values match
  // when they are equal or both NaN (m != m holds only for NaN). The first four mismatches are
  // reported, and all of them are counted.
  std::vector<uint32_t> n(cr.size());
  std::vector<T> m(cr.size());
  ASSERT_TRUE(ahead::IterateTask(avx2, cr.data(), int32_t(cr.size()), ci, bound, limit, n.data(),
                                 m.data(), nullptr));
  int mismatches = 0;
  for (size_t i = 0; i < cr.size(); ++i) {
    T expectM;
    const uint32_t expectN = forge_iteration::IterateStandard<T>(
        forge_iteration::Start<T>{0, 0, 0, 0, cr[i], ci}, bound, limit, expectM);
    const bool same = n[i] == expectN && (m[i] == expectM || (m[i] != m[i] && expectM != expectM));
    if (!same && ++mismatches < 5)
      ADD_FAILURE() << "sample " << i << " (" << double(cr[i]) << ", " << double(ci)
                    << "): " << n[i] << " " << double(m[i]) << ", scalar " << expectN << " "
                    << double(expectM);
  }
  EXPECT_EQ(mismatches, 0);
}

template <typename T>
void LanesMatchTheScalarStep() {
  // The fixed seed keeps the samples the same from run to run: 206 real parts and 12 imaginary
  // rows for each case.
  std::mt19937 random(12);
  std::uniform_real_distribution<double> x(-2.2, 0.8), y(-1.3, 1.3);
  std::vector<T> cr;
  for (int i = 0; i < 200; ++i) cr.push_back(T(x(random)));
  // Points near the border, one that overflows, zero and a negative zero.
  for (T v : {T(-0.75), T(-0.7436438870371), T(0.25), T(1e30), T(0), T(-0.0)}) cr.push_back(v);
  std::vector<T> rows = {T(0.1318259042053), T(0.1318259042053e30), T(0), T(-0.0)};
  for (int i = 0; i < 8; ++i) rows.push_back(T(y(random)));
  struct Case {
    float bound;
    uint32_t limit;
  } cases[] = {{4.0f, 0},      {4.0f, 1},    {4.0f, 2},   {4.0f, 50},
               {200.0f, 1000}, {1e38f, 300}, {2.0f, 5001}};
  std::vector<bool> lanes = {false};
  if (ahead::ProcessorHasAvx2()) lanes.push_back(true);
  for (bool avx2 : lanes)
    for (const Case& c : cases)
      for (T ci : rows) {
        SCOPED_TRACE(std::to_string(c.bound) + " " + std::to_string(c.limit) + " " +
                     std::to_string(double(ci)));
        CheckAgainstScalar<T>(avx2, cr, ci, c.bound, c.limit);
        // Fewer samples than lanes, and none.
        CheckAgainstScalar<T>(avx2, std::vector<T>(cr.begin(), cr.begin() + 3), ci, c.bound,
                              c.limit);
        CheckAgainstScalar<T>(avx2, {}, ci, c.bound, c.limit);
      }
}

TEST(AheadLanes, FloatLanesMatchTheScalarStep) { LanesMatchTheScalarStep<float>(); }
TEST(AheadLanes, DoubleLanesMatchTheScalarStep) { LanesMatchTheScalarStep<double>(); }
TEST(AheadLanes, ExtendedMatchesTheScalarStep) { LanesMatchTheScalarStep<long double>(); }

// A result made for one input stands for another only when the values are the same: a
// long double's padding bytes (whatever the memory held) must not make equal inputs
// differ, and a zero's sign must.
TEST(AheadSameBits, ComparesValuesAndTheSignOfZeroNotPadding) {
  // A long double object larger than its 10 value bytes has padding that the copies below leave
  // different.
  static_assert(sizeof(long double) > 10, "an 80-bit value in a padded object");
  const long double v = 0.1318259042053L;
  long double a, b;
  std::memset(&a, 0x00, sizeof a);
  std::memset(&b, 0xA5, sizeof b);
  // Only the 10 value bytes are copied in; the rest keeps 0x00 in a and 0xA5 in b, which the
  // memcmp then confirms.
  std::memcpy(&a, &v, 10);
  std::memcpy(&b, &v, 10);
  ASSERT_NE(std::memcmp(&a, &b, sizeof a), 0);
  EXPECT_TRUE(ahead::SameBits(a, b));
  // One step up toward 1.0 is the smallest change in value, and it must count as a different
  // value.
  EXPECT_FALSE(ahead::SameBits(a, std::nextafter(a, 1.0L)));
  // +0 and -0 compare equal with ==, yet SameBits must keep them apart.
  EXPECT_FALSE(ahead::SameBits(0.0L, -0.0L));
  EXPECT_FALSE(ahead::SameBits(0.0, -0.0));
  EXPECT_FALSE(ahead::SameBits(-0.0f, 0.0f));
  EXPECT_TRUE(ahead::SameBits(-0.0, -0.0));
  EXPECT_TRUE(ahead::SameBits(100.0f, 100.0f));
}

TEST(AheadLanes, StopFlagEndsEvenTheDeepestSamples) {
  // Points inside the set at the greatest depth would take seconds each.
  const int stop = 1;
  for (bool avx2 : {false, true}) {
    std::vector<float> f(16, -0.1f);
    std::vector<uint32_t> n(16);
    std::vector<float> m(16);
    EXPECT_FALSE(
        ahead::IterateTask(avx2, f.data(), 16, -0.1f, 4.0f, 85000001u, n.data(), m.data(), &stop));
    std::vector<double> d(16, -0.1);
    std::vector<double> md(16);
    EXPECT_FALSE(
        ahead::IterateTask(avx2, d.data(), 16, -0.1, 4.0f, 85000001u, n.data(), md.data(), &stop));
    std::vector<long double> e(4, -0.1L), me(4);
    EXPECT_FALSE(
        ahead::IterateTask(avx2, e.data(), 4, -0.1L, 4.0f, 85000001u, n.data(), me.data(), &stop));
  }
}

}  // namespace
