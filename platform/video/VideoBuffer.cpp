#include "VideoBuffer.h"

TVLCVideoBuffer::TVLCVideoBuffer(const QImage& bitmap) {
  if (bitmap.isNull()) return;
  image_ = bitmap.format() == QImage::Format_RGB32 ? bitmap
                                                   : bitmap.convertToFormat(QImage::Format_RGB32);
}
