/*
 * Picks a picture's kind from the last four characters of its name and saves it through
 * WriteFileSafely, whose temporary file the JPEG or BMP writer fills before it takes the old
 * file's place.
 */
#include "PictureFile.h"

#include "ImageFiles.h"
#include "SafeWrite.h"

namespace platform {

PictureKind PictureKindOfName(const QString& fileName) {
  const QString e = fileName.right(4);
  // Only four characters are compared, so "a.jpeg" matches as "jpeg" without its dot, while a
  // mixed case such as ".Jpg" gives None.
  if (e == QLatin1String(".jpg") || e == QLatin1String(".JPG") || e == QLatin1String("jpeg") ||
      e == QLatin1String("JPEG"))
    return PictureKind::Jpeg;
  if (e == QLatin1String(".bmp") || e == QLatin1String(".BMP")) return PictureKind::Bmp;
  return PictureKind::None;
}

bool SavePictureFile(const QImage& picture, const QString& fileName, PictureKind kind) {
  if (kind == PictureKind::None) return false;
  return WriteFileSafely(fileName, [&](const QString& path) {
    // The writer fills the temporary name rather than fileName, and its false fails the whole
    // save.
    return kind == PictureKind::Jpeg ? SaveJpeg(picture, path, 90) : SaveBmp24(picture, path);
  });
}

}  // namespace platform
