// Start-up of the main program over a data path of 100,000 examinees
// (QV_BENCH_N to change) from qv_datagen, up to the shown main window, and
// its ratio to one full table scan timed beside each iteration (the median
// of the iterations' ratios, with their spread as _lo and _hi):
//   StartUp   vs_scan   start-up / one full scan of DEVUDAZI   (target <= 2)
#include "benchutil.h"
#include "datagen.h"

#include "platform/desktop/application.h"
#include "platform/desktop/interaction.h"
#include "platform/xbase/table.h"
#include "settings/globals.h"
#include "settings/registry.h"
#include "shell/appstart.h"
#include "shell/install.h"
#include "shell/shellwindow.h"

#include <QApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>

namespace {

using Clock = std::chrono::steady_clock;

int examinees() { return qv::bench::examineesFromEnv(1); }

qint64 scanOnce(const QString& folder) {
  return qv::bench::fullScan(folder + "DEVUDAZI.DBF", qv::xbase::Driver::Cdx);
}

// A user installation whose data path holds the generated examinees.
struct Installation {
  QTemporaryDir dir;
  qv::InstallPaths paths;
  bool ok = false;

  Installation() {
    qputenv("QV_REGISTRY_DIR", (dir.path() + "/registry").toLocal8Bit());
    qputenv("QV_WINDOW_REGISTRY_DIR", (dir.path() + "/fenster").toLocal8Bit());
    qputenv("XDG_CACHE_HOME", (dir.path() + "/cache").toLocal8Bit());
    paths = qv::installPaths(dir.path() + "/QV");
    QString error;
    if (!qv::installProgramFiles(paths, QString(), &error) || !qv::installUserData(paths, &error) ||
        !qv::bench::generateDataPath({paths.dataFolder, qv::xbase::Driver::Cdx, examinees()}, &error)) {
      fprintf(stderr, "Installation nicht erzeugt: %s\n", qPrintable(error));
      return;
    }
    // The stored stamp of the new table and no start information: the start
    // runs through without a box or window to answer.
    qv::G().GCDATENPFAD = paths.dataFolder;
    qv::SAVEREG_HKCU("UserDate", qv::examineeTableStamp());
    qv::SAVEREG_HKCU("StartInfo", "FALSE");
    if (scanOnce(paths.dataFolder) != examinees()) return;
    ok = true;
  }
};

Installation& installation() {
  static Installation i;
  return i;
}

void FullScan(benchmark::State& state) {
  Installation& in = installation();
  if (!in.ok) return state.SkipWithError("no data");
  for (auto _ : state) benchmark::DoNotOptimize(scanOnce(in.paths.dataFolder));
}

// From the start operation to the shown main window (no start wait, no
// event loop); the window is closed outside the measured time.
void StartUp(benchmark::State& state) {
  Installation& in = installation();
  if (!in.ok) return state.SkipWithError("no data");
  qv::bench::Paired scans;
  for (auto _ : state) {
    state.PauseTiming();
    const double scan = qv::bench::seconds([&] { scanOnce(in.paths.dataFolder); });
    state.ResumeTiming();
    qv::resetGlobals();
    qv::StartOptions options;
    options.wait = [] {};
    options.runEventLoop = false;
    options.programFolder = in.paths.programFolder;
    auto start = std::make_unique<qv::APPSTART>(options);
    auto t0 = Clock::now();
    start->START();
    scans.add(std::chrono::duration<double>(Clock::now() - t0).count(), scan);
    if (start->endedAt() != 0 || !start->shell() || !start->shell()->isVisible())
      return state.SkipWithError("the start-up ended early");
    state.PauseTiming();
    qv::G().GLBEENDEN = true;
    start->finish();
    start.reset();
    state.ResumeTiming();
  }
  qv::bench::setRatio(state, "vs_scan", scans);
  state.SetLabel(QString("%1 Prüflinge").arg(examinees()).toStdString());
}

BENCHMARK(FullScan)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(StartUp)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  qv::desktop::installGermanLocale(app);
  // Every box answers at once with its default button.
  qv::desktop::setInteraction(std::make_unique<qv::desktop::ScriptedInteraction>());
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
