#include "SystemServices.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QUrl>
#include <QUuid>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <set>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#include <dirent.h>

namespace platform {

namespace {
TempPathFn g_tempOverride = nullptr;
DiskFreeFn g_diskOverride = nullptr;
int g_langOverride = 0;

std::string local8(const QString& s) { return s.toLocal8Bit().toStdString(); }
}  // namespace

QString NewGuidText() { return QUuid::createUuid().toString(QUuid::WithBraces).toUpper(); }

QString NewGuidHex8() { return NewGuidText().mid(1, 8); }

QString PrivateTempFolder(const QString& base, QString* why) {
  auto refuse = [why](const QString& reason) {
    if (why) *why = reason;
    return QString();
  };
  if (base.isEmpty()) return refuse(QStringLiteral("no base folder"));
  const uid_t uid = getuid();
  QString dir = base;
  while (dir.size() > 1 && dir.endsWith(QLatin1Char('/'))) dir.chop(1);
  dir += QStringLiteral("/quirlomatix-%1").arg(uid);
  const std::string p = local8(dir);
  const bool created = mkdir(p.c_str(), 0700) == 0;
  if (!created && errno != EEXIST) return refuse(QStringLiteral("cannot create"));
  // What is checked is what is used: the folder is opened without following a last link
  // and every check asks the open folder, so nothing swapped in under the name meanwhile
  // (in a shared base folder) is judged or changed in its place.
  const int fd = open(p.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return refuse(QStringLiteral("cannot read"));
  struct stat st;
  const bool seen = fstat(fd, &st) == 0;
  const std::string opened = "/proc/self/fd/" + std::to_string(fd);
  // The umask may have taken bits from a folder made just now; nobody else could reach it
  // yet. Changed through the open folder, never through the name.
  const bool protect =
      seen && S_ISDIR(st.st_mode) && st.st_uid == uid && created && (st.st_mode & 07777) != 0700;
  const bool protectedNow = protect && chmod(opened.c_str(), 0700) == 0;
  close(fd);
  if (!seen) return refuse(QStringLiteral("cannot read"));
  if (S_ISLNK(st.st_mode)) return refuse(QStringLiteral("symbolic link"));
  if (!S_ISDIR(st.st_mode)) return refuse(QStringLiteral("not a directory"));
  if (st.st_uid != uid) return refuse(QStringLiteral("owned by another user"));
  if (protect) {
    if (!protectedNow) return refuse(QStringLiteral("cannot protect"));
    st.st_mode = (st.st_mode & ~07777) | 0700;
  }
  // A folder found with other rights may have been open to others for any time: whatever
  // it holds could have been planted, so it is not used.
  if ((st.st_mode & 07777) != 0700) return refuse(QStringLiteral("not private"));
  if (why) why->clear();
  return dir + QLatin1Char('/');
}

QString TempPath() {
  if (g_tempOverride) return g_tempOverride();
  QString base = QString::fromLocal8Bit(qgetenv("TMPDIR"));
  if (base.isEmpty()) base = QStringLiteral("/tmp");
  return PrivateTempFolder(base);
}

void SetTempPathOverride(TempPathFn fn) { g_tempOverride = fn; }

int LanguageIdOf(const QLocale& locale) {
  // Primary language ids; sub-language 1 (the language's main country) unless the
  // territory table below says otherwise.
  struct Primary {
    QLocale::Language lang;
    int id;
  };
  // clang-format off
  static const Primary primaries[] = {
      {QLocale::Arabic, 0x01},    {QLocale::Bulgarian, 0x02}, {QLocale::Catalan, 0x03},
      {QLocale::Chinese, 0x04},   {QLocale::Czech, 0x05},     {QLocale::Danish, 0x06},
      {QLocale::German, 0x07},    {QLocale::Greek, 0x08},     {QLocale::English, 0x09},
      {QLocale::Spanish, 0x0A},   {QLocale::Finnish, 0x0B},   {QLocale::French, 0x0C},
      {QLocale::Hebrew, 0x0D},    {QLocale::Hungarian, 0x0E}, {QLocale::Icelandic, 0x0F},
      {QLocale::Italian, 0x10},   {QLocale::Japanese, 0x11},  {QLocale::Korean, 0x12},
      {QLocale::Dutch, 0x13},     {QLocale::NorwegianBokmal, 0x14}, {QLocale::Polish, 0x15},
      {QLocale::Portuguese, 0x16}, {QLocale::Romanian, 0x18}, {QLocale::Russian, 0x19},
      {QLocale::Croatian, 0x1A},  {QLocale::Slovak, 0x1B},    {QLocale::Albanian, 0x1C},
      {QLocale::Swedish, 0x1D},   {QLocale::Thai, 0x1E},      {QLocale::Turkish, 0x1F},
      {QLocale::Indonesian, 0x21}, {QLocale::Ukrainian, 0x22}, {QLocale::Slovenian, 0x24},
      {QLocale::Estonian, 0x25},  {QLocale::Latvian, 0x26},   {QLocale::Lithuanian, 0x27},
      {QLocale::Vietnamese, 0x2A}, {QLocale::Hindi, 0x39},
  };
  // clang-format on
  struct Territory {
    QLocale::Language lang;
    QLocale::Territory terr;
    int id;
  };
  // clang-format off
  static const Territory territories[] = {
      {QLocale::German, QLocale::Germany, 0x0407},       {QLocale::German, QLocale::Switzerland, 0x0807},
      {QLocale::German, QLocale::Austria, 0x0C07},       {QLocale::German, QLocale::Luxembourg, 0x1007},
      {QLocale::German, QLocale::Liechtenstein, 0x1407},
      {QLocale::English, QLocale::UnitedStates, 0x0409}, {QLocale::English, QLocale::UnitedKingdom, 0x0809},
      {QLocale::English, QLocale::Australia, 0x0C09},    {QLocale::English, QLocale::Canada, 0x1009},
      {QLocale::English, QLocale::NewZealand, 0x1409},   {QLocale::English, QLocale::Ireland, 0x1809},
      {QLocale::French, QLocale::France, 0x040C},        {QLocale::French, QLocale::Belgium, 0x080C},
      {QLocale::French, QLocale::Canada, 0x0C0C},        {QLocale::French, QLocale::Switzerland, 0x100C},
      {QLocale::Italian, QLocale::Italy, 0x0410},        {QLocale::Italian, QLocale::Switzerland, 0x0810},
      {QLocale::Spanish, QLocale::Spain, 0x0C0A},        {QLocale::Spanish, QLocale::Mexico, 0x080A},
      {QLocale::Dutch, QLocale::Netherlands, 0x0413},    {QLocale::Dutch, QLocale::Belgium, 0x0813},
      {QLocale::Portuguese, QLocale::Brazil, 0x0416},    {QLocale::Portuguese, QLocale::Portugal, 0x0816},
      {QLocale::Chinese, QLocale::Taiwan, 0x0404},       {QLocale::Chinese, QLocale::China, 0x0804},
      {QLocale::Swedish, QLocale::Finland, 0x081D},
  };
  // clang-format on
  const QLocale::Language lang = locale.language();
  const QLocale::Territory terr = locale.territory();
  if (lang == QLocale::C) return 0x0409;  // the plain "C"/POSIX locale is US English
  for (const Territory& t : territories)
    if (t.lang == lang && t.terr == terr) return t.id;
  for (const Primary& p : primaries)
    if (p.lang == lang) return (1 << 10) | p.id;
  return 0x0400;  // LOCALE_USER_DEFAULT's neutral id: neither German nor English
}

int UserDefaultLanguageId() {
  if (g_langOverride) return g_langOverride;
  return LanguageIdOf(QLocale::system());
}

void SetLanguageIdOverride(int id) { g_langOverride = id; }

namespace {
// One thread's nice value; a thread that has ended meanwhile counts as done.
bool setThreadNice(pid_t tid, int value) {
  if (setpriority(PRIO_PROCESS, id_t(tid), value) != 0) return errno == ESRCH;
  errno = 0;
  const int now = getpriority(PRIO_PROCESS, id_t(tid));
  if (now == -1 && errno != 0) return errno == ESRCH;
  return now == value;
}

// Under Linux every thread has a nice value of its own, so the program's priority is that
// of all its threads. A new thread takes its creator's value: once a pass over the threads
// meets none it has not set, none is left behind. Every thread is tried, whatever the
// others gave.
bool setNice(int value) {
  std::set<pid_t> done;
  bool ok = true;
  for (bool more = true; more;) {
    more = false;
    const QStringList tids =
        QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    if (tids.isEmpty()) return false;
    for (const QString& name : tids) {
      bool number = false;
      const pid_t tid = pid_t(name.toInt(&number));
      if (!number || !done.insert(tid).second) continue;
      more = true;
      if (!setThreadNice(tid, value)) ok = false;
    }
  }
  return ok;
}
}  // namespace

bool SetPriorityNormal() { return setNice(0); }
bool SetPriorityIdle() { return setNice(19); }

int64_t DiskFreeBytes(const QString& path) {
  if (g_diskOverride) return g_diskOverride(path);
  if (path.isEmpty()) return -1;
  struct statvfs st;
  if (statvfs(local8(path).c_str(), &st) != 0) return -1;
  return int64_t(st.f_bavail) * int64_t(st.f_frsize);
}

void SetDiskFreeOverride(DiskFreeFn fn) { g_diskOverride = fn; }

bool DeleteTree(const QString& path) {
  if (path.isEmpty()) return false;
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path p(local8(path));
  // remove_all removes a link itself and never descends through one.
  fs::remove_all(p, ec);
  std::error_code ec2;
  return !fs::exists(fs::symlink_status(p, ec2));
}

int PackedDosDateOf(std::time_t t) {
  struct tm lt;
  if (!localtime_r(&t, &lt)) return -1;
  const int year = lt.tm_year + 1900 - 1980;
  if (year < 0 || year > 127) return -1;
  return (year << 9) | ((lt.tm_mon + 1) << 5) | lt.tm_mday;
}

int PackedDosDate(const QString& path) {
  struct stat st;
  if (path.isEmpty() || stat(local8(path).c_str(), &st) != 0) return -1;
  return PackedDosDateOf(st.st_mtime);
}

namespace {
bool matchFrom(const QString& n, int i, const QString& p, int j) {
  // Iterative glob with one backtrack point: linear enough for file names.
  int starP = -1, starN = -1;
  while (i < n.size()) {
    if (j < p.size() && (p[j] == QLatin1Char('?') || p[j] == n[i])) {
      ++i;
      ++j;
    } else if (j < p.size() && p[j] == QLatin1Char('*')) {
      starP = j++;
      starN = i;
    } else if (starP >= 0) {
      j = starP + 1;
      i = ++starN;
    } else {
      return false;
    }
  }
  while (j < p.size() && p[j] == QLatin1Char('*')) ++j;
  return j == p.size();
}
}  // namespace

bool WildcardMatch(const QString& name, const QString& pattern) {
  const QString n = name.toCaseFolded();
  const QString p = pattern.toCaseFolded();
  if (matchFrom(n, 0, p, 0)) return true;
  if (p.endsWith(QLatin1String(".*"))) return matchFrom(n, 0, p.left(p.size() - 2), 0);
  return false;
}

QStringList ListDirectory(const QString& dir, const QString& pattern, bool withDirectories) {
  QStringList out;
  const std::string d = local8(dir.isEmpty() ? QStringLiteral(".") : dir);
  DIR* h = opendir(d.c_str());
  if (!h) return out;
  const int fd = dirfd(h);
  while (dirent* e = readdir(h)) {
    if (e->d_name[0] == '.') continue;
    struct stat st;
    if (fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    const bool take = S_ISREG(st.st_mode) || (withDirectories && S_ISDIR(st.st_mode));
    if (!take) continue;
    const QString name = QString::fromLocal8Bit(e->d_name);
    if (WildcardMatch(name, pattern)) out << name;
  }
  closedir(h);
  std::sort(out.begin(), out.end());
  return out;
}

bool RenameNoReplace(const QString& from, const QString& to) {
  const std::string f = local8(from), t = local8(to);
  if (renameat2(AT_FDCWD, f.c_str(), AT_FDCWD, t.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // File systems without the flag: a hard link fails on an existing target.
  if (link(f.c_str(), t.c_str()) != 0) return false;
  if (unlink(f.c_str()) != 0) {
    unlink(t.c_str());
    return false;
  }
  return true;
}

bool FileExists(const QString& path) {
  struct stat st;
  return !path.isEmpty() && stat(local8(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool DirectoryExists(const QString& path) {
  struct stat st;
  return !path.isEmpty() && stat(local8(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool ForceDirectories(const QString& path) {
  if (path.isEmpty()) return false;
  return QDir().mkpath(path);
}

int StartDetached(const QString& program, const QString& argument, const QString& workingDir) {
  const std::string prog = local8(program), arg = local8(argument), wd = local8(workingDir);
  if (!workingDir.isEmpty() && !DirectoryExists(workingDir)) return 3;
  if (program.isEmpty()) return 2;
  {
    struct stat st;
    if (stat(prog.c_str(), &st) != 0) {
      if (errno == ENOTDIR) return 3;
      const QString parent = QFileInfo(program).absolutePath();
      return DirectoryExists(parent) ? 2 : 3;
    }
    if (S_ISDIR(st.st_mode)) return 11;
  }

  // Everything the child needs is prepared before fork: after it only async-signal-safe calls.
  char* argv[] = {const_cast<char*>(prog.c_str()), const_cast<char*>(arg.c_str()), nullptr};
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return 31;
  const pid_t first = fork();
  if (first < 0) {
    close(fds[0]);
    close(fds[1]);
    return 31;
  }
  if (first == 0) {
    // Double fork: the program is adopted by init and never becomes our zombie.
    close(fds[0]);
    const pid_t second = fork();
    if (second < 0) {
      int err = errno;
      (void)!write(fds[1], &err, sizeof err);
      _exit(1);
    }
    if (second > 0) _exit(0);
    setsid();
    if (!wd.empty() && chdir(wd.c_str()) != 0) {
      int err = ENOTDIR;
      (void)!write(fds[1], &err, sizeof err);
      _exit(127);
    }
    execv(prog.c_str(), argv);
    int err = errno;
    (void)!write(fds[1], &err, sizeof err);
    _exit(127);
  }
  close(fds[1]);
  int status = 0;
  while (waitpid(first, &status, 0) < 0 && errno == EINTR) {
  }
  int err = 0;
  ssize_t got;
  do {
    got = read(fds[0], &err, sizeof err);
  } while (got < 0 && errno == EINTR);
  close(fds[0]);
  if (got <= 0) return kStartOk;  // exec succeeded: the pipe closed without a word
  switch (err) {
    case ENOENT: return 2;
    case ENOTDIR: return 3;
    case EACCES:
    case EPERM: return 5;
    case ENOEXEC:
    case ELIBBAD:
    case EISDIR: return 11;
    default: return 31;
  }
}

bool OpenBrowser(const QString& url) { return QDesktopServices::openUrl(QUrl(url)); }

}  // namespace platform
