#include "Maker_kl.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

#include "Ahead.h"
#include "Iteration.h"
#include "ScanTools.h"

int32_t Exponent = 2;
bool InvertImaginary = false;
bool Computing = false;
bool Redrawing = false;
float Bailout = 100.0f;
int32_t FineSteps = 50;
bool Supersampled = false;
int32_t Supersampling = 0;
int32_t ColorShift = 0;

q_forge Forge;

q_forge::q_forge() : ValueCount(0) {
  DefaultDepth = 500;
  PictureWidth = 640;
  PictureHeight = 480;
  JuliaMode = false;
  ResetView();
  IterLimit = uint32_t(DefaultDepth + 1);
  Values = nullptr;
  JuliaMode = false;
  JuliaRe = 0;
  JuliaIm = 0;
  std::srand(unsigned(std::time(nullptr)));
}

q_forge::~q_forge() { ReleaseValues(); }

void q_forge::ReleaseValues() {
  delete[] Values;
  Values = nullptr;
}

void q_forge::ZoomOut(int32_t percent) {
  ZoomOutRegion(percent);
  ComputePicture();
}

void q_forge::CenterOn(int32_t column, int32_t row) {
  CenterRegionOn(column, row);
  ComputePicture();
}

void q_forge::ZoomOutRegion(int32_t percent) {
  long double dx = (XMax - XMin) * percent * 0.005L;
  long double dy = (YMax - YMin) * percent * 0.005L;
  XMin -= dx;
  XMax += dx;
  YMin -= dy;
  YMax = (XMax - XMin) * PictureHeight / PictureWidth + YMin;
}

void q_forge::CenterRegionOn(int32_t column, int32_t row) {
  long double wx = XMax - XMin;
  long double wy = YMax - YMin;
  long double cx = column * wx / PictureWidth + XMin;
  long double cy = row * wy / PictureHeight + YMin;
  XMin = cx - wx * 0.5L;
  XMax = cx + wx * 0.5L;
  YMin = cy - wy * 0.5L;
  YMax = (XMax - XMin) * PictureHeight / PictureWidth + YMin;
}

void q_forge::FitAspect() {
  long double cx = (XMax + XMin) * 0.5L;
  long double cy = (YMin + YMax) * 0.5L;
  long double wx = XMax - XMin;
  long double wy = YMax - YMin;
  long double e = (PictureWidth * wy) / (PictureHeight * wx);
  if (e > 1) {
    XMin = cx - wx * e * 0.5L;
    XMax = cx + wx * e * 0.5L;
  }
  if (e < 1) {
    YMin = cy - (wy / e) * 0.5L;
    YMax = cy + (wy / e) * 0.5L;
  }
}

void q_forge::ResetView() {
  XMin = -2;
  XMax = 2;
  YMin = -1.5L;
  YMax = 1.5L;
  IterLimit = uint32_t(DefaultDepth + 1);
  long double a = (long double)PictureWidth / (long double)PictureHeight;
  const long double ref = 4.0L / 3.0L;
  if (a > ref) {
    XMin *= a * 3 * 0.25L;
    XMax *= a * 3 * 0.25L;
  }
  if (a < ref) {
    YMin *= 4 / (a * 3);
    YMax *= 4 / (a * 3);
  }
  if (Exponent == 2 && !JuliaMode) {
    XMin -= 0.4L;
    XMax -= 0.4L;
  }
}

namespace {

int64_t SystemWallSeconds() { return int64_t(std::time(nullptr)); }

void SystemMilliClock(ClockRecord& r) {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  r.time = int32_t(ts.tv_sec);
  r.millitm = uint16_t(ts.tv_nsec / 1000000);
  r.timezone = 0;
  r.dstflag = 0;
}

WallClockFn wallClock = SystemWallSeconds;
MilliClockFn milliClock = SystemMilliClock;

const char* const kProductTitle = "Quirlomatix";

void SetCommand(ForgeCommand c, bool enabled, const char* image) {
  GetForgeHost().SetCommandState(c, enabled, image);
}

// One bit per cell for each row of the picture: whether the cell is still 0, and
// whether it holds an outside value. The scan finds the eligible cells of a row visit
// with a few word operations on these instead of reading nine cells per column. A row
// is read from the buffer when it is first used after Bind (the scan binds after every
// pump, the only moment when the buffer, the size or the inside value can change);
// cells past the end of the buffer count as neither 0 nor outside, as in the scan.
class CellMaps {
 public:
  void Bind(int32_t width, int32_t height, const uint32_t* values, int32_t valueCount,
            uint32_t outsideLimit) {
    if (width != width_ || height != height_) {
      width_ = width;
      height_ = height;
      words_ = width > 0 ? (size_t(width) + 63) / 64 : 0;
      const size_t rows = height > 0 ? size_t(height) : 0;
      zero_.assign(rows * words_, 0);
      outside_.assign(rows * words_, 0);
      stamp_.assign(rows, 0);
    }
    values_ = values;
    valueCount_ = valueCount;
    outsideLimit_ = outsideLimit;
    if (++current_ == 0) {
      std::fill(stamp_.begin(), stamp_.end(), 0u);
      current_ = 1;
    }
  }
  // The bound buffer is freshly zeroed and holds exactly width x height cells.
  void MarkAllZero() {
    const uint64_t last = width_ % 64 ? (uint64_t(1) << (width_ % 64)) - 1 : ~uint64_t(0);
    for (int32_t r = 0; r < height_; ++r) {
      uint64_t* z = &zero_[size_t(r) * words_];
      std::fill(z, z + words_, ~uint64_t(0));
      if (words_ > 0) z[words_ - 1] = last;
      std::fill(&outside_[size_t(r) * words_], &outside_[size_t(r) * words_] + words_, 0);
      stamp_[size_t(r)] = current_;
    }
  }
  size_t Words() const { return words_; }
  // Row r (0 <= r < height).
  uint64_t* Zero(int32_t r) {
    Ensure(r);
    return &zero_[size_t(r) * words_];
  }
  uint64_t* Outside(int32_t r) {
    Ensure(r);
    return &outside_[size_t(r) * words_];
  }
  // The eligible cells of row r among its first `columns` columns: 0, and on the
  // picture's border or with an outside value among the eight neighbours.
  void Candidates(int32_t r, int32_t columns, uint64_t* out) {
    std::fill(out, out + words_, 0);
    if (r < 0 || r >= height_ || words_ == 0 || columns <= 0) return;
    const uint64_t* z = Zero(r);
    if (r == 0 || r == height_ - 1) {
      std::copy(z, z + words_, out);
    } else {
      const uint64_t* up = Outside(r - 1);
      const uint64_t* mid = Outside(r);
      const uint64_t* down = Outside(r + 1);
      for (size_t k = 0; k < words_; ++k) {
        const bool first = k == 0, last = k + 1 == words_;
        // Bit c of before(x) is bit c - 1 of x, bit c of after(x) is bit c + 1.
        auto before = [&](const uint64_t* x) { return x[k] << 1 | (first ? 0 : x[k - 1] >> 63); };
        auto after = [&](const uint64_t* x) { return x[k] >> 1 | (last ? 0 : x[k + 1] << 63); };
        const uint64_t near = up[k] | before(up) | after(up) | down[k] | before(down) |
                              after(down) | before(mid) | after(mid);
        out[k] = z[k] & near;
      }
      const size_t right = size_t(width_ - 1);
      out[0] |= z[0] & 1;
      out[right >> 6] |= z[right >> 6] & (uint64_t(1) << (right & 63));
    }
    if (size_t(columns) < words_ * 64) {
      const size_t k = size_t(columns) >> 6;
      out[k] &= (uint64_t(1) << (columns & 63)) - 1;
      std::fill(out + k + 1, out + words_, 0);
    }
  }

 private:
  void Ensure(int32_t r) {
    if (stamp_[size_t(r)] != current_) Read(r);
  }
  void Read(int32_t r) {
    uint64_t* z = &zero_[size_t(r) * words_];
    uint64_t* o = &outside_[size_t(r) * words_];
    std::fill(z, z + words_, 0);
    std::fill(o, o + words_, 0);
    const int64_t base = int64_t(r) * width_;
    const int64_t available = int64_t(valueCount_) - base;
    const int32_t n = int32_t(std::max<int64_t>(0, std::min<int64_t>(width_, available)));
    for (int32_t c = 0; c < n; ++c) {
      const uint32_t v = values_[base + c];
      z[c >> 6] |= uint64_t(v == 0) << (c & 63);
      o[c >> 6] |= uint64_t(v - 1 < outsideLimit_) << (c & 63);
    }
    stamp_[size_t(r)] = current_;
  }

  int32_t width_ = -1, height_ = -1;
  size_t words_ = 0;
  std::vector<uint64_t> zero_, outside_;
  std::vector<uint32_t> stamp_;
  uint32_t current_ = 0;
  const uint32_t* values_ = nullptr;
  int32_t valueCount_ = 0;
  uint32_t outsideLimit_ = 0;
};

// The worker side of the work ahead for one picture computation, on the GUI thread.
// After a costly row visit it hands the workers the cells of the rows below that are
// likely to be computed: still 0 and within two columns of a computed cell of the
// visited row. At the start of each visit it hands out the cells beside the visited
// row's outside cells in the rows above and below (what a back-step visit and the next
// visit compute), and shares a visit's own deep cells without a result among the
// threads. Results go into one store by cell; at a row visit the cells whose tasks are
// done and match the escape bound and limit in force are marked ready. The store and
// the tasks belong to one set of points, bound and limit: whatever changes them
// restarts the work ahead with a fresh store. Which thread owns what, and when: the
// rules at the top of Ahead.h.
template <typename T>
class PictureWorkAhead {
 public:
  explicit PictureWorkAhead(const ahead::Options& o)
      : workers_(o.workers), avx2_(o.avx2), worthHandingOut_(o.worthHandingOut) {}
  PictureWorkAhead(const PictureWorkAhead&) = delete;
  PictureWorkAhead& operator=(const PictureWorkAhead&) = delete;

  bool Enabled() const { return workers_ > 0; }
  // Stops and drops all work handed out; later rows are planned anew.
  void Restart() {
    tasks_.Restart(tasks_.Rows());
    planned_.assign(planned_.size(), 0);
    results_.reset();
  }
  // No more work for this computation.
  void Disable() {
    tasks_.Abandon();
    planned_.assign(planned_.size(), 0);
    results_.reset();
    workers_ = 0;
  }

  // The results of row's cells in the store, when there is one for this size; the GUI
  // thread may write the row it visits (see Ahead.h).
  bool RowResults(int32_t row, int32_t width, int32_t height, uint32_t*& n, T*& m) const {
    if (!results_ || results_->width != width || results_->height != height || row < 0 ||
        row >= height)
      return false;
    n = results_->n.get() + size_t(row) * size_t(width);
    m = results_->m.get() + size_t(row) * size_t(width);
    return true;
  }

  // visitWork: the iterations of the visit just made. Until a visit costs enough to be
  // worth handing out, the GUI thread works alone.
  template <typename RowY>
  void Plan(int32_t visited, uint64_t visitWork, CellMaps& maps, int32_t width, int32_t height,
            const T* columnXT, float bound, uint32_t limit, RowY rowY) {
    constexpr int32_t kRowsAhead = 12;
    if (!Enabled() || visited < 0 || visited >= height || width <= 0) return;
    if (visitWork < worthHandingOut_) return;
    const size_t taskCells = TaskCells(limit);
    const size_t words = maps.Words();
    if (!results_ || planned_.size() != size_t(height) || results_->width != width) {
      tasks_.Restart(size_t(height));
      planned_.assign(size_t(height), 0);
      handed_.assign(size_t(height) * words, 0);
      valid_.assign(size_t(height) * words, 0);
      escaped_.assign(size_t(height) * words, 0);
      results_ = std::make_shared<ahead::CellResults<T>>(width, height, columnXT);
    }
    inRow_.assign(words, ~uint64_t(0));
    if (width % 64 != 0) inRow_[words - 1] = (uint64_t(1) << (width % 64)) - 1;
    {
      // The computed cells of the visited row: the outside ones and the inside ones
      // on the set's border, whose neighbours below are mostly computed too.
      const uint64_t* z = maps.Zero(visited);
      nearColumns_.resize(words);
      for (size_t k = 0; k < words; ++k) nearColumns_[k] = ~z[k] & inRow_[k];
      ahead::WidenBits(nearColumns_, 2);
    }
    // The row after next was planned from older rows: what this one adds goes out now.
    const int32_t rowAfterNext = visited + 2;
    if (rowAfterNext < height && planned_[size_t(rowAfterNext)] == kPlanned) {
      PlanRow(maps, rowAfterNext, words, height, bound, limit, rowY(rowAfterNext), taskCells,
              nearColumns_);
      // Wanted soon: ahead of the rows further down.
      tasks_.Submit(true);
    }
    // Handing out costs system calls: in bunches, when the work left runs low.
    if (tasks_.Outstanding() <= 8 * workers_) {
      const int32_t last = std::min(height - 1, visited + kRowsAhead);
      for (int32_t r = visited + 1; r <= last && tasks_.Outstanding() < 16 * workers_; ++r) {
        if (planned_[size_t(r)] != kNotPlanned) continue;
        planned_[size_t(r)] = kPlanned;
        PlanRow(maps, r, words, height, bound, limit, rowY(r), taskCells, nearColumns_);
      }
    }
    tasks_.Submit(false);
  }

  // Hands the predicted cells of row r (in mask, still 0, not handed out before) out, in
  // tasks of whole words of the row.
  void PlanRow(CellMaps& maps, int32_t r, size_t words, int32_t height, float bound, uint32_t limit,
               T ci, size_t taskCells, const std::vector<uint64_t>& mask) {
    const uint64_t* z = maps.Zero(r);
    uint64_t* handed = &handed_[size_t(r) * words];
    const bool lastRow = r == height - 1;  // eligible all along
    want_.resize(words);
    for (size_t k = 0; k < words; ++k) {
      want_[k] = z[k] & inRow_[k] & (lastRow ? ~uint64_t(0) : mask[k]) & ~handed[k];
      handed[k] |= want_[k];
    }
    HandWords(r, ci, bound, limit, taskCells);
  }

  // Hands the cells of row r in want_ out, in tasks of whole words with about
  // `pieceCells` cells each.
  void HandWords(int32_t r, T ci, float bound, uint32_t limit, size_t pieceCells) {
    std::vector<uint64_t> bits;
    size_t first = 0, cells = 0;
    auto hand = [&]() {
      if (cells > 0)
        tasks_.Hand(std::make_shared<ahead::MaskTask<T>>(r, ci, bound, limit, avx2_,
                                                         tasks_.StopFlag(), results_, first,
                                                         std::move(bits), uint32_t(cells)));
      bits.clear();
      cells = 0;
    };
    for (size_t k = 0; k < want_.size(); ++k) {
      const uint64_t w = want_[k];
      if (w == 0 && cells == 0) continue;
      if (cells == 0) first = k;
      bits.push_back(w);
      cells += size_t(__builtin_popcountll(w));
      if (cells >= pieceCells) hand();
    }
    hand();
  }

  // At the start of a visit: hands its eligible cells that have no result yet to the
  // workers, in as many pieces as there are threads, and collects them at once (the GUI
  // thread runs the pieces no worker has started). Returns whether any result came.
  bool ShareVisitCells(int32_t row, const uint64_t* candidates, T yT, float bound, uint32_t limit,
                       uint64_t* ready) {
    constexpr size_t kShareFrom = 32;  // cells; fewer go through the GUI thread's lanes
    if (!Enabled() || !results_ || row < 0 || row >= results_->height) return false;
    const size_t words = inRow_.size();
    want_.resize(words);
    size_t count = 0;
    for (size_t k = 0; k < words; ++k) {
      want_[k] = candidates[k] & ~ready[k];
      count += size_t(__builtin_popcountll(want_[k]));
    }
    if (count < kShareFrom) return false;
    HandWords(row, yT, bound, limit, std::max<size_t>(16, count / size_t(workers_ + 1) + 1));
    tasks_.Submit(true);
    return Collect(row, yT, bound, limit, ready);
  }

  // Marks the cells of row whose results are in the store in `ready` (a bit per
  // column), after taking the results of its tasks; returns whether any was. The
  // results of tasks left for the row before the last one are taken too.
  bool Collect(int32_t row, T yT, float bound, uint32_t limit, uint64_t* ready) {
    if (row >= 0 && size_t(row) < planned_.size() && planned_[size_t(row)] == kPlanned)
      planned_[size_t(row)] = kVisited;
    if (!results_ || row < 0 || row >= results_->height) return false;
    TakeRowResults(row, yT, bound, limit, true);
    if (row >= 2) TakeRowResults(row - 2, T(0), bound, limit, false);
    const size_t words = inRow_.size();
    const uint64_t* valid = &valid_[size_t(row) * words];
    uint64_t any = 0;
    for (size_t k = 0; k < words; ++k) {
      ready[k] |= valid[k];
      any |= valid[k];
    }
    return any != 0;
  }

  // At the start of the visit of row (after Collect): hands out the cells of the rows
  // above and below that are still 0 beside a cell of row that is, or by its result
  // will be, outside. The row above is visited again when this visit finds a new
  // outside value; the row below comes next.
  template <typename RowY>
  void PlanRowsBeside(int32_t row, CellMaps& maps, float bound, uint32_t limit, RowY rowY) {
    if (!Enabled() || !results_ || row < 0 || row >= results_->height) return;
    const size_t words = inRow_.size();
    const uint64_t* out = maps.Outside(row);
    const uint64_t* escaped = &escaped_[size_t(row) * words];
    nearColumns_.resize(words);
    for (size_t k = 0; k < words; ++k) nearColumns_[k] = (out[k] | escaped[k]) & inRow_[k];
    ahead::WidenBits(nearColumns_, 1);
    const size_t taskCells = TaskCells(limit);
    for (int32_t r : {row - 1, row + 1})
      if (r >= 0 && r < results_->height)
        PlanRow(maps, r, words, results_->height, bound, limit, rowY(r), taskCells, nearColumns_);
    tasks_.Submit(true);
  }

 private:
  // Takes the results of row's tasks into the store's maps: those done and made for
  // the settings in force; the others no longer count as handed out. visit: the row is
  // being visited (its imaginary part yT is checked and tasks not started are run here);
  // else tasks not started are only taken back.
  void TakeRowResults(int32_t row, T yT, float bound, uint32_t limit, bool visit) {
    const size_t words = inRow_.size();
    uint64_t* valid = &valid_[size_t(row) * words];
    uint64_t* escaped = &escaped_[size_t(row) * words];
    uint64_t* handed = &handed_[size_t(row) * words];
    uint64_t used = 0;
    auto dropped = [&](const ahead::MaskTask<T>& task) {
      for (size_t k = 0; k < task.bits.size(); ++k) handed[task.first + k] &= ~task.bits[k];
    };
    auto use = [&](const ahead::MaskTask<T>& task) {
      if (!task.complete || task.row != row || (visit && !ahead::SameBits(task.ci, yT)) ||
          !ahead::SameBits(task.bound, bound) || task.limit != limit)
        return dropped(task);
      for (size_t k = 0; k < task.bits.size(); ++k) {
        valid[task.first + k] |= task.bits[k];
        escaped[task.first + k] |= task.outside[k];
      }
      used += task.cells;
    };
    tasks_.Collect(row, use, dropped, visit);
    if (visit) ahead::NoteUsed(used, 0);
  }

  // A task takes a few milliseconds at most even when every sample runs to the limit
  // (about 2 at 4 M steps); bigger tasks cost the GUI thread less handing out and
  // taking back (measured: 2 M steps and 512 cells were slower).
  static size_t TaskCells(uint32_t limit) {
    return ahead::TaskSamples(limit, uint64_t(1) << 22, 64, 1024);
  }

  int workers_;
  const bool avx2_;
  const uint64_t worthHandingOut_;
  ahead::RowLedger<ahead::MaskTask<T>> tasks_;
  std::shared_ptr<ahead::CellResults<T>> results_;
  std::vector<uint8_t> planned_;
  // Per row, the cells handed out since the last restart.
  std::vector<uint64_t> handed_;
  // Per row, the cells whose results are in the store, and those of them that escaped.
  std::vector<uint64_t> valid_, escaped_;
  // The columns near the visited row's computed (or outside) cells, where rows are
  // planned; the columns of the picture; the cells about to be handed out.
  std::vector<uint64_t> nearColumns_, inRow_, want_;
  // Per row: not planned yet, cells handed out, or visited (its results taken).
  enum : uint8_t { kNotPlanned = 0, kPlanned = 1, kVisited = 2 };
};

// The first set bit at or after c (direction +1) or at or before c (direction -1) of
// the bit map whose word k is word(k); -1 when there is none.
template <typename Word>
inline int32_t NextBitOf(Word word, size_t words, int32_t c, int direction) {
  const size_t end = words * 64;
  if (direction > 0) {
    if (c < 0) c = 0;
    if (size_t(c) >= end) return -1;
    size_t k = size_t(c) >> 6;
    uint64_t w = word(k) & (~uint64_t(0) << (c & 63));
    while (w == 0) {
      if (++k == words) return -1;
      w = word(k);
    }
    return int32_t(k * 64 + size_t(__builtin_ctzll(w)));
  }
  if (c < 0 || words == 0) return -1;
  if (size_t(c) >= end) c = int32_t(end - 1);
  size_t k = size_t(c) >> 6;
  uint64_t w = word(k) & ((uint64_t(2) << (c & 63)) - 1);
  while (w == 0) {
    if (k == 0) return -1;
    w = word(--k);
  }
  return int32_t(k * 64 + 63 - size_t(__builtin_clzll(w)));
}

inline int32_t NextBit(const uint64_t* bits, size_t words, int32_t c, int direction) {
  return NextBitOf([bits](size_t k) { return bits[k]; }, words, c, direction);
}

// Scan of one axis for the precision test: true when two neighbouring sub-sample
// coordinates (or the first one and 10000) coincide in U.
template <typename U>
bool CoordinatesCoincide(long double lo, long double hi, int32_t count) {
  U previous = U(10000.0);
  for (int32_t i = 0; i < count; ++i) {
    long double t = (hi - lo) * i;
    t = t / count;
    t = t + lo;
    U v = U(t);
    if (!(v < previous) && !(v > previous)) return true;  // unordered counts as equal
    previous = v;
  }
  return false;
}

// The common pixel path (standard formula, one sample, Mandelbrot start) for a stretch
// of a row visit in which nothing can change the settings: it runs until the visit
// has no eligible cell left, the pump throttle's count is exceeded (the caller then
// checks the clock) or the run is cancelled. It is a function of its own, kept out of
// line, so that its state stays in registers.
template <typename T>
struct LaneBatch;

template <typename T>
struct Stretch {
  const T* columnXT;
  T yT;
  float bound;
  uint32_t iterLimit;
  uint32_t insideValue;
  uint32_t outsideLimit;
  int32_t fineSteps;
  double logBound, logP;  // for fine values (fineSteps > 1)
  const uint32_t* table;
  int32_t tableSize;
  uint32_t shift;
  uint32_t* cells;  // the row's cells
  uint64_t* zeroRow;
  uint64_t* outsideRow;
  const uint64_t* candidates;
  size_t words;
  int32_t columns;
  int32_t* pendingColumns;
  uint32_t* pendingColors;
  float throttle;
  // Results iterated ahead for this visit's cells, by column: valid where the bit of
  // the column in `ready` is set.
  uint32_t* aheadN;
  T* aheadM;
  uint64_t* ready;
  bool wideLanes;  // AVX2 lanes for the cells the visit is certain to compute
  LaneBatch<T>* batch;
};

enum class StretchEnd { VisitDone, Throttle, Cancelled };

// Room for the samples of one batch in the wide lanes (sized to the row).
template <typename T>
struct LaneBatch {
  std::vector<T> cr, m;
  std::vector<uint32_t> n;
  std::vector<int32_t> columns;
  std::vector<size_t> takenWord;
  std::vector<uint64_t> takenBits;
  void Fit(size_t width) {
    if (columns.size() >= width) return;
    cr.resize(width);
    m.resize(width);
    n.resize(width);
    columns.resize(width);
    takenWord.resize(width / 64 + 2);
    takenBits.resize(width / 64 + 2);
  }
};

// Iterates cell c and the cells of the visit's eligible set that follow it in sweep
// order (the visit computes them all, whatever the values) in the wide lanes, into the
// visit's results ahead: as many as a few milliseconds of iterating at the depth allow,
// so that the pump and cancel are not held up. Left to the one- or two-sample path
// when there are too few to fill the lanes.
template <typename T>
__attribute__((noinline)) void IterateVisitAhead(const Stretch<T>& v, int32_t c, int direction) {
  constexpr uint64_t kBudget = uint64_t(1) << 23;  // iterations at the limit
  LaneBatch<T>& b = *v.batch;
  const int32_t most = int32_t(std::min<uint64_t>(
      uint64_t(v.columns), std::max<uint64_t>(32, kBudget / std::max<uint32_t>(v.iterLimit, 1))));
  // Cell c and the eligible cells after it without a result, word by word of the bit
  // maps; `taken` keeps the bits of each word the batch holds.
  const uint64_t* const candidates = v.candidates;
  uint64_t* const ready = v.ready;
  const size_t words = v.words;
  int32_t k = 0;
  size_t spans = 0;
  auto add = [&](int32_t col) {
    b.columns[size_t(k)] = col;
    b.cr[size_t(k)] = v.columnXT[col];
    ++k;
  };
  auto take = [&](size_t w, uint64_t bits) {
    b.takenWord[spans] = w;
    b.takenBits[spans] = bits;
    ++spans;
  };
  add(c);
  take(size_t(c) >> 6, uint64_t(1) << (c & 63));
  const int32_t from = c + direction;
  if (direction > 0 && from >= 0 && size_t(from) < words * 64) {
    size_t w = size_t(from) >> 6;
    uint64_t bits = candidates[w] & ~ready[w] & (~uint64_t(0) << (from & 63));
    for (;;) {
      uint64_t held = 0;
      for (; bits != 0 && k < most; bits &= bits - 1) {
        held |= bits & (~bits + 1);
        add(int32_t(w * 64 + size_t(__builtin_ctzll(bits))));
      }
      if (held != 0) take(w, held);
      if (k >= most || ++w >= words) break;
      bits = candidates[w] & ~ready[w];
    }
  } else if (direction < 0 && from >= 0) {
    size_t w = size_t(from) >> 6;
    uint64_t bits = candidates[w] & ~ready[w] & ((uint64_t(2) << (from & 63)) - 1);
    for (;;) {
      uint64_t held = 0;
      for (; bits != 0 && k < most;) {
        const int top = 63 - __builtin_clzll(bits);
        held |= uint64_t(1) << top;
        bits &= ~(uint64_t(1) << top);
        add(int32_t(w * 64 + size_t(top)));
      }
      if (held != 0) take(w, held);
      if (k >= most || w-- == 0) break;
      bits = candidates[w] & ~ready[w];
    }
  }
  if (k < 3) return;
  ahead::IterateMany(b.cr.data(), k, v.yT, v.bound, v.iterLimit, b.n.data(), b.m.data(), nullptr);
  ahead::NoteUsed(0, uint64_t(k));
  for (int32_t i = 0; i < k; ++i) {
    const int32_t col = b.columns[size_t(i)];
    v.aheadN[col] = b.n[size_t(i)];
    v.aheadM[col] = b.m[size_t(i)];
  }
  for (size_t i = 0; i < spans; ++i) ready[b.takenWord[i]] |= b.takenBits[i];
}

// c: the eligible column to compute first, on return the last one computed (for
// Throttle) or -1 (VisitDone). lastOutside: whether that cell now holds an outside value.
// Fine: fine steps above 1. The colour table is present (the caller takes the other
// path without one).
// WithAhead: the visit has results iterated ahead, or may make them in the wide lanes;
// without, this is the plain path.
template <typename T, int Direction, bool Fine, bool WithAhead>
__attribute__((noinline)) StretchEnd RunStretch(const Stretch<T>& v, int32_t& cInOut,
                                                int32_t& pendingCount, float& accumulated,
                                                bool& newOutside, bool& lastOutside, uint64_t& work,
                                                uint64_t& booked) {
  using namespace forge_iteration;
  // Everything in locals: the stores below could otherwise alias the record.
  const T* const columnXT = v.columnXT;
  const T yT = v.yT;
  const float bound = v.bound;
  const uint32_t iterLimit = v.iterLimit;
  const uint32_t insideValue = v.insideValue;
  const uint32_t outsideLimit = v.outsideLimit;
  const uint32_t* const table = v.table;
  const uint32_t tableSize = uint32_t(v.tableSize);
  const uint32_t shift = v.shift;
  const float throttle = v.throttle;
  const uint32_t columns = uint32_t(v.columns);
  uint32_t* const cells = v.cells;
  uint64_t* const zeroRow = v.zeroRow;
  uint64_t* const outsideRow = v.outsideRow;
  int32_t* const pendingColumns = v.pendingColumns;
  uint32_t* const pendingColors = v.pendingColors;
  int32_t c = cInOut;
  int32_t count = pendingCount;
  float acc = accumulated;
  bool any = newOutside;
  int32_t minimum = MinIterations;
  StretchEnd end = StretchEnd::VisitDone;
  bool outside = false;
  // The words of the row's maps that hold the cell booked last, kept in registers while
  // the sweep stays in them (booking cell after cell in memory made each wait for the
  // store before it) and written back when it leaves them and at the end.
  int32_t word = -1;
  uint64_t zeroWord = 0, outsideWord = 0;
  auto Load = [&](int32_t w) __attribute__((always_inline)) {
    if (word >= 0) {
      zeroRow[word] = zeroWord;
      outsideRow[word] = outsideWord;
    }
    word = w;
    zeroWord = zeroRow[w];
    outsideWord = outsideRow[w];
  };
  // Books the sample of cell c exactly as the single-sample path does; false when the
  // stretch ends here (end says why).
  uint64_t iterated = 0, cellsBooked = 0;
  auto commit = [&](int32_t col, uint32_t n, T m) __attribute__((always_inline))->bool {
    acc = acc + float(n);
    iterated += n;
    ++cellsBooked;
    minimum = std::min(minimum, int32_t(n));
    if (!Computing) {
      end = StretchEnd::Cancelled;
      return false;
    }
    uint32_t stored = insideValue;
    if (n < iterLimit) {
      stored = Fine ? FineValue(n, double(m), v.logBound, v.logP, v.fineSteps) : n;
      uint32_t index = stored + shift;
      if (index >= tableSize) index %= tableSize;  // spares the division
      pendingColumns[count] = col;
      pendingColors[count] = table[index];
      ++count;
      any = true;
    }
    cells[col] = stored;
    outside = stored - 1 < outsideLimit;
    if ((col >> 6) != word) Load(col >> 6);
    zeroWord &= ~(uint64_t(1) << (col & 63));
    outsideWord |= uint64_t(outside) << (col & 63);
    if (acc > throttle) {
      lastOutside = outside;
      end = StretchEnd::Throttle;
      return false;
    }
    return true;
  };
  auto zeroAt = [&](int32_t col) {
    if (uint32_t(col) >= columns) return false;
    const uint64_t w = (col >> 6) == word ? zeroWord : zeroRow[col >> 6];
    return ((w >> (col & 63)) & 1) != 0;
  };
  // In float and double two cells are iterated together when the second one is
  // certain to be the next one computed: an eligible cell of the set made for the
  // visit that comes next in the sweep whatever the first one's value (the next cell
  // if it is eligible by itself, else the next eligible one when the next cell is no
  // longer 0). Each is then booked in turn, the second only if the first did not end
  // the stretch; a result not booked is dropped.
  constexpr bool kPairs = std::is_same<T, float>::value || std::is_same<T, double>::value;
  const bool pairs = kPairs && iterLimit <= uint32_t(INT32_MAX);
  uint32_t* const aheadN = v.aheadN;
  T* const aheadM = v.aheadM;
  const uint64_t* const ready = v.ready;
  auto isReady = [&](int32_t col) { return ((ready[col >> 6] >> (col & 63)) & 1) != 0; };
  const bool wide = kPairs && v.wideLanes;
  while (c >= 0) {
    if (WithAhead && wide && !isReady(c)) IterateVisitAhead(v, c, Direction);
    if (WithAhead && isReady(c)) {
      if (!commit(c, aheadN[c], aheadM[c])) break;
      const int32_t next = c + Direction;
      if (outside && zeroAt(next))
        c = next;
      else
        c = NextBit(v.candidates, v.words, next, Direction);
      continue;
    }
    int32_t partner = -1;
    if (pairs) {
      const int32_t next = c + Direction;
      if (!zeroAt(next))
        partner = NextBit(v.candidates, v.words, next, Direction);
      else if (((v.candidates[next >> 6] >> (next & 63)) & 1) != 0)
        partner = next;
    }
    if constexpr (kPairs) {
      if (partner >= 0) {
        uint32_t n0, n1;
        T m0, m1;
        IterateStandardPair(columnXT[c], columnXT[partner], yT, bound, iterLimit, n0, m0, n1, m1);
        if (!commit(c, n0, m0)) break;
        c = partner;
        if (!commit(c, n1, m1)) break;
      }
    }
    if (partner < 0) {
      const Start<T> st{T(0), T(0), T(0), T(0), columnXT[c], yT};
      T m;
      const uint32_t n = IterateStandard<T>(st, bound, iterLimit, m);
      if (!commit(c, n, m)) break;
    }
    // See the caller: a predicted branch lets the next pixel start early.
    const int32_t next = c + Direction;
    if (outside && zeroAt(next))
      c = next;
    else
      c = NextBit(v.candidates, v.words, next, Direction);
  }
  if (word >= 0) {
    zeroRow[word] = zeroWord;
    outsideRow[word] = outsideWord;
  }
  MinIterations = minimum;
  work += iterated;
  booked += cellsBooked;
  cInOut = c;
  pendingCount = count;
  accumulated = acc;
  newOutside = any;
  return end;
}

}  // namespace

void SetEngineClocks(WallClockFn wall, MilliClockFn milli) {
  wallClock = wall ? wall : SystemWallSeconds;
  milliClock = milli ? milli : SystemMilliClock;
}

void ReadMilliClock(ClockRecord& r) { milliClock(r); }

std::string IntText(int32_t value) { return std::to_string(value); }

std::string ElapsedTimeText(int64_t e) {
  int64_t seconds = e % 60;
  int64_t totalMinutes = e / 60;
  int64_t minutes = totalMinutes % 60;
  int64_t totalHours = totalMinutes / 60;
  int64_t hours = totalHours % 24;
  int64_t days = totalHours / 24;
  std::string text;
  if (days > 0) text += std::to_string(days) + Txt(days == 1 ? 1940 : 1950);
  if (hours > 0) text += std::to_string(hours) + Txt(hours == 1 ? 1960 : 1970);
  if (minutes > 0) text += std::to_string(minutes) + Txt(minutes == 1 ? 1980 : 1990);
  if (!text.empty()) text += Txt(2000);
  text += std::to_string(seconds) + Txt(seconds == 1 ? 2010 : 2020);
  return text;
}

void q_forge::ComputePicture() {
  Computing = false;
  std::string precision = ChoosePrecision(XMin, XMax, YMin, YMax);
  if (precision == "owerflow") {
    ForgeHost& h = GetForgeHost();
    if (h.LangOffset() == 0)
      h.MessageBox("Warnung",
                   "Anhand des Zoombereichs, der Bildauflösung und der Supersamplingeinstellung\n"
                   "reicht die Rechengenauigkeit nicht aus. Das Bild wird eventuell grobkörnig!");
    else
      h.MessageBox(
          "Caution",
          "Based on the zomm area, the picture resolution and the supersampling adjustment,\n"
          "the computational accuracy will not suffice. Maybe the picture will be coarse!");
  }
  if (precision == "float" && !JuliaMode)
    CalcPicture<float>();
  else if (precision == "double" && !JuliaMode)
    CalcPicture<double>();
  else
    CalcPicture<long double>();
}

std::string q_forge::ChoosePrecision(long double x0, long double x1, long double y0,
                                     long double y1) {
  const int32_t n = PictureWidth * Supersampling;
  const int32_t m = PictureHeight * Supersampling;
  std::string result = "float";
  if (Exponent > 20 && GetForgeHost().FineSteps() > 16) result = "double";
  if (result == "float") {
    if (CoordinatesCoincide<float>(x0, x1, n) || CoordinatesCoincide<float>(y0, y1, m))
      result = "double";
  }
  if (result == "double") {
    if (CoordinatesCoincide<double>(x0, x1, n) || CoordinatesCoincide<double>(y0, y1, m))
      result = "long double";
  }
  if (result == "long double") {
    if (CoordinatesCoincide<long double>(x0, x1, n) || CoordinatesCoincide<long double>(y0, y1, m))
      result = "owerflow";
  }
  return result;
}

template <typename T>
void q_forge::CalcPicture() {
  using namespace forge_iteration;

  // Set-up: nothing in it can be cancelled.
  SetCommand(ForgeCommand::dBerechnungCancel, false, "RES_ABBRECHG");
  SetCommand(ForgeCommand::SavePicture, false, "RES_SAVEG");
  SetCommand(ForgeCommand::bbAbbrechen, false, nullptr);
  SetCommand(ForgeCommand::bSchaerfen, false, "RES_SHARPG");
  Supersampled = Supersampling > 1;
  FineSteps = GetForgeHost().FineSteps();
  PictureFineSteps = FineSteps;
  GetForgeHost().SetStatusText(Txt(1930));
  const T juliaRe = T(JuliaRe);
  const T juliaIm = T(JuliaIm);
  const int64_t startSeconds = wallClock();
  PumpThrottle pumpThrottle(*this);
  pumpThrottle.Restart();
  float accumulated = 0.0f;
  uint32_t* freshValues;
  {
    const int32_t count = PictureWidth * PictureHeight;
    freshValues = new uint32_t[size_t(count < 0 ? 0 : count)]();
    delete[] Values;
    Values = freshValues;
    ValueCount = count;
  }
  bool backStep = false;
  const long double dy = (YMax - YMin) / PictureHeight / SamplesPerAxis();
  const long double dx = (XMax - XMin) / PictureWidth / SamplesPerAxis();
  Bailout = EscapeBound(Exponent, FineSteps);
  ColorShift = ColorOffset - 1;
  GetForgeHost().FillCanvas(GetForgeHost().CoreColor(), PictureWidth, PictureHeight);
  MinIterations = 2 * MinIterations + 100;
  Computing = true;
  SetCommand(ForgeCommand::dBerechnungCancel, true, "RES_ABBRECH");
  SetCommand(ForgeCommand::bbAbbrechen, true, nullptr);

  // Fixed for the whole run: formula, binomial table, exponent.
  const Formula<T> formula(Exponent, InvertImaginary);
  const bool standard = formula.standard;
  const int32_t p = formula.p;
  const float throttle = standard ? 10000.0f : 2000.0f;
  // Work ahead (common path only): the AVX2 lanes, and the workers of this run.
  const ahead::Options aheadOptions = ahead::CurrentOptions();
  const uint64_t runId = ahead::NewRun();
  PictureWorkAhead<T> workAhead(aheadOptions);
  const double logP = std::log(double(standard ? 2 : p));
  float cachedBound = -1.0f;
  double logBound = 0.0;

  // Everything below that a pump can change (host, depth, fine steps, escape bound,
  // mode, supersampling, colour table) is read into these between two pumps: only a
  // pump runs other code, so the values are the ones in force where they are used.
  ForgeHost* host = nullptr;
  uint32_t iterLimit = 0;
  int32_t fineSteps = 1;
  float bound = 0.0f;
  bool julia = false;
  int32_t samplesPerAxis = 1;
  const uint32_t* table = nullptr;
  int32_t tableSize = 0;
  uint32_t shift = 0;
  uint32_t insideValue = 0;
  // The common path: standard formula, one sample, no Julia, a colour table.
  bool mandelbrotSingle = false;
  auto readSettings = [&]() {
    host = &GetForgeHost();
    iterLimit = IterLimit;
    fineSteps = FineSteps;
    bound = Bailout;
    julia = JuliaMode;
    samplesPerAxis = Supersampling;
    table = ColorTable;
    tableSize = TableSize;
    shift = uint32_t(ColorShift);
    insideValue = iterLimit * uint32_t(fineSteps);
    mandelbrotSingle =
        standard && samplesPerAxis <= 1 && !julia && table != nullptr && tableSize >= 1;
  };
  // Colour of an outside value; without a colour table the core colour stands in.
  auto tableColor = [&](uint32_t value) -> uint32_t {
    if (table == nullptr || tableSize < 1) return host->CoreColor();
    uint32_t index = value + shift;
    if (index >= uint32_t(tableSize)) index %= uint32_t(tableSize);  // spares the division
    return table[index];
  };

  // Escape value of an outside sample (count n, last squared modulus m).
  auto sampleValue = [&](uint32_t n, T m) -> uint32_t {
    if (fineSteps <= 1 || (!standard && p == 1)) return n;
    if (bound != cachedBound) {
      cachedBound = bound;
      logBound = std::log(double(bound));
    }
    return FineValue(n, double(m), logBound, logP, fineSteps);
  };
  // One sample; false when the run was cancelled during its bookkeeping.
  auto sample = [&](long double x, long double y, uint32_t& n, T& m) -> bool {
    const Start<T> s = MakeStart<T>(x, y, julia, juliaRe, juliaIm);
    if (standard)
      n = IterateStandard<T>(s, bound, iterLimit, m);
    else
      n = formula.universal(s, formula.coeff, bound, iterLimit, m);
    accumulated = accumulated + float(n);
    if (int32_t(n) < MinIterations) MinIterations = int32_t(n);
    return Computing;
  };
  auto cancel = [&]() {
    Supersampled = false;
    SetCommand(ForgeCommand::Gre1, true, "RES_SIZE");
    SetCommand(ForgeCommand::bbAnzeige, true, nullptr);
    GetForgeHost().SetTitle(kProductTitle);
  };

  // Border-propagation scan. A computation started from the pump may replace the
  // buffer and change the size and region, so everything that the pump can change is
  // read anew after it.
  //
  // The real parts of the columns are kept in a table that is checked against the
  // engine's width and x bounds at every row visit and after every pump, the only
  // places where they can change; its values are those of the column formula.
  std::vector<long double> columnX;
  std::vector<T> columnXT;
  int32_t columnWidth = -1;
  long double columnX0 = 0, columnX1 = 0;
  auto updateColumns = [&]() {
    if (columnWidth == PictureWidth && columnX0 == XMin && columnX1 == XMax) return;
    columnWidth = PictureWidth;
    columnX0 = XMin;
    columnX1 = XMax;
    const size_t w = size_t(columnWidth < 0 ? 0 : columnWidth);
    columnX.resize(w);
    columnXT.resize(w);
    for (size_t c = 0; c < w; ++c) {
      columnX[c] = ((long double)c / columnWidth) * (columnX1 - columnX0) + columnX0;
      columnXT[c] = T(columnX[c]);
    }
  };
  // The picture size and the buffer, read anew after every pump, with the cell maps
  // that follow them. A freshly zeroed buffer needs no reading.
  int32_t width = 0, height = 0, valueCount = 0;
  uint32_t* values = nullptr;
  uint32_t outsideLimit = 0;  // an outside value v has v - 1 < outsideLimit (unsigned)
  CellMaps maps;
  std::vector<uint64_t> candidates;
  std::vector<int32_t> pendingColumns;
  std::vector<uint32_t> pendingColors;
  // Results iterated ahead for the cells of the row being visited, by column, when the
  // work ahead has no store for them; `ready` marks the columns that have one.
  std::vector<uint32_t> aheadN;
  std::vector<T> aheadM;
  std::vector<uint64_t> ready;
  LaneBatch<T> laneBatch;
  // The wide lanes pay where samples take many dozens of iterations; below that, refilling
  // the lanes costs more than it saves and the two-sample path is faster. Judged by
  // the iterations per cell booked lately.
  const bool wideLanes = aheadOptions.avx2;
  constexpr uint64_t kWideFrom = 64;
  uint64_t recentWork = 0, recentCells = 0;
  auto clearReady = [&]() { std::fill(ready.begin(), ready.end(), 0); };
  auto refresh = [&]() {
    width = PictureWidth;
    height = PictureHeight;
    valueCount = ValueCount;
    values = Values;
    outsideLimit = IterLimit * uint32_t(FineSteps) - 1;
    maps.Bind(width, height, values, valueCount, outsideLimit);
    candidates.resize(maps.Words());
    readSettings();
    const size_t w = size_t(width < 0 ? 0 : width);
    if (aheadN.size() != w) {
      aheadN.resize(w);
      aheadM.resize(w);
    }
    if (ready.size() != maps.Words()) ready.assign(maps.Words(), 0);
    laneBatch.Fit(w);
  };
  // What the results ahead depend on: the points (size and region), limit and bound.
  struct AheadKey {
    int32_t width, height;
    long double x0, x1, y0, y1;
    uint32_t limit;
    float bound;
    bool operator==(const AheadKey& o) const {
      using ahead::SameBits;
      return width == o.width && height == o.height && SameBits(x0, o.x0) && SameBits(x1, o.x1) &&
             SameBits(y0, o.y0) && SameBits(y1, o.y1) && limit == o.limit &&
             SameBits(bound, o.bound);
    }
  };
  auto aheadKey = [&]() {
    return AheadKey{PictureWidth, PictureHeight, XMin, XMax, YMin, YMax, IterLimit, Bailout};
  };
  auto rowY = [&](int32_t r) { return T(((long double)r / PictureHeight) * (YMax - YMin) + YMin); };
  refresh();
  if (values == freshValues && int64_t(valueCount) == int64_t(width) * height) maps.MarkAllZero();

  int32_t row = 0;
  int direction = 1;
  while (row < PictureHeight) {
    bool newOutside = false;
    if (standard)
      GetForgeHost().SetTitle(IntText(int32_t(int64_t(row) * 100 / PictureHeight)) + Txt(2200));
    const long double y = ((long double)row / PictureHeight) * (YMax - YMin) + YMin;
    const T yT = T(y);
    updateColumns();
    const int32_t visitWidth = PictureWidth;
    // The eligible cells of this visit: 0 and on the border or next to an outside
    // value. Computing a cell changes only the eligibility of the next one in the
    // sweep, which is tested as the sweep goes on; a pump rebuilds the set.
    uint64_t* zeroRow = nullptr;
    uint64_t* outsideRow = nullptr;
    int32_t columns = 0;
    auto findCandidates = [&]() {
      columns = std::max(0, std::min(visitWidth, width));
      // A visit draws each column at most once; nothing is pending here.
      if (pendingColumns.size() < size_t(columns)) {
        pendingColumns.resize(size_t(columns));
        pendingColors.resize(size_t(columns));
      }
      maps.Candidates(row, columns, candidates.data());
      zeroRow = row < height ? maps.Zero(row) : nullptr;
      outsideRow = row < height ? maps.Outside(row) : nullptr;
    };
    findCandidates();
    clearReady();
    bool visitHasAhead = false;
    if (mandelbrotSingle && row < height) {
      visitHasAhead = workAhead.Collect(row, yT, bound, iterLimit, ready.data());
      workAhead.PlanRowsBeside(row, maps, bound, iterLimit, rowY);
      // Cells no task held, when they are many and deep: shared with the workers.
      if (wideLanes && recentCells > 0 && recentWork >= kWideFrom * recentCells &&
          workAhead.ShareVisitCells(row, candidates.data(), yT, bound, iterLimit, ready.data()))
        visitHasAhead = true;
    }
    // Pixels drawn in this visit go to the host in one call before every pump and at
    // the end of the visit, in the order they were computed.
    int32_t pendingCount = 0;
    uint64_t visitWork = 0;  // iterations of the common path in this visit
    auto flushPixels = [&]() {
      if (pendingCount > 0)
        host->SetPixels(row, pendingColumns.data(), pendingColors.data(), pendingCount);
      pendingCount = 0;
    };
    auto drawPixel = [&](int32_t column, uint32_t color) {
      pendingColumns[size_t(pendingCount)] = column;
      pendingColors[size_t(pendingCount)] = color;
      ++pendingCount;
    };
    int32_t c = NextBit(candidates.data(), candidates.size(), direction > 0 ? 0 : visitWidth - 1,
                        direction);
    while (c >= 0) {
      bool outside;
      if (mandelbrotSingle) {
        if (fineSteps > 1 && bound != cachedBound) {
          cachedBound = bound;
          logBound = std::log(double(bound));
        }
        const bool wide = wideLanes && recentCells > 0 && recentWork >= kWideFrom * recentCells;
        const uint64_t workBefore = visitWork;
        uint32_t* rowN = aheadN.data();
        T* rowM = aheadM.data();
        workAhead.RowResults(row, width, height, rowN, rowM);
        // clang-format off
        const Stretch<T> stretch{columnXT.data(), yT, bound, iterLimit, insideValue,
                                 outsideLimit, fineSteps, logBound, logP, table, tableSize,
                                 shift, values + int64_t(row) * width, zeroRow,
                                 outsideRow, candidates.data(), candidates.size(), columns,
                                 pendingColumns.data(), pendingColors.data(), throttle,
                                 rowN, rowM, ready.data(),
                                 wide, &laneBatch};
        // clang-format on
        auto run = (visitHasAhead || wide)
                       ? (fineSteps > 1 ? (direction > 0 ? RunStretch<T, 1, true, true>
                                                         : RunStretch<T, -1, true, true>)
                                        : (direction > 0 ? RunStretch<T, 1, false, true>
                                                         : RunStretch<T, -1, false, true>))
                       : (fineSteps > 1 ? (direction > 0 ? RunStretch<T, 1, true, false>
                                                         : RunStretch<T, -1, true, false>)
                                        : (direction > 0 ? RunStretch<T, 1, false, false>
                                                         : RunStretch<T, -1, false, false>));
        const StretchEnd end =
            run(stretch, c, pendingCount, accumulated, newOutside, outside, visitWork, recentCells);
        recentWork += visitWork - workBefore;
        if (recentCells > 8192) {  // a moving measure
          recentCells /= 2;
          recentWork /= 2;
        }
        if (end == StretchEnd::Cancelled) {
          flushPixels();
          return cancel();
        }
        if (end == StretchEnd::VisitDone) break;
        // The count is exceeded after pixel c: on to the throttle check.
      } else {
        // Julia start, several samples per pixel (the universal formula always) or no
        // colour table.
        const int64_t index = int64_t(row) * width + c;
        uint32_t n;
        T m;
        uint32_t stored = insideValue;
        if (standard && samplesPerAxis <= 1) {
          if (!sample(columnX[size_t(c)], y, n, m)) {
            flushPixels();
            return cancel();
          }
          if (n < iterLimit) {
            stored = sampleValue(n, m);
            drawPixel(c, tableColor(stored));
            newOutside = true;
          }
        } else {
          const long double x = columnX[size_t(c)];
          const int32_t s = samplesPerAxis < 1 ? 1 : samplesPerAxis;
          int32_t red = 0, green = 0, blue = 0;
          for (int32_t i = 0; i < s; ++i)
            for (int32_t j = 0; j < s; ++j) {
              if (!sample(x + i * dx, y + j * dy, n, m)) {
                flushPixels();
                return cancel();
              }
              stored = insideValue;
              uint32_t color;
              if (n < iterLimit) {
                stored = sampleValue(n, m);
                color = tableColor(stored);
                newOutside = true;
              } else {
                color = host->CoreColor();
              }
              red += int32_t(color % 256);
              green += int32_t((color / 256) % 256);
              blue += int32_t(color / 65536);
            }
          if (s > 1) {
            red = red / s / s;
            green = green / s / s;
            blue = blue / s / s;
          }
          drawPixel(c, uint32_t(blue) * 65536 + uint32_t(green) * 256 + uint32_t(red));
        }
        values[index] = stored;
        // The cell maps follow the stored value.
        outside = stored - 1 < outsideLimit;
        zeroRow[c >> 6] &= ~(uint64_t(1) << (c & 63));
        outsideRow[c >> 6] |= uint64_t(outside) << (c & 63);
      }
      // Pump throttle. Only a computed pixel adds to the count, and every check
      // resets a count above the threshold, so a check after a column position that
      // computed nothing could never fire and is left out.
      if (accumulated > throttle) {
        accumulated = 0.0f;
        if (pumpThrottle.Due()) {
          flushPixels();
          const AheadKey keyBefore = aheadKey();
          GetForgeHost().ProcessMessages();
          pumpThrottle.Restart();
          updateColumns();
          refresh();
          findCandidates();
          // Results ahead stay good while their inputs are unchanged; a newer
          // computation or a cancel ends this one's work ahead.
          if (ahead::LatestRun() != runId || !Computing) {
            workAhead.Disable();
            clearReady();
          } else if (!(aheadKey() == keyBefore)) {
            workAhead.Restart();
            clearReady();
          }
          outside = false;  // the rebuilt set already holds what the buffer now says
        }
      }
      // An outside value makes the next cell of the sweep eligible if it is still 0.
      // This is a branch, not a bit in the set, so that the processor can start on the
      // next pixel before this one is finished: most outside pixels have one next.
      const int32_t next = c + direction;
      if (outside && uint32_t(next) < uint32_t(columns) &&
          ((zeroRow[next >> 6] >> (next & 63)) & 1) != 0)
        c = next;
      else
        c = NextBit(candidates.data(), candidates.size(), next, direction);
    }
    flushPixels();
    if (mandelbrotSingle && workAhead.Enabled())
      workAhead.Plan(row, visitWork, maps, width, height, columnXT.data(), bound, iterLimit, rowY);
    if (backStep && !newOutside) ++row;
    backStep = false;
    if (row > 1 && newOutside) {
      row -= 2;
      backStep = true;
    }
    ++row;
    direction = -direction;
  }

  // End of the scan.
  const int64_t elapsed = wallClock() - startSeconds;
  GetForgeHost().SetStatusText(Txt(2030) + ElapsedTimeText(elapsed));
  Computing = false;
  SetCommand(ForgeCommand::Gre1, true, "RES_SIZE");
  SetCommand(ForgeCommand::bbAnzeige, true, nullptr);
  SetCommand(ForgeCommand::dBerechnungCancel, false, "RES_ABBRECHG");
  SetCommand(ForgeCommand::bbAbbrechen, false, nullptr);
  SetCommand(ForgeCommand::SavePicture, true, "RES_SAVE");
  SetCommand(ForgeCommand::bSchaerfen, true, "RES_SHARP");
  GetForgeHost().SetTitle(kProductTitle);
}

template void q_forge::CalcPicture<float>();
template void q_forge::CalcPicture<double>();
template void q_forge::CalcPicture<long double>();

void q_forge::Redraw(const uint32_t* colorTable) {
  Supersampled = false;
  Redrawing = false;
  // The strip follows the picture width: a computation started from the pump may
  // change it, and the remaining rows use the new size.
  std::vector<uint32_t> strip;
  int32_t stripWidth = 0;
  auto fillStrip = [&]() {
    const int32_t width = PictureWidth < 0 ? 0 : PictureWidth;
    stripWidth = width;
    strip.assign(size_t(width) * 10, GetForgeHost().CoreColor());
  };
  fillStrip();
  GetForgeHost().FillCanvas(GetForgeHost().CoreColor(), PictureWidth, PictureHeight);
  Redrawing = true;
  // A palette build during a pump releases the palette's table, which is what the
  // palette window hands in here; the redraw then stops before it reads it again.
  const uint32_t* const paletteTable = ColorTable;
  auto stillValid = [&]() {
    if (ColorTable == paletteTable) return Redrawing;
    Redrawing = false;
    return false;
  };
  int32_t k = 0;
  int32_t r = 0;
  for (; r < PictureHeight; ++r) {
    k = r % 10;
    if (stripWidth != PictureWidth) fillStrip();
    for (int32_t c = 0; c < PictureWidth && c < stripWidth; ++c) {
      const int64_t index = int64_t(r) * PictureWidth + c;
      // Cells past the buffer (a value file that does not match the picture) count
      // as never computed.
      if (index >= ValueCount) break;
      const uint32_t v = Values[index];
      if (v > 0 && v < IterLimit * uint32_t(FineSteps) && colorTable != nullptr && TableSize > 0)
        strip[size_t(k) * stripWidth + c] =
            colorTable[(v + uint32_t(ColorOffset) - 1) % uint32_t(TableSize)];
    }
    if (!Redrawing) return;
    if (k == 9) {
      GetForgeHost().DrawStrip(r - 9, strip.data(), stripWidth, 10);
      fillStrip();
      GetForgeHost().ProcessMessages();
      if (!stillValid()) return;
    }
  }
  if (r > 0 && k < 9) {
    GetForgeHost().DrawStrip(PictureHeight - 1 - k, strip.data(), stripWidth, 10);
    fillStrip();
    GetForgeHost().ProcessMessages();
  }
  Redrawing = false;
}

bool q_forge::SaveValues(const std::string& fileName) {
  std::FILE* f = std::fopen(fileName.c_str(), "wb");
  if (f == nullptr) return false;
  std::string text;
  text.reserve(size_t(ValueCount > 0 ? ValueCount : 0) * 6);
  for (int32_t i = 0; i < ValueCount; ++i) {
    if (i > 0) text += '\r';
    text += IntText(int32_t(Values[i]));
  }
  const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  return std::fclose(f) == 0 && written;
}

namespace {

// Signed 32-bit decimal text: optional sign, digits, nothing else.
bool ParseInt32(const char* b, const char* e, int32_t& out) {
  bool negative = false;
  if (b != e && (*b == '-' || *b == '+')) {
    negative = *b == '-';
    ++b;
  }
  if (b == e) return false;
  int64_t v = 0;
  for (; b != e; ++b) {
    if (*b < '0' || *b > '9') return false;
    v = v * 10 + (*b - '0');
    if (v > 2147483648LL) return false;
  }
  if (negative) v = -v;
  if (v > 2147483647LL) return false;
  out = int32_t(v);
  return true;
}

}  // namespace

void q_forge::LoadValues(const std::string& fileName) {
  std::FILE* f = std::fopen(fileName.c_str(), "rb");
  if (f == nullptr) throw std::runtime_error("Cannot open file \"" + fileName + "\"");
  std::string text;
  char buffer[65536];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, got);
  const bool readError = std::ferror(f) != 0;
  std::fclose(f);
  if (readError) throw std::runtime_error("Cannot read file \"" + fileName + "\"");
  // A zero byte ends the text.
  const size_t zero = text.find('\0');
  if (zero != std::string::npos) text.resize(zero);

  // Lines end at CR, LF or CR LF; a last line without an end counts.
  std::vector<std::pair<size_t, size_t>> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t start = pos;
    while (pos < text.size() && text[pos] != '\r' && text[pos] != '\n') ++pos;
    lines.emplace_back(start, pos);
    if (pos < text.size() && text[pos] == '\r') ++pos;
    if (pos < text.size() && text[pos] == '\n') ++pos;
  }
  if (lines.size() > size_t(INT32_MAX)) throw std::runtime_error("Value file too long");

  const int32_t count = int32_t(lines.size());
  uint32_t* fresh = new uint32_t[size_t(count)]();
  ReleaseValues();
  Values = fresh;
  ValueCount = count;
  for (int32_t i = 0; i < count; ++i) {
    const char* b = text.data() + lines[size_t(i)].first;
    const char* e = text.data() + lines[size_t(i)].second;
    int32_t v;
    if (!ParseInt32(b, e, v))
      throw std::invalid_argument("'" + std::string(b, e) + "' is not a valid integer value");
    Values[i] = uint32_t(v);
  }
}
