#include "platform/base/heap.h"

#include <gtest/gtest.h>

#include <cstdlib>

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
