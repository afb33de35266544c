// The main window's video commands: the video command with its supersampling question,
// the start of zintorek and the command states of a video run.
#include <QCoreApplication>
#include <QSlider>

#include "Application.h"
#include "Dialogs.h"
#include "Farbpalette.h"
#include "Main.h"
#include "Maker_kl.h"
#include "SystemServices.h"
#include "Video.h"

// Function through which StartAviTool starts the program, set to platform::StartDetached at start;
// StartAviTool takes any value above 32 as success.
int (*AviToolStarter)(const QString& program, const QString& argument,
                      const QString& workingDir) = platform::StartDetached;

// A one-time undo step is saved before anything is asked, so even a cancelled video command leaves
// one behind. With Supersampling at 1 a three-button question comes first. Yes goes on unchanged.
// Retry switches to supersampling 2 and moves the palette's slider to match. No, or closing the
// box, returns without showing the video window.
void TfmMain::SaveVideoClick() {
  SaveUndoStep(true, true);
  bbFarbpalette->setFocus();
  if (Supersampling == 1) {
    platform::MessageRequest q;
    q.kind = platform::DlgKind::Information;
    q.caption = Text(1740);
    q.text = Text(1730);
    q.buttons = {platform::DlgButton::Yes, platform::DlgButton::No, platform::DlgButton::Retry};
    q.buttonCaptions = {Text(1750), Text(1760), Text(1770)};
    switch (platform::MessageBox(q, this)) {
      case platform::DlgButton::Yes: break;
      case platform::DlgButton::Retry:
        Supersampling = 2;
        if (fmFarbpalette) fmFarbpalette->tbSuperSampling->setValue(2);
        break;
      default: return;
    }
  }
  if (fmVideo) {
    fmVideo->show();
    fmVideo->raise();
    fmVideo->activateWindow();
  }
}

void TfmMain::AviFromFramesClick() {
  // An empty frame file gives the single argument "|DE" or "|EN"; the language is DE only while
  // LangOffset is 0.
  StartAviTool(QString(), LangOffset == 0 ? QStringLiteral("DE") : QStringLiteral("EN"));
}

void TfmMain::StartAviTool(const QString& frameFile, const QString& language) {
  const QString dir = QCoreApplication::applicationDirPath() + QLatin1Char('/');
  const QString program = dir + QStringLiteral("zintorek");
  // One argument, unquoted, and no shell in between: the name cannot become a command.
  const int result = AviToolStarter(program, frameFile + QLatin1Char('|') + language, dir);
  // Results up to 32 pick a warning text: 2 gives 1861, 3 gives 1862, 11 gives 1863, 5 or 26 give
  // 1864, anything else 1865. For example, a result of 26 shows text 1864.
  if (result > 32) return;
  int text = 1865;
  switch (result) {
    case 2: text = 1861; break;
    case 3: text = 1862; break;
    case 11: text = 1863; break;
    case 5:
    case 26: text = 1864; break;
    default: break;
  }
  platform::MessageRequest m;
  m.kind = platform::DlgKind::Warning;
  m.caption = Text(1866);
  m.text = Text(text);
  m.buttons = {platform::DlgButton::Ok};
  platform::MessageBox(m, this);
}

// Switches the main window between a running video and idle. Nearly every command and button takes
// the idle state; only the cancel command and bbAbbrechen take the running state.
void TfmMain::SetVideoCommands(bool running, bool backWasEnabled, bool forwardWasEnabled) {
  // The history timer would enable the file menu again in the middle of a run.
  if (running) zgAllowClick->stop();
  const bool idle = !running;
  SetItemState(dBerechnungCancel, running, running ? "RES_ABBRECH" : "RES_ABBRECHG");
  SetItemState(SavePicture, false, "RES_SAVEG");
  rDatei->setEnabled(idle);
  rDatei->menuAction()->setEnabled(idle);
  bBackEnabled->setEnabled(idle);
  // clang-format off
    const std::pair<QAction*, QString> items[] = {
        {dZeichnen, "RES_NB"}, {SaveVideo, "RES_VIDEO"}, {AviFromFrames, "RES_AVI"},
        {aFarbe, "RES_PAL"},   {Gre1, "RES_SIZE"},       {Formel, "RES_FORMEL"},
        {bBereich, "RES_BEREICH"}, {bCopyClipboard, "RES_COPY"}, {bBackEnabled->menuAction(), "RES_BACKENABLE"},
        {bSchaerfen, "RES_SHARP"}};
  // clang-format on
  for (const auto& item : items)
    SetItemState(item.first, idle, idle ? item.second : item.second + QLatin1Char('G'));
  // Back and forward are enabled only when idle and only if they were enabled before the run, so
  // ending a run restores them rather than enabling them blindly.
  const bool back = idle && backWasEnabled;
  const bool forward = idle && forwardWasEnabled;
  SetItemState(bBack, back, back ? "RES_BACK" : "RES_BACKG");
  SetItemState(bForward, forward, forward ? "RES_FORWARD" : "RES_FORWARDG");
  bbAbbrechen->setEnabled(running);
  for (QPushButton* b : {bbFarbpalette, bbAnzeige, bbFormel, bbBereich, bbVideo, bbNeuBerechnen})
    b->setEnabled(idle);
  // bbBack follows the back command, not the plain idle state of the other buttons.
  bbBack->setEnabled(back);
}
