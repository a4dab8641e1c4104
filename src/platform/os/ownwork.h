#pragma once
// The user's private record of the working names a run makes on the data
// path.
//
// The data path is a share that every clerk of the office may write; a
// colleague who can rename there can put the clerk's own folders and files
// under any name, and owning a file says nothing about who put it under a
// name. So a clean-up, a recovery or a swap never trusts a working name
// because of its owner: it acts only on what this user's own run made and
// recorded.
//
// When a run makes a working file, folder or note on the data path it
// records it here, in the user's private store (the folder "OwnWork" beside
// the per-user settings root: $QV_REGISTRY_DIR/OwnWork when the tests move
// the settings, else MERAT/OwnWork in the user's configuration folder; 0700,
// the user's own, never on the share). A record holds, under a random token
// (16 bytes from the kernel's random source, as 32 hex digits), one entry
// per thing made: its path as the run named it, its device, its inode and its
// birth time where the file system keeps one. The run writes the same token
// as a mark inside what it made (markText: a mark file in a folder, a line
// in a note), so that the thing and the record prove each other.
//
// provenOwnWork(fd, path, token) answers true only when what is open as fd
// (opened from the held folder without following a link) has the device,
// inode and birth time recorded for exactly that path under token in a
// record of this user. Decided here:
//  - the record is by name, device, inode and token: a hard link of a proven
//    file under another name (same inode, no record of that name) is not
//    proven, nor is a proven folder renamed to another working name;
//  - a folder or file of the user's made by anything else (the clerk's
//    period folder renamed to a working name by a colleague) is never
//    proven: it has no record, and no token is read from it;
//  - a record whose path is taken by something new (inode reused after the
//    old thing went) is told apart by the token inside and the birth time.
//
// Records are written whole (written beside, synced, renamed, the folder
// synced), so that one survives a kill: the next start of the same user can
// prove what the killed run left and finish or remove it. A run forgets its
// record when it ends (OwnWork's destructor); what it keeps for the next
// holder (a note that could not be finished) keeps its record until the
// next holder finishes it and forgets it. The store is walked to and judged
// once per process and held from then on.
//
// Every name a run makes on the data path is known to its record before it
// exists: the run announces it (recordIntent, OwnWork::announce: the names
// one step will make in one write, with the time of the announcement), and
// only then makes it exclusively. What a run stopped at any point leaves
// under an announced name, after the run ended, is the run's own and goes:
//  - an empty folder or an empty file of the user's with one name (the run
//    stopped right after the create, or a file server's reservation of a
//    name the record holds);
//  - a plain file of the user's with one name born after the announcement
//    (its birth time not before it): a file the run made and wrote, stopped
//    before it could record more. Where the file system keeps no birth time
//    the run records the identity of what it made right after the create.
// A colleague's file under an announced name is never his (not the user's);
// a file of the user's that a colleague renamed there is one he could have
// removed himself (a rename takes the same right on its old folder), and
// one with a second name is never taken. Names the run no longer needs are
// forgotten with its next write (OwnWork::dropLater), not one write each.
#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>
#include <mutex>

#include "platform/os/folder.h"
#include "platform/os/trust.h"

namespace qv::os {

// A fresh token: 32 lowercase hex digits from getrandom(2). Empty when the
// kernel's random source cannot be read (then nothing can be recorded).
QByteArray newWorkToken();
// Whether text has the form of a token (32 lowercase hex digits).
bool isWorkToken(const QByteArray& text);

// The folder of this user's records (not made here).
QString ownWorkStore();

// The mark a run writes inside what it made: the line
// "QV-ARBEITSMARKE <token>\n". In a note it stands as one line of its own.
QByteArray markText(const QByteArray& token);
// The token of the first mark line of text, or empty.
QByteArray tokenOfMark(const QByteArray& text);
// Writes a mark file name (made anew, 0600, never through a link) with the
// token into the open folder dirFd and syncs it. False with errno set.
bool writeMarkAt(int dirFd, const QByteArray& name, const QByteArray& token);
// Removes the file name from the open folder dirFd and syncs the folder: a
// mark file (a folder that has become what it was made for), a record.
void dropMarkAt(int dirFd, const QByteArray& name);

// The mark file a run writes into each working folder it makes.
inline const QByteArray kFolderMark = QByteArrayLiteral(".qv-marke");
// The mark that says a working folder's content is whole (a finished
// backup's): every removal of a working folder takes it first.
inline const QByteArray kFinishedMark = QByteArrayLiteral(".qv-sicherung");

// Records path (as it stands now, not followed; an absolute path, on the data
// path through its gate) under token in this user's record; with fd, only
// when what is open as fd stands under path (both name the same inode).
// False when the store cannot be written or path cannot be read: then the
// caller must not rely on proving it later (it is left alone by every
// clean-up).
bool recordOwnWork(const QByteArray& token, const QString& path, int fd = -1);
// The proof on a descriptor: the open file or folder fd (the one read or
// opened, never a name looked up again) belongs to this user, a plain file
// has one name, its identity stands under token in this user's record for
// the path recorded, and where the file system gives no birth time nobody
// else may write a plain file (what a reused inode holds is then the user's
// own writing; the token in it is no secret).
bool provenOwnWork(int fd, const QString& path, const QByteArray& token);
// The entry for from now stands for to (a rename by the run itself).
bool renameOwnWork(const QByteArray& token, const QString& from, const QString& to);
// Announces path under token before the run takes the name (see above).
bool recordIntent(const QByteArray& token, const QString& path);
// Whether what is open as fd is a plain file of the user's made after path
// was announced under token (its birth time not before the announcement):
// the proof of a file a run made under a name it announced and was stopped
// before it could record anything more. False where the file system gives
// no birth time (a run there records the identity of what it made).
bool announcedBefore(const QByteArray& token, const QString& path, int fd);
// Whether token's record holds path as announced and not yet made.
bool recordHoldsIntent(const QByteArray& token, const QString& path);
// Forgets the entry of path under token (the thing is gone or handed over).
void forgetOwnWork(const QByteArray& token, const QString& path);
// Forgets the whole record of token.
void forgetOwnWork(const QByteArray& token);

// One entry of this user's records.
struct OwnWorkEntry {
  QByteArray token;
  QString path;
  QString host;   // the workstation of the run that made it
  qint64 pid = 0; // its process
  bool pending = false;  // announced, not yet made (recordIntent)
};
// Every entry of this user's records (a record not of this user, not of the
// form written here or beyond the bounds is passed by).
QVector<OwnWorkEntry> ownWorkEntries();
// Whether the run that wrote entry may still be at work: it ran on this
// workstation and its process still lives (another workstation's run cannot
// be told: answered true).
bool runMayLive(const OwnWorkEntry& entry);

// Makes name in the held folder dir as a new working folder of this run
// (Folder::makeFolder with mode: a name taken fails with code 80): its name
// announced first, then the folder made, its identity recorded, and its mark
// kFolderMark with token written last, so that a run stopped at any of these
// leaves what removeOwnLeftover takes. Answers the folder made, or an invalid
// one with the error code set (a folder made but not marked or recorded is
// removed again).
Folder makeOwnFolder(const Folder& dir, const QByteArray& name, int mode, const QByteArray& token);
// Whether the held folder is the working folder token's run made, proven on
// its descriptor for the path it was reached by: its mark kFolderMark
// carries token (with no token given, that of any run of this user; *read
// gets it) and a record of that token holds the folder under that path.
bool provenOwnFolder(const Folder& folder, const QByteArray& token, QByteArray* read = nullptr);

// What a clean-up found under a working name.
enum class Leftover {
  Gone,       // nothing there
  Removed,    // a leftover of this user's ended run: removed, its entry forgotten
  AtWork,     // this user's, but its run may still be at work: left
  NotProven,  // nothing this user's record proves: left alone (the caller names it)
  Failed,     // proven, but it could not be removed (the error code tells)
};
// The clean-up rule for a working name, the one removal of what this user's
// record proves: removes what stands under name in the held folder dir only
// when a record proves it for that path (dir.shownOf(name)) -- a marked
// folder, emptied and removed whole; announced by recordIntent, an empty
// folder or empty file of the user's; a file the record proves that is empty
// or carries the token's mark, or with anyFile any such file (a working copy,
// which holds no mark) -- and the run that made it has ended (runMayLive).
// What is proven is opened once and proven on its descriptor; the name goes
// by Folder::remove while it still stands for that thing. With a token
// given, only that run's record counts and its run's life is not asked (the
// run cleans up after itself).
Leftover removeOwnLeftover(const Folder& dir, const QByteArray& name, const QByteArray& token = QByteArray(),
                           bool anyFile = false);
// Forgets the entries of ended runs whose path lies directly in the held
// folder and under whose name nothing stands in it any more (a killed run's
// record of files that other clean-ups have removed since).
void forgetGoneEntries(const Folder& folder);
// Whether path (with what stands under it now) is named in a box for the
// first time for this user: a planted name is named once, not at every
// start. Answers false for a name already reported under the same identity
// and for a name under which nothing stands. The names reported stand in a
// list of their own in the store (identity and name, appended under the
// store's lock, read once per run); it is never a record and proves
// nothing. It forgets no name under which the thing reported still stands:
// grown past twice what stood at its last compaction, it is written anew
// without the names under which nothing (or something else) stands now.
bool reportOnce(const QString& path);
// The same for many names at once, with one append for all: the names of
// paths named for the first time, at most kReportScreenful of them; how many more
// were new goes to *more (they count as named: a box says how many).
constexpr int kReportScreenful = 20;
QStringList reportOnce(const QStringList& paths, int* more);
// The lines of a box naming named (each one line read as written:
// base::oneLineAsWritten), with "… und N weitere" for more.
QString reportedNamesText(const QStringList& named, int more);

// What a reservation leaves (the one rule of it), judged on the open
// descriptor fd: an empty plain file of the user's with one name, or an
// empty folder of the user's (names a file server keeps for removed open
// files aside).
bool emptyReservation(int fd);

// A rename of this user's stopped between its hard link and the removal of
// the old name (renameNoReplaceAt on a file server that refuses rename flags
// but keeps hard links) leaves the file open as fd under path with its old
// name beside it in the held folder dir. Where token's record holds the file
// under path and under that other name in dir (a note written beside its
// name is recorded under both before the rename), the other name goes
// while it still stands for the file. True when the file has one name then.
bool finishStoppedLink(const Folder& dir, const QString& path, int fd, const QByteArray& token);

// Writes the file name of the open folder dir whole: beside its name,
// synced, renamed over it, the folder synced. False when a step fails.
bool writeWholeAt(int dir, const QByteArray& name, const QByteArray& bytes);

namespace detail {
// Tests: record writes and list appends of this process so far (the work
// a start does in the store).
int storeWritesForTests();
// Tests: the list of names reported is read again at its next use (as by a
// new start).
void forgetReportedForTests();
// Tests: called in a clean-up between the proof of a working name and the
// act on it (where a colleague would swap names).
void setBeforeLeftoverActForTests(std::function<void()> hook);
// Tests: called at each step of making or removing a working folder, where a
// kill leaves it so: makeOwnFolder's "made" (the folder stands under its
// announced name), "recorded" (its identity recorded, its mark not yet
// written) and "marked"; a removal's "emptying" before each name it removes;
// recordIntent's "announcing" before the announcement is written.
void setOwnFolderStepForTests(std::function<void(const char* step)> hook);
// Every road calls it right after it made a working name exclusively (a file
// written beside its name, a working copy, a run's mark, a note, a file
// server's reservation of a name), before anything is written into it; what
// tells which. Tests: the hook set here is called there (a kill right after
// every create of every road).
void workingNameMade(const char* what);
void setAfterWorkingNameMadeForTests(std::function<void(const char* what)> hook);
} // namespace detail

// The record of one run's working names, forgotten with the object unless
// kept.
class OwnWork {
public:
  OwnWork() : token_(newWorkToken()) {}
  explicit OwnWork(QByteArray token) : token_(std::move(token)) {}
  ~OwnWork();  // never copied (its mutex is its own alone)
  const QByteArray& token() const { return token_; }
  bool add(const QString& path, int fd = -1) { return recordOwnWork(token_, path, fd); }
  // Announces the names one step will make, in one write (with it, the
  // forgetting of what dropLater queued).
  bool announce(const QString& path) { return announce(QStringList{path}); }
  bool announce(const QStringList& paths);
  bool addAs(const QString& path, int fd) { return addAllAs(QStringList{path}, fd); }
  bool addAllAs(const QStringList& paths, int fd);
  bool rename(const QString& from, const QString& to) { return renameOwnWork(token_, from, to); }
  // Forgets path now (with what dropLater queued, in one write).
  void drop(const QString& path);
  // Forgets path with the next write of this record (the next step's
  // announcement, a drop, the end of the run): a name that took its final
  // name or went costs no write of its own. Until then the entry names
  // nothing (or a thing of the same identity under the same name).
  void dropLater(const QString& path);
  // Forgets what dropLater queued now, in one write (none when nothing is
  // queued).
  void flush();
  // The record outlives the object (the next holder finishes the work).
  void keep() { kept_ = true; }
  // Forgets the record now.
  void forget();
  // Forgets the entries whose names no longer stand for what was recorded
  // (the thing took its final name or was removed).
  void dropSettled();
  // The copies of a batch into targets: their working names (beside each
  // target, as the copy names it) are announced in one write, and a copy
  // into one of these targets takes the working name announced for it. With
  // unnamed, a copy of the batch that replaces nothing may be written as a
  // file without a name (plannedCopy), and the names are announced only once
  // the first copy needs one.
  void announceCopies(const QStringList& targets, bool unnamed = false);
  // Whether a copy into target is one of an unnamed batch's.
  bool plannedCopy(const QString& target) const { return unnamed_ && copies_.contains(target); }
  // The working name announced for a copy into target, taken once; empty
  // when none is (then the copy announces its own).
  QString takeAnnouncedCopy(const QString& target);
  // The working names announced and not taken are forgotten with the next
  // write; the batch is over.
  void dropUntakenCopies();

private:
  // The paths dropLater queued, taken (and emptied) by the next write.
  QStringList takeDropped();
  QByteArray token_;
  bool kept_ = false;
  std::mutex droppedMutex_;
  QStringList dropped_;
  QHash<QString, QString> copies_;  // a target, the working name announced beside it (empty: not yet)
  bool unnamed_ = false;
};

// The record of this process's run for what it makes beside a final name
// (the table layer's and the protocols' beside-files): forgotten when the
// process ends normally; a forked process gets one of its own.
OwnWork& runOwnWork();

} // namespace qv::os
