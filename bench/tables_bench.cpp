// Table maintenance on a generated data path (100,000 examinees, QV_BENCH_N to
// change; argument 0: DBFNTX, 1: DBFCDX). Every iteration works on a fresh
// copy of the data path, made outside the timing. Ratios in the same run:
//   Reindex     vs_scan   REINDEX of both tables without the chain check
//                         (pack and all six tags) / one full scan       (target <= 5)
//   ChainCheck  vs_tenth  FOLGENUMMER full run on n examinees / the same
//                         run on n/10 examinees                          (target <= 15)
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
  std::vector<double> s;
  for (int i = 0; i < 5; ++i) {
    const auto t0 = Clock::now();
    auto t = Table::open(dbf, qv::xbase::OpenOptions{driver, false, true});
    const int name = t->fieldIndex("NAME");
    qint64 bytes = 0;
    for (t->goTop(); !t->eof(); t->skip()) bytes += t->rawField(name).size();
    benchmark::DoNotOptimize(bytes);
    s.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
  }
  std::sort(s.begin(), s.end());
  return s[s.size() / 2];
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

double chainCheckSeconds(const Source& from, Driver driver) {
  Copy copy(from, driver);
  BenchShell shell;
  const auto t0 = Clock::now();
  const qv::UsualArray result = qv::FOLGENUMMER(&shell);
  benchmark::DoNotOptimize(result.size());
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

void Reindex(benchmark::State& state) {
  const Driver driver = driverOf(state);
  Source& s = source(driver, examinees());
  if (!s.ok) return state.SkipWithError("no data");
  const double scan = fullScanSeconds(QDir(s.dir.path()).filePath("DEVUDAZI.DBF"), driver);
  double total = 0;
  for (auto _ : state) {
    state.PauseTiming();
    {
      Copy copy(s, driver);
      BenchShell shell;
      state.ResumeTiming();
      const auto t0 = Clock::now();
      if (!shell.REINDEX(false, QString(), QString(), false)) return state.SkipWithError("rebuild failed");
      total += std::chrono::duration<double>(Clock::now() - t0).count();
      state.PauseTiming();
    }
    state.ResumeTiming();
  }
  state.counters["vs_scan"] = total / double(state.iterations()) / scan;
  state.SetLabel(driver == Driver::Ntx ? "DBFNTX" : "DBFCDX");
}

void ChainCheck(benchmark::State& state) {
  const Driver driver = driverOf(state);
  Source& big = source(driver, examinees());
  Source& tenth = source(driver, examinees() / 10);
  if (!big.ok || !tenth.ok) return state.SkipWithError("no data");
  std::vector<double> ref;
  for (int i = 0; i < 3; ++i) ref.push_back(chainCheckSeconds(tenth, driver));
  std::sort(ref.begin(), ref.end());
  double total = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const double seconds = chainCheckSeconds(big, driver);
    state.SetIterationTime(seconds);
    total += seconds;
    state.ResumeTiming();
  }
  state.counters["tenth_ms"] = ref[1] * 1000;
  state.counters["vs_tenth"] = total / double(state.iterations()) / ref[1];
  state.SetLabel(driver == Driver::Ntx ? "DBFNTX" : "DBFCDX");
}

BENCHMARK(Reindex)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(ChainCheck)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2)->UseManualTime();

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
