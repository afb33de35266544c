// The text table and the menu images.
#include "Glyphs.h"
#include "StringTable.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QString>
#include <algorithm>
#include <set>

namespace {

// One German id with its German text and the English text stored under id + 5000.
struct Quoted {
  int id;
  const char* de;
  const char* en;
};

// Texts the windows quote word for word; blanks, "&", "..." and "\n" matter.
// clang-format off
const Quoted kQuoted[] = {
    {1010, "Der Rechts-Wert muss größer sein als der Links-Wert!", "The right-value must be bigger than the left-value!"},
    {1130, "Der Wert für die Tiefe muss zwischen 1 und 85000000 liegen!", "The depth-value must be between 1 and 85000000!"},
    {1210, "Nummer des Farbübergangs", "Number of the color transition"},
    {1260, "Ungültige Anzahl! Bereich von 1 - 16", "Invalid number! Admissible range 1 - 16"},
    {1280, " Pixel", " pixels"},
    {1290, "Die Feinstufen-Einstellung hat sich geändert.\nDas Bild sollte neu berechnet werden.",
     "The adjustment of finesteps has changed.\nThe picture should be computed anew."},
    {1310, "&Ignorieren", "Ignore"},
    {1370, " Feinabstufungen", " Finesteps"},
    {1410, "Ungültige Hochzahl (1 bis 30)", "Invalid exponent! (Admissible range 1-30)"},
    {1610, "Soll das Programm wirklich beendet werden?", "Realy close the program?"},
    {1630, "&Ja", "&Yes"},
    {1770, "A&npassen", "&Adapt"},
    {1840, " Berechnung wurde abgebrochen", " Computing canceled"},
    {1864, "Zugriff auf Zintorek wird vom Betriebsystem verweigert!", "Access denied from operating system!"},
    {1867, "Tempverzeichnis konnte nicht erstellt werden!\nRückgängigfunktion ist deaktiviert.",
     "Can not create temp directory!\nUndo function is disabled."},
    {1871, "Wenig freier Speicherplatz auf der Festplatte.\nDie Rückgängigfunktion wird deaktiviert!",
     "Little free disk space.\nThe undo function is disabled!"},
    {1875, "Schärfen", "Sharpening"},
    {1940, " Tag, ", " day, "},
    {2030, " Berechnung beendet!  Zeit: ", " Computing finished!  Time: "},
    {2070, ") wird berechnet. (Keyframe! - Kann etwas länger dauern.)", "). (Keyframe! - Can take a longer time.)"},
    {2100, ") wird berechnet.", ")"},
    {2200, "% Bildberechnung, Quirlomatix", "% image-computing, Quirlomatix"},
    {2210, "Gesamtbilderzahl: ", "Count of frames: "},
    {2290, "(bei BMP-Format) ", "(for bmp format) "},
    {2310, "Soll ein AVI-Video aus den\nEinzelbildern erzeugt werden?", "Generate AVI video-file from frames?"},
    {2940, "1 x 1 Pixel deaktiviert (sehr schnell)", "1 x 1 pixel deactivated (fast)"},
    {2990, "1 (Standard)", "1 (standard)"},
    {3080, "Sägezahn", "Sawtooth"},
    {3910, "Quirlomatix", "Quirlomatix"},
    {4150, "Bildgröße", "Size"},
    {4260, "Programm-Priorität ändern ...", "Change program priority ..."},
    {4330, "Julia-Startbild mit dieser Konstante", "Julia start area with this Constant"},
    {4410, "Fraktal Einstellungen (*.fra)|*.fra", "Fractal settings (*.fra)|*.fra"},
    {4460, "Bitmaps (*.bmp)|*.bmp|JPEG-Grafikdatei (*.jpg)|*.jpg", "Bitmaps (*.bmp)|*.bmp|JPEG-Imagefile (*.jpg)|*.jpg"},
    {4780, "jedes 3. Bild", "Every 3rd picture"},
    {4860, "Video speichern", "Save video"},
    {5010, "Bild schärfen", "Sharpen picture"},
    {5080, "Stark schärfen", "Intense sharpen"},
};
// clang-format on

TEST(TextTable, QuotedTextsInBothLanguages) {
  // Literals hold umlauts as UTF-8, hence fromUtf8; each entry is checked at its id and at its
  // English twin.
  for (const Quoted& q : kQuoted) {
    EXPECT_EQ(LoadStr(q.id), QString::fromUtf8(q.de)) << q.id;
    EXPECT_EQ(LoadStr(q.id + 5000), QString::fromUtf8(q.en)) << q.id + 5000;
  }
}

// 5081 and 5090 fall between the German block end 5080 and the English start 6010, 10081 and 10090
// lie past the English end, and 0 and -1 below everything.
TEST(TextTable, MissingIdsYieldTheEmptyText) {
  // Gaps inside the ranges, ids nobody looks up, and ids around and between the two blocks.
  for (int id : {0, -1, 1000, 1009, 1011, 1150, 1350, 1910, 2350, 2860, 4190, 4710, 5081, 5090,
                 6009, 6150, 10081, 10090, 15010})
    EXPECT_TRUE(LoadStr(id).isEmpty()) << id;
}

TEST(TextTable, EveryGermanIdHasItsEnglishTwinAndBack) {
  // The id list must be sorted and free of duplicates: the set has as many members as the vector
  // only when no id repeats.
  const std::vector<int> ids = StringTableIds();
  ASSERT_TRUE(std::is_sorted(ids.begin(), ids.end()));
  const std::set<int> all(ids.begin(), ids.end());
  ASSERT_EQ(all.size(), ids.size());
  int german = 0;
  for (int id : ids) {
    // German ids lie in 1010 ... 5080, English in 6010 ... 10080; anything else fails at once.
    ASSERT_TRUE((id >= 1010 && id <= 5080) || (id >= 6010 && id <= 10080)) << id;
    // Twins in both directions: 1010 maps to 6010, 6010 back to 1010; each id must find exactly
    // one twin.
    const int twin = id <= 5080 ? id + 5000 : id - 5000;
    EXPECT_EQ(all.count(twin), 1u) << id;
    EXPECT_FALSE(LoadStr(id).isEmpty()) << id;
    // Texts hold line breaks as "\n" only, never CR.
    EXPECT_FALSE(LoadStr(id).contains(QLatin1Char('\r'))) << id;
    if (id <= 5080) ++german;
  }
  // Every id a window or message looks up (ids 1010 ... 5080 less the unused ones).
  EXPECT_EQ(german, 313);
}

TEST(TextTable, IdsFollowTheNumberingScheme) {
  // Multiples of ten, except the history/AVI-tool block 1861 ... 1869 and 1871 ... 1875.
  for (int id : StringTableIds()) {
    // English ids are mapped back to their German id first, so 6871 is checked as 1871 and 9080 as
    // 4080.
    const int de = id <= 5080 ? id : id - 5000;
    if (de % 10 != 0) {
      // A non-multiple of ten is accepted only inside 1861 ... 1875; multiples of ten in that span
      // pass the test above anyway.
      EXPECT_TRUE(de >= 1861 && de <= 1875) << id;
    }
  }
}

// Each word names an image "RES_" + word and its greyed look with a trailing "G", as in RES_SAVE
// and RES_SAVEG.
const char* const kGlyphWords[] = {"ABBRECH", "SAVE",    "SHARP", "SIZE",      "BACK",
                                   "FORWARD", "NB",      "VIDEO", "AVI",       "PAL",
                                   "FORMEL",  "BEREICH", "COPY",  "BACKENABLE"};

TEST(Glyphs, EveryMenuImageAndItsGreyedLookLoad) {
  for (const char* word : kGlyphWords) {
    const QString name = QStringLiteral("RES_") + QLatin1String(word);
    for (const QString& n : {name, name + QLatin1Char('G')}) {
      const QImage img = LoadGlyph(n);
      ASSERT_FALSE(img.isNull()) << n.toStdString();
      // Every image is 16 by 16 and carries an alpha channel for its transparent parts.
      EXPECT_EQ(img.size(), QSize(16, 16)) << n.toStdString();
      EXPECT_TRUE(img.hasAlphaChannel()) << n.toStdString();
    }
  }
}

TEST(Glyphs, WhiteIsTransparentAndEverythingElseOpaque) {
  for (const char* word : kGlyphWords) {
    const QString name = QStringLiteral("RES_") + QLatin1String(word);
    const QImage on = LoadGlyph(name);
    const QImage off = LoadGlyph(name + QLatin1Char('G'));
    // Per image, counts of opaque and of fully transparent pixels.
    int visible = 0, transparent = 0;
    for (int y = 0; y < 16; ++y) {
      for (int x = 0; x < 16; ++x) {
        const QRgb a = on.pixel(x, y), b = off.pixel(x, y);
        // The greyed look has the same shape as the enabled one.
        EXPECT_EQ(qAlpha(a), qAlpha(b)) << word << " " << x << "," << y;
        // Transparent pixels carry no colour rule, so the colour checks are skipped for them.
        if (qAlpha(a) == 0) {
          ++transparent;
          continue;
        }
        // Alpha is either 0 or 255, never partial.
        ASSERT_EQ(qAlpha(a), 255);
        // The mask drops the alpha byte; an opaque pure white pixel would mean white was not
        // turned transparent.
        EXPECT_NE(a & 0xFFFFFF, 0xFFFFFFu);  // no opaque white
        ++visible;
        EXPECT_EQ(qRed(b), qGreen(b)) << word;  // greyed pixels are grey
        EXPECT_EQ(qGreen(b), qBlue(b)) << word;
      }
    }
    // More than 20 of each, so no image is blank or a solid square.
    EXPECT_GT(visible, 20) << word;
    EXPECT_GT(transparent, 20) << word;
  }
}

TEST(Glyphs, EnabledAndGreyedLooksDiffer) {
  for (const char* word : kGlyphWords) {
    const QString name = QStringLiteral("RES_") + QLatin1String(word);
    // QImage comparison is by pixels, so the greyed look must differ in at least one pixel.
    EXPECT_NE(LoadGlyph(name), LoadGlyph(name + QLatin1Char('G'))) << word;
  }
  EXPECT_NE(LoadGlyph(QStringLiteral("RES_BACK")), LoadGlyph(QStringLiteral("RES_FORWARD")));
}

TEST(Glyphs, UnknownNamesGiveANullImage) {
  // Lookup is exact: lowercase, a trailing blank, a doubled "G", a bare prefix or a missing prefix
  // all yield a null image.
  for (const char* n :
       {"", "RES_", "RES_G", "RES_SAVEGG", "res_save", "RES_UNKNOWN", "SAVE", "RES_SAVE "})
    EXPECT_TRUE(LoadGlyph(QString::fromLatin1(n)).isNull()) << n;
}

}  // namespace
