// The requirement-count check over all examinees (PRUEFANFORDERUNGEN) on
// generated data of 10,000 and 100,000 examinees with consistent counts.
// Each case reports its ratios to references measured in the same run:
//   Requirements/N   vs_scans     (check - reading every weighting table once) / one full scan of DEVUDAZI
//                                 (target <= 3)
//                    vs_10k       time(100k) / time(10k)                        (target <= 15)
//   FirstFill/10000  vs_scans     the same for records whose counts are all blank (every fill under its lock)
//   PerPage/10000    vs_cached    every page opening its weighting table anew (one opening per call)
//                                 / the check with each table read once per run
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
  double scanSeconds = 0;    // one full scan of DEVUDAZI through the table layer
  double tablesSeconds = 0;  // reading every weighting table once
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
    qv::G().GCDATENPFAD = d->path;
    d->scanSeconds = medianSeconds(5, [&] { fullScan(d->path + "DEVUDAZI.DBF"); });
    d->tablesSeconds = medianSeconds(3, [&] {
      for (const QString& period : qv::bench::gradingPeriods())
        for (int trade = 1; trade <= 7; ++trade)
          for (const QString& kind : {QStringLiteral("G1"), QStringLiteral("G2"), QStringLiteral("G2A")})
            if (kind != u"G2A" || trade <= 5)
              benchmark::DoNotOptimize(loadWeightTable(
                  period, period + u'\\' + kind.left(2) + period + QString::number(trade) + kind.mid(2), false));
    });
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

double& tenThousand() {
  static double seconds = 0;
  return seconds;
}

void Requirements(benchmark::State& state) {
  Data& d = data(static_cast<int>(state.range(0)), false);
  if (!d.ok) return state.SkipWithError("no data");
  double total = 0;
  for (auto _ : state) {
    const double s = runCheck(d, true);
    if (s < 0) return state.SkipWithError("the check reported problems or a refused lock");
    total += s;
    state.SetIterationTime(s);
  }
  const double mean = total / static_cast<double>(state.iterations());
  if (state.range(0) == 10000) tenThousand() = mean;
  state.counters["vs_scans"] = (mean - d.tablesSeconds) / d.scanSeconds;
  state.counters["scan_ms"] = d.scanSeconds * 1000;
  state.counters["tables_ms"] = d.tablesSeconds * 1000;
  if (state.range(0) == 100000 && tenThousand() > 0) state.counters["vs_10k"] = mean / tenThousand();
}

void FirstFill(benchmark::State& state) {
  Data& d = data(static_cast<int>(state.range(0)), true);
  if (!d.ok) return state.SkipWithError("no data");
  double total = 0;
  for (auto _ : state) {
    QFile::remove(d.path + "DEVUDAZI.DBF");
    QFile::copy(d.path + "PRISTINE.DBF", d.path + "DEVUDAZI.DBF");
    const double s = runCheck(d, true);
    if (s < 0) return state.SkipWithError("the check reported problems or a refused lock");
    total += s;
    state.SetIterationTime(s);
  }
  state.counters["vs_scans"] = (total / static_cast<double>(state.iterations()) - d.tablesSeconds) / d.scanSeconds;
}

void PerPage(benchmark::State& state) {
  Data& d = data(static_cast<int>(state.range(0)), false);
  if (!d.ok) return state.SkipWithError("no data");
  const double cached = medianSeconds(3, [&] { runCheck(d, true); });
  double total = 0;
  for (auto _ : state) {
    const double s = runCheck(d, false);
    if (s < 0) return state.SkipWithError("the check reported problems or a refused lock");
    total += s;
    state.SetIterationTime(s);
  }
  state.counters["vs_cached"] = total / static_cast<double>(state.iterations()) / cached;
}

BENCHMARK(Requirements)->Arg(10000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(FirstFill)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(PerPage)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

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
