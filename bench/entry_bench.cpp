// The entry windows' search by exam number and full load of one examinee
// on generated data of 10,000 and 100,000 examinees: part 1 (five pages
// read, recomputed and shown, task tables counted) and part 2 (the
// admission checks, four pages, the panel with its pass decision).
//   SearchAndLoad/N       ms_per_load  the time of one search and load (part 1)
//   SearchAndLoadPart2/N  ms_per_load  the same in the part-2 window
//                         vs_tenth     time per load at 100k / at 10k, both in every iteration (the median
//                                      of the iterations' ratios)  (target <= 2: a load does not grow with the table)
#include "benchutil.h"
#include "datagen.h"
#include "gradingdata.h"

#include "entry/erfqv1_wnd.h"
#include "entry/erfqv2_wnd.h"
#include "platform/desktop/interaction.h"
#include "platform/xbase/table.h"
#include "settings/globals.h"
#include "tables/tabledriver.h"

#include <QApplication>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <memory>

namespace {

using qv::xbase::Driver;
using qv::xbase::Table;
using Clock = std::chrono::steady_clock;

struct Examinee {
  QString period, number;
};

struct Data {
  QTemporaryDir dir;
  QString path;
  std::vector<Examinee> examinees;  // trade 1, spread over the table
  std::vector<Examinee> examinees2;  // the same for part 2, with a part-1 credit
  bool ok = false;
};

Data& data(int n) {
  static std::map<int, std::unique_ptr<Data>> all;
  auto& d = all[n];
  if (d) return *d;
  d = std::make_unique<Data>();
  d->path = d->dir.path() + u'/';
  QString error;
  const qv::bench::DataPath target{d->dir.path(), Driver::Cdx, n};
  d->ok = qv::bench::generateDataPath(target, &error, false) &&
          qv::bench::generateGradingData(target, qv::bench::GradingOptions{}, &error);
  if (!d->ok) {
    fprintf(stderr, "Daten nicht erzeugt: %s\n", qPrintable(error));
    return *d;
  }
  auto t = Table::open(d->path + "DEVUDAZI.DBF", {Driver::Cdx, false, true});
  const QStringList periods = qv::bench::gradingPeriods();
  const quint32 step = std::max<quint32>(1, t->recCount() / 200);
  for (quint32 r = 1; r <= t->recCount() && d->examinees.size() < 20; r += step) {
    t->goTo(r);
    if (t->deleted() || t->getString("BERUF").trimmed() != u"1") continue;
    const QString period = t->getString("JAHR");
    if (!periods.contains(period) || t->getString("PNR").trimmed().isEmpty()) continue;
    d->examinees.push_back({period, t->getString("PNR").trimmed()});
  }
  // Every record is looked at: the trade and the closed attempts follow the record number in cycles.
  const quint32 spread = t->recCount() / 2000 + 1;
  quint32 matches = 0;
  for (quint32 r = 1; r <= t->recCount() && d->examinees2.size() < 20; ++r) {
    t->goTo(r);
    if (t->deleted() || t->getString("BERUF").trimmed() != u"1" || t->getLogical("ZU2")) continue;
    const QString period = t->getString("JAHR_G");
    if (!periods.contains(period) || t->getString("PNR_G").trimmed().isEmpty()) continue;
    if (t->getString("PP").trimmed().isEmpty() || matches++ % spread != 0) continue;
    d->examinees2.push_back({period, t->getString("PNR_G").trimmed()});
  }
  d->ok = !d->examinees.empty();
  // A data path in use has not just been written: its tag files have settled
  // (see the tag files' check on opening).
  QThread::sleep(3);
  return *d;
}

// One search and load of each chosen examinee of the data path in a window
// of its own: the seconds of all loads and their count (0 after an error, named in *error).
template <class Window, int part>
double loadSeconds(Data& d, long* loads, const char** error) {
  qv::G().GCDATENPFAD = d.path;
  qv::G().GCBERUF = QStringLiteral("1");
  qv::G().GCZEITQV1 = QStringLiteral("2015SO");
  qv::G().GCZEITQV2 = QStringLiteral("2015SO");
  const std::vector<Examinee>& examinees = part == 1 ? d.examinees : d.examinees2;
  *loads = 0;
  if (examinees.empty()) return *error = "no examinee of this part", 0;
  Window w(nullptr);
  if (!w.SETUP(examinees.front().period)) return *error = "the window could not be set up", 0;
  double s = 0;
  for (const Examinee& e : examinees) {
    w.PSHCLEAR(false);
    w.UPDATEZEIT(e.period);
    w.template controlAs<QLineEdit>(QStringLiteral("SLE2"))->setText(e.number);
    s += qv::bench::seconds([&] { w.PSHSUCH(); });
    if (w.recordNumber() == 0) return *error = "an examinee was not found", 0;
    ++*loads;
  }
  return s;
}

template <class Window, int part> void searchAndLoad(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Data& d = data(n);
  Data& tenth = data(n / 10);
  if (!d.ok || !tenth.ok) return state.SkipWithError("no data");
  qv::bench::Paired tenths;
  for (auto _ : state) {
    const char* error = nullptr;
    long smallLoads = 0, loads = 0;
    const double small = loadSeconds<Window, part>(tenth, &smallLoads, &error);
    const double s = error ? 0 : loadSeconds<Window, part>(d, &loads, &error);
    if (error) return state.SkipWithError(error);
    tenths.add(s / double(loads), small / double(smallLoads));
    state.SetIterationTime(s);
  }
  state.counters["ms_per_load"] = tenths.caseSeconds() * 1000;
  qv::bench::setRatio(state, "vs_tenth", tenths);
}

void SearchAndLoad(benchmark::State& state) { searchAndLoad<qv::ERFQV1_WND, 1>(state); }
void SearchAndLoadPart2(benchmark::State& state) { searchAndLoad<qv::ERFQV2_WND, 2>(state); }

BENCHMARK(SearchAndLoad)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(SearchAndLoadPart2)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  qv::desktop::setInteraction(std::make_unique<qv::desktop::ScriptedInteraction>());
  qv::SETDEFAULTDRIVER("DBFCDX");
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
