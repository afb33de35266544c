#pragma once
// Iterating ahead: samples that the picture scan will (or probably will) compute next
// are iterated early, in the lanes of one register or on worker threads, and booked
// later in the scan's own order. A sample's count and last squared modulus depend only
// on its point, the escape bound and the limit, so results computed ahead are used only
// when all four are bit for bit the ones in force at booking.
//
// Workers own their inputs (copies) and outputs, never touch the engine's buffers, and
// look at a stop flag at least every few thousand steps.

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace forge_ahead {

// How the GUI thread iterates the common path: two samples in SSE2 lanes (every
// x86-64 processor), or many in AVX2 lanes where the processor has them.
enum class Lanes { Sse2, Avx2 };

bool ProcessorHasAvx2();

// Worker threads besides the GUI thread, and the lanes. By default QX_THREADS (the
// number of threads a computation may use, the GUI thread included; default: the
// processor's cores) and AVX2 where present.
struct Options {
  int workers = 0;
  Lanes lanes = Lanes::Sse2;
  // Iterations a row visit must have cost before the rows below it are handed to the
  // workers: cheaper pictures are done sooner by the GUI thread alone.
  uint64_t worthHandingOut = 100000;
};
Options CurrentOptions();
// For tests and benchmarks; AVX2 is used only where the processor has it.
void SetOptions(int workers, Lanes lanes, uint64_t worthHandingOut = Options().worthHandingOut);
// Back to what the environment and the processor say.
void ResetOptions();

// Standard-formula samples from z = 0 at (cr[i], ci[i]), i < count: n[i] and m[i] as
// IterateStandard gives them. With AVX2 lanes where allowed, else one at a time.
// Returns false (results incomplete) when *stop became non-zero; stop may be null.
bool IterateMany(Lanes lanes, const float* cr, const float* ci, int32_t count, float bound,
                 uint32_t limit, uint32_t* n, float* m, const int* stop);
bool IterateMany(Lanes lanes, const double* cr, const double* ci, int32_t count, float bound,
                 uint32_t limit, uint32_t* n, double* m, const int* stop);
bool IterateMany(Lanes lanes, const long double* cr, const long double* ci, int32_t count,
                 float bound, uint32_t limit, uint32_t* n, long double* m, const int* stop);

// A row's samples on one line ci, all iterated until they stop: count up to
// kGroupLanes<T> samples (cr[i], ci) in the AVX2 lanes, n[i] and m[i] as IterateStandard
// gives them. False (nothing done) where those lanes are not to be used or cannot
// count to the limit.
template <typename T>
inline constexpr int kGroupLanes = sizeof(T) == 4 ? 16 : 8;
bool IterateGroup(Lanes lanes, const float* cr, int32_t count, float ci, float bound,
                  uint32_t limit, uint32_t* n, float* m);
bool IterateGroup(Lanes lanes, const double* cr, int32_t count, double ci, float bound,
                  uint32_t limit, uint32_t* n, double* m);

// A piece of work for the pool. state: Queued -> Running -> Done, or Queued -> Taken
// when its owner takes it back before a worker starts it.
class Task {
 public:
  enum State : int { Queued = 0, Running = 1, Done = 2, Taken = 3 };
  virtual ~Task() = default;
  virtual void Run() = 0;
  // Whether the GUI thread may run it while it waits for another one: not stopped,
  // and short (the GUI thread must get back to its pumps).
  virtual bool Helpable() const { return false; }
  std::atomic<int> state{Queued};
};

// The worker threads, created once and kept for the life of the process; only as many
// as the options say take tasks, in order; `first` puts these ahead of all others.
// Submitted tasks leave the vector; when the pool is busy they stay there for the next
// call.
void Submit(std::vector<std::shared_ptr<Task>>& tasks, bool first);
// Runs a task that no worker has started on the calling thread; false when one had.
bool RunHere(Task& task);
// Waits until a task that a worker has started is finished, running short queued
// tasks on the calling thread meanwhile.
void HelpUntilFinished(const Task& task);

// The samples of one row that are likely to be booked soon, iterated by a worker.
template <typename T>
class RowTask : public Task {
 public:
  RowTask(int32_t row, T ci, float bound, uint32_t limit, Lanes lanes,
          std::shared_ptr<const int> stop)
      : row(row), ci(ci), bound(bound), limit(limit), lanes(lanes), stop_(std::move(stop)) {}
  void Run() override {
    n.resize(columns.size());
    m.resize(columns.size());
    const std::vector<T> cis(columns.size(), ci);
    complete = IterateMany(lanes, cr.data(), cis.data(), int32_t(columns.size()), bound, limit,
                           n.data(), m.data(), stop_.get());
  }
  bool Stopped() const { return __atomic_load_n(stop_.get(), __ATOMIC_RELAXED) != 0; }
  bool Helpable() const override {
    return !Stopped() && uint64_t(columns.size()) * limit <= (uint64_t(1) << 22);
  }

  // Inputs.
  const int32_t row;
  const T ci;
  const float bound;
  const uint32_t limit;
  const Lanes lanes;
  std::vector<int32_t> columns;
  std::vector<T> cr;
  // Outputs, read by the owner only after state is Done.
  std::vector<uint32_t> n;
  std::vector<T> m;
  bool complete = false;

 private:
  std::shared_ptr<const int> stop_;  // set by the owner (atomically) to end the task early
};

// Samples iterated ahead whose results a row visit took up, since the last call (for
// tests and benchmarks): from the workers and from the GUI thread's wide lanes.
struct Used {
  uint64_t fromWorkers = 0;
  uint64_t fromLanes = 0;
};
Used TakeUsed();
void NoteUsed(uint64_t fromWorkers, uint64_t fromLanes);

// Bumped by every picture computation that starts; a computation whose number is no
// longer the latest one (a newer one ran inside its pump) asks for no more work.
uint64_t NewRun();
uint64_t LatestRun();

}  // namespace forge_ahead
