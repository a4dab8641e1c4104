// The dBASE import: memo files by version byte, the window's checks and list,
// the run's two paths into a fixture data path with the protocol it leaves,
// the recreation that never loses the old table, and the task-table copy.
#include "platform/os/files.h"
#include "interfaces/dbfin_wnd.h"
#include "interfaces/dbfread_testing.h"

#include "platform/base/clock.h"
#include "platform/os/datagate.h"
#include "platform/os/folder.h"
#include "platform/xbase/dbfformat.h"
#include "platform/xbase/fileio.h"
#include "platform/xbase/table.h"
#include "records/such_wnd.h"
#include "records/tasktables.h"
#include "settings/globals.h"
#include "settings/tradefiles.h"
#include "tables/datpruef.h"
#include "tables/opendb.h"
#include "tables/shellservices.h"
#include "tables/structures.h"
#include "testsupport/otheruser.h"
#include "testsupport/screenshot.h"
#include "testsupport/testenv.h"

#include <QCheckBox>
#include <QDirIterator>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRadioButton>
#include <QSet>
#include <QTableView>
#include <QTemporaryDir>
#include <QWidget>
#include <algorithm>
#include <map>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace qv;
using namespace qv::interfaces;

namespace {

QString S(const char* s) { return QString::fromUtf8(s); }
const QByteArray kCrLf = "\r\n";

// The main window's services as far as the import uses them.
struct Shell : QWidget, desktop::Window, ShellServices, ExplorerHost {
  QWidget* widget() override { return this; }
  desktop::Window* shellWindow() override { return this; }
  void HAUPTMENUE(bool) override {}
  void SETSTATUSTEXT(const QString&) override {}
  void SETBUSYPOINTER(bool) override {}
  bool REINDEX(bool ask, const QString& table, const QString& tag, bool chains) override {
    calls << QStringLiteral("REINDEX(%1,%2,%3,%4)").arg(int(ask)).arg(table, tag).arg(int(chains));
    return true;
  }
  void TABELLENLOESCH() override { calls << QStringLiteral("TABELLENLOESCH"); }
  int CALLEXPLORER(Window*, const QString& f) override {
    opened << f;
    return 0;
  }
  QStringList calls, opened;
};

using Values = QVector<QPair<const char*, QString>>;

void appendRecord(xbase::Table& t, const Values& values, bool deleted = false) {
  ASSERT_TRUE(t.appendBlank());
  for (const auto& [name, value] : values) ASSERT_TRUE(t.putString(QLatin1String(name), value)) << name;
  if (deleted) t.deleteRecord();
}

// A table with the given fields and records, made through our own writer.
void makeTable(const QString& path, const QVector<xbase::FieldDef>& fields, const QVector<Values>& records,
               xbase::Driver driver = xbase::Driver::Cdx, const QVector<int>& deleted = {}) {
  ASSERT_TRUE(xbase::Table::create(path, fields, driver));
  auto t = xbase::Table::open(path, {driver, true, false});
  ASSERT_TRUE(t);
  for (int i = 0; i < records.size(); ++i) appendRecord(*t, records[i], deleted.contains(i + 1));
}

// The examinee table of the data path with its tags.
void makeDevudazi(const QString& dataPath, const QVector<Values>& records) {
  makeTable(dataPath + "DEVUDAZI.DBF", DBSTRUC_DEVUDAZI(), records);
  auto t = xbase::Table::open(dataPath + "DEVUDAZI.DBF", {xbase::Driver::Cdx, true, false});
  for (const TagSpec& tag : INDEXTAGS(QStringLiteral("DEVUDAZI"))) ASSERT_TRUE(t->createTag(dataPath + tag.name, tag.expression));
}

void makePruefer(const QString& dataPath, const QVector<Values>& records) {
  makeTable(dataPath + "PRUEFER.DBF", DBSTRUC_PRUEFER(), records);
  auto t = xbase::Table::open(dataPath + "PRUEFER.DBF", {xbase::Driver::Cdx, true, false});
  ASSERT_TRUE(t->createTag(dataPath + "INPRNAME", "UPPER(PRNAME)"));
}

QStringList protocolLines(const QString& path) {
  return QString::fromLatin1(test::readFile(path)).split(QStringLiteral("\r\n"));
}

struct Env {
  test::RegistrySandbox registry;
  QTemporaryDir dir;
  QString data, temp, backup;
  Env() {
    base::setFixedNow(QDateTime(QDate(2026, 12, 10), QTime(23, 38, 12)));
    tables::setRetryWait([] {});
    test::boxes().clear();
    data = dir.path() + "/daten/";
    temp = dir.path() + "/temp/";
    backup = dir.path() + "/sicherung/";
    for (const QString& p : {data, temp, backup}) QDir().mkpath(p);
    G().GCDATENPFAD = data;
    G().GCTEMPPFAD = temp;
    G().GCSICHPFAD = backup;
    G().GCBERUF = QStringLiteral("3");
    G().GABERUFE = QStringList{"T1", "T2", "Informations- und Telekommunikationstechnik", "T4", "T5", "T6", "T7"};
  }
  ~Env() {
    DATABASECLOSE();
    base::setFixedNow(QDateTime());
    tables::setRetryWait({});
    resetGlobals();
  }
};

QVector<xbase::FieldDef> sourceFields() {
  return {{"NAME", 'C', 40, 0},   {"AVNR", 'C', 30, 0}, {"JAHR", 'C', 6, 0},   {"PNR", 'C', 5, 0},
          {"JAHR_G", 'C', 6, 0},  {"PNR_G", 'C', 5, 0}, {"WH", 'C', 2, 0},     {"BERUF", 'C', 1, 0},
          {"PERSNR", 'C', 50, 0}, {"TINDEX", 'C', 25, 0}, {"VRECNO", 'N', 6, 0}, {"DATUM", 'D', 8, 0},
          {"NOTIZ", 'M', 10, 0}};
}

TEST(DbfImport, MemoFileFollowsTheVersionByteFoundWithoutCase) {
  QTemporaryDir dir;
  struct Case {
    quint8 version;
    bool memoField;
    const char* memoFile;  // written beside the table, or null
    bool needed;
    bool present;
    const char* ext;
  };
  const Case cases[] = {
      {0x03, false, nullptr, false, false, ""},      {0x83, true, "t.dbt", true, true, ".dbt"},
      {0x83, true, "t.FPT", true, false, ".DBT"},    {0x8B, true, "T.DBT", true, true, ".DBT"},
      {0xF5, true, "t.fpt", true, true, ".fpt"},     {0xF5, true, nullptr, true, false, ".FPT"},
      {0x30, true, "t.FPT", true, true, ".FPT"},     {0x30, false, nullptr, false, false, ""},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(n);
    const QString folder = dir.path() + QStringLiteral("/c%1/").arg(n++);
    QVector<xbase::FieldDef> fields{{"NAME", 'C', 10, 0}};
    if (c.memoField) fields.append({"NOTIZ", 'M', c.version == 0x30 ? 4 : 10, 0});
    QString err;
    auto h = xbase::makeHeader(fields, c.version == 0x30, base::CodePage::Oem850, &err);
    ASSERT_TRUE(h) << err.toStdString();
    h->version = c.version;
    test::writeFile(folder + "t.dbf", xbase::serializeHeader(*h) + '\x1A');
    if (c.memoFile) test::writeFile(folder + c.memoFile, QByteArray(512, '\0'));
    const MemoNeed m = memoFileOf(folder + "t.dbf");
    EXPECT_TRUE(m.readable);
    EXPECT_EQ(m.needed, c.needed);
    EXPECT_EQ(m.present, c.present);
    if (c.needed) { EXPECT_TRUE(m.path.endsWith(QLatin1String(c.ext))) << m.path.toStdString(); }
  }
}

// A named pipe or a device chosen as the table: the box says what it is.
TEST(DbfImport, APipeOrADeviceIsNamedAsNoPlainFile) {
  QTemporaryDir dir;
  const QString fifo = dir.filePath("t.dbf");
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  for (const QString& path : {fifo, QStringLiteral("/dev/null")}) {
    SCOPED_TRACE(path.toStdString());
    test::boxes().clear();
    EXPECT_FALSE(checkImportFile(nullptr, path));
    ASSERT_EQ(test::boxes().shown().size(), 1);
    const QString text = test::boxes().shown().first().text;
    EXPECT_TRUE(text.contains(S("ist keine lesbare dBASE-Tabelle."))) << text.toStdString();
    EXPECT_TRUE(text.contains(S("keine gewöhnliche Datei (eine Pipe, ein Gerät oder ein Ordner)"))) << text.toStdString();
    EXPECT_FALSE(text.contains(S("Unbekannt"))) << text.toStdString();
  }
}

TEST(DbfImport, PersonnelNumbersAndTimeIndexes) {
  const QDateTime now(QDate(2026, 12, 10), QTime(23, 38, 12));
  EXPECT_EQ(dbfImportPersNr(" 4711 ", "21", true), "D4711_0001");
  EXPECT_EQ(dbfImportPersNr("4711", "  ", true), "D4711_0000");
  EXPECT_EQ(dbfImportPersNr("4711", "21", false), "D4711_000");
  EXPECT_EQ(dbfImportTIndex(QDate(2025, 6, 3), now, 3), "20250603_233812_000003_00");
  EXPECT_EQ(dbfImportTIndex(QDate(), now, 123456), "20261210_233812_123456_00");
}

// The tables of each examinee found through the index of a folder's names are
// those that testing every listed name against every examinee finds.
TEST(DbfImport, TablesOfExamineesEqualTheScanOfEveryName) {
  Env env;  // trade 3: part-1 tables of 2024SO contain "24SO3QV1"
  const QString M = QStringLiteral("\x7f");
  using Examinee = QPair<QString, QString>;  // NAME, AVNR as the list shows them
  struct Case {
    const char* what;
    QStringList files;
    QVector<Examinee> examinees;
    int own;  // tables that belong to one of the examinees
  };
  const Case cases[] = {
      {"a number that begins another",
       {"24SO3QV1_Montage_Plan_Meier" + M + "123.TAB", "24SO3QV1_Montage_Plan_Meier" + M + "1234.TAB",
        "24SO3QV1_Montage_Plan_Meier" + M + "12.TAB"},
       {{"Meier", "123"}, {"Meier", "1234"}, {"Meier", "23"}},
       2},
      {"a name that ends another",
       {"24SO3QV1_Montage_Plan_Obermeier" + M + "123.TAB", "24SO3QV1_Montage_Plan_meier" + M + "123.TAB"},
       {{"meier", "123"}, {"Obermeier", "123"}, {"ermeier", "123"}},
       2},
      {"case differs",
       {"24SO3QV1_Montage_Plan_MEIER" + M + "A12.TAB", "24SO3QV1_Montage_Plan_Meier" + M + "a12.TAB",
        "24SO3QV1_Montage_Plan_Meier" + M + "A12.tab", "24so3qv1_Montage_Plan_Meier" + M + "A12.TAB"},
       {{"Meier", "A12"}, {"MEIER", "a12"}, {"Meier", "a12"}},
       1},
      {"periods and blanks in names",
       {"24SO3QV1_Mont.age_Plan_DrSchulz" + M + "1234.TAB", "24SO3QV1_Montage_Plan_DrSchulz" + M + "1234.old.TAB",
        "24SO3QV1_Montage_Plan_DrSchulz" + M + "1234.TAB.bak", "24SO3QV1_Montage.Plan.DrSchulz" + M + "1234.TAB"},
       {{"Dr. Schulz", "12.34"}, {" Dr. Schulz ", " 1234 "}},
       1},
      {"files that are no part-1 tables",
       {"24SO3QV1_Montage_Plan_Lang" + M + "77.txt", "24SO3QV2_Montage_Plan_Lang" + M + "77.TAB",
        "24SO3QV1_Montage_Plan_LEER.TAB", "24SO3QV1_Montage_Plan_Lang" + M + "77_LEER.TAB",
        "23SO3QV1_Montage_Plan_Lang" + M + "77.TAB"},
       {{"Lang", "77"}},
       0},
      {"several tables, examinees without tables and twice marked",
       {"24SO3QV1_Montage_Plan_Kurz" + M + "5.TAB", "24SO3QV1_Montage_Messen_Kurz" + M + "5.TAB",
        "24SO3QV1_Betrieb_Auftrag_Kurz" + M + "5.TAB", "24SO3QV1_Montage_Plan_Kurz" + M + "5_alt.TAB",
        "24SO3QV1_Montage_Plan_Lang" + M + "6.TAB", "24SO3QV1_Montage_Plan_" + M + "6.TAB",
        "24SO3QV1_Montage_Plan_Ohne" + M + ".TAB"},
       {{"Kurz", "5"}, {"Lang", "6"}, {"Keiner", "8"}, {"Kurz", "5"}, {"", "6"}, {"Ohne", ""}, {"", ""}},
       6},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QString folder = env.dir.path() + QStringLiteral("/case%1/").arg(n++);
    for (const QString& f : c.files) test::writeFile(folder + f);
    const QVector<DirEntry> tables = HOLETABELLEN("1", "2024SO", folder);
    QStringList keys;
    for (const auto& [name, avnr] : c.examinees) keys << records::tableNamePart(name, avnr);

    const QHash<QString, QVector<int>> found = tablesOfExaminees(tables, keys);
    int own = 0;  // over the examinees, each counted once
    QSet<QString> seen;
    for (const QString& key : keys) {
      QVector<int> expected;  // every listed name against the examinee
      for (int j = 0; j < tables.size(); ++j)
        if (records::isExamineeTable(tables[j].name, key)) expected << j;
      EXPECT_EQ(found.value(key), expected) << key.toStdString();
      if (!seen.contains(key)) own += int(expected.size());
      seen.insert(key);
    }
    EXPECT_EQ(own, c.own);
  }
}

TEST(DbfInWindow, ChecksListsAndRefusesTables) {
  Env env;
  Shell shell;
  const QString src = env.backup + "quelle.dbf";
  makeTable(src, sourceFields(),
            {{{"NAME", "Zeta"}, {"AVNR", "300"}, {"JAHR", "2024SO"}, {"PNR", "12"}, {"WH", "21"}, {"BERUF", "3"}},
             {{"NAME", "Alpha"}, {"AVNR", "100"}, {"BERUF", "9"}},
             {{"NAME", "Weg"}, {"AVNR", "999"}}},
            xbase::Driver::Ntx, {3});
  DBFIN_WND w(&shell);
  ASSERT_TRUE(w.SETUP());
  test::boxes().answerFile(src);
  w.PSHDATEI();
  ASSERT_EQ(test::boxes().shown().size(), 2);  // the file dialog and the structure box
  EXPECT_EQ(test::boxes().shown()[1].text, src + "\r\n\r\nDie Struktur der einzulesenden Datei entspricht der Struktur der Stammdatei > ");
  EXPECT_EQ(w.list()._ALIST().size(), 2);  // the deleted record is not listed
  EXPECT_EQ(w.list()._ALIST()[0], (QStringList{"Zeta", "300", "2024SO", "12   ", "      ", "     ", "1", "2",
                                               "Informations- und Telekommunikationstechnik", "1"}));
  EXPECT_EQ(w.list()._ALIST()[1][8], "unbekannt");
  EXPECT_EQ(w.controlAs<QLabel>("TXT101")->text(), "2");
  EXPECT_TRUE(w.controlAs<QRadioButton>("RB1")->isChecked());
  EXPECT_TRUE(w.control("CHK1")->isEnabled());
  EXPECT_FALSE(w.control("PSHOK")->isEnabled());
  w.list().BUTTONCLICK("RB1");
  EXPECT_TRUE(w.control("PSHOK")->isEnabled());
  test::screenshot(&w, QStringLiteral("dbfin_wnd"));

  // A table without its memo file is refused: nothing of the earlier one stays importable.
  const QString noMemo = env.backup + "ohnememo.dbf";
  makeTable(noMemo, sourceFields(), {{{"NAME", "X"}}}, xbase::Driver::Ntx);
  ASSERT_TRUE(QFile::remove(xbase::findFileNoCase(env.backup + "ohnememo.dbt")));
  test::boxes().clear();
  test::boxes().answerFile(noMemo);
  w.PSHDATEI();
  EXPECT_EQ(test::boxes().shown().last().caption, "gravierender Fehler");
  EXPECT_TRUE(w.list()._ALIST().isEmpty());
  EXPECT_FALSE(w.control("PSHOK")->isEnabled());
  EXPECT_FALSE(w.control("RB1")->isEnabled());

  // An examiner table under another name is compared with the examinee structure and refused.
  const QString examiners = env.backup + "liste.dbf";
  makeTable(examiners, DBSTRUC_PRUEFER(), {{{"PRNAME", "Meier"}}});
  test::boxes().clear();
  test::boxes().answerFile(examiners);
  w.PSHDATEI();
  ASSERT_EQ(test::boxes().shown().size(), 3);
  EXPECT_TRUE(test::boxes().shown()[1].text.endsWith("Vermutlich liegt eine andere Verordnung zugrunde."));
  EXPECT_TRUE(test::boxes().shown()[2].text.endsWith("> DEVUDAZI"));
  EXPECT_FALSE(w.list().hasColumns());

  // Named PRUEFER.DBF in any case: the examiner list.
  const QString pruefer = env.backup + "alt/pruefer.dbf";
  QDir().mkpath(env.backup + "alt");
  makeTable(pruefer, DBSTRUC_PRUEFER(), {{{"PRNAME", "Meier"}, {"GRUPPE", "2"}, {"SET", "A|"}}});
  test::boxes().clear();
  test::boxes().answerFile(pruefer);
  w.PSHDATEI();
  EXPECT_FALSE(w._LMODUS);
  EXPECT_EQ(w.controlAs<QCheckBox>("CHK1")->text(), S("bestehende Prüfer-Datenbank löschen"));
  EXPECT_EQ(w.list().view()->model()->columnCount(), 4);

  // A cancelled choice empties the path and the list.
  test::boxes().clear();
  w.PSHDATEI();
  EXPECT_TRUE(w.controlAs<QPlainTextEdit>("MLE1")->toPlainText().isEmpty());
  EXPECT_TRUE(w.list()._ALIST().isEmpty());
}

// Chooses the file in the window and marks the rows (all when empty).
void choose(DBFIN_WND& w, const QString& file, const QVector<int>& rows = {}) {
  test::boxes().answerFile(file);
  w.PSHDATEI();
  if (rows.isEmpty()) {
    w.list().BUTTONCLICK("RB1");
  } else {
    w.list().mark(rows);
    w.list().LISTVIEWMOUSEBUTTONDOWN();
  }
}

TEST(DbfInWindow, SelectionPathTakesNewExamineesAndTheirTaskTables) {
  Env env;
  Shell shell;
  makeDevudazi(env.data, {{{"NAME", "Dupont"}, {"AVNR", "4711"}, {"JAHR", "2024SO"}, {"PNR", "10"}, {"WH", ""}},
                          {{"NAME", "Wieder"}, {"AVNR", "4712"}, {"JAHR", "2024SO"}, {"PNR", "11"}, {"WH", "11"}}});
  const QString src = env.backup + "Auslagerung_T1.dbf";
  makeTable(src, sourceFields(),
            {// the same record: not taken
             {{"NAME", "Dupont"}, {"AVNR", "4711"}, {"JAHR", "2024SO"}, {"PNR", "10"}},
             // same AVNR, other contents: taken with the count note
             {{"NAME", "Wieder"}, {"AVNR", "4712"}, {"JAHR", "2024SO"}, {"PNR", "11"}, {"WH", "21"}},
             // new, with a date: PERSNR and TINDEX made
             {{"NAME", "Neu"}, {"AVNR", "4713"}, {"JAHR", "2024SO"}, {"PNR", "12"}, {"JAHR_G", "2025WI"}}},
            xbase::Driver::Ntx);
  {
    auto s = xbase::Table::open(src, {xbase::Driver::Ntx, true, false});
    s->goTo(3);
    s->putDate("DATUM", QDate(2025, 6, 3));
    s->putString("NOTIZ", S("Notiz für Neu"));
  }
  // Task tables in the backup's period folders: one of "Neu", one of another examinee,
  // one of "Neu" already in the target under another case.
  const QString from = env.backup + "2024SO/Tabellen/3_ITKo/";
  const QString to = env.data + "2024SO/Tabellen/3_ITKo/";
  const QString key = QStringLiteral("Neu\x7f") + "4713";
  test::writeFile(from + "24SO3QV1_Seite_Anf1_" + key + ".TAB", "neu1");
  test::writeFile(from + "24SO3QV1_Seite_Anf2_" + key + ".TAB", "neu2");
  test::writeFile(from + "24SO3QV1_Seite_Anf1_Anders\x7f" "9999.TAB", "anders");
  test::writeFile(to + "24so3qv1_seite_anf2_" + key.toLower() + ".tab", "alt");

  DBFIN_WND w(&shell);
  w.SETUP();
  choose(w, src, {0, 1, 2});
  test::boxes().clear();
  test::boxes().answer(desktop::Yes);  // take the task tables
  w.PSHOK();
  const DbfImportResult& r = w.lastRun();
  ASSERT_TRUE(r.imported);
  EXPECT_EQ(r.found, 3);
  EXPECT_EQ(r.taken, 2);
  EXPECT_EQ(r.tables1, 1);
  EXPECT_EQ(shell.calls, QStringList{"REINDEX(0,,,1)"});
  EXPECT_EQ(shell.opened, QStringList{r.protocol});
  EXPECT_FALSE(w.control("PSHOK")->isEnabled());
  EXPECT_EQ(test::readFile(to + "24SO3QV1_Seite_Anf1_" + key + ".TAB"), "neu1");
  EXPECT_EQ(test::readFile(to + "24so3qv1_seite_anf2_" + key.toLower() + ".tab"), "alt");
  EXPECT_FALSE(QFile::exists(to + "24SO3QV1_Seite_Anf2_" + key + ".TAB"));
  EXPECT_FALSE(QFile::exists(to + "24SO3QV1_Seite_Anf1_Anders\x7f" "9999.TAB"));

  auto t = xbase::Table::open(env.data + "DEVUDAZI.DBF", {xbase::Driver::Cdx, false, true});
  ASSERT_EQ(t->recCount(), 4u);
  t->goTo(4);
  EXPECT_EQ(t->getString("PERSNR").trimmed(), "D4713_000");
  EXPECT_EQ(t->getString("TINDEX"), "20250603_233812_000003_00");
  EXPECT_EQ(t->getString("NOTIZ"), S("Notiz für Neu"));
  // The tags followed every write.
  ASSERT_TRUE(t->openTag(env.data + "INAVNR"));
  t->setOrder("INAVNR");
  EXPECT_TRUE(t->seek("4713"));
  EXPECT_EQ(t->recNo(), 4u);

  const QStringList lines = protocolLines(r.protocol);
  const QString src_ = src.toUpper();
  const QStringList expected{
      S("Protokoll zum Import von Prüflingen aus einer Auslagerungsdatei"),
      "10.12.2026 Zeit:23:38:12",
      "Datenbank: DEVUDAZI.DBF Import-Dateiname: " + src_,
      "",
      S("Die Datenbank DEVUDAZI.DBF enthält 2 Datensätze."),
      S("Der Prüfling Dupont mit AVNR > 4711 ist schon in Satz 1 vorhanden, nicht zugefügt."),
      S("1 Datensätze mit AVNummer 4712 ** Wieder zwar gefunden, aber darin keine inhaltlich identischen Daten."),
      S("Möglicherweise wurde auf dem Rechner der Punkteerfassung eines der folgenden Felder geändert. * Zeitraum "
        "T1/T2, Prüfnummer T1/T2, WiederholerKZ *"),
      S("Die Personal-Nr. wurde ergänzt >D4712_000"),
      "4712" + QString(26, ' ') + " Wieder" + QString(34, ' ') + " wurde in Satz 3 zugefügt.",
      S("Die Personal-Nr. wurde ergänzt >D4713_000"),
      "4713" + QString(26, ' ') + " Neu" + QString(37, ' ') + " wurde in Satz 4 zugefügt.",
      S("Es wurden 3 einzulesende Datensätze gefunden."),
      S("Davon wurden 2 Datensätze importiert."),
      "",
      S("Übernahme von Tabellen der 3 selektierten Prüflinge aus >AUSLAGERUNG_T1<"),
      "",
      // Dupont: the folder's tables belong to others
      S("Im Ordner >") + from + S("< sind 3 zugehörige Teil1-Tabellen vorhanden."),
      S("Ziel >") + to,
      "",
      S("Quelle >") + from,
      S("Ziel >") + to,
      S("Es wurden 0 zugehörige Teil1-Tabellen importiert."),
  };
  ASSERT_GE(lines.size(), expected.size());
  for (int i = 0; i < expected.size(); ++i) EXPECT_EQ(lines[i], expected[i]) << i;
  const QString all = lines.join("\n");
  EXPECT_TRUE(all.contains(S("Die Tabelle > 24SO3QV1_Seite_Anf1_") + key + S(".TAB < wurde übernommen.")));
  EXPECT_TRUE(all.contains(S("Die Tabelle > 24SO3QV1_Seite_Anf2_") + key + S(".TAB < ist im Zielverzeichnis bereits vorhanden.")));
  EXPECT_TRUE(all.contains(S("Es wurden 1 zugehörige Teil1-Tabellen importiert.")));
  EXPECT_EQ(test::boxes().shown().last().caption, "Import beendet");
  EXPECT_TRUE(test::boxes().shown().last().text.startsWith(
      S("Es wurden 1 zugehörige Teil1- und 0 zugehörige Teil2-Tabellen importiert.\r\n\r\nBeachten Sie")));
}

// A full data path under the selection path: the run stops at the first
// record the table cannot take, as the CSV import does, with the cause and
// the count in its box and the protocol; no "Import beendet", no record
// appended half, the records taken before stay whole.
TEST(DbfInWindow, AFullDataPathStopsTheImportAndSaysWhyAndHowMany) {
  Env env;
  Shell shell;
  makeDevudazi(env.data, {});
  const QString src = env.backup + "Voll.dbf";
  QVector<Values> rows;
  for (int i = 1; i <= 30; ++i)
    rows.append({{"NAME", QString("Neu, Nummer %1").arg(i, 2, 10, QChar(u'0'))}, {"AVNR", QString("80%1").arg(i, 2, 10, QChar(u'0'))},
                 {"JAHR", "2024SO"}, {"PNR", QString::number(i)}});
  makeTable(src, sourceFields(), rows, xbase::Driver::Ntx);
  DbfImportRequest req;
  req.source = src;
  for (quint32 r = 1; r <= 30; ++r) req.marked.append({r, QString(), QString(), QString(), QString()});
  quint32 recordLength = 0;
  {
    auto t = xbase::Table::open(env.data + "DEVUDAZI.DBF", {xbase::Driver::Cdx, false, true});
    recordLength = t->recordLength();
  }
  xbase::detail::setGrowthBudgetForTests(8 * qint64(recordLength));
  const DbfImportResult r = DBFIMPORTRUN(&shell, req);
  xbase::detail::setGrowthBudgetForTests(-1);
  EXPECT_TRUE(r.failed);
  EXPECT_FALSE(r.imported);
  ASSERT_GT(r.taken, 0);
  ASSERT_LT(r.taken, 30);
  EXPECT_FALSE(test::boxes().captions().contains("Import beendet"));
  ASSERT_FALSE(test::boxes().shown().isEmpty());
  const auto& last = test::boxes().shown().last();
  EXPECT_EQ(last.caption, "Fehler");
  EXPECT_TRUE(last.text.startsWith(S("Der Import wurde abgebrochen: der Prüfling Neu, Nummer ") +
                                   QString("%1").arg(r.taken + 1, 2, 10, QChar(u'0')) +
                                   S(" konnte nicht in die Prüflingsdatei geschrieben werden.")))
      << last.text.toStdString();
  EXPECT_TRUE(last.text.contains(S("der Datenträger ist voll"))) << last.text.toStdString();
  EXPECT_TRUE(last.text.endsWith(S("Es wurden %1 von 30 Prüflingen übernommen.").arg(r.taken))) << last.text.toStdString();
  // One failed record in the protocol, with its cause; nothing after it is tried.
  const QString protocol = QString::fromLatin1(test::readFile(r.protocol));
  EXPECT_EQ(protocol.count(S("konnte nicht zugefügt werden !")), 1) << protocol.toStdString();
  EXPECT_TRUE(protocol.contains(S("der Datenträger ist voll"))) << protocol.toStdString();
  DATABASECLOSE();
  auto t = xbase::Table::open(env.data + "DEVUDAZI.DBF", {xbase::Driver::Cdx, false, true});
  ASSERT_EQ(t->recCount(), quint32(r.taken));
  for (int i = 1; i <= r.taken; ++i) {
    t->goTo(quint32(i));
    EXPECT_EQ(t->getString("NAME").trimmed(), rows[i - 1][0].second);
  }
}

TEST(DbfInWindow, ExaminersAreComparedByTheirWholeName) {
  Env env;
  Shell shell;
  makePruefer(env.data, {{{"PRNAME", S("Müllerschön")}, {"GRUPPE", "1"}}, {{"PRNAME", "Schmidt"}, {"GRUPPE", "2"}}});
  const QString src = env.backup + "PRUEFER.DBF";
  makeTable(src, DBSTRUC_PRUEFER(),
            {{{"PRNAME", S("Müller")}, {"GRUPPE", ""}}, {{"PRNAME", "schmidt"}, {"GRUPPE", "2"}},
             {{"PRNAME", "Null"}, {"GRUPPE", "0"}}, {{"PRNAME", S("Fünf")}, {"GRUPPE", "5"}},
             {{"PRNAME", "Zwei"}, {"GRUPPE", "2"}}});
  DBFIN_WND w(&shell);
  w.SETUP();
  choose(w, src);
  test::boxes().clear();
  w.PSHOK();
  EXPECT_EQ(w.lastRun().taken, 4);
  auto t = xbase::Table::open(env.data + "PRUEFER.DBF", {xbase::Driver::Cdx, false, true});
  ASSERT_EQ(t->recCount(), 6u);
  QStringList got;
  for (quint32 r = 3; r <= 6; ++r) {
    t->goTo(r);
    got << t->getString("PRNAME").trimmed() + "/" + t->getString("GRUPPE");
  }
  EXPECT_EQ(got, (QStringList{S("Müller/4"), "Null/4", S("Fünf/4"), "Zwei/2"}));
  const QString all = protocolLines(w.lastRun().protocol).join("\n");
  EXPECT_TRUE(all.contains(S("Der Prüfer Schmidt ist schon vorhanden, nicht zugefügt.")));
  EXPECT_FALSE(all.contains(S("Müllerschön")));
  // No task-table question for examiners.
  for (const auto& b : test::boxes().shown()) EXPECT_NE(b.caption, "Tabellen-Import");
}

// What dbfread, an independent reader, finds in the table: the fields (by
// default {PERSNR, TINDEX, NAME}) per record.
QJsonArray readBack(const QString& path, const QStringList& fields = {"PERSNR", "TINDEX", "NAME"}) {
  return testkit::dbfReadBack(path, fields);
}

TEST(DbfInWindow, WholeFileRecreationReplacesTheTableOnlyWhenTheImportFinished) {
  Env env;
  Shell shell;
  makeDevudazi(env.data, {{{"NAME", "Alt"}, {"AVNR", "1"}}});
  const QString src = env.backup + "sicherung.dbf";
  makeTable(src, sourceFields(),
            {{{"NAME", "Erster"}, {"AVNR", "4711"}, {"WH", "21"}},
             {{"NAME", "Weg"}, {"AVNR", "4799"}},
             {{"NAME", "Zweiter"}, {"AVNR", "4712"}, {"PERSNR", "K4712_001"}, {"TINDEX", "20200101_000000_000009_01"}},
             {{"NAME", "Dritter"}, {"AVNR", "4713"}}},
            xbase::Driver::Ntx, {2});
  const QString target = env.data + "DEVUDAZI.DBF";
  const QByteArray before = test::readFile(target);

  DBFIN_WND w(&shell);
  w.SETUP();
  choose(w, src);
  w.controlAs<QCheckBox>("CHK1")->setChecked(true);

  // While another program has the table open, nothing changes.
  {
    auto other = xbase::Table::open(target, {xbase::Driver::Cdx, false, true});
    ASSERT_TRUE(other);
    test::boxes().clear();
    w.PSHOK();
    EXPECT_FALSE(w.lastRun().imported);
    EXPECT_EQ(test::readFile(target), before);
    EXPECT_TRUE(w.controlAs<QCheckBox>("CHK1")->isChecked());
    EXPECT_TRUE(shell.calls.isEmpty());
    bool told = false;
    for (const auto& b : test::boxes().shown()) told |= b.text.contains(S("bleibt unverändert"));
    for (const auto& b : test::boxes().shown()) if (!told) ADD_FAILURE() << b.caption.toStdString() << ": " << b.text.toStdString();
    EXPECT_TRUE(told);
  }

  test::boxes().clear();
  test::boxes().answer(desktop::No);  // no task tables
  w.list().BUTTONCLICK("RB1");
  w.PSHOK();
  ASSERT_TRUE(w.lastRun().imported);
  EXPECT_EQ(w.lastRun().found, 3);
  EXPECT_FALSE(w.controlAs<QCheckBox>("CHK1")->isChecked());
  EXPECT_EQ(shell.calls, (QStringList{"REINDEX(0,DEVUDAZI,,0)", "TABELLENLOESCH", "REINDEX(0,,,1)"}));
  auto t = xbase::Table::open(target, {xbase::Driver::Cdx, false, true});
  ASSERT_TRUE(t);
  ASSERT_EQ(t->recCount(), 3u);
  struct Expect {
    const char* persnr;
    const char* tindex;
  };
  const Expect ex[] = {{"D4711_0001", "20261210_233812_000001_00"},
                       {"K4712_001", "20200101_000000_000009_01"},
                       {"D4713_0000", "20261210_233812_000003_00"}};
  for (quint32 r = 1; r <= 3; ++r) {
    t->goTo(r);
    EXPECT_EQ(t->getString("PERSNR").trimmed(), ex[r - 1].persnr);
    EXPECT_EQ(t->getString("TINDEX"), ex[r - 1].tindex);
  }
  t->close();
  const QJsonArray back = readBack(target);
  if (!back.isEmpty()) {
    ASSERT_EQ(back.size(), 3);
    EXPECT_EQ(back[0].toArray()[0].toString(), "D4711_0001");
    EXPECT_EQ(back[2].toArray()[1].toString(), "20261210_233812_000003_00");
  }
  const QStringList lines = protocolLines(w.lastRun().protocol);
  ASSERT_GE(lines.size(), 9);
  EXPECT_EQ(lines[4], S("Die Datenbank DEVUDAZI.DBF wurde erzeugt."));
  EXPECT_EQ(lines[5], "Datei " + src.toUpper() + " wurde eingelesen !");
  EXPECT_EQ(lines[6], S("Die Prüflings-Datei hat 3 Datensätze.Die Personal-Nr. wurde ergänzt >D4711_0001"));
  EXPECT_EQ(lines[7], S("Die Personal-Nr. wurde ergänzt >D4713_0000"));
  // No leftovers of the build beside the table.
  for (const QString& f : QDir(env.data).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
    EXPECT_FALSE(f.contains("DbfImport") || f.endsWith(".alt")) << f.toStdString();
}

TEST(DbfInWindow, RefusedRunsLeaveTheTargetByteForByte) {
  Env env;
  Shell shell;
  makeDevudazi(env.data, {{{"NAME", "Alt"}, {"AVNR", "1"}}});
  const QString target = env.data + "DEVUDAZI.DBF";
  const auto snapshot = test::snapshotTree(env.data);

  // The target itself, reached through a linked folder and in another case.
  ASSERT_TRUE(QFile::link(env.data, env.dir.path() + "/verweis"));
  const QString self = env.dir.path() + "/verweis/devudazi.dbf";
  // A source whose VRECNO does not fit the target's six digits: the append fails.
  QVector<xbase::FieldDef> wide = sourceFields();
  wide[10] = {"VRECNO", 'N', 10, 0};
  const QString bad = env.backup + "breit.dbf";
  makeTable(bad, wide, {{{"NAME", "A"}, {"AVNR", "1"}}}, xbase::Driver::Ntx);
  {
    auto s = xbase::Table::open(bad, {xbase::Driver::Ntx, true, false});
    s->goTo(1);
    s->putNumber("VRECNO", 123456789);
  }
  struct Case {
    QString file;
    bool recreate;
    const char* told;
  };
  const Case cases[] = {{self, false, "kann nicht in sich selbst eingelesen werden"},
                        {self, true, "kann nicht in sich selbst eingelesen werden"},
                        {bad, true, "ist unverändert"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file.toStdString());
    DBFIN_WND w(&shell);
    w.SETUP();
    choose(w, c.file);
    w.controlAs<QCheckBox>("CHK1")->setChecked(c.recreate);
    test::boxes().clear();
    w.PSHOK();
    EXPECT_FALSE(w.lastRun().imported);
    bool told = false;
    for (const auto& b : test::boxes().shown()) told |= b.text.contains(S(c.told));
    for (const auto& b : test::boxes().shown()) if (!told) ADD_FAILURE() << b.caption.toStdString() << ": " << b.text.toStdString();
    EXPECT_TRUE(told);
    EXPECT_EQ(test::snapshotTree(env.data), snapshot);
    EXPECT_TRUE(shell.calls.isEmpty());
  }
}

// Tables as spreadsheet programs save them (testdata/spreadsheet): code-page
// mark 0 with texts in UTF-8, code page 850 or Windows-1252, PP100 as N(6,2).
QString sheet(const char* name) { return QStringLiteral(QV_TESTDATA_DIR "/spreadsheet/") + QLatin1String(name); }

TEST(DbfInWindow, SheetTablesWithoutCodePageMarkListTheirNamesOrSaySo) {
  struct Case {
    const char* file;
    QStringList names;
    bool told;  // the preview says that the names hold characters no name holds
  };
  const Case cases[] = {{"calc_utf8.dbf", {"Müller, Hans", "Weiß, Jörg"}, false},
                        {"calc_cp850.dbf", {"Müller, Hans", "Weiß, Jörg"}, false},
                        // Without a mark, Windows-1252 is told from 850 by which reading gives German names.
                        {"calc_cp1252.dbf", {"Müller, Hans", "Weiß, Jörg"}, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Env env;
    Shell shell;
    makeDevudazi(env.data, {});
    const QString src = env.backup + "AUS_ALLE.DBF";
    ASSERT_TRUE(QFile::copy(sheet(c.file), src));
    DBFIN_WND w(&shell);
    w.SETUP();
    test::boxes().clear();
    choose(w, src);
    QStringList names;
    for (const auto& row : w.list()._ALIST()) names << row[0];
    EXPECT_EQ(names, c.names);
    bool told = false;
    for (const auto& b : test::boxes().shown())
      told |= b.caption == "Hinweis" && b.text.contains(S("Zeichen, die in keinem Namen vorkommen, z. B. >M³ller, Hans<"));
    EXPECT_EQ(told, c.told);
  }
}

// Overwrites the stored text of a field of one record in a dBASE file, found
// from the file's own header (field descriptors of 32 bytes from byte 32).
void patchField(const QString& dbf, quint32 record, const char* name, const QByteArray& bytes) {
  QByteArray file = test::readFile(dbf);
  ASSERT_GT(file.size(), 32);
  const int headerLength = quint8(file[8]) | quint8(file[9]) << 8;
  const int recordLength = quint8(file[10]) | quint8(file[11]) << 8;
  int offset = 1;  // after the deletion mark
  for (int at = 32; at + 32 <= headerLength && file[at] != '\x0D'; at += 32) {
    const QByteArray fieldName = file.mid(at, 11).split('\0').first();
    const int length = quint8(file[at + 16]);
    if (fieldName == name) {
      ASSERT_EQ(bytes.size(), length);
      file.replace(headerLength + int(record - 1) * recordLength + offset, length, bytes);
      test::writeFile(dbf, file);
      return;
    }
    offset += length;
  }
  FAIL() << "no field " << name;
}

// Three marked records with notes, the second's note damaged (its block lies
// beyond the end of the memo file, or its field holds no block number): the
// first and the third are taken with their notes, the second is named in the
// protocol with its note field, and the run ends as a run that went through.
TEST(DbfInWindow, ADamagedNoteStopsItsRecordAndNotTheImport) {
  struct Case {
    const char* name;
    QByteArray field;
  } cases[] = {{"block beyond the end", QByteArray("    999999")}, {"no block number", QByteArray("xyz!?xyz!?")}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Env env;
    Shell shell;
    makeDevudazi(env.data, {});
    const QString src = env.backup + "Notizen.dbf";
    makeTable(src, sourceFields(),
              {{{"NAME", "Erster"}, {"AVNR", "4711"}, {"JAHR", "2024SO"}, {"PNR", "1"}, {"NOTIZ", "Notiz eins"}},
               {{"NAME", "Zweiter"}, {"AVNR", "4712"}, {"JAHR", "2024SO"}, {"PNR", "2"}, {"NOTIZ", "Notiz zwei"}},
               {{"NAME", "Dritter"}, {"AVNR", "4713"}, {"JAHR", "2024SO"}, {"PNR", "3"}, {"NOTIZ", "Notiz drei"}}},
              xbase::Driver::Ntx);
    patchField(src, 2, "NOTIZ", c.field);
    DbfImportRequest req;
    req.source = src;
    for (quint32 r = 1; r <= 3; ++r) req.marked.append({r, QString(), QString(), QString(), QString()});
    test::boxes().answer(desktop::No);  // no task tables
    const DbfImportResult r = DBFIMPORTRUN(&shell, req);
    EXPECT_FALSE(r.failed);
    EXPECT_TRUE(r.imported);
    EXPECT_EQ(r.found, 3);
    EXPECT_EQ(r.taken, 2);
    EXPECT_EQ(shell.opened, QStringList{r.protocol});  // the protocol is shown
    EXPECT_FALSE(test::boxes().captions().contains("Fehler")) << test::boxes().captions().join("|").toStdString();
    const QString protocol = QString::fromLatin1(test::readFile(r.protocol));
    EXPECT_TRUE(protocol.contains(S("Datensatz 2 (Zweiter) wurde nicht zugefügt: die Notiz im Memofeld NOTIZ ist")))
        << protocol.toStdString();
    EXPECT_TRUE(protocol.contains(S("Davon wurden 2 Datensätze importiert."))) << protocol.toStdString();
    DATABASECLOSE();
    auto t = xbase::Table::open(env.data + "DEVUDAZI.DBF", {xbase::Driver::Cdx, false, true});
    ASSERT_TRUE(t);
    ASSERT_EQ(t->recCount(), 2u);
    const std::pair<const char*, const char*> expected[] = {{"Erster", "Notiz eins"}, {"Dritter", "Notiz drei"}};
    for (quint32 i = 1; i <= 2; ++i) {
      t->goTo(i);
      EXPECT_EQ(t->getString("NAME").trimmed(), S(expected[i - 1].first));
      EXPECT_EQ(t->getString("NOTIZ"), S(expected[i - 1].second));
    }
  }
}

// A memo file whose end marks are missing: each memo is read up to 64 KB,
// stored cut, and the protocol says so, on both paths.
TEST(DbfInWindow, AMemoWithoutEndIsCutAndTheProtocolSaysSo) {
  for (const bool wholeFile : {false, true}) {
    SCOPED_TRACE(wholeFile ? "whole file" : "selection");
    Env env;
    Shell shell;
    makeDevudazi(env.data, {});
    const QString src = env.backup + "ohneende.dbf";
    makeTable(src, sourceFields(),
              {{{"NAME", "Erster"}, {"AVNR", "4711"}, {"NOTIZ", "a"}}, {{"NAME", "Zweiter"}, {"AVNR", "4712"}}},
              xbase::Driver::Ntx);
    // The memo file from its first block on: 1 MB without an end mark.
    const QString dbt = xbase::findFileNoCase(env.backup + "ohneende.dbt");
    QByteArray memo = test::readFile(dbt).left(512) + QByteArray(1 << 20, 'x');
    test::writeFile(dbt, memo);
    DBFIN_WND w(&shell);
    w.SETUP();
    choose(w, src);
    w.controlAs<QCheckBox>("CHK1")->setChecked(wholeFile);
    test::boxes().clear();
    test::boxes().answer(desktop::No);  // no task tables
    w.PSHOK();
    ASSERT_TRUE(w.lastRun().imported);
    const QString protocol = QString::fromLatin1(test::readFile(w.lastRun().protocol));
    EXPECT_TRUE(protocol.contains(S("Satz 1: Der Text im Memofeld NOTIZ hat in der Memo-Datei kein Ende und wurde nach "
                                    "65536 Zeichen abgeschnitten.")))
        << protocol.toStdString();
    auto t = xbase::Table::open(env.data + "DEVUDAZI.DBF", {xbase::Driver::Cdx, false, true});
    ASSERT_TRUE(t);
    ASSERT_EQ(t->recCount(), 2u);
    t->goTo(1);
    EXPECT_EQ(t->getString(QStringLiteral("NOTIZ")), QString(65536, u'x'));
  }
}

// Memos far beyond 64 KB with their end (a note taken back from a swap-out
// table, a foreign memo of 79,800 characters) arrive whole on both paths, and
// the protocol tells of no cut.
TEST(DbfInWindow, LongMemosWithTheirEndArriveWhole) {
  QString note;
  for (int i = 0; i < 2000; ++i)
    note += QStringLiteral("Zeile %1: Prüfung für Jürgen Weiß").arg(i, 4, 10, QChar(u'0')).leftJustified(48, u'.') +
            QStringLiteral("\r\n");
  const QString foreign(79800, u'f');
  for (const bool wholeFile : {false, true})
    for (const xbase::Driver driver : {xbase::Driver::Ntx, xbase::Driver::Cdx}) {
      SCOPED_TRACE(std::string(wholeFile ? "whole file" : "selection") + (driver == xbase::Driver::Ntx ? ", DBT" : ", FPT"));
      Env env;
      Shell shell;
      makeDevudazi(env.data, {});
      const QString src = env.backup + "lang.dbf";
      makeTable(src, sourceFields(),
                {{{"NAME", "Erster"}, {"AVNR", "4711"}, {"NOTIZ", note}}, {{"NAME", "Zweiter"}, {"AVNR", "4712"}, {"NOTIZ", foreign}}},
                driver);
      DBFIN_WND w(&shell);
      w.SETUP();
      choose(w, src);
      w.controlAs<QCheckBox>("CHK1")->setChecked(wholeFile);
      test::boxes().clear();
      test::boxes().answer(desktop::No);  // no task tables
      w.PSHOK();
      ASSERT_TRUE(w.lastRun().imported);
      const QString protocol = QString::fromLatin1(test::readFile(w.lastRun().protocol));
      EXPECT_FALSE(protocol.contains(S("kein Ende"))) << protocol.toStdString();
      auto t = xbase::Table::open(env.data + "DEVUDAZI.DBF", {xbase::Driver::Cdx, false, true});
      ASSERT_TRUE(t);
      ASSERT_EQ(t->recCount(), 2u);
      QStringList notes;
      for (quint32 r = 1; r <= 2; ++r) {
        t->goTo(r);
        notes << t->getString(QStringLiteral("NOTIZ"));
      }
      notes.sort();
      EXPECT_EQ(notes.value(0).size(), note.size());
      EXPECT_TRUE(notes.contains(note));
      EXPECT_TRUE(notes.contains(foreign));
    }
}

// A long note with one control character: the stored note has a blank in
// its place and keeps its line breaks; the protocol names the field and
// quotes at most the note's first line, with its length, on both paths.
TEST(DbfInWindow, ANoteWithAControlCharacterIsQuotedByOneLineOnly) {
  QString note = QStringLiteral("Erste Zeile der Notiz") + QChar(0x0C) + QStringLiteral(" mit Seitenvorschub\r\n");
  while (note.size() < 100000) note += QStringLiteral("weitere Zeile der langen Notiz\r\n");
  note.truncate(100000);
  QString stored = note;
  stored[21] = u' ';
  for (const bool wholeFile : {false, true}) {
    SCOPED_TRACE(wholeFile ? "whole file" : "selection");
    Env env;
    Shell shell;
    makeDevudazi(env.data, {});
    const QString src = env.backup + "steuer.dbf";
    makeTable(src, sourceFields(), {{{"NAME", "Erster"}, {"AVNR", "4711"}, {"NOTIZ", note}}}, xbase::Driver::Cdx);
    DBFIN_WND w(&shell);
    w.SETUP();
    choose(w, src);
    w.controlAs<QCheckBox>("CHK1")->setChecked(wholeFile);
    test::boxes().clear();
    test::boxes().answer(desktop::No);  // no task tables
    w.PSHOK();
    ASSERT_TRUE(w.lastRun().imported);
    const QByteArray protocol = test::readFile(w.lastRun().protocol);
    EXPECT_LT(protocol.size(), 3000) << "the note is not quoted whole";
    EXPECT_TRUE(protocol.contains("Satz 1: Das Feld NOTIZ enthielt Steuerzeichen (FF), durch Leerzeichen ersetzt: "
                                  ">Erste Zeile der Notiz  mit Seitenvorschub ... (100000 Zeichen)<\r\n"))
        << protocol.toStdString();
    auto t = xbase::Table::open(env.data + "DEVUDAZI.DBF", {xbase::Driver::Cdx, false, true});
    ASSERT_TRUE(t);
    ASSERT_EQ(t->recCount(), 1u);
    t->goTo(1);
    EXPECT_EQ(t->getString(QStringLiteral("NOTIZ")), stored);
  }
}

TEST(DbfInWindow, BothPathsStoreTheSameNumbersAndTexts) {
  const bool reader = testkit::dbfReadAvailable();
  const QStringList fields = {"AVNR", "NAME", "PP100", "JAHR", "PNR", "ZUSATZ"};
  const QJsonArray expected = QJsonDocument::fromJson(S(R"([
      ["0815/2024", "Müller, Hans", "82,50", "2024SO", "01", "Gebühr 5 EUR bezahlt"],
      ["0816/2024", "Weiß, Jörg", "67,25", "2024SO", "02", "Termin 1-3 \"fest\""]])").toUtf8()).array();
  for (const char* file : {"calc_utf8.dbf", "calc_cp850.dbf", "calc_cp1252.dbf"}) {
    for (const bool wholeFile : {false, true}) {
      SCOPED_TRACE(std::string(file) + (wholeFile ? " whole file" : " selection"));
      Env env;
      Shell shell;
      makeDevudazi(env.data, {});
      const QString src = env.backup + "AUS_ALLE.DBF";
      ASSERT_TRUE(QFile::copy(sheet(file), src));
      DBFIN_WND w(&shell);
      w.SETUP();
      choose(w, src);
      w.controlAs<QCheckBox>("CHK1")->setChecked(wholeFile);
      test::boxes().clear();
      test::boxes().answer(desktop::No);  // no task tables
      w.PSHOK();
      ASSERT_TRUE(w.lastRun().imported);
      EXPECT_EQ(w.lastRun().taken, 2);
      const QString protocol = QString::fromLatin1(test::readFile(w.lastRun().protocol));
      EXPECT_FALSE(protocol.contains(S("nicht speichern"))) << protocol.toStdString();
      auto t = xbase::Table::open(env.data + "DEVUDAZI.DBF", {xbase::Driver::Cdx, false, true});
      ASSERT_TRUE(t);
      QJsonArray got;
      for (quint32 r = 1; r <= t->recCount(); ++r) {
        t->goTo(r);
        QJsonArray row;
        for (const QString& f : fields) row << t->getString(f).trimmed();
        got << row;
      }
      t->close();
      EXPECT_EQ(got, expected);
      if (reader) {
        QJsonArray back;
        for (const auto& row : readBack(env.data + "DEVUDAZI.DBF", fields)) {
          QJsonArray r;
          for (const auto& v : row.toArray()) r << v.toString().trimmed();
          back << r;
        }
        EXPECT_EQ(back, expected);
      }
    }
  }
}


// A table as a spreadsheet program writes it in Windows-1252: no code-page mark.
void makeUnmarkedAnsiTable(const QString& path, const QVector<Values>& records) {
  ASSERT_TRUE(xbase::Table::create(path, DBSTRUC_DEVUDAZI(), xbase::Driver::Cdx, nullptr, base::CodePage::Ansi1252));
  {
    auto t = xbase::Table::open(path, {xbase::Driver::Cdx, true, false});
    ASSERT_TRUE(t);
    for (const Values& r : records) appendRecord(*t, r);
  }
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadWrite));
  ASSERT_TRUE(f.seek(29));
  ASSERT_EQ(f.write(QByteArray(1, '\0')), 1);
}

TEST(DbfInWindow, UnmarkedWindows1252TextsAndControlCharactersArriveAsWritten) {
  const QString nul(QChar(0));
  for (const bool wholeFile : {false, true}) {
    SCOPED_TRACE(wholeFile ? "whole file" : "selection");
    Env env;
    Shell shell;
    makeDevudazi(env.data, {});
    const QString src = env.backup + "AUS_CALC.DBF";
    makeUnmarkedAnsiTable(src, {{{"NAME", S("Hähnel, Käthe")}, {"AVNR", "0815"}, {"ORT", S("Köln")},
                                 {"STRASSE", S("Gärtnerstraße 5")}, {"FIRMA", S("Café Renée")}},
                                {{"NAME", S("Renée\nDupont")}, {"AVNR", "08" + nul + "16"}, {"ORT", S("Bad Tölz")},
                                 {"ANREDE", "Fr" + nul + "au"}}});
    DBFIN_WND w(&shell);
    w.SETUP();
    test::boxes().clear();
    choose(w, src);
    QStringList names;
    for (const auto& row : w.list()._ALIST()) names << row[0];
    EXPECT_EQ(names, (QStringList{S("Hähnel, Käthe"), S("Renée Dupont")}));
    for (const auto& b : test::boxes().shown()) EXPECT_FALSE(b.text.contains(S("in keinem Namen"))) << b.text.toStdString();
    w.controlAs<QCheckBox>("CHK1")->setChecked(wholeFile);
    test::boxes().answer(desktop::No);  // no task tables
    w.PSHOK();
    ASSERT_TRUE(w.lastRun().imported);
    auto t = xbase::Table::open(env.data + "DEVUDAZI.DBF", {xbase::Driver::Cdx, false, true});
    ASSERT_TRUE(t);
    ASSERT_EQ(t->recCount(), 2u);
    const struct {
      quint32 recno;
      const char* field;
      const char* value;
    } stored[] = {{1, "NAME", "Hähnel, Käthe"}, {1, "ORT", "Köln"},        {1, "STRASSE", "Gärtnerstraße 5"},
                  {1, "FIRMA", "Café Renée"},   {2, "NAME", "Renée Dupont"}, {2, "AVNR", "08 16"},
                  {2, "ORT", "Bad Tölz"},       {2, "ANREDE", "Fr au"}};
    for (const auto& v : stored) {
      t->goTo(v.recno);
      EXPECT_EQ(t->getString(QLatin1String(v.field)).trimmed(), S(v.value)) << v.field;
    }
    t->goTo(2);
    EXPECT_EQ(t->getString("PERSNR").trimmed(), wholeFile ? "D08 16_0000" : "D08 16_000");
    t->close();
    const QString protocol = QString::fromLatin1(test::readFile(w.lastRun().protocol));
    EXPECT_TRUE(protocol.contains(S("Das Feld AVNR enthielt Steuerzeichen (NUL), durch Leerzeichen ersetzt: >08 16<")))
        << protocol.toStdString();
    EXPECT_TRUE(protocol.contains(S("Das Feld NAME enthielt Steuerzeichen (LF)"))) << protocol.toStdString();
    EXPECT_FALSE(protocol.contains(QChar(0)));
  }
}

// The bytes of the texts in the two code pages, from the code-page charts,
// for the characters the cases below use.
QByteArray inPage(const QString& text, bool dos) {
  static const std::map<char16_t, std::pair<char, char>> kChart = {
      // character: {OEM 850, Windows-1252}
      {u'ä', {'\x84', '\xE4'}}, {u'ö', {'\x94', '\xF6'}}, {u'ü', {'\x81', '\xFC'}}, {u'Ä', {'\x8E', '\xC4'}},
      {u'Ö', {'\x99', '\xD6'}}, {u'Ü', {'\x9A', '\xDC'}}, {u'ß', {'\xE1', '\xDF'}}, {u'é', {'\x82', '\xE9'}},
      {u'²', {'\xFD', '\xB2'}}, {u'½', {'\xAB', '\xBD'}}, {u'°', {'\xF8', '\xB0'}}, {u'§', {'\xF5', '\xA7'}},
      {u'µ', {'\xE6', '\xB5'}}, {u'─', {'\xC4', 0}},      {u'═', {'\xCD', 0}},      {u'▀', {'\xDF', 0}},
  };
  QByteArray out;
  for (const QChar c : text) {
    if (c.unicode() < 0x80) {
      out += char(c.unicode());
      continue;
    }
    const auto it = kChart.find(c.unicode());
    EXPECT_TRUE(it != kChart.end() && (dos ? it->second.first : it->second.second)) << int(c.unicode());
    if (it != kChart.end()) out += dos ? it->second.first : it->second.second;
  }
  return out;
}

// A table of the examinee structure as a DOS program or a spreadsheet writes
// it: no code-page mark (byte 29 is 0), the texts as the bytes given. The
// records are made by our writer with plain AVNRs; the texts are then put
// into the file byte by byte at the places its field descriptors name.
void makeUnmarkedTable(const QString& path, const QVector<QVector<QPair<const char*, QByteArray>>>& records) {
  ASSERT_TRUE(xbase::Table::create(path, DBSTRUC_DEVUDAZI(), xbase::Driver::Cdx, nullptr, base::CodePage::Oem850));
  {
    auto t = xbase::Table::open(path, {xbase::Driver::Cdx, true, false});
    ASSERT_TRUE(t);
    for (int i = 0; i < records.size(); ++i) {
      ASSERT_TRUE(t->appendBlank());
      ASSERT_TRUE(t->putString("AVNR", QStringLiteral("08%1").arg(i + 15)));
    }
  }
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadWrite));
  QByteArray file = f.readAll();
  const auto word = [&file](int at) { return int(quint8(file[at])) | int(quint8(file[at + 1])) << 8; };
  const int headerLength = word(8), recordLength = word(10);
  file[29] = '\0';
  QHash<QByteArray, QPair<int, int>> fields;  // name: offset in the record, length
  for (int at = 32, offset = 1; at + 32 <= headerLength && file[at] != '\x0D'; at += 32) {
    const int length = quint8(file[at + 16]);
    fields.insert(QByteArray(file.constData() + at, int(qstrnlen(file.constData() + at, 11))), {offset, length});
    offset += length;
  }
  for (int r = 0; r < records.size(); ++r)
    for (const auto& [name, bytes] : records[r]) {
      if (QByteArray(name) == "*") {  // the record is marked deleted
        file[headerLength + r * recordLength] = '*';
        continue;
      }
      ASSERT_TRUE(fields.contains(name)) << name;
      const auto [offset, length] = fields.value(name);
      ASSERT_LE(bytes.size(), length) << name;
      file.replace(headerLength + r * recordLength + offset, length, bytes.leftJustified(length, ' '));
    }
  ASSERT_TRUE(f.seek(0));
  ASSERT_EQ(f.write(file), file.size());
}

struct Examinee {
  const char* name;
  const char* place;
  const char* remark;
};

// The files of the last round (Windows-1252 from spreadsheets) and of this
// one (true OEM 850 from DOS programs, with drawn lines in the remarks),
// names only in capitals, names with a single umlaut and unit signs: each
// file's names and places arrive as written, on both paths, without a
// question; the readings disagree only where the texts do.
TEST(DbfInWindow, UnmarkedTablesArriveAsWrittenInEitherCodePage) {
  const QVector<Examinee> dosTen = {
      {"Müller, Jürgen", "Köln", "────────────────────────────────────────"},
      {"Weiß, Änne", "München", "═══ Nachprüfung ═══"},
      {"Köhler, Uwe", "Düsseldorf", ""},
      {"Jäger, Tom", "Lübeck", ""},
      {"Schäfer, Günther", "Fürth", "──── Bemerkung ────"},
      {"Böhm, Eva", "Göttingen", ""},
      {"Krüger, Max", "Tübingen", ""},
      {"Gößl, Ida", "Würzburg", ""},
      {"Hübner, Jan", "Lüneburg", "▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀"},
      {"Dürr, Ute", "Mölln", ""},
  };
  const QVector<Examinee> lastRound = {
      {"Hähnel, Käthe", "Köln", ""}, {"Weiß, Jörg", "Bad Tölz", "Gebühr bezahlt"}, {"Renée Dupont", "Bonn", "Café"}};
  const QVector<Examinee> capitals = {{"MÜLLER, JÜRGEN", "KÖLN", ""}, {"GÖBEL, UWE", "DÜREN", ""}, {"WEIß, ÄNNE", "BONN", ""}};
  const QVector<Examinee> oneUmlaut = {{"Müller, Hans", "Bonn", ""}, {"Özil, Ali", "Aachen", ""}, {"Jäger, Tom", "Essen", ""}};
  const QVector<Examinee> symbols = {{"Krämer, Eva", "Bonn", "Raum 12 m², ½ Tag, 20 °C, § 5, 3 µm"},
                                     {"Lang, Udo", "Essen", "Abstand 5 m², 3 µm"}};
  const struct Case {
    const char* what;
    QVector<Examinee> examinees;
    bool dos;
  } cases[] = {
      {"true 850 with drawn lines in remarks", dosTen, true},
      {"Windows-1252 of the last round", lastRound, false},
      {"names only in capitals, 850", capitals, true},
      {"names only in capitals, 1252", capitals, false},
      {"single-umlaut names, 850", oneUmlaut, true},
      {"single-umlaut names, 1252", oneUmlaut, false},
      {"symbols, 850", symbols, true},
      {"symbols, 1252", symbols, false},
  };
  for (const Case& c : cases) {
    for (const bool wholeFile : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (wholeFile ? ", whole file" : ", selection"));
      Env env;
      Shell shell;
      makeDevudazi(env.data, {});
      const QString src = env.backup + "AUS_DOS.DBF";
      QVector<QVector<QPair<const char*, QByteArray>>> records;
      for (const Examinee& e : c.examinees)
        records.append({{"NAME", inPage(S(e.name), c.dos)}, {"ORT", inPage(S(e.place), c.dos)},
                        {"ZUSATZ", inPage(S(e.remark), c.dos)}});
      makeUnmarkedTable(src, records);
      DBFIN_WND w(&shell);
      w.SETUP();
      test::boxes().clear();
      choose(w, src);
      QStringList listed, expected;
      for (const auto& row : w.list()._ALIST()) listed << row[0];
      for (const Examinee& e : c.examinees) expected << S(e.name);
      EXPECT_EQ(listed, expected);
      w.controlAs<QCheckBox>("CHK1")->setChecked(wholeFile);
      test::boxes().answer(desktop::No);  // no task tables
      w.PSHOK();
      ASSERT_TRUE(w.lastRun().imported);
      EXPECT_FALSE(test::boxes().captions().contains("Zeichensatz")) << test::boxes().captions().join(u'|').toStdString();
      auto t = xbase::Table::open(env.data + "DEVUDAZI.DBF", {xbase::Driver::Cdx, false, true});
      ASSERT_TRUE(t);
      ASSERT_EQ(t->recCount(), quint32(c.examinees.size()));
      for (quint32 r = 1; r <= t->recCount(); ++r) {
        t->goTo(r);
        const Examinee& e = c.examinees[int(r) - 1];
        EXPECT_EQ(t->getString("NAME").trimmed(), S(e.name));
        EXPECT_EQ(t->getString("ORT").trimmed(), S(e.place));
        EXPECT_EQ(t->getString("ZUSATZ").trimmed(), S(e.remark));
      }
    }
  }
}

// A deleted record is no text of the table: it neither asks the question nor
// is the name the question shows.
TEST(DbfInWindow, DeletedRecordsNeitherAskNorAreShown) {
  const struct Case {
    const char* what;
    QVector<QVector<QPair<const char*, QByteArray>>> records;
    const char* shown;  // the name in the DOS reading of the question; null: no question
  } cases[] = {
      {"a deleted name from Windows among names from DOS",
       {{{"*", ""}, {"NAME", "Gel\xF6scht, K\xE4the"}}, {{"NAME", "M\x81ller, Hans"}}, {{"NAME", "J\x84ger, Tom"}}},
       nullptr},
      {"disagreeing live records behind a deleted one",
       {{{"*", ""}, {"NAME", "Gel\x94scht, K\x84the"}}, {{"NAME", "M\x81ller, Hans"}}, {{"NAME", "Lang, Udo"}, {"ORT", "K\xF6ln"}}},
       "Müller, Hans"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Env env;
    Shell shell;
    makeDevudazi(env.data, {});
    const QString src = env.backup + "AUS_GEL.DBF";
    makeUnmarkedTable(src, c.records);
    DBFIN_WND w(&shell);
    w.SETUP();
    test::boxes().clear();
    test::boxes().answer(desktop::Ok);   // the structure notice
    test::boxes().answer(desktop::Yes);  // DOS, when asked
    choose(w, src);
    const auto& shown = test::boxes().shown();
    const auto question = std::find_if(shown.begin(), shown.end(), [](const auto& b) { return b.caption == "Zeichensatz"; });
    if (!c.shown) {
      EXPECT_EQ(question, shown.end()) << question->text.toStdString();
      continue;
    }
    ASSERT_NE(question, shown.end());
    EXPECT_TRUE(question->text.contains(S("DOS (OEM 850):  >") + S(c.shown) + S("<"))) << question->text.toStdString();
  }
}

// Where the texts disagree (a name from DOS, a place from Windows), the clerk
// is asked before the list is shown, with a name in both readings; the answer
// decides the list and what is stored, on both paths; "Abbrechen" lists nothing.
TEST(DbfInWindow, DisagreeingReadingsAreTheClerksChoiceBeforeAnythingIsStored) {
  const struct Case {
    const char* what;
    int answer;
    const char* name;  // as listed and stored; null: nothing listed
  } cases[] = {
      {"DOS chosen", desktop::Yes, "Müller, Hans"},
      {"Windows chosen", desktop::No, "M ller, Hans"},  // 0x81 has no character in Windows-1252
      {"cancelled", desktop::Cancel, nullptr},
  };
  for (const Case& c : cases) {
    for (const bool wholeFile : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (wholeFile ? ", whole file" : ", selection"));
      Env env;
      Shell shell;
      makeDevudazi(env.data, {});
      const QString src = env.backup + "AUS_MIX.DBF";
      makeUnmarkedTable(src, {{{"NAME", "M\x81ller, Hans"}, {"ORT", "Bonn"}},      // "Müller" in 850
                              {{"NAME", "Lang, Udo"}, {"ORT", "K\xF6ln"}}});       // "Köln" in 1252
      DBFIN_WND w(&shell);
      w.SETUP();
      test::boxes().clear();
      test::boxes().answer(desktop::Ok);  // the structure notice
      test::boxes().answer(c.answer);
      choose(w, src);
      const auto& shown = test::boxes().shown();
      const auto question = std::find_if(shown.begin(), shown.end(), [](const auto& b) { return b.caption == "Zeichensatz"; });
      ASSERT_NE(question, shown.end());
      EXPECT_TRUE(question->text.contains(S("DOS (OEM 850):  >Müller, Hans<"))) << question->text.toStdString();
      EXPECT_TRUE(question->text.contains(S("Windows (ANSI 1252):  >M ller, Hans<"))) << question->text.toStdString();
      if (!c.name) {
        EXPECT_TRUE(w.list()._ALIST().isEmpty());
        w.PSHOK();
        EXPECT_FALSE(w.lastRun().started);
        auto t = xbase::Table::open(env.data + "DEVUDAZI.DBF", {xbase::Driver::Cdx, false, true});
        EXPECT_EQ(t->recCount(), 0u);
        continue;
      }
      ASSERT_EQ(w.list()._ALIST().size(), 2);
      EXPECT_EQ(w.list()._ALIST()[0][0], S(c.name));
      w.controlAs<QCheckBox>("CHK1")->setChecked(wholeFile);
      test::boxes().clear();
      test::boxes().answer(desktop::No);  // no task tables
      w.PSHOK();
      ASSERT_TRUE(w.lastRun().imported);
      EXPECT_FALSE(test::boxes().captions().contains("Zeichensatz"));  // asked once, with the list
      auto t = xbase::Table::open(env.data + "DEVUDAZI.DBF", {xbase::Driver::Cdx, false, true});
      ASSERT_EQ(t->recCount(), 2u);
      t->goTo(1);
      EXPECT_EQ(t->getString("NAME").trimmed(), S(c.name));
      t->goTo(2);
      EXPECT_EQ(t->getString("ORT").trimmed(), c.answer == desktop::Yes ? S("K÷ln") : S("Köln"));
    }
  }
}

} // namespace

// The take-over that recreates the examinee table on a shared data folder
// (2775, the office group) whose table is a colleague's (0664): whatever the
// clerk's umask (022 or 000), the new table, its memo file and its tags get
// the data folder's group and group write, nothing on the data path gets
// world write or a set-id bit, and the colleague can still save.
TEST(DbfInWindow, ATakeOverKeepsTheDataFoldersGroupWriteWhateverTheUmask) {
  if (!test::canPlayOtherUser()) GTEST_SKIP() << "needs root to play the colleague";
  for (const mode_t umask : {mode_t(022), mode_t(000)}) {
    Env env;
    Shell shell;
    ::chmod(QFile::encodeName(env.dir.path()).constData(), 0755);
    makeDevudazi(env.data, {{{"NAME", "Alt"}, {"AVNR", "1"}}});
    const QByteArray folder = QFile::encodeName(env.data);
    ASSERT_EQ(::chown(folder.constData(), 0, test::kOfficeGid), 0);
    ASSERT_EQ(::chmod(folder.constData(), 02775), 0);
    for (const QString& f : QDir(env.data).entryList(QDir::Files)) {
      const QByteArray p = QFile::encodeName(env.data + f);
      ASSERT_EQ(::chown(p.constData(), test::kColleagueUid, test::kOfficeGid), 0);
      ASSERT_EQ(::chmod(p.constData(), 0664), 0);
    }
    const QString src = env.backup + "sicherung.dbf";
    makeTable(src, sourceFields(), {{{"NAME", "Erster"}, {"AVNR", "4711"}}, {{"NAME", "Zweiter"}, {"AVNR", "4712"}}},
              xbase::Driver::Ntx);
    const mode_t saved = qv::os::setProcessUmask(umask);
    {
      DBFIN_WND w(&shell);
      w.SETUP();
      choose(w, src);
      w.controlAs<QCheckBox>("CHK1")->setChecked(true);
      test::boxes().clear();
      test::boxes().answer(desktop::No);  // no task tables
      w.list().BUTTONCLICK("RB1");
      w.PSHOK();
      EXPECT_TRUE(w.lastRun().imported) << "umask " << umask;
    }
    qv::os::setProcessUmask(saved);
    DATABASECLOSE();
    const QStringList tableFiles = QDir(env.data).entryList(QStringList{"DEVUDAZI.*", "*.CDX"}, QDir::Files);
    EXPECT_GE(tableFiles.size(), 3) << tableFiles.join(' ').toStdString();
    for (const QString& f : tableFiles) {
      struct stat st {};
      ASSERT_EQ(::stat(QFile::encodeName(env.data + f).constData(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, 0664u) << f.toStdString() << " umask " << umask;
      EXPECT_EQ(st.st_gid, test::kOfficeGid) << f.toStdString();
      EXPECT_TRUE(test::canWriteAs(test::kColleagueUid, test::kOfficeGid, env.data + f))
          << f.toStdString() << " umask " << umask;
    }
    EXPECT_EQ(test::openOrSetIdModes(env.data).join(u'\n').toStdString(), "") << "umask " << umask;
  }
}

// A colleague who may rename in the data folder swaps the take-over's
// working folder for the clerk's period folder while the run works: the run
// ends with nothing taken over, and its clean-up leaves the period folder
// whole (no record of the run proves it); a box names it once.
TEST(DbfImport, AWorkingFolderSwappedWhileTheRunWorksIsNotRemoved) {
  Env env;
  Shell shell;
  makeDevudazi(env.data, {{{"NAME", "Alt, Anna"}, {"AVNR", "4711"}}});
  const QString src = env.backup + "Quelle.dbf";
  makeTable(src, sourceFields(), {{{"NAME", "Neu, Nora"}, {"AVNR", "4712"}, {"JAHR", "2024SO"}, {"PNR", "1"}}},
            xbase::Driver::Ntx);
  test::writeFile(env.data + "2024SO/G12024SO1.DBF", "Gewichtung");
  test::writeFile(env.data + "2024SO/Tabellen/3_IT/Aufgaben.TAB", "Aufgaben");
  const QMap<QString, QByteArray> period = test::snapshotTree(env.data + "2024SO");
  QString staging;
  tables::setReorgStepHook([&](const QString& step) {
    if (step != QLatin1String("takeover staged")) return;
    for (const QString& f : QDir(env.data).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot))
      if (f.startsWith(".DbfImport_")) staging = env.data + f;
    ASSERT_FALSE(staging.isEmpty());
    ASSERT_TRUE(QDir().rename(staging, env.dir.path() + "/weg"));
    ASSERT_TRUE(QDir().rename(env.data + "2024SO", staging));
  });
  DbfImportRequest req;
  req.source = src;
  req.allRows = true;
  req.recreate = true;
  req.unmarkedAs = base::CodePage::Oem850;
  const DbfImportResult r = DBFIMPORTRUN(&shell, req);
  tables::setReorgStepHook({});
  EXPECT_FALSE(r.imported);
  EXPECT_EQ(test::snapshotTree(staging), period);
  ASSERT_FALSE(test::boxes().shown().isEmpty());
  EXPECT_EQ(test::boxes().shown().last().caption, "Hinweis");
  EXPECT_TRUE(test::boxes().shown().last().text.contains(staging + "/")) << test::boxes().shown().last().text.toStdString();
  auto t = xbase::Table::open(env.data + "DEVUDAZI.DBF", {xbase::Driver::Cdx, false, true});
  ASSERT_TRUE(t);
  ASSERT_EQ(t->recCount(), 1u);
  t->goTo(1);
  EXPECT_EQ(t->getString("NAME").trimmed(), "Alt, Anna");
}

// The take-over that recreates the table, played by the clerk in a data
// folder the office may rename in. Right before one of the swap's renames
// (the table, its memo file, each tag) the colleague exchanges the names of
// the run's working folder and a folder of his own in the data folder, which
// holds files of the same names. Every file is still taken from the working
// folder the run made (now under his folder's name) and the new table stands;
// his folder, now under the working folder's name, keeps every file byte for
// byte, and the run's clean-up leaves it alone and says so.
TEST(DbfImport, AColleagueExchangingTheWorkingFolderOnTheWayMovesNoFileOfHis) {
  if (!test::canPlayOtherUser()) GTEST_SKIP() << "needs root to play the clerk and the colleague";
  const QStringList swapped = {"DEVUDAZI.DBF", "DEVUDAZI.FPT", "INNR.CDX",  "INNRG2.CDX",
                               "INNAME.CDX",   "INAVNR.CDX",   "INTIND.CDX"};
  const auto give = [](const QString& path, uid_t uid, mode_t mode) {
    return ::chown(QFile::encodeName(path).constData(), uid, test::kOfficeGid) == 0 &&
           ::chmod(QFile::encodeName(path).constData(), mode) == 0;
  };
  for (int k = 1; k <= swapped.size(); ++k) {
    SCOPED_TRACE("exchanged before the rename of " + swapped[k - 1].toStdString());
    Env env;
    makeDevudazi(env.data, {{{"NAME", "Alt"}, {"AVNR", "1"}}});
    const QString src = env.backup + "sicherung.dbf";
    makeTable(src, sourceFields(), {{{"NAME", "Erster"}, {"AVNR", "4711"}, {"NOTIZ", "eine Notiz"}}});
    const QString his = env.data + "Fremd/", store = env.dir.path() + "/speicher";
    ASSERT_TRUE(QDir().mkpath(his) && QDir().mkpath(store));
    for (const QString& f : swapped) test::writeFile(his + f, "seine Datei " + f.toLatin1());
    ASSERT_EQ(::chmod(QFile::encodeName(env.dir.path()).constData(), 0755), 0);
    for (QDirIterator it(env.dir.path(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
         it.hasNext();) {
      const QString p = it.next();
      const bool hisOwn = p.startsWith(his.chopped(1));
      ASSERT_TRUE(give(p, hisOwn ? test::kColleagueUid : test::kClerkUid, it.fileInfo().isDir() ? (hisOwn ? 0755 : 0700) : 0644));
    }
    ASSERT_TRUE(give(env.data, test::kClerkUid, 02775));
    const auto hisBefore = test::snapshotTree(his);
    const int rc = test::asClerkBesideColleague(test::kClerkUid, test::kOfficeGid, [&] {
      qputenv("QV_REGISTRY_DIR", QFile::encodeName(store));
      os::reopenDataRoot();
      int renames = 0;
      bool exchanged = false, noted = false;
      // The swap's renames are the replacements after the swap was noted
      // (the table layer's own renames in the working folder come before).
      tables::setReorgStepHook([&](const QString& step) { noted = noted || step == QLatin1String("takeover noted"); });
      os::detail::setBeforeFolderActForTests([&](const char* act) {
        if (!noted || qstrcmp(act, "replace") != 0 || ++renames != k) return;
        QByteArray working;
        for (const QString& f : QDir(env.data).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot))
          if (f.startsWith(".DbfImport_")) working = QFile::encodeName(env.data + f);
        const QByteArray other = QFile::encodeName(his.chopped(1)), aside = QFile::encodeName(env.data + "zwischen");
        exchanged = !working.isEmpty() && test::colleagueMeanwhile(test::kColleagueUid, test::kOfficeGid, [&] {
          return ::rename(working.constData(), aside.constData()) == 0 &&
                 ::rename(other.constData(), working.constData()) == 0 && ::rename(aside.constData(), other.constData()) == 0;
        });
      });
      Shell shell;
      test::boxes().answer(desktop::No);  // no task tables
      DbfImportRequest req;
      req.source = src;
      req.allRows = req.recreate = true;
      req.unmarkedAs = base::CodePage::Oem850;
      const DbfImportResult r = DBFIMPORTRUN(&shell, req);
      os::detail::setBeforeFolderActForTests({});
      tables::setReorgStepHook({});
      if (!exchanged) return 2;
      if (!r.imported) return 3;
      for (const auto& b : test::boxes().shown())
        if (b.text.contains(S("den sie nicht angelegt hat"))) return 0;
      return 4;
    });
    EXPECT_EQ(rc, 0);
    // His folder stands under the working folder's name now, as it was.
    QStringList working = QDir(env.data).entryList({".DbfImport_*"}, QDir::Dirs | QDir::Hidden);
    ASSERT_EQ(working.size(), 1);
    EXPECT_EQ(test::snapshotTree(env.data + working[0]), hisBefore);
    // The new table stands in the data folder, with its note.
    auto t = xbase::Table::open(env.data + "DEVUDAZI.DBF", {xbase::Driver::Cdx, false, true});
    ASSERT_TRUE(t);
    ASSERT_EQ(t->recCount(), 1u);
    t->goTo(1);
    EXPECT_EQ(t->getString("NAME").trimmed(), "Erster");
    EXPECT_EQ(t->getString("NOTIZ"), "eine Notiz");
    for (const QString& f : swapped) EXPECT_NE(test::readFile(env.data + f), "seine Datei " + f.toLatin1()) << f.toStdString();
  }
}

// The whole-file road ("alle Daten übernehmen" with "Datenbank löschen") on a
// full data path: with no room at all (the new table cannot be made) and
// with 40 or 400 KB (the records do not all fit), the first box opens with
// the full disk, names no working folder of the run (it is gone when the box
// shows), neither blames the file's structure nor advises a run without the
// check box, and says the old table is unchanged, which it is, byte for byte;
// no box advises copying the old file back by hand.
TEST(DbfInWindow, AFullDataPathStopsTheWholeFileRoadWithTheFullDiskFirst) {
  for (const qint64 kb : {0, 40, 400}) {
    SCOPED_TRACE(std::to_string(kb) + " KB free");
    Env env;
    Shell shell;
    makeDevudazi(env.data, {{{"NAME", "Alt"}, {"AVNR", "1"}}});
    const QString src = env.backup + "sicherung.dbf";
    QVector<Values> rows;
    for (int i = 1; i <= 300; ++i)
      rows.append({{"NAME", QString("Neu %1").arg(i)}, {"AVNR", QString::number(5000 + i)}, {"NOTIZ", QString(300, u'x')}});
    makeTable(src, sourceFields(), rows, xbase::Driver::Ntx);
    const auto before = test::snapshotTree(env.data);
    DbfImportRequest req;
    req.source = src;
    req.allRows = true;
    req.recreate = true;
    req.unmarkedAs = base::CodePage::Oem850;
    xbase::detail::setGrowthBudgetForTests(kb * 1024);
    const DbfImportResult r = DBFIMPORTRUN(&shell, req);
    xbase::detail::setGrowthBudgetForTests(-1);
    EXPECT_FALSE(r.imported);
    ASSERT_FALSE(test::boxes().shown().isEmpty());
    const auto& first = test::boxes().shown().first();
    EXPECT_EQ(first.caption, "Fehler");
    EXPECT_TRUE(first.text.startsWith(S("Der Datenträger des Datenpfads ist voll: die "))) << first.text.toStdString();
    bool unchanged = false;
    for (const auto& b : test::boxes().shown()) {
      for (const char* absent : {".DbfImport_", "Dateistruktur", "Versuchen Sie", "Kopieren Sie"})
        EXPECT_FALSE(b.text.contains(S(absent))) << absent << ": " << b.text.toStdString();
      unchanged |= b.text.contains(S("Die bisherige Datei DEVUDAZI.DBF ist unverändert."));
    }
    EXPECT_TRUE(unchanged);
    if (kb == 0)
      EXPECT_EQ(test::boxes().captions(), (QStringList{"Fehler", "Wichtiger Hinweis !!"}));
    else
      EXPECT_EQ(test::boxes().captions(), QStringList{"Fehler"});
    EXPECT_EQ(test::snapshotTree(env.data), before);
    EXPECT_TRUE(shell.calls.isEmpty());
  }
}

// The whole-file road stopped by a write that fails for another cause than a
// full disk: a file larger than the system lets a file grow (a real limit of
// the file size in a second process, SIGXFSZ ignored, as a shell's ulimit -f
// sets it), a quota used up and an input/output error of the disk (injected
// into the table layer's writes once the new table is made). The first box
// names the cause; neither it nor any other box blames the file's structure
// or advises a run without the check box; the old table is unchanged, byte
// for byte.
TEST(DbfInWindow, AFailedWriteOfTheWholeFileRoadIsNamedByItsCauseFirst) {
  const auto source = [](const Env& env) {
    const QString src = env.backup + "sicherung.dbf";
    QVector<Values> rows;
    for (int i = 1; i <= 300; ++i)
      rows.append({{"NAME", QString("Neu %1").arg(i)}, {"AVNR", QString::number(5000 + i)}, {"NOTIZ", QString(300, u'x')}});
    makeTable(src, sourceFields(), rows, xbase::Driver::Ntx);
    return src;
  };
  // The boxes of one run over a fresh data path: in this process with the
  // write error injected after the writes that make the new table, or in the
  // helper under a file-size limit of 64 KB (the new table grows beyond it).
  struct Case {
    const char* name;
    int injected;  // 0: the helper's file-size limit
    const char* first;
  } cases[] = {
      {"file too large", 0, "Die neue Datei würde größer, als das System eine Datei werden lässt (Dateigrößen-Grenze): die Datei "},
      {"quota", EDQUOT, "Der Speicherplatz, der Ihnen auf dem Datenträger des Datenpfads zusteht (Quota), ist aufgebraucht: die Datei "},
      {"input/output error", EIO, "Beim Schreiben auf den Datenträger des Datenpfads ist ein Ein-/Ausgabefehler aufgetreten: die Datei "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Env env;
    Shell shell;
    makeDevudazi(env.data, {{{"NAME", "Alt"}, {"AVNR", "1"}}});
    const QString src = source(env);
    const auto before = test::snapshotTree(env.data);
    QStringList captions, texts;
    if (c.injected == 0) {
      QProcess helper;
      helper.start(QStringLiteral(QV_DBFIMPORT_HELPER), {env.data, env.temp, "DBFCDX", src, "none", "-", "0", "64"});
      ASSERT_TRUE(helper.waitForFinished(120000));
      ASSERT_EQ(helper.exitStatus(), QProcess::NormalExit) << helper.readAllStandardError().toStdString();
      const QStringList out = QString::fromUtf8(helper.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
      ASSERT_FALSE(out.isEmpty());
      EXPECT_EQ(out.first(), "done 0") << out.join('\n').toStdString();
      for (const QString& line : out.mid(1)) {
        ASSERT_TRUE(line.startsWith("box ")) << line.toStdString();
        const qsizetype colon = line.indexOf(": ");
        captions << line.mid(4, colon - 4);
        texts << line.mid(colon + 2);
      }
    } else {
      DbfImportRequest req;
      req.source = src;
      req.allRows = true;
      req.recreate = true;
      req.unmarkedAs = base::CodePage::Oem850;
      // The writes that make the new table go through; from the 50th write
      // after them on, every write fails.
      {
        QTemporaryDir probe;
        xbase::detail::setWriteLimitForTests(-1);
        ASSERT_TRUE(xbase::Table::create(probe.path() + "/DEVUDAZI.DBF", DBSTRUC_DEVUDAZI(), xbase::Driver::Cdx));
      }
      const qint64 made = xbase::detail::writesForTests();
      xbase::detail::setWriteErrorsForTests(made + 50, -1, false, c.injected);
      const DbfImportResult r = DBFIMPORTRUN(&shell, req);
      xbase::detail::setWriteErrorsForTests(-1);
      EXPECT_FALSE(r.imported);
      for (const auto& b : test::boxes().shown()) {
        captions << b.caption;
        texts << QString(b.text).replace("\r\n", " | ");
      }
    }
    ASSERT_FALSE(texts.isEmpty());
    EXPECT_EQ(captions.first(), "Fehler");
    EXPECT_TRUE(texts.first().startsWith(S(c.first))) << texts.first().toStdString();
    bool unchanged = false;
    for (const QString& t : texts) {
      for (const char* absent : {".DbfImport_", "Dateistruktur", "Versuchen Sie", "Kopieren Sie"})
        EXPECT_FALSE(t.contains(S(absent))) << absent << ": " << t.toStdString();
      unchanged |= t.contains(S("Die bisherige Datei DEVUDAZI.DBF ist unverändert."));
    }
    EXPECT_TRUE(unchanged);
    EXPECT_EQ(test::snapshotTree(env.data), before);
    EXPECT_TRUE(shell.calls.isEmpty());
  }
}
