#pragma once
// Work ahead: samples that the picture and frame scans will (or probably will) compute
// next are iterated early, in the lanes of one register or on worker threads, and booked
// later in the scan's own order. A sample's count and last squared modulus depend only
// on its point, the escape bound and the limit, so results computed ahead are used only
// when all four are the values in force at booking (SameBits).
//
// Threads: the rules, stated here once (the scans' comments point here).
// - The GUI thread runs the scans, their pumps (the host's message loop, called by the
//   50 ms throttle) and all bookkeeping of the work ahead: planning, handing out, taking
//   back, collecting. Only it touches the engine's buffers (Values, ZoomBuffer), the
//   host and the settings.
// - Workers (the pool below, started when first wanted and kept for the life of the
//   process; as many take tasks as the options say) run tasks and nothing else. A task's
//   inputs are set before it is submitted and never change; a worker reads them, the
//   task's stop flag and, for a MaskTask, the store's width and column table.
// - Outputs: a RowTask (frame) writes only its own members. A MaskTask (picture) writes
//   its own members and its cells in the CellResults store that all tasks of one
//   computation share, and which the GUI thread writes too: a cell of a store is held by
//   at most one task at a time, the GUI thread reads a task's cells and members only
//   after seeing it Done, and it writes only the store's row of the row it visits, of
//   which no task is out (the visit's start collects them, see below).
// - A task is Queued, then Running and Done on the thread that started it, or Taken
//   back by the GUI thread before any thread started it. Leaving Queued (for Running or
//   Taken) is one atomic compare-and-swap, so a task runs at most once and is never both
//   run and taken back. Running -> Done is a plain release store by the thread that ran
//   it, made after the task's last write; whoever sees Done (an acquire load) sees its
//   outputs.
// - Results are used at the visit of their row. The row's tasks that no thread has
//   started are then run on the GUI thread when short (MayRunHere), else taken back, and
//   the scan computes their samples itself; started ones are waited for. A finished
//   task's results are used only when it was not stopped and its bound and limit (and
//   at the visit its imaginary part; in the frame each real part too) are those in
//   force; else they are dropped and the scan computes those samples itself. The
//   picture scan also takes back or waits for the tasks of the row two above its visit.
// - A pump may change anything the user can: depth, fine steps, escape bound, mode,
//   supersampling, colours, size and region, cancel; it may start a new picture
//   computation, or replace or drop the video's buffer. After each pump the scans read
//   again what they use between pumps: the picture scan its buffer, size, region (the
//   columns' real parts and the rows' imaginary parts), depth, fine steps, bound, mode,
//   supersampling and colours; the frame scan checks its buffer and reads depth, fine
//   steps, bound and mode.
//   Read once per run and never again: the formula and its exponent, the Julia
//   constant, the picture's sample steps and the frame's region and zoom; these change
//   only together with a new computation, which ends the running one (a newer run, or
//   a replaced buffer). The picture scan restarts its work ahead (stop everything out, a
//   fresh store) when the size, region, limit or bound changed, and ends it when a
//   newer computation started or the run was cancelled. The frame scan restarts its
//   work ahead when the limit or bound changed or the lanes no longer apply, and ends
//   when the buffer was replaced. Nothing a pump changes reaches a worker: tasks hold
//   copies, and results are checked against the settings in force when they are used.
// - Restarting or ending the work ahead sets the stop flag of its tasks and takes back
//   those not started. A running task looks at the flag every 4,096 steps of its AVX2
//   lanes and whenever a lane is refilled; one sample at a time, it looks after every
//   65,536 steps of a sample that has not stopped by then, so a task whose samples
//   stop sooner runs to its end (task sizes keep that to a few million steps). A task
//   that saw the flag ends incomplete and writes nothing into its store; one that
//   finished anyway writes into the store it was given, which a restart has replaced.
// - The GUI thread never blocks on the pool's lock: Submit only tries it, and when it is
//   busy the tasks stay with the caller for its next Submit (a visit that comes first
//   runs or takes back its row's tasks itself). It waits for a started task by
//   spinning, without taking on other work. The one lock it does wait for is the
//   options' (CurrentOptions, SetOptions), taken at every Submit to read the number of
//   workers and held by anyone only for a copy of the options.
// - A worker without a task spins for more (it polls the queue's length, in slices of
//   200 microseconds, taking the pool's lock between slices) for 10 ms, then sleeps on
//   the pool's condition until a Submit wakes the sleepers. So idle workers keep their
//   cores busy for 10 ms after the last task, and a worker that is asleep costs the GUI
//   thread one wake-up call at the next Submit.

#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace ahead {

bool ProcessorHasAvx2();

// Whether a result computed for one input may stand for another: the same value, a
// zero's sign included. Values, not bytes: a long double's six padding bytes hold
// whatever the memory held before.
template <typename T>
inline bool SameBits(T a, T b) {
  return a == b && std::signbit(a) == std::signbit(b);
}

// Worker threads besides the GUI thread, and whether AVX2 lanes are used. By default
// QX_THREADS (the number of threads a computation may use, the GUI thread included;
// default: the processors the process may use, cores::Usable) and AVX2 where present.
struct Options {
  int workers = 0;
  // AVX2 lanes for the GUI thread's groups of samples and for the workers' tasks.
  // Without them the GUI thread iterates in SSE2 registers (two doubles or four floats
  // each) and the workers one sample at a time.
  bool avx2 = false;
  // Iterations a row visit must have cost before the rows below it are handed to the
  // workers: cheaper pictures are done sooner by the GUI thread alone.
  uint64_t worthHandingOut = 100000;
};
Options CurrentOptions();
// For tests and benchmarks; AVX2 is used only where the processor has it.
void SetOptions(int workers, bool avx2, uint64_t worthHandingOut = Options().worthHandingOut);
// Back to what the environment and the processor say.
void ResetOptions();

// Standard-formula samples of one row from z = 0 at (cr[i], ci), i < count: n[i] and
// m[i] as IterateStandard gives them. IterateMany uses AVX2 lanes where the processor
// has them and they can count to the limit, else (and in long double) it goes one
// sample at a time as IterateOneAtATime does. Both return false (results incomplete)
// when *stop became non-zero; stop may be null.
bool IterateMany(const float* cr, int32_t count, float ci, float bound, uint32_t limit, uint32_t* n,
                 float* m, const int* stop);
bool IterateMany(const double* cr, int32_t count, double ci, float bound, uint32_t limit,
                 uint32_t* n, double* m, const int* stop);
bool IterateMany(const long double* cr, int32_t count, long double ci, float bound, uint32_t limit,
                 uint32_t* n, long double* m, const int* stop);
template <typename T>
bool IterateOneAtATime(const T* cr, int32_t count, T ci, float bound, uint32_t limit, uint32_t* n,
                       T* m, const int* stop);
// A task's samples: in AVX2 lanes when the options allowed them, else one at a time.
template <typename T>
bool IterateTask(bool avx2, const T* cr, int32_t count, T ci, float bound, uint32_t limit,
                 uint32_t* n, T* m, const int* stop) {
  return avx2 ? IterateMany(cr, count, ci, bound, limit, n, m, stop)
              : IterateOneAtATime(cr, count, ci, bound, limit, n, m, stop);
}

// A row's samples on one line ci, all iterated until they stop: count up to
// kGroupLanes<T> samples (cr[i], ci) in the AVX2 lanes, n[i] and m[i] as IterateStandard
// gives them. False (nothing done) where the processor has no AVX2 or the lanes cannot
// count to the limit.
template <typename T>
inline constexpr int kGroupLanes = sizeof(T) == 4 ? 16 : 8;
bool IterateGroup(const float* cr, int32_t count, float ci, float bound, uint32_t limit,
                  uint32_t* n, float* m);
bool IterateGroup(const double* cr, int32_t count, double ci, float bound, uint32_t limit,
                  uint32_t* n, double* m);

// A piece of work for the pool (its states: see Threads above).
class Task {
 public:
  enum State : int { Queued = 0, Running = 1, Done = 2, Taken = 3 };
  virtual ~Task() = default;
  virtual void Run() = 0;
  // Whether the GUI thread may run it itself when no worker has started it by the time
  // its results are wanted: not stopped, and short (the GUI thread must get back to its
  // pumps).
  virtual bool MayRunHere() const { return false; }
  std::atomic<int> state{Queued};
};

// Hands tasks to the worker threads, which take them in order; `first` puts these ahead
// of all others. Submitted tasks leave the vector; when the pool's lock is busy they
// stay there for the next call.
void Submit(std::vector<std::shared_ptr<Task>>& tasks, bool first);
// Runs a task that no worker has started on the calling thread; false when one had.
bool RunHere(Task& task);
// Waits until a task that a worker has started is finished.
void WaitUntilFinished(const Task& task);

// The samples of one row that are likely to be booked soon, iterated by a worker.
template <typename T>
class RowTask : public Task {
 public:
  RowTask(int32_t row, T ci, float bound, uint32_t limit, bool avx2,
          std::shared_ptr<const int> stop)
      : row(row), ci(ci), bound(bound), limit(limit), avx2(avx2), stop_(std::move(stop)) {}
  void Run() override {
    n.resize(columns.size());
    m.resize(columns.size());
    complete = IterateTask(avx2, cr.data(), int32_t(columns.size()), ci, bound, limit, n.data(),
                           m.data(), stop_.get());
  }
  bool Stopped() const { return __atomic_load_n(stop_.get(), __ATOMIC_RELAXED) != 0; }
  bool MayRunHere() const override {
    return !Stopped() && uint64_t(columns.size()) * limit <= (uint64_t(1) << 22);
  }

  // Inputs.
  const int32_t row;
  const T ci;
  const float bound;
  const uint32_t limit;
  const bool avx2;
  std::vector<int32_t> columns;
  std::vector<T> cr;
  // Outputs, read by the GUI thread once the task is Done.
  std::vector<uint32_t> n;
  std::vector<T> m;
  bool complete = false;

 private:
  std::shared_ptr<const int> stop_;  // set by the owner (atomically) to end the task early
};

// Results of samples iterated ahead for one picture, by cell (row-major), with the
// real part of each column; written by MaskTasks and by the GUI thread (see Threads
// above for which cells when).
template <typename T>
struct CellResults {
  CellResults(int32_t width, int32_t height, const T* columns)
      : width(width),
        height(height),
        columnX(columns, columns + width),
        n(new uint32_t[size_t(width) * size_t(height)]),
        m(new T[size_t(width) * size_t(height)]) {}
  const int32_t width, height;
  const std::vector<T> columnX;
  const std::unique_ptr<uint32_t[]> n;
  const std::unique_ptr<T[]> m;
};

// The cells of one row picked by a bit map (bits[k] holds columns 64 * (first + k) ...),
// iterated into the results shared by the tasks of one computation.
template <typename T>
class MaskTask : public Task {
 public:
  MaskTask(int32_t row, T ci, float bound, uint32_t limit, bool avx2,
           std::shared_ptr<const int> stop, std::shared_ptr<CellResults<T>> results, size_t first,
           std::vector<uint64_t> bits, uint32_t cells)
      : row(row),
        ci(ci),
        bound(bound),
        limit(limit),
        first(first),
        bits(std::move(bits)),
        cells(cells),
        avx2_(avx2),
        stop_(std::move(stop)),
        results_(std::move(results)) {}
  void Run() override {
    Scratch& scratch = ThreadScratch();
    scratch.columns.clear();
    for (size_t k = 0; k < bits.size(); ++k)
      for (uint64_t w = bits[k]; w != 0; w &= w - 1)
        scratch.columns.push_back(int32_t((first + k) * 64 + size_t(__builtin_ctzll(w))));
    if (!Iterate(scratch)) return;
    uint32_t* rowN = results_->n.get() + size_t(row) * size_t(results_->width);
    T* rowM = results_->m.get() + size_t(row) * size_t(results_->width);
    outside.assign(bits.size(), 0);
    for (size_t i = 0; i < scratch.columns.size(); ++i) {
      const int32_t col = scratch.columns[i];
      rowN[col] = scratch.n[i];
      rowM[col] = scratch.m[i];
      outside[size_t(col) / 64 - first] |= uint64_t(scratch.n[i] < limit) << (col & 63);
    }
    complete = true;
  }
  bool Stopped() const { return __atomic_load_n(stop_.get(), __ATOMIC_RELAXED) != 0; }
  bool MayRunHere() const override {
    return !Stopped() && uint64_t(cells) * limit <= (uint64_t(1) << 22);
  }

  const int32_t row;
  const T ci;
  const float bound;
  const uint32_t limit;
  const size_t first;
  const std::vector<uint64_t> bits;
  const uint32_t cells;
  // Read by the owner only after state is Done: whether the cells of `bits` are in the
  // store, and which of them escaped (laid out as `bits`).
  bool complete = false;
  std::vector<uint64_t> outside;

 private:
  // The samples' columns, points and results, kept by each thread from task to task.
  struct Scratch {
    std::vector<int32_t> columns;
    std::vector<T> cr, m;
    std::vector<uint32_t> n;
  };
  static Scratch& ThreadScratch() {
    thread_local Scratch scratch;
    return scratch;
  }
  // The samples of scratch.columns into scratch.n and scratch.m; false when stopped.
  bool Iterate(Scratch& scratch) const {
    const size_t count = scratch.columns.size();
    scratch.cr.resize(count);
    for (size_t i = 0; i < count; ++i)
      scratch.cr[i] = results_->columnX[size_t(scratch.columns[i])];
    scratch.n.resize(count);
    scratch.m.resize(count);
    return IterateTask(avx2_, scratch.cr.data(), int32_t(count), ci, bound, limit, scratch.n.data(),
                       scratch.m.data(), stop_.get());
  }
  const bool avx2_;
  std::shared_ptr<const int> stop_;
  std::shared_ptr<CellResults<T>> results_;
};

// The tasks one computation has handed out, by row, on the GUI thread: the stop flag they
// share, the tasks of each row until its visit, and those not yet given to the pool.
// RowTaskT has a `row`.
template <typename RowTaskT>
class RowLedger {
 public:
  explicit RowLedger(size_t rows = 0) : rows_(rows) {}
  ~RowLedger() { Abandon(); }
  RowLedger(const RowLedger&) = delete;
  RowLedger& operator=(const RowLedger&) = delete;

  size_t Rows() const { return rows_.size(); }
  int Outstanding() const { return outstanding_; }
  std::shared_ptr<int> StopFlag() const { return stop_; }
  const std::vector<std::shared_ptr<RowTaskT>>& Tasks(int32_t row) const {
    return rows_[size_t(row)];
  }

  void Hand(std::shared_ptr<RowTaskT> task) {
    rows_[size_t(task->row)].push_back(task);
    ++outstanding_;
    handed_.push_back(std::move(task));
  }
  void Submit(bool first) { ahead::Submit(handed_, first); }

  // Stops every task out and forgets them all; tasks handed out later get a fresh flag.
  void Restart(size_t rows) {
    Abandon();
    stop_ = std::make_shared<int>(0);
    rows_.assign(rows, {});
  }
  void Abandon() {
    __atomic_store_n(stop_.get(), 1, __ATOMIC_RELAXED);
    for (auto& row : rows_)
      for (auto& task : row) {
        int expected = Task::Queued;
        task->state.compare_exchange_strong(expected, Task::Taken);
      }
    rows_.assign(rows_.size(), {});
    outstanding_ = 0;
  }

  // The visit of row: its tasks not started are run here when short (unless runHere is
  // false), else taken back and go to dropped(task) (the scan computes those samples
  // itself); the others are waited for, and each one finished goes to use(task), which
  // checks it against the settings in force.
  template <typename Use, typename Dropped>
  void Collect(int32_t row, Use use, Dropped dropped, bool runHere = true) {
    if (row < 0 || size_t(row) >= rows_.size() || rows_[size_t(row)].empty()) return;
    auto& tasks = rows_[size_t(row)];
    for (auto& task : tasks) {
      if (runHere && task->MayRunHere()) RunHere(*task);
      int expected = Task::Queued;
      task->state.compare_exchange_strong(expected, Task::Taken);
    }
    for (auto& task : tasks) {
      if (task->state.load() == Task::Taken) {
        dropped(static_cast<const RowTaskT&>(*task));
        continue;
      }
      WaitUntilFinished(*task);
      use(static_cast<const RowTaskT&>(*task));
    }
    outstanding_ -= int(tasks.size());
    tasks.clear();
  }
  template <typename Use>
  void Collect(int32_t row, Use use) {
    Collect(row, use, [](const RowTaskT&) {});
  }

 private:
  std::shared_ptr<int> stop_ = std::make_shared<int>(0);
  std::vector<std::vector<std::shared_ptr<RowTaskT>>> rows_;
  std::vector<std::shared_ptr<Task>> handed_;
  int outstanding_ = 0;
};

// The samples of one task: as many as `steps` iterations allow when every sample runs to
// the limit, at least `fewest` and at most `most`.
inline size_t TaskSamples(uint32_t limit, uint64_t steps, size_t fewest, size_t most) {
  const uint64_t fit = steps / (limit > 0 ? limit : 1);
  return size_t(fit < fewest ? fewest : fit > most ? most : fit);
}

// Sets, in a row's bit map, the bits up to `reach` columns to either side of a set one.
inline void WidenBits(std::vector<uint64_t>& bits, int reach) {
  const size_t words = bits.size();
  for (int step = 0; step < reach; ++step) {
    uint64_t before = 0;  // word k - 1 as it was before this step
    for (size_t k = 0; k < words; ++k) {
      const uint64_t w = bits[k];
      bits[k] = w | w << 1 | before >> 63 | w >> 1 | (k + 1 < words ? bits[k + 1] << 63 : 0);
      before = w;
    }
  }
}

// Told on the GUI thread how many samples iterated ahead the scans took up: from the
// workers and from the GUI thread's wide lanes. Nobody is told unless a listener is set.
class UseListener {
 public:
  virtual void Used(uint64_t fromWorkers, uint64_t fromLanes) = 0;

 protected:
  ~UseListener() = default;
};
// Sets the listener; nullptr for none.
void SetUseListener(UseListener* listener);
// What the scans call.
void NoteUsed(uint64_t fromWorkers, uint64_t fromLanes);

// Bumped by every picture computation that starts; a computation whose number is no
// longer the latest one (a newer one ran inside its pump) asks for no more work.
uint64_t NewRun();
uint64_t LatestRun();

}  // namespace ahead
