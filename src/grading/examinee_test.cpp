// Grading a stored examinee as the entry windows do, and its output line.
#include "grading/examinee.h"

#include "grading/pagerecords.h"
#include "grading/passdecision.h"
#include "grading/weights.h"
#include "platform/xbase/table.h"
#include "settings/globals.h"
#include "tables/opendb.h"
#include "tables/structures.h"
#include "tables/tabledriver.h"
#include "testsupport/testenv.h"

#include "grading/grading_testing.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qv;
using namespace qv::grading;

namespace {

class Examinees : public testkit::DataPathTest {
protected:
  std::shared_ptr<xbase::Table> table;
  void SetUp() override {
    DataPathTest::SetUp();
    weights("2024SO/G12024SO1", 5, {"20", "20", "20", "20", "20"});
    weights("2025SO/G22025SO1A", 4, {"50", "20", "20", "10"});
    table = xbase::Table::open(dir.filePath("DEVUDAZI"), {xbase::Driver::Cdx, true, false});
  }
  void TearDown() override {
    table->close();
    DataPathTest::TearDown();
  }
  // The worked examples' weights in every group; conversation weights in part 1.
  void weights(const QString& relative, int groups, const QStringList& groupWeights) {
    const QStringList rows = groups == 5 ? QStringList{"40", "30", "30"} : QStringList{"35", "35", "30"};
    WeightRecords r(32);
    for (int i = 1; i <= 25; ++i)
      if ((i - 1) / 5 < groups && (i - 1) % 5 < 3) r[i - 1][2] = rows[(i - 1) % 5];
    if (groups == 5) {
      r[25][2] = "20";
      r[26][2] = "25";
    }
    for (int g = 0; g < groupWeights.size(); ++g) r[27 + g][2] = groupWeights[g];
    ASSERT_TRUE(testkit::writeWeightTable(dir.filePath(relative + ".DBF"), r));
  }
  // The worked examples of both parts on every page.
  void add(const QMap<QString, QString>& fields = {}) {
    ASSERT_TRUE(table->appendBlank());
    PointArray p1;
    const QStringList v1 = {"80", "70", "90", "60", "60", "60", "100", "90", "80", "", "", "", "", "", "", "70", "80", "90"};
    for (int i = 0; i < v1.size(); ++i) p1.points[static_cast<size_t>(i)] = v1[i];
    p1.flag1 = true;
    PointArray p2;
    const QStringList v2 = {"60", "70", "80", "50", "60", "70", "90", "90", "90", "", "", "", "", "", "", "60", "75", "90"};
    for (int i = 0; i < v2.size(); ++i) p2.points[static_cast<size_t>(i)] = v2[i];
    p2.flag1 = true;
    table->putString("NAME", "Muster, Max");
    table->putString("BERUF", "1");
    table->putString("JAHR", "2024SO");
    table->putString("JAHR_G", "2025SO");
    table->putLogical("VNEU", true);
    table->putString("PP", "31,00");
    for (int k = 1; k <= 5; ++k) table->putString(QStringLiteral("G%1").arg(k), buildPage1Record(p1, Exact(20), std::nullopt, ""));
    for (int k = 1; k <= 4; ++k) table->putString(QStringLiteral("G%1_G").arg(k), buildPage2Record(p2, Exact(20), std::nullopt, ""));
    for (auto it = fields.begin(); it != fields.end(); ++it) table->putString(it.key(), it.value());
  }
};

TEST_F(Examinees, BothPartsAsTheWindowsShowThem) {
  add();
  ExamineeGrade g = gradeExaminee(GradingContext::fromGlobals(), *table);
  EXPECT_TRUE(g.part1 && g.part2);
  EXPECT_EQ(g.pages1[0].sum, "232,50");
  EXPECT_EQ(g.panel1.total().points, "232,5");
  EXPECT_EQ(g.credit, "31");
  EXPECT_EQ(g.panel2.page(1).points, "110");
  EXPECT_EQ(g.panel2.block2().max, "149,999");
  EXPECT_EQ(g.panel2.part2Share(), "43,998");
  EXPECT_EQ(g.panel2.finalValue(), "  75,00");
  EXPECT_TRUE(g.panel2.passed());
  EXPECT_EQ(gradeLine(g), "1\tMuster, Max\t1\tN\tJ\t46,5\t46,5\t46,5\t46,5\t46,5\t232,5\t77,5\t3\t31\t110\t44\t44\t22\t110\t220\t73,33\t3\t43,998\t75,00\tJ\tDie Prüfung ist bestanden !");
  EXPECT_EQ(gradeHeader().count(u'\t'), gradeLine(g).count(u'\t'));
  EXPECT_TRUE(test::boxes().shown().isEmpty());
}

TEST_F(Examinees, ExemptionKeptPagesAndAMissingPeriod) {
  // Exempt from WiSo, page 2 kept with stored values 60, 70, 80 at weight 20.
  QString ggwg = replaceGgwBlock(QString(105, u' '), 43, buildGgwBlock({Exact(60), Exact(70), Exact(80)}));
  add({{"G4_G", "F" + QString(67, u' ') + "   0,00x 0,000"}, {"G5_G", " 1  "}, {"GGW_G", ggwg},
       {"G2_G", QString(63, u' ') + "F  20  42,003 20,000"}});
  ExamineeGrade g = gradeExaminee(GradingContext::fromGlobals(), *table);
  EXPECT_TRUE(g.exempt);
  EXPECT_EQ(g.pages2[1].sum, "210,00");
  EXPECT_EQ(g.panel2.page(2).points, "42");
  EXPECT_EQ(g.panel2.page(4).points, "x");
  EXPECT_TRUE(g.panel2.totals());
  EXPECT_EQ(g.panel2.total().points, "196");  // 110 + 42 + 44

  add({{"JAHR_G", ""}});
  g = gradeExaminee(GradingContext::fromGlobals(), *table);
  EXPECT_TRUE(g.part1);
  EXPECT_FALSE(g.part2);
  EXPECT_EQ(gradeLine(g).section(u'\t', 14, 14), "");
  EXPECT_TRUE(test::boxes().shown().isEmpty());
}

// The part-2 search clears VNEU for the IT trades: graded as the window
// grades, an IT examinee with VNEU set reads the tables of the older
// regulation (without "A") and shows no box of a missing table.
TEST_F(Examinees, AnItExamineeWithVneuIsGradedUnderTheOlderRegulation) {
  weights("2024SO/G12024SO6", 5, {"20", "20", "20", "20", "20"});
  weights("2025SO/G22025SO6", 4, {"50", "20", "20", "10"});
  add({{"BERUF", "6"}});
  ASSERT_TRUE(table->getLogical("VNEU"));
  const ExamineeGrade g = gradeExaminee(GradingContext::fromGlobals(), *table);
  EXPECT_FALSE(g.kunden);
  EXPECT_TRUE(g.part1);
  EXPECT_TRUE(g.part2);
  EXPECT_TRUE(g.panel2.totals());
  EXPECT_TRUE(test::boxes().shown().isEmpty()) << test::boxes().captions().join(", ").toStdString();
}

// A stored record judged as the window judged it. Exempt from WiSo, the
// credit 17,99 shows as 19,989 (three decimals) and the share as 30,013 of
// which PP_G holds "30,01": 30,013 + 19,989 = 50,002 passes, 30,01 + 19,989
// would fail. The share is found again from the page results; a PP_G that
// does not fit them (changed by hand) is kept to be named, and today's share
// counts (no stored part beside a computed one).
TEST_F(Examinees, TheStoredVerdictIsTheWindowsAlsoWithAThreeDecimalCredit) {
  auto page = [](const Exact& weight, const char* value, const char* grade) {
    return buildPage2Record(PointArray{}, weight, Exact::parse(QString::fromLatin1(value)), QString::fromLatin1(grade));
  };
  // 75,06 + 30 + 30 = 135,06 points: 45,02 % of 300 (exempt: points / 3); share 45,02 x 0,6 / 0,9 = 30,013.
  add({{"G1_G", page(Exact(50), "75,06", "4")},
       {"G2_G", page(Exact(20), "30", "4")},
       {"G3_G", page(Exact(20), "30", "4")},
       {"G4_G", buildPage2Record(PointArray{}, Exact(), std::nullopt, "x", true)},
       {"PP", "17,99"},
       {"PP_G", "30,01"},
       {"WH", "21"}});
  const GradingContext rc = GradingContext::fromGlobals().forRecord(*table);
  ASSERT_TRUE(rc.wisoFree);
  StoredVerdict v = storedVerdict(rc, *table);
  EXPECT_EQ(v.share, Exact::parse("30,013"));
  EXPECT_EQ(v.credit, Exact::parse("19,989"));
  EXPECT_EQ(v.finalValue.text(2), "50,00");
  EXPECT_TRUE(v.passed) << v.text.toStdString();
  EXPECT_EQ(v.pass[11], Exact(270));
  // ERGEBNISOKIMPORT stores the same.
  table->putLogical("OK", false);
  ASSERT_TRUE(recomputeStoredPass(GradingContext::fromGlobals(), table.get(), table->recNo()));
  EXPECT_TRUE(table->getLogical("OK"));

  table->putString("PP_G", "29,50");
  table->putLogical("OK", false);
  v = storedVerdict(rc, *table);
  EXPECT_FALSE(v.shareFollows);
  EXPECT_EQ(v.storedShare, Exact::parse("29,5"));
  EXPECT_EQ(v.share, Exact::parse("30,013"));
  EXPECT_EQ(v.finalValue.text(2), "50,00");  // not 29,50 + 19,989 = 49,49
  EXPECT_TRUE(v.passed);
  EXPECT_FALSE(v.storedOk);
  ASSERT_TRUE(recomputeStoredPass(GradingContext::fromGlobals(), table.get(), table->recNo()));
  EXPECT_TRUE(table->getLogical("OK"));
}

} // namespace

// The part-1 grade of a stored record is the grade of its points (the sum of
// the five page results on the 300-point scale), not of the per cent rounded
// to two decimals beside it: 200,99 of 300 are 66,997 %, printed 67,00, and
// grade 4 (67 % is reached at 201 points).
TEST(StoredPart1Grade, TheGradeOfThePointsAtEveryBoundary) {
  auto pages = [](const QStringList& values) {
    std::array<QString, 5> out;
    for (int k = 0; k < 5; ++k)
      out[static_cast<size_t>(k)] =
          buildPage1Record(PointArray(), Exact(20), Exact::parse(values.value(k, QStringLiteral("0"))), QStringLiteral("4"));
    return out;
  };
  const std::array<QString, 5> none{};
  const QString g5g = buildCreditSaved(QString(), Exact::parse("26,80"), QStringLiteral("4"));
  struct Case {
    const char* name;
    std::array<QString, 5> pages;
    QString g5g, pp, percent, grade;
  };
  const Case cases[] = {
      // 4 x 40,20 + 40,19 = 200,99: 66,997 % -> 67,00 printed, grade 4.
      {"200,99", pages({"40,20", "40,20", "40,20", "40,20", "40,19"}), QString(), "26,80", "67,00", "4"},
      {"201,00", pages({"40,20", "40,20", "40,20", "40,20", "40,20"}), QString(), "26,80", "67,00", "3"},
      // 89,99: 29,997 % -> 30,00, grade 6; 149,99 -> 50,00, grade 5; 242,99 -> 81,00, grade 3; 275,99 -> 92,00, grade 2.
      {"89,99", pages({"18,00", "18,00", "18,00", "18,00", "17,99"}), QString(), "12,00", "30,00", "6"},
      {"149,99", pages({"30,00", "30,00", "30,00", "30,00", "29,99"}), QString(), "20,00", "50,00", "5"},
      {"242,99", pages({"48,60", "48,60", "48,60", "48,60", "48,59"}), QString(), "32,40", "81,00", "3"},
      {"275,99", pages({"55,20", "55,20", "55,20", "55,20", "55,19"}), QString(), "36,80", "92,00", "2"},
      // Pages that give another per cent than the one printed do not count:
      // the grade the credit was stored with where it is the stored credit...
      {"credit grade", pages({"30,00", "30,00", "30,00", "30,00", "30,00"}), g5g, "26,80", "67,00", "4"},
      {"credit grade without pages", none, g5g, "26,80", "67,00", "4"},
      // ... else the per cent's grade (a credit grade of another credit is stale).
      {"stale credit grade", none, g5g, "27,00", "67,00", "3"},
      {"per cent alone", none, QString(), QString(), "66,99", "4"},
      {"nothing", none, QString(), QString(), "0", " "},
  };
  for (const Case& c : cases)
    EXPECT_EQ(storedPart1Grade(c.pages, c.g5g, c.pp, Exact::parse(c.percent)), c.grade) << c.name;
}

namespace {

// The part-1 graded record: a page with examiner points counts them under
// today's table (worked example: rows 40/30/30, conversation 20 of 1,2: the
// examiners' values (80 + 14) / 1,2 = 78,33, (73 + 16) / 1,2 = 74,17 and
// (78 + 18) / 1,2 = 80,00, 232,50 of 300 = 77,5 %, grade 3), whatever the
// save stored beside them; a page without points, or without its table, is
// read by its stored figures.
TEST_F(Examinees, PartOneIsGradedFromItsPointsAndNamesStaleStoredFigures) {
  using E = std::array<std::optional<Exact>, 3>;
  const auto block = [](const char* a, const char* b, const char* c) {
    return buildGgwBlock(E{Exact::parse(a), Exact::parse(b), Exact::parse(c)});
  };
  const QString today = block("78,33", "74,17", "80,00");
  PointArray p1;
  const QStringList v1 = {"80", "70", "90", "60", "60", "60", "100", "90", "80", "", "", "", "", "", "", "70", "80", "90"};
  for (int i = 0; i < v1.size(); ++i) p1.points[static_cast<size_t>(i)] = v1[i];
  p1.flag1 = true;
  const QString saved = buildPage1Record(p1, Exact(20), Exact::parse("232,50"), "3");
  const QString staleGrade = buildPage1Record(p1, Exact(20), Exact::parse("232,50"), "5");
  const QString withoutPoints = buildPage1Record(PointArray(), Exact(20), Exact::parse("150,00"), "4");
  const QString ggw = today + block("70,00", "70,00", "70,00") + today + today + block("50,00", "50,00", "50,00");
  const std::array<Exact, 3> counted{Exact::parse("78,33"), Exact::parse("74,17"), Exact::parse("80,00")};
  const std::array<Exact, 3> fifty{Exact(50), Exact(50), Exact(50)};
  const std::array<Exact, 3> seventy{Exact(70), Exact(70), Exact(70)};
  add({{"G1", saved}, {"G2", saved}, {"G3", staleGrade}, {"G4", saved}, {"G5", withoutPoints}, {"GGW", ggw}});
  // The same pages in a period without a table: every page by its stored figures.
  add({{"JAHR", "2023SO"}, {"G1", saved}, {"G2", saved}, {"G3", staleGrade}, {"G4", saved}, {"G5", withoutPoints},
       {"GGW", ggw}});
  const struct {
    quint32 rec;
    int area;
    bool counted, stale;
    std::array<Exact, 3> examiners;
    const char *sum, *grade;
    QChar storedGrade;
  } cases[] = {
      {1, 1, true, false, counted, "232,50", "3", u'3'},
      {1, 2, true, true, counted, "232,50", "3", u'3'},   // GGW stale
      {1, 3, true, true, counted, "232,50", "3", u'5'},   // grade stale
      {1, 5, false, false, fifty, "150,00", "4", u'4'},   // no examiner points: stored figures
      {2, 2, false, false, seventy, "232,50", "3", u'3'}, // no table: stored figures
      {2, 3, false, false, counted, "232,50", "5", u'5'},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(table->goTo(c.rec));
    const Part1Area a = storedPart1Verdict(GradingContext::fromGlobals(), *table).areas[size_t(c.area - 1)];
    const std::string at = "record " + std::to_string(c.rec) + " area " + std::to_string(c.area);
    EXPECT_EQ(a.counted, c.counted) << at;
    EXPECT_EQ(a.stale, c.stale) << at;
    EXPECT_EQ(a.examiners, c.examiners) << at;
    EXPECT_EQ(a.sum, Exact::parse(c.sum)) << at;
    EXPECT_EQ(a.grade, c.grade) << at;
    EXPECT_EQ(a.storedGrade, c.storedGrade) << at;
  }
  EXPECT_TRUE(test::boxes().shown().isEmpty());
}

} // namespace
