#include "Ahead.h"

#include "Cores.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>

#include <sched.h>

namespace ahead {

bool IterateManyAvx2(const float* cr, int32_t count, float ci, float bound, uint32_t limit,
                     uint32_t* n, float* m, const int* stop);
bool IterateManyAvx2(const double* cr, int32_t count, double ci, float bound, uint32_t limit,
                     uint32_t* n, double* m, const int* stop);
void IterateGroupAvx2(const float* cr, int32_t count, float ci, float bound, uint32_t limit,
                      uint32_t* n, float* m);
void IterateGroupAvx2(const double* cr, int32_t count, double ci, float bound, uint32_t limit,
                      uint32_t* n, double* m);

namespace {

bool Stopped(const int* stop) {
  return stop != nullptr && __atomic_load_n(stop, __ATOMIC_RELAXED) != 0;
}

int ThreadsFromEnvironment() {
  const char* text = std::getenv("QX_THREADS");
  if (text != nullptr) {
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (end != text && *end == '\0' && v >= 1) return int(std::min<long>(v, 256));
  }
  return cores::Usable();
}

Options DefaultOptions() {
  Options o;
  o.workers = ThreadsFromEnvironment() - 1;
  o.avx2 = ProcessorHasAvx2();
  return o;
}

std::mutex optionsMutex;
Options options = DefaultOptions();

}  // namespace

bool RunHere(Task& task) {
  int expected = Task::Queued;
  if (!task.state.compare_exchange_strong(expected, Task::Running, std::memory_order_acquire))
    return false;
  task.Run();
  task.state.store(Task::Done, std::memory_order_release);
  return true;
}

namespace {

// The worker threads. Tasks are taken from the front of the queue.
class Pool {
 public:
  ~Pool() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      quit_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
  }
  // The GUI thread never blocks on the lock (its holder may be a worker that the
  // system has just put aside): when it is taken, the tasks stay with the caller.
  void Submit(std::vector<std::shared_ptr<Task>>& tasks, int active, bool first) {
    int wakes = 0;
    {
      std::unique_lock<std::mutex> lock(mutex_, std::try_to_lock);
      if (!lock.owns_lock()) return;
      if (active != active_) {
        active_ = active;
        while (int(threads_.size()) < active) {
          const int index = int(threads_.size());
          threads_.emplace_back([this, index] { Work(index); });
        }
      }
      if (first)
        for (auto t = tasks.rbegin(); t != tasks.rend(); ++t) queue_.push_front(std::move(*t));
      else
        for (auto& t : tasks) queue_.push_back(std::move(t));
      queued_.store(queue_.size(), std::memory_order_relaxed);
      wakes = sleeping_;
    }
    tasks.clear();
    // Waking threads costs the GUI thread a system call: only for workers asleep for
    // good (the others spin for work), all at once (measured, 8 tasks after a pause: all
    // started after about 0.2 ... 0.4 ms, against 0.5 ... 0.6 ms when each woken worker
    // woke the next).
    if (wakes > 0) wake_.notify_all();
  }
  // The GUI thread waits for its results here. It spins rather than sleeps, since being
  // woken by the kernel takes longer than most tasks, and it takes on no other task
  // meanwhile: the one it waits for is usually done within microseconds.
  void WaitUntilFinished(const Task& task) {
    for (int spins = 0; task.state.load(std::memory_order_acquire) != Task::Done;) {
      if (++spins < 64) {
        for (int i = 0; i < 32; ++i) __builtin_ia32_pause();
      } else {
        std::this_thread::yield();
      }
    }
  }

 private:
  void Work(int index) {
    // Workers are batch threads: a woken worker must not preempt the GUI thread,
    // whose bookings every result waits for.
    sched_param param{};
    sched_setscheduler(0, SCHED_BATCH, &param);
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      auto ready = [&] { return quit_ || (index < active_ && !queue_.empty()); };
      // The idle spin, then sleep (Threads, in Ahead.h).
      for (int polls = 0; !ready();) {
        if (polls++ < 50) {
          // Spinning, not waiting on the lock's condition: a waiting worker would
          // take up to its whole poll period to see new work.
          lock.unlock();
          const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(200);
          while (queued_.load(std::memory_order_relaxed) == 0 &&
                 std::chrono::steady_clock::now() < until) {
            for (int i = 0; i < 16; ++i) __builtin_ia32_pause();
            std::this_thread::yield();
          }
          lock.lock();
        } else {
          ++sleeping_;
          wake_.wait(lock, ready);
          --sleeping_;
        }
      }
      if (quit_) return;
      std::shared_ptr<Task> task = std::move(queue_.front());
      queue_.pop_front();
      queued_.store(queue_.size(), std::memory_order_relaxed);
      if (!queue_.empty() && sleeping_ > 0) wake_.notify_one();
      int expected = Task::Queued;
      if (!task->state.compare_exchange_strong(expected, Task::Running, std::memory_order_acquire))
        continue;  // taken back by its owner
      lock.unlock();
      task->Run();
      lock.lock();
      task->state.store(Task::Done, std::memory_order_release);
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::shared_ptr<Task>> queue_;
  std::vector<std::thread> threads_;
  int active_ = 0;
  int sleeping_ = 0;               // workers waiting until woken
  std::atomic<size_t> queued_{0};  // the queue's length, for spinning workers
  bool quit_ = false;
};

Pool& ThePool() {
  static Pool pool;
  return pool;
}

std::atomic<uint64_t> latestRun{0};
std::atomic<UseListener*> useListener{nullptr};

}  // namespace

bool ProcessorHasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2") != 0;
  return has;
}

Options CurrentOptions() {
  std::lock_guard<std::mutex> lock(optionsMutex);
  return options;
}

void SetOptions(int workers, bool avx2, uint64_t worthHandingOut) {
  std::lock_guard<std::mutex> lock(optionsMutex);
  options.worthHandingOut = worthHandingOut;
  options.workers = std::max(0, std::min(workers, 256));
  options.avx2 = avx2 && ProcessorHasAvx2();
}

void ResetOptions() {
  std::lock_guard<std::mutex> lock(optionsMutex);
  options = DefaultOptions();
}

// One sample at a time, the operations of IterateStandard in slices of steps, so that
// a stop is seen within a few milliseconds even at the greatest depth.
template <typename T>
bool IterateOneAtATime(const T* cr, int32_t count, T b, float bound, uint32_t limit, uint32_t* nOut,
                       T* mOut, const int* stop) {
  constexpr uint32_t kSlice = 1u << 16;
  const T r = T(bound);
  for (int32_t i = 0; i < count; ++i) {
    T zr = 0, zi = 0, zr2 = 0, zi2 = 0, m;
    const T a = cr[i];
    uint32_t n = 0;
    for (;;) {
      const uint32_t sliceEnd = limit - n > kSlice ? n + kSlice : limit;
      do {
        zi = T(2) * zr * zi + b;
        zr = zr2 - zi2 + a;
        zr2 = zr * zr;
        zi2 = zi * zi;
        ++n;
        m = zr2 + zi2;
      } while (!(m >= r) && n < sliceEnd);
      if (m >= r || !(n < limit)) break;
      if (Stopped(stop)) return false;
    }
    nOut[i] = n;
    mOut[i] = m;
  }
  return true;
}

template bool IterateOneAtATime(const float*, int32_t, float, float, uint32_t, uint32_t*, float*,
                                const int*);
template bool IterateOneAtATime(const double*, int32_t, double, float, uint32_t, uint32_t*, double*,
                                const int*);
template bool IterateOneAtATime(const long double*, int32_t, long double, float, uint32_t,
                                uint32_t*, long double*, const int*);

bool IterateMany(const float* cr, int32_t count, float ci, float bound, uint32_t limit, uint32_t* n,
                 float* m, const int* stop) {
  // The float lanes count in 32-bit signed integers; a limit of 0 still makes one step.
  if (ProcessorHasAvx2() && limit >= 1 && limit <= uint32_t(INT32_MAX))
    return IterateManyAvx2(cr, count, ci, bound, limit, n, m, stop);
  return IterateOneAtATime(cr, count, ci, bound, limit, n, m, stop);
}

bool IterateMany(const double* cr, int32_t count, double ci, float bound, uint32_t limit,
                 uint32_t* n, double* m, const int* stop) {
  if (ProcessorHasAvx2() && limit >= 1)
    return IterateManyAvx2(cr, count, ci, bound, limit, n, m, stop);
  return IterateOneAtATime(cr, count, ci, bound, limit, n, m, stop);
}

bool IterateMany(const long double* cr, int32_t count, long double ci, float bound, uint32_t limit,
                 uint32_t* n, long double* m, const int* stop) {
  return IterateOneAtATime(cr, count, ci, bound, limit, n, m, stop);
}

bool IterateGroup(const float* cr, int32_t count, float ci, float bound, uint32_t limit,
                  uint32_t* n, float* m) {
  if (!ProcessorHasAvx2() || limit < 1 || limit > uint32_t(INT32_MAX) || count < 0 ||
      count > kGroupLanes<float>)
    return false;
  IterateGroupAvx2(cr, count, ci, bound, limit, n, m);
  return true;
}

bool IterateGroup(const double* cr, int32_t count, double ci, float bound, uint32_t limit,
                  uint32_t* n, double* m) {
  if (!ProcessorHasAvx2() || limit < 1 || count < 0 || count > kGroupLanes<double>) return false;
  IterateGroupAvx2(cr, count, ci, bound, limit, n, m);
  return true;
}

void Submit(std::vector<std::shared_ptr<Task>>& tasks, bool first) {
  if (!tasks.empty()) ThePool().Submit(tasks, CurrentOptions().workers, first);
}

void WaitUntilFinished(const Task& task) { ThePool().WaitUntilFinished(task); }

void SetUseListener(UseListener* listener) { useListener.store(listener); }

void NoteUsed(uint64_t fromWorkers, uint64_t fromLanes) {
  UseListener* listener = useListener.load(std::memory_order_relaxed);
  if (listener != nullptr && (fromWorkers != 0 || fromLanes != 0))
    listener->Used(fromWorkers, fromLanes);
}

uint64_t NewRun() { return latestRun.fetch_add(1) + 1; }
uint64_t LatestRun() { return latestRun.load(); }

}  // namespace ahead
