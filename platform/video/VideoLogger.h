#pragma once
// Writes the frames it is given into an AVI file: raw bottom-up BGR24 DIB frames when
// compression is off, else through the selected compressor of item 0.
//
// Frame size rule: every frame is written at the size of the start command. A frame of
// another size is scaled to fit that size with its aspect ratio kept and centred on
// black (an empty frame becomes a black one), so no frame is ever written corrupt.

#include "VideoBuffer.h"
#include "VideoCompression.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <stdexcept>

// The video file itself cannot be created (a folder that cannot be written, a missing
// folder): no fault of the compressor's.
class TVLFileCreateError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What the compressor wrote does not decode (FFmpeg's compressors write some contents
// unreadably), a lossless compressor's frame decodes to other pixels than it was given, or
// the compressor logged an error: it cannot store these frames. No file is left then.
class TVLFrameDecodeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TVLDSVideoLogger {
 public:
  TVLDSVideoLogger();
  ~TVLDSVideoLogger();
  TVLDSVideoLogger(const TVLDSVideoLogger&) = delete;
  TVLDSVideoLogger& operator=(const TVLDSVideoLogger&) = delete;

  QString FileName;
  TVLDSVideoCompression VideoCompression;

  // Starts the file beside its name, which it takes at Stop (never replacing one that
  // exists), and prepares the compressor: a short trial in memory first shows that FFmpeg
  // reads back what it writes at this size.
  // Throws TVLFileCreateError when the file cannot be created, std::bad_alloc or
  // std::system_error when the run's own memory or threads cannot be had, std::runtime_error
  // when the compressor cannot take such frames or writes them unreadably; nothing is left
  // behind then.
  void Start(int width, int height, int framePeriod100ns);
  // Appends one frame; throws std::runtime_error when it cannot be written. What the
  // compressor writes is read back on another thread: TVLFrameDecodeError when an earlier
  // frame did not decode (what the reading back threw when it ran short of memory or
  // threads), and then the video is given up and no file is left.
  void Write(const TVLCVideoBuffer& frame);
  // Completes the file (index, header) and gives it its name; does nothing when no video
  // was started, and leaves no file when it holds no frame. Throws std::runtime_error when
  // the file could not be completed, and TVLFrameDecodeError when not every frame decoded;
  // no file is left then, nor when the reading back ran short of memory or threads (that
  // exception comes back). What a frame threw on its way to the compressor comes back once
  // the frames before it are completed.
  void Stop();
  // Gives the video up: nothing of it is left, no file either.
  void Abandon();

  bool Active() const;
  int FramesWritten() const { return frames_; }

  // The frame-size rule above, on its own.
  static QImage ConformFrame(const QImage& picture, int width, int height);

  // Tests: a byte that fills the conversion buffers when they are made (-1: left as they
  // come), so that a byte the frames never wrote shows if it reaches the video.
  static int FreshBufferFill;
  // Tests: from this packet of a run on (0: the first) the compressor's packets are blanked
  // before they are written, as a faulty compressor might write them (-1: never).
  static int BlankPacketsFrom;
  // Tests: from the packet of this frame on (0: the first) one byte in the middle of each
  // packet is inverted, as a compressor might write a wrong pixel (-1: never).
  static int FlipPacketByteFrom;
  // Tests: the compressor fails at the frame of this number (0: the first; -1: never), as
  // an FFmpeg compressor may fail in the middle of a run.
  static int FailCompressingFrom;
  // Benchmarks: false writes runs without reading them back.
  static bool ReadBack;

 private:
  struct Impl;
  std::unique_ptr<Impl> d_;
  int frames_ = 0;
};
