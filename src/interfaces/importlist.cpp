/*
 * Turns the records of an import table into rows of text, sorts them by a column, and shows them
 * in a table view whose marks drive the counters, radio buttons and OK button of a dialog.
 * readImportRows opens the table, skips deleted records and builds one row per record through
 * examineeImportRow or examinerImportRow, each ending with the record number. ImportListModel
 * reads the rows through a pointer to the vector that ImportList owns, so ImportList calls setRows
 * again after each change to that vector. ImportList finds its controls in the dialog by name, and
 * setColumns must run before show, since it resets the rows and adds the hidden RECNO column.
 */
#include "interfaces/importlist.h"

#include "platform/desktop/interaction.h"
#include "platform/desktop/layoutcheck.h"
#include "platform/xbase/table.h"
#include "settings/messages.h"
#include "settings/strings.h"
#include "tables/tabledriver.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QRadioButton>
#include <QStyle>
#include <QTableView>
#include <algorithm>
#include <numeric>

namespace qv::interfaces {

namespace {

// Converts a UTF-8 literal; used for the captions that hold umlauts.
QString S(const char* s) { return QString::fromUtf8(s); }

// The field's text as the import stores it (control characters as blanks),
// empty when the table lacks the field.
QString field(const xbase::Table& t, const char* name) {
  // A negative index means the table has no such field, so the text is empty.
  const int i = t.fieldIndex(QLatin1String(name));
  if (i < 0) return QString();
  QString text = t.getString(i);
  blankControls(text);
  return text;
}

// Index of a column name in the examinee and examiner rows.
int elementOf(const QString& columnName) {
  // Names 0 to 8 are the positions in an examinee row; GRP and SET map to 1 and 2, their positions
  // in an examiner row. Example: "prnr1" gives 3, and an unknown name gives -1.
  static const char* const names[] = {"NAME", "AVNR", "JAHR1", "PRNR1", "JAHR2", "PRNR2", "WH", "TEIL", "BERUF"};
  for (int i = 0; i < 9; ++i)
    if (columnName.compare(QLatin1String(names[i]), Qt::CaseInsensitive) == 0) return i;
  if (columnName.compare(QLatin1String("GRP"), Qt::CaseInsensitive) == 0) return 1;
  if (columnName.compare(QLatin1String("SET"), Qt::CaseInsensitive) == 0) return 2;
  return -1;
}

} // namespace

// Each entry is caption, field name, width in characters and alignment (as data() maps it: 1
// right, 2 centred, otherwise left); the order matches the values of examineeImportRow.
LVColumns importColumnsDevudazi() {
  return {{QStringLiteral("Name"), QStringLiteral("NAME"), 16, 0},
          {QStringLiteral("AVNr."), QStringLiteral("AVNR"), 10, 0},
          {QStringLiteral("JahrT1"), QStringLiteral("JAHR1"), 6, 0},
          {S("PrüfNr.T1"), QStringLiteral("PRNR1"), 7, 1},
          {QStringLiteral("JahrT2"), QStringLiteral("JAHR2"), 6, 0},
          {S("PrüfNr.T2"), QStringLiteral("PRNR2"), 7, 1},
          {QStringLiteral("WH"), QStringLiteral("WH"), 4, 2},
          {QStringLiteral("Teil"), QStringLiteral("TEIL"), 4, 2},
          {QStringLiteral("Beruf"), QStringLiteral("BERUF"), 20, 0}};
}

LVColumns importColumnsPruefer() {
  return {{QStringLiteral("Name"), QStringLiteral("NAME"), 16, 0},
          {QStringLiteral("Gruppe"), QStringLiteral("GRP"), 10, 0},
          {QStringLiteral("Set"), QStringLiteral("SET"), 20, 0}};
}

// BERUF counts as a trade number only from 1 to 7 and within tradeNames: "3" with seven names
// gives tradeNames[2], while "9", "x" or an empty field give "unbekannt". The last character of WH
// fills the WH column and the first fills TEIL, so "AB" gives WH "B" and TEIL "A".
ImportRow examineeImportRow(const xbase::Table& t, const QStringList& tradeNames) {
  const QString wh = field(t, "WH");
  bool ok = false;
  const int trade = field(t, "BERUF").trimmed().toInt(&ok);
  const QString tradeName =
      ok && trade >= 1 && trade <= 7 && trade <= tradeNames.size() ? tradeNames[trade - 1] : QStringLiteral("unbekannt");
  return {field(t, "NAME").trimmed(), field(t, "AVNR").trimmed(), field(t, "JAHR"), field(t, "PNR"),
          field(t, "JAHR_G"), field(t, "PNR_G"), wh.right(1), wh.left(1), tradeName, QString::number(t.recNo())};
}

// Four values, the record number last, matching importColumnsPruefer plus the hidden RECNO column.
ImportRow examinerImportRow(const xbase::Table& t) {
  return {field(t, "PRNAME").trimmed(), field(t, "GRUPPE").trimmed(), field(t, "SET"), QString::number(t.recNo())};
}

// The driver comes from GETDRIVER's name for the file, falling back to the default driver when
// that name is not known. When a goTo fails the rows read up to then stay in *rows.
bool readImportRows(const QString& dbfPath, bool examinees, const QStringList& tradeNames, ImportRows* rows,
                    QString* error, bool detectUtf8, std::optional<base::CodePage> unmarkedAs) {
  rows->clear();
  const auto driver = xbase::driverFromName(GETDRIVER(nullptr, dbfPath)).value_or(defaultXbaseDriver());
  xbase::OpenOptions options{driver, true, true, detectUtf8};
  options.unmarkedAs = unmarkedAs;
  auto t = xbase::Table::open(dbfPath, options, error);
  if (!t) return false;
  // With the deleted filter and any filter off, goTo reaches every record from 1 to count; deleted
  // records are skipped by the check in the loop instead.
  t->setDeletedFilter(false);
  t->clearFilter();
  const quint32 count = t->recCount();
  rows->reserve(int(count));
  for (quint32 r = 1; r <= count; ++r) {
    if (!t->goTo(r)) {
      // error may be null; only then is the table's last error lost.
      if (error) *error = t->lastError();
      return false;
    }
    if (t->deleted()) continue;
    rows->append(examinees ? examineeImportRow(*t, tradeNames) : examinerImportRow(*t));
  }
  t->close();
  return true;
}

// Returns the first name (value 0) holding a character that is not a letter, a digit or one of the
// marks; empty when every name passes. Example: "O'Neil-Smith" passes, "Müller*" is returned.
QString strangeName(const ImportRows& rows) {
  static const QString kNameMarks = QStringLiteral(" -'.,/()&");
  for (const ImportRow& row : rows) {
    const QString name = row.value(0);
    for (QChar c : name)
      if (!c.isLetter() && !c.isDigit() && !kNameMarks.contains(c)) return name;
  }
  return {};
}

// Only these columns sort; the caption is the text TXT103 shows for the order. Each of JAHR1 and
// PRNR1 names one order, and likewise for part 2.
ImportOrder importOrderOf(const QString& c) {
  auto is = [&](const char* n) { return c.compare(QLatin1String(n), Qt::CaseInsensitive) == 0; };
  if (is("NAME")) return {true, QStringLiteral("Name")};
  if (is("AVNR")) return {true, QStringLiteral("Ausb.Vertrags-Nr.")};
  if (is("GRP")) return {true, S("Prüfer-Gruppe")};
  if (is("SET")) return {true, S("Prüfer-Sets")};
  if (is("JAHR1") || is("PRNR1")) return {true, S("Jahr+PrüfNr.T1")};
  if (is("JAHR2") || is("PRNR2")) return {true, S("Jahr+PrüfNr.T2")};
  return {};
}

// Returns false, leaving the rows untouched, for a column importOrderOf does not sort.
bool sortImportRows(ImportRows& rows, const QString& columnName) {
  if (!importOrderOf(columnName).sorts) return false;
  int first = elementOf(columnName);
  bool pair = false;
  if (columnName.compare(QLatin1String("JAHR1"), Qt::CaseInsensitive) == 0 ||
      columnName.compare(QLatin1String("PRNR1"), Qt::CaseInsensitive) == 0) {
    // Year and number columns sort on both values together: for JAHR1 or PRNR1 the key is value(2)
    // followed by value(3).
    first = 2;
    pair = true;
  } else if (columnName.compare(QLatin1String("JAHR2"), Qt::CaseInsensitive) == 0 ||
             columnName.compare(QLatin1String("PRNR2"), Qt::CaseInsensitive) == 0) {
    first = 4;
    pair = true;
  }
  // The key of each row once, then a stable sort of the positions.
  QVector<QString> keys(rows.size());
  for (int i = 0; i < rows.size(); ++i)
    keys[i] = rows[i].value(first) + (pair ? rows[i].value(first + 1) : QString());
  std::vector<int> order(size_t(rows.size()));
  std::iota(order.begin(), order.end(), 0);
  // Case-sensitive comparison by character codes; the stable sort keeps rows with equal keys in
  // their read order.
  std::stable_sort(order.begin(), order.end(),
                   [&](int a, int b) { return QString::compare(keys[a], keys[b], Qt::CaseSensitive) < 0; });
  ImportRows sorted;
  sorted.reserve(rows.size());
  // Each row is moved into the new vector once, then the new vector replaces rows.
  for (int i : order) sorted.append(std::move(rows[i]));
  rows = std::move(sorted);
  return true;
}

// ---------------------------------------------------------------- model

ImportListModel::ImportListModel(QObject* parent) : QAbstractTableModel(parent) {}

// A model reset, so the view drops its marks and rereads columns and rows.
void ImportListModel::setColumns(const LVColumns& columns) {
  beginResetModel();
  columns_ = columns;
  endResetModel();
}

// Keeps the pointer, not a copy; the vector must outlive the model's use of it, and placeholder
// shows one row in place of the rows.
void ImportListModel::setRows(const ImportRows* rows, bool placeholder) {
  beginResetModel();
  rows_ = rows;
  placeholder_ = placeholder;
  endResetModel();
}

int ImportListModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid() || columns_.isEmpty()) return 0;
  // The placeholder row stands in for an empty list: "kein Eintrag" in the first column, "0" as
  // its record number.
  if (placeholder_) return 1;
  return rows_ ? int(rows_->size()) : 0;
}

int ImportListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : int(columns_.size());
}

QVariant ImportListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.column() >= columns_.size()) return {};
  if (role == Qt::DisplayRole) {
    // The last column is the hidden RECNO column, taken from the row's last value.
    const bool recno = index.column() == columns_.size() - 1;
    if (placeholder_) return index.column() == 0 ? QStringLiteral("kein Eintrag") : recno ? QStringLiteral("0") : QString();
    if (!rows_ || index.row() >= rows_->size()) return {};
    const ImportRow& row = (*rows_)[index.row()];
    // The record number stands last in the row, whatever the column count.
    return recno ? row.value(row.size() - 1) : row.value(index.column());
  }
  if (role == Qt::TextAlignmentRole) {
    const int a = columns_[index.column()].align;
    // Alignment code 1 is right, 2 centred, anything else left; always vertically centred.
    return int((a == 1 ? Qt::AlignRight : a == 2 ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter);
  }
  return {};
}

QVariant ImportListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= columns_.size()) return {};
  if (role == Qt::DisplayRole) return columns_[section].caption;
  if (role == Qt::TextAlignmentRole) {
    const int a = columns_[section].align;
    return int((a == 1 ? Qt::AlignRight : a == 2 ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter);
  }
  return {};
}

// ---------------------------------------------------------------- component

namespace {

// The widest value a column commonly shows, so that it is never cut.
QString typicalValue(const QString& column) {
  // Sample values used only to size these columns; other columns get no sample.
  if (column == QLatin1String("JAHR1") || column == QLatin1String("JAHR2")) return QStringLiteral("2024WI");
  if (column == QLatin1String("PRNR1") || column == QLatin1String("PRNR2")) return QStringLiteral("99999");
  if (column == QLatin1String("AVNR")) return QStringLiteral("9999999999");
  return QString();
}

} // namespace


// A row-wise table with Shift and Ctrl selection, no editing and no row header; the row height is
// the font height plus 4 pixels.
QWidget* ImportList::makeView(QWidget* parent) {
  auto* v = new QTableView(parent);
  v->setSelectionBehavior(QAbstractItemView::SelectRows);
  v->setSelectionMode(QAbstractItemView::ExtendedSelection);
  v->setEditTriggers(QAbstractItemView::NoEditTriggers);
  v->setShowGrid(true);
  v->setWordWrap(false);
  v->verticalHeader()->hide();
  v->verticalHeader()->setDefaultSectionSize(v->fontMetrics().height() + 4);
  v->horizontalHeader()->setSectionsClickable(true);
  v->horizontalHeader()->setHighlightSections(false);
  v->horizontalHeader()->setStretchLastSection(true);
  v->horizontalHeader()->setMinimumSectionSize(0);
  // Marks stay visible when the list loses the focus.
  QPalette p = v->palette();
  p.setColor(QPalette::Inactive, QPalette::Highlight, p.color(QPalette::Active, QPalette::Highlight));
  p.setColor(QPalette::Inactive, QPalette::HighlightedText, p.color(QPalette::Active, QPalette::HighlightedText));
  v->setPalette(p);
  return v;
}

// Needs a LISTVIEW1 table view in the dialog. Header clicks go to LISTVIEWCOLUMNCLICK, the
// viewport's events are filtered for mouse clicks and the view's for keys, and clicks on RB1, RB2
// and CHK2 go to BUTTONCLICK; a missing button is skipped.
ImportList::ImportList(desktop::Dialog& window) : QObject(&window), window_(window) {
  view_ = window.controlAs<QTableView>(QStringLiteral("LISTVIEW1"));
  Q_ASSERT(view_);
  model_ = new ImportListModel(view_);
  view_->setModel(model_);
  connect(view_->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int c) { LISTVIEWCOLUMNCLICK(c); });
  view_->viewport()->installEventFilter(this);
  view_->installEventFilter(this);
  for (const char* n : {"RB1", "RB2", "CHK2"})
    if (auto* b = window.controlAs<QAbstractButton>(QLatin1String(n))) {
      const QString name = QLatin1String(n);
      connect(b, &QAbstractButton::clicked, this, [this, name] { BUTTONCLICK(name); });
    }
}

bool ImportList::eventFilter(QObject* watched, QEvent* event) {
  // The view has applied the click to its marks when the button goes up.
  if (watched == view_->viewport() && event->type() == QEvent::MouseButtonRelease && view_->isEnabled())
    LISTVIEWMOUSEBUTTONDOWN();
  // Marks changed from the keyboard (Shift or Ctrl with the arrows, Space,
  // Ctrl+A) follow the same rules; only a click beside the rows asks why.
  if (watched == view_ && event->type() == QEvent::KeyRelease && view_->isEnabled() && markedCount() > 0)
    LISTVIEWMOUSEBUTTONDOWN();
  // The event is always passed on, so the view still handles every click and key.
  return QObject::eventFilter(watched, event);
}

void ImportList::setColumns(const LVColumns& columns) {
  // The appended RECNO column has width 0, so the loop below hides it.
  LVColumns all = columns;
  all.append({QString(), QStringLiteral("RECNO"), 0, 0});
  // Rows are emptied before the columns change, so old rows never show under new columns.
  rows_.clear();
  model_->setRows(&rows_, false);
  model_->setColumns(all);
  // Widths in characters of the list's font, each at least as wide as its
  // caption and a typical value; the last column takes the rest of the list's
  // width, so that the list needs no sideways scrolling (long trade names are
  // elided there).
  const QFontMetrics fm(view_->font());
  // The focus frame margin plus one pixel on each side, plus 6 pixels.
  const int margin = 2 * (view_->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view_) + 1) + 6;
  QHeaderView* header = view_->horizontalHeader();
  for (int c = 0; c < all.size(); ++c) {
    view_->setColumnHidden(c, all[c].width <= 0);
    if (all[c].width <= 0) continue;
    const QString sample = typicalValue(all[c].name);
    // Example: 16 characters at an average of 7 pixels give 112 plus the margin; AVNR also tries
    // the advance of "9999999999", and the widest of the three wins.
    const int width = std::max({all[c].width * fm.averageCharWidth() + margin,
                                sample.isEmpty() ? 0 : fm.horizontalAdvance(sample) + margin, header->sectionSizeHint(c)});
    view_->setColumnWidth(c, width);
  }
}

void ImportList::CREATELISTVIEW() { setColumns(importColumnsDevudazi()); }
void ImportList::CREATELISTVIEW_PRUEFER() { setColumns(importColumnsPruefer()); }

void ImportList::removeColumns() {
  model_->setRows(nullptr, false);
  model_->setColumns({});
}

bool ImportList::hasColumns() const { return model_->columnCount() > 0; }

// An empty vector shows the placeholder row in a disabled list. TXT101 gets the row count and
// TXT102 the marked count, which starts at 0.
void ImportList::show(ImportRows rows) {
  rows_ = std::move(rows);
  const bool any = !rows_.isEmpty();
  model_->setRows(&rows_, !any);
  desktop::widenColumnsToContents(view_);
  if (any) {
    setText("TXT103", QStringLiteral("Einlese-Folge"));
    view_->setEnabled(true);
    scrollAsChk2();
    enable("RB1", true);
    enable("RB2", true);
    // RB1 starts pressed; OK is only enabled once marks are made or RB1 is clicked.
    press("RB1", true);
    press("RB2", false);
    enable("CHK1", true);
  } else {
    setText("TXT103", QString());
    view_->setEnabled(false);
    press("RB1", false);
    press("RB2", false);
    enable("RB1", false);
    enable("RB2", false);
    enable("PSHOK", false);
  }
  setText("TXT101", QString::number(rows_.size()));
  setText("TXT102", QStringLiteral("0"));
}

// Empties the list and all counters and disables the list, both radio buttons and OK.
void ImportList::clear() {
  rows_.clear();
  model_->setRows(&rows_, false);
  view_->setEnabled(false);
  for (const char* n : {"TXT101", "TXT102", "TXT103"}) setText(n, QString());
  press("RB1", false);
  press("RB2", false);
  enable("RB1", false);
  enable("RB2", false);
  enable("PSHOK", false);
}

// Needs at least two rows and a sortable column in range; TXT103 then names the order before the
// rows are sorted and shown again.
void ImportList::LISTVIEWCOLUMNCLICK(int column) {
  if (rows_.size() < 2 || column < 0 || column >= model_->columns().size()) return;
  const QString name = model_->columns()[column].name;
  const ImportOrder order = importOrderOf(name);
  if (!order.sorts) return;
  setText("TXT103", order.caption);
  sortImportRows(rows_, name);
  refill();
  scrollAsChk2();
}

// TXT102 gets the marked count. With none, RB1 is pressed, RB2 and OK are disabled and a hint is
// shown. Otherwise the label texts decide: with 5 rows and 3 marked, "5" differs from "3", so RB2
// is pressed; all 5 marked presses RB1.
void ImportList::LISTVIEWMOUSEBUTTONDOWN() {
  if (rows_.isEmpty()) return;
  const int marked = markedCount();
  setText("TXT102", QString::number(marked));
  if (marked == 0) {
    press("RB1", true);
    press("RB2", false);
    enable("RB2", false);
    enable("PSHOK", false);
    INFOBOX(&window_, QStringLiteral("Hinweis"), QStringLiteral("Warum klicken Sie in ein leeres Feld ?"));
    return;
  }
  if (text("TXT101") == text("TXT102")) {
    press("RB1", true);
    press("RB2", false);
    enable("RB2", false);
  } else {
    press("RB1", false);
    press("RB2", true);
    enable("RB2", true);
  }
  enable("PSHOK", true);
}

// Names compare case-insensitively; RB1 marks every row, while RB2 leaves the marks and only
// enables OK when rows exist.
void ImportList::BUTTONCLICK(const QString& name) {
  if (name.compare(QLatin1String("RB1"), Qt::CaseInsensitive) == 0) {
    markAll();
    enable("PSHOK", true);
  } else if (name.compare(QLatin1String("RB2"), Qt::CaseInsensitive) == 0) {
    enable("PSHOK", !rows_.isEmpty());
  } else if (name.compare(QLatin1String("CHK2"), Qt::CaseInsensitive) == 0) {
    scrollAsChk2();
  }
}

// The count is shown even when there are no rows to mark.
void ImportList::markAll() {
  if (!rows_.isEmpty()) view_->selectAll();
  setText("TXT102", QString::number(markedCount()));
  view_->setFocus();
}

// Positions in list order, sorted ascending; none for the placeholder row.
QVector<int> ImportList::markedRows() const {
  QVector<int> out;
  if (model_->placeholder() || !view_->selectionModel()) return out;
  for (const QModelIndex& i : view_->selectionModel()->selectedRows()) out.append(i.row());
  std::sort(out.begin(), out.end());
  return out;
}

int ImportList::markedCount() const {
  if (model_->placeholder() || !view_->selectionModel()) return 0;
  return int(view_->selectionModel()->selectedRows().size());
}

// Positions outside the rows are dropped, and the given rows replace any earlier marks.
void ImportList::mark(const QVector<int>& rows) {
  auto* sel = view_->selectionModel();
  if (!sel) return;
  QItemSelection s;
  for (int r : rows)
    if (r >= 0 && r < rows_.size()) s.select(model_->index(r, 0), model_->index(r, model_->columnCount() - 1));
  sel->select(s, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// 0 for a position out of range, an empty row or a last value that is not a number.
quint32 ImportList::recNo(int row) const {
  if (row < 0 || row >= rows_.size() || rows_[row].isEmpty()) return 0;
  return rows_[row].last().toUInt();
}

// Shows the placeholder when rows_ is empty.
void ImportList::refill() { model_->setRows(&rows_, rows_.isEmpty()); }

// A checked CHK2 shows the end of the list, otherwise its start; a missing CHK2 counts as
// unchecked.
void ImportList::scrollAsChk2() {
  auto* chk = window_.controlAs<QCheckBox>(QStringLiteral("CHK2"));
  if (chk && chk->isChecked())
    view_->scrollToBottom();
  else
    view_->scrollToTop();
}

// A missing label is ignored here, and text() reads it as empty.
void ImportList::setText(const char* name, const QString& t) {
  if (auto* l = window_.controlAs<QLabel>(QLatin1String(name))) l->setText(t);
}

QString ImportList::text(const char* name) const {
  auto* l = window_.controlAs<QLabel>(QLatin1String(name));
  return l ? l->text() : QString();
}

void ImportList::press(const char* name, bool on) {
  auto* b = window_.controlAs<QAbstractButton>(QLatin1String(name));
  if (!b) return;
  // Radio buttons of a group release each other; both may stand released.
  const bool exclusive = b->autoExclusive();
  b->setAutoExclusive(false);
  b->setChecked(on);
  b->setAutoExclusive(exclusive);
}

// Works on any control of that name, not only buttons; a missing control is ignored.
void ImportList::enable(const char* name, bool on) {
  if (QWidget* w = window_.control(QLatin1String(name))) w->setEnabled(on);
}

} // namespace qv::interfaces
