// Files written for the user through a temporary file: links, modes, refused targets and
// writes that fail part way.
#include "FileSizeLimit.h"
#include "OtherUser.h"
#include "PictureFile.h"
#include "SafeWrite.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <grp.h>
#include <csignal>
#include <unistd.h>

using namespace platform;

namespace {

QByteArray ReadAll(const QString& p) {
  QFile f(p);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void Put(const QString& p, const QByteArray& b, mode_t mode = 0644) {
  QFile f(p);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(b);
  f.close();
  ASSERT_EQ(::chmod(QFile::encodeName(p).constData(), mode), 0);
}

struct stat Lstat(const QString& p) {
  struct stat st {};
  ::lstat(QFile::encodeName(p).constData(), &st);
  return st;
}

mode_t UsualMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

// Every entry below dir, hidden ones too, as paths relative to it.
QStringList Entries(const QString& dir) {
  QStringList out;
  const QDir d(dir);
  for (const QString& name : d.entryList(
           QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name)) {
    out << name;
    if (QFileInfo(d.filePath(name)).isDir() && !QFileInfo(d.filePath(name)).isSymLink())
      for (const QString& inner : Entries(d.filePath(name))) out << name + "/" + inner;
  }
  return out;
}

const QByteArray kOld("the old content, which a failed write must leave alone\n");
const QByteArray kNew("new\r\ncontent\r\n");

}  // namespace

// What is replaced, where, and with which mode; "name" is what the caller writes to.
TEST(SafeWrite, LinksStayLinksAndModesAreKept) {
  struct Case {
    const char* what;
    std::function<void(const QString& dir)> setUp;
    const char* name;
    const char* written;  // the file that receives the content
    mode_t mode;          // 0: the usual mode of a new file
    QStringList links;    // still links afterwards
  };
  // clang-format off
  const Case cases[] = {
      {"a new file", [](const QString&) {}, "neu.fra", "neu.fra", 0, {}},
      {"a file of mode 0640", [](const QString& d) { Put(d + "/alt.fra", kOld, 0640); }, "alt.fra", "alt.fra", 0640,
       {}},
      {"a link beside its file",
       [](const QString& d) {
         Put(d + "/echt.fra", kOld, 0600);
         QFile::link("echt.fra", d + "/link.fra");
       },
       "link.fra", "echt.fra", 0600, {"link.fra"}},
      {"a relative link into another folder",
       [](const QString& d) {
         QDir().mkpath(d + "/unten");
         Put(d + "/unten/echt.fra", kOld, 0640);
         ::symlink("unten/echt.fra", QFile::encodeName(d + "/link.fra").constData());
       },
       "link.fra", "unten/echt.fra", 0640, {"link.fra"}},
      {"a chain of two links, one absolute",
       [](const QString& d) {
         Put(d + "/echt.fra", kOld, 0600);
         QFile::link(d + "/echt.fra", d + "/b.fra");
         ::symlink("b.fra", QFile::encodeName(d + "/a.fra").constData());
       },
       "a.fra", "echt.fra", 0600, {"a.fra", "b.fra"}},
      {"a dangling link",
       [](const QString& d) { ::symlink("neu.fra", QFile::encodeName(d + "/link.fra").constData()); }, "link.fra",
       "neu.fra", 0, {"link.fra"}},
      {"a name through a linked folder",
       [](const QString& d) {
         QDir().mkpath(d + "/echt");
         Put(d + "/echt/alt.fra", kOld, 0640);
         ::symlink("echt", QFile::encodeName(d + "/ordner").constData());
       },
       "ordner/alt.fra", "echt/alt.fra", 0640, {"ordner"}},
  };
  // clang-format on
  for (const Case& c : cases) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString dir = tmp.path();
    c.setUp(dir);
    const QStringList before = Entries(dir);
    EXPECT_TRUE(WriteFileSafely(dir + "/" + c.name, kNew)) << c.what;
    EXPECT_EQ(ReadAll(dir + "/" + c.written), kNew) << c.what;
    const struct stat st = Lstat(dir + "/" + c.written);
    EXPECT_TRUE(S_ISREG(st.st_mode)) << c.what;
    EXPECT_EQ(st.st_mode & 07777, c.mode ? c.mode : UsualMode()) << c.what;
    for (const QString& link : c.links)
      EXPECT_TRUE(S_ISLNK(Lstat(dir + "/" + link).st_mode)) << c.what << " " << link.toStdString();
    // Nothing else appeared: no temporary file is left anywhere.
    QStringList expected = before;
    if (!expected.contains(c.written)) expected << c.written;
    expected.sort();
    QStringList after = Entries(dir);
    after.sort();
    EXPECT_EQ(after, expected) << c.what;
  }
}

// A target that may not be written, and writes that fail part way: the old file stays
// byte for byte and no temporary file is left.
TEST(SafeWrite, AFailedWriteLeavesTheOldFileAndNothingElse) {
  struct Case {
    const char* what;
    std::function<void(const QString& dir)> setUp;
    const char* name;
    std::function<bool(const QString& path)> write;
  };
  const auto whole = [](const QString& path) { return WriteFileSafely(path, kNew); };
  const auto failingWriter = [](const QString& path) {
    return WriteFileSafely(path, [](const QString& temp) {
      QFile f(temp);
      return f.open(QIODevice::WriteOnly) && f.write("half of it") > 0 && false;
    });
  };
  const auto beyondLimit = [](const QString& path) {
    FileSizeLimit limit(1000);
    EXPECT_TRUE(limit.ok());
    return WriteFileSafely(path, QByteArray(5000, 'x'));
  };
  const auto pictureBeyondLimit = [](const QString& path) {
    QImage picture(200, 150, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    FileSizeLimit limit(1000);
    EXPECT_TRUE(limit.ok());
    return SavePictureFile(picture, path, PictureKind::Bmp);
  };
  const auto keep = [](const QString& d) { Put(d + "/alt.fra", kOld, 0640); };
  // clang-format off
  const Case cases[] = {
      {"the writer fails", keep, "alt.fra", failingWriter},
      {"the file-size limit is reached", keep, "alt.fra", beyondLimit},
      {"a picture reaches the file-size limit", [](const QString& d) { Put(d + "/alt.bmp", kOld, 0640); }, "alt.bmp",
       pictureBeyondLimit},
      {"the link's file reaches the limit",
       [](const QString& d) {
         Put(d + "/alt.fra", kOld, 0640);
         QFile::link("alt.fra", d + "/link.fra");
       },
       "link.fra", beyondLimit},
      {"a folder stands under the name", [](const QString& d) { QDir().mkpath(d + "/alt.fra"); }, "alt.fra", whole},
      {"a pipe stands under the name",
       [](const QString& d) { ::mkfifo(QFile::encodeName(d + "/alt.fra").constData(), 0644); }, "alt.fra", whole},
      {"the folder is missing", [](const QString&) {}, "fehlt/alt.fra", whole},
      {"a link loop", [](const QString& d) { QFile::link(d + "/b.fra", d + "/alt.fra"); QFile::link(d + "/alt.fra", d + "/b.fra"); },
       "alt.fra", whole},
  };
  // clang-format on
  for (const Case& c : cases) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString dir = tmp.path();
    c.setUp(dir);
    QStringList before = Entries(dir);
    const struct stat old = Lstat(dir + "/" + c.name);
    EXPECT_FALSE(c.write(dir + "/" + c.name)) << c.what;
    const struct stat now = Lstat(dir + "/" + c.name);
    EXPECT_EQ(now.st_mode, old.st_mode) << c.what;
    EXPECT_EQ(now.st_ino, old.st_ino) << c.what;
    if (QFileInfo(dir + "/" + c.name).isFile()) {
      EXPECT_EQ(ReadAll(dir + "/" + c.name), kOld) << c.what;
    }
    QStringList after = Entries(dir);
    before.sort();
    after.sort();
    EXPECT_EQ(after, before) << c.what;
  }
}

// A file the user may not write is not replaced, although its folder would allow it.
// Root may write any file, so then a child process writes as nobody.
TEST(SafeWrite, AReadOnlyFileIsNotReplaced) {
  QTemporaryDir tmp;
  ASSERT_EQ(::chmod(QFile::encodeName(tmp.path()).constData(), 0777), 0);
  const QString path = tmp.path() + "/nur-lesen.fra";
  Put(path, kOld, 0444);
  bool written = true;
  if (::geteuid() != 0) {
    written = WriteFileSafely(path, kNew);
  } else {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const bool ok = ::setgid(65534) == 0 && ::setuid(65534) == 0;
      ::_exit(!ok ? 2 : WriteFileSafely(path, kNew) ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_NE(WEXITSTATUS(status), 2) << "could not become nobody";
    written = WEXITSTATUS(status) == 1;
  }
  EXPECT_FALSE(written);
  EXPECT_EQ(ReadAll(path), kOld);
  EXPECT_EQ(Entries(tmp.path()), QStringList{"nur-lesen.fra"});
}

// A file under a name chosen as free: created, but nothing found under the name is
// replaced, whether it was there at the start or appeared while the file was written.
TEST(SafeWrite, KeepingNeverReplacesWhatIsThere) {
  QTemporaryDir tmp;
  const QString dir = tmp.path();
  {
    SafeWrite file(dir + "/frei.avi", SafeWrite::Existing::Keep);
    ASSERT_TRUE(file.Open());
    EXPECT_FALSE(QFile::exists(dir + "/frei.avi"));  // only complete files carry the name
    ASSERT_TRUE(file.Write(kNew));
    EXPECT_TRUE(file.Commit());
  }
  EXPECT_EQ(ReadAll(dir + "/frei.avi"), kNew);
  EXPECT_EQ(Lstat(dir + "/frei.avi").st_mode & 07777, UsualMode());

  Put(dir + "/da.avi", kOld);
  ::symlink("nirgends.avi", QFile::encodeName(dir + "/link.avi").constData());
  for (const char* name : {"da.avi", "link.avi"}) {
    SafeWrite file(dir + "/" + name, SafeWrite::Existing::Keep);
    EXPECT_FALSE(file.Open()) << name;
    EXPECT_EQ(file.Error(), EEXIST) << name;
  }
  EXPECT_EQ(ReadAll(dir + "/da.avi"), kOld);
  EXPECT_TRUE(S_ISLNK(Lstat(dir + "/link.avi").st_mode));

  {
    SafeWrite file(dir + "/spaet.avi", SafeWrite::Existing::Keep);
    ASSERT_TRUE(file.Open());
    ASSERT_TRUE(file.Write(kNew));
    Put(dir + "/spaet.avi", kOld);
    EXPECT_FALSE(file.Commit());
    EXPECT_EQ(file.Error(), EEXIST);
  }
  EXPECT_EQ(ReadAll(dir + "/spaet.avi"), kOld);
  QStringList names = Entries(dir);
  names.sort();
  EXPECT_EQ(names, (QStringList{"da.avi", "frei.avi", "link.avi", "spaet.avi"}));
}

// A folder the user may not write lets no temporary file be made beside the file, and a
// shared sticky one lets no file of another's be replaced: a file the user may write there
// is written in place, and everything else fails as a direct write would. A write in place
// that fails (a file-size limit, a writer that gives up) leaves the old file byte for byte.
// Other folders keep the replacing write. The user is nobody when the test runs as root,
// and the folder is root's then.
TEST(SafeWrite, AFolderTheUserMayNotWriteGetsTheFileWrittenInPlace) {
  enum Outcome { Failed, InPlace, Replaced };
  struct Case {
    const char* what;
    mode_t folder;     // the folder's mode
    mode_t file;       // the user's file "alt.fra" in it, 0: none
    bool throughLink;  // written through a link beside the folder
    bool keep;         // Existing::Keep
    rlim_t limit;      // a file-size limit while writing, 0: none
    Outcome outcome;
    bool othersFile = false;  // the file is another's (root's), the user may write it
    QByteArray content = kNew;
    bool writerGivesUp = false;  // a writer that opens the file by name fails half way
  };
  const QByteArray big(5000, 'x');  // longer than the old file and the limits below
  // clang-format off
  const Case cases[] = {
      {"an unwritable folder, the user's file",               0555,  0640, false, false, 0, InPlace},
      {"an unwritable sticky folder, the user's file",        01555, 0644, false, false, 0, InPlace},
      {"a link to the user's file in an unwritable folder",   0555,  0640, true,  false, 0, InPlace},
      {"an unwritable folder, a file the user may not write", 0555,  0444, false, false, 0, Failed},
      {"an unwritable folder, no file",                       0555,  0,    false, false, 0, Failed},
      {"an unwritable folder, a free name kept",              0555,  0,    false, true,  0, Failed},
      {"an unwritable folder, the write fails part way",      0555,  0640, false, false, 8, Failed},
      {"an unwritable folder, the content passes the limit",  0555,  0640, false, false, 1000, Failed, false, big},
      {"an unwritable folder, the writer gives up",           0555,  0640, false, false, 0, Failed, false, kNew, true},
      {"an unwritable folder, the file grows",                0555,  0640, false, false, 0, InPlace, false, big},
      {"a writable folder, the user's file",                  0755,  0640, false, false, 0, Replaced},
      {"a writable sticky folder, the user's file",           01777, 0640, false, false, 0, Replaced},
      {"a writable sticky folder, another's file",            01777, 0666, false, false, 0, InPlace, true},
      {"a writable sticky folder, another's read-only file",  01777, 0644, false, false, 0, Failed, true},
      {"a writable sticky folder, another's file, past the limit", 01777, 0666, false, false, 1000, Failed, true, big},
  };
  // clang-format on
  const auto giveToUser = [](const QString& path) {
    return ::chown(QFile::encodeName(path).constData(), OtherUser::Uid(), OtherUser::Gid()) == 0;
  };
  QStringList notRun;
  for (const Case& c : cases) {
    if (c.othersFile && !OtherUser::IsNobody()) {
      notRun << c.what;
      continue;
    }
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    ASSERT_EQ(::chmod(QFile::encodeName(tmp.path()).constData(), 0755), 0);
    const QString folder = tmp.path() + "/ordner";
    const QString file = folder + "/alt.fra";
    ASSERT_TRUE(QDir().mkpath(folder));
    if (c.file) {
      Put(file, kOld, c.file);
      if (!c.othersFile) {
        ASSERT_TRUE(giveToUser(file));
      }
    }
    // The writable plain folder is the user's, the others are another's (root's) when the
    // user is nobody.
    if (c.folder == 0755) {
      ASSERT_TRUE(giveToUser(folder));
    }
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), c.folder), 0);
    if (c.throughLink) {
      ASSERT_TRUE(QFile::link("ordner/alt.fra", tmp.path() + "/link.fra"));
    }
    const struct stat old = Lstat(file);

    bool written = false;
    int error = 0;
    {
      OtherUser user;
      ASSERT_TRUE(user.ok()) << "could not become nobody";
      std::optional<FileSizeLimit> limit;
      if (c.limit) limit.emplace(c.limit);
      SafeWrite out(c.throughLink ? tmp.path() + "/link.fra" : file,
                    c.keep ? SafeWrite::Existing::Keep : SafeWrite::Existing::Replace);
      const auto giveUp = [&out] {
        QFile f(out.TemporaryName());
        return f.open(QIODevice::WriteOnly) && f.write("half of it") > 0 && false;
      };
      written = out.Open() && (c.writerGivesUp ? giveUp() : out.Write(c.content)) && out.Commit();
      error = out.Error();
    }

    EXPECT_EQ(written, c.outcome != Failed) << c.what;
    const struct stat now = Lstat(file);
    if (c.outcome == Failed) {
      EXPECT_EQ(now.st_ino, old.st_ino) << c.what;
      EXPECT_EQ(ReadAll(file), c.file ? kOld : QByteArray()) << c.what;
      // The writer that gives up reports nothing to SafeWrite.
      if (!c.writerGivesUp) {
        EXPECT_EQ(error, c.limit ? EFBIG : EACCES) << c.what;
      }
    } else {
      EXPECT_EQ(ReadAll(file), c.content) << c.what;
      EXPECT_EQ(now.st_ino == old.st_ino, c.outcome == InPlace) << c.what;
      EXPECT_EQ(now.st_mode & 07777, c.file) << c.what;
      EXPECT_EQ(now.st_uid, c.othersFile ? 0 : OtherUser::Uid()) << c.what;
    }
    if (c.throughLink) {
      EXPECT_TRUE(S_ISLNK(Lstat(tmp.path() + "/link.fra").st_mode)) << c.what;
    }
    EXPECT_EQ(Entries(folder), c.file ? QStringList{"alt.fra"} : QStringList()) << c.what;
    // Without root the temporary folder could not be removed otherwise.
    ::chmod(QFile::encodeName(folder).constData(), 0755);
  }
  if (!notRun.isEmpty())
    GTEST_SKIP() << "only root can give a file to another user: "
                 << notRun.join("; ").toStdString();
}

// A link in a sticky folder that everyone may write is followed only when it is the
// user's or the folder's owner's: one that another planted there must not make the user
// overwrite a file of his own. Elsewhere another's link is followed as always. Planting
// as another user needs root (the other user is nobody then).
TEST(SafeWrite, ALinkAnotherPlantedInASharedStickyFolderIsNotFollowed) {
  if (!OtherUser::IsNobody()) GTEST_SKIP() << "only root can act as another user";
  struct Case {
    const char* what;
    mode_t folder;
    bool folderIsOthers;  // the folder belongs to the other user
    bool planted;         // the link is the other user's, not the user's
    bool throughOwnLink;  // the user's link in the test's folder leads to the planted one
    bool followed;
  };
  // clang-format off
  const Case cases[] = {
      {"another's link in a shared sticky folder",                  01777, false, true,  false, false},
      {"the user's link to it leads to another's link there",       01777, false, true,  true,  false},
      {"the user's own link in a shared sticky folder",             01777, false, false, false, true},
      {"the folder's owner's link in a shared sticky folder",       01777, true,  true,  false, true},
      {"another's link in a shared folder that is not sticky",      0777,  false, true,  false, true},
      {"another's link in a sticky folder only its group may write", 01775, false, true, false, true},
  };
  // clang-format on
  for (const Case& c : cases) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    ASSERT_EQ(::chmod(QFile::encodeName(tmp.path()).constData(), 0755), 0);
    const QString notes = tmp.path() + "/notes.txt";  // the user's own file
    Put(notes, kOld, 0600);
    const QString shared = tmp.path() + "/geteilt";
    ASSERT_TRUE(QDir().mkpath(shared));
    if (c.folderIsOthers) {
      ASSERT_EQ(::chown(QFile::encodeName(shared).constData(), OtherUser::Uid(), OtherUser::Gid()),
                0);
    }
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), c.folder | 0002), 0);
    const QByteArray link = QFile::encodeName(shared + "/shared.fra");
    {
      std::optional<OtherUser> other;
      if (c.planted) other.emplace();
      ASSERT_TRUE(!other || other->ok()) << "could not become nobody";
      ASSERT_EQ(::symlink(QFile::encodeName(notes).constData(), link.constData()), 0) << c.what;
    }
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), c.folder), 0);
    if (c.throughOwnLink) {
      ASSERT_TRUE(QFile::link(shared + "/shared.fra", tmp.path() + "/mein.fra"));
    }
    const struct stat old = Lstat(notes);
    const QStringList before = Entries(tmp.path());

    SafeWrite out(tmp.path() + (c.throughOwnLink ? "/mein.fra" : "/geteilt/shared.fra"));
    const bool written = out.Open() && out.Write(kNew) && out.Commit();

    EXPECT_EQ(written, c.followed) << c.what;
    EXPECT_EQ(ReadAll(notes), c.followed ? kNew : kOld) << c.what;
    if (!c.followed) {
      EXPECT_EQ(out.Error(), EACCES) << c.what;
      EXPECT_EQ(Lstat(notes).st_ino, old.st_ino) << c.what;
    }
    EXPECT_TRUE(S_ISLNK(Lstat(shared + "/shared.fra").st_mode)) << c.what;
    EXPECT_EQ(Entries(tmp.path()), before) << c.what;
    ::chmod(QFile::encodeName(shared).constData(), 0755);
  }
}

// On a full disk a file written in place keeps its old content: its room is secured
// before the first byte changes. A child process mounts a small file system in a mount
// namespace of its own (which needs root) and reports what it found.
TEST(SafeWrite, AFullDiskLeavesAFileWrittenInPlaceAsItWas) {
  QTemporaryDir tmp;
  ASSERT_TRUE(tmp.isValid());
  const QByteArray disk = QFile::encodeName(tmp.path());
  int report[2];
  ASSERT_EQ(::pipe(report), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(report[0]);
    const auto say = [&](const QByteArray& what) {
      return ::write(report[1], what.constData(), size_t(what.size())) == what.size();
    };
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("qxtest", disk.constData(), "tmpfs", 0, "size=256k,mode=0755") != 0)
      ::_exit(77);
    const QString dir = tmp.path();
    const QString settings = dir + "/alt.fra";
    const QString picture = dir + "/alt.bmp";
    Put(settings, kOld, 0644);
    Put(picture, kOld, 0644);
    // The rest of the disk is taken.
    {
      QFile filler(dir + "/voll");
      if (!filler.open(QIODevice::WriteOnly)) ::_exit(3);
      const QByteArray block(4096, 'f');
      while (filler.write(block) == block.size() && filler.flush()) {
      }
    }
    // The user (nobody under root) may write the files, not the folder.
    for (const QString& f : {settings, picture})
      ::chown(QFile::encodeName(f).constData(), OtherUser::Uid(), OtherUser::Gid());
    ::chmod(disk.constData(), 0555);
    OtherUser user;
    if (!user.ok()) ::_exit(4);
    SafeWrite out(settings);
    const bool wrote = out.Open() && out.Write(QByteArray(64 * 1024, 'x')) && out.Commit();
    say(QByteArray("settings: ") + (wrote ? "written" : std::strerror(out.Error())) +
        (ReadAll(settings) == kOld ? ", old file kept" : ", old file changed"));
    QImage image(200, 150, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    const bool saved = SavePictureFile(image, picture, PictureKind::Bmp);
    say(QByteArray("; picture: ") + (saved ? "written" : "failed") +
        (ReadAll(picture) == kOld ? ", old file kept" : ", old file changed"));
    ::_exit(0);
  }
  ::close(report[1]);
  QByteArray said;
  char buffer[256];
  for (ssize_t n; (n = ::read(report[0], buffer, sizeof buffer)) > 0;) said.append(buffer, n);
  ::close(report[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77)
    GTEST_SKIP() << "no small file system could be mounted (this needs root)";
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(said.toStdString(), std::string("settings: ") + std::strerror(ENOSPC) +
                                    ", old file kept; picture: failed, old file kept");
}

namespace {

// The test's own root rights back for a moment while it acts as nobody (OtherUser keeps
// them as the saved ids), to do what another user does meanwhile.
class AsRoot {
 public:
  AsRoot() {
    ::getresuid(&r_, &e_, &s_);
    ok_ = ::setresuid(uid_t(-1), 0, uid_t(-1)) == 0;
  }
  ~AsRoot() {
    if (ok_ && ::setresuid(uid_t(-1), e_, uid_t(-1)) != 0) std::abort();
  }
  bool ok() const { return ok_; }

 private:
  uid_t r_ = 0, e_ = 0, s_ = 0;
  bool ok_ = false;
};

}  // namespace

// A file of another's in a shared sticky folder is written in place; whatever is put under
// its name between the check and the opening (a link to a file of the user's, a hard link
// to one, a pipe) is not written, and nothing else is either. The user is nobody, the
// file and the folder root's.
TEST(SafeWrite, WhatIsPutUnderTheNameAfterTheCheckIsNotWritten) {
  if (!OtherUser::IsNobody()) GTEST_SKIP() << "only root can act as another user";
  struct Case {
    const char* what;
    std::function<void(const QString& name, const QString& own)> swap;  // as root
    bool written;
    int error = EACCES;  // when not written
  };
  const auto aside = [](const QString& name) {
    return ::rename(QFile::encodeName(name).constData(),
                    QFile::encodeName(name + ".weg").constData()) == 0;
  };
  // clang-format off
  const Case cases[] = {
      {"nothing happens", [](const QString&, const QString&) {}, true},
      {"the file goes and comes back", [&](const QString& name, const QString&) {
         EXPECT_TRUE(aside(name));
         EXPECT_EQ(::rename(QFile::encodeName(name + ".weg").constData(), QFile::encodeName(name).constData()), 0);
       }, true},
      {"a link to the user's own file", [&](const QString& name, const QString& own) {
         EXPECT_TRUE(aside(name));
         EXPECT_TRUE(QFile::link(own, name));
       }, false},
      {"a hard link to the user's own file", [&](const QString& name, const QString& own) {
         EXPECT_TRUE(aside(name));
         EXPECT_EQ(::link(QFile::encodeName(own).constData(), QFile::encodeName(name).constData()), 0);
       }, false},
      {"a copy of the file", [&](const QString& name, const QString&) {
         EXPECT_TRUE(aside(name));
         Put(name, kOld, 0666);
       }, false},
      {"a pipe", [&](const QString& name, const QString&) {
         EXPECT_TRUE(aside(name));
         EXPECT_EQ(::mkfifo(QFile::encodeName(name).constData(), 0666), 0);
         EXPECT_EQ(::chmod(QFile::encodeName(name).constData(), 0666), 0);
       }, false, ENXIO},
  };
  // clang-format on
  for (const Case& c : cases) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    ASSERT_EQ(::chmod(QFile::encodeName(tmp.path()).constData(), 0755), 0);
    const QString home = tmp.path() + "/heim";  // the user's own folder and file
    const QString own = home + "/notizen.fra";
    ASSERT_TRUE(QDir().mkpath(home));
    Put(own, kOld, 0644);
    ASSERT_EQ(::chown(QFile::encodeName(home).constData(), OtherUser::Uid(), OtherUser::Gid()), 0);
    ASSERT_EQ(::chown(QFile::encodeName(own).constData(), OtherUser::Uid(), OtherUser::Gid()), 0);
    const QString shared = tmp.path() + "/geteilt";
    ASSERT_TRUE(QDir().mkpath(shared));
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 01777), 0);
    const QString name = shared + "/bild.fra";
    Put(name, kOld, 0666);
    const struct stat checked = Lstat(name);

    bool written = false;
    int error = 0;
    QStringList hooked;
    {
      OtherUser user;
      ASSERT_TRUE(user.ok()) << "could not become nobody";
      SetBeforeInPlaceOpenHook([&](const QString& file) {
        hooked << file;
        AsRoot root;
        ASSERT_TRUE(root.ok());
        c.swap(file, own);
      });
      SafeWrite out(name);
      written = out.Open() && out.Write(kNew) && out.Commit();
      error = out.Error();
      SetBeforeInPlaceOpenHook({});
    }

    EXPECT_EQ(hooked, QStringList{name}) << c.what;
    EXPECT_EQ(written, c.written) << c.what;
    EXPECT_EQ(ReadAll(own), kOld) << c.what;
    EXPECT_EQ(Lstat(own).st_mode & 07777, 0644u) << c.what;
    if (c.written) {
      EXPECT_EQ(ReadAll(name), kNew) << c.what;
      EXPECT_EQ(Lstat(name).st_ino, checked.st_ino) << c.what;
    } else {
      EXPECT_EQ(error, c.error) << c.what;
      EXPECT_EQ(ReadAll(name + ".weg"), kOld) << c.what;
      if (QFileInfo(name).isFile() && !QFileInfo(name).isSymLink()) {
        EXPECT_EQ(ReadAll(name), kOld) << c.what;
      }
    }
    QStringList expected{"bild.fra"};
    if (!c.written) expected << "bild.fra.weg";
    QStringList names = Entries(shared);
    names.sort();
    EXPECT_EQ(names, expected) << c.what;
    EXPECT_EQ(Entries(home), QStringList{"notizen.fra"}) << c.what;
  }
}

// The same as a race: another user (nobody) swaps his file in a shared sticky folder for a
// link to a file of the user's and back, as fast as he can, while the user saves to its
// name again and again. Each save writes his file or fails; the user's own file stays as it
// was. The user is one of no name (the test runs as root).
TEST(SafeWrite, ALinkSwappedInAndOutWhileSavingNeverLeadsTheWrite) {
  if (!OtherUser::IsNobody()) GTEST_SKIP() << "only root can act as two other users";
  constexpr uid_t kSaver = 4711;
  constexpr int kSaves = 400;
  QTemporaryDir tmp;
  ASSERT_TRUE(tmp.isValid());
  const QByteArray root = QFile::encodeName(tmp.path());
  ASSERT_EQ(::chmod(root.constData(), 0755), 0);
  const QString home = tmp.path() + "/heim";
  const QString own = home + "/notizen.fra";
  ASSERT_TRUE(QDir().mkpath(home));
  Put(own, kOld, 0644);
  ASSERT_EQ(::chown(QFile::encodeName(home).constData(), kSaver, kSaver), 0);
  ASSERT_EQ(::chown(QFile::encodeName(own).constData(), kSaver, kSaver), 0);
  const QString shared = tmp.path() + "/geteilt";
  ASSERT_TRUE(QDir().mkpath(shared));
  ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 01777), 0);
  const QByteArray name = QFile::encodeName(shared + "/bild.bmp");
  const QByteArray swap = QFile::encodeName(shared + "/.tausch");

  const auto become = [](uid_t uid) {
    return ::setgroups(0, nullptr) == 0 && ::setgid(uid) == 0 && ::setuid(uid) == 0;
  };
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t swapper = ::fork();
  ASSERT_GE(swapper, 0);
  if (swapper == 0) {
    ::close(ready[0]);
    if (!become(65534)) ::_exit(2);
    ::umask(0);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL, 0666);
    if (fd < 0 || ::write(fd, kOld.constData(), size_t(kOld.size())) != kOld.size()) ::_exit(3);
    ::close(fd);
    if (::symlink(QFile::encodeName(own).constData(), swap.constData()) != 0) ::_exit(4);
    if (::write(ready[1], "x", 1) != 1) ::_exit(5);
    for (;;) {
      if (::renameat2(AT_FDCWD, name.constData(), AT_FDCWD, swap.constData(), RENAME_EXCHANGE) !=
          0) {
        // A file system without the exchange: the link in and the file back, by two renames.
        ::rename(name.constData(), (swap + "2").constData());
        ::rename(swap.constData(), name.constData());
        ::rename(name.constData(), swap.constData());
        ::rename((swap + "2").constData(), name.constData());
      }
    }
  }
  ::close(ready[1]);
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1) << "the other user could not plant his file";
  ::close(ready[0]);

  int report[2];
  ASSERT_EQ(::pipe(report), 0);
  const pid_t saver = ::fork();
  ASSERT_GE(saver, 0);
  if (saver == 0) {
    ::close(report[0]);
    if (!become(kSaver)) ::_exit(2);
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    int counts[2] = {0, 0};  // failed, written
    for (int i = 0; i < kSaves; ++i)
      ++counts[SavePictureFile(image, QFile::decodeName(name), PictureKind::Bmp) ? 1 : 0];
    ::_exit(::write(report[1], counts, sizeof counts) == sizeof counts ? 0 : 3);
  }
  ::close(report[1]);
  int counts[2] = {-1, -1};
  const bool reported = ::read(report[0], counts, sizeof counts) == sizeof counts;
  ::close(report[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(saver, &status, 0), saver);
  ::kill(swapper, SIGKILL);
  int swapperStatus = 0;
  ASSERT_EQ(::waitpid(swapper, &swapperStatus, 0), swapper);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the saver could not run";
  ASSERT_TRUE(reported);

  EXPECT_EQ(ReadAll(own), kOld) << counts[1] << " saves written, " << counts[0] << " failed";
  EXPECT_EQ(Entries(home), QStringList{"notizen.fra"});
  // The other user's file got either the picture or nothing.
  for (const QByteArray& left : {name, swap}) {
    const struct stat st = Lstat(QFile::decodeName(left));
    if (S_ISREG(st.st_mode)) {
      const QByteArray content = ReadAll(QFile::decodeName(left));
      EXPECT_TRUE(content == kOld || content.startsWith("BM")) << content.left(40).toStdString();
    }
  }
  EXPECT_EQ(counts[0] + counts[1], kSaves);
}
