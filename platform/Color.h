#pragma once
// Colours are 0x00BBGGRR values (red in the low byte) everywhere in the programs;
// pictures are QImage::Format_RGB32. These are the only two conversions.

#include <QRgb>
#include <cstdint>

namespace platform {

inline QRgb ToQRgb(uint32_t c) {
  return qRgb(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

inline uint32_t FromQRgb(QRgb q) {
  return uint32_t(qRed(q)) | (uint32_t(qGreen(q)) << 8) | (uint32_t(qBlue(q)) << 16);
}

}  // namespace platform
