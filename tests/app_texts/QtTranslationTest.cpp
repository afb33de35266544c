// Qt's own texts (key names in the menus, its dialogs' buttons and labels) follow the
// program's language: at start from the user's language and with the language commands.
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QPushButton>

#include "Application.h"
#include "Main.h"
#include "ProgramFixture.h"

namespace {

class QtTranslationTest : public ProgramFixture {};

struct Expected {
  const char* qtLanguage;
  const char* undoKey;       // how the menu shows Ctrl+Z
  const char* cancelButton;  // a standard dialog button
  const char* lookIn;        // a file dialog label
};
const Expected kGerman{"de", "Strg+Z", "Abbrechen", "Suchen in:"};
const Expected kEnglish{"en", "Ctrl+Z", "Cancel", "Look in:"};

void ExpectQtTexts(const Expected& e, const char* when) {
  SCOPED_TRACE(when);
  EXPECT_EQ(platform::Application::QtLanguage(), e.qtLanguage);
  EXPECT_EQ(fmMain->bBack->shortcut().toString(QKeySequence::NativeText), e.undoKey);
  QDialogButtonBox box(QDialogButtonBox::Cancel);
  EXPECT_EQ(box.button(QDialogButtonBox::Cancel)->text(), e.cancelButton);
  EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Look in:"), e.lookIn);
}

TEST_F(QtTranslationTest, FollowTheStartLanguageAndTheLanguageCommands) {
  const struct {
    int languageId;
    const Expected& atStart;
    const Expected& other;
  } cases[] = {{1031, kGerman, kEnglish}, {1033, kEnglish, kGerman}};
  for (const auto& c : cases) {
    Start({"/NOSPLASH"}, c.languageId);
    ExpectQtTexts(c.atStart, "start");
    QAction* switchOver = &c.atStart == &kGerman ? fmMain->sEnglisch : fmMain->sDeutsch;
    QAction* switchBack = &c.atStart == &kGerman ? fmMain->sDeutsch : fmMain->sEnglisch;
    switchOver->trigger();
    ExpectQtTexts(c.other, "switched");
    switchBack->trigger();
    switchBack->trigger();  // the active language again
    ExpectQtTexts(c.atStart, "switched back");
    FreeWindows();
  }
}

}  // namespace
