// Iteration speed of the engine's picture computation against a minimal standalone
// loop of the same iteration and number type, measured side by side in one run.
//
//   engine_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
//
// engine_Mit/s and loop_Mit/s are millions of iterations per second; ratio is
// engine / loop (1.0 = the engine iterates as fast as the bare loop).
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include <immintrin.h>

#include "Ahead.h"
#include "Maker_kl.h"
#include "MinimalLoop.h"

namespace {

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
      cr.push_back(T(((long double)c / Forge.PictureWidth) * (Forge.XMax - Forge.XMin) + Forge.XMin));
      ci.push_back(T(((long double)r / Forge.PictureHeight) * (Forge.YMax - Forge.YMin) + Forge.YMin));
    }
}

using Clock = std::chrono::steady_clock;

template <typename T, int P>
void Compare(benchmark::State& state, const View& v) {
  Prepare(v, P);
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
  double engineSeconds = 0, loopSeconds = 0;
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
  const double total = double(iterations) * double(state.iterations());
  state.counters["engine_Mit/s"] = total / engineSeconds / 1e6;
  state.counters["loop_Mit/s"] = total / loopSeconds / 1e6;
  state.counters["ratio"] = loopSeconds / engineSeconds;
  state.counters["it/px"] = double(iterations) / double(cr.size());
}

// A plain escape-time loop in AVX2 registers (8 floats or 4 doubles, two registers
// side by side, no refilling), the yardstick for the engine's lanes and workers.
template <typename T>
struct Avx2Ops;
template <>
struct Avx2Ops<float> {
  using Vec = __m256;
  static constexpr int kLanes = 8;
  __attribute__((target("avx2"))) static Vec Load(const float* p) { return _mm256_loadu_ps(p); }
  __attribute__((target("avx2"))) static Vec Set1(float v) { return _mm256_set1_ps(v); }
  __attribute__((target("avx2"))) static Vec Add(Vec a, Vec b) { return _mm256_add_ps(a, b); }
  __attribute__((target("avx2"))) static Vec Sub(Vec a, Vec b) { return _mm256_sub_ps(a, b); }
  __attribute__((target("avx2"))) static Vec Mul(Vec a, Vec b) { return _mm256_mul_ps(a, b); }
  __attribute__((target("avx2"))) static Vec And(Vec a, Vec b) { return _mm256_and_ps(a, b); }
  __attribute__((target("avx2"))) static Vec Lt(Vec a, Vec b) { return _mm256_cmp_ps(a, b, _CMP_LT_OQ); }
  __attribute__((target("avx2"))) static Vec NotGe(Vec a, Vec b) { return _mm256_cmp_ps(a, b, _CMP_NGE_UQ); }
  __attribute__((target("avx2"))) static int Mask(Vec a) { return _mm256_movemask_ps(a); }
};
template <>
struct Avx2Ops<double> {
  using Vec = __m256d;
  static constexpr int kLanes = 4;
  __attribute__((target("avx2"))) static Vec Load(const double* p) { return _mm256_loadu_pd(p); }
  __attribute__((target("avx2"))) static Vec Set1(double v) { return _mm256_set1_pd(v); }
  __attribute__((target("avx2"))) static Vec Add(Vec a, Vec b) { return _mm256_add_pd(a, b); }
  __attribute__((target("avx2"))) static Vec Sub(Vec a, Vec b) { return _mm256_sub_pd(a, b); }
  __attribute__((target("avx2"))) static Vec Mul(Vec a, Vec b) { return _mm256_mul_pd(a, b); }
  __attribute__((target("avx2"))) static Vec And(Vec a, Vec b) { return _mm256_and_pd(a, b); }
  __attribute__((target("avx2"))) static Vec Lt(Vec a, Vec b) { return _mm256_cmp_pd(a, b, _CMP_LT_OQ); }
  __attribute__((target("avx2"))) static Vec NotGe(Vec a, Vec b) { return _mm256_cmp_pd(a, b, _CMP_NGE_UQ); }
  __attribute__((target("avx2"))) static int Mask(Vec a) { return _mm256_movemask_pd(a); }
};

// Total count of the samples [begin, end); counts run in the lanes as T (exact for
// float up to 2^24, far above the depths measured here).
template <typename T>
__attribute__((target("avx2"))) uint64_t PlainAvx2(const T* cr, const T* ci, size_t begin,
                                                   size_t end, T bound, uint32_t limit) {
  using O = Avx2Ops<T>;
  using Vec = typename O::Vec;
  constexpr int L = O::kLanes;
  uint64_t total = 0;
  alignas(32) T a[2 * L], b[2 * L], counts[2 * L];
  const Vec r = O::Set1(bound), two = O::Set1(T(2)), one = O::Set1(T(1)), lim = O::Set1(T(limit));
  for (size_t i = begin; i < end; i += 2 * L) {
    const size_t k = std::min<size_t>(2 * L, end - i);
    for (size_t j = 0; j < 2 * L; ++j) {
      a[j] = j < k ? cr[i + j] : T(0);
      b[j] = j < k ? ci[i + j] : T(0);
    }
    Vec zr[2], zi[2], zr2[2], zi2[2], n[2], on[2], car[2], cai[2];
    for (int g = 0; g < 2; ++g) {
      zr[g] = zi[g] = zr2[g] = zi2[g] = n[g] = O::Set1(T(0));
      on[g] = O::Lt(O::Set1(T(0)), one);  // all lanes
      car[g] = O::Load(a + g * L);
      cai[g] = O::Load(b + g * L);
    }
    int any;
    do {
      any = 0;
      for (int g = 0; g < 2; ++g) {
        zi[g] = O::Add(O::Mul(O::Mul(two, zr[g]), zi[g]), cai[g]);
        zr[g] = O::Add(O::Sub(zr2[g], zi2[g]), car[g]);
        zr2[g] = O::Mul(zr[g], zr[g]);
        zi2[g] = O::Mul(zi[g], zi[g]);
        n[g] = O::Add(n[g], O::And(on[g], one));
        const Vec m = O::Add(zr2[g], zi2[g]);
        on[g] = O::And(on[g], O::And(O::NotGe(m, r), O::Lt(n[g], lim)));
        any |= O::Mask(on[g]);
      }
    } while (any != 0);
    std::memcpy(counts, &n[0], sizeof(Vec));
    std::memcpy(counts + L, &n[1], sizeof(Vec));
    for (size_t j = 0; j < k; ++j) total += uint64_t(counts[j]);
  }
  return total;
}

// The plain loop on `threads` threads, blocks of samples handed out in turn.
template <typename T>
uint64_t PlainAvx2Threads(const std::vector<T>& cr, const std::vector<T>& ci, T bound,
                          uint32_t limit, int threads) {
  constexpr size_t kBlock = 2048;
  std::atomic<size_t> next{0};
  std::atomic<uint64_t> total{0};
  auto work = [&] {
    uint64_t sum = 0;
    for (size_t b; (b = next.fetch_add(kBlock)) < cr.size();)
      sum += PlainAvx2(cr.data(), ci.data(), b, std::min(cr.size(), b + kBlock), bound, limit);
    total += sum;
  };
  std::vector<std::thread> pool;
  for (int t = 1; t < threads; ++t) pool.emplace_back(work);
  work();
  for (std::thread& t : pool) t.join();
  return total;
}

double Seconds(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

// A border view: the engine as it was (two SSE2 lanes, no workers), with AVX2 lanes,
// with AVX2 lanes and 8 workers, and the plain AVX2 loop on one and on 8 threads over
// the same samples, side by side. Each engine run must give the same cells.
template <typename T>
void Border(benchmark::State& state, const View& v) {
  Prepare(v, 2);
  forge_ahead::SetOptions(0, forge_ahead::Lanes::Sse2);
  Forge.CalcPicture<T>();
  const std::vector<uint32_t> cells(Forge.Values, Forge.Values + Forge.ValueCount);
  std::vector<T> cr, ci;
  uint64_t iterations;
  ComputedPoints(cr, ci, iterations);
  const T bound = T(Bailout);
  const uint32_t limit = Forge.IterLimit;
  struct Engine {
    int workers;
    forge_ahead::Lanes lanes;
    double seconds;
  } engines[] = {{0, forge_ahead::Lanes::Sse2, 0},
                 {0, forge_ahead::Lanes::Avx2, 0},
                 {8, forge_ahead::Lanes::Avx2, 0}};
  double plain1 = 0, plain8 = 0, workerShare = 0;
  const bool avx2 = forge_ahead::ProcessorHasAvx2();
  for (auto _ : state) {
    for (Engine& e : engines) {
      forge_ahead::SetOptions(e.workers, e.lanes);
      forge_ahead::TakeUsed();
      const auto t0 = Clock::now();
      Forge.CalcPicture<T>();
      e.seconds += Seconds(t0, Clock::now());
      if (e.workers > 0) {
        const forge_ahead::Used u = forge_ahead::TakeUsed();
        workerShare += double(u.fromWorkers) / double(cr.size());
      }
      if (!std::equal(cells.begin(), cells.end(), Forge.Values))
        state.SkipWithError("the engine computed other cells");
    }
    if (!avx2) continue;
    auto t0 = Clock::now();
    const uint64_t n1 = PlainAvx2Threads(cr, ci, bound, limit, 1);
    auto t1 = Clock::now();
    const uint64_t n8 = PlainAvx2Threads(cr, ci, bound, limit, 8);
    auto t2 = Clock::now();
    if (n1 != iterations || n8 != iterations) state.SkipWithError("the plain loop counted other iterations");
    plain1 += Seconds(t0, t1);
    plain8 += Seconds(t1, t2);
  }
  forge_ahead::ResetOptions();
  const double total = double(iterations) * double(state.iterations());
  state.counters["it/px"] = double(iterations) / double(cr.size());
  state.counters["today_Mit/s"] = total / engines[0].seconds / 1e6;
  state.counters["avx2_x"] = engines[0].seconds / engines[1].seconds;
  state.counters["w8_x"] = engines[0].seconds / engines[2].seconds;
  // The share of the computed samples that came from the workers.
  state.counters["w8_share"] = workerShare / double(state.iterations());
  if (avx2) {
    state.counters["plain1_Mit/s"] = total / plain1 / 1e6;
    state.counters["plain8_Mit/s"] = total / plain8 / 1e6;
    state.counters["w8/plain8"] = plain8 / engines[2].seconds;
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
// engine as it was against the engine with the default options (AVX2 where present,
// workers for the processor's cores).
void BM_DefaultPictureFine8(benchmark::State& state) {
  QuietHost host;
  host.fine = 8;
  SetForgeHost(&host);
  Prepare(View{640, 480, -2.4L, 1.6L, -1.5L, 1.5L, 500}, 2);
  double before = 0, now = 0;
  for (auto _ : state) {
    forge_ahead::SetOptions(0, forge_ahead::Lanes::Sse2);
    auto t0 = Clock::now();
    Forge.CalcPicture<float>();
    auto t1 = Clock::now();
    const std::vector<uint32_t> cells(Forge.Values, Forge.Values + Forge.ValueCount);
    forge_ahead::ResetOptions();
    auto t2 = Clock::now();
    Forge.CalcPicture<float>();
    auto t3 = Clock::now();
    if (!std::equal(cells.begin(), cells.end(), Forge.Values))
      state.SkipWithError("the engine computed other cells");
    before += Seconds(t0, t1);
    now += Seconds(t2, t3);
  }
  SetForgeHost(nullptr);
  state.counters["today_ms"] = before * 1e3 / double(state.iterations());
  state.counters["now_ms"] = now * 1e3 / double(state.iterations());
  state.counters["time_x"] = now / before;
  state.counters["workers"] = forge_ahead::CurrentOptions().workers;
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
const View kBorderDouble{1600, 1200, -0.743L - 0.5e-9L, -0.743L + 0.5e-9L, 0.10375L - 0.375e-9L,
                         0.10375L + 0.375e-9L, 5000};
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
