#pragma once
// Restore of a complete backup as a staged swap. The backup (and, when the
// present data are kept, a copy of them beneath it) is copied into a staging
// folder beside the data folder and verified, the tables there are checked,
// and only then the staging folder takes the data folder's place. The former
// data folder stays as a dated rollback folder. The swap (the staging folder
// and the data folder exchange their names in one step, then the former data
// take the rollback name; on a mount without that exchange, where nobody else
// may change the folder above, the data folder takes the rollback name and
// the staging folder its name) is one journal in the parent folder
// (tables/journal.h): the start-up completes it, or undoes it where its
// first step was not done, so that the data path is always either the old or
// the new one, complete.
#include "platform/desktop/window.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace qv::os { class Folder; }

namespace qv {

using desktop::Window;

// The period folders of a folder (exactly four digits, 2005 or later,
// followed by "SO" or "WI"), sorted by name.
QStringList periodFolders(const QString& folder);

struct RestoreRequest {
  QString source;        // the backup's folder
  QString dataPath;      // the data path (ending with "/")
  QString exceptPeriod;  // a period kept from the present data ("Keine": none)
  bool keepExisting = false;  // lay the backup over a copy of the present data
};

struct RestoreOutcome {
  bool ok = false;
  QString rollbackFolder;  // the former data folder (empty when there was none)
};

// Why the source cannot be restored into the data path (an unfinished
// backup among the reasons, unfinishedBackup); empty when it can, and then
// *held (when given) holds the folder judged.
QString restoreRefusal(const QString& source, const QString& dataPath, os::Folder* held = nullptr);

// Runs the restore; every refusal and failure has been shown in a box, and
// then the data path is as it was.
RestoreOutcome runRestore(Window* owner, const RestoreRequest& request);

// Start-up, before the data path is tested: completes or undoes a restore of
// dataPath that an ended program left half done (tables::recoverJournal on
// its journal), then removes the staging folder an ended run of this user's
// left. Answers whether anything had to be done. A journal only its writer
// may finish, one still being taken, or a staging folder no record of the
// user's proves is left as it is and named in a box (refused then true);
// asked with refused (a restore about to begin), whatever still stands under
// the journal's name is named and stops it too. The record of an ended run
// forgets what is gone beside the data folder, and a rollback name it
// announced (its reservation, where one is left, goes).
bool completeInterruptedRestore(const QString& dataPath, Window* owner = nullptr, bool* refused = nullptr);

// Tests: called with the name of each step as it begins ("hold", "stage",
// "verify", "check", "journal", "swap", "swapped" (the journal's steps
// taken, or stopped), "rollback", "done").
void setRestoreStepHook(std::function<void(const QString& step)> hook);

// The staging folder and journal of a data folder (without trailing "/").
QString restoreStagingFolder(const QString& dataFolder);
QString restoreJournal(const QString& dataFolder);

} // namespace qv
