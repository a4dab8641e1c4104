#pragma once
// The preview of a CSV import, IMPORT_WND "Import von Prüflingsdaten (Ansicht,
// Auswahl, Vorab-Prüfung)": the converted rows in a list, the pre-check for
// coarse faults one second after it opens, sorting by a column, the selection
// and its hand-back to the import window (CSVDATEN).
#include "interfaces/csvvalues.h"
#include "platform/desktop/dialog.h"

#include <QStringList>
#include <QTimer>
#include <QVariant>
#include <QVector>

class QTreeView;

namespace qv {

class CsvRowsModel;

// The owner of the preview: takes the rows the user chose.
class CsvDatenOwner {
public:
  virtual ~CsvDatenOwner() = default;
  virtual void setCSVDATEN(const QVector<QVector<QVariant>>& rows) = 0;
  // The chosen rows as the preview hands them over: each converted when it is
  // used. An owner that keeps converted rows gets them all converted.
  virtual void setCSVAUSWAHL(const interfaces::CsvValueRows& rows) { setCSVDATEN(rows.toVector()); }
};

class IMPORT_WND : public desktop::Dialog {
  Q_OBJECT
public:
  explicit IMPORT_WND(desktop::Window* owner);
  ~IMPORT_WND() override;

  // columns: the linked field names; rows: one value per column; part "1" or "2".
  // The rows are converted as the list shows them and the check reads them.
  bool SETUP(const QStringList& columns, const interfaces::CsvValueRows& rows, const QString& part);
  // The pre-check; false when it found a fault (the fault lines are in MLE1).
  bool PRUEFDATEN();
  void PSHSELEKT();
  void PSHOK();
  void PSHCANCEL() override;
  // After a click in the list (the selection already follows it).
  void LISTVIEWMOUSEBUTTONDOWN();
  // A click on the header of the column (0-based).
  void LISTVIEWCOLUMNCLICK(int column);
  // A key pressed in the list, before the list moves (Qt key code).
  void LISTVIEWKEYDOWN(int key);

  // The rows in list order, and the 0-based positions of the selected ones.
  const interfaces::CsvValueRows& rows() const { return _ADATENDB; }
  QVector<int> selectedRows() const;
  bool isOk() const { return _LOK; }
  // The text of the hints (MLE1) with its CR LF line ends.
  QString hints() const { return hints_; }
  QTreeView* list() const;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void setText(const char* name, const QString& text);
  QString text(const char* name) const;
  void showRow(int position);  // 1-based; TXT104 and TXT105
  int columnOf(const QString& name) const;

  QStringList _ADATENTAB;
  QVector<int> widths_;  // per column the width of its character field, 0: no limit
  interfaces::CsvValueRows _ADATENDB;  // in list order (sorted by a column: a picked view)
  bool _LOK = true;
  QString hints_;
  CsvRowsModel* model_ = nullptr;
  QTimer timer_;
};

} // namespace qv
