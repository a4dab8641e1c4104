/*
 * Turns typed text into field values, shows field values as text, and writes single fields under a
 * record lock, for a grid and a form over one table. TableModel serves the grid: each row is the
 * record with the next number up, read through a separate reader object, while every write goes
 * through the shared table and then sets the reader back. DataWindowView stacks the grid at index
 * 0 and the form at index 1, and both follow the table's current record. A form edit is parsed,
 * written, and then the model is reloaded and both views are brought back to the record. The
 * filling_ flag keeps changes made by the code itself from being taken as user input.
 */
#include "tools/datagrid.h"

#include "platform/base/number.h"
#include "platform/desktop/interaction.h"
#include "settings/dates.h"
#include "tables/opendb.h"

#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTableView>
#include <cmath>

namespace qv::tools {

namespace {

const QString kCaption = QStringLiteral("Datensatz");

// Passes a width of 0 and the field's decimals, unlike the width-checked formatting in
// parseFieldInput.
QString numberText(double v, int decimals) { return base::formatNumber(v, 0, decimals); }

} // namespace

// ok is set only after a case breaks normally. Every refusal returns early with ok false and a
// German error text.
FieldInput parseFieldInput(const xbase::FieldDef& field, const QString& text) {
  FieldInput r;
  const QString t = text.trimmed();
  switch (field.type) {
    case 'C':
      // The length of the untrimmed text is checked and that text is stored, so for a field of
      // width 5, "Meier " (6 characters) is refused.
      if (text.size() > field.length) {
        r.error = QStringLiteral("Der Text ist länger als das Feld %1 (%2 Zeichen).").arg(field.name).arg(field.length);
        return r;
      }
      r.value = text;
      break;
    case 'M':
      r.value = text;
      break;
    case 'N':
    case 'F': {
      // An empty number is stored as 0.
      if (t.isEmpty()) {
        r.value = 0.0;
        break;
      }
      // The pattern allows an optional sign, digits with an optional point or comma fraction, or a
      // fraction alone. "12,5", "-3", ",5" and "7." pass; "1e3" and "1.000,5" do not.
      static const QRegularExpression number(QStringLiteral("^[+-]?(\\d+([.,]\\d*)?|[.,]\\d+)$"));
      if (!number.match(t).hasMatch()) {
        r.error = QStringLiteral("\"%1\" ist keine gültige Zahl für das Feld %2.").arg(t, field.name);
        return r;
      }
      const double v = base::parseNumber(t);
      const QString shown = base::formatNumber(v, field.length, field.decimals);
      // A '*' in the number formatted to the field's width and decimals is taken to mean the
      // number does not fit.
      if (shown.contains(u'*')) {
        r.error = QStringLiteral("Die Zahl %1 passt nicht in das Feld %2 (%3,%4).")
                      .arg(t, field.name)
                      .arg(field.length)
                      .arg(field.decimals);
        return r;
      }
      r.value = v;
      break;
    }
    case 'D': {
      // An empty text or the empty date mask gives a null date.
      if (t.isEmpty() || t == QLatin1String("  .  .")) {
        r.value = QDate();
        break;
      }
      // The format is strict, so "31.02.2024" gives an invalid date and is refused.
      const QDate d = QDate::fromString(t, QStringLiteral("dd.MM.yyyy"));
      if (!d.isValid()) {
        r.error = QStringLiteral("\"%1\" ist kein gültiges Datum (TT.MM.JJJJ) für das Feld %2.").arg(t, field.name);
        return r;
      }
      r.value = d;
      break;
    }
    case 'L': {
      const QString u = t.toUpper();
      if (u == QLatin1String("J") || u == QLatin1String("T") || u == QLatin1String("Y") || u == QLatin1String("JA") ||
          u == QLatin1String(".T."))
        r.value = true;
      else if (u.isEmpty() || u == QLatin1String("N") || u == QLatin1String("F") || u == QLatin1String("NEIN") ||
               u == QLatin1String(".F."))
        r.value = false;
      else {
        r.error = QStringLiteral("\"%1\" ist kein logischer Wert (J/N) für das Feld %2.").arg(t, field.name);
        return r;
      }
      break;
    }
    default:
      r.error = QStringLiteral("Felder des Typs %1 können hier nicht bearbeitet werden.").arg(QChar::fromLatin1(field.type));
      return r;
  }
  r.ok = true;
  return r;
}

// A blank numeric field shows as empty rather than "0". An invalid date shows as empty. A logical
// field shows J or N, and a memo is shown unchanged. All other types lose their trailing spaces.
QString fieldDisplay(const xbase::Table& table, int field) {
  const xbase::FieldDef f = table.fieldDef(field);
  switch (f.type) {
    case 'N':
    case 'F': {
      const QByteArray raw = table.rawField(field).trimmed();
      if (raw.isEmpty()) return QString();
      return numberText(table.getNumber(field), f.decimals);
    }
    case 'D': {
      const QDate d = table.getDate(field);
      return d.isValid() ? d.toString(QStringLiteral("dd.MM.yyyy")) : QString();
    }
    case 'L':
      return table.getLogical(field) ? QStringLiteral("J") : QStringLiteral("N");
    case 'M':
      return table.getString(field);
    default: {
      QString s = table.getString(field);
      while (s.endsWith(u' ')) s.chop(1);
      return s;
    }
  }
}

// The order is: read-only check, move to recno, lock, put, read the error, unlock. An error box is
// shown only when the put fails.
bool writeFieldLocked(desktop::Window* owner, xbase::Table& table, quint32 recno, int field, const QVariant& value) {
  QWidget* w = desktop::widgetOf(owner);
  if (table.isReadOnly()) {
    desktop::infoBox(w, kCaption, QStringLiteral("Die Tabelle ist schreibgeschützt geöffnet; nichts wurde geändert."));
    return false;
  }
  // A record that cannot be reached returns false without any box.
  if (!table.goTo(recno) || table.eof()) return false;
  if (!LOCK(owner, &table, QStringLiteral("R"))) {
    desktop::infoBox(w, kCaption,
                     QStringLiteral("Der Datensatz %1 wird gerade an einem anderen Platz bearbeitet; "
                                    "die Änderung wurde nicht gespeichert.")
                         .arg(recno));
    return false;
  }
  const bool ok = table.put(field, value);
  // The error text is read before unlock, so the message is the one the put left.
  const QString error = table.lastError();
  table.unlock();
  if (!ok) desktop::errorBox(w, kCaption, QStringLiteral("Die Änderung wurde nicht gespeichert.\r\n") + error);
  return ok;
}

// --- grid model ---------------------------------------------------------------------

TableModel::TableModel(desktop::Window* owner, std::shared_ptr<xbase::Table> table,
                       std::shared_ptr<xbase::Table> reader, QObject* parent)
    : QAbstractTableModel(parent), owner_(owner), table_(std::move(table)), reader_(std::move(reader)) {
  // The row count is taken once here, and only reload() reads it again.
  rows_ = table_ ? int(table_->recCount()) : 0;
}

int TableModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }
int TableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() || !table_ ? 0 : table_->fieldCount();
}

QVariant TableModel::data(const QModelIndex& index, int role) const {
  // Roles other than display, edit and foreground give an empty value.
  if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole && role != Qt::ForegroundRole)) return {};
  const quint32 recno = quint32(index.row() + 1);
  // The reader moves only when it is on another record or at the end. reads_ counts these moves.
  if (reader_->recNo() != recno || reader_->eof()) {
    ++reads_;
    reader_->goTo(recno);
  }
  // Deleted records are painted gray.
  if (role == Qt::ForegroundRole) return reader_->deleted() ? QVariant(QColor(Qt::gray)) : QVariant();
  QString s = fieldDisplay(*reader_, index.column());
  // A memo shows only its first line in the cell, while the edit role gives its full text.
  if (reader_->fieldDef(index.column()).type == 'M' && role == Qt::DisplayRole) s = s.section(u'\n', 0, 0);
  return s;
}

QVariant TableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole || !table_) return {};
  if (orientation == Qt::Horizontal) return table_->fieldDef(section).name;
  // The row header shows the record number: row 0 shows "1".
  return QString::number(section + 1);
}

Qt::ItemFlags TableModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags f = QAbstractTableModel::flags(index);
  if (table_ && !table_->isReadOnly()) f |= Qt::ItemIsEditable;
  return f;
}

// The text is parsed by the column's field type and written to the shared table. The reader is
// then moved to 0, so the next data() call moves it again and reads the new value.
bool TableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (role != Qt::EditRole || !index.isValid()) return false;
  const xbase::FieldDef def = table_->fieldDef(index.column());
  const FieldInput in = parseFieldInput(def, value.toString());
  if (!in.ok) {
    desktop::infoBox(desktop::widgetOf(owner_), kCaption, in.error + QStringLiteral("\r\nNichts wurde geändert."));
    return false;
  }
  if (!writeFieldLocked(owner_, *table_, quint32(index.row() + 1), index.column(), in.value)) return false;
  reader_->goTo(0);  // read the record again
  emit dataChanged(index, index);
  return true;
}

void TableModel::closeReader() {
  // When the reader is already the shared table, there is nothing to close. Afterwards, painting
  // moves the browser's current record.
  if (reader_ == table_) return;
  reader_->close();
  reader_ = table_;
}

void TableModel::reload() {
  beginResetModel();
  // Moving the reader to 0 makes the next read fetch the record afresh, and the row count is read
  // again inside the reset.
  reader_->goTo(0);
  rows_ = int(table_->recCount());
  endResetModel();
}

// --- grid and form ------------------------------------------------------------------

DataWindowView::DataWindowView(desktop::Window* owner, std::shared_ptr<xbase::Table> table, QWidget* parent)
    : QStackedWidget(parent), owner_(owner), table_(std::move(table)) {
  // The grid reads through a table object of its own, so that painting never
  // moves the browser's current record.
  std::shared_ptr<xbase::Table> reader = xbase::Table::open(table_->path(), {table_->driver(), false, true});
  // If the second open fails, the grid falls back to reading through the shared table.
  if (!reader) reader = table_;
  model_ = new TableModel(owner, table_, reader, this);
  grid_ = new QTableView(this);
  grid_->setObjectName(QStringLiteral("GRID"));
  // The row height is set while the grid has no rows yet: set afterwards it
  // resizes (and signals) every row of the table one by one.
  grid_->verticalHeader()->setDefaultSectionSize(grid_->fontMetrics().height() + 6);
  grid_->setModel(model_);
  grid_->setSelectionBehavior(QAbstractItemView::SelectItems);
  grid_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                         QAbstractItemView::AnyKeyPressed);
  addWidget(grid_);
  // Moving to another row in the grid moves the table's current record through gridMoved.
  connect(grid_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& now) { gridMoved(now.row()); });

  auto* scroll = new QScrollArea(this);
  scroll->setObjectName(QStringLiteral("FORM"));
  scroll->setWidgetResizable(true);
  auto* form = new QWidget;
  auto* layout = new QFormLayout(form);
  for (int i = 0; i < table_->fieldCount(); ++i) {
    const xbase::FieldDef f = table_->fieldDef(i);
    QWidget* edit = nullptr;
    if (f.type == 'M') {
      auto* m = new QPlainTextEdit(form);
      // A memo is four lines high. Its "field" property is what eventFilter looks for to write it
      // on focus out.
      m->setFixedHeight(m->fontMetrics().height() * 4 + 10);
      m->setProperty("field", i);
      m->installEventFilter(this);
      edit = m;
    } else {
      auto* e = new QLineEdit(form);
      // Character fields are limited to their width. Other types allow at least 10 characters, so
      // a date such as 01.02.2024 fits in a date field of width 8.
      e->setMaxLength(f.type == 'C' ? f.length : std::max(f.length, 10));
      // A line edit is written when editing finishes.
      connect(e, &QLineEdit::editingFinished, this, [this, i] { formEdited(i); });
      edit = e;
    }
    edit->setObjectName(f.name);
    if (table_->isReadOnly()) {
      if (auto* e = qobject_cast<QLineEdit*>(edit)) e->setReadOnly(true);
      if (auto* m = qobject_cast<QPlainTextEdit*>(edit)) m->setReadOnly(true);
    }
    layout->addRow(f.name, edit);
    // The position in edits_ equals the field index, which formEdited and formEdit rely on.
    edits_.push_back(edit);
  }
  scroll->setWidget(form);
  addWidget(scroll);
}

bool DataWindowView::eventFilter(QObject* watched, QEvent* event) {
  // A memo is written when the input leaves it.
  if (event->type() == QEvent::FocusOut && watched->property("field").isValid())
    formEdited(watched->property("field").toInt());
  return QStackedWidget::eventFilter(watched, event);
}

QWidget* DataWindowView::formEdit(const QString& fieldName) const {
  const int i = table_->fieldIndex(fieldName);
  // An unknown name gives a negative index and so a null result.
  return i >= 0 && i < int(edits_.size()) ? edits_[size_t(i)] : nullptr;
}

void DataWindowView::showForm() {
  setCurrentIndex(1);
  fillForm();
}
void DataWindowView::showGrid() {
  setCurrentIndex(0);
  followTable();
}

// While notify_ is off, nothing follows. At end of file the grid selection is left as it is and
// the form is cleared.
void DataWindowView::followTable() {
  if (!notify_) return;
  const quint32 recno = table_->eof() ? 0 : table_->recNo();
  if (recno > 0) {
    // filling_ makes gridMoved ignore the currentRowChanged caused by this call, so the table is
    // not moved back. The current column is kept, or column 0 when there is none.
    filling_ = true;
    const int col = std::max(0, grid_->currentIndex().column());
    grid_->setCurrentIndex(model_->index(int(recno) - 1, col));
    filling_ = false;
  }
  fillForm();
}

void DataWindowView::fillForm() {
  // filling_ stops formEdited from acting on the edits made here. Resetting the modified flags
  // means only later user changes are written.
  filling_ = true;
  const bool atEnd = table_->eof();
  for (int i = 0; i < int(edits_.size()); ++i) {
    const QString value = atEnd ? QString() : fieldDisplay(*table_, i);
    if (auto* e = qobject_cast<QLineEdit*>(edits_[size_t(i)])) {
      e->setText(value);
      e->setModified(false);
    } else if (auto* m = qobject_cast<QPlainTextEdit*>(edits_[size_t(i)])) {
      m->setPlainText(value);
      m->document()->setModified(false);
    }
  }
  filling_ = false;
}

void DataWindowView::formEdited(int field) {
  // Nothing is written at end of file or for an unmodified edit. The flag is reset before writing,
  // so a second editingFinished does not write again.
  if (filling_ || table_->eof()) return;
  QString text;
  if (auto* e = qobject_cast<QLineEdit*>(edits_[size_t(field)])) {
    if (!e->isModified()) return;
    text = e->text();
    e->setModified(false);
  } else if (auto* m = qobject_cast<QPlainTextEdit*>(edits_[size_t(field)])) {
    if (!m->document()->isModified()) return;
    text = m->toPlainText();
    m->document()->setModified(false);
  }
  const quint32 recno = table_->recNo();
  const FieldInput in = parseFieldInput(table_->fieldDef(field), text);
  bool written = false;
  if (!in.ok)
    desktop::infoBox(desktop::widgetOf(owner_), kCaption, in.error + QStringLiteral("\r\nNichts wurde geändert."));
  else
    written = writeFieldLocked(owner_, *table_, recno, field, in.value);
  // The table is returned to the record that was edited. After a refused or failed write, the form
  // shows the stored value again before the grid is reloaded.
  table_->goTo(recno);
  if (!written) fillForm();  // the stored value again
  model_->reload();
  followTable();
}

void DataWindowView::gridMoved(int row) {
  if (filling_ || !notify_ || row < 0) return;
  // Grid row 0 is record 1. The table's current record moves and the form is refilled with it.
  table_->goTo(quint32(row + 1));
  fillForm();
}

void DataWindowView::reload() {
  // The grid model is reset, and then both views are brought to the table's current record.
  model_->reload();
  followTable();
}

} // namespace qv::tools
