#include "platform/xbase/filelock.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace qv::xbase {

bool lockRange(int fd, qint64 start, qint64 length, LockKind kind, bool wait) {
  struct flock fl {};
  fl.l_type = kind == LockKind::Write ? F_WRLCK : F_RDLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = start;
  fl.l_len = length;
  fl.l_pid = 0;  // required by OFD locks
  for (;;) {
    if (::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl) == 0) return true;
    if (errno == EINTR) continue;
    return false;
  }
}

void unlockRange(int fd, qint64 start, qint64 length) {
  struct flock fl {};
  fl.l_type = F_UNLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = start;
  fl.l_len = length;
  fl.l_pid = 0;
  while (::fcntl(fd, F_OFD_SETLK, &fl) != 0 && errno == EINTR) {
  }
}

LockLayout clipperLocks() {
  LockLayout l;
  l.base = 1000000000LL;
  l.direction = 1;
  l.fileStart = l.base;
  l.fileLength = 1000000000LL;
  return l;
}

LockLayout foxproLocks() {
  LockLayout l;
  l.base = 0x7FFFFFFELL;
  l.direction = -1;
  l.fileStart = l.base - 0x07FFFFFELL;
  l.fileLength = 0x07FFFFFFLL;
  return l;
}

} // namespace qv::xbase
