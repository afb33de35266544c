#include "SharpFilter.h"

#include <array>
#include <cmath>
#include <vector>

namespace {

// The largest weighted sum of one channel: weights 2+3+2 + 3+4+3 + 2+3+2 = 24.
constexpr int kMaxSum = 24 * 255;

// The weighted mean of every possible sum: s times 1/24 in extended precision, rounded
// to float. Looked up rather than computed per channel.
const float* MeanOfSum()
{
    static const std::array<float, kMaxSum + 1> table = [] {
        std::array<float, kMaxSum + 1> t{};
        for (int s = 0; s <= kMaxSum; ++s)
            t[s] = float(static_cast<long double>(s) * (1.0L / 24.0L));
        return t;
    }();
    return table.data();
}

// Farther than this from a whole number, the double sum below truncates as the
// extended one does: together they are off by less than 2^-42.
constexpr double kMargin = 1.0 / (1 << 30);

// The new value of a channel c whose weighted mean is m: c + a * d + 0.5 with
// d = m - c, truncated toward zero and clamped to 0 ... 255.
inline uint32_t Blend(int c, float a, float m)
{
    // m - c is exact in double, so this rounds once, as the extended difference does.
    const float d = float(double(m) - double(c));
    // a * d is exact in double; only the two additions may round.
    const double t = double(c) + double(a) * double(d) + 0.5;
    int v = int(t);
    if (t < v)
        --v;  // floor; below 1 the clamp gives 0 either way
    const double frac = t - v;
    if (frac < kMargin || frac > 1.0 - kMargin) {
        // Close to a whole number: the rounding of the additions decides, so take
        // them in extended precision as the filter defines them.
        const long double te = static_cast<long double>(c) + static_cast<long double>(a) * d + 0.5L;
        v = int(te);
    }
    return uint32_t(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// One row of the ring: per pixel and channel the value, its 2-3-2 and its 3-4-3 sum
// with the left and right neighbours.
struct RingRow {
    std::vector<int32_t> value, sum232, sum343;

    void Read(const uint32_t* row, int width)
    {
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

class ArrayRows final : public SharpRows
{
public:
    ArrayRows(uint32_t* pixels, int width) : pixels_(pixels), width_(width) {}
    uint32_t* Row(int y) override { return pixels_ + size_t(y) * size_t(width_); }
    void RowDone(int) override {}

private:
    uint32_t* pixels_;
    int width_;
};

}  // namespace

float SharpBlendFactor(int32_t strength)
{
    const float b = float(static_cast<long double>(strength) * -0.1L);
    if (b >= 0)
        return float(std::pow(static_cast<long double>(b), 0.7L));
    return 2 * b;
}

void SharpenRows(SharpRows& rows, int width, int height, int32_t strength)
{
    if (width <= 0 || height <= 0)
        return;
    const float a = SharpBlendFactor(strength);
    const float* mean = MeanOfSum();

    // A ring of three rows; before the first row the previous one is the current one.
    RingRow ring[3];
    int prev = 0, cur = 0;
    ring[cur].Read(rows.Row(0), width);
    for (int y = 0; y < height; ++y) {
        int next = cur;
        if (y + 1 < height) {
            next = 0;
            while (next == prev || next == cur)
                ++next;
            ring[next].Read(rows.Row(y + 1), width);
        }
        const int32_t* p = ring[prev].sum232.data();
        const int32_t* c = ring[cur].sum343.data();
        const int32_t* n = ring[next].sum232.data();
        const int32_t* v = ring[cur].value.data();
        uint32_t* out = rows.Row(y);
        for (int x = 0; x < width; ++x) {
            const int i = 3 * x;
            const uint32_t r0 = Blend(v[i], a, mean[p[i] + c[i] + n[i]]);
            const uint32_t r1 = Blend(v[i + 1], a, mean[p[i + 1] + c[i + 1] + n[i + 1]]);
            const uint32_t r2 = Blend(v[i + 2], a, mean[p[i + 2] + c[i + 2] + n[i + 2]]);
            out[x] = (out[x] & 0xFF000000u) | (r2 << 16) | (r1 << 8) | r0;
        }
        rows.RowDone(y);
        prev = cur;
        cur = next;
    }
}

void SharpenArray(uint32_t* pixels, int width, int height, int32_t strength)
{
    ArrayRows rows(pixels, width);
    SharpenRows(rows, width, height, strength);
}
