// The main window's file dialogs: filter pairs become Qt filters, the chosen name is kept.
#include <gtest/gtest.h>

#include "Dialogs.h"
#include "Main.h"

namespace {

// Pairs are separated by '|', and the Qt filters are joined with ";;". A description without its
// patterns gets them appended in parentheses, with ';' turned into spaces. A description that
// already shows them stays as it is. Input with no pattern part gives an empty filter.
TEST(FileDialog, FilterPairsBecomeQtFilters) {
  struct Case {
    const char* pairs;
    const char* expected;
  };
  // clang-format off
    const Case cases[] = {
        {"Fraktal Einstellungen (*.fra)|*.fra", "Fraktal Einstellungen (*.fra)"},
        {"Bitmaps (*.bmp)|*.bmp|JPEG-Grafikdatei (*.jpg)|*.jpg", "Bitmaps (*.bmp);;JPEG-Grafikdatei (*.jpg)"},
        {"Bilder|*.bmp;*.jpg", "Bilder (*.bmp *.jpg)"},
        {"", ""},
        {"ohne Muster", ""},
    };
  // clang-format on
  for (const Case& c : cases)
    EXPECT_EQ(QtFilterText(QString::fromUtf8(c.pairs)), QString::fromUtf8(c.expected)) << c.pairs;
}

TEST(FileDialog, ExecuteKeepsTheChosenNameAndPassesTheLayout) {
  platform::DialogScript::Enable();
  platform::DialogScript::Clear();
  // The arguments are checked against the recorded request below: save, default extension, initial
  // file name, filter pairs, title and overwrite prompt.
  TFileDialog dia{true, "fra", "*.fra", "Fraktal Einstellungen (*.fra)|*.fra", "Speichern", true};
  platform::DialogScript::PushFile("/tmp/x.fra");
  EXPECT_TRUE(dia.Execute());
  EXPECT_EQ(dia.FileName, "/tmp/x.fra");
  // An empty scripted name makes Execute return false, and FileName keeps the previous choice.
  platform::DialogScript::PushFile(QString());  // Cancel
  EXPECT_FALSE(dia.Execute());
  EXPECT_EQ(dia.FileName, "/tmp/x.fra");

  const auto& shown = platform::DialogScript::Shown();
  ASSERT_EQ(shown.size(), 2u);
  const platform::FileRequest& r = shown[0].file;
  EXPECT_TRUE(r.save);
  EXPECT_EQ(r.defaultExt, "fra");
  EXPECT_EQ(r.fileName, "*.fra");
  EXPECT_EQ(r.filter, "Fraktal Einstellungen (*.fra)");
  EXPECT_EQ(r.title, "Speichern");
  EXPECT_TRUE(r.overwritePrompt);
  // The second dialog starts from the name chosen the first time, not from the constructor's
  // "*.fra".
  EXPECT_EQ(shown[1].file.fileName, "/tmp/x.fra");
  platform::DialogScript::Clear();
}

}  // namespace
