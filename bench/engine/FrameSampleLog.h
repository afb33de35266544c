#pragma once
// A record of the frame computation's samples, compiled into the engine only for the
// frame benchmark (QX_FRAME_SAMPLE_LOG): the number of samples and iterations, and
// their points when asked for. The shipped engine has none of it.

#include <cstdint>
#include <vector>

struct FrameSampleLogData {
  uint64_t samples = 0;
  uint64_t iterations = 0;
  bool keepPoints = false;
  std::vector<long double> xs, ys;

  void Record(uint32_t n, long double x, long double y) {
    ++samples;
    iterations += n;
    if (keepPoints) {
      xs.push_back(x);
      ys.push_back(y);
    }
  }
  void Clear() {
    samples = iterations = 0;
    xs.clear();
    ys.clear();
  }
};

extern FrameSampleLogData FrameSamples;
