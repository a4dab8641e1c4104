// The group table of a period: names and weights of the group-header records
// of the table that period, part, regulation switch and the current trade
// select; a second call replaces the table, also when it fails.
#include "printing/wechslegruppe.h"

#include "printing/lists_testing.h"
#include "settings/globals.h"

using namespace qv;

namespace {

class GroupTableTest : public test::ListFixture {};

QVector<QStringList> rowsOf(const lists::GroupTable& g) { return g._AGRP; }

TEST_F(GroupTableTest, RowsComeFromTheHeaderRecordsOfTheSelectedTable) {
  weights("2012SO", false, "1", false, {}, {"10", "20", "30", "15", "25"});
  weights("2012SO", true, "1", false, {}, {"40", "20", "20", "20", "99"});
  weights("2012SO", true, "1", true, {}, {"50", "10", "20", "20"});
  weights("2012SO", true, "2", false, {}, {"1", "2", "3", "4"});
  weights("2013WI", false, "1", false, {}, {"11", "22"}, 29);  // headers 3 to 5 left out
  struct Case {
    const char* period;
    bool part2, withA;
    bool read;
    QVector<QStringList> rows;
  } cases[] = {
      {"2012SO", false, false, true,
       {{"Gruppe 1", "10"}, {"Gruppe 2", "20"}, {"Gruppe 3", "30"}, {"Gruppe 4", "15"}, {"Gruppe 5", "25"}}},
      // Part 2: four groups, record 32 left alone.
      {"2012SO", true, false, true, {{"Gruppe 1", "40"}, {"Gruppe 2", "20"}, {"Gruppe 3", "20"}, {"Gruppe 4", "20"}}},
      // The regulation of July 2008 selects the "A" table.
      {"2012SO", true, true, true, {{"Gruppe 1", "50"}, {"Gruppe 2", "10"}, {"Gruppe 3", "20"}, {"Gruppe 4", "20"}}},
      // A short table: the missing headers stay empty, the table counts as read.
      {"2013WI", false, false, true,
       {{"Gruppe 1", "11"}, {"Gruppe 2", "22"}, {"", ""}, {"", ""}, {"", ""}}},
      // No table: five (or four) rows of empty cells.
      {"2014SO", false, false, false, QVector<QStringList>(5, QStringList{"", ""})},
      {"2014SO", true, false, false, QVector<QStringList>(4, QStringList{"", ""})},
  };
  lists::GroupTable g;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.period) + (c.part2 ? " Teil 2" : " Teil 1") + (c.withA ? " A" : ""));
    G().GLABBRUCH = false;
    test::boxes().clear();
    g._LNEU = c.withA;
    EXPECT_EQ(g.WECHSLEGRUPPE(QString::fromLatin1(c.period), c.part2), c.read);
    EXPECT_EQ(rowsOf(g), c.rows);  // replaced entirely, also after a failed read
    EXPECT_EQ(G().GLABBRUCH, !c.read);
    EXPECT_EQ(test::boxes().captions().contains("HoleGruppe"), !c.read);
    if (c.read) { EXPECT_EQ(g.name(1), c.rows[0][0]); }
  }
}

// The trade is the program's current trade, never an examinee's.
TEST_F(GroupTableTest, TheCurrentTradeSelectsTheTable) {
  weights("2012SO", true, "1", false, {}, {"40", "20", "20", "20"});
  weights("2012SO", true, "2", false, {}, {"1", "2", "3", "4"});
  lists::GroupTable g;
  G().GCBERUF = QStringLiteral("2");
  ASSERT_TRUE(g.WECHSLEGRUPPE("2012SO", true));
  EXPECT_EQ(g.weight(4), "4");
  EXPECT_EQ(g.weight(5), "");
  G().GCBERUF = QStringLiteral("1");
  ASSERT_TRUE(g.WECHSLEGRUPPE("2012SO", true));
  EXPECT_EQ(g.weight(1), "40");
}

} // namespace
