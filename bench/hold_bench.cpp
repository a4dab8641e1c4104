// The cost of a change left standing to every write of its table: a bulk
// run writes one field of 10,000 examinees (a tenth of QV_BENCH_N), each
// under its record lock as the roads write, beside a standing change of
// 2,000 record steps on the table's other examinees (none of them written by
// the run), timed beside the same run on a copy of the table where no change
// stands (the reference, in the same iteration). The ratio (vs_free) is the
// median of the iterations' ratios. The guard reads the notes once per table
// opened and asks whether a record is held in constant time in the note's
// size: the run pays one read of the note beside its writes (target <= 1.5),
// where a look at every step at every write cost some hundred times a bare
// write.
#include "benchmain.h"
#include "benchutil.h"

#include "platform/xbase/table.h"
#include "settings/globals.h"
#include "tables/changejournal.h"
#include "tables/structures.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using qv::xbase::Table;

int written() { return qv::bench::examineesFromEnv(10000 * 10) / 10; }
constexpr int kSteps = 2000;

// A data folder with kSteps + n examinees; with noted, a change of the first
// kSteps left standing (written as its road writes it, none of its steps taken).
struct Folder {
  QTemporaryDir dir;
  QString path = dir.path() + u'/';
  bool ok = false;
  Folder(int n, bool noted) {
    if (!Table::create(path + "DEVUDAZI", qv::DBSTRUC_DEVUDAZI(), qv::xbase::Driver::Cdx)) return;
    auto t = open();
    for (int i = 0; i < kSteps + n; ++i)
      if (!t || !t->appendWith([&](Table& r) {
            return r.putString("AVNR", QString::number(100000 + i)) && r.putString("NAME", QStringLiteral("Prüfling %1").arg(i)) &&
                   r.putString("JAHR", "2024SO") && r.putString("PNR", QString::number(i));
          }))
        return;
    if (noted) {
      qv::tables::ChangeNote note(path, QStringLiteral("DEVUDAZI"), QStringLiteral("Massenänderung"));
      for (quint32 r = 1; r <= quint32(kSteps); ++r) {
        QByteArray before, after;
        if (!t->goTo(r) || !t->lockRecord(r) || !t->stageUpdate([](Table& e) { return e.putString("JAHR", "2025SO"); }, &before, &after))
          return;
        note.change(r, before, after);
      }
      QString why;
      if (!note.write(*t, &why)) return;
      note.keep();
      t->unlock();
    }
    ok = true;
  }
  std::shared_ptr<Table> open() const { return Table::open(path + "DEVUDAZI", {qv::xbase::Driver::Cdx, false, false}); }
  // The bulk run: one field of the n examinees after the noted ones, each under its lock.
  double run(int n, const char* value) const {
    return qv::bench::seconds([&] {
      auto t = open();
      for (quint32 r = kSteps + 1; r <= quint32(kSteps + n); ++r) {
        const bool ok = t->goTo(r) && t->lockRecord(r) && t->updateWith([&](Table& e) { return e.putString("P3", value); });
        t->unlock();
        benchmark::DoNotOptimize(ok);
      }
    });
  }
};

void BulkWrite(benchmark::State& state) {
  const int n = written();
  const QTemporaryDir store;
  qputenv("QV_REGISTRY_DIR", store.path().toLocal8Bit());
  qv::tables::holdStandingChanges();
  const Folder free(n, false), noted(n, true);
  if (!free.ok || !noted.ok) {
    state.SkipWithError("the data folders could not be made");
    return;
  }
  qv::bench::Paired paired;
  int round = 0;
  for (auto _ : state) {
    const char* value = ++round % 2 ? "Anna" : "Bert";
    state.PauseTiming();
    const double reference = free.run(n, value);
    state.ResumeTiming();
    paired.add(noted.run(n, value), reference);
  }
  qv::bench::setRatio(state, "vs_free", paired);
  state.counters["free_ms"] = paired.referenceSeconds() * 1000;
}

BENCHMARK(BulkWrite)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv) { return qv::bench::runWithApplication(argc, argv); }
