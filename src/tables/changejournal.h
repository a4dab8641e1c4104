#pragma once
// The journal of a change of records and task tables of one table (an
// attempt and its successor, a record and its task tables, a mass change):
// "<TABLE>.AEN" in the data folder, in the one journal form (tables/journal.h).
// The next holder of the table (OPENDB, the start-up, the rebuild) takes it
// again from where it stands, and names in the protocol what it finished.
// See docs/journal.md.
#include "tables/journal.h"

#include <QString>

namespace qv::tables {

// "<folder><TABLE>.AEN".
QString changeNotePath(const QString& folder, const QString& table);
// The site of the table's note: its records go to the table.
JournalSite changeSite(const QString& folder, const QString& table);

// A change being written by a road. The records' images are taken with
// Table::stageUpdate / stageAppend while the road holds what it needs.
class ChangeNote : public Journal {
public:
  ChangeNote(const QString& folder, const QString& table, const QString& what)
      : Journal(changeSite(folder, table), what) {}
  // Writes the note and holds it; a note of a stopped change of the table
  // met here is recovered first. False (why set): nothing may be applied.
  bool write(xbase::Table& t, QString* why) { return Journal::write(&t, why); }
  // Applies every step to t (open on the note's table, writable).
  ChangeOutcome apply(xbase::Table& t, QString* protocol = nullptr) { return Journal::apply(&t, protocol); }
};

// What a road says whose note of the examinee table stands but could not
// take every step now: the next holder finishes it.
inline const QString kChangeFinishedLater =
    QStringLiteral("Die Änderung ist vermerkt und wird beim nächsten Öffnen der Prüflingsdatei abgeschlossen.");

// The note of cTable met by the next holder of the table t (recoverJournal).
ChangeOutcome recoverChange(xbase::Table& t, const QString& folder, const QString& cTable, QString* protocol = nullptr);
// Whether a note of cTable is still to be taken (journalToTake): judged on
// t, the caller's open table, or where it holds none on the table opened
// here for reading. Junk under the note's names is named once and stands in
// nobody's way.
bool changeNoted(const QString& folder, const QString& cTable, xbase::Table* t = nullptr);
// Whether a note of this user's stands under any of the names of cTable's
// note, his record proving it (not finished yet: what it names is still
// needed); true also where the folder cannot be listed (one may stand there).
bool ownChangeNoted(const QString& folder, const QString& cTable);

// What a change left standing holds (journalhold.cpp), the one answer
// every road asks: the text naming the standing change that holds record
// recno of t (its bytes now: old), empty where none does (one box names
// every record a table refused, with its change, when the table is closed); and why t (the table beside its note) may not be renumbered
// now (a pack, a sort, a rebuild that packs, a reorganisation wait while a
// change with record steps stands), empty where nothing stands (t: the
// table, open: a change note's bound is its table's). holdStandingChanges sets them as every
// table's write guard (xbase::writeGuard).
QString heldBy(const xbase::Table& t, quint32 recno, QByteArrayView old);
QString renumberingWaits(const xbase::Table& t);
// The standing change (as a box names it) that held record recno of t when
// it was asked last; empty where none did.
QString heldChange(const xbase::Table& t, quint32 recno);
void holdStandingChanges();
// The box naming the standing change of t that holds the file name
// (relative to t's folder): a name one of its moves names, or a task table
// of an examinee one of them names (a name ending in "/": a folder that
// holds such a name); empty where none does. Every change note asks it for
// each name it moves before it is written; the os layer asks the same for
// every act on a name below the data folder (holdStandingChanges sets it),
// so no road makes, overwrites, copies over, moves or removes such a file.
QString heldFile(const xbase::Table& t, const QString& name);

} // namespace qv::tables
