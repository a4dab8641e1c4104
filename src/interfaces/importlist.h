#pragma once
// The record list of the import windows that take records over from a dBASE
// table (the dBASE import and the points import): its columns (CREATELISTVIEW,
// CREATELISTVIEW_PRUEFER), the rows read from the table (_ALIST), the column
// sort, the marking by mouse and the take-over options with their counters.
//
// The window keeps its controls under the names both windows share:
// LISTVIEW1 (made by ImportList::makeView), TXT101 (rows), TXT102 (marked),
// TXT103 (order), CHK2 ("zum Ende der Liste"), RB1 ("alle Daten übernehmen"),
// RB2 ("nur markierte übernehmen") and PSHOK; an ImportList works on them.
// The list is a view over _ALIST, so that 100,000 rows fill at once.
#include "dialogs/listview.h"
#include "platform/base/codepage.h"
#include "platform/desktop/dialog.h"

#include <QAbstractTableModel>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>
#include <optional>

class QTableView;

namespace qv::xbase { class Table; }

namespace qv::interfaces {

// One listed record: the texts of the visible columns, then its record number
// in the chosen table (the hidden column RECNO).
using ImportRow = QStringList;
using ImportRows = QVector<ImportRow>;

// The examinee columns NAME, AVNR, JAHR1, PRNR1, JAHR2, PRNR2, WH, TEIL, BERUF
// and the examiner columns NAME, GRP, SET (without the hidden RECNO).
LVColumns importColumnsDevudazi();
LVColumns importColumnsPruefer();

// The row of the current record of an examinee table: NAME and AVNR trimmed,
// JAHR, PNR, JAHR_G, PNR_G as stored, the last and the first character of WH,
// the long trade name (tradeNames[n-1] for BERUF n = 1..7, else "unbekannt"),
// the record number. A field the table lacks reads as empty.
ImportRow examineeImportRow(const xbase::Table& table, const QStringList& tradeNames);
// The row of an examiner: PRNAME and GRUPPE trimmed, SET as stored, record number.
ImportRow examinerImportRow(const xbase::Table& table);

// Reads every record of the table file that is not marked deleted, in record
// order, opened exclusively and read-only with the driver its header names.
// False with a German reason when it cannot be opened (damaged, another
// program holds it open).
// detectUtf8: a table without code-page mark is read as UTF-8 where its texts
// are (xbase::OpenOptions::detectUtf8), else in OEM 850 or Windows-1252 as
// judged or in unmarkedAs (interfaces::chooseUnmarkedReading), as the dBASE
// import run reads it.
bool readImportRows(const QString& dbfPath, bool examinees, const QStringList& tradeNames, ImportRows* rows,
                    QString* error, bool detectUtf8 = false,
                    std::optional<base::CodePage> unmarkedAs = std::nullopt);

// The first name of the rows (their first element) that holds a character no
// name holds (box drawing, "³", "÷" and the like: what a text in another code
// page turns into), or an empty text. Letters, digits, blanks and - ' . , / ( ) &
// are a name's characters.
QString strangeName(const ImportRows& rows);

// The order a column header gives: the text for TXT103 and whether the
// column sorts at all (WH, TEIL and BERUF do not).
struct ImportOrder {
  bool sorts = false;
  QString caption;  // "Name", "Ausb.Vertrags-Nr.", "Prüfer-Gruppe", "Prüfer-Sets", "Jahr+PrüfNr.T1", "Jahr+PrüfNr.T2"
};
ImportOrder importOrderOf(const QString& columnName);
// Sorts the rows ascending by the column's key (texts compared exactly, by
// their characters); rows with equal keys keep their order. False when the
// column does not sort.
bool sortImportRows(ImportRows& rows, const QString& columnName);

// The read-only model of the list: _ALIST's rows, or the single placeholder
// row "kein Eintrag" (record number 0) when a table had no rows.
class ImportListModel : public QAbstractTableModel {
  Q_OBJECT
public:
  explicit ImportListModel(QObject* parent = nullptr);
  void setColumns(const LVColumns& columns);  // with the hidden RECNO last
  const LVColumns& columns() const { return columns_; }
  void setRows(const ImportRows* rows, bool placeholder);
  bool placeholder() const { return placeholder_; }
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
  LVColumns columns_;
  const ImportRows* rows_ = nullptr;
  bool placeholder_ = false;
};

class ImportList : public QObject {
  Q_OBJECT
public:
  // The control factory of LISTVIEW1: a report view marking whole rows,
  // several at once, with grid lines and the marks shown without focus.
  static QWidget* makeView(QWidget* parent);

  // Binds to the window's controls (built before) and their signals: header
  // clicks, clicks in the list, RB1, RB2 and CHK2.
  explicit ImportList(desktop::Dialog& window);

  // The columns of the examinee or the examiner list (with RECNO); any
  // earlier rows and columns are removed first.
  void CREATELISTVIEW();
  void CREATELISTVIEW_PRUEFER();
  // Removes all rows and columns.
  void removeColumns();
  bool hasColumns() const;

  // Shows the rows (they become _ALIST): "Einlese-Folge", the list enabled
  // and scrolled as CHK2 says, RB1 pressed, RB2 released, both enabled, no
  // row marked, PSHOK as it was; without rows the placeholder, the list, RB1,
  // RB2 and PSHOK disabled. TXT101 the row count, TXT102 "0".
  void show(ImportRows rows);
  // Empties _ALIST, the list and the counters; RB1, RB2 and PSHOK disabled
  // (a refused table or a cancelled choice).
  void clear();

  // A header click: sorts _ALIST by the column and refills the list (marks
  // dropped, counters and options unchanged); nothing below two rows.
  void LISTVIEWCOLUMNCLICK(int column);
  // After a mouse click in the list has changed the marks.
  void LISTVIEWMOUSEBUTTONDOWN();
  // The options: "RB1" marks every row, "RB2" keeps the marks, "CHK2" scrolls.
  void BUTTONCLICK(const QString& name);
  // Marks every row and shows the count in TXT102.
  void markAll();

  const ImportRows& _ALIST() const { return rows_; }
  bool placeholder() const { return model_->placeholder(); }
  // The marked rows of _ALIST, in list order.
  QVector<int> markedRows() const;
  int markedCount() const;
  // Marks exactly these rows (tests, keyboard-free callers).
  void mark(const QVector<int>& rows);
  // The record number of row i of _ALIST.
  quint32 recNo(int row) const;
  QTableView* view() const { return view_; }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void setColumns(const LVColumns& columns);
  void refill();
  void scrollAsChk2();
  void setText(const char* name, const QString& text);
  QString text(const char* name) const;
  void press(const char* name, bool on);
  void enable(const char* name, bool on);

  desktop::Dialog& window_;
  QTableView* view_ = nullptr;
  ImportListModel* model_ = nullptr;
  ImportRows rows_;
};

} // namespace qv::interfaces
