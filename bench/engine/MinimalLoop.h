#pragma once
// The minimal standard loop the engine benchmarks measure against, written out on its
// own: the same operations in the same order as the engine's step, nothing else.

#include <cstdint>
#include <vector>

template <typename T>
uint64_t MinimalStandard(const std::vector<T>& cr, const std::vector<T>& ci, T bound,
                         uint32_t limit) {
  uint64_t total = 0;
  for (size_t i = 0; i < cr.size(); ++i) {
    T zr = 0, zi = 0, zr2 = 0, zi2 = 0, m;
    const T a = cr[i], b = ci[i];
    uint32_t n = 0;
    do {
      zi = T(2) * zr * zi + b;
      zr = zr2 - zi2 + a;
      zr2 = zr * zr;
      zi2 = zi * zi;
      ++n;
      m = zr2 + zi2;
    } while (!(m >= bound) && n < limit);
    total += n;
  }
  return total;
}
