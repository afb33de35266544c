// Undo and redo bring every picture back with the settings that drew it, also after the
// commands that record their step before they change the settings.
#include <QFile>
#include <QImage>
#include <QRadioButton>
#include <QStatusBar>
#include <functional>
#include <string>
#include <vector>

#include "DialogsFixture.h"

namespace {

struct State {
  std::string settings;  // everything a settings file holds
  QImage picture;
};

class UndoStatesTest : public DialogsFixture {
 protected:
  QString Path(const char* name) const { return tempDir_.path() + "/" + name; }
  static QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
  }
  State Now() const {
    fmMain->WriteSettings(Path("now.fra"));
    return {ReadAll(Path("now.fra")).toStdString(), Picture()->Image().copy()};
  }
  // The state in force with another region and the Julia set of 0.25 + 0.5i, as a file.
  QString OtherSettingsFile() const {
    QList<QByteArray> lines = QByteArray::fromStdString(Now().settings).split('\n');
    lines[2] = "-0.5\r";  // x min
    lines[3] = "0.1\r";   // x max
    lines[6] = "0.25\r";  // Julia constant
    lines[7] = "0.5\r";
    lines[11] = "1\r";  // Julia mode
    QFile f(Path("other.fra"));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(lines.join('\n'));
    return Path("other.fra");
  }
  struct Case {
    const char* name;
    std::function<void()> before;  // leaves a consistent state to start from
    std::function<void()> command;
  };
  // The commands that record their step before they change the settings.
  std::vector<Case> Commands() {
    const auto none = [] {};
    const auto mandelbrot = [] {
      Recompute([] {
        Forge.SetJuliaMode(false);
        Forge.ResetView();
      });
    };
    return {
        {"zoom out 100 %", none, [] { fmMain->pm100->trigger(); }},
        {"centre", none,
         [] {
           DragStart = {480, 120};
           fmMain->pmCenter->trigger();
         }},
        {"Julia picture of the point", mandelbrot,
         [] {
           DragStart = {480, 120};
           fmMain->pmJulia->trigger();
         }},
        {"Julia start picture",
         [] {
           Recompute([] {
             Forge.SetJuliaMode(false);
             Forge.SetJuliaRe(0.3L);
             Forge.SetJuliaIm(0.5L);
           });
         },
         [] { fmMain->pmStartJulia->trigger(); }},
        {"Mandelbrot start picture",
         [] {
           Recompute([] {
             Forge.SetJuliaMode(true);
             Forge.SetXMin(-1);
           });
         },
         [] { fmMain->pmStartMandel->trigger(); }},
        {"reset of all values",
         [] {
           Recompute([] {
             Exponent = 3;
             Forge.SetPictureWidth(400);
             Forge.SetPictureHeight(300);
           });
         },
         [] { fmMain->pmSetBack->trigger(); }},
        {"settings file loaded", mandelbrot,
         [this] {
           platform::DialogScript::PushFile(OtherSettingsFile());
           fmMain->LoadSettings->trigger();
         }},
        {"settings file dropped", mandelbrot,
         [this] { fmMain->WMDropFiles({OtherSettingsFile()}); }},
        {"formula", none,
         [] {
           fmMain->Formel->trigger();
           fmFormel->rbUniversal->setChecked(true);
           fmFormel->tfHochzahl->setText("3");
           fmFormel->bsOK->click();
         }},
        {"picture size, region fitted", none,
         [] {
           fmMain->Gre1->trigger();
           fmAnzeige->rbFrei->setChecked(true);
           fmAnzeige->tfBreite->setText("700");
           fmAnzeige->tfHoehe->setText("300");
           fmAnzeige->bsOK->click();
         }},
    };
  }
  // The recompute command after new settings: a consistent step, as the new-region
  // dialog records it.
  static void Recompute(const std::function<void()>& change) {
    change();
    fmMain->dZeichnenClick();
  }
  // A drag on the picture, then OK (what Return presses) in the new-region dialog.
  static void ZoomWithTheMouse() {
    AllowClick();
    Drag({100, 60}, {220, 150});
    ASSERT_TRUE(fmCalcSettings->isVisible());
    fmCalcSettings->bsOK->click();
  }
};

void ExpectState(const State& now, const State& expected, const char* when) {
  SCOPED_TRACE(when);
  EXPECT_EQ(now.settings, expected.settings);
  EXPECT_TRUE(now.picture == expected.picture);
}

TEST_F(UndoStatesTest, EveryRestoredPictureComesWithItsOwnSettings) {
  for (const Case& c : Commands()) {
    SCOPED_TRACE(c.name);
    c.before();
    const State s0 = Now();
    c.command();
    const State s1 = Now();
    ASSERT_NE(s1.settings, s0.settings);
    EXPECT_EQ(ReadAll(fmMain->TmpSettingsPath()).toStdString(), s1.settings);
    ZoomWithTheMouse();
    const State s2 = Now();
    ASSERT_NE(s2.picture, s1.picture);

    fmMain->bBack->trigger();
    ExpectState(Now(), s1, "first undo");
    fmMain->bBack->trigger();
    ExpectState(Now(), s0, "second undo");
    fmMain->bForward->trigger();
    ExpectState(Now(), s1, "first redo");
    fmMain->bForward->trigger();
    ExpectState(Now(), s2, "second redo");
  }
  EXPECT_TRUE(MessageTexts().isEmpty()) << MessageTexts().join(" | ").toStdString();
}

// A step recorded while the command's picture is being computed (a pump lets the user
// zoom on) files the settings of that picture too.
TEST_F(UndoStatesTest, TheHistoryHoldsTheNewSettingsBeforeTheirPictureIsComputed) {
  for (const Case& c : Commands()) {
    SCOPED_TRACE(c.name);
    c.before();
    std::vector<std::pair<std::string, std::string>> atStart;  // history, settings in force
    const QMetaObject::Connection watch = QObject::connect(
        fmMain->sbStatus, &QStatusBar::messageChanged, [&](const QString& message) {
          if (message == fmMain->Text(1930))
            atStart.emplace_back(ReadAll(fmMain->TmpSettingsPath()).toStdString(), Now().settings);
        });
    c.command();
    QObject::disconnect(watch);
    ASSERT_FALSE(atStart.empty()) << "the command computes a picture";
    for (const auto& [history, inForce] : atStart) EXPECT_EQ(history, inForce);
  }
}

}  // namespace
