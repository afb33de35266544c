// Main window of quirlomatix: menus, tool buttons, picture area and the engine host.
#pragma once

#include <QAction>
#include <QActionGroup>
#include <QMainWindow>
#include <QPoint>
#include <QSize>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QString>
#include <QTimer>
#include <memory>

#include "Dialogs.h"

class TfrZeichnung;
class ForgeHost;

// Command-line text: the one settings-file argument in double quotes, as a shell passes
// a path; empty without a file argument.
extern QString CmdLineText;

// A file dialog of a window: its layout values, which the language switch replaces.
// Filter holds "|"-separated pairs of description and pattern.
struct TFileDialog {
  bool Save = false;
  QString DefaultExt;
  QString FileName;
  QString Filter;
  QString Title;
  bool OverwritePrompt = false;

  platform::FileRequest Request() const;
  // Shows the dialog; on OK FileName takes the chosen name.
  bool Execute(QWidget* parent = nullptr);
};

// "desc|pattern|desc|pattern" as a Qt name filter ("desc (pattern);;...").
QString QtFilterText(const QString& pairs);

class TfmMain : public QMainWindow {
  Q_OBJECT
 public:
  explicit TfmMain(QWidget* parent = nullptr);
  ~TfmMain() override;

  // Main menu.
  QMenuBar* mmMenuleiste = nullptr;
  QMenu* rDatei = nullptr;
  QAction* SaveSettings = nullptr;
  QAction* LoadSettings = nullptr;
  QMenu* dBspLaden = nullptr;
  QAction* bsp1 = nullptr;
  QAction* bsp2 = nullptr;
  QAction* bsp3 = nullptr;
  QAction* bsp4 = nullptr;
  QAction* bsp5 = nullptr;
  QAction* bsp6 = nullptr;
  QAction* bsp7 = nullptr;
  QAction* bsp8 = nullptr;
  QAction* bsp9 = nullptr;
  QAction* bsp10 = nullptr;
  QAction* bspV1 = nullptr;
  QAction* bspV2 = nullptr;
  QAction* SavePicture = nullptr;
  QAction* dBeenden = nullptr;
  QMenu* rBearbeiten = nullptr;
  QAction* dZeichnen = nullptr;
  QAction* bBack = nullptr;
  QAction* bForward = nullptr;
  QMenu* bBackEnabled = nullptr;
  QAction* brOn = nullptr;
  QAction* brOff = nullptr;
  QAction* SaveVideo = nullptr;
  QAction* AviFromFrames = nullptr;
  QAction* aFarbe = nullptr;
  QAction* Gre1 = nullptr;
  QAction* Formel = nullptr;
  QAction* bBereich = nullptr;
  QAction* bSchaerfen = nullptr;
  QMenu* bPrio = nullptr;
  QAction* prioNormal = nullptr;
  QAction* prioGeringer = nullptr;
  QAction* bCopyClipboard = nullptr;
  QAction* dBerechnungCancel = nullptr;
  QMenu* rSprache = nullptr;
  QAction* sDeutsch = nullptr;
  QAction* sEnglisch = nullptr;
  QMenu* rHilfe = nullptr;
  QAction* hHelp = nullptr;
  QAction* hInfo = nullptr;

  // Click menu of the picture (opened by the mouse handling of the picture).
  QMenu* pmRechtsKlick = nullptr;
  QMenu* pmZoomOut = nullptr;
  QAction* pm5 = nullptr;
  QAction* pm10 = nullptr;
  QAction* pm20 = nullptr;
  QAction* pm50 = nullptr;
  QAction* pm100 = nullptr;
  QAction* pm200 = nullptr;
  QAction* pm500 = nullptr;
  QAction* pmCenter = nullptr;
  QAction* pmJulia = nullptr;
  QAction* pmStartJulia = nullptr;
  QAction* pmStartMandel = nullptr;
  QAction* pmSetBack = nullptr;
  QAction* pAbbbrechen = nullptr;

  // Status bar with one simple text; the tool buttons are docked into it.
  QStatusBar* sbStatus = nullptr;
  TfrZeichnung* frZeichnung1 = nullptr;
  QPushButton* bbFarbpalette = nullptr;
  QPushButton* bbAnzeige = nullptr;
  QPushButton* bbFormel = nullptr;
  QPushButton* bbBereich = nullptr;
  QPushButton* bbVideo = nullptr;
  QPushButton* bbBack = nullptr;
  QPushButton* bbNeuBerechnen = nullptr;
  QPushButton* bbAbbrechen = nullptr;

  TFileDialog* diaSaveSettings = nullptr;
  TFileDialog* diaLoadSettings = nullptr;
  TFileDialog* diaSavePicture = nullptr;
  TFileDialog* diaAvi = nullptr;

  // Re-enables the file menu after a history step (100 ms, off in the layout).
  QTimer* zgAllowClick = nullptr;

  // 0 German, 5000 English.
  qint32 LangOffset = 0;

  // Outer size of the window as a desktop shows it, frame and caption included.
  int Width() const;
  int Height() const;
  void SetOuterSize(int width, int height);

  // The simple text of the status bar.
  QString StatusText() const;
  void SetStatusText(const QString& text);

  // Enables or disables a menu item and gives it the menu image of that state.
  static void SetItemState(QAction* item, bool enabled, const QString& image);
  static void SetItemImage(QAction* item, const QString& image);
  // Name of the menu image an item shows (empty: none).
  static QString ItemImage(const QAction* item);

  // Text of id in the current language.
  QString Text(int id) const;

  ForgeHost* Host() const { return host_.get(); }

  // Handlers.
  void FormCreate();
  void FormShow();
  void FormResize();
  void FormClose(QCloseEvent* event);
  // Opens one dropped settings file; more than one gives a message.
  void WMDropFiles(const QStringList& files);
  void dZeichnenClick();
  void dBerechnungCancelClick();
  void dBeendenClick();
  void prioNormalClick();
  void prioGeringerClick();
  void aFarbeClick();
  void Gre1Click();
  void FormelClick();
  void bBereichClick();
  void hHelpClick();
  void hInfoClick();
  void SaveVideoClick();
  void AviFromFramesClick();
  // Starts zintorek beside this program with "frameFile|language" as its one argument;
  // a failed start shows why.
  void StartAviTool(const QString& frameFile, const QString& language);
  // The commands during a video run (running) and after it; undo and redo come back
  // only as they were before the run.
  void SetVideoCommands(bool running, bool backWasEnabled, bool forwardWasEnabled);
  void bSchaerfenClick();
  void sDeutschClick();
  void sEnglischClick();

 protected:
  bool event(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void BuildMenus();
  void BuildToolButtons();
  std::unique_ptr<ForgeHost> host_;
  bool closing_ = false;
  bool shownOnce_ = false;

 public:
  // ---- settings files, history and examples (MainSettings.cpp, MainHistory.cpp, MainExamples.cpp)
  // ---- Connects the menu items, the button and the timer whose handlers live in these files; the
  // constructor calls it once the components exist.
  void ConnectSettingsAndHistory();
  // History set-up of the constructor: TempName, UndoCounter, MakeTempPath, InitUndo,
  // RemoveOldTempDirs and the disk check while the history is on.
  void InitHistory();

  // Settings file (*.fra).
  void WriteSettings(const QString& fileName);
  // Reads and checks the whole file first and applies it only when it is good: false
  // (after its message) when the file cannot be opened or is refused, nothing changed.
  bool ReadSettings(const QString& fileName, bool recompute);
  // The same reading and checks without applying anything; the same messages.
  bool CheckSettingsFile(const QString& fileName);
  void SaveSettingsClick();
  void LoadSettingsClick();

  // Undo/redo history.
  QString TempName;
  QString TempDir;
  bool UndoEnabled = true;
  qint32 UndoCounter = 16000;
  // Counter value of the last recorded step: a step under the same name right after it
  // (the palette commands count back on purpose) reuses that entry.
  qint32 LastStepCounter = -1;
  void MakeTempPath();
  void InitUndo();
  void RemoveOldTempDirs();
  bool CheckDiskSpace();
  void SaveUndoStep(bool withPicture, bool withData);
  // For the commands that record their step before they change the settings: "tmp.fra"
  // written anew once the new settings are in force, so that the next step files them
  // beside the picture they draw. Nothing while the history is off.
  void UpdateHistorySettings();
  void UndoStep();
  void RedoStep();
  // false when the picture could not be written whole (no file is left then).
  bool SavePictureFile(const QString& fileName);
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

  // ---- picture saving, clipboard and sharpening (MainPicture.cpp) ----
  // Connects the menu items whose handlers live there; called by the constructor.
  void ConnectPictureCommands();
  void SavePictureClick();
  void bCopyClipboardClick();
  // bSchaerfenClick (declared with the other handlers) lives there as well.
  // ---- end of picture saving, clipboard and sharpening ----

 public:
  // ---- mouse zoom and click menu (MainMouse.cpp) ----
  // Connects the picture's mouse handlers and the click menu; the constructor calls it.
  void ConnectMouse();
  void frZeichnung1imgZeichnungMouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X,
                                         int Y);
  void frZeichnung1imgZeichnungMouseMove(Qt::KeyboardModifiers Shift, int X, int Y);
  void frZeichnung1imgZeichnungMouseUp(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X,
                                       int Y);
  void pmRechtsKlickPopup();
  void pm5Click();
  void pm10Click();
  void pm20Click();
  void pm50Click();
  void pm100Click();
  void pm200Click();
  void pm500Click();
  void pmCenterClick();
  void pmJuliaClick();
  void pmStartJuliaClick();
  void pmStartMandelClick();
  void pmSetBackClick();
  // ---- end of mouse zoom and click menu ----
};

// Drag globals: the mouse positions of a zoom drag, in picture pixels.
extern bool DragAllowed;  // a press may act (the file menu was enabled at mouse-down)
extern QPoint DragStart;  // where the mouse went down; the click menu's point
extern QPoint DragEnd;    // corner opposite DragStart of the rectangle drawn now
extern QSize DragSize;    // width and height of the rectangle drawn last
extern QPoint DragFinal;  // aspect-corrected end point of the last drawn rectangle

extern TfmMain* fmMain;

// Start-up after the application object exists: keeps the command line, shows the
// splash window, creates every window in its fixed order; the About box's constructor
// then shows the main window and computes the first picture. arguments are the
// program's arguments without its own path; fullCommandLine includes that path.
void StartUp(const QString& fullCommandLine, const QStringList& arguments);
// The command-line text of the arguments (see CmdLineText).
QString CommandLineText(const QStringList& arguments);
// Frees every window of the program, last created first (the end of the program).
void FreeWindows();
// Set once the main window has been closed with Yes; the message loop must not start then.
extern bool ProgramEnded;
// Changes the process priority (idle or normal); false when the system refuses.
// Tests put their own in place.
extern bool (*PriorityChanger)(bool idle);
// Starts a program detached (see platform::StartDetached); tests put their own in place.
extern int (*AviToolStarter)(const QString& program, const QString& argument,
                             const QString& workingDir);
