/*
 * Computes each pixel's value and colour on its own as a check for the engine. The constructor
 * derives the escape bound and the signed binomial coefficients of the power formula once. Sample
 * iterates one point of the plane and turns its escape count into a value, with fine steps when F
 * is above 1. Color maps a value to the table or the core colour, and Pixel maps a pixel to the
 * plane and averages an n × n grid of samples. T picks the float type the iteration runs in.
 */
#pragma once
// An independent per-pixel reference of the picture: the formula written out
// straight from its description, every pixel iterated (no border propagation).

#include <cmath>
#include <cstdint>
#include <vector>

// Mirrors the engine settings one for one; an inside point gets the value limit * fine.
struct RefSettings {
  int width, height;
  long double x0, x1, y0, y1;
  uint32_t limit;  // IterLimit
  int exponent;
  bool invert;
  int fine;     // F
  int samples;  // supersampling n
  bool julia;
  long double juliaRe, juliaIm;
  const uint32_t* table;
  int tableSize;
  int colorOffset;
  uint32_t core;
};

struct RefPixel {
  uint32_t value;  // value of the last sample
  uint32_t color;  // drawn colour (core colour when nothing is drawn)
  uint32_t minCount;
};

template <typename T>
class Reference {
 public:
  // The bound is 4^(1/(q-1)) with q at least 2, e.g. exponent 2 gives 4 and exponent 3 gives 2; a
  // fine of 50 raises 4 to 200.
  explicit Reference(const RefSettings& s) : s_(s) {
    float q = float(s.exponent);
    if (q < 2) q = 2;
    bound_ = float(std::pow(4.0, 1.0 / (q - 1)));
    if (s.fine > 1) bound_ = float(s.fine) * bound_;
    // Binomials row by row of Pascal's triangle, then the sign of i^k.
    std::vector<int64_t> row{1};
    // Builds row p of Pascal's triangle, e.g. p 3 gives 1, 3, 3, 1.
    for (int k = 1; k <= s.exponent; ++k) {
      std::vector<int64_t> next(size_t(k) + 1, 1);
      for (int j = 1; j < k; ++j) next[size_t(j)] = row[size_t(j) - 1] + row[size_t(j)];
      row = next;
    }
    for (int k = 0; k <= s.exponent; ++k) {
      // i^k is negative for k mod 4 of 2 or 3, so p 3 gives c 1, 3, -3, -1.
      int sign = (k % 4 == 2 || k % 4 == 3) ? -1 : 1;
      c_[k] = int32_t(sign * row[size_t(k)]);
    }
  }

  float Bound() const { return bound_; }

  uint32_t Sample(long double x, long double y, uint32_t& count) const {
    T zr, zi, zr2, zi2, cr, ci;
    // In Julia mode z starts at the point and c is the fixed parameter; otherwise z starts at 0
    // and c is the point.
    if (s_.julia) {
      zr = T(x);
      zi = T(y);
      zr2 = T(x * x);
      zi2 = T(y * y);
      cr = T(s_.juliaRe);
      ci = T(s_.juliaIm);
    } else {
      zr = zi = zr2 = zi2 = 0;
      cr = T(x);
      ci = T(y);
    }
    const int p = s_.exponent;
    const bool standard = p == 2 && !s_.invert;
    uint32_t n = 0;
    T m;
    for (;;) {
      // zi is updated first because it needs the old zr, and zr uses the squares of the previous
      // step.
      if (standard) {
        zi = 2 * zr * zi + ci;
        zr = zr2 - zi2 + cr;
        zr2 = zr * zr;
        zi2 = zi * zi;
      } else {
        // X[k] and Y[k] hold zr^k and zi^k, so the arrays allow exponents up to 31.
        T X[32], Y[32];
        X[1] = zr;
        Y[1] = zi;
        X[2] = zr2;
        Y[2] = zi2;
        for (int k = 2; k <= p - 1; ++k) {
          X[k + 1] = X[k] * zr;
          Y[k + 1] = Y[k] * zi;
        }
        // Expands (zr + i zi)^p term by term: even k goes to the real part and odd k to the
        // imaginary part, and inversion flips the sign of each imaginary term.
        zi = ci;
        zr = cr + X[p];
        for (int k = 1; k <= p - 1; ++k) {
          T term = X[p - k] * Y[k] * c_[k];
          if (k % 2 == 0)
            zr = zr + term;
          else if (s_.invert)
            zi = zi - term;
          else
            zi = zi + term;
        }
        T term = c_[p] * Y[p];
        if (p % 2 == 0)
          zr = zr + term;
        else if (s_.invert)
          zi = zi - term;
        else
          zi = zi + term;
        zr2 = zr * zr;
        zi2 = zi * zi;
      }
      n = n + 1;
      m = zr2 + zi2;
      // The loop ends at the first step where |z|² reaches the bound or the count reaches the
      // limit.
      if (m >= bound_ || n >= s_.limit) break;
    }
    count = n;
    const uint32_t f = uint32_t(s_.fine);
    // Inside points get limit * fine, e.g. limit 301 with fine 1 gives 301.
    if (n >= s_.limit) return s_.limit * f;
    if (s_.fine == 1 || (!standard && p == 1)) return n;
    long double a = std::log(double(m));
    long double b = std::log(double(bound_));
    // The fraction is fine * log(ln m / ln bound) / ln p. With fine 2, p 2, bound 8 and m 64 the
    // ratio is 2 and t is 2, which is capped to 1, giving 2n - 1.
    long double d = s_.fine * (long double)std::log(double(a / b));
    long double t = d / (long double)std::log(double(standard ? 2 : p));
    int32_t ti = int32_t(t);
    if (ti >= s_.fine) ti = s_.fine - 1;
    return f * n - uint32_t(ti);
  }

  uint32_t Color(uint32_t value) const {
    // Any value at or above limit * fine gets the core colour.
    if (value >= s_.limit * uint32_t(s_.fine)) return s_.core;
    // The index is (value + offset - 1) mod tableSize, e.g. offset 1, value 5 and 37 entries give
    // table[5].
    return s_.table[(value + uint32_t(s_.colorOffset - 1)) % uint32_t(s_.tableSize)];
  }

  RefPixel Pixel(int c, int r) const {
    // Column 0 maps to x0 exactly, so samples start at the pixel's left and top edge.
    const long double x = ((long double)c / s_.width) * (s_.x1 - s_.x0) + s_.x0;
    const long double y = ((long double)r / s_.height) * (s_.y1 - s_.y0) + s_.y0;
    RefPixel px{0, 0, 0xFFFFFFFFu};
    uint32_t count;
    // Only plain z² without inversion and one sample skips averaging.
    if (s_.exponent == 2 && !s_.invert && s_.samples == 1) {
      px.value = Sample(x, y, count);
      px.color = Color(px.value);
      px.minCount = count;
      return px;
    }
    // An n × n grid steps 1/n of a pixel, e.g. n 2 samples at offsets 0 and half a pixel on each
    // axis.
    const long double dx = (s_.x1 - s_.x0) / s_.width / s_.samples;
    const long double dy = (s_.y1 - s_.y0) / s_.height / s_.samples;
    int red = 0, green = 0, blue = 0;
    for (int i = 0; i < s_.samples; ++i)
      for (int j = 0; j < s_.samples; ++j) {
        // value ends as the last sample's value, while minCount keeps the smallest count of the
        // grid.
        px.value = Sample(x + i * dx, y + j * dy, count);
        if (count < px.minCount) px.minCount = count;
        uint32_t color = Color(px.value);
        // The low byte is summed as red; each channel is averaged by integer division and put back
        // in the same order.
        red += color & 0xFF;
        green += (color >> 8) & 0xFF;
        blue += (color >> 16) & 0xFF;
      }
    const int nn = s_.samples * s_.samples;
    px.color = uint32_t(blue / nn) << 16 | uint32_t(green / nn) << 8 | uint32_t(red / nn);
    return px;
  }

 private:
  RefSettings s_;
  float bound_;
  int32_t c_[32];
};
