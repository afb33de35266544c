#pragma once
// Picture files: 24-bit Windows bitmaps and JPEG, on QImage::Format_RGB32 pictures.
// Every reader returns false (and leaves out untouched) on a missing, truncated or
// foreign file; none of them aborts.

#include <QImage>
#include <QString>

namespace platform {

// Writes a 24-bit BMP: BITMAPFILEHEADER + BITMAPINFOHEADER, bottom-up rows padded to 4 bytes.
bool SaveBmp24(const QImage& image, const QString& path);
// Reads an uncompressed 24- or 32-bit BMP (bottom-up or top-down); other BMP kinds
// (palettes, run-length) go through Qt's reader.
bool LoadBmp(const QString& path, QImage& out);

// Writes a baseline JPEG with the given quality (1 ... 100), 24-bit RGB.
bool SaveJpeg(const QImage& image, const QString& path, int quality = 90);
bool LoadJpeg(const QString& path, QImage& out);

}  // namespace platform
