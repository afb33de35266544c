// The input routines every dialog's edits use.
#include <QKeyEvent>
#include <QLineEdit>

#include "Numbers.h"
#include "PaletteFixture.h"

TEST(InputRoutines, IsAllDigits) {
  struct Case {
    const char* text;
    bool digits;
  };
  const Case cases[] = {{"", true},    {"12", true},  {"0099", true}, {"1a", false},
                        {" 1", false}, {"1 ", false}, {"-1", false},  {"1.5", false}};
  for (const Case& c : cases)
    EXPECT_EQ(TfmFarbpalette::IsAllDigits(QString::fromUtf8(c.text)), c.digits) << c.text;
  // Digits of other scripts are no digits here.
  EXPECT_FALSE(TfmFarbpalette::IsAllDigits(QString::fromUtf8("١٢")));
}

namespace {

void Type(QLineEdit& edit, const QString& keys) {
  for (QChar ch : keys) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
    QCoreApplication::sendEvent(&edit, &press);
  }
}

}  // namespace

TEST(InputRoutines, DigitsOnlyEditsRefuseOtherCharacters) {
  QLineEdit edit;
  TfmFarbpalette::SetDigitsOnly(&edit);
  Type(edit, "1a2 -3.");
  EXPECT_EQ(edit.text(), "123");
  // An empty text is still allowed, and code may set any text.
  edit.clear();
  EXPECT_EQ(edit.text(), "");
  edit.setText("x");
  EXPECT_EQ(edit.text(), "x");

  // An edit of the palette keeps its typing limit with the digits-only style.
  QLineEdit limited;
  limited.setValidator(new EditFilter(2, false, &limited));
  TfmFarbpalette::SetDigitsOnly(&limited);
  Type(limited, "1x234");
  EXPECT_EQ(limited.text(), "12");

  // The labelled edit's overload styles the edit itself.
  QWidget parent;
  platform::LabeledEdit labelled(&parent);
  TfmFarbpalette::SetDigitsOnly(&labelled);
  Type(labelled, "4b5");
  EXPECT_EQ(labelled.text(), "45");
}

TEST(InputRoutines, RealKeyPress) {
  const char kept = platform::DecimalSeparator;
  platform::DecimalSeparator = ',';
  struct Case {
    const char* text;
    int caret;
    char key;
    QChar result;
  };
  const QChar none;
  // clang-format off
    const Case cases[] = {
        {"", 0, '.', QChar(',')},   {"12", 2, ',', QChar(',')}, {"1,2", 3, '.', none},
        {"1,2", 3, ',', none},      {"", 0, '-', QChar('-')},   {"12", 0, '-', QChar('-')},
        {"12", 1, '-', none},       {"-12", 0, '-', none},      {"5", 1, '7', QChar('7')},
        {"5", 1, '\b', QChar(8)},   {"5", 1, 'a', none},        {"5", 1, '+', none},
        {"5", 1, ' ', none},        {"5", 1, '\r', none},
    };
  // clang-format on
  for (const Case& c : cases) {
    QLineEdit edit(QString::fromUtf8(c.text));
    edit.setCursorPosition(c.caret);
    QChar key = QChar::fromLatin1(c.key);
    TfmFarbpalette::RealKeyPress(&edit, key);
    EXPECT_EQ(key, c.result) << c.text << " " << c.key;
  }
  // The whole text counts, not the selection: a selected sign still blocks a new one.
  QLineEdit selected("-5");
  selected.selectAll();
  QChar key('-');
  TfmFarbpalette::RealKeyPress(&selected, key);
  EXPECT_EQ(key, QChar());
  platform::DecimalSeparator = kept;
}

TEST_F(PaletteTest, PaletteEditsLimitWhatCanBeTyped) {
  // The count takes two digits, the total five, a steps edit three.
  w->tfAnzahlUeberg->clear();
  Type(*w->tfAnzahlUeberg, "1a23");
  EXPECT_EQ(w->tfAnzahlUeberg->text(), "12");
  w->StepsEdits[0]->clear();
  Type(*w->StepsEdits[0], "1234");
  EXPECT_EQ(w->StepsEdits[0]->text(), "123");
  EXPECT_EQ(TransitionSteps[0], 123);
  // A redistributed count may be longer than one can type.
  w->rbMonochrom->click();
  w->tfStufenzahl->setText("5000");
  Leave(w->tfStufenzahl);
  EXPECT_EQ(w->StepsEdits[0]->text(), "2500");
}
