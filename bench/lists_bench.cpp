// The main program's lists on generated data paths with grading data. Each
// case reports its ratios to references measured in the same run:
//   Holedaten/<dialog>   vs_scan      HOLEDATEN of one period / one full scan of DEVUDAZI timed beside
//                                     each iteration (median of the iterations' ratios)     (target <= 0.5)
//                                     on QV_BENCH_N examinees (100,000 when unset)
//   ResultList           vs_pdf       composing the result list of one period and trade
//                                     / writing that document to PDF                        (target <= 1)
//   Ranking              vs_walk      composing the ranking of every examinee (QV_BENCH_N)
//                                     / a Table walk reading the same fields                 (target <= 4)
//   DetailedList/N       vs_walk      composing the list with every print parameter
//                                     / a walk in name order reading the same fields         (target <= 4)
//                        vs_1k        time per examinee at N / at 1,000                      (target <= 1.5 at 10,000)
#include "gradeddata.h"

#include "platform/base/clock.h"
#include "platform/desktop/interaction.h"
#include "platform/xbase/table.h"
#include "printing/ausgabe.h"
#include "printing/druck_wnd.h"
#include "printing/listpage.h"
#include "printing/pliste_wnd.h"
#include "printing/stat_wnd.h"
#include "settings/globals.h"
#include "tables/opendb.h"
#include "tables/tabledriver.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <vector>

namespace {

using qv::xbase::Driver;
using qv::xbase::Table;
using qv::bench::medianSeconds;

// A document that composes but lets nothing out while vetoing.
class Composing : public qv::AUSGABE {
public:
  using AUSGABE::AUSGABE;
  bool ONDRUCKEN(const QString&, int) override { return !veto; }
  bool veto = true;
};

std::shared_ptr<Composing>& lastComposed() {
  static std::shared_ptr<Composing> doc;
  return doc;
}

using Data = qv::bench::GradedData;

Data& data(int n) {
  Data& d = qv::bench::gradedData(n, "JAHR");
  qv::G().GCDATENPFAD = d.path;
  return d;
}

void useComposingDocuments() {
  qv::lists::setDocumentMaker([](const QString& name) {
    lastComposed() = std::make_shared<Composing>(name);
    return lastComposed();
  });
}

void answerPrintDialog() {
  qv::desktop::PrintRequest r;
  r.mode = qv::desktop::PrintRequest::File;
  r.fileName = QDir::temp().filePath(QStringLiteral("qv_lists_bench_%1.pdf").arg(QCoreApplication::applicationPid()));
  qv::desktop::scripted()->clear();
  qv::desktop::scripted()->answerPrint(r);
}

const QString kPeriod = QStringLiteral("2020SO");  // the generator writes 2020SO, 2019WI, ...

void Holedaten(benchmark::State& state) {
  Data& d = data(qv::bench::examineesFromEnv());
  if (!d.ok) return state.SkipWithError("no data");
  const int which = static_cast<int>(state.range(0));
  qv::ergebnisliste::DRUCK_WND druck(nullptr);
  qv::lists::STAT_WND stat(nullptr);
  qv::lists::PLISTE_WND pliste(nullptr);
  druck.SETUP(0, kPeriod, false);
  stat.SETUP();
  pliste.SETUP();
  // The scan timed beside every iteration, so that load weighs on both sides;
  // the ratio is the median of the iterations' ratios (lowest and highest as _lo, _hi).
  qv::bench::Paired paired;
  for (auto _ : state) {
    const double s = qv::bench::seconds([&] {
      if (which == 0) druck.HOLEDATEN();
      else if (which == 1) stat.HOLEDATEN();
      else pliste.HOLEDATEN(kPeriod);
    });
    state.SetIterationTime(s);
    paired.add(s, qv::bench::seconds([&] { qv::bench::fullScan(d.path + "DEVUDAZI.DBF", "JAHR"); }));
  }
  // The opening alone: the table without tags and the one tag of the order,
  // which the table layer checks whole before it trusts it.
  const double open = medianSeconds(5, [&] {
    qv::OPENDB(QStringLiteral("DEVUDAZI"), true, false, false);
    qv::G().GODEVUDAZI->openTag(d.path + QStringLiteral("INNR") + qv::xbase::tagExtension(Driver::Cdx));
    qv::G().GODEVUDAZI->close();
  });
  const double scan = paired.referenceSeconds();
  state.counters["open_vs_scan"] = open / scan;
  state.counters["found"] = which == 0 ? druck._ALIST.size() : which == 1 ? stat._ALIST.size() : 0;
  qv::bench::setRatio(state, "vs_scan", paired);
  state.counters["scan_ms"] = scan * 1000;
}

void ResultList(benchmark::State& state) {
  Data& d = data(100000);
  if (!d.ok) return state.SkipWithError("no data");
  useComposingDocuments();
  double total = 0, pdf = 0;
  int pages = 0;
  qsizetype listed = 0;
  for (auto _ : state) {
    qv::ergebnisliste::DRUCK_WND w(nullptr);
    w.SETUP(0, kPeriod, false);
    listed = w._ALIST.size();
    answerPrintDialog();
    lastComposed().reset();
    const double s = qv::bench::seconds([&] { w.PSHDRUCK(); });
    total += s;
    state.SetIterationTime(s);
    auto doc = lastComposed();
    pages = doc->DOC_ANZAHL_SEITEN();
    doc->veto = false;
    const QString file = QDir::temp().filePath("qv_lists_bench_result.pdf");
    pdf += qv::bench::seconds([&] { doc->DOC_DRUCKEN_DATEI(file, QString(), 1, nullptr); });
    QFile::remove(file);
  }
  qv::lists::setDocumentMaker({});
  const double n = static_cast<double>(state.iterations());
  state.counters["examinees"] = static_cast<double>(listed);
  state.counters["pages"] = pages;
  state.counters["pdf_ms"] = pdf / n * 1000;
  state.counters["vs_pdf"] = total / pdf;
}

// A walk that reads the fields the examinee list reads, in the order given.
void walk(const QString& path, const QString& order, const QStringList& fields) {
  auto t = Table::open(path + "DEVUDAZI.DBF", {Driver::Cdx, false, true});
  if (!order.isEmpty()) {
    t->openTag(path + order + qv::xbase::tagExtension(Driver::Cdx));
    t->setOrder(order);
  }
  QVector<int> idx;
  for (const QString& f : fields) idx << t->fieldIndex(f);
  qint64 sum = 0;
  for (t->goTop(); !t->eof(); t->skip())
    for (int i : idx) sum += t->getString(i).size();
  benchmark::DoNotOptimize(sum);
}

const QStringList kRankingFields = {"ZU1", "ZU2", "WH", "NAME", "PP", "PP_G", "OK", "FIRMA", "FIRMA2"};
const QStringList kDetailFields = {"AVNR", "NAME", "ZU1", "ZU2", "WH", "VRECNO", "ANREDE", "GEBDATUM", "DATUM", "INNUNG",
                                   "STRASSE", "PLZ", "ORT", "FIRMA", "FIRMA2", "FINH", "FSTRASSE", "FPLZ", "FORT",
                                   "BERUF", "LZ1DATUM", "LZ2DATUM", "VNEU", "JAHR", "PNR", "PGRP", "P1", "P2", "P3",
                                   "JAHR_G", "PNR_G", "PGRP_G", "P1_G", "P2_G", "P3_G", "PP", "PP_G", "OK", "PERSNR",
                                   "NOTIZ"};

double composeList(bool ranking) {
  qv::lists::PLISTE_WND w(nullptr);
  w.SETUP();
  if (ranking) w.controlAs<QAbstractButton>("RDB6")->click();
  else w.PSHMARK();
  answerPrintDialog();
  lastComposed().reset();  // the last run's document is freed outside the measurement
  return qv::bench::seconds([&] { w.PSHDRUCK(); });
}

void Ranking(benchmark::State& state) {
  Data& d = data(qv::bench::examineesFromEnv());
  if (!d.ok) return state.SkipWithError("no data");
  useComposingDocuments();
  qv::bench::Paired walks;
  for (auto _ : state) {
    const double reference = qv::bench::seconds([&] { walk(d.path, QString(), kRankingFields); });
    const double s = composeList(true);
    walks.add(s, reference);
    state.SetIterationTime(s);
  }
  qv::lists::setDocumentMaker({});
  state.counters["walk_ms"] = walks.referenceSeconds() * 1000;
  qv::bench::setRatio(state, "vs_walk", walks);
}

double& perExamineeAt1k() {
  static double s = 0;
  return s;
}

void DetailedList(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Data& d = data(n);
  if (!d.ok) return state.SkipWithError("no data");
  useComposingDocuments();
  qv::bench::Paired walks;
  for (auto _ : state) {
    const double reference = qv::bench::seconds([&] { walk(d.path, QStringLiteral("INNAME"), kDetailFields); });
    const double s = composeList(false);
    walks.add(s, reference);
    state.SetIterationTime(s);
  }
  qv::lists::setDocumentMaker({});
  const double mean = walks.caseSeconds();
  state.counters["walk_ms"] = walks.referenceSeconds() * 1000;
  qv::bench::setRatio(state, "vs_walk", walks);
  state.counters["pages"] = lastComposed() ? lastComposed()->DOC_ANZAHL_SEITEN() : 0;
  if (n == 1000) perExamineeAt1k() = mean / n;
  else if (perExamineeAt1k() > 0) state.counters["vs_1k"] = mean / n / perExamineeAt1k();
}

BENCHMARK(Holedaten)->DenseRange(0, 2)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(ResultList)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(Ranking)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(DetailedList)->Arg(1000)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  qv::desktop::setInteraction(std::make_unique<qv::desktop::ScriptedInteraction>());
  qv::SETDEFAULTDRIVER("DBFCDX");
  qv::G().GCBERUF = QStringLiteral("1");
  qv::G().GLWARNGRDAT = false;
  qv::G().GABERUFE = {"Energie- und Gebäudetechnik", "Automatisierungstechnik", "Informations- und Telekommunikationstechnik",
                      "Betriebstechnik", "Maschinen und Antriebstechnik", "IT-Systemelektroniker", "Systeminformatiker"};
  qv::base::setFixedNow(QDateTime(QDate(2020, 8, 1), QTime(10, 0)));
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
