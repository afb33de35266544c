/*
 * Gives each test a private temporary folder as the program's temporary path, scripted dialogs and
 * the engine and palette globals at their start state, and TearDown frees the windows and drops
 * the overrides. Start runs the program's start-up, and the message helpers read back the dialogs
 * the script recorded.
 */
#include "ProgramFixture.h"

#include "Farbpalette.h"
#include "Main.h"
#include "Maker_kl.h"
#include "SystemServices.h"

void ProgramFixture::SetUp() {
  ASSERT_TRUE(tempDir_.isValid());
  // Kept in a static because the override takes a plain function with no fixture object.
  TempBase() = tempDir_.path() + "/";
  platform::SetTempPathOverride(&ProgramFixture::TempPathForTest);
  platform::DialogScript::Enable();
  // Cleared so that Shown holds only this test's dialogs.
  platform::DialogScript::Clear();
  ResetEngine();
  ResetPaletteGlobals();
}

void ProgramFixture::TearDown() {
  FreeWindows();
  platform::SetLanguageIdOverride(0);
  platform::SetTempPathOverride(nullptr);
  platform::DialogScript::Clear();
}

QString& ProgramFixture::TempBase() {
  static QString base;
  return base;
}

void ProgramFixture::ResetEngine(int width, int height) {
  Forge.SetPictureWidth(width);
  Forge.SetPictureHeight(height);
  Forge.SetJuliaMode(false);
  Forge.SetJuliaRe(0);
  Forge.SetJuliaIm(0);
  Exponent = 2;
  InvertImaginary = false;
  Computing = false;
  // The view depends on the size, the exponent and the Julia mode set above.
  Forge.ResetView();
  Forge.ReleaseValues();
  Forge.ValueCount = 0;
}

void ProgramFixture::ResetPaletteGlobals() {
  ColorTotal = 0;
  TransitionCount = 0;
  for (int t = 0; t < 16; ++t) {
    TransitionSteps[t] = 0;
    TransitionShare[t] = 0;
  }
  ShareRest = 0;
  Softness = 0;
  SettingsGuard = false;
}

void ProgramFixture::Start(const QStringList& args, int languageId) {
  platform::SetLanguageIdOverride(languageId);
  // With the default arguments the command line is "quirlomatix /NOSPLASH".
  StartUp("quirlomatix " + args.join(' '), args);
  ASSERT_NE(fmMain, nullptr);
}

std::vector<platform::ShownDialog> ProgramFixture::Messages() {
  std::vector<platform::ShownDialog> out;
  for (const auto& d : platform::DialogScript::Shown())
    if (d.type == platform::ShownDialog::Message) out.push_back(d);
  return out;
}

QStringList ProgramFixture::MessageTexts() {
  QStringList out;
  for (const auto& d : Messages()) out << d.message.text;
  return out;
}

// Matches a whole message text exactly, not a part of one.
bool ProgramFixture::MessageShown(const QString& text) { return MessageTexts().contains(text); }
