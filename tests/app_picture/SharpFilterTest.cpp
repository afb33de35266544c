// The sharpen/blur filter on plain pixel arrays, against the restatement in
// SharpReference.h and against what its edge cases must give on their own terms.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "SharpFilter.h"
#include "SharpReference.h"

namespace {

// The first few pixels that differ, for a readable failure.
std::string Differences(const std::vector<uint32_t>& got, const std::vector<uint32_t>& want,
                        int w) {
  // Collects at most five differing pixels as position, got and want in hex, taking x and y from
  // the index and the width; it reads want at every index of got, so want must be at least as
  // long. gtest builds the streamed message only when the assertion fails.
  std::string out;
  int shown = 0;
  for (size_t i = 0; i < got.size() && shown < 5; ++i) {
    if (got[i] == want[i]) continue;
    char line[96];
    std::snprintf(line, sizeof line, " (%d,%d): %06X want %06X;", int(i % w), int(i / w), got[i],
                  want[i]);
    out += line;
    ++shown;
  }
  return out;
}

// A smooth picture with a little noise: the differences to the mean stay small, where
// the rounding of the blend matters most.
std::vector<uint32_t> NoisyGradient(int w, int h, unsigned seed) {
  // Red ramps from 0 to 255 across x and green across y, and blue repeats along the diagonals;
  // each gets 0 to 3 of noise and is clamped at 255. max(1, w - 1) keeps a width or height of 1
  // from dividing by zero. Example: x 63 of 64 gives 63*255/63 = 255, so any noise is clamped
  // away.
  std::mt19937 rng(seed);
  std::vector<uint32_t> p(size_t(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint32_t r = std::min(255u, uint32_t(x * 255 / std::max(1, w - 1) + rng() % 4));
      const uint32_t g = std::min(255u, uint32_t(y * 255 / std::max(1, h - 1) + rng() % 4));
      const uint32_t b = std::min(255u, uint32_t((x + y) * 3 % 256 + rng() % 3));
      p[size_t(y) * w + x] = r | (g << 8) | (b << 16);
    }
  return p;
}

TEST(SharpFilter, BlendFactorFollowsTheTable) {
  // The factors as published for the strengths below 0; above 0 it is -0.2 * strength.
  const double published[] = {1.0,      0.928902, 0.855388, 0.779056, 0.699368, 0.615572,
                              0.526553, 0.430512, 0.324131, 0.199526, 0.0};
  for (int s = -10; s <= 10; ++s) {
    const float a = SharpBlendFactor(s);
    EXPECT_EQ(a, sharpref::Factor(s)) << s;
    const double want = s <= 0 ? published[s + 10] : -0.2 * s;
    EXPECT_NEAR(a, want, 6e-7) << s;
  }
}

// Each fixture is filtered at all 21 strengths and must equal the reference bit for bit; the
// fixtures reach clamped borders (1x1, a single row, a single column), check that byte 3 is
// carried over, and test the rounding on the gradient.
TEST(SharpFilter, MatchesTheReferenceOnEveryStrengthAndShape) {
  struct Fixture {
    const char* name;
    int w, h;
    std::vector<uint32_t> pixels;
  };
  const Fixture fixtures[] = {
      {"random 7x5", 7, 5, sharpref::RandomPicture(7, 5, 1)},
      {"random 2x2", 2, 2, sharpref::RandomPicture(2, 2, 2)},
      {"random 1x1", 1, 1, sharpref::RandomPicture(1, 1, 3)},
      {"one row 9x1", 9, 1, sharpref::RandomPicture(9, 1, 4)},
      {"one column 1x9", 1, 9, sharpref::RandomPicture(1, 9, 5)},
      {"alpha byte kept", 4, 3, sharpref::RandomPicture(4, 3, 6, 0xFF000000u)},
      {"gradient 64x48", 64, 48, NoisyGradient(64, 48, 7)},
      {"random 120x90", 120, 90, sharpref::RandomPicture(120, 90, 8)},
  };
  for (const Fixture& f : fixtures) {
    for (int s = -10; s <= 10; ++s) {
      std::vector<uint32_t> got = f.pixels;
      SharpenArray(got.data(), f.w, f.h, s);
      const std::vector<uint32_t> want = sharpref::Filter(f.pixels, f.w, f.h, s);
      ASSERT_EQ(got, want) << f.name << ", strength " << s << ":" << Differences(got, want, f.w);
    }
  }
}

TEST(SharpFilter, StrengthZeroAndOneColourLeaveThePictureAsItWas) {
  const std::vector<uint32_t> noisy = sharpref::RandomPicture(11, 6, 9);
  std::vector<uint32_t> got = noisy;
  // At strength 0 the factor is 0, so each channel becomes C + 0.5 cut toward zero, which is C
  // again.
  SharpenArray(got.data(), 11, 6, 0);
  EXPECT_EQ(got, noisy);

  // The weights add up to 24, so on a single colour the weighted mean is C exactly, the difference
  // is 0, and every strength returns the input.
  for (const uint32_t colour : {0x000000u, 0xFFFFFFu, 0x123456u, 0x00FF80u, 0xFE0102u}) {
    const std::vector<uint32_t> flat(5 * 4, colour);
    for (int s = -10; s <= 10; ++s) {
      std::vector<uint32_t> one = flat;
      SharpenArray(one.data(), 5, 4, s);
      EXPECT_EQ(one, flat) << std::hex << colour << std::dec << ", strength " << s;
    }
  }
}

// At -10 the factor is 1, so each channel is the weighted mean itself; the test recomputes it in
// integers with clamped neighbours. Example: a sum of 36 means 1.5, and (36 + 12) / 24 gives 2.
TEST(SharpFilter, FullBlurGivesTheWeightedMeanRoundedHalfUp) {
  const int w = 9, h = 7;
  const std::vector<uint32_t> in = sharpref::RandomPicture(w, h, 10);
  std::vector<uint32_t> got = in;
  SharpenArray(got.data(), w, h, -10);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c) {
        static const int weights[3][3] = {{2, 3, 2}, {3, 4, 3}, {2, 3, 2}};
        int sum = 0;
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) {
            const int yy = std::clamp(y + dy, 0, h - 1), xx = std::clamp(x + dx, 0, w - 1);
            sum += weights[dy + 1][dx + 1] * int((in[yy * w + xx] >> (8 * c)) & 0xFF);
          }
        const int want = (sum + 12) / 24;  // sum / 24 rounded half up
        ASSERT_EQ(int((got[y * w + x] >> (8 * c)) & 0xFF), want)
            << x << "," << y << " channel " << c;
      }
}

TEST(SharpFilter, FullSharpenOfOneWhitePixelClampsBothWays) {
  const int w = 5, h = 5;
  std::vector<uint32_t> p(w * h, 0);
  p[2 * w + 2] = 0xFFFFFF;
  SharpenArray(p.data(), w, h, 10);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      EXPECT_EQ(p[y * w + x], (x == 2 && y == 2) ? 0xFFFFFFu : 0u) << x << "," << y;
}

TEST(SharpFilter, OnePixelHighOrWideIsItsOwnNeighbour) {
  // A single row (column) must filter as the middle of three equal rows (columns).
  for (int s : {-10, -3, 4, 10}) {
    // The middle of three equal rows has copies of itself above and below, which is what clamping
    // gives a single row; the column case does the same with three equal columns.
    const std::vector<uint32_t> row = sharpref::RandomPicture(8, 1, 11);
    std::vector<uint32_t> single = row;
    SharpenArray(single.data(), 8, 1, s);
    std::vector<uint32_t> three;
    for (int i = 0; i < 3; ++i) three.insert(three.end(), row.begin(), row.end());
    SharpenArray(three.data(), 8, 3, s);
    EXPECT_EQ(single, std::vector<uint32_t>(three.begin() + 8, three.begin() + 16))
        << "row, strength " << s;

    const std::vector<uint32_t> column = sharpref::RandomPicture(1, 8, 12);
    std::vector<uint32_t> narrow = column;
    SharpenArray(narrow.data(), 1, 8, s);
    std::vector<uint32_t> wide;
    for (uint32_t v : column) wide.insert(wide.end(), 3, v);
    SharpenArray(wide.data(), 3, 8, s);
    for (int y = 0; y < 8; ++y)
      EXPECT_EQ(narrow[y], wide[3 * y + 1]) << "column, strength " << s << ", row " << y;
  }
}

// Rows handed out one by one; records what the picture looked like at every RowDone.
class RecordingRows : public SharpRows {
 public:
  // Keeps a reference to the caller's vector, which must outlive it; Row returns a pointer into
  // that vector at y * w, so the filter reads and writes the caller's pixels directly.
  RecordingRows(std::vector<uint32_t>& pixels, int w) : pixels_(pixels), w_(w) {}
  uint32_t* Row(int y) override {
    asked.push_back(y);
    return pixels_.data() + size_t(y) * w_;
  }
  void RowDone(int y) override {
    done.push_back(y);
    // Copies the whole picture at each RowDone, so the test can see which rows were already
    // written at that moment.
    snapshots.push_back(pixels_);
  }
  std::vector<int> asked, done;
  std::vector<std::vector<uint32_t>> snapshots;

 private:
  std::vector<uint32_t>& pixels_;
  int w_;
};

TEST(SharpFilter, WritesRowByRowAndReportsEachRow) {
  const int w = 6, h = 5, s = 7;
  const std::vector<uint32_t> in = sharpref::RandomPicture(w, h, 13);
  const std::vector<uint32_t> want = sharpref::Filter(in, w, h, s);
  std::vector<uint32_t> pixels = in;
  RecordingRows rows(pixels, w);
  SharpenRows(rows, w, h, s);

  ASSERT_EQ(rows.done, (std::vector<int>{0, 1, 2, 3, 4}));
  // Row y is already overwritten when row y + 1 is filtered, yet the result matches a reference
  // that uses unfiltered neighbours, so the filter must keep the old rows it still needs on its
  // own.
  for (int y = 0; y < h; ++y) {
    const std::vector<uint32_t>& at = rows.snapshots[y];
    // Rows up to y are finished; the rows below are still untouched.
    for (int i = 0; i < w * h; ++i)
      ASSERT_EQ(at[i], i / w <= y ? want[i] : in[i]) << "after row " << y << ", pixel " << i;
  }
  // Each row is read once and written once, never ahead of the row below it.
  EXPECT_EQ(rows.asked, (std::vector<int>{0, 1, 0, 2, 1, 3, 2, 4, 3, 4}));
  EXPECT_EQ(pixels, want);
}

// Zero width with four rows and four columns with zero height must both return without asking for
// or reporting any row.
TEST(SharpFilter, AnEmptyPictureIsNotTouched) {
  std::vector<uint32_t> none;
  RecordingRows rows(none, 0);
  SharpenRows(rows, 0, 4, 5);
  SharpenRows(rows, 4, 0, 5);
  EXPECT_TRUE(rows.asked.empty());
  EXPECT_TRUE(rows.done.empty());
}

}  // namespace
