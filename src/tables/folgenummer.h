#pragma once
// The attempt chains of the examinee table and their order check: gathers
// each chain (by training-contract number, chain key, name and postcode,
// person stem), checks its order, repairs the links and reports.
#include "platform/desktop/window.h"
#include "settings/usual.h"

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
// Tests: the person-stem search as a walk over the whole table per record
// instead of the map (the two must give the same tables and results).
void setStemSearchByWalk(bool walk);
// Tests: the keys of the stem map reduced to four hash values, so that most
// keys collide (the records found must still be exactly those of the key).
void setStemHashCollisions(bool collide);
} // namespace tables

} // namespace qv
