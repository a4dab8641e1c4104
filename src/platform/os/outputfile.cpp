#include "platform/os/outputfile.h"

#include "platform/os/datagate.h"
#include "platform/os/files.h"
#include "platform/os/trust.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QPair>
#include <QRandomGenerator>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/falloc.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv::os {

namespace {

std::atomic<qint64> writeBudget{-1};

// Under the test budget: how far each file (device and inode) has room
// reserved by reserveRoom beyond its size, as a file system keeps blocks
// allocated past the end of a file.
QMutex reservedMutex;
QHash<QPair<quint64, quint64>, qint64>& reservedEnds() {
  static QHash<QPair<quint64, quint64>, qint64> ends;
  return ends;
}
// The key of the file open as fd: its identity's device and inode.
QPair<quint64, quint64> keyOf(int fd) {
  trust::Ident id;
  trust::identOf(fd, id);
  return {quint64(id.dev), quint64(id.ino)};
}
qint64 reservedEnd(int fd) {
  QMutexLocker lock(&reservedMutex);
  return reservedEnds().value(keyOf(fd), 0);
}

// How much of a write of size bytes the test budget lets through: what lies
// within the file's present size or its reserved room is free, growth is
// counted.
qint64 allowedByBudget(int fd, qint64 size) {
  const qint64 budget = writeBudget.load();
  if (budget < 0) return size;
  struct stat st {};
  const bool appending = (::fcntl(fd, F_GETFL) & O_APPEND) != 0;
  const bool known = ::fstat(fd, &st) == 0;
  const qint64 end = known ? qint64(st.st_size) : 0;
  const qint64 room = known ? qMax(end, reservedEnd(fd)) : end;
  const off_t at = appending ? off_t(end) : ::lseek(fd, 0, SEEK_CUR);
  const qint64 within = at < 0 ? 0 : qBound<qint64>(0, room - qint64(at), size);
  const qint64 growth = qMin(size - within, budget);
  writeBudget.fetch_sub(growth);
  return within + growth;
}

QByteArray nativeName(const QString& path) { return QFile::encodeName(path); }

} // namespace

QString writeFailure(int err) {
  if (err == ENOSPC || err == EDQUOT) return QStringLiteral("der Datenträger ist voll");
  char buf[256] = {};
  return QString::fromLocal8Bit(strerror_r(err, buf, sizeof buf));
}

QString writeFailureText(const QString& path, int err) {
  return QStringLiteral("Die Datei %1 kann nicht geschrieben werden (%2).").arg(QDir::toNativeSeparators(path), writeFailure(err));
}

void setWriteBudgetForTests(qint64 bytes) {
  writeBudget.store(bytes);
  QMutexLocker lock(&reservedMutex);
  reservedEnds().clear();
}

bool truncateFile(int fd, qint64 size) {
  struct stat st {};
  const bool known = ::fstat(fd, &st) == 0;
  const qint64 before = known ? qint64(st.st_size) : size;
  if (::ftruncate(fd, off_t(size)) != 0) return false;
  if (writeBudget.load() >= 0 && known) {
    // Cutting a file back frees its blocks past the new end, the reserved ones too.
    qint64 held = before;
    {
      QMutexLocker lock(&reservedMutex);
      held = qMax(before, reservedEnds().value(keyOf(fd), 0));
      reservedEnds().remove(keyOf(fd));
    }
    if (held > size) writeBudget.fetch_add(held - size);
  }
  return true;
}

bool reserveRoom(int fd, qint64 end) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return false;
  const qint64 size = qint64(st.st_size);
  if (writeBudget.load() >= 0) {
    QMutexLocker lock(&reservedMutex);
    const qint64 held = qMax(size, reservedEnds().value(keyOf(fd), 0));
    const qint64 need = end - held;
    if (need <= 0) return true;
    qint64 budget = writeBudget.load();
    do {
      if (need > budget) {
        errno = ENOSPC;
        return false;
      }
    } while (!writeBudget.compare_exchange_weak(budget, budget - need));
    reservedEnds().insert(keyOf(fd), end);
    return true;
  }
  if (end <= size) return true;
  int r;
  do r = ::fallocate(fd, FALLOC_FL_KEEP_SIZE, off_t(size), off_t(end - size));
  while (r != 0 && errno == EINTR);
  return r == 0;
}

bool cannotReserve(int err) { return err == EOPNOTSUPP || err == ENOSYS || err == EINVAL || err == ENODEV; }

bool writeAll(int fd, const char* data, qint64 size) {
  qint64 done = 0;
  while (done < size) {
    const qint64 allowed = allowedByBudget(fd, size - done);
    if (allowed <= 0) {
      errno = ENOSPC;
      return false;
    }
    const ssize_t n = ::write(fd, data + done, size_t(allowed));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) {
      errno = EIO;
      return false;
    }
    done += n;
  }
  return true;
}

OutputFile::~OutputFile() {
  if (!committed_) discard();
}

bool OutputFile::open(const QString& target, bool replace) {
  discard();
  target_ = QDir::cleanPath(target.trimmed());
  replace_ = replace;
  committed_ = false;
  err_ = 0;
  size_ = 0;
  refusal_.clear();
  if (target_.isEmpty()) return fail(EISDIR);
  // The folder is held open (below the data path reached through the gate):
  // the file beside, the check of the old file and the rename all happen in
  // this very folder.
  QByteArray name;
  const int dir = openParentFolder(target_, &name);
  if (dir < 0) return fail(lastErrorCode() == linkRefusedCode ? ELOOP : errno ? errno : ENOENT, true);
  dirFd_ = dir;
  name_ = name;
  trust::Facts st;
  const bool exists = trust::factsAt(dirFd_, name_.constData(), st);
  if (exists && S_ISDIR(st.mode)) return fail(EISDIR);
  if (exists && S_ISLNK(st.mode) && isBelowDataRoot(target_)) {
    // Below the data path a link is neither followed nor replaced.
    detail::refuseLink(dirFd_, name_, QFileInfo(target_).absoluteFilePath());
    return fail(ELOOP);
  }
  if (!replace && exists) return fail(EEXIST);
  if (exists && S_ISLNK(st.mode)) {
    // A link the user may not replace in a folder he may write (somebody
    // else's in a sticky folder that is not the user's, as /tmp): it is
    // named now, before anything is written, instead of a bare refusal of
    // the rename at the end.
    const trust::User me = trust::User::self();
    if (!trust::mayWriteInto(me, dirFd_)) return fail(EACCES);
    if (!trust::mayRemoveEntry(me, dirFd_, st)) {
      QString points = linkTextAt(dirFd_, name_);
      if (points.isEmpty()) points = QStringLiteral("?");
      const QString text =
          QStringLiteral("Die Datei >%1< ist eine Verknüpfung eines anderen Benutzers auf >%2< in einem Ordner, den "
                         "auch andere Benutzer ändern können; sie wird weder benutzt noch ersetzt.")
              .arg(QDir::toNativeSeparators(QFileInfo(target_).absoluteFilePath()), points);
      fail(EPERM);
      refusal_ = text;
      setLastErrorCode(linkRefusedCode);
      return false;
    }
  }
  for (int attempt = 0; attempt < 20; ++attempt) {
    const QByteArray temp =
        name_ + nativeName(QStringLiteral(".~%1").arg(QRandomGenerator::global()->generate() & 0xFFFFFF, 6, 16, QChar(u'0')));
    // A new name of its own: never a link or anything else planted there.
    const int fd = ::openat(dirFd_, temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    const int err = errno;
    if (fd >= 0) {
      fd_ = fd;
      temp_ = temp;
      return true;
    }
    if (err != EEXIST) return fail(err);
  }
  return fail(EEXIST);
}

bool OutputFile::fail(int err, bool keepCode) {
  if (err_ == 0) err_ = err ? err : EIO;
  // The file is removed: its room comes back (for the test budget too).
  struct stat st {};
  if (fd_ >= 0 && writeBudget.load() >= 0 && ::fstat(fd_, &st) == 0) writeBudget.fetch_add(qint64(st.st_size));
  discard();
  if (err_ == ELOOP && detail::refusalPending()) {
    refusal_ = gateRefusalText();
    setLastErrorCode(linkRefusedCode);
  } else if (!keepCode || lastErrorCode() == 0) {
    setLastErrorCode(errorCodeFromErrno(err_));
  }
  return false;
}

void OutputFile::closeFolder() {
  if (dirFd_ >= 0) ::close(dirFd_);
  dirFd_ = -1;
}

bool OutputFile::write(const char* data, qint64 size) {
  if (err_ != 0) return false;
  if (fd_ < 0) return fail(EBADF);
  if (!writeAll(fd_, data, size)) return fail(errno);
  size_ += size;
  return true;
}

bool OutputFile::commit(bool sync) {
  if (committed_) return true;
  if (err_ != 0) return false;
  if (fd_ < 0 || dirFd_ < 0) return fail(EBADF);
  struct stat old {};
  DataPathModes shared;
  if (dataPathModesFor(target_, &shared)) {
    // On the data path the data folder decides, never the file replaced.
    giveDataPathMode(fd_, shared, false, 0666);
  } else if (replace_ && ::fstatat(dirFd_, name_.constData(), &old, AT_SYMLINK_NOFOLLOW) == 0 &&
             S_ISREG(old.st_mode)) {
    // Whoever could read the user's own file replaced keeps reading it; a
    // file someone else put there hands on nothing.
    const int kept = replacementMode(old);
    if (kept >= 0) {
      struct stat made {};
      if (::fstat(fd_, &made) == 0 && made.st_gid != old.st_gid) (void)::fchown(fd_, uid_t(-1), old.st_gid);
      ::fchmod(fd_, mode_t(kept));
    }
  }
  if (sync && ::fsync(fd_) != 0 && errno != EINVAL && errno != EROFS) return fail(errno);
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0 && errno != EINTR) return fail(errno);
  if (replace_) {
    if (::renameat(dirFd_, temp_.constData(), dirFd_, name_.constData()) != 0) return fail(errno);
  } else if (!renameNoReplaceAt(dirFd_, temp_, dirFd_, name_)) {
    return fail(errno);
  }
  temp_.clear();
  closeFolder();
  committed_ = true;
  setLastErrorCode(0);
  return true;
}

void OutputFile::discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temp_.isEmpty() && dirFd_ >= 0) ::unlinkat(dirFd_, temp_.constData(), 0);
  temp_.clear();
  closeFolder();
}

bool OutputFile::inProgress(const QString& target) {
  const QFileInfo info(QDir::cleanPath(target));
  return !listNames(info.absolutePath(), info.fileName() + QStringLiteral(".~??????")).isEmpty();
}

int OutputFile::errorCode() const {
  if (!refusal_.isEmpty()) return linkRefusedCode;
  // A missing folder on the way is "path not found", as the programs name it.
  if (err_ == ENOENT && !QFileInfo(QFileInfo(target_).absolutePath()).isDir()) return 3;
  return errorCodeFromErrno(err_);
}

QString OutputFile::error() const {
  if (err_ == 0) return QString();
  if (!refusal_.isEmpty()) return refusal_;
  return writeFailureText(target_, err_);
}

OutputDevice::OutputDevice(const QString& target) : targetPath_(target) {}

OutputDevice::~OutputDevice() { discard(); }

bool OutputDevice::open(OpenMode mode) {
  if (!(mode & WriteOnly) || (mode & ReadOnly)) return false;
  if (!file_.open(targetPath_)) {
    setErrorString(file_.error());
    return false;
  }
  return QIODevice::open(WriteOnly | Unbuffered);
}

qint64 OutputDevice::writeData(const char* data, qint64 size) {
  if (file_.write(data, size)) return size;
  setErrorString(file_.error());
  return -1;
}

bool OutputDevice::commit() {
  if (isOpen()) QIODevice::close();
  return file_.commit();
}

void OutputDevice::discard() {
  if (isOpen()) QIODevice::close();
  file_.discard();
}

} // namespace qv::os
