// Mass changes of the database tools window: group sizes and names, new
// numbers, moves, closing, examiner sets, the regulation switch, the trade
// check, stale selections and records held by another workstation.
#include "platform/desktop/interaction.h"
#include "platform/xbase/table.h"
#include "platform/xbase/xbase_testing.h"
#include "records/such_wnd.h"
#include "settings/globals.h"
#include "shell/shell_testing.h"
#include "tables/opendb.h"
#include "tables/structures.h"
#include "tables/tabledriver.h"
#include "testsupport/testenv.h"
#include "tools/masschange.h"
#include "tables/attempts_testing.h"
#include "tables/standing_testing.h"
#include "tools/tool_wnd.h"

#include <QCheckBox>
#include <QPushButton>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qv;
using xbase::Driver;
using xbase::Table;

TEST(MassGroups, SizesFollowTheCountAndNamesNeverLeaveTheLetters) {
  struct Case {
    int count, groups;
    std::vector<int> sizes;
  } cases[] = {{30, 4, {7, 7, 8, 8}}, {12, 3, {4, 4, 4}}, {3, 5, {3}}, {7, 1, {7}}, {26, 26, std::vector<int>(26, 1)}};
  for (const Case& c : cases) {
    GroupPlan plan(c.count, c.groups);
    std::vector<int> sizes;
    for (int i = 1; i <= c.count; ++i) {
      // A new size slot opens when the plan's group number passes the slots counted so far.
      if (int(sizes.size()) < plan.current()) sizes.push_back(0);
      ++sizes.back();
      plan.advance(i);
    }
    EXPECT_EQ(sizes, c.sizes) << c.count << "/" << c.groups;
  }
  struct Name {
    int g;
    bool letters;
    int width;
    const char* name;
  } names[] = {{1, true, 2, "AB"},  {25, true, 2, "AZ"}, {26, true, 2, "BA"}, {27, true, 2, "BB"},
               {52, true, 2, "CA"}, {99, true, 2, "DV"}, {1, false, 2, "01"}, {12, false, 2, "12"},
               {7, false, 1, "7"}};
  for (const Name& n : names) EXPECT_EQ(massGroupName(n.g, n.letters, n.width), n.name) << n.g;
  // 65 + 26 would be '[': every g the window can produce stays within the letters.
  for (int g = 1; g <= 99; ++g) EXPECT_FALSE(massGroupName(g, true, 2).contains(u'[')) << g;
}

namespace {

// Records each SETUP call as "mode|period|part2", so a test can see the examinee window refreshed
// with the new period.
class ListOwner : public desktop::Window, public ExamineeListOwner {
public:
  QWidget* widget() override { return &w; }
  bool SETUP(std::optional<bool>, std::optional<int> mode, std::optional<QString> period, std::optional<bool> part2,
             std::optional<bool>) override {
    calls << QStringLiteral("%1|%2|%3").arg(mode.value_or(0)).arg(period.value_or("-")).arg(part2.value_or(false) ? "true" : "false");
    return true;
  }
  void FILLLISTVIEW(const ExamineeRows&) override {}
  void ZEIGLENARRAY(std::optional<QString>, qint64) override {}
  bool QVTEIL() const override { return false; }
  QWidget w;
  QStringList calls;
};

class MassChange : public ::testing::Test {
protected:
  QTemporaryDir dir;
  test::RegistrySandbox registry;
  void SetUp() override {
    resetGlobals();
    SETDEFAULTDRIVER(QStringLiteral("DBFCDX"));
    G().GCDATENPFAD = dir.path() + u'/';
    // Trade 2 is a low trade, so the regulation switch may turn VNEU on.
    G().GCBERUF = QStringLiteral("2");
    test::boxes().clear();
    // Lock retries return at once instead of waiting.
    tables::setRetryWait([] {});
    ASSERT_TRUE(Table::create(dir.filePath("DEVUDAZI"), DBSTRUC_DEVUDAZI(), Driver::Cdx));
    ASSERT_TRUE(Table::create(dir.filePath("PRUEFER"), DBSTRUC_PRUEFER(), Driver::Cdx));
  }
  void TearDown() override {
    tables::setRetryWait({});
    resetGlobals();
  }
  // n examinees of part 1 (and part 2) in 2024SO, exam numbers in reverse
  // record order so that the number order differs from the record order.
  void examinees(int n, const char* jahrG = "2024SO") {
    auto t = Table::open(dir.filePath("DEVUDAZI"), {Driver::Cdx, true, false});
    for (int i = 0; i < n; ++i) {
      t->appendBlank();
      t->putString("NAME", QStringLiteral("P%1").arg(i + 1));
      t->putString("JAHR", "2024SO");
      t->putString("JAHR_G", jahrG);
      t->putString("PNR", QString::number(500 - i));
      t->putString("PNR_G", QString::number(500 - i));
      t->putString("BERUF", "2");
      t->putLogical("VNEU", true);
    }
  }
  void put(quint32 recno, const char* field, const QVariant& v) {
    auto t = Table::open(dir.filePath("DEVUDAZI"), {Driver::Cdx, true, false});
    t->goTo(recno);
    t->put(QString::fromLatin1(field), v);
  }
  QString get(quint32 recno, const char* field) {
    auto t = Table::open(dir.filePath("DEVUDAZI"), {Driver::Cdx, true, true});
    t->goTo(recno);
    return t->getString(QString::fromLatin1(field)).trimmed();
  }
  static void choose(TOOL_WND& w, int year, bool winter, bool part2) {
    w.controlAs<QCheckBox>("CHK2")->setChecked(part2);
    w.BUTTONCLICK("CHK2");
    w.controlAs<QCheckBox>("CHK1")->setChecked(winter);
    w.controlAs<QDateEdit>("DTP1")->setDate(QDate(year, 1, 1));
    w.BUTTONCLICK("CHK1");
  }
  // Ticks the box, lets the window react to the click, then fills the named edit fields.
  static void tick(TOOL_WND& w, const char* box, std::initializer_list<std::pair<const char*, const char*>> fields = {}) {
    w.controlAs<QCheckBox>(QLatin1String(box))->setChecked(true);
    w.BUTTONCLICK(QLatin1String(box));
    for (const auto& [f, v] : fields) w.controlAs<QLineEdit>(QLatin1String(f))->setText(QString::fromUtf8(v));
  }
  static bool shownText(const QString& text) {
    for (const auto& b : test::boxes().shown())
      if (b.text == text) return true;
    return false;
  }
  bool flag(quint32 recno, const char* field) {
    auto t = Table::open(dir.filePath("DEVUDAZI"), {Driver::Cdx, true, true});
    t->goTo(recno);
    return t->getLogical(QString::fromLatin1(field));
  }
  // Searched from the newest box, so it returns the last "Fertig" text shown.
  static QString fertig() {
    for (auto it = test::boxes().shown().rbegin(); it != test::boxes().shown().rend(); ++it)
      if (it->caption == "Fertig") return it->text;
    return QString();
  }
};

TEST_F(MassChange, SplitAndRenumberFollowTheExamNumberOrder) {
  examinees(30);
  // Record 30 holds 471, the lowest number, so without this it would come first.
  put(30, "ZU1", true);  // closed: skipped, uses up no number
  test::StandInShell shell;
  TOOL_WND w(&shell);
  ASSERT_TRUE(w.SETUP());
  choose(w, 2024, false, false);
  ASSERT_EQ(w._ALIST.size(), 30u);
  // Four groups from offset 0; then numbers from 1, three digits wide.
  tick(w, "CHK6", {{"SLE3", "4"}, {"SLE8", "0"}});
  tick(w, "CHK5", {{"SLE1", "1"}, {"SLE2", "3"}});
  EXPECT_TRUE(w.control("PSHOK")->isEnabled());
  w.PSHOK();
  EXPECT_EQ(fertig(), QString::fromUtf8("Sätze gesperrt !\r\nes wurden 29 Datensätze bearbeitet."));
  // Record 29 has the lowest open number: it comes first.
  EXPECT_EQ(get(29, "PNR"), "001");
  // Record 1 held 500, the highest, so it is the 29th processed and becomes 029.
  EXPECT_EQ(get(1, "PNR"), "029");
  EXPECT_EQ(get(30, "PNR"), "471");
  std::map<QString, int> sizes;
  for (quint32 r = 1; r <= 29; ++r) ++sizes[get(r, "PGRP")];
  // 29 processed of the 30 counted: the sizes come from the count (7, 7, 8, 8);
  // four groups need one digit.
  EXPECT_EQ(sizes, (std::map<QString, int>{{"1", 7}, {"2", 7}, {"3", 8}, {"4", 7}}));
  EXPECT_EQ(get(29, "PGRP"), "1");
  EXPECT_EQ(get(30, "PGRP"), "");
  EXPECT_EQ(get(1, "PNR_G"), "500") << "part 2 untouched";
  // After the run the tick is cleared and OK is disabled again.
  EXPECT_FALSE(w.controlAs<QCheckBox>("CHK6")->isChecked());
  EXPECT_FALSE(w.control("PSHOK")->isEnabled());
}

TEST_F(MassChange, RenumberingStoppedAfterAnyWriteIsWholeAfterTheNextStart) {
  // Six examinees renumbered from 1: stopped after any write, the next start
  // finds all six with their old numbers (a second run numbers them 001 to
  // 006 once) or all six renumbered, never three pairs sharing a number.
  examinees(6);
  const QString folder = dir.path() + u'/';
  // The folder as it stood, restored before each stopped run.
  const auto start = test::snapshotTree(folder);
  const auto run = [&] {
    test::StandInShell shell;
    TOOL_WND w(&shell);
    ASSERT_TRUE(w.SETUP());
    choose(w, 2024, false, false);
    tick(w, "CHK5", {{"SLE1", "1"}, {"SLE2", "3"}});
    w.PSHOK();
    DATABASECLOSE();
  };
  const auto numbers = [&] {
    QStringList out;
    for (quint32 r = 1; r <= 6; ++r) out << get(r, "PNR");
    return out;
  };
  const QStringList before{"500", "499", "498", "497", "496", "495"};
  // Worked out by hand: record 6 holds the lowest number, so it is 001.
  const QStringList after{"006", "005", "004", "003", "002", "001"};
  ASSERT_EQ(numbers(), before);
  // A limit that is never reached, to count every write of a full run.
  xbase::detail::setWriteLimitForTests(1 << 30);
  run();
  const qint64 total = xbase::detail::writesForTests();
  xbase::detail::setWriteLimitForTests(-1);
  ASSERT_EQ(numbers(), after);
  int olds = 0, news = 0;
  // Each n stops the run after n writes; startUp then plays the next start, which finishes or
  // drops any note left behind.
  for (qint64 n = 0; n < total; ++n) {
    SCOPED_TRACE("stopped after write " + std::to_string(n));
    tables::testkit::restoreTree(folder, start);
    xbase::detail::setWriteLimitForTests(n);
    run();
    xbase::detail::setWriteLimitForTests(-1);
    tables::testkit::startUp(folder);
    const QStringList now = numbers();
    if (now == before) {
      ++olds;
      // The run again over what is left numbers every examinee once.
      test::boxes().clear();
      run();
      EXPECT_EQ(numbers(), after);
    } else if (now == after) {
      ++news;
    } else {
      ADD_FAILURE() << now.join(' ').toStdString();
    }
  }
  // Both outcomes must occur, so the stops fall both before and after the note takes effect.
  EXPECT_GT(olds, 0);
  EXPECT_GT(news, 0);
}

TEST_F(MassChange, LettersOverwriteAndKeepExistingGroups) {
  examinees(26);
  // Record 26 is first in number order, so group AB is used up for it without being written.
  put(26, "PGRP", "77");  // lowest number; kept without overwrite
  test::StandInShell shell;
  TOOL_WND w(&shell);
  ASSERT_TRUE(w.SETUP());
  choose(w, 2024, false, false);
  tick(w, "CHK6", {{"SLE3", "26"}, {"SLE8", "0"}});
  tick(w, "CHK14");
  w.PSHOK();
  EXPECT_EQ(get(26, "PGRP"), "77");
  // Second place, group 2: 'A' + 'C'.
  EXPECT_EQ(get(25, "PGRP"), "AC");
  EXPECT_EQ(get(2, "PGRP"), "AZ");
  // 26th place, g = 26: 26 / 26 = 1 gives 'B', 26 % 26 = 0 gives 'A'.
  EXPECT_EQ(get(1, "PGRP"), "BA");
}

TEST_F(MassChange, MovingPartTwoRefreshesTheExamineeWindowAndStalesTheSelection) {
  examinees(3);
  ListOwner owner;
  TOOL_WND w(&owner);
  ASSERT_TRUE(w.SETUP());
  choose(w, 2024, false, true);
  ASSERT_EQ(w._ALIST.size(), 3u);
  tick(w, "CHK4");
  w.controlAs<QDateEdit>("DTP2")->setDate(QDate(2025, 1, 1));
  tick(w, "CHK3");
  w.PSHOK();
  // Only the part-2 period moves; part 1 and the numbers stay.
  EXPECT_EQ(get(1, "JAHR_G"), "2025WI");
  EXPECT_EQ(get(1, "JAHR"), "2024SO");
  EXPECT_EQ(get(1, "PNR"), "500");
  // Mode 1 with the new period and part 2 set.
  EXPECT_EQ(owner.calls.last(), "1|2025WI|true");
  // The window keeps its old selection: a second change finds nothing of it.
  tick(w, "CHK7", {{"SLE4", "  Innung Nord  "}});
  w.PSHOK();
  // The moved records now hold 2025WI, which no longer matches the chosen 2024SO, so each is
  // skipped.
  EXPECT_EQ(fertig(), QString::fromUtf8("es wurden 0 Datensätze bearbeitet."));
  EXPECT_EQ(get(1, "INNUNG"), "");
}

// After a mass change the window closes with its "Abbrechen" button, as with Esc.
TEST_F(MassChange, TheCancelButtonClosesTheWindowAfterAMassChange) {
  examinees(3);
  ListOwner owner;
  TOOL_WND w(&owner);
  ASSERT_TRUE(w.SETUP());
  choose(w, 2024, false, true);
  tick(w, "CHK7", {{"SLE4", "Innung Nord"}});
  w.PSHOK();
  ASSERT_EQ(get(1, "INNUNG"), "Innung Nord");
  auto* cancel = w.controlAs<QPushButton>("PSHCANCEL");
  ASSERT_TRUE(cancel->isEnabled());
  cancel->click();
  // The window ends as a close, not as a cancel: GLABBRUCH stays false.
  EXPECT_TRUE(w.isEnded());
  EXPECT_FALSE(G().GLABBRUCH);
}

TEST_F(MassChange, ClosingTextAndTradeWriteWholeRecords) {
  examinees(3);
  put(2, "ZU1", true);
  test::StandInShell shell;
  TOOL_WND w(&shell);
  ASSERT_TRUE(w.SETUP());
  choose(w, 2024, false, true);
  tick(w, "CHK10");
  tick(w, "CHK7", {{"SLE4", "  Innung Nord  "}});
  tick(w, "CHK8", {{"SLE5", "8"}});
  w.PSHOK();
  // A trade outside 1 to 7 is refused and nothing is written; the ticks stay.
  EXPECT_EQ(test::boxes().shown().last().caption, "Eingabe");
  EXPECT_EQ(get(1, "INNUNG"), "");
  EXPECT_TRUE(w.controlAs<QCheckBox>("CHK8")->isChecked());
  EXPECT_TRUE(w.control("PSHOK")->isEnabled());
  w.controlAs<QLineEdit>("SLE5")->setText("3");
  w.PSHOK();
  EXPECT_EQ(fertig(), QString::fromUtf8("es wurden 3 Datensätze bearbeitet."));
  for (quint32 r = 1; r <= 3; ++r) {
    // Record 2 is the only one with ZU1 set; because part 2 reads ZU2 as its closed flag, all
    // three records are still processed.
    EXPECT_EQ(flag(r, "ZU2"), r == 2) << "part 2 closes only where part 1 is closed";
    // The text is written trimmed.
    EXPECT_EQ(get(r, "INNUNG"), "Innung Nord");
    EXPECT_EQ(get(r, "BERUF"), "3");
  }
}

TEST_F(MassChange, ExaminerSetGoesToItsGroupOnly) {
  {
    auto p = Table::open(dir.filePath("PRUEFER"), {Driver::Cdx, true, false});
    // The three columns are name, side and set.
    const char* rows[][3] = {{"Anna", "1", "X|S1"}, {"Bert", "2", "S2"}, {"Cora", "3", "S1"}};
    for (auto& r : rows) {
      p->appendBlank();
      p->putString("PRNAME", r[0]);
      p->putString("GRUPPE", r[1]);
      p->putString("SET", r[2]);
    }
  }
  examinees(3);
  for (quint32 r = 1; r <= 3; ++r) {
    // Record 3 alone holds "2"; the others hold "02", which does not match.
    put(r, "PGRP_G", r == 3 ? "2" : "02");
    put(r, "P2_G", "Alt");
  }
  test::StandInShell shell;
  TOOL_WND w(&shell);
  ASSERT_TRUE(w.SETUP());
  choose(w, 2024, false, true);
  tick(w, "CHK11", {{"SLE7", "2"}, {"SLE6", "S9"}});
  w.PSHOK();
  // An unknown set is refused, and its tick is cleared.
  EXPECT_EQ(test::boxes().shown().last().text, "Der Prüfer-Set konnte nicht gefunden werden !");
  EXPECT_FALSE(w.controlAs<QCheckBox>("CHK11")->isChecked());
  // The leading space is trimmed away before the group is compared.
  tick(w, "CHK11", {{"SLE7", " 2"}, {"SLE6", "S1"}});
  w.PSHOK();
  EXPECT_TRUE(shownText(
      QString::fromUtf8("Alle Prüfer der Gruppe  2 werden wie folgt überschrieben:\r\nPrüfer1: Anna\r\nPrüfer3: Cora\r\nPrüfer: ")));
  // Exact comparison after trimming: "02" is not group "2".
  EXPECT_EQ(get(3, "P1_G"), "Anna");
  EXPECT_EQ(get(3, "P3_G"), "Cora");
  // Bert, side 2, is not among the set's examiners, so P2_G keeps its old value.
  EXPECT_EQ(get(3, "P2_G"), "Alt");
  EXPECT_EQ(get(1, "P1_G"), "");
  EXPECT_EQ(get(3, "P1"), "") << "part 1 untouched";
}

TEST_F(MassChange, RegulationSwitchKeepsCalculatedRecordsAndItTrades) {
  // Trade 6 is not a low trade, so VNEU can only be switched off.
  G().GCBERUF = QStringLiteral("6");
  examinees(3);
  for (quint32 r = 1; r <= 3; ++r) put(r, "BERUF", "6");
  put(2, "VNEU", false);
  // Record 3's part-2 points make it count as calculated, so its regulation stays.
  put(3, "PP_G", "55,00");
  test::StandInShell shell;
  TOOL_WND w(&shell);
  ASSERT_TRUE(w.SETUP());
  choose(w, 2024, false, true);
  EXPECT_TRUE(w.control("CHK13")->isEnabled());
  tick(w, "CHK13");
  w.PSHOK();
  EXPECT_EQ(fertig(), QString::fromUtf8("\r\n1 Sätze wurden nicht auf eine andere Verordnung gesetzt, da bereits "
                                        "berechnet.\r\nes wurden 3 Datensätze bearbeitet."));
  EXPECT_FALSE(flag(1, "VNEU"));
  // Record 2 was off and stays off.
  EXPECT_FALSE(flag(2, "VNEU")) << "trade 6 never switches to the 2008 regulation";
  EXPECT_TRUE(flag(3, "VNEU"));
}

TEST_F(MassChange, NoPeriodModeAndHeldRecords) {
  // Part 2 without a period, which the no-period mode looks for.
  examinees(3, "");
  test::StandInShell shell;
  TOOL_WND w(&shell);
  ASSERT_TRUE(w.SETUP());
  choose(w, 2024, false, true);
  tick(w, "CHK9");
  ASSERT_EQ(w._ALIST.size(), 3u);
  // Entering the mode ticks the move on its own; unticked, the run below has nothing to do.
  EXPECT_TRUE(w.controlAs<QCheckBox>("CHK4")->isChecked());
  w.controlAs<QCheckBox>("CHK4")->setChecked(false);
  w.BUTTONCLICK("CHK4");
  w.PSHOK();
  EXPECT_EQ(fertig(), QString::fromUtf8("es wurden 0 Datensätze bearbeitet."));
  EXPECT_EQ(get(1, "JAHR_G"), "");

  // Another workstation holds record 2: it is skipped and counted.
  xbase::testkit::HelperProcess holder({"hold-record", dir.filePath("DEVUDAZI.DBF"), "CDX", "2"});
  ASSERT_EQ(holder.firstLine(), "ready");
  tick(w, "CHK4");
  w.controlAs<QDateEdit>("DTP2")->setDate(QDate(2025, 1, 1));
  // The No answer stops the retry, so the record is counted as held by another workstation.
  test::boxes().answer(desktop::No);  // do not try the lock again
  w.PSHOK();
  holder.finish();
  EXPECT_EQ(fertig(), QString::fromUtf8("1 Sätze waren an einem anderen Arbeitsplatz in Bearbeitung und wurden nicht "
                                        "geändert.\r\nes wurden 2 Datensätze bearbeitet."));
  EXPECT_EQ(get(1, "JAHR_G"), "2025SO");
  EXPECT_EQ(get(2, "JAHR_G"), "");
  EXPECT_EQ(get(3, "JAHR_G"), "2025SO");
}

} // namespace

// Examinees a change left standing holds are left by the mass change and
// counted under that change's name (not as another workstation's); the run
// names them, each with his name, in one box when it closes the table,
// however many it left.
TEST_F(MassChange, HeldExamineesAreLeftAndNamedInOneBoxWithTheirChange) {
  examinees(4);
  const auto period = [](quint32 recno) {
    return tables::testing::RecordChange{recno, [](Table& r) { return r.putString("JAHR", "2025WI"); }};
  };
  // Records 2 and 3 are left held by a note that another save did not finish.
  ASSERT_FALSE(tables::testing::leaveChangeStanding(G().GCDATENPFAD, "Speichern eines Prüflings", {period(2), period(3)}).records.empty());
  test::StandInShell shell;
  TOOL_WND w(&shell);
  ASSERT_TRUE(w.SETUP());
  choose(w, 2024, false, true);
  tick(w, "CHK7", {{"SLE4", "Innung Nord"}});
  // Cleared so that only the boxes of this run are counted.
  test::boxes().clear();
  w.PSHOK();
  const QString fertigText = fertig();
  EXPECT_TRUE(fertigText.startsWith("2 Sätze gehören zur unterbrochenen Änderung »Speichern eines Prüflings« (Datei ") &&
              fertigText.endsWith(", die noch nicht abgeschlossen ist, und wurden nicht geändert.\r\nes wurden 2 Datensätze bearbeitet."))
      << fertigText.toStdString();
  QStringList held;
  for (const auto& box : test::boxes().shown())
    if (box.text.contains("zur unterbrochenen Änderung") && box.caption != "Fertig") held << box.text;
  // One box names both held records, however many there are.
  ASSERT_EQ(held.size(), 1) << held.join("\n---\n").toStdString();
  EXPECT_TRUE(held[0].startsWith("Diese 2 Sätze der Tabelle DEVUDAZI.DBF gehören zur unterbrochenen Änderung »Speichern eines Prüflings«") &&
              held[0].contains("\r\nSatz 2: P2\r\nSatz 3: P3\r\n"))
      << held[0].toStdString();
  // Only the records the note does not hold receive the text.
  for (quint32 r = 1; r <= 4; ++r) EXPECT_EQ(get(r, "INNUNG"), r == 1 || r == 4 ? "Innung Nord" : "") << r;
}
