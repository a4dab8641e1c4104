#pragma once
// Held folders: how the programs act on what a folder holds.
//
// A Folder is an open folder descriptor with the identity it had when it was
// opened. The gate hands out the first one (the data folder, a folder below
// it, or any other folder walked by the rule for links: Folder::open); every
// further folder is handed out by the folder that holds it (folder, below,
// make), opened beneath it with no link and no "..". Every act on an entry is
// a method of the folder that holds it and goes through the *at calls on its
// descriptor: a colleague who renames a folder on the way after it was opened
// changes nothing for the holder, and a name is looked up once, at the act.
//
// Acts that must hit the thing looked at (remove, replace, a rename of a
// noted thing) take the identity that was looked at and fail with ESTALE when
// the name stands for something else now.
//
// Paths remain for what a user types and what a box shows: shown() and
// shownOf() name a folder and its entries in boxes; nothing opens by them.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <fcntl.h>
#include <functional>

#include "platform/os/datagate.h"
#include "platform/os/files.h"
#include "platform/os/trust.h"

namespace qv::os {

namespace detail {
struct GateFolders;
}

// How a folder is opened beneath another one: for its names, never through
// a link.
inline constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// What Folder::remove answers where its unlink met another thing than the
// one it looked at: somebody who may write the folder exchanged another
// thing in under the name between the look and the unlink. That thing went;
// the thing looked at stands on under another name (it is held open from
// the look on, and still has a name after the unlink).
inline constexpr int kRemovedAnother = ENOTUNIQ;

// Moved, never copied (a second descriptor of it: dup).
class Folder {
public:
  Folder() = default;

  // The folder path as the gate hands it out: the data folder and what lies
  // below it through the held data folder (no link, no ".."), any other path
  // walked by the rule for links. With make, missing folders below the data
  // folder are made with the modes it prescribes. Invalid (error code set)
  // when it cannot be opened.
  static Folder open(const QString& path, bool make = false);
  // The folder that holds path's last component, and that component.
  static Folder openParent(const QString& path, QByteArray* name);
  // Takes over the open folder descriptor fd (closed with the object); shown
  // names it in boxes. Invalid when fd is no folder.
  static Folder adopt(int fd, const QString& shown);

  bool valid() const { return fd_.valid(); }
  int fd() const { return fd_.get(); }
  // The identity the folder had when it was opened.
  const trust::Ident& ident() const { return id_; }
  // Its name for boxes (the path it was reached by), and one of an entry.
  const QString& shown() const { return shown_; }
  QString shownOf(const QByteArray& name) const;
  // Whether it lies on the data path: the data folder's modes, as held since
  // it was opened, that what is made in it gets (group and modes); null off
  // the data path.
  const DataPathModes* onDataPath() const { return dataPath_ ? &modes_ : nullptr; }
  // A second descriptor of the same folder (a reading position of its own).
  Folder dup() const;
  // The folder that holds this one now (its own ".."), shown as shown; one
  // this user may pass but not read is held for the way alone (O_PATH: its
  // facts, rights and acts by name in it, never its names).
  Folder above(const QString& shown) const;
  // Hands the descriptor over (the caller closes it); the object is invalid.
  int release() { return fd_.release(); }

  // The folder name in this one, opened without following a link (a link
  // there is refused and named: the error code is linkRefusedCode). Invalid
  // with the error code set otherwise.
  Folder folder(const QByteArray& name) const;
  // The same over several levels ("/" between plain parts); with make,
  // missing levels are made (on the data path with its modes).
  Folder below(const QString& relative, bool make = false) const;
  // Makes name as a new folder (mode less the umask; on the data path its
  // modes) and opens it: a name taken (a folder, a file, a link) fails with
  // EEXIST, and what is opened must be the empty folder made, the user's.
  Folder makeFolder(const QByteArray& name, int mode = 0777) const;
  // Opens the plain file name with open(2) flags, never through a link, never
  // hanging on a FIFO (anything but a plain file: notAFileCode). A file made
  // on the data path gets its group and modes as far as mode lets them
  // through. -1 with the error code set.
  int openFile(const QByteArray& name, int flags, int mode = 0600) const;
  // What stands under name (not followed). False with errno set.
  bool facts(const QByteArray& name, trust::Facts& out) const;
  bool identOf(const QByteArray& name, trust::Ident& out) const;
  bool has(const QByteArray& name) const;
  // Whether name stands for the thing of identity id now.
  bool holds(const QByteArray& name, const trust::Ident& id) const;
  // Every name it holds, sorted without regard to case; with kinds, in the
  // folder's own order with the kind of file its listing tells for each
  // (allNamesAt). False with errno set.
  bool names(QStringList& out, QByteArray* kinds = nullptr) const;

  // Renames from (in this folder) to toName in the folder to, replacing
  // nothing (renameNoReplaceAt: on a file server without rename flags by a
  // hard link or a reservation). With expected given, only while from still
  // stands for it.
  bool renameNoReplace(const QByteArray& from, const Folder& to, const QByteArray& toName,
                       const trust::Ident* expected = nullptr) const;
  // Renames from over toName in to, replacing what stands there only while it
  // is the thing looked at (replaced; an invalid identity: nothing may stand
  // there) and from still stands for expected. A link at toName is never
  // replaced.
  bool replace(const QByteArray& from, const trust::Ident& expected, const Folder& to, const QByteArray& toName,
               const trust::Ident& replaced) const;
  // Exchanges a (in this folder) and b (in to) in one step (RENAME_EXCHANGE);
  // false with errno EINVAL or ENOSYS where the file system cannot.
  bool exchange(const QByteArray& a, const Folder& to, const QByteArray& b) const;
  // Removes the file (or, with folder, the empty folder) name while it still
  // stands for expected, and syncs this folder (with sync false the caller
  // syncs it once after a batch of removals; with plainFile only a plain
  // file goes). False with errno set (ESTALE: something else stands under
  // the name now; ENOENT: gone; kRemovedAnother: see there).
  bool remove(const QByteArray& name, const trust::Ident& expected, bool folder = false, bool sync = true, bool plainFile = false) const;
  // Flushes this folder's names to the disk.
  bool sync() const;

private:
  friend struct detail::GateFolders;  // the gate (datagate.cpp) hands out the first folders
  Folder(int fd, QString shown, bool dataPath, const DataPathModes& modes);
  UniqueFd fd_;
  trust::Ident id_;
  QString shown_;
  bool dataPath_ = false;
  DataPathModes modes_;
};

// Copies the file sourceName inside the open folder sourceDir (opened there
// without following a link) into the file name inside the open folder dirFd
// as copyFile does (written beside it, renamed, nothing followed): a run over
// many files holds the folders it works in and reaches each file by its
// descriptor. source names the source in messages; gated (the target
// folder's onDataPath): the target lies below the data path (a link at its
// name is refused, the data folder's modes as held are given to the copy).
// made (when given) gets the facts of the file written, as its descriptor
// told them before it took the name: what the caller may remove again is
// that very file.
OpResult copyFileBetween(int sourceDir, const QString& sourceName, int dirFd, const QString& name,
                         const QString& source, const QString& shown, const DataPathModes* gated,
                         const DataObserver& observe = {}, trust::Facts* made = nullptr);

// Whether name is one plain part of a path: not empty, not "." or "..", no "/".
bool plainName(const QByteArray& name);

// Looks at every entry of the held folder here as a copy of its tree meets
// it (depth: how deep here lies in that tree), following nothing. A name
// that cannot be looked at, a link (named with what it points to), a special
// file, and a folder that is not the one looked at when here hands it out
// (swapped since, or deeper than any tree the program copies) go to r, named
// as here shows them; names a file server keeps for removed open files are
// passed by. Each plain file goes to take without a folder, each folder with
// the folder here handed out for it.
void eachEntry(const Folder& here, OpResult& r, int depth,
               const std::function<void(const QByteArray& name, const trust::Facts& facts, const Folder* sub)>& take);

namespace detail {
// Opens the folder name beneath the open folder dir (kFolderFlags; ".."
// too), or, where this user may pass it but not read it, for the way alone
// (O_PATH: its facts, rights and acts by name in it, never its names). -1
// with errno set.
int openPassable(int dir, const char* name);
// Tests: called by every act of a held folder right before it reaches the
// kernel (where a colleague would rename a folder between the look and the
// act); the argument names the act ("remove", "rename", "replace", "open",
// "make", "exchange").
void setBeforeFolderActForTests(std::function<void(const char* act)> hook);
// Every folder the os layer opens by name (a level of a walk from "/" or from
// the held data folder, a folder a held folder hands out) is counted: tests
// show that a run's folder opens do not grow with the records it writes.
void countFolderOpen();
qint64 folderOpensForTests();
} // namespace detail

} // namespace qv::os
