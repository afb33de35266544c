// The main window's commands on the finished picture: save it as BMP or JPEG, copy it
// to the clipboard, sharpen or blur it.
#include <QClipboard>
#include <QGuiApplication>

#include "Application.h"
#include "Dialogs.h"
#include "Framezeichnung.h"
#include "Main.h"
#include "Maker_kl.h"
#include "PictureFile.h"
#include "Sharp.h"

// Each command runs its handler through platform::Guarded, so the click reaches the handler only
// by that wrapper.
void TfmMain::ConnectPictureCommands() {
  auto on = [this](QAction* item, void (TfmMain::*handler)()) {
    connect(item, &QAction::triggered, this,
            [this, handler]() { platform::Guarded([this, handler]() { (this->*handler)(); }); });
  };
  on(SavePicture, &TfmMain::SavePictureClick);
  on(bCopyClipboard, &TfmMain::bCopyClipboardClick);
}

void TfmMain::SavePictureClick() {
  // The dialog opens with text 1690 as its suggested file name.
  diaSavePicture->FileName = Text(1690);
  if (!diaSavePicture->Execute(this)) return;
  const QString fileName = diaSavePicture->FileName;
  const QImage& picture = frZeichnung1->imgZeichnung->Image();
  // The format comes from the chosen name alone; a name it does not match gives None, message 1720
  // and no file.
  const platform::PictureKind kind = platform::PictureKindOfName(fileName);
  if (kind == platform::PictureKind::None) {
    platform::ShowMessage(Text(1720), this);
    return;
  }
  if (!platform::SavePictureFile(picture, fileName, kind)) {
    // The failure text depends on the format: 1700 for JPEG, 1710 for BMP.
    platform::ShowMessage(Text(kind == platform::PictureKind::Jpeg ? 1700 : 1710), this);
    Computing = false;
  }
}

void TfmMain::bCopyClipboardClick() {
  QGuiApplication::clipboard()->setImage(frZeichnung1->imgZeichnung->Image());
}

void TfmMain::bSchaerfenClick() {
  // The picture and values go into the history before the dialog opens, so undo returns to the
  // unsharpened state.
  SaveUndoStep(true, true);
  if (fmSharp) fmSharp->exec();
}
