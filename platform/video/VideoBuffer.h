#pragma once
// One video frame as handed from the filter to the logger.

#include <QImage>

class TVLCVideoBuffer {
 public:
  TVLCVideoBuffer() = default;
  // Takes the bitmap's pixels; the buffer stays valid after the bitmap is gone
  // (QImage copies on write, so later changes to the bitmap do not reach it).
  explicit TVLCVideoBuffer(const QImage& bitmap);

  int Width() const { return image_.width(); }
  int Height() const { return image_.height(); }
  bool IsEmpty() const { return image_.isNull(); }
  // Always Format_RGB32 (or null for an empty frame).
  const QImage& Image() const { return image_; }

 private:
  QImage image_;
};
