// The zoom-video dialog and the video run: frame count, disk estimate, keyframes, the
// frame loop with cancel and resume, and one picture file per frame.
#pragma once

#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QString>
#include <cstdint>

#include "PictureFile.h"
#include "VideoGlobals.h"

struct TFileDialog;

// Zoom per frame, 1 + P * 0.001 (P = position of tbZoomProzent).
extern float ZoomFactor;
// Computed frames from one keyframe to the next; 0 until the list is first changed.
extern int32_t KeyframeInterval;

// Names derived from the frame file name F the user chose.
// F without its last 4 characters, then "-vid.fra".
QString VideoSettingsFile(const QString& chosen);
// F with the frame number (at least 4 digits) before its last ".".
QString FrameFile(const QString& chosen, int32_t number);

using FrameFormat = platform::PictureKind;
// By the last 4 characters of a frame file name, case-sensitive.
FrameFormat FrameFileFormat(const QString& frameFile);

// Writes a picture as a frame file of the given format: first under a temporary name
// beside it, which replaces the frame file only once it is complete. false on any failure,
// and then nothing is left behind.
bool WriteFrameFile(const QImage& picture, const QString& frameFile, FrameFormat format);

// Bytes of memory the video may use at most (the machine's physical memory); tests put
// their own in place.
extern int64_t (*VideoMemoryLimit)();

// Wall-clock seconds of the elapsed-time text; tests put their own in place.
extern int64_t (*VideoWallClock)();

class TfmVideo : public QDialog {
  Q_OBJECT
 public:
  explicit TfmVideo(QWidget* parent = nullptr);
  ~TfmVideo() override;

  QSlider* tbZoomProzent = nullptr;
  QLabel* bfZoomProzent = nullptr;
  QLabel* bfProzent = nullptr;
  QPushButton* bsWeiter = nullptr;
  QLabel* bfGesamtBilder = nullptr;
  TFileDialog* diaSaveVideo = nullptr;
  QLineEdit* tfBerechnet = nullptr;
  QLabel* bfBerechnet = nullptr;
  QLabel* bfSize = nullptr;
  QLabel* bfFestplatte = nullptr;
  QComboBox* cbKeyframes = nullptr;
  QLabel* bfKeyframes = nullptr;
  QLabel* bfKeyframes2 = nullptr;
  QGroupBox* Tipp1 = nullptr;
  QLabel* Hinweis1 = nullptr;
  QGroupBox* Tipp2 = nullptr;
  QLabel* Hinweis2 = nullptr;
  QGroupBox* Tipp3 = nullptr;
  QLabel* Hinweis3 = nullptr;

  // The next frame is a keyframe; the frame computation clears it after each frame.
  bool FullFrame = false;

  void FormShow();
  void tbZoomProzentChange();
  void tfBerechnetChange();
  void cbKeyframesChange();
  void bsWeiterClick();
  void CountVideoFrames();
  void UpdateVideoInfo();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QString Text(int id) const;
  void Message(const QString& text);
  // Empty when the zoom buffer fits; else the message that says why not.
  QString CheckZoomBufferSize(int64_t bytes) const;
  // Asks whether frame files of the run that already exist may be replaced.
  bool MayReplaceFrames(const QString& chosen, int32_t first) const;
  void SetVideoRegion();
  void WidenVideoRegion();
  void ReleaseZoomBuffer();
  void CancelPath();
  void EndOfRun(const QString& chosen, int32_t n, int64_t startSeconds);
  // Enabled states of undo and redo before the run, which the end gives back.
  bool backWasEnabled_ = false;
  bool forwardWasEnabled_ = false;
};

extern TfmVideo* fmVideo;
