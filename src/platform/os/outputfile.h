#pragma once
// Files the programs write for others: exports, tables, documents, lists and
// protocols. One rule for all of them: a file that could not be written whole
// never stands under its name as if it were. A whole file (OutputFile) is
// written beside its name and takes it only once every byte reached the disk;
// a failed write removes what was written and names the cause ("der
// Datenträger ist voll" for a full disk or an exhausted quota).
#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QStringList>


#include "platform/os/folder.h"

namespace qv::os {

// Why a write failed, as a message names it: a full disk (ENOSPC, EDQUOT) is
// "der Datenträger ist voll", anything else the system's text.
QString writeFailure(int err);
// The sentence for a file that could not be written: "Die Datei <path> kann
// nicht geschrieben werden (<writeFailure(err)>)."
QString writeFailureText(const QString& path, int err);

// Size of the open file; -1 when it cannot be asked.
qint64 fileSize(int fd);

// Writes all bytes at the descriptor's position (at the end with O_APPEND),
// going on after interruptions and short writes; false with errno set when
// not all of them reached the file.
bool writeAll(int fd, const char* data, qint64 size);
inline bool writeAll(int fd, const QByteArray& bytes) { return writeAll(fd, bytes.constData(), bytes.size()); }

// Cuts the open file back to size (ftruncate); the room given back counts
// for the test budget too, as it does on a disk.
bool truncateFile(int fd, qint64 size);

// Makes sure the file can grow to end bytes without a write failing for want
// of room, without changing its size (room kept past its end, as fallocate
// with FALLOC_FL_KEEP_SIZE does; under the test budget the room is counted).
// Cutting the file back (truncateFile) gives such room back. False with errno
// set: ENOSPC or EDQUOT when the room is not there, or one for which
// cannotReserve holds when the file system keeps no such room (the write
// must then simply be tried).
bool reserveRoom(int fd, qint64 end);
bool cannotReserve(int err);

namespace detail {
// The two test budgets of a full disk: the plain files written through
// writeAll (so every OutputFile, protocol and copied file) and the tables'
// writes (xbase::detail::setGrowthBudgetForTests). From setBudgetForTests on
// they may grow by this many bytes altogether; a write beyond it stops there
// and fails with ENOSPC, as on a full disk. Negative: no limit.
enum class Budget { Files, Tables };
void setBudgetForTests(Budget which, qint64 bytes);
// writeAll at offset (negative: at the descriptor's position) under the
// budget which: what lies within the file's size or the room reserved for
// it is free, growth is taken from the budget.
bool writeAllAt(int fd, const char* data, qint64 size, qint64 offset, Budget which);
} // namespace detail

// Makes a new plain file beside name in the held folder dir, under a fresh
// name "<name>.~xxxxxx" (six random lower-case hex digits, so that nobody can
// plant it in advance; a taken one is passed by), never through a link, open
// with flags (O_WRONLY or O_RDWR) and mode (less the umask; on the data path
// the data folder's group and modes). Elsewhere it takes the group of the
// user's own plain file under name, so that colleagues of that group keep
// their access as far as the system lets us hand it on. Before anything is
// written into it the file is marked as being written (a write lock on the
// byte at kBesideMarkOffset, held while it is open) and, where target (the
// path of name) is given, recorded in the run's private record (runOwnWork)
// as target + the suffix: what a killed run leaves is proven by the record,
// never by its owner. A name whose
// mark a clean-up took first (or that it removed already) is left to it and
// another one is tried. Answers the descriptor and *beside, or -1 with errno
// set.
int makeBeside(const Folder& dir, const QByteArray& name, int flags, int mode, QByteArray* beside,
               const QString& target = QString());
// Takes the lock type (F_RDLCK, F_WRLCK) on length bytes of the open file fd
// from start (length 0: to its end, however far it grows) as a lock of the
// open file (F_OFD_SETLK; with wait F_OFD_SETLKW), going on after
// interruptions. False with errno set.
bool lockBytes(int fd, short type, qint64 start, qint64 length, bool wait = false);
// For its lifetime, the files written beside the targets given (makeBeside
// with a target, on any thread) take names announced together in one write
// of the run's record when it began: one write for a step that makes several
// names (a pack: its table, memo and tags). A target made a second time, or
// whose name was taken meanwhile, is announced on its own. When it ends, the
// names the step made (and took their final names or went) and those it did
// not use are forgotten in one write.
class BesideNamesAhead {
public:
  explicit BesideNamesAhead(const QStringList& targets);
  ~BesideNamesAhead();
  BesideNamesAhead(const BesideNamesAhead&) = delete;
  BesideNamesAhead& operator=(const BesideNamesAhead&) = delete;

private:
  QStringList targets_;
};
// Forgets the name beside of a file written beside its target that has left
// it (taken the target's name, or gone): while a BesideNamesAhead is alive
// with the others of the step, when the scope ends (OwnWork::dropLater);
// else now.
void forgetBesideName(const QString& beside);
// Far past any content: no table, memo or tag lock lies that high, so the
// mark does no harm when the file takes its name and stays open as it.
inline constexpr qint64 kBesideMarkOffset = 0x100000000LL;
// A clean-up's side of the mark: takes a read lock on the mark's byte of the
// open file fd (released when fd is closed); false while a writer holds it.
bool besideMarkFree(int fd);

// A whole file written for others. open makes a new file beside the target
// ("<target>.~xxxxxx"); write appends to it; commit syncs it and gives it the
// target's name (replacing a file of that name, or refusing to when replace
// is false). The first failure ends the file: later writes do nothing, commit
// answers false, and the file beside is removed at once, so nothing half
// written is left anywhere. A file neither committed nor discarded is
// removed when the object goes.
class OutputFile {
public:
  OutputFile() = default;
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  bool open(const QString& target, bool replace = true);
  bool write(const char* data, qint64 size);
  bool write(const QByteArray& bytes) { return write(bytes.constData(), bytes.size()); }
  // sync false leaves the data to the system's writeback: for files as large
  // as the table (a failed write still shows at write and on closing).
  bool commit(bool sync = true);
  // Removes the file beside; the target is left as it was.
  void discard();

  bool isOpen() const { return fd_ >= 0; }
  bool failed() const { return err_ != 0; }
  bool committed() const { return committed_; }
  // errno of the first failure (0: none).
  int errorNumber() const { return err_; }
  // The error code of the programs for it (os::errorCodeFromErrno).
  int errorCode() const;
  // writeFailureText of the target and the first failure (the gate's text
  // when a link was refused: on the way below the data path, or at the
  // target's name where the user may not replace it); empty when none.
  QString error() const;

  // Whether a file for target is being written beside it (by this or another
  // program): a run that picks a free name passes such a name by too.
  static bool inProgress(const QString& target);

private:
  bool fail(int err, bool keepCode = false);

  int fd_ = -1;
  Folder dir_;  // the target's folder, held open from open to commit
  int err_ = 0;
  bool replace_ = true;
  bool committed_ = false;
  QString target_;
  QByteArray name_, temp_;  // names inside the held folder
  QString refusal_;         // the gate's text when a link was refused
};

// An OutputFile as a device, for writers that take a QIODevice (the PDF
// writer): writes go to the file beside; commit as OutputFile::commit. A
// device neither committed nor discarded goes as its OutputFile goes.
class OutputDevice : public QIODevice {
public:
  explicit OutputDevice(const QString& target);
  bool open(OpenMode mode) override;
  bool isSequential() const override { return true; }
  bool commit();
  void discard();
  OutputFile& file() { return file_; }

protected:
  qint64 readData(char*, qint64) override { return -1; }
  qint64 writeData(const char* data, qint64 size) override;

private:
  QString targetPath_;
  OutputFile file_;
};

} // namespace qv::os
