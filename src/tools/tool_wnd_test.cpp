// The database tools window: which examinees an exam selects (trade, part,
// group filter by numeric value, exam-number order), the buttons offered by
// the main-window owner, the rule of seven for the group split, and cancel.
#include "platform/desktop/interaction.h"
#include "platform/xbase/table.h"
#include "settings/globals.h"
#include "shell/shell_testing.h"
#include "tables/structures.h"
#include "tables/tabledriver.h"
#include "testsupport/screenshot.h"
#include "testsupport/testenv.h"
#include "records/such_wnd.h"
#include "tools/tool_wnd.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qv;
using xbase::Driver;
using xbase::Table;

namespace {

// One DEVUDAZI row written by make: part-1 period (JAHR), exam number, group, trade and part-2
// period (JAHR_G). An empty string leaves that field blank.
struct Rec {
  const char* jahr;
  const char* pnr;
  const char* grp;
  const char* beruf;
  const char* jahrG;
};

// Each test gets its own temporary data folder, with trade "2" as the current trade. SetUp resets
// the globals so settings from an earlier test never carry over. It also clears the boxes so
// shown() holds only this test's messages.
class ToolWnd : public ::testing::Test {
protected:
  QTemporaryDir dir;
  test::RegistrySandbox registry;
  void SetUp() override {
    resetGlobals();
    SETDEFAULTDRIVER(QStringLiteral("DBFCDX"));
    // The data path ends in a slash because folder and table names are appended to it directly.
    G().GCDATENPFAD = dir.path() + u'/';
    G().GCBERUF = QStringLiteral("2");
    test::boxes().clear();
  }
  void TearDown() override { resetGlobals(); }
  // Both tables are created empty, then the rows are appended in the given order. So rows[i]
  // becomes record number i+1, and the record numbers expected in _ALIST rely on this.
  void make(const std::vector<Rec>& rows) {
    ASSERT_TRUE(Table::create(dir.filePath("DEVUDAZI"), DBSTRUC_DEVUDAZI(), Driver::Cdx));
    ASSERT_TRUE(Table::create(dir.filePath("PRUEFER"), DBSTRUC_PRUEFER(), Driver::Cdx));
    auto t = Table::open(dir.filePath("DEVUDAZI"), {Driver::Cdx, true, false});
    for (const Rec& r : rows) {
      t->appendBlank();
      t->putString("JAHR", r.jahr);
      t->putString("PNR", r.pnr);
      t->putString("PGRP", r.grp);
      t->putString("BERUF", r.beruf);
      t->putString("JAHR_G", r.jahrG);
    }
  }
  // Ticked season box means "WI", unticked means "SO". Only the year of the picker counts. The
  // CHK1 click makes the window re-read the exam, so choose(w, 2025, true) selects "2025WI".
  static void choose(TOOL_WND& w, int year, bool winter) {
    auto* c = w.controlAs<QCheckBox>("CHK1");
    c->setChecked(winter);
    w.controlAs<QDateEdit>("DTP1")->setDate(QDate(year, 1, 1));
    w.BUTTONCLICK("CHK1");
  }
};

// Records 1 to 3 are trade 2 in 2025WI. Sorted by exam number (00010, 00020, 00030) they give
// records 2, 3, 1. Record 4 is another trade, record 5 another period, and record 6 has only a
// part-2 period.
TEST_F(ToolWnd, SelectsTheExamOfTheCurrentTradeInNumberOrder) {
  make({{"2025WI", "00030", "3", "2", ""},
        {"2025WI", "00010", "03", "2", ""},
        {"2025WI", "00020", "1", "2", ""},
        {"2025WI", "00005", "3", "1", ""},   // other trade
        {"2025SO", "00001", "3", "2", ""},   // other period
        {"", "00002", "", "2", "2025WI"}});  // part 2 only
  test::StandInShell shell;
  TOOL_WND w(&shell);
  ASSERT_TRUE(w.SETUP());
  choose(w, 2025, true);
  EXPECT_EQ(w.periodKey(), "2025WI");
  EXPECT_EQ(w._ALIST, (std::vector<quint32>{2, 3, 1}));
  EXPECT_EQ(w.controlAs<QLabel>("TXT1")->text(), "3");

  struct Case { const char* filter; std::vector<quint32> list; };
  // The group filter compares numbers, not text. So "3" picks both "3" (record 1) and "03" (record
  // 2), still in exam-number order 2, 1. An empty filter restores all three.
  for (const Case& c : {Case{"3", {2, 1}}, Case{"1", {3}}, Case{"", {2, 3, 1}}}) {
    w.controlAs<QLineEdit>("SLE9")->setText(c.filter);
    w.EDITCHANGE("SLE9");
    EXPECT_EQ(w._ALIST, c.list) << c.filter;
  }
  // The boxes are cleared so the message checked below can only come from the unknown group 7.
  // With the list empty, CHK4 is disabled and CHK9 stays enabled.
  test::boxes().clear();
  w.controlAs<QLineEdit>("SLE9")->setText("7");
  w.EDITCHANGE("SLE9");
  EXPECT_TRUE(w._ALIST.empty());
  ASSERT_FALSE(test::boxes().shown().empty());
  EXPECT_EQ(test::boxes().shown().back().text, "Die Gruppe 7 gibt es nicht in diesem Prüfzeitraum !");
  EXPECT_FALSE(w.control("CHK4")->isEnabled());
  EXPECT_TRUE(w.control("CHK9")->isEnabled());

  // SLE9 is cleared without EDITCHANGE, so only the CHK2 click re-reads the exam. In part 2, the
  // JAHR_G period selects record 6 alone, and the box caption ends in the count in brackets.
  w.controlAs<QLineEdit>("SLE9")->clear();
  w.controlAs<QCheckBox>("CHK2")->setChecked(true);
  w.BUTTONCLICK("CHK2");
  EXPECT_EQ(w.controlAs<QCheckBox>("CHK2")->text(), "Davuzodizavirur Teil 2  [1]");
  EXPECT_EQ(w._ALIST, (std::vector<quint32>{6}));
  EXPECT_TRUE(w.control("CHK13")->isEnabled());
}

// Seven trade-2 records in 2024SO, all with the same exam number. SETUP already shows the
// "Wichtiger Hinweis" box before any exam is chosen. A plain shell owner gets duplicate and period
// deletion but not the contract-number list.
TEST_F(ToolWnd, MainWindowOwnerGetsDuplicateCleanupAndGroupSplitFromSeven) {
  std::vector<Rec> rows;
  for (int i = 0; i < 7; ++i) rows.push_back({"2024SO", "0000", "", "2", ""});
  make(rows);
  test::StandInShell shell;
  TOOL_WND w(&shell);
  ASSERT_TRUE(w.SETUP());
  ASSERT_FALSE(test::boxes().shown().empty());
  EXPECT_EQ(test::boxes().shown().back().caption, "Wichtiger Hinweis");
  choose(w, 2024, false);
  EXPECT_TRUE(w.control("PSHDOPPELT")->isEnabled());
  EXPECT_TRUE(w.control("PSHDELZEITRAUM")->isEnabled());
  EXPECT_FALSE(w.control("PSHAVNR")->isEnabled());
  EXPECT_TRUE(w.control("CHK6")->isEnabled());
  EXPECT_TRUE(w.control("PSHERGEBNISSE")->isEnabled());
  test::screenshot(&w, "TOOL_WND");

  // A ticked box opens its fields; a new choice of the exam clears them.
  w.controlAs<QCheckBox>("CHK7")->setChecked(true);
  w.BUTTONCLICK("CHK7");
  EXPECT_TRUE(w.control("SLE4")->isEnabled());
  w.controlAs<QLineEdit>("SLE4")->setText("Zusatz");
  // Re-clicking CHK1, even for the same exam, unticks CHK7 and clears the text typed into SLE4.
  w.BUTTONCLICK("CHK1");
  EXPECT_FALSE(w.controlAs<QCheckBox>("CHK7")->isChecked());
  EXPECT_TRUE(w.controlAs<QLineEdit>("SLE4")->text().isEmpty());

  // Six examinees leave the group split disabled.
  {
    auto t = Table::open(dir.filePath("DEVUDAZI"), {Driver::Cdx, true, false});
    // Record 7 is the last one appended. Its table handle ends with the block, before choose
    // re-reads the exam.
    t->goTo(7);
    t->putString("JAHR", "2023SO");
  }
  choose(w, 2024, false);
  EXPECT_EQ(w._ALIST.size(), 6u);
  EXPECT_FALSE(w.control("CHK6")->isEnabled());

  // While a tool runs, cancel first only raises the flag; then it closes.
  w._LTURN = true;
  w.PSHCANCEL();
  // _LTURN stays true for both calls. The second call differs from the first only in that
  // GLABBRUCH is already up, and it clears the flag as it ends the window.
  EXPECT_TRUE(G().GLABBRUCH);
  EXPECT_FALSE(w.isEnded());
  w.PSHCANCEL();
  EXPECT_FALSE(G().GLABBRUCH);
  EXPECT_TRUE(w.isEnded());
}

} // namespace

namespace {

// A window that is also an ExamineeListOwner, so TOOL_WND treats it as the examinee-window owner.
// The shownCount and total start at "x" and -1, so the asserts can tell that ZEIGLENARRAY was
// called with no shown count and the record total.
class ListOwnerStandIn : public desktop::Window, public ExamineeListOwner {
public:
  QWidget* widget() override { return &w; }
  bool SETUP(std::optional<bool>, std::optional<int>, std::optional<QString>, std::optional<bool>,
             std::optional<bool>) override { return true; }
  void FILLLISTVIEW(const ExamineeRows& r) override { rows = r; }
  void ZEIGLENARRAY(std::optional<QString> shown, qint64 count) override {
    shownCount = shown;
    total = count;
  }
  bool QVTEIL() const override { return false; }
  QWidget w;
  ExamineeRows rows;
  std::optional<QString> shownCount = QString("x");
  qint64 total = -1;
};

// AVNR "" and " " both count as missing, so records 1 and 2 are listed and "4711" is left out.
// Record 1 shows its JAHR_G period 2026SO and part "2", and the first three letters of its name.
// Record 2 has trade 9, which appears as "unbekannt".
TEST_F(ToolWnd, ExamineeWindowOwnerListsTheRecordsWithoutContractNumber) {
  make({{"2025WI", "00001", "1", "2", "2026SO"}, {"2025WI", "00002", "1", "9", ""}, {"2025WI", "00003", "1", "2", ""}});
  {
    auto t = Table::open(dir.filePath("DEVUDAZI"), {Driver::Cdx, true, false});
    const char* names[] = {"Anders", "Berger", "Conrad"};
    const char* avnr[] = {"", " ", "4711"};
    const char* wh[] = {"21", "", ""};
    for (quint32 i = 1; i <= 3; ++i) {
      t->goTo(i);
      t->putString("NAME", names[i - 1]);
      t->putString("AVNR", avnr[i - 1]);
      t->putString("WH", wh[i - 1]);
    }
  }
  ListOwnerStandIn owner;
  TOOL_WND w(&owner);
  ASSERT_TRUE(w.SETUP());
  EXPECT_TRUE(w.control("PSHAVNR")->isEnabled());
  EXPECT_FALSE(w.control("PSHDOPPELT")->isEnabled());
  EXPECT_FALSE(w.control("PSHDELZEITRAUM")->isEnabled());
  w.PSHAVNR();
  EXPECT_TRUE(w.isEnded());
  ASSERT_EQ(owner.rows.size(), 2);
  EXPECT_EQ(owner.rows[0].recno, 1u);
  EXPECT_EQ(owner.rows[0][ExamineeRow::ALPHA], "And");
  EXPECT_EQ(owner.rows[0][ExamineeRow::JAHR], "2026SO");
  EXPECT_EQ(owner.rows[0][ExamineeRow::WH], "1");
  EXPECT_EQ(owner.rows[0][ExamineeRow::TEIL], "2");
  EXPECT_EQ(owner.rows[1][ExamineeRow::BERUF], "unbekannt");
  EXPECT_FALSE(owner.shownCount.has_value());
  EXPECT_EQ(owner.total, 3);

  // Nothing without a number: the placeholder row.
  {
    // With AVNR set on records 1 and 2, no record lacks a number. The single placeholder row
    // carries record number 0, which matches no record.
    auto t = Table::open(dir.filePath("DEVUDAZI"), {Driver::Cdx, true, false});
    for (quint32 i = 1; i <= 2; ++i) {
      t->goTo(i);
      t->putString("AVNR", "1");
    }
  }
  const ExamineeRows none = examineesWithoutNumber();
  ASSERT_EQ(none.size(), 1);
  EXPECT_EQ(none[0][ExamineeRow::NAME], "kein Eintrag");
  EXPECT_EQ(none[0].recno, 0u);
}

} // namespace

namespace {

// 120 examinees. Start number 1 needs 3 digits (1 to 120), and 9990 needs 5 (up to 10109). 99950
// is pulled down to 99879, so the 120 numbers end at 99998, still five digits.
TEST_F(ToolWnd, NumberAndGroupFieldsAreCorrectedInPlace) {
  std::vector<Rec> rows(120, Rec{"2024SO", "0000", "", "2", ""});
  make(rows);
  test::StandInShell shell;
  TOOL_WND w(&shell);
  ASSERT_TRUE(w.SETUP());
  choose(w, 2024, false);
  ASSERT_EQ(w._ALIST.size(), 120u);
  auto* sle1 = w.controlAs<QLineEdit>("SLE1");
  auto* sle2 = w.controlAs<QLineEdit>("SLE2");
  struct StartCase { const char* start; const char* expStart; const char* digits; };
  for (const StartCase& c : {StartCase{"1", "1", "3"}, StartCase{"9990", "9990", "5"}, StartCase{"99950", "99879", "5"}}) {
    sle1->setText(c.start);
    w.EDITCHANGE("SLE1");
    EXPECT_EQ(sle1->text(), c.expStart) << c.start;
    EXPECT_EQ(sle2->text(), c.digits) << c.start;
  }
  auto* sle3 = w.controlAs<QLineEdit>("SLE3");
  auto* sle8 = w.controlAs<QLineEdit>("SLE8");
  struct GroupCase { const char* field; const char* groups; const char* offset; const char* expGroups; const char* expOffset; };
  // The field being left decides which value gives way. Leaving SLE3 with 90 groups and offset 20
  // raises the groups to 99 and drops the offset to 0. Leaving SLE8 keeps 90 groups and cuts the
  // offset to 9 (90 + 9 = 99). 10 and 5 already fit and stay unchanged.
  for (const GroupCase& c : {GroupCase{"SLE3", "10", "5", "10", "5"}, GroupCase{"SLE3", "90", "20", "99", "0"},
                             GroupCase{"SLE8", "90", "20", "90", "9"}}) {
    sle3->setText(c.groups);
    sle8->setText(c.offset);
    w.EDITFOCUSCHANGE(c.field);
    EXPECT_EQ(sle3->text(), c.expGroups) << c.field << c.groups;
    EXPECT_EQ(sle8->text(), c.expOffset) << c.field << c.groups;
  }
}

} // namespace
