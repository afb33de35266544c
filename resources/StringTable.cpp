#include "StringTable.h"

#include <algorithm>
#include <iterator>

namespace {

struct Entry {
    int id;
    const char* text;  // UTF-8
};

// Sorted by id; looked up by binary search.
const Entry kTable[] = {
#include "StringTableData.inc"
};

}  // namespace

QString LoadStr(int id)
{
    auto it = std::lower_bound(std::begin(kTable), std::end(kTable), id,
                               [](const Entry& e, int key) { return e.id < key; });
    if (it == std::end(kTable) || it->id != id) return QString();
    return QString::fromUtf8(it->text);
}
