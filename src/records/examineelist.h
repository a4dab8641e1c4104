#pragma once
// The examinee list: its 11-element rows, the filtered walk over DEVUDAZI in
// index order, the sort keys of its columns (built once per row), and a
// table model that shows the rows without copying them into items, so that
// 100,000 rows fill at once. The model and the key sort serve every list of
// rows with a hidden record number (the examiner lists too).
#include "grading/context.h"
#include "tables/loadedexaminee.h"

#include <QAbstractTableModel>
#include <QString>
#include <QVector>
#include <array>
#include <functional>

namespace qv::xbase { class Table; }
namespace qv::grading { struct StoredVerdict; }

namespace qv::records {

// One list row, in the column order of the list: ten texts and the record
// number (element 11). The texts lie one after the other in one string, so
// that a row is small and sorting 100,000 rows moves little memory.
class ExamineeRow {
public:
  enum Col { ALPHA, JAHR, PRNR, NAME, PGRP, WH, TEIL, OK, AVNR, BERUF, Texts };

  ExamineeRow() = default;
  // The texts in column order; avnrTail is appended to the AVNR text (after
  // a lock marker given as that text).
  ExamineeRow(const std::array<QStringView, Texts>& texts, QStringView avnrTail, quint32 recordNumber);

  const QString operator[](int c) const { return view(c).toString(); }
  QStringView view(int c) const {
    return QStringView(texts_).mid(c == 0 ? 0 : ends_[size_t(c - 1)], ends_[size_t(c)] - (c == 0 ? 0 : ends_[size_t(c - 1)]));
  }
  void set(int c, const QString& text);
  // The AVNR text without the lock marker "* ".
  QString avnr() const;

private:
  // Where each text ends in texts_. A row holds the fields of one record,
  // which never reach 65,535 characters together; longer texts are cut.
  QString texts_;
  std::array<quint16, Texts> ends_{};

public:
  quint32 recno = 0;
};
} // namespace qv::records
// A row is moved byte for byte: its texts are shared data, its ends plain numbers.
Q_DECLARE_TYPEINFO(qv::records::ExamineeRow, Q_RELOCATABLE_TYPE);
namespace qv::records {
using ExamineeRows = QVector<ExamineeRow>;

// The long name of a trade code ("1" to "7"), "unbekannt" for any other.
QString tradeName(const QString& code);

// The filters of a list build.
struct ListFilter {
  bool part2 = false;        // part-2 fields (JAHR_G, PNR_G, PGRP_G) and tag INNRG2
  bool tradeOnly = false;    // BERUF == trade
  QString trade;
  bool repeatersOnly = false;
  bool showLocked = false;   // records closed in both parts
  QString period;            // "" all, "2023" one year, "2023WI" one period
  QString group;             // trimmed group, "" for every group
};

// The row of the table's current record. A part-2 row's "Best." is today's
// verdict of the record (passedMark).
ExamineeRow examineeRow(const xbase::Table& t, bool part2);
// "Best." of a stored record: "OK" passed today; without a verdict of today
// (an area without points, no points sum) a stored OK named in brackets,
// "(OK)", not used; otherwise empty.
QString passedMark(const grading::StoredVerdict& verdict);
// The context a list judges its records in: the program's, with one cache
// of the weighting tables.
grading::GradingContext listContext();
// Whether the current record passes the filter.
bool passes(const xbase::Table& t, const ListFilter& f);
// The walk: every record that passes, in the order of INNR (INNRG2 for
// part 2). Scan reads the file once in record order and sorts the passing
// rows by the tag's key; Index follows the tag itself. Both give the same
// rows in the same order; the table is left at its end in record order.
enum class WalkOrder { Scan, Index };
ExamineeRows walkExaminees(xbase::Table& t, const ListFilter& f, WalkOrder order = WalkOrder::Scan);

// The exam number a save stores: padded on the left with "0" to the places
// when shorter, else the entered text trimmed.
QString paddedExamNumber(const QString& entered, int places);
// The "auto" proposal for n: padded to the places; more digits are kept, but
// nothing over the field's five digits is proposed, and nothing without a
// place count (empty text).
QString autoExamNumber(qint64 n, const QString& placesText);
// Whether the table's current record still is the examinee remembered by
// name and number (both trimmed): another workstation's pack renumbers.
bool recordHolds(const xbase::Table& t, const QString& nameTrimmed, const QString& avnrTrimmed);
// The same for a list row.
bool recordHolds(const xbase::Table& t, const ExamineeRow& row);
// The key by which a row's examinee is found again (LoadedExaminee's rule):
// training-contract number, name, and period and exam number of the part listed.
LoadedExaminee rowKey(const ExamineeRow& row, bool part2);

// Column sorts of the list (header click) and the start sort by name.
enum class SortColumn { Jahr, PrNr, Name, Gruppe, WH, Teil, Best, AvNr, None };
SortColumn sortColumnOf(int column);
// The numeric value of the text written with leading zeros in as many
// characters as the text has ("12   " -> "00012").
QString zeroFilled(const QString& text);
// The key of a row for a column (empty for SortColumn::None).
QString sortKey(const ExamineeRow& row, SortColumn column);
// Sorts the rows by the column's key (built once per row), ascending, or
// descending for "Best."; equal keys keep their order.
void sortRows(ExamineeRows& rows, SortColumn column);

// A read-only table model over rows kept elsewhere, with a placeholder row
// for an empty list.
struct ListColumn {
  QString caption;
  QString key;
  int width = 0;  // characters; 0 hides the column
  int align = 0;  // 0 left, 1 right, 2 centred
};

class RowTableModel : public QAbstractTableModel {
  Q_OBJECT
public:
  explicit RowTableModel(QVector<ListColumn> columns, QObject* parent = nullptr);
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  const QVector<ListColumn>& columns() const { return columns_; }
  // The shown text of a cell.
  virtual QString cellText(int row, int column) const = 0;

private:
  QVector<ListColumn> columns_;
};

class ExamineeListModel : public RowTableModel {
  Q_OBJECT
public:
  explicit ExamineeListModel(QObject* parent = nullptr);
  // Shows the rows kept by the caller (no copy: they must live as long as
  // they are shown, or until the next call); null or an empty set shows the
  // placeholder "kein Eintrag". Call again after the rows changed.
  void setRows(const ExamineeRows* rows);
  const ExamineeRows& rows() const { return rows_ ? *rows_ : empty_; }
  bool placeholder() const { return placeholder_; }
  int rowCount(const QModelIndex& parent = {}) const override;
  QString cellText(int row, int column) const override;

private:
  const ExamineeRows* rows_ = nullptr;
  const ExamineeRows empty_;
  bool placeholder_ = false;
};

// The examinee list's columns (hidden ALPHA first, hidden record number last).
QVector<ListColumn> examineeColumns();

} // namespace qv::records
