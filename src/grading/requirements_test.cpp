// The requirement-count check: silent fills, the report, the questions and
// repairs of one record, repeat codes, missing periods and tables, locks held
// elsewhere, the record's own trade, and one reading per weighting table.
#include "grading/requirements.h"

#include "grading/examinee.h"
#include "grading/pagerecords.h"
#include "grading/weights.h"
#include "platform/xbase/table.h"
#include "platform/xbase/xbase_testing.h"
#include "settings/globals.h"
#include "tables/opendb.h"
#include "tables/shellservices.h"
#include "tables/structures.h"
#include "tables/tabledriver.h"
#include "testsupport/testenv.h"

#include <QDir>
#include <QTemporaryDir>
#include "grading/grading_testing.h"

#include <gtest/gtest.h>

using namespace qv;
using namespace qv::grading;

namespace {

const QString CR = QStringLiteral("\r\n");

class Requirements : public testkit::DataPathTest {
protected:
  std::shared_ptr<xbase::Table> table;

  void SetUp() override {
    DataPathTest::SetUp();
    G().GCBERUF = "1";
    // Part 1 of trade 1: 3, 3, 4, 2, 1 rows; part 2 (A): 4, 1, 2, 3. Trade 2: five rows everywhere.
    weights("2024SO/G12024SO1", {3, 3, 4, 2, 1});
    weights("2025SO/G22025SO1A", {4, 1, 2, 3});
    weights("2024SO/G12024SO2", {5, 5, 5, 5, 5});
    weights("2025SO/G22025SO2A", {5, 5, 5, 5});
  }
  void TearDown() override {
    if (table) table->close();
    DataPathTest::TearDown();
  }
  // Group g has rows[g-1] weighted rows; group weights 40, 20, 20, ...
  void weights(const QString& relative, const QList<int>& rows) {
    WeightRecords r(32);
    for (int i = 1; i <= 25; ++i)
      if ((i - 1) / 5 < rows.size() && (i - 1) % 5 < rows[(i - 1) / 5]) r[i - 1][2] = "20";
    for (int i = 28; i <= 32; ++i) r[i - 1][2] = i == 28 ? "40" : "20";
    ASSERT_TRUE(testkit::writeWeightTable(dir.filePath(relative + ".DBF"), r));
  }
  // A record; fields by name.
  quint32 add(const QMap<QString, QString>& fields) {
    if (!table) table = xbase::Table::open(dir.filePath("DEVUDAZI"), {xbase::Driver::Cdx, false, false});
    EXPECT_TRUE(table->appendBlank());
    const quint32 rec = table->recNo();
    EXPECT_TRUE(table->lockRecord());
    table->putString("NAME", "Muster, Max");
    table->putString("BERUF", "1");
    table->putString("JAHR", "2024SO");
    table->putString("JAHR_G", "2025SO");
    table->putLogical("VNEU", true);
    for (auto it = fields.begin(); it != fields.end(); ++it) table->putString(it.key(), it.value());
    table->unlock();
    return rec;
  }
  QString field(quint32 rec, const QString& name) {
    table->goTo(rec);
    table->skip(0);
    return table->getString(name);
  }
};

TEST_F(Requirements, BlankCountsAreFilledSilentlyInBothModes) {
  add({});
  add({{"ANFORD", "3        "}});
  EXPECT_EQ(PRUEFANFORDERUNGEN(nullptr), "");
  EXPECT_EQ(field(1, "ANFORD"), "334214123");
  EXPECT_EQ(field(2, "ANFORD"), "334214123");
  add({{"BERUF", "2"}});
  EXPECT_EQ(PRUEFANFORDERUNGEN(nullptr, 3), "");
  EXPECT_EQ(field(3, "ANFORD"), "555555555");  // its own trade's tables
  EXPECT_TRUE(test::boxes().shown().isEmpty());
}

TEST_F(Requirements, TheReportOfAllRecords) {
  // The two pages reported hold points (a page without points has nothing to report).
  const QString g3 = " 10 10 10 20 20 20 30 30 30 40 40 40 50 50 50" + QString(18, u' ') + "FF 20";
  const QString g4g = " 60 60 60 70 70 70 80 80 80 90 90 90" + QString(27, u' ') + "F  10";
  add({{"ANFORD", "335214124"}, {"G3", g3}, {"G4_G", g4g}});
  add({{"ANFORD", "334214123"}, {"JAHR_G", ""}});
  add({{"ANFORD", "334214123"}, {"JAHR_G", "20x5SO"}});
  const QString report = PRUEFANFORDERUNGEN(nullptr);
  EXPECT_EQ(report, "Datensatz >1< Name >Muster, Max" + CR + "2024SO Teil 1 TAB 3 >Sicherheit< hat ein Problem mit der Anzahl der Anforderungen." +
                        CR + "Gespeichert >5< Aktuell >4<" + CR + ">" + g3.left(65) + "<" + CR + CR +
                        "Datensatz >1< Name >Muster, Max" + CR +
                        "2025SO Teil 2 TAB 4 >WiSo< hat ein Problem mit der Anzahl der Anforderungen." + CR +
                        "Gespeichert >4< Aktuell >3<" + CR + ">" + g4g.left(65) + "<" + CR + CR +
                        "Datensätze ohne Jahreszeitraum übersprungen: Teil 1 >0<, Teil 2 >2<" + CR)
      << report.toStdString();
  EXPECT_EQ(field(1, "ANFORD"), "335214124");
}

// An area kept from an earlier attempt keeps the rows it was graded with: a
// repeater whose kept pages 1, 2 and 4 were graded with 5, 3 and 4 rows (today
// 4, 1 and 3) is neither reported nor asked about, nor repaired; the page
// examined again is (stored 2, today 2: nothing).
TEST_F(Requirements, KeptAreasAreNotCountedAgainstTodaysTable) {
  add({{"ANFORD", "334215324"}, {"G5_G", "11 1"}, {"WH", "21"}});
  EXPECT_EQ(PRUEFANFORDERUNGEN(nullptr), "");
  test::boxes().clear();
  test::boxes().answer(desktop::Yes);
  EXPECT_EQ(PRUEFANFORDERUNGEN(nullptr, 1), "");
  EXPECT_FALSE(test::boxes().captions().contains("Problem")) << test::boxes().captions().join(", ").toStdString();
  EXPECT_EQ(field(1, "ANFORD"), "334215324");
}

TEST_F(Requirements, RecordsWithoutAPeriodAloneMakeNoReport) {
  add({{"ANFORD", "334214123"}, {"JAHR_G", ""}});
  add({{"ANFORD", "334214123"}});
  GradingContext ctx = GradingContext::fromGlobals();
  const RequirementReport r = checkRequirements(ctx, 0);
  EXPECT_EQ(r.text, "");
  EXPECT_EQ(r.skippedPart2, 1);
  // The index rebuild's step reaches the check once it is installed.
  SETANFORDERUNGSPRUEFUNG({});
  EXPECT_EQ(ANFORDERUNGSPRUEFUNG(nullptr), "");
  add({{"ANFORD", "334214124"}, {"G4_G", " 60 60 60" + QString(54, u' ') + "F  10"}});  // page 4 holds points
  installRequirementCheck();
  EXPECT_TRUE(ANFORDERUNGSPRUEFUNG(nullptr).startsWith("Datensatz >3< Name >Muster, Max"));
  SETANFORDERUNGSPRUEFUNG({});
}

TEST_F(Requirements, OneRecordAsksEachProblemAndRepairsOnYes) {
  // Trade 4: part-1 page 2 and part-2 page 2 now have a single row; both were
  // stored with three.
  weights("2024SO/G12024SO4", {3, 1, 4, 2, 1});
  weights("2025SO/G22025SO4A", {4, 1, 2, 3});
  const QString g2 = " 30 40 50 10 10 10 20 20 20" + QString(36, u' ') + "FF 20   9,995";
  const QString g2g = " 60 60 60 70 70 70 80 80 80" + QString(36, u' ') + "F  20  99,99120,000";
  QString ggw(105, u' ');
  ggw = replaceGgwBlock(ggw, 22, buildGgwBlock({Exact(50), Exact::parse("60,4"), Exact(70)}));
  QString ggwg(105, u' ');
  ggwg = replaceGgwBlock(ggwg, 43, buildGgwBlock({Exact(60), Exact(70), Exact(80)}));
  add({{"BERUF", "4"}, {"ANFORD", "334214323"}, {"G2", g2}, {"G2_G", g2g}, {"GGW", ggw}, {"GGW_G", ggwg}, {"WH", "1 "}});
  test::boxes().answer(desktop::Yes);
  test::boxes().answer(desktop::Yes);
  EXPECT_EQ(PRUEFANFORDERUNGEN(nullptr, 1), "");
  ASSERT_EQ(test::boxes().captions(), (QStringList{"Problem", "Problem"}));
  EXPECT_EQ(test::boxes().shown()[0].text,
            "Datensatz >1< Name >Muster, Max\r\n2024SO Teil 1 TAB 2 >Montage< hat ein Problem mit der Anzahl der Anforderungen.\r\n"
            "Gespeichert >3< Aktuell >1<\r\n>" + g2.left(65) + "<\r\n\r\n"
            "Vermutlich wurde nach der Punkte-Erfassung die Wichtungstabelle geändert.\r\nDas führt zu Berechnungsfehlern.\r\n"
            "** Hinweis: Nach einer Korrektur bitte den Prüfling unbedingt erneut aufrufen. **\r\n\r\n"
            "Soll das Problem jetzt korrigiert werden ?");
  EXPECT_TRUE(test::boxes().shown()[1].text.contains("2025SO Teil 2 TAB 2 >Systementwurf<"));
  EXPECT_EQ(field(1, "ANFORD"), "314214123");
  EXPECT_EQ(field(1, "WH").trimmed(), "");
  // From GGW 22-42: s = 50 + 60 + 70 = 180; r = 180 x 20 / 100 = 36; grade of 180 points.
  EXPECT_EQ(field(1, "G2"), " 50 60 70" + QString(54, u' ') + "FF 20  36,004");
  // From GGW_G 43-63: s = 210, weight 20: r = 42.
  EXPECT_EQ(field(1, "G2_G"), " 60 70 80" + QString(54, u' ') + "F  20  42,00320,000");
}

TEST_F(Requirements, TheRepairComputesWithTheWeightThePageWasGradedWith) {
  // Today's table weighs page 2 with 20; the page was graded with 19 (columns
  // 77-82) or, with those columns blank, with the 25 of columns 66-68.
  weights("2024SO/G12024SO4", {3, 3, 4, 2, 1});
  weights("2025SO/G22025SO4A", {4, 1, 2, 3});
  QString ggwg(105, u' ');
  ggwg = replaceGgwBlock(ggwg, 43, buildGgwBlock({Exact(60), Exact(70), Exact(80)}));
  struct Case {
    const char* stored;    // columns 64-82 of G2_G
    const char* expected;  // columns 64-82 after the repair
  } cases[] = {
      // s = 60 + 70 + 80 = 210; 210 x 19 / 100 = 39,90; grade of 210 points: 3.
      {"F  19  99,99119,000", "F  19  39,90319,000"},
      // 210 x 25 / 100 = 52,50.
      {"F  25  99,991      ", "F  25  52,503      "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    const QString g2g = " 60 60 60 70 70 70 80 80 80" + QString(36, u' ') + QString::fromLatin1(c.stored);
    const quint32 rec = add({{"BERUF", "4"}, {"ANFORD", "334214323"}, {"G2_G", g2g}, {"GGW_G", ggwg}});
    test::boxes().clear();
    test::boxes().answer(desktop::Yes);
    PRUEFANFORDERUNGEN(nullptr, rec);
    ASSERT_EQ(test::boxes().captions(), QStringList{"Problem"});
    EXPECT_EQ(field(rec, "G2_G"), " 60 70 80" + QString(54, u' ') + QString::fromLatin1(c.expected));
    EXPECT_EQ(field(rec, "ANFORD"), "334214123");
  }
}

TEST_F(Requirements, KeptPagesOfARepeaterStandAsTheyWereGraded) {
  // A repeater of 2025SO keeping Systementwurf, Fu/Sys-Analyse and WiSo from an
  // earlier period whose table had 2, 3 and 4 rows there; today's table has
  // 1, 2 and 3. Page 1 is examined again and was stored with 3 rows (today 4).
  QString ggwg(105, u' ');
  ggwg = replaceGgwBlock(ggwg, 43, buildGgwBlock({Exact::parse("71,25"), Exact::parse("71,25"), Exact::parse("71,25")}));
  // 213,75 x 20 / 100 = 42,75: the page as the earlier attempt stored it.
  const QString g2g = " 70 70 70 72 72 72" + QString(45, u' ') + "F  20  42,75320,000";
  const QString g3g = " 50 50 50 60 60 60 70 70 70" + QString(36, u' ') + "F  20  40,00420,000";
  const QString g4g = " 80 80 80 80 80 80 80 80 80 80 80 80" + QString(27, u' ') + "F  20  53,33220,000";
  const QString g1g = " 50 50 50 50 50 50 50 50 50" + QString(36, u' ') + "F  40";
  const QMap<QString, QString> repeater{{"ANFORD", "334213234"}, {"WH", "21"},  {"G5_G", " 111"}, {"G1_G", g1g},
                                        {"G2_G", g2g},           {"G3_G", g3g}, {"G4_G", g4g},    {"GGW_G", ggwg}};
  const quint32 one = add(repeater);
  const quint32 all = add(repeater);
  // The one record: only page 1 is asked about; Yes changes its count alone.
  test::boxes().answer(desktop::Yes);
  EXPECT_EQ(PRUEFANFORDERUNGEN(nullptr, one), "");
  ASSERT_EQ(test::boxes().captions(), QStringList{"Problem"});
  EXPECT_TRUE(test::boxes().shown()[0].text.contains("TAB 1 >Kundenauftrag<"));
  EXPECT_EQ(field(one, "ANFORD"), "334214234");
  // All records: a report of page 1 alone, nothing written.
  test::boxes().clear();
  const QString report = PRUEFANFORDERUNGEN(nullptr);
  EXPECT_TRUE(test::boxes().shown().isEmpty());
  EXPECT_EQ(report.count("hat ein Problem"), 1) << report.toStdString();
  EXPECT_TRUE(report.contains("Datensatz >2<") && report.contains("TAB 1 >Kundenauftrag<")) << report.toStdString();
  for (const quint32 rec : {one, all}) {
    SCOPED_TRACE(rec);
    EXPECT_EQ(field(rec, "G2_G"), g2g);
    EXPECT_EQ(field(rec, "G3_G"), g3g);
    EXPECT_EQ(field(rec, "G4_G"), g4g);
    EXPECT_EQ(field(rec, "GGW_G"), ggwg);
    EXPECT_EQ(field(rec, "ANFORD").mid(6), "234");
  }
  // A blank count of a kept page is not filled from today's table either.
  const quint32 blank = add({{"ANFORD", "33421    "}, {"G5_G", "1111"}});
  PRUEFANFORDERUNGEN(nullptr, blank);
  EXPECT_EQ(field(blank, "ANFORD"), "33421    ");
}

// A repeat record: Systementwurf is repeated (flag blank), so its page starts
// empty, while ANFORD and GGW_G are copied from the earlier attempt (two rows
// then, one today). Nothing to repair there: no question, no report, the page
// stays empty and takes today's count; the earlier attempt's sums (26, 27, 27)
// are never moved into it. A page saved without points is alike. A page with
// points of its own is still asked about.
TEST_F(Requirements, APageWithoutPointsTakesTodaysCountWithoutAQuestion) {
  QString ggwg(105, u' ');
  ggwg = replaceGgwBlock(ggwg, 43, buildGgwBlock({Exact(26), Exact(27), Exact(27)}));
  const QString g1g = " 50 50 50 50 50 50 50 50 50" + QString(36, u' ') + "F  40";  // 3 rows, today 4
  const QString savedEmpty = QString(63, u' ') + "F  20   0,00 20,000";
  struct Case {
    const char* what;
    QString g2g;
  } cases[] = {{"empty", QString()}, {"saved without points", savedEmpty}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Today (trade 1, A): part 2 has 4, 1, 2, 3 rows; stored 3, 2, 2, 3.
    const QMap<QString, QString> repeater{{"ANFORD", "334213223"}, {"WH", "21"}, {"G5_G", "1 11"},
                                          {"G1_G", g1g},           {"G2_G", c.g2g}, {"GGW_G", ggwg}};
    // Page 1 is kept: its count stands; the empty page 2 is filled silently.
    const quint32 one = add(repeater);
    test::boxes().clear();
    test::boxes().answer(desktop::Yes);
    EXPECT_EQ(PRUEFANFORDERUNGEN(nullptr, one), "");
    EXPECT_FALSE(test::boxes().captions().contains("Problem")) << test::boxes().captions().join(", ").toStdString();
    EXPECT_EQ(field(one, "ANFORD"), "334213123");
    EXPECT_EQ(field(one, "G2_G").trimmed(), c.g2g.trimmed()) << "no points of an earlier attempt moved in";
    EXPECT_EQ(field(one, "GGW_G"), ggwg);
    // All records: nothing to report, the count filled all the same.
    const quint32 all = add(repeater);
    test::boxes().clear();
    const QString report = PRUEFANFORDERUNGEN(nullptr);
    EXPECT_FALSE(report.contains("Systementwurf")) << report.toStdString();
    EXPECT_EQ(field(all, "ANFORD"), "334213123");
    EXPECT_EQ(field(all, "G2_G").trimmed(), c.g2g.trimmed());
  }
  // The same record examined again on page 1 (flag blank): page 1 holds points
  // stored with 3 rows where today has 4, and is asked about; page 2 is not.
  const quint32 both = add({{"ANFORD", "334213223"}, {"WH", "21"}, {"G5_G", "  11"}, {"G1_G", g1g}, {"GGW_G", ggwg}});
  test::boxes().clear();
  test::boxes().answer(desktop::No);
  PRUEFANFORDERUNGEN(nullptr, both);
  ASSERT_EQ(test::boxes().captions(), QStringList{"Problem"});
  EXPECT_TRUE(test::boxes().shown()[0].text.contains("TAB 1 >Kundenauftrag<"));
  EXPECT_EQ(field(both, "ANFORD"), "334213123") << "No: page 1's count stays, page 2's is today's";
  EXPECT_EQ(field(both, "G1_G").left(27), g1g.left(27));
}

// An IT record (trade 6) marked for the regulation of July 2008 while the
// program's trade is 1: IT trades are examined under 1999 and have no "A"
// table, so its counts come from G22025SO6, in both modes, without a box.
TEST_F(Requirements, AnITRecordWithVneuReadsItsPlainTableWhateverTheProgramsTrade) {
  weights("2024SO/G12024SO6", {2, 2, 2, 2, 2});
  weights("2025SO/G22025SO6", {3, 3, 3, 3});
  const quint32 one = add({{"BERUF", "6"}});
  const quint32 all = add({{"BERUF", "6"}});
  ASSERT_EQ(field(one, "VNEU"), "T");
  EXPECT_EQ(PRUEFANFORDERUNGEN(nullptr, one), "");
  EXPECT_TRUE(test::boxes().shown().isEmpty()) << test::boxes().captions().join(", ").toStdString();
  EXPECT_FALSE(G().GLABBRUCH);
  EXPECT_EQ(field(one, "ANFORD"), "222223333");
  QStringList reads;
  GradingContext ctx = GradingContext::fromGlobals();
  ctx.weights = std::make_shared<CachedWeightSource>([&](const QString& p, const QString& n, bool e) {
    reads << n;
    return loadWeightTable(p, n, e);
  });
  const RequirementReport r = checkRequirements(ctx, 0);
  EXPECT_EQ(r.noTablePart2, 0);
  EXPECT_TRUE(test::boxes().shown().isEmpty()) << test::boxes().captions().join(", ").toStdString();
  EXPECT_EQ(field(all, "ANFORD"), "222223333");
  EXPECT_TRUE(reads.contains("2025SO\\G22025SO6")) << reads.join(", ").toStdString();
  EXPECT_FALSE(reads.contains("2025SO\\G22025SO6A"));
}

TEST_F(Requirements, NoWritesNothingButFillsAndTheRepeatCode) {
  const QString g5 = " 30 40 50 10 10 10" + QString(45, u' ') + "FF 20";
  // The pages asked about hold points.
  const QString g3 = " 10 10 10" + QString(54, u' ') + "FF 20";
  const QString g1g = " 60 60 60" + QString(54, u' ') + "F  40";
  add({{"ANFORD", "3352 3 23"}, {"G5", g5}, {"G3", g3}, {"G1_G", g1g}, {"WH", "14"}});
  test::boxes().answer(desktop::No);
  test::boxes().answer(desktop::No);
  PRUEFANFORDERUNGEN(nullptr, 1);
  EXPECT_EQ(test::boxes().captions(), (QStringList{"Problem", "Problem"}));
  EXPECT_EQ(field(1, "ANFORD"), "335213123");
  EXPECT_EQ(field(1, "G5"), g5 + QString(8, u' '));
  EXPECT_EQ(field(1, "WH").trimmed(), "");
  add({{"ANFORD", "334214123"}, {"WH", "21"}});
  PRUEFANFORDERUNGEN(nullptr, 2);
  EXPECT_EQ(field(2, "WH"), "21");
}

TEST_F(Requirements, PartTwoPageOneRepairCombinesTaskAndDiscussion) {
  weights("2025SO/G22025SO3A", {1, 1, 1, 1});
  QString ggwg(105, u' ');
  ggwg = replaceGgwBlock(ggwg, 1, buildGgwBlock({Exact(80), Exact(80), Exact(80)}));
  ggwg = replaceGgwBlock(ggwg, 22, buildGgwBlock({Exact(50), Exact(60), Exact(70)}));
  add({{"BERUF", "3"}, {"ANFORD", "222222111"}, {"GGW_G", ggwg}, {"G1_G", " 10 10 10 10 10 10" + QString(45, u' ') + "F  40"}});
  test::boxes().answer(desktop::Yes);
  PRUEFANFORDERUNGEN(nullptr, 1);
  // 0,7 x 80 + 0,3 x (50, 60, 70) = 71, 74, 77; s = 222; weight 40 (group 1 of the table): r = 88,8.
  EXPECT_TRUE(field(1, "G1_G").startsWith(" 71 74 77      "));
  EXPECT_EQ(field(1, "G1_G").mid(68, 8), "  88,803");
}

TEST_F(Requirements, MissingPeriodsTablesAndRecordsBeyondTheEnd) {
  add({{"ANFORD", "334214123"}, {"JAHR_G", ""}});
  EXPECT_EQ(PRUEFANFORDERUNGEN(nullptr, 1), "");
  ASSERT_EQ(test::boxes().shown().size(), 1);
  EXPECT_EQ(test::boxes().shown()[0].caption, "Problem - PruefAnforderungen");
  EXPECT_EQ(test::boxes().shown()[0].text, "Fehlender Jahreszeitraum in Teil 2" + CR + "Satz >1< Prüfling >Muster, Max");
  EXPECT_TRUE(G().GLABBRUCH);

  test::boxes().clear();
  EXPECT_EQ(PRUEFANFORDERUNGEN(nullptr, 7), "");
  EXPECT_TRUE(test::boxes().shown().isEmpty());

  // A missing table: its boxes once per run, its pages skipped, the run goes
  // on, and the report counts the records left unchecked.
  // (A part with points: a part without any needs no table.)
  PointArray held;
  held.at(1) = "60";
  const QString withPoints = buildPage1Record(held, Exact(20), std::nullopt, " ");
  add({{"JAHR", "2023SO"}, {"G1", withPoints}});
  add({{"JAHR", "2023SO"}, {"G2", withPoints}});
  add({});
  test::boxes().clear();
  EXPECT_EQ(PRUEFANFORDERUNGEN(nullptr),
            "Datensätze wegen fehlender Wichtungstabelle nicht geprüft: Teil 1 >2<, Teil 2 >0<" + CR +
                "Datensätze ohne Jahreszeitraum übersprungen: Teil 1 >0<, Teil 2 >1<" + CR);
  EXPECT_EQ(test::boxes().captions(), (QStringList{"Fehler", "HoleGruppe"}));
  EXPECT_EQ(field(2, "ANFORD"), "     4123");
  EXPECT_EQ(field(4, "ANFORD"), "334214123");
  EXPECT_FALSE(G().GLABBRUCH);
}

// IT examinees imported for part 2 carry a part-1 period whose tables this
// data path does not have (2025WI); their part 1 holds no points and is
// never credited. No run over them asks for that table: one record, the run
// over all and the grading of the record say nothing, count nothing and
// still fill part 2 (3, 3, 3, 3 rows of trade 6).
TEST_F(Requirements, APartWithoutPointsNeedsNoTable) {
  weights("2025SO/G22025SO6", {3, 3, 3, 3});
  const quint32 rec = add({{"BERUF", "6"}, {"JAHR", "2025WI"}});
  test::boxes().clear();
  EXPECT_EQ(PRUEFANFORDERUNGEN(nullptr, rec), "");
  EXPECT_TRUE(test::boxes().shown().isEmpty()) << test::boxes().captions().join(", ").toStdString();
  EXPECT_EQ(field(rec, "ANFORD"), "     3333");
  const RequirementReport r = checkRequirements(GradingContext::fromGlobals(), 0);
  EXPECT_EQ(r.noTablePart1, 0);
  EXPECT_TRUE(test::boxes().shown().isEmpty()) << test::boxes().captions().join(", ").toStdString();
  table->goTo(rec);
  const ExamineeGrade g = gradeExaminee(GradingContext::fromGlobals(), *table);
  EXPECT_TRUE(test::boxes().shown().isEmpty()) << test::boxes().captions().join(", ").toStdString();
  EXPECT_TRUE(g.part2);
  // With part-1 points the part-2 search of an IT record still says nothing
  // about the part-1 table (an IT part 1 is never credited), however often
  // it loads; the run over all records counts it as unchecked. The part-1
  // points of a trade-1 record need their table: it is said.
  PointArray held;
  held.at(1) = "60";
  const QString page1 = buildPage1Record(held, Exact(20), std::nullopt, " ");
  const quint32 scored = add({{"BERUF", "6"}, {"JAHR", "2025WI"}, {"G1", page1}});
  for (int load = 1; load <= 2; ++load) {
    EXPECT_EQ(PRUEFANFORDERUNGEN(nullptr, scored), "");
    EXPECT_TRUE(test::boxes().shown().isEmpty()) << test::boxes().captions().join(", ").toStdString();
  }
  EXPECT_EQ(checkRequirements(GradingContext::fromGlobals(), 0).noTablePart1, 1);
  test::boxes().clear();
  const quint32 one = add({{"BERUF", "1"}, {"JAHR", "2025WI"}, {"G1", page1}});
  EXPECT_EQ(PRUEFANFORDERUNGEN(nullptr, one), "");
  EXPECT_TRUE(test::boxes().captions().contains("HoleGruppe")) << test::boxes().captions().join(", ").toStdString();
}

TEST_F(Requirements, ALockHeldElsewhereLeavesTheRecordAndIsReported) {
  add({{"WH", "9 "}});
  add({});
  table->close();
  table.reset();
  xbase::testkit::HelperProcess other({"hold-record", dir.filePath("DEVUDAZI.DBF"), "CDX", "1"});
  ASSERT_EQ(other.firstLine(), "ready");
  // LOCK asks after ten tries; No each time.
  for (int i = 0; i < 20; ++i) test::boxes().answer(desktop::No);
  const QString report = PRUEFANFORDERUNGEN(nullptr);
  other.finish();
  table = xbase::Table::open(dir.filePath("DEVUDAZI"), {xbase::Driver::Cdx, false, false});
  EXPECT_TRUE(report.startsWith("Datensatz >1< Name >Muster, Max<" + CR +
                                "Der Satz konnte nicht verriegelt werden und bleibt unverändert."));
  EXPECT_EQ(field(1, "WH"), "9 ");
  EXPECT_EQ(field(1, "ANFORD").trimmed(), "");
  EXPECT_EQ(field(2, "ANFORD"), "334214123");
}

TEST_F(Requirements, EachWeightingTableIsReadOncePerRun) {
  for (int i = 0; i < 20; ++i) add({{"BERUF", i % 2 ? "1" : "2"}});
  QStringList reads;
  GradingContext ctx = GradingContext::fromGlobals();
  ctx.weights = std::make_shared<CachedWeightSource>([&](const QString& p, const QString& n, bool e) {
    reads << n;
    return loadWeightTable(p, n, e);
  });
  const RequirementReport r = checkRequirements(ctx, 0);
  EXPECT_EQ(r.filled, 20 * 9);
  reads.sort();
  EXPECT_EQ(reads, (QStringList{"2024SO\\G12024SO1", "2024SO\\G12024SO2", "2025SO\\G22025SO1A", "2025SO\\G22025SO2A"}));
}

} // namespace
