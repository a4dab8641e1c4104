// The requirement-count check over all examinees (PRUEFANFORDERUNGEN) on
// generated data of 100,000 examinees and a tenth of them with consistent
// counts (QV_BENCH_N changes the larger size: 1000000 for the million, not
// run in CI). Each iteration times the check and its references side by
// side; each ratio is the median of the iterations' ratios:
//   Requirements/N   vs_scans     check / (one full scan of DEVUDAZI + reading every weighting table once)
//                                 (target <= 3)
//                    vs_tenth     time(N) / time(N/10)                          (target <= 12)
//                    peak_mb      peak resident memory of a check at N, MB
//   FirstFill/10000  vs_scans     the same for records whose counts are all blank (every fill under its lock)
//   PerPage/10000    vs_cached    every page opening its weighting table anew (one opening per call)
//                                 / the check with each table read once per run
#include "benchmain.h"
#include "benchutil.h"
#include "datagen.h"
#include "gradingdata.h"

#include "grading/requirements.h"
#include "grading/weights.h"
#include "platform/desktop/interaction.h"
#include "platform/xbase/table.h"
#include "settings/globals.h"
#include "tables/tabledriver.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <vector>

namespace {

using qv::xbase::Driver;
using qv::xbase::Table;
using Clock = std::chrono::steady_clock;
using namespace qv::grading;

using qv::bench::medianSeconds;

struct Data {
  QTemporaryDir dir;
  QString path;
  bool ok = false;
};

// Walks every record and reads one field, as the table layer's scan benchmark does.
void fullScan(const QString& dbf) {
  auto t = Table::open(dbf, {Driver::Cdx, false, true});
  qint64 bytes = 0;
  const int field = t->fieldIndex("ANFORD");
  for (t->goTop(); !t->eof(); t->skip()) bytes += t->rawField(field).size();
  benchmark::DoNotOptimize(bytes);
}

// Reading every weighting table of the data once.
void readTables() {
  for (const QString& period : qv::bench::gradingPeriods())
    for (int trade = 1; trade <= 7; ++trade)
      for (const QString& kind : {QStringLiteral("G1"), QStringLiteral("G2"), QStringLiteral("G2A")})
        if (kind != u"G2A" || trade <= 5)
          benchmark::DoNotOptimize(
              loadWeightTable(period, period + u'\\' + kind.left(2) + period + QString::number(trade) + kind.mid(2), false));
}

// The reference of a check: one full scan and every weighting table read once.
double referenceSeconds(const Data& d) {
  qv::G().GCDATENPFAD = d.path;
  return qv::bench::seconds([&] {
    fullScan(d.path + "DEVUDAZI.DBF");
    readTables();
  });
}

Data& data(int n, bool blank) {
  static std::map<std::pair<int, bool>, std::unique_ptr<Data>> all;
  auto& d = all[{n, blank}];
  if (!d) {
    d = std::make_unique<Data>();
    d->path = d->dir.path() + u'/';
    QString error;
    const qv::bench::DataPath target{d->dir.path(), Driver::Cdx, n};
    qv::bench::GradingOptions options;
    options.blankAnford = blank;
    // QV_BENCH_GRADING_DATA names a folder made earlier by "qv_datagen <folder> 100000 DBFCDX --grading"
    // for the consistent 100,000 (for profiling); otherwise the data are made here.
    const QByteArray made = qgetenv("QV_BENCH_GRADING_DATA");
    if (!made.isEmpty() && n == 100000 && !blank) {
      d->path = QString::fromLocal8Bit(made) + u'/';
      d->ok = QFile::exists(d->path + "DEVUDAZI.DBF");
      error = QStringLiteral("Keine Daten in %1").arg(d->path);
    } else {
      d->ok = qv::bench::generateDataPath(target, &error, false) && qv::bench::generateGradingData(target, options, &error);
    }
    if (!d->ok) {
      fprintf(stderr, "Daten nicht erzeugt: %s\n", qPrintable(error));
      return *d;
    }
    if (blank) QFile::copy(d->path + "DEVUDAZI.DBF", d->path + "PRISTINE.DBF");
  }
  return *d;
}

// One check over all examinees; -1 when it did not find what the data hold:
// no problem in consistent data (the generator and the check agree), no lock refused.
double runCheck(Data& d, bool cached) {
  qv::G().GCDATENPFAD = d.path;
  GradingContext ctx = GradingContext::fromGlobals();
  auto t0 = Clock::now();
  const RequirementReport r = checkRequirements(ctx, 0, !cached);
  const double s = std::chrono::duration<double>(Clock::now() - t0).count();
  return r.lockRefused == 0 && r.text.isEmpty() ? s : -1;
}

void Requirements(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Data& d = data(n, false);
  Data& tenth = data(n / 10, false);
  if (!d.ok || !tenth.ok) return state.SkipWithError("no data");
  qv::bench::Paired scans, tenths;
  double peak = 0;
  for (auto _ : state) {
    const double reference = referenceSeconds(d);
    const double small = runCheck(tenth, true);
    qv::bench::resetPeakMemory();
    const double s = runCheck(d, true);
    peak = std::max(peak, qv::bench::peakMegabytes());
    if (s < 0 || small < 0) return state.SkipWithError("the check reported problems or a refused lock");
    scans.add(s, reference);
    tenths.add(s, small);
    state.SetIterationTime(s);
  }
  qv::bench::setRatio(state, "vs_scans", scans);
  state.counters["reference_ms"] = scans.referenceSeconds() * 1000;
  qv::bench::setRatio(state, "vs_tenth", tenths);
  state.counters["peak_mb"] = peak;
}

void FirstFill(benchmark::State& state) {
  Data& d = data(static_cast<int>(state.range(0)), true);
  if (!d.ok) return state.SkipWithError("no data");
  qv::bench::Paired scans;
  for (auto _ : state) {
    QFile::remove(d.path + "DEVUDAZI.DBF");
    QFile::copy(d.path + "PRISTINE.DBF", d.path + "DEVUDAZI.DBF");
    const double reference = referenceSeconds(d);
    const double s = runCheck(d, true);
    if (s < 0) return state.SkipWithError("the check reported problems or a refused lock");
    scans.add(s, reference);
    state.SetIterationTime(s);
  }
  qv::bench::setRatio(state, "vs_scans", scans);
}

void PerPage(benchmark::State& state) {
  Data& d = data(static_cast<int>(state.range(0)), false);
  if (!d.ok) return state.SkipWithError("no data");
  qv::bench::Paired cached;
  for (auto _ : state) {
    const double reference = runCheck(d, true);
    const double s = runCheck(d, false);
    if (s < 0 || reference < 0) return state.SkipWithError("the check reported problems or a refused lock");
    cached.add(s, reference);
    state.SetIterationTime(s);
  }
  qv::bench::setRatio(state, "vs_cached", cached);
}

void sizes(benchmark::internal::Benchmark* b) { b->Arg(qv::bench::tenthAndFull()[1]); }

BENCHMARK(Requirements)->Apply(sizes)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(FirstFill)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(PerPage)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv) {
  return qv::bench::runWithApplication(argc, argv, [] {
    qv::desktop::setInteraction(std::make_unique<qv::desktop::ScriptedInteraction>());
    qv::SETDEFAULTDRIVER("DBFCDX");
  });
}
