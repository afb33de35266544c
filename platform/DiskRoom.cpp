#include "DiskRoom.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

// File systems whose fallocate reserves every block an overwrite needs: they write over a
// file's own blocks in place (ext2 and ext3 share ext4's number but have no fallocate).
bool OverwritesInPlace(int fd) {
  struct statfs fs {};
  if (::fstatfs(fd, &fs) != 0) return false;
  switch (static_cast<uint32_t>(fs.f_type)) {
    case EXT4_SUPER_MAGIC:
    case XFS_SUPER_MAGIC:
    case TMPFS_MAGIC: return true;
    default: return false;
  }
}

// Whether another file shares some of the file's blocks (a reflink copy, a snapshot):
// overwriting those needs new ones. Unknown (no extent map) counts as not shared; only the
// file systems above are asked, and of them only xfs shares blocks, and it has the map.
bool SharesBlocks(int fd) {
  constexpr unsigned kBatch = 64;
  std::vector<char> buffer(sizeof(fiemap) + kBatch * sizeof(fiemap_extent));
  auto* map = reinterpret_cast<fiemap*>(buffer.data());
  for (uint64_t from = 0;;) {
    *map = fiemap{};
    map->fm_start = from;
    map->fm_length = FIEMAP_MAX_OFFSET - from;
    map->fm_extent_count = kBatch;
    if (::ioctl(fd, FS_IOC_FIEMAP, map) != 0 || map->fm_mapped_extents == 0) return false;
    for (unsigned i = 0; i < map->fm_mapped_extents; ++i) {
      const fiemap_extent& e = map->fm_extents[i];
      if (e.fe_flags & FIEMAP_EXTENT_SHARED) return true;
      if (e.fe_flags & FIEMAP_EXTENT_LAST) return false;
    }
    const fiemap_extent& last = map->fm_extents[map->fm_mapped_extents - 1];
    from = last.fe_logical + last.fe_length;
  }
}

// Whether the free room holds the whole content and the bookkeeping for it.
bool RoomForAll(int fd, off_t length, int& error) {
  struct statvfs disk {};
  if (::fstatvfs(fd, &disk) != 0) {
    error = errno;
    return false;
  }
  const uint64_t free = uint64_t(disk.f_bavail) * disk.f_frsize;
  error = ENOSPC;
  return free >= uint64_t(length) + uint64_t(BookkeepingMargin(length));
}

}  // namespace

off_t BookkeepingMargin(off_t length) {
  // ext2's block maps take up to 4 bytes per 1 KiB block (1/256 of the length). btrfs
  // needed up to 2.8 MB beyond a 12 MB file's length on a small disk, and about 2.2 MB of
  // the free room it reports there is never usable for data: the fixed part, with room to
  // spare, and 1/64 for what grows with the file (checksums, extent items).
  return length / 64 + (4 << 20);
}

int SecureRoomForOverwrite(int fd, off_t length) {
  if (length <= 0) return 0;
  struct stat old {};
  if (::fstat(fd, &old) != 0) return errno;
  int error = 0;
  const bool inPlace = OverwritesInPlace(fd) && !SharesBlocks(fd);
  // Checked before fallocate, which on such a file system takes room for the growth.
  if (!inPlace && !RoomForAll(fd, length, error)) return error;
  if (::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, length) == 0) return 0;
  if (errno != EOPNOTSUPP) {
    // Part of the room may have been taken before it ran out (ext4 keeps it).
    error = errno;
    GiveBackRoom(fd, old.st_size);
    return error;
  }
  // No fallocate (ext2 and ext3 files under the ext4 driver share its number).
  if (inPlace && !RoomForAll(fd, length, error)) return error;
  return 0;
}

void GiveBackRoom(int fd, off_t oldLength) {
  const int saved = errno;
  struct stat now {};
  // ftruncate drops what is reserved past the end even at the same length (ext4, xfs,
  // tmpfs and btrfs alike), where a punched hole beyond the end frees nothing on ext4.
  if (::fstat(fd, &now) == 0) {
    const off_t to = std::min(now.st_size, oldLength);
    while (::ftruncate(fd, to) != 0 && errno == EINTR) {
    }
  }
  errno = saved;
}

}  // namespace platform
