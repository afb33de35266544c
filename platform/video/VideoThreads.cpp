#include "VideoThreads.h"

#include "Cores.h"

extern "C" {
#include <libavutil/cpu.h>
}

int VideoThreads() {
  const int n = cores::Usable();
  av_cpu_force_count(n);
  return n;
}

namespace {
// Before any codec opens: a compressor may open before the run's first count is taken.
[[maybe_unused]] const int atStart = VideoThreads();
}  // namespace
