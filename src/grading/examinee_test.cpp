// Grading a stored examinee as the entry windows do, and its output line.
#include "grading/examinee.h"

#include "grading/pagerecords.h"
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

} // namespace
