#pragma once
// The main of a benchmark program that needs Qt's application object.
#include <QCoreApplication>
#include <benchmark/benchmark.h>

#include <functional>

namespace qv::bench {

// Makes the application object, runs setup (the program's settings the
// benchmarks rely on), then the benchmarks asked for on the command line.
inline int runWithApplication(int argc, char** argv, const std::function<void()>& setup = {}) {
  QCoreApplication app(argc, argv);
  if (setup) setup();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

} // namespace qv::bench
