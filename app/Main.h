// Main window of quirlomatix: menus, tool buttons, picture area and the engine host.
#pragma once

#include <QWidget>
#include <QString>

class TfmMain : public QWidget
{
    Q_OBJECT
public:
    explicit TfmMain(QWidget* parent = nullptr);
    ~TfmMain() override;

    // ---- settings files, history and examples (MainSettings.cpp, MainHistory.cpp, MainExamples.cpp) ----
    // ---- end of settings files, history and examples ----
};

extern TfmMain* fmMain;
