// Table layer on a data path of 100,000 examinees (QV_BENCH_N to change,
// 1000000 for the million, not run in CI), for both drivers (argument 0:
// DBFNTX, 1: DBFCDX). Each case also reports its ratio to the reference it
// is measured against, timed beside each iteration (the median of the
// iterations' ratios):
//   FullScan     vs_raw         scan / reading the DBF file raw      (target <= 2)
//                vs_tenth       scan of n examinees / of n/10        (target <= 12)
//   BuildSixTags vs_3scans      six tag builds / three full scans    (target <= 1)
//                               through Table::createTags, one call per table as the system builds them;
//                               BuildSixTagsByTag: the same through Table::createTag, tag by tag;
//                               BuildSixTagsEvaluated: one walk with KeyExpression::evaluate and
//                               TagFile::build side by side, outside the table's bulk path
//   Seek         vs_scan        one seek / one full scan             (target < 0.001)
#include "benchmain.h"
#include "benchutil.h"
#include "datagen.h"

#include "platform/xbase/table.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <vector>

namespace {

using qv::xbase::Driver;
using qv::xbase::Table;
using Clock = std::chrono::steady_clock;

int examinees() { return qv::bench::examineesFromEnv(1); }

Driver driverOf(const benchmark::State& state) { return state.range(0) == 0 ? Driver::Ntx : Driver::Cdx; }

qint64 readRaw(const QString& path) {
  int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
  if (fd < 0) return -1;
  std::vector<char> buf(1 << 20);
  qint64 total = 0;
  for (;;) {
    ssize_t n = ::read(fd, buf.data(), buf.size());
    if (n <= 0) break;
    total += n;
  }
  ::close(fd);
  return total;
}

using qv::bench::fullScan;
using qv::bench::medianSeconds;

struct Data {
  QTemporaryDir dir;
  qv::bench::DataPath target;
  QString dbf;
  bool ok = false;
};

Data& data(Driver driver, int n = examinees()) {
  static std::map<std::pair<Driver, int>, std::unique_ptr<Data>> all;
  auto& d = all[{driver, n}];
  if (!d) {
    d = std::make_unique<Data>();
    d->target = {d->dir.path(), driver, n};
    d->dbf = QDir(d->dir.path()).filePath("DEVUDAZI.DBF");
    QString error;
    d->ok = qv::bench::generateDataPath(d->target, &error);
    if (!d->ok) fprintf(stderr, "Daten nicht erzeugt: %s\n", qPrintable(error));
  }
  return *d;
}

double scanSeconds(const Data& d, Driver driver) {
  return qv::bench::seconds([&] { fullScan(d.dbf, driver); });
}

void setLabel(benchmark::State& state) { state.SetLabel(state.range(0) == 0 ? "DBFNTX" : "DBFCDX"); }

void RawRead(benchmark::State& state) {
  Data& d = data(driverOf(state));
  if (!d.ok) return state.SkipWithError("no data");
  qint64 bytes = 0;
  for (auto _ : state) bytes += readRaw(d.dbf);
  state.SetBytesProcessed(bytes);
  setLabel(state);
}

void FullScan(benchmark::State& state) {
  const Driver driver = driverOf(state);
  Data& d = data(driver);
  Data& tenth = data(driver, examinees() / 10);
  if (!d.ok || !tenth.ok) return state.SkipWithError("no data");
  qv::bench::Paired raws, tenths;
  qint64 records = 0;
  for (auto _ : state) {
    const double raw = qv::bench::seconds([&] { readRaw(d.dbf); });
    const double small = scanSeconds(tenth, driver);
    const double s = qv::bench::seconds([&] { records += fullScan(d.dbf, driver); });
    raws.add(s, raw);
    tenths.add(s, small);
    state.SetIterationTime(s);
  }
  state.SetItemsProcessed(records);
  state.SetBytesProcessed(static_cast<int64_t>(QFileInfo(d.dbf).size()) * state.iterations());
  qv::bench::setRatio(state, "vs_raw", raws);
  qv::bench::setRatio(state, "vs_tenth", tenths);
  setLabel(state);
}

void Seek(benchmark::State& state) {
  Data& d = data(driverOf(state));
  if (!d.ok) return state.SkipWithError("no data");
  qv::xbase::OpenOptions o;
  o.driver = driverOf(state);
  auto t = Table::open(d.dbf, o);
  if (!t || !t->openTag(QDir(d.dir.path()).filePath("INNAME")) || !t->setOrder("INNAME"))
    return state.SkipWithError("tag not opened");
  std::mt19937 rng(1);
  std::vector<QString> keys;
  for (int i = 0; i < 1024; ++i) keys.push_back(qv::bench::examineeName(1 + static_cast<int>(rng() % d.target.examinees)).toUpper());
  // A full scan beside every 1,024 seeks.
  size_t k = 0, hits = 0;
  double total = 0;
  std::vector<double> scans;
  for (auto _ : state) {
    if (k % 1024 == 0) {
      state.PauseTiming();
      scans.push_back(scanSeconds(d, driverOf(state)));
      state.ResumeTiming();
    }
    auto t0 = Clock::now();
    hits += t->seek(keys[k++ % keys.size()]) ? 1 : 0;
    total += std::chrono::duration<double>(Clock::now() - t0).count();
  }
  if (hits != static_cast<size_t>(state.iterations())) state.SkipWithError("a seek missed");
  state.counters["vs_scan"] = total / static_cast<double>(state.iterations()) / qv::bench::median(scans);
  setLabel(state);
}

// Runs one build of the six tags per iteration; reports its ratio to three
// full scans timed beside it.
void buildCase(benchmark::State& state, bool (*build)(const qv::bench::DataPath&, QString*)) {
  const Driver driver = driverOf(state);
  Data& d = data(driver);
  if (!d.ok) return state.SkipWithError("no data");
  qv::bench::Paired scans;
  for (auto _ : state) {
    const double three = scanSeconds(d, driver) + scanSeconds(d, driver) + scanSeconds(d, driver);
    QString error;
    bool ok = false;
    const double s = qv::bench::seconds([&] { ok = build(d.target, &error); });
    if (!ok) return state.SkipWithError(qPrintable(error));
    scans.add(s, three);
    state.SetIterationTime(s);
  }
  qv::bench::setRatio(state, "vs_3scans", scans);
  setLabel(state);
}

// The six tags as the system builds them: Table::createTags once per table
// (one walk over the table, files sorted and written side by side).
void BuildSixTags(benchmark::State& state) { buildCase(state, &qv::bench::buildAllTags); }

// The six tags one after the other through Table::createTag (one walk per tag).
void BuildSixTagsByTag(benchmark::State& state) { buildCase(state, &qv::bench::buildAllTagsByTag); }

// One walk per table with keys through KeyExpression::evaluate, files through TagFile::build.
void BuildSixTagsEvaluated(benchmark::State& state) { buildCase(state, &qv::bench::buildAllTagsEvaluated); }

// Appends examinees to a copy of the data path, with the five examinee tags
// open and kept current, under the append and record locks of a shared table.
void Append(benchmark::State& state) {
  Data& d = data(driverOf(state));
  if (!d.ok) return state.SkipWithError("no data");
  QTemporaryDir copy;
  for (const QString& f : QDir(d.dir.path()).entryList(QDir::Files))
    QFile::copy(QDir(d.dir.path()).filePath(f), QDir(copy.path()).filePath(f));
  qv::xbase::OpenOptions o;
  o.driver = driverOf(state);
  auto t = Table::open(QDir(copy.path()).filePath("DEVUDAZI.DBF"), o);
  if (!t) return state.SkipWithError("table not opened");
  for (const char* tag : {"INNR", "INNRG2", "INNAME", "INAVNR", "INTIND"})
    if (!t->openTag(QDir(copy.path()).filePath(tag))) return state.SkipWithError("tag not opened");
  int i = d.target.examinees;
  for (auto _ : state) {
    ++i;
    bool ok = t->appendBlank() && t->lockRecord() && t->putString("NAME", qv::bench::examineeName(i)) &&
              t->putString("AVNR", QString::number(90000000 + i)) && t->putString("JAHR", "2025SO") &&
              t->putString("PNR", QString::number(i % 100000)) &&
              t->putString("TINDEX", QStringLiteral("20250101120000%1_00").arg(i, 6, 10, QChar(u'0')));
    t->unlock();
    if (!ok) return state.SkipWithError(qPrintable(t->lastError()));
  }
  state.SetItemsProcessed(state.iterations());
  setLabel(state);
}

BENCHMARK(RawRead)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(FullScan)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();
BENCHMARK(Seek)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BuildSixTags)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();
BENCHMARK(BuildSixTagsByTag)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK(BuildSixTagsEvaluated)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();
BENCHMARK(Append)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->Iterations(2000);

} // namespace

int main(int argc, char** argv) { return qv::bench::runWithApplication(argc, argv); }
