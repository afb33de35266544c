#pragma once
// The generic filter the program pushes its frames into; its output pin feeds a logger.

#include "VideoBuffer.h"

#include <cstdint>
#include <functional>

class TVLDSVideoLogger;

class TVLGenericFilter {
 public:
  // Connects the output pin to the logger's input pin (null disconnects).
  void SetOutputPin(TVLDSVideoLogger* logger) { output_ = logger; }
  TVLDSVideoLogger* OutputPin() const { return output_; }

  // Frame size and duration (100 ns units); throws when the logger cannot take them.
  void SendStartCommand(int32_t width, int32_t height, int32_t framePeriod);
  void SendData(TVLCVideoBuffer buffer);
  // Ends the video; also valid when no start command was sent.
  void SendStopCommand();
  // Gives the video up: nothing of it is left, no file either.
  void SendAbortCommand();

  // Tests: runs as a start command begins, before the logger prepares its compressor.
  static std::function<void()> OnStartCommand;

 private:
  TVLDSVideoLogger* output_ = nullptr;
};
