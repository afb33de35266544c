// Runs the program's start-up in a private temporary folder with a chosen user language,
// records which windows were shown in which order, and frees every window afterwards.
#pragma once

#include <QApplication>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>

#include "Application.h"
#include "Dialogs.h"
#include "Farbpalette.h"
#include "Hilfe.h"
#include "Info.h"
#include "Main.h"
#include "Maker_kl.h"
#include "StringTable.h"
#include "SystemServices.h"

class ShowRecorder : public QObject
{
public:
    QStringList shown;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show) {
            auto* w = qobject_cast<QWidget*>(watched);
            if (w && w->isWindow() && !event->spontaneous())
                shown << QString::fromLatin1(w->metaObject()->className());
        }
        return false;
    }
};

class MainFixture : public ::testing::Test
{
protected:
    static QString& TempBase()
    {
        static QString base;
        return base;
    }
    static QString TempPathForTest() { return TempBase(); }

    void SetUp() override
    {
        ASSERT_TRUE(tempDir_.isValid());
        TempBase() = tempDir_.path() + "/";
        platform::SetTempPathOverride(&MainFixture::TempPathForTest);
        platform::DialogScript::Enable();
        platform::DialogScript::Clear();
        // The engine object outlives the windows: give every test the program's start state.
        Forge.SetPictureWidth(640);
        Forge.SetPictureHeight(480);
        Forge.SetJuliaMode(false);
        Exponent = 2;
        InvertImaginary = false;
        Forge.ResetView();
        Forge.ReleaseValues();
        Forge.ValueCount = 0;
        // The palette unit's globals as at program load (the window is created once per program).
        ColorTotal = 0;
        TransitionCount = 0;
        for (int t = 0; t < 16; ++t) {
            TransitionSteps[t] = 0;
            TransitionShare[t] = 0;
        }
        ShareRest = 0;
        Softness = 0;
        SettingsGuard = false;
        savedPriority_ = PriorityChanger;
        savedBrowser_ = BrowserOpener;
        qApp->installEventFilter(&recorder_);
    }

    void TearDown() override
    {
        qApp->removeEventFilter(&recorder_);
        FreeWindows();
        PriorityChanger = savedPriority_;
        BrowserOpener = savedBrowser_;
        platform::SetLanguageIdOverride(0);
        platform::SetTempPathOverride(nullptr);
        platform::DialogScript::Clear();
    }

    void Start(const QStringList& args = {"/NOSPLASH"}, int languageId = 1031)
    {
        platform::SetLanguageIdOverride(languageId);
        StartUp("quirlomatix " + args.join(' '), args);
        ASSERT_NE(fmMain, nullptr);
    }

    static std::vector<platform::ShownDialog> Messages()
    {
        std::vector<platform::ShownDialog> out;
        for (const auto& d : platform::DialogScript::Shown())
            if (d.type == platform::ShownDialog::Message)
                out.push_back(d);
        return out;
    }
    static bool MessageShown(const QString& text)
    {
        for (const auto& d : Messages())
            if (d.message.text == text)
                return true;
        return false;
    }
    // Value of a cell of the last picture.
    static uint32_t Cell(int column, int row) { return Forge.Values[row * Forge.PictureWidth + column]; }

    QTemporaryDir tempDir_;
    ShowRecorder recorder_;
    bool (*savedPriority_)(bool) = nullptr;
    bool (*savedBrowser_)(const QString&) = nullptr;
};
