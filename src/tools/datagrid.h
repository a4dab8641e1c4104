#pragma once
// The data window of the table browser: a grid (one column per field) and a
// form (one labelled input per field) over one open table. The grid model
// reads only the records it is asked for; every edit is checked by the
// field's type and written under the record lock.
#include "platform/desktop/window.h"
#include "platform/xbase/table.h"

#include <QAbstractTableModel>
#include <QStackedWidget>
#include <QVariant>
#include <memory>
#include <vector>

class QTableView;
class QLineEdit;
class QPlainTextEdit;

namespace qv::tools {

// A typed text turned into a field value: C up to its width, N a number with
// decimal comma (or point) that fits the field, D dd.mm.yyyy (empty: no
// date), L J/N, T/F, Y/N; M any text. error holds the German reason.
struct FieldInput {
  bool ok = false;
  QVariant value;
  QString error;
};
FieldInput parseFieldInput(const xbase::FieldDef& field, const QString& text);

// The field's value of the current record as the browser shows it.
QString fieldDisplay(const xbase::Table& table, int field);

// Writes value into the field of record recno under the record lock ("R");
// a refused lock or a failed write is reported and nothing is written.
bool writeFieldLocked(desktop::Window* owner, xbase::Table& table, quint32 recno, int field, const QVariant& value);

// The grid's model: row r is record r + 1 of the file (the record order);
// records marked deleted show a "*" in their row header.
class TableModel : public QAbstractTableModel {
  Q_OBJECT
public:
  // Writes go through table, reads through reader (a second object on the
  // same file, so that painting never moves the browser's current record).
  TableModel(desktop::Window* owner, std::shared_ptr<xbase::Table> table, std::shared_ptr<xbase::Table> reader,
             QObject* parent = nullptr);
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  // Reads the record count again and refreshes the view.
  void reload();
  // How many records the model has read from the table (for tests).
  int reads() const { return reads_; }
  // Closes the read handle of its own (the closing window's pack and index
  // rebuild need the file to themselves); reads then go through table.
  void closeReader();

private:
  desktop::Window* owner_;
  std::shared_ptr<xbase::Table> table_;
  std::shared_ptr<xbase::Table> reader_;
  int rows_ = 0;
  mutable int reads_ = 0;
};

// Grid and form over the table; the current record is the table's.
class DataWindowView : public QStackedWidget {
  Q_OBJECT
public:
  DataWindowView(desktop::Window* owner, std::shared_ptr<xbase::Table> table, QWidget* parent = nullptr);
  void showForm();
  void showGrid();
  bool formShown() const { return currentIndex() == 1; }
  // Brings grid selection and form values to the table's current record.
  void followTable();
  // Suspends (false) or resumes (true) following the table's moves.
  void setNotify(bool on) { notify_ = on; }
  void reload();
  QTableView* grid() const { return grid_; }
  TableModel* model() const { return model_; }
  QWidget* formEdit(const QString& fieldName) const;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void fillForm();
  void formEdited(int field);
  void gridMoved(int row);

  desktop::Window* owner_;
  std::shared_ptr<xbase::Table> table_;
  TableModel* model_;
  QTableView* grid_;
  std::vector<QWidget*> edits_;
  bool notify_ = true;
  bool filling_ = false;
};

} // namespace qv::tools
