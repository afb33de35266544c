// The main and palette windows in a private temporary folder, without the About box's
// start-up (no one-second wait, no first picture): what the settings file, the history
// and the examples work on.
#pragma once

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTimer>
#include <gtest/gtest.h>

#include "Dialogs.h"
#include "Farbpalette.h"
#include "Framezeichnung.h"
#include "Main.h"
#include "Maker_kl.h"
#include "Numbers.h"
#include "ProgramFixture.h"
#include "StringTable.h"
#include "SystemServices.h"

// Readable texts in failure messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QStringList& l, std::ostream* os) { *os << l.join(" | ").toStdString(); }

class SettingsFixture : public ProgramFixture {
 protected:
  static int64_t& FreeBytes() {
    static int64_t free = 0;
    return free;
  }
  static int64_t FakeFree(const QString&) { return FreeBytes(); }

  void SetUp() override {
    ProgramFixture::SetUp();
    if (HasFatalFailure()) return;
    // The private folder lies one level below the test's own folder, so that the test
    // can watch what happens beside it.
    TempBase() = tempDir_.path() + "/private/";
    ASSERT_TRUE(QDir().mkpath(TempBase()));
    FreeBytes() = int64_t(10) * 1000 * 1000 * 1000;
    platform::SetDiskFreeOverride(&SettingsFixture::FakeFree);
    keptSeparator_ = platform::DecimalSeparator;
    // The default view as the settings tests know it.
    Forge.SetXMin(-2.4L);
    Forge.SetXMax(1.6L);
    Forge.SetYMin(-1.5L);
    Forge.SetYMax(1.5L);
    Forge.SetIterLimit(501);
  }

  void TearDown() override {
    ProgramFixture::TearDown();
    platform::DecimalSeparator = keptSeparator_;
    platform::SetDiskFreeOverride(nullptr);
  }

  // Main window (with the history set-up) and palette window, then "tmp.fra" as the end
  // of start-up writes it.
  void OpenWindows() {
    new TfmMain();
    fmFarbpalette = new TfmFarbpalette();
    fmMain->WriteSettings(fmMain->TmpSettingsPath());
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
  QString Path(const QString& name) const { return tempDir_.path() + "/" + name; }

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

  char keptSeparator_ = '.';
};
