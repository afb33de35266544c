#include "Ahead.h"

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>

namespace forge_ahead {

bool IterateManyAvx2(const float* cr, const float* ci, int32_t count, float bound, uint32_t limit,
                     uint32_t* n, float* m, const int* stop);
bool IterateManyAvx2(const double* cr, const double* ci, int32_t count, float bound,
                     uint32_t limit, uint32_t* n, double* m, const int* stop);

namespace {

bool Stopped(const int* stop) {
  return stop != nullptr && __atomic_load_n(stop, __ATOMIC_RELAXED) != 0;
}

// One sample at a time, the operations of IterateStandard in slices of steps, so that
// a stop is seen within a few milliseconds even at the greatest depth.
template <typename T>
bool OneAtATime(const T* cr, const T* ci, int32_t count, float bound, uint32_t limit,
                uint32_t* nOut, T* mOut, const int* stop) {
  constexpr uint32_t kSlice = 1u << 16;
  const T r = T(bound);
  for (int32_t i = 0; i < count; ++i) {
    T zr = 0, zi = 0, zr2 = 0, zi2 = 0, m;
    const T a = cr[i], b = ci[i];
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

int ThreadsFromEnvironment() {
  const char* text = std::getenv("QX_THREADS");
  if (text != nullptr) {
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (end != text && *end == '\0' && v >= 1) return int(std::min<long>(v, 256));
  }
  const unsigned cores = std::thread::hardware_concurrency();
  return cores == 0 ? 1 : int(cores);
}

Options DefaultOptions() {
  Options o;
  o.workers = ThreadsFromEnvironment() - 1;
  o.lanes = ProcessorHasAvx2() ? Lanes::Avx2 : Lanes::Sse2;
  return o;
}

std::mutex optionsMutex;
Options options = DefaultOptions();

// The worker threads. Tasks are taken in the order they were submitted.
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
  void SetActive(int active) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      active_ = active;
      while (int(threads_.size()) < active) {
        const int index = int(threads_.size());
        threads_.emplace_back([this, index] { Work(index); });
      }
    }
    wake_.notify_all();
  }
  void Submit(std::shared_ptr<Task> task) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      queue_.push_back(std::move(task));
    }
    wake_.notify_one();
  }
  void WaitFinished(const Task& task) {
    std::unique_lock<std::mutex> lock(mutex_);
    finished_.wait(lock, [&] { return task.state.load(std::memory_order_acquire) == Task::Done; });
  }

 private:
  void Work(int index) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return quit_ || (index < active_ && !queue_.empty()); });
      if (quit_) return;
      std::shared_ptr<Task> task = std::move(queue_.front());
      queue_.pop_front();
      if (!queue_.empty() && index + 1 < active_) wake_.notify_one();
      int expected = Task::Queued;
      if (!task->state.compare_exchange_strong(expected, Task::Running, std::memory_order_acquire))
        continue;  // taken back by its owner
      lock.unlock();
      task->Run();
      lock.lock();
      task->state.store(Task::Done, std::memory_order_release);
      finished_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_, finished_;
  std::deque<std::shared_ptr<Task>> queue_;
  std::vector<std::thread> threads_;
  int active_ = 0;
  bool quit_ = false;
};

Pool& ThePool() {
  static Pool pool;
  return pool;
}

std::atomic<uint64_t> latestRun{0};
std::atomic<uint64_t> usedFromWorkers{0}, usedFromLanes{0};

}  // namespace

bool ProcessorHasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2") != 0;
  return has;
}

Options CurrentOptions() {
  std::lock_guard<std::mutex> lock(optionsMutex);
  return options;
}

void SetOptions(int workers, Lanes lanes) {
  std::lock_guard<std::mutex> lock(optionsMutex);
  options.workers = std::max(0, std::min(workers, 256));
  options.lanes = lanes == Lanes::Avx2 && ProcessorHasAvx2() ? Lanes::Avx2 : Lanes::Sse2;
}

void ResetOptions() {
  std::lock_guard<std::mutex> lock(optionsMutex);
  options = DefaultOptions();
}

bool IterateMany(Lanes lanes, const float* cr, const float* ci, int32_t count, float bound,
                 uint32_t limit, uint32_t* n, float* m, const int* stop) {
  // The float lanes count in 32-bit signed integers.
  if (lanes == Lanes::Avx2 && ProcessorHasAvx2() && limit <= uint32_t(INT32_MAX))
    return IterateManyAvx2(cr, ci, count, bound, limit, n, m, stop);
  return OneAtATime(cr, ci, count, bound, limit, n, m, stop);
}

bool IterateMany(Lanes lanes, const double* cr, const double* ci, int32_t count, float bound,
                 uint32_t limit, uint32_t* n, double* m, const int* stop) {
  if (lanes == Lanes::Avx2 && ProcessorHasAvx2())
    return IterateManyAvx2(cr, ci, count, bound, limit, n, m, stop);
  return OneAtATime(cr, ci, count, bound, limit, n, m, stop);
}

bool IterateMany(Lanes, const long double* cr, const long double* ci, int32_t count, float bound,
                 uint32_t limit, uint32_t* n, long double* m, const int* stop) {
  return OneAtATime(cr, ci, count, bound, limit, n, m, stop);
}

void Submit(std::shared_ptr<Task> task) {
  const int workers = CurrentOptions().workers;
  Pool& pool = ThePool();
  pool.SetActive(workers);
  pool.Submit(std::move(task));
}

void WaitFinished(const Task& task) { ThePool().WaitFinished(task); }

Used TakeUsed() {
  Used u;
  u.fromWorkers = usedFromWorkers.exchange(0);
  u.fromLanes = usedFromLanes.exchange(0);
  return u;
}

void NoteUsed(uint64_t fromWorkers, uint64_t fromLanes) {
  if (fromWorkers != 0) usedFromWorkers.fetch_add(fromWorkers, std::memory_order_relaxed);
  if (fromLanes != 0) usedFromLanes.fetch_add(fromLanes, std::memory_order_relaxed);
}

uint64_t NewRun() { return latestRun.fetch_add(1) + 1; }
uint64_t LatestRun() { return latestRun.load(); }

}  // namespace forge_ahead
