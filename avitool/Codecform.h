#pragma once
// Zintorek's one window: compressor and frame-rate choice, Start and Stop, the preview,
// and the run that turns a numbered picture series into an AVI file.

#include "GenericFilter.h"
#include "VideoLogger.h"

#include <QComboBox>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QString>
#include <QWidget>
#include <cstdint>

// The command-line text as the program received it (all arguments joined by spaces).
extern QString ParamLine;

// The picture-open dialog: title, filter in "text|patterns|..." form, chosen name.
class TOpenPictureDialog {
 public:
  QString Title;
  QString Filter;
  QString FileName;
  bool Execute(QWidget* parent);
  // The filter as Qt's file dialog takes it.
  static QString QtFilter(const QString& filter);
};

class TfmCodec : public QWidget {
  Q_OBJECT
 public:
  explicit TfmCodec(QWidget* parent = nullptr);
  ~TfmCodec() override;

  int32_t framePeriod = 400000;
  bool stopRequested = false;
  QString picturePath;
  QString language;

  QLabel* imgVideo = nullptr;
  QGroupBox* gbCodecSettings = nullptr;
  QComboBox* cbCodec = nullptr;
  QPushButton* bsCodec = nullptr;
  QGroupBox* gbFrameSettings = nullptr;
  QSlider* tbFrame = nullptr;
  QLabel* bfFramerate = nullptr;
  QLabel* bfFrameCout = nullptr;
  QLabel* bfFrames = nullptr;
  QPushButton* bsStart = nullptr;
  QPushButton* bsStop = nullptr;
  QLabel* bfCopy = nullptr;
  TVLGenericFilter* videoFilter = nullptr;
  TVLDSVideoLogger* videoLogger = nullptr;
  TOpenPictureDialog* diaOpen = nullptr;

  void FormShow();
  void tbFrameChange();
  void cbCodecSelect();
  void bsCodecClick();
  void bsStartClick();
  void bsStopClick();
  void CreateAvi(QString picturePath);

  // The 320 x 240 bitmap that imgVideo shows.
  const QImage& PreviewPicture() const { return preview_; }
  bool Running() const { return running_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void drawPreview(const QImage& frame);
  QImage preview_;
  bool running_ = false;
  bool shown_ = false;
};

extern TfmCodec* fmCodec;

// The texts that depend on the language code.
namespace avitool {
QString StartFailedText(const QString& language);
QString RunFailedText(const QString& language);
extern const char* const kOpenTitleEN;
extern const char* const kOpenTitleDE;
extern const char* const kOpenFilter;
// Zintorek's own 160 x 120 splash picture (opaque).
QImage SplashPicture();
constexpr uint32_t kSplashKeyColor = 16580348;
}  // namespace avitool
