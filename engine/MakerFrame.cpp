// One frame of a zoom video in ZoomBuffer: the previous frame shrunk in place toward
// the centre, the empty ring (and what the border propagation reaches from it)
// iterated one sample per 2 x 2 block, the rest taken as inside, and each picture
// pixel drawn as the average colour of its cells.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "Ahead.h"
#include "Iteration.h"
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#include "Maker_kl.h"
#include "ScanTools.h"

#ifdef QX_FRAME_SAMPLE_LOG
#include "FrameSamples.h"
#endif

namespace {

// " Bild 57 (4 von 60) wird berechnet." from the three texts firstId, +10, +20.
std::string StageText(int firstId) {
  return Txt(firstId) + IntText(FrameNumber) + " (" + IntText(FrameCount - FrameNumber + 1) +
         Txt(firstId + 10) + IntText(FrameCount) + Txt(firstId + 20);
}

// The frame's sizes, taken once at its start: a pump may change the supersampling or
// the picture size, but the buffer keeps the layout it was allocated with.
struct FrameSize {
  int32_t ss;     // samples per axis
  int32_t width;  // picture pixels
  int32_t height;
  int32_t sw;  // width * ss = half a buffer row
  int32_t bw;  // cells per buffer row
  int32_t bh;  // buffer rows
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
__attribute__((noinline)) bool Shrink(uint32_t* buf, const FrameSize& s, float f, float phase,
                                      PumpThrottle& throttle) {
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

// Every cell still 0 is inside. (Each stage is a function of its own, so that profiles
// show where a frame's time goes.)
__attribute__((noinline)) void Finish(uint32_t* buf, const FrameSize& s, uint32_t inside) {
  const int64_t count = int64_t(s.bw) * s.bh;
  int64_t i = 0;
#ifdef __SSE2__
  // Zeros are rare after a normal frame: sixteen cells (a cache line's worth) are only
  // read unless one of them is 0, which spares writing back the rest of the buffer.
  const __m128i zero = _mm_setzero_si128();
  const __m128i insideV = _mm_set1_epi32(int32_t(inside));
  for (; i + 16 <= count; i += 16) {
    __m128i* p = reinterpret_cast<__m128i*>(buf + i);
    const __m128i v0 = _mm_loadu_si128(p), v1 = _mm_loadu_si128(p + 1);
    const __m128i v2 = _mm_loadu_si128(p + 2), v3 = _mm_loadu_si128(p + 3);
    const __m128i z0 = _mm_cmpeq_epi32(v0, zero), z1 = _mm_cmpeq_epi32(v1, zero);
    const __m128i z2 = _mm_cmpeq_epi32(v2, zero), z3 = _mm_cmpeq_epi32(v3, zero);
    if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(z0, z1), _mm_or_si128(z2, z3))) == 0) continue;
    _mm_storeu_si128(p, _mm_or_si128(v0, _mm_and_si128(z0, insideV)));
    _mm_storeu_si128(p + 1, _mm_or_si128(v1, _mm_and_si128(z1, insideV)));
    _mm_storeu_si128(p + 2, _mm_or_si128(v2, _mm_and_si128(z2, insideV)));
    _mm_storeu_si128(p + 3, _mm_or_si128(v3, _mm_and_si128(z3, insideV)));
  }
#endif
  for (; i < count; ++i) buf[i] = buf[i] == 0 ? inside : buf[i];
}

// Draws every picture pixel as the average colour of its (2 ss)^2 cells, row by row;
// it always completes. False when a pump replaced the buffer.
__attribute__((noinline)) bool Draw(q_forge& forge, const uint32_t* buf, const FrameSize& s,
                                    PumpThrottle& throttle) {
  const int32_t cells = 2 * s.ss;
  // sum / ss / ss / 4 truncated is sum / (4 ss^2) truncated; with sums below 2^17 and
  // divisors up to 400, multiplying by 2^40 / d rounded up and shifting gives exactly
  // that quotient without a division per channel.
  const uint64_t divisor = 4 * uint64_t(s.ss) * uint64_t(s.ss);
  const uint64_t magic = (uint64_t(1) << 40) / divisor + 1;
  auto Divide = [magic](uint64_t channelSum) { return uint32_t((channelSum * magic) >> 40); };
  std::vector<int32_t> columns(size_t(s.width > 0 ? s.width : 0));
  std::vector<uint32_t> colors(columns.size());
  for (size_t i = 0; i < columns.size(); ++i) columns[i] = int32_t(i);

  // What a pump can change, read again after each one.
  const uint32_t* table = nullptr;
  uint32_t tableSize = 0, shift = 0, inside = 0, core = 0;
  // The three channels of a colour 21 bits apart in one integer, so that one addition
  // sums all three: (2 * 10)^2 cells of 255 stay far below 2^21.
  auto spread = [](uint32_t color) {
    return uint64_t(color & 0xFF) | uint64_t(color & 0xFF00) << 13 |
           uint64_t(color & 0xFF0000) << 26;
  };
  uint32_t lastValue = 0;
  uint64_t lastSpread = 0;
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
      uint64_t sum = 0;
      const uint32_t* first = buf + int64_t(cells) * j * s.bw + int64_t(cells) * i;
      for (int32_t r = 0; r < cells; ++r) {
        const uint32_t* row = first + int64_t(r) * s.bw;
        for (int32_t c = 0; c < cells; ++c) {
          const uint32_t v = row[c];
          // Neighbouring cells mostly hold the same value: spare the division.
          if (!cached || v != lastValue) {
            lastValue = v;
            cached = true;
            const uint32_t color = (v < inside && table != nullptr && tableSize >= 1)
                                       ? table[(v + shift) % tableSize]
                                       : core;
            lastSpread = spread(color);
          }
          sum += lastSpread;
        }
      }
      const uint32_t red = Divide(sum & 0x1FFFFF);
      const uint32_t green = Divide(sum >> 21 & 0x1FFFFF);
      const uint32_t blue = Divide(sum >> 42);
      colors[size_t(i)] = blue * 65536 + green * 256 + red;
    }
    if (s.width > 0) GetForgeHost().SetPixels(j, columns.data(), colors.data(), s.width);
    if (throttle.Check()) {
      if (ZoomBuffer != buf) return false;
      readSettings();
    }
  }
  return true;
}

// The standard step for up to 4 * kRegs Mandelbrot samples at once in float (points
// (cr[j], ci), j < lanes; cr holds 4 * kRegs values, the ones past lanes unused), each
// lane with the operations of the single-sample step in the same order (2 zr as
// zr + zr, which is exact), so counts and last moduli are bit for bit the same. A lane
// that has stopped is stepped on but no longer counted. With two registers the two
// dependency chains overlap, which matters when samples stop after a few steps. limit
// must not exceed INT32_MAX. Without kModuli the last moduli are not kept (fewer
// registers).
template <int kRegs, bool kModuli>
inline void IterateStandardLanes(const float* cr, int lanes, float ci, float bound, uint32_t limit,
                                 uint32_t* counts, float* moduli) {
#ifdef __SSE2__
  const __m128 cim = _mm_set1_ps(ci);
  const __m128 r = _mm_set1_ps(bound);
  const __m128i lim = _mm_set1_epi32(int32_t(limit));
  __m128 c[kRegs], zr[kRegs], zi[kRegs], zr2[kRegs], zi2[kRegs], stopM[kRegs];
  __m128i n[kRegs], active[kRegs];
#pragma GCC unroll 4
  for (int g = 0; g < kRegs; ++g) {
    c[g] = _mm_loadu_ps(cr + 4 * g);
    zr[g] = zi[g] = zr2[g] = zi2[g] = stopM[g] = _mm_setzero_ps();
    n[g] = _mm_setzero_si128();
    active[g] = _mm_cmplt_epi32(_mm_setr_epi32(4 * g, 4 * g + 1, 4 * g + 2, 4 * g + 3),
                                _mm_set1_epi32(lanes));
  }
  __m128i any;
  do {
    any = _mm_setzero_si128();
#pragma GCC unroll 4
    for (int g = 0; g < kRegs; ++g) {
      zi[g] = _mm_add_ps(_mm_mul_ps(_mm_add_ps(zr[g], zr[g]), zi[g]), cim);
      zr[g] = _mm_add_ps(_mm_sub_ps(zr2[g], zi2[g]), c[g]);
      zr2[g] = _mm_mul_ps(zr[g], zr[g]);
      zi2[g] = _mm_mul_ps(zi[g], zi[g]);
      const __m128 m = _mm_add_ps(zr2[g], zi2[g]);
      n[g] = _mm_sub_epi32(n[g], active[g]);  // +1 in the lanes still running
      const __m128i goOn =
          _mm_andnot_si128(_mm_castps_si128(_mm_cmpge_ps(m, r)), _mm_cmplt_epi32(n[g], lim));
      if constexpr (kModuli) {
        const __m128 stopping = _mm_castsi128_ps(_mm_andnot_si128(goOn, active[g]));
        stopM[g] = _mm_or_ps(_mm_and_ps(stopping, m), _mm_andnot_ps(stopping, stopM[g]));
      }
      active[g] = _mm_and_si128(active[g], goOn);
      any = _mm_or_si128(any, active[g]);
    }
  } while (_mm_movemask_epi8(any) != 0);
#pragma GCC unroll 4
  for (int g = 0; g < kRegs; ++g) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(counts + 4 * g), n[g]);
    _mm_storeu_ps(moduli + 4 * g, kModuli ? stopM[g] : _mm_setzero_ps());
  }
#else
  for (int j = 0; j < lanes; ++j)
    counts[j] = forge_iteration::IterateStandard<float>(
        forge_iteration::Start<float>{0, 0, 0, 0, cr[j], ci}, bound, limit, moduli[j]);
#endif
}

// Two bit maps per block row, one bit per block (bit b: block o = 2b + 1): blocks with a
// zero cell, and blocks whose sample cell holds an outside value. A visit finds its
// candidates with word operations on them instead of reading each block's cells. Each
// row of words has a zero word on either side, so neighbours' bits read off the ends
// are clear. A row's maps are built from its cells when a visit first needs them and
// kept up to date by the scan's own writes; a pump (which may change the outside limit
// or the cells) makes every row's maps stale.
class BlockMaps {
 public:
  BlockMaps(int32_t blockRows, int32_t blocksPerRow)
      : blocks_(blocksPerRow),
        words_((blocksPerRow + 63) / 64),
        stride_(words_ + 2),
        zero_(size_t(blockRows) * size_t(stride_), 0),
        outside_(zero_.size(), 0),
        builtIn_(size_t(blockRows), 0) {}

  int32_t Words() const { return words_; }
  // Word 0 of block row r; words -1 and Words() are the zero padding.
  uint64_t* Zero(int32_t r) { return zero_.data() + size_t(r) * size_t(stride_) + 1; }
  uint64_t* Outside(int32_t r) { return outside_.data() + size_t(r) * size_t(stride_) + 1; }

  void Invalidate() { ++epoch_; }

  // Makes block row r's maps match its cells (rows 2r and 2r + 1 of the buffer).
  void Ensure(int32_t r, const uint32_t* buf, int32_t bw, uint32_t outsideLimit) {
    if (builtIn_[size_t(r)] == epoch_) return;
    builtIn_[size_t(r)] = epoch_;
    uint64_t* z = Zero(r);
    uint64_t* o = Outside(r);
    for (int32_t w = 0; w < words_; ++w) z[w] = o[w] = 0;
    const uint32_t* top = buf + int64_t(2 * r) * bw;
    const uint32_t* bottom = top + bw;
    int32_t b = 0;
#ifdef __SSE2__
    // Four blocks (eight cells of each row) at a time; b stays a multiple of 4, so the
    // four bits never straddle two words.
    const __m128i zeroV = _mm_setzero_si128();
    const __m128i one = _mm_set1_epi32(1);
    const __m128i flip = _mm_set1_epi32(int32_t(0x80000000u));
    const __m128i limit = _mm_xor_si128(_mm_set1_epi32(int32_t(outsideLimit)), flip);
    for (; b + 4 <= blocks_; b += 4) {
      const __m128i* t = reinterpret_cast<const __m128i*>(top + 2 * b);
      const __m128i* d = reinterpret_cast<const __m128i*>(bottom + 2 * b);
      const __m128i d0 = _mm_loadu_si128(d), d1 = _mm_loadu_si128(d + 1);
      const __m128 z0 = _mm_castsi128_ps(
          _mm_or_si128(_mm_cmpeq_epi32(_mm_loadu_si128(t), zeroV), _mm_cmpeq_epi32(d0, zeroV)));
      const __m128 z1 = _mm_castsi128_ps(
          _mm_or_si128(_mm_cmpeq_epi32(_mm_loadu_si128(t + 1), zeroV), _mm_cmpeq_epi32(d1, zeroV)));
      // Left cells (even) and right cells (odd) of the four blocks.
      const int zeroBits =
          _mm_movemask_ps(_mm_or_ps(_mm_shuffle_ps(z0, z1, _MM_SHUFFLE(2, 0, 2, 0)),
                                    _mm_shuffle_ps(z0, z1, _MM_SHUFFLE(3, 1, 3, 1))));
      // The sample cells: the right cells of the bottom row. v is outside when
      // v - 1 < outsideLimit (unsigned), a signed comparison with the top bits flipped.
      const __m128i samples = _mm_castps_si128(
          _mm_shuffle_ps(_mm_castsi128_ps(d0), _mm_castsi128_ps(d1), _MM_SHUFFLE(3, 1, 3, 1)));
      const int outsideBits = _mm_movemask_ps(_mm_castsi128_ps(
          _mm_cmplt_epi32(_mm_xor_si128(_mm_sub_epi32(samples, one), flip), limit)));
      z[b >> 6] |= uint64_t(zeroBits) << (b & 63);
      o[b >> 6] |= uint64_t(outsideBits) << (b & 63);
    }
#endif
    for (; b < blocks_; ++b) {
      const int32_t c = 2 * b;
      const bool hasZero = top[c] == 0 || top[c + 1] == 0 || bottom[c] == 0 || bottom[c + 1] == 0;
      z[b >> 6] |= uint64_t(hasZero) << (b & 63);
      o[b >> 6] |= uint64_t(bottom[c + 1] - 1 < outsideLimit) << (b & 63);
    }
  }

 private:
  int32_t blocks_, words_, stride_;
  std::vector<uint64_t> zero_, outside_;
  std::vector<uint32_t> builtIn_;
  uint32_t epoch_ = 1;
};

inline bool Bit(const uint64_t* words, int32_t b) { return (words[b >> 6] >> (b & 63)) & 1; }
inline void SetBit(uint64_t* words, int32_t b, bool on) {
  const uint64_t mask = uint64_t(1) << (b & 63);
  words[b >> 6] = on ? (words[b >> 6] | mask) : (words[b >> 6] & ~mask);
}
// The set bits of a row's map.
inline int64_t CountBits(const uint64_t* words, int32_t count) {
  int64_t n = 0;
  for (int32_t w = 0; w < count; ++w) n += __builtin_popcountll(words[w]);
  return n;
}
// Word w of a row's bits, each widened to its two neighbours.
inline uint64_t Widened(const uint64_t* words, int32_t w) {
  return words[w] | words[w] << 1 | words[w - 1] >> 63 | words[w] >> 1 | words[w + 1] << 63;
}

// The worker side of the work ahead for one frame scan, on the GUI thread. Once the
// scan has cost enough, each visit hands the workers the blocks of the next block rows
// that are likely to be computed: with a zero cell, and on the border or within two
// blocks of an outside sample of the visited row. A visit takes its row's results,
// checked against the point, escape bound and limit in force. A pump that changes the
// limit or bound, and the end of the scan however it ends, stop and drop what is still
// out (the threads' rules: the top of Ahead.h). Work is handed out only where it pays (see
// Plan): elsewhere the GUI thread works alone, since cheap work is done sooner without
// the hand-over.
template <typename T>
class FrameWorkAhead {
 public:
  // expectedBlocks: the blocks the scan is expected to compute.
  FrameWorkAhead(const ahead::Options& o, int32_t blockRows, int32_t blocksPerRow,
                 double expectedBlocks)
      : workers_(o.workers),
        avx2_(o.avx2),
        worthHandingOut_(o.worthHandingOut),
        expectedBlocks_(expectedBlocks),
        blocks_(blocksPerRow),
        planned_(size_t(blockRows), 0),
        tasks_(size_t(blockRows)),
        aheadRow_(size_t(blocksPerRow), -1),
        aheadN_(size_t(blocksPerRow), 0),
        aheadM_(size_t(blocksPerRow), T(0)) {}
  ~FrameWorkAhead() {
    tasks_.Abandon();
    ahead::NoteUsed(used_, 0);
  }
  FrameWorkAhead(const FrameWorkAhead&) = delete;
  FrameWorkAhead& operator=(const FrameWorkAhead&) = delete;

  bool Enabled() const { return workers_ > 0; }

  // Stops and drops all work handed out and all results taken; rows are planned anew.
  void Restart() {
    tasks_.Restart(planned_.size());
    std::fill(planned_.begin(), planned_.end(), 0);
    std::fill(aheadRow_.begin(), aheadRow_.end(), -1);
  }

  // After a visit to block row `visited` that booked visitWork iterations, when the scan
  // has booked bookedWork iterations in bookedBlocks blocks (the maps of the visited row,
  // and those of the rows to be planned, built by ensureRow): hands out rows below it not
  // planned yet. Only where it pays: the visit, the frame (its expected blocks at the
  // mean count of those booked) and a full task must each be worth the hand-over. Below
  // that the workers gained nothing and cost time: in the ring of a normal frame (a few
  // million iterations), and in tasks of a few thousand iterations (deep limits make
  // tasks of few blocks, most of them quick).
  template <typename EnsureRow, typename RowY>
  void Plan(int32_t visited, uint64_t visitWork, uint64_t bookedWork, uint64_t bookedBlocks,
            BlockMaps& maps, EnsureRow ensureRow, const T* columnT, float bound, uint32_t limit,
            RowY rowY) {
    constexpr int32_t kRowsAhead = 12;
    constexpr double kFrameVisits = 160;  // the frame, in visits worth it
    constexpr double kTaskVisits = 0.25;  // a full task, likewise
    const int32_t rows = int32_t(planned_.size());
    if (!Enabled() || visitWork < worthHandingOut_ || visited < 0 || visited >= rows) return;
    if (tasks_.Outstanding() > 8 * workers_) return;
    const double mean = double(bookedWork) / double(std::max<uint64_t>(bookedBlocks, 1));
    const double worth = double(worthHandingOut_);
    if (expectedBlocks_ * mean < kFrameVisits * worth ||
        double(TaskBlocks(limit)) * mean < kTaskVisits * worth)
      return;
    const int32_t words = maps.Words();
    const uint64_t* outside = maps.Outside(visited);
    nearOutside_.assign(outside, outside + words);
    ahead::WidenBits(nearOutside_, 2);
    const size_t taskBlocks = TaskBlocks(limit);
    const int32_t last = std::min(rows - 1, visited + kRowsAhead);
    for (int32_t r = visited + 1; r <= last && tasks_.Outstanding() < 16 * workers_; ++r) {
      if (planned_[size_t(r)] != 0) continue;
      planned_[size_t(r)] = 1;
      ensureRow(r);
      const uint64_t* zero = maps.Zero(r);
      const bool borderRow = r == rows - 1;
      std::shared_ptr<ahead::RowTask<T>> task;
      for (int32_t w = 0; w < words; ++w) {
        uint64_t bits = zero[w] & (borderRow ? ~uint64_t(0) : nearOutside_[size_t(w)]);
        if (w == 0) bits |= zero[w] & 1;
        if (w == words - 1) bits |= zero[w] & (uint64_t(1) << ((blocks_ - 1) & 63));
        for (; bits != 0; bits &= bits - 1) {
          const int32_t b = w * 64 + __builtin_ctzll(bits);
          if (b >= blocks_) break;
          if (!task)
            task = std::make_shared<ahead::RowTask<T>>(r, rowY(r), bound, limit, avx2_,
                                                       tasks_.StopFlag());
          task->columns.push_back(b);
          task->cr.push_back(columnT[b]);
          if (task->columns.size() == taskBlocks) tasks_.Hand(std::move(task));
        }
      }
      if (task) tasks_.Hand(std::move(task));
    }
    tasks_.Submit(false);
  }

  // At a visit to block row `row`: its results that match the settings in force become
  // available to Take.
  void Collect(int32_t row, T ci, float bound, uint32_t limit, const T* columnT) {
    tasks_.Collect(row, [&](const ahead::RowTask<T>& task) {
      if (!task.complete || !ahead::SameBits(task.ci, ci) || !ahead::SameBits(task.bound, bound) ||
          task.limit != limit)
        return;
      for (size_t i = 0; i < task.columns.size(); ++i) {
        const int32_t b = task.columns[i];
        if (!ahead::SameBits(task.cr[i], columnT[b])) continue;
        aheadRow_[size_t(b)] = row;
        aheadN_[size_t(b)] = task.n[i];
        aheadM_[size_t(b)] = task.m[i];
      }
    });
  }

  // Whether block b of row has a result iterated ahead; then n and m are set.
  bool Take(int32_t row, int32_t b, uint32_t& n, T& m) {
    if (aheadRow_[size_t(b)] != row) return false;
    aheadRow_[size_t(b)] = -1;
    n = aheadN_[size_t(b)];
    m = aheadM_[size_t(b)];
    ++used_;
    return true;
  }
  // Whether each of the q blocks of a group has one (nothing taken).
  bool HasAll(int32_t row, const int32_t* group, int q) const {
    for (int j = 0; j < q; ++j)
      if (aheadRow_[size_t(group[j])] != row) return false;
    return true;
  }
  uint64_t Used() const { return used_; }

 private:
  // A task takes a few milliseconds at most even when every sample runs to the limit
  // (2^24 steps in AVX2 lanes, about 4 ms in float and 7 in double where measured; 2^21
  // one sample at a time), or one sample when that alone takes longer: a visit that
  // waits for it waits no longer than computing the sample itself would take, so a
  // cancel stays prompt.
  size_t TaskBlocks(uint32_t limit) const {
    return ahead::TaskSamples(limit, uint64_t(1) << (avx2_ ? 24 : 21), 1, 512);
  }
  const int workers_;
  const bool avx2_;
  const uint64_t worthHandingOut_;
  const double expectedBlocks_;
  const int32_t blocks_;
  std::vector<uint8_t> planned_;
  ahead::RowLedger<ahead::RowTask<T>> tasks_;
  // The blocks within two of an outside block of the visited row, where rows are planned.
  std::vector<uint64_t> nearOutside_;
  uint64_t used_ = 0;
  // Results taken for one row visit, by block: the block row they belong to (-1: none).
  std::vector<int32_t> aheadRow_;
  std::vector<uint32_t> aheadN_;
  std::vector<T> aheadM_;
};

enum class ScanEnd { Done, Cancelled, BufferGone };

// The block scan: one sample per 2 x 2 block at the block's shared corner cell (m, o),
// m and o odd, for blocks with a zero cell on the border or next to an outside value.
template <typename T>
__attribute__((noinline)) ScanEnd Scan(q_forge& forge, uint32_t* buf, const FrameSize& s,
                                       PumpThrottle& throttle, double expectedBlocks) {
  using namespace forge_iteration;
  // Mandelbrot samples iterated together: eight in float (two SSE2 registers), two in
  // double; with AVX2 lanes sixteen and eight (two registers each).
  constexpr bool kWideType = std::is_same_v<T, float> || std::is_same_v<T, double>;
  constexpr int kLanes = kWideType ? ahead::kGroupLanes<T> : 1;
  ahead::Options aheadOptions = ahead::CurrentOptions();
  const bool wide = kWideType && aheadOptions.avx2;
  if (!kWideType) aheadOptions.workers = 0;
  const int narrowLanes = std::is_same_v<T, float> ? 8 : kWideType ? 2 : 1;
  int groupLanes = narrowLanes;  // the wide lanes count from the limit down to 0
  uint64_t fromWideLanes = 0;
  struct NoteWide {
    uint64_t& count;
    ~NoteWide() { ahead::NoteUsed(0, count); }
  } noteWide{fromWideLanes};
  const int32_t bw = s.bw, bh = s.bh;
  const T juliaRe = T(forge.JuliaRe);
  const T juliaIm = T(forge.JuliaIm);
  Bailout = EscapeBound(Exponent, FineSteps);
  float accumulated = 0.0f;
  const Formula<T> formula(Exponent, InvertImaginary);
  const bool standard = formula.standard;
  const int32_t p = formula.p;
  const float throttleCount = standard ? 10000.0f : 2000.0f;
  const bool fineApplies = standard || p > 1;
  const double logP = std::log(double(standard ? 2 : p));

  // Real parts of the sample columns o = 1, 3, ..., BW - 1, in 80 bits and in T.
  const long double x0 = VideoXMin, x1 = VideoXMax, y0 = VideoYMin, y1 = VideoYMax;
  std::vector<long double> columnX(size_t(bw / 2));
  // (Eight more, so that a group's SSE2 lanes can be loaded from any block on.)
  std::vector<T> columnT(size_t(bw / 2) + 8, T(0));
  for (int32_t o = 1; o < bw; o += 2) {
    columnX[size_t(o / 2)] = ((long double)o / bw) * (x1 - x0) + x0;
    columnT[size_t(o / 2)] = T(columnX[size_t(o / 2)]);
  }

  // What a pump can change, read again after each one.
  uint32_t iterLimit = 0, inside = 0, outsideLimit = 0;
  int32_t fine = 1;
  float bound = 0.0f;
  bool julia = false;
  bool together = false;  // Mandelbrot samples iterated in lanes
  float cachedBound = -1.0f;
  double logBound = 0.0;
  auto readSettings = [&]() {
    iterLimit = forge.IterLimit;
    fine = FineSteps;
    inside = iterLimit * uint32_t(fine);
    outsideLimit = inside - 1;  // v is outside when v - 1 < outsideLimit (unsigned)
    bound = Bailout;
    julia = forge.JuliaMode;
    together = kLanes > 1 && standard && !julia && iterLimit <= uint32_t(INT32_MAX);
    groupLanes = wide && iterLimit >= 1 ? kLanes : narrowLanes;
  };
  readSettings();
  // Work ahead is planned only for Mandelbrot samples in lanes, and dropped when a pump
  // changes what their results depend on.
  FrameWorkAhead<T> workAhead(aheadOptions, bh / 2, bw / 2, expectedBlocks);
  uint64_t bookedSoFar = 0, blocksSoFar = 0;
  uint32_t aheadLimit = iterLimit;
  float aheadBound = bound;
  auto rowY = [&](int32_t r) {
    const long double y = ((long double)(2 * r + 1) / bh) * (y1 - y0) + y0;
    return T(y);
  };
#ifdef QX_FRAME_SAMPLE_LOG
  // The measured build's record: counted here and handed over when the scan ends,
  // however it ends.
  struct Tally {
    uint64_t samples = 0, iterations = 0;
    ~Tally() { frame_samples::Add(samples, iterations); }
  } tally;
  const bool keepPoints = frame_samples::PointsWanted();
#endif
  enum class Booked { Ok, Pumped, Cancelled, BufferGone };
  const int32_t blocksPerRow = bw / 2;
  BlockMaps maps(bh / 2, blocksPerRow);
  const int32_t words = maps.Words();
  int32_t m = 1;
  bool wentBack = false;
  int direction = 1;
  while (m < bh) {
    bool foundNothing = true;
    const long double y = ((long double)m / bh) * (y1 - y0) + y0;
    const T yT = T(y);
    uint32_t* const top = buf + int64_t(m - 1) * bw;
    uint32_t* const bottom = buf + int64_t(m) * bw;
    const int32_t row = m / 2;
    // Maps of this block row, and of the rows above and below, which only count off
    // the border.
    const bool borderRow = m == 1 || m == bh - 1;
    uint64_t* const zero = maps.Zero(row);
    uint64_t* const outside = maps.Outside(row);
    const uint64_t* const above = borderRow ? nullptr : maps.Outside(row - 1);
    const uint64_t* const below = borderRow ? nullptr : maps.Outside(row + 1);
    auto ensureMaps = [&]() {
      maps.Ensure(row, buf, bw, outsideLimit);
      if (!borderRow) {
        maps.Ensure(row - 1, buf, bw, outsideLimit);
        maps.Ensure(row + 1, buf, bw, outsideLimit);
      }
    };
    ensureMaps();
    const uint64_t bookedBefore = bookedSoFar;
    // The row's zero blocks, to count those the visit books from the map afterwards
    // (counting each booked block slowed cheap frames down).
    const int64_t zeroBefore = workAhead.Enabled() ? CountBits(zero, words) : 0;
    if (together && workAhead.Enabled())
      workAhead.Collect(row, yT, bound, iterLimit, columnT.data());
    // The cells of the block row after the next, whose maps the next visit builds: asked
    // for a few lines at a time while this visit iterates, so that they are in the
    // cache by then.
    const char* prefetch = nullptr;
    const char* prefetchEnd = nullptr;
    if (row + 2 < bh / 2) {
      prefetch = reinterpret_cast<const char*>(buf + int64_t(2 * (row + 2)) * bw);
      prefetchEnd = prefetch + int64_t(2) * bw * int64_t(sizeof(uint32_t));
    }
    auto prefetchSome = [&]() __attribute__((always_inline)) {
      for (int i = 0; i < 8 && prefetch < prefetchEnd; ++i, prefetch += 64)
        __builtin_prefetch(prefetch);
    };
    // The blocks of word w that are computed when the sweep reaches them as things
    // stand: a zero cell, and on the border or an outside value among the nine sample
    // cells.
    auto candidates = [&](int32_t w) __attribute__((always_inline)) {
      if (borderRow) return zero[w];
      uint64_t reach = Widened(above, w) | Widened(below, w) | Widened(outside, w);
      if (w == 0) reach |= 1;
      if (w == words - 1) reach |= uint64_t(1) << ((blocksPerRow - 1) & 63);
      return zero[w] & reach;
    };
    // Whether block b is computed whatever block `beside` (next to it in this row)
    // gives.
    auto reachedWithout = [&](int32_t b, int32_t beside) __attribute__((always_inline)) {
      if (!Bit(zero, b)) return false;
      if (borderRow || b == 0 || b == blocksPerRow - 1) return true;
      return Bit(above, b - 1) || Bit(above, b) || Bit(above, b + 1) || Bit(below, b - 1) ||
             Bit(below, b) || Bit(below, b + 1) || (b - 1 != beside && Bit(outside, b - 1)) ||
             Bit(outside, b) || (b + 1 != beside && Bit(outside, b + 1));
    };
    // Bookkeeping of block b's sample: count, cancel test, its four cells and bits,
    // throttle.
    auto book = [&](int32_t b, uint32_t n, T modulus) __attribute__((always_inline))->Booked {
#ifdef QX_FRAME_SAMPLE_LOG
      ++tally.samples;
      tally.iterations += n;
      if (keepPoints) frame_samples::Keep(columnX[size_t(b)], y);
#endif
      accumulated = accumulated + float(n);
      bookedSoFar += n;
      if (!Computing) return Booked::Cancelled;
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
      const int32_t o = 2 * b + 1;
      top[o - 1] = value;
      top[o] = value;
      bottom[o - 1] = value;
      bottom[o] = value;
      SetBit(zero, b, value == 0);
      SetBit(outside, b, value - 1 < outsideLimit);
      if (accumulated > throttleCount) {
        accumulated = 0.0f;
        if (throttle.Check()) {
          if (ZoomBuffer != buf) return Booked::BufferGone;
          readSettings();
          maps.Invalidate();
          ensureMaps();
          if (!together || iterLimit != aheadLimit || bound != aheadBound) {
            workAhead.Restart();
            aheadLimit = iterLimit;
            aheadBound = bound;
          }
          return Booked::Pumped;
        }
      }
      return Booked::Ok;
    };
    // A group of consecutive blocks booked at once, when booking them one by one would
    // neither pump nor stop nor need a fine step: the same cells, bits and accumulator.
    // False (nothing done) otherwise.
    auto bookPlainly = [&](const int32_t* group, int q, const uint32_t* counts)
        __attribute__((always_inline)) {
      if (!Computing || (fine > 1 && fineApplies) || inside == 0) return false;
      // The accumulator holds whole numbers; while every partial sum stays below 2^24
      // the float additions are exact, and the integer sum gives the same result
      // without waiting on each addition in turn.
      uint64_t whole = 0;
      for (int j = 0; j < q; ++j) whole += counts[j];
      float sum;
      if (accumulated <= throttleCount && whole < (uint64_t(1) << 23)) {
        sum = float(uint64_t(accumulated) + whole);
      } else {
        sum = accumulated;
        for (int j = 0; j < q; ++j) sum = sum + float(counts[j]);
      }
      // The accumulator only grows, so no step of the sum passes the threshold either.
      if (sum > throttleCount) return false;
      accumulated = sum;
      bookedSoFar += whole;
      const int32_t low = direction > 0 ? group[0] : group[q - 1];
      uint32_t outsideBits = 0;
      for (int j = 0; j < q; ++j) {
#ifdef QX_FRAME_SAMPLE_LOG
        ++tally.samples;
        tally.iterations += counts[j];
        if (keepPoints) frame_samples::Keep(columnX[size_t(group[j])], y);
#endif
        const uint32_t value = counts[j] < iterLimit ? counts[j] : inside;
        foundNothing = foundNothing && counts[j] >= iterLimit;
        const uint64_t pair = uint64_t(value) << 32 | value;
        const int32_t c = 2 * group[j];
        std::memcpy(top + c, &pair, sizeof pair);
        std::memcpy(bottom + c, &pair, sizeof pair);
        outsideBits |= uint32_t(value - 1 < outsideLimit) << (group[j] - low);
      }
      // Counts are at least 1, so no value is 0: every zero bit of the group clears.
      const uint64_t all = (uint64_t(1) << q) - 1;
      const int32_t w = low >> 6, shift = low & 63;
      zero[w] &= ~(all << shift);
      outside[w] = (outside[w] & ~(all << shift)) | uint64_t(outsideBits) << shift;
      if (shift + q > 64) {
        zero[w + 1] &= ~(all >> (64 - shift));
        outside[w + 1] = (outside[w + 1] & ~(all >> (64 - shift))) | outsideBits >> (64 - shift);
      }
      return true;
    };
    // Blocks are looked at in the sweep's direction; the ones that are skipped (full,
    // or not reached) need no look: the next candidate comes from the maps, which
    // follow every write.
    int32_t b = direction > 0 ? 0 : blocksPerRow - 1;
    while (b >= 0 && b < blocksPerRow) {
      int32_t w = b >> 6;
      uint64_t found = candidates(w) &
                       (direction > 0 ? ~uint64_t(0) << (b & 63) : ~uint64_t(0) >> (63 - (b & 63)));
      while (found == 0) {
        w += direction;
        if (w < 0 || w >= words) break;
        found = candidates(w);
      }
      if (found == 0) break;
      b = w * 64 + (direction > 0 ? __builtin_ctzll(found) : 63 - __builtin_clzll(found));
      Booked booked;
      if constexpr (kLanes > 1) {
        // The blocks that follow in the sweep and are computed right after this one
        // whatever it gives (eligible without its sample cell): iterated together. A
        // pump while they are booked drops the rest, which are looked at again with
        // the settings then in force.
        int32_t group[kLanes];
        group[0] = b;
        int q = 1;
        if (together) {
          while (q < groupLanes) {
            const int32_t next = group[q - 1] + direction;
            if (next < 0 || next >= blocksPerRow || !reachedWithout(next, group[q - 1])) break;
            group[q++] = next;
          }
        }
        if (q > 1) {
          uint32_t counts[kLanes];
          T moduli[kLanes];
          const int32_t first = direction > 0 ? group[0] : group[q - 1];
          if (workAhead.HasAll(row, group, q)) {
            for (int j = 0; j < q; ++j) workAhead.Take(row, group[j], counts[j], moduli[j]);
          } else if (groupLanes > narrowLanes &&
                     ahead::IterateGroup(columnT.data() + first, q, yT, bound, iterLimit, counts,
                                         moduli)) {
            // Counts and moduli in the buffer's order: put them in the group's.
            if (direction < 0) {
              for (int j = 0; j < q / 2; ++j) {
                std::swap(counts[j], counts[q - 1 - j]);
                std::swap(moduli[j], moduli[q - 1 - j]);
              }
            }
            fromWideLanes += uint64_t(q);
          } else if constexpr (std::is_same_v<T, float>) {
            // The lanes in the buffer's order, from the group's leftmost block on.
            const int32_t low = direction > 0 ? group[0] : group[q - 1];
            const float* cr = columnT.data() + low;
            uint32_t laneCounts[kLanes];
            float laneModuli[kLanes];
            // The moduli only matter for fine steps.
            const bool moduliNeeded = fine > 1 && fineApplies;
            if (q > 4 && moduliNeeded)
              IterateStandardLanes<2, true>(cr, q, yT, bound, iterLimit, laneCounts, laneModuli);
            else if (q > 4)
              IterateStandardLanes<2, false>(cr, q, yT, bound, iterLimit, laneCounts, laneModuli);
            else if (moduliNeeded)
              IterateStandardLanes<1, true>(cr, q, yT, bound, iterLimit, laneCounts, laneModuli);
            else
              IterateStandardLanes<1, false>(cr, q, yT, bound, iterLimit, laneCounts, laneModuli);
            for (int j = 0; j < q; ++j) {
              counts[j] = laneCounts[group[j] - low];
              moduli[j] = laneModuli[group[j] - low];
            }
          } else {
            IterateStandardPair(columnT[size_t(group[0])], columnT[size_t(group[1])], yT, bound,
                                iterLimit, counts[0], moduli[0], counts[1], moduli[1]);
          }
          prefetchSome();
          if (bookPlainly(group, q, counts)) {
            b = group[q - 1] + direction;
            continue;
          }
          for (int j = 0; j < q; ++j) {
            booked = book(group[j], counts[j], moduli[j]);
            if (booked == Booked::Cancelled) return ScanEnd::Cancelled;
            if (booked == Booked::BufferGone) return ScanEnd::BufferGone;
            b = group[j];
            if (booked == Booked::Pumped) break;
          }
          b += direction;
          continue;
        }
      }
      uint32_t n;
      T modulus;
      if (standard && !julia) {
        if (!workAhead.Take(row, b, n, modulus)) {
          const Start<T> start{T(0), T(0), T(0), T(0), columnT[size_t(b)], yT};
          n = IterateStandard<T>(start, bound, iterLimit, modulus);
        }
      } else {
        const Start<T> start = MakeStart<T>(columnX[size_t(b)], y, julia, juliaRe, juliaIm);
        n = standard ? IterateStandard<T>(start, bound, iterLimit, modulus)
                     : formula.universal(start, formula.coeff, bound, iterLimit, modulus);
      }
      booked = book(b, n, modulus);
      if (booked == Booked::Cancelled) return ScanEnd::Cancelled;
      if (booked == Booked::BufferGone) return ScanEnd::BufferGone;
      b += direction;
    }
    if (together && workAhead.Enabled()) {
      blocksSoFar += uint64_t(std::max<int64_t>(0, zeroBefore - CountBits(zero, words)));
      workAhead.Plan(
          row, bookedSoFar - bookedBefore, bookedSoFar, blocksSoFar, maps,
          [&](int32_t r) { maps.Ensure(r, buf, bw, outsideLimit); }, columnT.data(), bound,
          iterLimit, rowY);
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
  PumpThrottle throttle(*this);
  GetForgeHost().ProcessMessages();
  throttle.Restart();
  if (!Computing) return;

  const int32_t ss = SamplesPerAxis();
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
  // A keyframe computes what the border reaches, at most every block; a normal frame the
  // ring that the shrink left empty.
  const double blocks = double(size.bw / 2) * double(size.bh / 2);
  const double expectedBlocks =
      GetForgeHost().FullFrame() ? blocks : blocks * (1.0 - 1.0 / (double(zoom) * double(zoom)));
  if (Scan<T>(*this, buf, size, throttle, expectedBlocks) != ScanEnd::Done) return;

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
