/*
 * Drives the zoom-video dialog and the run that writes one picture file per frame. The dialog's
 * handlers feed UpdateVideoInfo, which counts frames from the current region and the zoom slider
 * and estimates disk use. bsWeiterClick checks the count, the target name, existing frames and
 * memory, then allocates ZoomBuffer, fits the region to the picture's aspect and loops from the
 * highest frame number down to 1, widening the region after each frame. Frames already computed
 * are skipped but still widen the region, so a resumed run continues where it stopped. CancelPath
 * or EndOfRun ends a started run, each freeing the buffer and restoring the main window's commands
 * and title.
 */
#include "Video.h"

#include <QFile>
#include <QFileInfo>
#include <QShowEvent>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <unistd.h>

#include "Application.h"
#include "Dialogs.h"
#include "Farbpalette.h"
#include "Framezeichnung.h"
#include "ImageFiles.h"
#include "Main.h"
#include "Maker_kl.h"
#include "Numbers.h"
#include "PictureFile.h"
#include "StringTable.h"
#include "SystemServices.h"

// Points at the dialog once it is built; the destructor clears it only while it still points at
// that dialog.
TfmVideo* fmVideo = nullptr;
float ZoomFactor = 0;
// Stays 0 until cbKeyframesChange runs. The run's key counter starts at 0, so with 0 it matches
// only on the first computed frame and never again.
int32_t KeyframeInterval = 0;

namespace {

// Physical memory from sysconf. When either value is unavailable the limit is INT64_MAX, so
// CheckZoomBufferSize refuses nothing and only a failing calloc stops the run.
int64_t PhysicalMemory() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long size = sysconf(_SC_PAGESIZE);
  return pages > 0 && size > 0 ? int64_t(pages) * size : INT64_MAX;
}

int64_t WallSeconds() { return int64_t(std::time(nullptr)); }

// Keyframe interval of each item of cbKeyframes.
constexpr int32_t kKeyframeIntervals[8] = {999999, 20, 15, 10, 7, 5, 3, 1};

// The two messages of a run that cannot start; the string table has no texts for them.
QString EmptyDoneText(int langOffset) {
  return langOffset == 0
             ? QStringLiteral(
                   "Bitte die Zahl der bereits berechneten Bilder eintragen\n(0 für ein neues "
                   "Video).")
             : QStringLiteral(
                   "Please enter the number of frames already computed\n(0 for a new video).");
}

QString MemoryText(int langOffset, int64_t megabytes) {
  return langOffset == 0
             ? QStringLiteral(
                   "Das Video braucht %1 MB Arbeitsspeicher, so viel ist nicht verfügbar.\n"
                   "Bitte Bildgröße oder Supersampling verringern.")
                   .arg(megabytes)
             : QStringLiteral(
                   "The video needs %1 MB of memory, which is not available.\n"
                   "Please reduce the picture size or the supersampling.")
                   .arg(megabytes);
}

QString ReplaceFramesText(int langOffset, const QString& example) {
  return langOffset == 0
             ? QStringLiteral(
                   "Einzelbilder dieses Videos gibt es schon, z. B.\n%1\nSollen sie ersetzt "
                   "werden?")
                   .arg(example)
             : QStringLiteral("Frames of this video already exist, e.g.\n%1\nReplace them?")
                   .arg(example);
}

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, int x, int y, int w,
                  int h) {
  auto* l = new QLabel(text, parent);
  l->setObjectName(name);
  l->setGeometry(x, y, w, h);
  return l;
}

}  // namespace

int64_t (*VideoMemoryLimit)() = PhysicalMemory;
int64_t (*VideoWallClock)() = WallSeconds;

// ---- file names ----

QString VideoSettingsFile(const QString& chosen) {
  // Example: "/v/frame.bmp" gives "/v/frame-vid.fra"; a name shorter than 4 characters loses all
  // of them.
  return chosen.left(std::max<qsizetype>(0, chosen.size() - 4)) + QStringLiteral("-vid.fra");
}

// Example: ("/v/frame.bmp", 7) gives "/v/frame0007.bmp" and 12345 gives "/v/frame12345.bmp".
// Without a "." the number goes in front: "frame" and 7 give "0007frame".
QString FrameFile(const QString& chosen, int32_t number) {
  const qsizetype dot = chosen.lastIndexOf(QLatin1Char('.'));
  const QString before = dot < 0 ? QString() : chosen.left(dot);
  const QString from = dot < 0 ? chosen : chosen.mid(dot);
  // Four digits as long as they suffice; larger numbers keep all of theirs, so no frame
  // of a long run overwrites another.
  return before + QString::number(number).rightJustified(4, QLatin1Char('0')) + from;
}

FrameFormat FrameFileFormat(const QString& frameFile) {
  return platform::PictureKindOfName(frameFile);
}

bool WriteFrameFile(const QImage& picture, const QString& frameFile, FrameFormat format) {
  return platform::SavePictureFile(picture, frameFile, format);
}

// ---- the window ----

TfmVideo::TfmVideo(QWidget* parent) : QDialog(parent) {
  fmVideo = this;
  setObjectName("fmVideo");
  setWindowTitle(LoadStr(4510));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                 Qt::MSWindowsFixedSizeDialogHint);
  setFixedSize(372, 424);
  QFont f("Arial");
  f.setPixelSize(12);
  setFont(f);

  // Layout: left, top, width, height; the labels have room for the longer language.
  tbZoomProzent = new QSlider(Qt::Horizontal, this);
  tbZoomProzent->setObjectName("tbZoomProzent");
  platform::SetupTrackBar(tbZoomProzent, 5, 100, 20, 1);
  tbZoomProzent->setGeometry(8, 26, 252, 30);
  bfZoomProzent = MakeLabel(this, "bfZoomProzent", LoadStr(4530), 10, 8, 250, 16);
  bfProzent = MakeLabel(this, "bfProzent", QString(), 266, 32, 98, 16);
  bsWeiter = new QPushButton(LoadStr(4680), this);
  bsWeiter->setObjectName("bsWeiter");
  bsWeiter->setGeometry(276, 388, 88, 27);
  // Starting a run is a deliberate click: Return in a field must not start it, so the
  // dialog gets no default button.
  bsWeiter->setAutoDefault(false);
  bfGesamtBilder = MakeLabel(this, "bfGesamtBilder", LoadStr(4560), 10, 64, 354, 16);

  // Not a child widget, so the destructor deletes it.
  diaSaveVideo = new TFileDialog{true, "bmp", QString(), LoadStr(4870), LoadStr(4860), true};

  bfBerechnet = MakeLabel(this, "bfBerechnet", LoadStr(4580), 10, 92, 130, 16);
  tfBerechnet = new QLineEdit(QStringLiteral("0"), this);
  tfBerechnet->setObjectName("tfBerechnet");
  tfBerechnet->setGeometry(146, 89, 52, 21);
  tfBerechnet->setMaxLength(4);
  TfmFarbpalette::SetDigitsOnly(tfBerechnet);
  bfFestplatte = MakeLabel(this, "bfFestplatte", LoadStr(4610), 10, 120, 130, 16);
  bfSize = MakeLabel(this, "bfSize", QString(), 146, 120, 218, 16);

  bfKeyframes = MakeLabel(this, "bfKeyframes", LoadStr(4630), 10, 150, 130, 16);
  cbKeyframes = new QComboBox(this);
  cbKeyframes->setObjectName("cbKeyframes");
  // String ids 4720, 4730 ... 4790, one item per entry of kKeyframeIntervals.
  for (int i = 0; i < 8; ++i) cbKeyframes->addItem(LoadStr(4720 + 10 * i));
  // Set before the connections at the end of the constructor, so it reaches no handler and
  // KeyframeInterval keeps its value.
  cbKeyframes->setCurrentIndex(0);
  cbKeyframes->setGeometry(146, 147, 218, 22);
  bfKeyframes2 = MakeLabel(this, "bfKeyframes2", LoadStr(4650), 146, 172, 218, 16);

  // Builds one hint box: a 356 x 62 group box at the given top with a word-wrapped label inside.
  // The three calls stack them 62 pixels apart.
  auto hint = [this](const char* boxName, const char* labelName, int top, int captionId, int textId,
                     QGroupBox*& box, QLabel*& label) {
    box = new QGroupBox(LoadStr(captionId), this);
    box->setObjectName(boxName);
    box->setGeometry(8, top, 356, 62);
    label = new QLabel(LoadStr(textId), box);
    label->setObjectName(labelName);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setGeometry(8, 18, 340, 40);
  };
  hint("Tipp1", "Hinweis1", 196, 4800, 4810, Tipp1, Hinweis1);
  hint("Tipp2", "Hinweis2", 258, 4820, 4830, Tipp2, Hinweis2);
  hint("Tipp3", "Hinweis3", 320, 4840, 4850, Tipp3, Hinweis3);

  // Every handler runs inside platform::Guarded, like the show handling below.
  connect(tbZoomProzent, &QSlider::valueChanged, this,
          [this] { platform::Guarded([this] { tbZoomProzentChange(); }); });
  connect(tfBerechnet, &QLineEdit::textChanged, this,
          [this] { platform::Guarded([this] { tfBerechnetChange(); }); });
  connect(cbKeyframes, &QComboBox::currentIndexChanged, this,
          [this] { platform::Guarded([this] { cbKeyframesChange(); }); });
  connect(bsWeiter, &QPushButton::clicked, this,
          [this] { platform::Guarded([this] { bsWeiterClick(); }); });
}

TfmVideo::~TfmVideo() {
  delete diaSaveVideo;
  // A newer dialog may have taken fmVideo over; only this dialog's own pointer is cleared.
  if (fmVideo == this) fmVideo = nullptr;
}

QString TfmVideo::Text(int id) const { return fmMain ? fmMain->Text(id) : LoadStr(id); }

void TfmVideo::Message(const QString& text) { platform::ShowMessage(text, this); }

void TfmVideo::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Only shows requested by the program reset the form. A spontaneous show from the window system
  // keeps the entered count.
  if (!event->spontaneous()) {
    // Centred on the main window where it is now, like the other dialogs.
    platform::Application::CentreOnMainWindow(this);
    platform::Guarded([this] { FormShow(); });
  }
}

void TfmVideo::FormShow() {
  tfBerechnet->setText(QStringLiteral("0"));
  UpdateVideoInfo();
}

void TfmVideo::tbZoomProzentChange() { UpdateVideoInfo(); }

void TfmVideo::tfBerechnetChange() {
  // An empty field is left alone, so the count can be cleared while typing; bsWeiterClick refuses
  // an empty count.
  if (tfBerechnet->text().isEmpty()) return;
  // Above FrameCount the text is cut back to FrameCount. That setText runs this handler once more,
  // which then finds the value in range.
  if (platform::StrToInt(tfBerechnet->text()) > FrameCount)
    tfBerechnet->setText(QString::number(FrameCount));
  UpdateVideoInfo();
}

void TfmVideo::cbKeyframesChange() {
  const int item = cbKeyframes->currentIndex();
  // Items map to kKeyframeIntervals by index. An index outside 0 ... 7, such as -1 for an empty
  // list, keeps the old interval.
  if (item >= 0 && item < 8) KeyframeInterval = kKeyframeIntervals[item];
}

void TfmVideo::CountVideoFrames() {
  // Example: the slider at 20 gives 1.02, a 2 % wider region per frame.
  ZoomFactor = float(tbZoomProzent->value() * 0.001L + 1);
  long double w =
      std::fabs(static_cast<long double>(static_cast<double>(Forge.GetXMax() - Forge.GetXMin())));
  long double h =
      std::fabs(static_cast<long double>(static_cast<double>(Forge.GetYMax() - Forge.GetYMin())));
  int32_t k = 1;
  // An empty region never widens; it counts as one widening instead of looping forever.
  const bool grows = w > 0 && h > 0;
  // k counts the frames: one for the start and one per widening until both sides reach 10.
  // Example: ZoomFactor 1.1 and a 5 x 5 region need 8 widenings (5 * 1.1^8 = 10.7), so k = 9. An
  // empty region makes one pass and k = 2.
  do {
    ++k;
    w = w * ZoomFactor;
    h = h * ZoomFactor;
  } while (grows && !(w >= 10 && h >= 10));
  FrameCount = k;
  bfGesamtBilder->setText(Text(2210) + QString::number(k));
}

void TfmVideo::UpdateVideoInfo() {
  // The slider at 20 shows 2, the percent by which each frame widens the region.
  bfProzent->setText(platform::FloatToStr15(tbZoomProzent->value() * 0.1L) + Text(2280));
  CountVideoFrames();
  const int32_t done = platform::StrToInt(tfBerechnet->text());
  const int32_t remaining = FrameCount - done;
  const int32_t pixels = Forge.GetPictureWidth() * Forge.GetPictureHeight();
  // Scales with the frames still to compute, FrameCount minus the count entered as done, so a
  // resumed run shows only what it still writes.
  const long double kb = ((3.0L * pixels + 54 - 1) / 4096 + 1) * 4096 * remaining / 1024;
  bfSize->setText(Text(2290) + QString::number(int32_t(kb)) + QStringLiteral(" kB"));
}

// ---- the video run ----

QString TfmVideo::CheckZoomBufferSize(int64_t bytes) const {
  // Rounded up to whole MB: 30,720,000 bytes give 30.
  const int64_t megabytes = (bytes + (1 << 20) - 1) >> 20;
  const int lang = fmMain ? fmMain->LangOffset : 0;
  if (bytes > VideoMemoryLimit()) return MemoryText(lang, megabytes);
  return QString();
}

bool TfmVideo::MayReplaceFrames(const QString& chosen, int32_t first) const {
  // Frames first down to 1 are the ones this run writes. Example: n = 50 and 10 done checks frames
  // 40 ... 1. The first existing one is named in a single question, and No, the default, cancels
  // the run.
  for (int32_t k = first; k >= 1; --k) {
    const QString name = FrameFile(chosen, k);
    if (!QFileInfo::exists(name)) continue;
    platform::MessageRequest q;
    q.kind = platform::DlgKind::Question;
    q.caption = Text(4860);
    q.text = ReplaceFramesText(fmMain ? fmMain->LangOffset : 0, name);
    q.buttons = {platform::DlgButton::Yes, platform::DlgButton::No};
    q.buttonCaptions = {Text(2330), Text(2340)};
    q.defaultButton = platform::DlgButton::No;
    return platform::MessageBox(q, const_cast<TfmVideo*>(this)) == platform::DlgButton::Yes;
  }
  return true;
}

void TfmVideo::SetVideoRegion() {
  const long double xMin = Forge.GetXMin(), xMax = Forge.GetXMax();
  const long double yMin = Forge.GetYMin(), yMax = Forge.GetYMax();
  const long double cx = (xMax + xMin) * 0.5L, cy = (yMin + yMax) * 0.5L;
  const long double dx = xMax - xMin, dy = yMax - yMin;
  // e is the picture's aspect over the region's. Example: an 800 x 600 picture and a 2 x 2 region
  // give e = 1.33, so the x span grows to 2.67 around cx and matches 800 / 600. If e < 1, y is
  // widened the same way; e = 1 keeps the region.
  const long double e = (Forge.GetPictureWidth() * dy) / (Forge.GetPictureHeight() * dx);
  VideoXMin = xMin;
  VideoXMax = xMax;
  VideoYMin = yMin;
  VideoYMax = yMax;
  if (e > 1) {
    VideoXMin = cx - dx * e * 0.5L;
    VideoXMax = dx * e * 0.5L + cx;
  } else if (e < 1) {
    VideoYMin = cy - dy / e * 0.5L;
    VideoYMax = dy / e * 0.5L + cy;
  }
}

void TfmVideo::WidenVideoRegion() {
  // Each side moves out by half of P * 0.001 of the span, so the span grows by ZoomFactor.
  // Example: P = 20 and an x span of 2 give hx = 0.02 and a new span of 2.04.
  const long double p = tbZoomProzent->value() * 0.0005L;
  const long double hx = (VideoXMax - VideoXMin) * p;
  const long double hy = (VideoYMax - VideoYMin) * p;
  VideoXMin = VideoXMin - hx;
  VideoXMax = hx + VideoXMax;
  VideoYMin = VideoYMin - hy;
  // The y span follows the picture's aspect from the new x span instead of being widened on its
  // own.
  VideoYMax =
      Forge.GetPictureHeight() * (VideoXMax - VideoXMin) / Forge.GetPictureWidth() + VideoYMin;
}

void TfmVideo::ReleaseZoomBuffer() {
  std::free(ZoomBuffer);
  ZoomBuffer = nullptr;
}

void TfmVideo::bsWeiterClick() {
  // Everything that can keep the run from starting is checked before anything changes.
  int32_t skip = 0;
  // An empty or non-numeric count stops here, before the file dialog.
  if (!platform::TryStrToInt(tfBerechnet->text(), skip)) {
    Message(EmptyDoneText(fmMain ? fmMain->LangOffset : 0));
    return;
  }

  diaSaveVideo->FileName = QStringLiteral("frame");
  // Cancelling the file dialog leaves everything as it was.
  if (!diaSaveVideo->Execute(this)) return;
  const QString chosen = diaSaveVideo->FileName;
  const int32_t n = FrameCount;
  // Checked with frame n's name. Every frame name of the run has the same extension, so one check
  // covers all.
  if (FrameFileFormat(FrameFile(chosen, n)) == FrameFormat::None) {
    Message(Text(2260));
    return;
  }
  // Asked only when frames remain to compute; with skip >= n no file is written.
  if (skip < n && !MayReplaceFrames(chosen, n - skip)) return;

  const int32_t w = Forge.GetPictureWidth(), h = Forge.GetPictureHeight(), ss = Supersampling;
  // Computed in 64 bits, since 4 * w * h * ss^2 soon overflows 32 bits. Example: 800 x 600 with ss
  // = 2 gives 7,680,000 cells, 30,720,000 bytes.
  const int64_t cells = int64_t(4) * w * h * ss * ss;
  const QString tooLarge = CheckZoomBufferSize(cells * 4);
  if (!tooLarge.isEmpty()) {
    Message(tooLarge);
    return;
  }
  // calloc returns a zeroed buffer, so the first frame starts from cleared cells like a keyframe.
  ZoomBuffer = static_cast<uint32_t*>(std::calloc(size_t(cells), sizeof(uint32_t)));
  if (!ZoomBuffer) {
    Message(MemoryText(fmMain ? fmMain->LangOffset : 0, (cells * 4 + (1 << 20) - 1) >> 20));
    return;
  }

  // From here the run has started: every path ends in CancelPath or EndOfRun.
  hide();
  fmMain->WriteSettings(VideoSettingsFile(chosen));
  SetVideoRegion();
  platform::Application::ProcessMessages();

  fmMain->SetStatusText(Text(2220));
  int32_t keyCounter = 0;
  FullFrame = true;
  Computing = true;
  // Saved so CancelPath and EndOfRun can give undo and redo their states back.
  backWasEnabled_ = fmMain->bBack->isEnabled();
  forwardWasEnabled_ = fmMain->bForward->isEnabled();
  fmMain->SetVideoCommands(true, backWasEnabled_, forwardWasEnabled_);
  const int64_t startSeconds = VideoWallClock();

  FrameCount = n;
  FrameNumber = n;
  while (FrameNumber > 0) {
    // Percent of frames passed. The product is 64-bit, so a large n cannot overflow it.
    platform::Application::SetTitle(QString::number(int64_t(n - FrameNumber) * 100 / n) +
                                    Text(2300));
    // While skip is 1 or more, the frame was computed before: nothing is drawn or written, and the
    // key counter does not advance.
    if (skip < 1) {
      // With interval 3 the counter runs 1, 2, 3 over the first three computed frames. The fourth
      // clears ZoomBuffer and sets FullFrame again, so computed frames 1, 4, 7 ... are full
      // frames.
      if (keyCounter == KeyframeInterval) {
        std::fill(ZoomBuffer, ZoomBuffer + cells, 0u);
        FullFrame = true;
        keyCounter = 0;
      }
      ++keyCounter;
      // The buffer was sized for the run's start; a size changed during a pump
      // ends the run instead of computing past its end.
      if (Forge.GetPictureWidth() != w || Forge.GetPictureHeight() != h || Supersampling != ss)
        Computing = false;
      else
        Forge.ComputeFrame();
      // A cleared Computing flag ends the run through CancelPath, without EndOfRun.
      if (!Computing) {
        CancelPath();
        return;
      }
      // The format was checked before the run: it is the same for every number.
      const QString name = FrameFile(chosen, FrameNumber);
      const FrameFormat format = FrameFileFormat(name);
      // Only the top-left w x h of the picture control is saved, the size checked before the
      // frame.
      const QImage picture = fmMain->frZeichnung1->imgZeichnung->Image().copy(0, 0, w, h);
      // A failed write shows the JPEG message or the other one, and clears Computing.
      if (!WriteFrameFile(picture, name, format)) {
        Message(Text(format == FrameFormat::Jpeg ? 2240 : 2250));
        Computing = false;
      }
    }
    // Runs for skipped frames too. The region widens after every frame, so a resumed run reaches
    // the region where the earlier one stopped.
    --skip;
    WidenVideoRegion();
    --FrameNumber;
  }
  EndOfRun(chosen, n, startSeconds);
}

void TfmVideo::CancelPath() {
  // Frees the buffer, clears the picture to the background colour, and gives the main window back
  // its commands and title.
  ReleaseZoomBuffer();
  fmMain->frZeichnung1->imgZeichnung->FillRect(
      QRect(0, 0, Forge.GetPictureWidth(), Forge.GetPictureHeight()),
      fmFarbpalette->shGrundFarbe->BrushColor());
  fmMain->SetStatusText(Text(2230));
  Computing = false;
  fmMain->SetVideoCommands(false, backWasEnabled_, forwardWasEnabled_);
  platform::Application::SetTitle(QStringLiteral("Quirlomatix"));
  fmMain->bbNeuBerechnen->setFocus();
}

void TfmVideo::EndOfRun(const QString& chosen, int32_t n, int64_t startSeconds) {
  ReleaseZoomBuffer();
  QImage start;
  // Frame n, the run's first and narrowest view, is loaded back if it reads as BMP; otherwise the
  // picture is cleared to the background colour.
  if (platform::LoadBmp(FrameFile(chosen, n), start))
    fmMain->frZeichnung1->imgZeichnung->SetImage(start);
  else
    fmMain->frZeichnung1->imgZeichnung->FillRect(
        QRect(0, 0, Forge.GetPictureWidth(), Forge.GetPictureHeight()),
        fmFarbpalette->shGrundFarbe->BrushColor());
  // The elapsed time comes from VideoWallClock, so tests can fix it.
  fmMain->SetStatusText(Text(2270) +
                        QString::fromStdString(ElapsedTimeText(VideoWallClock() - startSeconds)));

  platform::MessageRequest q;
  q.kind = platform::DlgKind::Question;
  q.caption = Text(2320);
  q.text = Text(2310);
  q.buttons = {platform::DlgButton::Yes, platform::DlgButton::No};
  q.buttonCaptions = {Text(2330), Text(2340)};
  // Yes hands the chosen name and "DE" or "EN" to StartAviTool. Either way the run then ends and
  // the focus goes to the palette button.
  if (platform::MessageBox(q, fmMain) == platform::DlgButton::Yes)
    fmMain->StartAviTool(chosen,
                         fmMain->LangOffset == 0 ? QStringLiteral("DE") : QStringLiteral("EN"));

  Computing = false;
  fmMain->SetVideoCommands(false, backWasEnabled_, forwardWasEnabled_);
  platform::Application::SetTitle(QStringLiteral("Quirlomatix"));
  fmMain->bbFarbpalette->setFocus();
}
