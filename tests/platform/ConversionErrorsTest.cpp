// The wording of a failed text-to-number conversion is the platform's and follows the
// UI's language, which the application object switches with the program's language.
#include "Application.h"
#include "Numbers.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

template <class F>
std::string MessageOf(F convert) {
  try {
    convert();
  } catch (const ConvertError& e) {
    return e.what();
  }
  return "(no error)";
}

TEST(ConversionErrors, SpeakTheUiLanguage) {
  const struct {
    const char* language;
    const char* text;
    bool integer;
    const char* message;
  } cases[] = {
      {"de", "", true, "'' ist kein gültiger Integerwert"},
      {"de", "1a", true, "'1a' ist kein gültiger Integerwert"},
      {"de", "x", false, "'x' ist kein gültiger Gleitkommawert"},
      {"en", "", true, "'' is not a valid integer value"},
      {"en", "1a", true, "'1a' is not a valid integer value"},
      {"en", "x", false, "'x' is not a valid floating point value"},
      {"de", "-", false, "'-' ist kein gültiger Gleitkommawert"},
  };
  for (const auto& c : cases) {
    Application::SetQtLanguage(c.language);
    const QString text = QString::fromUtf8(c.text);
    const std::string shown =
        c.integer ? MessageOf([&] { StrToInt(text); }) : MessageOf([&] { StrToFloat(text); });
    EXPECT_EQ(shown, c.message) << c.language << " '" << c.text << "'";
  }
  // What the application's handler shows reads the UTF-8 wording back unchanged.
  Application::SetQtLanguage("de");
  EXPECT_EQ(QString::fromLocal8Bit(MessageOf([] { StrToInt(QString()); }).c_str()).toStdString(),
            QString::fromUtf8("'' ist kein gültiger Integerwert").toStdString());
  Application::SetQtLanguage("en");
}

}  // namespace
