#include "SafeWrite.h"

#include "DiskRoom.h"

#include <QFile>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

std::function<void(const QString&)> g_beforeInPlaceOpen;
std::function<int(off_t)> g_inPlaceWrite;

QByteArray FolderOf(const QByteArray& path) {
  const int slash = int(path.lastIndexOf('/'));
  if (slash < 0) return QByteArray(".");
  return slash == 0 ? QByteArray("/") : path.left(slash);
}

// A link in a sticky folder that others may write is followed only when it is the user's
// or the folder's owner's, as the kernel follows one for a direct open: otherwise anyone
// could plant a link there that makes the user overwrite a file of his own.
bool MayFollow(const QByteArray& link, const struct stat& st) {
  struct stat folder;
  if (::stat(FolderOf(link).constData(), &folder) != 0) return false;
  const bool shared = (folder.st_mode & (S_ISVTX | S_IWOTH)) == (S_ISVTX | S_IWOTH);
  if (!shared || st.st_uid == ::geteuid() || st.st_uid == folder.st_uid) return true;
  errno = EACCES;
  return false;
}

// Follows a chain of links to the file that is written, and tells what is there (found
// false: nothing, the new file). false with errno set when the chain cannot be followed.
bool FollowLinks(QByteArray& path, struct stat& st, bool& found) {
  found = false;
  for (int hops = 0; hops < 40; ++hops) {
    if (::lstat(path.constData(), &st) != 0) return errno == ENOENT;
    if (!S_ISLNK(st.st_mode)) {
      found = true;
      return true;
    }
    if (!MayFollow(path, st)) return false;
    QByteArray to(st.st_size > 0 ? int(st.st_size) + 1 : 4096, '\0');
    const ssize_t n = ::readlink(path.constData(), to.data(), size_t(to.size()));
    if (n < 0) return false;
    if (n >= to.size()) {  // the link changed meanwhile
      errno = EAGAIN;
      return false;
    }
    to.truncate(int(n));
    path = to.startsWith('/') ? to : FolderOf(path) + '/' + to;
  }
  errno = ELOOP;
  return false;
}

// Hidden, beside the file, and recognisable as a part of it. The file's own name is cut
// (at a character boundary) so that the temporary name stays within the name limit.
QByteArray TemporaryNameFor(const QByteArray& target) {
  const int slash = int(target.lastIndexOf('/'));
  QByteArray base = target.mid(slash + 1);
  if (base.size() > 200) {
    int cut = 200;
    while (cut > 0 && (uchar(base.at(cut)) & 0xC0) == 0x80) --cut;
    base.truncate(cut);
  }
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  QByteArray random(6, 'x');
  for (char& c : random)
    c = kLetters[QRandomGenerator::global()->bounded(int(sizeof kLetters - 1))];
  return FolderOf(target) + "/." + base + '.' + random + ".part";
}

// Whether the file's sticky folder lets only the file's or the folder's owner (or root)
// replace it, and the user is neither.
bool StickyFolderRefuses(const QByteArray& target, const struct stat& file) {
  struct stat folder;
  if (::stat(FolderOf(target).constData(), &folder) != 0 || !(folder.st_mode & S_ISVTX))
    return false;
  const uid_t user = ::geteuid();
  return user != 0 && file.st_uid != user && folder.st_uid != user;
}

// Puts the finished file under the name only while the name is free.
int RenameKeeping(const char* from, const char* to) {
  if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // A file system without that kind of rename: a hard link also fails on a taken name.
  if (::link(from, to) == 0) {
    ::unlink(from);
    return 0;
  }
  if (errno == EEXIST) return EEXIST;
  struct stat st;
  if (::lstat(to, &st) == 0) return EEXIST;
  return ::rename(from, to) == 0 ? 0 : errno;
}

}  // namespace

void SetBeforeInPlaceOpenHook(std::function<void(const QString& fileName)> hook) {
  g_beforeInPlaceOpen = std::move(hook);
}

void SetInPlaceWriteHook(std::function<int(off_t at)> hook) { g_inPlaceWrite = std::move(hook); }

SafeWrite::SafeWrite(const QString& fileName, Existing existing)
    : name_(QFile::encodeName(fileName)), existing_(existing) {}

SafeWrite::~SafeWrite() { Discard(); }

bool SafeWrite::Fail(int error) {
  Discard();
  error_ = error ? error : EIO;
  return false;
}

QString SafeWrite::TemporaryName() const { return QFile::decodeName(temp_); }

bool SafeWrite::Open() {
  Discard();
  error_ = 0;
  if (name_.isEmpty() || name_.endsWith('/')) return Fail(ENOENT);
  target_ = name_;
  struct stat st;
  bool exists = false;
  if (existing_ == Existing::Keep) {
    if (::lstat(target_.constData(), &st) == 0) return Fail(EEXIST);
  } else {
    if (!FollowLinks(target_, st, exists)) return Fail(errno);
    if (exists) {
      if (!S_ISREG(st.st_mode)) return Fail(S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
      // Renaming needs only the folder's permission; the file's own decides, as it
      // would for a direct write.
      if (::access(target_.constData(), W_OK) != 0) return Fail(errno);
      // A sticky folder (a shared one) refuses to let another's file be replaced, though
      // the user may write it: written in place, as below.
      if (StickyFolderRefuses(target_, st)) return OpenInPlace(st);
    }
  }
  for (int tries = 0; tries < 100; ++tries) {
    temp_ = TemporaryNameFor(target_);
    fd_ = ::open(temp_.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ >= 0) break;
    temp_.clear();
    if (errno == EEXIST) continue;
    // A folder the user may not write, holding a file the user may: no temporary file
    // can be made there, so the file itself is written, as a direct write would.
    if (exists && (errno == EACCES || errno == EPERM)) return OpenInPlace(st);
    return Fail(errno);
  }
  if (fd_ < 0) return Fail(EEXIST);
  // The old file's mode from the start, so that its content is never more open than it
  // was; a new file has the usual mode from open().
  if (exists) ::fchmod(fd_, st.st_mode & 07777);
  return true;
}

bool SafeWrite::OpenInPlace(const struct stat& checked) {
  if (g_beforeInPlaceOpen) g_beforeInPlaceOpen(QFile::decodeName(target_));
  // What was checked is what is written: another may have put a link or another file under
  // the name since (in a shared folder), so a last link is not followed and the file must
  // be the one checked. Opening alone changes nothing (no O_TRUNC); a pipe put there does
  // not block it, and it stays as it is until Commit.
  targetFd_ =
      ::open(target_.constData(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (targetFd_ < 0) return Fail(errno == ELOOP ? EACCES : errno);
  struct stat opened;
  if (::fstat(targetFd_, &opened) != 0) return Fail(errno);
  if (!S_ISREG(opened.st_mode) || opened.st_dev != checked.st_dev ||
      opened.st_ino != checked.st_ino)
    return Fail(EACCES);
  const int flags = ::fcntl(targetFd_, F_GETFL);
  if (flags < 0 || ::fcntl(targetFd_, F_SETFL, flags & ~O_NONBLOCK) != 0) return Fail(errno);
  // The new content is staged in memory; writers that open the file by name reach it
  // through its descriptor's name.
  fd_ = ::memfd_create("SafeWrite", MFD_CLOEXEC);
  if (fd_ < 0) return Fail(errno);
  inPlace_ = true;
  temp_ = "/proc/self/fd/" + QByteArray::number(fd_);
  return true;
}

bool SafeWrite::CommitInPlace() {
  struct stat staged, old;
  if (::fstat(fd_, &staged) != 0 || ::fstat(targetFd_, &old) != 0) return Fail(errno);
  const off_t length = staged.st_size;
  // Everything that can refuse the write is asked before the first byte of the old file
  // changes: the file-size limit (a write past it would stop part way) and the room.
  rlimit limit{};
  if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
      rlim_t(length) > limit.rlim_cur)
    return Fail(EFBIG);
  if (const int error = SecureRoomForOverwrite(targetFd_, length)) return Fail(error);
  // A failure from here on gives back what was taken beyond the old end, reserved or
  // written, so that a write that cannot end does not leave the disk fuller.
  const auto refuse = [&](int error) {
    GiveBackRoom(targetFd_, old.st_size);
    return Fail(error);
  };
  QByteArray buffer(1 << 16, Qt::Uninitialized);
  for (off_t at = 0; at < length;) {
    const ssize_t n =
        ::pread(fd_, buffer.data(), size_t(std::min<off_t>(buffer.size(), length - at)), at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return refuse(n < 0 ? errno : EIO);
    for (ssize_t done = 0; done < n;) {
      if (g_inPlaceWrite)
        if (const int error = g_inPlaceWrite(at + done)) return refuse(error);
      const ssize_t w = ::pwrite(targetFd_, buffer.constData() + done, size_t(n - done), at + done);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return refuse(w < 0 ? errno : EIO);
      done += w;
    }
    at += n;
  }
  if (::ftruncate(targetFd_, length) != 0) return refuse(errno);
  const int closed = ::close(targetFd_);
  targetFd_ = -1;
  if (closed != 0) return Fail(errno);
  Discard();
  return true;
}

bool SafeWrite::Write(const QByteArray& data) {
  if (fd_ < 0) return Fail(error_ ? error_ : EBADF);
  const char* p = data.constData();
  qsizetype left = data.size();
  while (left > 0) {
    const ssize_t n = ::write(fd_, p, size_t(left));
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail(errno);
    }
    p += n;
    left -= n;
  }
  return true;
}

bool SafeWrite::Commit() {
  if (temp_.isEmpty()) return Fail(error_ ? error_ : EBADF);
  if (inPlace_) return CommitInPlace();
  // A file system that reports a failed write only when the file is closed.
  const int closed = ::close(fd_);
  fd_ = -1;
  if (closed != 0) return Fail(errno);
  int error = 0;
  if (existing_ == Existing::Keep)
    error = RenameKeeping(temp_.constData(), target_.constData());
  else if (std::rename(temp_.constData(), target_.constData()) != 0)
    error = errno;
  if (error) return Fail(error);
  temp_.clear();
  return true;
}

void SafeWrite::Discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (targetFd_ >= 0) ::close(targetFd_);
  targetFd_ = -1;
  if (!temp_.isEmpty() && !inPlace_) ::unlink(temp_.constData());
  temp_.clear();
  inPlace_ = false;
}

bool WriteFileSafely(const QString& fileName, const QByteArray& content) {
  SafeWrite file(fileName);
  return file.Open() && file.Write(content) && file.Commit();
}

bool WriteFileSafely(const QString& fileName,
                     const std::function<bool(const QString& temporaryName)>& write) {
  SafeWrite file(fileName);
  return file.Open() && write(file.TemporaryName()) && file.Commit();
}

}  // namespace platform
