/*
 * Runs the sharpen/blur dialog: a slider from -10 to 10, and a label with the strength's name and
 * number. OK locks the controls and sets filtering_, which blocks Esc and the close box. It then
 * filters the main picture through PictureRows, which repaints and pumps messages after every row,
 * and ends the dialog as accepted. Strength keeps the last OK's value and goes back into the
 * slider each time the dialog is shown. fmSharp points to the latest instance and is cleared only
 * when that instance is destroyed.
 */
#include "Sharp.h"

#include <QCloseEvent>
#include <QShowEvent>
#include <QStyle>
#include <QStyleOptionSlider>

#include <algorithm>
#include <vector>

#include "Application.h"
#include "Framezeichnung.h"
#include "Main.h"
#include "Maker_kl.h"
#include "SharpFilter.h"
#include "StringTable.h"

TfmSharp* fmSharp = nullptr;

namespace {

// Without a main window the id is loaded unshifted.
QString Text(int id) { return fmMain ? fmMain->Text(id) : LoadStr(id); }

// The picture control's rows for the filter; after every row the picture is repainted
// and the message queue pumped once.
class PictureRows final : public SharpRows {
 public:
  PictureRows(platform::PictureImage* image, int width) : image_(image), width_(width) {}

  uint32_t* Row(int y) override {
    // Should the picture shrink during a pump, the rows it lost go to a spare row.
    if (image_->PictureWidth() < width_ || y >= image_->PictureHeight()) {
      spare_.assign(size_t(width_), 0);
      return spare_.data();
    }
    // Each scan line is read as 32-bit pixels; SharpenRows keeps their top byte and replaces the
    // three low channel bytes.
    return reinterpret_cast<uint32_t*>(image_->ScanLine(y));
  }
  void RowDone(int) override {
    image_->Changed();
    platform::Application::ProcessMessages();
  }

 private:
  platform::PictureImage* image_;
  int width_;
  std::vector<uint32_t> spare_;
};

// Layout (client coordinates).
constexpr int kClientWidth = 281;
constexpr int kClientHeight = 168;

}  // namespace

TfmSharp::TfmSharp(QWidget* parent) : QDialog(parent) {
  fmSharp = this;
  setObjectName("fmSharp");
  setWindowTitle(LoadStr(5010));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                 Qt::MSWindowsFixedSizeDialogHint);
  setFixedSize(kClientWidth, kClientHeight);
  QFont f("Arial");
  f.setPixelSize(12);
  setFont(f);

  gbSharp = new QGroupBox(LoadStr(5010), this);
  gbSharp->setObjectName("gbSharp");
  gbSharp->setGeometry(8, 8, 265, 117);

  tbSharp = new QSlider(gbSharp);
  tbSharp->setObjectName("tbSharp");
  tbSharp->setGeometry(16, 22, 233, 28);
  // Range -10 to 10 and start position 0, with a step of 1.
  platform::SetupTrackBar(tbSharp, -10, 10, 0, 1);

  auto scale = [this](const char* name, const QString& text) {
    auto* l = new QLabel(text, gbSharp);
    l->setObjectName(name);
    l->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    return l;
  };
  bfMinus10 = scale("bfMinus10", QStringLiteral("-10"));
  bf0 = scale("bf0", QStringLiteral("0"));
  bf10 = scale("bf10", QStringLiteral("10"));

  auto line = [this](const char* name) {
    auto* s = new platform::ColorShape(gbSharp);
    s->setObjectName(name);
    s->SetBrushColor(0);
    s->SetPenColor(0);
    return s;
  };
  shLinieL = line("shLinieL");
  shLinieM = line("shLinieM");
  shLinieR = line("shLinieR");
  // Needs the slider's final geometry, which is set above, because the style computes handle
  // positions from it.
  PlaceTickLines();

  bfSharpText = new QLabel(gbSharp);
  bfSharpText->setObjectName("bfSharpText");
  bfSharpText->setAlignment(Qt::AlignCenter);
  bfSharpText->setGeometry(8, 88, 249, 18);

  bsOK = new QPushButton(QStringLiteral("OK"), this);
  bsOK->setObjectName("bsOK");
  bsOK->setGeometry(56, 134, 75, 25);
  bsCancel = new QPushButton(LoadStr(2450), this);
  bsCancel->setObjectName("bsCancel");
  bsCancel->setGeometry(150, 134, 75, 25);

  connect(tbSharp, &QSlider::valueChanged, this,
          [this] { platform::Guarded([this] { tbSharpChange(); }); });
  connect(bsOK, &QPushButton::clicked, this,
          [this] { platform::Guarded([this] { bsOKClick(); }); });
  connect(bsCancel, &QPushButton::clicked, this,
          [this] { platform::Guarded([this] { bsCancelClick(); }); });
  platform::SetDialogKeys(this, bsOK, bsCancel);
}

TfmSharp::~TfmSharp() {
  if (fmSharp == this) fmSharp = nullptr;
}

// The tick lines and the scale labels under the slider's marks for -10, 0 and 10.
void TfmSharp::PlaceTickLines() {
  QStyleOptionSlider opt;
  opt.initFrom(tbSharp);
  opt.orientation = tbSharp->orientation();
  opt.minimum = tbSharp->minimum();
  opt.maximum = tbSharp->maximum();
  opt.tickPosition = tbSharp->tickPosition();
  opt.tickInterval = tbSharp->tickInterval();
  opt.subControls = QStyle::SC_SliderGroove | QStyle::SC_SliderHandle;
  // Ticks start 2 pixels below the slider and are 6 pixels tall; labels start 8 pixels below that
  // start.
  const int top = tbSharp->y() + tbSharp->height() + 2;
  auto place = [&](int value, platform::ColorShape* tick, QLabel* label) {
    opt.sliderPosition = value;
    opt.sliderValue = value;
    const QRect handle =
        tbSharp->style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, tbSharp);
    // The handle centre is in slider coordinates; adding the slider's x converts it to group box
    // coordinates.
    const int x = tbSharp->x() + handle.center().x();
    tick->setGeometry(x, top, 1, 6);
    // A label 25 pixels wide starting 12 pixels left of the tick is centred on it.
    label->setGeometry(x - 12, top + 8, 25, 16);
  };
  place(-10, shLinieL, bfMinus10);
  place(0, shLinieM, bf0);
  place(10, shLinieR, bf10);
}

// Seven bands: up to -7 gives 5020, -6 to -4 gives 5030, -3 to -1 gives 5040, 0 gives 5050, 1 to 3
// gives 5060, 4 to 6 gives 5070 and 7 or more gives 5080. For example, -5 gives 5030.
int TfmSharp::StrengthNameId(int strength) {
  if (strength <= -7) return 5020;
  if (strength <= -4) return 5030;
  if (strength <= -1) return 5040;
  if (strength == 0) return 5050;
  if (strength <= 3) return 5060;
  if (strength <= 6) return 5070;
  return 5080;
}

void TfmSharp::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!event->spontaneous()) {
    // Centred on the main window each time it opens.
    platform::Application::CentreOnMainWindow(this);
    // Non-spontaneous shows only, so restoring from minimised neither recentres nor resets the
    // slider.
    platform::Guarded([this] { FormShow(); });
  }
}

void TfmSharp::FormShow() {
  tbSharp->setValue(Strength);
  // setValue emits valueChanged only on a change, so the label would stay stale when the slider
  // already stands at Strength.
  tbSharpChange();  // also when the position did not change
  // Undoes the locking done by bsOKClick.
  bsOK->setEnabled(true);
  bsCancel->setEnabled(true);
  tbSharp->setEnabled(true);
}

void TfmSharp::tbSharpChange() {
  const int position = tbSharp->value();
  bfSharpText->setText(Text(StrengthNameId(position)) + QStringLiteral(" (") +
                       QString::number(position) + QStringLiteral(")"));
}

void TfmSharp::bsOKClick() {
  bsOK->setEnabled(false);
  bsCancel->setEnabled(false);
  tbSharp->setEnabled(false);
  // While the filter runs, the dialog can be neither cancelled nor closed.
  filtering_ = true;
  // Lets the disabled controls repaint before the long filter run.
  platform::Application::ProcessMessages();
  setCursor(Qt::WaitCursor);
  gbSharp->setCursor(Qt::WaitCursor);
  // Must be set before SharpenPicture, which reads Strength.
  Strength = tbSharp->value();
  if (fmMain) fmMain->SetStatusText(bfSharpText->text() + QStringLiteral(" ..."));
  SharpenPicture();
  if (fmMain) fmMain->SetStatusText(Text(1870));
  gbSharp->unsetCursor();
  unsetCursor();
  // Cleared before accept so that the next opening of the dialog can be cancelled and closed
  // again.
  filtering_ = false;
  accept();
}

void TfmSharp::bsCancelClick() { reject(); }

void TfmSharp::reject() {
  if (!filtering_) QDialog::reject();
}

void TfmSharp::closeEvent(QCloseEvent* event) {
  if (filtering_)
    event->ignore();
  else
    QDialog::closeEvent(event);
}

void TfmSharp::SharpenPicture() {
  if (!fmMain) return;
  platform::PictureImage* image = fmMain->frZeichnung1->imgZeichnung;
  // The engine's picture size; the control has it after every computation.
  const int width = std::min<int>(Forge.GetPictureWidth(), image->PictureWidth());
  const int height = std::min<int>(Forge.GetPictureHeight(), image->PictureHeight());
  PictureRows rows(image, width);
  SharpenRows(rows, width, height, Strength);
}
