#pragma once
// Picture files: 24-bit Windows bitmaps and JPEG, on QImage::Format_RGB32 pictures.
// Every reader returns false (and leaves out untouched) on a missing, truncated or
// foreign file; none of them aborts.

#include <QImage>
#include <QString>
#include <cstdint>

namespace platform {

// The largest picture the readers take, checked against the size a file declares before
// anything is allocated for it: a side of at most 16384 pixels, the most the video writer
// takes, and at most 2^25 pixels in all (16384 x 2048, 8192 x 4096, ...), so that one
// picture stays at 128 MiB as RGB32, eight times the fractal program's largest picture
// of 2560 x 1600 (whose frames are what the video tool is given).
constexpr int kMaxPictureSide = 16384;
constexpr int64_t kMaxPicturePixels = int64_t(1) << 25;
// Working memory the JPEG decoder may take beside the picture (a progressive or
// multi-scan file keeps all its coefficients until the last scan).
constexpr long kMaxJpegWorkBytes = 256L << 20;
// Whether a picture of this declared size is one the readers take.
bool PictureSizeUsable(int64_t width, int64_t height);

// Writes a 24-bit BMP: BITMAPFILEHEADER + BITMAPINFOHEADER, bottom-up rows padded to 4 bytes.
bool SaveBmp24(const QImage& image, const QString& path);
// Reads an uncompressed 24- or 32-bit BMP (bottom-up or top-down); other BMP kinds
// (palettes, run-length) go through Qt's reader.
bool LoadBmp(const QString& path, QImage& out);

// Writes a baseline JPEG with the given quality (1 ... 100), 24-bit RGB.
bool SaveJpeg(const QImage& image, const QString& path, int quality = 90);
// Reads a baseline, progressive or multi-scan JPEG. A file that ends early, whether cut
// off or closed by an end marker before all of its picture data, is refused as truncated
// (the decoder would fill the rest with grey).
bool LoadJpeg(const QString& path, QImage& out);

}  // namespace platform
