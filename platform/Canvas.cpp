/*
 * Keeps the picture as an RGB32 QImage and caches its pixel pointer in bits_ and its row stride in
 * bpl_. Every writer goes through that pointer or a QPainter and then calls Changed(), which
 * schedules one repaint until paintEvent clears the pending flag. Resizing or replacing the image
 * rebinds the cache and the widget's fixed size. The overlay outline is never written into the
 * picture; paintEvent draws it from an inverted copy of the pixels under it. The mouse handlers
 * only forward the event position as signals.
 */
#include "Canvas.h"

#include "Color.h"

#include <QMouseEvent>
#include <QPainter>

namespace platform {

PictureImage::PictureImage(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMouseTracking(true);  // moves without a button are reported as well
  // A 1x1 white picture means bits_ points at real pixels before the first SetSize.
  image_ = QImage(1, 1, QImage::Format_RGB32);
  image_.fill(Qt::white);
  rebind();
}

void PictureImage::rebind() {
  bits_ = image_.bits();  // detaches: the picture is ours alone
  bpl_ = size_t(image_.bytesPerLine());
  // The widget's size follows the picture exactly, so widget and picture coordinates are the same.
  setFixedSize(image_.size());
  Changed();
}

void PictureImage::SetSize(int width, int height) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  // An unchanged size keeps the old picture and its cached pointer untouched.
  if (width == image_.width() && height == image_.height()) return;
  QImage next(width, height, QImage::Format_RGB32);
  next.fill(Qt::white);
  if (!image_.isNull() && width > 0 && height > 0) {
    QPainter p(&next);
    // Source mode copies the old pixels as they are instead of blending them.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(0, 0, image_);
  }
  image_ = next;
  rebind();
}

void PictureImage::SetImage(const QImage& picture) {
  image_ = picture.convertToFormat(QImage::Format_RGB32);
  rebind();
}

void PictureImage::Fill(uint32_t color) {
  image_.fill(ToQRgb(color));
  // fill() may detach a shared image, so the cached pointer is taken again.
  bits_ = image_.bits();
  Changed();
}

void PictureImage::FillRect(const QRect& rect, uint32_t color) {
  // normalized() turns a rectangle given with swapped corners into a positive one before clipping.
  // QRect's right() and bottom() are inclusive, hence the +1 in the fill.
  const QRect r = rect.normalized().intersected(image_.rect());
  if (r.isEmpty()) return;
  const QRgb c = ToQRgb(color);
  for (int y = r.top(); y <= r.bottom(); ++y) {
    QRgb* line = ScanLine(y);
    std::fill(line + r.left(), line + r.right() + 1, c);
  }
  Changed();
}

uint32_t PictureImage::Pixel(int x, int y) const {
  if (unsigned(x) >= unsigned(image_.width()) || unsigned(y) >= unsigned(image_.height()))
    return 0xFFFFFFFFu;
  // Reading needs no detach, so it goes straight through the cached pointer.
  return FromQRgb(reinterpret_cast<const QRgb*>(bits_ + size_t(y) * bpl_)[x]);
}

void PictureImage::DrawStrip(int x, int top, const uint32_t* colors, int width, int rows) {
  if (!colors || width <= 0 || rows <= 0) return;
  // With x = -3 and width 10 on a picture 5 wide, x0 = 0 and x1 = 5, so src[c - x] starts at
  // source column 3.
  const int x0 = std::max(x, 0), x1 = std::min(x + width, image_.width());
  for (int r = 0; r < rows; ++r) {
    const int y = top + r;
    if (y < 0 || y >= image_.height()) continue;
    QRgb* line = ScanLine(y);
    const uint32_t* src = colors + size_t(r) * width;
    for (int c = x0; c < x1; ++c) line[c] = ToQRgb(src[c - x]);
  }
  Changed();
}

void PictureImage::DrawImage(int x, int y, const QImage& picture) {
  if (picture.isNull()) return;
  QPainter p(&image_);
  p.setCompositionMode(QPainter::CompositionMode_Source);
  p.drawImage(x, y, picture);
  p.end();
  // Painting may have detached the image, so the cached pointer is refreshed.
  bits_ = image_.bits();
  Changed();
}

void PictureImage::SetOverlayRectangle(int x1, int y1, int x2, int y2) {
  // Corners in either order give columns min..max-1: (10,2) and (4,8) give left 4, right 9, top 2,
  // bottom 7. An equal coordinate gives an invalid rectangle, which becomes the empty one.
  QRect next = QRect(QPoint(std::min(x1, x2), std::min(y1, y2)),
                     QPoint(std::max(x1, x2) - 1, std::max(y1, y2) - 1));
  if (!next.isValid()) next = QRect();
  if (next == overlay_) return;
  // Both the old and the new outline are repainted, so the old one disappears from the screen.
  QRegion dirty = outlineRegion();
  overlay_ = next;
  update(dirty + outlineRegion());
}

QRegion PictureImage::outlineRegion() const {
  if (overlay_.isEmpty()) return {};
  // A union, so a rectangle one pixel wide or high covers each pixel once.
  const QRect& o = overlay_;
  QRegion edges(o.left(), o.top(), o.width(), 1);
  edges += QRect(o.left(), o.bottom(), o.width(), 1);
  edges += QRect(o.left(), o.top(), 1, o.height());
  edges += QRect(o.right(), o.top(), 1, o.height());
  return edges;
}

void PictureImage::paintEvent(QPaintEvent* event) {
  // Clearing the flag first lets writes made from now on schedule the next repaint.
  updatePending_ = false;
  QPainter p(this);
  const QRect r = event->rect();
  p.drawImage(r.topLeft(), image_, r);
  // When the exposed area differs from its part inside the picture, the widget extends past the
  // picture.
  const QRect outside = r.intersected(image_.rect());
  if (outside != r) {
    // Only during a resize can the widget be larger than its picture.
    QRegion rest(r);
    rest -= QRegion(image_.rect());
    for (const QRect& part : rest) p.fillRect(part, palette().window());
  }
  // The outline shows the inverse of what the picture holds now, so pixels written under
  // it keep it visible, and the picture itself never carries it.
  for (const QRect& part : outlineRegion() & r & image_.rect()) {
    QImage inverse = image_.copy(part);
    inverse.invertPixels();
    p.drawImage(part.topLeft(), inverse);
  }
}

void PictureImage::mousePressEvent(QMouseEvent* e) {
  // Coordinates are picture pixels, because the picture is drawn unscaled at the widget's origin.
  const QPoint pt = e->position().toPoint();
  emit mouseDown(e->button(), e->modifiers(), pt.x(), pt.y());
}

void PictureImage::mouseMoveEvent(QMouseEvent* e) {
  const QPoint pt = e->position().toPoint();
  emit mouseMove(e->modifiers(), pt.x(), pt.y());
}

void PictureImage::mouseReleaseEvent(QMouseEvent* e) {
  const QPoint pt = e->position().toPoint();
  emit mouseUp(e->button(), e->modifiers(), pt.x(), pt.y());
}

}  // namespace platform
