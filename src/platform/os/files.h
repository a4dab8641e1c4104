#pragma once
// File and folder operations of the programs, done inside the process: folder
// trees are copied and removed here (never through a shell command), every
// error is checked and reported, and files of the data path are found without
// regard to case, because data paths come from Windows installations.
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>
#include <utility>

#include <cerrno>
#include <sys/types.h>

namespace qv::os {

// A file descriptor closed on every way out; moved, never copied.
class UniqueFd {
public:
  explicit UniqueFd(int fd = -1) : fd_(fd) {}
  ~UniqueFd() { reset(); }
  UniqueFd(UniqueFd&& o) noexcept : fd_(o.release()) {}
  UniqueFd& operator=(UniqueFd&& o) noexcept {
    reset(o.release());
    return *this;
  }
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  void reset(int fd = -1);
  // Hands the descriptor over: it is no longer closed here.
  int release() { return std::exchange(fd_, -1); }
  // Closes and answers whether the close succeeded (errno set when not).
  bool close();

private:
  int fd_;
};

// System error codes as the programs show them: the classic file error
// numbers (2 file not found, 3 path not found, 5 access denied, 32 sharing
// violation, 39 disk full, ...). A platform error without such a number is
// carried as platformCodeBase + errno.
constexpr int platformCodeBase = 10000;
// A name that is no plain file (a FIFO, a device, a folder) where a file is
// to be opened.
constexpr int notAFileCode = platformCodeBase + ENXIO;
// With path, a missing folder on the way to it is code 3 (path not found),
// not 2 (file not found).
int errorCodeFromErrno(int err, const QString& path = QString());
// The error code of the last failed file operation of this thread (0 when the
// last operation succeeded). Every operation of this layer sets it.
int lastErrorCode();
void setLastErrorCode(int code);
// Sets the last error code from errno (and answers it).
int takeErrno();
// The same for a failed operation on path (errorCodeFromErrno with path).
int takeErrno(const QString& path);
// The platform's own text for an error code without an entry of the programs.
QString platformErrorText(int code);
// The way out of a call that fails for err: errno set, the answer failed
// (false, -1, ...).
template <class T = bool>
T failedWith(int err, T failed = T{}) {
  errno = err;
  return failed;
}
// The same with the error code code as the last one of this thread.
template <class T = bool>
T failedWithCode(int code, T failed = T{}) {
  setLastErrorCode(code);
  return failed;
}

// Result of an operation on many files: ok only when every step succeeded.
struct OpResult {
  bool ok = true;
  int errorCode = 0;       // code of the first failure
  QStringList errors;      // one line per failure: what and why
  int files = 0;           // files handled
  void fail(const QString& what, int code);
};

// One entry of a folder listing.
struct Entry {
  QString name;
  qint64 size = 0;
  QDateTime modified;
  bool isDir = false;
  bool hidden = false;
  bool readOnly = false;
  // "D" folder, "H" hidden, "R" read-only, "A" every plain file.
  QString attributes() const;
};

// The entries directly inside folder (without "." and ".."), sorted by name
// (an empty folder text lists nothing)
// without regard to case. A pattern with "*" and "?" filters the names
// without regard to case; an empty pattern keeps every entry. Symbolic links
// are listed as what they point to only when the target lies inside folder.
QVector<Entry> listFolder(const QString& folder, const QString& pattern = QString(), bool withFolders = true);

// The existing path inside folder whose components match relative (with "/"
// between components) without regard to case; an exact match wins. Empty when
// nothing matches.
QString findPath(const QString& folder, const QString& relative);
// The existing path that matches path without regard to case in every
// component below the deepest folder that exists as written (an exact match
// wins at each level). A path that exists as written is answered unchanged;
// empty when nothing matches.
QString findPathNoCase(const QString& path);
// Whether such a path exists.
inline bool existsNoCase(const QString& folder, const QString& relative) {
  return !findPath(folder, relative).isEmpty();
}

// Whether path is folder or lies inside it, compared as texts (both cleaned,
// of one form; nothing is resolved: for places as the kernel names them, see
// resolvedPath).
bool pathWithin(const QString& path, const QString& folder);

// Hands every block read from a copy's source to a checksum.
using DataObserver = std::function<void(const char* data, qsizetype size)>;
// Copies the file. The target is written beside itself and renamed over an
// existing target (a read-only target is replaced too); the byte count is
// verified and the modification time kept. Links are never followed. On the
// data path the copy gets the data folder's group and modes. Every block
// read from the source is handed to observe.
OpResult copyFile(const QString& source, const QString& target, const DataObserver& observe = {});
// A fresh working name beside name for a copy being written: name +
// ".~qv" + a random suffix, so that nobody can plant it in advance (the
// start's clean-up of stopped copies knows the form).
QByteArray workingCopyName(const QByteArray& name);
class OwnWork;
// While it names a record (set for a scope with QScopedValueRollback, on this
// thread), copyFile records the working copy it writes beside its target in
// that record (the user's private record), and forgets it once the copy took
// its name or was removed: a copy stopped midway leaves a working copy the
// next start can prove its own and remove.
inline thread_local OwnWork* copyRecord = nullptr;
// Copies the folder tree source into target (made when missing): every
// sub-folder, empty ones and hidden files included, existing files replaced.
// Symbolic links are not followed; each one is reported as a failure, so the
// result never says "copied" for something left behind.
OpResult copyTree(const QString& source, const QString& target);
class Folder;
// Empties the held folder: every entry is removed through the descriptors of
// the folders that hold it, one open folder at a time (a deep tree costs no
// memory per level); each folder within is entered only while it is the one
// looked at and removed while its name still stands for it. Names a file
// server keeps for removed open files stay (they go by themselves). The
// folder itself stays. With last, the entry of that name in the folder goes
// only once everything else is gone (a mark that proves the folder to the
// end), if it is still there. beforeEach is called before each name is
// removed. Failures go to r.
void emptyFolder(const Folder& folder, OpResult& r, const QByteArray& last = QByteArray(),
                 const std::function<void()>& beforeEach = {});
// Removes the folder name of the held folder dir with everything in it: the
// folder looked at is handed out by dir, emptied, and removed while its name
// still stands for it (one exchanged for it on the way is left alone). A
// link or a file under name is refused; links inside the tree are removed as
// links, and nothing outside it is touched.
OpResult removeTree(const Folder& dir, const QByteArray& name);
// Removes one file (not a folder); false with the error code set.
bool removeFile(const QString& path);

// The mode a folder made now gets: full rights less the process's umask
// (the owner's rights alone where the kernel does not show the umask). The
// umask is read once per process: a run does not change it.
int newFolderMode();
// Sets the process's umask (answers the one before) and the mode
// newFolderMode gives: whatever changes the umask (a test, a child process
// playing another user) changes it through this call.
mode_t setProcessUmask(mode_t mask);
// Tests: the umask is read from the kernel again at the next newFolderMode.
void forgetUmaskForTests();

// Opens a file by name as the programs open their files: with open(2) flags
// (O_RDONLY, O_WRONLY or O_RDWR with O_CREAT, O_EXCL, O_TRUNC, O_APPEND); for
// writing never through a link at its place; never hanging on a FIFO; only a
// plain file (else notAFileCode). A file directly inside the held temp folder
// is opened relative to it. A file this call makes on the data path gets the
// data folder's group and modes as far as mode lets them through
// (DataPathModes), whatever the umask; elsewhere mode less the umask.
// Answers the descriptor, or -1 with the error code set.
int openFile(const QString& path, int flags, int mode = 0600);

// Whether a file can be created, closed and erased again in folder. The file
// gets a name of its own made from name (its stem, the host, the process and
// a random part, then its ending), so that probes of several workstations at
// the same moment never meet; a file called name is left alone.
bool probeWritable(const QString& folder, const QString& name);

// Whether the folder is a real folder (not a link) owned by the user and not
// writable by anybody else.
bool isPrivateFolder(const QString& folder);
// The user's own temp folder, made when missing and readable by the user
// alone: the user's cache folder's "QV/Temp" or, when that cannot be made,
// one under the system temp folder. Ends with "/"; empty when neither can be
// made safely.
QString userTempFolder();
// The two places of the user's own temp folder, best first: the user's cache
// folder's "QV/Temp" and "qv-<uid>" in the system temp folder (not made).
QStringList userTempCandidates();
// Whether the folder belongs to the user and nobody else can plant files or
// links in it or swap it: it is the user's and nobody else may write into it,
// and every folder above it up to "/" keeps others from renaming what it
// holds (it belongs to the user or root and nobody else may write into it, or
// it is a sticky folder of the user's or root's and the folder below it is
// the user's or root's: /tmp); a link on the way counts only where the rule
// for links of the data gate follows it.
bool isSafeFolder(const QString& folder);
// Keeps the temp folder open once isSafeFolder has passed for it (false
// otherwise): the by-path forms of this header (openFile, removeFile,
// copyFile, ...) reach what is named directly inside it
// through the held folder, so a folder swapped for a link later changes
// nothing. Every other path they reach through Folder::openParent.
bool holdTempFolder(const QString& folder);
void releaseTempFolder();
// Makes the folder (with its parents) for the user alone, or checks an
// existing one with isPrivateFolder.
bool makePrivateFolder(const QString& folder);
// The same, answering the open folder (the caller closes it): the way to it
// walked by the rule for links, the folder checked on its descriptor, so
// that what is done in it afterwards relative to the descriptor stays in the
// folder checked. -1 with the error code set.
int openPrivateFolder(const QString& folder);

} // namespace qv::os
