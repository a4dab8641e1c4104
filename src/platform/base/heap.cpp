#include "platform/base/heap.h"

#include <cstdlib>  // names the C library (__GLIBC__)

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace qv::base {

void keepLargeBlocksApart() {
#if defined(__GLIBC__)
  // Setting the limit also stops glibc from moving it.
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif
}

void giveBackFreedMemory() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

void FreeLarge::operator()(char* p) const { std::free(p); }

LargeBuffer largeBuffer(size_t bytes) {
  constexpr size_t kHuge = size_t(2) << 20;
  if (bytes < kHuge) return LargeBuffer(static_cast<char*>(std::malloc(bytes == 0 ? 1 : bytes)));
  const size_t size = (bytes + kHuge - 1) / kHuge * kHuge;
  LargeBuffer buffer(static_cast<char*>(std::aligned_alloc(kHuge, size)));
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  // Advice only: without large pages the buffer works the same.
  if (buffer) madvise(buffer.get(), size, MADV_HUGEPAGE);
#endif
  return buffer;
}

} // namespace qv::base
