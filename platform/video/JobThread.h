#pragma once
// Runs jobs in the order given on a thread of its own, so that the caller can go on with
// the next one meanwhile. The caller waits only while `depth` jobs are already waiting. A
// job that throws holds its exception until the caller takes it; the jobs that were
// waiting behind it are dropped, as the caller would not have started them.

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

class TVLJobThread {
 public:
  explicit TVLJobThread(size_t depth);
  // Drops the jobs still waiting and waits for the one running.
  ~TVLJobThread();
  TVLJobThread(const TVLJobThread&) = delete;
  TVLJobThread& operator=(const TVLJobThread&) = delete;

  // Queues a job; waits while `depth` are waiting. Dropped while an exception is held.
  void Post(std::function<void()> job);
  // Waits until every job posted has run or been dropped.
  void Wait();
  // The exception a job threw (null if none); the thread takes jobs again after this.
  std::exception_ptr TakeError();

 private:
  void run();

  const size_t depth_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::function<void()>> jobs_;
  bool busy_ = false;
  bool quit_ = false;
  std::exception_ptr error_;
  std::thread thread_;
};
