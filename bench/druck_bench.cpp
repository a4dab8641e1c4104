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
#include "datagen.h"
#include "gradingdata.h"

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

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using qv::xbase::Driver;
using qv::xbase::Table;
using Clock = std::chrono::steady_clock;

struct Data {
  QTemporaryDir dir;
  QString path;
  bool ok = false;
};

void fullScan(const QString& dbf) {
  auto t = Table::open(dbf, {Driver::Cdx, false, true});
  qint64 bytes = 0;
  const int field = t->fieldIndex("JAHR");
  for (t->goTop(); !t->eof(); t->skip()) bytes += t->rawField(field).size();
  benchmark::DoNotOptimize(bytes);
}

Data& data() {
  static std::unique_ptr<Data> d;
  if (!d) {
    d = std::make_unique<Data>();
    d->path = d->dir.path() + u'/';
    const int n = qEnvironmentVariableIsSet("QV_BENCH_N") ? qEnvironmentVariableIntValue("QV_BENCH_N") : 100000;
    QString error;
    const qv::bench::DataPath target{d->dir.path(), Driver::Cdx, n};
    d->ok = qv::bench::generateDataPath(target, &error, false) &&
            qv::bench::generateGradingData(target, qv::bench::GradingOptions{}, &error);
    if (!d->ok) {
      fprintf(stderr, "Daten nicht erzeugt: %s\n", qPrintable(error));
      return *d;
    }
    QDir(d->dir.path()).mkpath("tmp");
    fullScan(d->path + "DEVUDAZI.DBF");  // the table in the page cache, as for every later scan
    // As in use, the dialog meets a data path that has not just been written:
    // the tags' whole-file check on opening is then remembered after the first
    // listing (a file changed within the last two seconds is checked every time).
    QThread::sleep(3);
  }
  qv::G().GCDATENPFAD = d->path;
  qv::G().GCTEMPPFAD = d->path + "tmp/";
  return *d;
}

// A case and its reference, timed side by side in every iteration.
class Paired {
public:
  void add(double caseSeconds, double referenceSeconds) {
    ratios_.push_back(caseSeconds / referenceSeconds);
    references_.push_back(referenceSeconds);
  }
  void report(benchmark::State& state, const std::string& name, const char* referenceName) const {
    std::vector<double> r = ratios_, ref = references_;
    std::sort(r.begin(), r.end());
    std::sort(ref.begin(), ref.end());
    state.counters[name] = r[r.size() / 2];
    state.counters[name + "_lo"] = r.front();
    state.counters[name + "_hi"] = r.back();
    state.counters[referenceName] = ref[ref.size() / 2] * 1000;
  }

private:
  std::vector<double> ratios_, references_;
};

double seconds(const std::function<void()>& f) {
  const auto t0 = Clock::now();
  f();
  return std::chrono::duration<double>(Clock::now() - t0).count();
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
    paired.add(s, seconds([&] { fullScan(d.path + "DEVUDAZI.DBF"); }));
  }
  state.counters["listed"] = static_cast<double>(w._ALIST.size());
  paired.report(state, "vs_scan", "scan_ms");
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
        const auto out = qv::druck::HOLENSDATEN(qv::druck::nsDatenAusSatz(t, false), false, false, false, groups);
        size += out.R(11, 12).size();
      }
      benchmark::DoNotOptimize(size);
      loads = source->loads();
      t.close();
    }));
  }
  state.counters["examinees"] = static_cast<double>(rows.size());
  state.counters["loads"] = loads;
  paired.report(state, "vs_compute", "compute_ms");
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
