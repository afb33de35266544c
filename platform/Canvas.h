#pragma once
// The picture control: a widget that shows a QImage (RGB32) unscaled at its own size and
// lets the program paint on it pixel by pixel, fill it and draw strips, shows an inverted
// outline over it on screen, and reports mouse presses, moves and releases in picture
// coordinates.

#include <QImage>
#include <QRect>
#include <QRegion>
#include <QWidget>
#include <cstdint>

namespace platform {

class PictureImage : public QWidget {
  Q_OBJECT
 public:
  explicit PictureImage(QWidget* parent = nullptr);

  // Resizes picture and widget; the old content stays at the top left, new area is white.
  void SetSize(int width, int height);
  int PictureWidth() const { return image_.width(); }
  int PictureHeight() const { return image_.height(); }

  // Colours are 0x00BBGGRR.
  void Fill(uint32_t color);
  void FillRect(const QRect& rect, uint32_t color);
  // Outside the picture: reading gives 0xFFFFFFFF, writing does nothing.
  uint32_t Pixel(int x, int y) const;
  void SetPixel(int x, int y, uint32_t color) {
    if (unsigned(x) >= unsigned(image_.width()) || unsigned(y) >= unsigned(image_.height())) return;
    if (!image_.isDetached()) bits_ = image_.bits();  // a copy handed out keeps its pixels
    reinterpret_cast<QRgb*>(bits_ + size_t(y) * bpl_)[x] =
        0xFF000000u | ((color & 0xFF) << 16) | (color & 0xFF00) | ((color >> 16) & 0xFF);
    Changed();
  }
  // Draws rows of colours (row-major, width each) with their top-left corner at (x, top);
  // what falls outside the picture is clipped.
  void DrawStrip(int x, int top, const uint32_t* colors, int width, int rows);
  // Draws a picture with its top-left corner at (x, y), clipped.
  void DrawImage(int x, int y, const QImage& picture);
  // Shows the outline of the rectangle between two corners the way a 1-pixel pen in "not"
  // mode draws it: columns min..max-1, rows min..max-1, each pixel the inverse of the
  // picture's pixel under it. It lives on screen only: the picture never holds it, so
  // pixels written under it and everything read from Image() stay free of it.
  void SetOverlayRectangle(int x1, int y1, int x2, int y2);
  void ClearOverlayRectangle() { SetOverlayRectangle(0, 0, 0, 0); }
  // The rectangle whose outline is shown (its last column and row are the outline's);
  // empty when none is.
  QRect OverlayRectangle() const { return overlay_; }

  // The picture itself (copies share it until either side writes).
  const QImage& Image() const { return image_; }
  void SetImage(const QImage& picture);
  // A row of the picture for direct writing; call Changed() afterwards.
  QRgb* ScanLine(int y) {
    if (!image_.isDetached()) bits_ = image_.bits();
    return reinterpret_cast<QRgb*>(bits_ + size_t(y) * bpl_);
  }
  void Changed() {
    if (!updatePending_) {
      updatePending_ = true;
      update();
    }
  }

  QSize sizeHint() const override { return image_.size(); }

 signals:
  void mouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, int x, int y);
  void mouseMove(Qt::KeyboardModifiers modifiers, int x, int y);
  void mouseUp(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, int x, int y);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void rebind();
  QRegion outlineRegion() const;

  QImage image_;
  QRect overlay_;
  uchar* bits_ = nullptr;
  size_t bpl_ = 0;
  bool updatePending_ = false;
};

}  // namespace platform
