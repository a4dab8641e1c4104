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

namespace qv::os {

// Why a write failed, as a message names it: a full disk (ENOSPC, EDQUOT) is
// "der Datenträger ist voll", anything else the system's text.
QString writeFailure(int err);
// The sentence for a file that could not be written: "Die Datei <path> kann
// nicht geschrieben werden (<writeFailure(err)>)."
QString writeFailureText(const QString& path, int err);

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

// Tests: from now on the plain files written through writeAll (and so every
// OutputFile, protocol and copied file) may grow by this many bytes
// altogether; a write beyond it stops there and fails with ENOSPC, as on a
// full disk. Negative: no limit. The tables have a budget of their own
// (xbase::detail::setGrowthBudgetForTests).
void setWriteBudgetForTests(qint64 bytes);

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
  const QString& target() const { return target_; }
  qint64 size() const { return size_; }
  // errno of the first failure (0: none).
  int errorNumber() const { return err_; }
  // The error code of the programs for it (os::errorCodeFromErrno).
  int errorCode() const;
  // writeFailureText of the target and the first failure (the gate's text
  // when a link on the way below the data path was refused); empty when none.
  QString error() const;

  // Whether a file for target is being written beside it (by this or another
  // program): a run that picks a free name passes such a name by too.
  static bool inProgress(const QString& target);

private:
  bool fail(int err, bool keepCode = false);
  void closeFolder();

  int fd_ = -1;
  int dirFd_ = -1;  // the target's folder, held open from open to commit
  int err_ = 0;
  bool replace_ = true;
  bool committed_ = false;
  qint64 size_ = 0;
  QString target_;
  QByteArray name_, temp_;  // names inside the held folder
  QString refusal_;         // the gate's text when a link was refused
};

// An OutputFile as a device, for writers that take a QIODevice (the PDF
// writer): writes go to the file beside; commit as OutputFile::commit.
class OutputDevice : public QIODevice {
public:
  explicit OutputDevice(const QString& target);
  ~OutputDevice() override;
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
