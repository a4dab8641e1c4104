/*
 * Previews CSV rows before import and blocks the import when a pre-check finds faults. SETUP
 * stores the rows, their column names and the character-field widths of each column, then starts a
 * one-second single-shot timer that runs PRUEFDATEN. PRUEFDATEN appends fault lines to the hint
 * box and marks the first faulty row; it clears _LOK, which nothing but SETUP sets again, and _LOK
 * gates every enabling of the import button. Without faults it selects all rows through PSHSELEKT.
 * A column click reorders the rows, resets the hint text and checks again. Keys and clicks only
 * report a position and name in labels, and PSHOK hands the selected rows to the owner.
 */
#include "interfaces/import_wnd.h"

#include "dialogs/dialogstyle.h"
#include "dialogs/listview.h"
#include "dialogs/pictures.h"
#include "platform/desktop/interaction.h"
#include "platform/desktop/layoutcheck.h"
#include "settings/dates.h"
#include "settings/globals.h"
#include "tables/structures.h"

#include <QAbstractTableModel>
#include <QDate>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTreeView>
#include <algorithm>

namespace qv {

namespace {
QString S(const char* s) { return QString::fromUtf8(s); }

const QString kCrLf = QStringLiteral("\r\n");
const QString kSelectAll = S("ALLE Prüflinge selektieren");
const QString kReset = QStringLiteral("RESET Auswahl");
const QString kLook = S("Prüfen Sie die Daten optisch auf Richtigkeit. Ein Prüflauf auf grobe Fehler wird "
                        "automatisch ausgelöst.");

// The kind of a value decides how it compares and which checks apply.
bool isText(const QVariant& v) { return v.typeId() == QMetaType::QString; }
bool isDate(const QVariant& v) { return v.typeId() == QMetaType::QDate; }

// Values of one column compare by their kind: texts as whole texts, dates,
// numbers and logicals by value.
bool lessOrEqual(const QVariant& a, const QVariant& b) {
  // Texts compare by QString::compare, case-sensitive by code unit; an empty text sorts before any
  // other.
  if (isText(a) && isText(b)) return QString::compare(a.toString(), b.toString()) <= 0;
  if (isDate(a) && isDate(b)) {
    const QDate x = a.toDate(), y = b.toDate();
    // An invalid date sorts before every date, and before another invalid one too.
    if (!x.isValid()) return true;
    return y.isValid() && x <= y;
  }
  // Logicals: false sorts before true.
  if (a.typeId() == QMetaType::Bool) return !a.toBool() || b.toBool();
  // Mixed or numeric kinds compare by their double value.
  return a.toDouble() <= b.toDouble();
}
} // namespace

// The rows of the preview as a table model: one column per linked field. A
// row is converted when the list shows it.
class CsvRowsModel : public QAbstractTableModel {
public:
  CsvRowsModel(const QStringList& columns, const interfaces::CsvValueRows* rows, QObject* parent)
      : QAbstractTableModel(parent), columns_(columns), rows_(rows) {}
  int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(rows_->size()); }
  int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(columns_.size()); }
  QVariant data(const QModelIndex& index, int role) const override {
    if (role != Qt::DisplayRole || !index.isValid()) return {};
    // The view asks for a row's columns one by one, so one converted row is kept and reused until
    // another row is asked for.
    if (index.row() != cachedRow_) {
      cached_ = (*rows_)[index.row()];
      cachedRow_ = index.row();
    }
    return index.column() < cached_.size() ? lvText(cached_[index.column()]) : QString();
  }
  QVariant headerData(int section, Qt::Orientation o, int role) const override {
    if (o == Qt::Horizontal && role == Qt::DisplayRole && section < columns_.size()) return columns_[section];
    return {};
  }
  void reload() {
    // The cache must be dropped whenever the rows change order, or the view would show the old row
    // under a new index.
    beginResetModel();
    cachedRow_ = -1;
    cached_.clear();
    endResetModel();
  }

private:
  QStringList columns_;
  const interfaces::CsvValueRows* rows_;
  // The row shown last: the list asks for its columns one by one.
  mutable int cachedRow_ = -1;
  mutable QVector<QVariant> cached_;
};

IMPORT_WND::IMPORT_WND(desktop::Window* owner)
    : Dialog(owner, QStringLiteral("Import_wnd"), S("Import von Prüflingsdaten (Ansicht, Auswahl, Vorab-Prüfung)"),
             QSize(427, 296)) {
  namespace CS = desktop::ControlStyle;
  using desktop::ControlKind;
  // Shorthand for a centred label spec; sizes are in the dialog's units.
  auto T = [](const char* n, int id, int x, int y, int w, int h, const char* t, unsigned st = CS::AlignCenter) {
    return desktop::ControlSpec{QLatin1String(n), id, ControlKind::Text, x, y, w, h, QString::fromUtf8(t), st, {}};
  };
  buildControls({
      T("TXT104L", 104, 6, 6, 414, 12,
        "Sortierung durch Klick auf den jeweiligen Spaltenkopf  -  mehrfache Markierung für Auswahl möglich"),
      {QStringLiteral("LISTVIEW1"), 102, ControlKind::Custom, 6, 18, 414, 178, QString(), 0,
       [](QWidget* parent) { return new QTreeView(parent); }},
      T("TXT113L", 113, 6, 196, 87, 13, "aktuelle Zeilenposition"),
      T("TXT104", 114, 93, 196, 20, 13, ""),
      {QStringLiteral("PSHSELEKT"), 109, ControlKind::Button, 126, 196, 107, 13, S("ALLE Prüflinge selektierem"), 0, {}},
      T("TXT105L", 105, 253, 196, 33, 13, "markiert"),
      T("TXT102", 108, 286, 196, 34, 13, ""),
      T("TXT103L", 103, 320, 196, 20, 13, "von"),
      T("TXT101", 107, 340, 196, 33, 13, ""),
      T("TXT106L", 106, 373, 196, 47, 13, "Datensätzen"),
      T("TXT117L", 117, 6, 209, 27, 12, "Name"),
      T("TXT105", 116, 33, 209, 80, 12, ""),
      T("TXT111L", 111, 313, 215, 93, 12, "erkannter Prüfungs-Teil"),
      T("TXT103", 112, 406, 215, 14, 12, ""),
      T("TXT115L", 115, 6, 227, 147, 13, "Hinweise zur Prüfung der CSV-Daten"),
      {QStringLiteral("MLE1"), 110, ControlKind::MultiEdit, 6, 240, 367, 49, QString(), CS::ReadOnly, {}},
      {QStringLiteral("PSHOK"), 101, ControlKind::Button, 393, 233, 27, 25, S("Aus&führen"), CS::Disabled, {}},
      {QStringLiteral("PSHCANCEL"), 100, ControlKind::Button, 393, 264, 27, 25, QStringLiteral("A&bbrechen"), 0, {}},
  });
  // Title bar only, with no close box, so the window ends through its buttons.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setButtonPicture(controlAs<QPushButton>(QStringLiteral("PSHOK")), OK(), S("ausgewählte Daten importieren"));
  setButtonPicture(controlAs<QPushButton>(QStringLiteral("PSHCANCEL")), RAUS(),
                   QStringLiteral("Fenster schliessen - Beenden"));
  for (const char* n : {"TXT101", "TXT102", "TXT103", "TXT104", "TXT105"})
    valueBox(controlAs<QLabel>(QLatin1String(n)), G().GOBRUSHWEISS);
  auto* mle = controlAs<QPlainTextEdit>(QStringLiteral("MLE1"));
  mle->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  mle->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  markReadOnly(mle);

  QTreeView* view = list();
  view->setRootIsDecorated(false);
  view->setUniformRowHeights(true);
  view->setItemsExpandable(false);
  view->setAllColumnsShowFocus(true);
  view->setSelectionBehavior(QAbstractItemView::SelectRows);
  view->setSelectionMode(QAbstractItemView::ExtendedSelection);
  view->setToolTip(QStringLiteral("Zeile kann selektiert werden"));
  view->header()->setSectionsClickable(true);
  view->header()->setSortIndicatorShown(false);
  view->header()->setStretchLastSection(false);
  // Both the view and its viewport are filtered: keys arrive at the view, mouse releases at the
  // viewport.
  view->installEventFilter(this);
  view->viewport()->installEventFilter(this);
  connect(view->header(), &QHeaderView::sectionClicked, this, [this](int column) { LISTVIEWCOLUMNCLICK(column); });

  onClick(QStringLiteral("PSHSELEKT"), [this] { PSHSELEKT(); });
  onClick(QStringLiteral("PSHOK"), [this] { PSHOK(); });
  onClick(QStringLiteral("PSHCANCEL"), [this] { PSHCANCEL(); });
  // The pre-check runs once, on the first tick, when the window is on screen.
  timer_.setSingleShot(true);
  timer_.setInterval(1000);
  connect(&timer_, &QTimer::timeout, this, [this] {
    if (!PRUEFDATEN()) control(QStringLiteral("PSHOK"))->setEnabled(false);
  });
  POSTINIT(this, QStringLiteral("CSVImport"));
}

IMPORT_WND::~IMPORT_WND() = default;

QTreeView* IMPORT_WND::list() const { return controlAs<QTreeView>(QStringLiteral("LISTVIEW1")); }

void IMPORT_WND::setText(const char* name, const QString& value) {
  if (auto* l = controlAs<QLabel>(QLatin1String(name))) {
    l->setText(value);
  } else if (auto* e = controlAs<QPlainTextEdit>(QLatin1String(name))) {
    // hints_ keeps the CR LF text, so that text() and appending work on the same form the protocol
    // lines use.
    hints_ = value;  // the edit shows CR LF as plain line breaks
    e->setPlainText(value);
    // Scrolls to the end so that the newest lines are the ones in view.
    e->moveCursor(QTextCursor::End);
  }
}

QString IMPORT_WND::text(const char* name) const {
  if (auto* l = controlAs<QLabel>(QLatin1String(name))) return l->text();
  if (controlAs<QPlainTextEdit>(QLatin1String(name))) return hints_;
  return {};
}

// The column index of a field name, -1 when no column has it.
int IMPORT_WND::columnOf(const QString& name) const { return int(_ADATENTAB.indexOf(name)); }

bool IMPORT_WND::SETUP(const QStringList& columns, const interfaces::CsvValueRows& rows, const QString& part) {
  desktop::infoBox(widget(), QStringLiteral("Hinweis"),
                   S("Der nachfolgende Dialog ist noch in der Erprobungsphase !\r\n"
                     "Bitte melden Sie mir umgehend auftretende Fehler."));
  // _LOK starts true; only a failed check clears it.
  G().GLABBRUCH = false;
  _LOK = true;
  _ADATENDB = rows;
  _ADATENTAB = columns;
  // The widths of the character fields the columns go to.
  widths_.clear();
  const FieldList structure = DBSTRUC_DEVUDAZI();
  for (const QString& c : columns) {
    // A column with no matching 'C' field keeps width 0, which turns off the length check for it.
    int width = 0;
    for (const auto& f : structure)
      if (f.type == 'C' && f.name.compare(c, Qt::CaseInsensitive) == 0) width = f.length;
    widths_ << width;
  }
  model_ = new CsvRowsModel(columns, &_ADATENDB, this);
  QTreeView* view = list();
  view->setModel(model_);
  // Columns start ten average characters plus 12 pixels wide, then widen to their contents.
  const int width = 10 * view->fontMetrics().averageCharWidth() + 12;
  for (int j = 0; j < columns.size(); ++j) view->setColumnWidth(j, width);
  desktop::widenColumnsToContents(view);
  setText("TXT101", QString::number(rows.size()));
  setText("TXT103", part);
  setText("MLE1", kLook + kCrLf);
  // SETUP always returns true; the check itself runs when the timer fires.
  timer_.start();
  return true;
}

bool IMPORT_WND::PRUEFDATEN() {
  QString faults;
  int faulty = -1;
  for (int r = 0; r < _ADATENDB.size(); ++r) {
    const QVector<QVariant> row = _ADATENDB[r];
    // Line numbers are 1-based list positions in the current order, so after a sort they name the
    // new positions.
    const QString head = QStringLiteral("Zeile >") + QString::number(r + 1) + QStringLiteral("< Spalte >");
    const int before = int(faults.size());
    for (int c = 0; c < row.size(); ++c) {
      const QVariant& v = row[c];
      const QString name = c < _ADATENTAB.size() ? _ADATENTAB[c] : QString();
      // A date as the program writes dates, the empty one too ("  .  .    ").
      const QString value = (isDate(v) ? DTOC(v.toDate()) : lvText(v)).trimmed();
      const auto fault = [&](const QString& marker) { faults += head + name + marker + kCrLf; };
      if (isText(v) && value.contains(u';')) fault(QStringLiteral("< Semikolon enthalten >") + value + u'<');
      if (isText(v) && value.contains(u'+')) fault(QStringLiteral("< Plus enthalten >") + value + u'<');
      if (isDate(v) && !v.toDate().isValid()) fault(QStringLiteral("< Fehlerhaftes Datum >") + value + u'<');
      // A 3-character AVNR reports the minimum; an empty one reports missing content. PLZ is
      // handled the same way with 5.
      if (name == u"AVNR" && value.size() < 4)
        fault(QStringLiteral("< ") + (value.isEmpty() ? QStringLiteral("Fehlender Inhalt") : QStringLiteral("min. 4 Zeichen zwingend")));
      if (name == u"PLZ" && value.size() < 5)
        fault(QStringLiteral("< ") + (value.isEmpty() ? QStringLiteral("Fehlender Inhalt") : QStringLiteral("5 Zeichen zwingend")));
      if ((name == u"NAME" || name == u"STRASSE" || name == u"ORT") && value.isEmpty())
        fault(QStringLiteral("< Fehlender Inhalt"));
      // A text longer than its field would lose its end in the table.
      const int width = c < widths_.size() ? widths_[c] : 0;
      // Example: width 5 and PLZ "123456" gives "zu lang (max. 5 Zeichen) >123456<".
      if (isText(v) && width > 0 && value.size() > width)
        fault(QStringLiteral("< zu lang (max. ") + QString::number(width) + QStringLiteral(" Zeichen) >") + value + u'<');
    }
    // faulty keeps the first row that added a line, the row that gets selected and scrolled to.
    if (faulty < 0 && faults.size() != before) faulty = r;
  }
  QTreeView* view = list();
  if (faulty >= 0) {
    const QModelIndex index = model_->index(faulty, 0);
    view->scrollTo(index, QAbstractItemView::EnsureVisible);
    setText("MLE1", text("MLE1") + kCrLf + faults +
                        S("Beheben Sie die angezeigten Fehler in der CSV-Datei per Text-Editor (nicht mit Excel) !"));
    control(QStringLiteral("PSHSELEKT"))->setEnabled(false);
    view->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // Sets the current row without changing the selection just made.
    view->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    _LOK = false;
    return false;
  }
  // No faults: PSHSELEKT selects all, since its caption then reads anything but "RESET Auswahl".
  setText("MLE1", text("MLE1") + S("Prüflauf >keine Fehler erkannt."));
  PSHSELEKT();
  view->setFocus();
  return true;
}

QVector<int> IMPORT_WND::selectedRows() const {
  QVector<int> out;
  if (!model_) return out;
  // By ranges: a selection of every row is one range, not an index per cell.
  for (const QItemSelectionRange& range : list()->selectionModel()->selection())
    for (int r = range.top(); r <= range.bottom(); ++r) out << r;
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

void IMPORT_WND::PSHSELEKT() {
  auto* button = controlAs<QPushButton>(QStringLiteral("PSHSELEKT"));
  QTreeView* view = list();
  // The caption holds the toggle state: "RESET Auswahl" means all rows are selected.
  if (button->text() == kReset) {
    view->clearSelection();
    setText("TXT104", QString());
    button->setText(kSelectAll);
    control(QStringLiteral("PSHOK"))->setEnabled(false);
  } else {
    view->selectAll();
    button->setText(kReset);
    // Selecting all enables the import only when the check found no faults.
    if (_LOK) control(QStringLiteral("PSHOK"))->setEnabled(true);
  }
  setText("TXT102", QString::number(selectedRows().size()));
  view->setFocus();
  setText("TXT104", QString());
  setText("TXT105", QString());
}

void IMPORT_WND::showRow(int position) {
  setText("TXT104", QString::number(position));
  const int name = columnOf(QStringLiteral("NAME"));
  QString value;
  // position is 1-based; one outside the rows, or a row without a NAME column, shows an empty
  // name.
  if (name >= 0 && position >= 1 && position <= _ADATENDB.size()) {
    const QVector<QVariant> row = _ADATENDB[position - 1];
    if (name < row.size()) value = lvText(row[name]);
  }
  setText("TXT105", value);
}

void IMPORT_WND::LISTVIEWMOUSEBUTTONDOWN() {
  if (_ADATENDB.isEmpty()) return;
  const QVector<int> selected = selectedRows();
  setText("TXT102", QString::number(selected.size()));
  // Rows exist, so a click that selected none is taken as a click in empty space.
  if (selected.isEmpty())
    desktop::infoBox(widget(), QStringLiteral("Hinweis"), QStringLiteral("Warum klicken Sie in ein leeres Feld ?"));
  else
    showRow(selected.first() + 1);
  control(QStringLiteral("PSHOK"))->setEnabled(!selected.isEmpty() && _LOK);
}

void IMPORT_WND::LISTVIEWCOLUMNCLICK(int column) {
  // Fewer than two rows, or a column outside the named ones, leaves everything as it is.
  if (_ADATENDB.size() < 2 || column < 0 || column >= _ADATENTAB.size()) return;
  // Every click sorts ascending; rows with equal values keep their order.
  // The column's values are taken once for the sort; the rows stay as read
  // and the list shows them in the new order.
  QVector<quint32> order(_ADATENDB.size());
  {
    QVector<QVariant> keys;
    keys.reserve(_ADATENDB.size());
    for (qsizetype r = 0; r < _ADATENDB.size(); ++r) {
      const QVector<QVariant> row = _ADATENDB[r];
      keys << (column < row.size() ? row[column] : QVariant());
      order[r] = quint32(r);
    }
    // a goes before b only when b <= a is false, a strict less-than; stable_sort keeps equal rows
    // in their order.
    std::stable_sort(order.begin(), order.end(), [&keys](quint32 a, quint32 b) { return !lessOrEqual(keys[b], keys[a]); });
  }
  _ADATENDB = _ADATENDB.picked(order);
  model_->reload();
  // The caption goes back to select-all, so the check's PSHSELEKT selects all rows again when no
  // faults are found.
  controlAs<QPushButton>(QStringLiteral("PSHSELEKT"))->setText(kSelectAll);
  setText("MLE1", QStringLiteral("Neue Sortierung- ") + kLook + kCrLf);
  PRUEFDATEN();
}

void IMPORT_WND::LISTVIEWKEYDOWN(int key) {
  const int count = int(_ADATENDB.size());
  if (count <= 1) return;
  const QVector<int> selected = selectedRows();
  // Without a selected row there is no position to move from.
  if (selected.isEmpty()) return;
  // The position starts from the first selected row; the key only moves the reported position,
  // never the selection.
  const int current = selected.first() + 1;
  QTreeView* view = list();
  const QModelIndex topIndex = view->indexAt(QPoint(1, 1));
  // top is the 1-based row at the view's top edge, and page is how many rows fit in the viewport,
  // at least 1.
  const int top = topIndex.isValid() ? topIndex.row() + 1 : 1;
  const int rowHeight = std::max(1, view->sizeHintForRow(0));
  const int page = std::max(1, view->viewport()->height() / rowHeight);
  int next = current;
  switch (key) {
  case Qt::Key_Down: next = current < count ? current + 1 : current; break;
  case Qt::Key_Up: next = current > 1 ? current - 1 : current; break;
  case Qt::Key_PageDown:
    // Example: top 1 and page 10 take current 4 to 10, the last visible row; from 10 it goes to
    // 19; both are capped at the row count.
    next = std::min(count, current == top + page - 1 ? current + page - 1 : top + page - 1);
    break;
  // From any row but the top one it goes to the top; from the top it goes up page - 1 rows, not
  // below 1.
  case Qt::Key_PageUp: next = std::max(1, current == top ? current - (page - 1) : top); break;
  case Qt::Key_End: next = count; break;
  case Qt::Key_Home: next = 1; break;
  default: break;
  }
  showRow(next);
}

void IMPORT_WND::PSHOK() {
  QVector<quint32> chosen;
  // selectedRows is sorted, so the rows are handed over in list order.
  for (int r : selectedRows()) chosen << quint32(r);
  if (auto* owner = dynamic_cast<CsvDatenOwner*>(this->owner())) owner->setCSVAUSWAHL(_ADATENDB.picked(chosen));
  ENDDIALOG(1);
}

void IMPORT_WND::PSHCANCEL() {
  // Stopping the timer keeps the check from running after the window has closed.
  timer_.stop();
  G().GLABBRUCH = false;
  ENDDIALOG(2);
}

bool IMPORT_WND::eventFilter(QObject* watched, QEvent* event) {
  QTreeView* view = list();
  if (watched == view && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    // Escape is not passed on as a list key.
    if (key != Qt::Key_Escape) LISTVIEWKEYDOWN(key);
  } else if (view && watched == view->viewport() && event->type() == QEvent::MouseButtonRelease) {
    // After the view has moved its selection.
    QMetaObject::invokeMethod(this, [this] { LISTVIEWMOUSEBUTTONDOWN(); }, Qt::QueuedConnection);
  }
  // The base filter still decides, so the view gets its keys and clicks as usual.
  return Dialog::eventFilter(watched, event);
}

} // namespace qv
