// The click menu: which items it enables and what each command does with the point
// where the button went down.
#include <QSlider>

#include "DialogsFixture.h"

namespace {

class ClickMenuTest : public DialogsFixture {
 protected:
  // Clicks the picture at `at` (button down there, up elsewhere close by) so that the
  // menu opens; returns whether it did.
  bool OpenMenu(QPoint at) {
    AllowClick();
    Press(at);
    MoveTo(at + QPoint(2, 1));
    Release(at + QPoint(2, 1));
    return fmMain->pmRechtsKlick->isVisible();
  }
  static long double Width() { return Forge.GetXMax() - Forge.GetXMin(); }
  static long double Height() { return Forge.GetYMax() - Forge.GetYMin(); }
};

TEST_F(ClickMenuTest, OpeningEnablesTheJuliaItemsByTheEngineState) {
  struct Case {
    long double re, im;
    bool juliaMode;
    bool startJulia, julia;
  };
  // clang-format off
    const Case cases[] = {
        {0, 0, false, false, true},   {0.25, 0, false, true, true},  {0, -0.5, false, true, true},
        {0.3, 0.5, true, true, false}, {0, 0, true, false, false},
    };
  // clang-format on
  for (const Case& c : cases) {
    Forge.SetJuliaRe(c.re);
    Forge.SetJuliaIm(c.im);
    Forge.SetJuliaMode(c.juliaMode);
    ASSERT_TRUE(OpenMenu({100, 100}));
    EXPECT_EQ(fmMain->pmStartJulia->isEnabled(), c.startJulia)
        << double(c.re) << " " << double(c.im);
    EXPECT_EQ(fmMain->pmJulia->isEnabled(), c.julia);
    EXPECT_TRUE(fmMain->pmCenter->isEnabled());
    EXPECT_TRUE(fmMain->pmSetBack->isEnabled());
    fmMain->pmRechtsKlick->hide();
  }
}

TEST_F(ClickMenuTest, CommandsActOnThePointWhereTheButtonWentDown) {
  // The default view: -2.4 ... 1.6 by -1.5 ... 1.5 on 640 x 480.
  ASSERT_TRUE(OpenMenu({480, 120}));
  const int32_t counter = fmMain->UndoCounter;
  fmMain->pmJulia->trigger();
  EXPECT_EQ(fmMain->UndoCounter, counter + 1);
  EXPECT_TRUE(Forge.GetJuliaMode());
  EXPECT_NEAR(double(Forge.GetJuliaRe()), 0.6, 1e-17);
  EXPECT_NEAR(double(Forge.GetJuliaIm()), -0.75, 1e-17);

  // Back to the Mandelbrot start picture, then to the Julia start picture of that constant.
  ASSERT_TRUE(OpenMenu({10, 10}));
  fmMain->pmStartMandel->trigger();
  EXPECT_FALSE(Forge.GetJuliaMode());
  EXPECT_NEAR(double(Forge.GetXMin()), -2.4, 1e-17);
  ASSERT_TRUE(OpenMenu({10, 10}));
  ASSERT_TRUE(fmMain->pmStartJulia->isEnabled());
  fmMain->pmStartJulia->trigger();
  EXPECT_TRUE(Forge.GetJuliaMode());
  EXPECT_NEAR(double(Forge.GetJuliaRe()), 0.6, 1e-17);
  EXPECT_EQ(fmMain->UndoCounter, counter + 3);
}

TEST_F(ClickMenuTest, CentreAndZoomOut) {
  ASSERT_TRUE(OpenMenu({480, 120}));
  const long double w = Width();
  fmMain->pmCenter->trigger();
  EXPECT_NEAR(double((Forge.GetXMin() + Forge.GetXMax()) / 2), 0.6, 1e-15);
  EXPECT_NEAR(double((Forge.GetYMin() + Forge.GetYMax()) / 2), -0.75, 1e-15);
  EXPECT_NEAR(double(Width()), double(w), 1e-15);

  struct Case {
    QAction* item;
    int percent;
  };
  const Case cases[] = {{fmMain->pm5, 5}, {fmMain->pm100, 100}, {fmMain->pm500, 500}};
  for (const Case& c : cases) {
    const long double before = Width();
    const int32_t counter = fmMain->UndoCounter;
    ASSERT_TRUE(OpenMenu({10, 10}));
    c.item->trigger();
    EXPECT_EQ(fmMain->UndoCounter, counter + 1);
    EXPECT_NEAR(double(Width() / before), 1 + c.percent / 100.0, 1e-12) << c.percent;
  }
}

TEST_F(ClickMenuTest, ResetAllFromALargeSupersampledJuliaPicture) {
  // 1024 x 768 with supersampling 4, universal formula, Julia mode, another palette.
  Forge.SetPictureWidth(1024);
  Forge.SetPictureHeight(768);
  Picture()->SetSize(1024, 768);
  fmFarbpalette->tbSuperSampling->setValue(4);
  ASSERT_EQ(Supersampling, 4);
  Exponent = 3;
  InvertImaginary = true;
  Forge.SetJuliaMode(true);
  Forge.SetJuliaRe(0.3L);
  fmFarbpalette->rbMonochrom->setChecked(true);
  Forge.SetXMin(-0.1L);
  Forge.SetXMax(0.1L);
  ASSERT_TRUE(OpenMenu({10, 10}));
  const int32_t counter = fmMain->UndoCounter;
  fmMain->pmSetBack->trigger();
  EXPECT_EQ(fmMain->UndoCounter, counter + 1);
  EXPECT_EQ(Forge.GetPictureWidth(), 640);
  EXPECT_EQ(Forge.GetPictureHeight(), 480);
  EXPECT_EQ(Picture()->PictureWidth(), 640);
  EXPECT_EQ(Picture()->PictureHeight(), 480);
  EXPECT_EQ(Supersampling, 1);
  EXPECT_EQ(fmFarbpalette->tbSuperSampling->value(), 1);
  EXPECT_EQ(Exponent, 2);
  EXPECT_FALSE(InvertImaginary);
  EXPECT_FALSE(Forge.GetJuliaMode());
  EXPECT_TRUE(fmFarbpalette->rbOrangeBlau->isChecked());
  EXPECT_NEAR(double(Forge.GetXMin()), -2.4, 1e-17);
  EXPECT_NEAR(double(Forge.GetXMax()), 1.6, 1e-17);
  EXPECT_NEAR(double(Forge.GetYMin()), -1.5, 1e-17);
  EXPECT_NEAR(double(Forge.GetYMax()), 1.5, 1e-17);
  EXPECT_EQ(Forge.GetIterLimit(), 501u);
}

TEST_F(ClickMenuTest, ResetAllWidensTheStartRegionOfAnOtherAspectToFourByThree) {
  // The start region is taken for the size still set (2 : 1), then fitted to 640 x 480.
  Forge.SetPictureWidth(800);
  Forge.SetPictureHeight(400);
  ASSERT_TRUE(OpenMenu({10, 10}));
  fmMain->pmSetBack->trigger();
  EXPECT_NEAR(double(Width() / Height()), 640.0 / 480.0, 1e-15);
  EXPECT_GT(Height(), 3.0L);
}

}  // namespace
