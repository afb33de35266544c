#pragma once
// Every file the programs write for the user (pictures, frames, settings, videos) is
// written into a hidden temporary file beside it, which takes the file's place only once
// it is complete. A write that fails part way (a full disk, a file-size limit) leaves the
// old file as it was and nothing else behind.
//
// The rules, the same for every such file:
// - A symbolic link stays a link: the file it points to is replaced, through a temporary
//   file in that file's folder (a dangling link's target is created). A link in a sticky
//   folder that others may write is followed only when it is the user's or the folder's
//   owner's, as for a direct open; another's fails with EACCES and nothing is written.
// - A file that is replaced keeps its mode; a new file gets the usual one (0666 less the
//   umask).
// - A file the user may not write, or one that is no plain file (a folder, a pipe, a
//   device), is not replaced: the write fails as a direct write would.
// - On any failure the temporary file is removed.
// - In a folder the user may not write (no temporary file can be made there), or a sticky
//   one that lets only the file's owner replace it, a file the user may write is written
//   in place, as a direct write would. The new content is staged in memory first; the old
//   file is overwritten only once it is complete, within the file-size limit (EFBIG) and
//   with room secured on the disk for the whole of it (ENOSPC, see DiskRoom.h), so any
//   failure before leaves it as it was, and a refusal gives back whatever room it took
//   beyond the old file's end. Two failures while it is overwritten can still cut it,
//   leaving it half new: an I/O error, and a quota reached part way (EDQUOT), which the
//   free room does not show (on btrfs with a qgroup limit, the room is there but the
//   copied-on-write blocks exceed the limit). What was taken beyond the old end is given
//   back then too, where the file system lets it (a btrfs qgroup at its limit does not).
//   What is written is the plain file that was checked: a link or another file put
//   under the name meanwhile fails the write (EACCES) with nothing written. A new file
//   is not created there, and with Existing::Keep nothing is written in place.

#include <QByteArray>
#include <QString>
#include <functional>
#include <sys/types.h>

struct stat;

namespace platform {

class SafeWrite {
 public:
  // Replace: an existing file is replaced. Keep: the name must still be free when the
  // file is complete (nothing that appeared meanwhile is replaced); links are not
  // followed then.
  enum class Existing { Replace, Keep };

  explicit SafeWrite(const QString& fileName, Existing existing = Existing::Replace);
  // Removes the temporary file unless Commit succeeded.
  ~SafeWrite();
  SafeWrite(const SafeWrite&) = delete;
  SafeWrite& operator=(const SafeWrite&) = delete;

  // Creates the temporary file (or opens the file itself to be written in place, see
  // above); false when neither can be done or the file may not be written.
  bool Open();
  // The temporary file, open for writing, and its name: the staged content in memory
  // (a /proc/self/fd name) when the file is written in place.
  int Descriptor() const { return fd_; }
  QString TemporaryName() const;
  // Appends to the temporary file; false on failure, and then the write is given up.
  bool Write(const QByteArray& data);
  // Closes the temporary file and puts it in the file's place. false on failure: the
  // temporary file is gone then and the old file untouched.
  bool Commit();
  // Gives up the write: the temporary file is removed.
  void Discard();
  // errno of the last failure, 0 if there was none.
  int Error() const { return error_; }

 private:
  bool Fail(int error);
  bool OpenInPlace(const struct stat& checked);
  bool CommitInPlace();

  QByteArray name_;    // as given
  QByteArray target_;  // the file that is replaced: a link's target for a link
  QByteArray temp_;    // the staged content's name when written in place
  bool inPlace_ = false;
  Existing existing_;
  int fd_ = -1;
  int targetFd_ = -1;  // the target, open to be written in place
  int error_ = 0;
};

// For tests: called with the file's name between its check and its opening when it is
// written in place; an empty function removes the hook.
void SetBeforeInPlaceOpenHook(std::function<void(const QString& fileName)> hook);
// For tests: asked before each write to a file written in place, with the offset it
// writes at; an errno it returns fails that write, as a failing disk would. An empty
// function removes the hook.
void SetInPlaceWriteHook(std::function<int(off_t at)> hook);

// Writes the whole content at once; false on any failure.
bool WriteFileSafely(const QString& fileName, const QByteArray& content);
// Through a writer that opens the temporary file by its name and says whether it wrote
// everything; false on any failure.
bool WriteFileSafely(const QString& fileName,
                     const std::function<bool(const QString& temporaryName)>& write);

}  // namespace platform
