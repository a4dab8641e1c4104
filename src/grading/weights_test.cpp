// HOLEGRUPPE on weighting tables written by our table layer: the "A" rule,
// both views, the WiSo exemption, short tables, the missing table, and the
// per-run cache.
#include "grading/weights.h"

#include "platform/xbase/table.h"
#include "settings/globals.h"
#include "tables/opendb.h"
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

// Tables are written under the fixture's dir and read back through HOLEGRUPPE or weightRows. The
// layout follows the one builtView reads: records 1-25 hold five rows for each of groups 1-5,
// records 26 and 27 hold the conversation weights, and record 27 + n holds the header of group n.
class Weights : public testkit::DataPathTest {
protected:
  // A table of count records: group g's rows weigh the texts given (others
  // blank), conversation weights 20 and 25, group weights 20 each.
  void table(const QString& relative, int count, const QMap<int, QStringList>& groups = {}) {
    // count may be below 32 to build short tables; 0 gives a table with no records.
    WeightRecords r(count);
    for (int i = 1; i <= count; ++i) {
      auto& rec = r[i - 1];
      if (i <= 25) {
        // Record i belongs to group (i-1)/5+1 and is row j of it. For example, record 7 is group
        // 2, j 1, and gets the second text of that group's list, or a blank when the list is
        // shorter.
        const QStringList w = groups.value((i - 1) / 5 + 1);
        const int j = (i - 1) % 5;
        // The leading blanks in UG and BG check that the views trim them.
        rec = {QStringLiteral(" U%1").arg(i), QStringLiteral(" Bereich %1").arg(i), j < w.size() ? w[j] : QString()};
      } else if (i <= 27) {
        // Record 26 weighs 20 and record 27 weighs 25. The group view copies their GG into column
        // 0 and their BG into column 1, untrimmed.
        rec = {QString(), "situative Gesprächsphase", i == 26 ? "20" : "25"};
      } else {
        // Record 28 (group 1) weighs "12,5" and record 29 (group 2) weighs "100". This gives one
        // header that fits Str(,6,3) and one that does not. Record 31 (group 4) is the WiSo
        // header.
        rec = {QStringLiteral("GR%1").arg(i - 27), QStringLiteral(" Gruppe %1 ").arg(i - 27),
               i == 28 ? "12,5" : i == 29 ? "100" : "20"};
      }
    }
    // A fatal assertion here leaves only this helper, so callers go on even if the write failed.
    ASSERT_TRUE(testkit::writeWeightTable(dir.filePath(relative), r));
  }
  QStringList captions() const { return test::boxes().captions(); }
};

TEST_F(Weights, TheARule) {
  // Case 4 drops the A because the program's trade and the graded trade are both 6. Case 5 keeps
  // it because the program's trade is 3.
  struct Case { bool part2; const char* trade; bool withA; const char* current; const char* name; };
  const Case cases[] = {
      {false, "3", true, "3", "2024SO\\G12024SO3"}, {true, "3", true, "3", "2024SO\\G22024SO3A"},
      {true, "3", false, "3", "2024SO\\G22024SO3"}, {true, "6", true, "6", "2024SO\\G22024SO6"},
      {true, "6", true, "3", "2024SO\\G22024SO6A"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(weightTableName("2024SO", c.part2, QString::fromLatin1(c.trade), c.withA, QString::fromLatin1(c.current)),
              QString::fromLatin1(c.name));
}

TEST_F(Weights, GroupViewAndAllRows) {
  // Group 2 weighs 40+30+30 = 100 over three rows. Group 4 weighs 41,667+58,333 = 100 over two.
  table("2024SO/G12024SO3.DBF", 32, {{2, {"40", "30", "30"}}, {4, {"41,667", "58,333"}}});
  G().GCBERUF = "3";
  // withA is true, but part 1 never takes the A, so G12024SO3 is read.
  const TextRows v = HOLEGRUPPE("2", false, "2024SO", false, "3", true);  // part 1: never the A table
  ASSERT_EQ(v.size(), 8);
  EXPECT_EQ(v[0], (QStringList{"U6", "Bereich 6", "40"}));
  EXPECT_EQ(v[3], (QStringList{"U9", "Bereich 9", ""}));
  // The conversation cells are not trimmed, so they come back padded to the written field widths.
  // Column 2 is the group's sum, 100.
  EXPECT_EQ(v[5], (QStringList{QString("20").leftJustified(6), QString("situative Gesprächsphase").leftJustified(25), "100"}));
  // Three of group 2's five rows carry a weight.
  EXPECT_EQ(v[6][2], "3");
  EXPECT_EQ(v[6][0].trimmed(), "25");
  // The header value 100 overflows Str(,6,3) into asterisks, so builtView falls back to
  // weight.text(3).
  EXPECT_EQ(v[7], (QStringList{"", "Gruppe 2", "100"}));  // 100 does not fit Str(,6,3): its digits stay
  EXPECT_EQ(HOLEGRUPPE("1", false, "2024SO", false, "3")[7][2], "12,5");
  EXPECT_EQ(HOLEGRUPPE("3", false, "2024SO", false, "3")[7][2], "20");
  const TextRows g4 = HOLEGRUPPE("4", false, "2024SO", false, "3");
  EXPECT_EQ(g4[5][2], "100");
  EXPECT_EQ(g4[6][2], "2");

  // Group 1 has no weights, so its sum and its count are 0, and nullTrim blanks both while
  // GLDISPLAYNULL is off.
  const TextRows none = HOLEGRUPPE("1", false, "2024SO", false, "3");
  EXPECT_EQ(none[5][2], "");
  EXPECT_EQ(none[6][2], "");
  G().GLDISPLAYNULL = true;
  EXPECT_EQ(HOLEGRUPPE("1", false, "2024SO", false, "3")[6][2], "0");

  // With allRows the group argument is not used, and all 32 records come back trimmed. Index 30 is
  // record 31, group 4's header.
  const TextRows all = HOLEGRUPPE("", true, "2024SO", false, "3");
  ASSERT_EQ(all.size(), 32);
  EXPECT_EQ(all[5], (QStringList{"U6", "Bereich 6", "40"}));
  EXPECT_EQ(all[30], (QStringList{"GR4", "Gruppe 4", "20"}));
  // A table that is found shows no box and leaves GLABBRUCH unset.
  EXPECT_TRUE(test::boxes().shown().isEmpty());
  EXPECT_FALSE(G().GLABBRUCH);
}

TEST_F(Weights, WisoExemptionInBothShapes) {
  table("2024SO/G22024SO3A.DBF", 32, {{1, {"50", "50"}}, {4, {"100"}}});
  G().GCBERUF = "3";
  G().GLWISOFREI = true;
  // GLWISOFREI together with part 2 zeroes record 31's GG in the all-rows shape and group 4's
  // header in the group view. Other headers are left as they are.
  EXPECT_EQ(HOLEGRUPPE("", true, "2024SO", true, "3")[30][2], "0.00");
  EXPECT_EQ(HOLEGRUPPE("4", false, "2024SO", true, "3")[7][2], "0.00");
  const QStringList unchanged = {"12,5", "100", "20"};
  for (int g = 1; g <= 3; ++g) EXPECT_EQ(HOLEGRUPPE(QString::number(g), false, "2024SO", true, "3")[7][2], unchanged[g - 1]) << g;
  G().GLWISOFREI = false;
  EXPECT_EQ(HOLEGRUPPE("4", false, "2024SO", true, "3")[7][2], "20");
}

TEST_F(Weights, ShortTables) {
  // A table with no records returns 32 empty rows before the group view is built, so even the
  // group view has 32 rows.
  table("2024SO/G12024SO1.DBF", 0);
  table("2024SO/G12024SO2.DBF", 25, {{5, {"60", "40"}}});
  table("2024SO/G12024SO4.DBF", 27, {{1, {"100"}}});
  table("2024SO/G12024SO5.DBF", 7, {{2, {"100", "", "", "", ""}}});
  for (bool all : {false, true}) {
    const TextRows empty = HOLEGRUPPE("2", all, "2024SO", false, "1");
    EXPECT_EQ(empty.size(), 32);
    for (const QStringList& r : empty) EXPECT_EQ(r, (QStringList{"", "", ""}));
  }
  // With 25 records, group 5 is records 21-25 (two weighted). Count is not above 25, so the
  // conversation cells stay blank, and no header record exists.
  const TextRows t25 = HOLEGRUPPE("5", false, "2024SO", false, "2");
  EXPECT_EQ(t25[5][0] + t25[5][1] + t25[6][0] + t25[6][1], "");
  EXPECT_EQ(t25[6][2], "2");
  EXPECT_EQ(t25[7], (QStringList{"", "", ""}));
  // With 27 records, both conversation weights are present. Group 1's header needs record 28, so
  // row 7 stays empty.
  const TextRows t27 = HOLEGRUPPE("1", false, "2024SO", false, "4");
  EXPECT_EQ(t27[6][0].trimmed(), "25");
  EXPECT_EQ(t27[7], (QStringList{"", "", ""}));
  // Rows beyond the end: empty, empty, "0"; not counted.
  const TextRows t7 = HOLEGRUPPE("2", false, "2024SO", false, "5");
  EXPECT_EQ(t7[2], (QStringList{"", "", "0"}));
  EXPECT_EQ(t7[6][2], "1");
  // In the all-rows shape, rows past the table's end stay fully empty.
  EXPECT_EQ(HOLEGRUPPE("", true, "2024SO", false, "5")[8], (QStringList{"", "", ""}));
}

TEST_F(Weights, MissingTable) {
  G().GCBERUF = "3";
  // Two boxes appear: OPENDB's box for the missing file, then HoleGruppe's own.
  EXPECT_TRUE(HOLEGRUPPE("1", false, "2024SO", true, "3").isEmpty());
  EXPECT_TRUE(G().GLABBRUCH);
  ASSERT_EQ(test::boxes().shown().size(), 2);
  EXPECT_TRUE(test::boxes().shown()[0].text.endsWith("ist nicht vorhanden !"));
  EXPECT_EQ(test::boxes().shown()[1].caption, "HoleGruppe");
  EXPECT_EQ(test::boxes().shown()[1].text,
            "Die Wichtungs-Datei 2024SO\\G22024SO3A fehlt im Jahresordner!\r\n"
            "Für diesen Zeitraum können die Punkte nicht berechnet werden.\r\n"
            "Laden Sie ggf. den Zeitraum erneut in Ihre Jahresstruktur.");
  // A period or trade that is no code never names a file.
  test::boxes().clear();
  // Neither "../x" nor trade "9" reaches the loader, so OPENDB shows no box. A default Answer has
  // firstMiss set, so HoleGruppe still reports each one.
  EXPECT_TRUE(HOLEGRUPPE("1", false, "../x", true, "3").isEmpty());
  EXPECT_TRUE(HOLEGRUPPE("1", false, "2024SO", true, "9").isEmpty());
  EXPECT_EQ(captions(), (QStringList{"HoleGruppe", "HoleGruppe"}));
}

TEST_F(Weights, FolderAndFileFoundWithoutRegardToCase) {
  // Folder and file are written in lower case. findPath maps the folder, and OPENDB matches the
  // file.
  table("2024so/g12024so3.dbf", 32, {{1, {"100"}}});
  EXPECT_EQ(HOLEGRUPPE("1", false, "2024SO", false, "3")[6][2], "1");
  EXPECT_TRUE(test::boxes().shown().isEmpty());
}

TEST_F(Weights, ACachedSourceReadsEachTableOnceAndReportsAMissingOneOnce) {
  table("2024SO/G12024SO3.DBF", 32, {{1, {"100"}}});
  int loads = 0;
  // The counting wrapper shows the loads from outside the source, next to the source's own
  // loads().
  auto source = std::make_shared<CachedWeightSource>([&](const QString& p, const QString& n, bool e) {
    ++loads;
    return loadWeightTable(p, n, e);
  });
  GradingContext ctx = GradingContext::fromGlobals();
  ctx.weights = source;
  // Fifteen group views over one table: the table is loaded once, and each group's view is built
  // once and kept.
  for (int i = 0; i < 3; ++i)
    for (const char* g : {"1", "2", "3", "4", "5"})
      EXPECT_FALSE(weightRows(ctx, g, false, "2024SO", false, "3", false).missing);
  // The A table is missing. It is loaded once and stored as nullopt. Later gets hit the cache with
  // firstMiss false, since no quiet miss is pending, so only the first call shows a box.
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(weightRows(ctx, "1", false, "2024SO", true, "3", true).missing);
  EXPECT_EQ(loads, 2);
  EXPECT_EQ(source->loads(), 2);
  // missing() counts the stored nullopt entries, here only the A table.
  EXPECT_EQ(source->missing(), 1);
  EXPECT_EQ(captions().count("HoleGruppe"), 1);
  // The WiSo rule applies per call, not per table.
  table("2024SO/G22024SO4A.DBF", 32, {{4, {"100"}}});
  // wisoFree is part of the view key (bit 8), so the exempt and the plain views are kept apart.
  // The table itself is still read only once.
  ctx.wisoFree = true;
  const TextRows exempt = weightRows(ctx, "4", false, "2024SO", true, "4", true).rows;
  ASSERT_EQ(exempt.size(), 8);
  EXPECT_EQ(exempt[7][2], "0.00");
  ctx.wisoFree = false;
  EXPECT_EQ(weightRows(ctx, "4", false, "2024SO", true, "4", true).rows.value(7).value(2), "20");
  EXPECT_EQ(source->loads(), 3);
}

// A run's source keeps the views it built: asked again in any order, with
// the WiSo exemption, the zero display and the program's trade changing
// between the calls, every view is the one a fresh opening gives.
TEST_F(Weights, ACachedSourceGivesTheViewsOfAFreshOpening) {
  table("2024SO/G12024SO3.DBF", 32, {{1, {"100"}}, {2, {"40", "30", "30"}}});
  table("2024SO/G22024SO3A.DBF", 32, {{1, {"50", "50"}}, {4, {"100"}}});
  table("2024SO/G22024SO6.DBF", 32, {{2, {"60", "40"}}});
  table("2024SO/G22024SO6A.DBF", 32, {{2, {"70", "30"}}});
  struct Ask {
    const char* group;
    bool all, part2;
    const char* trade;
    bool withA, wisoFree, displayNull;
    const char* current;
  };
  const Ask asks[] = {
      {"2", false, false, "3", true, false, false, "3"}, {"1", false, false, "3", true, false, true, "3"},
      {"4", false, true, "3", true, true, false, "3"},   {"4", false, true, "3", true, false, false, "3"},
      {"", true, true, "3", true, true, false, "3"},     {"", true, true, "3", true, false, false, "3"},
      {"2", false, true, "6", true, false, false, "6"},  {"2", false, true, "6", true, false, false, "3"},
      {"1", false, false, "", true, false, false, "3"},  {"5", false, false, "3", true, false, true, "3"},
  };
  auto cached = std::make_shared<CachedWeightSource>();
  // The quiet source forwards builtViews and getQuiet to cached, so both share the same tables and
  // views.
  auto quiet = quietWeightSource(cached);  // shares what the run's source keeps
  for (int round = 0; round < 3; ++round) {
    for (int k = 0; k < int(std::size(asks)); ++k) {
      // Round 1 asks in reverse order, so a kept view must not depend on the order of the asks.
      const Ask& a = asks[round == 1 ? std::size(asks) - 1 - size_t(k) : size_t(k)];
      GradingContext ctx = GradingContext::fromGlobals();
      ctx.currentTrade = QString::fromLatin1(a.current);
      ctx.wisoFree = a.wisoFree;
      ctx.displayNull = a.displayNull;
      const auto ask = [&](std::shared_ptr<WeightSource> source) {
        ctx.weights = std::move(source);
        return weightRows(ctx, QString::fromLatin1(a.group), a.all, "2024SO", a.part2, QString::fromLatin1(a.trade),
                          a.withA);
      };
      // With no source, weightRows uses a fresh DirectWeightSource and keeps nothing. This is the
      // reference answer.
      const GroupAnswer fresh = ask(nullptr);
      ASSERT_FALSE(fresh.missing);
      const GroupAnswer kept = ask(round == 2 ? quiet : cached);
      EXPECT_FALSE(kept.missing);
      EXPECT_EQ(kept.rows, fresh.rows) << "ask " << k << " round " << round;
    }
  }
  // By hand: the IT trade's own table when both trades are IT trades, the A table otherwise.
  GradingContext ctx = GradingContext::fromGlobals();
  ctx.weights = cached;
  ctx.currentTrade = "6";
  // Trade 6 under program trade 6 drops the A (G22024SO6, 60). Under trade 3 it reads G22024SO6A
  // (70).
  EXPECT_EQ(weightRows(ctx, "2", false, "2024SO", true, "6", true).rows.value(0).value(2), "60");
  ctx.currentTrade = "3";
  EXPECT_EQ(weightRows(ctx, "2", false, "2024SO", true, "6", true).rows.value(0).value(2), "70");
  ctx.wisoFree = true;
  EXPECT_EQ(weightRows(ctx, "4", false, "2024SO", true, "3", true).rows.value(7).value(2), "0.00");
  ctx.wisoFree = false;
  EXPECT_EQ(weightRows(ctx, "4", false, "2024SO", true, "3", true).rows.value(7).value(2), "20");
  // One load for each of the four tables, however many views were built from them.
  EXPECT_EQ(cached->loads(), 4);
  // A table missing is reported once, asked quietly first and then by the run.
  ctx.weights = quiet;
  // getQuiet loads with no error box and records a quiet miss, and QuietSource clears firstMiss.
  // The next cached get removes that mark and reports once; the third finds no mark.
  EXPECT_TRUE(weightRows(ctx, "1", false, "2023WI", true, "3", true).missing);
  ctx.weights = cached;
  for (int i = 0; i < 2; ++i) EXPECT_TRUE(weightRows(ctx, "1", false, "2023WI", true, "3", true).missing);
  EXPECT_EQ(captions().count("HoleGruppe"), 1);
}

// A source that never reports a missing table keeps that answer too: the
// table is asked for once, every later answer the same (missing, no rows).
TEST_F(Weights, ASourceThatReportsNothingKeepsTheAnswersOfMissingTables) {
  table("2024SO/G22024SO3.DBF", 32, {{2, {"60", "40"}}});
  class Silent final : public WeightSource {
  public:
    // firstMiss is always false and showError is off, so this source never causes a box. The
    // inherited getQuiet simply calls get.
    Answer get(const QString& period, const QString& name) override {
      ++asked;
      return {loadWeightTable(period, name, false), false};
    }
    KeptViews* builtViews() override { return &views; }
    // Because nothing is reported, weightRows keeps the missing view as empty rows. A kept empty
    // view is returned as missing.
    bool reportsMissing() const override { return false; }
    int asked = 0;
    KeptViews views;
  };
  auto silent = std::make_shared<Silent>();
  GradingContext ctx = GradingContext::fromGlobals();
  ctx.currentTrade = "3";
  ctx.weights = silent;
  for (int i = 0; i < 3; ++i) {
    const GroupAnswer a = weightRows(ctx, "2", false, "2024SO", true, "3", true);  // the A table is not there
    EXPECT_TRUE(a.missing);
    EXPECT_TRUE(a.rows.isEmpty());
    const GroupAnswer b = weightRows(ctx, "2", false, "2024SO", true, "3", false);
    EXPECT_FALSE(b.missing);
    EXPECT_EQ(b.rows.value(0).value(2), "60");
  }
  // One load per table: the A and the plain asks differ in the view key's A bit.
  EXPECT_EQ(silent->asked, 2);
  EXPECT_TRUE(test::boxes().shown().isEmpty());
}

} // namespace

namespace {

// Which table of a period a run reads follows from the examinees it handles.
TEST(WeightTables, TheTableARunNeedsFollowsItsExamineesRegulations) {
  using qv::grading::ExamineeRegulation;
  using qv::grading::RunTable;
  struct Case {
    const char* what;
    bool part2;
    QVector<ExamineeRegulation> examinees;
    RunTable table;
  };
  // Case 6 expects the plain table for IT trades 6 and 7 even where vneu is set.
  const Case cases[] = {
      {"no examinee needs no table", true, {}, RunTable::None},
      {"2008 examinees of trade 1", true, {{"1", true}, {"1", true}}, RunTable::Regulation2008},
      {"examinees of 2003", true, {{"3", false}}, RunTable::Plain},
      {"one 2008 examinee among 2003 ones", true, {{"2", false}, {"2", true}}, RunTable::Regulation2008},
      {"part 1 has one table", false, {{"1", true}}, RunTable::Plain},
      {"IT trades have one table", true, {{"6", true}, {"7", false}}, RunTable::Plain},
      {"trade 5 under 2008", true, {{"5", true}}, RunTable::Regulation2008},
  };
  for (const Case& c : cases) EXPECT_EQ(qv::grading::runTable(c.part2, c.examinees), c.table) << c.what;
  EXPECT_TRUE(qv::grading::gradedBy2008Table(true, "4", true));
  // An empty trade is no trade code, so it is never graded by the 2008 table.
  EXPECT_FALSE(qv::grading::gradedBy2008Table(true, "", true));
}

} // namespace
