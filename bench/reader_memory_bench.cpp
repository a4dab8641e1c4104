// The memory the readers of import files hold, against the file itself. Each
// case reports the rise of the process's peak resident memory while reading
// (or reading and preparing the rows for the run), divided by the rise while
// the same file's bytes are read whole into memory once, in the same
// iteration: a ratio of 1 holds the file once.
//   CsvRead/rows      peak_vs_file  readCsvFile of a CSV file of rows rows            (target <= 4)
//   CsvPrepared/rows  peak_vs_file  readCsvFile, the links, csvConvert and a pass over
//                                   every converted row (the preview's check), all rows
//                                   picked: what the run gets, as the window hands it
//                                   over                                                 (target <= 4)
//   CsvRun/rows       peak_vs_file  all of CsvPrepared and the run: every row converted
//                                   as it is written into DEVUDAZI with its five tags   (target <= 8:
//                                   the run's own part, the table's and tags' buffers,
//                                   does not grow with the file)
//   CsvOneLine/mb     peak_vs_file  a CSV file of a header and one line of mb MB        (target <= 0.5)
//   OdavRead/rows     peak_vs_file  readAzubiFile of an AZUBI file of rows rows          (target <= 3)
//   XhwRead/rows/cp   peak_vs_file  readBytes and readRegistrations of an xHandwerk
//                                   registration file of rows examinees, in UTF-8 (cp 0)
//                                   or Windows-1252 (cp 1)                              (target <= 4)
// QV_BENCH_N changes rows (100,000 by default).
#include "benchmain.h"
#include "benchutil.h"
#include "exchangedata.h"

#include "interfaces/csvimport.h"
#include "interfaces/csvrun.h"
#include "interfaces/odavimport.h"
#include "interfaces/xhwfiles.h"
#include "interfaces/xhwread.h"
#include "platform/base/heap.h"
#include "platform/desktop/interaction.h"
#include "platform/xbase/table.h"
#include "settings/globals.h"
#include "tables/opendb.h"
#include "tables/structures.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

QTemporaryDir& folder() {
  static QTemporaryDir dir;
  return dir;
}

// The rise of the peak resident memory while f runs, in MB.
template <class F>
double peakRise(F&& f) {
  qv::base::giveBackFreedMemory();
  const double before = qv::bench::residentMegabytes();
  qv::bench::resetPeakMemory();
  f();
  return qv::bench::peakMegabytes() - before;
}

// The reference: the file's bytes read whole, once.
double wholeFileRise(const QString& path) {
  return peakRise([&] {
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    const QByteArray bytes = f.readAll();
    benchmark::DoNotOptimize(bytes.constData());
  });
}

QString csvFile(int rows) {
  const QString path = folder().filePath(QStringLiteral("Liste_%1.csv").arg(rows));
  if (QFile::exists(path)) return path;
  QFile f(path);
  f.open(QIODevice::WriteOnly);
  f.write("AVNR;NAME;VORNAME;GEBDATUM;STRASSE;PLZ;ORT;ZUSATZ\r\n");
  QByteArray block;
  for (int i = 0; i < rows; ++i) {
    block += QByteArray::number(1000000 + i) + ";M\xfcller-Schmidt;Hans-J\xfcrgen;01.02.2003;Hauptstra\xdf" "e " +
             QByteArray::number(i % 200) + ";50667;K\xf6ln;Gruppe " + QByteArray::number(i % 7) + "\r\n";
    if (block.size() > (1 << 20)) {
      f.write(block);
      block.clear();
    }
  }
  f.write(block);
  return path;
}

void reportRatio(benchmark::State& state, const std::vector<double>& ratios, double fileMb) {
  state.counters["peak_vs_file"] = qv::bench::median(ratios);
  state.counters["file_mb"] = fileMb;
}

void CsvRead(benchmark::State& state) {
  const QString path = csvFile(int(state.range(0)));
  std::vector<double> ratios;
  for (auto _ : state) {
    const double reference = wholeFileRise(path);
    qsizetype rows = 0;
    const double read = peakRise([&] { rows = qv::interfaces::readCsvFile(path, false).rows.size(); });
    if (rows != state.range(0)) return state.SkipWithError("rows not read");
    ratios.push_back(reference > 0 ? read / reference : 0);
  }
  reportRatio(state, ratios, QFileInfo(path).size() / 1048576.0);
}

// What the window does before the run: reads, links, makes the conversion,
// goes over every converted row once (the preview's check) and picks all of
// them. The rows picked, or empty when a row was missing.
qv::interfaces::CsvValueRows prepared(const QString& path, const qv::xbase::Table& t, qv::interfaces::CsvLinks& links,
                                      QStringList* fields) {
  links.load(qv::interfaces::readCsvFile(path, false));
  links.autoLink();
  const qv::interfaces::CsvConverted c = qv::interfaces::csvConvert(links.columns(), links.rows(), t, false);
  QVector<quint32> all(c.rows.size());
  qsizetype seen = 0;
  for (qsizetype r = 0; r < c.rows.size(); ++r) {
    all[r] = quint32(r);
    seen += c.rows[r].isEmpty() ? 0 : 1;
  }
  *fields = c.fields;
  return seen == c.rows.size() ? c.rows.picked(all) : qv::interfaces::CsvValueRows();
}

void CsvPrepared(benchmark::State& state) {
  const QString path = csvFile(int(state.range(0)));
  const QString table = folder().filePath(QStringLiteral("DEVUDAZI.DBF"));
  if (!QFile::exists(table)) qv::xbase::Table::create(table, qv::DBSTRUC_DEVUDAZI(), qv::xbase::Driver::Cdx);
  auto t = qv::xbase::Table::open(table, {qv::xbase::Driver::Cdx, false, true});
  if (!t) return state.SkipWithError("no table");
  std::vector<double> ratios;
  for (auto _ : state) {
    const double reference = wholeFileRise(path);
    qsizetype rows = 0;
    const double rise = peakRise([&] {
      qv::interfaces::CsvLinks links(qv::interfaces::linkableFields(qv::DBSTRUC_DEVUDAZI()));
      QStringList fields;
      rows = prepared(path, *t, links, &fields).size();
    });
    if (rows != state.range(0)) return state.SkipWithError("rows not converted");
    ratios.push_back(reference > 0 ? rise / reference : 0);
  }
  reportRatio(state, ratios, QFileInfo(path).size() / 1048576.0);
}

void CsvRun(benchmark::State& state) {
  const QString path = csvFile(int(state.range(0)));
  std::vector<double> ratios;
  for (auto _ : state) {
    // A fresh, empty examinee table with its tags, made outside the measure.
    QTemporaryDir data;
    qv::G().GCDATENPFAD = data.path() + QLatin1Char('/');
    qv::G().GCTEMPPFAD = data.path() + QLatin1Char('/');
    {
      const QString dbf = data.filePath(QStringLiteral("DEVUDAZI.DBF"));
      if (!qv::xbase::Table::create(dbf, qv::DBSTRUC_DEVUDAZI(), qv::xbase::Driver::Cdx))
        return state.SkipWithError("no table");
      auto t = qv::xbase::Table::open(dbf, {qv::xbase::Driver::Cdx, true, false});
      std::vector<qv::xbase::TagDefinition> tags;
      for (const auto& tag : qv::INDEXTAGS(QStringLiteral("DEVUDAZI")))
        tags.push_back({data.filePath(tag.name), tag.expression});
      if (!t || !t->createTags(tags)) return state.SkipWithError("no tags");
    }
    const double reference = wholeFileRise(path);
    int inserted = 0;
    const double rise = peakRise([&] {
      if (!qv::OPENDB(QStringLiteral("DEVUDAZI"))) return;
      qv::interfaces::CsvLinks links(qv::interfaces::linkableFields(qv::DBSTRUC_DEVUDAZI()));
      QStringList fields;
      const qv::interfaces::CsvValueRows rows = prepared(path, *qv::G().GODEVUDAZI, links, &fields);
      qv::interfaces::CsvRunOptions o;
      o.fileName = path;
      o.period1 = QStringLiteral("2026SO");
      o.period2 = QStringLiteral("2027WI");
      o.digits = QStringLiteral("7");
      inserted = qv::interfaces::csvImportRows(nullptr, *qv::G().GODEVUDAZI, fields, rows, o, qv::G().GCTEMPPFAD, {})
                     .inserted;
      qv::DATABASECLOSE();
    });
    if (inserted != state.range(0)) return state.SkipWithError("rows not taken");
    ratios.push_back(reference > 0 ? rise / reference : 0);
  }
  reportRatio(state, ratios, QFileInfo(path).size() / 1048576.0);
}

void CsvOneLine(benchmark::State& state) {
  const QString path = folder().filePath(QStringLiteral("Zeile_%1.csv").arg(state.range(0)));
  if (!QFile::exists(path)) {
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write("AVNR;NAME\r\n1;");
    const QByteArray block(1 << 20, 'x');
    for (int i = 0; i < state.range(0); ++i) f.write(block);
    f.write("\r\n");
  }
  std::vector<double> ratios;
  for (auto _ : state) {
    const double reference = wholeFileRise(path);
    qsizetype rows = 0;
    const double read = peakRise([&] { rows = qv::interfaces::readCsvFile(path, false).rows.size(); });
    if (rows != 1) return state.SkipWithError("the line not read");
    ratios.push_back(reference > 0 ? read / reference : 0);
  }
  reportRatio(state, ratios, QFileInfo(path).size() / 1048576.0);
}

void OdavRead(benchmark::State& state) {
  const int n = int(state.range(0));
  const QString path = folder().filePath(QStringLiteral("AZUBI-%1.TXT").arg(n));
  QString error;
  if (!QFile::exists(path) && !qv::bench::writeAzubiFile(path, n, &error))
    return state.SkipWithError(error.toStdString().c_str());
  std::vector<double> ratios;
  for (auto _ : state) {
    const double reference = wholeFileRise(path);
    qsizetype rows = 0;
    const double read = peakRise([&] {
      qv::odav::AzubiRead r;
      qv::odav::readAzubiFile(path, &r);
      rows = r.rows.size();
    });
    if (rows != n) return state.SkipWithError("rows not read");
    ratios.push_back(reference > 0 ? read / reference : 0);
  }
  reportRatio(state, ratios, QFileInfo(path).size() / 1048576.0);
}

// A registration file as the chambers send it, every examinee with his
// company, names with umlauts.
QString registrationFile(int rows, bool windows) {
  const QString path = folder().filePath(QStringLiteral("Anmeldung_%1_%2.xml").arg(rows).arg(windows ? 1252 : 8));
  if (QFile::exists(path)) return path;
  QFile f(path);
  f.open(QIODevice::WriteOnly);
  const auto text = [windows](const QString& t) { return windows ? t.toLatin1() : t.toUtf8(); };
  f.write(text(QStringLiteral("<?xml version=\"1.0\" encoding=\"%1\"?>\n<Teilnahme jahr=\"2030\" zeitraum=\"SO\" "
                              "zeitpunkt=\"T2/AP\" referenz=\"/BGBLI/2008/1413/1/\">\n")
                   .arg(windows ? QStringLiteral("ISO-8859-1") : QStringLiteral("UTF-8"))));
  QByteArray block;
  for (int i = 0; i < rows; ++i) {
    block += text(QStringLiteral("<Pruefling><Ausbildungsnummer>%1</Ausbildungsnummer><Nachname>Müller-Lüdenscheidt"
                                 "</Nachname><Vorname>Jürgen</Vorname><Geschlecht>m</Geschlecht><Geburtsdatum>2003-02-01"
                                 "</Geburtsdatum><Strasse>Hauptstraße %2</Strasse><PLZ>50667</PLZ><Ort>Köln</Ort>"
                                 "<Betrieb><Nummer>%3</Nummer><Name>Elektro Schäfer GmbH</Name></Betrieb>"
                                 "<Betriebsadresse><Strasse>Industriestraße</Strasse><Hausnummer>7</Hausnummer>"
                                 "<PLZ>50668</PLZ><Ort>Köln</Ort></Betriebsadresse><Wiederholung>0</Wiederholung>"
                                 "<Ablegung jahr=\"2030\" zeitraum=\"SO\" zeitpunkt=\"T2/AP\"/></Pruefling>\n")
                      .arg(10000000 + i)
                      .arg(i % 200)
                      .arg(4000 + i % 900));
    if (block.size() > (1 << 20)) {
      f.write(block);
      block.clear();
    }
  }
  f.write(block);
  f.write("</Teilnahme>\n");
  return path;
}

void XhwRead(benchmark::State& state) {
  const QString path = registrationFile(int(state.range(0)), state.range(1) == 1);
  std::vector<double> ratios;
  for (auto _ : state) {
    const double reference = wholeFileRise(path);
    qsizetype rows = 0;
    const double read = peakRise([&] {
      qv::xhw::RegistrationFile file;
      if (qv::xhw::readRegistrations(qv::xhw::readBytes(path), &file) == qv::xhw::ReadStatus::Ok)
        rows = file.registrations.size();
    });
    if (rows != state.range(0)) return state.SkipWithError("registrations not read");
    ratios.push_back(reference > 0 ? read / reference : 0);
  }
  reportRatio(state, ratios, QFileInfo(path).size() / 1048576.0);
}

const int kRows = qv::bench::examineesFromEnv();
BENCHMARK(CsvRead)->Arg(kRows)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(CsvPrepared)->Arg(kRows)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(CsvRun)->Arg(kRows)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(CsvOneLine)->Arg(64)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(OdavRead)->Arg(kRows)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(XhwRead)->Args({kRows, 0})->Args({kRows, 1})->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv) {
  return qv::bench::runWithApplication(argc, argv, [] {
    // As the programs' start does (desktop::Application).
    qv::base::keepLargeBlocksApart();
    qv::desktop::setInteraction(std::make_unique<qv::desktop::ScriptedInteraction>());
    qv::tables::setRetryWait([] {});
  });
}
