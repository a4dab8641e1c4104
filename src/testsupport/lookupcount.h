#pragma once
// Counts the program's looks at names: every openat(2) and statx(2) the code
// of the test program calls, wherever it calls them from. Included by exactly
// one source file of a test program: it puts its own openat and statx in
// front of the C library's (the calls then go straight to the kernel), so
// that a test can tell whether a run looks up a name per record it writes.
// Calls the C library makes inside itself are not counted.
#include <atomic>
#include <cstdarg>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace qv::test {
inline std::atomic<long> gOpenAtCalls{0}, gStatxCalls{0};

// The opens and looks counted since it was made.
struct LookupCount {
  long opens0 = gOpenAtCalls.load(), looks0 = gStatxCalls.load();
  long opens() const { return gOpenAtCalls.load() - opens0; }
  long looks() const { return gStatxCalls.load() - looks0; }
};
} // namespace qv::test

extern "C" int openat(int dir, const char* path, int flags, ...) {
  mode_t mode = 0;
  if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
    va_list ap;
    va_start(ap, flags);
    mode = va_arg(ap, mode_t);
    va_end(ap);
  }
  ++qv::test::gOpenAtCalls;
  return int(::syscall(SYS_openat, dir, path, flags, mode));
}

extern "C" int statx(int dir, const char* path, int flags, unsigned int mask, struct statx* out) {
  ++qv::test::gStatxCalls;
  return int(::syscall(SYS_statx, dir, path, flags, mask, out));
}
