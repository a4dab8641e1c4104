#pragma once
// Small helpers shared by the benchmarks.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <vector>

namespace qv::bench {

// The median of rounds runs of f, in seconds.
template <class F>
double medianSeconds(int rounds, F&& f) {
  std::vector<double> s;
  for (int i = 0; i < rounds; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    s.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  std::sort(s.begin(), s.end());
  return s[s.size() / 2];
}

// The number of examinees of a benchmark: QV_BENCH_N (at least minimum), else 100,000.
inline int examineesFromEnv(int minimum = 1000) {
  const char* n = std::getenv("QV_BENCH_N");
  return n ? std::max(minimum, std::atoi(n)) : 100000;
}

} // namespace qv::bench
