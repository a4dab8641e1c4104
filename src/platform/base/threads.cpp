#include "platform/base/threads.h"

#include <atomic>

namespace qv::base {

namespace {
// -1: no limit; otherwise the starts still granted.
std::atomic<int> g_left{-1};
std::atomic<int> g_refused{0};
} // namespace

bool threadGranted() {
  int left = g_left.load();
  while (left >= 0) {
    if (left == 0) {
      ++g_refused;
      return false;
    }
    if (g_left.compare_exchange_weak(left, left - 1)) return true;
  }
  return true;
}

std::thread startThread(std::function<void()> work) {
  if (!threadGranted()) return std::thread();
  try {
    return std::thread(std::move(work));
  } catch (const std::system_error&) {
    return std::thread();
  }
}

ThreadsRefusedAfter::ThreadsRefusedAfter(int granted) {
  g_refused = 0;
  g_left = granted < 0 ? 0 : granted;
}

ThreadsRefusedAfter::~ThreadsRefusedAfter() { g_left = -1; }

int ThreadsRefusedAfter::refused() const { return g_refused.load(); }

} // namespace qv::base
