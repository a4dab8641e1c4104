#pragma once
// The swap of a packed table and its new tag files as one step: before the
// first rename the files written beside are noted in "<TABLE>.JNL" of the
// data folder; a program stopped midway leaves the note, and the next holder
// of the table finishes the swap (the table was put in place: the tags follow)
// or undoes it (it was not: the files beside go), so that the table always
// stands with the tags built from it. The same note serves a take-over that
// puts a new table, its memo file and its tags in place of the old ones. And the check of tag files against
// their table (entry count, a sample of keys) before they are trusted.
#include "platform/os/ownwork.h"
#include "platform/xbase/swapnote.h"

#include <QString>
#include <QStringList>
#include <vector>

#include <sys/types.h>

namespace qv::tables {

// The working folder a dBASE take-over builds its new table in, directly in
// the data folder: ".DbfImport_" and six letters or digits. A swap may name
// files in it (the table, its memo and its tags) to be put in their places.
inline const QString kImportFolderPrefix = QStringLiteral(".DbfImport_");
// The mark of a take-over that is still at work: "<folder>/IMPORT.~xxxxxx",
// held open under the lock of xbase::detail::createBeside.
inline const QString kImportMark = QStringLiteral("IMPORT");
bool isImportFolderName(const QString& name);

// "<folder><TABLE>.JNL".
QString rebuildJournalPath(const QString& folder, const QString& table);

// The note of one swap; removed with the object (the swap ended, well or not).
class RebuildJournal {
public:
  RebuildJournal(const QString& folder, const QString& table) : folder_(folder), table_(table) {}
  ~RebuildJournal();
  RebuildJournal(const RebuildJournal&) = delete;
  RebuildJournal& operator=(const RebuildJournal&) = delete;
  // Writes and syncs the note (created afresh beside its name, then renamed
  // over it); false when a file is not one of the table's in the folder or
  // the note cannot be written: then nothing may be swapped.
  bool write(const std::vector<xbase::BesideMove>& moves);
  // The swap has ended (its renames on disk first): the note goes.
  void remove();
  // The swap could neither end nor go back: the note stays for the next
  // holder of the table, who finishes it (the user's record of it stays).
  void keep();
  // Why write failed, when something stands under the note's name that this
  // program can neither follow nor replace (its owner and what to do);
  // empty otherwise.
  QString failure() const { return failure_; }

private:
  QString folder_, table_;
  bool written_ = false;
  QString failure_;
  // The note and every file it names, recorded in the user's private record
  // (os/ownwork.h) with the token the note carries in its mark line.
  os::OwnWork own_;
};

// What stands under a table's note name, as this program may deal with it.
struct NoteLook {
  bool present = false;
  bool own = false;             // written by a run of this user (the record proves it)
  bool followable = false;      // of the form this program writes, naming only the table's files
  bool removable = false;       // this user may remove the name
  QString owner;                // the owner's login name
  QString advice;               // German: what to do
};
NoteLook lookAtNote(const QString& folder, const QString& cTable);

enum class RebuildRecovery {
  None,      // no note
  Undone,    // the table had not been swapped: the files written beside are gone
  Finished,  // the table had been swapped: every tag file noted is in place
  Refused,   // the note is not one this program writes (box shown); it is removed where the user may, nothing else done
  Blocked,   // a note this program may not act on (another user's, beyond the renames every user of the
             // data folder may make, or naming a file that is no longer the run's): box shown, nothing
             // done, the note stays; nothing of the table is to be opened
};
// Finishes or undoes a swap of cTable noted in folder. Only while the caller
// holds cTable exclusively. The note names only files of the table and its
// tags in folder, each with the name of a file written beside it; a note of
// another form, or one naming a link or a file that is not a plain file, is
// refused with a box. Owning a note proves nothing: a note is followed as
// far as its writer's rights reach. A note this user's record proves (its
// mark, device and inode, and those of every file it names) is followed
// whole; any other note only where every user of the data folder could make
// its renames himself (the data folder, and a working folder it names,
// group-writable and not sticky); else Blocked.
RebuildRecovery recoverRebuild(const QString& folder, const QString& cTable);

// A swap of cTable noted in folder, met by a program that opens the table
// (OPENDB). A run that is still swapping holds the table exclusively, so a
// note met by someone who could open it is one whose run has stopped. The
// table held exclusively by t (open on folder's table file), the swap is
// finished or undone, and the tags of the table that are missing or do not
// fit it (xbase::tagFitsTable, every record) are built anew from it, so that
// no program works with tags a stopped swap left (or a colleague outdated
// meanwhile). False when a tag cannot be built (t's lastError tells).
// A note it may not act on (RebuildRecovery::Blocked, box shown) answers
// false with *blocked set: nothing of the table is to be used.
bool settleNotedSwap(xbase::Table& t, const QString& folder, const QString& cTable, bool* blocked = nullptr);

// The tags of cTable whose files in folder exist but do not fit the table
// (xbase::tagFitsTable); empty when the table cannot be read now.
QStringList staleTags(const QString& folder, const QString& cTable);

// The login name of uid (its number where it has none), for boxes that name
// a file's owner.
QString ownerName(uid_t uid);

} // namespace qv::tables
