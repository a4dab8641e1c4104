// Point-entry fields: "+" puts back the remembered value, double-clicks open
// the batch task entry or a task table, "?" opens the set chooser.
#include "settings/globals.h"
#include "dialogs/slemaske.h"

#include <QTabWidget>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

using namespace qv;

namespace {

// Records one call of the installed opener, so that a test can check the owner, the page and the
// field name it received.
struct Opened {
  Window* owner;
  QWidget* page;
  QString name;
};

// An entry window with a tab control whose page holds point fields SLE1..SLE15.
class EntryWindow : public QWidget, public Window, public PointEntryOwner, public PruefersetOwner {
public:
  QWidget* widget() override { return this; }
  // Counts the checks and answers with the flag that a test sets, standing in for the examiner
  // check.
  bool PRUEFCBEX() override { ++checks; return examinersIncomplete; }
  QTabWidget* TAB() override { return tab; }
  // Adds 1 only when the field itself asked, and writes a text so that a test can see that the
  // chooser ran.
  void PSHSET(bool fromField) override { setCalls += fromField; set->setText(QStringLiteral("Set A")); }
  QTabWidget* tab = nullptr;
  SLEFRAGEZEICHEN* set = nullptr;
  bool examinersIncomplete = false;
  int checks = 0, setCalls = 0;
};

class Page : public QWidget, public Window {
public:
  explicit Page(Window* owner) : Window(owner) {}
  QWidget* widget() override { return this; }
};

class PointFields : public ::testing::Test {
protected:
  void SetUp() override {
    resetGlobals();
    entry.tab = new QTabWidget(&entry);
    entry.set = new SLEFRAGEZEICHEN(&entry);
    auto* lay = new QVBoxLayout(&entry);
    lay->addWidget(entry.set);
    lay->addWidget(entry.tab);
    // The page's owner is the entry window, so a field on the page reaches PRUEFCBEX and TAB
    // through it.
    page = new Page(&entry);
    auto* pl = new QVBoxLayout(page);
    for (int i = 1; i <= 15; ++i) {
      auto* f = new SLEMASKE(page);
      f->setObjectName(QStringLiteral("SLE%1").arg(i));
      // The three-digit mask is why the remembered " 12 " comes back as "12" with the cursor at 2.
      f->setInputMask(QStringLiteral("999"));
      pl->addWidget(f);
      fields.append(f);
    }
    // A blank first tab precedes the page, and the page is made current, so "the page in front"
    // differs from the tab control's first page.
    entry.tab->addTab(new QWidget, QStringLiteral("Bereich 1"));
    entry.tab->addTab(page, QStringLiteral("Bereich 2"));
    entry.tab->setCurrentWidget(page);
    entry.show();
    entry.activateWindow();
    // The focus checks in the tests need the entry window to be the active window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&entry));
    // The opener only records its calls. It captures the fixture, so TearDown removes it before
    // the fixture is destroyed.
    setSlegrpOpener([this](Window* owner, QWidget* p, const QString& name) { opened.push_back({owner, p, name}); });
  }
  void TearDown() override { setSlegrpOpener(nullptr); }

  void doubleClick(QLineEdit* f) { QTest::mouseDClick(f, Qt::LeftButton, {}, f->rect().center()); }

  EntryWindow entry;
  Page* page = nullptr;
  QVector<SLEMASKE*> fields;
  std::vector<Opened> opened;
};

TEST_F(PointFields, PlusPutsBackTheRememberedValueAndMovesOn) {
  // This is SLE4. The remembered value is set after the focus arrives, as the page stores it then.
  SLEMASKE* f = fields[3];
  f->setFocus();
  G().GCSLEWERT = QStringLiteral(" 12 ");  // what the page stored when the field got the focus
  f->setText(QString());
  f->home(false);
  QTest::keyClicks(f, QStringLiteral("15"));
  EXPECT_EQ(f->text(), QStringLiteral("15"));
  QTest::keyClick(f, '+');
  EXPECT_EQ(f->text(), QStringLiteral("12"));
  EXPECT_EQ(f->cursorPosition(), 2);
  EXPECT_FALSE(f->hasSelectedText());
  EXPECT_TRUE(fields[4]->hasFocus());
  EXPECT_EQ(fields[4]->text(), QString()) << "the '+' does not land in the next field";
}

// SLE1, 4, 7, 10 and 13 begin the requirement rows of three fields. Any other field, or incomplete
// examiners, opens nothing.
TEST_F(PointFields, DoubleClickOpensTheBatchEntryOnlyOnARowsFirstField) {
  struct Case { int field; bool incomplete; bool opens; } cases[] = {
      {1, false, true}, {4, false, true}, {7, false, true}, {10, false, true}, {13, false, true},
      {5, false, false}, {2, false, false}, {15, false, false},
      {4, true, false},  // examiner missing: the entry window has told the user
  };
  for (const Case& c : cases) {
    // Cleared per case, so each case counts only its own double-click.
    opened.clear();
    entry.examinersIncomplete = c.incomplete;
    SLEMASKE* f = fields[c.field - 1];
    doubleClick(f);
    ASSERT_EQ(opened.size(), c.opens ? 1u : 0u) << "SLE" << c.field;
    if (c.opens) {
      EXPECT_EQ(opened[0].name, QStringLiteral("SLE%1").arg(c.field));
      EXPECT_EQ(opened[0].owner, page);
      // The opener gets the page twice: as the field's owner and as the tab control's current
      // page.
      EXPECT_EQ(opened[0].page, page) << "the page in front";
      EXPECT_TRUE(f->hasFocus());
    }
  }
}

// The page has no owner, so no entry window is found and the double-click does nothing.
TEST_F(PointFields, FieldsOfAWindowWithoutEntryWindowStayPlainEdits) {
  // The batch task entry's own fields: their page has no entry window as owner.
  Page lone(nullptr);
  auto* f = new SLEMASKE(&lone);
  f->setObjectName(QStringLiteral("SLE1"));
  f->setText(QStringLiteral("7"));
  lone.show();
  doubleClick(f);
  EXPECT_TRUE(opened.empty());
}

TEST_F(PointFields, QuestionMarkOpensTheSetChooser) {
  entry.set->setFocus();
  QTest::keyClick(entry.set, '?');
  // One "?" gives exactly one call made from the field, and the following "x" adds none.
  EXPECT_EQ(entry.setCalls, 1);
  EXPECT_EQ(entry.set->text(), QStringLiteral("Set A"));
  QTest::keyClick(entry.set, 'x');
  EXPECT_EQ(entry.setCalls, 1);
}

class Editor : public QWidget, public Window, public TabelleOwner {
public:
  QWidget* widget() override { return this; }
  // Records "name:text" for each field handed over, so a test sees which field and which entry
  // were written.
  void TABELLESCHREIBENLEER(QLineEdit* field) override { written.push_back(field->objectName() + ":" + field->text()); }
  std::vector<QString> written;
};

TEST(TableFields, DoubleClickOpensOnlyTaskTableEntries) {
  struct Case { QString text; bool opens; } cases[] = {
      {QStringLiteral("T1-3"), true}, {QStringLiteral("25"), false}, {QString(), false}};
  for (const Case& c : cases) {
    // A new editor per case keeps the count of written entries separate for each case.
    Editor editor;
    auto* f = new SLETABELLE(&editor);
    f->setObjectName(QStringLiteral("SLE7"));
    f->setText(c.text);
    editor.show();
    QTest::mouseDClick(f, Qt::LeftButton, {}, f->rect().center());
    EXPECT_EQ(editor.written.size(), c.opens ? 1u : 0u) << c.text.toStdString();
    if (c.opens) { EXPECT_EQ(editor.written[0], QStringLiteral("SLE7:T1-3")); }
  }
}

} // namespace
