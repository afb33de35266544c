// Return in a field of each dialog presses its OK, Esc cancels it; the main menu's Esc
// (cancel the computation), which reaches secondary windows, does not see either key.
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

#include <functional>

#include "DialogsFixture.h"

namespace {

class DialogKeysTest : public DialogsFixture {
 protected:
  // The dialog active with the focus in `field`, as a user leaves it after typing.
  static void Focus(QWidget* dialog, QLineEdit* field) {
    dialog->raise();
    dialog->activateWindow();
    for (int i = 0; i < 200 && QGuiApplication::focusWindow() != dialog->windowHandle(); ++i)
      QTest::qWait(5);
    ASSERT_EQ(QGuiApplication::focusWindow(), dialog->windowHandle());
    field->setFocus();
  }
  // Replaces the field's text the way a user does: select all, type.
  static void Retype(QLineEdit* field, const char* text) {
    field->selectAll();
    QTest::keyClicks(field, QString::fromLatin1(text));
  }
  // Through the window system's path, shortcut map included.
  static void Press(QWidget* dialog, Qt::Key key) { QTest::keyClick(dialog->windowHandle(), key); }

  struct Dialog {
    const char* name;
    std::function<QWidget*()> open;  // opens it the user's way and gives it back
    std::function<QLineEdit*()> field;
    const char* typed;
    std::function<QPushButton*()> cancel;  // none: Esc closes it
    std::function<bool()> typedInForce;    // OK handed the typed value on
    std::function<void()> prepare;         // the state the field is editable in
  };

  std::vector<Dialog> Dialogs() {
    auto openNewRegion = [] {
      AllowClick();
      Drag({160, 120}, {320, 240});
      return static_cast<QWidget*>(fmCalcSettings);
    };
    // clang-format off
        return {
            {"Neuer Bereich, depth", openNewRegion, [] { return fmCalcSettings->tfTiefe; }, "4321",
             [] { return fmCalcSettings->bsAbort; }, [] { return Forge.GetIterLimit() == 4322u; }, [] {}},
            {"Neuer Bereich, Julia Y", openNewRegion, [] { return fmCalcSettings->tfJuliaY; }, "-0.25",
             [] { return fmCalcSettings->bsAbort; }, [] { return Forge.GetJuliaIm() == -0.25L; }, [] {}},
            {"Bereich, depth", [] { fmMain->bBereich->trigger(); return static_cast<QWidget*>(fmBereich); },
             [] { return fmBereich->tfTiefe; }, "777", [] { return fmBereich->bsAbort; },
             [] { return Forge.GetIterLimit() == 778u; }, [] {}},
            {"Bereich, right", [] { fmMain->bBereich->trigger(); return static_cast<QWidget*>(fmBereich); },
             [] { return fmBereich->tfRight; }, "2.5", [] { return fmBereich->bsAbort; },
             [] { return Forge.GetXMax() == 2.5L; }, [] {}},
            {"Formel, exponent", [] { fmMain->Formel->trigger(); return static_cast<QWidget*>(fmFormel); },
             [] { return fmFormel->tfHochzahl; }, "5", nullptr, [] { return Exponent == 5; },
             [] { Exponent = 3; }},
            {"Anzeige, free width", [] { fmMain->Gre1->trigger(); return static_cast<QWidget*>(fmAnzeige); },
             [] { return fmAnzeige->tfBreite; }, "320", [] { return fmAnzeige->bsAbbrechen; },
             [] { return Forge.GetPictureWidth() == 320; },
             [] {
                 Forge.SetPictureWidth(300);
                 Forge.SetPictureHeight(200);
                 fmMain->frZeichnung1->imgZeichnung->SetSize(300, 200);
             }},
        };
    // clang-format on
  }
};

TEST_F(DialogKeysTest, ReturnInAFieldPressesOk) {
  for (const Dialog& d : Dialogs()) {
    SCOPED_TRACE(d.name);
    d.prepare();
    QWidget* dialog = d.open();
    ASSERT_TRUE(dialog->isVisible());
    auto* ok = dialog->findChild<QPushButton*>("bsOK");
    ASSERT_NE(ok, nullptr);
    EXPECT_TRUE(ok->isDefault()) << "OK shows as the default button";
    Focus(dialog, d.field());
    Retype(d.field(), d.typed);
    ASSERT_FALSE(d.typedInForce());
    QSignalSpy okClicked(ok, &QPushButton::clicked);
    Press(dialog, Qt::Key_Return);
    EXPECT_EQ(okClicked.count(), 1);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_TRUE(d.typedInForce());
    EXPECT_TRUE(fmMain->isEnabled());
    EXPECT_TRUE(MessageTexts().isEmpty()) << MessageTexts().join("; ").toStdString();
    platform::DialogScript::Clear();
  }
}

TEST_F(DialogKeysTest, EscCancelsAndLeavesTheComputationToTheMainWindow) {
  // The main menu's Esc is live, as while a picture is computed.
  QSignalSpy cancelComputation(fmMain->dBerechnungCancel, &QAction::triggered);
  for (const Dialog& d : Dialogs()) {
    SCOPED_TRACE(d.name);
    d.prepare();
    fmMain->dBerechnungCancel->setEnabled(true);
    const QImage before = Picture()->Image().copy();
    const uint32_t limit = Forge.GetIterLimit();
    const int32_t exponent = Exponent;
    const int width = Forge.GetPictureWidth();
    QWidget* dialog = d.open();
    ASSERT_TRUE(dialog->isVisible());
    Focus(dialog, d.field());
    Retype(d.field(), d.typed);
    std::unique_ptr<QSignalSpy> cancelClicked;
    if (d.cancel) cancelClicked = std::make_unique<QSignalSpy>(d.cancel(), &QPushButton::clicked);
    Press(dialog, Qt::Key_Escape);
    EXPECT_FALSE(dialog->isVisible());
    if (cancelClicked) {
      EXPECT_EQ(cancelClicked->count(), 1);
    }
    EXPECT_FALSE(d.typedInForce());
    EXPECT_EQ(Forge.GetIterLimit(), limit);
    EXPECT_EQ(Exponent, exponent);
    EXPECT_EQ(Forge.GetPictureWidth(), width);
    EXPECT_TRUE(fmMain->isEnabled());
    EXPECT_TRUE(Picture()->Image() == before) << "the new region's rectangle is erased";
    EXPECT_EQ(cancelComputation.count(), 0);
  }
}

}  // namespace
