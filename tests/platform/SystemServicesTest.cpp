/*
 * Exercises the platform services on a POSIX system against real files, processes and threads.
 * File tests work inside QTemporaryDir folders and check that links, foreign owners and loose
 * rights are refused or left untouched. Overrides for temp path, language id and disk space are
 * set, checked and cleared within one test, so later tests see real values. The priority tests run
 * their body in a forked child, some as user 65534, and treat an empty text report as success.
 */
#include "SystemServices.h"
#include "ThreadNice.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

using namespace platform;

namespace {
// Writes content to p, replacing any file there; a failed open ends the calling test through
// ASSERT_TRUE, which is why it returns void.
void touch(const QString& p, const QByteArray& content = "x") {
  QFile f(p);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << p.toStdString();
  f.write(content);
}
// Gives an empty array both for a missing file and for an empty one, so callers compare against
// known non-empty content.
QByteArray read(const QString& p) {
  QFile f(p);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
}  // namespace

TEST(Guid, TextFormAndEightDigits) {
  // The text form is braced uppercase hex in groups of 8-4-4-4-12; a second call must differ, and
  // NewGuidHex8 gives exactly eight uppercase hex digits.
  const QString g = NewGuidText();
  EXPECT_TRUE(
      QRegularExpression("^\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}$")
          .match(g)
          .hasMatch())
      << g.toStdString();
  EXPECT_NE(g, NewGuidText());
  EXPECT_TRUE(QRegularExpression("^[0-9A-F]{8}$").match(NewGuidHex8()).hasMatch());
}

TEST(TempFolder, CreatedPrivateAndReused) {
  QTemporaryDir base;
  QString why;
  const QString t = PrivateTempFolder(base.path(), &why);
  ASSERT_FALSE(t.isEmpty()) << why.toStdString();
  // The expected path is the base, the name with the numeric user id, and a trailing slash.
  EXPECT_EQ(t, base.path() + QString("/quirlomatix-%1/").arg(getuid()));
  struct stat st;
  ASSERT_EQ(stat(t.toLocal8Bit().constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // A base given with a trailing slash must give the same path, so no doubled slash appears.
  EXPECT_EQ(PrivateTempFolder(base.path() + "/"), t);  // existing own folder is taken again
}

TEST(TempFolder, RefusesSymlinkAndFile) {
  QTemporaryDir base, elsewhere;
  const QString name = base.path() + QString("/quirlomatix-%1").arg(getuid());
  // A symlink in the folder's place is refused even though it leads to a real folder, and a reason
  // is filled in.
  ASSERT_EQ(symlink(elsewhere.path().toLocal8Bit().constData(), name.toLocal8Bit().constData()), 0);
  QString why;
  EXPECT_TRUE(PrivateTempFolder(base.path(), &why).isEmpty());
  EXPECT_FALSE(why.isEmpty());
  ASSERT_EQ(unlink(name.toLocal8Bit().constData()), 0);
  touch(name);
  EXPECT_TRUE(PrivateTempFolder(base.path()).isEmpty());
  // A base that does not exist gives an empty result.
  EXPECT_TRUE(PrivateTempFolder(base.path() + "/missing/deeper").isEmpty());
}

TEST(TempFolder, RefusesFolderOfAnotherUser) {
  // Giving a folder to user 65534 with chown needs root, so other users skip.
  if (getuid() != 0) GTEST_SKIP() << "needs root to give a folder away";
  QTemporaryDir base;
  const QString name = base.path() + QString("/quirlomatix-%1").arg(getuid());
  ASSERT_TRUE(QDir().mkdir(name));
  ASSERT_EQ(chown(name.toLocal8Bit().constData(), 65534, 65534), 0);
  QString why;
  EXPECT_TRUE(PrivateTempFolder(base.path(), &why).isEmpty());
  EXPECT_EQ(why, "owned by another user");
}

// A folder of ours found with other rights than 0700 may hold what others put there while
// it was open: it is refused as it stands, neither tightened nor emptied.
TEST(TempFolder, RefusesOwnFolderFoundWithOtherRights) {
  // Covers looser rights, rights missing the owner's write or search bit, and the sticky and
  // setgid bits; only exactly 0700 is accepted.
  for (mode_t mode : {0755, 0777, 0750, 0701, 0711, 0500, 0600, 01700, 02700}) {
    SCOPED_TRACE(mode);
    QTemporaryDir base;
    const QString name = base.path() + QString("/quirlomatix-%1").arg(getuid());
    ASSERT_TRUE(QDir().mkdir(name));
    touch(name + "/tmp.fra", "planted");
    ASSERT_EQ(chmod(name.toLocal8Bit().constData(), mode), 0);
    QString why;
    EXPECT_TRUE(PrivateTempFolder(base.path(), &why).isEmpty());
    EXPECT_EQ(why, "not private");
    struct stat st;
    ASSERT_EQ(stat(name.toLocal8Bit().constData(), &st), 0);
    // Masking with 07777 also catches a change to the special bits, showing the mode was left as
    // found.
    EXPECT_EQ(st.st_mode & 07777, mode);
    EXPECT_EQ(read(name + "/tmp.fra"), "planted");
    // Puts back 0700 so QTemporaryDir can clear the folder; at 0500 or 0600 its file could not be
    // deleted.
    chmod(name.toLocal8Bit().constData(), 0700);
  }
}

// A folder made now under a umask that takes the owner's own bits still ends up private.
TEST(TempFolder, NewFolderIsPrivateWhateverTheUmask) {
  // A mask of 0700 strips every owner bit from a new folder, so the final 0700 cannot come from
  // the mode given at creation alone.
  for (mode_t mask : {0022, 0077, 0177, 0700}) {
    SCOPED_TRACE(mask);
    QTemporaryDir base;
    const mode_t kept = umask(mask);
    QString why;
    const QString t = PrivateTempFolder(base.path(), &why);
    // The umask is restored before any ASSERT can return early and leave it changed for later
    // tests.
    umask(kept);
    ASSERT_FALSE(t.isEmpty()) << why.toStdString();
    struct stat st;
    ASSERT_EQ(stat(t.toLocal8Bit().constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    // The folder made under the odd umask is accepted again on a second call.
    EXPECT_EQ(PrivateTempFolder(base.path()), t);
  }
}

TEST(TempFolder, OverrideIsUsed) {
  // The override's text comes back exactly as given, without the per-user name or any check.
  SetTempPathOverride([] { return QString("/somewhere/"); });
  EXPECT_EQ(TempPath(), "/somewhere/");
  // Clearing the override brings back the folder built from TMPDIR.
  SetTempPathOverride(nullptr);
  QTemporaryDir base;
  const QByteArray saved = qgetenv("TMPDIR");
  qputenv("TMPDIR", base.path().toLocal8Bit());
  EXPECT_EQ(TempPath(), base.path() + QString("/quirlomatix-%1/").arg(getuid()));
  // isNull tells an unset TMPDIR from an empty one, so the environment is restored as found.
  if (saved.isNull())
    qunsetenv("TMPDIR");
  else
    qputenv("TMPDIR", saved);
}

TEST(LanguageId, LocaleMapping) {
  // Each locale maps to a fixed id; de_BE gets de_DE's id (1031 is 0x0407) and the C locale gets
  // en_US's (1033 is 0x0409).
  struct Case {
    const char* locale;
    int id;
  };
  // clang-format off
  const Case cases[] = {
      {"de_DE", 1031}, {"de_AT", 3079}, {"de_CH", 2055}, {"de_LI", 5127}, {"de_LU", 4103},
      {"en_US", 1033}, {"en_GB", 2057}, {"it_IT", 0x0410}, {"fr_FR", 0x040C}, {"de_BE", 0x0407},
      {"C", 0x0409},
  };
  // clang-format on
  for (const Case& c : cases) EXPECT_EQ(LanguageIdOf(QLocale(c.locale)), c.id) << c.locale;
  // A nonzero override wins over the locale; 0 clears it and the system locale decides again.
  SetLanguageIdOverride(0x0C07);
  EXPECT_EQ(UserDefaultLanguageId(), 0x0C07);
  SetLanguageIdOverride(0);
  EXPECT_EQ(UserDefaultLanguageId(), LanguageIdOf(QLocale::system()));
}

TEST(DiskFree, RealQueryAndOverride) {
  QTemporaryDir d;
  // A real folder gives a positive byte count; a missing or empty path gives -1.
  EXPECT_GT(DiskFreeBytes(d.path()), 0);
  EXPECT_EQ(DiskFreeBytes("/no/such/path/at/all"), -1);
  EXPECT_EQ(DiskFreeBytes(""), -1);
  // The override's value is returned for any path until it is cleared with nullptr.
  SetDiskFreeOverride([](const QString&) -> int64_t { return 600000000; });
  EXPECT_EQ(DiskFreeBytes(d.path()), 600000000);
  SetDiskFreeOverride(nullptr);
}

TEST(DeleteTree, RemovesContentButNeverFollowsLinks) {
  QTemporaryDir base, outside;
  touch(outside.filePath("keep.txt"), "precious");
  const QString tree = base.filePath("fra_12345678");
  ASSERT_TRUE(QDir().mkpath(tree + "/sub/deeper"));
  touch(tree + "/a.bmp");
  touch(tree + "/sub/deeper/b.dat");
  // A link inside the tree is removed as a link; the file it leads to must survive.
  ASSERT_EQ(symlink(outside.path().toLocal8Bit().constData(),
                    (tree + "/sub/link").toLocal8Bit().constData()),
            0);
  EXPECT_TRUE(DeleteTree(tree));
  EXPECT_FALSE(QFileInfo::exists(tree));
  EXPECT_EQ(read(outside.filePath("keep.txt")), "precious");

  // The path itself a link: only the link goes.
  const QString link = base.filePath("fra_link");
  ASSERT_EQ(symlink(outside.path().toLocal8Bit().constData(), link.toLocal8Bit().constData()), 0);
  // When the path itself is a link, success means just the link is gone and its target is kept.
  EXPECT_TRUE(DeleteTree(link));
  EXPECT_FALSE(QFileInfo(link).isSymLink());
  EXPECT_EQ(read(outside.filePath("keep.txt")), "precious");

  touch(base.filePath("single.fra"));
  EXPECT_TRUE(DeleteTree(base.filePath("single.fra")));
  EXPECT_FALSE(QFile::exists(base.filePath("single.fra")));
  // A single file is deleted too, and a path that never existed counts as success.
  EXPECT_TRUE(DeleteTree(base.filePath("never-existed")));
}

TEST(PackedDate, BitLayoutFromLocalTime) {
  struct tm t = {};
  t.tm_year = 2026 - 1900;
  // tm_mon counts from 0, so 11 is the twelfth month; noon keeps a daylight-saving shift from
  // moving the day, and tm_isdst -1 lets mktime decide.
  t.tm_mon = 11;  // December
  t.tm_mday = 12;
  t.tm_hour = 12;
  t.tm_isdst = -1;
  const time_t when = mktime(&t);
  // Year minus 1980 sits from bit 9, month from bit 5, day in the low five bits: (46 << 9) | (12
  // << 5) | 12 is 23552 + 384 + 12 = 23948.
  EXPECT_EQ(PackedDosDateOf(when), (46 << 9) | (12 << 5) | 12);
  t.tm_year = 1980 - 1900;
  t.tm_mon = 0;
  t.tm_mday = 1;
  // The earliest year gives a year field of 0, so the word is just month 1 and day 1: 32 + 1 = 33.
  EXPECT_EQ(PackedDosDateOf(mktime(&t)), (0 << 9) | (1 << 5) | 1);
  // One month later the word grows by 32 (plus the day difference).
  t.tm_year = 2026 - 1900;
  t.tm_mon = 1;
  t.tm_mday = 1;
  const int feb1 = PackedDosDateOf(mktime(&t));
  t.tm_mon = 0;
  t.tm_mday = 20;
  // 32 for the month step minus 19 for the day falling from 20 to 1 gives 13.
  EXPECT_EQ(feb1 - PackedDosDateOf(mktime(&t)), 13);

  QTemporaryDir d;
  const QString f = d.filePath("x");
  touch(f);
  struct utimbuf u = {when, when};
  ASSERT_EQ(utime(f.toLocal8Bit().constData(), &u), 0);
  // With both file times set to when, reading the file gives the same word as packing when
  // directly; a missing file gives -1.
  EXPECT_EQ(PackedDosDate(f), PackedDosDateOf(when));
  EXPECT_EQ(PackedDosDate(d.filePath("missing")), -1);
}

TEST(Listing, WildcardsIgnoreCaseAndSkipHiddenAndSpecialEntries) {
  QTemporaryDir d;
  for (const char* n :
       {"frame0002.BMP", "frame0001.bmp", "Frame0003.bmp", "frame.jpg", "frame0001.jpeg",
        "other.bmp", ".frame0009.bmp", "back_000.fra", "back_000", "forward_001.bmp"})
    touch(d.filePath(n));
  ASSERT_TRUE(QDir(d.path()).mkdir("frame0004.bmp"));
  ASSERT_TRUE(QDir(d.path()).mkdir("fra_ABCDEF01"));
  // A symlink named like a match and leading to a matching file must still stay out of the
  // listings.
  ASSERT_EQ(symlink("frame0001.bmp", d.filePath("frame0005.bmp").toLocal8Bit().constData()), 0);

  // Matching ignores case but the result is ordered by code point, so Frame0003 comes before
  // frame0001; the folder, hidden entry and symlink are left out.
  EXPECT_EQ(ListDirectory(d.path(), "frame*.bmp"),
            QStringList({"Frame0003.bmp", "frame0001.bmp", "frame0002.BMP"}));
  EXPECT_EQ(ListDirectory(d.path(), "frame*jpg"), QStringList({"frame.jpg"}));
  EXPECT_EQ(ListDirectory(d.path(), "FRAME*JPEG"), QStringList({"frame0001.jpeg"}));
  // *.* also matches a name with no dot.
  EXPECT_EQ(ListDirectory(d.path(), "back_*.*"), QStringList({"back_000", "back_000.fra"}));
  // Passing true adds folders such as frame0004.bmp and fra_ABCDEF01 but still leaves out the
  // symlink.
  EXPECT_EQ(ListDirectory(d.path(), "fra*", true),
            QStringList({"Frame0003.bmp", "fra_ABCDEF01", "frame.jpg", "frame0001.bmp",
                         "frame0001.jpeg", "frame0002.BMP", "frame0004.bmp"}));
  // A missing folder gives an empty list rather than failing.
  EXPECT_TRUE(ListDirectory(d.path() + "/missing", "*").isEmpty());

  // ? takes exactly one character, * may take none, case folding reaches non-ASCII letters, a
  // pattern must match to the end, and * backtracks as in aaab against *a*b.
  struct Case {
    const char* name;
    const char* pattern;
    bool match;
  };
  // clang-format off
  const Case cases[] = {
      {"abc", "a?c", true}, {"ac", "a?c", false}, {"a.b.c", "*.c", true}, {"x", "*.*", true},
      {"ÄRGER.BMP", "ärger*.bmp", true}, {"abc", "*b", false}, {"aaab", "*a*b", true}, {"", "*", true},
  };
  // clang-format on
  for (const Case& c : cases)
    EXPECT_EQ(WildcardMatch(QString::fromUtf8(c.name), QString::fromUtf8(c.pattern)), c.match)
        << c.name << " ~ " << c.pattern;
}

TEST(Rename, NeverReplacesAnExistingTarget) {
  QTemporaryDir d;
  touch(d.filePath("tmp.fra"), "new");
  touch(d.filePath("back_000.fra"), "old");
  // With the target present the rename fails and both files keep their content; a free target
  // takes the file, and a missing source fails.
  EXPECT_FALSE(RenameNoReplace(d.filePath("tmp.fra"), d.filePath("back_000.fra")));
  EXPECT_EQ(read(d.filePath("tmp.fra")), "new");
  EXPECT_EQ(read(d.filePath("back_000.fra")), "old");
  EXPECT_TRUE(RenameNoReplace(d.filePath("tmp.fra"), d.filePath("back_001.fra")));
  EXPECT_FALSE(QFile::exists(d.filePath("tmp.fra")));
  EXPECT_EQ(read(d.filePath("back_001.fra")), "new");
  EXPECT_FALSE(RenameNoReplace(d.filePath("missing"), d.filePath("x")));
}

TEST(Files, ExistenceAndForcedDirectories) {
  QTemporaryDir d;
  touch(d.filePath("f"));
  // FileExists is false for a folder and DirectoryExists false for a plain file.
  EXPECT_TRUE(FileExists(d.filePath("f")));
  EXPECT_FALSE(FileExists(d.path()));
  EXPECT_TRUE(DirectoryExists(d.path()));
  EXPECT_FALSE(DirectoryExists(d.filePath("f")));
  EXPECT_TRUE(ForceDirectories(d.filePath("a/b/c")));
  EXPECT_TRUE(DirectoryExists(d.filePath("a/b/c")));
  // Creating folders below a plain file fails.
  EXPECT_FALSE(ForceDirectories(d.filePath("f/sub")));
}

TEST(StartDetached, ResultCodes) {
  QTemporaryDir d;
  const QString out = d.filePath("out.txt");
  // A script that writes its one argument and working directory.
  const QString script = d.filePath("tool");
  // The script writes to a .part file and renames it, so the polling loop never reads half a
  // report; $# shows how many arguments arrived.
  touch(script,
        "#!/bin/sh\nprintf '%s|%s|%s' \"$1\" \"$#\" \"$(pwd)\" > out.txt.part && mv out.txt.part "
        "out.txt\n");
  ASSERT_EQ(chmod(script.toLocal8Bit().constData(), 0755), 0);
  // Success is any value above 32; the argument with spaces, | and ; arrives as one literal
  // argument, and the program runs in the given folder.
  EXPECT_GT(StartDetached(script, "/x/my frames.bmp|DE; rm -rf x", d.path()), 32);
  // Polls up to 200 times 10 ms, two seconds in all, because the started program runs on its own.
  for (int i = 0; i < 200 && !QFile::exists(out); ++i) usleep(10000);
  EXPECT_EQ(read(out), QByteArray("/x/my frames.bmp|DE; rm -rf x|1|") + d.path().toLocal8Bit());

  const QString plain = d.filePath("plain");
  touch(plain, "not runnable");
  const QString garbage = d.filePath("garbage");
  touch(garbage, QByteArray("\x7f"
                            "ELF\x01\x02\x03 broken",
                            12));
  ASSERT_EQ(chmod(garbage.toLocal8Bit().constData(), 0755), 0);
  // Expected codes: 2 for a missing program in an existing folder, 3 when its folder is missing
  // whatever the working folder, 5 for a file without execute bit, 11 for the executable file
  // holding broken content.
  EXPECT_EQ(StartDetached(d.filePath("zintorek"), "|DE", d.path()), 2);
  EXPECT_EQ(StartDetached(d.filePath("nodir/zintorek"), "|DE", d.filePath("nodir")), 3);
  EXPECT_EQ(StartDetached(d.filePath("nodir/zintorek"), "|DE", d.path()), 3);
  EXPECT_EQ(StartDetached(plain, "|DE", d.path()), 5);  // no execute bit: refused even to root
  EXPECT_EQ(StartDetached(garbage, "|DE", d.path()), 11);
}

namespace {
// Threads that wait until the object ends, as the engine's workers and Qt's own wait.
class SleepingThreads {
 public:
  // Each thread blocks reading the pipe until the write end closes; the pipe must exist before the
  // first Add.
  explicit SleepingThreads(int count) {
    if (pipe(fds_) != 0) std::abort();
    for (int i = 0; i < count; ++i) Add();
  }
  // Closing the write end makes every blocked read return 0, so all threads finish and are joined
  // before the read end is closed.
  ~SleepingThreads() {
    close(fds_[1]);
    for (std::thread& t : threads_) t.join();
    close(fds_[0]);
  }
  // Started by the calling thread; returns its thread id.
  pid_t Add() {
    // tid lives on Add's stack; the loop below waits until the thread has stored it, and the
    // thread never touches it afterwards.
    std::atomic<pid_t> tid{0};
    threads_.emplace_back([this, &tid] {
      // gettid gives the kernel thread id, the id the nice values here are compared and set by.
      tid = gettid();
      char c;
      // A read interrupted by a signal is retried; end of file or another error ends the thread.
      while (::read(fds_[0], &c, 1) < 0 && errno == EINTR) {
      }
    });
    while (tid == 0) std::this_thread::yield();
    return tid;
  }

 private:
  int fds_[2] = {-1, -1};
  std::vector<std::thread> threads_;
};

// Threads whose nice value is not the expected one, as "tid:nice" words.
std::string Deviations(const std::map<int, int>& expected, int otherwise) {
  // An empty result means every thread had its expected value; threads not named in expected must
  // equal otherwise.
  std::string words;
  for (const auto& [tid, nice] : ThreadNiceValues()) {
    const auto e = expected.find(tid);
    if (nice != (e == expected.end() ? otherwise : e->second))
      words += ' ' + std::to_string(tid) + ':' + std::to_string(nice);
  }
  return words;
}

// Runs body in a child process at normal priority (so that this program keeps its own
// priority and user) and returns what it reported.
std::string InChild(const std::function<std::string()>& body) {
  int fds[2];
  if (pipe(fds) != 0) return "no pipe";
  const pid_t child = fork();
  // The child first resets its priority to 0 so the body starts from normal, and leaves through
  // _exit so the parent's exit handlers and test framework do not run in it.
  if (child == 0) {
    close(fds[0]);
    const std::string report = setpriority(PRIO_PROCESS, 0, 0) == 0 ? body() : "not normal";
    (void)!write(fds[1], report.data(), report.size());
    _exit(0);
  }
  close(fds[1]);
  std::string report;
  char buf[256];
  // Reads until end of file, which comes once the child has exited and its write end is closed;
  // EINTR retries, other errors stop reading.
  for (ssize_t got; (got = ::read(fds[0], buf, sizeof buf)) != 0;)
    if (got > 0)
      report.append(buf, size_t(got));
    else if (errno != EINTR)
      break;
  close(fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  // A crash or nonzero exit is added to the report, so a failed child never passes as empty.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) report += " (the child failed)";
  return report;
}
}  // namespace

TEST(Priority, ReachesEveryThreadAndRaisesBackWhereAllowed) {
  // Root is needed to switch to user 65534 and, in the root case, to lower nice values again.
  if (geteuid() != 0) GTEST_SKIP() << "acting as another user and raising back need root";
  struct Case {
    const char* name;
    bool asNobody;  // with RLIMIT_NICE 0: a nice value may go up, never down again
    bool normalAllowed;
  };
  const Case cases[] = {{"root", false, true}, {"nobody", true, false}};
  for (const Case& c : cases) {
    const std::string report = InChild([&c] {
      const rlimit none{0, 0};
      // The nice limit is set to 0 first, then the group, then the user, since after giving up
      // root the group can no longer be changed.
      if (c.asNobody &&
          (setrlimit(RLIMIT_NICE, &none) != 0 || setresgid(65534, 65534, 65534) != 0 ||
           setresuid(65534, 65534, 65534) != 0))
        return std::string("not nobody");
      std::string r;
      SleepingThreads threads(3);
      // Idle is checked as nice 19 on every thread, including those started before the call.
      if (!SetPriorityIdle()) r += " idle refused;";
      r += Deviations({}, 19);
      threads.Add();  // a thread started later takes its creator's value
      r += Deviations({}, 19);
      if (SetPriorityNormal() != c.normalAllowed) r += " normal gave the wrong answer;";
      // Root brings every thread back to 0; as user 65534 the call must report failure and leave
      // all at 19.
      r += Deviations({}, c.normalAllowed ? 0 : 19);
      return r;
    });
    EXPECT_EQ(report, "") << c.name;
  }
}

TEST(Priority, RefusedForOneThreadIsReportedAsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "acting as another user needs root";
  const std::string report = InChild([] {
    const rlimit none{0, 0};
    if (setrlimit(RLIMIT_NICE, &none) != 0 || setresgid(65534, 65534, 65534) != 0 ||
        setresuid(65534, 65534, 65534) != 0)
      return std::string("not nobody");
    std::string r;
    SleepingThreads threads(2);
    // One thread lowered alone may not come back; the others are at normal already.
    const pid_t alone = threads.Add();
    // setpriority with a thread id lowers just that thread to 19 while the other two stay at 0.
    if (setpriority(PRIO_PROCESS, id_t(alone), 19) != 0) return std::string("not lowered");
    // The call must report failure because one thread could not be raised, while the others remain
    // at 0 and the lone one at 19.
    if (SetPriorityNormal()) r += " normal reported success;";
    r += Deviations({{alone, 19}}, 0);
    return r;
  });
  EXPECT_EQ(report, "");
}
