// Driver choice, start-up check, table creation and the reorganisation, on
// both drivers; an independent reader (python3-dbfread) checks an upgrade.
#include "tables/datpruef.h"

#include "platform/xbase/table.h"
#include "settings/globals.h"
#include "tables/shellservices.h"
#include "tables/structures.h"
#include "tables/tabledriver.h"
#include "testsupport/testenv.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <unistd.h>

using namespace qv;
using qv::xbase::Driver;
using qv::xbase::FieldDef;
using qv::xbase::OpenOptions;
using qv::xbase::Table;

namespace {

// The main window as far as the start-up check needs it.
class StandInShell : public desktop::Window, public desktop::ShellWindow, public ShellServices {
public:
  // Only REINDEX among these overrides records anything or answers with a value; the others do
  // nothing, and widget() offers no widget.
  QWidget* widget() override { return nullptr; }
  desktop::Window* shellWindow() override { return this; }
  void HAUPTMENUE(bool) override {}
  void SETSTATUSTEXT(const QString&) override {}
  void SETBUSYPOINTER(bool) override {}
  // Each call is logged as "lAsk|cTable|cTag" with the flag as a number. For example,
  // REINDEX(false, "", "", …) is logged "0||", which is what the upgrade test expects. onReindex
  // runs before the answer is returned.
  bool REINDEX(bool lAsk, const QString& cTable, const QString& cTag, bool) override {
    calls << QStringLiteral("%1|%2|%3").arg(lAsk).arg(cTable, cTag);
    if (onReindex) onReindex();
    return answer;
  }
  void TABELLENLOESCH() override {}
  // Holds every REINDEX call in order; tests compare it to count the rebuilds the start-up check
  // asked for.
  QStringList calls;
  // Runs inside REINDEX, so a test can inspect the tables at the very moment the rebuild is asked
  // for.
  std::function<void()> onReindex;
  // Returned by REINDEX; false makes the rebuild after an upgrade count as failed.
  bool answer = true;
};

// Answers "python3" only when it starts, imports dbfread and exits with 0 within 20 seconds;
// otherwise an empty string, on which the upgrade test skips the independent read.
QString python() {
  QProcess p;
  p.start(QStringLiteral("python3"), {"-c", "import dbfread"});
  return p.waitForFinished(20000) && p.exitCode() == 0 ? QStringLiteral("python3") : QString();
}

// Field names and {NAME, NOTIZ, TINDEX, ANFORD} of every undeleted record, as dbfread reads them.
QJsonObject readByDbfread(const QString& dbf) {
  // `or ""` turns a missing or empty value into an empty string, so every row has four strings;
  // the table is decoded as cp850.
  const char* script = R"(
import sys, json, dbfread
t = dbfread.DBF(sys.argv[1], load=True, encoding='cp850')
print(json.dumps({"fields": [f.name for f in t.fields],
                  "rows": [[r["NAME"].strip(), r["NOTIZ"] or "", r["TINDEX"] or "", r["ANFORD"] or ""] for r in t.records]}))
)";
  QProcess p;
  // Callers check python() first, so the program name is not empty here.
  p.start(python(), {"-c", script, dbf});
  p.waitForFinished(60000);
  // Output that is not JSON gives an empty object, so the size assertions on it fail instead of
  // crashing.
  return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}

// Every test runs once per driver (NTX and CDX, see the instantiation at the end); GetParam() is
// that driver.
class DatPruef : public ::testing::TestWithParam<Driver> {
protected:
  QTemporaryDir dir;
  StandInShell shell;
  QString path;

  // The data path ends with "/" because table names are appended to it directly. The recorded
  // boxes are cleared so that texts() and captions() see only this test's messages.
  void SetUp() override {
    resetGlobals();
    path = dir.path() + "/";
    G().GCDATENPFAD = path;
    SETDEFAULTDRIVER(xbase::driverName(GetParam()));
    test::boxes().clear();
  }
  // The hook is removed so that one capturing this test's locals never runs in a later test.
  void TearDown() override {
    tables::setReorgStepHook({});
    resetGlobals();
  }
  Driver driver() const { return GetParam(); }
  QString memoExt() const { return xbase::memoExtension(driver()); }
  QStringList captions() const { return test::boxes().captions(); }
  QStringList texts() const {
    QStringList out;
    for (const auto& s : test::boxes().shown()) out << s.text;
    return out;
  }
  // Both drivers' extensions in both cases are listed, sorted by name, so tests can compare exact
  // lists.
  QStringList tagFiles() const { return QDir(path).entryList({"*.NTX", "*.CDX", "*.ntx", "*.cdx"}, QDir::Files, QDir::Name); }
  std::shared_ptr<Table> open(const QString& name, bool exclusive = false) {
    return Table::open(path + name, OpenOptions{driver(), exclusive, false});
  }
  // A DEVUDAZI in the given structure: names, notes on every second record,
  // every third record marked deleted.
  void makeDevudazi(const FieldList& fields, int n) {
    // A failing ASSERT here returns from makeDevudazi only; the calling test goes on.
    ASSERT_TRUE(Table::create(path + "DEVUDAZI", fields, driver()));
    auto t = open("DEVUDAZI", true);
    ASSERT_TRUE(t);
    for (int i = 1; i <= n; ++i) {
      ASSERT_TRUE(t->appendBlank());
      // Names are zero-padded to three digits, e.g. i = 7 gives "Prüfling 007".
      t->putString("NAME", QStringLiteral("Prüfling %1").arg(i, 3, 10, QChar('0')));
      // AVNR falls as i rises: i = 1 gives "999" and i = 6 gives "994", so sorting by AVNR
      // reverses the append order.
      t->putString("AVNR", QString::number(1000 - i));
      t->putString("JAHR_G", i % 2 ? "2024SO" : "2023WI");
      if (i % 2 == 0) t->putString("NOTIZ", QStringLiteral("Notiz %1: äöüß\r\nzweite Zeile").arg(i));
      // Marks every third record: with n = 30, records 3, 6, …, 30 are deleted, ten in all,
      // leaving 20.
      if (i % 3 == 0) t->deleteRecord();
    }
  }
  // Lists the records in record order with "*" after the deleted ones; a table that does not open
  // gives an empty list, because the loop checks t.
  QStringList names(const QString& table) {
    auto t = open(table);
    QStringList out;
    for (quint32 r = 1; t && r <= t->recCount(); ++r) {
      t->goTo(r);
      out << t->getString("NAME").trimmed() + (t->deleted() ? "*" : "");
    }
    return out;
  }
};

// Takes the list by value and drops the named fields, to build an older structure of a model
// table.
FieldList without(FieldList fields, const QStringList& drop) {
  fields.erase(std::remove_if(fields.begin(), fields.end(), [&](const FieldDef& f) { return drop.contains(f.name); }), fields.end());
  return fields;
}

} // namespace

// With nothing in the folder, both tables are created in their model structures; each shows a box
// with that caption, and no rebuild is asked for.
TEST_P(DatPruef, AFreshDataPathGetsBothTablesWithoutReorganisationOrRebuild) {
  EXPECT_TRUE(DAT_PRUEF(&shell));
  EXPECT_TRUE(QFile::exists(path + "DEVUDAZI.DBF"));
  EXPECT_TRUE(QFile::exists(path + "DEVUDAZI" + memoExt()));
  EXPECT_TRUE(QFile::exists(path + "PRUEFER.DBF"));
  EXPECT_EQ(captions(), (QStringList{"Datenbank-Überprüfung", "Datenbank-Überprüfung"}));
  EXPECT_TRUE(shell.calls.isEmpty());
  EXPECT_TRUE(PRUEFDB_STRUC(&shell, path, "DEVUDAZI"));
  EXPECT_TRUE(PRUEFDB_STRUC(&shell, path, "PRUEFER"));
}

TEST_P(DatPruef, AMissingTableThatCannotBeCreatedEndsTheCheckWithFalse) {
  // The folder does not exist, so no table can be created there.
  G().GCDATENPFAD = path + "fehlt/";  // a data path whose folder is gone
  EXPECT_FALSE(DAT_PRUEF(&shell));
  EXPECT_TRUE(texts().join("|").contains("konnte nicht erzeugt werden"));
  EXPECT_TRUE(shell.calls.isEmpty());
}

TEST_P(DatPruef, TheDriverFollowsTheExamineeMemoFileAndStaleTagsOfTheOtherDriverGo) {
  // Tag files of both drivers are planted, one with a lower-case extension.
  for (const char* f : {"INNR.CDX", "INNAME.cdx", "FREMD.CDX", "INNR.NTX", "INAVNR.NTX"}) test::writeFile(path + f);
  // The examinee memo file exists only in the NTX run, so TREIBERWAHL must pick DBFNTX there and
  // DBFCDX otherwise.
  if (driver() == Driver::Ntx) test::writeFile(path + "DEVUDAZI.DBT");
  // The default is first set to the other driver, so the check proves TREIBERWAHL changed it.
  SETDEFAULTDRIVER(driver() == Driver::Ntx ? "DBFCDX" : "DBFNTX");
  TREIBERWAHL();
  EXPECT_EQ(DEFAULTDRIVER(), xbase::driverName(driver()));
  // Every tag file of the other driver is gone, lower-case extension and unrelated name included,
  // while the chosen driver's tag files stay.
  if (driver() == Driver::Ntx) EXPECT_EQ(tagFiles(), (QStringList{"INAVNR.NTX", "INNR.NTX"}));
  else EXPECT_EQ(tagFiles(), (QStringList{"FREMD.CDX", "INNAME.cdx", "INNR.CDX"}));
}

TEST_P(DatPruef, APlantedEmptyDbtBesideAFoxProTableRemovesNoTagAndIsNamed) {
  if (driver() != Driver::Cdx) GTEST_SKIP() << "a FoxPro table only";
  makeDevudazi(DBSTRUC_DEVUDAZI(), 1);
  for (const char* f : {"INNR.CDX", "INNAME.CDX", "INAVNR.CDX"}) test::writeFile(path + f);
  // An empty DBT planted beside a real table of this driver must neither switch the driver nor
  // erase a tag; one box names it.
  test::writeFile(path + "DEVUDAZI.DBT", "");
  TREIBERWAHL();
  EXPECT_EQ(DEFAULTDRIVER(), QStringLiteral("DBFCDX"));
  EXPECT_EQ(tagFiles(), (QStringList{"INAVNR.CDX", "INNAME.CDX", "INNR.CDX"}));
  ASSERT_EQ(texts().size(), 1);
  EXPECT_TRUE(texts().first().contains(path + "DEVUDAZI.DBT")) << texts().first().toStdString();
}

TEST_P(DatPruef, TheStartUpCheckDoesNotPassWithALinkedTable) {
  // A colleague links the examinee table to the clerk's own copy elsewhere.
  QTemporaryDir home;
  ASSERT_TRUE(Table::create(home.path() + "/DEVUDAZI", DBSTRUC_DEVUDAZI(), driver()));
  ASSERT_TRUE(Table::create(path + "PRUEFER", DBSTRUC_PRUEFER(), driver()));
  // The table in the data path is a symbolic link to a table in another folder; ::symlink answers
  // 0 on success.
  ASSERT_EQ(::symlink(QFile::encodeName(home.path() + "/DEVUDAZI.DBF").constData(),
                      QFile::encodeName(path + "DEVUDAZI.DBF").constData()), 0);
  const auto before = test::snapshotTree(home.path());
  EXPECT_FALSE(DAT_PRUEF(&shell));
  EXPECT_TRUE(texts().join("|").contains("Verknüpfung")) << texts().join("|").toStdString();
  // The linked folder is byte for byte as before, so nothing was written through the link.
  EXPECT_EQ(test::snapshotTree(home.path()), before);
}

TEST_P(DatPruef, A60FieldExamineeTableIsUpgradedWithEveryRecordAndNoteAndOneRebuildAfterBothTables) {
  // The examinee table lacks TINDEX and ANFORD, and the examiner table lacks its third field, so
  // both need an upgrade.
  makeDevudazi(without(DBSTRUC_DEVUDAZI(), {"TINDEX", "ANFORD"}), 30);
  ASSERT_TRUE(Table::create(path + "PRUEFER", {{"PRNAME", 'C', 50, 0}, {"GRUPPE", 'C', 1, 0}}, driver()));
  test::writeFile(path + "INNR" + xbase::tagExtension(driver()));
  bool bothChecked = false;
  // Run at the rebuild; it proves that the rebuild comes only after both tables have their model
  // structure.
  shell.onReindex = [&] { bothChecked = PRUEFDB_STRUC(nullptr, path, "DEVUDAZI") && PRUEFDB_STRUC(nullptr, path, "PRUEFER"); };
  EXPECT_TRUE(DAT_PRUEF(&shell));
  // Exactly one rebuild, asked without a question and for no single table or tag.
  EXPECT_EQ(shell.calls, QStringList{"0||"});
  EXPECT_TRUE(bothChecked);
  EXPECT_FALSE(QFile::exists(path + "TEMP.DBF"));

  auto t = open("DEVUDAZI");
  ASSERT_TRUE(t);
  // The model examinee structure has 62 fields, the two dropped ones among them.
  EXPECT_EQ(t->fieldCount(), 62);
  // Thirty records minus the ten marked deleted leave 20.
  ASSERT_EQ(t->recCount(), 20u);
  // k counts the surviving records, so i = 4 is record 3 and i = 29 is record 20.
  int k = 0;
  for (int i = 1; i <= 30; ++i) {
    if (i % 3 == 0) continue;
    t->goTo(++k);
    EXPECT_EQ(t->getString("NAME").trimmed(), QStringLiteral("Prüfling %1").arg(i, 3, 10, QChar('0')));
    EXPECT_EQ(t->getString("NOTIZ"), i % 2 == 0 ? QStringLiteral("Notiz %1: äöüß\r\nzweite Zeile").arg(i) : QString());
    EXPECT_TRUE(t->getString("TINDEX").trimmed().isEmpty());
    EXPECT_TRUE(t->getString("ANFORD").trimmed().isEmpty());
  }
  // The reorganisation built the tags of the new numbering over the old tag file.
  EXPECT_EQ(tagFiles().size(), 6);

  // Without python3 and dbfread the test ends here.
  if (python().isEmpty()) return;
  const QJsonObject read = readByDbfread(path + "DEVUDAZI.DBF");
  ASSERT_EQ(read["fields"].toArray().size(), 62);
  const QJsonArray rows = read["rows"].toArray();
  ASSERT_EQ(rows.size(), 20);
  // Row 1 is i = 2, even, so it carries the note; row 0 is i = 1 with no note; row 19 is i = 29,
  // since 30 was deleted.
  EXPECT_EQ(rows[1].toArray()[0].toString(), "Prüfling 002");
  EXPECT_EQ(rows[1].toArray()[1].toString(), "Notiz 2: äöüß\r\nzweite Zeile");
  EXPECT_EQ(rows[0].toArray()[1].toString(), "");
  EXPECT_EQ(rows[19].toArray()[0].toString(), "Prüfling 029");
  // Column 3 is ANFORD, which the upgrade left empty on every row.
  for (const QJsonValue& row : rows) EXPECT_EQ(row.toArray()[3].toString().trimmed(), "");
}

TEST_P(DatPruef, AnExaminerTableWithItsFieldsInAnotherOrderIsReorganised) {
  ASSERT_TRUE(DAT_CREATE(&shell, path + "DEVUDAZI"));
  ASSERT_TRUE(Table::create(path + "PRUEFER", {{"SET", 'C', 50, 0}, {"PRNAME", 'C', 50, 0}, {"GRUPPE", 'C', 1, 0}}, driver()));
  {
    auto t = open("PRUEFER", true);
    t->appendBlank();
    t->putString("PRNAME", "Schmidt");
    t->putString("SET", "A");
  }
  // The same fields in another order do not pass the structure check, so DAT_PRUEF reorganises the
  // table; the values follow their field names.
  EXPECT_FALSE(PRUEFDB_STRUC(&shell, path, "PRUEFER"));
  EXPECT_TRUE(DAT_PRUEF(&shell));
  EXPECT_TRUE(PRUEFDB_STRUC(&shell, path, "PRUEFER"));
  EXPECT_EQ(shell.calls.size(), 1);
  auto t = open("PRUEFER");
  t->goTo(1);
  EXPECT_EQ(t->getString("PRNAME").trimmed(), "Schmidt");
  EXPECT_EQ(t->getString("SET").trimmed(), "A");
}

TEST_P(DatPruef, AFailedRebuildAfterTheUpgradeAnswersFalse) {
  ASSERT_TRUE(DAT_CREATE(&shell, path + "DEVUDAZI"));
  // PRNAME is 40 wide here, so the table is upgraded and then the rebuild is asked for; answer
  // makes it fail.
  ASSERT_TRUE(Table::create(path + "PRUEFER", {{"PRNAME", 'C', 40, 0}, {"GRUPPE", 'C', 1, 0}, {"SET", 'C', 50, 0}}, driver()));
  shell.answer = false;
  EXPECT_FALSE(DAT_PRUEF(&shell));
  EXPECT_EQ(texts().last(), "Datenbank-Reindex konnte nicht fehlerfrei ausgeführt werden !");
}

TEST_P(DatPruef, SortKeyAndPhysicalSortGiveTheirOrdersWithoutDeletedRecords) {
  makeDevudazi(DBSTRUC_DEVUDAZI(), 6);
  // Records 001..006 with AVNR 999..994, JAHR_G 2024SO (odd) and 2023WI (even); 3 and 6 deleted.
  ASSERT_TRUE(REORG(&shell, "DEVUDAZI", "AVNR"));
  EXPECT_EQ(names("DEVUDAZI"), (QStringList{"Prüfling 005", "Prüfling 004", "Prüfling 002", "Prüfling 001"}));
  // JAHR_G first puts 2023WI (4 and 2) before 2024SO (5 and 1), and within each, AVNR puts 996
  // before 998 and 995 before 999.
  ASSERT_TRUE(REORG(&shell, "DEVUDAZI", "keine Sortierung", false, true));
  EXPECT_EQ(names("DEVUDAZI"), (QStringList{"Prüfling 004", "Prüfling 002", "Prüfling 005", "Prüfling 001"}));
  // Without a key the record order of the previous run stays as it is.
  ASSERT_TRUE(REORG(&shell, "DEVUDAZI"));
  EXPECT_EQ(names("DEVUDAZI"), (QStringList{"Prüfling 004", "Prüfling 002", "Prüfling 005", "Prüfling 001"}));
  EXPECT_EQ(texts().last(), "Datei-Reorganisation\r\n" + path + "DEVUDAZI.DBF\r\nbeendet.");
}

TEST_P(DatPruef, AFieldTheNewStructureLacksIsDroppedOnlyAfterYes) {
  FieldList old = DBSTRUC_PRUEFER();
  old.append({"ALT", 'C', 5, 0});
  ASSERT_TRUE(Table::create(path + "PRUEFER", old, driver()));
  {
    auto t = open("PRUEFER", true);
    t->appendBlank();
    t->putString("PRNAME", "Huber");
  }
  // The old table has a field ALT that the model lacks; with No nothing changes and the box names
  // the field.
  test::boxes().answer(desktop::No);
  EXPECT_FALSE(REORG(&shell, "PRUEFER"));
  EXPECT_TRUE(texts().last().contains("ALT"));
  EXPECT_EQ(open("PRUEFER")->fieldCount(), 4);
  test::boxes().answer(desktop::Yes);
  EXPECT_TRUE(REORG(&shell, "PRUEFER"));
  auto t = open("PRUEFER");
  EXPECT_EQ(t->fieldCount(), 3);
  t->goTo(1);
  EXPECT_EQ(t->getString("PRNAME").trimmed(), "Huber");
}

TEST_P(DatPruef, AValueThatDoesNotFitStopsWithRecordAndFieldAndChangesNothing) {
  ASSERT_TRUE(Table::create(path + "PRUEFER", {{"PRNAME", 'C', 60, 0}, {"GRUPPE", 'C', 1, 0}, {"SET", 'C', 50, 0}}, driver()));
  {
    auto t = open("PRUEFER", true);
    t->appendBlank();
    t->putString("PRNAME", "kurz");
    t->appendBlank();
    // Fifty-five characters do not fit the model's PRNAME, so the run stops, names field and
    // record, and leaves the table byte for byte unchanged with no TEMP file.
    t->putString("PRNAME", QString(55, u'x'));
  }
  const QByteArray before = test::readFile(path + "PRUEFER.DBF");
  EXPECT_FALSE(REORG(&shell, "PRUEFER"));
  EXPECT_TRUE(texts().join("|").contains("Feldes PRNAME im Satz 2"));
  EXPECT_EQ(texts().last(), "Datei-Reorganisation fehlerhaft.");
  EXPECT_EQ(test::readFile(path + "PRUEFER.DBF"), before);
  EXPECT_FALSE(QFile::exists(path + "TEMP.DBF"));
}

TEST_P(DatPruef, LeftoverScratchFilesAreKeptApartAndTheUserIsTold) {
  ASSERT_TRUE(DAT_CREATE(&shell, path + "PRUEFER"));
  // Planted scratch files must not be overwritten; they are kept under names starting with
  // "TEMP_", and the first box names one of them.
  test::writeFile(path + "TEMP.DBF", "alte Sätze");
  test::writeFile(path + "TEMP" + memoExt(), "alte Notizen");
  EXPECT_TRUE(REORG(&shell, "PRUEFER"));
  const QStringList kept = QDir(path).entryList({"TEMP_*"}, QDir::Files, QDir::Name);
  ASSERT_EQ(kept.size(), 2);
  EXPECT_EQ(test::readFile(path + kept.filter(".DBF").first()), "alte Sätze");
  EXPECT_TRUE(texts().first().contains(kept.first()));
}

// A table that had no memo file gets a new, empty one: written beside the
// memo's name under a name made new and put in place; a file under a name
// this run did not make (here "<memo>.neu") is left as it was.
TEST_P(DatPruef, ATableWithoutMemoFileGetsAnEmptyOneWrittenBesideItsName) {
  // Without memo fields the table has a dBASE header: its new memo file is a .DBT.
  if (driver() != Driver::Ntx) GTEST_SKIP() << "a dBASE table only";
  FieldList noMemo = DBSTRUC_DEVUDAZI();
  // Every memo field is dropped, so the table is created without a memo file.
  noMemo.erase(std::remove_if(noMemo.begin(), noMemo.end(), [](const FieldDef& f) { return f.type == 'M'; }), noMemo.end());
  ASSERT_TRUE(Table::create(path + "DEVUDAZI", noMemo, driver()));
  {
    auto t = open("DEVUDAZI", true);
    ASSERT_TRUE(t);
    ASSERT_TRUE(t->appendBlank());
    t->putString("NAME", "Prüfling");
  }
  // A file under a name the run did not make must be left exactly as it was.
  test::writeFile(path + "DEVUDAZI" + memoExt() + ".neu", "alt");
  EXPECT_TRUE(REORG(&shell, "DEVUDAZI"));
  EXPECT_EQ(test::readFile(path + "DEVUDAZI" + memoExt() + ".neu"), "alt");
  EXPECT_TRUE(QFile::exists(path + "DEVUDAZI" + memoExt()));
  // No working name "<memo>.~…" is left, hidden ones included.
  EXPECT_TRUE(QDir(path).entryList({"DEVUDAZI" + memoExt() + ".~*"}, QDir::Files | QDir::Hidden).isEmpty());
  auto t = open("DEVUDAZI");
  ASSERT_TRUE(t);
  ASSERT_EQ(t->recCount(), 1u);
  t->goTo(1);
  EXPECT_EQ(t->getString("NAME").trimmed(), QStringLiteral("Prüfling"));
  EXPECT_TRUE(t->getString("NOTIZ").isEmpty());
}

// The examinee table and the examiner table reorganised in the same data
// folder at the same time (the second runs while the first's new table,
// not yet checked, stands beside it): each table ends with its own records,
// and neither run shares a scratch name with the other.
TEST_P(DatPruef, TwoReorganisationsInOneFolderAtOnceEachKeepTheirOwnRecords) {
  ASSERT_TRUE(Table::create(path + "DEVUDAZI", DBSTRUC_DEVUDAZI(), driver()));
  ASSERT_TRUE(Table::create(path + "PRUEFER", DBSTRUC_PRUEFER(), driver()));
  {
    auto t = open("DEVUDAZI", true);
    for (const char* n : {"Prüfling A", "Prüfling B"}) {
      t->appendBlank();
      t->putString("NAME", QString::fromUtf8(n));
    }
    auto p = open("PRUEFER", true);
    p->appendBlank();
    p->putString("PRNAME", "Huber");
  }
  bool nested = false, secondDone = false;
  // Fires at the first run's "written" step; nested keeps the inner run's own "written" from
  // starting a third run.
  tables::setReorgStepHook([&](const QString& step) {
    if (step != "written" || nested) return;
    nested = true;
    secondDone = REORG(&shell, "PRUEFER");
  });
  const bool firstDone = REORG(&shell, "DEVUDAZI");
  tables::setReorgStepHook({});
  EXPECT_TRUE(nested);
  EXPECT_TRUE(firstDone);
  EXPECT_TRUE(secondDone);
  EXPECT_EQ(names("DEVUDAZI"), (QStringList{"Prüfling A", "Prüfling B"}));
  auto p = open("PRUEFER");
  ASSERT_EQ(p->recCount(), 1u);
  p->goTo(1);
  EXPECT_EQ(p->getString("PRNAME").trimmed(), "Huber");
  // Names ending in ".~" and six hex digits are working names written beside a table; none may
  // remain after both runs.
  static const QRegularExpression beside("\\.~[0-9a-f]{6}$");
  for (const QString& f : QDir(path).entryList(QDir::Files)) EXPECT_FALSE(beside.match(f).hasMatch()) << f.toStdString();
}

TEST_P(DatPruef, ATableOpenElsewhereIsLeftAloneAndTheProgramFolderIsRestored) {
  G().GCPROGRAMMPFAD = path;
  // The data path points nowhere, so the program folder's table is found only while REORG switches
  // the data path.
  G().GCDATENPFAD = "/nirgends/";
  ASSERT_TRUE(Table::create(path + "PRUEFER", DBSTRUC_PRUEFER(), driver()));
  auto other = open("PRUEFER");
  const QByteArray before = test::readFile(path + "PRUEFER.DBF");
  test::writeFile(path + "TEMP.DBF", "alte Sätze");
  // Another open handle holds the table, so REORG answers false, changes neither the table nor
  // TEMP.DBF, and puts the data path back.
  EXPECT_FALSE(REORG(&shell, "PRUEFER", "", true));
  EXPECT_EQ(G().GCDATENPFAD, "/nirgends/");
  EXPECT_EQ(test::readFile(path + "PRUEFER.DBF"), before);
  EXPECT_EQ(test::readFile(path + "TEMP.DBF"), "alte Sätze");
  EXPECT_TRUE(texts().last().contains("Es wurde nichts geändert."));
  other->close();
  // With the handle closed, the run succeeds and again puts the data path back.
  EXPECT_TRUE(REORG(&shell, "*PRUEFER", "", true));
  EXPECT_EQ(G().GCDATENPFAD, "/nirgends/");
}

TEST_P(DatPruef, DatCreateAsksBeforeReplacingRecordsAndErasesTheOldTags) {
  makeDevudazi(DBSTRUC_DEVUDAZI(), 2);
  test::writeFile(path + "INNR" + xbase::tagExtension(driver()));
  test::boxes().answer(desktop::No);
  // With a question and the answer No, the two records stay and the box states their count.
  EXPECT_FALSE(DAT_CREATE(&shell, path + "DEVUDAZI", true));
  EXPECT_EQ(test::boxes().shown().last().caption, "Anfrage Datei");
  EXPECT_TRUE(texts().last().contains("enthält 2 Datensätze !"));
  EXPECT_EQ(open("DEVUDAZI")->recCount(), 2u);
  auto other = open("DEVUDAZI");
  // While another handle holds the table, it is not replaced and its tag file stays.
  EXPECT_FALSE(DAT_CREATE(&shell, path + "DEVUDAZI"));
  other->close();
  EXPECT_EQ(tagFiles().size(), 1);
  EXPECT_TRUE(DAT_CREATE(&shell, path + "DEVUDAZI"));
  EXPECT_EQ(open("DEVUDAZI")->recCount(), 0u);
  EXPECT_TRUE(tagFiles().isEmpty());
  QDir(path).mkpath("2023SO");
  // Accepted because of the "G1" in its name; a name matching no model table is refused with a
  // box.
  EXPECT_TRUE(DAT_CREATE(&shell, path + "2023SO/G1_1"));  // a weighting table by the "G1" in its name
  EXPECT_FALSE(DAT_CREATE(&shell, path + "ANDERS"));
  EXPECT_TRUE(texts().last().endsWith("gibt es doch garnicht"));
}

TEST_P(DatPruef, FillingANewFieldTouchesEmptyFieldsOrAll) {
  makeDevudazi(DBSTRUC_DEVUDAZI(), 3);
  {
    auto t = open("DEVUDAZI", true);
    t->goTo(2);
    t->putString("ZULASS", "N");
  }
  auto zulass = [&] {
    QString s;
    auto t = open("DEVUDAZI");
    // The comma operator moves to record r and then appends its ZULASS value.
    for (quint32 r = 1; r <= 3; ++r) t->goTo(r), s += t->getString("ZULASS");
    return s;
  };
  // Only empty fields are filled: record 2 keeps its "N", giving "JNJ"; with lOverwrite every
  // record gets "X".
  EXPECT_TRUE(FUELLENEUEFELDER(&shell, path, "DEVUDAZI", "ZULASS", QString("J"), false));
  EXPECT_EQ(zulass(), "JNJ");
  EXPECT_TRUE(FUELLENEUEFELDER(&shell, path, "DEVUDAZI", "ZULASS", QString("X"), true));
  EXPECT_EQ(zulass(), "XXX");
  // An unknown field or a missing table answers false.
  EXPECT_FALSE(FUELLENEUEFELDER(&shell, path, "DEVUDAZI", "GIBTSNICHT", QString("X"), true));
  EXPECT_EQ(test::boxes().shown().last().caption, "Fehler !");
  EXPECT_FALSE(FUELLENEUEFELDER(&shell, path, "FEHLT", "ZULASS", QString("X"), true));
}

// The name generator gives each run the suffix NTX or CDX.
INSTANTIATE_TEST_SUITE_P(Drivers, DatPruef, ::testing::Values(Driver::Ntx, Driver::Cdx),
                         [](const auto& info) { return info.param == Driver::Ntx ? std::string("NTX") : std::string("CDX"); });
