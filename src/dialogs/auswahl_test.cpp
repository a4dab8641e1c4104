// List picker and the shared list-view operations.
#include "dialogs/auswahl_wnd.h"
#include "dialogs/listview.h"
#include "testsupport/screenshot.h"
#include "testsupport/testenv.h"

#include <QHeaderView>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>
#include <optional>

using namespace qv;

namespace {

// An entry window as far as the picker sees it.
class Owner : public QWidget, public desktop::Window, public SuchRecNoOwner {
public:
  QWidget* widget() override { return this; }
  // Appends every number it is handed, in order, so a test that expects exactly one element also
  // catches a second hand-over, such as a double-click followed by the close fallback.
  void setSUCHRECNO(std::uint32_t recno) override { assigned.push_back(recno); }
  std::vector<std::uint32_t> assigned;
};

// Four visible columns. The ListView tests expect the column with 1 in the last field to be
// right-aligned and the one with 2 to be centred, and they expect the column with 18 to be wider
// than the one with 11.
const LVColumns kColumns = {
    {QStringLiteral("Name"), QStringLiteral("NAME"), 18, 0},
    {QStringLiteral("Vorname"), QStringLiteral("VORNAME"), 11, 0},
    {QStringLiteral("Prüf.-Nr."), QStringLiteral("PNR"), 7, 1},
    {QStringLiteral("Zeitraum"), QStringLiteral("JAHR"), 9, 2},
};
// Each row holds one value per visible column and then its record number (17, 42, 311); the last
// row's 311 is what closing without a choice must hand back.
const LVRows kRows = {
    {QStringLiteral("Müller"), QStringLiteral("Anna"), QStringLiteral("0012"), QStringLiteral("2023SO"), 17},
    {QStringLiteral("Müller"), QStringLiteral("Bernd"), QStringLiteral("0013"), QStringLiteral("2023WI"), 42},
    {QStringLiteral("Müller-Lüdenscheidt"), QStringLiteral("Cäcilie"), QStringLiteral("0101"),
     QStringLiteral("2024SO"), 311},
};
// Written with "\r\n"; SETUP turns this into "\n" before the text goes into MLE1.
const QString kText = QStringLiteral("Es wurden mehrere Prüflinge gefunden.\r\n"
                                     "Bei ESC oder Window-schließen wird der letzte Eintrag gewählt");

enum class Action { DoubleClickRow2, Esc, CloseBox, DoubleClickBelowThenEsc };

struct Outcome {
  std::vector<std::uint32_t> assigned;
  QStringList boxes;
};

// Builds a picker over the fixed rows and queues the action. It returns what the owner was handed
// and the box captions recorded by test::boxes() during the run.
Outcome run(Action action) {
  Owner owner;
  AUSWAHL_WND picker(&owner);
  EXPECT_TRUE(picker.SETUP(kColumns, kRows, kText));
  QTimer::singleShot(0, &picker, [&] {
    PickList* list = picker.list();
    switch (action) {
      case Action::DoubleClickRow2:
        // topLevelItem(1) is the second row, record 42. The double-click lands at the centre of
        // its visual rect, in viewport coordinates.
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->topLevelItem(1)).center());
        break;
      case Action::Esc: QTest::keyClick(&picker, Qt::Key_Escape); break;
      case Action::CloseBox: picker.close(); break;
      case Action::DoubleClickBelowThenEsc: {
        const QRect last = list->visualItemRect(list->topLevelItem(2));
        // Aims 15 pixels below the last row's rect, where itemAt finds no item, so the picker
        // shows its "Hinweis" box and stays open instead of ending.
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, QPoint(last.center().x(), last.bottom() + 15));
        EXPECT_FALSE(picker.isEnded()) << "the picker stays open";
        EXPECT_TRUE(owner.assigned.empty()) << "nothing was assigned";
        QTest::keyClick(&picker, Qt::Key_Escape);
        break;
      }
    }
  });
  // If the action fails to end the picker, this ends it with -1 after 5 s, so the case fails its
  // expectations instead of hanging the run.
  QTimer::singleShot(5000, &picker, [&] { picker.ENDDIALOG(-1); });  // watchdog
  picker.SHOW();
  EXPECT_TRUE(picker.isEnded());
  return {owner.assigned, test::boxes().captions()};
}

TEST(Auswahl, ChoiceOrCloseRuleHandsBackOneRecordNumber) {
  // Every case expects exactly one record number: 42 from the double-click on row 2, otherwise 311
  // from the last row. Only the click into empty space shows a box.
  struct Case { Action action; std::uint32_t recno; QStringList boxes; } cases[] = {
      {Action::DoubleClickRow2, 42, {}},
      {Action::Esc, 311, {}},
      {Action::CloseBox, 311, {}},
      {Action::DoubleClickBelowThenEsc, 311, {QStringLiteral("Hinweis")}},
  };
  for (const Case& c : cases) {
    // Cleared before each run so that each case sees only the captions of its own boxes.
    test::boxes().clear();
    const Outcome o = run(c.action);
    EXPECT_EQ(o.assigned, std::vector<std::uint32_t>{c.recno}) << int(c.action);
    EXPECT_EQ(o.boxes, c.boxes) << int(c.action);
  }
  // The empty-field case runs last and no clear follows it, so its box is still recorded here with
  // its text.
  ASSERT_FALSE(test::boxes().shown().isEmpty());
  EXPECT_EQ(test::boxes().shown().first().text, QStringLiteral("Warum klicken Sie in ein leeres Feld ?"));
}

TEST(Auswahl, OwnerWithoutSuchRecNoIsLeftAlone) {
  // With a null owner, tellOwner's dynamic_cast yields null, so Esc ends the picker without
  // anything being handed over.
  AUSWAHL_WND picker(nullptr);
  picker.SETUP(kColumns, kRows, kText);
  QTimer::singleShot(0, &picker, [&] { QTest::keyClick(&picker, Qt::Key_Escape); });
  picker.SHOW();
  EXPECT_TRUE(picker.isEnded());
}

TEST(Auswahl, Screenshot) {
  Owner owner;
  AUSWAHL_WND picker(&owner);
  picker.SETUP(kColumns, kRows, kText);
  // Selects the second row before showing, so the screenshot contains a highlighted row.
  picker.list()->topLevelItem(1)->setSelected(true);
  // Modeless, so SHOW returns at once and the screenshot can be taken; ENDDIALOG then closes the
  // picker.
  picker.SHOW(desktop::Dialog::Modeless);
  EXPECT_EQ(picker.windowTitle(), QStringLiteral("Auswahl-Dialog"));
  EXPECT_FALSE(test::screenshot(&picker, QStringLiteral("AUSWAHL_WND")).isEmpty());
  picker.ENDDIALOG();
}

// With RecNoColumn::With a fifth column named RECNO is added, hidden and with an empty header.
// lvValue finds it by name whether it is asked for as "recno" or as "RECNO".
TEST(ListView, RecNoColumnIsHiddenButEveryItemCarriesIt) {
  QTreeWidget list;
  CREATELVCOLUMNS(&list, kColumns, RecNoColumn::With);
  FILLLISTVIEW(&list, kRows);
  ASSERT_EQ(list.columnCount(), 5);
  EXPECT_EQ(lvColumnNames(&list), (QVector<QString>{"NAME", "VORNAME", "PNR", "JAHR", "RECNO"}));
  EXPECT_TRUE(list.isColumnHidden(4));
  EXPECT_TRUE(list.headerItem()->text(4).isEmpty());
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(list.isColumnHidden(i));
  ASSERT_EQ(list.topLevelItemCount(), 3);
  EXPECT_EQ(lvValue(list.topLevelItem(0), "recno").toInt(), 17);
  EXPECT_EQ(lvValue(list.topLevelItem(2), "RECNO").toInt(), 311);
  EXPECT_EQ(list.topLevelItem(2)->text(0), QStringLiteral("Müller-Lüdenscheidt"));
  EXPECT_EQ(list.headerItem()->text(2), QStringLiteral("Prüf.-Nr."));
  EXPECT_TRUE(list.topLevelItem(0)->textAlignment(2) & Qt::AlignRight);
  EXPECT_TRUE(list.topLevelItem(0)->textAlignment(3) & Qt::AlignHCenter);
  // Wider columns for more characters.
  EXPECT_GT(list.columnWidth(0), list.columnWidth(1));
}

TEST(ListView, WithoutRecNoColumnAndRefilling) {
  QTreeWidget list;
  CREATELVCOLUMNS(&list, kColumns);
  EXPECT_EQ(list.columnCount(), 4);
  FILLLISTVIEW(&list, kRows);
  // A second fill replaces all items; further values of a row are not shown.
  FILLLISTVIEW(&list, {{QStringLiteral("Zabel"), QStringLiteral("Zoe"), QStringLiteral("9"), QDate(2024, 3, 1), 5}});
  ASSERT_EQ(list.topLevelItemCount(), 1);
  EXPECT_EQ(list.topLevelItem(0)->text(0), QStringLiteral("Zabel"));
  // A QDate value is shown in day.month.year form: 1 March 2024 becomes "01.03.2024".
  EXPECT_EQ(list.topLevelItem(0)->text(3), QStringLiteral("01.03.2024"));
  // Without the RECNO column lvValue gives an invalid QVariant, even though the row carries a
  // fifth value, 5.
  EXPECT_FALSE(lvValue(list.topLevelItem(0), "RECNO").isValid());
  // An empty row table changes nothing.
  FILLLISTVIEW(&list, {});
  EXPECT_EQ(list.topLevelItemCount(), 1);
  // A short row leaves its last columns empty instead of failing.
  FILLLISTVIEW(&list, {{QStringLiteral("Kurz")}});
  EXPECT_EQ(list.topLevelItem(0)->text(3), QString());
}

} // namespace
