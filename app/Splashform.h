#pragma once
// The start-up picture window of both programs: borderless, on top, centred on the
// screen, shaped by a transparent colour key.

#include <QImage>
#include <QLabel>
#include <QWidget>
#include <cstdint>

class TfmSplash : public QWidget {
  Q_OBJECT
 public:
  // picture fills the window; pixels of transparentColor (0x00BBGGRR) are see-through.
  // drawTransparent: the picture is drawn transparent as well, so its own transparent
  // colour (the bottom-left pixel's) lets the window show through there too.
  TfmSplash(const QImage& picture, uint32_t transparentColor, bool drawTransparent = false,
            QWidget* parent = nullptr);

  QLabel* imgSplash = nullptr;

  // Shows the window and returns once its picture is on the screen (or after timeoutMs
  // when the window system never exposes it), so that start-up goes on behind a painted
  // window rather than behind whatever was on the screen before.
  void ShowPainted(int timeoutMs = 2000);

  // The region that stays visible (empty when no pixel is keyed out).
  QRegion VisibleRegion() const { return visible_; }

 private:
  QRegion visible_;
};

// Null whenever no splash window exists.
extern TfmSplash* fmSplash;
