// Table maintenance on a generated data path (100,000 examinees, QV_BENCH_N to
// change, 1000000 for the million, not run in CI; argument 0: DBFNTX,
// 1: DBFCDX). Every iteration works on a fresh copy of the data path, made
// outside the timing, and times its references beside the case; each ratio
// is the median of the iterations' ratios:
//   Reindex     vs_scan   REINDEX of both tables without the chain check
//                         (pack and all six tags) / one full scan       (target <= 5)
//               vs_tenth  the same on n examinees / on n/10             (target <= 12)
//               peak_mb   peak resident memory of a rebuild of n, MB
//   ChainCheck  vs_tenth  FOLGENUMMER full run (its rows compact, as the
//                         plausibility check and REINDEX take them) on n examinees / the same
//                         run on n/10 examinees                          (target <= 12)
//               peak_mb   peak resident memory of a run on n, MB (the
//                         freed heap given back before the run)
//               before_mb the process's resident memory as the run starts,
//                         MB (part of peak_mb: what the run adds is the rest)
#include "benchutil.h"
#include "datagen.h"

#include "dialogs/dlgfeedback.h"
#include "platform/desktop/interaction.h"
#include "platform/xbase/table.h"
#include "settings/globals.h"
#include "shell/dbfneu.h"
#include "shell/reindex.h"
#include "tables/folgenummer.h"
#include "tables/tabledriver.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

namespace {

using qv::xbase::Driver;
using qv::xbase::Table;
using Clock = std::chrono::steady_clock;

int examinees() { return qv::bench::examineesFromEnv(10); }

Driver driverOf(const benchmark::State& state) { return state.range(0) == 0 ? Driver::Ntx : Driver::Cdx; }

class BenchShell : public qv::desktop::Window, public qv::desktop::ShellWindow, public qv::ShellServices {
public:
  QWidget* widget() override { return nullptr; }
  qv::desktop::Window* shellWindow() override { return this; }
  void HAUPTMENUE(bool) override {}
  void SETSTATUSTEXT(const QString&) override {}
  void SETBUSYPOINTER(bool) override {}
  bool REINDEX(bool a, const QString& t, const QString& g, bool c) override { return qv::REINDEX(*this, a, t, g, c); }
  void TABELLENLOESCH() override { qv::TABELLENLOESCH(*this); }
};

double fullScanSeconds(const QString& dbf, Driver driver) {
  return qv::bench::seconds([&] {
    auto t = Table::open(dbf, qv::xbase::OpenOptions{driver, false, true});
    const int name = t->fieldIndex("NAME");
    qint64 bytes = 0;
    for (t->goTop(); !t->eof(); t->skip()) bytes += t->rawField(name).size();
    benchmark::DoNotOptimize(bytes);
  });
}

struct Source {
  QTemporaryDir dir;
  bool ok = false;
};

// The generated data path of n examinees under the driver, made once per run.
Source& source(Driver driver, int n) {
  static std::map<std::pair<Driver, int>, std::unique_ptr<Source>> all;
  auto& s = all[{driver, n}];
  if (!s) {
    s = std::make_unique<Source>();
    QString error;
    s->ok = qv::bench::generateDataPath({s->dir.path(), driver, n}, &error);
    if (!s->ok) fprintf(stderr, "Daten nicht erzeugt: %s\n", qPrintable(error));
  }
  return *s;
}

// A fresh copy of the data path that is the program's data path until it goes.
// The copy is on disk before it is used: its writeback is no part of the work
// measured (it had competed with the rebuild's own syncs).
struct Copy {
  QTemporaryDir dir;
  Copy(const Source& from, Driver driver) {
    for (const QString& f : QDir(from.dir.path()).entryList(QDir::Files)) {
      const QString to = QDir(dir.path()).filePath(f);
      QFile::copy(QDir(from.dir.path()).filePath(f), to);
      const int fd = ::open(QFile::encodeName(to).constData(), O_RDONLY);
      if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
      }
    }
    qv::G().GCDATENPFAD = dir.path() + "/";
    qv::G().GCPROGRAMMPFAD = dir.path() + "/";
    qv::SETDEFAULTDRIVER(qv::xbase::driverName(driver));
  }
};

double chainCheckSeconds(const Source& from, Driver driver, double* peak = nullptr, double* before = nullptr) {
  Copy copy(from, driver);
  BenchShell shell;
  // The heap the data generation freed goes back first: else the mark is
  // that left over (at a million about 560 MB) and not the run's own.
  malloc_trim(0);
  qv::bench::resetPeakMemory();
  if (before) *before = std::max(*before, qv::bench::residentMegabytes());
  const double s = qv::bench::seconds([&] {
    const qv::tables::ChainRows result = qv::tables::checkAllChains(&shell);
    benchmark::DoNotOptimize(result.size());
  });
  if (peak) *peak = std::max(*peak, qv::bench::peakMegabytes());
  return s;
}

// One rebuild on a fresh copy; -1 when it failed.
double reindexSeconds(const Source& from, Driver driver, double* peak = nullptr) {
  Copy copy(from, driver);
  BenchShell shell;
  qv::bench::resetPeakMemory();
  bool ok = false;
  const double s = qv::bench::seconds([&] { ok = shell.REINDEX(false, QString(), QString(), false); });
  if (peak) *peak = std::max(*peak, qv::bench::peakMegabytes());
  return ok ? s : -1;
}

void Reindex(benchmark::State& state) {
  const Driver driver = driverOf(state);
  Source& s = source(driver, examinees());
  Source& tenth = source(driver, examinees() / 10);
  if (!s.ok || !tenth.ok) return state.SkipWithError("no data");
  qv::bench::Paired scans, tenths;
  double peak = 0;
  for (auto _ : state) {
    const double scan = fullScanSeconds(QDir(s.dir.path()).filePath("DEVUDAZI.DBF"), driver);
    const double small = reindexSeconds(tenth, driver);
    const double seconds = reindexSeconds(s, driver, &peak);
    if (seconds < 0 || small < 0) return state.SkipWithError("rebuild failed");
    scans.add(seconds, scan);
    tenths.add(seconds, small);
    state.SetIterationTime(seconds);
  }
  qv::bench::setRatio(state, "vs_scan", scans);
  qv::bench::setRatio(state, "vs_tenth", tenths);
  state.counters["peak_mb"] = peak;
  state.SetLabel(driver == Driver::Ntx ? "DBFNTX" : "DBFCDX");
}

void ChainCheck(benchmark::State& state) {
  const Driver driver = driverOf(state);
  Source& big = source(driver, examinees());
  Source& tenth = source(driver, examinees() / 10);
  if (!big.ok || !tenth.ok) return state.SkipWithError("no data");
  qv::bench::Paired tenths;
  double peak = 0, before = 0;
  for (auto _ : state) {
    const double small = chainCheckSeconds(tenth, driver);
    const double seconds = chainCheckSeconds(big, driver, &peak, &before);
    tenths.add(seconds, small);
    state.SetIterationTime(seconds);
  }
  state.counters["tenth_ms"] = tenths.referenceSeconds() * 1000;
  qv::bench::setRatio(state, "vs_tenth", tenths);
  state.counters["peak_mb"] = peak;
  state.counters["before_mb"] = before;
  state.SetLabel(driver == Driver::Ntx ? "DBFNTX" : "DBFCDX");
}

BENCHMARK(Reindex)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK(ChainCheck)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

} // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  // Boxes answer by themselves: the chain check's notices would wait for a click.
  qv::desktop::setInteraction(std::make_unique<qv::desktop::ScriptedInteraction>());
  {
    // The first window of a run loads fonts and styles; a program has done so long before.
    qv::DLGFEEDBACK warmUp(nullptr);
    warmUp.show();
    warmUp.ENDDIALOG();
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
