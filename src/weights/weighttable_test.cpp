// The weighting table: the save under one file lock (tables of 0 and 27
// records, a second process holding the lock, a failing append), exact sums,
// the reorganisation in place, the period folders and the group list.
#include "weights/weighttable.h"

#include "grading/weights.h"
#include "platform/xbase/xbase_testing.h"
#include "settings/periods.h"
#include "tables/datpruef.h"
#include "weights/grouplist.h"
#include "weights/periodfolders.h"
#include "weights/weights_testing.h"
#include "platform/os/datagate.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>

using namespace qv;
using namespace qv::weights;

namespace {

// Restores the table's own append before the base teardown, so that a replacement never reaches
// the next test.
class WeightTable : public test::DataPathTest {
protected:
  void TearDown() override {
    setRecordAppender({});
    test::DataPathTest::TearDown();
  }
  // Fields as an editor would hold them for part 1.
  static WeightFields typed() {
    WeightFields f;
    for (int j = 1; j <= 25; ++j) {
      f[size_t(3 * j - 2)] = QStringLiteral("%1-%2").arg(j).arg(j + 4);
      f[size_t(3 * j - 1)] = QStringLiteral("Anforderung %1").arg(j);
      f[size_t(3 * j)] = QStringLiteral("20");
    }
    f[76] = "40";
    f[77] = "60";
    const char* names[] = {"Planung", "Montage", "Sicherheit", "Fehlersuche", "Übergabe und Dokumentation"};
    for (int g = 1; g <= 5; ++g) {
      f[size_t(groupNameField(g))] = QString::fromUtf8(names[g - 1]);
      f[size_t(groupWeightField(g))] = "20";
    }
    return f;
  }
  void expectTyped(const QString& relative) {
    const auto r = records(relative);
    ASSERT_EQ(r.size(), kWeightRecords);
    // Records 1 and 25, then records 26 and 27 with the fixed BG and their own GG, then the group
    // name of record 32 cut to its first 15 characters.
    EXPECT_EQ(r[0], (std::array<QString, 3>{"1-5", "Anforderung 1", "20"}));
    EXPECT_EQ(r[24], (std::array<QString, 3>{"25-29", "Anforderung 25", "20"}));
    EXPECT_EQ(r[25][1], kTalkPhase);
    EXPECT_EQ(r[26][2], "60");
    EXPECT_EQ(r[31], (std::array<QString, 3>{"GR5", "Übergabe und Do", "20"}));
  }
};

TEST_F(WeightTable, SavesAllRecordsFromEmptyAndShortTables) {
  // A table with no records and one with 27, each in its own file: "...SO1" and "...SO2".
  for (int have : {0, 27}) {
    const QString rel = QStringLiteral("2024SO/G12024SO%1").arg(have ? 2 : 1);
    QVector<std::array<QString, 3>> old;
    for (int k = 1; k <= have; ++k) old.push_back({"alt", "alt", "1"});
    weightTable(rel + ".DBF", old);
    // The relative name uses backslashes, as OPENDB takes it.
    ASSERT_EQ(writeWeightTable(nullptr, QString(rel).replace('/', '\\'), typed()), SaveResult::Saved);
    expectTyped(rel + ".DBF");
    EXPECT_EQ(records(rel + ".DBF")[25][0], have ? "alt" : "");  // the save leaves UG of record 26 alone
  }
  // A successful save shows no box.
  EXPECT_TRUE(captions().isEmpty());
  // The grading reads it back as typed.
  const auto rows = HOLEGRUPPE("1", true, "2024SO", false, "1");
  ASSERT_EQ(rows.size(), 32);
  // Row 28 comes back as group 1, and the second call's first row is record 6, the first row of
  // group 2.
  EXPECT_EQ(rows[27], (QStringList{"GR1", "Planung", "20"}));
  const auto group2 = HOLEGRUPPE("2", false, "2024SO", false, "1");
  EXPECT_EQ(group2[0], (QStringList{"6-10", "Anforderung 6", "20"}));
}

TEST_F(WeightTable, AnIndependentReaderSeesTheSavedRecords) {
  QString python;
  // Each candidate gets 20 seconds to import dbfread; the test is skipped when neither can.
  for (const QString& candidate : {QStringLiteral("/usr/bin/python3"), QStringLiteral("python3")}) {
    QProcess probe;
    probe.start(candidate, {"-c", "import dbfread"});
    if (probe.waitForFinished(20000) && probe.exitCode() == 0) {
      python = candidate;
      break;
    }
  }
  if (python.isEmpty()) GTEST_SKIP() << "python3-dbfread missing";
  weightTable("2024SO/G12024SO1.DBF", {});
  ASSERT_EQ(writeWeightTable(nullptr, "2024SO\\G12024SO1", typed()), SaveResult::Saved);
  QProcess p;
  // The script prints UG, BG and GG of every record as JSON.
  p.start(python, {"-c",
                      "import sys, json, dbfread\n"
                      "t = dbfread.DBF(sys.argv[1], encoding='cp850')\n"
                      "print(json.dumps([[r['UG'], r['BG'], r['GG']] for r in t]))",
                      data + "2024SO/G12024SO1.DBF"});
  ASSERT_TRUE(p.waitForFinished(60000));
  const QJsonArray rows = QJsonDocument::fromJson(p.readAllStandardOutput()).array();
  ASSERT_EQ(rows.size(), 32);
  EXPECT_EQ(rows[0].toArray()[0].toString(), "1-5");
  EXPECT_EQ(rows[25].toArray()[1].toString(), kTalkPhase);
  // "Ü" reads back correctly when decoded as cp850, so the table stores its text in that code
  // page.
  EXPECT_EQ(rows[31].toArray()[1].toString(), "Übergabe und Do");
}

TEST_F(WeightTable, ALockHeldElsewhereStopsTheSaveBeforeAnythingIsWritten) {
  weightTable("2024SO/G12024SO1.DBF", {{"x", "y", "1"}});
  // The helper process holds the table's file lock; waiting for "ready" makes sure it is held
  // before the save starts.
  xbase::testkit::HelperProcess holder({"hold-file", data + "2024SO/G12024SO1.DBF", "CDX"});
  ASSERT_EQ(holder.firstLine(), "ready");
  // Answers the lock's box with No, so the save gives up at once.
  test::boxes().answer(desktop::No);  // no further tries
  EXPECT_EQ(writeWeightTable(nullptr, "2024SO\\G12024SO1", typed()), SaveResult::LockRefused);
  EXPECT_EQ(captions().last(), "Hinweis");
  EXPECT_TRUE(test::boxes().shown().last().text.endsWith("Die Daten wurden nicht gespeichert !"));
  holder.finish();
  // The single old record is unchanged: nothing was appended or written.
  EXPECT_EQ(records("2024SO/G12024SO1.DBF"), (QVector<std::array<QString, 3>>{{"x", "y", "1"}}));
}

TEST_F(WeightTable, AFailedAppendWritesNoField) {
  weightTable("2024SO/G12024SO1.DBF", {{"x", "y", "1"}, {"a", "b", "2"}});
  int calls = 0;
  // The first two appends work and the third fails: the table grows from 2 to 4 records, then the
  // save stops.
  setRecordAppender([&](xbase::Table& t) { return ++calls < 3 && t.appendBlank(); });
  EXPECT_EQ(writeWeightTable(nullptr, "2024SO\\G12024SO1", typed()), SaveResult::AppendFailed);
  const auto r = records("2024SO/G12024SO1.DBF");
  // The old records keep their values, and the appended ones stay empty, since no field is written
  // after a failed append.
  ASSERT_GE(r.size(), 2);
  EXPECT_EQ(r[0], (std::array<QString, 3>{"x", "y", "1"}));
  EXPECT_EQ(r[1], (std::array<QString, 3>{"a", "b", "2"}));
  for (int i = 2; i < r.size(); ++i) EXPECT_EQ(r[i], (std::array<QString, 3>{}));
  EXPECT_TRUE(test::boxes().shown().last().text.endsWith("Die Daten wurden nicht gespeichert !"));
}

TEST(WeightSums, ExactDecimalsAndTheSixWarnings) {
  WeightFields f;
  // 41,667 + 20,833 + 20,833 + 16,667 is exactly 100, and each group's five rows of 20 make 100.
  const char* groups[] = {"41,667", "20,833", "20,833", "16,667"};
  for (int g = 1; g <= 4; ++g) {
    f[size_t(groupWeightField(g))] = QLatin1String(groups[g - 1]);
    for (int n : rowWeightFields(g)) f[size_t(n)] = "20";
  }
  EXPECT_TRUE(checkSums(f, true).isEmpty());
  // Part 1 adds group 5 (empty: 0).
  ASSERT_EQ(checkSums(f, false).size(), 1);
  EXPECT_EQ(checkSums(f, false)[0].caption, "Fehler: Gruppe 5 ist ungleich 100%");
  EXPECT_EQ(checkSums(f, false)[0].text, "Die Gewichtungs-Werte in Gruppe 5 sind 0 %");

  WeightFields wrong;
  for (int g = 1; g <= 5; ++g) {
    // Five groups of 33,3 make 166,5, and each group's five rows of 19,999 make 99,995: one
    // warning for all groups and one for each of the five groups, six in all.
    wrong[size_t(groupWeightField(g))] = "33,3";
    for (int n : rowWeightFields(g)) wrong[size_t(n)] = "19,999";
  }
  const auto w = checkSums(wrong, false);
  ASSERT_EQ(w.size(), 6);
  EXPECT_EQ(w[0].caption, "Fehler: Gruppen sind ungleich 100%");
  EXPECT_EQ(w[0].text, "Die Gewichtungs-Werte aller Gruppen sind 166,5 %");
  EXPECT_EQ(w[3].text, "Die Gewichtungs-Werte in Gruppe 3 sind 99,995 %");
}

TEST(WeightNames, OnlyWeightingTablesCount) {
  for (const char* yes : {"G12024SO1.DBF", "g22024wi3a.dbf", "G22025SO7.DBF"}) EXPECT_TRUE(isWeightTableName(yes)) << yes;
  // A wrong trade code (8), part (G3), suffix (B) or extension is refused; lower case is accepted.
  for (const char* no : {"TEMP.DBF", "G12024SO8.DBF", "G32024SO1.DBF", "G12024SO1B.DBF", "DEVUDAZI.DBF", "G12024SO1.TAB"})
    EXPECT_FALSE(isWeightTableName(no)) << no;
}

TEST_F(WeightTable, ReorganisationKeepsTheOrderAndDropsDeletedRecords) {
  weightTable("2024SO/G12024SO1.DBF", {{"1", "a", "1"}, {"2", "b", "2"}, {"3", "c", "3"}});
  {
    // Marks record 2 as deleted through an exclusive handle that closes at the end of the block.
    auto t = xbase::Table::open(data + "2024SO/G12024SO1.DBF", {xbase::Driver::Cdx, true, false});
    t->goTo(2);
    t->deleteRecord();
  }
  {
    // Refused while the table is open elsewhere: nothing changes.
    auto other = xbase::Table::open(data + "2024SO/G12024SO1.DBF", {xbase::Driver::Cdx, false, true});
    EXPECT_FALSE(reorganiseWeightTable(nullptr, data + "2024SO/G12024SO1.DBF"));
    EXPECT_TRUE(test::boxes().shown().last().text.contains("konnte zur Reorganisation nicht umbenannt werden !"));
    EXPECT_EQ(records("2024SO/G12024SO1.DBF").size(), 3);
  }
  test::boxes().clear();
  EXPECT_TRUE(reorganiseWeightTable(nullptr, data + "2024SO/G12024SO1.DBF"));
  EXPECT_EQ(captions(), QStringList{"Hinweis"});
  const auto r = records("2024SO/G12024SO1.DBF");
  // Record 2 is gone and the others keep their order, with "a" before "c".
  ASSERT_EQ(r.size(), 2);
  EXPECT_EQ(r[0][1], "a");
  EXPECT_EQ(r[1][1], "c");
  EXPECT_FALSE(QFileInfo::exists(data + "2024SO/TEMP.DBF"));
}

// A table made with a narrower group name (20) gets the standard structure
// back (25), every record and value kept; a value the standard field cannot
// hold leaves the old table as it was.
TEST_F(WeightTable, ReorganisationRestoresTheStandardStructure) {
  // Builds a table of the given BG width, writing the given rows.
  const auto make = [&](const QString& rel, int bgWidth, const QVector<std::array<QString, 3>>& rows) {
    const QString path = data + rel;
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    ASSERT_TRUE(xbase::Table::create(path, {{"UG", 'C', 5, 0}, {"BG", 'C', bgWidth, 0}, {"GG", 'C', 6, 0}},
                                     xbase::Driver::Cdx));
    auto t = xbase::Table::open(path, {xbase::Driver::Cdx, true, false});
    ASSERT_TRUE(t);
    for (const auto& r : rows) {
      ASSERT_TRUE(t->appendBlank());
      t->putString("UG", r[0]);
      t->putString("BG", r[1]);
      t->putString("GG", r[2]);
    }
  };
  // The stored width of BG, or −1 if the table cannot be opened.
  const auto bgWidth = [&](const QString& rel) {
    auto t = xbase::Table::open(data + rel, {xbase::Driver::Cdx, false, true});
    return t ? t->fieldDef(t->fieldIndex("BG")).length : -1;
  };
  // "Zwanzig Zeichen lang" has exactly 20 characters and fits the standard width of 25.
  const QVector<std::array<QString, 3>> rows{{"1-5", "Zwanzig Zeichen lang", "20"}, {"GR1", "Planung", "40"}};
  make("2024SO/G12024SO1.DBF", 20, rows);
  EXPECT_TRUE(reorganiseWeightTable(nullptr, data + "2024SO/G12024SO1.DBF"));
  EXPECT_EQ(bgWidth("2024SO/G12024SO1.DBF"), 25);
  EXPECT_EQ(records("2024SO/G12024SO1.DBF"), rows);
  EXPECT_FALSE(QFileInfo::exists(data + "2024SO/TEMP.DBF"));

  test::boxes().clear();
  // 28 characters fit the old width of 30 but not 25, so the run stops; width, records and the
  // absent TEMP.DBF are checked afterwards.
  const QVector<std::array<QString, 3>> wide{{"1-5", "Eine Anforderung mit 28 Zei.", "20"}};
  make("2024SO/G12024SO2.DBF", 30, wide);
  EXPECT_FALSE(reorganiseWeightTable(nullptr, data + "2024SO/G12024SO2.DBF"));
  EXPECT_EQ(captions(), (QStringList{"Fehler", "ACHTUNG !"}));
  EXPECT_EQ(bgWidth("2024SO/G12024SO2.DBF"), 30);
  EXPECT_EQ(records("2024SO/G12024SO2.DBF"), wide);
  EXPECT_FALSE(QFileInfo::exists(data + "2024SO/TEMP.DBF"));
}

// Two reorganisations in one period folder at the same time (the second runs
// while the first holds its new table, not yet checked, beside its own): each
// table ends with its own rows, and a TEMP.DBF someone left in the folder is
// neither used nor overwritten nor removed.
TEST_F(WeightTable, TwoReorganisationsInOneFolderAtOnceEachKeepTheirOwnRows) {
  const QVector<std::array<QString, 3>> a{{"1-5", "Planung A", "20"}, {"GR1", "Montage A", "80"}};
  const QVector<std::array<QString, 3>> b{{"6-9", "Planung B", "30"}, {"GR2", "Montage B", "70"}, {"GR3", "Dritte B", "0"}};
  weightTable("2024SO/G12024SO1.DBF", a);
  weightTable("2024SO/G22024SO3A.DBF", b);
  // A stray file under the name the header comment gives for the new table.
  test::writeFile(data + "2024SO/TEMP.DBF", "Sätze einer früheren Reorganisation");
  bool nested = false, secondDone = false;
  // At the first "weights written" the second reorganisation runs inside the first; the flag stops
  // the nested run from starting a third at its own step.
  tables::setReorgStepHook([&](const QString& step) {
    if (step != "weights written" || nested) return;
    nested = true;
    secondDone = reorganiseWeightTable(nullptr, data + "2024SO/G22024SO3A.DBF");
  });
  const bool firstDone = reorganiseWeightTable(nullptr, data + "2024SO/G12024SO1.DBF");
  tables::setReorgStepHook({});
  EXPECT_TRUE(nested);
  EXPECT_TRUE(firstDone);
  EXPECT_TRUE(secondDone);
  EXPECT_EQ(captions(), (QStringList{"Hinweis", "Hinweis"}));
  EXPECT_EQ(records("2024SO/G12024SO1.DBF"), a);
  EXPECT_EQ(records("2024SO/G22024SO3A.DBF"), b);
  EXPECT_EQ(test::readFile(data + "2024SO/TEMP.DBF"), QString("Sätze einer früheren Reorganisation").toUtf8());
  // Nothing of either run is left beside the tables.
  EXPECT_EQ(QDir(data + "2024SO").entryList(QDir::Files | QDir::Hidden, QDir::Name),
            (QStringList{"G12024SO1.DBF", "G22024SO3A.DBF", "TEMP.DBF"}));
}

// A new table that does not read as the old one (a record changed after it
// was written) never takes the name; only the file of this run goes.
TEST_F(WeightTable, ANewTableThatDiffersFromTheOldOneIsNotPutInPlace) {
  const QVector<std::array<QString, 3>> a{{"1-5", "Planung", "20"}, {"GR1", "Montage", "80"}};
  weightTable("2024SO/G12024SO1.DBF", a);
  const QByteArray before = test::readFile(data + "2024SO/G12024SO1.DBF");
  tables::setReorgStepHook([&](const QString& step) {
    if (step != "weights written") return;
    // Exactly one new table of this run exists beside the old one; the last "80" in it, GG of
    // record 2, becomes "90".
    const QStringList beside = QDir(data + "2024SO").entryList({"G12024SO1.DBF.~*"}, QDir::Files);
    ASSERT_EQ(beside.size(), 1);
    // Another writer's hand in the new file: GG of the second record.
    QFile f(data + "2024SO/" + beside.first());
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    QByteArray bytes = f.readAll();
    const qsizetype at = bytes.lastIndexOf("80");
    ASSERT_GT(at, 0);
    bytes[at] = '9';
    f.seek(0);
    f.write(bytes);
  });
  EXPECT_FALSE(reorganiseWeightTable(nullptr, data + "2024SO/G12024SO1.DBF"));
  tables::setReorgStepHook({});
  EXPECT_EQ(captions(), (QStringList{"Fehler", "ACHTUNG !"}));
  // The check names GG of record 2, and the old table keeps every byte.
  EXPECT_TRUE(test::boxes().shown().first().text.contains("Das Feld GG im Satz 2"));
  EXPECT_EQ(test::readFile(data + "2024SO/G12024SO1.DBF"), before);
  EXPECT_EQ(QDir(data + "2024SO").entryList(QDir::Files | QDir::Hidden), QStringList{"G12024SO1.DBF"});
}

// ---- period folders ----------------------------------------------------------------

class PeriodFolders : public test::DataPathTest {
protected:
  // A complete period folder with one weighting table per part.
  void complete(const QString& p) {
    // A complete period: marker at the top, one weighting table per part, a document, and a PDF
    // and Tabellen folder per trade ("1_EnGeb" and so on); file contents name the source period,
    // so a copy shows where it came from.
    const QString S = data + p + '/';
    test::writeFile(S + "Liesmich.Txt", p.toLatin1());
    test::writeFile(S + "G1" + p + "1.DBF", "g1 " + p.toLatin1());
    test::writeFile(S + "G2" + p + "3A.DBF", "g2a " + p.toLatin1());
    test::writeFile(S + "Dokumente/Leer.doc", "leer");
    for (int n = 1; n <= 7; ++n) {
      const QString trade = QString::number(n) + '_' + G().GABERUFKURZ[n - 1];
      test::writeFile(S + "PDF/" + trade + "/Liesmich.Txt", "pdf");
      test::writeFile(S + "Tabellen/" + trade + "/Liesmich.Txt", "tab");
    }
  }
  bool marked(const QString& p) { return QFileInfo::exists(data + p + "/Liesmich.Txt"); }
};

TEST_F(PeriodFolders, Cases) {
  struct Case {
    const char* name;
    QStringList present;   // complete folders before
    QString start;
    std::function<void()> prepare;
    QStringList made;      // periods that must be complete afterwards
    QMap<QString, QByteArray> files;  // file -> content afterwards
    int boxes;
  };
  // The six periods after 2024WI.
  const QStringList six = {"2025SO", "2025WI", "2026SO", "2026WI", "2027SO", "2027WI"};
  const QVector<Case> cases = {
      {"all present", QStringList{"2024WI"} + six, "2024WI", {}, six, {}, 0},
      {"only 2026SO missing", {"2024SO", "2024WI", "2025SO", "2025WI", "2026WI", "2027SO", "2027WI"}, "2024WI", {},
       six, {{"2026SO/G12026SO1.DBF", "g1 2025SO"}}, 0},
      {"a summer start", {"2024SO"}, "2024SO", {}, {"2024WI", "2025SO", "2025WI", "2027SO"},
       {{"2024WI/G12024WI1.DBF", "g1 2024SO"}, {"2025SO/G12025SO1.DBF", "g1 2024SO"},
        {"2025WI/G22025WI3A.DBF", "g2a 2024SO"}},
       0},
      {"a half-built folder is completed, nothing overwritten", {"2024SO", "2024WI"}, "2024WI",
       [this] { test::writeFile(data + "2025SO/G12025SO1.DBF", "kept"); },
       six, {{"2025SO/G12025SO1.DBF", "kept"}, {"2025SO/G22025SO3A.DBF", "g2a 2024SO"}}, 0},
      {"LIESMICH.TXT in capitals counts", QStringList{"2024WI"} + six, "2024WI",
       [this] {
         // Renames the marker of 2026SO to capitals; that folder still counts as complete and
         // nothing changes.
         QFile::rename(data + "2026SO/Liesmich.Txt", data + "2026SO/LIESMICH.TXT");
       },
       six, {}, 0},
      {"a stray TEMP.DBF is not copied", {"2024SO", "2024WI"}, "2024WI",
       [this] { test::writeFile(data + "2024SO/TEMP.DBF", "temp"); }, six, {{"2025SO/TEMP.DBF", "<missing>"}, {"2025SO/TE2025SO.DBF", "<missing>"}}, 0},
      // Examinee data of a period (a swap-out table) stays in its period.
      {"a table of examinee data is not copied", {"2024SO", "2024WI"}, "2024WI",
       [this] { test::writeFile(data + "2024SO/AUS_ALLE_T2.DBF", "examinees"); }, six,
       {{"2025SO/AUS_ALLE_T2.DBF", "<missing>"}, {"2025SO/AU2025SO_T2.DBF", "<missing>"}, {"2025SO/G12025SO1.DBF", "g1 2024SO"}}, 0},
  };
  // Each case starts from an empty data folder.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QDir(data).removeRecursively();
    QDir().mkpath(data);
    os::reopenDataRoot();  // a data folder made anew, as a new start finds it
    test::boxes().clear();
    for (const QString& p : c.present) complete(p);
    if (c.prepare) c.prepare();
    // The tree is compared afterwards only for the cases that must change nothing.
    const auto before = test::snapshotTree(data);
    weights::PRUEFZEITRAUM(nullptr, c.start);
    // A made period must carry the marker in either spelling.
    for (const QString& p : c.made) EXPECT_TRUE(marked(p) || QFileInfo::exists(data + p + "/LIESMICH.TXT")) << p.toStdString();
    for (auto it = c.files.begin(); it != c.files.end(); ++it)
      EXPECT_EQ(test::readFile(data + it.key()), it.value()) << it.key().toStdString();
    EXPECT_EQ(captions().size(), c.boxes) << captions().join(" | ").toStdString();
    if (std::string(c.name) == "all present" || std::string(c.name).rfind("LIESMICH", 0) == 0) {
      EXPECT_EQ(test::snapshotTree(data), before);
    }
  }
}

TEST_F(PeriodFolders, TheMarkerComesLastAndOnlyAfterEveryCopy) {
  complete("2024SO");
  // Removing a document of the source makes the copy fail.
  QFile::remove(data + "2024SO/Dokumente/Leer.doc");
  EXPECT_FALSE(weights::PFADGEN(nullptr, "2024SO", "2025SO"));
  EXPECT_EQ(captions(), QStringList{"Fehler bei Kopie"});
  EXPECT_FALSE(marked("2025SO"));
  // The table copied before the failure stays, but without the marker the folder does not count as
  // complete.
  EXPECT_EQ(test::readFile(data + "2025SO/G12025SO1.DBF"), "g1 2024SO");
  // The next start completes the folder once the source is whole again, without PFADGEN1's box.
  test::writeFile(data + "2024SO/Dokumente/Leer.doc", "leer");
  test::boxes().clear();
  EXPECT_TRUE(weights::PFADGEN(nullptr, "2024SO", "2025SO"));
  EXPECT_TRUE(captions().isEmpty());
  EXPECT_TRUE(marked("2025SO"));
  // With 2025WI as start, 2026SO takes 2025SO as template and 2026WI takes 2025WI.
  EXPECT_EQ(PERIODTEMPLATE(data, "2026SO", "2025WI"), "2025SO");
  EXPECT_EQ(PERIODTEMPLATE(data, "2026WI", "2025WI"), "2025WI");
}

// ---- group list -----------------------------------------------------------------------

class GroupList : public test::DataPathTest {};

TEST_F(GroupList, ExactTextOfAPeriod) {
  const QString P = data + "2024SO/";
  auto rows = [](const QString& g1, const QString& g2name) {
    // Records 1 and 2 are group 1's rows, record 6 is group 2's first row, and records 28 to 30
    // are groups 1 to 3.
    QVector<std::array<QString, 3>> r(32);
    r[0] = {"1-3", "Schaltplan lesen", "60"};
    r[1] = {"4-5", "Messen", "40"};
    r[5] = {"1-5", "Aufbau", "100"};
    r[27] = {"GR1", g1, "50"};
    r[28] = {"GR2", g2name, "50"};
    r[29] = {"GR3", "", "0"};
    return r;
  };
  weightTable("2024SO/G12024SO1.DBF", rows("Planung", "Montage"));
  weightTable("2024SO/G22024SO2A.DBF", rows("Kundenauftrag", "Systementwurf"));
  weightTable("2024SO/G12024SO3.DBF", rows("Planung", "Montage"));
  // A stray TEMP.DBF is not listed: three tables make "3 Dateien".
  test::writeFile(P + "TEMP.DBF", "stray");
  const QDateTime old(QDate(2024, 2, 1), QTime(8, 0, 0));
  const QDateTime fresh(QDate(2024, 3, 5), QTime(9, 30, 0));
  const auto touch = [](const QString& f, const QDateTime& t) {
    QFile file(f);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(t, QFileDevice::FileModificationTime));
  };
  // Dated 01.02 the table is listed as "ALT" without rows; the two dated 05.03 are "NEU" and
  // listed in full, hence "2 bearbeitet".
  touch(P + "G12024SO3.DBF", old);
  touch(P + "G12024SO1.DBF", fresh);
  touch(P + "G22024SO2A.DBF", fresh);
  // Masters: three tasks of 33,33 for "Schaltplan lesen"; one task too few for "Aufbau" (part 2, trade 2).
  test::writeFile(P + "Tabellen/1_EnGeb/24SO1QV1_Planung_Schaltplanlesen_LEER.TAB",
                  "T;x\r\nW;;;;;33,33;;;;;Aufgabe 1\r\nW;;;;;33,33;;;;;Aufgabe 2\r\nW;;;;;33,33;;;;;Aufgabe 3\r\n");
  test::writeFile(P + "Tabellen/2_Auto/24SO2QV2_Systementwurf_Aufbau_LEER.TAB",
                  "W;;;;;25;;;;;a\r\nW;;;;;25;;;;;b\r\nW;;;;;25;;;;;c\r\nW;;;;;25;;;;;d\r\n");
  const QString text = groupListText(nullptr, P, "2024SO", base::now());
  const auto pad = [](const QString& s, int w) { return s.leftJustified(w, ' '); };
  const auto row = [&](const QString& ug, const QString& bg, const QString& gg) {
    // UG, BG and GG padded to widths 5, 25 and 6.
    return pad(ug, 5) + ';' + pad(bg, 25) + ';' + pad(gg, 6);
  };
  const QString root = P + "Tabellen/";
  const QString expected =
      "Zeitraum;Druck-Datum;;;;;gewähltes Tabellen-Stammverzeichnis\r\n"
      "2024SO;12.03.2024-14:15:02 Uhr;;;;;" + root + "\r\n\r\n"
      "Datenbank;Datei-Datum;Status;Gruppe;Anforderung;Wichtung;Tabellen-Fachbereich-Verzeichnis\r\n\r\n"
      "G12024SO1.DBF;05.03.2024-09:30:00;NEU;" + row("GR1", "Planung", "50") +
      ";FACHBEREICH:Energie- und Gebäudetechnik Teil 1  -\r\n"
      // The master's path is relative to the table root of header line 2.
      ";;;# " + row("1-3", "Schaltplan lesen", "60") + ";" +
      "1_EnGeb/24SO1QV1_Planung_Schaltplanlesen_LEER.TAB;33,33;33,33;33,33;[99,99];3 Aufg.\r\n"
      ";;;# " + row("4-5", "Messen", "40") + "\r\n"
      ";;;" + row("GR2", "Montage", "50") + "\r\n"
      ";;;# " + row("1-5", "Aufbau", "100") + "\r\n"
      "\r\n"
      "G12024SO3.DBF;01.02.2024-08:00:00;ALT;;;;FACHBEREICH:Informations- und Telekommunikationstechnik Teil 1  -\r\n"
      "\r\n"
      "G22024SO2A.DBF;05.03.2024-09:30:00;NEU;" + row("GR1", "Kundenauftrag", "50") +
      ";FACHBEREICH:Automatisierungstechnik Teil 2  -VO 2008\r\n"
      ";;;# " + row("1-3", "Schaltplan lesen", "60") + "\r\n"
      ";;;# " + row("4-5", "Messen", "40") + "\r\n"
      ";;;" + row("GR2", "Systementwurf", "50") + "\r\n"
      ";;;# " + row("1-5", "Aufbau", "100") + ";" +
      "2_Auto/24SO2QV2_Systementwurf_Aufbau_LEER.TAB;25;25;25;25;[100];4 Aufg.<5>; !! FEHLER !!\r\n"
      "\r\n"
      "\r\n3 Dateien;2 bearbeitet\r\n";
  // Compared as std::string so that a failure prints both texts.
  EXPECT_EQ(text.toStdString(), expected.toStdString());
}

TEST_F(GroupList, AnUnreadableTableGetsItsLineAndTheReason) {
  // A file that is not a table still gets its line, with empty group columns and "nicht lesbar:"
  // with the reason, and counts as processed.
  test::writeFile(data + "2024SO/G12024SO1.DBF", "kaputt");
  const QString text = groupListText(nullptr, data + "2024SO/", "2024SO", base::now());
  EXPECT_TRUE(text.contains(";NEU;;;;FACHBEREICH:Energie- und Gebäudetechnik Teil 1  -;nicht lesbar: ")) << text.toStdString();
  EXPECT_TRUE(text.endsWith("1 Dateien;1 bearbeitet\r\n"));
}

TEST_F(GroupList, AnEmptyPeriodFolder) {
  QDir().mkpath(data + "2024WI");
  const QString text = groupListText(nullptr, data + "2024WI/", "2024WI", base::now());
  // An empty folder gives only the headers and "0 Dateien;0 bearbeitet".
  EXPECT_TRUE(text.endsWith("Tabellen-Fachbereich-Verzeichnis\r\n\r\n\r\n0 Dateien;0 bearbeitet\r\n"));
}

} // namespace

TEST(GroupListName, StaysOneNameInThePeriodFolder) {
  const QDateTime at(QDate(2024, 6, 11), QTime(14, 5, 27));
  // Folder, then "ListeGruppen_", the period, date and time, ".CSV".
  EXPECT_EQ(groupListFileName("/d/2024SO/", "2024SO", at), "/d/2024SO/ListeGruppen_2024SO_20240611_140527.CSV");
  // Characters of the period other than letters and digits become '_', so the file stays in the
  // given folder: "../2024" plus one control byte plus "SO" gives "___2024_SO".
  EXPECT_EQ(groupListFileName("/d/x/", "../2024\x01SO", at), "/d/x/ListeGruppen____2024_SO_20240611_140527.CSV");
}
