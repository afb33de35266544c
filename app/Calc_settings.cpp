#include "Calc_settings.h"

#include <QCloseEvent>
#include <QShowEvent>
#include <algorithm>

#include "Application.h"
#include "Framezeichnung.h"
#include "Main.h"
#include "Maker_kl.h"
#include "PaletteGlobals.h"

TfmCalcSettings* fmCalcSettings = nullptr;

TfmCalcSettings::TfmCalcSettings(QWidget* parent) : TRegionDialog(parent) {
  fmCalcSettings = this;
  setObjectName("fmCalcSettings");
  setWindowTitle(QStringLiteral("Neuer Bereich"));
  gbBildbereich->setToolTip(QStringLiteral("Bereich des angezeigten Fraktals"));
  // The depth comes first.
  setTabOrder(tfTiefe, tfLeft);
  setTabOrder(tfLeft, tfRight);
  setTabOrder(tfRight, tfTop);
  setTabOrder(tfTop, tfBottom);
  setTabOrder(tfBottom, tfJuliaX);
  setTabOrder(tfJuliaX, tfJuliaY);
  setTabOrder(tfJuliaY, bsOK);
  setTabOrder(bsOK, bsAbort);
  connect(bsOK, &QPushButton::clicked, this,
          [this] { platform::Guarded([this] { bsOKClick(); }); });
  connect(bsAbort, &QPushButton::clicked, this, [this] { bsAbortClick(bsAbort); });
}

TfmCalcSettings::~TfmCalcSettings() {
  if (fmCalcSettings == this) fmCalcSettings = nullptr;
}

void TfmCalcSettings::showEvent(QShowEvent* event) {
  if (!event->spontaneous()) {
    platform::Application::CentreOnMainWindow(this);
    FormShow();
  }
  QWidget::showEvent(event);
}

void TfmCalcSettings::closeEvent(QCloseEvent* event) { FormClose(event); }

void TfmCalcSettings::RegionFromRectangle() {
  const long double w = Forge.GetPictureWidth(), h = Forge.GetPictureHeight();
  const long double dX = Forge.GetXMax() - Forge.GetXMin();
  const long double dY = Forge.GetYMax() - Forge.GetYMin();
  RegionLeft = Forge.GetXMin() + dX * DragFinal.x() / w;
  RegionTop = Forge.GetYMin() + dY * DragFinal.y() / h;
  RegionRight = RegionLeft + dX * DragSize.width() / w;
  // The height follows from the width, so the region keeps the picture's aspect.
  RegionBottom = RegionTop + (RegionRight - RegionLeft) * h / w;
}

void TfmCalcSettings::FormShow() {
  // Shown non-modally, but the main window waits for it.
  if (fmMain) fmMain->setEnabled(false);
  DragFinal.setX(std::min(DragFinal.x(), DragStart.x()));
  DragFinal.setY(std::min(DragFinal.y(), DragStart.y()));
  RegionFromRectangle();
  DepthValue = int32_t(Forge.GetIterLimit() - 1);
  JuliaX = Forge.GetJuliaRe();
  JuliaY = Forge.GetJuliaIm();
  FillEdits();
  // The edits hold 18 digits; the fields keep the full values.
  RegionFromRectangle();
  JuliaX = Forge.GetJuliaRe();
  JuliaY = Forge.GetJuliaIm();
  // Deeper views need more iterations: raise the depth, never lower it.
  const int32_t needed = MinIterations * 10 + 570;
  if (needed > DepthValue) {
    DepthValue = needed;
    tfTiefe->setText(QString::number(uint32_t(DepthValue)));
  }
}

void TfmCalcSettings::bsOKClick() {
  // No history step of its own: the recompute command records it with the new values.
  if (!CheckFields()) return;
  hide();
  PassFieldsToEngine();
  EraseRectangle();
  // The recompute command records the history step with the new values in force.
  if (fmMain) fmMain->dZeichnen->trigger();
}

void TfmCalcSettings::bsAbortClick(QObject*) {
  hide();
  EraseRectangle();
}

void TfmCalcSettings::FormClose(QCloseEvent* event) {
  // The close box acts as Abbrechen.
  bsAbort->click();
  event->accept();
}

void TfmCalcSettings::EraseRectangle() {
  if (fmMain) fmMain->frZeichnung1->imgZeichnung->ClearOverlayRectangle();
}
