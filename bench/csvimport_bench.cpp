// The CSV import engine on generated data (100,000 examinees, QV_BENCH_N to
// change; DBFCDX): a CSV file of n rows, every second one an examinee of the
// table (completed, nothing changed) and the others new, converted and taken
// into DEVUDAZI with its five tags open, each iteration on a fresh copy of the
// data path made outside the timing. Ratios against references measured in
// the same run:
//   CsvImport/n  vs_addrec  import of n rows / appending n records through
//                           ADD_REC with the five tags open        (target <= 2)
//                vs_tenth   import of n rows / of n/10 rows        (target <= 15)
//   ProtocolLines/n  vs_import  n protocol lines appended through WRITE_STREAM
//                           (the file opened and closed per line, as the run
//                           writes them) / the import of n rows
#include "benchutil.h"
#include "datagen.h"

#include "interfaces/csvimport.h"
#include "interfaces/csvrun.h"
#include "platform/desktop/interaction.h"
#include "platform/os/files.h"
#include "platform/xbase/table.h"
#include "settings/globals.h"
#include "settings/protocol.h"
#include "tables/structures.h"
#include "tables/opendb.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>

namespace {

using Clock = std::chrono::steady_clock;
using qv::xbase::Driver;

int examinees() { return qv::bench::examineesFromEnv(); }

// The generated data path and the CSV files of n and n/10 rows, made once.
struct Source {
  QTemporaryDir dir;
  bool ok = false;
  QString error;
  QString csv(int rows) const { return dir.filePath(QStringLiteral("Liste_%1.csv").arg(rows)); }
};

Source& source() {
  static Source s;
  static bool made = false;
  if (made) return s;
  made = true;
  qv::bench::DataPath target{s.dir.filePath("daten"), Driver::Cdx, examinees()};
  if (!qv::bench::generateDataPath(target, &s.error)) return s;
  for (int rows : {examinees(), examinees() / 10})
    if (!qv::bench::generateCsvImport(target, s.csv(rows), rows, &s.error)) return s;
  s.ok = true;
  return s;
}

// A fresh copy of the data path for one iteration, used as the program's data path.
std::unique_ptr<QTemporaryDir> freshCopy() {
  auto copy = std::make_unique<QTemporaryDir>();
  qv::os::copyTree(source().dir.filePath("daten"), copy->path());
  qv::G().GCDATENPFAD = copy->path() + QLatin1Char('/');
  qv::G().GCTEMPPFAD = copy->path() + QLatin1Char('/');
  return copy;
}

std::map<int, double>& importSeconds() {
  static std::map<int, double> s;
  return s;
}
double& addRecSeconds() {
  static double s = 0;
  return s;
}

// Each iteration on a fresh copy: DEVUDAZI opened with its tags, work(table)
// (an error text or empty), the table closed, all of it timed. The mean
// seconds, or -1 after an error (reported to the state).
template <class Work>
double timedOnCopies(benchmark::State& state, Work&& work) {
  double total = 0;
  for (auto _ : state) {
    auto copy = freshCopy();
    const auto t0 = Clock::now();
    if (!qv::OPENDB(QStringLiteral("DEVUDAZI"))) {
      state.SkipWithError("DEVUDAZI");
      return -1;
    }
    const char* error = work(*qv::G().GODEVUDAZI);
    qv::DATABASECLOSE();
    const double s = std::chrono::duration<double>(Clock::now() - t0).count();
    if (error) {
      state.SkipWithError(error);
      return -1;
    }
    total += s;
    state.SetIterationTime(s);
  }
  return total / static_cast<double>(state.iterations());
}

// The reference: n records appended through ADD_REC into DEVUDAZI with its tags open.
void AddRec(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  if (!source().ok) return state.SkipWithError(source().error.toStdString().c_str());
  addRecSeconds() = timedOnCopies(state, [n](qv::xbase::Table& t) -> const char* {
    for (int i = 0; i < n; ++i) {
      if (!qv::ADD_REC(nullptr, &t)) return "ADD_REC";
      t.putString(QStringLiteral("AVNR"), QStringLiteral("N%1").arg(i));
    }
    return nullptr;
  });
}

void CsvImport(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  if (!source().ok) return state.SkipWithError(source().error.toStdString().c_str());
  const qv::interfaces::CsvRead read = qv::interfaces::readCsvFile(source().csv(n), false);
  qv::interfaces::CsvLinks links(qv::interfaces::linkableFields(qv::DBSTRUC_DEVUDAZI()));
  links.load(read);
  links.autoLink();
  qv::interfaces::CsvRunOptions o;
  o.fileName = source().csv(n);
  o.period1 = QStringLiteral("2026SO");
  o.period2 = QStringLiteral("2027WI");
  o.digits = QStringLiteral("6");
  const double mean = timedOnCopies(state, [&](qv::xbase::Table& t) -> const char* {
    const qv::interfaces::CsvConverted rows = qv::interfaces::csvConvert(links.columns(), links.rows(), t, false);
    const qv::interfaces::CsvRunResult r =
        qv::interfaces::csvImportRows(nullptr, t, rows.fields, rows.rows, o, qv::G().GCTEMPPFAD, {});
    return r.inserted != n / 2 || r.goneThrough != n ? "rows not taken" : nullptr;
  });
  if (mean < 0) return;
  importSeconds()[n] = mean;
  if (n == examinees() && addRecSeconds() > 0) state.counters["vs_addrec"] = mean / addRecSeconds();
  if (n == examinees() && importSeconds().count(n / 10)) state.counters["vs_tenth"] = mean / importSeconds()[n / 10];
}

// What reopening the protocol per line costs: n lines of the run's length.
void ProtocolLines(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("Prot_CSV_IMP_bench.txt"));
  const QString line = QStringLiteral("Datensatz 12345 Ein Datensatz mit der AVNR 12345678 (Müller, Vorname1) ist bereits "
                                      "vorhanden. Keine Übernahme. \r\n");
  double total = 0;
  for (auto _ : state) {
    qv::WRITE_STREAM(nullptr, QStringLiteral("Protokoll zum CSV-Import\r\n"), file, true, true);
    const auto t0 = Clock::now();
    for (int i = 0; i < n; ++i)
      if (!qv::WRITE_STREAM(nullptr, line, file)) return state.SkipWithError("WRITE_STREAM");
    const double s = std::chrono::duration<double>(Clock::now() - t0).count();
    total += s;
    state.SetIterationTime(s);
  }
  const double mean = total / static_cast<double>(state.iterations());
  if (importSeconds().count(n)) state.counters["vs_import"] = mean / importSeconds()[n];
}

BENCHMARK(AddRec)->Arg(examinees())->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(CsvImport)->Arg(examinees() / 10)->Arg(examinees())->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(ProtocolLines)->Arg(examinees())->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  qv::desktop::setInteraction(std::make_unique<qv::desktop::ScriptedInteraction>());
  qv::tables::setRetryWait([] {});
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
