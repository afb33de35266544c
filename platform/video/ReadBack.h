#pragma once
// Reading back what a compressor writes: every packet of a run goes through FFmpeg's decoder
// on threads of their own, so that a video whose frames do not decode (or, for a lossless
// compressor, do not decode to exactly what it was given) never takes its name. And the
// watch over FFmpeg's log that counts the errors such readers log as failures.

#include <atomic>
#include <cstdarg>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "PictureDigest.h"

extern "C" {
struct AVCodec;
struct AVCodecContext;
struct AVCodecParameters;
struct AVFrame;
struct AVPacket;
}

// Some of FFmpeg's decoders report damage only in their log and hand back a picture all the
// same (JPEG 2000's "bpno became invalid"), and some encoders report there only that they
// wrote a block wrongly: while it lives, an error logged by one of the given contexts, or
// by a codec context whose `opaque` is one of the tags (the copies a context makes for its
// frame threads keep it), sets `failed`. FFmpeg's own output stays as it was.
class TVLLogWatch {
 public:
  TVLLogWatch(std::vector<const void*> contexts, std::vector<const void*> tags,
              std::atomic<bool>& failed);
  ~TVLLogWatch();
  // Watches these contexts too, from now on.
  void Add(const std::vector<const void*>& contexts);
  TVLLogWatch(const TVLLogWatch&) = delete;
  TVLLogWatch& operator=(const TVLLogWatch&) = delete;

 private:
  static void callback(void* context, int level, const char* format, va_list args);
  bool watches(const void* context) const;

  std::vector<const void*> contexts_;
  std::vector<const void*> tags_;
  std::atomic<bool>& failed_;
};

// Decodes a run's packets while the run goes on, on up to one decoder per core, each on a
// thread of its own and added only while the others fall behind: each key frame goes to the
// least busy one and the frames that depend on it follow it there, on the decoder's own
// frame threads where a group takes about as long to decode as to compress. The run waits
// only when all of them fall behind. The compressor's own error log counts as a failure too.
class TVLReadBack {
 public:
  // A reader for the stream as written, its frames `width` x `height`. `encoder` (opened,
  // its `opaque` a tag of its own) is watched for errors. `exact`: every decoded frame must
  // equal the frame of its time stamp given to Expect. Throws when there is no decoder.
  TVLReadBack(const AVCodecParameters* stream, int width, int height, const AVCodecContext* encoder,
              bool exact);
  ~TVLReadBack();
  TVLReadBack(const TVLReadBack&) = delete;
  TVLReadBack& operator=(const TVLReadBack&) = delete;

  // The frame the compressor was just given: its digest, kept until its picture has come
  // back. Only when exact.
  void Expect(const AVFrame* frame);
  // Queues a reference to the packet; waits while the reader it goes to is full. Throws
  // when a further decoder it needs cannot start; after any failure it takes no more.
  void Push(const AVPacket* packet);
  bool Failed() const { return failed_; }
  // What failed for want of a resource (memory, a thread), not in the frames themselves:
  // the exception that said so; null otherwise.
  std::exception_ptr Error() const;
  // Reads the decoders' last frames: whether every one of `frames` came back whole.
  bool Finish(int frames);

  // Whether two pictures hold the same samples, in one layout or in another of the same
  // components (padding never counts).
  static bool SamePictures(const AVFrame* a, const AVFrame* b);

  // Tests: decoders started at once (up to one per core), so that small frames, which one
  // decoder keeps up with, are shared out as well.
  static int FirstDecoders;
  // Tests: each key frame goes to a further decoder (up to one per core), as when the
  // others fall behind.
  static bool NewDecoderEachKeyFrame;

 private:
  struct Lane;
  void addLane();
  void run(Lane& lane);
  void receive(Lane& lane);
  void check(const AVFrame* frame);
  void setError(std::exception_ptr error);
  void decodeFailed(int code);
  void end();

  const int width_, height_;
  const bool exact_;
  const AVCodec* codec_ = nullptr;
  int codecId_ = 0;
  AVCodecParameters* stream_ = nullptr;  // the stream as written, for each further decoder
  const int maxLanes_;
  std::vector<std::unique_ptr<Lane>> lanes_;
  bool intraOnly_ = false;
  bool frameThreads_ = false;  // each decoder on frame threads of its own
  size_t next_ = 0;            // the reader of the last packet
  int64_t pushed_ = 0;
  std::atomic<bool> failed_{false};
  std::atomic<bool> abandon_{false};
  std::atomic<int> decoded_{0};
  mutable std::mutex errorMutex_;
  std::exception_ptr error_;
  std::unique_ptr<TVLLogWatch> watch_;
  std::mutex expectedMutex_;
  std::map<int64_t, TVLPictureDigest> expected_;  // by time stamp
};
