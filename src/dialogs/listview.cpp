/*
 * Builds QTreeWidget report lists from column and row tables and reads their values back by column
 * name. CREATELVCOLUMNS writes each column's caption, name and alignment into the header item.
 * FILLLISTVIEW reuses that header alignment for every cell and stores each raw value beside its
 * shown text. lvColumnNames and lvValue read those roles back, so they only work on columns made
 * by CREATELVCOLUMNS.
 */
#include "dialogs/listview.h"

#include "platform/desktop/layoutcheck.h"

#include <QDate>
#include <QFontMetrics>
#include <QHeaderView>
#include <QTreeWidget>

namespace qv {
namespace {

// A non-null name in column 0 is also how CREATELVCOLUMNS tells that named columns already exist.
constexpr int kNameRole = Qt::UserRole + 1;  // column name, on the header item
// Cells keep the unformatted value here, so lvValue returns a date or number rather than its
// display text.
constexpr int kValueRole = Qt::UserRole + 2; // value, on the items

Qt::Alignment alignment(int code) {
  switch (code) {
    case 1: return Qt::AlignRight | Qt::AlignVCenter;
    case 2: return Qt::AlignHCenter | Qt::AlignVCenter;
    default: return Qt::AlignLeft | Qt::AlignVCenter;
  }
}

} // namespace

void CREATELVCOLUMNS(QTreeWidget* list, const LVColumns& columns, RecNoColumn recno) {
  if (!list) return;
  // A second call appends after the existing named columns: on a list with 3 of them it starts at
  // column 3. A list without a name in column 0, such as a fresh one, is written from column 0.
  const int first = list->headerItem() && list->columnCount() > 0 && !list->headerItem()->data(0, kNameRole).isNull()
                        ? list->columnCount()
                        : 0;
  LVColumns all = columns;
  if (recno == RecNoColumn::With) all.append({QString(), QStringLiteral("RECNO"), 0, 0});
  list->setColumnCount(first + all.size());
  QTreeWidgetItem* header = list->headerItem();
  const QFontMetrics fm(list->font());
  for (int i = 0; i < all.size(); ++i) {
    const LVCOLUMN& c = all[i];
    const int col = first + i;
    header->setText(col, c.caption);
    header->setData(col, kNameRole, c.name);
    header->setTextAlignment(col, alignment(c.align));
    if (c.width <= 0) {
      // Without this the header's minimum section size would keep a zero-width column from
      // shrinking to 0; it applies to every section.
      list->header()->setMinimumSectionSize(0);
      list->setColumnWidth(col, 0);
      list->setColumnHidden(col, true);
    } else {
      // Characters become pixels plus 12 of padding: 10 characters at an average of 7 px give 82
      // px.
      list->setColumnWidth(col, c.width * fm.averageCharWidth() + 12);
    }
  }
  list->header()->setStretchLastSection(false);
  // A caption wider than its column's characters widens the column.
  desktop::widenColumnsToContents(list);
}

void FILLLISTVIEW(QTreeWidget* list, const LVRows& rows) {
  // Returning before clear() is what leaves the list untouched when the table is empty.
  if (!list || rows.isEmpty()) return;
  const int columns = list->columnCount();
  QVector<Qt::Alignment> align(columns);
  for (int j = 0; j < columns; ++j)
    align[j] = Qt::Alignment(list->headerItem()->textAlignment(j)) | Qt::AlignVCenter;
  list->clear();
  QList<QTreeWidgetItem*> items;
  items.reserve(rows.size());
  QVector<QVector<QString>> texts(columns);
  for (QVector<QString>& column : texts) column.reserve(rows.size());
  for (const LVRow& row : rows) {
    auto* item = new QTreeWidgetItem;
    for (int j = 0; j < columns; ++j) {
      // A row shorter than the list leaves the missing columns empty.
      const QVariant v = j < row.size() ? row[j] : QVariant();
      const QString text = lvText(v);
      item->setData(j, kValueRole, v);
      item->setText(j, text);
      item->setTextAlignment(j, align[j]);
      texts[j].append(text);
    }
    items.append(item);
  }
  list->addTopLevelItems(items);
  // Nothing cut: a value wider than its column widens it (the list scrolls).
  // The items hold their texts alone, so the widths are told from the texts.
  desktop::widenColumnsToTexts(list, texts);
}

QVector<QString> lvColumnNames(const QTreeWidget* list) {
  QVector<QString> names;
  if (!list) return names;
  for (int j = 0; j < list->columnCount(); ++j) names.append(list->headerItem()->data(j, kNameRole).toString());
  return names;
}

QVariant lvValue(const QTreeWidgetItem* item, const QString& columnName) {
  if (!item || !item->treeWidget()) return {};
  const QVector<QString> names = lvColumnNames(item->treeWidget());
  for (int j = 0; j < names.size(); ++j)
    if (names[j].compare(columnName, Qt::CaseInsensitive) == 0) return item->data(j, kValueRole);
  return {};
}

QString lvText(const QVariant& value) {
  if (value.typeId() == QMetaType::QDate) {
    const QDate d = value.toDate();
    return d.isValid() ? d.toString(QStringLiteral("dd.MM.yyyy")) : QString();
  }
  return value.toString();
}

} // namespace qv
