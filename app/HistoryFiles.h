#pragma once
// Pieces of the settings file and the undo/redo history that need no window: the token
// reader of the settings file, the entry names of the history and the choice of stale
// temporary entries.

#include <QIODevice>
#include <QString>
#include <QStringList>
#include <string>
#include <vector>

namespace history {

// "NNN" of a counter value: the last three characters of "00" followed by the counter.
QString EntryNumber(qint32 counter);
// "back_NNN" or "forward_NNN".
QString EntryName(bool forward, qint32 counter);

struct TempEntry {
  QString name;
  int packedDate = -1;  // packed DOS date; -1 when unknown
};

// Names of the temporary folder's entries that an earlier run left behind: the name
// starts with "fra" in any case, differs from ownName and its packed date lies more
// than 7 below the own entry's. Nothing when ownName is missing from the listing.
QStringList StaleTempEntries(const std::vector<TempEntry>& listing, const QString& ownName);

}  // namespace history

// Reads the white-space separated tokens of a settings file. The writer's longest value
// is an extended real in scientific form of 26 characters; a longer token cannot come
// from it and is refused instead of being cut or overflowing anything.
class SettingsTokenReader {
 public:
  static constexpr int kMaxToken = 26;
  enum Result { Token, End, TooLong };

  explicit SettingsTokenReader(QIODevice& in) : in_(in) {}
  Result Next(std::string& token);

 private:
  QIODevice& in_;
};
