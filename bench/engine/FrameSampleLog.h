#pragma once
// The frame benchmark's record of the frame computation's samples: the number of
// samples and iterations, and their points when asked for. The counted copy of the
// engine (QX_FRAME_SAMPLE_LOG) fills it through the hooks of engine/FrameSamples.h,
// defined in FrameSampleLog.cpp; the shipped engine has none of it.

#include <cstdint>
#include <vector>

struct FrameSampleLogData {
  uint64_t samples = 0;
  uint64_t iterations = 0;
  bool keepPoints = false;
  std::vector<long double> xs, ys;

  // A scan's tally, added once when it ends: counting in the scan's own locals keeps
  // the count from slowing the scan it measures.
  void Add(uint64_t sampleCount, uint64_t iterationCount) {
    samples += sampleCount;
    iterations += iterationCount;
  }
  void Keep(long double x, long double y) {
    xs.push_back(x);
    ys.push_back(y);
  }
  void Clear() {
    samples = iterations = 0;
    xs.clear();
    ys.clear();
  }
};

extern FrameSampleLogData FrameSamples;
