// The result array of one page in all 63 slots (the worked examples of both
// parts and their variants), the point array of a record and the area table.
#include "grading/resultarray.h"

#include "settings/globals.h"
#include "testsupport/testenv.h"

#include "grading/grading_testing.h"

#include <gtest/gtest.h>

#include <random>
#include <map>

using namespace qv;
using qv::grading::Exact;

namespace {

// A weights view: sub-area weights, conversation weights, requirement count, group weight.
TextRows view(const QStringList& w, const QString& cw1, const QString& cw2, int n, const QString& group) {
  TextRows v(8, QStringList{QString(), QString(), QString()});
  for (int r = 0; r < w.size(); ++r) v[r][2] = w[r];
  v[5][0] = cw1;
  v[6][0] = cw2;
  v[6][2] = QString::number(n);
  v[7][2] = group;
  return v;
}

PointArray points(const QList<int>& values, bool f1, bool f2 = false) {
  PointArray p;
  for (int i = 0; i < values.size(); ++i)
    if (values[i] >= 0) p.points[static_cast<size_t>(i)] = QString::number(values[i]).rightJustified(3);
  p.flag1 = f1;
  p.flag2 = f2;
  return p;
}

// Every slot: the listed ones hold their value, all others 0.
void expectSlots(const ResultArray& a, const std::map<int, const char*>& expected) {
  for (int slot = 1; slot <= 63; ++slot) {
    auto it = expected.find(slot);
    const Exact want = it == expected.end() ? Exact() : Exact::parse(QString::fromLatin1(it->second));
    EXPECT_EQ(a[slot].text(4), want.text(4)) << "slot " << slot;
  }
}

class ResultArrays : public ::testing::Test {
protected:
  void SetUp() override { resetGlobals(); }
  void TearDown() override { resetGlobals(); }
  const TextRows part1View = view({"40", "30", "30", "", ""}, "20", "25", 3, "20");
  const QList<int> part1Points = {80, 70, 90, 60, 60, 60, 100, 90, 80, -1, -1, -1, -1, -1, -1, 70, 80, 90};
  const TextRows part2View = view({"35", "35", "30", "", ""}, "", "", 3, "50");
  const QList<int> part2Points = {60, 70, 80, 50, 60, 70, 90, 90, 90, -1, -1, -1, -1, -1, -1, 60, 75, 90};
};

TEST_F(ResultArrays, PartOneWorkedExample) {
  expectSlots(RECHNEARRAY(points(part1Points, true), part1View),
              {{1, "240"}, {2, "180"}, {3, "270"}, {6, "240"}, {8, "240"}, {9, "220"}, {10, "230"}, {11, "70"},
               {12, "80"}, {13, "90"}, {14, "32"}, {15, "18"}, {16, "27"}, {19, "690"}, {20, "240"}, {21, "77"},
               {22, "80"}, {23, "73"}, {24, "78"}, {25, "231"}, {26, "77"}, {27, "16"}, {29, "16"}, {30, "14"},
               {31, "16"}, {32, "18"}, {33, "48"}, {34, "16"}, {35, "310"}, {36, "300"}, {37, "320"}, {38, "930"},
               {39, "93"}, {40, "258,33"}, {41, "250"}, {42, "266,67"}, {43, "775"}, {44, "77,5"}, {45, "78,33"},
               {46, "74,17"}, {47, "80"}, {48, "232,5"}, {49, "77,5"}, {50, "20"}, {55, "94"}, {56, "89"},
               {57, "96"}, {58, "279"}, {59, "15,67"}, {60, "14,83"}, {61, "16"}, {62, "46,5"}, {63, "15,5"}});
}

TEST_F(ResultArrays, PartOneWithoutConversation) {
  expectSlots(RECHNEARRAY(points(part1Points, false), part1View),
              {{1, "240"}, {2, "180"}, {3, "270"}, {8, "240"}, {9, "220"}, {10, "230"}, {14, "32"}, {15, "18"},
               {16, "27"}, {19, "690"}, {21, "77"}, {22, "80"}, {23, "73"}, {24, "78"}, {25, "231"}, {26, "77"},
               {39, "77"}, {44, "77"}, {45, "80"}, {46, "73"}, {47, "78"}, {48, "231"}, {49, "77"}, {55, "80"},
               {56, "73"}, {57, "78"}, {58, "231"}, {59, "16"}, {60, "14,6"}, {61, "15,6"}, {62, "46,2"},
               {63, "15,4"}});
}

TEST_F(ResultArrays, PartTwoWorkedExampleWithAndWithoutOralExamination) {
  const std::map<int, const char*> common = {
      {1, "210"}, {2, "180"}, {3, "270"}, {8, "200"}, {9, "220"}, {10, "240"}, {14, "24,5"}, {15, "21"},
      {16, "27"}, {19, "660"}, {21, "72,5"}, {22, "65,5"}, {23, "72,5"}, {24, "79,5"}, {25, "217,5"},
      {26, "72,5"}, {39, "72,5"}, {44, "72,5"}, {51, "55"}, {52, "65"}, {53, "75"}, {54, "70"}};
  auto with = common;
  with.insert({{6, "225"}, {11, "60"}, {12, "75"}, {13, "90"}, {20, "225"}, {35, "260"}, {36, "295"},
               {37, "330"}, {38, "885"}, {40, "260"}, {41, "295"}, {42, "330"}, {43, "885"}, {45, "63,67"},
               {46, "73,33"}, {47, "83"}, {48, "220"}, {49, "73,33"}});
  expectSlots(RECHNEARRAY(points(part2Points, true), part2View, true), with);

  auto without = common;
  without.insert({{45, "43,67"}, {46, "48,33"}, {47, "53"}, {48, "145"}, {49, "48,33"}});
  expectSlots(RECHNEARRAY(points(part2Points.mid(0, 15), false), part2View, true), without);
}

TEST_F(ResultArrays, ItTradesScaleTheFirstPartWithTenOverSixPointSixSixSixSix) {
  G().GCBERUF = "6";
  const ResultArray a = RECHNEARRAY(points(part2Points, true), part2View, true);
  // (60 x 0,35 + 50 x 0,35) x 10 / 6,6666 = 38,5 x 1,500015.. = 57,7506
  EXPECT_EQ(a[51].text(2), "57,75");
  EXPECT_EQ(a[54].text(2), "70,00");
}

TEST_F(ResultArrays, RowsBeyondTheCountOneRowAndSkip) {
  // Row 4 holds points but the group has three rows: only the row sum sees them.
  QList<int> p = part1Points.mid(0, 9) + QList<int>{50, 50, 50};
  const ResultArray a = RECHNEARRAY(points(p, false), part1View);
  EXPECT_EQ(a[4].text(0), "150");
  EXPECT_EQ(a[8].text(0), "240");
  EXPECT_EQ(a[17].text(0), "0");
  EXPECT_EQ(a[25].text(0), "231");

  const ResultArray one = RECHNEARRAY(points(part2Points, true), view({"100"}, "", "", 1, "50"), true);
  for (int slot = 51; slot <= 54; ++slot) EXPECT_TRUE(one[slot].isZero()) << slot;
  EXPECT_EQ(one[22].text(0), "60");

  const ResultArray skipped = RECHNEARRAY(points(part1Points, true), part1View, false, true);
  for (int slot = 1; slot <= 63; ++slot) EXPECT_TRUE(skipped[slot].isZero()) << slot;
}

TEST_F(ResultArrays, ATieThatDoublesSendDownRoundsUp) {
  // Row sum 49 at weight 7,5: 49 / 3 x 7,5 / 100 = 1,225.
  const ResultArray a = RECHNEARRAY(points({16, 16, 17}, false), view({"7,5"}, "", "", 1, "20"));
  EXPECT_EQ(a[14].text(2), "1,23");
}

TEST_F(ResultArrays, LiesdatenReadsSlotsAndFlags) {
  QString record = QStringLiteral("100  7   ") + QString(54, u' ') + QStringLiteral("TF") + QStringLiteral(" 20");
  const PointArray p = LIESDATEN(record);
  EXPECT_EQ(p.at(1), "100");
  EXPECT_EQ(p.at(2), "  7");
  EXPECT_EQ(p.at(3), "");
  EXPECT_TRUE(p.flag1);
  EXPECT_FALSE(p.flag2);
  for (const QString& r : {QString(), QStringLiteral("12"), QString(70, u'x')}) {
    const PointArray e = LIESDATEN(r);
    EXPECT_FALSE(e.flag1 || e.flag2);
    for (int i = 1; i <= 21; ++i) EXPECT_EQ(e.at(i), i == 1 && r == u"12" ? "12" : "") << i;
  }
  EXPECT_TRUE(LIESDATEN(record, true).at(1).isEmpty());
}

TEST_F(ResultArrays, ResultFillsGradesBlockAndTotal) {
  TextRows part1 = {{"30", "60", ""}, {"90", "150", ""}, {"15", "30", ""}, {"24", "30", ""}, {"6", "30", ""}};
  const TextRows r1 = RESULT(part1);
  EXPECT_EQ((QStringList{r1[0][2], r1[1][2], r1[2][2], r1[3][2], r1[4][2]}), (QStringList{"4", "4", "4", "3", "6"}));
  EXPECT_EQ(r1[5], (QStringList{"165", "300", "55"}));

  // Part 2: area 1 60 of 150, areas 2-4 36 of 60, 30 of 45, 30 of 30.
  TextRows part2 = {{"60", "150", ""}, {"36", "60", ""}, {"30", "45", ""}, {"30", "30", ""}};
  const TextRows r2 = RESULT(part2, true, false);
  EXPECT_EQ((QStringList{r2[0][2], r2[1][2], r2[2][2], r2[3][2]}), (QStringList{"5", "4", "4", "1"}));
  EXPECT_EQ(r2[4], (QStringList{"96", "135", "35,56"}));  // 96 / 135 x 50
  EXPECT_EQ(r2[5], (QStringList{"156", "285", "54,74"}));
  EXPECT_EQ(RESULT(part2, true, true)[4][2], "41,48");  // 96 / 135 x 58,333
  G().GLWISOFREI = true;
  EXPECT_EQ(RESULT(part2, true, false)[5][2], "52");  // 156 / 3

  // Nothing to divide by: the per-cent cells stay empty.
  const TextRows none = RESULT(TextRows{{"", "", ""}, {"", "", ""}, {"", "", ""}, {"", "", ""}, {"", "", ""}});
  EXPECT_EQ(none[5], (QStringList{"", "", ""}));
}

// The part-2 totals from the cells' numbers are what completeAreas writes into
// rows 5 and 6, read back: over blank and foreign cells (read as areaSums reads
// them), zero blocks, WiSo exemption and the display of zeros.
TEST_F(ResultArrays, PartTwoValuesEqualTheCompletedRows) {
  const auto check = [](const grading::GradingContext& c, const TextRows& rows, const std::string& what) {
    std::array<Exact, 4> points{}, max{};
    for (size_t k = 0; k < 4; ++k) {
      points[k] = Exact::parse(rows.value(qsizetype(k)).value(0));
      max[k] = Exact::parse(rows.value(qsizetype(k)).value(1));
    }
    const TextRows whole = grading::completeAreas(c, rows, true, false);
    const grading::Part2Values values = grading::part2Values(c, points, max);
    EXPECT_EQ(values.block, !whole[4][0].isEmpty()) << what;
    EXPECT_EQ(values.percent, Exact::parse(whole[5][2])) << what << " " << whole[5][2].toStdString();
  };
  const TextRows cases[] = {
      {{"60", "150", ""}, {"36", "60", ""}, {"30", "45", ""}, {"30", "30", ""}},
      {{"113,80", "150,00", ""}, {"42,40", "60,00", ""}, {"35,35", "60,00", ""}, {"18,06", "30,00", ""}},
      {{"60", "150", ""}, {"", "", ""}, {"0", "0", ""}, {"", "", ""}},
      {{"", "", ""}, {"", "", ""}, {"", "", ""}, {"", "", ""}},
      {{"12,5x", " 40,0", ""}, {"abc", "60", ""}},
      {},
  };
  for (const bool wisoFree : {false, true})
    for (const bool displayNull : {false, true})
      for (const TextRows& rows : cases) {
        grading::GradingContext c;
        c.wisoFree = wisoFree;
        c.displayNull = displayNull;
        check(c, rows, std::to_string(wisoFree) + std::to_string(displayNull));
      }
  // Blank, zero or a value with up to two decimals in each cell, as the panel shows them.
  std::mt19937_64 rng(3);
  for (int i = 0; i < 20000; ++i) {
    TextRows rows;
    for (size_t k = 0; k < 4; ++k) {
      const int kind = int(rng() % 5);
      const Exact points = Exact::fraction(static_cast<long long>(rng() % 15000), 100);
      const Exact max = Exact::fraction(static_cast<long long>(rng() % 15000) + (kind == 4 ? 0 : 1), 100);
      rows.append({kind > 1 ? points.text(2) : QString(), kind > 1 ? max.text(2) : QString(), QString()});
    }
    grading::GradingContext c;
    c.wisoFree = rng() % 3 == 0;
    c.displayNull = rng() % 2 == 0;
    check(c, rows, std::to_string(i));
    if (HasFailure()) return;
  }
}

} // namespace

// The sum a stored part-2 page reports, worked out by hand: slot 48 with the
// oral examination, slot 25 without; rows beyond the group's count, slots
// that hold no number and a record cut short count nothing.
TEST_F(ResultArrays, PartTwoPageSumFromTheStoredRecord) {
  // Slots 1-9 (three rows), slots 10-15 blank, the oral slots 16-18, nine blanks, the flag in column 64.
  const QString rows = QStringLiteral(" 60 70 80 50 60 70 90 90 90");
  const QString blank6 = QString(18, u' ');
  const QString oral = QStringLiteral(" 60 75 90") + QString(9, u' ');
  struct Case {
    const char* what;
    QString record;
    TextRows weights;
    const char* sum;
  };
  const Case cases[] = {
      // 65,5 + 72,5 + 79,5 = 217,5; (2 x 217,5 + 225) / 3 = 220
      {"oral examination", rows + blank6 + oral + "T 50", part2View, "220"},
      {"no oral examination", rows + blank6 + oral + "F 50", part2View, "217,5"},
      // one row at 100 %: 1 + 2 + 2 = 5; (2 x 5 + 1) / 3 = 3,666.. -> 3,67
      {"rounded to two decimals", QStringLiteral("  1  2  2") + QString(36, u' ') + "  1" + QString(15, u' ') + "T",
       view({"100"}, "", "", 1, "50"), "3,67"},
      // the group counts one row: the second row's 50 50 50 is not weighted
      {"rows beyond the count", QStringLiteral("  1  2  2 50 50 50"), view({"100", "100"}, "", "", 1, "50"), "5"},
      // "ab" is no number and counts 0: 60 x 0,35 + 50 x 0,35 + 90 x 0,3 = 65,5 of slot 22 alone
      {"a slot without a number", QStringLiteral(" 60 ab ab 50 ab ab 90 ab ab"), part2View, "65,5"},
      // cut before column 64: no oral examination whatever the oral slots hold
      {"a record cut short", rows + blank6 + QStringLiteral(" 60 75 90"), part2View, "217,5"},
      {"an empty record", QString(), part2View, "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(grading::part2PageSum(c.record, c.weights), Exact::parse(QString::fromLatin1(c.sum)));
    // The full array of the page says the same.
    const PointArray p = grading::readPageRecord(c.record).points;
    EXPECT_EQ(grading::part2PageSum(c.record, c.weights), RECHNEARRAY(p, c.weights, true)[p.flag1 ? 48 : 25]);
  }
  // Random pages under weights with thirds and long decimals: the same as the full array, slot by slot.
  std::mt19937 random(7);
  const QStringList weights = {"33,333", "12,5", "41,667", "7,5", "0", "100", "", "16,6667"};
  for (int round = 0; round < 2000; ++round) {
    QString record;
    for (int slot = 1; slot <= 21; ++slot) {
      const int kind = int(random() % 10);
      record += kind == 0 ? QStringLiteral("   ") : kind == 1 ? QStringLiteral(" x1") : QString::number(random() % 101).rightJustified(3);
    }
    record += random() % 2 ? u'T' : u'F';
    QStringList w;
    for (int r = 0; r < 5; ++r) w << weights[int(random() % weights.size())];
    const TextRows v = view(w, "", "", int(random() % 7), "50");
    const PointArray p = grading::readPageRecord(record).points;
    ASSERT_EQ(grading::part2PageSum(record, v), RECHNEARRAY(p, v, true)[p.flag1 ? 48 : 25]) << qPrintable(record);
  }
}

namespace {

// Each examiner's value of a stored part-2 page, as its tab page shows it
// and its save stores it, worked out by hand:
// - rows 90 / 40 under 56,783 / 43,217: 51,1047 + 17,2868 = 68,3915, 68,39;
//   under 43,217 / 56,783: 38,8953 + 22,7132 = 61,6085, 61,61;
// - page 1 (rows 35 / 35 / 30, the last the discussion): the task rows
//   alone, (60 x 0,35 + 50 x 0,35) x 10 / 7 = 55,00 (the IT trades x 10 /
//   6,6666: 57,75); 70 and 60: 65,00 (68,25); 80 and 70: 75,00 (78,75);
// - the oral examination's points count in none of them.
TEST_F(ResultArrays, EachExaminersValueOfAStoredPartTwoPage) {
  const struct {
    const char* what;
    const char* trade;
    TextRows weights;
    QList<int> points;
    bool page1;
    std::array<const char*, 3> values;
  } cases[] = {
      {"heute", "1", view({"56,783", "43,217", "", "", ""}, "", "", 2, "20"), {90, 90, 90, 40, 40, 40}, false,
       {"68,39", "68,39", "68,39"}},
      {"beim Speichern", "1", view({"43,217", "56,783", "", "", ""}, "", "", 2, "20"), {90, 90, 90, 40, 40, 40}, false,
       {"61,61", "61,61", "61,61"}},
      {"mündlich", "1", view({"56,783", "43,217", "", "", ""}, "", "", 2, "20"),
       {90, 90, 90, 40, 40, 40, -1, -1, -1, -1, -1, -1, -1, -1, -1, 10, 10, 10}, false, {"68,39", "68,39", "68,39"}},
      {"Seite 1", "1", part2View, {60, 70, 80, 50, 60, 70, 90, 90, 90}, true, {"55,00", "65,00", "75,00"}},
      {"Seite 1 IT", "6", part2View, {60, 70, 80, 50, 60, 70, 90, 90, 90}, true, {"57,75", "68,25", "78,75"}},
  };
  for (const auto& c : cases) {
    G().GCBERUF = QLatin1String(c.trade);
    const QString record = grading::buildPage2Record(points(c.points, c.points.size() > 15), Exact(20), std::nullopt, " ");
    const auto values = grading::part2ExaminerValues(grading::GradingContext::fromGlobals(), record, c.weights, c.page1);
    for (size_t e = 0; e < 3; ++e) EXPECT_EQ(values[e].text(2), QLatin1String(c.values[e])) << c.what << ", Prüfer " << e + 1;
  }
}

} // namespace
