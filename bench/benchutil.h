#pragma once
// Small helpers shared by the benchmarks.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace qv::bench {

// The seconds of one run of f.
template <class F>
double seconds(F&& f) {
  const auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The median of rounds runs of f, in seconds.
template <class F>
double medianSeconds(int rounds, F&& f) {
  std::vector<double> s;
  for (int i = 0; i < rounds; ++i) s.push_back(seconds(f));
  std::sort(s.begin(), s.end());
  return s[s.size() / 2];
}

inline double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// A case and its reference timed side by side in every iteration, so that
// load on the machine weighs on both sides of a ratio: the ratio is the
// median of the iterations' ratios.
class Paired {
public:
  void add(double caseSeconds, double referenceSeconds) {
    case_.push_back(caseSeconds);
    reference_.push_back(referenceSeconds);
    ratio_.push_back(referenceSeconds > 0 ? caseSeconds / referenceSeconds : 0);
  }
  double ratio() const { return median(ratio_); }
  double lowestRatio() const { return ratio_.empty() ? 0 : *std::min_element(ratio_.begin(), ratio_.end()); }
  double highestRatio() const { return ratio_.empty() ? 0 : *std::max_element(ratio_.begin(), ratio_.end()); }
  double caseSeconds() const { return median(case_); }
  double referenceSeconds() const { return median(reference_); }

private:
  std::vector<double> case_, reference_, ratio_;
};

// Reports a ratio as the counter name (the median) with its spread over the
// iterations (name_lo, name_hi).
template <class State>
void setRatio(State& state, const std::string& name, const Paired& p) {
  state.counters[name] = p.ratio();
  state.counters[name + "_lo"] = p.lowestRatio();
  state.counters[name + "_hi"] = p.highestRatio();
}

// The number of examinees of a benchmark: QV_BENCH_N (at least minimum), else 100,000.
inline int examineesFromEnv(int minimum = 1000) {
  const char* n = std::getenv("QV_BENCH_N");
  return n ? std::max(minimum, std::atoi(n)) : 100000;
}

// The sizes of the cases that compare n examinees with a tenth of them:
// 10,000 and 100,000, or QV_BENCH_N / 10 and QV_BENCH_N (QV_BENCH_N=1000000
// gives the million, which CI does not run).
inline std::vector<int> tenthAndFull(int minimum = 1000) {
  const int n = examineesFromEnv(minimum * 10);
  return {n / 10, n};
}

// The peak resident memory of the process in MB: since the last
// resetPeakMemory() (Linux keeps the mark in /proc/self/status, VmHWM), else
// since the start.
inline void resetPeakMemory() {
  if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
    std::fputs("5", f);
    std::fclose(f);
  }
}
// A size line of /proc/self/status ("VmRSS:", "VmHWM:"), in kB; 0 without it.
inline double statusKilobytes(const char* key) {
  double kb = 0;
  if (FILE* f = std::fopen("/proc/self/status", "r")) {
    char line[256];
    const size_t n = std::strlen(key);
    while (std::fgets(line, sizeof line, f))
      if (std::strncmp(line, key, n) == 0) kb = std::atof(line + n);
    std::fclose(f);
  }
  return kb;
}
// The resident memory of the process now, in MB (Linux VmRSS; 0 elsewhere).
inline double residentMegabytes() { return statusKilobytes("VmRSS:") / 1024.0; }
inline double peakMegabytes() {
  double kb = statusKilobytes("VmHWM:");
  if (kb == 0) {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    kb = double(u.ru_maxrss);
  }
  return kb / 1024.0;
}

} // namespace qv::bench
