// Construction, accessors and the four region operations.
#include <gtest/gtest.h>

#include "RecordingHost.h"

namespace {

// Tolerance for the comparisons, applied after converting to double.
constexpr long double kEps = 1e-15L;

void ExpectRegion(const q_forge& f, long double x0, long double x1, long double y0,
                  long double y1) {
  EXPECT_NEAR(double(f.GetXMin()), double(x0), double(kEps));
  EXPECT_NEAR(double(f.GetXMax()), double(x1), double(kEps));
  EXPECT_NEAR(double(f.GetYMin()), double(y0), double(kEps));
  EXPECT_NEAR(double(f.GetYMax()), double(y1), double(kEps));
}

using RegionTest = EngineTest;

// A fresh object gets the 640 × 480 start view and no buffer.
TEST_F(RegionTest, FreshObjectHasTheStartView) {
  q_forge f;
  EXPECT_EQ(f.GetPictureWidth(), 640);
  EXPECT_EQ(f.GetPictureHeight(), 480);
  ExpectRegion(f, -2.4L, 1.6L, -1.5L, 1.5L);
  EXPECT_EQ(f.GetIterLimit(), 501u);
  EXPECT_EQ(f.DefaultDepth, 500);
  EXPECT_FALSE(f.GetJuliaMode());
  EXPECT_EQ(f.Values, nullptr);
  EXPECT_EQ(f.ValueCount, 0);
  EXPECT_EQ(f.GetJuliaRe(), 0.0L);
  EXPECT_EQ(f.GetJuliaIm(), 0.0L);
}

struct ResetCase {
  int width, height, exponent;
  bool julia, invert;
  long double x0, x1, y0, y1;
};

TEST_F(RegionTest, ResetViewFollowsSizeFormulaAndMode) {
  const ResetCase cases[] = {
      {640, 480, 2, false, false, -2.4L, 1.6L, -1.5L, 1.5L},
      {1000, 500, 2, false, false, -3.4L, 2.6L, -1.5L, 1.5L},
      {500, 500, 2, false, false, -2.4L, 1.6L, -2.0L, 2.0L},
      {640, 480, 2, true, false, -2.0L, 2.0L, -1.5L, 1.5L},
      {1920, 1080, 2, false, false, -2.0L * 16 / 9 * 0.75L - 0.4L, 2.0L * 16 / 9 * 0.75L - 0.4L,
       -1.5L, 1.5L},
      {800, 600, 2, false, false, -2.4L, 1.6L, -1.5L, 1.5L},
      {1024, 768, 3, false, false, -2.0L, 2.0L, -1.5L, 1.5L},
      {640, 480, 2, false, true, -2.4L, 1.6L, -1.5L, 1.5L},  // the shift ignores the inversion
  };
  // The globals are set before each fresh object so ResetView sees them; SetIterLimit(77) shows
  // that the reset restores 501.
  for (const ResetCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " p" +
                 std::to_string(c.exponent));
    Exponent = c.exponent;
    InvertImaginary = c.invert;
    q_forge f;
    f.SetPictureWidth(c.width);
    f.SetPictureHeight(c.height);
    f.SetJuliaMode(c.julia);
    f.SetIterLimit(77);
    f.ResetView();
    ExpectRegion(f, c.x0, c.x1, c.y0, c.y1);
    EXPECT_EQ(f.GetIterLimit(), 501u);
  }
  // 1920 x 1080 is about -3.0667 ... 2.2667.
  EXPECT_NEAR(double(-2.0L * 16 / 9 * 0.75L - 0.4L), -3.0667, 1e-4);
}

TEST_F(RegionTest, FitAspectWidensOneAxis) {
  q_forge f;
  f.SetXMin(-2);
  f.SetXMax(2);
  f.SetYMin(-1);
  f.SetYMax(1);
  // A 4 × 2 region on 640 × 480 needs a y span of 4 * 480 / 640 = 3 around the same centre; the
  // next case needs an x span of 4 * 640 / 480, i.e. ±8/3.
  f.FitAspect();
  ExpectRegion(f, -2, 2, -1.5L, 1.5L);
  f.SetXMin(-1);
  f.SetXMax(1);
  f.SetYMin(-2);
  f.SetYMax(2);
  f.FitAspect();
  ExpectRegion(f, -8.0L / 3, 8.0L / 3, -2, 2);
  // Exact aspect: nothing changes, bit for bit.
  f.SetXMin(-0.25L);
  f.SetXMax(0.75L);
  f.SetYMin(0.125L);
  f.SetYMax(0.875L);
  f.FitAspect();
  EXPECT_EQ(f.GetXMin(), -0.25L);
  EXPECT_EQ(f.GetXMax(), 0.75L);
  EXPECT_EQ(f.GetYMin(), 0.125L);
  EXPECT_EQ(f.GetYMax(), 0.875L);
  EXPECT_EQ(host.pumps + int(host.statusTexts.size()), 0);  // computes nothing
}

TEST_F(RegionTest, ZoomOutAndCenterOnMoveTheRegionAndCompute) {
  View(640, 480, -2.4L, 1.6L, -1.5L, 1.5L, 50);
  // ZoomOut(100) doubles the spans about the centre: x -0.4 ± 4 and y ± 3. ZoomOut(5) gives x -0.4
  // ± 2.1 and y ± 1.575.
  Forge.ZoomOut(100);
  ExpectRegion(Forge, -4.4L, 3.6L, -3, 3);
  EXPECT_EQ(Forge.ValueCount, 640 * 480);
  EXPECT_EQ(host.statusTexts.front(), " Bild wird berechnet");

  View(640, 480, -2.4L, 1.6L, -1.5L, 1.5L, 50);
  Forge.ZoomOut(5);
  ExpectRegion(Forge, -2.5L, 1.7L, -1.575L, 1.575L);

  View(640, 480, -2.4L, 1.6L, -1.5L, 1.5L, 50);
  // The middle pixel leaves the region unchanged; pixel (0, 0) moves the centre to (-2.4, -1.5),
  // giving x -4.4..-0.4 and y -3..0.
  Forge.CenterOn(320, 240);
  ExpectRegion(Forge, -2.4L, 1.6L, -1.5L, 1.5L);
  Forge.CenterOn(0, 0);
  ExpectRegion(Forge, -4.4L, -0.4L, -3, 0);
  EXPECT_EQ(host.titles.back(), "Quirlomatix");
}

TEST_F(RegionTest, AccessorsStoreAnythingAndComputeNothing) {
  q_forge f;
  f.SetXMin(5);
  f.SetXMax(-5);
  // -1 stored as an unsigned limit reads back as 4294967295.
  f.SetIterLimit(-1);
  f.SetPictureWidth(0);
  EXPECT_EQ(f.GetXMin(), 5.0L);
  EXPECT_EQ(f.GetXMax(), -5.0L);
  EXPECT_EQ(f.GetIterLimit(), 4294967295u);
  EXPECT_EQ(f.GetPictureWidth(), 0);
  EXPECT_EQ(f.Values, nullptr);
  EXPECT_TRUE(host.statusTexts.empty());
}

}  // namespace
