/*
 * Builds the help window: three captioned boxes of wrapped text, a right-aligned hint line and a
 * link label, with every text taken from the string table. The window registers itself in fmHelp
 * and is recentred on the main window each time the program shows it.
 */
#include "Hilfe.h"

#include <QShowEvent>

#include "Application.h"
#include "Main.h"
#include "StringTable.h"

TfmHelp* fmHelp = nullptr;

TfmHelp::TfmHelp(QWidget* parent) : QDialog(parent) {
  fmHelp = this;
  setObjectName("fmHelp");
  setWindowTitle(LoadStr(3710));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                 Qt::MSWindowsFixedSizeDialogHint);
  setFixedSize(352, 336);
  QFont f("Arial");
  f.setPixelSize(12);
  setFont(f);

  // Builds one captioned box at x 8, 336 pixels wide. Its label sits 8 pixels in and 18 down, is
  // 320 wide and is 24 shorter than the box; for example a 104-high box gets an 80-high label.
  auto box = [this](const char* boxName, const char* labelName, int top, int height, int captionId,
                    int textId, QGroupBox*& group, QLabel*& label) {
    group = new QGroupBox(LoadStr(captionId), this);
    group->setObjectName(boxName);
    group->setGeometry(8, top, 336, height);
    label = new QLabel(LoadStr(textId), group);
    label->setObjectName(labelName);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setGeometry(8, 18, 320, height - 24);
  };
  // The boxes stack at 4 ... 108, 112 ... 200 and 204 ... 292, leaving room for the hint at 296
  // and the link at 314 within the 336-pixel height.
  box("gbBildflaeche", "bfBildflaeche", 4, 104, 3720, 3730, gbBildflaeche, bfBildflaeche);
  box("gbDatei", "bfDatei", 112, 88, 3740, 3750, gbDatei, bfDatei);
  box("gbEinstellungen", "bfEinstellungen", 204, 88, 3760, 3770, gbEinstellungen, bfEinstellungen);

  hhinweis = new QLabel(LoadStr(3480), this);
  hhinweis->setObjectName("hhinweis");
  hhinweis->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  hhinweis->setGeometry(8, 296, 336, 16);

  link = new TLinkLabel(this);
  link->setObjectName("link");
  link->setText(LoadStr(3490));
  link->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  link->setGeometry(8, 314, 336, 16);
  // Bound now, while the About box does not exist yet: the handler needs none.
  connect(link, &TLinkLabel::clicked, this, [] { TfmInfo::bfWolkengangClick(); });
}

TfmHelp::~TfmHelp() {
  // Cleared only while it still points here, so another window's registration is kept.
  if (fmHelp == this) fmHelp = nullptr;
}

void TfmHelp::showEvent(QShowEvent* event) {
  // Centred on the main window where it is now, not where it was at start.
  if (!event->spontaneous()) platform::Application::CentreOnMainWindow(this);
  QDialog::showEvent(event);
}
