#pragma once
// Report list views of the dialogs: columns from a column table, items from a
// row table. Every item keeps its values under the names of the columns; lists
// of table rows carry the record number in a last, hidden column "RECNO".
#include <QString>
#include <QVariant>
#include <QVector>

class QTreeWidget;
class QTreeWidgetItem;

namespace qv {

struct LVCOLUMN {
  QString caption;
  QString name;    // key of the column's values in the items
  int width = 10;  // in characters of the list's font
  int align = 0;   // 0 left, 1 right, 2 centred
};
using LVColumns = QVector<LVCOLUMN>;
using LVRow = QVector<QVariant>;
using LVRows = QVector<LVRow>;

enum class RecNoColumn { Without, With };

// Adds the columns to the list, and with RecNoColumn::With the hidden "RECNO" column.
void CREATELVCOLUMNS(QTreeWidget* list, const LVColumns& columns, RecNoColumn recno = RecNoColumn::Without);
// Replaces the list's items by the rows (one value per column, further values
// are not shown). An empty row table leaves the list as it is.
void FILLLISTVIEW(QTreeWidget* list, const LVRows& rows);

// The names of the list's columns, in order.
QVector<QString> lvColumnNames(const QTreeWidget* list);
// The item's value under a column name (without regard to case); invalid when
// the list has no such column.
QVariant lvValue(const QTreeWidgetItem* item, const QString& columnName);
// How a value is shown in a list: dates as dd.mm.yyyy, everything else as text.
QString lvText(const QVariant& value);

} // namespace qv
