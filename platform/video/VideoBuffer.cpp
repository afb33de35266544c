/*
 * Turns a bitmap into an RGB32 picture for the logger. The constructor copies it into a BGR0
 * FFmpeg frame, padding each row with its last pixel, and lays a QImage over the same rows. A
 * clone of the frame, freed through the image's cleanup function, keeps those rows alive as long
 * as the image. Taking keeps the picture's own pixels and builds no frame.
 */
#include "VideoBuffer.h"

#include "VideoLogger.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

extern "C" {
#include <libavutil/frame.h>
}

namespace {

// The image's cleanup function: it drops the clone's reference to the shared pixel buffer.
void freeFrame(void* frame) {
  auto* f = static_cast<AVFrame*>(frame);
  av_frame_free(&f);
}

}  // namespace

TVLCVideoBuffer::TVLCVideoBuffer(const QImage& bitmap) {
  if (bitmap.isNull()) return;
  const QImage rgb = bitmap.format() == QImage::Format_RGB32
                         ? bitmap
                         : bitmap.convertToFormat(QImage::Format_RGB32);
  frame_.reset(av_frame_alloc(), [](AVFrame* f) { av_frame_free(&f); });
  if (!frame_) throw std::bad_alloc();
  AVFrame* f = frame_.get();
  f->format = AV_PIX_FMT_BGR0;
  f->width = rgb.width();
  f->height = rgb.height();
  // With alignment 0 FFmpeg picks the linesize, which may exceed width times 4; CopyPaddedRows
  // fills the rest.
  if (av_frame_get_buffer(f, 0) < 0) throw std::bad_alloc();
  // Tests: bytes the copy never writes show if they reach the video.
  if (TVLDSVideoLogger::FreshBufferFill >= 0)
    std::memset(f->buf[0]->data, TVLDSVideoLogger::FreshBufferFill, f->buf[0]->size);
  CopyPaddedRows(rgb, f);
  // The picture on the same rows; it holds the frame's pixels as long as it lives.
  AVFrame* view = av_frame_clone(f);
  if (!view) throw std::bad_alloc();
  image_ = QImage(static_cast<const uchar*>(f->data[0]), rgb.width(), rgb.height(), f->linesize[0],
                  QImage::Format_RGB32, &freeFrame, view);
  if (image_.isNull()) {
    freeFrame(view);
    throw std::bad_alloc();
  }
}

TVLCVideoBuffer TVLCVideoBuffer::Taking(QImage picture) {
  TVLCVideoBuffer buffer;
  // A null picture leaves both Image and Frame null.
  if (!picture.isNull())
    buffer.image_ = picture.format() == QImage::Format_RGB32
                        ? std::move(picture)
                        : picture.convertToFormat(QImage::Format_RGB32);
  return buffer;
}

void CopyPaddedRows(const QImage& picture, AVFrame* frame) {
  // The stride counts 4-byte pixels: width 3 with linesize 32 gives stride 8, so pixels 3 to 7
  // copy pixel 2.
  const int width = picture.width(), stride = frame->linesize[0] / 4;
  for (int y = 0; y < picture.height(); ++y) {
    auto* row = reinterpret_cast<uint32_t*>(frame->data[0] + ptrdiff_t(y) * frame->linesize[0]);
    std::memcpy(row, picture.constScanLine(y), size_t(width) * 4);
    std::fill(row + width, row + stride, row[width - 1]);
  }
}
