// Repeated examinee records: which are deleted, the question's counts, and
// that a later duplicate holding points wins over an earlier empty one.
#include "platform/xbase/table.h"
#include "settings/globals.h"
#include "shell/shell_testing.h"
#include "tables/structures.h"
#include "tables/tabledriver.h"
#include "testsupport/testenv.h"
#include "tools/doppelt.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qv;
using xbase::Driver;
using xbase::Table;

namespace {

// One row to append: AVNR, WH, G1 and NAME as given, blanks included.
struct Rec {
  const char* avnr;
  const char* wh;
  const char* g1;
  const char* name;
};

class Doppelt : public ::testing::Test {
protected:
  QTemporaryDir dir;
  test::RegistrySandbox registry;
  void SetUp() override {
    resetGlobals();
    SETDEFAULTDRIVER(QStringLiteral("DBFCDX"));
    G().GCDATENPFAD = dir.path() + u'/';
    test::boxes().clear();
  }
  void TearDown() override { resetGlobals(); }
  // Creates DEVUDAZI and PRUEFER, then appends the rows through an exclusive, writable open of
  // DEVUDAZI.
  void make(const std::vector<Rec>& rows) {
    ASSERT_TRUE(Table::create(dir.filePath("DEVUDAZI"), DBSTRUC_DEVUDAZI(), Driver::Cdx));
    ASSERT_TRUE(Table::create(dir.filePath("PRUEFER"), DBSTRUC_PRUEFER(), Driver::Cdx));
    auto t = Table::open(dir.filePath("DEVUDAZI"), {Driver::Cdx, true, false});
    for (const Rec& r : rows) {
      t->appendBlank();
      t->putString("AVNR", r.avnr);
      t->putString("WH", r.wh);
      t->putString("G1", r.g1);
      t->putString("NAME", r.name);
    }
  }
  // Reads NAME of each visible record through a shared, read-only open, to show which records
  // survived.
  QStringList names() {
    auto t = Table::open(dir.filePath("DEVUDAZI"), {Driver::Cdx, false, true});
    QStringList n;
    for (t->goTop(); !t->eof(); t->skip()) n << t->getString("NAME").trimmed();
    return n;
  }
};

TEST_F(Doppelt, KeepsTheFilledRecordAndEveryRepeater) {
  // A1 in three spellings that trim alike, lowercase a1, B2 and D4 led by repeaters, two records
  // without a number, and C3 with a tie.
  make({{"A1", "", "", "a-leer"},
        {" A1 ", "", " 10 20", "a-punkte"},
        {"A1", "", "", "a-leer2"},
        {"a1", "", "", "klein"},
        {"B2", "11", "", "b-wh"},
        {"B2", "", "", "b-nach-wh"},
        {"", "", "", "ohne1"},
        {"  ", "", "", "ohne2"},
        {"C3", "", "5", "c1"},
        {"C3", "", "7", "c2"},
        {"D4", "21", "", "d-wh"},
        {"D4", "", "", "d1"},
        {"D4", "", "", "d2"}});
  test::boxes().answer(desktop::Yes);
  test::StandInShell shell;
  test::ReportCloser closer;
  // Four deletions: a-leer and a-leer2 lose to a-punkte, c2 ties with c1 and loses, and d2 loses
  // to d1; b-nach-wh is B2's only plain record, so it stays.
  EXPECT_EQ(PSHDOPPELT(&shell), 4);
  ASSERT_GE(test::boxes().shown().size(), 2);
  EXPECT_EQ(test::boxes().shown()[0].caption, "Prüflings-Doubletten");
  // Five firsts (A1, a1, B2, C3, D4) and six repeats (two A1, one B2, one C3, two D4); both
  // repeaters come first for their number, so none is counted in repeaters.
  EXPECT_EQ(test::boxes().shown()[0].text,
            "Es wurden 13 Datensätze durchlaufen.\r\n"
            "Es wurden 2 Datensätze ohne Ausbildungs-Vertrags-Nummern erkannt.\r\n"
            "Es wurden 5  erste Ausbildungs-Vertrags-Nummern erkannt.\r\n"
            "Es wurden 6 doppelte Ausbildungs-Vertrags-Nummern gefunden.\r\n"
            "Davon sind 0 in Wiederholern.\r\n\r\n"
            "Sollen die doppelten Prüflings-Datensätze gelöscht werden (ohne Wiederholer) ?");
  EXPECT_EQ(test::boxes().shown().last().caption, "Fertig !");
  EXPECT_EQ(test::boxes().shown().last().text,
            "Es wurden 4 Datensätze gelöscht !\r\n0 Wiederholer wurden nicht gelöscht (ggf. manuell löschen).");
  // klein survives because the comparison is case-sensitive, and a1 is a number of its own.
  EXPECT_EQ(names(), QStringList({"a-punkte", "klein", "b-wh", "b-nach-wh", "ohne1", "ohne2", "c1", "d-wh", "d1"}));
  // One reindex, because something was deleted.
  EXPECT_EQ(shell.reindexCalls.size(), 1);
}

TEST_F(Doppelt, NoChangesNothingAndAnExclusiveOpenIsNeeded) {
  make({{"A1", "", "", "x"}, {"A1", "", "", "y"}});
  test::boxes().answer(desktop::No);
  test::StandInShell shell;
  test::ReportCloser closer;
  // No leaves both records and answers -1.
  EXPECT_EQ(PSHDOPPELT(&shell), -1);
  EXPECT_EQ(names(), QStringList({"x", "y"}));
  // Another shared, writable open makes the exclusive open fail, so no question is shown and
  // nothing changes.
  auto other = Table::open(dir.filePath("DEVUDAZI"), {Driver::Cdx, false, false});
  test::boxes().clear();
  EXPECT_EQ(PSHDOPPELT(&shell), -1);
  EXPECT_FALSE(test::boxes().captions().contains("Prüflings-Doubletten"));
  other.reset();
  EXPECT_EQ(names(), QStringList({"x", "y"}));
  EXPECT_TRUE(shell.reindexCalls.isEmpty());
}

} // namespace
