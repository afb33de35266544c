/*
 * Builds the formula dialog, which chooses between the standard iteration (exponent 2, imaginary
 * part not inverted) and the universal one (exponent 1 ... kMaxExponent, imaginary part optionally
 * inverted). Each show requested by the program copies the globals Exponent and InvertImaginary
 * into the controls and selects the matching radio button. That button's handler enables or
 * disables the universal controls and updates the overlays on the formula picture, which are an
 * exponent label and a bar over the second Z. OK clamps the typed exponent, writes both globals
 * back, resets the view only when either changed, hides the dialog and recomputes the picture.
 */
#include "Formel.h"

#include <QPainter>
#include <QShowEvent>

#include "Application.h"
#include "Controls.h"
#include "Dialogs.h"
#include "Farbpalette.h"
#include "Iteration.h"
#include "Main.h"
#include "Maker_kl.h"
#include "StringTable.h"

// Set by the constructor and cleared by the destructor, so it points at the live dialog or is
// null.
TfmFormel* fmFormel = nullptr;

namespace {

// Where the picture of the formula puts its second Z (the exponent and the inversion bar
// are placed over it).
constexpr int kFormulaX = 66;
// Top-left corner of the picture in the dialog; the exponent label and the bar are placed relative
// to it.
constexpr int kFormulaY = 134;
// x of the second Z inside the 91-pixel picture. The same value places that Z when drawing and
// places the overlays, so they stay aligned.
constexpr int kSecondZ = 38;

// Z |-> Z + C, 91 x 13 pixels, drawn so that it needs no special glyph.
QPixmap FormulaPicture() {
  QImage img(91, 13, QImage::Format_RGB32);
  img.fill(QColor(0xF0, 0xF0, 0xF0));
  QPainter p(&img);
  QFont f(QStringLiteral("Arial"));
  f.setPixelSize(13);
  f.setBold(true);
  p.setFont(f);
  p.setPen(Qt::black);
  p.drawText(QRect(0, 0, 12, 13), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Z"));
  // The mapping arrow: a bar, a shaft and a head.
  p.drawLine(14, 3, 14, 9);
  // The bar at x 14 spans y 3 ... 9, the shaft runs along y 6 to x 33, and the two head strokes
  // meet at (33, 6).
  p.drawLine(14, 6, 33, 6);
  p.drawLine(30, 3, 33, 6);
  p.drawLine(30, 9, 33, 6);
  p.drawText(QRect(kSecondZ, 0, 12, 13), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Z"));
  p.drawText(QRect(60, 0, 31, 13), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("+ C"));
  return QPixmap::fromImage(img);
}

}  // namespace

TfmFormel::TfmFormel(QWidget* parent) : QWidget(parent, Qt::Dialog) {
  fmFormel = this;
  setObjectName("fmFormel");
  setWindowTitle(QStringLiteral("Formel"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
  setFixedSize(284, 164);
  QFont font(QStringLiteral("Arial"));
  font.setPixelSize(12);
  setFont(font);

  gbFormel = new QGroupBox(this);
  gbFormel->setObjectName("gbFormel");
  gbFormel->setGeometry(8, 4, 268, 114);
  rbStandard = new QRadioButton(QStringLiteral("Standard Formel (schnelle Berechnung)"), gbFormel);
  rbStandard->setObjectName("rbStandard");
  rbStandard->setGeometry(10, 12, 250, 18);
  rbStandard->setToolTip(QStringLiteral("Hochzahl 2, nicht invertiert"));
  rbStandard->setChecked(true);
  rbUniversal = new QRadioButton(QStringLiteral("Universal Formel"), gbFormel);
  rbUniversal->setObjectName("rbUniversal");
  rbUniversal->setGeometry(10, 36, 250, 18);
  rbUniversal->setToolTip(QString::fromUtf8("(Bei höherer Hochzahl langsamer)"));
  bfHochzahl =
      new QLabel(QStringLiteral("Hochzahl (1-%1)").arg(forge_iteration::kMaxExponent), gbFormel);
  bfHochzahl->setObjectName("bfHochzahl");
  bfHochzahl->setGeometry(30, 63, 120, 16);
  bfHochzahl->setToolTip(QString::fromUtf8("Hochzahl für Universalformel"));
  bfHochzahl->setEnabled(false);
  tfHochzahl = new QLineEdit(QStringLiteral("2"), gbFormel);
  tfHochzahl->setObjectName("tfHochzahl");
  tfHochzahl->setGeometry(152, 60, 32, 21);
  // Two characters plus the digits-only filter allow 0 ... 99 to be typed; bsOKClick then brings
  // the value into 1 ... kMaxExponent.
  tfHochzahl->setMaxLength(2);
  tfHochzahl->setToolTip(QString::fromUtf8("Hochzahl für Universalformel"));
  tfHochzahl->setEnabled(false);
  cbImaginaer = new QCheckBox(QString::fromUtf8("Imaginärteil invertieren"), gbFormel);
  cbImaginaer->setObjectName("cbImaginaer");
  cbImaginaer->setGeometry(30, 88, 230, 18);
  cbImaginaer->setToolTip(QString::fromUtf8("Angabe für Universalformel"));
  cbImaginaer->setEnabled(false);

  bfFormel = new QLabel(QStringLiteral("Formel:"), this);
  bfFormel->setObjectName("bfFormel");
  bfFormel->setGeometry(12, kFormulaY - 2, 52, 16);
  imgFormel = new QLabel(this);
  imgFormel->setObjectName("imgFormel");
  imgFormel->setPixmap(FormulaPicture());
  imgFormel->setGeometry(kFormulaX, kFormulaY, 91, 13);
  imgFormel->setToolTip(QStringLiteral("Aktuelle Formel"));
  bfFormelHochzahl = new QLabel(QStringLiteral("2"), this);
  bfFormelHochzahl->setObjectName("bfFormelHochzahl");
  QFont small(QStringLiteral("Arial"));
  small.setPixelSize(9);
  small.setBold(true);
  bfFormelHochzahl->setFont(small);
  // Superscript position: x = 66 + 38 + 10 = 114, just right of the second Z (which starts at
  // 104), and y = 129, 5 pixels above the picture's top.
  bfFormelHochzahl->setGeometry(kFormulaX + kSecondZ + 10, kFormulaY - 5, 14, 10);
  shInvert = new QFrame(this);
  shInvert->setObjectName("shInvert");
  shInvert->setStyleSheet(QStringLiteral("background: black;"));
  // A 10 × 1 pixel black bar at (104, 133), one pixel above the picture and over the second Z; it
  // is shown only when the imaginary part is inverted.
  shInvert->setGeometry(kFormulaX + kSecondZ, kFormulaY - 1, 10, 1);
  shInvert->hide();
  bsOK = new QPushButton(QStringLiteral("OK"), this);
  bsOK->setObjectName("bsOK");
  bsOK->setGeometry(192, 128, 84, 25);
  bsOK->setToolTip(QString::fromUtf8("Änderung bestätigen"));

  TfmFarbpalette::SetDigitsOnly(tfHochzahl);
  // A radio button's handler runs when it becomes selected.
  connect(rbStandard, &QRadioButton::toggled, this, [this](bool on) {
    // toggled fires for both radio buttons, once for the one turned on and once for the one turned
    // off. Acting only on true runs exactly one handler per change.
    if (on) rbStandardClick();
  });
  connect(rbUniversal, &QRadioButton::toggled, this, [this](bool on) {
    if (on) rbUniversalClick();
  });
  connect(cbImaginaer, &QCheckBox::toggled, this, [this] { cbImaginaerClick(); });
  // textChanged also fires on setText, so FormShow and the clamping in bsOKClick refresh the
  // exponent label too.
  connect(tfHochzahl, &QLineEdit::textChanged, this, [this] { tfHochzahlChange(); });
  connect(bsOK, &QPushButton::clicked, this,
          [this] { platform::Guarded([this] { bsOKClick(); }); });
  // No cancel button: Esc closes the dialog as its close box does.
  platform::SetDialogKeys(this, bsOK);
}

TfmFormel::~TfmFormel() {
  if (fmFormel == this) fmFormel = nullptr;
}

void TfmFormel::showEvent(QShowEvent* event) {
  // Spontaneous shows come from the window system, such as restoring a minimised window. Only
  // shows requested by the program recentre the dialog and reload the globals, so restoring keeps
  // the edits in progress.
  if (!event->spontaneous()) {
    platform::Application::CentreOnMainWindow(this);
    FormShow();
  }
  QWidget::showEvent(event);
}

void TfmFormel::FormShow() {
  // The edit and the checkbox are set before the radio handler runs. rbUniversalClick copies the
  // edit's text and the checkbox state, and rbStandardClick's hiding of the bar must come after
  // the checkbox's own toggled handler.
  tfHochzahl->setText(QString::number(Exponent));
  cbImaginaer->setChecked(InvertImaginary);
  // Focusing a radio button selects it and runs its handler.
  QRadioButton* choice = (Exponent == 2 && !InvertImaginary) ? rbStandard : rbUniversal;
  choice->setFocus();
  // An already checked button emits no toggled signal, so its handler is called directly;
  // otherwise setChecked emits toggled, which runs the handler.
  if (choice->isChecked())
    choice == rbStandard ? rbStandardClick() : rbUniversalClick();
  else
    choice->setChecked(true);
}

void TfmFormel::rbStandardClick() {
  bfHochzahl->setEnabled(false);
  tfHochzahl->setEnabled(false);
  cbImaginaer->setEnabled(false);
  bfFormelHochzahl->setText(QStringLiteral("2"));
  shInvert->hide();
}

void TfmFormel::rbUniversalClick() {
  bfHochzahl->setEnabled(true);
  tfHochzahl->setEnabled(true);
  cbImaginaer->setEnabled(true);
  bfFormelHochzahl->setText(tfHochzahl->text());
  // The bar follows the checkbox only in universal mode; rbStandardClick hides it whatever the
  // checkbox says.
  shInvert->setVisible(cbImaginaer->isChecked());
}

void TfmFormel::cbImaginaerClick() { shInvert->setVisible(cbImaginaer->isChecked()); }

void TfmFormel::tfHochzahlChange() { bfFormelHochzahl->setText(tfHochzahl->text()); }

void TfmFormel::bsOKClick() {
  if (fmMain) fmMain->SaveUndoStep(true, true);
  if (tfHochzahl->text().isEmpty()) {
    // Empty exponent text stops here, in either mode, with string-table message 1410 plus the
    // language offset. The dialog stays open and the globals stay unchanged.
    platform::ShowMessage(LoadStr(1410 + (fmMain ? fmMain->LangOffset : 0)), this);
    return;
  }
  // Kept so that the view is reset further down only when the formula really changed.
  const int32_t keptExponent = Exponent;
  const bool keptInvert = InvertImaginary;
  if (rbStandard->isChecked()) {
    Exponent = 2;
    InvertImaginary = false;
  } else {
    // The exponent is corrected in the edit itself.
    if (!TfmFarbpalette::IsAllDigits(tfHochzahl->text())) tfHochzahl->setText(QStringLiteral("2"));
    // Clamping example: "0" becomes "1" and "99" becomes kMaxExponent. toLongLong compares the
    // digits' value, and each setText also refreshes the exponent label.
    if (tfHochzahl->text().toLongLong() < 1) tfHochzahl->setText(QStringLiteral("1"));
    if (tfHochzahl->text().toLongLong() > forge_iteration::kMaxExponent)
      tfHochzahl->setText(QString::number(forge_iteration::kMaxExponent));
    Exponent = tfHochzahl->text().toInt();
    InvertImaginary = cbImaginaer->isChecked();
  }
  // Choosing the same settings again keeps the current view.
  if (Exponent != keptExponent || InvertImaginary != keptInvert) Forge.ResetView();
  hide();
  if (fmMain) fmMain->UpdateHistorySettings();
  Forge.ComputePicture();
}
