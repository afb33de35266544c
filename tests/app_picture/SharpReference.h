// A straightforward restatement of the sharpen/blur filter for the tests: the whole
// unfiltered picture is kept, neighbours are found by clamping the indices, and every
// step is taken in the number type the filter is defined with.
#pragma once

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace sharpref {

inline float Factor(int strength) {
  const float b = float(static_cast<long double>(strength) * -0.1L);
  return b >= 0 ? float(powl(b, 0.7L)) : float(2 * b);
}

// Pixels 0x00BBGGRR (byte 3 is carried over), row-major.
inline std::vector<uint32_t> Filter(const std::vector<uint32_t>& in, int w, int h, int strength) {
  const float a = Factor(strength);
  std::vector<uint32_t> out(in.size());
  auto ch = [&](int x, int y, int c) { return int((in[size_t(y) * w + x] >> (8 * c)) & 0xFF); };
  for (int y = 0; y < h; ++y) {
    const int yp = y > 0 ? y - 1 : 0, yn = y + 1 < h ? y + 1 : y;
    for (int x = 0; x < w; ++x) {
      const int xl = x > 0 ? x - 1 : 0, xr = x + 1 < w ? x + 1 : x;
      uint32_t pixel = in[size_t(y) * w + x] & 0xFF000000u;
      for (int c = 0; c < 3; ++c) {
        float s = float(2 * ch(xl, yp, c) + 3 * ch(x, yp, c) + 2 * ch(xr, yp, c));
        s = s + float(3 * ch(xl, y, c) + 4 * ch(x, y, c) + 3 * ch(xr, y, c));
        s = s + float(2 * ch(xl, yn, c) + 3 * ch(x, yn, c) + 2 * ch(xr, yn, c));
        const int C = ch(x, y, c);
        const float m = float(static_cast<long double>(s) * (1.0L / 24.0L));
        const float d = float(static_cast<long double>(m) - C);
        const long double t = static_cast<long double>(C) + static_cast<long double>(a) * d + 0.5L;
        long v = long(t);  // toward zero
        v = v < 0 ? 0 : (v > 255 ? 255 : v);
        pixel |= uint32_t(v) << (8 * c);
      }
      out[size_t(y) * w + x] = pixel;
    }
  }
  return out;
}

inline std::vector<uint32_t> RandomPicture(int w, int h, unsigned seed, uint32_t top = 0) {
  std::mt19937 rng(seed);
  std::vector<uint32_t> p(size_t(w) * h);
  for (uint32_t& v : p) v = top | (rng() & 0xFFFFFF);
  return p;
}

}  // namespace sharpref
