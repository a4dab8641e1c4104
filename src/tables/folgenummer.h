#pragma once
// The attempt chains of the examinee table and their order check: gathers
// each chain (by training-contract number, chain key, name and postcode,
// person stem), checks its order, repairs the links and reports.
#include "platform/desktop/window.h"
#include "settings/usual.h"

#include <QByteArray>

#include <vector>

namespace qv {

using desktop::Window;

// Full run (nRecNo 0): one result row {record, protocol, chain list, count}
// per chain of two or more records. Single run: the chain entries of record
// nRecNo's chain and the closing row {protocol, chain list, "", "", "", 0, 0}.
// Empty when the examinee table cannot be opened.
UsualArray FOLGENUMMER(Window* oOwner, bool lAskLoop = false, quint32 nRecNo = 0);

// A new time index for a record: DATUM as yyyymmdd (eight blanks when empty),
// "_", the time hhmmss, "_", the record number in six digits, "_00".
QString NEUERZEITINDEX(const QDate& datum, quint32 recno);

namespace tables {

// The result rows of a full run as FOLGENUMMER gives them, kept compact for
// a large table: both texts as UTF-8 bytes, made into text when a row is
// read. Row k: the chain's first record, its protocol, its chain list and
// the number of its records.
class ChainRows {
public:
  qsizetype size() const { return qsizetype(rows_.size()); }
  bool isEmpty() const { return rows_.empty(); }
  quint32 record(qsizetype k) const { return rows_[size_t(k)].record; }
  qint64 count(qsizetype k) const { return rows_[size_t(k)].count; }
  QString protocol(qsizetype k) const { return QString::fromUtf8(rows_[size_t(k)].protocol); }
  QString list(qsizetype k) const { return QString::fromUtf8(rows_[size_t(k)].list); }
  // The rows as FOLGENUMMER answers them: {record, protocol, chain list, count}.
  UsualArray toUsual() const;

  void add(quint32 record, const QString& protocol, const QString& list, qint64 count);

private:
  struct Row {
    quint32 record = 0;
    qint64 count = 0;
    QByteArray protocol, list;
  };
  std::vector<Row> rows_;
};

// FOLGENUMMER's full run (nRecNo 0) with its rows compact; no rows when the
// examinee table cannot be opened.
ChainRows checkAllChains(Window* oOwner, bool lAskLoop = false);

// Tests: the person-stem search as a walk over the whole table per record
// instead of the map (the two must give the same tables and results).
void setStemSearchByWalk(bool walk);
// Tests: the keys of the stem map reduced to four hash values, so that most
// keys collide (the records found must still be exactly those of the key).
void setStemHashCollisions(bool collide);
// Tests: each chain's mends written as a note of their own before the next
// chain is gathered (the batches must give the same records).
void setChainsOneAtATime(bool one);
} // namespace tables

} // namespace qv
