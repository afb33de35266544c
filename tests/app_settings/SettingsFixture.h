// The main and palette windows in a private temporary folder, without the About box's
// start-up (no one-second wait, no first picture): what the settings file, the history
// and the examples work on.
#pragma once

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include "Dialogs.h"
#include "Farbpalette.h"
#include "Framezeichnung.h"
#include "Main.h"
#include "Maker_kl.h"
#include "Numbers.h"
#include "StringTable.h"
#include "SystemServices.h"

// Readable texts in failure messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QStringList& l, std::ostream* os) { *os << l.join(" | ").toStdString(); }

class SettingsFixture : public ::testing::Test {
 protected:
  static QString& Base() {
    static QString base;
    return base;
  }
  static QString BaseTempPath() { return Base(); }
  static int64_t& FreeBytes() {
    static int64_t free = 0;
    return free;
  }
  static int64_t FakeFree(const QString&) { return FreeBytes(); }

  void SetUp() override {
    ASSERT_TRUE(root_.isValid());
    // The private folder lies one level below the test's own folder, so that the test
    // can watch what happens beside it.
    Base() = root_.path() + "/private/";
    ASSERT_TRUE(QDir().mkpath(Base()));
    platform::SetTempPathOverride(&SettingsFixture::BaseTempPath);
    FreeBytes() = int64_t(10) * 1000 * 1000 * 1000;
    platform::SetDiskFreeOverride(&SettingsFixture::FakeFree);
    platform::DialogScript::Enable();
    platform::DialogScript::Clear();
    keptSeparator_ = platform::DecimalSeparator;
    ResetEngine();
  }

  void TearDown() override {
    CloseWindows();
    platform::DecimalSeparator = keptSeparator_;
    platform::SetTempPathOverride(nullptr);
    platform::SetDiskFreeOverride(nullptr);
    platform::DialogScript::Clear();
  }

  // The engine object outlives the windows: every test starts from the program's start state.
  static void ResetEngine() {
    Forge.SetPictureWidth(640);
    Forge.SetPictureHeight(480);
    Forge.SetXMin(-2.4L);
    Forge.SetXMax(1.6L);
    Forge.SetYMin(-1.5L);
    Forge.SetYMax(1.5L);
    Forge.SetJuliaRe(0);
    Forge.SetJuliaIm(0);
    Forge.SetIterLimit(501);
    Forge.SetJuliaMode(false);
    Exponent = 2;
    InvertImaginary = false;
    Computing = false;
    Forge.ReleaseValues();
    Forge.ValueCount = 0;
  }

  // Main window (with the history set-up) and palette window, then "tmp.fra" as the end
  // of start-up writes it.
  void OpenWindows() {
    new TfmMain();
    fmFarbpalette = new TfmFarbpalette();
    fmMain->WriteSettings(fmMain->TmpSettingsPath());
  }
  void CloseWindows() {
    delete fmFarbpalette;
    fmFarbpalette = nullptr;
    delete fmMain;
  }

  static QStringList MessageTexts() {
    QStringList out;
    for (const auto& d : platform::DialogScript::Shown())
      if (d.type == platform::ShownDialog::Message) out << d.message.text;
    return out;
  }

  static QByteArray ReadAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return QByteArray("<missing>");
    return f.readAll();
  }
  static void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
  }
  // Values one per line with CR LF after each, as the writer produces them.
  static QByteArray Lines(const QList<QByteArray>& values) {
    QByteArray out;
    for (const QByteArray& v : values) out += v + "\r\n";
    return out;
  }
  QString Path(const QString& name) const { return root_.path() + "/" + name; }

  // Computes a small picture so that picture and value buffer hold something.
  static void ComputeSmall(int width, int height, int depth) {
    Forge.SetPictureWidth(width);
    Forge.SetPictureHeight(height);
    Forge.SetIterLimit(depth + 1);
    fmMain->frZeichnung1->imgZeichnung->SetSize(width, height);
    Forge.ComputePicture();
  }
  static QImage Picture() { return fmMain->frZeichnung1->imgZeichnung->Image().copy(); }
  static std::vector<uint32_t> ValueCells() {
    return std::vector<uint32_t>(Forge.Values, Forge.Values + Forge.ValueCount);
  }

  QTemporaryDir root_;
  char keptSeparator_ = '.';
};
