#include "SharpFilter.h"

#include <array>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// The largest weighted sum of one channel: weights 2+3+2 + 3+4+3 + 2+3+2 = 24.
constexpr int kMaxSum = 24 * 255;

// The weighted mean of every possible sum: s times 1/24 in extended precision, rounded
// to float. Looked up rather than computed per channel.
const float* MeanOfSum() {
  static const std::array<float, kMaxSum + 1> table = [] {
    std::array<float, kMaxSum + 1> t{};
    for (int s = 0; s <= kMaxSum; ++s) t[s] = float(static_cast<long double>(s) * (1.0L / 24.0L));
    return t;
  }();
  return table.data();
}

// Farther than this from a whole number, the double sum below truncates as the
// extended one does: together they are off by less than 2^-42.
constexpr double kMargin = 1.0 / (1 << 30);

// The blend as the filter defines it, in extended precision: c + a * d + 0.5,
// truncated toward zero and clamped to 0 ... 255.
inline int32_t ExtendedBlend(int32_t c, float a, float d) {
  const int v = int(static_cast<long double>(c) + static_cast<long double>(a) * d + 0.5L);
  return v < 0 ? 0 : (v > 255 ? 255 : v);
}

// The new value of a channel c whose weighted mean is m.
inline int32_t Blend(int32_t c, float a, float m) {
  // m - c is exact in double, so this rounds once, as the extended difference does.
  const float d = float(double(m) - double(c));
  // a * d is exact in double; only the two additions may round.
  const double p = double(a) * double(d);
  const double t = double(c) + p + 0.5;
  // Below 0.5 the result is 0 and above 255.5 it is 255 whatever the rounding, so
  // those values are moved to where they give that without a second look.
  const double u = t < 0.5 ? 0.5 : (t > 255.5 ? 255.5 : t);
  const int v = int(u);
  const double frac = u - v;
  // A whole number that the additions reached exactly needs no second look either.
  const bool near = (frac < kMargin) | (frac > 1.0 - kMargin);
  const bool exact = (frac == 0) & (u - 0.5 - double(c) == p);
  return (near & !exact) ? ExtendedBlend(c, a, d) : v;
}

// The same two channels at a time (SSE2, which every x86-64 processor has).
typedef double V2d __attribute__((vector_size(16)));
typedef float V2f __attribute__((vector_size(8)));
typedef int32_t V2i __attribute__((vector_size(8)));

// New values of count channels: out[i] for the channel value[i] whose weighted sum of
// the rows above, at and below is above[i] + at[i] + below[i].
void BlendRow(const int32_t* above, const int32_t* at, const int32_t* below, const int32_t* value,
              float a, int count, std::vector<float>& means, int32_t* out) {
  const float* mean = MeanOfSum();
  means.resize(size_t(count));
  float* m = means.data();
  for (int i = 0; i < count; ++i) m[i] = mean[above[i] + at[i] + below[i]];

  const V2d av = {double(a), double(a)};
  const V2d half = {0.5, 0.5}, top = {255.5, 255.5}, zero = {0.0, 0.0};
  const V2d low = {kMargin, kMargin}, high = {1.0 - kMargin, 1.0 - kMargin};
  int i = 0;
  for (; i + 2 <= count; i += 2) {
    V2f mf;
    V2i ci;
    std::memcpy(&mf, m + i, sizeof mf);
    std::memcpy(&ci, value + i, sizeof ci);
    const V2d c = __builtin_convertvector(ci, V2d);
    const V2f df = __builtin_convertvector(__builtin_convertvector(mf, V2d) - c, V2f);
    const V2d p = av * __builtin_convertvector(df, V2d);
    const V2d t = c + p + half;
    V2d u = t < half ? half : t;
    u = u > top ? top : u;
    const V2i v = __builtin_convertvector(u, V2i);
    const V2d frac = u - __builtin_convertvector(v, V2d);
    const auto near = (frac < low) | (frac > high);
    const auto exact = (frac == zero) & (u - half - c == p);
    std::memcpy(out + i, &v, sizeof v);
    const auto again = near & ~exact;
    if (again[0] | again[1]) {
      for (int k = 0; k < 2; ++k)
        if (again[k]) out[i + k] = ExtendedBlend(ci[k], a, df[k]);
    }
  }
  for (; i < count; ++i) out[i] = Blend(value[i], a, m[i]);
}

// One row of the ring: per pixel and channel the value, its 2-3-2 and its 3-4-3 sum
// with the left and right neighbours.
struct RingRow {
  std::vector<int32_t> value, sum232, sum343;

  void Read(const uint32_t* row, int width) {
    value.resize(size_t(width) * 3);
    sum232.resize(value.size());
    sum343.resize(value.size());
    for (int x = 0; x < width; ++x) {
      const uint32_t p = row[x];
      value[3 * x] = int32_t(p & 0xFF);
      value[3 * x + 1] = int32_t((p >> 8) & 0xFF);
      value[3 * x + 2] = int32_t((p >> 16) & 0xFF);
    }
    for (int x = 0; x < width; ++x) {
      const int xl = x > 0 ? x - 1 : 0;
      const int xr = x + 1 < width ? x + 1 : x;
      for (int ch = 0; ch < 3; ++ch) {
        const int32_t l = value[3 * xl + ch], c = value[3 * x + ch], r = value[3 * xr + ch];
        sum232[3 * x + ch] = 2 * l + 3 * c + 2 * r;
        sum343[3 * x + ch] = 3 * l + 4 * c + 3 * r;
      }
    }
  }
};

class ArrayRows final : public SharpRows {
 public:
  ArrayRows(uint32_t* pixels, int width) : pixels_(pixels), width_(width) {}
  uint32_t* Row(int y) override { return pixels_ + size_t(y) * size_t(width_); }
  void RowDone(int) override {}

 private:
  uint32_t* pixels_;
  int width_;
};

}  // namespace

float SharpBlendFactor(int32_t strength) {
  const float b = float(static_cast<long double>(strength) * -0.1L);
  if (b >= 0) return float(std::pow(static_cast<long double>(b), 0.7L));
  return 2 * b;
}

void SharpenRows(SharpRows& rows, int width, int height, int32_t strength) {
  if (width <= 0 || height <= 0) return;
  const float a = SharpBlendFactor(strength);
  std::vector<float> means;
  std::vector<int32_t> blended(size_t(width) * 3);

  // A ring of three rows; before the first row the previous one is the current one.
  RingRow ring[3];
  int prev = 0, cur = 0;
  ring[cur].Read(rows.Row(0), width);
  for (int y = 0; y < height; ++y) {
    int next = cur;
    if (y + 1 < height) {
      next = 0;
      while (next == prev || next == cur) ++next;
      ring[next].Read(rows.Row(y + 1), width);
    }
    const int count = 3 * width;
    BlendRow(ring[prev].sum232.data(), ring[cur].sum343.data(), ring[next].sum232.data(),
             ring[cur].value.data(), a, count, means, blended.data());
    uint32_t* out = rows.Row(y);
    const int32_t* b = blended.data();
    for (int x = 0; x < width; ++x)
      out[x] = (out[x] & 0xFF000000u) | uint32_t(b[3 * x + 2] << 16) | uint32_t(b[3 * x + 1] << 8) |
               uint32_t(b[3 * x]);
    rows.RowDone(y);
    prev = cur;
    cur = next;
  }
}

void SharpenArray(uint32_t* pixels, int width, int height, int32_t strength) {
  ArrayRows rows(pixels, width);
  SharpenRows(rows, width, height, strength);
}
