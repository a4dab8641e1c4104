#include "platform/base/threads.h"

#include <gtest/gtest.h>

namespace {

// The cores a run may keep busy: the tasks running besides the reader are
// taken off, never below one core, and an unreadable count leaves all of them.
TEST(FreeCores, TheCoresLessTheTasksRunningBesides) {
  struct Case {
    int cores;
    const char* loadavg;
    int free;
  } cases[] = {
      {8, "0.53 0.61 0.64 1/789 12345\n", 8},   // the reader alone
      {8, "4.10 3.02 2.50 5/812 12399\n", 4},   // four busy tasks
      {8, "9.00 9.00 9.00 14/900 1\n", 1},      // more than cores
      {4, "0.00 0.00 0.00 0/10 1\n", 4},        // a count of none
      {8, "", 8},
      {8, "garbage", 8},
      {8, nullptr, 8},
      {0, "1.0 1.0 1.0 3/10 1", 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(qv::base::freeCoresOf(c.cores, c.loadavg), c.free) << (c.loadavg ? c.loadavg : "(none)");
  EXPECT_GE(qv::base::freeCores(), 1);
}

} // namespace
