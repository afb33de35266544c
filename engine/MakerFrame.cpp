// One frame of a zoom video in ZoomBuffer: the previous frame shrunk in place toward
// the centre, the empty ring (and what the border propagation reaches from it)
// iterated one sample per 2 x 2 block, the rest taken as inside, and each picture
// pixel drawn as the average colour of its cells.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "Iteration.h"
#include "Maker_kl.h"

#ifdef QX_FRAME_SAMPLE_LOG
#include "FrameSampleLog.h"
FrameSampleLogData FrameSamples;
#endif

namespace {

std::string Txt(int id) {
  ForgeHost& h = GetForgeHost();
  return h.Text(id + h.LangOffset());
}

// " Bild 57 (4 von 60) wird berechnet." from the three texts firstId, +10, +20.
std::string StageText(int firstId) {
  return Txt(firstId) + IntText(FrameNumber) + " (" + IntText(FrameCount - FrameNumber + 1) +
         Txt(firstId + 10) + IntText(FrameCount) + Txt(firstId + 20);
}

// The frame's sizes, taken once at its start: a pump may change the supersampling or
// the picture size, but the buffer keeps the layout it was allocated with.
struct FrameSize {
  int32_t ss;      // samples per axis
  int32_t width;   // picture pixels
  int32_t height;
  int32_t sw;      // width * ss = half a buffer row
  int32_t bw;      // cells per buffer row
  int32_t bh;      // buffer rows
};

// The 50 ms message-pump throttle on the engine's ClockStamp.
class Throttle {
 public:
  explicit Throttle(q_forge& forge) : forge_(forge) {}
  // The clock reading that counts as the last pump.
  void Restart() {
    ReadMilliClock(forge_.ClockStamp);
    lastMs_ = forge_.ClockStamp.millitm;
  }
  // Reads the clock and pumps when 50 ms have passed; true when it pumped.
  bool Check() {
    ReadMilliClock(forge_.ClockStamp);
    const int nowMs = forge_.ClockStamp.millitm;
    if (nowMs >= lastMs_ + 50 - (nowMs < lastMs_ ? 1000 : 0)) {
      GetForgeHost().ProcessMessages();
      Restart();
      return true;
    }
    return false;
  }

 private:
  q_forge& forge_;
  int lastMs_ = 0;
};

// Rounding phase of frame n: complementary on frames 2k and 2k + 1.
float RoundingPhase(int32_t frameNumber) {
  const int32_t h = frameNumber / 2;
  const int32_t a = int32_t((7 * int64_t(h)) % 10);
  const int32_t b = int32_t((411 * int64_t(h)) % 1000);
  float phase = float(a * 0.1L);
  phase = float(b * 0.0001L + phase);
  if (frameNumber % 2 != 0) phase = 1.0f - phase;
  return phase;
}

// Source index of a target position: the float position plus the phase, truncated
// toward zero (so -0.4 + 0.3 reads index 0), or -1 outside 0 ... count - 1.
int32_t SourceIndex(float position, float phase, int32_t count) {
  const int64_t index = int64_t((long double)position + (long double)phase);
  return (index < 0 || index >= count) ? -1 : int32_t(index);
}

// Shrinks the buffer in place by 1/f about its centre. Targets are visited from the
// centre lines outward, and a source is never nearer to the centre than its target,
// so each source is read before it is overwritten. False when a pump replaced the
// buffer.
bool Shrink(uint32_t* buf, const FrameSize& s, float f, float phase, Throttle& throttle) {
  const int32_t bw = s.bw, bh = s.bh, sw = s.sw, halfRows = bh / 2;
  std::vector<int32_t> sourceColumn(size_t(bw > 0 ? bw : 0));
  for (int32_t c = 0; c < bw; ++c) {
    const float kappa = float(sw + (long double)(c - sw) * f);
    sourceColumn[size_t(c)] = SourceIndex(kappa, phase, bw);
  }
  const int32_t* sc = sourceColumn.data();
  auto shrinkRow = [&](int32_t t) {
    const float rho = float((long double)(t - halfRows) * f + halfRows);
    const int32_t sourceRow = SourceIndex(rho, phase, bh);
    uint32_t* dst = buf + int64_t(t) * bw;
    if (sourceRow < 0) {
      for (int32_t c = 0; c < bw; ++c) dst[c] = 0;
      return;
    }
    const uint32_t* src = buf + int64_t(sourceRow) * bw;
    // The source row may be this row: left half leftward, right half rightward.
    for (int32_t c = sw - 1; c >= 0; --c) dst[c] = sc[c] < 0 ? 0 : src[sc[c]];
    for (int32_t c = sw; c < bw; ++c) dst[c] = sc[c] < 0 ? 0 : src[sc[c]];
  };
  for (int32_t t = halfRows - 1; t >= 0; --t) {
    shrinkRow(t);
    if (throttle.Check() && ZoomBuffer != buf) return false;
  }
  for (int32_t t = halfRows; t < bh; ++t) {
    shrinkRow(t);
    if (throttle.Check() && ZoomBuffer != buf) return false;
  }
  return true;
}

// Every cell still 0 is inside.
void Finish(uint32_t* buf, const FrameSize& s, uint32_t inside) {
  const int64_t count = int64_t(s.bw) * s.bh;
  for (int64_t i = 0; i < count; ++i)
    if (buf[i] == 0) buf[i] = inside;
}

// Draws every picture pixel as the average colour of its (2 ss)^2 cells, row by row;
// it always completes. False when a pump replaced the buffer.
bool Draw(q_forge& forge, const uint32_t* buf, const FrameSize& s, Throttle& throttle) {
  const int32_t cells = 2 * s.ss;
  const int32_t divisor = s.ss;
  std::vector<int32_t> columns(size_t(s.width > 0 ? s.width : 0));
  std::vector<uint32_t> colors(columns.size());
  for (size_t i = 0; i < columns.size(); ++i) columns[i] = int32_t(i);

  // What a pump can change, read again after each one.
  const uint32_t* table = nullptr;
  uint32_t tableSize = 0, shift = 0, inside = 0, core = 0;
  uint32_t lastValue = 0, lastColor = 0;
  bool cached = false;
  auto readSettings = [&]() {
    table = ColorTable;
    tableSize = TableSize >= 1 ? uint32_t(TableSize) : 0;
    shift = uint32_t(ColorOffset - 1);
    inside = forge.IterLimit * uint32_t(FineSteps);
    core = GetForgeHost().CoreColor();
    cached = false;
  };
  readSettings();
  for (int32_t j = 0; j < s.height; ++j) {
    for (int32_t i = 0; i < s.width; ++i) {
      int32_t red = 0, green = 0, blue = 0;
      const uint32_t* first = buf + int64_t(cells) * j * s.bw + int64_t(cells) * i;
      for (int32_t r = 0; r < cells; ++r) {
        const uint32_t* row = first + int64_t(r) * s.bw;
        for (int32_t c = 0; c < cells; ++c) {
          const uint32_t v = row[c];
          // Neighbouring cells mostly hold the same value: spare the division.
          if (!cached || v != lastValue) {
            lastValue = v;
            cached = true;
            if (v < inside && table != nullptr && tableSize >= 1)
              lastColor = table[(v + shift) % tableSize];
            else
              lastColor = core;
          }
          red += int32_t(lastColor & 0xFF);
          green += int32_t((lastColor >> 8) & 0xFF);
          blue += int32_t((lastColor >> 16) & 0xFF);
        }
      }
      red = red / divisor / divisor / 4;
      green = green / divisor / divisor / 4;
      blue = blue / divisor / divisor / 4;
      colors[size_t(i)] = uint32_t(blue) * 65536 + uint32_t(green) * 256 + uint32_t(red);
    }
    if (s.width > 0) GetForgeHost().SetPixels(j, columns.data(), colors.data(), s.width);
    if (throttle.Check()) {
      if (ZoomBuffer != buf) return false;
      readSettings();
    }
  }
  return true;
}

enum class ScanEnd { Done, Cancelled, BufferGone };

// The block scan: one sample per 2 x 2 block at the block's shared corner cell (m, o),
// m and o odd, for blocks with a zero cell on the border or next to an outside value.
template <typename T>
ScanEnd Scan(q_forge& forge, uint32_t* buf, const FrameSize& s, Throttle& throttle) {
  using namespace forge_iteration;
  const int32_t bw = s.bw, bh = s.bh;
  const T juliaRe = T(forge.JuliaRe);
  const T juliaIm = T(forge.JuliaIm);
  Bailout = EscapeBound(Exponent, FineSteps);
  float accumulated = 0.0f;
  const bool standard = Exponent == 2 && !InvertImaginary;
  const int32_t p = Exponent < 1 ? 1 : (Exponent > kMaxExponent ? kMaxExponent : Exponent);
  T coeff[kMaxExponent + 1];
  UniversalFn<T> universal = nullptr;
  if (!standard) {
    SignedCoefficients<T>(p, InvertImaginary, coeff);
    universal = UniversalFor<T>(p);
  }
  const float throttleCount = standard ? 10000.0f : 2000.0f;
  const bool fineApplies = standard || p > 1;
  const double logP = std::log(double(standard ? 2 : p));

  // Real parts of the sample columns o = 1, 3, ..., BW - 1.
  const long double x0 = VideoXMin, x1 = VideoXMax, y0 = VideoYMin, y1 = VideoYMax;
  std::vector<long double> columnX(size_t(bw / 2));
  for (int32_t o = 1; o < bw; o += 2) columnX[size_t(o / 2)] = ((long double)o / bw) * (x1 - x0) + x0;

  // What a pump can change, read again after each one.
  uint32_t iterLimit = 0, inside = 0, outsideLimit = 0;
  int32_t fine = 1;
  float bound = 0.0f;
  bool julia = false;
  float cachedBound = -1.0f;
  double logBound = 0.0;
  auto readSettings = [&]() {
    iterLimit = forge.IterLimit;
    fine = FineSteps;
    inside = iterLimit * uint32_t(fine);
    outsideLimit = inside - 1;  // v is outside when v - 1 < outsideLimit (unsigned)
    bound = Bailout;
    julia = forge.JuliaMode;
  };
  readSettings();
  auto isOutside = [&](uint32_t v) { return v - 1 < outsideLimit; };

  int32_t m = 1;
  bool wentBack = false;
  int direction = 1;
  const int32_t blocksPerRow = bw / 2;
  while (m < bh) {
    bool foundNothing = true;
    const long double y = ((long double)m / bh) * (y1 - y0) + y0;
    uint32_t* top = buf + int64_t(m - 1) * bw;
    uint32_t* bottom = buf + int64_t(m) * bw;
    // Sample rows of the blocks above and below; only read off the border.
    const bool borderRow = m == 1 || m == bh - 1;
    const uint32_t* above = borderRow ? nullptr : buf + int64_t(m - 2) * bw;
    const uint32_t* below = borderRow ? nullptr : buf + int64_t(m + 2) * bw;
    int32_t o = direction > 0 ? 1 : bw - 1;
    for (int32_t k = 0; k < blocksPerRow; ++k, o += 2 * direction) {
      if (top[o - 1] != 0 && top[o] != 0 && bottom[o - 1] != 0 && bottom[o] != 0) continue;
      if (!(borderRow || o == 1 || o == bw - 1)) {
        if (!(isOutside(bottom[o]) || isOutside(bottom[o - 2]) || isOutside(bottom[o + 2]) ||
              isOutside(above[o]) || isOutside(above[o - 2]) || isOutside(above[o + 2]) ||
              isOutside(below[o]) || isOutside(below[o - 2]) || isOutside(below[o + 2])))
          continue;
      }
      const long double x = columnX[size_t(o / 2)];
      const Start<T> start = MakeStart<T>(x, y, julia, juliaRe, juliaIm);
      T modulus;
      const uint32_t n = standard ? IterateStandard<T>(start, bound, iterLimit, modulus)
                                  : universal(start, coeff, bound, iterLimit, modulus);
#ifdef QX_FRAME_SAMPLE_LOG
      FrameSamples.Record(n, x, y);
#endif
      accumulated = accumulated + float(n);
      if (!Computing) return ScanEnd::Cancelled;
      uint32_t value = inside;
      if (n < iterLimit) {
        if (fine > 1 && fineApplies) {
          if (bound != cachedBound) {
            cachedBound = bound;
            logBound = std::log(double(bound));
          }
          value = FineValue(n, double(modulus), logBound, logP, fine);
        } else {
          value = n;
        }
        foundNothing = false;
      }
      top[o - 1] = value;
      top[o] = value;
      bottom[o - 1] = value;
      bottom[o] = value;
      if (accumulated > throttleCount) {
        accumulated = 0.0f;
        if (throttle.Check()) {
          if (ZoomBuffer != buf) return ScanEnd::BufferGone;
          readSettings();
        }
      }
    }
    if (wentBack && foundNothing) m += 2;
    wentBack = false;
    if (m > 1 && !foundNothing) {
      m -= 4;
      wentBack = true;
    }
    m += 2;
    direction = -direction;
  }
  return ScanEnd::Done;
}

}  // namespace

void q_forge::ComputeFrame() {
  const std::string precision = ChoosePrecision(VideoXMin, VideoXMax, VideoYMin, VideoYMax);
  if (precision == "float" && !JuliaMode)
    CalcFrame<float>();
  else if (precision == "double" && !JuliaMode)
    CalcFrame<double>();
  else
    CalcFrame<long double>();
}

template <typename T>
void q_forge::CalcFrame() {
  Throttle throttle(*this);
  GetForgeHost().ProcessMessages();
  throttle.Restart();
  if (!Computing) return;

  const int32_t ss = Supersampling < 1 ? 1 : Supersampling;
  const int32_t width = PictureWidth > 0 ? PictureWidth : 0;
  const int32_t height = PictureHeight > 0 ? PictureHeight : 0;
  const FrameSize size{ss, width, height, width * ss, 2 * width * ss, 2 * height * ss};
  uint32_t* const buf = ZoomBuffer;
  if (buf == nullptr) return;  // no video run

  const float zoom = float(1.0L + GetForgeHost().ZoomPercent() * 0.001L);
  FineSteps = GetForgeHost().FineSteps();

  if (!GetForgeHost().FullFrame()) {
    GetForgeHost().SetStatusText(Txt(2040));
    if (!Computing) return;
    if (!Shrink(buf, size, zoom, RoundingPhase(FrameNumber), throttle)) return;
  }

  GetForgeHost().SetStatusText(StageText(GetForgeHost().FullFrame() ? 2050 : 2080));
  if (Scan<T>(*this, buf, size, throttle) != ScanEnd::Done) return;

  GetForgeHost().SetStatusText(StageText(2110));
  GetForgeHost().ProcessMessages();
  if (ZoomBuffer != buf || !Computing) return;
  Finish(buf, size, IterLimit * uint32_t(FineSteps));

  GetForgeHost().SetStatusText(StageText(2140));
  GetForgeHost().ProcessMessages();
  throttle.Restart();
  if (ZoomBuffer != buf || !Computing) return;
  if (!Draw(*this, buf, size, throttle)) return;

  GetForgeHost().SetStatusText(StageText(2170));
  GetForgeHost().SetFullFrame(false);
  GetForgeHost().ProcessMessages();
}

template void q_forge::CalcFrame<float>();
template void q_forge::CalcFrame<double>();
template void q_forge::CalcFrame<long double>();
