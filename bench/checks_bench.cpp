// The plausibility check over all examinees (both parts, duplicate AV
// numbers) on generated data of 10,000 and 100,000 examinees, once over all
// records and once over one period. Each case reports ratios to references
// measured in the same run:
//   Plausibility/N/all|period  vs_scans  run time / one full scan of DEVUDAZI   (target: 100k within 100 scans)
//                              vs_10k    time(100k) / time(10k) of the same scope (target <= 15)
//                              table_loads  weighting tables read in the run (each at most once)
#include "gradeddata.h"

#include "checks/plausibility.h"
#include "platform/desktop/interaction.h"
#include "platform/xbase/table.h"
#include "settings/globals.h"
#include "tables/tabledriver.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <memory>

namespace {

using qv::xbase::Driver;
using qv::xbase::Table;
using Clock = std::chrono::steady_clock;

using Data = qv::bench::GradedData;

Data& data(int n) {
  Data& d = qv::bench::gradedData(n, "NAME");
  if (d.ok) QDir().mkpath(d.path + "tmp");
  return d;
}

double& tenThousand(bool all) {
  static double seconds[2] = {0, 0};
  return seconds[all ? 1 : 0];
}

void Plausibility(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const bool all = state.range(1) != 0;
  Data& d = data(n);
  if (!d.ok) return state.SkipWithError("no data");
  qv::G().GCDATENPFAD = d.path;
  qv::G().GCTEMPPFAD = d.path + "tmp/";
  qv::checks::PlausOptions o;
  o.allRecords = all;
  o.period = "2020SO";
  o.duplicateAvNumbers = true;
  double total = 0;
  int loads = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    const auto r = qv::checks::runPlausibility(o, {}, d.path + "tmp/Prot_Plaus_bench.TXT");
    const double s = std::chrono::duration<double>(Clock::now() - t0).count();
    if (!r.protocolWritten) return state.SkipWithError("no protocol");
    loads = r.weightTableLoads;
    total += s;
    state.SetIterationTime(s);
  }
  const double mean = total / static_cast<double>(state.iterations());
  if (n == 10000) tenThousand(all) = mean;
  state.counters["vs_scans"] = mean / d.scanSeconds;
  state.counters["table_loads"] = loads;
  if (n == 100000 && tenThousand(all) > 0) state.counters["vs_10k"] = mean / tenThousand(all);
}

BENCHMARK(Plausibility)
    ->ArgNames({"n", "all"})
    ->Args({10000, 1})
    ->Args({10000, 0})
    ->Args({100000, 1})
    ->Args({100000, 0})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

} // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  qv::desktop::setInteraction(std::make_unique<qv::desktop::ScriptedInteraction>());
  qv::SETDEFAULTDRIVER("DBFCDX");
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
