#pragma once
// The rows of a CSV import as the preview shows them and the run writes them:
// one value per linked field, typed as the field. A row is converted when it
// is asked for, from the rows of the file as read; the converted rows of a
// whole file are never held at once (a QVariant per field would take many
// times the file). Copies share their source.
#include <QVariant>
#include <QVector>
#include <functional>
#include <initializer_list>
#include <memory>

namespace qv::interfaces {

class CsvValueRows {
public:
  // Converts row i of the source (0 <= i < count).
  using Convert = std::function<QVector<QVariant>(qsizetype i)>;

  CsvValueRows() = default;
  // Rows already converted (small lists, tests).
  CsvValueRows(QVector<QVector<QVariant>> rows);  // NOLINT: a list of rows is such rows
  CsvValueRows(std::initializer_list<QVector<QVariant>> rows);
  // count rows, each made by convert when asked.
  CsvValueRows(qsizetype count, Convert convert);

  qsizetype size() const { return picked_ ? picked_->size() : count_; }
  bool isEmpty() const { return size() == 0; }
  // Row i, converted now.
  QVector<QVariant> operator[](qsizetype i) const;
  QVector<QVariant> at(qsizetype i) const { return (*this)[i]; }
  // The rows at the given positions (0-based, of these rows), in that order.
  CsvValueRows picked(const QVector<quint32>& positions) const;
  // All rows converted (small lists: tests, the hand-over of a chosen few).
  QVector<QVector<QVariant>> toVector() const;

private:
  qsizetype sourceRow(qsizetype i) const { return picked_ ? qsizetype((*picked_)[i]) : i; }
  qsizetype count_ = 0;
  std::shared_ptr<const Convert> convert_;
  std::shared_ptr<const QVector<quint32>> picked_;  // positions in the source; null: all in order
};

} // namespace qv::interfaces
