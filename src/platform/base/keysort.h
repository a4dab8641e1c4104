#pragma once
// Sorting fixed-width byte keys in linear time: the order of the tag files'
// bulk builds and of the list columns.
#include <QtGlobal>

#include <cstddef>
#include <vector>

namespace qv::base {

// The order of count keys of keyLen bytes each, laid out one after the
// other, by their bytes (unsigned), ties by record (recnos[i] of key i; null:
// the record of key i is i + 1, so that ties keep their places). Repeated
// entries (same key and record, or with unique the same key) are left out
// after their first. A radix sort on eight key bytes at a time, deeper only
// where keys share them.
std::vector<quint32> sortKeys(const char* keys, int keyLen, size_t count, const quint32* recnos, bool unique);

} // namespace qv::base
