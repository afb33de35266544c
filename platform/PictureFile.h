#pragma once
// A picture saved as a file of the user's: JPEG or BMP by the ending of its name, written
// through a temporary file beside it (SafeWrite.h).

#include <QImage>
#include <QString>

namespace platform {

enum class PictureKind { None, Jpeg, Bmp };

// By the last four characters of the name, in this letter case only: ".jpg", ".JPG",
// "jpeg" and "JPEG" are JPEG, ".bmp" and ".BMP" a bitmap, anything else neither.
PictureKind PictureKindOfName(const QString& fileName);

// JPEG of quality 90 or a 24-bit BMP; false on any failure (nothing is written for None),
// and then the old file is as it was.
bool SavePictureFile(const QImage& picture, const QString& fileName, PictureKind kind);

}  // namespace platform
