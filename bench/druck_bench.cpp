// The print program on a generated data path with grading data (100,000
// examinees, QV_BENCH_N changes that). Each case reports its ratio to a
// reference timed beside it in every iteration (the median of the iterations'
// ratios, with the lowest and highest as _lo and _hi), so that load on the
// machine weighs on both sides:
//   Holedaten   vs_scan     listing one period in the main dialog / one full scan of DEVUDAZI  (target <= 0.5)
//   CsvTable    vs_compute  "Tabelle CSV" of one period and trade / computing the same result
//                           tables without writing                                               (target <= 2)
//               loads       weighting tables read by the reference run (each once per run)
#include "benchutil.h"
#include "gradeddata.h"

#include "grading/weights.h"
#include "platform/base/clock.h"
#include "platform/desktop/interaction.h"
#include "platform/os/process.h"
#include "platform/xbase/table.h"
#include "printprogram/druckprogramm_wnd.h"
#include "printprogram/holensdaten.h"
#include "settings/globals.h"
#include "tables/opendb.h"
#include "tables/tabledriver.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using qv::xbase::Driver;
using qv::xbase::Table;

using Data = qv::bench::GradedData;

Data& data() {
  const int n = qEnvironmentVariableIsSet("QV_BENCH_N") ? qEnvironmentVariableIntValue("QV_BENCH_N") : 100000;
  static bool prepared = false;
  Data& d = qv::bench::gradedData(n, "JAHR");  // its scans leave the table in the page cache
  if (d.ok && !prepared) {
    prepared = true;
    QDir(d.dir.path()).mkpath("tmp");
    // As in use, the dialog meets a data path that has not just been written:
    // the tags' whole-file check on opening is then remembered after the first
    // listing (a file changed within the last two seconds is checked every time).
    QThread::sleep(3);
  }
  qv::G().GCDATENPFAD = d.path;
  qv::G().GCTEMPPFAD = d.path + "tmp/";
  return d;
}

using qv::bench::Paired;
using qv::bench::seconds;

// The ratio with its spread, and the reference's median in milliseconds.
void report(benchmark::State& state, const Paired& paired, const std::string& name, const char* referenceName) {
  qv::bench::setRatio(state, name, paired);
  state.counters[referenceName] = paired.referenceSeconds() * 1000;
}

void Holedaten(benchmark::State& state) {
  Data& d = data();
  if (!d.ok) return state.SkipWithError("no data");
  qv::druck::DRUCK_WND w(nullptr);
  w.SETUP();
  Paired paired;
  for (auto _ : state) {
    const double s = seconds([&] { w.HOLEDATEN(); });
    state.SetIterationTime(s);
    paired.add(s, seconds([&] { qv::bench::fullScan(d.path + "DEVUDAZI.DBF", "JAHR"); }));
  }
  state.counters["listed"] = static_cast<double>(w._ALIST.size());
  report(state, paired, "vs_scan", "scan_ms");
}

void CsvTable(benchmark::State& state) {
  Data& d = data();
  if (!d.ok) return state.SkipWithError("no data");
  qv::druck::DRUCK_WND w(nullptr);
  w.SETUP();
  const auto rows = w._ALIST;
  Paired paired;
  int loads = 0;
  for (auto _ : state) {
    qv::desktop::scripted()->clear();
    const double s = seconds([&] { w.FORMULARDRUCK(); });
    state.SetIterationTime(s);
    for (const QFileInfo& f : QDir(d.path + "tmp").entryInfoList(QDir::Files)) QFile::remove(f.filePath());
    // The same result tables computed without writing, weighting tables read once.
    paired.add(s, seconds([&] {
      qv::OPENDB(QStringLiteral("DEVUDAZI"));
      Table& t = *qv::G().GODEVUDAZI;
      auto source = std::make_shared<qv::grading::CachedWeightSource>();
      qv::grading::GradingContext ctx = qv::grading::GradingContext::fromGlobals();
      ctx.weights = source;
      const auto groups = qv::druck::gruppenQuelle(ctx, w.period(), false);
      qint64 size = 0;
      for (const auto& r : rows) {
        t.goTo(r.recNo);
        const auto out = qv::druck::HOLENSDATEN(qv::druck::nsDatenAusSatz(t, false), false, QStringLiteral("1"), false, groups);
        size += out.R(11, 12).size();
      }
      benchmark::DoNotOptimize(size);
      loads = source->loads();
      t.close();
    }));
  }
  state.counters["examinees"] = static_cast<double>(rows.size());
  state.counters["loads"] = loads;
  report(state, paired, "vs_compute", "compute_ms");
}

BENCHMARK(Holedaten)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(CsvTable)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  qv::desktop::setInteraction(std::make_unique<qv::desktop::ScriptedInteraction>());
  qv::os::setOpenHook([](const QString&) { return true; });
  qv::SETDEFAULTDRIVER("DBFCDX");
  qv::G().GCBERUF = QStringLiteral("1");
  qv::G().GLWARNGRDAT = false;
  qv::G().GCZEITQV1 = QStringLiteral("2005SO");
  qv::base::setFixedNow(QDateTime(QDate(2020, 8, 1), QTime(10, 0)));
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
