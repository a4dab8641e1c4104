/*
 * Implements CsvValueRows, whose rows are made on demand by one shared Convert function. Rows
 * handed over already converted are moved into a shared vector that fromList's closure captures,
 * so that case follows the same path as a caller's own Convert. operator[] maps a position through
 * picked_ to a source row and converts it then. picked() shares the function and records source
 * positions, and toVector() converts every row in turn.
 */
#include "interfaces/csvvalues.h"

namespace qv::interfaces {

namespace {
CsvValueRows::Convert fromList(QVector<QVector<QVariant>> rows) {
  auto held = std::make_shared<const QVector<QVector<QVariant>>>(std::move(rows));
  // The closure holds the vector by shared pointer, so each copy of the Convert and each
  // CsvValueRows made from it reads the same rows.
  return [held](qsizetype i) { return (*held)[i]; };
}
} // namespace

CsvValueRows::CsvValueRows(QVector<QVector<QVariant>> rows)
    : count_(rows.size()), convert_(std::make_shared<const Convert>(fromList(std::move(rows)))) {}

CsvValueRows::CsvValueRows(std::initializer_list<QVector<QVariant>> rows)
    : CsvValueRows(QVector<QVector<QVariant>>(rows)) {}

CsvValueRows::CsvValueRows(qsizetype count, Convert convert)
    : count_(count), convert_(std::make_shared<const Convert>(std::move(convert))) {}

QVector<QVariant> CsvValueRows::operator[](qsizetype i) const {
  // A default-built object has no convert_, and any position outside 0..size()-1 gives an empty
  // row rather than calling the function.
  if (!convert_ || i < 0 || i >= size()) return {};
  return (*convert_)(sourceRow(i));
}

CsvValueRows CsvValueRows::picked(const QVector<quint32>& positions) const {
  CsvValueRows out;
  out.count_ = count_;
  out.convert_ = convert_;
  auto at = std::make_shared<QVector<quint32>>();
  at->reserve(positions.size());
  // Positions are of these rows, which may already be picked, so each one goes through sourceRow.
  // For example picking {1} from a pick of source rows {4, 7} stores 7. Out-of-range positions are
  // dropped, so the result can be shorter than the list given.
  for (const quint32 p : positions)
    if (qsizetype(p) < size()) at->append(quint32(sourceRow(p)));
  out.picked_ = std::move(at);
  return out;
}

QVector<QVector<QVariant>> CsvValueRows::toVector() const {
  QVector<QVector<QVariant>> out;
  out.reserve(size());
  for (qsizetype i = 0; i < size(); ++i) out << (*this)[i];
  return out;
}

} // namespace qv::interfaces
