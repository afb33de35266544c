// Files written in place on small, nearly full disks of file systems that cannot reserve
// room for an overwrite (btrfs copies on write, ext2 has no fallocate) and of one that can
// (ext4): refused before the first byte changes where the room is short, exact where it
// is not, and a refusal leaves the free room as it found it. A child process mounts a small
// disk image in a mount namespace of its own (which needs root and a loop device) and
// reports what it found; the user writing is nobody.
#include "DiskRoom.h"
#include "OtherUser.h"
#include "PictureFile.h"
#include "SafeWrite.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <linux/fs.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace platform;

namespace {

enum class Kind { Fra, Bmp, Jpeg };

struct Row {
  const char* what;
  Kind kind;
  qint64 oldSize;  // 0: as long as the new content
  // The free room to leave, from the new content's length and the old file's.
  std::function<qint64(qint64 length, qint64 old)> room;
  bool written;
  bool reflink = false;     // the old file shares its blocks with a copy of it
  bool writeFails = false;  // the disk fails the write half way through the new content
};

qint64 Need(qint64 length) { return length + BookkeepingMargin(length); }

// What the file systems' own bookkeeping may take or give back meanwhile.
constexpr qint64 kFewBlocks = 16 << 10;

const auto kBelowNeed = [](qint64 length, qint64) { return Need(length) - (256 << 10); };
const auto kNeed = [](qint64 length, qint64) { return Need(length); };
auto Fixed(qint64 bytes) {
  return [bytes](qint64, qint64) { return bytes; };
}
auto GrowthPlus(qint64 bytes) {
  return [bytes](qint64 length, qint64 old) { return length - old + bytes; };
}

QByteArray Noise(qint64 size, quint32 seed) {
  QByteArray out(size, Qt::Uninitialized);
  QRandomGenerator random(seed);
  random.fillRange(reinterpret_cast<quint32*>(out.data()), size / 4);
  return out;
}

// A picture of the largest size, with enough detail that its JPEG is a few MB.
QImage Picture() {
  QImage image(2560, 1600, QImage::Format_RGB32);
  QRandomGenerator random(7);
  for (int y = 0; y < image.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x)
      line[x] = qRgb((x * y) >> 6, (x ^ y) & 0xFF, int(random.bounded(64)) + ((x + y) & 0x7F));
  }
  return image;
}

QByteArray ReadAll(const QString& p) {
  QFile f(p);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Whether `now` is the old file's length, new content up to some point and old after it.
bool HalfNew(const QByteArray& now, const QByteArray& old, const QByteArray& content) {
  if (now.size() != old.size()) return false;
  qsizetype at = 0;
  while (at < now.size() && at < content.size() && now[at] == content[at]) ++at;
  return at > 0 && now.mid(at) == old.mid(at);
}

bool Put(const QString& p, const QByteArray& b) {
  QFile f(p);
  return f.open(QIODevice::WriteOnly) && f.write(b) == b.size() && f.flush() &&
         ::fsync(f.handle()) == 0;
}

qint64 FreeRoom(const QString& dir) {
  struct statvfs disk {};
  if (::statvfs(QFile::encodeName(dir).constData(), &disk) != 0) return -1;
  return qint64(disk.f_bavail) * qint64(disk.f_frsize);
}

void SyncDisk(const QString& dir) {
  const int fd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY);
  if (fd >= 0) {
    ::syncfs(fd);
    ::close(fd);
  }
}

// Takes room with filler files until between `target` and 8 KiB more is free. Near the end
// each file takes only part of what is left above the target, as the file system's own
// bookkeeping for it takes some more; one that overshoots (or finds no room, as btrfs may
// before its free room is used up) is taken back, and the next is smaller.
bool LeaveFree(const QString& disk, qint64 target) {
  const QString folder = disk + "/fuell";
  if (!QDir().mkpath(folder)) return false;
  int files = 0;
  qint64 part = 2;
  for (int i = 0; i < 400; ++i) {
    SyncDisk(disk);
    const qint64 above = FreeRoom(disk) - target;
    if (above >= 0 && above < (8 << 10)) return true;
    if (above < 0) {
      if (files == 0) return false;
      QFile::remove(folder + "/" + QString::number(--files));
      part *= 2;
      continue;
    }
    const QString name = folder + "/" + QString::number(files);
    const qint64 size =
        above > (8 << 20) ? above - (2 << 20) : std::max<qint64>(above / part, 1024);
    if (Put(name, QByteArray(size, 'f'))) {
      ++files;
    } else {
      QFile::remove(name);
      part *= 2;
    }
  }
  return false;
}

// Runs the rows on one freshly made disk: the command that makes the file system, and the
// image's size. Returns what each row found, or "skip: why".
QString RunOnSmallDisk(const QString& mkfs, qint64 imageSize, const std::vector<Row>& rows) {
  QTemporaryDir tmp;
  if (!tmp.isValid()) return "skip: no temporary folder";
  ::chmod(QFile::encodeName(tmp.path()).constData(), 0755);
  const QImage picture = Picture();
  QByteArray bmp, jpeg;
  {
    // The content each save must give, written to an ordinary disk.
    if (!SavePictureFile(picture, tmp.path() + "/ref.bmp", PictureKind::Bmp) ||
        !SavePictureFile(picture, tmp.path() + "/ref.jpg", PictureKind::Jpeg))
      return "reference pictures could not be written";
    bmp = ReadAll(tmp.path() + "/ref.bmp");
    jpeg = ReadAll(tmp.path() + "/ref.jpg");
  }
  const QByteArray fra = Noise(1500, 3).toBase64();
  int report[2];
  if (::pipe(report) != 0) return "no pipe";
  const pid_t child = ::fork();
  if (child < 0) return "no child";
  if (child == 0) {
    ::close(report[0]);
    const auto say = [&](const QString& what) {
      const QByteArray b = what.toUtf8() + '\n';
      return ::write(report[1], b.constData(), size_t(b.size())) == b.size();
    };
    const QString image = tmp.path() + "/disk.img";
    const QString disk = tmp.path() + "/disk";
    const auto run = [](const QString& command) {
      return std::system(QFile::encodeName(command + " >/dev/null 2>&1").constData()) == 0;
    };
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      say("skip: no mount namespace of its own (this needs root)");
      ::_exit(0);
    }
    if (!QDir().mkpath(disk) || ::truncate(QFile::encodeName(image).constData(), 0) != 0) {
      QFile f(image);
      if (!f.open(QIODevice::WriteOnly)) ::_exit(3);
    }
    if (::truncate(QFile::encodeName(image).constData(), imageSize) != 0) ::_exit(3);
    if (!run(mkfs + " " + image)) {
      say("skip: " + mkfs.section(' ', 0, 0) + " is missing or failed");
      ::_exit(0);
    }
    if (!run("mount -o loop " + image + " " + disk)) {
      say("skip: the disk image could not be mounted (no loop device?)");
      ::_exit(0);
    }
    const QString folder = disk + "/ordner";
    for (const Row& row : rows) {
      // A fresh start: nothing but the old file, in a folder the user may not write.
      run("rm -rf " + disk + "/fuell " + folder);
      QDir().mkpath(folder);
      const QString ending = row.kind == Kind::Fra   ? ".fra"
                             : row.kind == Kind::Bmp ? ".bmp"
                                                     : ".jpg";
      const QString name = folder + "/alt" + ending;
      const QByteArray& content = row.kind == Kind::Fra ? fra : row.kind == Kind::Bmp ? bmp : jpeg;
      const QByteArray old = Noise(row.oldSize ? row.oldSize : content.size(), 11);
      const QString source = folder + "/quelle" + ending;
      if (row.reflink) {
        Put(source, old);
        const int from = ::open(QFile::encodeName(source).constData(), O_RDONLY);
        const int to = ::open(QFile::encodeName(name).constData(), O_WRONLY | O_CREAT, 0644);
        const bool cloned = ::ioctl(to, FICLONE, from) == 0;
        ::close(from);
        ::close(to);
        if (!cloned) {
          say(QString(row.what) + ": no reflink copy");
          continue;
        }
      } else {
        Put(name, old);
      }
      ::chown(QFile::encodeName(name).constData(), OtherUser::Uid(), OtherUser::Gid());
      ::chmod(QFile::encodeName(folder).constData(), 0555);
      const qint64 target = row.room(content.size(), old.size());
      if (!LeaveFree(disk, target)) {
        say(QString(row.what) + ": the free room could not be set");
        continue;
      }
      const qint64 free = FreeRoom(disk);
      if (row.writeFails) {
        const off_t half = content.size() / 2;
        SetInPlaceWriteHook([half](off_t at) { return at >= half ? EIO : 0; });
      }
      bool saved = false;
      {
        OtherUser user;
        if (!user.ok()) ::_exit(4);
        saved = row.kind == Kind::Fra
                    ? WriteFileSafely(name, content)
                    : SavePictureFile(picture, name,
                                      row.kind == Kind::Bmp ? PictureKind::Bmp : PictureKind::Jpeg);
      }
      SetInPlaceWriteHook({});
      SyncDisk(disk);
      const qint64 after = FreeRoom(disk);
      const QByteArray now = ReadAll(name);
      QString found = QString(row.what) + ": " + (saved ? "written" : "refused");
      if (saved)
        found += now == content ? ", new content exact" : ", new content wrong";
      else if (now == old)
        found += ", old file kept";
      else
        found += HalfNew(now, old, content) ? ", old file half new, its length kept"
                                            : ", old file changed";
      if (row.reflink) found += ReadAll(source) == old ? ", copy kept" : ", copy changed";
      // A refusal gives back what it took: within a few of the disk's blocks.
      if (!saved) found += std::abs(after - free) <= kFewBlocks ? ", free room as found" : "";
      say(found + QString(" [%1 B free before, %2 B after, for %3 B]")
                      .arg(free)
                      .arg(after)
                      .arg(content.size()));
      ::chmod(QFile::encodeName(folder).constData(), 0755);
    }
    run("umount " + disk);
    ::_exit(0);
  }
  ::close(report[1]);
  QByteArray said;
  char buffer[1024];
  for (ssize_t n; (n = ::read(report[0], buffer, sizeof buffer)) > 0;) said.append(buffer, n);
  ::close(report[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    said += "the child ended with " + QByteArray::number(status);
  return QString::fromUtf8(said);
}

// Compares what each row found with what it should have, without the free room each line
// ends with.
void Check(const QString& found, const std::vector<Row>& rows) {
  if (found.startsWith("skip: ")) GTEST_SKIP() << found.mid(6).trimmed().toStdString();
  QStringList lines = found.split('\n', Qt::SkipEmptyParts);
  for (const QString& line : lines) std::printf("  %s\n", qPrintable(line));
  ASSERT_EQ(lines.size(), int(rows.size())) << found.toStdString();
  for (size_t i = 0; i < rows.size(); ++i) {
    const Row& row = rows[i];
    QString expected = QString(row.what) + ": ";
    if (row.written)
      expected += "written, new content exact";
    else
      expected +=
          row.writeFails ? "refused, old file half new, its length kept" : "refused, old file kept";
    if (row.reflink) expected += ", copy kept";
    if (!row.written) expected += ", free room as found";
    EXPECT_EQ(lines[int(i)].section(" [", 0, 0).toStdString(), expected.toStdString());
  }
}

}  // namespace

// btrfs writes every overwritten block anew: an in-place save needs free room for all of
// it, however big the old file, reflink copies included.
TEST(SafeWriteOnANearlyFullDisk, Btrfs) {
  const std::vector<Row> rows = {
      {"same-size BMP, 4 MB free", Kind::Bmp, 0, Fixed(4 << 20), false},
      {"same-size BMP, just below its room", Kind::Bmp, 0, kBelowNeed, false},
      {"same-size BMP, its room", Kind::Bmp, 0, kNeed, true},
      {"BMP over a small file, just below its room", Kind::Bmp, 18, kBelowNeed, false},
      {"BMP over a small file, its room", Kind::Bmp, 18, kNeed, true},
      {"same-size JPEG, just below its room", Kind::Jpeg, 0, kBelowNeed, false},
      {"JPEG over a small file, its room", Kind::Jpeg, 18, kNeed, true},
      {"settings over a small file, just below their room", Kind::Fra, 18, kBelowNeed, false},
      {"settings over a small file, their room", Kind::Fra, 18, kNeed, true},
      {"BMP over a reflink copy, 4 MB free", Kind::Bmp, 0, Fixed(4 << 20), false, true},
      {"BMP over a reflink copy, its room", Kind::Bmp, 0, kNeed, true, true},
      {"BMP over a small file, its room, the write failing half way", Kind::Bmp, 18, kNeed, false,
       false, true},
  };
  Check(RunOnSmallDisk("mkfs.btrfs -q -f --mixed", 64 << 20, rows), rows);
}

// ext2 has no fallocate, and a growing file needs blocks for its block map beside those
// for its content.
TEST(SafeWriteOnANearlyFullDisk, Ext2) {
  const std::vector<Row> rows = {
      {"BMP over a small file, 9 KB more free than it grows", Kind::Bmp, 18, GrowthPlus(9 << 10),
       false},
      {"BMP over a small file, its room", Kind::Bmp, 18, kNeed, true},
      {"JPEG over a small file, 9 KB more free than it grows", Kind::Jpeg, 18, GrowthPlus(9 << 10),
       false},
      {"JPEG over a small file, its room", Kind::Jpeg, 18, kNeed, true},
      {"same-size BMP, 1 MB free", Kind::Bmp, 0, Fixed(1 << 20), false},
      {"same-size BMP, its room", Kind::Bmp, 0, kNeed, true},
      {"settings over a small file, just below their room", Kind::Fra, 18, kBelowNeed, false},
      {"settings over a small file, their room", Kind::Fra, 18, kNeed, true},
      {"BMP over a small file, its room, the write failing half way", Kind::Bmp, 18, kNeed, false,
       false, true},
  };
  Check(RunOnSmallDisk("mkfs.ext2 -q -F", 48 << 20, rows), rows);
}

// ext4 overwrites a file's own blocks and reserves the rest with fallocate: only what the
// file grows by needs to be free. A fallocate that runs out part way keeps what it took,
// and a write that fails keeps what was reserved: a refusal gives both back.
TEST(SafeWriteOnANearlyFullDisk, Ext4) {
  const std::vector<Row> rows = {
      {"same-size BMP, 1 MB free", Kind::Bmp, 0, Fixed(1 << 20), true},
      {"BMP over a small file, 1 MB less free than it grows", Kind::Bmp, 18, GrowthPlus(-(1 << 20)),
       false},
      {"BMP over a small file, 6 MiB free", Kind::Bmp, 18, Fixed(6 << 20), false},
      {"JPEG over a small file, 1 MB more free than it grows", Kind::Jpeg, 18, GrowthPlus(1 << 20),
       true},
      {"BMP over a small file, its room, the write failing half way", Kind::Bmp, 18, kNeed, false,
       false, true},
      {"same-size BMP, 1 MB free, the write failing half way", Kind::Bmp, 0, Fixed(1 << 20), false,
       false, true},
  };
  Check(RunOnSmallDisk("mkfs.ext4 -q -F -m 0", 64 << 20, rows), rows);
}
