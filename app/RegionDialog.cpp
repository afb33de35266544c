/*
 * Builds the layout both region dialogs share in code and keeps the long double fields in step
 * with the edits while the user types. Each real edit's change handler converts the text and
 * stores it only when the conversion succeeds, so a field keeps its last valid value. The depth
 * edit takes digits only. Typed characters of the six real edits pass through the key filter,
 * which can drop or replace them. A subclass supplies MessageBase and calls the protected steps:
 * FillEdits writes the fields into the edits, and CheckFields with PassFieldsToEngine checks them
 * and hands them on. Hiding the dialog from code enables the main window again.
 */
#include "RegionDialog.h"

#include <QHideEvent>
#include <QKeyEvent>

#include "Controls.h"
#include "Dialogs.h"
#include "Farbpalette.h"
#include "Limits.h"
#include "Main.h"
#include "Maker_kl.h"
#include "Numbers.h"
#include "StringTable.h"

namespace {

// Layout values of both region dialogs.
constexpr int kFormWidth = 448;
constexpr int kFormHeight = 186;
// The depth edit passes its own narrower width of 80; every other edit uses this default.
constexpr int kEditWidth = 150;
constexpr int kEditHeight = 21;

// A label 16 pixels high inside parent, at x, y with width w; the parent owns it.
QLabel* MakeLabel(QWidget* parent, const char* name, const QString& caption, int x, int y, int w) {
  auto* l = new QLabel(caption, parent);
  l->setObjectName(name);
  l->setGeometry(x, y, w, 16);
  return l;
}

QLineEdit* MakeEdit(QWidget* parent, const char* name, int x, int y, int w = kEditWidth) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(name);
  e->setGeometry(x, y, w, kEditHeight);
  return e;
}

}  // namespace

// The form keeps a fixed size of 448 by 186. Both group boxes lay out their label and edit pairs
// in two columns, at x 62 and x 272.
TRegionDialog::TRegionDialog(QWidget* parent) : QWidget(parent, Qt::Dialog) {
  // Single border with only the system menu's close box.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                 Qt::MSWindowsFixedSizeDialogHint);
  setFixedSize(kFormWidth, kFormHeight);
  QFont f(QStringLiteral("Arial"));
  f.setPixelSize(12);
  setFont(f);

  gbBildbereich = new QGroupBox(QStringLiteral("Bildbereich"), this);
  gbBildbereich->setObjectName("gbBildbereich");
  gbBildbereich->setGeometry(8, 4, 432, 78);
  bfLeft = MakeLabel(gbBildbereich, "bfLeft", QStringLiteral("Links:"), 10, 24, 52);
  tfLeft = MakeEdit(gbBildbereich, "tfLeft", 62, 21);
  bfRight = MakeLabel(gbBildbereich, "bfRight", QStringLiteral("Rechts:"), 222, 24, 48);
  tfRight = MakeEdit(gbBildbereich, "tfRight", 272, 21);
  bfTop = MakeLabel(gbBildbereich, "bfTop", QStringLiteral("Oben:"), 10, 50, 52);
  tfTop = MakeEdit(gbBildbereich, "tfTop", 62, 47);
  bfBottom = MakeLabel(gbBildbereich, "bfBottom", QStringLiteral("Unten:"), 222, 50, 48);
  tfBottom = MakeEdit(gbBildbereich, "tfBottom", 272, 47);

  gbJuliaKonstante = new QGroupBox(QString::fromUtf8("Konstante für Julia-Menge"), this);
  gbJuliaKonstante->setObjectName("gbJuliaKonstante");
  gbJuliaKonstante->setGeometry(8, 88, 432, 52);
  gbJuliaKonstante->setToolTip(QStringLiteral("Wird für Mandelbrotmenge nicht verwendet"));
  bfJuliaX = MakeLabel(gbJuliaKonstante, "bfJuliaX", QStringLiteral("X:"), 10, 24, 52);
  tfJuliaX = MakeEdit(gbJuliaKonstante, "tfJuliaX", 62, 21);
  bfJuliay = MakeLabel(gbJuliaKonstante, "bfJuliay", QStringLiteral("Y:"), 222, 24, 48);
  tfJuliaY = MakeEdit(gbJuliaKonstante, "tfJuliaY", 272, 21);

  bfTiefe = MakeLabel(this, "bfTiefe", QStringLiteral("Tiefe:"), 18, 156, 52);
  bfTiefe->setToolTip(QStringLiteral("Maximale Berechnungstiefe"));
  tfTiefe = MakeEdit(this, "tfTiefe", 70, 153, 80);
  tfTiefe->setMaxLength(8);
  tfTiefe->setToolTip(
      QStringLiteral("Maximale Berechnungstiefe (%1 bis %2)").arg(kMinDepth).arg(kMaxDepth));
  bsOK = new QPushButton(QStringLiteral("OK"), this);
  bsOK->setObjectName("bsOK");
  bsOK->setGeometry(264, 151, 84, 25);
  bsOK->setToolTip(QString::fromUtf8("Bestätigen"));
  bsAbort = new QPushButton(QStringLiteral("Abbrechen"), this);
  bsAbort->setObjectName("bsAbort");
  bsAbort->setGeometry(356, 151, 84, 25);
  bsAbort->setToolTip(QStringLiteral("Alten Bereich beibehalten"));

  // Each real edit's textChanged reaches its own handler through a pointer to member captured by
  // the lambda. Each real edit also gets this dialog as event filter, so its keys pass
  // eventFilter. The depth edit gets no filter; SetDigitsOnly limits it instead.
  const std::pair<QLineEdit*, void (TRegionDialog::*)()> reals[] = {
      {tfLeft, &TRegionDialog::tfLeftChange},     {tfRight, &TRegionDialog::tfRightChange},
      {tfTop, &TRegionDialog::tfTopChange},       {tfBottom, &TRegionDialog::tfBottomChange},
      {tfJuliaX, &TRegionDialog::tfJuliaXChange}, {tfJuliaY, &TRegionDialog::tfJuliaYChange},
  };
  for (const auto& r : reals) {
    auto handler = r.second;
    connect(r.first, &QLineEdit::textChanged, this, [this, handler] { (this->*handler)(); });
    r.first->installEventFilter(this);
  }
  connect(tfTiefe, &QLineEdit::textChanged, this, [this] { tfTiefeChange(); });
  TfmFarbpalette::SetDigitsOnly(tfTiefe);
  platform::SetDialogKeys(this, bsOK, bsAbort);
}

// Without a main window the id is used unshifted, which is the first language.
QString TRegionDialog::Text(int id) { return LoadStr(id + (fmMain ? fmMain->LangOffset : 0)); }

void TRegionDialog::RealChange(QLineEdit* edit, long double& field) {
  // A text that does not convert (empty, a lone sign or separator) leaves the field.
  long double v;
  // A failed conversion only leaves the field as it was; no message is shown, so half-typed
  // numbers do not interrupt the user.
  if (platform::TryStrToFloat(edit->text(), v)) field = v;
}

void TRegionDialog::tfLeftChange() { RealChange(tfLeft, RegionLeft); }
void TRegionDialog::tfRightChange() { RealChange(tfRight, RegionRight); }
void TRegionDialog::tfTopChange() { RealChange(tfTop, RegionTop); }
void TRegionDialog::tfBottomChange() { RealChange(tfBottom, RegionBottom); }
void TRegionDialog::tfJuliaXChange() { RealChange(tfJuliaX, JuliaX); }
void TRegionDialog::tfJuliaYChange() { RealChange(tfJuliaY, JuliaY); }

void TRegionDialog::tfTiefeChange() {
  const QString text = tfTiefe->text();
  // An empty edit keeps the old depth without a message, so the user can clear the edit and type a
  // new number.
  if (text.isEmpty()) return;
  int32_t v;
  if (!platform::TryStrToInt(text, v)) {
    // Only a paste or code can bring a non-number here; the depth stays as it was.
    platform::ShowMessage(Text(MessageBase() + 30), this);
    return;
  }
  // No range test here; CheckFields rejects a depth outside the range when OK is pressed.
  DepthValue = v;
}

void TRegionDialog::tfRightKeyPress(QObject* Sender, QChar& Key) {
  TfmFarbpalette::RealKeyPress(Sender, Key);
}

bool TRegionDialog::CheckFields() {
  if (!(RegionLeft < RegionRight)) {
    platform::ShowMessage(Text(MessageBase() + 10), this);
    return false;
  }
  if (!(RegionTop < RegionBottom)) {
    platform::ShowMessage(Text(MessageBase() + 20), this);
    return false;
  }
  // The comparison is unsigned, so a negative depth such as -1 becomes 4294967295 and lands above
  // the range without a test of its own.
  if (uint32_t(DepthValue) < uint32_t(kMinDepth) || uint32_t(DepthValue) > uint32_t(kMaxDepth)) {
    platform::ShowMessage(Text(MessageBase() + 30), this);
    return false;
  }
  return true;
}

void TRegionDialog::PassFieldsToEngine() {
  Forge.SetXMin(RegionLeft);
  Forge.SetXMax(RegionRight);
  Forge.SetYMin(RegionTop);
  Forge.SetYMax(RegionBottom);
  Forge.SetJuliaRe(JuliaX);
  Forge.SetJuliaIm(JuliaY);
  // The engine gets one more than the depth; for example, depth 1000 sets an iteration limit of
  // 1001.
  Forge.SetIterLimit(DepthValue + 1);
}

// setText fires textChanged, so each handler parses the shown 18-digit text back into its field. A
// field may therefore come back rounded to those digits.
void TRegionDialog::FillEdits() {
  tfLeft->setText(platform::FloatToStr18(RegionLeft));
  tfRight->setText(platform::FloatToStr18(RegionRight));
  tfTop->setText(platform::FloatToStr18(RegionTop));
  tfBottom->setText(platform::FloatToStr18(RegionBottom));
  // Shown as unsigned, so a negative depth appears as a large number that CheckFields rejects.
  tfTiefe->setText(QString::number(uint32_t(DepthValue)));
  tfJuliaX->setText(platform::FloatToStr18(JuliaX));
  tfJuliaY->setText(platform::FloatToStr18(JuliaY));
}

void TRegionDialog::FormHide() {
  if (fmMain) fmMain->setEnabled(true);
}

bool TRegionDialog::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    const QString text = key->text();
    // Only typed characters pass the filter; shortcuts, navigation and editing
    // keys (Esc, F-keys, Ctrl+C/V, arrows) go their usual way.
    const bool typed =
        text.size() == 1 && (text[0] >= QLatin1Char(' ') || text[0] == QChar(8)) &&
        !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    if (typed) {
      QChar c = text[0];
      tfRightKeyPress(watched, c);
      // A null character from the key filter swallows the key.
      if (c.isNull()) return true;
      if (c != text[0]) {
        // A replaced character goes in at the cursor in place of the original key. An unchanged
        // one goes on to the edit's usual handling.
        static_cast<QLineEdit*>(watched)->insert(QString(c));
        return true;
      }
    }
  }
  return QWidget::eventFilter(watched, event);
}

void TRegionDialog::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // Only hides from code re-enable the main window; spontaneous ones from the window system do
  // not.
  if (!event->spontaneous()) FormHide();
}
