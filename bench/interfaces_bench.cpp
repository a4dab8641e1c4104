// The CSV result export and the dBASE import on generated data paths (100,000
// examinees with points of both parts and the periods' weighting tables;
// QV_BENCH_N changes that). Each case reports its ratio to a reference
// measured in the same run:
//   ErgebExport/0,1  excess_vs_budget  (export - computing the same result tables alone)
//                                      / (2 full scans of DEVUDAZI + writing the file's bytes raw)   (target <= 1)
//                    loads             weighting tables read by the export (each once per run)
//   DbfWholeFile     vs_append         whole-file import with recreation / Table::appendFrom of the
//                                      same source into an empty table                               (target <= 3)
//   DbfSelection     growth            selection path, every row marked, a task table for every
//                                      tenth examinee: time(N) / time(N/10)                          (target <= 15)
#include "benchutil.h"
#include "datagen.h"
#include "gradingdata.h"

#include "grading/weights.h"
#include "interfaces/dbfimport.h"
#include "interfaces/ergebexport.h"
#include "platform/base/clock.h"
#include "platform/desktop/interaction.h"
#include "platform/os/files.h"
#include "platform/os/process.h"
#include "platform/xbase/table.h"
#include "printprogram/holensdaten.h"
#include "settings/globals.h"
#include "tables/opendb.h"
#include "tables/structures.h"
#include "tables/tabledriver.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

namespace {

using qv::xbase::Driver;
using qv::xbase::Table;
using qv::bench::medianSeconds;
using Clock = std::chrono::steady_clock;

int benchN() { return qEnvironmentVariableIsSet("QV_BENCH_N") ? qEnvironmentVariableIntValue("QV_BENCH_N") : 100000; }

// A generated data path with grading data and task tables for every tenth examinee.
struct Source {
  QTemporaryDir dir;
  QString path;
  bool ok = false;
  explicit Source(int n) {
    path = dir.path() + u'/';
    QString error;
    const qv::bench::DataPath target{dir.path(), Driver::Cdx, n};
    ok = qv::bench::generateDataPath(target, &error, false) &&
         qv::bench::generateGradingData(target, qv::bench::GradingOptions{}, &error) &&
         qv::bench::generateExamineeTaskTables(target, &error, 10, QStringLiteral("1"));
    if (!ok) fprintf(stderr, "Daten nicht erzeugt: %s\n", qPrintable(error));
  }
};

Source& big() {
  static Source s(benchN());
  return s;
}

void fullScan(const QString& dbf) {
  auto t = Table::open(dbf, {Driver::Cdx, false, true});
  qint64 bytes = 0;
  const int field = t->fieldIndex("JAHR");
  for (t->goTop(); !t->eof(); t->skip()) bytes += t->rawField(field).size();
  benchmark::DoNotOptimize(bytes);
}

void useDataPath(const QString& path) {
  qv::G().GCDATENPFAD = path;
  qv::G().GCTEMPPFAD = path + "tmp/";
  QDir().mkpath(qv::G().GCTEMPPFAD);
}

// The period with the most examinees of part 1 or 2 in the program's trade.
QString busiestPeriod(bool part2) {
  QString best;
  qsizetype most = 0;
  for (const QString& p : qv::bench::gradingPeriods()) {
    const auto sel = qv::interfaces::ergebSelection(p, part2);
    if (sel && sel->size() > most) {
      most = sel->size();
      best = p;
    }
  }
  return best;
}

void ErgebExport(benchmark::State& state) {
  Source& s = big();
  if (!s.ok) return state.SkipWithError("no data");
  useDataPath(s.path);
  const bool matrix = state.range(0) == 1;
  const bool part2 = false;
  const QString period = busiestPeriod(part2);
  const QVector<quint32> rows = *qv::interfaces::ergebSelection(period, part2);
  double total = 0, compute = 0, raw = 0, scans = 0;
  int loads = 0;
  for (auto _ : state) {
    // The references beside each run: a full scan, the raw write, the computation alone.
    scans += medianSeconds(1, [&] { fullScan(s.path + "DEVUDAZI.DBF"); });
    qv::desktop::scripted()->clear();
    const auto t0 = Clock::now();
    const auto run = qv::interfaces::ergebExport(nullptr, period, part2, matrix, rows, qv::base::now());
    const double sec = std::chrono::duration<double>(Clock::now() - t0).count();
    total += sec;
    state.SetIterationTime(sec);
    const QByteArray bytes = [&] {
      QFile f(run.file);
      f.open(QIODevice::ReadOnly);
      return f.readAll();
    }();
    // Writing the same bytes raw, in blocks of one examinee's size.
    raw += medianSeconds(1, [&] {
      QFile f(qv::G().GCTEMPPFAD + "raw.csv");
      f.open(QIODevice::WriteOnly);
      const qsizetype block = std::max<qsizetype>(1, bytes.size() / std::max<qsizetype>(1, rows.size()));
      for (qsizetype at = 0; at < bytes.size(); at += block) {
        f.write(bytes.constData() + at, std::min(block, bytes.size() - at));
        f.flush();
      }
    });
    for (const QFileInfo& f : QDir(qv::G().GCTEMPPFAD).entryInfoList(QDir::Files)) QFile::remove(f.filePath());
    // The same result tables computed alone, weighting tables read once.
    compute += medianSeconds(1, [&] {
      qv::OPENDB(QStringLiteral("DEVUDAZI"));
      Table& t = *qv::G().GODEVUDAZI;
      auto source = std::make_shared<qv::grading::CachedWeightSource>();
      qv::grading::GradingContext ctx = qv::grading::GradingContext::fromGlobals();
      ctx.weights = source;
      const auto groups = qv::druck::gruppenQuelle(ctx, period, part2);
      qint64 size = 0;
      for (quint32 r : rows) {
        t.goTo(r);
        const auto out = qv::druck::HOLENSDATEN(qv::druck::nsDatenAusSatz(t, part2), part2, QStringLiteral("1"), false, groups);
        size += out.R(11, 12).size();
      }
      benchmark::DoNotOptimize(size);
      loads = source->loads();
      qv::DATABASECLOSE();
    });
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["examinees"] = static_cast<double>(rows.size());
  state.counters["loads"] = loads;
  state.counters["compute_ms"] = compute / n * 1000;
  state.counters["budget_ms"] = (2 * scans + raw) / n * 1000;
  state.counters["excess_vs_budget"] = std::max(0.0, total - compute) / (2 * scans + raw);
}

// An empty examinee table with its tags in a fresh data path.
void emptyTarget(const QString& path) {
  QDir(path).removeRecursively();
  QDir().mkpath(path);
  Table::create(path + "DEVUDAZI", qv::DBSTRUC_DEVUDAZI(), Driver::Cdx);
  Table::create(path + "PRUEFER", qv::DBSTRUC_PRUEFER(), Driver::Cdx);
  auto t = Table::open(path + "DEVUDAZI", {Driver::Cdx, true, false});
  for (const qv::TagSpec& tag : qv::INDEXTAGS("DEVUDAZI")) t->createTag(path + tag.name, tag.expression);
}

void DbfWholeFile(benchmark::State& state) {
  Source& s = big();
  if (!s.ok) return state.SkipWithError("no data");
  QTemporaryDir work;
  const QString target = work.path() + "/daten/";
  qv::interfaces::DbfImportRequest req;
  req.source = s.path + "DEVUDAZI.DBF";
  req.examinees = true;
  req.allRows = true;
  req.recreate = true;
  double total = 0, reference = 0;
  for (auto _ : state) {
    emptyTarget(target);
    useDataPath(target);
    qv::desktop::scripted()->clear();
    qv::desktop::scripted()->answer(qv::desktop::No);  // no task tables
    const auto t0 = Clock::now();
    const auto run = qv::interfaces::DBFIMPORTRUN(nullptr, req);
    const double sec = std::chrono::duration<double>(Clock::now() - t0).count();
    if (!run.imported) return state.SkipWithError("import failed");
    total += sec;
    state.SetIterationTime(sec);
    emptyTarget(target);
    reference += medianSeconds(1, [&] {
      auto t = Table::open(target + "DEVUDAZI", {Driver::Cdx, true, false});
      t->appendFrom(req.source, Driver::Cdx);
    });
  }
  state.counters["vs_append"] = total / reference;
  state.counters["append_ms"] = reference / static_cast<double>(state.iterations()) * 1000;
}

double selectionSeconds(const Source& s, const QString& target) {
  auto src = Table::open(s.path + "DEVUDAZI.DBF", {Driver::Cdx, false, true});
  qv::interfaces::DbfImportRequest req;
  req.source = s.path + "DEVUDAZI.DBF";
  for (quint32 r = 1; r <= src->recCount(); ++r) {
    src->goTo(r);
    if (src->deleted()) continue;
    req.marked.append({r, src->getString("NAME").trimmed(), src->getString("AVNR").trimmed(), src->getString("JAHR"),
                       src->getString("JAHR_G")});
  }
  src->close();
  emptyTarget(target);
  useDataPath(target);
  qv::desktop::scripted()->clear();
  qv::desktop::scripted()->answer(qv::desktop::Yes);  // the task tables too
  const auto t0 = Clock::now();
  qv::interfaces::DBFIMPORTRUN(nullptr, req);
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

void DbfSelection(benchmark::State& state) {
  Source& s = big();
  if (!s.ok) return state.SkipWithError("no data");
  static Source small(std::max(1, benchN() / 10));
  if (!small.ok) return state.SkipWithError("no data");
  QTemporaryDir work;
  double large = 0, little = 0;
  for (auto _ : state) {
    const double sec = selectionSeconds(s, work.path() + "/gross/");
    large += sec;
    state.SetIterationTime(sec);
    little += selectionSeconds(small, work.path() + "/klein/");
  }
  state.counters["growth"] = large / little;
  state.counters["small_ms"] = little / static_cast<double>(state.iterations()) * 1000;
}

BENCHMARK(ErgebExport)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(DbfWholeFile)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(DbfSelection)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  qv::desktop::setInteraction(std::make_unique<qv::desktop::ScriptedInteraction>());
  qv::os::setOpenHook([](const QString&) { return true; });
  qv::SETDEFAULTDRIVER("DBFCDX");
  qv::G().GCBERUF = QStringLiteral("1");
  qv::G().GABERUFE = QStringList{"1", "2", "3", "4", "5", "6", "7"};
  qv::G().GLWARNGRDAT = false;
  qv::G().GCZEITQV1 = QStringLiteral("2005SO");
  qv::base::setFixedNow(QDateTime(QDate(2020, 8, 1), QTime(10, 0)));
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
