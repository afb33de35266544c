// The program's windows in a private temporary folder with scripted dialogs. The engine
// object and the palette unit's globals outlive the windows, so every test starts them
// from the program's start state; every window is freed afterwards.
#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <vector>

#include "Dialogs.h"

class ProgramFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // What the program takes for the system's temporary path while the test runs
  // (ends in "/"); the test's own folder unless a fixture moves it.
  static QString& TempBase();

  // The engine at the program's start state with the given picture size.
  static void ResetEngine(int width = 640, int height = 480);
  // The palette unit's globals as at program load.
  static void ResetPaletteGlobals();

  // Runs the program's start-up with these arguments under this user language.
  void Start(const QStringList& args = {"/NOSPLASH"}, int languageId = 1031);

  // The message boxes shown so far, and their texts.
  static std::vector<platform::ShownDialog> Messages();
  static QStringList MessageTexts();
  static bool MessageShown(const QString& text);

  QTemporaryDir tempDir_;

 private:
  static QString TempPathForTest() { return TempBase(); }
};
