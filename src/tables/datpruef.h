#pragma once
// The driver choice at start-up, the start-up check of the examination tables
// (creation of missing tables, structure upgrade) and the reorganisation.
#include "platform/desktop/window.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>

namespace qv {

using desktop::Window;

// Chooses the default driver from the examinee table's memo file
// ("DEVUDAZI.DBT": "DBFNTX", else "DBFCDX") and erases the tag files of the
// other driver in the data path.
void TREIBERWAHL();

// Creates the missing tables of DEVUDAZI and PRUEFER and upgrades those whose
// structure differs, then rebuilds the tags through the main window after an
// upgrade. False when a missing table could not be created or that rebuild
// failed.
bool DAT_PRUEF(Window* oOwner);
// Creates the table cPathName (full path without extension) empty in its
// model structure, replacing an existing one (with lAsk after a question when
// it holds records); the replaced table's tag files are erased.
bool DAT_CREATE(Window* oOwner, const QString& cPathName, bool lAsk = false);
// Whether cPath + cTable + ".DBF" has exactly the model structure of cTable.
bool PRUEFDB_STRUC(Window* oOwner, const QString& cPath, const QString& cTable);
// Rebuilds the table cTable of the data path in its model structure, in the
// order of the key expression cSortKey, or of JAHR_G and AVNR (lPhysical), or
// in record order; records marked deleted are left out.
bool REORG(Window* oOwner, const QString& cTable, const QString& cSortKey = QStringLiteral("keine Sortierung"),
           bool lProgramFolder = false, bool lPhysical = false);
// Puts xValue into field cField of every record whose field is empty (every
// record with lOverwrite).
bool FUELLENEUEFELDER(Window* oOwner, const QString& cPath, const QString& cTable, const QString& cField,
                      const QVariant& xValue, bool lOverwrite);

// Sets the data path (GCDATENPFAD) to folder for a scope, the gate holding
// the folder that stands under that name now (whatever it held there
// before), and puts the data path back on every way out (back on it, the
// gate comes back only to the folder it held there). An empty folder leaves
// the data path as it is.
class DataPathScope {
public:
  explicit DataPathScope(const QString& folder);
  ~DataPathScope();

private:
  QString saved_;
};

namespace tables {
// Called with the name of each step of a reorganisation that changes files
// ("writing", "written", "verified", "tagsErased", "renamed", "tagsBuilt";
// a weighting table's: "weights written", "weights verified"; a take-over:
// "takeover staged", "takeover noted", "takeover put <FILE>" (each file in
// place), "takeover swapped"; a rebuild: "building", "noted" (the swap noted), "packed" (the table file
// in place), "put <TAG>" (each tag file in place), "swapped" (the note gone));
// tests stop a process there. An empty function removes it.
void setReorgStepHook(std::function<void(const QString& step)> hook);
void reorgStep(const QString& step);
// Removes what a stopped reorganisation or rebuild of cTable left in folder
// of the table layer's files written beside: the new table, memo and tag
// files and the scratch table TEMP (the files they were to replace are
// whole), those of the user's own (another user's are his own start's).
// A noted swap is settled first (tables::recoverRebuild); a note this
// program may not act on keeps everything as it stands. Only while the
// caller holds cTable exclusively. Answers the names removed.
QStringList removeRebuildLeftovers(const QString& folder, const QString& cTable);
// The same for DEVUDAZI and PRUEFER of the data path, each when it can be
// had exclusively now (the start-up's index check); tables in use keep theirs.
QStringList removeRebuildLeftovers();
// The start's first step on the data path, in this order: every journal of
// DEVUDAZI and PRUEFER is settled (OPENDB: a noted swap of the table's
// files, then a noted change of its records and files), before any clean-up
// of working names (removeRebuildLeftovers, removeStoppedTableCopies) and
// before the user's private record forgets an entry, so that what a stopped
// change still needs stands and stays proven when its note is applied.
void settleJournalsAtStart();
// What stopped runs of this program left elsewhere in the data path, and
// only that: the working folders of take-overs (".DbfImport_xxxxxx") that
// this user's private record proves a stopped run of the user made (its mark
// and record, os/ownwork.h; owning a folder proves nothing: a colleague may
// rename the clerk's folder to that name), whose run no longer marks them as
// at work and that no note of the user's still needs; and the files written
// beside the weighting tables of the period folders by a stopped
// reorganisation ("<table>.~xxxxxx" of the user's that no writer marks as
// its own: one name goes, never what a hard link under it points to; another
// user's are his own start's to remove). Anything else under
// a working folder's name is named once in a box and left alone. Answers what
// was removed, relative to folder.
QStringList removeStoppedWork(const QString& folder);
} // namespace tables

} // namespace qv
