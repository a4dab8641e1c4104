#pragma once
// Byte-range locks between processes: POSIX open-file-description locks
// (F_OFD_SETLK). They belong to the open file, not to the process, so two
// table objects in one process exclude each other just as two processes do,
// and closing one descriptor never drops the locks of another.
#include <QtGlobal>

namespace qv::xbase {

enum class LockKind { Read, Write };

// Tries the lock once (wait = false) or waits until it is granted. Answers
// whether the lock is held. A lock may be taken again over a range this open
// file already holds (it is then converted or extended).
bool lockRange(int fd, qint64 start, qint64 length, LockKind kind, bool wait = false);
void unlockRange(int fd, qint64 start, qint64 length);

// Lock offsets of a table file. Each driver follows the convention of its
// family so that its own locks never overlap the others:
//
//   DBFNTX (Clipper convention): base 1,000,000,000.
//     record n        base + n, length 1
//     file lock       base .. base + 999,999,999 (covers every record lock)
//     append lock     base, length 1 (inside the file lock range)
//   DBFCDX (FoxPro convention): base 0x7FFFFFFE, records counted downwards.
//     record n        base - n, length 1
//     file lock       base - 0x07FFFFFE .. base (covers every record lock)
//     append lock     base, length 1
//   Both: open lock   0x7FFFFFFF, length 1. A shared open holds a read lock
//     there, an exclusive open a write lock, so an exclusive open fails while
//     anyone has the table open, and any open fails while someone holds it
//     exclusively.
//   Memo files: the allocation of new blocks holds a write lock on byte 0 of
//     the memo file (its next-free-block pointer) for the time of the append.
struct LockLayout {
  qint64 base = 0;
  int direction = 1;            // +1 records above base, -1 below
  qint64 fileStart = 0, fileLength = 0;
  qint64 recordOffset(quint32 recno) const { return base + direction * qint64(recno); }
  qint64 appendOffset() const { return base; }
  static constexpr qint64 kOpenLockOffset = 0x7FFFFFFF;
};

LockLayout clipperLocks();
LockLayout foxproLocks();

} // namespace qv::xbase
