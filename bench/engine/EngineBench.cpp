// The engine's picture computation against minimal standalone loops over the samples
// it computed, measured side by side in one run (bench/engine/MinimalLoop.h).
//
//   engine_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
//
// BM_Standard_*, BM_Universal_*, BM_DefaultPicture: the engine with the default settings
// (all threads, AVX2 where present). engine_Mit/s and loop_Mit/s are millions of
// iterations per second; ratio = engine / the loop of one sample at a time;
// engine/refillAll (standard formula) = engine / the refilling AVX2 loop on as many
// threads. BM_Border_*: see Border. BM_DefaultPictureFine8: see there. Ratios above 1
// mean the engine is faster.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#include "Ahead.h"
#include "Maker_kl.h"
#include "MinimalLoop.h"

namespace {

// Registers of lanes side by side in the refilling loop: three gave the most iterations
// a second of one to four, in float and in double, on the machine measured.
constexpr int kRefillGroups = 3;

// The minimal universal loop, written out on its own with p fixed at compile time
// (same operations in the same order as the engine); the standard one is in MinimalLoop.h.
template <typename T, int P>
uint64_t MinimalUniversal(const std::vector<T>& cr, const std::vector<T>& ci, const T* coeff,
                          T bound, uint32_t limit) {
  uint64_t total = 0;
  T C[P + 1];
  for (int k = 0; k <= P; ++k) C[k] = coeff[k];
  for (size_t i = 0; i < cr.size(); ++i) {
    T zr = 0, zi = 0, zr2 = 0, zi2 = 0, m;
    const T a = cr[i], b = ci[i];
    T X[P + 2], Y[P + 2];
    uint32_t n = 0;
    do {
      X[1] = zr;
      Y[1] = zi;
      X[2] = zr2;
      Y[2] = zi2;
#pragma GCC unroll 32
      for (int k = 2; k < P; ++k) {
        X[k + 1] = X[k] * zr;
        Y[k + 1] = Y[k] * zi;
      }
      zi = b;
      zr = a + X[P];
#pragma GCC unroll 32
      for (int k = 1; k < P; ++k) {
        const T term = X[P - k] * Y[k] * C[k];
        if (k % 2 == 0)
          zr = zr + term;
        else
          zi = zi + term;
      }
      const T last = C[P] * Y[P];
      if (P % 2 == 0)
        zr = zr + last;
      else
        zi = zi + last;
      ++n;
      zr2 = zr * zr;
      zi2 = zi * zi;
      m = zr2 + zi2;
    } while (!(m >= bound) && n < limit);
    total += n;
  }
  return total;
}

struct View {
  int width, height;
  long double x0, x1, y0, y1;
  int depth;
};

std::vector<uint32_t> table(1000);

void Prepare(const View& v, int exponent) {
  for (size_t i = 0; i < table.size(); ++i) table[i] = uint32_t(i * 2654435761u) & 0xFFFFFF;
  ColorTable = table.data();
  TableSize = int16_t(table.size());
  ColorOffset = 1;
  Exponent = exponent;
  InvertImaginary = false;
  Supersampling = 1;
  Forge.SetJuliaMode(false);
  Forge.SetPictureWidth(v.width);
  Forge.SetPictureHeight(v.height);
  Forge.SetXMin(v.x0);
  Forge.SetXMax(v.x1);
  Forge.SetYMin(v.y0);
  Forge.SetYMax(v.y1);
  Forge.SetIterLimit(v.depth + 1);
}

// The points of the cells the engine computed, in T, in row order.
template <typename T>
void ComputedPoints(std::vector<T>& cr, std::vector<T>& ci, uint64_t& iterations) {
  cr.clear();
  ci.clear();
  iterations = 0;
  for (int r = 0; r < Forge.PictureHeight; ++r)
    for (int c = 0; c < Forge.PictureWidth; ++c) {
      const uint32_t cell = Forge.Values[size_t(r) * Forge.PictureWidth + c];
      if (cell == 0) continue;
      iterations += cell;  // fine steps 1: the cell is the count
      cr.push_back(
          T(((long double)c / Forge.PictureWidth) * (Forge.XMax - Forge.XMin) + Forge.XMin));
      ci.push_back(
          T(((long double)r / Forge.PictureHeight) * (Forge.YMax - Forge.YMin) + Forge.YMin));
    }
}

using Clock = std::chrono::steady_clock;

// The samples whose results the workers computed, while set as the listener.
struct WorkerSamples final : ahead::UseListener {
  uint64_t count = 0;
  void Used(uint64_t fromWorkers, uint64_t) override { count += fromWorkers; }
};

double Seconds(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

// The engine with the default settings against the minimal loop of one sample at a
// time and, for the standard formula, the refilling AVX2 loop on as many threads.
template <typename T, int P>
void Compare(benchmark::State& state, const View& v) {
  Prepare(v, P);
  ahead::ResetOptions();
  const int threads = ahead::CurrentOptions().workers + 1;
  const bool refill = P == 2 && ahead::ProcessorHasAvx2() &&
                      (std::is_same_v<T, float> || std::is_same_v<T, double>);
  Forge.CalcPicture<T>();
  std::vector<T> cr, ci;
  uint64_t iterations;
  ComputedPoints(cr, ci, iterations);
  T coeff[31];
  {
    int32_t c[31];
    c[0] = 1;
    for (int k = 1; k <= P; ++k) {
      c[k] = 0;
      for (int j = k; j >= 1; --j) c[j] += c[j - 1];
    }
    for (int k = 0; k <= P; ++k) coeff[k] = T((k % 4 == 2 || k % 4 == 3) ? -c[k] : c[k]);
  }
  const T bound = T(Bailout);
  const uint32_t limit = Forge.IterLimit;
  double engineSeconds = 0, loopSeconds = 0, refillSeconds = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    Forge.CalcPicture<T>();
    auto t1 = Clock::now();
    uint64_t n = (P == 2) ? MinimalStandard<T>(cr, ci, bound, limit)
                          : MinimalUniversal<T, P>(cr, ci, coeff, bound, limit);
    auto t2 = Clock::now();
    benchmark::DoNotOptimize(n);
    if (n != iterations) state.SkipWithError("the minimal loop counted other iterations");
    engineSeconds += std::chrono::duration<double>(t1 - t0).count();
    loopSeconds += std::chrono::duration<double>(t2 - t1).count();
  }
  // The refilling loop as often, after the engine's runs: started between them, its
  // threads took the engine's workers' place and slowed the engine down.
  if constexpr (std::is_same_v<T, float> || std::is_same_v<T, double>) {
    for (int64_t k = 0; refill && k < int64_t(state.iterations()); ++k) {
      const auto t0 = Clock::now();
      const uint64_t r =
          minimal::RefillAvx2Threads<T, kRefillGroups>(cr, ci, bound, limit, threads);
      refillSeconds += Seconds(t0, Clock::now());
      if (r != iterations) state.SkipWithError("the refilling loop counted other iterations");
    }
  }
  const double total = double(iterations) * double(state.iterations());
  state.counters["engine_Mit/s"] = total / engineSeconds / 1e6;
  state.counters["loop_Mit/s"] = total / loopSeconds / 1e6;
  state.counters["ratio"] = loopSeconds / engineSeconds;
  state.counters["it/px"] = double(iterations) / double(cr.size());
  state.counters["threads"] = threads;
  if (refill) state.counters["engine/refillAll"] = refillSeconds / engineSeconds;
}

// A border view, side by side in each iteration: the engine with two SSE2 lanes and no
// workers (the path for processors without AVX2), with AVX2 lanes on the GUI thread
// alone, with AVX2 lanes and 8 workers, and with the default settings (all threads,
// AVX2 where present); then the refilling AVX2 loop on one thread and on as many threads
// as the default settings use, and the idle-lanes loop on as many, over the samples the
// engine computed. Each engine run must give the same cells, each loop the same count.
template <typename T>
void Border(benchmark::State& state, const View& v) {
  Prepare(v, 2);
  ahead::SetOptions(0, false);
  Forge.CalcPicture<T>();
  const std::vector<uint32_t> cells(Forge.Values, Forge.Values + Forge.ValueCount);
  std::vector<T> cr, ci;
  uint64_t iterations;
  ComputedPoints(cr, ci, iterations);
  const T bound = T(Bailout);
  const uint32_t limit = Forge.IterLimit;
  ahead::ResetOptions();
  const ahead::Options defaults = ahead::CurrentOptions();
  const int threads = defaults.workers + 1;
  struct Engine {
    int workers;
    bool avx2;
    double seconds;
    // clang-format off
  } engines[] = {{0, false, 0},
                 {0, true, 0},
                 {8, true, 0},
                 {defaults.workers, defaults.avx2, 0}};
  // clang-format on
  double refill1 = 0, refillAll = 0, idleAll = 0, workerShare = 0;
  const bool avx2 = ahead::ProcessorHasAvx2();
  for (auto _ : state) {
    for (Engine& e : engines) {
      ahead::SetOptions(e.workers, e.avx2);
      WorkerSamples fromWorkers;
      ahead::SetUseListener(&fromWorkers);
      const auto t0 = Clock::now();
      Forge.CalcPicture<T>();
      e.seconds += Seconds(t0, Clock::now());
      ahead::SetUseListener(nullptr);
      if (&e == &engines[3]) workerShare += double(fromWorkers.count) / double(cr.size());
      if (!std::equal(cells.begin(), cells.end(), Forge.Values))
        state.SkipWithError("the engine computed other cells");
    }
    if (!avx2) continue;
    const auto t0 = Clock::now();
    const uint64_t n1 = minimal::RefillAvx2Threads<T, kRefillGroups>(cr, ci, bound, limit, 1);
    const auto t1 = Clock::now();
    const uint64_t nAll =
        minimal::RefillAvx2Threads<T, kRefillGroups>(cr, ci, bound, limit, threads);
    const auto t2 = Clock::now();
    const uint64_t nIdle = minimal::IdleLanesAvx2Threads(cr, ci, bound, limit, threads);
    const auto t3 = Clock::now();
    if (n1 != iterations || nAll != iterations || nIdle != iterations)
      state.SkipWithError("a minimal loop counted other iterations");
    refill1 += Seconds(t0, t1);
    refillAll += Seconds(t1, t2);
    idleAll += Seconds(t2, t3);
  }
  ahead::ResetOptions();
  const double total = double(iterations) * double(state.iterations());
  const double sse2 = engines[0].seconds, one = engines[1].seconds, w8 = engines[2].seconds,
               all = engines[3].seconds;
  state.counters["it/px"] = double(iterations) / double(cr.size());
  state.counters["threads"] = threads;
  state.counters["sse2_Mit/s"] = total / sse2 / 1e6;
  state.counters["one/sse2"] = sse2 / one;
  state.counters["w8/sse2"] = sse2 / w8;
  state.counters["all/sse2"] = sse2 / all;
  // The share of the computed samples that came from the workers (default settings).
  state.counters["all_share"] = workerShare / double(state.iterations());
  if (avx2) {
    state.counters["refill1_Mit/s"] = total / refill1 / 1e6;
    state.counters["refillAll_Mit/s"] = total / refillAll / 1e6;
    state.counters["one/refill1"] = refill1 / one;
    state.counters["all/refillAll"] = refillAll / all;
    state.counters["all/idleAll"] = idleAll / all;
    state.counters["w8/idleAll"] = idleAll / w8;
  }
}

// A host that draws nothing and has the given fine steps.
class QuietHost : public ForgeHost {
 public:
  void SetStatusText(const std::string&) override {}
  void SetTitle(const std::string&) override {}
  void FillCanvas(uint32_t, int, int) override {}
  void SetPixel(int, int, uint32_t) override {}
  void SetPixels(int, const int32_t*, const uint32_t*, int) override {}
  void DrawStrip(int, const uint32_t*, int, int) override {}
  void SetCommandState(ForgeCommand, bool, const char*) override {}
  int LangOffset() override { return 0; }
  std::string Text(int) override { return std::string(); }
  int FineSteps() override { return fine; }
  uint32_t CoreColor() override { return 0; }
  void MessageBox(const std::string&, const std::string&) override {}
  void ProcessMessages() override {}
  int fine = 1;
};

// The whole default picture with fine steps 8, as the program shows it at start: the
// engine with two SSE2 lanes and no workers against the engine with the default
// settings. all/sse2_time = default time / SSE2 time (at most 1: not slower).
void BM_DefaultPictureFine8(benchmark::State& state) {
  QuietHost host;
  host.fine = 8;
  SetForgeHost(&host);
  Prepare(View{640, 480, -2.4L, 1.6L, -1.5L, 1.5L, 500}, 2);
  double before = 0, now = 0;
  for (auto _ : state) {
    ahead::SetOptions(0, false);
    auto t0 = Clock::now();
    Forge.CalcPicture<float>();
    auto t1 = Clock::now();
    const std::vector<uint32_t> cells(Forge.Values, Forge.Values + Forge.ValueCount);
    ahead::ResetOptions();
    auto t2 = Clock::now();
    Forge.CalcPicture<float>();
    auto t3 = Clock::now();
    if (!std::equal(cells.begin(), cells.end(), Forge.Values))
      state.SkipWithError("the engine computed other cells");
    before += Seconds(t0, t1);
    now += Seconds(t2, t3);
  }
  SetForgeHost(nullptr);
  state.counters["sse2_ms"] = before * 1e3 / double(state.iterations());
  state.counters["all_ms"] = now * 1e3 / double(state.iterations());
  state.counters["all/sse2_time"] = now / before;
  state.counters["threads"] = ahead::CurrentOptions().workers + 1;
}

// Standard formula on the edge of the set; the universal ones over their whole set.
const View kStandardView{320, 240, -0.765L, -0.725L, 0.100L, 0.130L, 2000};
const View kCubicView{240, 180, -1.3L, 1.3L, -0.975L, 0.975L, 2000};
const View kP30View{240, 180, -1.25L, 1.25L, -0.9375L, 0.9375L, 2000};
const View kDefaultView{640, 480, -2.4L, 1.6L, -1.5L, 1.5L, 500};

void BM_Standard_float(benchmark::State& s) { Compare<float, 2>(s, kStandardView); }
void BM_Standard_double(benchmark::State& s) { Compare<double, 2>(s, kStandardView); }
void BM_Standard_80bit(benchmark::State& s) { Compare<long double, 2>(s, kStandardView); }
void BM_Universal_p3_float(benchmark::State& s) { Compare<float, 3>(s, kCubicView); }
void BM_Universal_p3_double(benchmark::State& s) { Compare<double, 3>(s, kCubicView); }
void BM_Universal_p3_80bit(benchmark::State& s) { Compare<long double, 3>(s, kCubicView); }
void BM_Universal_p30_float(benchmark::State& s) { Compare<float, 30>(s, kP30View); }
void BM_Universal_p30_double(benchmark::State& s) { Compare<double, 30>(s, kP30View); }
void BM_Universal_p30_80bit(benchmark::State& s) { Compare<long double, 30>(s, kP30View); }
// The whole default picture (640 x 480, depth 500, float as the precision test picks
// it) against its pure iteration time.
void BM_DefaultPicture(benchmark::State& s) { Compare<float, 2>(s, kDefaultView); }
// 1600 x 1200 at depth 5000 near the set's border, in float, and the same place at a
// width of 1e-9 in double.
const View kBorderFloat{1600, 1200, -0.748L, -0.738L, 0.1L, 0.1075L, 5000};
const View kBorderDouble{
    1600, 1200, -0.743L - 0.5e-9L, -0.743L + 0.5e-9L, 0.10375L - 0.375e-9L, 0.10375L + 0.375e-9L,
    5000};
// The same width from the float view's corner instead of its centre: no cell inside.
const View kBorderDoubleCorner{1600, 1200, -0.748L, -0.748L + 1e-9L, 0.1L, 0.1L + 0.75e-9L, 5000};
void BM_Border_float(benchmark::State& s) { Border<float>(s, kBorderFloat); }
void BM_Border_double(benchmark::State& s) { Border<double>(s, kBorderDouble); }
void BM_Border_double_corner(benchmark::State& s) { Border<double>(s, kBorderDoubleCorner); }

BENCHMARK(BM_Standard_float)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Standard_double)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Standard_80bit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Universal_p3_float)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Universal_p3_double)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Universal_p3_80bit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Universal_p30_float)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Universal_p30_double)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Universal_p30_80bit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DefaultPicture)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Border_float)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Border_double)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Border_double_corner)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DefaultPictureFine8)->Unit(benchmark::kMillisecond)->Iterations(40);

}  // namespace

BENCHMARK_MAIN();
