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
    // Connects the menu items, the button and the timer whose handlers live in these files;
    // the constructor calls it once the components exist.
    void ConnectSettingsAndHistory();
    // History set-up of the constructor: TempName, UndoCounter, MakeTempPath, InitUndo,
    // RemoveOldTempDirs and the disk check while the history is on.
    void InitHistory();

    // Settings file (*.fra).
    void WriteSettings(const QString& fileName);
    void ReadSettings(const QString& fileName, bool recompute);
    void SaveSettingsClick();
    void LoadSettingsClick();

    // Undo/redo history.
    QString TempName;
    QString TempDir;
    bool UndoEnabled = true;
    qint32 UndoCounter = 16000;
    void MakeTempPath();
    void InitUndo();
    void RemoveOldTempDirs();
    bool CheckDiskSpace();
    void SaveUndoStep(bool withPicture, bool withData);
    void UndoStep();
    void RedoStep();
    void SavePictureFile(const QString& fileName);
    void LoadPictureFile(const QString& fileName);
    void DeleteForwardFiles();
    void UpdateBackButton();
    void UpdateForwardButton();
    void bBackClick();
    void bForwardClick();
    void brOnClick();
    void brOffClick();
    void zgAllowClickTimer();
    QString TmpSettingsPath() const;  // TempDir + "/tmp.fra"

    // Example settings.
    void bsp1Click();
    void bsp2Click();
    void bsp3Click();
    void bsp4Click();
    void bsp5Click();
    void bsp6Click();
    void bsp7Click();
    void bsp8Click();
    void bsp9Click();
    void bsp10Click();
    void bspV1Click();
    void bspV2Click();
    // ---- end of settings files, history and examples ----
};

extern TfmMain* fmMain;
