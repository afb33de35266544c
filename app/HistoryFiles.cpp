/*
 * Builds the three-digit entry names of the undo/redo history, picks temporary-folder entries left
 * from earlier runs by comparing packed dates, and splits a settings stream into tokens of at most
 * kMaxToken characters. The functions share no state, and the token reader keeps only a reference
 * to its device.
 */
#include "HistoryFiles.h"

namespace history {

QString EntryNumber(qint32 counter) {
  // Counter 7 gives "007", 42 gives "042" and 1234 gives "234": right(3) keeps the last three
  // characters, so counters above 999 give names that lower counters also produce.
  const QString text = QStringLiteral("00") + QString::number(counter);
  return text.right(3);
}

QString EntryName(bool forward, qint32 counter) {
  return (forward ? QStringLiteral("forward_") : QStringLiteral("back_")) + EntryNumber(counter);
}

QStringList StaleTempEntries(const std::vector<TempEntry>& listing, const QString& ownName) {
  int ownDate = -1;
  bool found = false;
  for (const TempEntry& e : listing)
    if (e.name == ownName) {
      ownDate = e.packedDate;
      found = true;
    }
  QStringList stale;
  if (!found || ownDate < 0) return stale;
  for (const TempEntry& e : listing) {
    if (e.name == ownName || e.packedDate < 0) continue;
    if (!e.name.left(3).startsWith(QStringLiteral("fra"), Qt::CaseInsensitive)) continue;
    if (ownDate - e.packedDate > 7) stale << e.name;
  }
  return stale;
}

}  // namespace history

SettingsTokenReader::Result SettingsTokenReader::Next(std::string& token) {
  token.clear();
  char c;
  // Every control character and the blank separate tokens.
  for (;;) {
    if (!in_.getChar(&c)) return End;
    if (static_cast<unsigned char>(c) > ' ') break;
  }
  bool tooLong = false;
  for (;;) {
    // Characters past kMaxToken are still read but dropped, so the next call starts after the
    // whole token and not in its middle.
    if (token.size() < size_t(kMaxToken))
      token += c;
    else
      tooLong = true;
    if (!in_.getChar(&c) || static_cast<unsigned char>(c) <= ' ') break;
  }
  return tooLong ? TooLong : Token;
}
