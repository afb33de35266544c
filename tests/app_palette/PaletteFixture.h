// A fresh palette window per test, with scripted dialogs.
#pragma once

#include <QCoreApplication>
#include <QFocusEvent>
#include <QLineEdit>
#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <gtest/gtest.h>
#include <vector>

#include "Dialogs.h"
#include "Farbpalette.h"
#include "StringTable.h"

// One column of the palette as SetTransitions enters it: the colour at its start, the colour at
// its end, and the number of steps typed into that column's steps edit.
struct Transition {
  uint32_t start, end;
  int steps;
};

class PaletteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The dialog script is switched on before the window is built, and cleared once more after it,
    // so any dialog raised while the window is constructed is not counted in a test's Shown().
    platform::DialogScript::Enable();
    platform::DialogScript::Clear();
    w = new TfmFarbpalette();
    platform::DialogScript::Clear();
  }
  void TearDown() override {
    delete w;
    SettingsGuard = true;
    platform::DialogScript::Clear();
  }

  // Copies the first TableSize entries of ColorTable, so a test keeps a snapshot that later
  // palette changes do not alter.
  static std::vector<uint32_t> Table() {
    return std::vector<uint32_t>(ColorTable, ColorTable + TableSize);
  }

  // Types a count and presses "Anwenden".
  void SetCount(const QString& text) {
    w->tfAnzahlUeberg->setText(text);
    w->bsAnwenden->click();
  }

  // Puts a palette into the columns as a user would: count, colours, steps.
  void SetTransitions(const std::vector<Transition>& trs) {
    // The count is applied first because the loop then indexes ColorShapes and StepsEdits by
    // column from 0 to trs.size()-1, so those columns must exist.
    SetCount(QString::number(trs.size()));
    for (size_t t = 0; t < trs.size(); ++t) {
      w->ColorShapes[t][0]->SetBrushColor(trs[t].start);
      w->ColorShapes[t][1]->SetBrushColor(trs[t].end);
      w->StepsEdits[t]->setText(QString::number(trs[t].steps));
    }
  }

  // Sends a focus-out with the Tab reason straight to the widget, so that it runs its leave
  // handling as if the user had tabbed away, without any real focus change.
  static void Leave(QWidget* edit) {
    QFocusEvent ev(QEvent::FocusOut, Qt::TabFocusReason);
    QCoreApplication::sendEvent(edit, &ev);
  }

  static std::vector<platform::ShownDialog> Shown() { return platform::DialogScript::Shown(); }

  // Counts how many of the seven preset radio buttons are checked.
  int CheckedPresets() const {
    int n = 0;
    for (auto* r : {w->rbOrangeBlau, w->rbRegenbogen448, w->rbFeuerkreis256, w->rbAchtFarben,
                    w->rbMonochrom, w->rbBunt, w->rbSaegezahn})
      n += r->isChecked() ? 1 : 0;
    return n;
  }

  TfmFarbpalette* w = nullptr;
};
