#pragma once
// Low-level file access of the xbase layer: positioned reads and writes that
// go on after interruptions and short transfers, and new files written
// beside the one they are to replace.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include "platform/os/outputfile.h"

#include <cerrno>
#include <sys/types.h>

namespace qv::xbase::detail {

// Reads up to size bytes at offset; answers how many it got (fewer at the
// end of the file or on an error).
qint64 preadSome(int fd, char* buf, qint64 size, qint64 offset);

// Up to length bytes at offset; shorter at the end of the file or on an error.
QByteArray preadAll(int fd, qint64 offset, qint64 length);

// Writes all bytes at offset; false when not all of them could be written.
bool pwriteAll(int fd, const char* data, qint64 size, qint64 offset);
bool pwriteAll(int fd, const QByteArray& b, qint64 offset);

// Tests: from now on the layer's writes may make files grow by this many
// bytes altogether; a write beyond it stops there and fails with ENOSPC, as
// on a full disk (writes within a file's present size still go through).
// Negative: no limit.
void setGrowthBudgetForTests(qint64 bytes);

// Tests: the layer's writes are counted; after the next `writes` of them
// every write fails (EIO) and nothing more reaches any file, as when the
// program is killed right after that write. Negative: no limit. A road run
// once under each limit shows the files as a kill after each of its writes
// leaves them.
void setWriteLimitForTests(qint64 writes);
// Tests: the writes counted since the last setWriteLimitForTests.
qint64 writesForTests();
// Whether the writes are stopped by setWriteLimitForTests (a take-back after
// a failed write writes nothing then either).
bool writesStoppedForTests();
// Tests: write errors in place, as a failing disk gives them while the
// program runs on: of the layer's writes from now on, the first `after` go
// through, the next `count` of them (negative: every later one) fail with
// EIO (or the error number given), and the ones after go through again.
// landed: a failing write puts its bytes first and then reports the error
// (an error told after the data reached the disk). Nothing is stopped: a
// take-back after such a failure runs (and its own writes are counted and
// may fail too). after negative: no such errors.
void setWriteErrorsForTests(qint64 after, qint64 count = 1, bool landed = false, int error = EIO);
// A step that changes the disk outside this layer's writes (a rename, a
// removal) counts as one write: false (errno EIO) when the writes are
// stopped, and the step must not be taken.
bool countWriteForTests();

// The mode of a file written to take the name target (oldFd: the file open
// under that name now, or -1): on the data path the one the data folder
// prescribes (os::DataPathModes), never the old file's; elsewhere the old
// file's when it is the user's own (os::replacementMode), else read and write
// for all, less the umask: a file someone else put there hands on nothing.
mode_t modeForTarget(const QString& target, int oldFd = -1);
// The same, with the facts of the file standing under that name (or none).
mode_t modeForTarget(const QString& target, const os::trust::Facts* old);
// text, or the gate's own sentence when the last failed call was refused
// for a link below the data path.
QString unlessRefused(const QString& text);

// A new file written beside the one it is to replace, held with the folder
// it was made in: make creates "<target>.~xxxxxx" (by os::makeBeside in the
// folder that holds target), open for reading and writing, with the given
// permissions (before umask), marked as being written while it is open
// (removeLeftoverFiles passes it by) and recorded in the run's private
// record before anything is written into it. takeName and remove act in
// that held folder, and only while the beside name still stands for the file
// made: a colleague who renames the folder meanwhile does not move the act.
// The descriptor is the holder's to close.
class BesideFile {
public:
  // False with errno telling why.
  bool make(const QString& target, mode_t mode);
  // The same beside name in the held folder dir.
  bool make(const os::Folder& dir, const QByteArray& name, mode_t mode);
  // Made, and neither named nor removed yet (nor moved away).
  bool valid() const { return dir_.valid() && id_.valid(); }
  int fd() const { return fd_; }
  // The identity of the file made.
  const os::trust::Ident& ident() const { return id_; }
  // Its path, for boxes and notes (nothing opens by it).
  QString path() const { return dir_.shownOf(beside_); }
  // Gives it the target's name (replacing what stands there) and forgets its
  // entry in the run's record: the record never names a final name. False
  // with errno set (the file and its entry kept).
  bool takeName();
  // Removes it and forgets its entry.
  void remove();

private:
  os::Folder dir_;
  QByteArray name_, beside_;
  int fd_ = -1;
  os::trust::Ident id_;
};

// The names the held folder dir holds that are one of wanted, in any case
// (none where it cannot be listed).
QStringList namesNoCase(const os::Folder& dir, const QStringList& wanted);

// Whether fileName has the form a BesideFile gets ("<name>.~" and six hex
// digits); *target (when given) receives "<name>".
bool isBesideName(const QString& fileName, QString* target = nullptr);

} // namespace qv::xbase::detail
