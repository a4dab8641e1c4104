// The table a kept page was graded with, found from what its record keeps.
#include "grading/keptarea.h"

#include "grading/examinee.h"
#include "grading/pagerecords.h"
#include "grading/panel.h"
#include "grading/passdecision.h"
#include "grading/weights.h"

#include "grading/grading_testing.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace qv;
using namespace qv::grading;

namespace {

// Part-2 tables of trade 1 whose page 2 differs by period: 2019SO two rows
// 40/60, 2021SO three rows 40/30/30, 2023SO two rows 50/50; page weights
// 50, 20, 20, 10 everywhere.
class KeptTables : public testkit::DataPathTest {
protected:
  void SetUp() override {
    DataPathTest::SetUp();
    table("2019SO", {"40", "60"});
    table("2021SO", {"40", "30", "30"});
    table("2023SO", {"50", "50"});
  }
  void table(const QString& period, const QStringList& page2) {
    WeightRecords r(32);
    for (int j = 0; j < 5; ++j) r[j][2] = QStringList{"20", "20", "20", "10", "30"}[j];
    for (int j = 0; j < page2.size(); ++j) r[5 + j][2] = page2[j];
    r[10][2] = r[15][2] = "100";
    const QStringList weights = {"50", "20", "20", "10"};
    for (int g = 0; g < 4; ++g) r[27 + g] = {QStringLiteral("GR%1").arg(g + 1), QStringLiteral("Gruppe %1").arg(g + 1), weights[g]};
    ASSERT_TRUE(testkit::writeWeightTable(dir.filePath(period + "/G2" + period + "1.DBF"), r));
  }
  // Page 2 graded in 2019SO: rows 60 60 60 and 90 90 90 under 40/60 give each
  // examiner 60 x 0,40 + 90 x 0,60 = 78, the page 234 of 300 and, at weight
  // 20, 234 x 0,20 = 46,80 weighted points (under 50/50 it would be 45,00,
  // under 40/30/30 30,60).
  static QString page2() {
    PointArray p;
    for (int e = 1; e <= 3; ++e) {
      p.at(e) = "60";
      p.at(3 + e) = "90";
    }
    return buildPage2Record(p, Exact(20), Exact::parse("46,80"), "3");
  }
  static QString anford(const char* digit) {
    QString a(9, u' ');
    a[6] = QLatin1Char(*digit);
    return a;
  }
};

// A page kept twice: the earlier attempt (2021SO) kept it too, and the
// table it was graded with is 2019SO's. The record names 2021SO alone, whose
// three rows do not fit: the page counts its stored value (46,80 of 60) in
// its stored layout, never a table of another period that happens to fit,
// with or without the stored count. Named 2019SO, that table grades it.
TEST_F(KeptTables, OnlyTheTableThePageNamesGradesItsPoints) {
  for (const char* count : {"2", " "}) {
    const KeptTable t = keptTable(GradingContext::fromGlobals(), 2, page2(), anford(count), QString(105, u' '),
                                  "2021SO", "2023SO", "1", false);
    EXPECT_FALSE(t.fits) << count;
    EXPECT_TRUE(t.present) << count;
    EXPECT_EQ(t.missing, QDir::toNativeSeparators("2021SO/G22021SO1.DBF")) << count;
    EXPECT_EQ((QStringList{t.view[0][2], t.view[1][2], t.view[7][2]}), (QStringList{"", "", "20"})) << count;
    const KeptTable named = keptTable(GradingContext::fromGlobals(), 2, page2(), anford(count), QString(105, u' '),
                                      "2019SO", "2023SO", "1", false);
    EXPECT_TRUE(named.fits) << count;
    EXPECT_EQ(named.period, "2019SO") << count;
    EXPECT_EQ((QStringList{named.view[0][2], named.view[1][2], named.view[6][2]}), (QStringList{"40", "60", "2"}))
        << count;
  }
  // Today's table and the earlier attempt's alone: neither fits.
  EXPECT_FALSE(keptViewFits(GradingContext::fromGlobals(), 2, page2(), anford("2"), QString(),
                            quietView(GradingContext::fromGlobals(), 2, "2023SO", "1", false)));
  EXPECT_FALSE(keptViewFits(GradingContext::fromGlobals(), 2, page2(), anford(" "), QString(),
                            quietView(GradingContext::fromGlobals(), 2, "2021SO", "1", false)));
  EXPECT_TRUE(test::boxes().shown().isEmpty());
}

// A kept area 2 stored with 18,00 of weight 20 and grade 5: 90 of 300,
// 30 %. The table its page names (2022SO, the earlier attempt's) is gone.
// Another period's table (2020WI: two rows 23/77, as ANFORD says) happens to
// give the stored value again from the points 59/59/59 and 21/21/22: 0,23 x
// 59 + 0,77 x 21 = 29,74 (the third 0,23 x 59 + 0,77 x 22 = 30,51), 89,99 of
// 300, x 0,20 = 17,998, to the cent 18,00; its exact points are 29,997 %,
// grade 6. The area keeps its stored value and grade 5 on the stored
// record's verdict. (2021SO's three rows are not the page's two; 2019SO's
// 40/60 and today's 50/50 give other values.)
TEST_F(KeptTables, AForeignTableThatHappensToFitNeverGradesAKeptArea) {
  WeightRecords r(32);
  for (int j = 0; j < 5; ++j) r[j][2] = QStringList{"20", "20", "20", "10", "30"}[j];
  r[5][2] = "23";
  r[6][2] = "77";
  r[10][2] = r[15][2] = "100";
  const QStringList weights = {"50", "20", "20", "10"};
  for (int g = 0; g < 4; ++g) r[27 + g] = {QStringLiteral("GR%1").arg(g + 1), QStringLiteral("Gruppe %1").arg(g + 1), weights[g]};
  ASSERT_TRUE(testkit::writeWeightTable(dir.filePath("2020WI/G22020WI1.DBF"), r));
  PointArray p;
  for (int e = 1; e <= 3; ++e) {
    p.at(e) = "59";
    p.at(3 + e) = e == 3 ? "22" : "21";
  }
  const QString kept = buildPage2Record(p, Exact(20), Exact(18), "5");
  // The foreign table fits the page by its points: the old search took it.
  EXPECT_TRUE(keptViewFits(GradingContext::fromGlobals(), 2, kept, anford("2"), QString(),
                           quietView(GradingContext::fromGlobals(), 2, "2020WI", "1", false)));
  const KeptTable t = keptTable(GradingContext::fromGlobals(), 2, kept, anford("2"), QString(105, u' '),
                                "2022SO", "2023SO", "1", false);
  EXPECT_FALSE(t.fits);
  EXPECT_FALSE(t.present);
  EXPECT_EQ(t.missing, QDir::toNativeSeparators("2022SO/G22022SO1.DBF"));

  // The record: area 2 kept, areas 1, 3 and 4 examined today (2023SO).
  // 60 on every row: 180 of 300 each, at 50, 20 and 10 the stored 90, 36 and 18.
  PointArray five, one;
  for (int i = 1; i <= 15; ++i) five.at(i) = "60";
  for (int e = 1; e <= 3; ++e) one.at(e) = "60";
  StoredFields f;
  f.set("G1_G", buildPage2Record(five, Exact(50), Exact(90), "4"));
  f.set("G2_G", kept);
  f.set("G3_G", buildPage2Record(one, Exact(20), Exact(36), "4"));
  f.set("G4_G", buildPage2Record(one, Exact(10), Exact(18), "4"));
  f.set("G5_G", "0100");
  f.set("GGW_G", QString(105, u' '));
  f.set("PP", "30,00");
  f.set("JAHR_G", "2023SO");
  f.set("VPJAHR", "2022SO");
  f.set("ANFORD", anford("2"));
  f.set("BERUF", "1");
  f.set("VNEU", "F");
  GradingContext rc = GradingContext::fromGlobals();
  rc.gradedTrade = "1";
  const StoredVerdict v = storedVerdict(rc, f);
  EXPECT_EQ(v.areas[2].grade, "5");
  EXPECT_EQ(v.weights[2], Exact(20));
}

// The earlier period's folder is missing: no table fits, so the page keeps
// its stored layout (two rows from ANFORD, weight 20) without row weights,
// and a run says once, as information, which table is missing. Reading the
// missing tables shows no box of its own.
TEST_F(KeptTables, WithoutTheTableThePageShowsItsStoredResultAndSaysSoOnce) {
  ASSERT_TRUE(QDir(dir.filePath("2019SO")).removeRecursively());
  GradingContext run = GradingContext::fromGlobals();
  run.weights = std::make_shared<CachedWeightSource>();
  for (int i = 0; i < 2; ++i) {
    const KeptTable t = keptTable(run, 2, page2(), anford("2"), QString(105, u' '), "2020WI", "2023SO", "1", false);
    EXPECT_FALSE(t.fits);
    EXPECT_EQ(t.missing, "2020WI/G22020WI1.DBF");
    EXPECT_EQ((QStringList{t.view[0][2], t.view[1][2], t.view[6][2], t.view[7][2]}), (QStringList{"", "", "2", "20"}));
    noteKeptTable(run, t);
  }
  ASSERT_EQ(test::boxes().shown().size(), 1) << test::boxes().captions().join(", ").toStdString();
  EXPECT_EQ(test::boxes().shown()[0].caption, "Hinweis");
  EXPECT_TRUE(test::boxes().shown()[0].text.contains("2020WI/G22020WI1.DBF"));
  // A road that needs the missing table itself still hears of it.
  EXPECT_TRUE(weightRows(run, "2", false, "2020WI", true, "1", false).missing);
  EXPECT_EQ(test::boxes().captions().count("HoleGruppe"), 1);
}

// The earlier attempt's table exists (2021SO) but does not fit, and the one
// the page was graded with (2019SO) is gone: the notice gives that cause and
// names the earlier table as a path of this system, not as missing.
TEST_F(KeptTables, ATableThatExistsButDoesNotFitIsNotCalledMissing) {
  ASSERT_TRUE(QDir(dir.filePath("2019SO")).removeRecursively());
  const KeptTable t = keptTable(GradingContext::fromGlobals(), 2, page2(), anford("2"), QString(105, u' '), "2021SO",
                                "2023SO", "1", false);
  EXPECT_FALSE(t.fits);
  EXPECT_TRUE(t.present);
  EXPECT_EQ(t.missing, QDir::toNativeSeparators("2021SO/G22021SO1.DBF"));
  noteKeptTable(GradingContext::fromGlobals(), t);
  ASSERT_EQ(test::boxes().shown().size(), 1);
  EXPECT_EQ(test::boxes().shown()[0].text,
            "Ein übernommener Bereich passt mit seinen gespeicherten Punkten nicht zur Wichtungs-Datei "
            "2021SO/G22021SO1.DBF der vorherigen Prüfung.\r\n"
            "Der übernommene Bereich zeigt sein gespeichertes Ergebnis ohne die Wichtungen seiner Anforderungen.");
  EXPECT_FALSE(test::boxes().shown()[0].text.contains(u'\\'));
}

// The table the page was graded with (2019SO, two rows 40/60) is gone. The
// page has points in row 1 only (60 each): 60 x 0,40 = 24 per examiner, 72 of
// 300, at weight 20 the stored 14,40. The three-row table of 2021SO
// (40/30/30) gives the same 14,40, but the record says the page had two rows
// (ANFORD): that table is not the page's, which keeps its stored layout of
// two rows (without row weights). Today's 50/50 would give 18,00.
TEST_F(KeptTables, AnotherTableWithAnotherRowCountThatGivesTheValueIsNotThePages) {
  ASSERT_TRUE(QDir(dir.filePath("2019SO")).removeRecursively());
  PointArray p;
  for (int e = 1; e <= 3; ++e) p.at(e) = "60";
  const QString record = buildPage2Record(p, Exact(20), Exact::parse("14,40"), "5");
  const KeptTable t = keptTable(GradingContext::fromGlobals(), 2, record, anford("2"), QString(105, u' '), "2021SO",
                                "2023SO", "1", false);
  EXPECT_FALSE(t.fits);
  EXPECT_NE(t.period, "2021SO");
  ASSERT_GE(t.view.size(), 8);
  EXPECT_EQ((QStringList{t.view[0][2], t.view[1][2], t.view[2][2], t.view[6][2], t.view[7][2]}),
            (QStringList{"", "", "", "2", "20"}));
}

// Kept pages 2 to 4 count the result they were graded with, as page 1 does:
// stored examiner values 70,02, 70,01 and 70,02 sum to 210,05, which at
// weight 20 would be 42,01 weighted points; the record holds 42,00, so the
// page counts 42,00 x 100 / 20 = 210 of 300 (70 %), and the panel 42.
TEST(KeptPages, PagesTwoToFourCountTheirStoredGradedValue) {
  const GradingContext ctx;
  const QString ggw = replaceGgwBlock(QString(105, u' '), 43,
                                      buildGgwBlock({Exact::parse("70,02"), Exact::parse("70,01"), Exact::parse("70,02")}));
  const QString record = QString(63, u' ') + "F  20  42,003 20,000";
  const KeptPage kept = keptPage(ctx, 2, record, ggw, Exact(20));
  EXPECT_EQ(Exact::parse(kept.sum), Exact(210));
  EXPECT_EQ(Exact::parse(kept.percent), Exact(70));
  EXPECT_EQ(kept.weightedSum.trimmed(), "42,00");
  EXPECT_EQ(pageRow(ctx, kept.sum, kept.percent, Exact(20)).points, "42");
  // The examiners' values stay as stored.
  EXPECT_EQ((QStringList{kept.smRow[0], kept.smRow[1], kept.smRow[2]}), (QStringList{"70,02", "70,01", "70,02"}));
  // Where they give the stored value again (42,01 stored), they count as they are.
  const KeptPage same = keptPage(ctx, 2, QString(63, u' ') + "F  20  42,013 20,000", ggw, Exact(20));
  EXPECT_EQ(Exact::parse(same.sum), Exact::parse("210,05"));
}

// Page 1 of trade 1 in the 70/30 layout, graded in 2021SO under rows
// 10/20/20/20 and the discussion 30; the earlier attempt's period 2022SO
// weighs 20/20/15/15/30, today's 2023SO 20/20/20/10/30; page weight 50.
// Every examiner gave rows 1-4 80, 70, 90, 60 and the discussion 75. By
// hand under 10/20/20/20: task 8 + 14 + 18 + 12 = 52, x 10/7 = 74,29; the
// page 52 + 22,5 = 74,5 each, 223,5, at weight 50 111,75 weighted points.
// Under 2022SO the points give 16 + 14 + 13,5 + 9 + 22,5 = 75 each, 112,50,
// and a task value of 75,00: that table fits neither by the points nor by
// the stored task values, though its 70/30 combination of the stored
// examiner values (0,7 x 74,29 + 0,3 x 75 = 74,50 each, 111,75) does.
class KeptSplitTables : public testkit::DataPathTest {
protected:
  void SetUp() override {
    DataPathTest::SetUp();
    table("2021SO", {"10", "20", "20", "20", "30"});
    table("2022SO", {"20", "20", "15", "15", "30"});
    table("2023SO", {"20", "20", "20", "10", "30"});
  }
  void table(const QString& period, const QStringList& page1) {
    WeightRecords r(32);
    for (int j = 0; j < 5; ++j) r[j][2] = page1[j];
    for (int g = 1; g < 4; ++g)
      for (int j = 0; j < 3; ++j) r[g * 5 + j][2] = QStringList{"40", "30", "30"}[j];
    const QStringList weights = {"50", "20", "20", "10"};
    for (int g = 0; g < 4; ++g) r[27 + g] = {QStringLiteral("GR%1").arg(g + 1), QStringLiteral("Gruppe %1").arg(g + 1), weights[g]};
    ASSERT_TRUE(testkit::writeWeightTable(dir.filePath(period + "/G2" + period + "1.DBF"), r));
  }
  static QString page1() {
    PointArray p;
    const QStringList rows = {"80", "70", "90", "60", "75"};
    for (int r = 0; r < 5; ++r)
      for (int e = 1; e <= 3; ++e) p.at(3 * r + e) = rows[r];
    return buildPage2Record(p, Exact(50), Exact::parse("111,75"), "2");
  }
  static QString ggw() {
    QString g = replaceGgwBlock(QString(105, u' '), 1, buildGgwBlock({Exact::parse("74,29"), Exact::parse("74,29"), Exact::parse("74,29")}));
    return replaceGgwBlock(g, 22, buildGgwBlock({Exact(75), Exact(75), Exact(75)}));
  }
  static QStringList weightsOf(const TextRows& v) {
    QStringList out;
    for (int r = 0; r < 5; ++r) out << v[r].value(2);
    return out;
  }
};

TEST_F(KeptSplitTables, ThePageFindsTheTableItsTaskRowsWereGradedWith) {
  const QString anford(9, u' ');
  EXPECT_FALSE(keptViewFits(GradingContext::fromGlobals(), 1, page1(), anford, ggw(),
                            quietView(GradingContext::fromGlobals(), 1, "2022SO", "1", false)));
  EXPECT_TRUE(keptViewFits(GradingContext::fromGlobals(), 1, page1(), anford, ggw(),
                           quietView(GradingContext::fromGlobals(), 1, "2021SO", "1", false)));
  const KeptTable t = keptTable(GradingContext::fromGlobals(), 1, page1(), anford, ggw(), "2021SO", "2023SO", "1", false);
  EXPECT_TRUE(t.fits);
  EXPECT_EQ(t.period, "2021SO");
  EXPECT_EQ(weightsOf(t.view), (QStringList{"10", "20", "20", "20", "30"}));
  // Named 2022SO, whose table does not fit, the page is not graded under
  // 2021SO's either: it shows its five rows without weights.
  const KeptTable other = keptTable(GradingContext::fromGlobals(), 1, page1(), anford, ggw(), "2022SO", "2023SO", "1", false);
  EXPECT_FALSE(other.fits);
  EXPECT_EQ(weightsOf(other.view), QStringList(5, QString()));
  // The table it was graded with gone: no other table of the layout is
  // taken for it; the page shows its five rows without weights.
  ASSERT_TRUE(QDir(dir.filePath("2021SO")).removeRecursively());
  const KeptTable gone = keptTable(GradingContext::fromGlobals(), 1, page1(), anford, ggw(), "2021SO", "2023SO", "1", false);
  EXPECT_FALSE(gone.fits);
  EXPECT_EQ(weightsOf(gone.view), QStringList(5, QString()));
  EXPECT_EQ(gone.view[6][2], "5");
  EXPECT_EQ(gone.view[7][2], "50");
}

// A page graded from its examiner values alone (no points) keeps the 70/30
// check: 0,7 x 74,29 + 0,3 x 75 = 74,50 each, 223,50, at weight 50 111,75.
TEST_F(KeptSplitTables, ExaminerValuesWithoutTaskPointsStillFitTheLayout) {
  PointArray p;
  for (int e = 1; e <= 3; ++e) p.at(12 + e) = "75";
  const QString record = buildPage2Record(p, Exact(50), Exact::parse("111,75"), "2");
  // Under 2022SO the discussion row alone gives 22,5 x 3 = 67,5, 33,75: no
  // fit by the points, the stored examiner values fit.
  EXPECT_TRUE(keptViewFits(GradingContext::fromGlobals(), 1, record, QString(9, u' '), ggw(),
                           quietView(GradingContext::fromGlobals(), 1, "2022SO", "1", false)));
}

} // namespace
