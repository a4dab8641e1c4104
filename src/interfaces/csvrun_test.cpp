/*
 * Drives the CSV import run against a real DEVUDAZI table: the link check and repeat marks on
 * their own, then conversion and whole runs whose protocol bytes and stored records are compared.
 * The CsvRun fixture builds the table with its tags and four stored examinees under a fixed clock,
 * and each test reopens it through openShared. A run test converts rows with csvConvert, queues
 * the answers to the questions the run will ask, calls csvImportRows, and reads back the protocol
 * and the records. The order of queued answers must match the order in which the run asks.
 */
#include "interfaces/csvrun.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "platform/base/clock.h"
#include "platform/xbase/xbase_testing.h"
#include "settings/globals.h"
#include "tables/opendb.h"
#include "tables/structures.h"
#include "testsupport/testenv.h"

using namespace qv;
using namespace qv::interfaces;

namespace {

// Each test gets a fresh temporary directory holding a table with records 1 to 4 (AVNR 1000, 2000,
// 3000, 5000), so every examinee a run appends starts at record 5.
class CsvRun : public ::testing::Test {
protected:
  void SetUp() override {
    // The fixed time fixes the protocol name (Prot_CSV_IMP_20261210_233812_T…), the TINDEX prefix
    // and the DATUM the run writes, so the tests can compare them byte for byte.
    base::setFixedNow(QDateTime(QDate(2026, 12, 10), QTime(23, 38, 12)));
    // An empty wait lets lock retries repeat without sleeping.
    tables::setRetryWait([] {});
    test::boxes().clear();
    // The run copies this value into BERUF of new records, which is why the tests expect "3"
    // there.
    G().GCBERUF = QStringLiteral("3");
    path = dir.filePath("DEVUDAZI.DBF");
    ASSERT_TRUE(xbase::Table::create(path, DBSTRUC_DEVUDAZI(), xbase::Driver::Cdx));
    auto t = xbase::Table::open(path, {xbase::Driver::Cdx, true, false});
    ASSERT_TRUE(t);
    std::vector<xbase::TagDefinition> tags;
    for (const auto& tag : INDEXTAGS(QStringLiteral("DEVUDAZI"))) tags.push_back({dir.filePath(tag.name), tag.expression});
    // The tags exist before the records are appended, so the stored examinees are already in every
    // tag when a run seeks them by AVNR.
    ASSERT_TRUE(t->createTags(tags));
    // Record 1 carries PP 30 so a run can derive PP100 from it, record 3 carries the PNR_G and
    // PERSNR the repeat dialog receives, and record 4 is the one another process locks.
    const QVector<QMap<QString, QString>> stored = {
        {{"AVNR", "1000"}, {"NAME", "Alt"}, {"ORT", "Köln"}, {"PP", "30"}},
        {{"AVNR", "2000"}, {"NAME", "Zwei"}, {"ORT", "Bonn"}},
        {{"AVNR", "3000"}, {"NAME", "Wied"}, {"PNR_G", "77"}, {"PERSNR", "C3000_000"}},
        {{"AVNR", "5000"}, {"NAME", "Gesperrt"}, {"ORT", "Ulm"}},
    };
    for (const auto& rec : stored) {
      ASSERT_TRUE(t->appendBlank());
      for (auto it = rec.begin(); it != rec.end(); ++it) ASSERT_TRUE(t->putString(it.key(), it.value()));
    }
    // Closed here so each test opens the table with its own flags and tags.
    t->close();
  }
  void TearDown() override {
    base::setFixedNow(QDateTime());
    tables::setRetryWait({});
  }
  // The run keeps the tags current only if they are attached, so every tag file of the list is
  // opened on the reopened table.
  std::shared_ptr<xbase::Table> openShared() {
    auto t = xbase::Table::open(path, {xbase::Driver::Cdx, false, false});
    for (const auto& tag : INDEXTAGS(QStringLiteral("DEVUDAZI"))) t->openTag(dir.filePath(tag.name));
    return t;
  }
  QTemporaryDir dir;
  QString path;
};

// Before autoLink no column is linked, so the AVNR message comes first. After it, PNR does not
// stand in for PNR_G, so part 2 without automatic numbers still fails, while part 1 needs no exam
// number.
TEST(CsvRunChecks, MandatoryLinksAndExamNumber) {
  CsvLinks links(linkableFields(DBSTRUC_DEVUDAZI()));
  links.load(readCsvBytes("AVNR;NAME;STRASSE;PLZ;ORT;PNR\r\n1;2;3;4;5;6\r\n", false));
  EXPECT_EQ(csvLinkCheck(links.columns(), true, false),
            QStringLiteral("Das Datenbankfeld AVNR wurde nicht verknüpft !\r\nOhne Ausbildungsvertragsnummer ist keine "
                           "Übernahme möglich."));
  links.autoLink();
  EXPECT_EQ(csvLinkCheck(links.columns(), true, true), "");
  EXPECT_EQ(csvLinkCheck(links.columns(), false, false), "");
  EXPECT_EQ(csvLinkCheck(links.columns(), false, true),
            QStringLiteral("Das Datenbankfeld Prüfnummer PRN_G (für Teil 2) wurde nicht verknüpft\r\noder die "
                           "automatische Prüfnummern-Übernahme nicht eingeschaltet !\r\nOhne Prüfnummer ist keine "
                           "Übernahme möglich."));
}

// Accepted marks are two digits, each from 1 to 3. "24" and "41" leave that range, "00" is below
// it, and "2" is too short.
TEST(CsvRunChecks, RepeatMarks) {
  for (const char* mark : {"21", "13", "11", "33"}) EXPECT_TRUE(isRepeatMark(mark)) << mark;
  for (const char* mark : {"24", "00", "2", "", "41", "x1"}) EXPECT_FALSE(isRepeatMark(mark)) << mark;
}

// With joinNames the VORNAME column is folded into NAME ("Müller, Hans") and drops out of the
// field list, leaving four fields for five columns.
TEST_F(CsvRun, ConversionJoinsNamesAndTypes) {
  auto t = openShared();
  CsvLinks links(linkableFields(DBSTRUC_DEVUDAZI()));
  links.load(readCsvBytes("AVNR;NAME;VORNAME;GEBDATUM;VRECNO\r\n 1 ;M\xFCller;Hans;01.02.2003;7\r\n2;Meier; ;;\r\n", false));
  links.autoLink();
  const CsvConverted c = csvConvert(links.columns(), links.rows(), *t, true);
  EXPECT_EQ(c.fields, (QStringList{"AVNR", "NAME", "GEBDATUM", "VRECNO"}));
  ASSERT_EQ(c.rows.size(), 2);
  EXPECT_EQ(c.rows[0][0].toString(), "1");
  EXPECT_EQ(c.rows[0][1].toString(), "Müller, Hans");
  EXPECT_EQ(c.rows[0][2].toDate(), QDate(2003, 2, 1));
  EXPECT_EQ(c.rows[0][3].toDouble(), 7);
  EXPECT_EQ(c.rows[1][1].toString(), "Meier");
  // A blank first name adds no comma, and an empty date converts to an invalid QDate.
  EXPECT_FALSE(c.rows[1][2].toDate().isValid());
}

// Seven rows exercise every way a row can go: new (4710, 4711, 4800), existing and supplemented
// after Yes (1000), existing with a difference kept after No (2000), a repeater with its earlier
// record (3000), and a repeater without one (9999). WH 24 is not a repeat mark, so 4800 is taken
// as new.
TEST_F(CsvRun, FourWaysAndProtocol) {
  CsvLinks links(linkableFields(DBSTRUC_DEVUDAZI()));
  links.load(readCsvBytes("AVNR;NAME;STRASSE;PLZ;ORT;PP100;WH\r\n"
                          "4710;Neu Eins;Weg 1;50667;K\xF6ln;75;\r\n"
                          "1000;Alt;Weg 2;50667;Bonn;;\r\n"
                          "4711;Neu Drei;Weg 3;50667;K\xF6ln;;\r\n"
                          "2000;Zwei;;;Berlin;;\r\n"
                          "3000;Wied;;;;;21\r\n"
                          "9999;Fremd;;;;;13\r\n"
                          "4800;Vier;;;;;24\r\n",
                          false));
  links.autoLink();
  auto t = openShared();
  const CsvConverted c = csvConvert(links.columns(), links.rows(), *t, false);
  // Row 2 asks whether its changes are taken and row 4 asks whether the record is kept, in that
  // order.
  test::boxes().answer(desktop::Yes);  // row 2: take the changes
  test::boxes().answer(desktop::No);   // row 4: keep the record
  CsvRunOptions o;
  o.fileName = "/daten/Liste_2026WI_T2.csv";
  o.part2 = true;
  // With start 100 and four digits the expected numbers follow row position: row 1 gets 0100 and
  // row 3 gets 0102, zero-padded to width 4.
  o.start = "100";
  o.digits = "4";
  o.period1 = "2025SO";
  o.period2 = "2026WI";
  QStringList dialogs;
  const CsvRunResult r = csvImportRows(nullptr, *t, c.fields, c.rows, o, dir.path() + "/",
                                       [&](const QString& recno, const QString& pnrG, const QString& persnr, int part) {
                                         dialogs << recno + "|" + pnrG + "|" + persnr + "|" + QString::number(part);
                                         return 1;
                                       });
  EXPECT_EQ(r.inserted, 3);
  EXPECT_EQ(r.goneThrough, 7);
  EXPECT_EQ(dialogs, QStringList{"3|77|C3000_000|2"});
  EXPECT_EQ(r.protocol, dir.path() + "/Prot_CSV_IMP_20261210_233812_T2.txt");
  // The protocol is compared as Latin-1 bytes (\xFC, \xE4, \xDC), with CRLF line ends and the
  // trailing blanks of the row 4 line included.
  const QByteArray expected =
      "Protokoll zum CSV-Import\r\n10.12.2026 Zeit:23:38:12\r\nImportierte Datei: /daten/Liste_2026WI_T2.csv\r\n\r\n"
      "Pr\xFC" "fzeitraum Teil1:2025SO\r\nPr\xFC" "fzeitraum Teil2:2026WI\r\n7 Pr\xFC" "flinge einlesebereit.\r\n\r\n"
      "Datensatz 1 - 4710 Neu Eins wurde zu Teil 2 mit >75< Punkten in Teil 1 \xFC" "bernommen.\r\n"
      "Datensatz 2 Ein Datensatz mit der AVNR 1000 (Alt) ist bereits vorhanden. \xDC" "bernahme ge\xE4nderter Wert. "
      "STRASSE (Weg 2) PLZ (50667)  erg\xE4nzt.\r\n"
      "Datensatz 3 - 4711 Neu Drei wurde zu Teil 2 mit >< Punkten in Teil 1 \xFC" "bernommen.\r\n"
      "Datensatz 4 Ein Datensatz mit der AVNR 2000 (Zwei) ist bereits vorhanden. Feld ORT > Berlin ist ungleich > Bonn"
      "                                    \r\n"
      "Datensatz 5 Ein Datensatz mit der AVNR 3000 (Wied) hat ein Wiederholer-Kennzeichen(21). Die Wiederholung muss "
      "manuell angelegt werden.\r\n"
      "Datensatz 6 (Fremd) hat ein Wiederholer-Kennzeichen(13). Der vorherige Datensatz ist nicht vorhanden. Die Daten "
      "konnten nicht \xFC" "bernommen werden !\r\n"
      "Datensatz 7 - 4800 Vier wurde zu Teil 2 mit >< Punkten in Teil 1 \xFC" "bernommen.\r\n"
      "\r\nEinlesevorgang beendet. Es wurden 3 von 7 Datens\xE4tze eingelesen.\r\n"
      "Die Pr\xFC" "flingsdatenbank enth\xE4lt jetzt 7 Datens\xE4tze.\r\n"
      "Pr\xFC" "fen Sie die Plausibilit\xE4t (Methode unter Men\xFC 'Datenbanken') der eingelesenen Datens\xE4tze!\r\n"
      "Dialog zu Wiederholer-Datensatz von Pr\xFC" "fling 1 aufgerufen.\r\n"
      "\r\nDaten von 1 Wiederholern importiert.\r\n\r\nAusdrucken und \xFC" "berpr\xFC" "fen !!\r\n";
  EXPECT_EQ(test::readFile(r.protocol), expected);

  // The records as written.
  const auto field = [&](quint32 recno, const char* name) {
    t->goTo(recno);
    return t->getString(QString::fromLatin1(name)).trimmed();
  };
  // The Yes to row 2 replaced Köln with Bonn and filled the empty STRASSE. PP100 75,00 stands
  // beside the stored PP 30.
  EXPECT_EQ(field(1, "ORT"), "Bonn");      // change taken after Yes
  EXPECT_EQ(field(1, "STRASSE"), "Weg 2"); // supplement
  EXPECT_EQ(field(1, "PP100"), "75,00");   // from PP 30
  // Row 4's Berlin was refused, so record 2 keeps Bonn.
  EXPECT_EQ(field(2, "ORT"), "Bonn");      // No keeps it
  // New records: 5 (row 1), 6 (row 3), 7 (row 7).
  EXPECT_EQ(field(5, "PNR_G"), "0100");
  EXPECT_EQ(field(5, "PP"), "30,00");
  // PERSNR of a new record is built as "C" + AVNR + "_000".
  EXPECT_EQ(field(5, "PERSNR"), "C4710_000");
  EXPECT_EQ(field(6, "PNR_G"), "0102");
  EXPECT_EQ(field(6, "PERSNR"), "C4711_000");
  // TINDEX is the fixed time plus the row position (row 3 → 000003).
  EXPECT_EQ(field(6, "TINDEX"), "20261210_233812_000003_00");
  EXPECT_EQ(field(6, "JAHR"), "2025SO");
  EXPECT_EQ(field(6, "JAHR_G"), "2026WI");
  EXPECT_EQ(field(6, "BERUF"), "3");
  EXPECT_EQ(field(7, "WH"), "24");
  t->goTo(6);
  EXPECT_TRUE(t->getLogical(QStringLiteral("VNEU")));
  EXPECT_EQ(t->getDate(QStringLiteral("DATUM")), QDate(2026, 12, 10));
  // The tags followed the writes.
  t->setOrder(QStringLiteral("INAVNR"));
  EXPECT_TRUE(t->seek(QStringLiteral("4800")));
  EXPECT_EQ(t->recNo(), 7u);
}

// A line break inside a quoted field and a NUL arrive as blanks, noted in the
// protocol; no protocol line breaks inside a name.
TEST_F(CsvRun, ControlCharactersBecomeBlanksAndAreNoted) {
  CsvLinks links(linkableFields(DBSTRUC_DEVUDAZI()));
  QByteArray file = "AVNR;NAME;STRASSE;PLZ;ORT\r\n4710;\"M\xFCller\r\nHans\";Weg 1;50667;K\xF6ln\r\n47";
  file += '\0';
  file += "11;Nul;Weg 2;50667;Bonn\r\n";
  links.load(readCsvBytes(file, false));
  links.autoLink();
  auto t = openShared();
  const CsvConverted c = csvConvert(links.columns(), links.rows(), *t, false);
  ASSERT_EQ(c.rows.size(), 2);
  CsvRunOptions o;
  o.fileName = "/daten/Liste.csv";
  o.autoNumbers = true;
  o.start = "1";
  o.digits = "2";
  const CsvRunResult r = csvImportRows(nullptr, *t, c.fields, c.rows, o, dir.path() + "/", {});
  EXPECT_EQ(r.inserted, 2);
  t->goTo(5);
  EXPECT_EQ(t->getString("NAME").trimmed(), QStringLiteral("Müller  Hans"));
  EXPECT_EQ(t->getString("PERSNR").trimmed(), "C4710_000");
  t->goTo(6);
  EXPECT_EQ(t->getString("AVNR").trimmed(), "47 11");
  EXPECT_EQ(t->getString("PERSNR").trimmed(), "C47 11_000");
  const QByteArray protocol = test::readFile(r.protocol);
  EXPECT_TRUE(protocol.contains("Datensatz 1 - 4710 M\xFCller  Hans wurde zu Teil 1 \xFC" "bernommen.\r\n"
                                "Das Feld NAME enthielt Steuerzeichen (CR, LF), durch Leerzeichen ersetzt: >M\xFCller  Hans<\r\n"))
      << protocol.constData();
  EXPECT_TRUE(protocol.contains("Datensatz 2 - 47 11 Nul wurde zu Teil 1 \xFC" "bernommen.\r\n"
                                "Das Feld AVNR enthielt Steuerzeichen (NUL), durch Leerzeichen ersetzt: >47 11<\r\n"))
      << protocol.constData();
  // Each protocol line quotes the cleaned value, so no raw NUL may reach the file.
  EXPECT_FALSE(protocol.contains('\0'));
}

// An independent reader (python3-dbfread) sees the records the run wrote:
// the new records with every field the run sets, and the completed one.
TEST_F(CsvRun, AnIndependentReaderReadsTheImportedTable) {
  // The test is skipped rather than failed when python3 or its dbfread module cannot be found.
  const QString python = QFile::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
  QProcess probe;
  probe.start(python, {"-c", "import dbfread"});
  if (!probe.waitForFinished(60000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
    GTEST_SKIP() << "python3-dbfread is not installed";
  {
    auto t = openShared();
    CsvRunOptions o;
    o.start = "7";
    o.digits = "3";
    o.period1 = "2026WI";
    o.period2 = "2027SO";
    // Row 2000 matches stored record 2: its empty ORT leaves Bonn alone, and its PP100 50 fills
    // the empty field, giving PP 20,00. Row 4711 is the only insert, numbered 007 from start 7
    // with three digits.
    const CsvRunResult r = csvImportRows(nullptr, *t, {"AVNR", "NAME", "ORT", "GEBDATUM", "PP100"},
                                         {{QString("4711"), QString("M\u00fcller, Hans"), QString("K\u00f6ln"),
                                           QVariant(QDate(2004, 2, 29)), QString("75")},
                                          {QString("2000"), QString("Zwei"), QString(), QVariant(QDate()), QString("50")}},
                                         o, dir.path() + "/", {});
    ASSERT_EQ(r.inserted, 1);
    t->close();
  }
  QProcess p;
  // The strict char_decode_errors setting makes any byte outside the table's code page fail the
  // script. rows[1] and rows[4] are the completed record 2 and the new record 5.
  p.start(python, {"-c",
                   "import sys, dbfread\n"
                   "t = dbfread.DBF(sys.argv[1], char_decode_errors='strict')\n"
                   "rows = list(t)\n"
                   "print(len(rows))\n"
                   "for r in (rows[1], rows[4]):\n"
                   "    print('|'.join(str(r[f]).strip() for f in ('AVNR', 'NAME', 'ORT', 'GEBDATUM', 'PNR', 'JAHR', 'JAHR_G', "
                   "'DATUM', 'BERUF', 'VNEU', 'VRECNO', 'PERSNR', 'TINDEX', 'PP', 'PP100')))\n",
                   path});
  ASSERT_TRUE(p.waitForFinished(60000));
  EXPECT_EQ(QString::fromUtf8(p.readAllStandardOutput()).trimmed().toStdString(),
            QStringLiteral("5\n"
                           "2000|Zwei|Bonn|None||||None||None|None|||20,00|50\n"
                           "4711|M\u00fcller, Hans|K\u00f6ln|2004-02-29|007|2026WI|2027SO|2026-12-10|3|True|0|C4711_000|"
                           "20261210_233812_000001_00|30,00|75")
                .toStdString())
      << p.readAllStandardError().toStdString();
}

TEST_F(CsvRun, ARecordLockedElsewhereIsNotChanged) {
  auto t = openShared();
  // The helper process holds record 4 (AVNR 5000) locked until finish() is called. The first line
  // "ready" confirms the lock is taken before the run starts.
  xbase::testkit::HelperProcess holder({"hold-record", path, "CDX", "4"});
  ASSERT_EQ(holder.firstLine(), "ready");
  // The answer No ends the lock retries, so the row is reported as locked rather than written.
  test::boxes().answer(desktop::No);  // stop trying the lock
  CsvRunOptions o;
  const CsvRunResult r = csvImportRows(nullptr, *t, {"AVNR", "ORT"}, {{QString("5000"), QString("Bonn")}}, o,
                                       dir.path() + "/", {});
  holder.finish();
  EXPECT_TRUE(test::readFile(r.protocol).contains(
      "Datensatz 1 Ein Datensatz mit der AVNR 5000 (Gesperrt) ist bereits vorhanden. Keine \xDC" "bernahme, Datensatz "
      "gesperrt !\r\n"));
  // Record 4 keeps its stored ORT, so the locked record was not written.
  t->goTo(4);
  EXPECT_EQ(t->getString(QStringLiteral("ORT")).trimmed(), "Ulm");
}

TEST_F(CsvRun, NothingSelectedAndCancel) {
  auto t = openShared();
  CsvRunOptions o;
  // An empty selection still writes a protocol, closing with 0 of 0.
  const CsvRunResult none = csvImportRows(nullptr, *t, {"AVNR"}, {}, o, dir.path() + "/", {});
  EXPECT_TRUE(test::readFile(none.protocol).contains("Es wurden 0 von 0 Datens\xE4tze eingelesen."));
  // One second later gives the second run a protocol file name distinct from the first run's.
  base::setFixedNow(QDateTime(QDate(2026, 12, 10), QTime(23, 38, 13)));
  const CsvRunResult stopped =
      csvImportRows(nullptr, *t, {"AVNR"}, {{QVariant(QString("8000"))}}, o, dir.path() + "/", {}, [] { return true; });
  EXPECT_EQ(stopped.inserted, 0);
  EXPECT_TRUE(test::readFile(stopped.protocol).contains("Einlesevorgang wurde abgebrochen. Es wurden 0 von 0"));
}

} // namespace
