/*
 * Reads /proc/self/statm with plain open, read and close calls and turns its first field, the
 * address space in pages, into bytes; any failed open or empty read gives 0.
 */
#include "platform/os/selfinfo.h"

#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace qv::os {

qint64 addressSpaceNow() {
  const int fd = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char text[128] = {};
  const ssize_t n = ::read(fd, text, sizeof text - 1);
  ::close(fd);
  if (n <= 0) return 0;
  // strtoll stops at the first space, so only the first field counts: for example, 2500 pages
  // times a 4096-byte page gives 10240000.
  return std::strtoll(text, nullptr, 10) * ::sysconf(_SC_PAGESIZE);
}

} // namespace qv::os
