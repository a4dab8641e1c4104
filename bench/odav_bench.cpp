// The ODAV import and export on generated data. Each case reports its ratio
// to a reference measured in the same run:
//   OdavImport/rows  vs_tenth  time(100,000 rows) / time(10,000 rows), each into an empty examinee
//                              table with its five tags, both in every iteration (target <= 15)
//                    vs_append time(100,000 rows) / the bare record append of the same rows into an
//                              empty table with its five tags, timed beside it (target <= 3)
// QV_BENCH_N changes the larger size (1000000 for the million, not run in CI).
//   OdavExport/n     vs_scans  selection and export of all n examinees (one period and trade) on the
//                              open table / one full scan of DEVUDAZI timed beside each iteration (target <= 3)
//                    peak_mb   the process's peak resident memory during a run (target <= 300 MB at 1,000,000)
//                    reads_vs_scans  the table work of that run alone (the selection and every selected
//                              record read), measured apart / one full scan
#include "exchangedata.h"
#include "gradeddata.h"

#include "interfaces/exchange_wnd.h"
#include "interfaces/odavexport.h"
#include "interfaces/odavimport.h"
#include "platform/base/clock.h"
#include "platform/base/heap.h"
#include "platform/desktop/interaction.h"
#include "platform/xbase/table.h"
#include "settings/globals.h"
#include "tables/structures.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <vector>

namespace {

using qv::xbase::Driver;
using qv::xbase::Table;
using Clock = std::chrono::steady_clock;

// Answers every box with its default button (no dialog is expected).
class Answers : public qv::desktop::ScriptedInteraction {};

std::shared_ptr<Table> openWithTags(const QString& folder, bool readOnly) {
  auto t = Table::open(folder + "/DEVUDAZI.DBF", {Driver::Cdx, false, readOnly});
  if (!t) return t;
  for (const qv::TagSpec& tag : qv::INDEXTAGS(QStringLiteral("DEVUDAZI"))) t->openTag(folder + u'/' + tag.name);
  return t;
}

// The ODAV registrations of a file of rows rows, read once per size.
const qv::odav::AzubiRows* registrations(int rows, QTemporaryDir& dir) {
  static std::map<int, qv::odav::AzubiRead> all;
  if (!all.count(rows)) {
    QString error;
    const QString azubi = dir.filePath(QStringLiteral("AZUBI-bench-%1.TXT").arg(rows));
    if (!qv::bench::writeAzubiFile(azubi, rows, &error)) return nullptr;
    QFile f(azubi);
    f.open(QIODevice::ReadOnly);
    all[rows] = qv::odav::readAzubi(f.readAll());
  }
  const auto& read = all[rows];
  return read.rows.size() == rows ? &read.rows : nullptr;
}

// One import of the rows into an empty examinee table with its five tags; -1 when not all were taken.
double importSeconds(const qv::odav::AzubiRows& rows, QTemporaryDir& dir) {
  static int round = 0;
  qv::odav::OdavImportOptions o;
  o.start = 1;
  o.digits = 5;
  o.autoNumbers = false;
  o.period1 = "2026SO";
  o.period2 = "2027WI";
  o.trade = "1";
  const QString work = dir.filePath(QString("run%1").arg(++round));
  QDir().mkpath(work);
  qv::xbase::Table::create(work + "/DEVUDAZI.DBF", qv::DBSTRUC_DEVUDAZI(), Driver::Cdx);
  {
    auto t = Table::open(work + "/DEVUDAZI.DBF", {Driver::Cdx, true, false});
    for (const qv::TagSpec& tag : qv::INDEXTAGS(QStringLiteral("DEVUDAZI"))) t->createTag(work + u'/' + tag.name, tag.expression);
  }
  auto t = openWithTags(work, false);
  int created = 0;
  const double s = qv::bench::seconds([&] {
    created = qv::odav::odavImport(nullptr, *t, rows, o, work + "/Prot_ODAV_IMP_bench.TXT").created;
  });
  t->close();
  QDir(work).removeRecursively();
  return created == rows.size() ? s : -1;
}

// The bare record append of the same rows into an empty examinee table with
// its five tags, timed like the import: each row's fields put into a new
// record appended under the file lock, nothing else (no key search, no
// protocol, no check of the row); -1 when not all were appended.
double appendSeconds(const qv::odav::AzubiRows& rows, QTemporaryDir& dir) {
  static int round = 0;
  const QString work = dir.filePath(QString("bare%1").arg(++round));
  QDir().mkpath(work);
  qv::xbase::Table::create(work + "/DEVUDAZI.DBF", qv::DBSTRUC_DEVUDAZI(), Driver::Cdx);
  {
    auto t = Table::open(work + "/DEVUDAZI.DBF", {Driver::Cdx, true, false});
    for (const qv::TagSpec& tag : qv::INDEXTAGS(QStringLiteral("DEVUDAZI"))) t->createTag(work + u'/' + tag.name, tag.expression);
  }
  auto t = openWithTags(work, false);
  namespace Azubi = qv::odav::Azubi;
  int appended = 0;
  const double s = qv::bench::seconds([&] {
    for (qsizetype i = 0; i < rows.size(); ++i) {
      const QStringList row = rows[i];
      const auto at = [&](int pos) { return pos >= 1 && pos <= row.size() ? row.at(pos - 1) : QString(); };
      if (t->lockFile() && t->appendWith([&](Table& r) {
            r.putString(QStringLiteral("AVNR"), at(Azubi::AVNR));
            r.putString(QStringLiteral("BETRNR"), at(Azubi::BETRNR));
            r.putString(QStringLiteral("NAME"), at(Azubi::NAME));
            r.putString(QStringLiteral("STRASSE"), at(Azubi::STRASSE));
            r.putString(QStringLiteral("ORT"), at(Azubi::ORT));
            r.putString(QStringLiteral("PLZ"), at(Azubi::PLZ));
            r.putString(QStringLiteral("JAHR"), QStringLiteral("2026SO"));
            r.putString(QStringLiteral("JAHR_G"), QStringLiteral("2027WI"));
            r.putString(QStringLiteral("TINDEX"), QStringLiteral("20260101_000000_%1_00").arg(i + 1, 6, 10, QChar(u'0')));
            return true;
          }))
        ++appended;
      t->unlock();
    }
  });
  t->close();
  QDir(work).removeRecursively();
  return appended == rows.size() ? s : -1;
}

void OdavImport(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  QTemporaryDir dir;
  const auto* big = registrations(rows, dir);
  const auto* tenth = registrations(rows / 10, dir);
  if (!big || !tenth) return state.SkipWithError("file not read");
  qv::bench::Paired tenths, appends;
  for (auto _ : state) {
    const double small = importSeconds(*tenth, dir);
    const double s = importSeconds(*big, dir);
    const double bare = appendSeconds(*big, dir);
    if (s < 0 || small < 0) return state.SkipWithError("rows not imported");
    if (bare < 0) return state.SkipWithError("rows not appended");
    tenths.add(s, small);
    appends.add(s, bare);
    state.SetIterationTime(s);
  }
  qv::bench::setRatio(state, "vs_tenth", tenths);
  qv::bench::setRatio(state, "vs_append", appends);
}
BENCHMARK(OdavImport)->Arg(qv::bench::tenthAndFull()[1])->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

void OdavExport(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  qv::bench::GradedData& d = qv::bench::gradedData(n, "NAME");
  if (!d.ok) return state.SkipWithError("no data");
  static std::map<int, bool> moved;
  QString error;
  if (!moved[n]) {
    const qv::bench::DataPath target{d.dir.path(), Driver::Cdx, n};
    // Moved and graded again under the period's weights, as a save in the entry windows stores them.
    if (!qv::bench::moveToOnePeriod(target, "2020SO", "1", qv::bench::GradingOptions{}, &error))
      return state.SkipWithError(qPrintable(error));
    moved[n] = true;
    // What the generator freed goes back before the runs: the runs' peak is their own.
    qv::base::giveBackFreedMemory();
  }
  qv::G().GCBERUF = "1";
  qv::odav::OdavExportOptions o;
  o.part = 2;
  o.period = "2020SO";
  o.examDay = QDate(2020, 6, 1);
  o.trade = "1";
  // One full scan timed beside every iteration, so that load weighs on both
  // sides; the ratio is the median of the iterations' ratios (_lo, _hi: spread).
  qv::bench::Paired paired;
  std::vector<double> opening, selecting;
  qsizetype selected = 0;
  double peak = 0, before = 0;
  int runs = 0;
  // The export window works on the examinee table the program opened at its
  // start: the table is opened before the runs (the time shown as open_ms,
  // most of it the check of the five freshly written tags).
  const auto o0 = Clock::now();
  auto t = openWithTags(d.dir.path(), true);
  opening.push_back(std::chrono::duration<double>(Clock::now() - o0).count());
  if (!t) return state.SkipWithError("table not opened");
  for (auto _ : state) {
    qv::bench::resetPeakMemory();
    // What the process holds before the run (the generated data's leftovers included).
    before = std::max(before, qv::bench::residentMegabytes());
    // Result and protocol under names of their own, as the window names them
    // by the time of the run: no run empties the files of the one before.
    const QString stamp = QString::number(runs++);
    const QString file = d.path + "Ergebnis_bench_" + stamp + ".TXT";
    // The protocol goes to its file as the run goes, as the window has it.
    o.protocolFile = d.path + "Prot_ODAV_EXP_bench_" + stamp + ".TXT";
    const auto t1 = Clock::now();
    const QVector<quint32> list = qv::exchange::periodSelection(*t, o.period, true, o.trade, QString());
    const auto t2 = Clock::now();
    const auto r = qv::odav::odavExport(nullptr, t.get(), list, o, file, qv::base::now());
    const double s = std::chrono::duration<double>(Clock::now() - t1).count();
    peak = std::max(peak, qv::bench::peakMegabytes());
    selecting.push_back(std::chrono::duration<double>(t2 - t1).count());
    if (!r.fileMade) return state.SkipWithError("no result file");
    QFile::remove(file);
    QFile::remove(o.protocolFile);
    selected = list.size();
    state.SetIterationTime(s);
    paired.add(s, qv::bench::seconds([&] { qv::bench::fullScan(d.path + "DEVUDAZI.DBF", "NAME"); }));
  }
  const double scan = paired.referenceSeconds();
  // The table work alone: the selection and the reads of every selected record.
  const double reads = qv::bench::medianSeconds(3, [&] {
    const QVector<quint32> list = qv::exchange::periodSelection(*t, o.period, true, o.trade, QString());
    qint64 bytes = 0;
    const qv::odav::ExamineeFields fields(*t);
    const qv::odav::ExamineeRecords records(*t, fields, list);
    for (qsizetype i = 0; i < records.size(); ++i) bytes += records.at(i).name.size();
    benchmark::DoNotOptimize(bytes);
  });
  t->close();
  state.counters["reads_vs_scans"] = reads / scan;
  state.counters["selected"] = double(selected);
  state.counters["peak_mb"] = peak;  // the process's peak resident memory during a run
  state.counters["start_mb"] = before;  // of which held when the run started
  state.counters["scan_ms"] = scan * 1000;
  // Opening the table with its tags before the runs; the selection of a run (the rest is the export).
  state.counters["open_ms"] = qv::bench::median(opening) * 1000;
  state.counters["select_ms"] = qv::bench::median(selecting) * 1000;
  qv::bench::setRatio(state, "vs_scans", paired);
}
BENCHMARK(OdavExport)->Arg(qv::bench::tenthAndFull()[1])->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

} // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  // As the programs' start does (desktop::Application).
  qv::base::keepLargeBlocksApart();
  QTemporaryDir settings;
  qputenv("QV_REGISTRY_DIR", settings.path().toLocal8Bit());
  qv::desktop::setInteraction(std::make_unique<Answers>());
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
