#pragma once
// The operating-system services the programs use: GUIDs, the private temporary folder,
// the user's language, process priority, free disk space, file operations, dates,
// directory listings, starting programs and the web browser.

#include <QLocale>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <ctime>

namespace platform {

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper-case hexadecimal digits.
QString NewGuidText();
// The first 8 hexadecimal digits of a new GUID.
QString NewGuidHex8();

// The per-user private temporary folder with a trailing "/": $TMPDIR (or /tmp) +
// "/quirlomatix-<uid>/", created with mode 0700. Empty when it cannot be created or is
// refused (a symbolic link, not a directory, owned by someone else, or found with any
// other mode than 0700).
QString TempPath();
// The same check and creation below a given base folder; why receives the reason of a refusal.
QString PrivateTempFolder(const QString& base, QString* why = nullptr);
// Tests replace the temporary path; nullptr restores the real one.
using TempPathFn = QString (*)();
void SetTempPathOverride(TempPathFn fn);

// The Windows language id of the user's locale (de_DE 1031, en_US 1033, ...).
int UserDefaultLanguageId();
int LanguageIdOf(const QLocale& locale);
// Tests pretend a language id; 0 restores the system's.
void SetLanguageIdOverride(int id);

// Process priority: normal (nice 0) or idle (nice 19), for every thread of the program;
// threads and programs started later take it from their creator. false when the system
// refuses it for any thread (raising it back without the right); the others are set.
bool SetPriorityNormal();
bool SetPriorityIdle();

// Free bytes for the user on the file system that holds path; -1 when it cannot be told.
int64_t DiskFreeBytes(const QString& path);
using DiskFreeFn = int64_t (*)(const QString& path);
void SetDiskFreeOverride(DiskFreeFn fn);  // nullptr restores the real query

// Deletes a file, a symbolic link (never its target) or a directory with its content.
// Symbolic links inside are removed as links. Returns whether path is gone.
bool DeleteTree(const QString& path);

// The file's last write time in local time as a packed DOS date: year - 1980 in bits
// 15..9, month in 8..5, day in 4..0. -1 when the file cannot be read.
int PackedDosDate(const QString& path);
int PackedDosDateOf(std::time_t t);

// Case-insensitive wildcard match ("*" any run, "?" one character); a pattern ending in
// ".*" also matches the name without an extension.
bool WildcardMatch(const QString& name, const QString& pattern);
// Names in dir that match pattern, sorted ascending. Hidden entries (leading ".") and
// anything that is not a regular file (or, with directories, a directory) are left out;
// symbolic links count as neither.
QStringList ListDirectory(const QString& dir, const QString& pattern, bool withDirectories = false);

// Renames without ever replacing: fails when to exists, leaving both as they were.
bool RenameNoReplace(const QString& from, const QString& to);

bool FileExists(const QString& path);        // a regular file (links followed)
bool DirectoryExists(const QString& path);   // a directory (links followed)
bool ForceDirectories(const QString& path);  // creates the path with its parents

// Starts program detached, in workingDir, with argument as its one argument (no shell).
// Returns a value above 32 on success, else 2 program missing, 3 directory missing,
// 5 access denied, 11 not an executable, 31 any other failure.
int StartDetached(const QString& program, const QString& argument, const QString& workingDir);
constexpr int kStartOk = 33;

// Opens url in the user's browser; false when no browser could be started.
bool OpenBrowser(const QString& url);

}  // namespace platform
