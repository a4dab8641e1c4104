#include "platform/base/threads.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <vector>

namespace qv::base {

namespace {
// -1: no limit; otherwise the starts still granted.
std::atomic<int> g_left{-1};
std::atomic<int> g_refused{0};
} // namespace

int freeCoresOf(int cores, const char* loadavg) {
  cores = std::max(1, cores);
  // "0.53 0.61 0.64 3/789 12345": the fourth field counts the tasks that run
  // or wait for a core now, the reading one included. Read by hand, byte by
  // byte: the C library's number parse follows the process's locale, and a
  // German one stops "%lf" at the decimal point.
  if (!loadavg) return cores;
  const char* p = loadavg;
  const char* end = p + std::strlen(p);
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  for (int field = 0; field < 3; ++field) {
    while (p < end && blank(*p)) ++p;
    const char* start = p;
    while (p < end && !blank(*p)) ++p;
    if (p == start) return cores;
  }
  while (p < end && blank(*p)) ++p;
  int running = 0, total = 0;
  const std::from_chars_result r = std::from_chars(p, end, running);
  if (r.ec != std::errc() || r.ptr == end || *r.ptr != '/') return cores;
  if (std::from_chars(r.ptr + 1, end, total).ec != std::errc() || running < 1) return cores;
  return std::clamp(cores - (running - 1), 1, cores);
}

int freeCores() {
  const int cores = int(std::thread::hardware_concurrency());
  char text[128] = {};
  FILE* f = std::fopen("/proc/loadavg", "r");
  if (!f) return freeCoresOf(cores, nullptr);
  text[std::fread(text, 1, sizeof text - 1, f)] = 0;
  std::fclose(f);
  return freeCoresOf(cores, text);
}

int workersBesideRun(long long n) {
  if (n < 256) return 0;
  const int cores = int(std::thread::hardware_concurrency());
  return std::clamp(freeCores() - 1, std::clamp(cores - 1, 0, 2), 7);
}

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

void forEachItem(std::size_t n, const std::function<void(std::size_t)>& work) {
  std::atomic<std::size_t> next{0};
  const auto take = [&] {
    for (std::size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < n;) work(i);
  };
  std::vector<std::thread> workers;
  for (int w = workersBesideRun((long long)n); w > 0; --w)
    if (std::thread t = startThread(take); t.joinable()) workers.push_back(std::move(t));
  take();
  for (std::thread& t : workers) t.join();
}

ThreadsRefusedAfter::ThreadsRefusedAfter(int granted) {
  g_refused = 0;
  g_left = granted < 0 ? 0 : granted;
}

ThreadsRefusedAfter::~ThreadsRefusedAfter() { g_left = -1; }

int ThreadsRefusedAfter::refused() const { return g_refused.load(); }

} // namespace qv::base
