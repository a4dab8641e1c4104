#pragma once
// Clipper NTX tag file: 1024-byte pages, page 0 the header; a B-tree whose
// interior entries are entries of the tag themselves.
//
// Header: signature (6), change counter, root page, first free page, entry
// size (key + 8), key size, key decimals, entries per page, half of them,
// key expression (NUL-terminated), unique flag, tag name at 538.
// Page: entry count, then one offset per slot (entries per page + 1) and the
// slots: child page, record number, key. The slot behind the last entry
// holds the rightmost child of an interior page; leaves have child 0.
#include "platform/xbase/tagfile_p.h"

#include <memory>
#include <vector>

namespace qv::xbase::detail {

// The file of a bulk build from sorted keys.
QByteArray ntxImage(const TagLayout& layout, const SortedKeys& sorted);
// check: the whole structure is checked (always, except for a file just built).
std::unique_ptr<TagFile> openNtx(const QString& path, QString* error, bool check = true);

// Entries per page for a key size (even, at least 2).
int ntxMaxItems(int keyLength);

} // namespace qv::xbase::detail
