// The plausibility check over all examinees (both parts, duplicate AV
// numbers) on generated data of 100,000 examinees and a tenth of them
// (QV_BENCH_N changes the larger size: 1000000 for the million, not run in
// CI), once over all records and once over one period. Each iteration times
// the run and its references side by side; each ratio is the median of the
// iterations' ratios:
//   Plausibility/N/all|period  vs_scans  run time / one full scan of DEVUDAZI   (target: 100k within 100 scans)
//                              vs_tenth  time(N) / time(N/10) of the same scope  (target <= 12)
//                              peak_mb   peak resident memory of a run at N, MB (target <= 300 at 1,000,000)
//                              table_loads  weighting tables read in the run (each at most once)
//   Plausibility/N/all/chains:1   the same over all records with the repeat-chain check
//                              ("Wiederholer-Verknüpfung"); its repairs stay in the data, so
//                              the later iterations find the chains in order
#include "gradeddata.h"

#include "platform/base/heap.h"

#include "checks/plausibility.h"
#include "platform/desktop/interaction.h"
#include "platform/xbase/table.h"
#include "settings/globals.h"
#include "tables/tabledriver.h"

#include <QApplication>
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

qv::checks::PlausResult runOnce(Data& d, bool all, bool chains) {
  qv::G().GCDATENPFAD = d.path;
  qv::G().GCTEMPPFAD = d.path + "tmp/";
  qv::checks::PlausOptions o;
  o.allRecords = all;
  o.period = "2020SO";
  o.duplicateAvNumbers = true;
  o.repeatLinks = chains;
  return qv::checks::runPlausibility(o, {}, d.path + "tmp/Prot_Plaus_bench.TXT");
}

void Plausibility(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const bool all = state.range(1) != 0;
  const bool chains = state.range(2) != 0;
  Data& d = data(n);
  Data& tenth = data(n / 10);
  if (!d.ok || !tenth.ok) return state.SkipWithError("no data");
  qv::bench::Paired scans, tenths;
  double peak = 0;
  int loads = 0;
  for (auto _ : state) {
    const double scan = qv::bench::seconds([&] { qv::bench::fullScan(d.path + "DEVUDAZI.DBF", "NAME"); });
    bool written = false;
    const double small = qv::bench::seconds([&] { written = runOnce(tenth, all, chains).protocolWritten; });
    qv::bench::resetPeakMemory();
    qv::checks::PlausResult r;
    const double s = qv::bench::seconds([&] { r = runOnce(d, all, chains); });
    peak = std::max(peak, qv::bench::peakMegabytes());
    if (!r.protocolWritten || !written) return state.SkipWithError("no protocol");
    loads = r.weightTableLoads;
    scans.add(s, scan);
    tenths.add(s, small);
    state.SetIterationTime(s);
  }
  qv::bench::setRatio(state, "vs_scans", scans);
  qv::bench::setRatio(state, "vs_tenth", tenths);
  state.counters["peak_mb"] = peak;
  state.counters["table_loads"] = loads;
}

void sizes(benchmark::internal::Benchmark* b) {
  const int n = qv::bench::tenthAndFull()[1];
  for (int all : {1, 0}) b->Args({n, all, 0});
  b->Args({n, 1, 1});
}

BENCHMARK(Plausibility)
    ->ArgNames({"n", "all", "chains"})
    ->Apply(sizes)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

} // namespace

int main(int argc, char** argv) {
  // The chain check shows its progress in a window.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  // As the programs' start does (desktop::Application).
  qv::base::keepLargeBlocksApart();
  qv::desktop::setInteraction(std::make_unique<qv::desktop::ScriptedInteraction>());
  qv::SETDEFAULTDRIVER("DBFCDX");
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
