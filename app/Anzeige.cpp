/*
 * Lets the user pick the picture size from six presets or a free width and height, and hands it to
 * the engine. Each programmatic show reads the engine's size and either ticks the matching preset
 * or ticks "Frei:" and fills the free edits. The free edits are enabled only while "Frei:" is
 * ticked. OK checks the free values and clamps them to the allowed range. Only when the size
 * really changes does it stop any computation, record a history step, resize the drawing and start
 * a new picture. The global fmAnzeige points to the live dialog and is cleared when that dialog is
 * destroyed.
 */
#include "Anzeige.h"

#include <QShowEvent>
#include <algorithm>

#include "Application.h"
#include "Controls.h"
#include "Dialogs.h"
#include "Farbpalette.h"
#include "Framezeichnung.h"
#include "Limits.h"
#include "Main.h"
#include "Maker_kl.h"

TfmAnzeige* fmAnzeige = nullptr;

namespace {

// Shown when a free size is left empty (the edits take digits only, so nothing else
// fails to convert).
QString EmptyFreeSizeText() {
  // English is chosen whenever the main window exists and its language offset is non-zero;
  // otherwise the German text is used.
  const QString text =
      (fmMain && fmMain->LangOffset != 0)
          ? QStringLiteral("Please enter a free width and height (%1 x %1 to %2 x %3).")
          : QString::fromUtf8("Bitte eine freie Breite und Höhe eingeben (%1 x %1 bis %2 x %3).");
  // Both %1 take the smallest side; %2 and %3 take the largest width and height.
  return text.arg(kMinPictureSide).arg(kMaxPictureWidth).arg(kMaxPictureHeight);
}

}  // namespace

TfmAnzeige::TfmAnzeige(QWidget* parent) : QWidget(parent, Qt::Dialog) {
  fmAnzeige = this;
  setObjectName("fmAnzeige");
  setWindowTitle(QStringLiteral("Anzeige"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                 Qt::MSWindowsFixedSizeDialogHint);
  setFixedSize(236, 262);
  QFont font(QStringLiteral("Arial"));
  font.setPixelSize(12);
  setFont(font);

  gbAnzeige = new QGroupBox(QString::fromUtf8("Bildgröße"), this);
  gbAnzeige->setObjectName("gbAnzeige");
  gbAnzeige->setGeometry(8, 4, 220, 214);
  gbAnzeige->setToolTip(QString::fromUtf8("Größe des Fraktalbilds"));
  auto radio = [this](const char* name, const char* caption, int top) {
    auto* r = new QRadioButton(QString::fromUtf8(caption), gbAnzeige);
    r->setObjectName(name);
    r->setGeometry(12, top, 196, 18);
    return r;
  };
  rb320x240 = radio("rb320x240", "320 x 240", 20);
  rb400x300 = radio("rb400x300", "400 x 300", 42);
  rb640x480 = radio("rb640x480", "640 x 480", 64);
  rb768x576 = radio("rb768x576", "768 x 576 (50 Hz TV)", 86);
  rb800x600 = radio("rb800x600", "800 x 600", 108);
  rb1024x768 = radio("rb1024x768", "1024 x 768", 130);
  rbFrei = radio("rbFrei", "Frei:", 156);
  // The free button is narrowed so that the width edit can stand right of it on the same row.
  rbFrei->setGeometry(12, 156, 62, 18);
  auto label = [this](const char* name, const char* caption, int x, int y, int w) {
    auto* l = new QLabel(QString::fromUtf8(caption), gbAnzeige);
    l->setObjectName(name);
    l->setGeometry(x, y, w, 16);
    return l;
  };
  tfBreite = new QLineEdit(QStringLiteral("1600"), gbAnzeige);
  tfBreite->setObjectName("tfBreite");
  tfBreite->setGeometry(76, 154, 44, 21);
  // Four characters at most, together with the digits filter, keep a typed value below 10000.
  tfBreite->setMaxLength(4);
  bfMal = label("bfMal", "x", 126, 157, 10);
  tfHoehe = new QLineEdit(QStringLiteral("1200"), gbAnzeige);
  tfHoehe->setObjectName("tfHoehe");
  tfHoehe->setGeometry(140, 154, 44, 21);
  tfHoehe->setMaxLength(4);
  bfMax = label("bfMax", "max:", 42, 184, 32);
  bf1600 = label("bf1600", "", 80, 184, 40);
  // The maximum labels take their numbers from the limits, not from fixed text.
  bf1600->setText(QString::number(kMaxPictureWidth));
  bfMal2 = label("bfMal2", "x", 126, 184, 10);
  bf1200 = label("bf1200", "", 144, 184, 40);
  bf1200->setText(QString::number(kMaxPictureHeight));
  // The default tick below is set before any toggled handler is connected, so the free edits are
  // disabled here by hand.
  EnableFreeSize(false);
  rb640x480->setChecked(true);

  bsOK = new QPushButton(QStringLiteral("OK"), this);
  bsOK->setObjectName("bsOK");
  bsOK->setGeometry(8, 228, 104, 25);
  bsAbbrechen = new QPushButton(QStringLiteral("Abbrechen"), this);
  bsAbbrechen->setObjectName("bsAbbrechen");
  bsAbbrechen->setGeometry(124, 228, 104, 25);

  TfmFarbpalette::SetDigitsOnly(tfBreite);
  TfmFarbpalette::SetDigitsOnly(tfHoehe);
  // Every preset shares one handler, which disables the free edits; it runs only for the button
  // gaining its tick, not for the one losing it.
  for (const Preset& p : Presets()) {
    connect(p.button, &QRadioButton::toggled, this, [this](bool on) {
      if (on) rb1024x768Click();
    });
  }
  connect(rbFrei, &QRadioButton::toggled, this, [this](bool on) {
    if (on) rbFreiClick();
  });
  connect(bsOK, &QPushButton::clicked, this,
          [this] { platform::Guarded([this] { bsOKClick(); }); });
  connect(bsAbbrechen, &QPushButton::clicked, this, [this] { bsAbbrechenClick(); });
  platform::SetDialogKeys(this, bsOK, bsAbbrechen);
}

TfmAnzeige::~TfmAnzeige() {
  // The global is cleared only if it still points to this dialog, so a pointer to another instance
  // is left alone.
  if (fmAnzeige == this) fmAnzeige = nullptr;
}

// Built anew on each call from the current button pointers.
std::vector<TfmAnzeige::Preset> TfmAnzeige::Presets() const {
  return {{rb320x240, 320, 240}, {rb400x300, 400, 300}, {rb640x480, 640, 480},
          {rb768x576, 768, 576}, {rb800x600, 800, 600}, {rb1024x768, 1024, 768}};
}

void TfmAnzeige::showEvent(QShowEvent* event) {
  // Only a show made by the program recentres the dialog and reloads the size; a spontaneous show
  // from the window system keeps what the user has entered.
  if (!event->spontaneous()) {
    platform::Application::CentreOnMainWindow(this);
    FormShow();
  }
  QWidget::showEvent(event);
}

void TfmAnzeige::EnableFreeSize(bool on) {
  tfBreite->setEnabled(on);
  tfHoehe->setEnabled(on);
  bfMal->setEnabled(on);
}

void TfmAnzeige::FormShow() {
  const int w = Forge.GetPictureWidth(), h = Forge.GetPictureHeight();
  for (const Preset& p : Presets()) {
    if (p.width == w && p.height == h) {
      // Ticking the preset fires its handler, which disables the free edits; their last text
      // stays.
      p.button->setChecked(true);
      return;
    }
  }
  // No preset matches, e.g. an engine size of 1000 x 700, so the free size shows it.
  rbFrei->setChecked(true);
  EnableFreeSize(true);
  tfBreite->setText(QString::number(w));
  tfHoehe->setText(QString::number(h));
}

void TfmAnzeige::rbFreiClick() { EnableFreeSize(true); }

void TfmAnzeige::rb1024x768Click() { EnableFreeSize(false); }

void TfmAnzeige::bsOKClick() {
  int w = Forge.GetPictureWidth(), h = Forge.GetPictureHeight();
  // Only emptiness is caught here; any other digits-only text is accepted and clamped below.
  if (rbFrei->isChecked() && (tfBreite->text().isEmpty() || tfHoehe->text().isEmpty())) {
    // Nothing changes; the dialog stays open for the missing value.
    platform::ShowMessage(EmptyFreeSizeText(), this);
    return;
  }
  // Hidden before the engine is changed and the new picture computed.
  hide();
  bool chosen = false;
  for (const Preset& p : Presets()) {
    if (p.button->isChecked()) {
      w = p.width;
      h = p.height;
      chosen = true;
      break;
    }
  }
  if (!chosen && rbFrei->isChecked()) {
    if (TfmFarbpalette::IsAllDigits(tfBreite->text()) &&
        TfmFarbpalette::IsAllDigits(tfHoehe->text())) {
      // Capping at one above the maximum keeps the value within int before the cast and still lets
      // the clamp catch it: kMaxPictureWidth + 500 becomes kMaxPictureWidth + 1, then
      // kMaxPictureWidth.
      w = int(std::min<qlonglong>(tfBreite->text().toLongLong(), kMaxPictureWidth + 1));
      h = int(std::min<qlonglong>(tfHoehe->text().toLongLong(), kMaxPictureHeight + 1));
    } else {
      // With non-digit text the engine's current size is kept and shown again.
      tfBreite->setText(QString::number(w));
      tfHoehe->setText(QString::number(h));
    }
    // A width of 0, for example, is raised to kMinPictureSide.
    w = std::clamp(w, kMinPictureSide, kMaxPictureWidth);
    h = std::clamp(h, kMinPictureSide, kMaxPictureHeight);
    // Writing back shows the user the size actually used.
    tfBreite->setText(QString::number(w));
    tfHoehe->setText(QString::number(h));
  }
  // An unchanged size records no history step and computes nothing.
  if (w == Forge.GetPictureWidth() && h == Forge.GetPictureHeight()) return;
  // A running computation stops before the size changes under it.
  Computing = false;
  // The cancel command is disabled because the computation has just been stopped.
  if (fmMain) fmMain->dBerechnungCancel->setEnabled(false);
  Forge.SetPictureWidth(w);
  Forge.SetPictureHeight(h);
  // The step keeps the picture and values of the old size.
  if (fmMain) {
    fmMain->SaveUndoStep(true, true);
    fmMain->frZeichnung1->imgZeichnung->SetSize(w, h);
  }
  Forge.FitAspect();
  if (fmMain) fmMain->UpdateHistorySettings();
  Forge.ComputePicture();
}

void TfmAnzeige::bsAbbrechenClick() { hide(); }
