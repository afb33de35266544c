// The four windows exist from start-up on, open from their commands, and take their
// texts from the language switch.
#include <QPushButton>
#include <functional>

#include "DialogsFixture.h"

namespace {

using WindowsTest = DialogsFixture;

// Three cases open their dialog by both paths; fmCalcSettings has no case here and is only checked
// to exist and to stay hidden.
TEST_F(WindowsTest, CommandsAndToolButtonsOpenTheDialogs) {
  struct Case {
    QAction* item;
    QPushButton* button;
    QWidget* dialog;
    // Whether the main window must be disabled while the dialog is up. Only the range dialog sets
    // it, and after each close the main window must be enabled again in every case.
    bool disablesMain;
  };
  const Case cases[] = {{fmMain->Formel, fmMain->bbFormel, fmFormel, false},
                        {fmMain->bBereich, fmMain->bbBereich, fmBereich, true},
                        {fmMain->Gre1, fmMain->bbAnzeige, fmAnzeige, false}};
  for (const Case& c : cases) {
    ASSERT_NE(c.dialog, nullptr);
    // Round 0 triggers the menu action and round 1 clicks the tool button. The ASSERT at the top
    // of each round also proves that the previous close hid the dialog.
    for (int viaButton = 0; viaButton < 2; ++viaButton) {
      ASSERT_FALSE(c.dialog->isVisible());
      if (viaButton)
        c.button->click();
      else
        c.item->trigger();
      // The object name in the failure output tells which of the three dialogs did not appear.
      EXPECT_TRUE(c.dialog->isVisible()) << c.dialog->objectName().toStdString();
      EXPECT_EQ(fmMain->isEnabled(), !c.disablesMain);
      c.dialog->close();
      EXPECT_TRUE(fmMain->isEnabled());
    }
  }
  EXPECT_NE(fmCalcSettings, nullptr);
  EXPECT_FALSE(fmCalcSettings->isVisible());
}

// Each text must equal the string-table entry at its id plus the language offset; for example, the
// Anzeige window title in English must read LoadStr(2410 + 5000) = LoadStr(7410).
TEST_F(WindowsTest, LanguageSwitchSetsCaptionsAndHints) {
  struct Case {
    std::function<QString()> text;
    int id;
  };
  const Case cases[] = {
      {[] { return fmAnzeige->windowTitle(); }, 2410},
      {[] { return fmAnzeige->gbAnzeige->toolTip(); }, 2420},
      {[] { return fmAnzeige->rbFrei->text(); }, 2440},
      {[] { return fmAnzeige->bsAbbrechen->text(); }, 2450},
      {[] { return fmBereich->windowTitle(); }, 2510},
      {[] { return fmBereich->gbBildbereich->toolTip(); }, 2540},
      {[] { return fmBereich->bfBottom->text(); }, 2590},
      {[] { return fmBereich->gbJuliaKonstante->title(); }, 2610},
      {[] { return fmBereich->bsAbort->toolTip(); }, 2640},
      {[] { return fmCalcSettings->windowTitle(); }, 2710},
      {[] { return fmCalcSettings->tfTiefe->toolTip(); }, 2740},
      {[] { return fmCalcSettings->gbBildbereich->toolTip(); }, 2780},
      {[] { return fmCalcSettings->bfLeft->text(); }, 2800},
      {[] { return fmCalcSettings->gbJuliaKonstante->toolTip(); }, 2840},
      {[] { return fmFormel->windowTitle(); }, 3510},
      {[] { return fmFormel->imgFormel->toolTip(); }, 3530},
      {[] { return fmFormel->bfHochzahl->text(); }, 3550},
      {[] { return fmFormel->cbImaginaer->text(); }, 3600},
      {[] { return fmFormel->rbStandard->text(); }, 3620},
      {[] { return fmFormel->bsOK->toolTip(); }, 3630},
  };
  // English (offset 5000) is switched on first and German (0) second, so each language is reached
  // by switching away from the other rather than from the start state.
  for (int offset : {5000, 0}) {
    if (offset)
      fmMain->sEnglischClick();
    else
      fmMain->sDeutschClick();
    for (const Case& c : cases) {
      // A non-empty lookup is checked first so that two empty strings cannot pass the comparison
      // below.
      EXPECT_FALSE(LoadStr(c.id + offset).isEmpty()) << c.id;
      EXPECT_EQ(c.text(), LoadStr(c.id + offset)) << c.id + offset;
    }
  }
}

}  // namespace
