#include "JobThread.h"

#include <utility>

TVLJobThread::TVLJobThread(size_t depth) : depth_(depth), thread_([this] { run(); }) {}

TVLJobThread::~TVLJobThread() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    quit_ = true;
    jobs_.clear();
  }
  changed_.notify_all();
  thread_.join();
}

void TVLJobThread::Post(std::function<void()> job) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (error_) return;
  changed_.wait(lock, [&] { return jobs_.size() < depth_ || error_; });
  if (error_) return;
  jobs_.push_back(std::move(job));
  changed_.notify_all();
}

void TVLJobThread::Wait() {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [&] { return jobs_.empty() && !busy_; });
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
