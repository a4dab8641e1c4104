#pragma once
// The guard every table asks before a record is written in place (its
// bytes on the disk now: old) and before a pack renumbers it: a text
// refuses the write or the pack (the table's error then). Set once by the
// holder of parts of tables (a change left standing holds the records it
// names); not asked while a journal's own steps are taken (GuardsOff, on
// this thread). What the guard keeps for a table (Table::guardCache) lives
// while the table is open; guardsChanged() moves guardRound on (what a
// guard read before is old); closed is called when the table is closed.
#include <QByteArrayView>
#include <QString>
#include <atomic>
#include <functional>

namespace qv::xbase {

class Table;
struct WriteGuard {
  std::function<QString(const Table&, quint32 recno, QByteArrayView old)> record;
  std::function<QString(const Table&)> renumber;
  std::function<void(const Table&)> closed;
};
inline WriteGuard writeGuard;
inline std::atomic<quint64> guardRound{0};
inline thread_local int guardsOff = 0;
inline void guardsChanged() { ++guardRound; }
struct GuardsOff {
  GuardsOff() { ++guardsOff; }
  ~GuardsOff() { --guardsOff; }
};

} // namespace qv::xbase
