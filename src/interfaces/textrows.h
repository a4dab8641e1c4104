#pragma once
// The rows of an import file (CSV, ODAV), held compactly: the texts of all
// fields one after the other in one text, and where each field and each row
// ends. A row costs a few bytes beside its characters, not a list of texts
// of its own, so that a file of millions of rows is held in a small multiple
// of its size.
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QVector>

namespace qv::interfaces {

class TextRows {
public:
  qsizetype size() const { return rowEnds_.size(); }
  bool isEmpty() const { return rowEnds_.isEmpty(); }
  // The fields of row i.
  QStringList operator[](qsizetype i) const;
  QStringList at(qsizetype i) const { return (*this)[i]; }
  QStringList first() const { return (*this)[0]; }
  // The number of fields of row i and field k of it (empty past its end).
  int fieldCount(qsizetype i) const;
  QStringView field(qsizetype i, int k) const;
  void append(const QStringList& fields);
  TextRows& operator<<(const QStringList& fields) {
    append(fields);
    return *this;
  }
  void clear();
  // Gives back the room reserved for further rows.
  void squeeze();
  bool operator==(const QVector<QStringList>& other) const;

private:
  qsizetype firstField(qsizetype i) const { return i == 0 ? 0 : rowEnds_[i - 1]; }
  QString text_;
  QVector<qsizetype> rowTexts_;  // where each row's text begins in text_
  QVector<quint32> fieldEnds_;   // end of each field, from its row's text on
  QVector<qsizetype> rowEnds_;   // end of each row in fieldEnds_
};

} // namespace qv::interfaces
