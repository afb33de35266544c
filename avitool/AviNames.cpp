/*
 * Derives zintorek's names from text. It splits the parameter line, cuts a picture path to its
 * stem and then to the frame prefix, finds a free AVI name, and lists the frame pictures that
 * share the prefix. SearchFrames tries the endings of SearchEndings in order and keeps only real
 * picture extensions. PreviewRect and FramePeriodFor give the preview layout and the frame
 * duration.
 */
#include "AviNames.h"

#include "SystemServices.h"

#include <QFile>
#include <sys/stat.h>

namespace avitool {

void SplitParamLine(const QString& line, QString& picture, QString& language) {
  // Example: "a|b|DE" gives picture "a|b" and language "DE".
  const int p = int(line.lastIndexOf(QLatin1Char('|')));
  if (p < 0) {
    picture.clear();
    language = line;
    return;
  }
  picture = line.left(p);
  language = line.mid(p + 1);
}

QString StemOf(const QString& path) {
  const int dot = int(path.lastIndexOf(QLatin1Char('.')));
  return dot < 0 ? QString() : path.left(dot);
}

QString FramePrefixOf(const QString& stem) {
  int n = int(stem.size());
  while (n > 0 && stem.at(n - 1) >= QLatin1Char('0') && stem.at(n - 1) <= QLatin1Char('9')) --n;
  return stem.left(n);
}

namespace {
bool entryExists(const QString& path) {
  struct stat st;
  // lstat does not follow links, so a dangling link also counts as taken.
  return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}
}  // namespace

QString FreeAviName(const QString& prefix) {
  QString suffix;
  int counter = 1;
  while (entryExists(prefix + suffix + QStringLiteral(".avi"))) {
    ++counter;
    suffix = QStringLiteral("(%1)").arg(counter);
  }
  return prefix + suffix + QStringLiteral(".avi");
}

QString DirectoryPart(const QString& path) {
  const int slash = int(path.lastIndexOf(QLatin1Char('/')));
  return slash < 0 ? QString() : path.left(slash + 1);
}

QString ExtensionOf(const QString& name) {
  const int dot = int(name.lastIndexOf(QLatin1Char('.')));
  return (dot < 0 ? name : name.mid(dot)).toLower();
}

const QStringList& SearchEndings() {
  static const QStringList endings{QStringLiteral("*.bmp"), QStringLiteral("*jpg"),
                                   QStringLiteral("*jpeg")};
  return endings;
}

FrameSearch SearchFrames(const QString& prefix) {
  FrameSearch result;
  const QString dir = DirectoryPart(prefix);
  const QString namePrefix = prefix.mid(dir.size());
  for (const QString& ending : SearchEndings()) {
    // The prefix is taken literally: a "*" or "?" in a file name is no wildcard here.
    const QStringList all = platform::ListDirectory(dir, ending);
    QStringList found;
    for (const QString& name : all)
      if (name.startsWith(namePrefix, Qt::CaseInsensitive)) found << name;
    if (found.isEmpty()) continue;
    result.pattern = prefix + ending;
    result.directory = dir;
    for (const QString& name : found) {
      const QString ext = ExtensionOf(name);
      if (ext == QLatin1String(".bmp") || ext == QLatin1String(".jpg") ||
          ext == QLatin1String(".jpeg"))
        result.names << name;
    }
    // The first ending with any match ends the search, even when the extension check drops all of
    // its names.
    break;
  }
  return result;
}

QRect PreviewRect(int width, int height, int previewW, int previewH) {
  int w = width, h = height;
  if (w > previewW) {
    // Example: 400 x 100 in 320 x 240 becomes 320 x 80 at (0, 80).
    h = int(double(int64_t(h) * previewW) / w + 0.5);
    w = previewW;
  }
  if (h > previewH) {
    w = int(double(int64_t(w) * previewH) / h + 0.5);
    h = previewH;
  }
  return QRect(int((previewW - w) * 0.5), int((previewH - h) * 0.5), w, h);
}

// Example: 25 frames per second give 400000.
int32_t FramePeriodFor(int framesPerSecond) { return 10000000 / framesPerSecond; }

}  // namespace avitool
