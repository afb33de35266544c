/*
 * Builds the About box and its clickable web-page label, and finishes the program's start-up from
 * the box's constructor. The constructor shows the main window and applies the language, then
 * reads the command-line settings file or computes the first picture, and finally writes the
 * temporary settings. The link opens the German or English page through BrowserOpener and
 * minimises the main window once a browser has started. The box registers itself in fmInfo and
 * clears that pointer when it is destroyed.
 */
#include "Info.h"

#include <QMouseEvent>
#include <QShowEvent>
#include <QPainter>

#include "Application.h"
#include "Dialogs.h"
#include "Language.h"
#include "Main.h"
#include "Maker_kl.h"
#include "StringTable.h"
#include "SystemServices.h"

TfmInfo* fmInfo = nullptr;
bool (*BrowserOpener)(const QString& url) = platform::OpenBrowser;

namespace {

const char* const kGermanPage = "https://quirlomatix.example.org/";
const char* const kEnglishPage = "https://quirlomatix.example.org/en/";

// A small Julia set in the palette colours as the box's picture.
QImage InfoPicture() {
  const int size = 120;
  QImage img(size, size, QImage::Format_RGB32);
  for (int y = 0; y < size; ++y) {
    QRgb* line = reinterpret_cast<QRgb*>(img.scanLine(y));
    for (int x = 0; x < size; ++x) {
      // The 120-pixel square is mapped onto the plane with a scale of 37.5 pixels per unit: pixel
      // 0 gives (0 - 60) / 37.5 = -1.6 and pixel 119 gives about 1.57.
      double zr = (x - size / 2.0) / (size / 3.2), zi = (y - size / 2.0) / (size / 3.2);
      int n = 0;
      while (n < 80 && zr * zr + zi * zi < 4.0) {
        const double t = zr * zr - zi * zi - 0.8;
        zi = 2 * zr * zi + 0.156;
        zr = t;
        ++n;
      }
      // The escape count is scaled to 0..255. Points that do not escape within 80 steps are
      // painted black. For example, n = 40 gives c = 127 and the colour (127, 103, 128).
      const int c = n * 255 / 80;
      line[x] = n == 80 ? qRgb(0, 0, 0) : qRgb(c, c / 2 + 40, 255 - c);
    }
  }
  return img;
}

}  // namespace

TLinkLabel::TLinkLabel(QWidget* parent) : QLabel(parent) {
  setCursor(Qt::PointingHandCursor);
  QFont f = font();
  f.setUnderline(true);
  setFont(f);
  QPalette p = palette();
  p.setColor(QPalette::WindowText, Qt::blue);
  setPalette(p);
}

void TLinkLabel::mouseReleaseEvent(QMouseEvent* event) {
  QLabel::mouseReleaseEvent(event);
  // A click counts only when the left button is released inside the label, so dragging off the
  // label before releasing emits nothing.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
    emit clicked();
}

TfmInfo::TfmInfo(QWidget* parent) : QDialog(parent) {
  fmInfo = this;
  setObjectName("fmInfo");
  setWindowTitle(QStringLiteral("Info Quirlomatix"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
  setFixedSize(392, 273);

  imgInfo = new QLabel(this);
  imgInfo->setObjectName("imgInfo");
  imgInfo->setGeometry(16, 16, 120, 120);
  imgInfo->setPixmap(QPixmap::fromImage(InfoPicture()));

  bfInfo = new QLabel(LoadStr(3830), this);
  bfInfo->setObjectName("bfInfo");
  bfInfo->setToolTip(LoadStr(3810));
  bfInfo->setGeometry(152, 16, 224, 80);
  bfInfo->setWordWrap(true);
  bfInfo->setAlignment(Qt::AlignLeft | Qt::AlignTop);

  bfDank1 = new QLabel(QStringLiteral("Idee und Programmierung: das Quirlomatix-Team"), this);
  bfDank1->setObjectName("bfDank1");
  bfDank1->setGeometry(152, 104, 224, 32);
  bfDank1->setWordWrap(true);
  bfDank2 = new QLabel(QStringLiteral("Danke an alle, die Fehler gemeldet haben."), this);
  bfDank2->setObjectName("bfDank2");
  bfDank2->setGeometry(152, 140, 224, 32);
  bfDank2->setWordWrap(true);

  bfWolkengang = new TLinkLabel(this);
  bfWolkengang->setObjectName("bfWolkengang");
  bfWolkengang->setText(LoadStr(3820));
  bfWolkengang->setGeometry(152, 184, 224, 18);
  // The handler is static, so the lambda captures nothing and works even without a box instance.
  connect(bfWolkengang, &TLinkLabel::clicked, this, [] { TfmInfo::bfWolkengangClick(); });

  bsOK = new QPushButton(QStringLiteral("OK"), this);
  bsOK->setObjectName("bsOK");
  bsOK->setGeometry(158, 232, 75, 25);
  bsOK->setDefault(true);
  connect(bsOK, &QPushButton::clicked, this, [this] { bsOKClick(); });

  // The rest of start-up; the About box itself stays hidden.
  if (!fmMain) return;
  fmMain->show();  // its show handler waits and frees the splash window
  platform::Application::ProcessMessages();
  ApplyLanguage();
  // If the program was closed while the main window's message pump ran, start-up stops here and no
  // settings are read.
  if (ProgramEnded) return;
  // CmdLineText quotes each argument. With one argument, the 7-character text "x.fra" in quotes
  // gives mid(1, 5), which is x.fra.
  if (!CmdLineText.isEmpty()) {
    // The shell's quotes around the path are its first and last character.
    fmMain->ReadSettings(CmdLineText.mid(1, CmdLineText.size() - 2), true);
  } else {
    Forge.ComputePicture();
  }
  // Closing the program while the first picture was computed ends start-up here.
  if (ProgramEnded || !fmMain) return;
  fmMain->WriteSettings(fmMain->TmpSettingsPath());
}

TfmInfo::~TfmInfo() {
  // The global is cleared only while it still points at this box, so a newer box stays registered.
  if (fmInfo == this) fmInfo = nullptr;
}

void TfmInfo::bsOKClick() { hide(); }

void TfmInfo::bfWolkengangClick() {
  // LangOffset 0 means German. Without a main window the German page is chosen.
  const bool english = fmMain && fmMain->LangOffset != 0;
  if (!BrowserOpener(QString::fromLatin1(english ? kEnglishPage : kGermanPage))) {
    platform::MessageRequest r;
    r.caption = english ? QStringLiteral("Error") : QStringLiteral("Fehler");
    r.text = english ? QStringLiteral("Error by starting your web browser!")
                     : QStringLiteral("Fehler beim starten Ihres Standard-Browsers");
    platform::MessageBox(r, fmMain);
    return;
  }
  // The main window is minimised only after the browser has started. When starting fails, the
  // message is shown and the window stays as it is.
  if (fmMain) fmMain->showMinimized();
}

void TfmInfo::showEvent(QShowEvent* event) {
  // Centred on the main window where it is now, not where it was at start.
  if (!event->spontaneous()) platform::Application::CentreOnMainWindow(this);
  QDialog::showEvent(event);
}
