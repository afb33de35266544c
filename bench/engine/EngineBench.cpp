// Iteration speed of the engine's picture computation against a minimal standalone
// loop of the same iteration and number type, measured side by side in one run.
//
//   engine_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
//
// engine_Mit/s and loop_Mit/s are millions of iterations per second; ratio is
// engine / loop (1.0 = the engine iterates as fast as the bare loop).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "Maker_kl.h"

namespace {

// The minimal loops, written out on their own: the standard step, and the universal
// step with p fixed at compile time (same operations in the same order as the engine).
template <typename T>
uint64_t MinimalStandard(const std::vector<T>& cr, const std::vector<T>& ci, T bound,
                         uint32_t limit) {
  uint64_t total = 0;
  for (size_t i = 0; i < cr.size(); ++i) {
    T zr = 0, zi = 0, zr2 = 0, zi2 = 0, m;
    const T a = cr[i], b = ci[i];
    uint32_t n = 0;
    do {
      zi = T(2) * zr * zi + b;
      zr = zr2 - zi2 + a;
      zr2 = zr * zr;
      zi2 = zi * zi;
      ++n;
      m = zr2 + zi2;
    } while (!(m >= bound) && n < limit);
    total += n;
  }
  return total;
}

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

}  // namespace

BENCHMARK_MAIN();
