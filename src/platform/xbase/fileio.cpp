#include "platform/xbase/fileio.h"

#include "platform/os/datagate.h"
#include "platform/os/files.h"
#include "platform/os/folder.h"
#include "platform/os/outputfile.h"
#include "platform/os/ownwork.h"
#include "platform/xbase/filelock.h"
#include "platform/xbase/table.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QRandomGenerator>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv::xbase::detail {

qint64 preadSome(int fd, char* buf, qint64 size, qint64 offset) {
  qint64 done = 0;
  while (done < size) {
    const ssize_t n = ::pread(fd, buf + done, static_cast<size_t>(size - done), offset + done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += n;
  }
  return done;
}

QByteArray preadAll(int fd, qint64 offset, qint64 length) {
  QByteArray b(length, Qt::Uninitialized);
  b.truncate(preadSome(fd, b.data(), length, offset));
  return b;
}

namespace {
std::atomic<qint64> growthBudget{-1};
std::atomic<qint64> writeLimit{-1};
std::atomic<qint64> writesDone{0};
std::atomic<bool> writesStopped{false};
std::atomic<qint64> errorsAfter{-1};
std::atomic<qint64> errorsCount{0};
std::atomic<bool> errorsLanded{false};
std::atomic<qint64> errorsSeen{0};

// Whether this write is one that setWriteErrorsForTests makes fail.
bool failsByTestErrors() {
  const qint64 after = errorsAfter.load();
  if (after < 0) return false;
  const qint64 n = errorsSeen.fetch_add(1);  // writes before this one
  const qint64 count = errorsCount.load();
  return n >= after && (count < 0 || n < after + count);
}

// How much of a write of size at offset the test budget lets through.
qint64 allowedByBudget(int fd, qint64 size, qint64 offset) {
  const qint64 budget = growthBudget.load();
  if (budget < 0) return size;
  struct stat st {};
  const qint64 end = ::fstat(fd, &st) == 0 ? qint64(st.st_size) : offset;
  const qint64 within = qBound<qint64>(0, end - offset, size);
  const qint64 growth = qMin(size - within, budget);
  growthBudget.fetch_sub(growth);
  return within + growth;
}
} // namespace

void setGrowthBudgetForTests(qint64 bytes) { growthBudget.store(bytes); }

void setWriteErrorsForTests(qint64 after, qint64 count, bool landed) {
  errorsAfter.store(-1);
  errorsSeen.store(0);
  errorsCount.store(count);
  errorsLanded.store(landed);
  errorsAfter.store(after);
}

void setWriteLimitForTests(qint64 writes) {
  writesDone.store(0);
  writesStopped.store(false);
  writeLimit.store(writes);
}
qint64 writesForTests() { return writesDone.load(); }
bool writesStoppedForTests() { return writesStopped.load(); }

bool countWriteForTests() {
  if (writeLimit.load() >= 0 && (writesStopped.load() || writesDone.load() >= writeLimit.load())) {
    writesStopped.store(true);
    errno = EIO;
    return false;
  }
  writesDone.fetch_add(1);
  return true;
}

QString writeFailure(int err) { return os::writeFailure(err); }

bool pwriteAll(int fd, const char* data, qint64 size, qint64 offset) {
  if (writeLimit.load() >= 0) {
    if (writesStopped.load() || writesDone.load() >= writeLimit.load()) {
      writesStopped.store(true);
      errno = EIO;
      return false;
    }
    writesDone.fetch_add(1);
  } else {
    writesDone.fetch_add(1);
  }
  const bool injected = failsByTestErrors();
  if (injected && !errorsLanded.load()) {
    errno = EIO;
    return false;
  }
  qint64 done = 0;
  while (done < size) {
    const qint64 allowed = allowedByBudget(fd, size - done, offset + done);
    if (allowed <= 0) {
      errno = ENOSPC;
      return false;
    }
    const ssize_t n = ::pwrite(fd, data + done, static_cast<size_t>(allowed), offset + done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += n;
  }
  if (injected) {
    errno = EIO;
    return false;
  }
  return true;
}

bool pwriteAll(int fd, const QByteArray& b, qint64 offset) { return pwriteAll(fd, b.constData(), b.size(), offset); }

qint64 fileSize(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 ? st.st_size : -1;
}

mode_t newFileMode() { return mode_t(0666 & os::newFolderMode()); }

mode_t replacementModeOf(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return newFileMode();
  const int kept = os::replacementMode(st);
  return kept >= 0 ? mode_t(kept) : newFileMode();
}

mode_t modeForTarget(const QString& target, int oldFd) {
  os::DataPathModes shared;
  if (os::dataPathModesFor(target, &shared)) return mode_t(shared.file);
  return oldFd >= 0 ? replacementModeOf(oldFd) : newFileMode();
}

QString unlessRefused(const QString& text) { return os::lastCallRefused() ? os::gateRefusalText() : text; }

int createBeside(const QString& target, mode_t mode, QString* tmpPath) {
  for (int attempt = 0; attempt < 20; ++attempt) {
    const QString tmp = target + QStringLiteral(".~%1").arg(QRandomGenerator::global()->generate() & 0xFFFFFF, 6, 16, QChar(u'0'));
    // Through the gate to the data path: never through a link on the way.
    const int fd = os::openFile(tmp, O_RDWR | O_CREAT | O_EXCL, int(mode));
    if (fd >= 0) {
      // Marked as being written before anything else: a clean-up that took
      // the mark first (or already removed the name) gets the file, and
      // another name is tried.
      struct stat own {};
      const bool marked = lockRange(fd, kBesideLockOffset, 1, LockKind::Write);
      const bool taken = !marked && (errno == EAGAIN || errno == EACCES);  // else a file system without locks: unmarked
      if (taken || ::fstat(fd, &own) != 0 || own.st_nlink == 0) {
        ::close(fd);
        continue;
      }
      // Recorded as this run's own before anything is written into it: what
      // a killed run leaves is proven by the record, never by its owner.
      // The run's earlier beside-files that have their final names by now
      // (or are gone) are forgotten first.
      os::OwnWork& work = os::runOwnWork();
      work.dropSettled();
      work.add(tmp, fd);
      // On the data path the data folder's group and modes. Elsewhere the
      // group of the file it is to replace, so that colleagues of that group
      // keep their access (as far as the system lets us hand it on).
      os::DataPathModes shared;
      struct stat old {}, made {};
      if (os::dataPathModesFor(target, &shared))
        os::giveDataPathMode(fd, shared, false, int(mode));
      else if (os::lstatPath(target, old) && S_ISREG(old.st_mode) && os::trust::mine(old.st_uid) &&
               ::fstat(fd, &made) == 0 && made.st_gid != old.st_gid)
        (void)::fchown(fd, uid_t(-1), old.st_gid);
      *tmpPath = tmp;
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  return -1;
}

bool isBesideName(const QString& fileName, QString* target) {
  constexpr int kSuffix = 8;  // ".~" and six hex digits
  if (fileName.size() <= kSuffix) return false;
  const qsizetype at = fileName.size() - kSuffix;
  if (fileName[at] != u'.' || fileName[at + 1] != u'~') return false;
  for (qsizetype i = at + 2; i < fileName.size(); ++i) {
    const QChar c = fileName[i];
    if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'))) return false;
  }
  if (target) *target = fileName.left(at);
  return true;
}

} // namespace qv::xbase::detail

namespace qv::xbase {

namespace {

// The names among all that are beside-files of one of names.
QStringList besideFilesAmong(const QStringList& all, const QStringList& names) {
  QSet<QString> wanted;
  for (const QString& n : names) wanted.insert(n.toUpper());
  QStringList found;
  for (const QString& f : all) {
    QString target;
    if (detail::isBesideName(f, &target) && wanted.contains(target.toUpper())) found << f;
  }
  return found;
}

} // namespace

QStringList leftoverFiles(const QString& folder, const QStringList& names) {
  return besideFilesAmong(os::listNames(folder), names);
}

QStringList removeLeftoverFiles(const QString& folder, const QStringList& names) {
  QStringList removed, all;
  const os::Folder dir = os::Folder::open(folder);
  if (!dir.names(all)) return removed;
  for (const QString& f : besideFilesAmong(all, names)) {
    const QByteArray name = QFile::encodeName(f);
    os::UniqueFd fd(dir.openFile(name, O_RDONLY));
    // Its writer's mark taken (a read lock is refused beside another
    // process's), a file a record of this user proves goes from the held
    // folder, unless its run still lives (another window of it).
    if (fd.valid() && lockRange(fd.get(), detail::kBesideLockOffset, 1, LockKind::Read) &&
        os::removeOwnLeftover(dir, name, QByteArray(), true) == os::Leftover::Removed)
      removed << f;
  }
  // The records of ended runs forget what has its final name by now.
  os::forgetGoneEntries(dir);
  return removed;
}

} // namespace qv::xbase
