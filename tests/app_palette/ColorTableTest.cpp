// Colour tables of the presets and of hand-made palettes, checked against a plain
// computation of the blend written here, and against the worked examples.
#include <QCheckBox>
#include <QRadioButton>
#include <QSlider>
#include <cmath>

#include "Color.h"
#include "Maker_kl.h"
#include "PaletteFixture.h"

namespace {

// Straight reference: every transition from its start colour towards its end colour,
// blended between a line and a cosine curve by the softness.
std::vector<uint32_t> ReferenceTable(const std::vector<Transition>& trs, int softnessPos,
                                     bool reverse) {
  std::vector<uint32_t> seq;
  // Softness position over 100, rounded through float as the float Softness holds it; position 50
  // gives h = 0.5.
  const double h = float(softnessPos / 100.0);
  for (const Transition& tr : trs) {
    for (int k = 0; k < tr.steps; ++k) {
      // f runs from 0 up to just below 1, so a transition never emits its own end colour; with 4
      // steps f is 0, 0.25, 0.5, 0.75.
      const float f = float(double(k) / tr.steps);
      // Weight of the end colour: the cosine ease (1 - cos(pi f)) / 2 counts by h and the straight
      // line f by 1 - h. With h = 0 and f = 0.75 the weight is 0.75.
      const float w = float((1 - std::cos(double(f) * M_PI)) * h * 0.5 + (1 - h) * f);
      uint32_t c = 0;
      // Shifts 0, 8 and 16 blend the three low bytes separately; the top byte of c stays zero.
      for (int shift = 0; shift <= 16; shift += 8) {
        const double s = (tr.start >> shift) & 0xFF, e = (tr.end >> shift) & 0xFF;
        // Adding 0.5 before floor rounds each channel half up: 191.25 gives 191, and 127.5 gives
        // 128.
        c |= uint32_t(std::floor((1 - double(w)) * s + double(w) * e + 0.5)) << shift;
      }
      seq.push_back(c);
    }
  }
  // Reversing returns a copy read from the last entry to the first.
  if (reverse) return std::vector<uint32_t>(seq.rbegin(), seq.rend());
  return seq;
}

// One preset's expectations: the trace name, a member pointer to its radio button, the softness
// and fine-steps slider values, the core colour, and its transitions as start, end and steps.
struct PresetCase {
  const char* name;
  QRadioButton* TfmFarbpalette::*button;
  int softness, fineSteps;
  uint32_t core;
  std::vector<Transition> transitions;
};

// Built once as a function-local static. The sum of a preset's steps is its table size: Feuer 4 x
// 128 = 512, OrangeBlau 5 x 240 = 1200, AchtFarben 8.
const std::vector<PresetCase>& Presets() {
  // clang-format off
    static const std::vector<PresetCase> presets = {
        {"Feuer", &TfmFarbpalette::rbFeuerkreis256, 50, 5, 0x000000,
         {{0x000000, 0x0000FF, 128}, {0x0000FF, 0x00FFFF, 128}, {0x00FFFF, 0xFFFFFF, 128},
          {0xFFFFFF, 0x000000, 128}}},
        {"Regenbogen", &TfmFarbpalette::rbRegenbogen448, 50, 40, 0xFFFFFF,
         {{0xFF00FF, 0x000000, 128}, {0x000000, 0x0000FF, 128}, {0x0000FF, 0x00FFFF, 128},
          {0x00FFFF, 0x00FF00, 128}, {0x00FF00, 0xFFFF00, 128}, {0xFFFF00, 0xFF0000, 128},
          {0xFF0000, 0xFF00FF, 128}}},
        {"OrangeBlau", &TfmFarbpalette::rbOrangeBlau, 50, 8, 0x000000,
         {{0x000000, 0x0050FF, 240}, {0x0050FF, 0x00FFFF, 240}, {0x00FFFF, 0xFFFFFF, 240},
          {0xFFFFFF, 0xFF0000, 240}, {0xFF0000, 0x000000, 240}}},
        {"Bunt", &TfmFarbpalette::rbBunt, 50, 4, 0x000000,
         {{0x000000, 0xFF0000, 164}, {0xFF0000, 0xFFFF00, 164}, {0xFFFF00, 0xFFFFFF, 72},
          {0xFFFFFF, 0x0000FF, 240}, {0x0000FF, 0x000000, 160}, {0x000000, 0xFFFFFF, 400},
          {0xFFFFFF, 0x00FF00, 100}, {0x00FF00, 0x000000, 300}, {0x000000, 0x0050FF, 180},
          {0x0050FF, 0x00FFFF, 148}, {0x00FFFF, 0xFFFFFF, 72}, {0xFFFFFF, 0xFF00FF, 200},
          {0xFF00FF, 0x000000, 200}}},
        {"AchtFarben", &TfmFarbpalette::rbAchtFarben, 0, 1, 0x000000,
         {{0x0000FF, 0x00FFFF, 1}, {0x00FFFF, 0xFFFFFF, 1}, {0xFFFFFF, 0x00FF00, 1},
          {0x00FF00, 0xFFFF00, 1}, {0xFFFF00, 0xFF0000, 1}, {0xFF0000, 0xFF00FF, 1},
          {0xFF00FF, 0x000000, 1}, {0x000000, 0x0000FF, 1}}},
        {"Monochrom", &TfmFarbpalette::rbMonochrom, 70, 16, 0x000000,
         {{0x000000, 0xFFFFFF, 512}, {0xFFFFFF, 0x000000, 512}}},
        {"Saegezahn", &TfmFarbpalette::rbSaegezahn, 0, 1, 0x000000,
         {{0x000000, 0x00FF00, 15}, {0x00FF00, 0xFFFF00, 5}, {0x000000, 0x0000FF, 8},
          {0x0000FF, 0xFF00FF, 4}, {0xFF00FF, 0xFFFFFF, 8}, {0x000000, 0xFF0000, 9},
          {0xFF0000, 0xFFFFFF, 11}, {0x000000, 0x0050FF, 11}, {0x0050FF, 0x00FFFF, 9}}},
    };
  // clang-format on
  return presets;
}

}  // namespace

TEST_F(PaletteTest, StartsWithOrangeBlau) {
  EXPECT_EQ(TransitionCount, 5);
  for (int t = 0; t < 16; ++t) {
    // Sixteen columns exist, and only the first TransitionCount of them are shown.
    EXPECT_EQ(w->StepsEdits[t]->isHidden(), t >= 5) << t;
    EXPECT_EQ(w->ColorShapes[t][0]->isHidden(), t >= 5) << t;
    EXPECT_EQ(w->NumberLabels[t]->isHidden(), t >= 5) << t;
  }
  for (int t = 0; t < 5; ++t) {
    EXPECT_EQ(TransitionSteps[t], 240);
    EXPECT_EQ(w->StepsEdits[t]->text(), "240");
  }
  // Columns that never were active keep their first setup.
  EXPECT_EQ(w->StepsEdits[9]->text(), "64");
  EXPECT_EQ(w->ColorShapes[9][1]->BrushColor(), 0xFFFFFFu);
  EXPECT_EQ(ColorTotal, 1200);
  EXPECT_EQ(TableSize, 1200);
  EXPECT_EQ(w->tfStufenzahl->text(), "1200");
  EXPECT_EQ(w->tbOffset->minimum(), 0);
  // The offset track bar ranges over the whole table, 0 to 1200.
  EXPECT_EQ(w->tbOffset->maximum(), 1200);
  EXPECT_EQ(w->tbOffset->value(), 0);
  EXPECT_EQ(ColorOffset, 0);
  EXPECT_EQ(w->tbFeinstufen->value(), 8);
  EXPECT_EQ(w->bfFeinstufenWerte->text(), "8" + LoadStr(1370));
  EXPECT_EQ(w->tbWeichheit->value(), 50);
  EXPECT_EQ(w->bfUebergaenge->text(), "50");
  EXPECT_FLOAT_EQ(Softness, 0.5f);
  EXPECT_TRUE(w->rbOrangeBlau->isChecked());
  EXPECT_EQ(CheckedPresets(), 1);
  EXPECT_TRUE(SettingsGuard);
  EXPECT_EQ(Supersampling, 1);
  // Each share is the part of what the transitions before it leave open.
  const float shares[5] = {240.0f / 1200, 240.0f / 960, float(240.0L / 720), 0.5f, 1.0f};
  // Each expected share is steps over what is left: 240/1200 = 0.2, 240/960 = 0.25, 240/720 = 1/3
  // (long double rounded to float), 240/480 = 0.5, 240/240 = 1.
  for (int t = 0; t < 5; ++t) EXPECT_FLOAT_EQ(TransitionShare[t], shares[t]) << t;
  // The last share must be exactly 1, so it is checked without float tolerance.
  EXPECT_EQ(TransitionShare[4], 1.0f);
}

TEST_F(PaletteTest, EveryPresetBuildsItsTable) {
  for (const PresetCase& p : Presets()) {
    SCOPED_TRACE(p.name);
    // Start from another palette, reversed, with an offset, so the preset must reset them.
    w->rbSaegezahn->click();
    // A click on the preset that is already ticked does nothing, so Saegezahn's own case starts
    // from Monochrom instead.
    if (p.button == &TfmFarbpalette::rbSaegezahn) w->rbMonochrom->click();
    w->cbRueckwerts->setChecked(true);
    w->tfOffset->setText("7");
    // The member pointer picks this preset's button out of the window.
    QRadioButton* button = w->*p.button;
    // The button must start unticked, so the click really runs the preset.
    ASSERT_FALSE(button->isChecked());
    button->click();

    int total = 0;
    for (const Transition& tr : p.transitions) total += tr.steps;
    const int n = int(p.transitions.size());
    EXPECT_EQ(TransitionCount, n);
    EXPECT_EQ(ColorTotal, total);
    EXPECT_EQ(TableSize, total);
    EXPECT_EQ(w->tfStufenzahl->text(), QString::number(total));
    // The preset clears the reverse box, so it is compared with the forward reference.
    EXPECT_EQ(Table(), ReferenceTable(p.transitions, p.softness, false));
    for (int t = 0; t < n; ++t) {
      EXPECT_EQ(w->ColorShapes[t][0]->BrushColor(), p.transitions[t].start);
      EXPECT_EQ(w->ColorShapes[t][1]->BrushColor(), p.transitions[t].end);
      EXPECT_EQ(TransitionSteps[t], p.transitions[t].steps);
    }
    EXPECT_EQ(w->tbWeichheit->value(), p.softness);
    EXPECT_EQ(w->bfUebergaenge->text(), QString::number(p.softness));
    EXPECT_EQ(w->tbFeinstufen->value(), p.fineSteps);
    EXPECT_EQ(w->shGrundFarbe->BrushColor(), p.core);
    EXPECT_FALSE(w->cbRueckwerts->isChecked());
    EXPECT_EQ(w->tbOffset->maximum(), total);
    EXPECT_EQ(w->tbOffset->value(), 0);
    EXPECT_EQ(ColorOffset, 0);
    EXPECT_EQ(w->tfOffset->text(), "0");
    EXPECT_TRUE(button->isChecked());
    EXPECT_EQ(CheckedPresets(), 1);
    EXPECT_TRUE(SettingsGuard);
    // The shares follow the preset's steps; the last one takes the rest.
    EXPECT_EQ(TransitionShare[n - 1], 1.0f);
    // For Feuer this is 128 / 512 = 0.25.
    EXPECT_FLOAT_EQ(TransitionShare[0], float(p.transitions[0].steps) / total);
  }
}

// With one step per transition only f = 0 is used, so each entry is exactly a start colour.
TEST_F(PaletteTest, AchtFarbenIsExactlyTheEightStartColours) {
  w->rbAchtFarben->click();
  const std::vector<uint32_t> expected = {0x0000FF, 0x00FFFF, 0xFFFFFF, 0x00FF00,
                                          0xFFFF00, 0xFF0000, 0xFF00FF, 0x000000};
  EXPECT_EQ(Table(), expected);
  EXPECT_EQ(w->tbOffset->maximum(), 8);
}

TEST_F(PaletteTest, SoftnessExamples) {
  struct Case {
    int softness, steps;
    std::vector<uint32_t> table;
  };
  // With 4 steps the second entry has f = 0.25. At softness 100 the weight is (1 - cos(pi/4))/2 =
  // 0.146, and 0.146 x 255 = 37.3 gives 0x25. At softness 50 it is 0.5 x 0.146 + 0.5 x 0.25 =
  // 0.198, which gives 51 = 0x33.
  const Case cases[] = {
      {0, 2, {0x000000, 0x808080}},
      {100, 4, {0x000000, 0x252525, 0x808080, 0xDADADA}},
      {50, 4, {0x000000, 0x333333, 0x808080, 0xCCCCCC}},
      {0, 4, {0x000000, 0x404040, 0x808080, 0xBFBFBF}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.softness);
    SetTransitions({{0x000000, 0xFFFFFF, c.steps}});
    w->tbWeichheit->setValue(c.softness);
    // The table is only rebuilt by a build, so the build button is pressed after the softness
    // changes.
    w->bsErstellen->click();
    EXPECT_EQ(Table(), c.table);
  }
}

TEST_F(PaletteTest, ReverseStoresFromTheLastEntryAndThePreviewShowsIt) {
  const std::vector<uint32_t> forward = Table();
  w->cbRueckwerts->setChecked(true);
  // Ticking reverse alone unticks the preset.
  EXPECT_EQ(CheckedPresets(), 0);
  w->bsErstellen->click();
  EXPECT_EQ(Table(), std::vector<uint32_t>(forward.rbegin(), forward.rend()));

  // Each preview column shows the entry TableSize * x / width, offset ignored.
  w->tfOffset->setText("300");
  w->BuildPalette();
  const QImage img = w->PreviewImage();
  // The preview is 419 x 25 pixels, and only its top and bottom rows are checked.
  ASSERT_EQ(img.width(), 419);
  ASSERT_EQ(img.height(), 25);
  // Column x shows entry 1200 * x / 419 in integer division: x = 418 gives 501600 / 419 = 1197.
  for (int x = 0; x < img.width(); ++x)
    for (int y : {0, 24})
      ASSERT_EQ(platform::FromQRgb(img.pixel(x, y)), ColorTable[1200 * x / 419]) << x;
  // Column 0 shows entry 0, which in the reversed table is the forward table's last entry.
  EXPECT_EQ(platform::FromQRgb(img.pixel(0, 0)), forward.back());

  // A preset builds forward again and clears the box.
  w->rbOrangeBlau->click();
  // Clicking the preset clears the reverse box and builds forward again.
  EXPECT_FALSE(w->cbRueckwerts->isChecked());
  EXPECT_EQ(Table(), forward);
}

TEST_F(PaletteTest, CoreColourIsWhiteOnlyForRegenbogen) {
  w->rbRegenbogen448->click();
  // In the presets, only Regenbogen has a white core colour.
  EXPECT_EQ(w->shGrundFarbe->BrushColor(), 0xFFFFFFu);
  w->rbBunt->click();
  EXPECT_EQ(w->shGrundFarbe->BrushColor(), 0x000000u);
}

TEST_F(PaletteTest, HiddenColumnsKeepTheirColoursAndSteps) {
  w->rbMonochrom->click();
  EXPECT_EQ(TransitionCount, 2);
  for (int t = 2; t < 5; ++t) EXPECT_TRUE(w->StepsEdits[t]->isHidden());
  // Columns 2 to 4 come back with what OrangeBlau left there: 240 steps each and its colours.
  SetCount("5");
  EXPECT_EQ(w->ColorShapes[2][0]->BrushColor(), 0x00FFFFu);
  EXPECT_EQ(w->ColorShapes[4][1]->BrushColor(), 0x000000u);
  EXPECT_EQ(w->StepsEdits[3]->text(), "240");
  EXPECT_FALSE(w->StepsEdits[4]->isHidden());
  // Monochrom's 512 + 512 plus three columns of 240 gives 1744.
  EXPECT_EQ(ColorTotal, 512 + 512 + 3 * 240);
  EXPECT_EQ(TableSize, ColorTotal);
}

TEST_F(PaletteTest, PresetAgainAfterACountChangeRestoresItsShares) {
  SetCount("3");
  // A count change unticks the preset, and 3 x 240 = 720 is left with the last of the three shares
  // at 1.
  EXPECT_EQ(CheckedPresets(), 0);
  EXPECT_EQ(ColorTotal, 720);
  EXPECT_EQ(TransitionShare[2], 1.0f);
  // Every step text is already in place, so no change handler runs.
  w->rbOrangeBlau->click();
  EXPECT_EQ(TransitionCount, 5);
  // The preset brings back its five shares, 0.2 up to 1, not the three-column ones.
  EXPECT_FLOAT_EQ(TransitionShare[0], 0.2f);
  EXPECT_FLOAT_EQ(TransitionShare[2], float(1 / 3.0L));
  EXPECT_EQ(TransitionShare[4], 1.0f);
}

TEST_F(PaletteTest, ColourSquares) {
  // One transition: its end colour is also its start colour, so the table is one colour.
  SetTransitions({{0x000000, 0xFFFFFF, 6}});
  // Queues the answer the next colour dialog returns.
  platform::DialogScript::PushColor(0x123456);
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::RightButton,
                    Qt::RightButton, Qt::NoModifier);
  // A right press on the end square of the only transition.
  QCoreApplication::sendEvent(w->ColorShapes[0][1], &press);
  ASSERT_EQ(Shown().size(), 1u);
  EXPECT_EQ(Shown()[0].type, platform::ShownDialog::Color);
  // The dialog opens with the square's current colour, white.
  EXPECT_EQ(Shown()[0].color, 0xFFFFFFu);
  EXPECT_EQ(w->ColorShapes[0][0]->BrushColor(), 0x123456u);
  w->bsErstellen->click();
  // Start and end are one colour, so all six entries are 0x123456.
  EXPECT_EQ(Table(), std::vector<uint32_t>(6, 0x123456));

  // Several: the last end colour becomes the first start colour; start squares only themselves.
  w->rbOrangeBlau->click();
  platform::DialogScript::PushColor(0x0A0B0C);
  w->ColorShapeMouseDown(w->ColorShapes[4][1]);
  EXPECT_EQ(w->ColorShapes[4][1]->BrushColor(), 0x0A0B0Cu);
  // Changing the last end colour also sets the first start colour, and unticks the preset.
  EXPECT_EQ(w->ColorShapes[0][0]->BrushColor(), 0x0A0B0Cu);
  EXPECT_EQ(CheckedPresets(), 0);
  platform::DialogScript::PushColor(0x111111);
  w->ColorShapeMouseDown(w->ColorShapes[2][0]);
  // A start square changes only itself: the end of column 1 keeps 0x00FFFF.
  EXPECT_EQ(w->ColorShapes[1][1]->BrushColor(), 0x00FFFFu);

  // Cancel changes nothing; the table is only rebuilt by a build.
  const std::vector<uint32_t> before = Table();
  platform::DialogScript::PushColorCancel();
  w->ColorShapeMouseDown(w->ColorShapes[3][1]);
  // After a cancel the square keeps OrangeBlau's 0xFF0000.
  EXPECT_EQ(w->ColorShapes[3][1]->BrushColor(), 0xFF0000u);
  EXPECT_EQ(Table(), before);

  // The core colour square.
  platform::DialogScript::PushColor(0x00C0FF);
  // The same right press sent to the core colour square.
  QCoreApplication::sendEvent(w->shGrundFarbe, &press);
  EXPECT_EQ(w->shGrundFarbe->BrushColor(), 0x00C0FFu);
}

TEST_F(PaletteTest, InvertTurnsActiveColoursAround) {
  w->rbFeuerkreis256->click();
  const std::vector<uint32_t> before = Table();
  const uint32_t hidden = w->ColorShapes[4][0]->BrushColor();
  w->bsInvert->click();
  // Each channel is turned around, 255 minus its value: Feuer's 0x0000FF becomes 0xFFFF00.
  std::vector<Transition> inverted = {{0xFFFFFF, 0xFFFF00, 128},
                                      {0xFFFF00, 0xFF0000, 128},
                                      {0xFF0000, 0x000000, 128},
                                      {0x000000, 0xFFFFFF, 128}};
  for (int t = 0; t < 4; ++t) {
    EXPECT_EQ(w->ColorShapes[t][0]->BrushColor(), inverted[t].start) << t;
    EXPECT_EQ(w->ColorShapes[t][1]->BrushColor(), inverted[t].end) << t;
  }
  // The hidden column 4 is not inverted.
  EXPECT_EQ(w->ColorShapes[4][0]->BrushColor(), hidden);
  EXPECT_EQ(CheckedPresets(), 0);
  // Nothing is rebuilt until the next build.
  EXPECT_EQ(Table(), before);
  w->bsErstellen->click();
  // Feuer's softness is 50, so the rebuilt table matches the reference at 50.
  EXPECT_EQ(Table(), ReferenceTable(inverted, 50, false));
}
