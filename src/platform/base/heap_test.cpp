#include "platform/base/heap.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

// After large arrays have been freed, a block of a megabyte is still mapped
// on its own and not cut out of the heap of small blocks.
TEST(Heap, LargeBlocksStayApartAfterLargerOnesWereFreed) {
#if defined(__GLIBC__)
  qv::base::keepLargeBlocksApart();
  for (size_t size : {size_t(8) << 20, size_t(24) << 20}) {
    void* big = std::malloc(size);
    ASSERT_NE(big, nullptr);
    static_cast<volatile char*>(big)[0] = 1;
    std::free(big);
  }
  const size_t mappedBefore = mallinfo2().hblks;
  void* block = std::malloc(size_t(1) << 20);
  ASSERT_NE(block, nullptr);
  static_cast<volatile char*>(block)[0] = 1;
  EXPECT_EQ(mallinfo2().hblks, mappedBefore + 1);
  std::free(block);
#else
  GTEST_SKIP() << "glibc only";
#endif
}

namespace {
// The resident memory of the process in pages (Linux), 0 elsewhere.
long residentPages() {
  long size = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &size, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return resident;
}
} // namespace

// 64 MB of small blocks freed beneath one that stays: the memory stays
// resident until it is given back.
TEST(Heap, FreedSmallBlocksBeneathALiveOneAreGivenBack) {
#if defined(__GLIBC__)
  if (residentPages() == 0) GTEST_SKIP() << "no /proc";
  constexpr size_t kBlocks = 65536, kSize = 1000;
  std::vector<char*> blocks(kBlocks);
  for (char*& b : blocks) {
    b = static_cast<char*>(std::malloc(kSize));
    ASSERT_NE(b, nullptr);
    std::memset(b, 1, kSize);
  }
  char* top = static_cast<char*>(std::malloc(kSize));
  ASSERT_NE(top, nullptr);
  top[0] = 1;
  for (char* b : blocks) std::free(b);
  const long before = residentPages();
  qv::base::giveBackFreedMemory();
  const long after = residentPages();
  std::free(top);
  const long pageKb = sysconf(_SC_PAGESIZE) / 1024;
  EXPECT_GT((before - after) * pageKb, 32 * 1024) << before << " -> " << after;
#else
  GTEST_SKIP() << "glibc only";
#endif
}

// The bytes of large pages in the mapping that holds address (AnonHugePages
// of /proc/self/smaps), -1 when it cannot be told.
static long long largePagesOf(const void* address) {
  FILE* f = std::fopen("/proc/self/smaps", "r");
  if (!f) return -1;
  const auto at = reinterpret_cast<uintptr_t>(address);
  char line[512];
  bool inside = false;
  long long bytes = -1;
  while (std::fgets(line, sizeof line, f)) {
    unsigned long long from = 0, to = 0;
    char dash = 0;
    if (std::sscanf(line, "%llx%c%llx", &from, &dash, &to) == 3 && dash == '-') {
      if (inside) break;
      inside = at >= from && at < to;
      continue;
    }
    long long kb = 0;
    if (inside && std::sscanf(line, "AnonHugePages: %lld kB", &kb) == 1) bytes = kb * 1024;
  }
  std::fclose(f);
  return bytes;
}

// A large buffer is filled with about one page fault per 2 MB where the
// system offers large pages, not one per 4 KB.
TEST(Heap, LargeBufferIsFilledWithFewPageFaults) {
  constexpr size_t kBytes = size_t(64) << 20;
  qv::base::LargeBuffer buffer = qv::base::largeBuffer(kBytes);
  ASSERT_TRUE(buffer);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(buffer.get()) % (size_t(2) << 20), 0u);
  bool offered = false;
  if (FILE* f = std::fopen("/sys/kernel/mm/transparent_hugepage/enabled", "r")) {
    char text[128] = {};
    offered = std::fgets(text, sizeof text, f) && std::strstr(text, "[never]") == nullptr;
    std::fclose(f);
  }
  rusage before{}, after{};
  getrusage(RUSAGE_SELF, &before);
  std::memset(buffer.get(), 7, kBytes);
  getrusage(RUSAGE_SELF, &after);
  EXPECT_EQ(buffer[kBytes - 1], 7);
  if (!offered) GTEST_SKIP() << "no large pages on this system";
  // Large pages are the kernel's to grant (a fragmented memory has none to
  // give): the faults are counted only where it granted them.
  const long long granted = largePagesOf(buffer.get());
  if (granted < (long long)(kBytes) / 4 * 3) GTEST_SKIP() << "the system granted " << granted << " bytes of large pages";
  const long faults = after.ru_minflt - before.ru_minflt;
  EXPECT_LT(faults, long(kBytes / 4096 / 4)) << faults;
}
