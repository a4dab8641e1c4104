#pragma once
// Running a verified copy for a window: the copy works in a worker thread
// behind a progress dialog with Cancel, while the examination tables of the
// data folder it reads are held under their file lock (or exclusively), so
// that no workstation writes them mid-copy.
#include "platform/desktop/window.h"
#include "platform/os/datagate.h"
#include "platform/os/folder.h"
#include "platform/os/ownwork.h"
#include "platform/os/verifiedcopy.h"

#include <QString>
#include <memory>
#include <vector>

namespace qv::xbase { class Table; }

namespace qv {

using desktop::Window;

// Holds the tables DEVUDAZI, PRUEFER and VORLAGEN of a folder (those that
// exist) for the life of the object.
class DataTableHold {
public:
  enum Mode { FileLock, Exclusive };
  DataTableHold() = default;
  ~DataTableHold();
  DataTableHold(const DataTableHold&) = delete;
  DataTableHold& operator=(const DataTableHold&) = delete;
  // FileLock: shared open and the file lock, with LOCK's retries and
  // questions. Exclusive: an exclusive open, refused at once while others
  // use the table. False (nothing held) with the refused table's name.
  bool acquire(Window* owner, const QString& folder, Mode mode, QString* refused = nullptr);
  void release();

private:
  std::vector<std::shared_ptr<xbase::Table>> tables_;
};

// A working folder of one run on a path that others write too (the backup
// folder, the data folder's parent): made by the run itself, never reused,
// never reached through a link, and kept open, so that a copy into it goes
// level by level from the open folder. It is the run's provably: made with
// its mark (os::kFolderMark) and recorded in the user's private record
// (os/ownwork.h), so that a clean-up, the run's own or the next run's after
// a kill, removes it only while the mark and record prove it (a colleague may
// have renamed any folder to its name meanwhile).
class WorkingFolder {
public:
  // Makes path as a new folder of this run, for the user alone until
  // publish gives it its lasting access. A leftover of an ended run of the
  // user's own that the record proves is removed first, within the folder
  // within (with an empty within nothing is removed and a name found taken
  // is refused). Any other name found there (a link, a file, a folder
  // of another user, a folder of the user's that no record proves) is left
  // alone: false, with the reason in r.
  bool make(const QString& path, const QString& within, os::OpResult& r);
  int fd() const { return folder_.fd(); }
  const os::Folder& folder() const { return folder_; }
  const QString& path() const { return path_; }
  // The run's record: further names of the same run (a journal, a
  // reservation) are recorded under the same token.
  os::OwnWork& record() { return own_; }
  // Whether path still names the folder this run made.
  bool intact() const;
  // Writes the mark of a finished backup into it (os::kFinishedMark, made
  // new): the last thing a backup run writes into its folder, once the copy
  // is whole and verified (the run's token in it, in the form of
  // os::markText); its modes and its final name come after it.
  bool markFinished() { return intact() && os::writeMarkAt(fd(), os::kFinishedMark, own_.token()); }
  // Gives the folder its lasting mode, os::newFolderMode().
  bool publish();
  // Gives the folder and everything in it the modes the data folder
  // prescribes (a backup of the data path, data to be restored there);
  // the folder itself gets topMode when given.
  bool publish(const os::DataPathModes& modes, int topMode = -1);
  // Gives it the last part of target as its name in the folder that holds it
  // (target lies beside it), a name that must not exist yet; false when the
  // folder was swapped or the name is taken. The record holds the folder
  // under the new name first (with its identity, in the same write as the
  // old name), so that whatever a kill leaves under it -- the folder itself
  // or a file server's reservation of the name -- is known as the run's.
  bool renameTo(const QString& target);
  // The folder has become what it was made for (a backup under its final
  // name, the restored data folder): its mark goes, the record forgets it.
  void finish();
  // Removes the folder this run made and still holds from the folder that
  // holds it (held since make) while mark and record prove it; false when
  // there is none, something else stands under its name now or the removal
  // failed (the record is then kept for the next run).
  bool discard();
  void close() { folder_ = os::Folder(); }

  // What ended backup runs of this user left directly in folder (the backup
  // folder), by their records: a working folder under a backup's working
  // name (isUnfinishedBackupName) goes whole; under another name (a final
  // name the run had renamed it to, killed before finish) the folder keeps
  // its content and loses its mark; an announced name holding only an empty
  // reservation goes. Nothing the record does not prove is touched.
  static void sweep(const QString& folder);

private:
  os::Folder parent_;  // the folder that holds it, held from make on
  QByteArray name_;     // its name there
  os::Folder folder_;
  QString path_;
  os::OwnWork own_;
};

// Whether name is the working name of a backup not yet finished: "." before
// and ".unvollstaendig" after the backup's final name. A backup is made under
// it, copied and verified, marked as finished (os::kFinishedMark), given
// its modes and renamed to its final name; the mark of the run that made it
// (os::kFolderMark) goes last, and a run stopped before that leaves it to the
// next start or backup of the same user (sweep), which goes by its record.
inline const QString kUnfinishedBackupSuffix = QStringLiteral(".unvollstaendig");
inline bool isUnfinishedBackupName(const QString& name) {
  return name.startsWith(u'.') && name.endsWith(kUnfinishedBackupSuffix);
}

// The one rule of an unfinished backup, read from what the held folder holds,
// never from the name or path it is reached by (a link, a mount, a rename):
// it is one, or holds one, where it holds a run's mark (os::kFolderMark)
// without the mark of a finished backup, that mark spoilt, or an entry under a
// backup's working name. A folder with neither mark (a backup of an earlier
// release, a copy by hand) is no stopped backup of this program's. *unread
// where its names or its mark cannot be read: then it cannot be told.
bool unfinishedBackup(const os::Folder& folder, bool* unread);

// The German line of a working folder's name found taken.
QString plantedNameText(const QString& path);

// Runs the plan behind a progress dialog (caption, text); answers the result.
// With into, every target lies inside that working folder and is reached from it.
os::OpResult runCopy(Window* owner, const os::CopyPlan& plan, const QString& caption, const QString& text,
                     const WorkingFolder* into = nullptr);

// The German message of a failed copy: what failed, at most ten lines.
QString copyFailureText(const os::OpResult& r);

// Whether path lies inside folder or is folder itself (both absolute; links resolved).
bool insideFolder(const QString& path, const QString& folder);

} // namespace qv
