#pragma once
// The threads of a run: where each starts, and a thread that runs jobs in order.

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <utility>

// What a thread of a run does.
enum class TVLRunThread { Decoder, Compressor, Converter, EarlyConverter, LoadAhead };

// Every thread of a run starts here, and passes here where its work allocates, so that a
// test can make either fail as a system at its limits does: a start with std::system_error
// (as std::thread and std::async throw at the process's thread limit), an allocation with
// std::bad_alloc. A run must end cleanly either way.
class TVLRunThreads {
 public:
  static std::thread Start(TVLRunThread kind, std::function<void()> body) {
    Starting(kind);
    return std::thread(std::move(body));
  }
  template <class F>
  static auto Async(TVLRunThread kind, F&& body) {
    Starting(kind);
    return std::async(std::launch::async, std::forward<F>(body));
  }
  // Throws as a thread start that the system refuses, when a test asks for it.
  static void Starting(TVLRunThread kind);
  // Throws std::bad_alloc, when a test asks for it.
  static void Allocating(TVLRunThread kind);
  // FFmpeg's word for a resource it could not get (memory, a thread of its own) as the
  // exception the run's threads throw for it; null for any other failure.
  static std::exception_ptr ResourceError(int ffmpegCode);
  // Throws that exception, if the code is such a word.
  static void ThrowIfResourceError(int ffmpegCode);

  // Tests: the n-th start (1: the next) of a thread of this kind fails, or the n-th
  // allocation on threads of this kind; Fired tells whether it has. Clear: none fails.
  static void FailStart(TVLRunThread kind, int n);
  static void FailAllocation(TVLRunThread kind, int n);
  static bool Fired();
  static void Clear();
};

// Runs jobs in the order given on a thread of its own, so that the caller can go on with
// the next one meanwhile. The caller waits only while `depth` jobs are already waiting. A
// job that throws holds its exception until the caller takes it; the jobs that were
// waiting behind it are dropped, as the caller would not have started them.
class TVLJobThread {
 public:
  // Throws std::system_error when the thread cannot start.
  TVLJobThread(size_t depth, TVLRunThread kind);
  // Drops the jobs still waiting and waits for the one running.
  ~TVLJobThread();
  TVLJobThread(const TVLJobThread&) = delete;
  TVLJobThread& operator=(const TVLJobThread&) = delete;

  // Queues a job; waits while `depth` are waiting. Dropped while an exception is held.
  void Post(std::function<void()> job);
  // Waits until every job posted has run or been dropped.
  void Wait();
  // Whether a job threw and its exception is held.
  bool Failed();
  // The exception a job threw (null if none); the thread takes jobs again after this.
  std::exception_ptr TakeError();

 private:
  void run();

  const size_t depth_;
  const TVLRunThread kind_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::function<void()>> jobs_;
  bool busy_ = false;
  bool quit_ = false;
  std::exception_ptr error_;
  std::thread thread_;
};
