#pragma once
// Room on the disk for overwriting a file in place, secured before its first byte changes,
// so that a full disk cannot leave it half old, half new.
//
// fallocate reserves the blocks a file lacks; where existing blocks are overwritten in
// place (ext4, xfs, tmpfs) that is all an overwrite needs. A copy-on-write file system
// (btrfs and the like), and any file whose blocks another file shares, needs new blocks
// for every one that is overwritten, which fallocate does not reserve; a file system
// without fallocate (ext2) needs blocks for its block maps too. There, and on every file
// system not known to overwrite in place, the free room must hold the whole new content
// plus a margin for the file system's own bookkeeping. That refuses some writes that would
// have fitted, which is better than starting one that cannot end.
//
// A refusal gives back the room it took: ext4 keeps every block of a fallocate that ran
// out part way, which would leave the disk full after a save that changed nothing.

#include <sys/types.h>

namespace platform {

// 0 when `length` bytes may be written over the file open as fd, else the errno to fail
// with (ENOSPC when there is no room); a refusal leaves the file and the free room as they
// were.
int SecureRoomForOverwrite(int fd, off_t length);

// Gives back the room secured or written beyond the file's old end, `oldLength`: a longer
// file is cut back to it, and blocks reserved past its end are freed. Nothing within the
// old length changes, and a file cut shorter meanwhile is not lengthened. Best effort: a
// file system may refuse even that (a btrfs qgroup at its limit does).
void GiveBackRoom(int fd, off_t oldLength);

// The free room, beyond the content itself, that a file of `length` bytes needs for the
// file system's bookkeeping where it cannot be reserved.
off_t BookkeepingMargin(off_t length);

}  // namespace platform
