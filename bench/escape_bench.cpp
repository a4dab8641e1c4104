// The ESCAPE import and export on generated data (100,000 examinees,
// QV_BENCH_N to change; DBFCDX). Ratios against references timed beside
// each iteration (the median of the iterations' ratios, spread as _lo, _hi):
//   EscapeImport/n  vs_tenth  import of an ESCAPE folder of n rows (half of
//                             them known examinees) into the data path of n
//                             examinees / the same with n/10 rows   (target <= 15)
//   EscapeExport/n  vs_tenth  export of all n examinees of one period into
//                             PZPRNIED (five items each) / the same for a data
//                             path of n/10 examinees                (target <= 15)
// Each import iteration works on a fresh copy of the data path made outside the timing.
#include "benchmain.h"
#include "benchutil.h"
#include "datagen.h"
#include "escapedata.h"
#include "gradingdata.h"

#include "interfaces/escape/escapeexport.h"
#include "interfaces/escape/escapeimport.h"
#include "platform/desktop/interaction.h"
#include "platform/os/files.h"
#include "platform/xbase/table.h"
#include "settings/globals.h"
#include "tables/opendb.h"
#include "tables/tabledriver.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>

namespace {

using Clock = std::chrono::steady_clock;
using qv::xbase::Driver;
namespace escape = qv::escape;

int examinees() { return qv::bench::examineesFromEnv(); }

struct ImportSource {
  QTemporaryDir dir;
  bool ok = false;
  QString error;
  QString folder(int rows) const { return dir.filePath(QStringLiteral("escape_%1/").arg(rows)); }
};

ImportSource& importSource() {
  static ImportSource s;
  static bool made = false;
  if (made) return s;
  made = true;
  const qv::bench::DataPath target{s.dir.filePath("daten"), Driver::Cdx, examinees()};
  if (!qv::bench::generateDataPath(target, &s.error) ||
      !qv::bench::giveEscapeNumbers(target, QString(), QString(), &s.error))
    return s;
  for (int rows : {examinees(), examinees() / 10})
    if (!qv::bench::generateEscapeImportFolder(s.folder(rows), rows, &s.error)) return s;
  s.ok = true;
  return s;
}

// Data paths of n and n/10 examinees with grading data, all in 2020SO and
// trade 1, with their export folders and result copies.
struct ExportSource {
  QTemporaryDir dir;
  bool ok = false;
  QString error;
  QString data(int n) const { return dir.filePath(QStringLiteral("daten_%1").arg(n)); }
  QString folder(int n) const { return dir.filePath(QStringLiteral("escape_%1/").arg(n)); }
};

ExportSource& exportSource() {
  static ExportSource s;
  static bool made = false;
  if (made) return s;
  made = true;
  for (int n : {examinees(), examinees() / 10}) {
    const qv::bench::DataPath target{s.data(n), Driver::Cdx, n};
    if (!qv::bench::generateDataPath(target, &s.error, false) ||
        !qv::bench::generateGradingData(target, {}, &s.error) ||
        !qv::bench::giveEscapeNumbers(target, QStringLiteral("2020SO"), QStringLiteral("1"), &s.error) ||
        !qv::bench::generateEscapeExportFolder(s.folder(n), n, &s.error))
      return s;
    if (!escape::makeResultCopies(nullptr, s.folder(n))) {
      s.error = QStringLiteral("Kopien");
      return s;
    }
  }
  s.ok = true;
  return s;
}

// One import of the folder of n roll rows into a fresh copy; -1 when not all were taken.
double importSeconds(int n) {
  ImportSource& s = importSource();
  escape::EscapeImportOptions o;
  o.folder = s.folder(n);
  o.kreis = QStringLiteral("Kreis");
  o.art = QStringLiteral("Zwischenprüfung");
  o.jahr = QStringLiteral("2020");
  o.periode = QStringLiteral("SOMMER");
  o.digits = 6;
  o.numberDigits = 6;
  QTemporaryDir copy;
  qv::os::copyTree(s.dir.filePath("daten"), copy.path());
  qv::G().GCDATENPFAD = copy.path() + QLatin1Char('/');
  qv::G().GCTEMPPFAD = copy.path() + QLatin1Char('/');
  escape::EscapeImportResult r;
  const double sec = qv::bench::seconds([&] { r = escape::runEscapeImport(nullptr, o, {}); });
  return !r.finished || r.read != quint32(n) || r.added != n / 2 ? -1 : sec;
}

void EscapeImport(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  ImportSource& s = importSource();
  if (!s.ok) return state.SkipWithError(s.error.toStdString().c_str());
  qv::bench::Paired tenths;
  for (auto _ : state) {
    const double small = importSeconds(n / 10);
    const double sec = importSeconds(n);
    if (sec < 0 || small < 0) return state.SkipWithError("rows not taken");
    tenths.add(sec, small);
    state.SetIterationTime(sec);
  }
  qv::bench::setRatio(state, "vs_tenth", tenths);
}

// One export of n examinees; -1 when not all were written.
double exportSeconds(int n) {
  ExportSource& s = exportSource();
  qv::G().GCDATENPFAD = s.data(n) + QLatin1Char('/');
  qv::G().GCTEMPPFAD = s.data(n) + QLatin1Char('/');
  qv::G().GCBERUF = QStringLiteral("1");
  escape::EscapeExportOptions o;
  o.folder = s.folder(n);
  o.period = QStringLiteral("2020SO");
  o.params = {escape::defaultPart1(), escape::defaultPart2()};
  for (quint32 r = 1; r <= quint32(n); ++r) o.selection.append(r);
  escape::EscapeExportResult r;
  const double sec = qv::bench::seconds([&] { r = escape::runEscapeExport(nullptr, o, {}); });
  return !r.finished || r.stopped || r.written < n / 2 ? -1 : sec;
}

void EscapeExport(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  ExportSource& s = exportSource();
  if (!s.ok) return state.SkipWithError(s.error.toStdString().c_str());
  qv::bench::Paired tenths;
  for (auto _ : state) {
    const double small = exportSeconds(n / 10);
    const double sec = exportSeconds(n);
    if (sec < 0 || small < 0) return state.SkipWithError("examinees not written");
    tenths.add(sec, small);
    state.SetIterationTime(sec);
  }
  qv::bench::setRatio(state, "vs_tenth", tenths);
}

BENCHMARK(EscapeImport)->Arg(examinees())->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(EscapeExport)->Arg(examinees())->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv) {
  return qv::bench::runWithApplication(argc, argv, [] {
    qv::desktop::setInteraction(std::make_unique<qv::desktop::ScriptedInteraction>());
    qv::tables::setRetryWait([] {});
    qv::SETDEFAULTDRIVER(QStringLiteral("DBFCDX"));
  });
}
