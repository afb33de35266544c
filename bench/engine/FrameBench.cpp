// Zoom-video frames: a keyframe against a normal frame of the same region, and the
// iteration rate of the frame's block scan against the minimal loop.
//
//   frame_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
//
// 640 x 480, supersampling 2, zoom 2 % per frame (track bar 20). The normal frame
// starts from the previous frame (a keyframe of the region 2 % narrower) shrunk in
// place; the keyframe computes the same region from a cleared buffer.
//
// Counters: key_Mit / normal_Mit = millions of iterations per frame (from the sample
// record of the counted engine build), it_ratio = normal / keyframe iterations,
// key_ms / normal_ms = time per frame, time_ratio = normal / keyframe time, the stage
// times of the normal frame (shrink, scan, finish, draw) in ms, and scan_rate = the
// keyframe's scan iterations per second / the minimal loop's over the same samples.
//
// BM_FrameLanes_*: the same frames with the scan's samples in SSE2 lanes and in AVX2
// lanes on the GUI thread alone, and in AVX2 lanes with 8 workers iterating ahead, side
// by side in one run: sse2_/avx2_/w8_ key_ms and normal_ms, and the speedups = SSE2
// time / AVX2 time (avx2_) and / 8-worker time (w8_). All give the same buffer (checked
// on every repetition).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Ahead.h"
#include "FrameSampleLog.h"
#include "Maker_kl.h"
#include "MinimalLoop.h"

namespace {

using Clock = std::chrono::steady_clock;

// A host that draws nothing and notes when each stage's status text is shown.
class BenchHost : public ForgeHost {
 public:
  void SetStatusText(const std::string& text) override {
    stamps.push_back(Clock::now());
    texts.push_back(text);
  }
  void SetTitle(const std::string&) override {}
  void FillCanvas(uint32_t, int, int) override {}
  void SetPixel(int, int, uint32_t) override {}
  void SetPixels(int, const int32_t*, const uint32_t*, int) override {}
  void DrawStrip(int, const uint32_t*, int, int) override {}
  void SetCommandState(ForgeCommand, bool, const char*) override {}
  int LangOffset() override { return 0; }
  std::string Text(int id) override { return std::to_string(id); }
  int FineSteps() override { return 1; }
  uint32_t CoreColor() override { return 0; }
  int ZoomPercent() override { return 20; }
  bool FullFrame() override { return fullFrame; }
  void SetFullFrame(bool v) override { fullFrame = v; }
  void MessageBox(const std::string&, const std::string&) override {}
  void ProcessMessages() override {}

  // Milliseconds from the text that starts with firstId to the next one.
  double StageMs(const std::string& firstId) const {
    for (size_t i = 0; i + 1 < texts.size(); ++i)
      if (texts[i].rfind(firstId, 0) == 0)
        return std::chrono::duration<double, std::milli>(stamps[i + 1] - stamps[i]).count();
    return 0;
  }

  bool fullFrame = false;
  std::vector<Clock::time_point> stamps;
  std::vector<std::string> texts;
};

struct View {
  long double cx, cy, width;  // centre and width of the narrower (previous) frame
  int depth;
};

std::vector<uint32_t> table(1000);

struct Frame {
  double ms;
  uint64_t iterations;
};

class FrameRun {
 public:
  explicit FrameRun(const View& v) {
    for (size_t i = 0; i < table.size(); ++i) table[i] = uint32_t(i * 2654435761u) & 0xFFFFFF;
    ColorTable = table.data();
    TableSize = int16_t(table.size());
    ColorOffset = 1;
    Exponent = 2;
    InvertImaginary = false;
    Supersampling = 2;
    Forge.SetJuliaMode(false);
    Forge.SetPictureWidth(640);
    Forge.SetPictureHeight(480);
    Forge.SetIterLimit(v.depth + 1);
    SetForgeHost(&host);
    buffer.assign(size_t(2 * 640 * 2) * (2 * 480 * 2), 0);
    ZoomBuffer = buffer.data();
    // The previous frame: a keyframe of the narrower region.
    Region(v, v.width);
    FrameNumber = 10;
    FrameCount = 10;
    Keyframe();
    previous = buffer;
    // This frame: the region 2 % wider about the same centre, as the video run widens it.
    const float f = float(1.0L + 20 * 0.001L);
    Region(v, v.width * (long double)f);
    FrameNumber = 9;
  }
  ~FrameRun() {
    ZoomBuffer = nullptr;
    SetForgeHost(nullptr);
  }

  // Neither function is inlined, so that a profile can be limited to one kind of frame
  // (valgrind --tool=callgrind --toggle-collect='*FrameRun::Normal*').
  __attribute__((noinline)) Frame Keyframe() {
    std::memset(buffer.data(), 0, buffer.size() * sizeof(uint32_t));
    host.fullFrame = true;
    return Run();
  }
  __attribute__((noinline)) Frame Normal() {
    std::memcpy(buffer.data(), previous.data(), buffer.size() * sizeof(uint32_t));
    host.fullFrame = false;
    return Run();
  }

  BenchHost host;
  std::vector<uint32_t> buffer, previous;

 private:
  static void Region(const View& v, long double width) {
    const long double height = width * 3 / 4;
    VideoXMin = v.cx - width / 2;
    VideoXMax = v.cx + width / 2;
    VideoYMin = v.cy - height / 2;
    VideoYMax = v.cy + height / 2;
  }
  Frame Run() {
    host.stamps.clear();
    host.texts.clear();
    FrameSamples.Clear();
    Computing = true;
    const auto t0 = Clock::now();
    Forge.ComputeFrame();
    const auto t1 = Clock::now();
    return {std::chrono::duration<double, std::milli>(t1 - t0).count(), FrameSamples.iterations};
  }
};

// The keyframe's samples again in the minimal loop, in the number type the frame used.
template <typename T>
double LoopSeconds(uint64_t& iterations) {
  std::vector<T> cr(FrameSamples.xs.size()), ci(FrameSamples.ys.size());
  for (size_t i = 0; i < cr.size(); ++i) {
    cr[i] = T(FrameSamples.xs[i]);
    ci[i] = T(FrameSamples.ys[i]);
  }
  const auto t0 = Clock::now();
  iterations = MinimalStandard<T>(cr, ci, T(Bailout), Forge.IterLimit);
  const auto t1 = Clock::now();
  benchmark::DoNotOptimize(iterations);
  return std::chrono::duration<double>(t1 - t0).count();
}

void Compare(benchmark::State& state, const View& v) {
  FrameRun run(v);
  const std::string precision = Forge.ChoosePrecision(VideoXMin, VideoXMax, VideoYMin, VideoYMax);
  double keyMs = 0, normalMs = 0, shrink = 0, scan = 0, finish = 0, draw = 0;
  double keyScanMs = 0, loopSeconds = 0;
  uint64_t keyIterations = 0, normalIterations = 0;
  for (auto _ : state) {
    FrameSamples.keepPoints = true;
    const Frame key = run.Keyframe();
    FrameSamples.keepPoints = false;
    uint64_t loopIterations = 0;
    loopSeconds += precision == "float"    ? LoopSeconds<float>(loopIterations)
                   : precision == "double" ? LoopSeconds<double>(loopIterations)
                                           : LoopSeconds<long double>(loopIterations);
    if (loopIterations != key.iterations)
      state.SkipWithError("the minimal loop counted other iterations");
    FrameSamples.xs.clear();
    FrameSamples.ys.clear();
    // The keyframe with its points kept is timed again without them.
    const Frame keyPlain = run.Keyframe();
    keyScanMs += run.host.StageMs("2050");
    const Frame normal = run.Normal();
    state.SetIterationTime(normal.ms / 1000.0);
    keyMs += keyPlain.ms;
    normalMs += normal.ms;
    keyIterations = key.iterations;
    normalIterations = normal.iterations;
    shrink += run.host.StageMs("2040");
    scan += run.host.StageMs("2080");
    finish += run.host.StageMs("2110");
    draw += run.host.StageMs("2140");
  }
  const double n = double(state.iterations());
  state.counters["key_Mit"] = double(keyIterations) / 1e6;
  state.counters["normal_Mit"] = double(normalIterations) / 1e6;
  state.counters["it_ratio"] = double(normalIterations) / double(keyIterations);
  state.counters["key_ms"] = keyMs / n;
  state.counters["normal_ms"] = normalMs / n;
  state.counters["time_ratio"] = normalMs / keyMs;
  state.counters["shrink_ms"] = shrink / n;
  state.counters["scan_ms"] = scan / n;
  state.counters["finish_ms"] = finish / n;
  state.counters["draw_ms"] = draw / n;
  state.counters["scan_rate"] = (loopSeconds * 1000.0) / keyScanMs;
  state.counters["key_scan_Mit/s"] = double(keyIterations) * n / keyScanMs / 1e3;
  state.counters["loop_Mit/s"] = double(keyIterations) * n / loopSeconds / 1e6;
  state.SetLabel(precision);
}

// Keyframe and normal frame with each setting in turn, so that all see the same load
// on the machine.
void CompareLanes(benchmark::State& state, const View& v) {
  if (!ahead::ProcessorHasAvx2()) {
    state.SkipWithError("no AVX2 on this processor");
    for (auto _ : state) {
    }
    return;
  }
  FrameRun run(v);
  const std::string precision = Forge.ChoosePrecision(VideoXMin, VideoXMax, VideoYMin, VideoYMax);
  constexpr int kSettings = 3;
  double keyMs[kSettings] = {}, normalMs[kSettings] = {};
  const bool avx2[kSettings] = {false, true, true};
  const int workers[kSettings] = {0, 0, 8};
  for (auto _ : state) {
    std::vector<uint32_t> keyCells[kSettings], normalCells[kSettings];
    double wideMs = 0;
    for (int k = 0; k < kSettings; ++k) {
      ahead::SetOptions(workers[k], avx2[k]);
      const double key = run.Keyframe().ms;
      keyCells[k] = run.buffer;
      const double normal = run.Normal().ms;
      normalCells[k] = run.buffer;
      keyMs[k] += key;
      normalMs[k] += normal;
      if (k == 1) wideMs = key + normal;
    }
    for (int k = 1; k < kSettings; ++k)
      if (keyCells[0] != keyCells[k] || normalCells[0] != normalCells[k])
        state.SkipWithError("the lanes or workers gave other cells");
    state.SetIterationTime(wideMs / 1000.0);
  }
  ahead::ResetOptions();
  const double n = double(state.iterations());
  state.counters["sse2_key_ms"] = keyMs[0] / n;
  state.counters["avx2_key_ms"] = keyMs[1] / n;
  state.counters["sse2_normal_ms"] = normalMs[0] / n;
  state.counters["avx2_normal_ms"] = normalMs[1] / n;
  state.counters["w8_key_ms"] = keyMs[2] / n;
  state.counters["w8_normal_ms"] = normalMs[2] / n;
  state.counters["avx2_key_speedup"] = keyMs[0] / keyMs[1];
  state.counters["avx2_normal_speedup"] = normalMs[0] / normalMs[1];
  state.counters["w8_key_speedup"] = keyMs[0] / keyMs[2];
  state.counters["w8_normal_speedup"] = normalMs[0] / normalMs[2];
  state.SetLabel(precision);
}

// The start view, and a deep view near the set's border.
const View kStartView{-0.4L, 0.0L, 4.0L / 1.02L, 500};
const View kDeepView{-0.7436L, 0.1318L, 1e-4L / 1.02L, 5000};

void BM_Frame_StartView(benchmark::State& s) { Compare(s, kStartView); }
void BM_Frame_DeepView(benchmark::State& s) { Compare(s, kDeepView); }

BENCHMARK(BM_Frame_StartView)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Frame_DeepView)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_FrameLanes_StartView(benchmark::State& s) { CompareLanes(s, kStartView); }
void BM_FrameLanes_DeepView(benchmark::State& s) { CompareLanes(s, kDeepView); }

BENCHMARK(BM_FrameLanes_StartView)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_FrameLanes_DeepView)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
