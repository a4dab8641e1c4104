/*
 * Reads rows back from packed storage: the fields of row i are the entries firstField(i) up to
 * rowEnds_[i] of fieldEnds_, counted from rowTexts_[i] in text_. For example, rows {"ab","c"} and
 * {"de"} give text "abcde", rowTexts_ {0,3}, fieldEnds_ {2,3,2} and rowEnds_ {2,3}. So field(1,0)
 * takes 2 characters from position 3: "de".
 */
#include "interfaces/textrows.h"

#include <limits>

namespace qv::interfaces {

QStringList TextRows::operator[](qsizetype i) const {
  QStringList out;
  const int n = fieldCount(i);
  out.reserve(n);
  for (int k = 0; k < n; ++k) out << field(i, k).toString();
  return out;
}

// Row i must exist; only the field index k is checked, in field.
int TextRows::fieldCount(qsizetype i) const { return int(rowEnds_[i] - firstField(i)); }

QStringView TextRows::field(qsizetype i, int k) const {
  if (k < 0 || k >= fieldCount(i)) return {};
  const qsizetype f = firstField(i) + k;
  // The first field starts at 0, because fieldEnds_[f-1] then belongs to the previous row.
  const qsizetype start = k == 0 ? 0 : fieldEnds_[f - 1];
  return QStringView(text_).sliced(rowTexts_[i] + start, fieldEnds_[f] - start);
}

void TextRows::append(const QStringList& fields) {
  const qsizetype begin = text_.size();
  rowTexts_ << begin;
  for (const QString& f : fields) {
    text_ += f;
    // A row is a line of a file, cut far below 4 G characters.
    fieldEnds_ << quint32(qMin<qsizetype>(text_.size() - begin, std::numeric_limits<quint32>::max()));
  }
  // A row with no fields still counts as a row, with fieldCount 0.
  rowEnds_ << fieldEnds_.size();
}

void TextRows::clear() {
  text_.clear();
  rowTexts_.clear();
  fieldEnds_.clear();
  rowEnds_.clear();
}

void TextRows::squeeze() {
  text_.squeeze();
  rowTexts_.squeeze();
  fieldEnds_.squeeze();
  rowEnds_.squeeze();
}

// Compares the size first, then each row as a list of texts.
bool TextRows::operator==(const QVector<QStringList>& other) const {
  if (other.size() != size()) return false;
  for (qsizetype i = 0; i < size(); ++i)
    if ((*this)[i] != other[i]) return false;
  return true;
}

} // namespace qv::interfaces
