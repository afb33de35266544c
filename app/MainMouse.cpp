// The main window's mouse zoom on the picture and its click menu.
#include <QCursor>
#include <QRadioButton>
#include <QSlider>
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "Application.h"
#include "Calc_settings.h"
#include "Farbpalette.h"
#include "Framezeichnung.h"
#include "Main.h"
#include "Maker_kl.h"

bool DragAllowed = false;
QPoint DragStart;
QPoint DragEnd;
QSize DragSize;
QPoint DragFinal;

namespace {

void ConnectItem(QAction* item, TfmMain* form, void (TfmMain::*handler)()) {
  QObject::connect(item, &QAction::triggered, form,
                   [form, handler] { platform::Guarded([&] { (form->*handler)(); }); });
}

platform::PictureImage* Picture() { return fmMain->frZeichnung1->imgZeichnung; }

}  // namespace

void TfmMain::ConnectMouse() {
  platform::PictureImage* image = frZeichnung1->imgZeichnung;
  connect(image, &platform::PictureImage::mouseDown, this,
          [this](Qt::MouseButton b, Qt::KeyboardModifiers m, int x, int y) {
            platform::Guarded([&] { frZeichnung1imgZeichnungMouseDown(b, m, x, y); });
          });
  connect(image, &platform::PictureImage::mouseMove, this,
          [this](Qt::KeyboardModifiers m, int x, int y) {
            platform::Guarded([&] { frZeichnung1imgZeichnungMouseMove(m, x, y); });
          });
  connect(image, &platform::PictureImage::mouseUp, this,
          [this](Qt::MouseButton b, Qt::KeyboardModifiers m, int x, int y) {
            platform::Guarded([&] { frZeichnung1imgZeichnungMouseUp(b, m, x, y); });
          });
  connect(pmRechtsKlick, &QMenu::aboutToShow, this, [this] { pmRechtsKlickPopup(); });
  ConnectItem(pm5, this, &TfmMain::pm5Click);
  ConnectItem(pm10, this, &TfmMain::pm10Click);
  ConnectItem(pm20, this, &TfmMain::pm20Click);
  ConnectItem(pm50, this, &TfmMain::pm50Click);
  ConnectItem(pm100, this, &TfmMain::pm100Click);
  ConnectItem(pm200, this, &TfmMain::pm200Click);
  ConnectItem(pm500, this, &TfmMain::pm500Click);
  ConnectItem(pmCenter, this, &TfmMain::pmCenterClick);
  ConnectItem(pmJulia, this, &TfmMain::pmJuliaClick);
  ConnectItem(pmStartJulia, this, &TfmMain::pmStartJuliaClick);
  ConnectItem(pmStartMandel, this, &TfmMain::pmStartMandelClick);
  ConnectItem(pmSetBack, this, &TfmMain::pmSetBackClick);
}

void TfmMain::frZeichnung1imgZeichnungMouseDown(Qt::MouseButton, Qt::KeyboardModifiers, int X,
                                                int Y) {
  DragStart = DragEnd = QPoint(X, Y);
  // While a history step is being recorded the file menu is off, and a press does nothing.
  DragAllowed = rDatei->menuAction()->isEnabled();
}

void TfmMain::frZeichnung1imgZeichnungMouseMove(Qt::KeyboardModifiers, int X, int Y) {
  if (!DragAllowed) return;
  const int32_t width = Forge.GetPictureWidth(), height = Forge.GetPictureHeight();
  X = std::clamp(X, 0, width);
  Y = std::clamp(Y, 0, height);
  const int32_t dx = std::abs(X - DragStart.x()), dy = std::abs(Y - DragStart.y());
  if (dx == 0 || dy == 0) return;
  // The rectangle lives over the picture on screen, never in its pixels: a computation
  // writing under it, a save or a history step sees the picture alone.
  Picture()->ClearOverlayRectangle();
  const int sx = X < DragStart.x() ? -1 : 1;
  const int sy = Y < DragStart.y() ? -1 : 1;
  // The ratios are compared as 32-bit floats; the corrections are formed in extended
  // precision and cut toward zero, so the rectangle only shrinks.
  const float rImg = float(static_cast<long double>(width) / height);
  const float rRect = float(static_cast<long double>(dx) / dy);
  if (rRect > rImg)
    X = DragStart.x() + int32_t(std::trunc(static_cast<long double>(dy) * rImg * sx));
  else if (rImg > rRect)
    Y = DragStart.y() + int32_t(std::trunc(static_cast<long double>(dx) / rImg * sy));
  DragFinal = QPoint(X, Y);
  DragSize = QSize(std::abs(X - DragStart.x()), std::abs(Y - DragStart.y()));
  DragEnd = QPoint(X, Y);
  Picture()->SetOverlayRectangle(DragStart.x(), DragStart.y(), DragEnd.x(), DragEnd.y());
}

void TfmMain::frZeichnung1imgZeichnungMouseUp(Qt::MouseButton, Qt::KeyboardModifiers, int, int) {
  if (!DragAllowed) return;
  DragAllowed = false;
  if (std::abs(DragStart.x() - DragEnd.x()) > 2 && std::abs(DragStart.y() - DragEnd.y()) > 2) {
    fmCalcSettings->show();
    fmCalcSettings->raise();
    fmCalcSettings->activateWindow();
    return;
  }
  // A click: the rectangle of a tiny drag goes, the menu opens at the cursor.
  const QPoint at = QCursor::pos();
  fmCalcSettings->bsAbortClick(this);
  // One pixel off the cursor: a menu that opens under the pointer can lose the
  // keyboard focus at once under focus-follows-mouse window managers, which closes it.
  pmRechtsKlick->popup(at + QPoint(1, 1));
}

void TfmMain::pmRechtsKlickPopup() {
  pmStartJulia->setEnabled(Forge.GetJuliaRe() != 0 || Forge.GetJuliaIm() != 0);
  pmJulia->setEnabled(!Forge.GetJuliaMode());
}

namespace {
void ZoomOutBy(TfmMain* form, int32_t percent) {
  form->SaveUndoStep(true, true);
  Forge.ZoomOutRegion(percent);
  form->UpdateHistorySettings();
  Forge.ComputePicture();
}
}  // namespace

void TfmMain::pm5Click() { ZoomOutBy(this, 5); }
void TfmMain::pm10Click() { ZoomOutBy(this, 10); }
void TfmMain::pm20Click() { ZoomOutBy(this, 20); }
void TfmMain::pm50Click() { ZoomOutBy(this, 50); }
void TfmMain::pm100Click() { ZoomOutBy(this, 100); }
void TfmMain::pm200Click() { ZoomOutBy(this, 200); }
void TfmMain::pm500Click() { ZoomOutBy(this, 500); }

void TfmMain::pmCenterClick() {
  SaveUndoStep(true, true);
  Forge.CenterRegionOn(DragStart.x(), DragStart.y());
  UpdateHistorySettings();
  Forge.ComputePicture();
}

void TfmMain::pmJuliaClick() {
  SaveUndoStep(true, true);
  // The point where the button went down, multiplication before division.
  const long double xMin = Forge.GetXMin(), xMax = Forge.GetXMax();
  const long double yMin = Forge.GetYMin(), yMax = Forge.GetYMax();
  Forge.SetJuliaRe(xMin + (xMax - xMin) * DragStart.x() / Forge.GetPictureWidth());
  Forge.SetJuliaIm(yMin + (yMax - yMin) * DragStart.y() / Forge.GetPictureHeight());
  Forge.SetJuliaMode(true);
  Forge.ResetView();
  UpdateHistorySettings();
  Forge.ComputePicture();
}

void TfmMain::pmStartJuliaClick() {
  SaveUndoStep(true, true);
  Forge.SetJuliaMode(true);
  Forge.ResetView();
  UpdateHistorySettings();
  Forge.ComputePicture();
}

void TfmMain::pmStartMandelClick() {
  SaveUndoStep(true, true);
  Forge.SetJuliaMode(false);
  Forge.ResetView();
  UpdateHistorySettings();
  Forge.ComputePicture();
}

void TfmMain::pmSetBackClick() {
  SaveUndoStep(true, true);
  Computing = false;
  Exponent = 2;
  Forge.SetJuliaMode(false);
  // The start region for the size still set; FitAspect below adapts it to 4 : 3.
  Forge.ResetView();
  InvertImaginary = false;
  fmFarbpalette->rbOrangeBlauClick();
  fmFarbpalette->rbOrangeBlau->setChecked(true);
  Supersampling = 1;
  fmFarbpalette->tbSuperSampling->setValue(1);
  Forge.SetPictureWidth(640);
  Forge.SetPictureHeight(480);
  frZeichnung1->imgZeichnung->SetSize(640, 480);
  Forge.FitAspect();
  UpdateHistorySettings();
  Forge.ComputePicture();
}
