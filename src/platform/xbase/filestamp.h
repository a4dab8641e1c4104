#pragma once
// What tells one state of an open file from another: which file it is (device
// and inode), its size and the time of its last change. Any write, by anyone,
// changes it. The memo reader's tail cache and the tag files' verified-once
// cache both keep it.
#include <QtGlobal>
#include <sys/stat.h>

namespace qv::xbase::detail {

struct FileStamp {
  quint64 device = 0, inode = 0;
  qint64 size = 0, seconds = 0, nanoseconds = 0;
  bool operator==(const FileStamp&) const = default;
};

// The stamp of the open file fd; false (and *out untouched) when fstat fails.
inline bool stampOf(int fd, FileStamp* out) {
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0) return false;
  *out = FileStamp{quint64(st.st_dev), quint64(st.st_ino), qint64(st.st_size), qint64(st.st_mtim.tv_sec),
                   qint64(st.st_mtim.tv_nsec)};
  return true;
}

} // namespace qv::xbase::detail
