#pragma once
// Low-level file access of the xbase layer: positioned reads and writes that
// go on after interruptions and short transfers, and new files written
// beside the one they are to replace.
#include <QByteArray>
#include <QString>

#include <functional>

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

// Why a write failed, for a message: a full disk (ENOSPC, EDQUOT) is named
// as such, anything else by the system's text.
QString writeFailure(int err);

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
// EIO, and the ones after go through again. landed: a failing write puts its
// bytes first and then reports the error (an error told after the data
// reached the disk). Nothing is stopped: a take-back after such a failure
// runs (and its own writes are counted and may fail too). after negative:
// no such errors.
void setWriteErrorsForTests(qint64 after, qint64 count = 1, bool landed = false);
// A step that changes the disk outside this layer's writes (a rename, a
// removal) counts as one write: false (errno EIO) when the writes are
// stopped, and the step must not be taken.
bool countWriteForTests();

// Size of the open file; -1 when it cannot be asked.
qint64 fileSize(int fd);

// The mode of a new file: read and write for all, less the umask.
mode_t newFileMode();
// The mode a file written to replace the file open as fd gets: its mode when
// it is the user's own (less the umask, never set-user-ID or set-group-ID),
// else newFileMode(): a file someone else put there hands on nothing.
mode_t replacementModeOf(int fd);
// The mode of a file written to take the name target (oldFd: the file open
// under that name now, or -1): on the data path the one the data folder
// prescribes (os::DataPathModes), never the old file's; elsewhere
// replacementModeOf(oldFd), or newFileMode() for a new name.
mode_t modeForTarget(const QString& target, int oldFd = -1);
// text, or the gate's own sentence when the last failed call was refused
// for a link below the data path.
QString unlessRefused(const QString& text);

// Creates a new file with a free name beside target ("<target>.~xxxxxx",
// six lower-case hex digits), open for reading and writing, with the given
// permissions (before umask), recorded in the run's private record
// (os::runOwnWork) before anything is written into it. Answers the
// descriptor and *tmpPath, or -1 with errno telling why. The descriptor holds a write lock on the byte at
// kBesideLockOffset for as long as it is open: the mark that the file is
// being written (on the data path it gets the data folder's group and, as
// far as mode lets them through, its modes) (removeLeftoverFiles passes it by). No table, memo or tag
// lock lies that high, so the lock does no harm when the file takes the
// target's name and stays open as it.
int createBeside(const QString& target, mode_t mode, QString* tmpPath);
inline constexpr qint64 kBesideLockOffset = 0x100000000LL;

// Whether fileName has the form createBeside gives ("<name>.~" and six hex
// digits); *target (when given) receives "<name>".
bool isBesideName(const QString& fileName, QString* target = nullptr);

} // namespace qv::xbase::detail
