// The points import on generated data (100,000 examinees, QV_BENCH_N to
// change; DBFCDX): a swap-out table copied from the examinee table with new
// part-1 sums, and its task tables for every tenth examinee in the swap-out
// folder's layout; every row marked. Each iteration on a fresh copy of the
// data path made outside the timing. Ratio against a reference timed beside
// each iteration (the median of the iterations' ratios, spread as _lo, _hi):
//   PointsImport/n  vs_tenth  run over n rows / over n/10 rows (target <= 15)
#include "benchmain.h"
#include "benchutil.h"
#include "datagen.h"

#include "interfaces/points/pointsimport.h"
#include "platform/desktop/interaction.h"
#include "platform/os/files.h"
#include "settings/globals.h"
#include "tables/opendb.h"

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

int examinees() { return qv::bench::examineesFromEnv(); }

// A data path and its swap-out folder for n examinees, made once per n.
struct Source {
  QTemporaryDir dir;
  bool ok = false;
  QString error;
  QString data() const { return dir.filePath("daten"); }
  QString swap() const { return dir.filePath("aus/AUS_ALLE_T1.DBF"); }
};

Source& source(int n) {
  static std::map<int, std::unique_ptr<Source>> made;
  auto& s = made[n];
  if (s) return *s;
  s = std::make_unique<Source>();
  qv::bench::DataPath target{s->data(), Driver::Cdx, n};
  s->ok = qv::bench::generateDataPath(target, &s->error) &&
          qv::bench::generateSwapOut(target, s->dir.filePath("aus"), QStringLiteral("AUS_ALLE_T1"), 10, &s->error);
  return *s;
}

// One import of the swap-out of n examinees into a fresh copy; -1 when nothing was taken over.
double importSeconds(int n, qv::points::PointsResult* result) {
  Source& src = source(n);
  if (!src.ok) return -1;
  qv::points::PointsRequest rq{src.swap(), QStringLiteral("Punkte-Import aus Teil1 erkannt"), {}};
  for (int i = 1; i <= n; ++i) rq.records << quint32(i);
  qv::G().GCBERUF = QStringLiteral("1");
  QTemporaryDir copy;
  qv::os::copyTree(src.data(), copy.path());
  qv::G().GCDATENPFAD = copy.path() + QLatin1Char('/');
  qv::G().GCTEMPPFAD = copy.path() + QLatin1Char('/');
  qv::points::PointsResult r;
  const double s = qv::bench::seconds([&] { r = qv::points::runPointsImport(nullptr, rq); });
  if (result) *result = r;
  return !r.ran || r.written == 0 || r.tables1 == 0 ? -1 : s;
}

void PointsImport(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  if (!source(n).ok) return state.SkipWithError(source(n).error.toStdString().c_str());
  if (!source(n / 10).ok) return state.SkipWithError(source(n / 10).error.toStdString().c_str());
  qv::bench::Paired tenths;
  for (auto _ : state) {
    const double small = importSeconds(n / 10, nullptr);
    qv::points::PointsResult r;
    const double s = importSeconds(n, &r);
    if (s < 0 || small < 0) return state.SkipWithError("nothing taken over");
    state.counters["written"] = r.written;
    state.counters["tables"] = r.tables1 + r.tables2;
    tenths.add(s, small);
    state.SetIterationTime(s);
  }
  qv::bench::setRatio(state, "vs_tenth", tenths);
}

BENCHMARK(PointsImport)->Arg(examinees())->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv) {
  return qv::bench::runWithApplication(argc, argv, [] {
    qv::desktop::setInteraction(std::make_unique<qv::desktop::ScriptedInteraction>());
    qv::tables::setRetryWait([] {});
  });
}
