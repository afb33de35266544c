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
  if (av_frame_get_buffer(f, 0) < 0) throw std::bad_alloc();
  // Tests: bytes the copy never writes show if they reach the video.
  if (TVLDSVideoLogger::FreshBufferFill >= 0)
    std::memset(f->buf[0]->data, TVLDSVideoLogger::FreshBufferFill, f->buf[0]->size);
  // The converter reads whole SIMD words past a row's last pixel (and at an odd width that
  // pixel's missing partner): it finds that pixel there, never bytes that were not written.
  const int width = rgb.width(), stride = f->linesize[0] / 4;
  for (int y = 0; y < rgb.height(); ++y) {
    auto* row = reinterpret_cast<uint32_t*>(f->data[0] + ptrdiff_t(y) * f->linesize[0]);
    std::memcpy(row, rgb.constScanLine(y), size_t(width) * 4);
    std::fill(row + width, row + stride, row[width - 1]);
  }
  // The picture on the same rows; it holds the frame's pixels as long as it lives.
  AVFrame* view = av_frame_clone(f);
  if (!view) throw std::bad_alloc();
  image_ = QImage(static_cast<const uchar*>(f->data[0]), width, rgb.height(), f->linesize[0],
                  QImage::Format_RGB32, &freeFrame, view);
  if (image_.isNull()) {
    freeFrame(view);
    throw std::bad_alloc();
  }
}

TVLCVideoBuffer TVLCVideoBuffer::Taking(QImage picture) {
  TVLCVideoBuffer buffer;
  if (!picture.isNull())
    buffer.image_ = picture.format() == QImage::Format_RGB32
                        ? std::move(picture)
                        : picture.convertToFormat(QImage::Format_RGB32);
  return buffer;
}
