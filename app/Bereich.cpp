#include "Bereich.h"

#include <QShowEvent>

#include "Application.h"
#include "Main.h"
#include "Maker_kl.h"

TfmBereich* fmBereich = nullptr;

TfmBereich::TfmBereich(QWidget* parent) : TRegionDialog(parent) {
  fmBereich = this;
  setObjectName("fmBereich");
  setWindowTitle(QStringLiteral("Bereich"));
  gbBildbereich->setToolTip(QStringLiteral("Bereich des angezeigten Fraktalbilds"));
  // The two groups first, then depth and buttons.
  setTabOrder(tfLeft, tfRight);
  setTabOrder(tfRight, tfTop);
  setTabOrder(tfTop, tfBottom);
  setTabOrder(tfBottom, tfJuliaX);
  setTabOrder(tfJuliaX, tfJuliaY);
  setTabOrder(tfJuliaY, tfTiefe);
  setTabOrder(tfTiefe, bsOK);
  setTabOrder(bsOK, bsAbort);
  connect(bsOK, &QPushButton::clicked, this,
          [this] { platform::Guarded([this] { bsOKClick(); }); });
  connect(bsAbort, &QPushButton::clicked, this, [this] { bsAbortClick(); });
}

TfmBereich::~TfmBereich() {
  if (fmBereich == this) fmBereich = nullptr;
}

void TfmBereich::showEvent(QShowEvent* event) {
  if (!event->spontaneous()) {
    platform::Application::CentreOnMainWindow(this);
    FormShow();
  }
  QWidget::showEvent(event);
}

void TfmBereich::FormShow() {
  tfTiefe->setFocus();
  if (fmMain) fmMain->setEnabled(false);
  auto readEngine = [this] {
    RegionLeft = Forge.GetXMin();
    RegionRight = Forge.GetXMax();
    RegionBottom = Forge.GetYMax();
    RegionTop = Forge.GetYMin();
    JuliaX = Forge.GetJuliaRe();
    JuliaY = Forge.GetJuliaIm();
  };
  readEngine();
  DepthValue = int32_t(Forge.GetIterLimit() - 1);
  FillEdits();
  // The edits hold 18 digits; the fields keep the full values (the depth stays).
  readEngine();
}

void TfmBereich::bsOKClick() {
  // The step is recorded before the checks, and stays recorded when one fails.
  if (fmMain) fmMain->SaveUndoStep(true, true);
  if (!CheckFields()) return;
  // Hidden after the engine has the values (the new-region dialog hides first).
  PassFieldsToEngine();
  hide();
  if (fmMain) fmMain->dZeichnen->trigger();
}

void TfmBereich::bsAbortClick() { hide(); }
