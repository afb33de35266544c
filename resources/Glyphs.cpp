#include "Glyphs.h"

#include <QColor>
#include <cstring>
#include <iterator>

namespace {

struct Art {
  const char* name;
  const char* rows[16];
};

// '.' white (transparent), k black, r maroon, g green, y olive, b navy, m purple, c teal,
// s silver, d grey, R red, G lime, Y yellow, B blue, M fuchsia, C aqua.
const Art kArt[] = {
#include "GlyphArt.inc"
};

bool ColourOf(char key, QRgb* rgb) {
  // clang-format off
    static const struct { char key; QRgb rgb; } kColours[] = {
        {'.', 0xFFFFFF}, {'k', 0x000000}, {'r', 0x800000}, {'g', 0x008000},
        {'y', 0x808000}, {'b', 0x000080}, {'m', 0x800080}, {'c', 0x008080},
        {'s', 0xC0C0C0}, {'d', 0x808080}, {'R', 0xFF0000}, {'G', 0x00FF00},
        {'Y', 0xFFFF00}, {'B', 0x0000FF}, {'M', 0xFF00FF}, {'C', 0x00FFFF},
    };
  // clang-format on
  for (const auto& c : kColours) {
    if (c.key == key) {
      *rgb = c.rgb;
      return true;
    }
  }
  return false;
}

// The greyed look keeps the outline of the picture: dark colours become grey, light ones silver.
QRgb Greyed(QRgb rgb) {
  if (rgb == 0xFFFFFF) return rgb;
  return qGray(rgb) < 0x70 ? 0x808080 : 0xC0C0C0;
}

}  // namespace

QImage LoadGlyph(const QString& name) {
  QString base = name;
  bool greyed = false;
  const Art* art = nullptr;
  for (int pass = 0; pass < 2 && !art; ++pass) {
    for (const Art& a : kArt) {
      if (base == QLatin1String(a.name)) {
        art = &a;
        break;
      }
    }
    // Only an unknown name ending in "G" can be the greyed look of a known one.
    if (!art && pass == 0) {
      if (!base.endsWith(QLatin1Char('G'))) break;
      base.chop(1);
      greyed = true;
    }
  }
  if (!art) return QImage();

  QImage image(16, 16, QImage::Format_ARGB32);
  for (int y = 0; y < 16; ++y) {
    const char* row = art->rows[y];
    if (std::strlen(row) != 16) return QImage();
    for (int x = 0; x < 16; ++x) {
      QRgb rgb;
      if (!ColourOf(row[x], &rgb)) return QImage();
      if (greyed) rgb = Greyed(rgb);
      image.setPixel(x, y, rgb == 0xFFFFFF ? qRgba(255, 255, 255, 0) : (0xFF000000u | rgb));
    }
  }
  return image;
}
