/*
 * Serves the program's texts from one compile-time table of German/English pairs. A static check
 * keeps the ids strictly ascending within the German range, so Find can binary-search by German
 * id. LoadStr turns an English id back into its German one by subtracting the offset.
 */
#include "StringTable.h"

#include <algorithm>
#include <iterator>

namespace {

// One German id with both its texts (UTF-8); keeping the twins on one line means neither
// language can lack a text the other has.
struct Entry {
  int id;
  const char* de;
  const char* en;
};

constexpr int kEnglishOffset = 5000;
constexpr int kFirstGerman = 1010;
constexpr int kLastGerman = 5080;

constexpr Entry kTable[] = {
#include "StringTableData.inc"
};

constexpr bool SortedAndInRange() {
  int previous = kFirstGerman - 1;
  for (const Entry& e : kTable) {
    // Starting below 1010 and rejecting equal ids makes the build fail on duplicate ids as well as
    // on disorder.
    if (e.id <= previous || e.id > kLastGerman) return false;
    previous = e.id;
  }
  return true;
}
static_assert(SortedAndInRange(), "text table must be sorted by id, unique, within 1010 ... 5080");

const Entry* Find(int germanId) {
  auto it = std::lower_bound(std::begin(kTable), std::end(kTable), germanId,
                             [](const Entry& e, int key) { return e.id < key; });
  if (it == std::end(kTable) || it->id != germanId) return nullptr;
  return it;
}

}  // namespace

QString LoadStr(int id) {
  if (id >= kFirstGerman && id <= kLastGerman) {
    if (const Entry* e = Find(id)) return QString::fromUtf8(e->de);
  } else if (id >= kFirstGerman + kEnglishOffset && id <= kLastGerman + kEnglishOffset) {
    if (const Entry* e = Find(id - kEnglishOffset)) return QString::fromUtf8(e->en);
  }
  return QString();
}

std::vector<int> StringTableIds() {
  std::vector<int> ids;
  ids.reserve(2 * std::size(kTable));
  for (const Entry& e : kTable) ids.push_back(e.id);
  // Every English id (at least 6010) exceeds every German one (at most 5080), so the two loops
  // together give an ascending list.
  for (const Entry& e : kTable) ids.push_back(e.id + kEnglishOffset);
  return ids;
}
