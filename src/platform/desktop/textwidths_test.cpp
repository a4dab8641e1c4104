// Text widths told from characters and pairs against Qt's own layout, and
// lists widened by their texts against the widening the view measures.
#include "platform/desktop/layoutcheck.h"
#include "platform/desktop/textwidths.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QStandardItemModel>
#include <QTableView>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <cmath>

using namespace qv::desktop;

namespace {

// Names as the tables hold them: umlauts, kerning pairs (AV, Te, Wo, Ty, «Æ),
// doubled letters, hyphens, numbers and dates.
QStringList names() {
  const QStringList first = {"Jürgen", "Ävelin", "Tatjana", "Wolfgang", "Yvonne", "Ömer", "Fátima", "Véronique", "Åke",
                             "Øystein"};
  const QStringList last = {"Müller-Lüdenscheidt", "AVAVAV", "Tyrannosaurus", "Waffelbäcker", "Offiziös",
                            "Ströbele-Jäger", "«Æsop»", "van der Wyk", "O'Toole", "Straße 12a"};
  QStringList out;
  for (int i = 0; i < 1400; ++i)
    out << last[i % last.size()] + QStringLiteral(", ") + first[(i / 10) % first.size()] + QString(i % 7, u'x');
  return out;
}

TEST(TextWidths, PlainTextsAreAsWideAsQtLaysThemOut) {
  QFont font = QApplication::font();
  TextWidths widths(font);
  const QFontMetricsF fm(font);
  QStringList texts = names();
  texts << QString() << " " << "2020SO" << "12345" << "01.02.2020" << "Teil 2 WH" << "fi ffi ffl" << "ÿþ±§";
  for (const QString& t : texts) {
    const auto w = widths.width(t);
    ASSERT_TRUE(w) << t.toStdString();
    EXPECT_NEAR(*w, fm.horizontalAdvance(t), 0.02) << t.toStdString();
  }
  // Not plain Western: left to Qt's layout.
  for (const QString& t : {QStringLiteral("a\nb"), QStringLiteral("a\tb"), QStringLiteral("Ωmega"), QStringLiteral("Stra\u00ADße"),
                           QStringLiteral("e\u0301"), QStringLiteral("\u05E9\u05DC\u05D5\u05DD")})
    EXPECT_FALSE(widths.width(t)) << t.toStdString();
  EXPECT_EQ(&textWidthsFor(font), &textWidthsFor(font));
}

// A text's width is its characters' advances and its pairs' kerning added
// one after the other, to the last bit, however the sum is taken.
TEST(TextWidths, AWidthIsTheSumOfItsCharactersAndPairs) {
  TextWidths widths(QApplication::font());
  QStringList texts = names();
  texts << "Notiz zu Prüfling 17: Unterlagen vollständig, Nachprüfung möglich." << "AVAVAVAVAVAVAVAVAVAVAVAV";
  for (const QString& t : texts) {
    double sum = 0;
    for (qsizetype i = 0; i < t.size(); ++i) {
      sum += *widths.width(t.mid(i, 1));
      if (i > 0) sum += *widths.width(t.mid(i - 1, 2)) - *widths.width(t.mid(i - 1, 1)) - *widths.width(t.mid(i, 1));
    }
    EXPECT_EQ(*widths.width(t), sum) << t.toStdString();
  }
}

// Two lists with the same rows: one widened as the view measures, the other
// by its texts.
struct Lists {
  QTreeWidget measured, told;
  QVector<QVector<QString>> texts;
  explicit Lists(const QVector<QStringList>& rows, bool decorated) {
    for (QTreeWidget* l : {&measured, &told}) {
      l->setColumnCount(rows.isEmpty() ? 0 : int(rows[0].size()));
      l->setRootIsDecorated(decorated);
      l->setHeaderLabels({"Name", "Nr.", "Text"});
      l->header()->setStretchLastSection(false);
      for (int c = 0; c < l->columnCount(); ++c) l->setColumnWidth(c, 40);
      QList<QTreeWidgetItem*> items;
      for (const QStringList& r : rows) items << new QTreeWidgetItem(r);
      l->addTopLevelItems(items);
    }
    texts.resize(measured.columnCount());
    for (const QStringList& r : rows)
      for (int c = 0; c < r.size(); ++c) texts[c].append(r[c]);
    widenColumnsToContents(&measured);
    widenColumnsToTexts(&told, texts);
  }
  QVector<int> widths(const QTreeWidget& l) const {
    QVector<int> w;
    for (int c = 0; c < l.columnCount(); ++c) w << l.columnWidth(c);
    return w;
  }
  // Every cell's width as the view gives it: the widest of each column, the
  // header's and the width the column had.
  QVector<int> widestCells(const QTreeWidget& l) const {
    QVector<int> w(l.columnCount(), 40);
    for (int c = 0; c < l.columnCount(); ++c) w[c] = std::max(w[c], headerTextWidth(l.header(), c));
    for (int r = 0; r < l.topLevelItemCount(); ++r)
      for (int c = 0; c < l.columnCount(); ++c)
        w[c] = std::max(w[c], l.sizeHintForIndex(l.model()->index(r, c)).width() +
                                  (c == 0 && l.rootIsDecorated() ? l.indentation() : 0));
    return w;
  }
};

QVector<QStringList> rowsOf(int n) {
  const QStringList all = names();
  QVector<QStringList> rows;
  for (int i = 0; i < n; ++i)
    rows.append({all[i % all.size()], QString::number(i * 37 % 10000),
                 i % 97 == 5 ? QStringLiteral("zwei\nZeilen, die zweite länger") : i % 89 == 3 ? QStringLiteral("Ωmega") : QStringLiteral("ok")});
  return rows;
}

TEST(TextWidths, ListsWidenedByTheirTextsAsTheViewWidensThem) {
  for (bool decorated : {false, true})
    for (int n : {1, 12, 300, 1000}) {
      Lists lists(rowsOf(n), decorated);
      EXPECT_EQ(lists.widths(lists.told), lists.widths(lists.measured)) << n << (decorated ? " decorated" : "");
      EXPECT_EQ(lists.widths(lists.told), lists.widestCells(lists.told)) << n;
    }
}

// The view measures at most a thousand rows; the texts count every row, so a
// long name among the last rows of a longer list is not cut.
TEST(TextWidths, EveryRowOfALongListCounts) {
  QVector<QStringList> rows = rowsOf(1500);
  rows[1499][0] = QStringLiteral("Wolkenkuckucksheim-Überschwänglichkeitsverwaltung, Adalbert-Maximilian");
  Lists lists(rows, false);
  EXPECT_EQ(lists.widths(lists.told), lists.widestCells(lists.told));
  EXPECT_GT(lists.told.columnWidth(0), lists.measured.columnWidth(0));
  EXPECT_EQ(lists.told.columnWidth(1), lists.measured.columnWidth(1));
}

// A table that counts the measures it takes of its columns.
struct CountingTable : QTableView {
  mutable int measures = 0;
  int sizeHintForColumn(int column) const override {
    ++measures;
    return QTableView::sizeHintForColumn(column);
  }
};

// Two tables over the same rows, their columns as wide: one widened by its own
// measure, the other measured only where its texts may not fit. The widths
// are the same; a table whose cells all fit is not measured at all.
TEST(TextWidths, ATableMeasuredOnlyWhereItsTextsMayNotFitWidensAsItsOwnMeasure) {
  struct Case {
    const char* what;
    int rows, width;
    bool grid, measured;
    QString header;  // of the first column
  } cases[] = {
      {"every cell fits", 300, 420, true, false, "Name"},
      {"cells wider than their columns", 300, 40, true, true, "Name"},
      {"the same without a grid", 300, 40, false, true, "Name"},
      {"one row", 1, 40, true, true, "Name"},
      {"the cells fit, a header does not", 12, 300, true, false,
       "Name, Vorname, Geburtsname und weitere Angaben zum Prüfling aus der Prüflingsdatenbank"},
      {"more rows than the table measures", 1200, 40, true, true, "Name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QVector<QStringList> rows = rowsOf(c.rows);
    QStandardItemModel model(c.rows, 3);
    model.setHorizontalHeaderLabels({c.header, "Nr.", "Text"});
    for (int r = 0; r < c.rows; ++r)
      for (int col = 0; col < 3; ++col) model.setItem(r, col, new QStandardItem(rows[r][col]));
    CountingTable measured, told;
    for (CountingTable* t : {&measured, &told}) {
      t->setModel(&model);
      t->setShowGrid(c.grid);
      t->horizontalHeader()->setStretchLastSection(false);
      for (int col = 0; col < 3; ++col) t->setColumnWidth(col, c.width);
    }
    widenColumnsToContents(&measured);
    widenTableColumnsToContents(&told);
    QVector<int> byMeasure, byTexts;
    for (int col = 0; col < 3; ++col) {
      byMeasure << measured.columnWidth(col);
      byTexts << told.columnWidth(col);
    }
    EXPECT_EQ(byTexts, byMeasure);
    EXPECT_EQ(told.measures > 0, c.measured) << told.measures;
  }
}

} // namespace
