/*
 * Builds the tool's single window and drives a run. On first show it takes the picture path and
 * language from ParamLine or from the open dialog. The slider sets framePeriod, and the combo box
 * sets up the logger's first compression item. Start calls CreateAvi, which finds the numbered
 * pictures sharing the chosen picture's prefix and sends a start command sized by the first
 * picture. It then passes each frame to videoFilter, whose output pin is videoLogger, while up to
 * two later pictures load on other threads. Stop only sets stopRequested, which the run sees after
 * pumping events, and the run closes the window when it ends.
 */
#include "Codecform.h"

#include "AviNames.h"
#include "Application.h"
#include "Dialogs.h"
#include "ImageFiles.h"
#include "JobThread.h"
#include "Splashform.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>
#include <deque>
#include <exception>
#include <future>
#include <new>
#include <stdexcept>
#include <system_error>
#include <utility>

QString ParamLine;
// Set by StartZintorek; the destructor clears it only when it still points at the window being
// destroyed.
TfmCodec* fmCodec = nullptr;

namespace avitool {

const char* const kOpenTitleEN =
    "Generate AVI from Frames. Please select one of the frame pictures!";
const char* const kOpenTitleDE =
    "AVI aus Einzelbildern erstellen. Bitte eines der Einzelbilder auswählen!";
const char* const kOpenFilter =
    "Alle (*.jpg;*.jpeg;*.bmp)|*.jpg;*.jpeg;*.bmp|JPEG-Grafikdatei (*.jpg)|*.jpg|"
    "JPEG-Grafikdatei (*.jpeg)|*.jpeg|Bitmaps (*.bmp)|*.bmp";

// Shown when the compressor refuses the start command or cannot store the frames; every code other
// than "DE" gets the English text.
QString StartFailedText(const QString& language) {
  if (language == QLatin1String("DE"))
    return QStringLiteral(
        "Der AVI-Codec ist leider nicht kompatibel.\nMit der AVI-Funktion und anderem Codec kann\n"
        "die AVI-Datei erneut erzeugt werden.");
  return QStringLiteral(
      "The AVI-Codec isn't compatible.\nYou can retry the AVI function with another codec.");
}

// Shown for any other failure of a run, with the same language rule as StartFailedText.
QString RunFailedText(const QString& language) {
  return language == QLatin1String("DE") ? QStringLiteral("AVI-Datei konnte nicht erstellt werden")
                                         : QStringLiteral("AVI-File couldn't be created");
}

QImage SplashPicture() {
  QImage img(160, 120, QImage::Format_RGB32);
  QPainter p(&img);
  QLinearGradient g(0, 0, 160, 120);
  g.setColorAt(0, QColor(20, 40, 110));
  g.setColorAt(1, QColor(150, 30, 60));
  p.fillRect(img.rect(), g);
  // A strip of film: the tool's subject.
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(15, 15, 15));
  p.drawRect(10, 30, 140, 50);
  p.setBrush(QColor(230, 230, 230));
  // Holes along both edges of the strip, 12 pixels apart from x = 14: eleven pairs, the last at x
  // = 134, since 146 fails the test.
  for (int x = 14; x < 146; x += 12) {
    p.drawRect(x, 33, 6, 5);
    p.drawRect(x, 72, 6, 5);
  }
  p.setBrush(QColor(90, 140, 220));
  // Three frames, at x = 16, 60 and 104; the next, 148, fails x < 140.
  for (int x = 16; x < 140; x += 44) p.drawRect(x, 42, 38, 26);
  QFont f(QStringLiteral("Arial"));
  f.setPixelSize(18);
  f.setBold(true);
  p.setFont(f);
  p.setPen(QColor(250, 250, 250));
  p.drawText(QRect(0, 84, 160, 30), Qt::AlignCenter, QStringLiteral("ZINTOREK"));
  return img;
}

}  // namespace avitool

namespace {

// Shown until the first frame arrives; drawPreview later paints over this same image, so its 320 x
// 240 size is the preview area.
QImage placeholderPicture() {
  QImage img(320, 240, QImage::Format_RGB32);
  img.fill(Qt::white);
  QPainter p(&img);
  p.setPen(QPen(Qt::black, 1));
  p.drawRect(2, 2, 315, 235);
  QFont f(QStringLiteral("Arial"));
  f.setPixelSize(48);
  f.setBold(true);
  QPainterPath word;
  word.addText(0, 0, f, QStringLiteral("PREVIEW"));
  const QRectF box = word.boundingRect();
  p.setRenderHint(QPainter::Antialiasing);
  // addText puts the baseline at y = 0, so the text's bounding box is shifted to centre it on
  // (160, 120).
  p.translate(160 - box.center().x(), 120 - box.center().y());
  p.strokePath(word, QPen(Qt::black, 1.2));
  return img;
}

}  // namespace

// Turns "text (pats)|pat;pat|..." into Qt's "text (pat pat);;..." form. Each text loses its
// parenthesised part, which is rebuilt from the pattern field with spaces in place of semicolons.
// E.g. "JPEG-Grafikdatei (*.jpg)|*.jpg" gives "JPEG-Grafikdatei (*.jpg)". A final text with no
// pattern field after it is dropped.
QString TOpenPictureDialog::QtFilter(const QString& filter) {
  const QStringList parts = filter.split(QLatin1Char('|'));
  QStringList out;
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    QString text = parts[i];
    // Only the last "(" counts, so an earlier parenthesis inside the text is kept.
    const int open = int(text.lastIndexOf(QLatin1Char('(')));
    if (open >= 0) text = text.left(open).trimmed();
    QString patterns = parts[i + 1];
    patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
    out << QStringLiteral("%1 (%2)").arg(text, patterns);
  }
  return out.join(QStringLiteral(";;"));
}

// FileName seeds the dialog; a cancel returns false and leaves it unchanged.
bool TOpenPictureDialog::Execute(QWidget* parent) {
  platform::FileRequest r;
  r.title = Title;
  r.filter = QtFilter(Filter);
  r.fileName = FileName;
  const platform::FileResult result = platform::FileDialog(r, parent);
  if (!result.accepted) return false;
  FileName = result.fileName;
  return true;
}

TfmCodec::TfmCodec(QWidget* parent) : QWidget(parent) {
  // Layout.
  setWindowTitle(QStringLiteral("ZINTOREK"));
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  setFixedSize(320, 442);
  QFont font(QStringLiteral("Arial"));
  font.setPixelSize(12);
  setFont(font);

  imgVideo = new QLabel(this);
  imgVideo->setGeometry(0, 0, 320, 240);
  preview_ = placeholderPicture();
  imgVideo->setPixmap(QPixmap::fromImage(preview_));

  gbCodecSettings = new QGroupBox(this);
  gbCodecSettings->setGeometry(36, 240, 249, 81);
  cbCodec = new QComboBox(gbCodecSettings);
  cbCodec->setEditable(true);
  cbCodec->setInsertPolicy(QComboBox::NoInsert);
  cbCodec->setGeometry(16, 16, 217, cbCodec->sizeHint().height());
  bsCodec = new QPushButton(QStringLiteral("Codec Settings"), gbCodecSettings);
  bsCodec->setGeometry(16, 45, 217, 25);

  gbFrameSettings = new QGroupBox(this);
  gbFrameSettings->setGeometry(36, 320, 249, 68);
  tbFrame = new QSlider(Qt::Horizontal, gbFrameSettings);
  tbFrame->setGeometry(16, 16, 217, 30);
  tbFrame->setRange(1, 100);
  tbFrame->setTickInterval(1);
  tbFrame->setTickPosition(QSlider::TicksBelow);
  tbFrame->setValue(1);
  bfFramerate = new QLabel(QStringLiteral("Framerate:"), gbFrameSettings);
  bfFramerate->setGeometry(26, 44, 63, 15);
  bfFrameCout = new QLabel(QStringLiteral("1"), gbFrameSettings);
  bfFrameCout->setGeometry(86, 44, 24, 15);
  bfFrameCout->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  bfFrames = new QLabel(QStringLiteral("Frames per Second"), gbFrameSettings);
  bfFrames->setGeometry(114, 44, 108, 15);

  bsStart = new QPushButton(QStringLiteral("Start"), this);
  bsStart->setGeometry(37, 394, 115, 25);
  bsStop = new QPushButton(QStringLiteral("Stop"), this);
  bsStop->setGeometry(169, 394, 115, 25);
  bsStop->setEnabled(false);
  bfCopy = new QLabel(QStringLiteral("Zintorek \u2013 numbered pictures to AVI video"), this);
  bfCopy->setGeometry(0, 424, 321, 15);
  bfCopy->setAlignment(Qt::AlignCenter);
  QFont small(font);
  small.setPixelSize(11);
  bfCopy->setFont(small);

  // The filter forwards what it is sent to the logger; the window owns all three objects and
  // deletes them in its destructor.
  videoLogger = new TVLDSVideoLogger;
  videoFilter = new TVLGenericFilter;
  videoFilter->SetOutputPin(videoLogger);
  diaOpen = new TOpenPictureDialog;
  diaOpen->Title = QString::fromUtf8(avitool::kOpenTitleEN);
  diaOpen->Filter = QString::fromUtf8(avitool::kOpenFilter);

  // Each handler runs inside platform::Guarded, and each one reads the controls' current state
  // rather than the signal's arguments.
  connect(tbFrame, &QSlider::valueChanged, this,
          [this] { platform::Guarded([this] { tbFrameChange(); }); });
  connect(cbCodec, qOverload<int>(&QComboBox::activated), this,
          [this] { platform::Guarded([this] { cbCodecSelect(); }); });
  connect(bsCodec, &QPushButton::clicked, this,
          [this] { platform::Guarded([this] { bsCodecClick(); }); });
  connect(bsStart, &QPushButton::clicked, this,
          [this] { platform::Guarded([this] { bsStartClick(); }); });
  connect(bsStop, &QPushButton::clicked, this,
          [this] { platform::Guarded([this] { bsStopClick(); }); });

  // Constructor proper.
  picturePath.clear();
  language.clear();
  // Double buffering: Qt's widgets always paint through a back buffer.
  framePeriod = 400000;
  // The connection already exists, so moving from 1 to 25 runs tbFrameChange: the label shows 25
  // and framePeriod becomes FramePeriodFor(25), replacing the 400000 above.
  tbFrame->setValue(25);
  stopRequested = false;

  cbCodec->clear();
  cbCodec->addItem(QStringLiteral("Uncompressed"));
  QStringList compressors;
  // Only compressors for which HasDialog holds after SetCompressor are listed. Item 0 is left set
  // to the last name tried until cbCodecSelect sets it again.
  videoLogger->VideoCompression.GetCompressorList(compressors);
  platform::Application::SetTitle(QStringLiteral("Video compressor"));
  TVLDSVideoCompressionItem& item = videoLogger->VideoCompression.Compressions(0);
  for (const QString& name : compressors) {
    item.SetCompressor(name);
    if (item.HasDialog()) cbCodec->addItem(name);
  }
  // setCurrentText does not emit activated, so cbCodecSelect does not run here and the logger's
  // Enabled flag keeps its prior value.
  cbCodec->setCurrentText(QStringLiteral("Uncompressed"));

  // Centred on the desktop.
  if (QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
}

// The filter is deleted before the logger it outputs to.
TfmCodec::~TfmCodec() {
  delete diaOpen;
  delete videoFilter;
  delete videoLogger;
  if (fmCodec == this) fmCodec = nullptr;
}

void TfmCodec::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // shown_ limits FormShow to the first show; later show events only reach the base class.
  if (shown_) return;
  shown_ = true;
  // Runs once the window is on screen, from the event loop (it may run a dialog or close).
  QTimer::singleShot(0, this, [this] { platform::Guarded([this] { FormShow(); }); });
}

// Sets picturePath and language, and cancelling the open dialog closes the window. language is
// "EN" only when ParamLine is empty; otherwise it is the code part of the line, and the texts
// change only for "DE".
void TfmCodec::FormShow() {
  // The splash stays up until the tool window is on screen.
  if (fmSplash) {
    delete fmSplash;
    fmSplash = nullptr;
  }
  if (ParamLine.isEmpty()) {
    language = QStringLiteral("EN");
    diaOpen->Title = QString::fromUtf8(avitool::kOpenTitleEN);
    if (diaOpen->Execute(this))
      picturePath = diaOpen->FileName;
    else
      close();
    return;
  }
  QString picture, code;
  avitool::SplitParamLine(ParamLine, picture, code);
  if (code == QLatin1String("DE")) {
    bsCodec->setText(QStringLiteral("Codec Einstellungen"));
    bfFrames->setText(QStringLiteral("Bilder pro Sekunde"));
    diaOpen->Title = QString::fromUtf8(avitool::kOpenTitleDE);
    bfCopy->setText(QStringLiteral("Zintorek \u2013 nummerierte Bilder zum AVI-Video"));
  }
  // A line with a code but no picture still asks for one, with the German title when the code is
  // "DE".
  if (picture.isEmpty()) {
    if (diaOpen->Execute(this))
      picturePath = diaOpen->FileName;
    else
      close();
  } else {
    picturePath = picture;
  }
  // Set even when the dialog was cancelled and the window is closing.
  language = code;
}

void TfmCodec::tbFrameChange() {
  const int position = tbFrame->value();
  bfFrameCout->setText(QString::number(position));
  // The slider runs from 1 to 100 frames per second; framePeriod is the period FramePeriodFor
  // gives for that rate.
  framePeriod = avitool::FramePeriodFor(position);
}

void TfmCodec::cbCodecSelect() {
  TVLDSVideoCompression& compression = videoLogger->VideoCompression;
  // "Uncompressed" turns compression off and leaves item 0 as it was.
  if (cbCodec->currentText() == QLatin1String("Uncompressed")) {
    compression.Enabled = false;
    return;
  }
  compression.Enabled = true;
  // Any other entry, listed or typed into the editable box, is set as the compressor with a key
  // frame every 15 frames, quality 100000 and window size 10.
  TVLDSVideoCompressionItem& item = compression.Compressions(0);
  item.SetCompressor(cbCodec->currentText());
  item.KeyFrameRate = 15;
  item.Quality = 100000;
  item.WindowSize = 10;
}

void TfmCodec::bsCodecClick() {
  // Only a named compressor has a settings dialog; for Uncompressed the button does nothing.
  if (cbCodec->currentText() != QLatin1String("Uncompressed"))
    videoLogger->VideoCompression.Compressions(0).ShowDialog(this);
}

void TfmCodec::bsStartClick() {
  // Stop enables Start again while the run still finishes its frame: no second run.
  if (running_) return;
  bsStart->setEnabled(false);
  bsStop->setEnabled(true);
  stopRequested = false;
  // CreateAvi runs on this thread and returns only when the run is over. It pumps events between
  // frames so that Stop can be pressed.
  CreateAvi(picturePath);
}

void TfmCodec::bsStopClick() {
  // Only flags the run. CreateAvi checks the flag before the start command, right after it, and
  // before each frame.
  stopRequested = true;
  bsStart->setEnabled(true);
  bsStop->setEnabled(false);
}

namespace {

// Loads a listed picture by its extension; throws when it cannot be read.
QImage loadFramePicture(const QString& path) {
  const QString ext = avitool::ExtensionOf(path);
  QImage picture;
  bool ok = false;
  if (ext == QLatin1String(".bmp"))
    ok = platform::LoadBmp(path, picture);
  else if (ext == QLatin1String(".jpg") || ext == QLatin1String(".jpeg"))
    ok = platform::LoadJpeg(path, picture);
  // Any other extension leaves ok false, so it throws as well.
  if (!ok) throw std::runtime_error("The picture cannot be read.");
  return picture;
}

}  // namespace

// Scales the frame into PreviewRect's rectangle inside the preview, on black. Painting is ended
// before the image is turned into the label's pixmap.
void TfmCodec::drawPreview(const QImage& frame) {
  const QRect r =
      avitool::PreviewRect(frame.width(), frame.height(), preview_.width(), preview_.height());
  QPainter p(&preview_);
  p.fillRect(preview_.rect(), Qt::black);
  p.drawImage(r, frame);
  p.end();
  imgVideo->setPixmap(QPixmap::fromImage(preview_));
}

void TfmCodec::CreateAvi(QString path) {
  running_ = true;
  // The next pictures load on threads of their own while this one is compressed: two at a
  // time keep up with the fastest compressors.
  constexpr size_t kLoadAhead = 2;
  // Futures of the pictures after the current one, in order, with at most kLoadAhead of them
  // pending.
  std::deque<std::future<TVLCVideoBuffer>> next;
  try {
    // The AVI gets a free name built from the chosen picture's prefix, and the frames are the
    // names SearchFrames lists for that prefix.
    const QString prefix = avitool::FramePrefixOf(avitool::StemOf(path));
    videoLogger->FileName = avitool::FreeAviName(prefix);
    const avitool::FrameSearch search = avitool::SearchFrames(prefix);
    // When no frames are found, only the stop command is sent before the window closes.
    if (!search.names.isEmpty()) {
      bool refused = false;
      QImage first;
      {
        // The compressor's trial in the start command can hold the window for seconds:
        // the hourglass, and Start painted disabled, show at once that it is working.
        const platform::BusyCursor busy;
        platform::Application::ProcessMessages();
        // The first picture gives the video's frame size.
        first = loadFramePicture(search.directory + search.names.front());
        try {
          // A Stop pressed before this point skips the start command, and the check after this
          // block then aborts the run.
          if (!stopRequested)
            videoFilter->SendStartCommand(first.width(), first.height(), framePeriod);
        } catch (const TVLFileCreateError&) {
          // Not the compressor's fault: the run's own "cannot be created" below.
          throw;
        } catch (const std::bad_alloc&) {
          // Nor is a lack of memory,
          throw;
        } catch (const std::system_error&) {
          // or of threads.
          throw;
        } catch (const std::exception&) {
          // Any other standard exception from the start command counts as the compressor refusing,
          // which gets its own message and no further frames.
          refused = true;
        }
      }
      if (refused) {
        platform::ShowMessage(avitool::StartFailedText(language), this);
        videoFilter->SendStopCommand();
        running_ = false;
        close();
        return;
      }
      // A Stop pressed while the start command held the window ends the run before its
      // first frame, and then there is no video to keep.
      platform::Application::ProcessMessages();
      if (stopRequested) {
        // Abort rather than stop, since no frame has been sent yet.
        videoFilter->SendAbortCommand();
        running_ = false;
        close();
        return;
      }
      for (int i = 0; i < search.names.size() && !stopRequested; ++i) {
        TVLCVideoBuffer frame;
        if (i == 0) {
          // Frame 0 reuses the picture already loaded for the size; first is emptied once it is
          // handed over.
          frame = TVLCVideoBuffer::Taking(first);
          first = QImage();
        } else {
          // get() waits for the load and rethrows its exception, which the outer catch reports as
          // a failed run.
          frame = next.front().get();
          next.pop_front();
        }
        // Refills the queue, with k starting after the pictures already queued. E.g. at i = 0 with
        // nothing queued, pictures 1 and 2 are started; at i = 1, after picture 1 is popped, only
        // picture 3 is added.
        for (int k = i + 1 + int(next.size()); k < search.names.size() && next.size() < kLoadAhead;
             ++k)
          next.push_back(TVLRunThreads::Async(
              TVLRunThread::LoadAhead, [path = search.directory + search.names[k]] {
                TVLRunThreads::Allocating(TVLRunThread::LoadAhead);
                return TVLCVideoBuffer::Taking(loadFramePicture(path));
              }));
        // Sent after the refill, so the loads overlap this frame's compression.
        videoFilter->SendData(frame);
        drawPreview(frame.Image());
        // Releases the frame before events are pumped.
        frame = TVLCVideoBuffer();
        // Lets Stop and repaints through; a Stop ends the loop before the next frame, and the stop
        // command below closes the frames sent so far into a file.
        platform::Application::ProcessMessages();
      }
    }
    videoFilter->SendStopCommand();
  } catch (const TVLFrameDecodeError&) {
    // The compressor cannot store these frames: the logger has given up the file.
    try {
      // Errors from the stop command are swallowed so the message is still shown.
      videoFilter->SendStopCommand();
    } catch (...) {
    }
    platform::ShowMessage(avitool::StartFailedText(language), this);
  } catch (...) {
    // The frames pushed so far still make a complete file; without one, none is left.
    try {
      videoFilter->SendStopCommand();
    } catch (...) {
    }
    platform::ShowMessage(avitool::RunFailedText(language), this);
  }
  // Every run reaches here unless it returned early, and then the window closes.
  running_ = false;
  close();
}
