#pragma once
// FoxPro CDX compound index file holding one tag: 512-byte pages.
//
// Offset 0: header of the tag directory (a compound index of its own, key
// length 10) whose one leaf at 1024 lists the tag name with the offset of
// the tag's header as record number; at 1536 the tag's header (1024 bytes,
// key expression pool at +512), then the tag's B+ tree: interior nodes hold
// (key, record BE, child BE) with the last key of each child; leaves hold
// compressed entries (record number, duplicate and trailing byte counts
// packed into a few bytes from the front, the remaining key bytes from the
// back of the page) and link to their left and right neighbours.
// 'N' and 'D' keys are 8-byte doubles made sortable bytewise (dates as the
// Julian day number).
#include "platform/xbase/tagfile_p.h"

#include <memory>
#include <vector>

namespace qv::xbase::detail {

// The file of a bulk build from sorted keys.
QByteArray cdxImage(const TagLayout& layout, const SortedKeys& sorted);
// check: the whole structure is checked (always, except for a file just built).
std::unique_ptr<TagFile> openCdx(const QString& path, QString* error, bool check = true);

} // namespace qv::xbase::detail
