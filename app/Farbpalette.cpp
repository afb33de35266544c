/*
 * Builds the colour table the engine draws with, from a preset palette or from up to 16 hand-made
 * transitions, each with a start colour, an end colour and a step count. The model lives in
 * globals shared with the program: the active transition count, the steps, the colour total, and
 * each transition's share of the colours left after the earlier ones, so that a new total can be
 * spread back over the transitions. SettingsGuard is cleared while the code rewrites edits itself,
 * so their text-change handlers return early instead of re-entering. Anwenden shows the columns
 * and sums their steps, "Palette erstellen" turns steps and colours into ColorTable, and "Neu
 * Zeichnen" or "Neu Berechnen" hand the table on to the picture.
 */
#include "Farbpalette.h"

#include "Application.h"
#include "Color.h"
#include "Dialogs.h"
#include "Info.h"
#include "Main.h"
#include "Maker_kl.h"
#include "Numbers.h"
#include "StringTable.h"

#include <QAction>
#include <QCheckBox>
#include <QEvent>
#include <QFocusEvent>
#include <QFrame>
#include <QGroupBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionFrame>
#include <cmath>
#include <new>

TfmFarbpalette* fmFarbpalette = nullptr;

// The colour count the table should have: the sum of the steps, or a total typed by the user.
int32_t ColorTotal = 0;
int32_t TransitionCount = 0;
int32_t TransitionSteps[16] = {};
// Each transition's fraction of the colours still left after the transitions before it, not of the
// whole total.
float TransitionShare[16] = {};
// Colours not yet given out while shares are computed or spread.
float ShareRest = 0;
float Softness = 0;
// True while text-change handlers may act; cleared around changes the code makes itself.
bool SettingsGuard = false;

namespace {

// The table holds at most what its 16-bit size can count.
constexpr int kMaxTableSize = 32767;

QString Dec(long long v) { return QString::number(v); }

// Labels get room for the longer of their German and English captions: the language
// switch changes the text but not the size.
QLabel* MakeLabel(QWidget* parent, const QString& text, int x, int y, int w, int h) {
  auto* l = new QLabel(text, parent);
  l->setGeometry(x, y, w, h);
  return l;
}

QSlider* MakeTrackBar(QWidget* parent, int min, int max, int pos, int x, int y, int w, int h) {
  auto* s = new QSlider(Qt::Horizontal, parent);
  s->setRange(min, max);
  s->setValue(pos);
  s->setGeometry(x, y, w, h);
  s->setTickPosition(QSlider::TicksBelow);
  // One tick per value and a page step of 1, so a click beside the handle moves the slider by a
  // single value.
  s->setTickInterval(1);
  s->setPageStep(1);
  return s;
}

// The small pictures at the two ends of the softness bar: a straight ramp and a curve.
QPixmap RampPicture(bool curved) {
  // A 16x16 white image; the curve runs over 15 points from (1, 14) to (15, 2).
  QImage img(16, 16, QImage::Format_RGB32);
  img.fill(Qt::white);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setPen(QPen(Qt::black, 1.2));
  QPainterPath path;
  for (int x = 0; x <= 14; ++x) {
    double f = x / 14.0;
    // The curved form is the cosine ramp that BuildPalette uses at full softness; the straight one
    // is its softness 0.
    double w = curved ? (1 - std::cos(f * M_PI)) / 2 : f;
    QPointF pt(1 + x, 14 - 12 * w);
    if (x == 0)
      path.moveTo(pt);
    else
      path.lineTo(pt);
  }
  p.drawPath(path);
  return QPixmap::fromImage(img);
}

}  // namespace

// ---------------------------------------------------------------- column controls

EditFilter::EditFilter(int maxLength, bool digitsOnly, QObject* parent)
    : QValidator(parent), MaxLength(maxLength), DigitsOnly(digitsOnly) {}

QValidator::State EditFilter::validate(QString& input, int&) const {
  // A MaxLength of 0 means no length limit; Invalid rather than Intermediate makes the edit refuse
  // the change outright, and an empty text passes both tests.
  if (MaxLength > 0 && input.size() > MaxLength) return Invalid;
  if (DigitsOnly && !TfmFarbpalette::IsAllDigits(input)) return Invalid;
  return Acceptable;
}

MyTLabel::MyTLabel(QWidget* parent) : QLabel(parent) {}
MyTShape::MyTShape(QWidget* parent) : platform::ColorShape(parent) {
  setCursor(Qt::PointingHandCursor);
}
// textFont_ holds the full-size font; the font shown is only a shrunk copy of it.
MyTEdit::MyTEdit(QWidget* parent) : QLineEdit(parent), textFont_(font()) {
  connect(this, &QLineEdit::textChanged, this, [this] { FitText(); });
}

void MyTEdit::SetTextFont(const QFont& font) {
  textFont_ = font;
  FitText();
}

// Each text change picks the largest pixel size, counting down from the full font to 7, at which
// the text fits the content rectangle; at 7 the loop ends even if the text is still too wide.
void MyTEdit::FitText() {
  // The line edit keeps an inner margin of its own beside the frame; the digits may use it.
  setTextMargins(-2, 0, -2, 0);
  QStyleOptionFrame frame;
  initStyleOption(&frame);
  // Inside the frame, less one pixel for the cursor.
  const int room = style()->subElementRect(QStyle::SE_LineEditContents, &frame, this).width() - 1;
  QFont f = textFont_;
  // A font given in points has no pixel size, so QFontInfo supplies it.
  const int full = f.pixelSize() > 0 ? f.pixelSize() : QFontInfo(f).pixelSize();
  for (int size = full; size >= 7; --size) {
    f.setPixelSize(size);
    if (QFontMetrics(f).horizontalAdvance(text()) <= room) break;
  }
  // The font is replaced only when the chosen size differs from the one shown.
  if (f != font()) setFont(f);
}

// ---------------------------------------------------------------- input routines

bool TfmFarbpalette::IsAllDigits(const QString& text) {
  // Only ASCII 0-9 count, and an empty text returns true, so callers test for emptiness
  // themselves.
  for (QChar c : text)
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
  return true;
}

void TfmFarbpalette::SetDigitsOnly(QLineEdit* edit) {
  if (!edit) return;
  // Keep a length filter the edit already has; Qt's own maximum length stays as it is.
  if (auto* f = qobject_cast<EditFilter*>(const_cast<QValidator*>(edit->validator()))) {
    // A filter set earlier, such as the three-character filter of a steps edit, keeps its length
    // and gains the digit rule.
    f->DigitsOnly = true;
    return;
  }
  // The new filter has no length limit and is owned by the edit.
  edit->setValidator(new EditFilter(0, true, edit));
}

void TfmFarbpalette::SetDigitsOnly(platform::LabeledEdit* edit) {
  SetDigitsOnly(static_cast<QLineEdit*>(edit));
}

// Key is changed in place, and a null QChar drops it; both '.' and ',' become the platform's
// decimal separator, accepted only once per text.
void TfmFarbpalette::RealKeyPress(QObject* Sender, QChar& Key) {
  auto* edit = qobject_cast<QLineEdit*>(Sender);
  const QString text = edit ? edit->text() : QString();
  const QChar sep = QLatin1Char(platform::DecimalSeparator);
  if (Key == QLatin1Char('.') || Key == QLatin1Char(',')) {
    Key = text.contains(sep) ? QChar() : sep;
    return;
  }
  if (Key == QLatin1Char('-')) {
    int caret = 0;
    if (edit) caret = edit->hasSelectedText() ? edit->selectionStart() : edit->cursorPosition();
    // A minus passes only at the very start (caret or selection start at 0) and only if the text
    // has none yet.
    if (caret != 0 || text.contains(QLatin1Char('-'))) Key = QChar();
    return;
  }
  // Digits and backspace (character 8) pass unchanged; every other key is dropped.
  if ((Key >= QLatin1Char('0') && Key <= QLatin1Char('9')) || Key == QChar(8)) return;
  Key = QChar();
}

// ---------------------------------------------------------------- construction

TfmFarbpalette::TfmFarbpalette(QWidget* parent) : QDialog(parent) {
  fmFarbpalette = this;
  // No column exists yet, so none is active.
  TransitionCount = 0;
  setWindowTitle(QStringLiteral("Farbpalette"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint |
                 Qt::WindowTitleHint);
  setFixedSize(581, 411);
  setCursor(Qt::PointingHandCursor);
  QFont f(QStringLiteral("Arial"));
  f.setPixelSize(12);
  setFont(f);

  // Preset palettes.
  gbVorlagen = new QGroupBox(QStringLiteral("Standardpaletten"), this);
  gbVorlagen->setGeometry(12, 4, 141, 164);
  auto radio = [this](const char* caption, int top) {
    auto* r = new QRadioButton(QString::fromUtf8(caption), gbVorlagen);
    r->setGeometry(20, top, 100, 17);
    return r;
  };
  rbOrangeBlau = radio("Orange-Blau", 20);
  rbRegenbogen448 = radio("Regenbogen", 40);
  rbFeuerkreis256 = radio("Feuer", 60);
  rbAchtFarben = radio("Acht Farben", 80);
  rbMonochrom = radio("Monochrom", 100);
  rbBunt = radio("Bunt", 120);
  rbSaegezahn = radio("Sägezahn", 140);

  // Supersampling and fine steps.
  bfSuperSampling =
      MakeLabel(this, QStringLiteral("Supersampling Antialiasing (SSAA)"), 164, 9, 215, 16);
  bfSuperSampling->setAlignment(Qt::AlignHCenter);
  // The value 1 is set before the handler is connected, so the label keeps its construction text.
  tbSuperSampling = MakeTrackBar(this, 1, 10, 1, 164, 23, 215, 24);
  bfSamplingAusgabe =
      MakeLabel(this, QStringLiteral("1 x 1 Pixel deaktiviert (sehr schnell)"), 164, 47, 215, 16);
  bfSamplingAusgabe->setAlignment(Qt::AlignHCenter);
  bfFeinstufen = MakeLabel(this, QStringLiteral("Feinstufen:"), 164, 76, 215, 16);
  bfFeinstufen->setAlignment(Qt::AlignHCenter);
  tbFeinstufen = MakeTrackBar(this, 1, 50, 1, 164, 90, 215, 24);
  bfFeinstufenWerte = MakeLabel(this, QStringLiteral("1 (Standard)"), 164, 114, 215, 16);
  bfFeinstufenWerte->setAlignment(Qt::AlignHCenter);
  bsNeuBerechnen = new QPushButton(QStringLiteral("Neu Berechnen"), this);
  bsNeuBerechnen->setGeometry(172, 141, 201, 25);

  // Tip box and the link to the project's pages.
  Hinweisbox = new QGroupBox(QStringLiteral("Tipp:"), this);
  Hinweisbox->setGeometry(384, 4, 184, 121);
  Tipptext = new QLabel(LoadStr(3470), Hinweisbox);
  Tipptext->setWordWrap(true);
  Tipptext->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  Tipptext->setGeometry(8, 18, 168, 98);
  Tipptext2 = MakeLabel(this, QStringLiteral("Weitere Tipps und Hilfe auf"), 384, 136, 185, 15);
  Link = MakeLabel(this, LoadStr(3490), 384, 152, 185, 15);
  Link->setStyleSheet(QStringLiteral("color: blue; text-decoration: underline;"));
  Link->installEventFilter(this);

  // Manual transitions.
  gbFarbenManuell = new QGroupBox(this);
  gbFarbenManuell->setGeometry(12, 170, 557, 235);
  QWidget* g = gbFarbenManuell;
  bfAnzahlUeberg = MakeLabel(g, QStringLiteral("Anzahl der Übergänge"), 10, 16, 145, 16);
  // Two characters at most; Anwenden accepts only 1 to 16.
  tfAnzahlUeberg = new QLineEdit(QStringLiteral("10"), g);
  tfAnzahlUeberg->setGeometry(10, 34, 31, 23);
  tfAnzahlUeberg->setValidator(new EditFilter(2, false, tfAnzahlUeberg));
  bsAnwenden = new QPushButton(QStringLiteral("Anwenden"), g);
  bsAnwenden->setGeometry(52, 34, 80, 22);
  tfStufenzahl = new platform::LabeledEdit(g);
  tfStufenzahl->EditLabel->setText(QStringLiteral("Farbenzahl"));
  tfStufenzahl->setGeometry(163, 34, 62, 23);
  // Up to five characters; tfStufenzahlChange caps the total at 30000.
  tfStufenzahl->setValidator(new EditFilter(5, false, tfStufenzahl));
  bfWeichheit = MakeLabel(g, QStringLiteral("Weiche Farbübergänge:"), 286, 16, 132, 16);
  bfUebergaenge = MakeLabel(g, QStringLiteral("50"), 419, 16, 30, 16);
  imgDreieck = new QLabel(g);
  imgDreieck->setPixmap(RampPicture(false));
  imgDreieck->setGeometry(236, 38, 16, 16);
  // Softness from 0 to 100 with a tick every ten; tbWeichheitChange turns it into 0.0 to 1.0.
  tbWeichheit = MakeTrackBar(g, 0, 100, 50, 254, 32, 219, 30);
  tbWeichheit->setTickInterval(10);
  imgSinus = new QLabel(g);
  imgSinus->setPixmap(RampPicture(true));
  imgSinus->setGeometry(474, 38, 16, 16);
  bfGrundFarbe = MakeLabel(g, QStringLiteral("Kernfarbe"), 492, 16, 64, 16);
  shGrundFarbe = new platform::ColorShape(g);
  shGrundFarbe->setCursor(Qt::PointingHandCursor);
  shGrundFarbe->setGeometry(511, 33, 20, 20);
  shGrundFarbe->SetBrushColor(0x000000);
  auto rowLabel = [g](const char* text, int top) {
    QLabel* l = MakeLabel(g, QString::fromUtf8(text), 3, top, 45, 15);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return l;
  };
  bfNummer = rowLabel("Nr.", 63);
  bfVon = rowLabel("von", 83);
  bfZu = rowLabel("zu", 108);
  bfStufen = rowLabel("Stufen", 132);
  bsInvert = new QPushButton(QStringLiteral("Farben invertieren"), g);
  bsInvert->setGeometry(10, 164, 121, 25);
  cbRueckwerts = new QCheckBox(QStringLiteral("Rückwärts"), g);
  cbRueckwerts->setGeometry(158, 168, 97, 17);
  bfOffset = MakeLabel(g, QStringLiteral("Offset"), 243, 168, 40, 16);
  shOffset = new QFrame(g);
  shOffset->setFrameShape(QFrame::HLine);
  shOffset->setGeometry(284, 175, 76, 2);
  shOffset2 = new QFrame(g);
  shOffset2->setFrameShape(QFrame::VLine);
  shOffset2->setGeometry(358, 175, 2, 17);
  tfOffset = new QLineEdit(QStringLiteral("0"), g);
  tfOffset->setGeometry(364, 164, 65, 23);
  tfOffset->setValidator(new EditFilter(5, false, tfOffset));
  bsNeuZeichnen = new QPushButton(QStringLiteral("Neu Zeichnen"), g);
  bsNeuZeichnen->setGeometry(436, 164, 109, 25);
  // The range 0 to 1000 holds only until Anwenden or BuildPalette set the maximum from the table.
  tbOffset = MakeTrackBar(g, 0, 1000, 0, 1, 192, 437, 17);
  tbOffset->setTickPosition(QSlider::NoTicks);
  imgFarbAnzeige = new QLabel(g);
  imgFarbAnzeige->setGeometry(10, 208, 419, 25);
  bsErstellen = new QPushButton(QStringLiteral("Palette erstellen"), g);
  bsErstellen->setGeometry(436, 208, 109, 25);

  // Setting a control from code runs its handler, as a user's change would.
  connect(tbSuperSampling, &QSlider::valueChanged, this, [this] { tbSuperSamplingChange(); });
  connect(tbFeinstufen, &QSlider::valueChanged, this, [this] { tbFeinstufenChange(); });
  connect(tbWeichheit, &QSlider::valueChanged, this, [this] { tbWeichheitChange(); });
  connect(tbOffset, &QSlider::valueChanged, this, [this] { tbOffsetChange(); });
  connect(tfStufenzahl, &QLineEdit::textChanged, this, [this] { tfStufenzahlChange(); });
  tfStufenzahl->installEventFilter(this);
  connect(tfOffset, &QLineEdit::textChanged, this, [this] { tfOffsetChange(); });
  connect(cbRueckwerts, &QCheckBox::toggled, this, [this] { cbRueckwertsClick(); });
  connect(bsAnwenden, &QPushButton::clicked, this, [this] { bsAnwendenClick(bsAnwenden); });
  connect(bsErstellen, &QPushButton::clicked, this, [this] { bsErstellenClick(); });
  connect(bsNeuZeichnen, &QPushButton::clicked, this, [this] { bsNeuZeichnenClick(); });
  connect(bsNeuBerechnen, &QPushButton::clicked, this, [this] { bsNeuBerechnenClick(); });
  connect(bsInvert, &QPushButton::clicked, this, [this] { bsInvertClick(); });
  connect(shGrundFarbe, &platform::ColorShape::mouseDown, this,
          [this] { shGrundFarbeMouseDown(); });
  // A preset's handler runs only when its button becomes ticked.
  const std::pair<QRadioButton*, void (TfmFarbpalette::*)()> presets[] = {
      {rbOrangeBlau, &TfmFarbpalette::rbOrangeBlauClick},
      {rbRegenbogen448, &TfmFarbpalette::rbRegenbogen448Click},
      {rbFeuerkreis256, &TfmFarbpalette::rbFeuerkreis256Click},
      {rbAchtFarben, &TfmFarbpalette::rbAchtFarbenClick},
      {rbMonochrom, &TfmFarbpalette::rbMonochromClick},
      {rbBunt, &TfmFarbpalette::rbBuntClick},
      {rbSaegezahn, &TfmFarbpalette::rbSaegezahnClick},
  };
  for (const auto& pr : presets) {
    auto handler = pr.second;
    connect(pr.first, &QRadioButton::toggled, this, [this, handler](bool on) {
      if (on) (this->*handler)();
    });
  }

  // The 16 transition columns: number labels, start squares, end squares (all hidden).
  for (int t = 0; t < 16; ++t) {
    auto* l = new MyTLabel(g);
    // Columns stand 31 pixels apart from x 56, so the sixteenth (t = 15) sits at x 521.
    l->setGeometry(56 + 31 * t, 63, 20, 20);
    l->setText(Dec(t + 1));
    l->setAlignment(Qt::AlignCenter);
    l->setFont(QFont(QStringLiteral("Arial")));
    l->setToolTip(LoadStr(1210));
    l->hide();
    NumberLabels[t] = l;
  }
  // Role 0 is the start square (y 80, black) and role 1 the end square (y 105, white); ColumnIndex
  // and ColorRole let one handler find a square's place.
  for (int role = 0; role < 2; ++role) {
    for (int t = 0; t < 16; ++t) {
      auto* s = new MyTShape(g);
      s->setGeometry(56 + 31 * t, role == 0 ? 80 : 105, 20, 20);
      s->SetBrushColor(role == 0 ? 0x000000 : 0xFFFFFF);
      s->ColumnIndex = t;
      s->ColorRole = role;
      s->setToolTip(LoadStr(role == 0 ? 1220 : 1230));
      s->hide();
      connect(s, &platform::ColorShape::mouseDown, this, [this, s] { ColorShapeMouseDown(s); });
      ColorShapes[t][role] = s;
    }
  }
  // The guard is set before the texts below, so each "64" runs StepsEditChange and stores 64 as
  // that column's steps; with no transition active yet, the total stays 0.
  SettingsGuard = true;
  QFont small(QStringLiteral("Arial"));
  small.setPixelSize(11);
  for (int t = 0; t < 16; ++t) {
    auto* e = new MyTEdit(g);
    // The 24-wide edits start two pixels left of the 20-wide squares, so both stand centred in the
    // column.
    e->setGeometry(54 + 31 * t, 130, 24, 24);
    e->SetTextFont(small);
    e->setValidator(new EditFilter(3, false, e));
    e->ColumnIndex = t;
    e->setToolTip(LoadStr(1240));
    e->hide();
    connect(e, &QLineEdit::textChanged, this, [this, e] { StepsEditChange(e); });
    e->installEventFilter(this);
    StepsEdits[t] = e;
    e->setText(QStringLiteral("64"));
  }
  // The slider got its 1 before its handler was connected, so the value is stored here directly.
  Supersampling = 1;
  SetDigitsOnly(tfAnzahlUeberg);
  SetDigitsOnly(tfOffset);
  SetDigitsOnly(tfStufenzahl);
  // Ticked after all connections, so the preset's handler runs.
  rbOrangeBlau->setChecked(true);
}

TfmFarbpalette::~TfmFarbpalette() {
  if (fmFarbpalette == this) fmFarbpalette = nullptr;
}

void TfmFarbpalette::showEvent(QShowEvent* event) {
  // Centred on the main window.
  if (!event->spontaneous()) platform::Application::CentreOnMainWindow(this);
  QDialog::showEvent(event);
}

bool TfmFarbpalette::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusOut) {
    // Leaving a field inside the window; switching to another window is no exit.
    auto reason = static_cast<QFocusEvent*>(event)->reason();
    if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
      // Leaving the total spreads it over the transitions; leaving a steps edit restores its
      // stored value.
      if (watched == tfStufenzahl)
        tfStufenzahlExit();
      else if (auto* e = qobject_cast<MyTEdit*>(watched))
        StepsEditExit(e);
    }
  } else if (event->type() == QEvent::MouseButtonPress && watched == Link) {
    // The about box's handler opens the address; it needs no object of its own.
    TfmInfo::bfWolkengangClick();
    // The click is consumed and goes no further.
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

QString TfmFarbpalette::Text(int id) const {
  // The main window's language offset moves each id to its text in the current language; without
  // the main window the id is used as given.
  return LoadStr(id + (fmMain ? fmMain->LangOffset : 0));
}

void TfmFarbpalette::UntickPresets() {
  QRadioButton* all[] = {rbOrangeBlau, rbRegenbogen448, rbFeuerkreis256, rbAchtFarben,
                         rbMonochrom,  rbBunt,          rbSaegezahn};
  // An exclusive group refuses to untick its checked button.
  for (QRadioButton* r : all) {
    if (!r->isChecked()) continue;
    r->setAutoExclusive(false);
    r->setChecked(false);
    r->setAutoExclusive(true);
  }
}

// ---------------------------------------------------------------- steps, total, shares

void TfmFarbpalette::ComputeShares() {
  // Without a total the shares have nothing to refer to; they keep their values.
  if (ColorTotal == 0) return;
  // Example: steps 64 and 64 with a total of 128 give a first share of 64 / 128 = 0.5, leaving 64,
  // then 64 / 64 = 1, leaving 0, which becomes 1 so that a further transition would not divide by
  // zero.
  ShareRest = float(ColorTotal);
  for (int t = 0; t < TransitionCount; ++t) {
    TransitionShare[t] = float((long double)TransitionSteps[t] / (long double)ShareRest);
    ShareRest = float((long double)ShareRest - (long double)TransitionShare[t] * ShareRest);
    if (ShareRest == 0) ShareRest = 1;
  }
}

// Steps are kept between 1 and 999: "0" becomes "1" and "1500" becomes "999"; these rewrites run
// with the guard cleared, so they do not re-enter.
void TfmFarbpalette::StepsEditChange(QObject* Sender) {
  if (!SettingsGuard) return;
  auto* e = qobject_cast<MyTEdit*>(Sender);
  if (!e) return;
  SettingsGuard = false;
  const int c = e->ColumnIndex;
  const QString text = e->text();
  if (!text.isEmpty() && IsAllDigits(text)) {
    // At most 5 digits reach here (3 typed, or a redistributed count).
    const long long v = text.left(9).toLongLong();
    if (v == 0)
      e->setText(QStringLiteral("1"));
    else if (v > 999)
      e->setText(QStringLiteral("999"));
    TransitionSteps[c] = e->text().toInt();
    SumTransitionSteps();
  } else if (!text.isEmpty()) {
    // A non-digit text is replaced by the stored steps; an empty text stays until the edit loses
    // focus.
    e->setText(Dec(TransitionSteps[c]));
  }
  // Shares are recomputed in every case, empty text included.
  ComputeShares();
  SettingsGuard = true;
}

void TfmFarbpalette::StepsEditExit(QObject* Sender) {
  auto* e = qobject_cast<MyTEdit*>(Sender);
  // An emptied edit gets back its last stored value here.
  if (e) e->setText(Dec(TransitionSteps[e->ColumnIndex]));
}

void TfmFarbpalette::SumTransitionSteps() {
  ColorTotal = 0;
  // Only active transitions count, and empty edits add nothing.
  for (int t = 0; t < TransitionCount; ++t) {
    const QString s = StepsEdits[t]->text();
    if (!s.isEmpty()) {
      ColorTotal += s.toInt();
      // With the guard set (from Anwenden) each setText runs tfStufenzahlChange, which reads the
      // running sum back as ColorTotal; from a steps edit the guard is clear and it does not.
      tfStufenzahl->setText(Dec(ColorTotal));
    }
  }
  // Any change to the steps means the palette is no longer a preset.
  UntickPresets();
}

void TfmFarbpalette::tfStufenzahlChange() {
  if (!SettingsGuard) return;
  const QString text = tfStufenzahl->text();
  if (!text.isEmpty() && IsAllDigits(text)) {
    // The capping setText runs this handler once more on "30000" before the line below reads the
    // text.
    if (text.toLongLong() > 30000) tfStufenzahl->setText(QStringLiteral("30000"));
    ColorTotal = tfStufenzahl->text().toInt();
  } else {
    // Empty or non-digit text clears the field with the guard off and sets the total to 0.
    SettingsGuard = false;
    tfStufenzahl->setText(QString());
    SettingsGuard = true;
    ColorTotal = 0;
  }
  UntickPresets();
}

void TfmFarbpalette::tfStufenzahlExit() {
  // TableSize is the size from the last build or Anwenden, not the total just spread.
  RescaleTransitionSteps();
  tbOffset->setMaximum(TableSize);
}

void TfmFarbpalette::RescaleTransitionSteps() {
  if (!SettingsGuard) return;
  SettingsGuard = false;
  // Each transition gets its share of the colours still left, rounded: a total of 128 with shares
  // 0.5 and 1 gives 128 × 0.5 + 0.5 = 64.5, so 64, leaving 64, then 64.
  ShareRest = float(ColorTotal);
  int given = 0;
  for (int t = 0; t < TransitionCount; ++t) {
    long double v = (long double)TransitionShare[t] * (long double)ShareRest + 0.5L;
    // Shares from a settings file may be anything: the steps of all transitions, one
    // at least for each still to come, stay within the table's 16-bit size, and the
    // value is in the int range before it is converted.
    const int room = kMaxTableSize - given - (TransitionCount - 1 - t);
    // The tests are negated so that a NaN value also fails them and gets clamped.
    if (!(v < room)) v = room;
    if (!(v >= 1)) v = 1;
    const int steps = int(v);
    given += steps;
    TransitionSteps[t] = steps;
    ShareRest = float((long double)ShareRest - steps);
    // The guard is clear, so this does not run StepsEditChange.
    StepsEdits[t]->setText(Dec(steps));
  }
  // Raising a transition to one step can give out more than the total: a total of 1 with shares
  // 0.5 and 1 gives 1, then 0.5 raised to 1, a rest of -1, so the total becomes 2.
  if (ShareRest < 0) {
    ColorTotal = int32_t((long double)ColorTotal - (long double)ShareRest);
    // The guard is still clear, so tfStufenzahlChange does not overwrite ColorTotal.
    tfStufenzahl->setText(Dec(ColorTotal));
    // The shares no longer describe these steps: taken from them again, as for typed
    // steps, so that total and shares, written and read back, give the same steps.
    ComputeShares();
  }
  SettingsGuard = true;
}

// ---------------------------------------------------------------- count, build, preview

void TfmFarbpalette::bsAnwendenClick(QObject*) {
  const QString text = tfAnzahlUeberg->text();
  // An empty or non-digit count is reported and focus goes back to the field.
  if (text.isEmpty() || !IsAllDigits(text)) {
    platform::ShowMessage(Text(1260), this);
    tfAnzahlUeberg->setFocus();
    return;
  }
  const int n = text.toInt();
  if (n < 1 || n > 16) {
    platform::ShowMessage(Text(1250), this);
    tfAnzahlUeberg->setFocus();
    return;
  }
  // All 16 columns are hidden first, so lowering the count hides the surplus ones.
  for (int t = 0; t < 16; ++t) {
    NumberLabels[t]->hide();
    ColorShapes[t][0]->hide();
    ColorShapes[t][1]->hide();
    StepsEdits[t]->hide();
  }
  TransitionCount = n;
  for (int t = 0; t < n; ++t) {
    NumberLabels[t]->show();
    ColorShapes[t][0]->show();
    ColorShapes[t][1]->show();
    StepsEdits[t]->show();
    // Each shown column's text is parsed again, which refreshes its stored steps.
    StepsEditChange(StepsEdits[t]);
  }
  // Called while the guard is clear, it only shows the columns; nothing is summed or built.
  if (!SettingsGuard) return;
  UntickPresets();
  SumTransitionSteps();
  // The total limited to 32767.
  TableSize = int16_t(std::min(ColorTotal, kMaxTableSize));
  tbOffset->setMaximum(TableSize);
  BuildPalette();
}

void TfmFarbpalette::BuildPalette() {
  int32_t steps[16] = {};
  try {
    // All steps are parsed before anything changes, so a failure leaves steps, table and size as
    // they were.
    for (int t = 0; t < TransitionCount; ++t) steps[t] = platform::StrToInt(StepsEdits[t]->text());
  } catch (const std::exception& e) {
    // The old table stays in use.
    platform::Application::HandleException(e);
    return;
  }
  for (int t = 0; t < TransitionCount; ++t) TransitionSteps[t] = steps[t];

  // A table needs at least one entry (the engine divides by its size) and its size
  // must fit the 16-bit count.
  const int size = std::max(1, std::min(ColorTotal, kMaxTableSize));
  // A total of 0 still gives a one-entry table.
  TableSize = int16_t(size);
  tbOffset->setMaximum(ColorTotal);

  // The old table is freed and the pointer cleared before the new one is allocated.
  delete[] ColorTable;
  ColorTable = nullptr;
  // Entries that the steps do not reach (a settings file whose shares fall short) stay black.
  ColorTable = new uint32_t[size]();

  const long double h = Softness;
  // Backwards fills from the last entry down, forwards from the first up.
  int i = cbRueckwerts->isChecked() ? size - 1 : 0;
  for (int t = 0; t < TransitionCount; ++t) {
    const uint32_t S = ColorShapes[t][0]->BrushColor();
    const uint32_t E = ColorShapes[t][1]->BrushColor();
    // Colours hold red in the low byte, then green, then blue.
    const long double sr = S & 0xFF, sg = (S >> 8) & 0xFF, sb = (S >> 16) & 0xFF;
    const long double er = E & 0xFF, eg = (E >> 8) & 0xFF, eb = (E >> 16) & 0xFF;
    const int n = TransitionSteps[t];
    for (int k = 0; k < n; ++k) {
      // f runs from 0 up to (n - 1) / n, so the end colour itself is never written; the next
      // column's start colour, which ColorShapeMouseDown keeps equal to it, follows.
      const float f = float((long double)k / (long double)n);
      const double arg = double((long double)f * (long double)3.141592653589793);
      // The weight blends the cosine ramp and the straight one by softness h: at k = 32 of 64, f
      // is 0.5 and both ramps give 0.5, so black to white yields 128 per channel, 0x808080.
      const float w = float((1.0L - cosl(arg)) * h * 0.5L + (1.0L - h) * (long double)f);
      const long double lw = w;
      const uint32_t r = uint32_t((1.0L - lw) * sr + lw * er + 0.5L);
      const uint32_t gr = uint32_t((1.0L - lw) * sg + lw * eg + 0.5L);
      const uint32_t b = uint32_t((1.0L - lw) * sb + lw * eb + 0.5L);
      // More steps than entries (a total typed but not yet spread) never write
      // outside the table.
      if (i >= 0 && i < size) ColorTable[i] = (r & 0xFF) + (gr & 0xFF) * 256 + (b & 0xFF) * 65536;
      i += cbRueckwerts->isChecked() ? -1 : 1;
    }
  }
  DrawPreview();
}

void TfmFarbpalette::DrawPreview() {
  const int w = imgFarbAnzeige->width();
  const int h = imgFarbAnzeige->height();
  QImage img(w, h, QImage::Format_RGB32);
  for (int x = 0; x < w; ++x) {
    // Each column shows the entry at the same fraction of the table: with 640 entries and a width
    // of 419, x = 418 takes entry 640 × 418 / 419 = 638.
    const QRgb c = platform::ToQRgb(ColorTable[(long long)TableSize * x / w]);
    for (int y = 0; y < h; ++y) img.setPixel(x, y, c);
  }
  // The image is also kept in preview_.
  preview_ = img;
  imgFarbAnzeige->setPixmap(QPixmap::fromImage(img));
}

// ---------------------------------------------------------------- other handlers

void TfmFarbpalette::ColorShapeMouseDown(QObject* Sender) {
  auto* s = qobject_cast<MyTShape*>(Sender);
  if (!s) return;
  const platform::ColorResult res = platform::ColorDialog(s->BrushColor(), this);
  if (!res.accepted) return;
  s->SetBrushColor(res.color);
  // An end colour also becomes the next column's start colour, wrapping from the last column to
  // the first: with four transitions, column 4's end sets column 1's start.
  if (s->ColorRole == 1 && TransitionCount > 0)
    ColorShapes[(s->ColumnIndex + 1) % TransitionCount][0]->SetBrushColor(res.color);
  UntickPresets();
}

void TfmFarbpalette::tbWeichheitChange() {
  bfUebergaenge->setText(Dec(tbWeichheit->value()));
  // 0 to 100 becomes 0.0 to 1.0, the h of BuildPalette.
  Softness = float(tbWeichheit->value() * 0.01L);
}

void TfmFarbpalette::bsErstellenClick() {
  // The history step is recorded before the table changes.
  if (fmMain) fmMain->SaveUndoStep(false, false);
  BuildPalette();
}

void TfmFarbpalette::shGrundFarbeMouseDown() {
  const platform::ColorResult res = platform::ColorDialog(shGrundFarbe->BrushColor(), this);
  if (res.accepted) shGrundFarbe->SetBrushColor(res.color);
}

void TfmFarbpalette::tbSuperSamplingChange() {
  // Any supersampling change stops a running computation and disables its cancel command.
  Computing = false;
  if (fmMain && fmMain->dBerechnungCancel)
    TfmMain::SetItemState(fmMain->dBerechnungCancel, false, QStringLiteral("RES_ABBRECHG"));
  Supersampling = tbSuperSampling->value();
  if (Supersampling == 1)
    bfSamplingAusgabe->setText(Text(1270));
  else
    bfSamplingAusgabe->setText(Dec(Supersampling) + QStringLiteral(" x ") + Dec(Supersampling) +
                               Text(1280));
}

void TfmFarbpalette::tbFeinstufenChange() {
  const int n = tbFeinstufen->value();
  bfFeinstufenWerte->setText(n == 1 ? Text(1360) : Dec(n) + Text(1370));
}

void TfmFarbpalette::ApplyValueLabels() {
  // Only values above 1 are rewritten; values of 1 keep their captions.
  if (tbFeinstufen->value() > 1)
    bfFeinstufenWerte->setText(Dec(tbFeinstufen->value()) + Text(1370));
  if (Supersampling > 1)
    bfSamplingAusgabe->setText(Dec(Supersampling) + QStringLiteral(" x ") + Dec(Supersampling) +
                               Text(1280));
}

void TfmFarbpalette::tbOffsetChange() {
  if (!SettingsGuard) return;
  ColorOffset = tbOffset->value();
  // ColorShift stays one below the offset.
  ColorShift = ColorOffset - 1;
  // With the guard set this runs tfOffsetChange, which reads the same value back.
  tfOffset->setText(Dec(ColorOffset));
}

void TfmFarbpalette::tfOffsetChange() {
  const QString text = tfOffset->text();
  if (!SettingsGuard || text.isEmpty()) return;
  SettingsGuard = false;
  // The comparison is on text, character by character, not on numbers.
  if (text < QLatin1String("0") || text > QLatin1String("99999")) {
    ColorOffset = 0;
  } else {
    // A text that is no number (only by pasting past the filter) counts as 0.
    int32_t v = 0;
    ColorOffset = platform::TryStrToInt(text, v) ? v : 0;
  }
  // The slider keeps to its range, so a larger offset only moves it to its maximum, while
  // ColorOffset keeps the typed value because tbOffsetChange returns under the cleared guard.
  tbOffset->setValue(ColorOffset);
  ColorShift = ColorOffset - 1;
  SettingsGuard = true;
}

void TfmFarbpalette::bsInvertClick() {
  for (int t = 0; t < TransitionCount; ++t)
    for (int role = 0; role < 2; ++role)
      ColorShapes[t][role]->SetBrushColor(0xFFFFFF - ColorShapes[t][role]->BrushColor());
  UntickPresets();
}

void TfmFarbpalette::cbRueckwertsClick() {
  // Ticks changed by the code itself leave the preset ticked.
  if (!SettingsGuard) return;
  UntickPresets();
}

void TfmFarbpalette::bsNeuBerechnenClick() {
  // Erstellen records a history step and builds the table; the counter is then lowered by one
  // before the recompute command runs.
  bsErstellen->click();
  if (!fmMain) return;
  fmMain->UndoCounter--;
  if (fmMain->dZeichnen) fmMain->dZeichnen->trigger();
}

void TfmFarbpalette::bsNeuZeichnenClick() {
  if (fmMain) {
    // A step is recorded and the counter lowered here; Erstellen below records another.
    fmMain->SaveUndoStep(true, false);
    fmMain->UndoCounter--;
  }
  bsErstellen->click();

  // When the slider's fine steps differ from the picture's, Yes redraws anyway, No recomputes the
  // picture instead, Retry sets the slider back to the picture's value and redraws, and any other
  // answer ends here.
  if (tbFeinstufen->value() != PictureFineSteps) {
    platform::MessageRequest q;
    q.kind = platform::DlgKind::Warning;
    q.caption = Text(1300);
    q.text = Text(1290);
    q.buttons = {platform::DlgButton::Yes, platform::DlgButton::No, platform::DlgButton::Retry};
    q.buttonCaptions = {Text(1310), Text(1320), Text(1330)};
    // Ignore | Compute anew | Adapt fine steps: Yes keeps its standard width, No is 100
    // wide and Retry 130, 5 pixels right of No; the row stands centred.
    q.buttonsAsListed = true;
    q.buttonWidths = {0, 100, 130};
    q.buttonSpacing = 5;
    switch (platform::MessageBox(q, this)) {
      case platform::DlgButton::Yes: break;
      case platform::DlgButton::No:
        if (fmMain) {
          fmMain->UndoCounter--;
          if (fmMain->dZeichnen) fmMain->dZeichnen->trigger();
        }
        return;
      case platform::DlgButton::Retry: tbFeinstufen->setValue(PictureFineSteps); break;
      default: return;
    }
  } else if (Supersampled) {
    // A supersampled picture gets a warning first; only OK goes on to redraw.
    platform::MessageRequest w;
    w.kind = platform::DlgKind::Warning;
    w.text = Text(1340);
    w.buttons = {platform::DlgButton::Ok};
    if (platform::MessageBox(w, this) != platform::DlgButton::Ok) return;
  }
  // The picture is redrawn from the new table, and saving is enabled afterwards.
  Forge.Redraw(ColorTable);
  if (fmMain && fmMain->SavePicture)
    TfmMain::SetItemState(fmMain->SavePicture, true, QStringLiteral("RES_SAVE"));
}
