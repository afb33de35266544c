#pragma once
// The text rules of zintorek: the command line, the series' prefix, the AVI name, the
// frame search, the preview rectangle and the frame period. Paths use "/".

#include <QRect>
#include <QString>
#include <QStringList>
#include <cstdint>

namespace avitool {

// Splits at the LAST "|": the text before it and the text after it. Without "|" the
// picture part is empty and the whole line is the language part.
void SplitParamLine(const QString& line, QString& picture, QString& language);

// The path up to, not including, its last "." (which may be in a directory name);
// empty when the path has no ".".
QString StemOf(const QString& path);
// The stem without its trailing ASCII digits.
QString FramePrefixOf(const QString& stem);
// prefix + ".avi", else prefix + "(2).avi", "(3).avi" ... : the first name that no
// directory entry (file, folder or link, even a dangling one) has.
QString FreeAviName(const QString& prefix);

// The path up to and including its last "/"; empty when it has none.
QString DirectoryPart(const QString& path);
// The text from the last "." to the end, in lower case; the whole name without ".".
QString ExtensionOf(const QString& name);

// The three endings in the order they are tried: "*.bmp", then "*jpg", then "*jpeg".
const QStringList& SearchEndings();

struct FrameSearch {
  QString pattern;    // prefix + the ending that found files; empty when none did
  QString directory;  // DirectoryPart of the pattern, put before each name to load it
  QStringList names;  // pictures found, sorted by name ascending
};
// Lists prefix + "*.bmp", else "*jpg", else "*jpeg" (case ignored); the first pattern
// that finds a file is the one used. Names whose extension is none of ".bmp", ".jpg" and
// ".jpeg" (the patterns "*jpg" and "*jpeg" also match names like "xjpg") are left out.
FrameSearch SearchFrames(const QString& prefix);

// Where a frame of width x height is drawn in a preview of previewW x previewH: reduced
// to fit with its aspect kept (never enlarged), centred.
QRect PreviewRect(int width, int height, int previewW = 320, int previewH = 240);

// Duration of one frame in 100 ns at the given frames per second (1 ... 100).
int32_t FramePeriodFor(int framesPerSecond);

}  // namespace avitool
