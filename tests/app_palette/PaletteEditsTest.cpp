// The edits of the palette window: count, steps, total, offset; which changes untick
// the preset; and what the settings guard keeps quiet.
#include <QCheckBox>
#include <QRadioButton>
#include <QSlider>
#include <cmath>
#include <functional>

#include "Maker_kl.h"
#include "PaletteFixture.h"

TEST_F(PaletteTest, CountOutsideOneToSixteenIsRefused) {
  struct Case {
    const char* text;
    int message;
  };
  const Case cases[] = {{"17", 1250}, {"0", 1250}, {"", 1260}, {"1a", 1260}, {" 3", 1260}};
  const std::vector<uint32_t> table = Table();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    platform::DialogScript::Clear();
    SetCount(c.text);
    ASSERT_EQ(Shown().size(), 1u);
    EXPECT_EQ(Shown()[0].message.text, LoadStr(c.message));
    EXPECT_EQ(Shown()[0].message.buttons,
              std::vector<platform::DlgButton>{platform::DlgButton::Ok});
    EXPECT_EQ(TransitionCount, 5);
    EXPECT_FALSE(w->StepsEdits[4]->isHidden());
    EXPECT_TRUE(w->StepsEdits[5]->isHidden());
    EXPECT_TRUE(w->rbOrangeBlau->isChecked());
    EXPECT_EQ(Table(), table);
  }
  EXPECT_EQ(LoadStr(1250), QString::fromUtf8("Ungültige Anzahl! Bereich von 1 - 16"));
}

TEST_F(PaletteTest, CountChangeShowsColumnsAndBuilds) {
  SetCount("7");
  EXPECT_TRUE(Shown().empty());
  EXPECT_EQ(TransitionCount, 7);
  EXPECT_FALSE(w->StepsEdits[6]->isHidden());
  EXPECT_TRUE(w->StepsEdits[7]->isHidden());
  EXPECT_EQ(ColorTotal, 5 * 240 + 2 * 64);
  EXPECT_EQ(TableSize, ColorTotal);
  EXPECT_EQ(w->tfStufenzahl->text(), QString::number(ColorTotal));
  EXPECT_EQ(w->tbOffset->maximum(), ColorTotal);
  EXPECT_EQ(CheckedPresets(), 0);
  // The shown columns brought back their first colours: black to white in 64 steps.
  EXPECT_EQ(ColorTable[1200], 0x000000u);
  EXPECT_EQ(ColorTable[1200 + 64], 0x000000u);
  EXPECT_FLOAT_EQ(TransitionShare[6], 1.0f);
}

TEST_F(PaletteTest, TypedSteps) {
  struct Case {
    const char* typed;
    const char* shown;
    int steps;
  };
  // Non-digits bring the stored number back; 0 becomes 1; above 999 becomes 999.
  const Case cases[] = {{"6a", "240", 240}, {"0", "1", 1}, {"1000", "999", 999}, {"37", "37", 37}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    w->rbBunt->click();
    w->rbOrangeBlau->click();
    w->StepsEdits[1]->setText(c.typed);
    EXPECT_EQ(w->StepsEdits[1]->text(), c.shown);
    EXPECT_EQ(TransitionSteps[1], c.steps);
    EXPECT_EQ(ColorTotal, 4 * 240 + c.steps);
    EXPECT_EQ(w->tfStufenzahl->text(), QString::number(ColorTotal));
    EXPECT_EQ(CheckedPresets(), c.steps == 240 ? 1 : 0);
    EXPECT_FLOAT_EQ(TransitionShare[1], float(c.steps / (long double)(4 * 240 + c.steps - 240)));
    EXPECT_EQ(TransitionShare[4], 1.0f);
    // The table waits for the next build.
    EXPECT_EQ(TableSize, 1200);
  }

  // An empty edit changes nothing and gets its number back when it is left.
  w->rbBunt->click();
  w->rbOrangeBlau->click();
  w->StepsEdits[2]->setText("");
  EXPECT_EQ(TransitionSteps[2], 240);
  EXPECT_EQ(ColorTotal, 1200);
  EXPECT_TRUE(w->rbOrangeBlau->isChecked());
  Leave(w->StepsEdits[2]);
  EXPECT_EQ(w->StepsEdits[2]->text(), "240");
}

TEST_F(PaletteTest, TypedTotalIsSpreadWhenTheFieldIsLeft) {
  struct Case {
    QRadioButton* TfmFarbpalette::*preset;
    const char* typed;
    std::vector<int> steps;
    int total;
    const char* totalText;
  };
  const Case cases[] = {
      {&TfmFarbpalette::rbOrangeBlau, "3", {1, 1, 1, 1, 1}, 5, "5"},
      {&TfmFarbpalette::rbMonochrom, "5000", {2500, 2500}, 5000, "5000"},
      {&TfmFarbpalette::rbOrangeBlau, "", {1, 1, 1, 1, 1}, 5, "5"},
      {&TfmFarbpalette::rbOrangeBlau, "600", {120, 120, 120, 120, 120}, 600, "600"},
      {&TfmFarbpalette::rbMonochrom, "40000", {15000, 15000}, 30000, "30000"},
      {&TfmFarbpalette::rbFeuerkreis256, "1x", {1, 1, 1, 1}, 4, "4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    w->rbBunt->click();
    (w->*c.preset)->click();
    w->tfStufenzahl->setText(c.typed);
    EXPECT_EQ(CheckedPresets(), 0);
    Leave(w->tfStufenzahl);
    for (size_t t = 0; t < c.steps.size(); ++t) {
      EXPECT_EQ(TransitionSteps[t], c.steps[t]) << t;
      EXPECT_EQ(w->StepsEdits[t]->text(), QString::number(c.steps[t])) << t;
    }
    EXPECT_EQ(ColorTotal, c.total);
    EXPECT_EQ(w->tfStufenzahl->text(), c.totalText);
    // The table in use keeps its size until the next build.
    EXPECT_EQ(w->tbOffset->maximum(), TableSize);
    w->bsErstellen->click();
    EXPECT_EQ(TableSize, c.total);
  }
}

TEST_F(PaletteTest, ApplyingTheCountAgainCutsLargeStepsTo999) {
  w->rbMonochrom->click();
  w->tfStufenzahl->setText("5000");
  Leave(w->tfStufenzahl);
  ASSERT_EQ(w->StepsEdits[0]->text(), "2500");
  SetCount("2");
  EXPECT_EQ(w->StepsEdits[0]->text(), "999");
  EXPECT_EQ(w->StepsEdits[1]->text(), "999");
  EXPECT_EQ(ColorTotal, 1998);
  EXPECT_EQ(TableSize, 1998);
}

TEST_F(PaletteTest, Offset) {
  w->tfOffset->setText("99999");
  EXPECT_EQ(ColorOffset, 99999);
  EXPECT_EQ(w->tbOffset->value(), 1200);
  EXPECT_EQ(ColorShift, 99998);
  EXPECT_EQ(w->tfOffset->text(), "99999");

  w->tbOffset->setValue(300);
  EXPECT_EQ(ColorOffset, 300);
  EXPECT_EQ(ColorShift, 299);
  EXPECT_EQ(w->tfOffset->text(), "300");

  // An emptied field keeps the offset; the preset stays ticked.
  w->tfOffset->setText("");
  EXPECT_EQ(ColorOffset, 300);
  EXPECT_TRUE(w->rbOrangeBlau->isChecked());

  // A smaller table pulls the track bar, and the offset with it.
  w->tbOffset->setValue(1100);
  w->rbAchtFarben->click();
  EXPECT_EQ(ColorOffset, 0);
  w->tbOffset->setValue(6);
  SetCount("4");
  EXPECT_EQ(TableSize, 4);
  EXPECT_EQ(w->tbOffset->value(), 4);
  EXPECT_EQ(ColorOffset, 4);
  EXPECT_EQ(ColorShift, 3);
}

TEST_F(PaletteTest, WhichChangesUntickThePreset) {
  struct Case {
    const char* what;
    std::function<void(TfmFarbpalette*)> change;
    bool unticks;
  };
  // clang-format off
    const Case cases[] = {
        {"softness", [](TfmFarbpalette* w) { w->tbWeichheit->setValue(20); }, false},
        {"offset", [](TfmFarbpalette* w) { w->tfOffset->setText("12"); }, false},
        {"fine steps", [](TfmFarbpalette* w) { w->tbFeinstufen->setValue(3); }, false},
        {"supersampling", [](TfmFarbpalette* w) { w->tbSuperSampling->setValue(2); }, false},
        {"core colour", [](TfmFarbpalette* w) {
             platform::DialogScript::PushColor(0x0000FF);
             emit w->shGrundFarbe->mouseDown(Qt::LeftButton, 1, 1);
         }, false},
        {"build", [](TfmFarbpalette* w) { w->bsErstellen->click(); }, false},
        {"steps", [](TfmFarbpalette* w) { w->StepsEdits[0]->setText("12"); }, true},
        {"total", [](TfmFarbpalette* w) { w->tfStufenzahl->setText("100"); }, true},
        {"count", [](TfmFarbpalette* w) {
             w->tfAnzahlUeberg->setText("5");
             w->bsAnwenden->click();
         }, true},
        {"reverse", [](TfmFarbpalette* w) { w->cbRueckwerts->setChecked(true); }, true},
        {"invert", [](TfmFarbpalette* w) { w->bsInvert->click(); }, true},
    };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    w->rbBunt->click();
    w->rbOrangeBlau->click();
    w->cbRueckwerts->setChecked(false);
    w->rbOrangeBlau->click();
    ASSERT_TRUE(w->rbOrangeBlau->isChecked());
    c.change(w);
    EXPECT_EQ(w->rbOrangeBlau->isChecked(), !c.unticks);
    EXPECT_EQ(CheckedPresets(), c.unticks ? 0 : 1);
  }
}

TEST_F(PaletteTest, ClickingAPresetRunsItOnlyWhenItBecomesTicked) {
  w->tbWeichheit->setValue(20);
  w->rbOrangeBlau->click();  // still ticked: nothing happens
  EXPECT_EQ(w->tbWeichheit->value(), 20);
  w->StepsEdits[0]->setText("10");
  ASSERT_FALSE(w->rbOrangeBlau->isChecked());
  w->rbOrangeBlau->click();
  EXPECT_EQ(w->tbWeichheit->value(), 50);
  EXPECT_EQ(w->StepsEdits[0]->text(), "240");
  EXPECT_EQ(ColorTotal, 1200);
  EXPECT_TRUE(w->rbOrangeBlau->isChecked());
}

TEST_F(PaletteTest, GuardClearKeepsTheGuardedHandlersQuiet) {
  const std::vector<uint32_t> table = Table();
  SettingsGuard = false;
  w->StepsEdits[0]->setText("7");
  w->tfStufenzahl->setText("77");
  w->tfOffset->setText("5");
  w->tbOffset->setValue(9);
  w->cbRueckwerts->setChecked(true);
  w->RescaleTransitionSteps();
  EXPECT_EQ(TransitionSteps[0], 240);
  EXPECT_EQ(ColorTotal, 1200);
  EXPECT_EQ(ColorOffset, 0);
  EXPECT_TRUE(w->rbOrangeBlau->isChecked());
  EXPECT_EQ(w->StepsEdits[1]->text(), "240");

  // With the guard clear, applying the count only checks it and shows the columns.
  w->tfAnzahlUeberg->setText("3");
  w->bsAnwendenClick(w);
  EXPECT_EQ(TransitionCount, 3);
  EXPECT_TRUE(w->StepsEdits[3]->isHidden());
  EXPECT_EQ(ColorTotal, 1200);
  EXPECT_EQ(Table(), table);
  EXPECT_TRUE(w->rbOrangeBlau->isChecked());
  // A wrong count is still refused.
  w->tfAnzahlUeberg->setText("20");
  w->bsAnwendenClick(w);
  EXPECT_EQ(TransitionCount, 3);
  ASSERT_EQ(Shown().size(), 1u);
  EXPECT_FALSE(SettingsGuard);
  SettingsGuard = true;

  // The settings-reader protocol: set the guard again, spread the total by the shares, build.
  w->RescaleTransitionSteps();
  EXPECT_EQ(TransitionSteps[0], 1200 / 5);
  EXPECT_TRUE(SettingsGuard);
}

TEST_F(PaletteTest, ValueLabels) {
  w->tbFeinstufen->setValue(1);
  EXPECT_EQ(w->bfFeinstufenWerte->text(), LoadStr(1360));
  w->tbFeinstufen->setValue(12);
  EXPECT_EQ(w->bfFeinstufenWerte->text(), "12" + LoadStr(1370));

  Computing = true;
  w->tbSuperSampling->setValue(3);
  EXPECT_FALSE(Computing);
  EXPECT_EQ(Supersampling, 3);
  EXPECT_EQ(w->bfSamplingAusgabe->text(), "3 x 3" + LoadStr(1280));
  w->tbSuperSampling->setValue(1);
  EXPECT_EQ(Supersampling, 1);
  EXPECT_EQ(w->bfSamplingAusgabe->text(), LoadStr(1270));

  w->tbWeichheit->setValue(33);
  EXPECT_EQ(w->bfUebergaenge->text(), "33");
  EXPECT_FLOAT_EQ(Softness, 0.33f);
}

TEST_F(PaletteTest, ABuildWithAStepsTextThatIsNoNumberKeepsTheOldTable) {
  const uint32_t* table = ColorTable;
  SettingsGuard = false;
  w->StepsEdits[3]->setText("x");
  SettingsGuard = true;
  w->BuildPalette();
  ASSERT_EQ(Shown().size(), 1u);
  EXPECT_EQ(Shown()[0].message.kind, platform::DlgKind::Error);
  EXPECT_EQ(ColorTable, table);
  EXPECT_EQ(TableSize, 1200);
}

TEST_F(PaletteTest, StepsBeyondTheTotalNeverWriteOutsideTheTable) {
  // A total typed but not yet spread: the build must stay inside its table.
  w->tfStufenzahl->setText("10");
  w->BuildPalette();
  EXPECT_EQ(TableSize, 10);
  const std::vector<uint32_t> t = Table();
  ASSERT_EQ(t.size(), 10u);
  EXPECT_EQ(t[0], 0x000000u);
  w->cbRueckwerts->setChecked(true);
  w->BuildPalette();
  EXPECT_EQ(Table()[9], 0x000000u);
}

TEST_F(PaletteTest, TotalsOutsideWhatATableHoldsStayUsable) {
  // Only code (a settings file) can put such totals in place: the table keeps at least
  // one entry and at most what its 16-bit size counts.
  struct Case {
    int total, size;
  };
  // clang-format off
    for (const Case& c : {Case{0, 1}, Case{40000, 32767}}) {
        SCOPED_TRACE(c.total);
        SettingsGuard = false;
        w->tfStufenzahl->setText(QString::number(c.total));
        ColorTotal = c.total;
        SettingsGuard = true;
        w->BuildPalette();
        EXPECT_EQ(TableSize, c.size);
        EXPECT_EQ(ColorTable[0], 0x000000u);
    }
  // clang-format on
}

TEST_F(PaletteTest, EmptyTotalKeepsTheSharesUsable) {
  // Without a total the shares cannot be computed; a steps edit changed meanwhile
  // must not turn them into nonsense that the next spread would use.
  w->tfStufenzahl->setText("");
  ASSERT_EQ(ColorTotal, 0);
  w->StepsEdits[0]->setText("x");
  for (int t = 0; t < 5; ++t) EXPECT_TRUE(std::isfinite(TransitionShare[t])) << t;
  EXPECT_FLOAT_EQ(TransitionShare[0], 0.2f);
  Leave(w->tfStufenzahl);
  EXPECT_EQ(ColorTotal, 5);
  for (int t = 0; t < 5; ++t) EXPECT_EQ(TransitionSteps[t], 1) << t;
}

namespace {
struct Spread {
  std::vector<int> steps;
  int total;
  std::vector<float> shares;
};
// Spreads total over the shares (as a settings file leaves them) and reads the result.
Spread SpreadOver(TfmFarbpalette* w, int total, const std::vector<float>& shares) {
  SettingsGuard = false;
  w->tfAnzahlUeberg->setText(QString::number(shares.size()));
  w->bsAnwendenClick();
  for (size_t t = 0; t < shares.size(); ++t) TransitionShare[t] = shares[t];
  ColorTotal = total;
  w->tfStufenzahl->setText(QString::number(total));
  SettingsGuard = true;
  w->RescaleTransitionSteps();
  Spread s{{}, ColorTotal, {}};
  for (int t = 0; t < TransitionCount; ++t) {
    s.steps.push_back(TransitionSteps[t]);
    s.shares.push_back(TransitionShare[t]);
  }
  return s;
}
}  // namespace

// Whatever the shares (a settings file may bring any float), the spread gives every
// transition a step at least, stays within the table's 16-bit size, and leaves total and
// shares such that spreading them again gives the very same steps: what is written then
// reads back unchanged.
TEST_F(PaletteTest, SpreadingAnySharesStaysInTheTableAndIsStable) {
  struct Case {
    int total;
    std::vector<float> shares;
    std::vector<int> steps;  // empty: not checked one by one
  };
  // clang-format off
    const Case cases[] = {
        {30000, {1.5f, 1}, {32766, 1}},
        {10, {1, 1, 1}, {10, 1, 1}},
        {0, {0.5f, 1}, {1, 1}},
        {30000, {-1e38f, 1}, {1, 29999}},            // far below the int range before converting
        {30000, {3.4e38f, 1e38f, 1}, {32765, 1, 1}},
        {32767, {1, 1}, {32766, 1}},
        {600, {0.2f, 0.25f, 0.333333343f, 0.5f, 1}, {120, 120, 120, 120, 120}},
        {100, {0.5f, 0.5f}, {50, 25}},               // shares short of the total: no growth
        {3, std::vector<float>(16, 0.5f), {}},
    };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.total);
    const Spread first = SpreadOver(w, c.total, c.shares);
    if (!c.steps.empty()) {
      EXPECT_EQ(first.steps, c.steps);
    }
    int sum = 0;
    for (int s : first.steps) {
      EXPECT_GE(s, 1);
      sum += s;
    }
    EXPECT_LE(sum, 32767);
    EXPECT_EQ(first.total, std::max(c.total, sum));
    EXPECT_EQ(w->tfStufenzahl->text(), QString::number(first.total));
    if (first.total == c.total) {
      EXPECT_EQ(first.shares, c.shares);  // nothing grew: the shares stay as given
    }
    const Spread again = SpreadOver(w, first.total, first.shares);
    EXPECT_EQ(again.steps, first.steps);
    EXPECT_EQ(again.total, first.total);
    EXPECT_EQ(again.shares, first.shares);
  }

  // The same over many drawn totals and shares, the program's own kind (0 ... 1) and wilder ones.
  uint32_t seed = 7;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  for (int n = 0; n < 3000; ++n) {
    const int count = 1 + int(next() % 16);
    const int total = int(next() % 32768);
    std::vector<float> shares;
    for (int t = 0; t < count; ++t) {
      const uint32_t kind = next() % 4;
      shares.push_back(kind == 0   ? 1.0f
                       : kind == 1 ? float(next() % 1000001) / 1e6f
                       : kind == 2 ? float(next() % 3000) / 1000.0f
                                   : float(int(next() % 2001) - 1000) * 1e35f);
    }
    const Spread first = SpreadOver(w, total, shares);
    const Spread again = SpreadOver(w, first.total, first.shares);
    ASSERT_LE(first.total, 32767) << n;
    ASSERT_EQ(again.steps, first.steps) << n << ": total " << total;
    ASSERT_EQ(again.total, first.total) << n;
    ASSERT_EQ(again.shares, first.shares) << n;
  }
}
