// The seven preset palettes of the palette window.
#include "Farbpalette.h"

#include <QCheckBox>
#include <QRadioButton>
#include <QSlider>

// Defines the seven preset palettes as constant tables and loads any of them into the palette
// window through one routine. Each click handler passes its static Preset to ApplyPreset.
// ApplyPreset writes the transition count, colours, total and softness while SettingsGuard is
// false, then sets the guard so the step edits' handlers see the per-transition counts, recomputes
// the shares and rebuilds the palette last. In every preset the step counts add up to the total: 4
// × 128 = 512, 7 × 128 = 896, 5 × 240 = 1200, the thirteen unequal transitions 2400, 8 × 1 = 8, 2
// × 512 = 1024 and 15 + 5 + 8 + 4 + 8 + 9 + 11 + 11 + 9 = 80.
struct TfmFarbpalette::Preset {
  struct Transition {
    uint32_t start, end;
    int steps;
  };
  int count;
  int total;
  int softness;
  int fineSteps;
  uint32_t core;
  Transition transitions[16];
};

// The order of steps matters. The count is applied before any column is touched, because only the
// first count columns receive colours and steps. The guard stays false until the step texts, so
// guarded handlers do nothing while the total, softness and reversal controls pass through mixed
// states.
void TfmFarbpalette::ApplyPreset(const Preset& p, QRadioButton* own) {
  SettingsGuard = false;
  tfAnzahlUeberg->setText(QString::number(p.count));
  TransitionCount = p.count;
  // Runs the apply handler for the count just written to tfAnzahlUeberg, before the columns'
  // colours are set below.
  bsAnwendenClick(this);
  for (int t = 0; t < p.count; ++t) {
    ColorShapes[t][0]->SetBrushColor(p.transitions[t].start);
    ColorShapes[t][1]->SetBrushColor(p.transitions[t].end);
  }
  tfStufenzahl->setText(QString::number(p.total));
  ColorTotal = p.total;
  // The table size holds the total as a 16-bit value; the largest preset total, 2400, is well
  // inside that range.
  TableSize = int16_t(p.total);
  tbWeichheit->setValue(p.softness);
  // Runs the softness handler once the slider holds this preset's value, so Softness is derived
  // from it.
  tbWeichheitChange();
  // Every preset starts unreversed.
  cbRueckwerts->setChecked(false);
  SettingsGuard = true;
  // With the guard true again, each step text that changes runs its column's change handler;
  // columns at or beyond count keep their old texts.
  for (int t = 0; t < p.count; ++t) StepsEdits[t]->setText(QString::number(p.transitions[t].steps));
  // When every step text was already in place no change handler ran; the shares must
  // still be this preset's (they may belong to another count).
  ComputeShares();
  own->setChecked(true);
  // The offset slider spans the whole table, 0 ... total (512 for rbFeuerkreis256), and restarts
  // at 0.
  tbOffset->setMaximum(p.total);
  tbOffset->setValue(0);
  tbFeinstufen->setValue(p.fineSteps);
  shGrundFarbe->SetBrushColor(p.core);
  // Built last, once colours, steps, shares, fine steps and core colour are all in place.
  BuildPalette();
}

void TfmFarbpalette::rbFeuerkreis256Click() {
  // clang-format off
    static const Preset p{4, 512, 50, 5, 0x000000,
                          {{0x000000, 0x0000FF, 128},
                           {0x0000FF, 0x00FFFF, 128},
                           {0x00FFFF, 0xFFFFFF, 128},
                           {0xFFFFFF, 0x000000, 128}}};
  // clang-format on
  ApplyPreset(p, rbFeuerkreis256);
}

void TfmFarbpalette::rbRegenbogen448Click() {
  // clang-format off
    static const Preset p{7, 896, 50, 40, 0xFFFFFF,
                          {{0xFF00FF, 0x000000, 128},
                           {0x000000, 0x0000FF, 128},
                           {0x0000FF, 0x00FFFF, 128},
                           {0x00FFFF, 0x00FF00, 128},
                           {0x00FF00, 0xFFFF00, 128},
                           {0xFFFF00, 0xFF0000, 128},
                           {0xFF0000, 0xFF00FF, 128}}};
  // clang-format on
  ApplyPreset(p, rbRegenbogen448);
}

void TfmFarbpalette::rbOrangeBlauClick() {
  // clang-format off
    static const Preset p{5, 1200, 50, 8, 0x000000,
                          {{0x000000, 0x0050FF, 240},
                           {0x0050FF, 0x00FFFF, 240},
                           {0x00FFFF, 0xFFFFFF, 240},
                           {0xFFFFFF, 0xFF0000, 240},
                           {0xFF0000, 0x000000, 240}}};
  // clang-format on
  ApplyPreset(p, rbOrangeBlau);
}

// Thirteen transitions of unequal length whose steps sum to exactly the total of 2400.
void TfmFarbpalette::rbBuntClick() {
  // clang-format off
    static const Preset p{13, 2400, 50, 4, 0x000000,
                          {{0x000000, 0xFF0000, 164},
                           {0xFF0000, 0xFFFF00, 164},
                           {0xFFFF00, 0xFFFFFF, 72},
                           {0xFFFFFF, 0x0000FF, 240},
                           {0x0000FF, 0x000000, 160},
                           {0x000000, 0xFFFFFF, 400},
                           {0xFFFFFF, 0x00FF00, 100},
                           {0x00FF00, 0x000000, 300},
                           {0x000000, 0x0050FF, 180},
                           {0x0050FF, 0x00FFFF, 148},
                           {0x00FFFF, 0xFFFFFF, 72},
                           {0xFFFFFF, 0xFF00FF, 200},
                           {0xFF00FF, 0x000000, 200}}};
  // clang-format on
  ApplyPreset(p, rbBunt);
}

void TfmFarbpalette::rbAchtFarbenClick() {
  // One step per transition and no softness: the table is exactly the start colours.
  // clang-format off
    static const Preset p{8, 8, 0, 1, 0x000000,
                          {{0x0000FF, 0x00FFFF, 1},
                           {0x00FFFF, 0xFFFFFF, 1},
                           {0xFFFFFF, 0x00FF00, 1},
                           {0x00FF00, 0xFFFF00, 1},
                           {0xFFFF00, 0xFF0000, 1},
                           {0xFF0000, 0xFF00FF, 1},
                           {0xFF00FF, 0x000000, 1},
                           {0x000000, 0x0000FF, 1}}};
  // clang-format on
  ApplyPreset(p, rbAchtFarben);
}

// Two halves of 512 steps each make up the total of 1024.
void TfmFarbpalette::rbMonochromClick() {
  // clang-format off
    static const Preset p{2, 1024, 70, 16, 0x000000,
                          {{0x000000, 0xFFFFFF, 512},
                           {0xFFFFFF, 0x000000, 512}}};
  // clang-format on
  ApplyPreset(p, rbMonochrom);
}

void TfmFarbpalette::rbSaegezahnClick() {
  // The chain starts again at black three times, so the colours rise in teeth.
  // clang-format off
    static const Preset p{9, 80, 0, 1, 0x000000,
                          {{0x000000, 0x00FF00, 15},
                           {0x00FF00, 0xFFFF00, 5},
                           {0x000000, 0x0000FF, 8},
                           {0x0000FF, 0xFF00FF, 4},
                           {0xFF00FF, 0xFFFFFF, 8},
                           {0x000000, 0xFF0000, 9},
                           {0xFF0000, 0xFFFFFF, 11},
                           {0x000000, 0x0050FF, 11},
                           {0x0050FF, 0x00FFFF, 9}}};
  // clang-format on
  ApplyPreset(p, rbSaegezahn);
}
