// The list of names already named in a box (a start names a planted name
// once, not at every start), with as many planted names as a colleague may
// leave: 100,000 (QV_BENCH_N changes that) and a tenth of them. Each case is
// timed beside an lstat of every planted name in the same iteration (what a
// start pays anyway to see what stands there), and reports the median of the
// iterations' ratios:
//  - FirstStart: every name is new, the list takes them all in one append;
//  - LaterStart: every name is in the list, read once as by a new start;
// and the growth from a tenth of the names to all of them (vs_tenth: 10 for
// linear work).
#include "benchmain.h"
#include "benchutil.h"
#include "platform/os/ownwork.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>

namespace {

// A folder of n planted files and a store of its own for the list.
struct Planted {
  QTemporaryDir dir;
  QStringList paths;
  explicit Planted(int n) {
    QDir().mkpath(dir.path() + "/store");
    QDir().mkpath(dir.path() + "/data");
    qputenv("QV_REGISTRY_DIR", (dir.path() + "/store").toLocal8Bit());
    paths.reserve(n);
    for (int i = 0; i < n; ++i) {
      const QString p = dir.path() + "/data/DEVUDAZI.AEN.~qv" + QString::number(i, 36);
      const int fd = ::open(QFile::encodeName(p).constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
      if (fd >= 0) ::close(fd);
      paths << p;
    }
  }
  // The reference: one lstat of every planted name.
  double lstatAll() const {
    return qv::bench::seconds([&] {
      struct stat st;
      for (const QString& p : paths) benchmark::DoNotOptimize(::lstat(QFile::encodeName(p).constData(), &st));
    });
  }
  void forgetList() const {
    QFile::remove(dir.path() + "/store/OwnWork/gemeldet.lst");
  }
};

int full() { return qv::bench::examineesFromEnv(1000); }

std::map<int, double>& seconds(bool later) {
  static std::map<int, double> first, then;
  return later ? then : first;
}

void run(benchmark::State& state, bool later) {
  const int n = int(state.range(0));
  Planted planted(n);
  qv::bench::Paired paired;
  int more = 0;
  for (auto _ : state) {
    state.PauseTiming();
    qv::os::detail::forgetReportedForTests();
    if (!later) planted.forgetList();
    else if (paired.caseSeconds() == 0 && qv::os::reportOnce(planted.paths, &more).isEmpty() && more == 0) {
      state.SkipWithError("the list took no name");
      return;
    }
    qv::os::detail::forgetReportedForTests();
    const double reference = planted.lstatAll();
    state.ResumeTiming();
    const double s = qv::bench::seconds([&] { benchmark::DoNotOptimize(qv::os::reportOnce(planted.paths, &more)); });
    state.PauseTiming();
    if (!later && more + qv::os::kReportScreenful != n) {
      state.SkipWithError("not every name was new");
      return;
    }
    if (later && more != 0) {
      state.SkipWithError("a name came back");
      return;
    }
    paired.add(s, reference);
    state.ResumeTiming();
  }
  qv::bench::setRatio(state, "vs_lstat", paired);
  seconds(later)[n] = paired.caseSeconds();
  if (n == full() && seconds(later).count(n / 10) && seconds(later)[n / 10] > 0)
    state.counters["vs_tenth"] = seconds(later)[n] / seconds(later)[n / 10];
}

void FirstStart(benchmark::State& state) { run(state, false); }
void LaterStart(benchmark::State& state) { run(state, true); }

void sizes(benchmark::internal::Benchmark* b) {
  for (int n : qv::bench::tenthAndFull(100)) b->Arg(n);
  b->Unit(benchmark::kMillisecond)->Iterations(3);
}

BENCHMARK(FirstStart)->Apply(sizes);
BENCHMARK(LaterStart)->Apply(sizes);

} // namespace

int main(int argc, char** argv) { return qv::bench::runWithApplication(argc, argv); }
