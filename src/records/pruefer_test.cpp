// Examiner window and examiner sets: list, new/edit/delete with their checks,
// the set separators, the set window in both modes and its removals.
#include "platform/xbase/table.h"
#include "records/pruefer_wnd.h"
#include "records/set_wnd.h"
#include "records/such_wnd.h"
#include "settings/globals.h"
#include "tables/opendb.h"
#include "tables/shellservices.h"
#include "tables/structures.h"
#include "tables/tabledriver.h"
#include "testsupport/screenshot.h"
#include "testsupport/testenv.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace qv;
using xbase::Table;

namespace {

// One PRUEFER row as add writes it and all reads it back; sets is the raw SET text with "|"
// between entries.
struct Examiner {
  QString name, group, sets;
};

// The main window as far as these windows use it: the child list and the index rebuild.
struct Shell : QWidget, desktop::Window, ChildWindowHost, ShellServices {
  QWidget* widget() override { return this; }
  void REGISTERCHILD(Window* w) override { children.push_back(w); }
  void UNREGISTERCHILD(Window* w) override { children.removeAll(w); }
  desktop::Window* shellWindow() override { return this; }
  void HAUPTMENUE(bool) override {}
  void SETSTATUSTEXT(const QString&) override {}
  void SETBUSYPOINTER(bool) override {}
  // Each call is recorded as "ask table opened". opened is 1 only when the exclusive open
  // succeeds, which shows that the window had closed PRUEFER before asking for the rebuild.
  bool REINDEX(bool ask, const QString& table, const QString&, bool) override {
    // The rebuild opens the table exclusively: it must be closed by then.
    auto t = Table::open(G().GCDATENPFAD + "PRUEFER", {xbase::Driver::Cdx, true, false});
    reindexed << QString("%1 %2 %3").arg(ask).arg(table).arg(t != nullptr);
    return true;
  }
  void TABELLENLOESCH() override {}
  QVector<Window*> children;
  QStringList reindexed;
};

// Stands in for an entry window that opens the set window to pick a set, and collects every set
// sent to it through UPDATESET.
struct Picker : QWidget, desktop::Window, UpdateSetOwner {
  explicit Picker(Window* owner) : Window(owner) {}
  QWidget* widget() override { return this; }
  void UPDATESET(const QVector<QStringList>& set) override { sets.push_back(set); }
  QVector<QVector<QStringList>> sets;
};

class Examiners : public ::testing::Test {
protected:
  QTemporaryDir dir;
  Shell shell;

  // Each test starts from an empty PRUEFER with all its tags in the temporary directory. The wait
  // between lock retries is replaced by a no-op, and the recorded boxes are cleared.
  void SetUp() override {
    resetGlobals();
    SETDEFAULTDRIVER(QStringLiteral("DBFCDX"));
    G().GCDATENPFAD = dir.path() + u'/';
    ASSERT_TRUE(Table::create(dir.filePath("PRUEFER"), DBSTRUC_PRUEFER(), xbase::Driver::Cdx));
    auto t = Table::open(dir.filePath("PRUEFER"), {xbase::Driver::Cdx, true, false});
    for (const TagSpec& tag : INDEXTAGS("PRUEFER")) ASSERT_TRUE(t->createTag(dir.filePath(tag.name), tag.expression));
    tables::setRetryWait([] {});
    test::boxes().clear();
  }
  void TearDown() override {
    tables::setRetryWait({});
    DATABASECLOSE();
    resetGlobals();
  }
  // Records go in through OPENDB and ADD_REC so the tags stay current, and all tables are closed
  // afterwards. In these tests all()[i] is the i-th record added.
  void add(const QVector<Examiner>& list) {
    ASSERT_TRUE(OPENDB("PRUEFER"));
    for (const Examiner& e : list) {
      ASSERT_TRUE(ADD_REC(nullptr, G().GOPRUEFER));
      ASSERT_TRUE(G().GOPRUEFER->lockRecord());
      G().GOPRUEFER->putString("PRNAME", e.name);
      G().GOPRUEFER->putString("GRUPPE", e.group);
      G().GOPRUEFER->putString("SET", e.sets);
      G().GOPRUEFER->unlock();
    }
    DATABASECLOSE();
  }
  QVector<Examiner> all() {
    QVector<Examiner> out;
    // A table of its own, opened shared, sees what the window wrote without touching the window's
    // own table.
    auto t = Table::open(dir.filePath("PRUEFER"), {xbase::Driver::Cdx, false, false});
    for (t->goTop(); !t->eof(); t->skip())
      out.push_back({t->getString("PRNAME").trimmed(), t->getString("GRUPPE").trimmed(), t->getString("SET").trimmed()});
    return out;
  }
  QStringList setsOf() {
    QStringList s;
    for (const Examiner& e : all()) s << e.sets;
    return s;
  }
  // The texts of every box shown since the last clear, in the order they were shown.
  QStringList boxTexts() const {
    QStringList out;
    for (const auto& s : test::boxes().shown()) out << s.text;
    return out;
  }
  static QLineEdit* sle(desktop::Dialog& w, const char* n) { return w.controlAs<QLineEdit>(QLatin1String(n)); }
  static QString txt(desktop::Dialog& w, const char* n) { return w.controlAs<QLabel>(QLatin1String(n))->text(); }
  static bool on(desktop::Dialog& w, const char* n) { return w.control(QLatin1String(n))->isEnabled(); }
  // Returns -1 when the name is not listed; that index is then passed on to
  // LISTVIEWMOUSEBUTTONDOWN as it is.
  static int rowOf(PRUEFER_WND& w, const QString& name) {
    for (int i = 0; i < w.rows().size(); ++i)
      if (w.rows()[i].name == name) return i;
    return -1;
  }
  // Clicks the examiner's row, types the fields and saves.
  void save(PRUEFER_WND& w, const QString& who, const QString& name, const QString& group, const QString& set) {
    w.LISTVIEWMOUSEBUTTONDOWN(rowOf(w, who));
    sle(w, "SLE1")->setText(name);
    sle(w, "SLE2")->setText(group);
    sle(w, "SLE3")->setText(set);
    w.PSHSAVE();
  }
};

TEST_F(Examiners, EmptyTableShowsThePlaceholderAfterARebuildWithTheTableClosed) {
  PRUEFER_WND w(&shell);
  EXPECT_TRUE(w.SETUP());
  ASSERT_EQ(w.rows().size(), 1);
  EXPECT_EQ(w.rows()[0].name, "kein Eintrag");
  EXPECT_EQ(txt(w, "TXT101"), "1");
  EXPECT_TRUE(on(w, "PSHSET"));
  // "0 PRUEFER 1": the rebuild ran without asking, on PRUEFER, with the table already closed.
  EXPECT_EQ(shell.reindexed, QStringList{"0 PRUEFER 1"});
  // The window registers itself with the shell and unregisters on PSHCANCEL, as the last check
  // shows.
  EXPECT_EQ(shell.children.size(), 1);
  // The placeholder row neither saves nor deletes.
  w.LISTVIEWMOUSEBUTTONDOWN(0);
  sle(w, "SLE1")->setText("Geist");
  sle(w, "SLE2")->setText("1");
  w.PSHSAVE();
  w.PSHDEL();
  EXPECT_TRUE(all().isEmpty());
  EXPECT_FALSE(G().GLDATENGEAENDERT);
  w.PSHCANCEL();
  EXPECT_TRUE(shell.children.isEmpty());
}

TEST_F(Examiners, CreateEditDeleteAndTheChangedFlag) {
  add({{"Zander", "2", ""}});
  PRUEFER_WND w(&shell);
  w.SETUP();
  w.PSHNEU();
  // In new mode the list is disabled, so no other row can be picked while entering.
  EXPECT_FALSE(on(w, "LISTVIEW1"));
  sle(w, "SLE1")->setText("  Adler ");
  EXPECT_TRUE(on(w, "PSHSAVE"));
  sle(w, "SLE1")->setText("   ");
  EXPECT_FALSE(on(w, "PSHSAVE")) << "a blank name cannot be saved";
  sle(w, "SLE1")->setText("  Adler ");
  sle(w, "SLE2")->setText("1");
  sle(w, "SLE3")->setText("A");
  w.PSHSAVE();
  EXPECT_TRUE(G().GLDATENGEAENDERT);
  EXPECT_FALSE(w.isNew());
  ASSERT_EQ(w.rows().size(), 2);
  EXPECT_EQ(w.rows()[0].name, "Adler") << "listed by name";
  // The row's code column reads "LE" for the group 1 entered.
  EXPECT_EQ(w.rows()[0].code, "LE");
  // Adler is the second record although it is listed first, because the list is sorted by name.
  EXPECT_EQ(all()[1].sets, "A");

  G().GLDATENGEAENDERT = false;
  save(w, "Zander", "Zander-Ost", "3", "");
  EXPECT_EQ(all()[0].name, "Zander-Ost");
  EXPECT_EQ(all()[0].group, "3");
  EXPECT_TRUE(G().GLDATENGEAENDERT);

  // Deleting needs the table alone.
  G().GLDATENGEAENDERT = false;
  {
    // While this shared open exists, PSHDEL cannot get the table for itself, so nothing is deleted
    // and the flag stays false. The open ends with the block.
    auto other = Table::open(dir.filePath("PRUEFER"), {xbase::Driver::Cdx, false, false});
    w.LISTVIEWMOUSEBUTTONDOWN(rowOf(w, "Adler"));
    test::boxes().answer(desktop::Yes);
    w.PSHDEL();
    EXPECT_EQ(all().size(), 2);
    EXPECT_FALSE(G().GLDATENGEAENDERT);
  }
  w.LISTVIEWMOUSEBUTTONDOWN(rowOf(w, "Adler"));
  // A No answer keeps the record; the following Yes deletes it.
  test::boxes().answer(desktop::No);
  w.PSHDEL();
  EXPECT_EQ(all().size(), 2);
  test::boxes().answer(desktop::Yes);
  w.PSHDEL();
  ASSERT_EQ(all().size(), 1);
  EXPECT_EQ(all()[0].name, "Zander-Ost");
  EXPECT_TRUE(G().GLDATENGEAENDERT);
}

TEST_F(Examiners, ARecordChangedElsewhereIsNeitherSavedNorDeleted) {
  add({{"Adler", "1", ""}, {"Berg", "2", ""}});
  PRUEFER_WND w(&shell);
  w.SETUP();
  w.LISTVIEWMOUSEBUTTONDOWN(rowOf(w, "Adler"));
  {
    // Renames record 1 behind the window's back after the window has shown it. The save that
    // follows must detect this.
    auto t = Table::open(dir.filePath("PRUEFER"), {xbase::Driver::Cdx, false, false});
    t->goTo(1);
    t->lockRecord();
    t->putString("PRNAME", "Anders");
    t->unlock();
  }
  sle(w, "SLE2")->setText("3");
  w.PSHSAVE();
  EXPECT_EQ(all()[0].group, "1");
  EXPECT_TRUE(boxTexts().last().startsWith(QString::fromUtf8("Der Prüfer-Satz wurde inzwischen")));
  // After the refusal the list is read again and shows the new name.
  EXPECT_EQ(rowOf(w, "Anders"), 0) << "the list is loaded again";
  EXPECT_FALSE(G().GLDATENGEAENDERT);
}

TEST_F(Examiners, SetSeparatorsOnSave) {
  add({{"Adler", "1", ""}, {"Berg", "2", "A||B||C"}});
  PRUEFER_WND w(&shell);
  w.SETUP();
  // Saving an empty set over an empty field keeps it empty. Adding "A" gives "A", an empty save
  // over "A" gives "A|", and "B" over "A|" gives "A|B".
  save(w, "Adler", "Adler", "1", "");
  EXPECT_EQ(all()[0].sets, "");
  save(w, "Adler", "Adler", "1", "A");
  EXPECT_EQ(all()[0].sets, "A");
  save(w, "Adler", "Adler", "1", "");
  EXPECT_EQ(all()[0].sets, "A|");
  save(w, "Adler", "Adler", "1", "B");
  EXPECT_EQ(all()[0].sets, "A|B");
  save(w, "Berg", "Berg", "2", "");
  EXPECT_EQ(all()[1].sets, "A|B||C|") << "only the first doubled separator goes";
  EXPECT_EQ(records::joinedSetText(" A|B| ", "C"), "A|B|C");

  w.LISTVIEWMOUSEBUTTONDOWN(rowOf(w, "Adler"));
  sle(w, "SLE3")->setText("A|");
  // Leaving the field strips a trailing separator from the typed set.
  w.EDITFOCUSCHANGE("SLE3");
  EXPECT_EQ(sle(w, "SLE3")->text(), "A");
}

TEST_F(Examiners, SetChecksRefuseAndWriteNothing) {
  struct Case {
    const char* who;
    const char* group;
    const char* set;
    const char* message;  // empty: saved
  } cases[] = {
      {"Adler", "", "", "Dem Prüfer wurde keine Gruppe zugeordnet!\r\nBitte unbedingt eingeben."},
      {"Dorn", "1", "X", "Ein Mitglied von Gruppe >Lehrer< ist bereits im 'Set' >X< der Prüfer vorhanden !"},
      {"Adler", "1", "B", "Kürzel B ist bereits im 'Set' des Prüfers vorhanden !"},  // AB ends with B
      {"Berg", "2", "Y", "Ein Mitglied von Gruppe >Arbeitgeber< ist bereits im 'Set' >Y< der Prüfer vorhanden !"},
      {"Adler", "1", "A", ""},   // A beside AB|C passes
      {"Dorn", "2", "X", ""},    // another group may join X
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.set);
    // Every case begins from a fresh table, so a case that saves cannot affect the next one.
    DATABASECLOSE();
    QFile::remove(dir.filePath("PRUEFER.DBF"));
    SetUp();
    add({{"Adler", "1", "AB|C"}, {"Berg", "2", ""}, {"Cramer", "1", "X"}, {"Dorn", "1", ""}, {"Ernst", "2", "Y"}});
    const auto before = setsOf();
    PRUEFER_WND w(&shell);
    w.SETUP();
    save(w, c.who, c.who, QString::fromUtf8(c.group), c.set);
    // An empty message marks a case that must save without any box; every other case must show
    // exactly that text first and leave all sets unchanged.
    if (*c.message) {
      EXPECT_EQ(boxTexts().value(0), QString::fromUtf8(c.message));
      EXPECT_EQ(setsOf(), before);
      EXPECT_FALSE(G().GLDATENGEAENDERT);
    } else {
      EXPECT_TRUE(boxTexts().isEmpty()) << boxTexts().join("; ").toStdString();
      EXPECT_NE(setsOf(), before);
    }
  }
}

TEST_F(Examiners, OverlongSetTextIsRefused) {
  // "ABC|" eleven times is 44 characters, and 3 more give 47. Appending "|XYZ" would make 51,
  // which is over the 50 the message names.
  const QString long47 = QString("ABC|").repeated(11) + "ABC";
  add({{"Adler", "1", long47}});
  PRUEFER_WND w(&shell);
  w.SETUP();
  save(w, "Adler", "Adler", "1", "XYZ");
  EXPECT_EQ(all()[0].sets, long47);
  EXPECT_TRUE(boxTexts().value(0).contains("50 Zeichen"));
}

TEST_F(Examiners, GroupFieldAndEscInNewMode) {
  add({{"Adler", "1", ""}});
  PRUEFER_WND w(&shell);
  w.SETUP();
  w.LISTVIEWMOUSEBUTTONDOWN(0);
  // Group 4, an empty group and group 0 are each refused with the same message, and the field is
  // emptied.
  for (const char* bad : {"4", "", "0"}) {
    test::boxes().clear();
    sle(w, "SLE2")->setText(bad);
    w.EDITFOCUSCHANGE("SLE2");
    EXPECT_EQ(boxTexts(), QStringList{QString::fromUtf8("es sind nur Prüfergruppen 1 bis 3 zugelassen !")});
    EXPECT_TRUE(sle(w, "SLE2")->text().isEmpty());
  }
  sle(w, "SLE2")->setText("2");
  w.EDITFOCUSCHANGE("SLE2");
  EXPECT_EQ(txt(w, "TXT104"), "Arbeitgeber");

  w.PSHNEU();
  sle(w, "SLE1")->setText("Neu");
  test::boxes().clear();
  // The first Esc only abandons the new entry and keeps the window open; the second one ends the
  // window.
  w.PSHCANCEL();  // Esc
  EXPECT_FALSE(w.isEnded());
  EXPECT_FALSE(w.isNew());
  EXPECT_EQ(boxTexts(), QStringList{"Der Erfassungs-Vorgang eines neuen Satzes wurde abgebrochen !"});
  EXPECT_TRUE(sle(w, "SLE1")->text().isEmpty());
  w.PSHCANCEL();
  EXPECT_TRUE(w.isEnded());
  EXPECT_EQ(all().size(), 1);
}

// "Neu", a name, group 5 and Tab: one group message; Esc then abandons the
// entry with its notice alone, the group field that empties and goes grey
// on the way is not checked again.
TEST_F(Examiners, AnAbandonedNewEntryGivesItsNoticeAlone) {
  add({{"Adler", "1", ""}});
  PRUEFER_WND w(&shell);
  ASSERT_TRUE(w.SETUP());
  // The window is shown modeless and made active, so that real clicks and keys pass through focus
  // handling.
  w.SHOW(desktop::Dialog::Modeless);
  QApplication::setActiveWindow(&w);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
  const auto click = [](QWidget* c) { QTest::mouseClick(c, Qt::LeftButton, {}, c->rect().center()); };
  click(w.control("PSHNEU"));
  click(sle(w, "SLE1"));
  QTest::keyClicks(QApplication::focusWidget(), "Neumann");
  click(sle(w, "SLE2"));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_5);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_EQ(boxTexts(), QStringList{QString::fromUtf8("es sind nur Prüfergruppen 1 bis 3 zugelassen !")});
  // After the group message, focus returns to the group field, which is where the Esc below is
  // pressed.
  ASSERT_EQ(QApplication::focusWidget(), sle(w, "SLE2"));
  test::boxes().clear();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  EXPECT_EQ(boxTexts(), QStringList{"Der Erfassungs-Vorgang eines neuen Satzes wurde abgebrochen !"});
  EXPECT_FALSE(w.isNew());
  EXPECT_FALSE(w.isEnded());
  EXPECT_EQ(all().size(), 1);
}

TEST_F(Examiners, SortsByNameAndByGroupStably) {
  add({{"Berg", "2", ""}, {"Adler", "3", ""}, {"Cramer", "2", ""}, {"Dorn", "1", ""}});
  PRUEFER_WND w(&shell);
  w.SETUP();
  w.LISTVIEWCOLUMNCLICK(1);
  QStringList names;
  for (const auto& r : w.rows()) names << r.name;
  // Sorting by group keeps insertion order within a group: Berg before Cramer in group 2.
  EXPECT_EQ(names, (QStringList{"Dorn", "Berg", "Cramer", "Adler"}));
  w.LISTVIEWCOLUMNCLICK(0);
  names.clear();
  for (const auto& r : w.rows()) names << r.name;
  EXPECT_EQ(names, (QStringList{"Adler", "Berg", "Cramer", "Dorn"}));
  EXPECT_FALSE(test::screenshot(&w, "PRUEFER_WND").isEmpty());
}

TEST_F(Examiners, SetRemovalKeepsWholeEntries) {
  struct Case { const char* before; const char* after; } cases[] = {
      {"A|B", "A"}, {"B", ""}, {"B|A", "A"}, {"A|B|", "A|"}, {"AB", "AB"}, {" B|B|C ", "C"}};
  for (const Case& c : cases) EXPECT_EQ(records::withoutSet(c.before, "B"), c.after) << c.before;
}

TEST_F(Examiners, SetWindowRowsMatchTheLookUpsInOneWalk) {
  add({{"Adler", "1", "A|B"}, {"Berg", "2", "B"}, {"Cramer", "3", "B|A"}, {"Dorn", "2", "A|B|"},
       {"Ernst", "1", "C"}, {"Falk", "1", "C|C"}, {"", "1", "D"}});
  // The rows built in one walk must equal, set by set, what HOLEPRSET and PRUEFERSET give, with
  // each member placed in the column of its group.
  const auto rows = records::examinerSetRows();
  QStringList names = HOLEPRSET();
  std::sort(names.begin(), names.end());
  ASSERT_EQ(rows.size(), names.size());
  for (int i = 0; i < rows.size(); ++i) {
    // Only the set name is filled in at first; the three group columns are set from the look-ups
    // below.
    records::SetRow expected{{}, {}, {}, names[i]};
    for (const QStringList& m : PRUEFERSET(names[i])) {
      if (m[1] == "1") expected.name1 = m[0];
      else if (m[1] == "2") expected.name2 = m[0];
      else if (m[1] == "3") expected.name3 = m[0];
    }
    EXPECT_EQ(rows[i], expected) << names[i].toStdString();
  }
  EXPECT_EQ(rows[0].name2, "Dorn") << "set A: Dorn is its third member";
  EXPECT_EQ(rows[1].name2, "Berg") << "set B: Dorn is its fourth member";
  // rows[2] is set C, where Ernst and Falk are both in group 1 and Falk, added later, takes the
  // column.
  EXPECT_EQ(rows[2].name1, "Falk") << "a later member of a group wins";
}

TEST_F(Examiners, SetWindowManagesSets) {
  add({{"Adler", "1", "A|B"}, {"Berg", "2", "B"}, {"Cramer", "3", "B|A"}, {"Dorn", "2", "A|B|"}, {"", "1", "B"}});
  PRUEFER_WND owner(&shell);
  SET_WND w(&owner);
  ASSERT_TRUE(w.SETUP());
  // Sets A and B give two rows. The nameless examiner in B adds no row of its own.
  ASSERT_EQ(w.rows().size(), 2);
  EXPECT_FALSE(on(w, "PSHDEL"));
  EXPECT_FALSE(test::screenshot(&w, "SET_WND_manage").isEmpty());

  // With no row marked, Delete does nothing.
  w.PSHDEL();  // nothing marked
  EXPECT_EQ(setsOf(), (QStringList{"A|B", "B", "B|A", "A|B|", "B"}));

  // One member: spinner 2 picks the employer's column of set A (Dorn).
  w.LISTVIEWMOUSEBUTTONDOWN(0);
  EXPECT_TRUE(on(w, "PSHDEL"));
  EXPECT_TRUE(on(w, "CHK2"));
  w.controlAs<QCheckBox>("CHK2")->setChecked(true);
  w.controlAs<QScrollBar>("VSPIN1")->setValue(2);
  EXPECT_EQ(txt(w, "TXT1"), "2");
  test::boxes().answer(desktop::Yes);
  w.PSHDEL();
  EXPECT_EQ(boxTexts().value(0), QString::fromUtf8("Möchten Sie den Prüfer 2 in Set-Satz A wirklich löschen ?"));
  // Only Dorn's A entry is removed, so "A|B|" becomes "B|" and every other set text stays.
  EXPECT_EQ(setsOf(), (QStringList{"A|B", "B", "B|A", "B|", "B"}));
  EXPECT_TRUE(G().GLDATENGEAENDERT);

  // The whole set B: named examiners only.
  w.controlAs<QCheckBox>("CHK2")->setChecked(false);
  w.LISTVIEWMOUSEBUTTONDOWN(1);
  test::boxes().answer(desktop::Yes);
  w.PSHDEL();
  // Set B is removed from every named examiner; the nameless one keeps "B", so the set stays
  // listed.
  EXPECT_EQ(setsOf(), (QStringList{"A", "", "A", "", "B"}));
  EXPECT_EQ(w.rows().size(), 2) << "the nameless examiner keeps B";

  // A refused exclusive open changes nothing.
  auto other = Table::open(dir.filePath("PRUEFER"), {xbase::Driver::Cdx, false, false});
  w.LISTVIEWMOUSEBUTTONDOWN(0);
  test::boxes().answer(desktop::Yes);
  w.PSHDEL();
  EXPECT_EQ(setsOf(), (QStringList{"A", "", "A", "", "B"}));
}

TEST_F(Examiners, SetWindowPicksForTheEntryWindows) {
  {
    SET_WND none(&shell);
    // With no sets stored, SETUP refuses and shows the notice.
    EXPECT_FALSE(none.SETUP());
    EXPECT_EQ(test::boxes().shown().value(0).caption, "Teufel !");
    EXPECT_EQ(boxTexts().value(0), "es sind keine Prüfer-Set's angelegt !");
  }
  add({{"Adler", "1", "A"}, {"Berg", "2", "A"}, {"Cramer", "3", "A|Z"}});
  Picker picker(&shell);
  SET_WND w(&picker);
  ASSERT_TRUE(w.SETUP());
  EXPECT_FALSE(test::screenshot(&w, "SET_WND_pick").isEmpty());
  // In pick mode a click on a row sends that set to the owner and ends the window; Delete and the
  // single-member box stay off.
  w.LISTVIEWMOUSEBUTTONDOWN(0);
  EXPECT_FALSE(on(w, "PSHDEL"));
  EXPECT_FALSE(on(w, "CHK2"));
  EXPECT_TRUE(w.isEnded());
  ASSERT_EQ(picker.sets.size(), 1);
  EXPECT_EQ(picker.sets[0], PRUEFERSET("A"));
  // Cramer's entry comes back with its set field as "|A|".
  EXPECT_EQ(picker.sets[0][2], (QStringList{"Cramer", "3", "|A|"}));
}

} // namespace
