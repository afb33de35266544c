// The sharpen/blur filter on a 2560 x 1600 picture (rows that do nothing when one is
// done) against a plain loop over a pixel array, measured side by side in one run.
//
//   sharpen_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
//
// filter_Mpx/s and loop_Mpx/s are millions of pixels per second; ratio = loop time /
// filter time, where the loop is the plain restatement of the filter's arithmetic: all
// nine neighbours read from the unfiltered array, every step in the number type the
// filter is defined with (extended where it says so), the result in a second array.
// Both must give the same picture.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "SharpFilter.h"

namespace {

constexpr int kWidth = 2560, kHeight = 1600;

// A picture of smooth bands with noise, as a fractal picture with fine steps looks.
std::vector<uint32_t> Picture() {
  std::mt19937 rng(42);
  std::vector<uint32_t> p(size_t(kWidth) * kHeight);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const uint32_t band = uint32_t((x / 7 + y / 5) * 9 + rng() % 16);
      p[size_t(y) * kWidth + x] =
          (band & 0xFF) | ((band * 3 & 0xFF) << 8) | ((255 - (band & 0xFF)) << 16);
    }
  return p;
}

class SilentRows final : public SharpRows {
 public:
  explicit SilentRows(uint32_t* pixels) : pixels_(pixels) {}
  uint32_t* Row(int y) override { return pixels_ + size_t(y) * kWidth; }
  void RowDone(int) override {}

 private:
  uint32_t* pixels_;
};

// The filter's arithmetic for one channel, as it is defined.
inline uint32_t PlainStep(int s, int c, float a) {
  const float m = float(static_cast<long double>(float(s)) * (1.0L / 24.0L));
  const float d = float(static_cast<long double>(m) - c);
  const long v = long(static_cast<long double>(c) + static_cast<long double>(a) * d + 0.5L);
  return uint32_t(v < 0 ? 0 : (v > 255 ? 255 : v));
}

void Loop(const uint32_t* in, uint32_t* out, float a) {
  for (int y = 0; y < kHeight; ++y) {
    const uint32_t* P = in + size_t(y > 0 ? y - 1 : 0) * kWidth;
    const uint32_t* C = in + size_t(y) * kWidth;
    const uint32_t* N = in + size_t(y + 1 < kHeight ? y + 1 : y) * kWidth;
    uint32_t* o = out + size_t(y) * kWidth;
    for (int x = 0; x < kWidth; ++x) {
      const int l = x > 0 ? x - 1 : 0, r = x + 1 < kWidth ? x + 1 : x;
      uint32_t pixel = C[x] & 0xFF000000u;
      for (int sh = 0; sh < 24; sh += 8) {
        auto v = [sh](uint32_t p) { return int((p >> sh) & 0xFF); };
        const int s = 2 * v(P[l]) + 3 * v(P[x]) + 2 * v(P[r]) + 3 * v(C[l]) + 4 * v(C[x]) +
                      3 * v(C[r]) + 2 * v(N[l]) + 3 * v(N[x]) + 2 * v(N[r]);
        pixel |= PlainStep(s, v(C[x]), a) << sh;
      }
      o[x] = pixel;
    }
  }
}

using Clock = std::chrono::steady_clock;

void BM_Sharpen(benchmark::State& state) {
  const int strength = int(state.range(0));
  const float a = SharpBlendFactor(strength);
  const std::vector<uint32_t> input = Picture();
  std::vector<uint32_t> work(input.size()), loopOut(input.size());
  double filterSeconds = 0, loopSeconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::memcpy(work.data(), input.data(), input.size() * sizeof(uint32_t));
    state.ResumeTiming();
    const auto t0 = Clock::now();
    SilentRows rows(work.data());
    SharpenRows(rows, kWidth, kHeight, strength);
    const auto t1 = Clock::now();
    Loop(input.data(), loopOut.data(), a);
    const auto t2 = Clock::now();
    benchmark::DoNotOptimize(work.data());
    benchmark::DoNotOptimize(loopOut.data());
    if (work != loopOut) state.SkipWithError("the loop gives another picture than the filter");
    filterSeconds += std::chrono::duration<double>(t1 - t0).count();
    loopSeconds += std::chrono::duration<double>(t2 - t1).count();
  }
  const double pixels = double(kWidth) * kHeight * double(state.iterations());
  state.counters["filter_Mpx/s"] = pixels / filterSeconds / 1e6;
  state.counters["loop_Mpx/s"] = pixels / loopSeconds / 1e6;
  state.counters["ratio"] = loopSeconds / filterSeconds;
}

// The full blur, a blur, the first strength offered and the strongest sharpening.
BENCHMARK(BM_Sharpen)->Arg(-10)->Arg(-4)->Arg(5)->Arg(10)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
