// Backup and restore of a data path with 100,000 examinees (QV_BENCH_N
// changes that), its period folders and task tables. Each case reports its
// ratio to a plain copy of the same files timed beside it in every iteration
// (the median of the iterations' ratios, lowest and highest as _lo and _hi),
// so that load on the machine weighs on both sides:
//  - complete backup (plan, copy, read back and compare, rename): target <= 2x;
//  - restore (staging copy with verification, table check, swap): target <= 2.5x.
// The plain copy reads and writes every file with a 1 MB buffer and ends, as
// both cases do, with one sync of the file system.
#include "benchutil.h"
#include "datagen.h"
#include "maintenance/restore.h"
#include "platform/desktop/interaction.h"
#include "platform/os/files.h"
#include "platform/os/verifiedcopy.h"
#include "settings/globals.h"
#include "settings/winhelpers.h"
#include "tables/tabledriver.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

int examinees() { return qv::bench::examineesFromEnv(1); }

void copyRaw(const QString& from, const QString& to) {
  std::vector<char> buf(1 << 20);
  QDir().mkpath(to);
  QDirIterator it(from, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    const QString target = to + path.mid(from.size());
    if (it.fileInfo().isDir()) {
      QDir().mkpath(target);
      continue;
    }
    const int in = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    const int out = ::open(QFile::encodeName(target).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    for (ssize_t n; (n = ::read(in, buf.data(), buf.size())) > 0;) {
      if (::write(out, buf.data(), size_t(n)) != n) break;
    }
    ::close(in);
    ::close(out);
  }
  const int fd = ::open(QFile::encodeName(to).constData(), O_RDONLY);
  ::syncfs(fd);
  ::close(fd);
}

template <class F>
double seconds(F&& f) {
  const auto t0 = Clock::now();
  f();
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

struct Shared {
  QTemporaryDir dir;
  QString data, backup;
  bool ok = false;
};

// The file system's pending writes (removals too) done outside the timing, so
// that no timed sync pays for the step before it.
void settle(const QString& folder) {
  const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY);
  ::syncfs(fd);
  ::close(fd);
}

// One plain copy of the data path, removed again afterwards.
double rawCopySeconds(Shared& s) {
  const QString to = s.dir.filePath("raw");
  settle(s.dir.path());
  const double t = seconds([&] { copyRaw(s.data, to); });
  qv::ORDNERENTFERNEN(nullptr, to, s.dir.path(), false);
  settle(s.dir.path());
  return t;
}


Shared& shared() {
  static Shared s;
  static bool made = false;
  if (!made) {
    made = true;
    s.data = s.dir.filePath("QV/Daten");
    s.backup = s.dir.filePath("Sicherung/20240403_090507_Daten_kpl");
    qv::bench::DataPath target{s.data, qv::xbase::Driver::Cdx, examinees()};
    QString error;
    s.ok = qv::bench::generateDataPath(target, &error) && qv::bench::generatePeriodFolders(target, &error);
    if (!s.ok) fprintf(stderr, "Daten nicht erzeugt: %s\n", qPrintable(error));
    QDir().mkpath(s.dir.filePath("Sicherung"));
    s.ok = s.ok && qv::os::copyTree(s.data, s.backup).ok;
    if (s.ok) rawCopySeconds(s);  // every file once through the page cache before the first iteration
  }
  return s;
}

void CompleteBackup(benchmark::State& state) {
  Shared& s = shared();
  if (!s.ok) return state.SkipWithError("no data");
  qv::bench::Paired raws;
  for (auto _ : state) {
    const QString partial = s.dir.filePath("Sicherung/.neu.unvollstaendig");
    const QString final = s.dir.filePath("Sicherung/neu");
    settle(s.dir.path());
    const double t = seconds([&] {
      qv::os::OpResult r;
      const qv::os::CopyPlan plan = qv::os::planTree(s.data, partial, r);
      r = qv::os::copyVerified(plan);
      if (!r.ok || !QDir().rename(partial, final)) state.SkipWithError("backup failed");
    });
    state.SetIterationTime(t);
    qv::ORDNERENTFERNEN(nullptr, final, s.dir.path(), false);
    raws.add(t, rawCopySeconds(s));
  }
  qv::bench::setRatio(state, "ratio_to_raw_copy", raws);
  state.counters["raw_copy_ms"] = raws.referenceSeconds() * 1000;
}

void Restore(benchmark::State& state) {
  Shared& s = shared();
  if (!s.ok) return state.SkipWithError("no data");
  qv::bench::Paired raws;
  for (auto _ : state) {
    qv::G().GCDATENPFAD = s.data + '/';
    qv::RestoreOutcome out;
    settle(s.dir.path());
    const double t = seconds([&] { out = qv::runRestore(nullptr, {s.backup, s.data + '/', QString(), false}); });
    if (!out.ok) {
      // The box that said why, for whoever reads the benchmark's output.
      auto* boxes = dynamic_cast<qv::desktop::ScriptedInteraction*>(&qv::desktop::interaction());
      const QString why = boxes && !boxes->shown().isEmpty() ? boxes->shown().last().text : QString();
      return state.SkipWithError(("restore failed: " + why.toStdString()).c_str());
    }
    state.SetIterationTime(t);
    qv::ORDNERENTFERNEN(nullptr, out.rollbackFolder, s.dir.filePath("QV"), false);
    raws.add(t, rawCopySeconds(s));  // the plain copy beside each restore
  }
  qv::bench::setRatio(state, "ratio_to_raw_copy", raws);
  state.counters["raw_copy_ms"] = raws.referenceSeconds() * 1000;
}

} // namespace

BENCHMARK(CompleteBackup)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK(Restore)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  qv::desktop::setInteraction(std::make_unique<qv::desktop::ScriptedInteraction>());
  qv::resetGlobals();
  qv::SETDEFAULTDRIVER(QStringLiteral("DBFCDX"));
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
