#pragma once
// What tells one state of an open file from another: which file it is (device
// and inode), its size and the time of its last change. Any write, by anyone,
// changes it. The memo reader's tail cache and the tag files' verified-once
// cache both keep it.
#include "platform/os/trust.h"

namespace qv::xbase::detail {

struct FileStamp {
  os::trust::Ident id;
  qint64 size = 0, seconds = 0, nanoseconds = 0;
  bool operator==(const FileStamp&) const = default;
};

// The stamp of the open file fd; false (and *out untouched) when it cannot
// be read.
inline bool stampOf(int fd, FileStamp* out) {
  os::trust::Facts f;
  if (fd < 0 || !os::trust::factsOf(fd, f)) return false;
  *out = FileStamp{f.id, f.size, f.mtimeSec, f.mtimeNsec};
  return true;
}

} // namespace qv::xbase::detail
