/*
 * Keeps the thread-start and allocation faults that tests arm as process-wide atomics, and runs
 * the job thread. Post queues jobs under the mutex. run takes one job at a time and releases the
 * lock while the job runs. A job that throws has its exception stored and the queue cleared. Post,
 * Wait and the destructor all wait on the one condition variable, which is notified on every
 * change.
 */
#include "JobThread.h"

#include <atomic>
#include <cerrno>
#include <new>
#include <system_error>
#include <utility>

namespace {

// A fault a test asked for: the n-th event of one kind of thread.
struct Fault {
  std::atomic<int> kind{-1};
  std::atomic<int> left{0};

  // fetch_sub returning 1 means this call took left from 1 to 0. With n = 2, the second matching
  // event fails; later ones see left at or below 0 and pass.
  bool due(TVLRunThread k) { return kind == int(k) && left.fetch_sub(1) == 1; }
  void set(TVLRunThread k, int n) {
    // left is stored before kind, so a due that sees the new kind also sees the new count.
    left = n;
    kind = int(k);
  }
};

Fault startFault, allocationFault;
std::atomic<bool> fired{false};

}  // namespace

void TVLRunThreads::Starting(TVLRunThread kind) {
  if (!startFault.due(kind)) return;
  fired = true;
  throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                          "No thread could be started");
}

void TVLRunThreads::Allocating(TVLRunThread kind) {
  if (!allocationFault.due(kind)) return;
  fired = true;
  throw std::bad_alloc();
}

std::exception_ptr TVLRunThreads::ResourceError(int ffmpegCode) {
  // FFmpeg's error codes are the negated errno values here.
  if (ffmpegCode == -ENOMEM) return std::make_exception_ptr(std::bad_alloc());
  if (ffmpegCode == -EAGAIN)
    return std::make_exception_ptr(
        std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                          "FFmpeg could not start its threads"));
  return nullptr;
}

void TVLRunThreads::ThrowIfResourceError(int ffmpegCode) {
  if (const std::exception_ptr error = ResourceError(ffmpegCode)) std::rethrow_exception(error);
}

void TVLRunThreads::FailStart(TVLRunThread kind, int n) { startFault.set(kind, n); }

void TVLRunThreads::FailAllocation(TVLRunThread kind, int n) { allocationFault.set(kind, n); }

bool TVLRunThreads::Fired() { return fired; }

void TVLRunThreads::Clear() {
  startFault.kind = -1;
  allocationFault.kind = -1;
  fired = false;
}

TVLJobThread::TVLJobThread(size_t depth, TVLRunThread kind)
    : depth_(depth), kind_(kind), thread_(TVLRunThreads::Start(kind, [this] { run(); })) {}

TVLJobThread::~TVLJobThread() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    quit_ = true;
    // Dropping the waiting jobs lets join return after at most the job that is running.
    jobs_.clear();
  }
  changed_.notify_all();
  thread_.join();
}

void TVLJobThread::Post(std::function<void()> job) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (error_) return;
  changed_.wait(lock, [&] { return jobs_.size() < depth_ || error_; });
  // Checked again, since a job may fail while Post waits for room.
  if (error_) return;
  jobs_.push_back(std::move(job));
  changed_.notify_all();
}

void TVLJobThread::Wait() {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [&] { return jobs_.empty() && !busy_; });
}

bool TVLJobThread::Failed() {
  std::lock_guard<std::mutex> lock(mutex_);
  return bool(error_);
}

std::exception_ptr TVLJobThread::TakeError() {
  std::lock_guard<std::mutex> lock(mutex_);
  return std::exchange(error_, nullptr);
}

void TVLJobThread::run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return quit_ || !jobs_.empty(); });
    if (quit_) return;
    std::function<void()> job = std::move(jobs_.front());
    jobs_.pop_front();
    busy_ = true;
    lock.unlock();
    std::exception_ptr error;
    try {
      // Inside the try, so an injected bad_alloc is held like any error the job throws.
      TVLRunThreads::Allocating(kind_);
      job();
    } catch (...) {
      error = std::current_exception();
    }
    // The job's captures go before the caller learns it has run.
    job = nullptr;
    lock.lock();
    busy_ = false;
    if (error) {
      error_ = error;
      jobs_.clear();
    }
    changed_.notify_all();
  }
}
