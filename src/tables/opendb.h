#pragma once
// Opening the examination tables into their program-wide slots, closing them,
// locking with retries and appending; the look-ups over examiner sets.
#include "platform/desktop/window.h"
#include "platform/xbase/table.h"
#include "settings/globals.h"

#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>

namespace qv {

using desktop::Window;

// Opens GCDATENPFAD + cName + ".DBF" into GODEVUDAZI ("DEVUDAZI"), GOPRUEFER
// ("PRUEFER"), GOVORLAGEN ("VORLAGEN", the print program's templates) or GOGRUPPE (a name containing "G1" or "G2": a weighting table
// below the data path, folder parts separated by "\"). Read-write with the
// default driver, shared unless lShared is false, in record order. The tag
// files of the table that exist in the data path are opened as well (without
// choosing an order), so that every write keeps them current; lTags false
// leaves them closed (the index rebuild, which builds them anew).
bool OPENDB(const QString& cName, bool lShared = true, bool lShowError = true, bool lTags = true);
// Closes GODEVUDAZI, GOGRUPPE, GOPRUEFER where they hold an open table, and empties those slots.
void DATABASECLOSE();

// A file lock ("F") or a record lock ("R") on the table, retried once a second;
// after the 11th failed try, and after every 10 more, the question whether to go on.
bool LOCK(Window* oOwner, qv::xbase::Table* oTable, const QString& cKind);
inline bool LOCK(Window* oOwner, const TableSlot& oTable, const QString& cKind) { return LOCK(oOwner, oTable.get(), cKind); }
// Appends one empty record under a file lock with retries; the new record is
// current and no lock stays.
bool ADD_REC(Window* oOwner, qv::xbase::Table* oTable);
inline bool ADD_REC(Window* oOwner, const TableSlot& oTable) { return ADD_REC(oOwner, oTable.get()); }
// ADD_REC for a record filled whole before it is written (Table::appendWith):
// under the file lock, fill puts the values into the new record in memory,
// told the number the record gets (nobody else appends meanwhile); then the
// record and its keys reach the file together, or nothing does (fill
// answering false, a full disk). The new record is current; no lock stays.
bool ADD_REC_WITH(Window* oOwner, qv::xbase::Table* oTable, const std::function<bool(qv::xbase::Table&, quint32 recno)>& fill);

// The examiners of a set: 3 rows of {name, group, "|set|"}, in record order.
QVector<QStringList> PRUEFERSET(const QString& cSetName);
// Every set name that occurs in PRUEFER, in the order of first occurrence.
QStringList HOLEPRSET();

namespace tables {
// The wait between two tries of LOCK and ADD_REC; ZEITSCHLEIFE(1) unless
// replaced (tests). An empty function restores it.
void setRetryWait(std::function<void()> wait);
} // namespace tables

} // namespace qv
