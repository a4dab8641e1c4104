#pragma once
// The swap of a packed table and its new tag files as one step: before the
// first rename the files written beside are noted in "<TABLE>.JNL" of the
// data folder; a program stopped midway leaves the note, and the next holder
// of the table finishes the swap (the table was put in place: the tags follow)
// or undoes it (it was not: the files beside go), so that the table always
// stands with the tags built from it. The same note serves a take-over that
// puts a new table, its memo file and its tags in place of the old ones. And the check of tag files against
// their table (entry count, a sample of keys) before they are trusted.
#include "platform/xbase/swapnote.h"
#include "tables/journal.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace qv::tables {

// The working folder a dBASE take-over builds its new table in, directly in
// the data folder: ".DbfImport_" and six letters or digits. A swap may name
// files in it (the table, its memo and its tags) to be put in their places.
inline const QString kImportFolderPrefix = QStringLiteral(".DbfImport_");
// The mark of a take-over that is still at work: "<folder>/IMPORT.~xxxxxx",
// held open under the mark of an xbase::detail::BesideFile.
inline const QString kImportMark = QStringLiteral("IMPORT");
bool isImportFolderName(const QString& name);

// "<folder><TABLE>.JNL".
QString rebuildJournalPath(const QString& folder, const QString& table);

// The note of one swap: a journal (tables/journal.h) of a replacement of
// each final name by the file written beside it, the table file first, going
// back (the files beside removed) where the table file was not replaced yet.
// The swap has ended (its renames on disk first) with finish(); one that
// could neither end nor go back keeps the note for the next holder of the
// table (keep()). Removed with the object unless kept (the swap ended, well
// or not).
class RebuildJournal : public Journal {
public:
  RebuildJournal(const QString& folder, const QString& table);
  ~RebuildJournal() { finish(); }
  // Writes and syncs the note; false when a file is not in the folder (or a
  // take-over's working folder directly in it), the swap puts a new table
  // file in place of held (the table it replaces, open; null where none
  // stands) while a change left standing names its records by number
  // (renumberingWaits: every road that swaps a table in asks it here), or
  // the note cannot be written: then nothing may be swapped. Once only.
  bool write(const std::vector<xbase::BesideMove>& moves, const xbase::Table* held);
  // Why write failed (German), empty when it did not.
  QString failure() const { return failure_; }

private:
  QString folder_, table_;
  QString failure_;
};

// Finishes or undoes a swap of cTable noted in folder (recoverJournal), as
// the journal's outcome: Applied with *undone set where the table had not
// been swapped (the files written beside are gone), else every tag file
// noted is in place; Left for junk or a note whose writer could not take
// its steps (named once, nothing done, blocks nothing); a note still
// standing (a program at it, only its writer may finish it, box shown for
// the latter) keeps everything of the table as it stands: nothing of it is
// to be opened. Only while the caller holds cTable exclusively.
ChangeOutcome recoverRebuild(const QString& folder, const QString& cTable, bool* undone = nullptr);
// Whether a swap note of cTable stands that the table must be settled for
// before it is used: one this program takes or that only its writer may
// finish. Junk and a note whose writer could not take its steps are named
// once and need nothing (false).
bool swapToSettle(const QString& folder, const QString& cTable);

// A swap of cTable noted in folder, met by a program that opens the table
// (OPENDB). A run that is still swapping holds the table exclusively, so a
// note met by someone who could open it is one whose run has stopped. The
// table held exclusively by t (open on folder's table file), the swap is
// finished or undone, and the tags of the table that are missing or do not
// fit it (xbase::tagFitsTable, every record) are built anew from it, so that
// no program works with tags a stopped swap left (or a colleague outdated
// meanwhile). False when a tag cannot be built (t's lastError tells).
// A note it may not act on (still standing, box shown) answers
// false with *blocked set: nothing of the table is to be used.
bool settleNotedSwap(xbase::Table& t, const QString& folder, const QString& cTable, bool* blocked = nullptr);

// The tags of cTable whose files in folder exist but do not fit the table
// (xbase::tagFitsTable); empty when the table cannot be read now.
QStringList staleTags(const QString& folder, const QString& cTable);


} // namespace qv::tables
