// The arithmetic of both result panels and of kept pages.
#include "grading/panel.h"

#include "grading/pagerecords.h"
#include "grading/grades.h"
#include "grading/examinee.h"
#include "grading/resultarray.h"
#include "grading/weights.h"

#include "grading/grading_testing.h"

#include <gtest/gtest.h>
#include <utility>

using namespace qv;
using namespace qv::grading;

namespace {

QStringList cells(const PanelRow& r) { return {r.points, r.max, r.percent, r.grade, r.warn}; }

// The panel divides share and credit by the reach it is given (computed by
// exemptReach); these cases give it the 0,9 of a tenth of the total.
Exact reachFor(const GradingContext& ctx) { return ctx.wisoFree ? Exact::fraction(9, 10) : Exact(1); }

TEST(Panels, PartOneRowsTotalAndCredit) {
  Part1Panel panel{GradingContext{}};
  panel.update("240", "80", 1, Exact(20));
  EXPECT_EQ(cells(panel.page(1)), (QStringList{"48", "60", "16", "3", "3"}));  // 240 lies 3 below 243
  panel.update("88", "29,33", 2, Exact(20));
  EXPECT_EQ(panel.page(2).warn, "2");
  panel.update("90", "30", 2, Exact(20));
  EXPECT_EQ(panel.page(2).warn, "");
  for (int k = 1; k <= 4; ++k) panel.update("235", "78,33", k, Exact(20));
  EXPECT_EQ(cells(panel.total()), (QStringList{"", "", "", "", ""}));  // page 5 still missing
  EXPECT_EQ(panel.credit(), "");
  panel.update("235", "78,33", 5, Exact(20));
  EXPECT_EQ(cells(panel.total()), (QStringList{"235", "300", "78,33", "3", ""}));
  EXPECT_EQ(panel.credit(), "31,33");
  panel.update("0", "0", 3, Exact(20));
  EXPECT_EQ(cells(panel.page(3)), (QStringList{"", "", "", "", ""}));
  EXPECT_EQ(panel.total().points, "");
}

TEST(Panels, PartTwoRowsBlockTotalShareAndFinalValue) {
  GradingContext ctx;
  ctx.wisoFree = true;
  Part2Panel panel(ctx, false, "20", reachFor(ctx));
  panel.update("150", "50", 2, Exact(40));
  EXPECT_EQ(cells(panel.page(2)), (QStringList{"60", "120", "20", "4", ""}));
  EXPECT_FALSE(panel.totals());

  Part2Panel exempt(ctx, false, "20", reachFor(ctx));
  exempt.update("162", "54", 1, Exact(50));
  exempt.update("162", "54", 2, Exact(25));
  exempt.update("", "", 4, Exact());
  EXPECT_EQ(cells(exempt.page(4)), (QStringList{"x", "x", "x", "x", ""}));
  EXPECT_FALSE(exempt.totals());
  exempt.update("162", "54", 3, Exact(25));
  ASSERT_TRUE(exempt.totals());
  EXPECT_EQ(cells(exempt.block2()), (QStringList{"81", "149,999", "27", "4", ""}));
  EXPECT_EQ(cells(exempt.total()), (QStringList{"162", "300", "54", "4", ""}));
  EXPECT_EQ(exempt.part2Share(), "36");
  EXPECT_EQ(exempt.finalValue(), "  56,00");
  EXPECT_TRUE(exempt.passed());
  const PassArray a = exempt.passArray();
  EXPECT_EQ(a[9].text(2), "36,00");
  EXPECT_EQ(a[10].text(2), "20,00");
  EXPECT_EQ(a[11].text(0), "300");
  EXPECT_TRUE(a[4].isZero() && a[8].isZero());

  // Without the credit the final value stays below 50: not passed.
  Part2Panel low(ctx, false, "10", reachFor(ctx));
  for (int k = 1; k <= 3; ++k) low.update("162", "54", k, Exact(k == 1 ? 50 : 25));
  low.update("", "", 4, Exact());
  EXPECT_EQ(low.finalValue(), "  46,00");
  EXPECT_FALSE(low.passed());
}

TEST(Panels, KeptPages) {
  const GradingContext ctx;
  const QString blank(105, u' ');
  QString ggw = replaceGgwBlock(blank, 43, buildGgwBlock({Exact(60), Exact(70), Exact(80)}));
  const QString noOral = QString(63, u' ') + "F  40  84,004 40,000";
  KeptPage p2 = keptPage(ctx, 2, noOral, ggw, Exact(40));
  EXPECT_EQ(p2.sum, "210,00");
  EXPECT_EQ(p2.percent, "70,00");
  EXPECT_EQ(p2.weightedSum, "84");
  EXPECT_EQ(p2.groupResult, "28");
  EXPECT_EQ(p2.smRow[4], "70,00");

  // Stored as graded: 230 x 40 / 100 = 92,00 weighted points.
  const QString oral = QString(45, u' ') + " 90 90 90" + QString(9, u' ') + "T  40  92,004 40,000";
  KeptPage withOral = keptPage(ctx, 2, oral, ggw, Exact(40));
  EXPECT_EQ((QStringList{withOral.smRow[0], withOral.smRow[1], withOral.smRow[2], withOral.smRow[3]}),
            (QStringList{"70,00", "76,67", "83,33", "230,00"}));

  QString ggw1 = replaceGgwBlock(blank, 1, buildGgwBlock({Exact(80), Exact(80), Exact(80)}));
  ggw1 = replaceGgwBlock(ggw1, 22, buildGgwBlock({Exact(50), Exact(60), Exact(70)}));
  KeptPage p1 = keptPage(ctx, 1, QString(63, u' ') + "F  50", ggw1, Exact(50));
  EXPECT_EQ(p1.weightColumn, "100");
  EXPECT_EQ((QStringList{p1.sRow[0], p1.sRow[1], p1.sRow[2], p1.sRow[3], p1.sRow[4]}),
            (QStringList{"71,00", "74,00", "77,00", "222,00", "74,00"}));
  EXPECT_EQ(p1.sum, "222,00");
  EXPECT_EQ(p1.percent, "74,00");

  KeptPage p3 = keptPage(ctx, 3, QString(63, u' ') + "F  30  36,004 30,000", blank, Exact(30));
  EXPECT_EQ(p3.sum, "120,00");
  EXPECT_EQ(p3.percent, "40,00");
  EXPECT_EQ(p3.groupResult, "12");

  KeptPage p4 = keptPage(ctx, 4, "F" + QString(67, u' ') + "   0,00x 0,000", blank, Exact());
  EXPECT_TRUE(p4.exempt);
  EXPECT_EQ(p4.sum, "0,00");
  EXPECT_EQ(p4.percent, "0,00");
}

// A kept page 1 comes back with the result it was graded with. The stored
// 70/30 combination holds for the layout it assumes (discussion in row 5
// weighing 30, rows 1-4 weighing 70, trades 1-5) up to the cents that slots
// 51-53 round away; every other layout is computed from the stored points.
TEST(Panels, KeptPageOneKeepsItsGradedResultForEveryLayout) {
  auto view = [](const QVector<int>& w) {
    TextRows v(8, QStringList{QString(), QString(), QString()});
    int sum = 0;
    for (int r = 0; r < w.size(); ++r) {
      v[r] = {QString::number(r + 1), QStringLiteral("Zeile"), QString::number(w[r])};
      sum += w[r];
    }
    v[5][2] = QString::number(sum);
    v[6][2] = QString::number(w.size());
    v[7] = {QString(), QStringLiteral("Kundenauftrag"), QStringLiteral("50")};
    return v;
  };
  struct Case {
    const char* what;
    QVector<int> weights;
    bool it;
    bool exactMatch;
  };
  const QStringList points = {"83", "77", "91", "64", "58", "70", "88", "92", "79", "66", "71", "60", "75", "80", "69"};
  for (const Case& c : {Case{"discussion in row 5, 70/30", {10, 20, 20, 20, 30}, false, false},
                        Case{"discussion in row 4 of four rows", {25, 25, 20, 30}, false, true},
                        Case{"IT trade, 70/30 layout", {10, 20, 20, 20, 30}, true, true}}) {
    GradingContext ctx;
    ctx.gradedTrade = c.it ? "6" : "1";
    const TextRows v = view(c.weights);
    PointArray p;
    for (int i = 0; i < 3 * c.weights.size(); ++i) p.points[static_cast<size_t>(i)] = points[i];
    const ResultArray fresh = computePage(ctx, p, v, true);
    // What a save of the page writes: its record and the GGW_G block of slots 51-53 and row 5.
    const QString record = buildPage2Record(p, Exact(50), R2(fresh[25] * 50 / 100), "3");
    std::array<std::optional<Exact>, 3> task, discussion;
    for (int e = 0; e < 3; ++e) {
      if (!fresh[51 + e].isZero()) task[static_cast<size_t>(e)] = fresh[51 + e];
      if (!p.at(13 + e).isEmpty()) discussion[static_cast<size_t>(e)] = Exact::parse(p.at(13 + e));
    }
    const QString ggw = buildGgwBlock(task) + buildGgwBlock(discussion) + QString(63, u' ');
    const KeptPage kept = keptPage(ctx, 1, record, ggw, Exact(50), &v);
    const Exact back = Exact::parse(kept.sum);
    if (c.exactMatch) {
      EXPECT_EQ(kept.sum, nullTrim(fresh[25], 2)) << c.what;
      EXPECT_EQ(kept.percent, nullTrim(fresh[26], 2)) << c.what;
      // The 70/30 combination alone (no table, no stored value) would lose the result.
      const KeptPage old = keptPage(ctx, 1, buildPage2Record(p, Exact(50), std::nullopt, "3"), ggw, Exact(50));
      const Exact lost = fresh[25] - Exact::parse(old.sum);
      EXPECT_GT(lost > Exact() ? lost : -lost, Exact(1)) << c.what;
    } else {
      EXPECT_LE(back > fresh[25] ? back - fresh[25] : fresh[25] - back, Exact::fraction(3, 100)) << c.what;
      EXPECT_EQ(kept.weightColumn, "100");
    }
  }
}

// A kept area 1 graded in an earlier period keeps the result it was graded
// with when today's table has another layout (here four rows, the discussion
// in row 4): the stored 70/30 combination gives the stored weighted points
// again; where neither it nor today's table does, the stored points count.
TEST(Panels, KeptPageOneGradedUnderAnotherPeriodsTableKeepsItsResult) {
  const TextRows fourRows = {{"1.1", "A", "21,347"}, {"1.2", "B", "23,829"}, {"1.3", "C", "24,824"},
                             {"1.4", "D", "30"},     {"", "", ""},           {"", "", "100"},
                             {"", "", "4"},          {"", "Kundenauftrag", "50"}};
  // Graded under the 70/30 layout: four task rows and the discussion in row 5.
  PointArray p;
  const QStringList points = {"93", "91", "92", "90", "88", "88", "92", "87", "89", "91", "89", "90", "92", "91", "92"};
  for (int i = 0; i < 15; ++i) p.points[static_cast<size_t>(i)] = points[i];
  const QString record = buildPage2Record(p, Exact(50), Exact::parse("135,36"), "2");
  auto block = [](const char* a, const char* b, const char* c) {
    return buildGgwBlock(std::array<std::optional<Exact>, 3>{Exact::parse(a), Exact::parse(b), Exact::parse(c)});
  };
  struct Case {
    const char* what;
    QString ggw;
  };
  for (const Case& c : {Case{"the 70/30 combination", block("91,94", "88,04", "88,90") + block("92", "91", "92")},
                        Case{"the stored points", block("80", "80", "80") + block("92", "91", "92")}}) {
    GradingContext ctx;
    const KeptPage kept = keptPage(ctx, 1, record, c.ggw + QString(63, u' '), Exact(50), &fourRows);
    EXPECT_EQ(Exact::parse(kept.sum), Exact::parse("270,72")) << c.what;
    Part2Panel panel(ctx, false, QString(), reachFor(ctx));
    panel.update(kept.sum, kept.percent, 1, Exact(50));
    EXPECT_EQ(panel.page(1).points, "135,36") << c.what;
  }
}

// A kept page keeps the weight it was graded with: stored 96,82 at 50 (columns
// 77-82) is 193,64 on the 300-point scale (96,82 x 100 / 50), whatever weight
// today's table gives the page (40 would make it 242,05).
TEST(Panels, AKeptPageKeepsTheWeightItWasGradedWith) {
  GradingContext ctx;
  const QString record = buildPage2Record(PointArray{}, Exact(50), Exact::parse("96,82"), "4");
  for (const Exact& shown : {Exact(40), Exact(50)}) {
    const KeptPage kept = keptPage(ctx, 1, record, QString(105, u' '), shown);
    EXPECT_EQ(Exact::parse(kept.sum), Exact::parse("193,64")) << shown.text(0).toStdString();
    EXPECT_EQ(kept.weightedSum.trimmed(), "96,82");
  }
}

// Exempt from WiSo the part-2 result is one per cent with its grade: the
// per cent of what can be reached. By hand: page weights 50, 20, 20 (WiSo
// exempt); sums 180, 150 and 120 of 300 give 90 of 150, 30 of 60 and 24 of
// 60: 144 of 270 = 53,33 %, grade 4 (144 / 270 x 300 = 160 points). The share
// still comes from 48 % of all 300 points: 48 x 0,6 / 0,9 = 32.
TEST(Panels, ExemptPartTwoShowsThePerCentOfWhatCanBeReachedWithItsGrade) {
  // Not exempt the same pages with WiSo 150 of 300 at weight 10 (15 of 30):
  // 159 of 300 = 53 %, grade 4, share 53 x 0,6 = 31,8.
  struct Case {
    bool exempt;
    const char *points, *max, *percent, *grade, *share, *final;
  };
  for (const Case& c : {Case{true, "144", "270", "53,33", "4", "32", "62"},
                        Case{false, "159", "300", "53", "4", "31,8", "61,8"}}) {
    GradingContext ctx;
    ctx.wisoFree = c.exempt;
    Part2Panel panel(ctx, false, "30", reachFor(ctx));
    panel.update("180", "60", 1, Exact(50));
    panel.update("150", "50", 2, Exact(20));
    panel.update("120", "40", 3, Exact(20));
    if (c.exempt) panel.update(QString(), QString(), 4, Exact());
    else panel.update("150", "50", 4, Exact(10));
    EXPECT_EQ(panel.total().points, c.points) << c.exempt;
    EXPECT_EQ(panel.total().max, c.max) << c.exempt;
    EXPECT_EQ(panel.total().percent, c.percent) << c.exempt;
    EXPECT_EQ(panel.total().grade, c.grade) << c.exempt;
    EXPECT_EQ(Exact::parse(panel.part2Share()), Exact::parse(c.share)) << c.exempt;
    EXPECT_EQ(Exact::parse(panel.finalValue()), Exact::parse(c.final)) << c.exempt;
  }
  // The result list's total line of the issue: 184,5 of 270 points.
  EXPECT_EQ(reachedPercent(GradingContext(), "184,5", "270"), "68,33");
}

// The IT trades' "bew.%" of part A and of block B are their shares of the
// final value, part A's taken from its points, part B's the rest. By hand:
// - not exempt, weights 50/20/20/10: A 143 x 0,5 = 71,50; B 234 x 0,2 x 2 +
//   222 x 0,1 = 115,80; final (71,50 + 115,80) / 3 = 62,433 -> 62,43; A's
//   share 71,50 / 3 = 23,833 -> 23,83 (47,67 % x 0,5 would be 23,84), B's
//   62,43 - 23,83 = 38,60;
// - exempt, weights 50/20/20: A 256,8 x 0,5 = 128,40; B 207 x 0,2 x 2 = 82,80;
//   211,20 of 270 = 78,22; A's share 128,40 / 2,7 = 47,556 -> 47,56, B's
//   78,22 - 47,56 = 30,66.
TEST(Panels, ItSharesOfPartsAAndBAddUpToTheFinalValue) {
  struct Case {
    bool exempt;
    const char *sum1, *sum23, *sum4, *final, *a, *b;
  };
  for (const Case& c : {Case{false, "143", "234", "222", "62,43", "23,83", "38,6"},
                        Case{true, "256,8", "207", "", "78,22", "47,56", "30,66"}}) {
    SCOPED_TRACE(c.exempt);
    GradingContext ctx;
    ctx.gradedTrade = QStringLiteral("6");
    ctx.wisoFree = c.exempt;
    Part2Panel panel(ctx, false, QString(), reachFor(ctx));
    panel.update(c.sum1, "", 1, Exact(50));
    EXPECT_NE(panel.page(1).percent, c.a) << "no final value yet: the page's own per cent";
    panel.update(c.sum23, "", 2, Exact(20));
    panel.update(c.sum23, "", 3, Exact(20));
    if (c.exempt) panel.update(QString(), QString(), 4, Exact());
    else panel.update(c.sum4, "", 4, Exact(10));
    ASSERT_TRUE(panel.total().filled());
    EXPECT_EQ(panel.total().percent, c.final);
    EXPECT_EQ(panel.page(1).percent, c.a);
    EXPECT_EQ(panel.block2().percent, c.b);
    const ItShares shares = itSharesOf(Exact::parse(panel.page(1).points), Exact::parse(panel.total().max),
                                       Exact::parse(c.final));
    EXPECT_EQ(shares.a + shares.b, Exact::parse(c.final));
  }
}

// Exempt from WiSo at a grade limit: the grade is the grade of the points,
// whatever per cent is printed beside it. Pages weigh 50, 20, 20 (WiSo
// exempt): 150 + 60 + 60 = 270 can be reached. A limit L of the 300-point
// scale (90, 150, 201, 243, 276) lies at 0,9 x L of 270; 0,01 below it the
// per cent rounds up to the limit's per cent, the points stay below it. By
// hand, page 1 points = page-1 sum x 0,5, pages 2 and 3 = sum x 0,2:
//   L  90:  50,99 + 15 + 15 =  80,99 of 270 = 29,996 % -> "30"; 89,99 of 300: grade 6
//   L 150:  74,99 + 30 + 30 = 134,99            49,996 % -> "50"; 149,99: grade 5
//   L 201: 120,89 + 30 + 30 = 180,89            66,996 % -> "67"; 200,99: grade 4
//   L 243:  98,69 + 60 + 60 = 218,69            80,996 % -> "81"; 242,99: grade 3
//   L 276: 128,39 + 60 + 60 = 248,39            91,996 % -> "92"; 275,99: grade 2
// and 0,01 more on page 1 reaches the limit itself (81 of 270 = 90 of 300:
// grade 5, and so on). The same for an IT examinee, whose final value and
// final grade these are; the "Ergebnis" box names that grade too.
TEST(Panels, ExemptPartTwoAtEveryGradeLimitTakesTheGradeOfItsPoints) {
  struct Case {
    const char *sum1, *sum23, *points, *percent, *grade;
  };
  const Case cases[] = {
      {"101,98", "75", "80,99", "30", "6"},    {"102", "75", "81", "30", "5"},
      {"149,98", "150", "134,99", "50", "5"},  {"150", "150", "135", "50", "4"},
      {"241,78", "150", "180,89", "67", "4"},  {"241,8", "150", "180,9", "67", "3"},
      {"197,38", "300", "218,69", "81", "3"},  {"197,4", "300", "218,7", "81", "2"},
      {"256,78", "300", "248,39", "92", "2"},  {"256,8", "300", "248,4", "92", "1"},
  };
  for (const char* trade : {"1", "6"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string("Beruf ") + trade + ", " + c.points);
      GradingContext ctx;
      ctx.gradedTrade = QString::fromLatin1(trade);
      ctx.wisoFree = true;
      Part2Panel panel(ctx, false, "30", reachFor(ctx));
      panel.update(c.sum1, "", 1, Exact(50));
      panel.update(c.sum23, "", 2, Exact(20));
      panel.update(c.sum23, "", 3, Exact(20));
      panel.update(QString(), QString(), 4, Exact());
      ASSERT_TRUE(panel.totals());
      EXPECT_EQ(panel.total().points, c.points);
      EXPECT_EQ(panel.total().max, "270");
      EXPECT_EQ(panel.total().percent, c.percent);
      EXPECT_EQ(panel.total().grade, c.grade);
      EXPECT_EQ(part2GradeOf(Exact::parse(c.points), Exact(270)), c.grade);
    }
  }
  // The box after an IT save names the final value and the grade of its
  // points: part A 100,89 and part B 40 + 40 of 270 are 180,89 = 66,996 %,
  // "67,00" and grade 4; 0,01 more is 180,90 = 201 of 300 and grade 3.
  GradingContext it;
  it.gradedTrade = QStringLiteral("6");
  it.wisoFree = true;
  for (const auto& [a, grade] : {std::pair{"100,89", "4"}, std::pair{"100,9", "3"}}) {
    resetGlobals();
    test::boxes().clear();
    PassArray pass;
    for (int k = 1; k <= 3; ++k) pass[k] = Exact(3);
    pass[5] = Exact::parse(a);
    pass[6] = Exact(40);
    pass[7] = Exact(40);
    pass[11] = Exact(270);
    EXPECT_TRUE(judgePass(it, pass, false, false).passed);
    ASSERT_FALSE(test::boxes().shown().isEmpty());
    const QString text = test::boxes().shown().last().text;
    EXPECT_TRUE(text.contains(QStringLiteral("Es wurden 67,00 von 100"))) << text.toStdString();
    EXPECT_TRUE(text.endsWith(QStringLiteral("Gesamtnote von  ") + grade)) << text.toStdString();
  }
}

} // namespace


namespace {

// What an examinee exempt from WiSo can reach, by hand: under the 2008 rules
// WiSo is a tenth of the total (0,9); under the 2003 rules WiSo weighs only
// within part 2, which is 60 % of the total: 1 - 0,6 x WiSo / sum of part 2.
TEST(Panels, WhatAnExemptExamineeCanReach) {
  using W = std::optional<std::array<Exact, 4>>;
  const struct {
    bool kunden;
    W weights;
    const char* reach;  // by hand
    const char* text;
  } cases[] = {
      {true, std::nullopt, "0,9", "0,9"},
      {true, W{{Exact(50), Exact(20), Exact(20), Exact(10)}}, "0,9", "0,9"},
      {false, W{{Exact(50), Exact(20), Exact(20), Exact(10)}}, "0,94", "0,94"},   // 1 - 0,6 x 10 / 100
      {false, W{{Exact(40), Exact(20), Exact(20), Exact(20)}}, "0,88", "0,88"},   // 1 - 0,6 x 20 / 100
      {false, W{{Exact(25), Exact(10), Exact(10), Exact(5)}}, "0,94", "0,94"},    // 1 - 0,6 x 5 / 50
      {false, std::nullopt, "0,94", "0,94"},  // no table: the standard table's 10 of 100
  };
  for (const auto& c : cases) {
    const Exact reach = exemptReachOf(c.kunden, c.weights);
    EXPECT_EQ(reach, Exact::parse(QLatin1String(c.reach))) << c.reach;
    EXPECT_EQ(reachText(reach), QLatin1String(c.text));
  }
}

// E7: trade 2 under the 2003 rules, exempt from WiSo (pages 50/20/20/10):
// area 1 210,60 of 300 (105,30 of 150), areas 2 and 3 189 of 300 (37,80 of 60
// each): part 2 180,90 of 270 = 67,00 %, 60,30 % of all 300. Part-1 credit
// 26,00 (65 % x 0,4). By hand with 0,94: share 60,30 x 0,6 / 0,94 = 38,4894
// -> 38,489; credit 26,00 / 0,94 = 27,6596 -> 27,660; final value 66,149
// -> 66,15, grade 4 (with 0,9 it would be 40,20 + 28,889 = 69,09, grade 3).
TEST(Panels, E7AnExempt2003ExamineeDividesByWhatHeCanReach) {
  GradingContext ctx;
  ctx.currentTrade = "2";
  ctx.wisoFree = true;
  const Exact reach = exemptReachOf(false, std::array<Exact, 4>{Exact(50), Exact(20), Exact(20), Exact(10)});
  const QString credit = part2Credit("26,00", reach);
  EXPECT_EQ(credit, "27,660");
  Part2Panel panel(ctx, false, credit, reach);
  panel.update("210,6", "70,2", 1, Exact(50));
  panel.update("189", "63", 2, Exact(20));
  panel.update("189", "63", 3, Exact(20));
  panel.update("", "", 4, Exact());
  ASSERT_TRUE(panel.totals());
  EXPECT_EQ(cells(panel.total()), (QStringList{"180,9", "270", "67", "3", ""}));
  EXPECT_EQ(panel.part2Share(), "38,489");
  EXPECT_EQ(panel.storedShare(), "38,48");
  EXPECT_EQ(panel.finalValue(), "  66,15");
  EXPECT_EQ(NOTE(Exact::parse(panel.finalValue()), 1), "4");
  EXPECT_TRUE(panel.passed());
  EXPECT_EQ(panel.passArray()[9].text(3), "38,489");
  EXPECT_EQ(panel.passArray()[10].text(3), "27,660");
}

// A row's weight beside its value and share: weight x value gives the share.
TEST(Panels, RowWeightGivesTheShareBesideIt) {
  const struct {
    Exact weight, value, share;
    const char* text;
  } cases[] = {
      {Exact::fraction(4, 10), Exact(65), Exact(26), "0,40"},
      // 0,40 / 0,94 beside 65,00 and 27,66 (26,00 / 0,94): 0,43 x 65 = 27,95,
      // 0,426 x 65 = 27,69, 0,4255 x 65 = 27,6575 -> 27,66.
      {Exact::fraction(4, 10) / Exact::fraction(94, 100), Exact(65), Exact::parse("27,660"), "0,4255"},
      // 0,40 / 0,9 beside 65,00 and 28,89: 0,444 x 65 = 28,86; 0,4444 x 65 = 28,886 -> 28,89.
      {Exact::fraction(4, 10) / Exact::fraction(9, 10), Exact(65), Exact::parse("28,889"), "0,4444"},
      // 50,02 % gives the credit 20,01, divided by 0,94: 21,287 -> 21,29. The
      // weight rounded, 0,4255 x 50,02 = 21,2835, gives 21,28: the weights
      // that give 21,29 lie from 21,285 / 50,02 = 0,425530 to below 21,295 /
      // 50,02 = 0,425730; of four decimals 0,4256 is the nearest
      // (21,2885 -> 21,29), not five decimals (0,42553).
      {Exact::fraction(4, 10) / Exact::fraction(94, 100), Exact::parse("50,02"), Exact::parse("21,287"), "0,4256"},
      // E7's Gesamtergebnis row: 0,60 x 270 / 300 / 0,94 = 0,574468 beside
      // the part-2 value 67,00 and the share 38,489: 0,57 x 67 = 38,19, 0,574
      // x 67 = 38,458, 0,5745 x 67 = 38,4915 -> 38,49.
      {Exact::fraction(6, 10) * Exact::fraction(9, 10) / Exact::fraction(94, 100), Exact(67), Exact::parse("38,489"),
       "0,5745"},
  };
  for (const auto& c : cases) EXPECT_EQ(rowWeightText(c.weight, c.value, c.share), QLatin1String(c.text));
}

class ExemptReach : public testkit::DataPathTest {
protected:
  void table(const QString& relative, const QStringList& groups) {
    WeightRecords r(32);
    for (int g = 0; g < groups.size(); ++g) r[27 + g][2] = groups[g];
    ASSERT_TRUE(testkit::writeWeightTable(dir.filePath(relative + ".DBF"), r));
  }
};

// The divisor of one examinee from the period's own 2003 table, read quietly;
// the 2008 rules and a non-exempt examinee need no table.
TEST_F(ExemptReach, FromThePeriodsTable) {
  table("2026WI/G22026WI2", {"50", "20", "20", "10"});
  table("2027SO/G22027SO2", {"40.000", "20.000", "20.000", "20.000"});
  GradingContext ctx = GradingContext::fromGlobals();
  ctx.gradedTrade = "2";
  ctx.wisoFree = true;
  EXPECT_EQ(exemptReach(ctx, false, "2026WI"), Exact::fraction(94, 100));
  EXPECT_EQ(exemptReach(ctx, false, "2027SO"), Exact::fraction(88, 100));
  EXPECT_EQ(exemptReach(ctx, true, "2027SO"), Exact::fraction(9, 10));
  // No table of the period: the standard table's share, and no box.
  EXPECT_EQ(exemptReach(ctx, false, "2028SO"), Exact::fraction(94, 100));
  EXPECT_TRUE(test::boxes().shown().isEmpty());
  ctx.wisoFree = false;
  EXPECT_EQ(exemptReach(ctx, false, "2026WI"), Exact(1));
  // The IT trades' result is the per cent of what can be reached: no divisor.
  ctx.wisoFree = true;
  ctx.gradedTrade = "6";
  EXPECT_EQ(exemptReach(ctx, false, "2026WI"), Exact(1));
}

// A table whose WiSo group has no weight is no table to read WiSo's share
// from: the standard table's 10 of 100, 0,94, on the roads that read the
// table's group weights (window, lists, exports) as on the print program's,
// which reads the four group views (not 1 - 0,6 x 0 / 90 = 1).
TEST_F(ExemptReach, ABlankWisoWeightGivesTheStandardShareOnEveryReading) {
  table("2029SO/G22029SO2", {"50", "20", "20", ""});
  GradingContext ctx = GradingContext::fromGlobals();
  ctx.gradedTrade = "2";
  ctx.wisoFree = true;
  EXPECT_EQ(exemptReach(ctx, false, "2029SO"), Exact::fraction(94, 100));
  GradingContext unexempt = ctx;
  unexempt.wisoFree = false;
  const Exact views = exemptReachOfViews(ctx, false, [&](int k) {
    return weightRows(unexempt, QString::number(k), false, "2029SO", true, "2", false).rows;
  });
  EXPECT_EQ(views, Exact::fraction(94, 100));
  EXPECT_TRUE(test::boxes().shown().isEmpty());
}

} // namespace

namespace {

// One grade per area. Kept areas (records 133 and 136 of a sitting): area 4
// was examined as 26,825 + 13,52 + 49,645 = 89,99 of 300 (grade 6) and is
// stored as 9,00 (8,999) beside its grade 6; its examiners' values stored to
// the cent, 26,83 + 13,52 + 49,65, give 90,00 (grade 5). Its examiner
// points give 89,99, which weighs 9,00 again: grade 6, as stored (without
// such points the stored value 9,00 of 30 is 90,00, grade 5). Area 2 of record 133: 242,99 (grade 3), stored 48,60 at
// weight 20 (242,975 to 243,025: grade 3 or 2), its parts give 243,00.
// Examined areas: the grade of the exact result the page computes.
TEST(AreaGrades, KeptAndExaminedAreasOnePerArea) {
  auto page = [](const char* value, const char* grade, int weight) {
    return buildPage2Record(PointArray{}, Exact(weight), Exact::parse(QLatin1String(value)), QLatin1String(grade));
  };
  const struct {
    const char* label;
    bool kept;
    QString record;
    const char* result;  // kept: the sum the kept page adds up; examined: the exact result (empty: none)
    int weight;
    const char *grade, *stored;
    bool stale;
    // Kept: the exact result of its points under the table it was graded with (empty: none).
    const char* exact = "";
  } cases[] = {
      {"136 area 4 kept", true, page("9", "6", 10), "90,00", 10, "6", "6", false, "89,99"},
      {"133 area 2 kept", true, page("48,6", "3", 20), "243,00", 20, "3", "3", false, "242,99"},
      {"kept, a stored 1 the points cannot give", true, page("48,6", "1", 20), "243,00", 20, "2", "1", true},
      {"kept, blank", true, page("48,6", " ", 20), "243,00", 20, "2", " ", false},
      // Blank or stale with the exact result of the points: its grade, as an
      // examined area's (242,99 is grade 3, 89,99 grade 6), not the grade of
      // the parts rounded to the cent (243,00: 2; 90,00: 5).
      {"kept, a stale 1 at 242,99", true, page("48,6", "1", 20), "243,00", 20, "3", "1", true, "242,99"},
      {"kept, blank at 242,99", true, page("48,6", " ", 20), "243,00", 20, "3", " ", false, "242,99"},
      {"kept, blank at 89,99", true, page("9", " ", 10), "90,00", 10, "6", " ", false, "89,99"},
      // A stored grade the stored points would allow (18,00 at weight 20:
      // results of 89,975 to 90,025, grade 6 or 5) counts for nothing where
      // the page's examiner points give exactly 90,00 (90 x 0,2 = 18,00):
      // grade 5, the stored 6 stale.
      {"kept, a stored 6 where the points give exactly 90,00", true, page("18", "6", 20), "90,00", 20, "5", "6", true,
       "90"},
      // An exact result that does not give the stored 48,60 (250 x 0,2 = 50,00)
      // is not the area's: the kept result's grade.
      {"kept, blank, another result", true, page("48,6", " ", 20), "243,00", 20, "2", " ", false, "250"},
      // One of another grade (200 x 0,2 = 40,00, grade 4 of its own) is not the area's either: still the kept result's 2.
      {"kept, blank, another result of another grade", true, page("48,6", " ", 20), "243,00", 20, "2", " ", false, "200"},
      // Examined points that do not give the stored 48,60 again (200 x 0,2 =
      // 40,00, grade 4) are not the area's: the grade of the stored kept
      // value, 48,60 of 60 = 243,00 of 300, grade 2, as stored.
      {"kept, stored 2, points giving 200,00", true, page("48,6", "2", 20), "243,00", 20, "2", "2", false, "200"},
      // A kept grade never contradicts its kept value: 18,00 of 60 is exactly
      // 30 % (90,00 of 300), grade 5, whatever grade is stored beside it, also
      // where the page's examined points give 95,00 (which would weigh 19,00,
      // not 18,00) and where none stand; the stored 6 is stale. (9,00 of 30
      // likewise is 90,00, grade 5, without points that give 89,99.)
      {"kept, stored 6 at 18,00 of 60, points giving 95,00", true, page("18", "6", 20), "90,00", 20, "5", "6", true, "95"},
      {"kept, stored 6 at 18,00 of 60, no points", true, page("18", "6", 20), "90,00", 20, "5", "6", true},
      {"kept, stored 6 at 9,00 of 30, no points", true, page("9", "6", 10), "90,00", 10, "5", "6", true},
      // Without stored weighted points (the kept result added up from its
      // examiners' values) the stored grade counts.
      {"kept, no stored value, stored 6", true, page("0", "6", 10), "90,00", 10, "6", "6", false},
      {"examined, stored 1 where 275,99 gives 2", false, page("82,8", "1", 30), "275,99", 30, "2", "1", true},
      {"examined, stored 1 where 200,99 gives 4", false, page("100,5", "1", 50), "200,99", 50, "4", "1", true},
      {"examined, blank at 82,80 of 90 = 92,00 %", false, page("82,8", " ", 30), "275,99", 30, "2", " ", false},
      {"examined, blank at 100,50 of 150 = 67,00 %", false, page("100,5", " ", 50), "200,99", 50, "4", " ", false},
      {"examined, stored as computed", false, page("82,8", "2", 30), "275,99", 30, "2", "2", false},
      // Without a table the result cannot be computed: the stored grade.
      {"examined, no table", false, page("82,8", "2", 30), "", 30, "2", "2", false},
      // Stored points that do not follow from the result (80,00 beside 275,99
      // x 0,3 = 82,80): the page is out of step as a whole, its grade stands.
      {"examined, stored points out of step", false, page("80", "1", 30), "275,99", 30, "1", "1", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const auto exact = [&]() -> std::optional<Exact> {
      if (!*c.exact) return std::nullopt;
      return Exact::parse(QLatin1String(c.exact));
    };
    const AreaGrade a = c.kept ? keptAreaGrade(c.record, QLatin1String(c.result), Exact(c.weight), exact)
                               : examinedAreaGrade(c.record, *c.result ? std::optional<Exact>(Exact::parse(QLatin1String(c.result)))
                                                                       : std::nullopt);
    EXPECT_EQ(a.grade, QLatin1String(c.grade));
    EXPECT_EQ(a.stored, QLatin1Char(*c.stored));
    EXPECT_EQ(a.stale, c.stale);
  }
}

// A panel row of a kept page shows the grade the area carries.
TEST(AreaGrades, AKeptPagesRowShowsItsCarriedGrade) {
  GradingContext ctx;
  Part2Panel panel(ctx, false, "30", Exact(1));
  panel.carry(4, "6");
  panel.update("90", "30", 4, Exact(10));
  EXPECT_EQ(cells(panel.page(4)), (QStringList{"9", "30", "3", "6", ""}));
  panel.carry(4, QString());
  panel.update("90", "30", 4, Exact(10));
  EXPECT_EQ(panel.page(4).grade, "5");
}

} // namespace
