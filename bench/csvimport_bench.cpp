// The CSV import engine on generated data (100,000 examinees, QV_BENCH_N to
// change; DBFCDX): a CSV file of n rows, every second one an examinee of the
// table (completed, nothing changed) and the others new, converted and taken
// into DEVUDAZI with its five tags open, each iteration on a fresh copy of the
// data path made outside the timing. QV_BENCH_N=1000000 gives the million
// (not run in CI). Each iteration times the case and its references side by
// side; each ratio is the median of the iterations' ratios:
//   CsvImport/n  vs_addrec  import of n rows / appending n records through
//                           ADD_REC with the five tags open        (target <= 2)
//                vs_tenth   import of n rows / of n/10 rows        (target <= 12)
//                peak_mb    peak resident memory of the import of n rows, MB
//                rows_per_s rows taken a second (the median iteration's
//                           import of n rows)                      (target >= 10,000)
//   ProtocolLines/n  vs_import  n protocol lines appended through WRITE_STREAM,
//                           the file opened and closed for every line (what a
//                           protocol written line by line would cost; the run
//                           holds its protocol open) / the import of n rows
#include "benchmain.h"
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

// On a fresh copy: DEVUDAZI opened with its tags, work(table) (an error
// text or empty), the table closed, all of it timed. The seconds, or -1 with
// the error in *error.
template <class Work>
double timedOnCopy(Work&& work, const char** error) {
  auto copy = freshCopy();
  *error = nullptr;
  const double s = qv::bench::seconds([&] {
    if (!qv::OPENDB(QStringLiteral("DEVUDAZI"))) {
      *error = "DEVUDAZI";
      return;
    }
    *error = work(*qv::G().GODEVUDAZI);
    qv::DATABASECLOSE();
  });
  return *error ? -1 : s;
}

// The reference: n records appended through ADD_REC into DEVUDAZI with its tags open.
double addRecSeconds(int n, const char** error) {
  return timedOnCopy(
      [n](qv::xbase::Table& t) -> const char* {
        for (int i = 0; i < n; ++i) {
          if (!qv::ADD_REC(nullptr, &t)) return "ADD_REC";
          t.putString(QStringLiteral("AVNR"), QStringLiteral("N%1").arg(i));
        }
        return nullptr;
      },
      error);
}

// The import of the CSV file of n rows.
double importSeconds(int n, const char** error, double* peak = nullptr) {
  const qv::interfaces::CsvRead read = qv::interfaces::readCsvFile(source().csv(n), false);
  qv::interfaces::CsvLinks links(qv::interfaces::linkableFields(qv::DBSTRUC_DEVUDAZI()));
  links.load(read);
  links.autoLink();
  qv::interfaces::CsvRunOptions o;
  o.fileName = source().csv(n);
  o.period1 = QStringLiteral("2026SO");
  o.period2 = QStringLiteral("2027WI");
  o.digits = QStringLiteral("6");
  qv::bench::resetPeakMemory();
  const double s = timedOnCopy(
      [&](qv::xbase::Table& t) -> const char* {
        const qv::interfaces::CsvConverted rows = qv::interfaces::csvConvert(links.columns(), links.rows(), t, false);
        const qv::interfaces::CsvRunResult r =
            qv::interfaces::csvImportRows(nullptr, t, rows.fields, rows.rows, o, qv::G().GCTEMPPFAD, {});
        return r.inserted != n / 2 || r.goneThrough != n ? "rows not taken" : nullptr;
      },
      error);
  if (peak) *peak = std::max(*peak, qv::bench::peakMegabytes());
  return s;
}

void AddRec(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  if (!source().ok) return state.SkipWithError(source().error.toStdString().c_str());
  for (auto _ : state) {
    const char* error = nullptr;
    const double s = addRecSeconds(n, &error);
    if (error) return state.SkipWithError(error);
    state.SetIterationTime(s);
  }
}

void CsvImport(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  if (!source().ok) return state.SkipWithError(source().error.toStdString().c_str());
  qv::bench::Paired addRecs, tenths;
  double peak = 0;
  for (auto _ : state) {
    const char* error = nullptr;
    const double addRec = addRecSeconds(n, &error);
    const double small = error ? -1 : importSeconds(n / 10, &error);
    const double s = error ? -1 : importSeconds(n, &error, &peak);
    if (error) return state.SkipWithError(error);
    addRecs.add(s, addRec);
    tenths.add(s, small);
    state.SetIterationTime(s);
  }
  qv::bench::setRatio(state, "vs_addrec", addRecs);
  qv::bench::setRatio(state, "vs_tenth", tenths);
  state.counters["peak_mb"] = peak;
  // Rows taken a second, of the median iteration (target: at least 10,000).
  state.counters["rows_per_s"] = addRecs.caseSeconds() > 0 ? n / addRecs.caseSeconds() : 0;
}

// What reopening the protocol per line costs: n lines of the run's length.
void ProtocolLines(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  if (!source().ok) return state.SkipWithError(source().error.toStdString().c_str());
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("Prot_CSV_IMP_bench.txt"));
  const QString line = QStringLiteral("Datensatz 12345 Ein Datensatz mit der AVNR 12345678 (Müller, Vorname1) ist bereits "
                                      "vorhanden. Keine Übernahme. \r\n");
  qv::bench::Paired imports;
  for (auto _ : state) {
    const char* error = nullptr;
    const double import = importSeconds(n, &error);
    if (error) return state.SkipWithError(error);
    qv::WRITE_STREAM(nullptr, QStringLiteral("Protokoll zum CSV-Import\r\n"), file, true, true);
    bool ok = true;
    const double s = qv::bench::seconds([&] {
      for (int i = 0; i < n && ok; ++i) ok = qv::WRITE_STREAM(nullptr, line, file);
    });
    if (!ok) return state.SkipWithError("WRITE_STREAM");
    imports.add(s, import);
    state.SetIterationTime(s);
  }
  qv::bench::setRatio(state, "vs_import", imports);
}

BENCHMARK(AddRec)->Arg(examinees())->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(CsvImport)->Arg(examinees())->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(ProtocolLines)->Arg(examinees())->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv) {
  return qv::bench::runWithApplication(argc, argv, [] {
    qv::desktop::setInteraction(std::make_unique<qv::desktop::ScriptedInteraction>());
    qv::tables::setRetryWait([] {});
  });
}
