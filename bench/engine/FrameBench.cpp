// Zoom-video frames, 640 x 480, supersampling 2, zoom 2 % per frame (track bar 20).
//
//   frame_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
//
// BM_Frame_*: a keyframe against a normal frame of the same region. The normal frame
// starts from the previous frame (a keyframe of the region 2 % narrower) shrunk in
// place; the keyframe computes the same region from a cleared buffer. Counters, with the
// default settings (all threads, AVX2 where present): key_Mit / normal_Mit = millions of
// iterations per frame (from the sample record of the counted engine build), it_ratio =
// normal / keyframe iterations, key_ms / normal_ms = time per frame, time_ratio = normal
// / keyframe time, the stage times of the normal frame (shrink, scan, finish, draw) in
// ms; one_key_ms, one_normal_ms, one_time_ratio the same on one thread; scan_rate = the
// keyframe scan's iterations per second / those of the loop of one sample at a time over
// the same samples, one_scan/refill1 = the keyframe scan on one thread / the refilling
// AVX2 loop on one thread, scan/refillAll = the keyframe scan / the refilling loop on
// as many threads (bench/engine/MinimalLoop.h).
//
// BM_FrameLanes_*: the same frames with the scan's samples in SSE2 lanes and in AVX2
// lanes on the GUI thread alone, in AVX2 lanes with 8 workers iterating ahead, and with
// the default settings, side by side in one run: sse2_/avx2_/w8_/all_ key_ms and
// normal_ms, and the speedups = SSE2 time / AVX2 time (avx2_), / 8-worker time (w8_)
// and / default time (all_). All give the same buffer (checked on every repetition).
//
// BM_Video_*: a whole video, see CompareVideo.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <type_traits>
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
  // The next frame of a video from the buffer as the last frame left it.
  __attribute__((noinline)) Frame Again() {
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

// The keyframe's samples (points xs, ys) again in the minimal loops, in the number type
// the frame used: seconds of the loop of one sample at a time (one), or of the refilling
// AVX2 loop on one thread and on `threads` (refill; none where there are no AVX2 lanes
// for T).
struct LoopTimes {
  double one = 0, refill1 = 0, refillAll = 0;
};
template <typename T>
LoopTimes Loops(const std::vector<long double>& xs, const std::vector<long double>& ys,
                uint64_t iterations, int threads, bool refill, benchmark::State& state) {
  std::vector<T> cr(xs.size()), ci(ys.size());
  for (size_t i = 0; i < cr.size(); ++i) {
    cr[i] = T(xs[i]);
    ci[i] = T(ys[i]);
  }
  LoopTimes t;
  bool same = true;
  if (!refill) {
    const auto t0 = Clock::now();
    uint64_t n = MinimalStandard<T>(cr, ci, T(Bailout), Forge.IterLimit);
    const auto t1 = Clock::now();
    benchmark::DoNotOptimize(n);
    t.one = std::chrono::duration<double>(t1 - t0).count();
    same = n == iterations;
  } else if constexpr (std::is_same_v<T, float> || std::is_same_v<T, double>) {
    if (ahead::ProcessorHasAvx2()) {
      const auto t2 = Clock::now();
      same = minimal::RefillAvx2Threads<T, 3>(cr, ci, T(Bailout), Forge.IterLimit, 1) == iterations;
      const auto t3 = Clock::now();
      same = same && minimal::RefillAvx2Threads<T, 3>(cr, ci, T(Bailout), Forge.IterLimit,
                                                      threads) == iterations;
      const auto t4 = Clock::now();
      t.refill1 = std::chrono::duration<double>(t3 - t2).count();
      t.refillAll = std::chrono::duration<double>(t4 - t3).count();
    }
  }
  if (!same) state.SkipWithError("a minimal loop counted other iterations");
  return t;
}

// A keyframe and a normal frame of one view, on one thread (AVX2 lanes where present)
// and with the default settings (all threads), in turn.
void Compare(benchmark::State& state, const View& v) {
  FrameRun run(v);
  const std::string precision = Forge.ChoosePrecision(VideoXMin, VideoXMax, VideoYMin, VideoYMax);
  ahead::ResetOptions();
  const int threads = ahead::CurrentOptions().workers + 1;
  double keyMs = 0, normalMs = 0, shrink = 0, scan = 0, finish = 0, draw = 0;
  double oneKeyMs = 0, oneNormalMs = 0, oneKeyScanMs = 0;
  double keyScanMs = 0;
  LoopTimes loops;
  uint64_t keyIterations = 0, normalIterations = 0;
  for (auto _ : state) {
    ahead::ResetOptions();
    FrameSamples.keepPoints = true;
    const Frame key = run.Keyframe();
    FrameSamples.keepPoints = false;
    const std::vector<long double> xs = std::move(FrameSamples.xs), ys = std::move(FrameSamples.ys);
    auto loopsOver = [&](bool refill) {
      return precision == "float" ? Loops<float>(xs, ys, key.iterations, threads, refill, state)
             : precision == "double"
                 ? Loops<double>(xs, ys, key.iterations, threads, refill, state)
                 : Loops<long double>(xs, ys, key.iterations, threads, refill, state);
    };
    loops.one += loopsOver(false).one;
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
    ahead::SetOptions(0, true);
    oneKeyMs += run.Keyframe().ms;
    oneKeyScanMs += run.host.StageMs("2050");
    oneNormalMs += run.Normal().ms;
    // The refilling loops last: their threads would take the workers' place in a frame
    // that followed them.
    const LoopTimes refill = loopsOver(true);
    loops.refill1 += refill.refill1;
    loops.refillAll += refill.refillAll;
  }
  ahead::ResetOptions();
  const double n = double(state.iterations());
  state.counters["threads"] = threads;
  state.counters["key_Mit"] = double(keyIterations) / 1e6;
  state.counters["normal_Mit"] = double(normalIterations) / 1e6;
  state.counters["it_ratio"] = double(normalIterations) / double(keyIterations);
  state.counters["key_ms"] = keyMs / n;
  state.counters["normal_ms"] = normalMs / n;
  state.counters["time_ratio"] = normalMs / keyMs;
  state.counters["one_key_ms"] = oneKeyMs / n;
  state.counters["one_normal_ms"] = oneNormalMs / n;
  state.counters["one_time_ratio"] = oneNormalMs / oneKeyMs;
  state.counters["shrink_ms"] = shrink / n;
  state.counters["scan_ms"] = scan / n;
  state.counters["finish_ms"] = finish / n;
  state.counters["draw_ms"] = draw / n;
  state.counters["scan_rate"] = (loops.one * 1000.0) / keyScanMs;
  state.counters["key_scan_Mit/s"] = double(keyIterations) * n / keyScanMs / 1e3;
  state.counters["loop_Mit/s"] = double(keyIterations) * n / loops.one / 1e6;
  if (loops.refill1 > 0) {
    state.counters["one_scan/refill1"] = (loops.refill1 * 1000.0) / oneKeyScanMs;
    state.counters["scan/refillAll"] = (loops.refillAll * 1000.0) / keyScanMs;
  }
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
  constexpr int kSettings = 4;
  double keyMs[kSettings] = {}, normalMs[kSettings] = {};
  ahead::ResetOptions();
  const ahead::Options defaults = ahead::CurrentOptions();
  const bool avx2[kSettings] = {false, true, true, defaults.avx2};
  const int workers[kSettings] = {0, 0, 8, defaults.workers};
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
  state.counters["all_key_ms"] = keyMs[3] / n;
  state.counters["all_normal_ms"] = normalMs[3] / n;
  state.counters["all_key_speedup"] = keyMs[0] / keyMs[3];
  state.counters["all_normal_speedup"] = normalMs[0] / normalMs[3];
  state.counters["threads"] = defaults.workers + 1;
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

// A whole zoom video as the video run computes it: frames from the deepest region
// outward, each region 2 % wider than the one before, a keyframe every kKeyEvery frames
// and normal frames between. Each iteration runs the video on one thread (AVX2 lanes
// where present) and with the default settings (all threads), in turn and in alternating
// order, each after a pause that lets idle workers fall asleep, so that both see the
// same machine. Both must give the same buffer after every frame.
// Counters: one_ms / all_ms = the whole video's time (means), all_x = the median over
// the iterations of one-thread time / all-thread time (1 or more: all threads are not
// slower), all_x_min = the least of them, best_x = the fastest one-thread video / the
// fastest all-thread one (the other programs on the machine only ever slow a run down,
// so the fastest runs are the least disturbed), key_all_x / normal_all_x the same medians for
// the keyframes and the normal frames alone, and key_/normal_from_workers the samples a
// video's keyframes and normal frames took from the workers.
constexpr int kVideoFrames = 20;
constexpr int kKeyEvery = 10;

struct VideoTimes {
  double keyMs = 0, normalMs = 0;
  uint64_t keyFromWorkers = 0, normalFromWorkers = 0;  // samples the workers computed
};

struct WorkerSamples final : ahead::UseListener {
  uint64_t count = 0;
  void Used(uint64_t fromWorkers, uint64_t) override { count += fromWorkers; }
};

// One video from the view's region on; a hash of the buffer after each frame to hashes.
VideoTimes RunVideo(FrameRun& run, const View& v, std::vector<uint64_t>& hashes) {
  VideoTimes times;
  const long double height = v.width * 3 / 4;
  VideoXMin = v.cx - v.width / 2;
  VideoXMax = v.cx + v.width / 2;
  VideoYMin = v.cy - height / 2;
  VideoYMax = v.cy + height / 2;
  FrameCount = kVideoFrames;
  hashes.clear();
  for (int k = 0; k < kVideoFrames; ++k) {
    FrameNumber = kVideoFrames - k;
    const bool key = k % kKeyEvery == 0;
    WorkerSamples fromWorkers;
    ahead::SetUseListener(&fromWorkers);
    const Frame f = key ? run.Keyframe() : run.Again();
    ahead::SetUseListener(nullptr);
    (key ? times.keyMs : times.normalMs) += f.ms;
    (key ? times.keyFromWorkers : times.normalFromWorkers) += fromWorkers.count;
    uint64_t h = 1469598103934665603ull;
    for (const uint32_t c : run.buffer) h = (h ^ c) * 1099511628211ull;
    hashes.push_back(h);
    // The next region, widened as the video run widens it (zoom 2 %).
    const long double p = 20 * 0.0005L;
    const long double hx = (VideoXMax - VideoXMin) * p;
    const long double hy = (VideoYMax - VideoYMin) * p;
    VideoXMin = VideoXMin - hx;
    VideoXMax = hx + VideoXMax;
    VideoYMin = VideoYMin - hy;
    VideoYMax = 480 * (VideoXMax - VideoXMin) / 640 + VideoYMin;
  }
  return times;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t k = v.size() / 2;
  return v.empty() ? 0 : v.size() % 2 ? v[k] : (v[k - 1] + v[k]) / 2;
}

void CompareVideo(benchmark::State& state, const View& v) {
  FrameRun run(v);
  VideoTimes one, all;
  std::vector<double> whole, keys, normals;
  double oneBest = 1e300, allBest = 1e300;
  std::vector<uint64_t> oneHashes, allHashes;
  bool oneFirst = true;
  auto video = [&](bool allThreads) {
    if (allThreads)
      ahead::ResetOptions();
    else
      ahead::SetOptions(0, true);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    return RunVideo(run, v, allThreads ? allHashes : oneHashes);
  };
  for (auto _ : state) {
    VideoTimes a, b;
    if (oneFirst) {
      a = video(false);
      b = video(true);
    } else {
      b = video(true);
      a = video(false);
    }
    oneFirst = !oneFirst;
    if (oneHashes != allHashes) state.SkipWithError("all threads gave other frames than one");
    one.keyMs += a.keyMs;
    one.normalMs += a.normalMs;
    all.keyMs += b.keyMs;
    all.normalMs += b.normalMs;
    all.keyFromWorkers += b.keyFromWorkers;
    all.normalFromWorkers += b.normalFromWorkers;
    whole.push_back((a.keyMs + a.normalMs) / (b.keyMs + b.normalMs));
    oneBest = std::min(oneBest, a.keyMs + a.normalMs);
    allBest = std::min(allBest, b.keyMs + b.normalMs);
    keys.push_back(a.keyMs / b.keyMs);
    normals.push_back(a.normalMs / b.normalMs);
    state.SetIterationTime((b.keyMs + b.normalMs) / 1000.0);
  }
  ahead::ResetOptions();
  const double n = double(state.iterations());
  state.counters["threads"] = ahead::CurrentOptions().workers + 1;
  state.counters["one_ms"] = (one.keyMs + one.normalMs) / n;
  state.counters["all_ms"] = (all.keyMs + all.normalMs) / n;
  state.counters["all_x"] = Median(whole);
  state.counters["all_x_min"] = *std::min_element(whole.begin(), whole.end());
  state.counters["best_x"] = oneBest / allBest;
  state.counters["key_all_x"] = Median(keys);
  state.counters["normal_all_x"] = Median(normals);
  // Samples per video that the workers computed, in the keyframes and the normal frames.
  state.counters["key_from_workers"] = double(all.keyFromWorkers) / n;
  state.counters["normal_from_workers"] = double(all.normalFromWorkers) / n;
}

// The two views above, and the deep view at depth 50,000.
const View kDeeperView{-0.7436L, 0.1318L, 1e-4L / 1.02L, 50000};
void BM_Video_StartView(benchmark::State& s) { CompareVideo(s, kStartView); }
void BM_Video_DeepView(benchmark::State& s) { CompareVideo(s, kDeepView); }
void BM_Video_DeepView_depth50000(benchmark::State& s) { CompareVideo(s, kDeeperView); }

BENCHMARK(BM_Video_StartView)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_Video_DeepView)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_Video_DeepView_depth50000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
