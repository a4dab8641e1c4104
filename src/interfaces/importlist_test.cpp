// The record list of the import windows: rows from a table, the column sort,
// marking and the take-over options with their counters.
#include "interfaces/importlist.h"

#include "platform/xbase/table.h"
#include "testsupport/testenv.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QScrollBar>
#include <QLabel>
#include <QRadioButton>
#include <QTableView>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qv;
using namespace qv::interfaces;
using desktop::ControlKind;

namespace {

// Turns a UTF-8 literal into a QString, for captions with umlauts such as "übernehmen" and
// "Prüfer-Gruppe".
QString S(const char* s) { return QString::fromUtf8(s); }

// A window with the controls the list works on.
class Host : public desktop::Dialog {
public:
  // Builds, by name, every control that ImportList works on; LISTVIEW1 is a custom control made by
  // ImportList::makeView.
  Host() : Dialog(nullptr, QStringLiteral("HOST"), QStringLiteral("Host"), QSize(560, 240)) {
    buildControls({{QStringLiteral("LISTVIEW1"), 102, ControlKind::Custom, 6, 36, 380, 179, {}, 0, &ImportList::makeView},
                   {QStringLiteral("CHK2"), 103, ControlKind::Check, 306, 221, 80, 12, S("zum Ende der Liste"), 0, {}},
                   {QStringLiteral("RB1"), 105, ControlKind::Radio, 446, 55, 109, 14, S("alle Daten übernehmen"), 0, {}},
                   {QStringLiteral("RB2"), 106, ControlKind::Radio, 446, 73, 109, 15, S("nur markierte übernehmen"), 0, {}},
                   {QStringLiteral("PSHOK"), 108, ControlKind::Button, 506, 209, 40, 24, S("Aus&führen"), 0, {}},
                   {QStringLiteral("TXT101"), 117, ControlKind::Text, 93, 221, 33, 12, {}, 0, {}},
                   {QStringLiteral("TXT102"), 118, ControlKind::Text, 40, 221, 33, 12, {}, 0, {}},
                   {QStringLiteral("TXT103"), 120, ControlKind::Text, 226, 221, 80, 12, {}, 0, {}}});
    // Created only after buildControls, because the ImportList constructor binds to controls that
    // must already exist.
    list = new ImportList(*this);
  }
  QString text(const char* n) const { return controlAs<QLabel>(QLatin1String(n))->text(); }
  bool pressed(const char* n) const { return controlAs<QRadioButton>(QLatin1String(n))->isChecked(); }
  bool enabled(const char* n) const { return control(QLatin1String(n))->isEnabled(); }
  ImportList* list = nullptr;
};

// An examinee row with its ten elements: the nine visible columns (PRNR2 and JAHR2 empty, WH and
// TEIL one blank each, BERUF "unbekannt") and the record number last.
ImportRow row(const char* name, const char* avnr, const char* jahr, const char* pnr, int recno) {
  return {QString::fromUtf8(name), avnr, jahr, pnr, "", "", " ", " ", "unbekannt", QString::number(recno)};
}

// Collects the NAME column, the first element of each row.
QStringList names(const ImportRows& rows) {
  QStringList out;
  for (const auto& r : rows) out << r[0];
  return out;
}

// NAME keeps Alpha 2 before Alpha 4 (stable). AVNR compares text, so "050" comes first. JAHR1 and
// PRNR1 share the key period+number, giving "2023WI 12", "2024SO  9", "2024SO 10" and "2024SO 12".
TEST(ImportList, SortsByTheClickedColumnAscendingAndStable) {
  const ImportRows rows{row("Zeta", "300", "2024SO", " 12", 1), row("Alpha", "100", "2024SO", "  9", 2),
                        row("Mitte", "200", "2023WI", " 12", 3), row("Alpha", "050", "2024SO", " 10", 4)};
  struct Case {
    const char* column;
    const char* caption;
    QStringList order;  // by record number
  };
  const Case cases[] = {
      {"NAME", "Name", {"2", "4", "3", "1"}},
      {"AVNR", "Ausb.Vertrags-Nr.", {"4", "2", "3", "1"}},
      // period and number as one text; "  9" sorts before " 10" as text
      {"JAHR1", "Jahr+PrüfNr.T1", {"3", "2", "4", "1"}},
      {"PRNR1", "Jahr+PrüfNr.T1", {"3", "2", "4", "1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.column);
    // Each case sorts its own copy, so the cases do not depend on one another.
    ImportRows r = rows;
    ASSERT_TRUE(sortImportRows(r, QLatin1String(c.column)));
    QStringList got;
    // The order is read from the last element, the record number.
    for (const auto& x : r) got << x.last();
    EXPECT_EQ(got, c.order);
    EXPECT_EQ(importOrderOf(QLatin1String(c.column)).caption, S(c.caption));
    // Sorting twice keeps the ascending order.
    ImportRows again = r;
    // A second sort of already ascending rows must change nothing, since equal keys keep their
    // order.
    sortImportRows(again, QLatin1String(c.column));
    EXPECT_EQ(again, r);
  }
  // RECNO is the hidden column, and like WH, TEIL and BERUF it must neither sort nor touch the
  // rows.
  for (const char* c : {"WH", "TEIL", "BERUF", "RECNO"}) {
    ImportRows r = rows;
    EXPECT_FALSE(sortImportRows(r, QLatin1String(c))) << c;
    EXPECT_EQ(r, rows);
  }
}

TEST(ImportList, ListingMarkingAndOptions) {
  // Clears the boxes recorded so far, so the single box checked below is the one this test caused.
  test::boxes().clear();
  Host w;
  w.list->CREATELISTVIEW();
  // Nine visible examinee columns plus RECNO at index 9.
  EXPECT_EQ(w.list->view()->model()->columnCount(), 10);
  EXPECT_TRUE(w.list->view()->isColumnHidden(9));
  // Disabled before show, to check that show leaves PSHOK as it was.
  w.control(QStringLiteral("PSHOK"))->setEnabled(false);
  w.list->show({row("Zeta", "3", "2024SO", "1", 7), row("Alpha", "1", "2024SO", "2", 8), row("Mitte", "2", "", "", 9)});
  EXPECT_EQ(w.text("TXT101"), "3");
  EXPECT_EQ(w.text("TXT102"), "0");
  EXPECT_EQ(w.text("TXT103"), "Einlese-Folge");
  EXPECT_TRUE(w.pressed("RB1"));
  EXPECT_FALSE(w.pressed("RB2"));
  EXPECT_TRUE(w.enabled("RB2"));
  EXPECT_FALSE(w.enabled("PSHOK"));  // until the user chooses
  EXPECT_TRUE(w.list->markedRows().isEmpty());

  // Marking fewer than all presses RB2; all presses RB1 and disables RB2.
  w.list->mark({1});
  // mark only sets the selection; the handler must be called to update the counter and the
  // options, as a real click would.
  w.list->LISTVIEWMOUSEBUTTONDOWN();
  EXPECT_EQ(w.text("TXT102"), "1");
  EXPECT_TRUE(w.pressed("RB2"));
  EXPECT_TRUE(w.enabled("PSHOK"));
  // All three rows marked means RB1 is pressed and RB2 disabled.
  w.list->mark({0, 1, 2});
  w.list->LISTVIEWMOUSEBUTTONDOWN();
  EXPECT_TRUE(w.pressed("RB1"));
  EXPECT_FALSE(w.enabled("RB2"));

  // A click beside the rows asks why and leaves nothing ready.
  w.list->mark({});
  // No marks after a click counts as a click beside the rows.
  w.list->LISTVIEWMOUSEBUTTONDOWN();
  ASSERT_EQ(test::boxes().shown().size(), 1);
  EXPECT_EQ(test::boxes().shown()[0].text, "Warum klicken Sie in ein leeres Feld ?");
  EXPECT_FALSE(w.enabled("PSHOK"));
  EXPECT_TRUE(w.pressed("RB1"));

  // RB2 with no marks enables PSHOK; RB1 marks every row.
  w.list->BUTTONCLICK(QStringLiteral("RB2"));
  EXPECT_TRUE(w.enabled("PSHOK"));
  w.list->BUTTONCLICK(QStringLiteral("RB1"));
  EXPECT_EQ(w.list->markedRows(), (QVector<int>{0, 1, 2}));
  EXPECT_EQ(w.text("TXT102"), "3");

  // A sort drops the marks and keeps counters and options.
  w.list->LISTVIEWCOLUMNCLICK(0);
  EXPECT_EQ(names(w.list->_ALIST()), (QStringList{"Alpha", "Mitte", "Zeta"}));
  EXPECT_EQ(w.text("TXT103"), "Name");
  EXPECT_TRUE(w.list->markedRows().isEmpty());
  EXPECT_EQ(w.text("TXT102"), "3");
  EXPECT_TRUE(w.enabled("PSHOK"));
  EXPECT_EQ(w.list->recNo(0), 8u);
  // "WH" does nothing.
  w.list->LISTVIEWCOLUMNCLICK(6);
  EXPECT_EQ(w.text("TXT103"), "Name");

  // No rows: the placeholder, everything disabled.
  w.list->show({});
  EXPECT_TRUE(w.list->placeholder());
  EXPECT_EQ(w.list->view()->model()->rowCount(), 1);
  EXPECT_EQ(w.list->view()->model()->index(0, 0).data().toString(), "kein Eintrag");
  // The placeholder's record number is "0" in the hidden column.
  EXPECT_EQ(w.list->view()->model()->index(0, 9).data().toString(), "0");
  EXPECT_FALSE(w.enabled("RB1"));
  EXPECT_FALSE(w.enabled("RB2"));
  EXPECT_FALSE(w.enabled("PSHOK"));
  EXPECT_FALSE(w.list->view()->isEnabled());
  EXPECT_EQ(w.text("TXT101"), "0");
  // The placeholder row is not marked.
  w.list->markAll();
  EXPECT_TRUE(w.list->markedRows().isEmpty());

  // One row: a header click does nothing.
  w.list->CREATELISTVIEW_PRUEFER();
  // NAME, GRP and SET plus the hidden RECNO.
  EXPECT_EQ(w.list->view()->model()->columnCount(), 4);
  w.list->show({{"Meier", "2", "A|", "5"}});
  // A header click below two rows leaves the order caption untouched.
  w.list->LISTVIEWCOLUMNCLICK(0);
  EXPECT_EQ(w.text("TXT103"), "Einlese-Folge");
}

// Every caption and a typical value show whole, and the columns fit the list:
// only the last one (the long trade names, the examiner sets) is elided.
TEST(ImportList, ColumnsShowCaptionsAndValuesWithinTheList) {
  for (const bool examinees : {true, false}) {
    SCOPED_TRACE(examinees);
    Host w;
    examinees ? w.list->CREATELISTVIEW() : w.list->CREATELISTVIEW_PRUEFER();
    QTableView* v = w.list->view();
    w.list->show({examinees ? row("Adler, Anna", "1234567890", "2024WI", "99999", 1)
                            : ImportRow{"Adler, Anna", "2", "Elektro|Metall", "1"}});
    // The window is shown and events processed so that the column widths are laid out before they
    // are measured.
    w.show();
    QCoreApplication::processEvents();
    const QHeaderView* header = v->horizontalHeader();
    const QFontMetrics fm(v->font());
    // Values in every column before this one must fit whole; only this column may elide them.
    const int last = v->model()->columnCount() - 2;  // before the hidden record number
    int sum = 0;
    for (int c = 0; c < v->model()->columnCount(); ++c) {
      if (v->isColumnHidden(c)) continue;
      const QString caption = v->model()->headerData(c, Qt::Horizontal).toString();
      // At least the header's size hint, so each caption shows whole.
      EXPECT_GE(v->columnWidth(c), header->sectionSizeHint(c)) << caption.toStdString();
      const QString value = v->model()->index(0, c).data().toString();
      if (c < last) { EXPECT_GT(v->columnWidth(c), fm.horizontalAdvance(value)) << caption.toStdString(); }
      sum += v->columnWidth(c);
    }
    // The visible widths together must fit the viewport, with no horizontal scrolling left.
    EXPECT_LE(sum, v->viewport()->width());
    EXPECT_EQ(v->horizontalScrollBar()->maximum(), 0);
  }
}

TEST(ImportList, RowsFromATableLeaveDeletedOutAndNameUnknownTrades) {
  QTemporaryDir dir;
  const QString path = dir.filePath("quelle.dbf");
  // The table has only NAME, AVNR, WH and BERUF, so JAHR, PNR, JAHR_G, PNR_G and TEIL read as
  // empty.
  ASSERT_TRUE(xbase::Table::create(path, {{"NAME", 'C', 40, 0}, {"AVNR", 'C', 30, 0}, {"WH", 'C', 2, 0},
                                          {"BERUF", 'C', 1, 0}},
                                   xbase::Driver::Ntx));
  {
    auto t = xbase::Table::open(path, {xbase::Driver::Ntx, true, false});
    ASSERT_TRUE(t);
    // " Adler" is trimmed, its WH "21" gives last "1" and first "2", and its BERUF 3 gives T3.
    // Cron's BERUF "X" and Dorn's 7 test the unknown and the last trade.
    const char* values[][4] = {{" Adler", "1", "21", "3"}, {"Berg", "2", "", "0"}, {"Cron", "3", "1", "X"},
                               {"Dorn", "4", "", "7"}};
    for (auto& v : values) {
      ASSERT_TRUE(t->appendBlank());
      t->putString("NAME", QLatin1String(v[0]));
      t->putString("AVNR", QLatin1String(v[1]));
      t->putString("WH", QLatin1String(v[2]));
      t->putString("BERUF", QLatin1String(v[3]));
    }
    // Deletes Berg, so three rows remain with record numbers 1, 3 and 4.
    t->goTo(2);
    t->deleteRecord();
  }
  const QStringList trades{"T1", "T2", "T3", "T4", "T5", "T6", "T7"};
  ImportRows rows;
  QString err;
  ASSERT_TRUE(readImportRows(path, true, trades, &rows, &err)) << err.toStdString();
  ASSERT_EQ(rows.size(), 3);
  EXPECT_EQ(rows[0], (ImportRow{"Adler", "1", "", "", "", "", "1", "2", "T3", "1"}));  // fields it lacks are empty
  EXPECT_EQ(rows[1].mid(6), (QStringList{" ", "1", "unbekannt", "3"}));  // "1 ": repetition " ", part "1"
  // An empty WH reads as two blanks, so both characters are " ".
  EXPECT_EQ(rows[2].mid(6), (QStringList{" ", " ", "T7", "4"}));
}

} // namespace
