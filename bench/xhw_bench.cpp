// The xHandwerk interface on generated data paths. Each case reports its
// ratio to a reference measured in the same run:
//   Export        vs_scan   the export run of every part-2 examinee of one period (checks,
//                           weights read once, message and protocol; the selection is the
//                           window's, made before) / one full scan of DEVUDAZI            (target <= 4)
//                 select_vs_scan  the selection (HOLEDATEN: opening DEVUDAZI with its tags
//                           and walking the period) / one full scan
//   Export2008    the same for trade 1, whose part-2 examinees are graded under the 2008
//                           regulation; written counts the blocks, refused those without
//                           complete points
//   Import/N      vs_tenth  importing N registrations (half of them known AV numbers,
//                           half new) into a fresh copy of a data path of N examinees
//                           (100,000; QV_BENCH_N to change), time at N / time at N/10,
//                           both in every iteration                                       (target <= 15)
#include "gradeddata.h"

#include "interfaces/xhwexport.h"
#include "interfaces/xhwimport.h"
#include "interfaces/xhwread.h"
#include "platform/base/clock.h"
#include "platform/desktop/interaction.h"
#include "platform/os/files.h"
#include "platform/os/process.h"
#include "printing/wechslegruppe.h"
#include "settings/globals.h"
#include "tables/opendb.h"
#include "tables/tabledriver.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <map>

namespace {

using Clock = std::chrono::steady_clock;
const QString kPeriod = QStringLiteral("2021WI");  // a part-2 period the generator fills

void prepareGlobals(const QString& dataPath, const QString& io, const QString& trade = QStringLiteral("6")) {
  qv::resetGlobals();
  qv::SETDEFAULTDRIVER(QStringLiteral("DBFCDX"));
  qv::G().GCDATENPFAD = dataPath;
  qv::G().GCIMEXPORTPFAD = io;
  qv::G().GCTEMPPFAD = io;
  // An IT trade by default; Export2008 takes a trade examined under the 2008 regulation.
  qv::G().GCBERUF = trade;
  qv::G().GLWARNGRDAT = false;
  qv::tables::setRetryWait([] {});
  qv::desktop::scripted()->clear();
}

void runExport(benchmark::State& state, const QString& trade) {
  qv::bench::GradedData& d = qv::bench::gradedData(100000, "JAHR_G");
  if (!d.ok) {
    state.SkipWithError("no data");
    return;
  }
  QTemporaryDir io;
  qv::bench::Paired exports, selects;
  int written = 0, refused = 0;
  for (auto _ : state) {
    const double scan = qv::bench::seconds([&] { qv::bench::fullScan(d.path + "DEVUDAZI.DBF", "JAHR_G"); });
    prepareGlobals(d.path, io.path() + u'/', trade);
    qv::base::setFixedNow(QDateTime(QDate(2022, 3, 1), QTime(9, 0)).addSecs(state.iterations()));
    QVector<quint32> list;
    const double select = qv::bench::seconds([&] { list = qv::xhw::exportSelection(nullptr, kPeriod, true, QString()); });
    qv::xhw::ExportOptions o;
    o.period = kPeriod;
    o.part2 = true;
    o.place = QStringLiteral("Köln");
    o.examDate = QDate(2022, 1, 10);
    qv::lists::GroupTable groups;
    qv::xhw::ExportResult r;
    const double run = qv::bench::seconds([&] { r = qv::xhw::exportRun(nullptr, o, list, groups); });
    written = r.written;
    refused = r.missingPoints;
    exports.add(run, scan);
    selects.add(select, scan);
  }
  state.counters["written"] = written;
  state.counters["refused"] = refused;
  state.counters["scan_ms"] = exports.referenceSeconds() * 1000;
  qv::bench::setRatio(state, "vs_scan", exports);
  qv::bench::setRatio(state, "select_vs_scan", selects);
}

void Export(benchmark::State& state) { runExport(state, QStringLiteral("6")); }
// Trade 1, graded under the 2008 regulation: every complete examinee is handed over.
void Export2008(benchmark::State& state) { runExport(state, QStringLiteral("1")); }

// Registrations of n examinees: even ones known (the generator's numbers), odd ones new.
QVector<qv::xhw::Registration> registrations(int n) {
  QByteArray body;
  body.reserve(n * 200);
  for (int i = 1; i <= n; ++i) {
    const QString avnr = i % 2 == 0 ? qv::bench::examineeAvnr(i) : QStringLiteral("9%1").arg(i, 8, 10, QChar(u'0'));
    body += "<Pruefling><Ausbildungsnummer>" + avnr.toUtf8() +
            "</Ausbildungsnummer><Nachname>Neu</Nachname><Vorname>V</Vorname><Geburtsdatum>2001-02-03</Geburtsdatum>"
            "<Betriebsadresse><Strasse>Hof</Strasse><Ort>Ort</Ort></Betriebsadresse></Pruefling>\n";
  }
  const QByteArray bytes = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Teilnahme jahr=\"2030\" zeitraum=\"SO\" "
                           "zeitpunkt=\"T2/AP\">" + body + "</Teilnahme>";
  qv::xhw::RegistrationFile f;
  qv::xhw::readRegistrations(bytes, &f);
  return f.registrations;
}

// A generated data path of n examinees, made once per size; each import
// runs on a fresh copy of it, so that no run finds the registrations of the one before.
struct ImportSource {
  QTemporaryDir dir;
  bool ok = false;
};

ImportSource& importSource(int n) {
  static std::map<int, std::unique_ptr<ImportSource>> all;
  auto& s = all[n];
  if (!s) {
    s = std::make_unique<ImportSource>();
    QString error;
    s->ok = qv::bench::generateDataPath({s->dir.path(), qv::xbase::Driver::Cdx, n}, &error);
    if (!s->ok) fprintf(stderr, "Daten nicht erzeugt: %s\n", qPrintable(error));
  }
  return *s;
}

// One import of n registrations into a fresh copy of the data path; -1 without data.
double importSeconds(int n) {
  ImportSource& source = importSource(n);
  if (!source.ok) return -1;
  QTemporaryDir dir;
  if (!qv::os::copyTree(source.dir.path(), dir.path()).ok) return -1;
  QDir().mkpath(dir.path() + QStringLiteral("/io"));
  prepareGlobals(dir.path() + u'/', dir.path() + QStringLiteral("/io/"));
  const QVector<qv::xhw::Registration> regs = registrations(n);
  qv::xhw::ImportOptions o;
  o.period = QStringLiteral("2030SO");
  o.part = QStringLiteral("2");
  o.count = QString::number(n);
  o.digits = QStringLiteral("5");
  return qv::bench::seconds([&] {
    qv::xhw::importRun(nullptr, o, regs, [](qv::desktop::Window*, const QStringList&) { return 0; }, {}, false);
  });
}

void Import(benchmark::State& state) {
  const int n = int(state.range(0));
  qv::bench::Paired tenths;
  for (auto _ : state) {
    const double small = importSeconds(n / 10);
    const double s = importSeconds(n);
    if (s < 0 || small < 0) return state.SkipWithError("no data");
    tenths.add(s, small);
    state.SetIterationTime(s);
  }
  state.counters["seconds"] = tenths.caseSeconds();
  qv::bench::setRatio(state, "vs_tenth", tenths);
}

} // namespace

BENCHMARK(Export)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(Export2008)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(Import)->Arg(qv::bench::tenthAndFull()[1])->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  qv::desktop::setInteraction(std::make_unique<qv::desktop::ScriptedInteraction>());
  qv::os::setOpenHook([](const QString&) { return true; });
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
