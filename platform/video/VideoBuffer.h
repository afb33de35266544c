#pragma once
// One video frame as handed from the filter to the logger.

#include <QImage>
#include <memory>

extern "C" {
struct AVFrame;
}

class TVLCVideoBuffer {
 public:
  TVLCVideoBuffer() = default;
  // Copies the bitmap's pixels: the buffer stays valid after the bitmap (and memory it
  // may only point to) is gone. Building it on another thread keeps the copy off the
  // caller's.
  explicit TVLCVideoBuffer(const QImage& bitmap);
  // Takes a picture that owns its pixels, as a loaded one does, without copying them.
  static TVLCVideoBuffer Taking(QImage picture);

  int Width() const { return image_.width(); }
  int Height() const { return image_.height(); }
  bool IsEmpty() const { return image_.isNull(); }
  // Always Format_RGB32 (or null for an empty frame).
  const QImage& Image() const { return image_; }
  // The same pixels as FFmpeg's BGR0 frame, which the converter may read as it is: each
  // row is followed, up to the next, by copies of its last pixel. Null when empty or taken.
  const AVFrame* Frame() const { return frame_.get(); }

 private:
  std::shared_ptr<AVFrame> frame_;
  QImage image_;
};

// Copies an RGB32 picture into a BGR0 frame of its size, each row followed up to the next
// by copies of its last pixel: FFmpeg's converter reads whole SIMD words past a row's end
// (and at an odd width the last pixel's missing partner), and finds that pixel there,
// never bytes that were not written.
void CopyPaddedRows(const QImage& picture, AVFrame* frame);
