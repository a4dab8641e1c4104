// The database tools, the table browser and the query on generated data
// paths (100,000 examinees with pass flags, missing and repeated contract
// numbers, period folders with weighting and task tables; QV_BENCH_N to
// change). Ratios against references measured in the same run:
//   Browser   vs_small  opening the browser on DEVUDAZI and showing its first
//                       screen / the same on 1,000 examinees     (target <= 1.5)
//   Query     vs_scan   a selective query (one postcode) to CSV / one full
//                       scan reading one field                   (target <= 2)
//   QueryAll  vs_fields listing every record to CSV / a scan reading every
//                       field of every record                    (target <= 2)
//   Doppelt   vs_tenth  duplicate deletion (walk, delete, pack, index rebuild)
//                       on n / on n/10, each on a fresh copy     (target <= 15)
//   Archive   vs_tenth  archive up to 2015WI (chains, task tables, pack, index
//                       rebuild) on n / on n/10, fresh copies    (target <= 15)
//   Recalc    vs_scan   recalculation protocol of part 2 of one period / one
//                       full scan                                (target <= 3)
#include "benchutil.h"
#include "datagen.h"

#include "platform/desktop/interaction.h"
#include "platform/os/files.h"
#include "platform/xbase/table.h"
#include "settings/globals.h"
#include "shell/shell_testing.h"
#include "shell/shellwindow.h"
#include "tables/opendb.h"
#include "tables/structures.h"
#include "tables/tabledriver.h"
#include "tools/archiv.h"
#include "tools/doppelt.h"
#include "tools/filt_wnd.h"
#include "tools/neuberechnung.h"
#include "tools/stddatawindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>

namespace {

using qv::xbase::Driver;
using qv::xbase::Table;
using Clock = std::chrono::steady_clock;

int examinees() { return qv::bench::examineesFromEnv(); }

double since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// Yes to the tools' start questions, the archive folder to the folder
// dialog, the default everywhere else; no record of the boxes is kept.
class Answers : public qv::desktop::ScriptedInteraction {
public:
  QString folder;
  int message(QWidget*, const QString& caption, const QString&, int style) override {
    if (caption == QStringLiteral("Sicherheits-Anfrage") || caption == QString::fromUtf8("Prüflings-Doubletten"))
      return qv::desktop::Yes;
    return qv::desktop::defaultButton(style);
  }
  QString file(QWidget*, const qv::desktop::FileRequest&) override { return folder; }
};
Answers* answers = nullptr;

struct Source {
  QTemporaryDir dir;
  bool ok = false;
  QString path() const { return dir.path() + u'/'; }
};

Source& source(int n) {
  static std::map<int, std::unique_ptr<Source>> all;
  auto& s = all[n];
  if (!s) {
    s = std::make_unique<Source>();
    QString error;
    const qv::bench::DataPath path{s->dir.path(), Driver::Cdx, n};
    s->ok = qv::bench::generateDataPath(path, &error, false) && qv::bench::generatePassFlags(path, &error) &&
            qv::bench::buildAllTags(path, &error) && qv::bench::generatePeriodFolders(path, &error, 10);
    if (!s->ok) fprintf(stderr, "Daten nicht erzeugt: %s\n", qPrintable(error));
  }
  return *s;
}

void useDataPath(const QString& folder) {
  qv::resetGlobals();
  qv::G().GCDATENPFAD = folder;
  qv::G().GCTEMPPFAD = folder;
  qv::G().GCBERUF = QStringLiteral("1");
  qv::SETDEFAULTDRIVER(QStringLiteral("DBFCDX"));
}

double scanSeconds(const QString& dbf) {
  return qv::bench::seconds([&] { benchmark::DoNotOptimize(qv::bench::fullScan(dbf, Driver::Cdx)); });
}

double allFieldsSeconds(const QString& dbf) {
  return qv::bench::seconds([&] {
    auto t = Table::open(dbf, qv::xbase::OpenOptions{Driver::Cdx, false, true});
    qint64 chars = 0;
    for (t->goTop(); !t->eof(); t->skip())
      for (int f = 0; f < t->fieldCount(); ++f) chars += t->getString(f).size();
    benchmark::DoNotOptimize(chars);
  });
}

// ------------------------------------------------------------------ browser

// A data path of its own for the main window, so that the rebuild at the
// browser's close does not touch the measured tables.
QTemporaryDir& shellData() {
  static QTemporaryDir dir;
  static bool made = false;
  if (!made) {
    made = true;
    QString error;
    qv::bench::generateDataPath({dir.path(), Driver::Cdx, 10}, &error);
  }
  return dir;
}

double browserSeconds(const QString& dbf, int rounds) {
  useDataPath(shellData().path() + u'/');
  qv::STANDARDSHELLWINDOW shell;
  shell.show();
  std::vector<double> s;
  for (int i = 0; i < rounds; ++i) {
    const auto t0 = Clock::now();
    QPointer<qv::STDDATAWINDOW> b = qv::STDDATAWINDOW::open(&shell, dbf, true);
    if (!b) return -1;
    b->show();
    benchmark::DoNotOptimize(b->grab());
    s.push_back(since(t0));
    // The close (with its index rebuild) is not part of the opening.
    b->FILECLOSE();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    delete b.data();
  }
  std::sort(s.begin(), s.end());
  return s[s.size() / 2];
}

void Browser(benchmark::State& state) {
  Source& big = source(examinees());
  Source& small = source(1000);
  if (!big.ok || !small.ok) return state.SkipWithError("no data");
  qv::bench::Paired smalls;
  for (auto _ : state) {
    const double ref = browserSeconds(small.path() + "DEVUDAZI.DBF", 1);
    const double s = browserSeconds(big.path() + "DEVUDAZI.DBF", 1);
    state.SetIterationTime(s);
    smalls.add(s, ref);
  }
  qv::bench::setRatio(state, "vs_small", smalls);
}

// -------------------------------------------------------------------- query

double querySeconds(const Source& s, const QString& condition) {
  useDataPath(s.path());
  qv::FILT_WND w(nullptr);
  if (!w.SETUP()) return -1;
  w.controlAs<QCheckBox>(QStringLiteral("CHK4"))->setChecked(true);
  w.controlAs<QPlainTextEdit>(QStringLiteral("MLE2"))->setPlainText(condition);
  const auto t0 = Clock::now();
  w.PSHOK();
  return since(t0);
}

void Query(benchmark::State& state, bool all) {
  Source& big = source(examinees());
  if (!big.ok) return state.SkipWithError("no data");
  const QString dbf = big.path() + "DEVUDAZI.DBF";
  const QString condition = all ? QStringLiteral("NAME = \"\"") : QStringLiteral("PLZ = \"40001\"");
  qv::bench::Paired refs;
  for (auto _ : state) {
    const double ref = all ? allFieldsSeconds(dbf) : scanSeconds(dbf);
    const double s = querySeconds(big, condition);
    if (s < 0) return state.SkipWithError("the query window did not open its table");
    state.SetIterationTime(s);
    refs.add(s, ref);
  }
  qv::bench::setRatio(state, all ? "vs_fields" : "vs_scan", refs);
}

// ------------------------------------------------- duplicates and archive

// One run on a fresh copy of the data path; the copy is made outside the time.
double toolSeconds(const Source& s, bool archive) {
  QTemporaryDir copy;
  qv::os::copyTree(s.dir.path(), copy.path());
  useDataPath(copy.path() + u'/');
  QDir().mkpath(copy.path() + "/archiv");
  answers->folder = copy.path() + "/archiv/";
  qv::test::StandInShell shell;
  bool busy = false;
  const auto t0 = Clock::now();
  if (archive) qv::PSHDELFINISH(&shell, QStringLiteral("2015WI"), nullptr, [](bool) {}, busy);
  else qv::PSHDOPPELT(&shell);
  return since(t0);
}

void Tool(benchmark::State& state, bool archive) {
  Source& big = source(examinees());
  Source& tenth = source(examinees() / 10);
  if (!big.ok || !tenth.ok) return state.SkipWithError("no data");
  qv::bench::Paired tenths;
  for (auto _ : state) {
    const double ref = toolSeconds(tenth, archive);
    const double s = toolSeconds(big, archive);
    state.SetIterationTime(s);
    tenths.add(s, ref);
  }
  qv::bench::setRatio(state, "vs_tenth", tenths);
}

// ------------------------------------------------------------ recalculation

void Recalc(benchmark::State& state) {
  Source& big = source(examinees());
  if (!big.ok) return state.SkipWithError("no data");
  useDataPath(big.path());
  qv::test::StandInShell shell;
  qv::bench::Paired scans;
  int entries = 0;
  for (auto _ : state) {
    const double ref = scanSeconds(big.path() + "DEVUDAZI.DBF");
    bool busy = false;
    const auto t0 = Clock::now();
    const qv::RecalcRun r = qv::PSHERGEBNISSE(&shell, QStringLiteral("2021WI"), true, [](bool) {}, busy);
    const double s = since(t0);
    entries = r.entries;
    state.SetIterationTime(s);
    scans.add(s, ref);
  }
  qv::bench::setRatio(state, "vs_scan", scans);
  state.counters["entries"] = entries;
}

BENCHMARK(Browser)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);
BENCHMARK_CAPTURE(Query, selective, false)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(Query, all, true)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(Tool, Doppelt, false)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(Tool, Archive, true)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(Recalc)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv) {
  QTemporaryDir home;
  qputenv("QV_REGISTRY_DIR", (home.path() + "/registry").toLocal8Bit());
  qputenv("QV_WINDOW_REGISTRY_DIR", (home.path() + "/fenster").toLocal8Bit());
  qputenv("XDG_CACHE_HOME", (home.path() + "/cache").toLocal8Bit());
  QApplication app(argc, argv);
  auto a = std::make_unique<Answers>();
  answers = a.get();
  qv::desktop::setInteraction(std::move(a));
  // The index rebuild's chain report closes as soon as it shows.
  qv::test::ReportCloser closer;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
