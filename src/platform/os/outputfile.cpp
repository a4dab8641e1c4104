#include "platform/os/outputfile.h"

#include "platform/os/ownwork.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QRandomGenerator>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <linux/falloc.h>
#include <unistd.h>
#include <utility>

namespace qv::os {

namespace {

std::atomic<qint64> filesBudget{-1}, tablesBudget{-1};
std::atomic<qint64>& budgetOf(detail::Budget which) {
  return which == detail::Budget::Files ? filesBudget : tablesBudget;
}

// Under the test budget: how far each file has room reserved by reserveRoom
// beyond its size, as a file system keeps blocks allocated past the end of a
// file (0: none).
QMutex reservedMutex;
std::vector<std::pair<trust::Ident, qint64>> reservedEnds;
// The entry of the file open as fd; reservedMutex held.
qint64& reservedEndOf(int fd) {
  trust::Ident id;
  trust::identOf(fd, id);
  const auto known = std::ranges::find(reservedEnds, id, &std::pair<trust::Ident, qint64>::first);
  return known != reservedEnds.end() ? known->second : reservedEnds.emplace_back(id, 0).second;
}

// How many of size bytes written at offset at of the open file fd (negative:
// at its position, at its end with O_APPEND) the budget lets reach the disk:
// what lies within the file's size or the room reserved for it is free,
// growth is taken from the budget (in one step with the look at what is left:
// writes side by side never overdraw it). All of them when there is no budget.
qint64 allowedByBudget(detail::Budget which, int fd, qint64 size, qint64 at) {
  std::atomic<qint64>& budget = budgetOf(which);
  qint64 left = budget.load();
  if (left < 0) return size;
  const qint64 end = qMax<qint64>(0, fileSize(fd));
  const qint64 room = [&] {
    QMutexLocker lock(&reservedMutex);
    return qMax(end, reservedEndOf(fd));
  }();
  if (at < 0) at = (::fcntl(fd, F_GETFL) & O_APPEND) != 0 ? end : qint64(::lseek(fd, 0, SEEK_CUR));
  const qint64 within = at < 0 ? 0 : qBound<qint64>(0, room - at, size);
  qint64 growth = 0;
  do growth = qMin(size - within, left);
  while (left >= 0 && !budget.compare_exchange_weak(left, left - growth));
  return left < 0 ? size : within + growth;
}

} // namespace

void detail::setBudgetForTests(Budget which, qint64 bytes) {
  budgetOf(which).store(bytes);
  QMutexLocker lock(&reservedMutex);
  if (which == Budget::Files) reservedEnds.clear();
}

QString writeFailure(int err) {
  if (err == ENOSPC || err == EDQUOT) return QStringLiteral("der Datenträger ist voll");
  char buf[256] = {};
  return QString::fromLocal8Bit(strerror_r(err, buf, sizeof buf));
}

QString writeFailureText(const QString& path, int err) {
  return QStringLiteral("Die Datei %1 kann nicht geschrieben werden (%2).").arg(QDir::toNativeSeparators(path), writeFailure(err));
}

qint64 fileSize(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 ? qint64(st.st_size) : -1;
}

bool truncateFile(int fd, qint64 size) {
  const qint64 before = fileSize(fd);
  if (::ftruncate(fd, off_t(size)) != 0) return false;
  if (filesBudget.load() >= 0 && before >= 0) {
    // Cutting a file back frees its blocks past the new end, the reserved ones too.
    QMutexLocker lock(&reservedMutex);
    const qint64 held = qMax(before, std::exchange(reservedEndOf(fd), 0));
    if (held > size) filesBudget.fetch_add(held - size);
  }
  return true;
}

bool reserveRoom(int fd, qint64 end) {
  const qint64 size = fileSize(fd);
  if (size < 0) return false;
  if (filesBudget.load() >= 0) {
    QMutexLocker lock(&reservedMutex);
    qint64& reserved = reservedEndOf(fd);
    const qint64 need = end - qMax(size, reserved);
    if (need <= 0) return true;
    qint64 budget = filesBudget.load();
    do {
      if (need > budget) return failedWith(ENOSPC);
    } while (!filesBudget.compare_exchange_weak(budget, budget - need));
    reserved = end;
    return true;
  }
  if (end <= size) return true;
  return TEMP_FAILURE_RETRY(::fallocate(fd, FALLOC_FL_KEEP_SIZE, off_t(size), off_t(end - size))) == 0;
}

bool cannotReserve(int err) { return err == EOPNOTSUPP || err == ENOSYS || err == EINVAL || err == ENODEV; }

bool detail::writeAllAt(int fd, const char* data, qint64 size, qint64 offset, Budget which) {
  qint64 done = 0;
  while (done < size) {
    const qint64 at = offset < 0 ? -1 : offset + done;
    const qint64 allowed = allowedByBudget(which, fd, size - done, at);
    if (allowed <= 0) return failedWith(ENOSPC);
    const ssize_t n = at < 0 ? ::write(fd, data + done, size_t(allowed)) : ::pwrite(fd, data + done, size_t(allowed), off_t(at));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return failedWith(EIO);
    done += n;
  }
  return true;
}

bool writeAll(int fd, const char* data, qint64 size) {
  return detail::writeAllAt(fd, data, size, -1, detail::Budget::Files);
}

bool lockBytes(int fd, short type, qint64 start, qint64 length, bool wait) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = off_t(start);
  fl.l_len = off_t(length);
  return TEMP_FAILURE_RETRY(::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl)) == 0;
}

bool besideMarkFree(int fd) { return lockBytes(fd, F_RDLCK, kBesideMarkOffset, 1); }

namespace {

// The suffixes announced ahead for targets (cleaned paths), taken once each.
struct Ahead {
  QMutex mutex;
  QHash<QString, QByteArray> suffixes;
  std::atomic<int> scopes{0};  // BesideNamesAhead alive (read without the mutex)
};
Ahead& ahead() {
  static Ahead* const a = new Ahead;  // never destroyed (used at the process's end)
  return *a;
}

QByteArray freshBesideSuffix() {
  return QStringLiteral(".~%1").arg(QRandomGenerator::global()->generate() & 0xFFFFFF, 6, 16, QChar(u'0')).toLatin1();
}

// The suffix announced ahead for target, taken; empty when none.
QByteArray takeAhead(const QString& target) {
  Ahead& a = ahead();
  QMutexLocker lock(&a.mutex);
  return a.suffixes.take(QDir::cleanPath(target));
}

} // namespace

void forgetBesideName(const QString& beside) {
  if (ahead().scopes > 0) runOwnWork().dropLater(beside);
  else runOwnWork().drop(beside);
}

BesideNamesAhead::BesideNamesAhead(const QStringList& targets) {
  QStringList announced;
  Ahead& a = ahead();
  {
    QMutexLocker lock(&a.mutex);
    ++a.scopes;
    for (const QString& t : targets) {
      const QString key = QDir::cleanPath(t);
      if (t.isEmpty() || a.suffixes.contains(key)) continue;
      const QByteArray suffix = freshBesideSuffix();
      a.suffixes.insert(key, suffix);
      targets_ << key;
      announced << key + QFile::decodeName(suffix);
    }
  }
  if (!announced.isEmpty() && !runOwnWork().announce(announced)) {
    // Not known to the record: each is announced on its own when it is made.
    QMutexLocker lock(&a.mutex);
    for (const QString& key : targets_) a.suffixes.remove(key);
    targets_.clear();
  }
}

BesideNamesAhead::~BesideNamesAhead() {
  Ahead& a = ahead();
  {
    QMutexLocker lock(&a.mutex);
    --a.scopes;
    for (const QString& key : targets_) {
      const QByteArray unused = a.suffixes.take(key);
      if (!unused.isEmpty()) runOwnWork().dropLater(key + QFile::decodeName(unused));
    }
  }
  // What the step made took its names or went: forgotten in one write.
  runOwnWork().flush();
}

int makeBeside(const Folder& dir, const QByteArray& name, int flags, int mode, QByteArray* beside,
               const QString& target) {
  trust::Facts old;
  const bool ownOld = !dir.onDataPath() && dir.facts(name, old) && S_ISREG(old.mode) && trust::mine(old.uid);
  for (int attempt = 0; attempt < 20; ++attempt) {
    // Known to the run's record before it exists (announced ahead with the
    // other names of its step, or now with the one write of this step, which
    // also forgets what the step before settled): a run stopped right after
    // the create leaves a name its record announced.
    const QByteArray early = target.isEmpty() ? QByteArray() : takeAhead(target);
    const QByteArray made = name + (early.isEmpty() ? freshBesideSuffix() : early);
    const QString madePath = target.isEmpty() ? QString() : target + QFile::decodeName(made.mid(name.size()));
    const bool announced = madePath.isEmpty() || !early.isEmpty() || runOwnWork().announce(madePath);
    // A new name of its own: never a link or anything else planted there.
    const int fd = dir.openFile(made, flags | O_CREAT | O_EXCL, mode);
    if (fd < 0 && !madePath.isEmpty()) runOwnWork().dropLater(madePath);
    if (fd < 0 && errno != EEXIST) return -1;
    if (fd < 0) continue;
    detail::workingNameMade("beside");
    // Marked before anything else: a clean-up that took the mark first (or
    // already removed the name) gets the file. A file system without locks
    // leaves it unmarked.
    trust::Facts facts;
    const bool taken = !lockBytes(fd, F_WRLCK, kBesideMarkOffset, 1) && (errno == EAGAIN || errno == EACCES);
    if (taken || !trust::factsOf(fd, facts) || facts.nlink == 0) {
      ::close(fd);
      continue;
    }
    // Where the file system gives no birth time (or the announcement could
    // not be written), what was made under the name is told by its identity,
    // recorded now.
    if (!madePath.isEmpty() && (!announced || !facts.id.hasBirth)) runOwnWork().addAs(madePath, fd);
    if (ownOld && facts.gid != old.gid) (void)::fchown(fd, uid_t(-1), old.gid);
    *beside = made;
    return fd;
  }
  return failedWith(EEXIST, -1);
}

// A committed file has nothing beside its name left to discard.
OutputFile::~OutputFile() { discard(); }

bool OutputFile::open(const QString& target, bool replace) {
  discard();
  target_ = QDir::cleanPath(target.trimmed());
  replace_ = replace;
  committed_ = false;
  err_ = 0;
  refusal_.clear();
  if (target_.isEmpty()) return fail(EISDIR);
  // The folder is held open (below the data path reached through the gate):
  // the file beside, the check of the old file and the rename all happen in
  // this very folder.
  dir_ = Folder::openParent(target_, &name_);
  if (!dir_.valid()) return fail(lastErrorCode() == linkRefusedCode ? ELOOP : errno ? errno : ENOENT, true);
  trust::Facts st;
  const bool exists = dir_.facts(name_, st);
  if (exists && S_ISDIR(st.mode)) return fail(EISDIR);
  if (exists && S_ISLNK(st.mode)) {
    // A link at the name is never followed. Below the data path it is not
    // replaced either; elsewhere it is refused where the user may write the
    // folder but not remove the link (somebody else's in a sticky folder that
    // is not the user's, as /tmp). Either is named now, as the gate names a
    // refused link, before anything is written, instead of a bare refusal of
    // the rename at the end. In a folder the user may not write, making the
    // file beside fails (EACCES), also before anything is written.
    const trust::User me = trust::User::self();
    if (dir_.onDataPath() || (trust::mayWriteInto(me, dir_.fd()) && !trust::mayRemoveEntry(me, dir_.fd(), st))) {
      detail::refusedAsLink(dir_.fd(), name_, QFileInfo(target_).absoluteFilePath(), ELOOP, !dir_.onDataPath());
      return fail(ELOOP);
    }
  }
  if (!replace && exists) return fail(EEXIST);
  fd_ = makeBeside(dir_, name_, O_WRONLY, 0666, &temp_);
  return fd_ >= 0 || fail(errno);
}

bool OutputFile::fail(int err, bool keepCode) {
  if (err_ == 0) err_ = err ? err : EIO;
  // The file is removed: its room comes back (for the test budget too).
  if (fd_ >= 0) truncateFile(fd_, 0);
  discard();
  if (err_ == ELOOP && detail::refusalPending()) {
    refusal_ = gateRefusalText();
    setLastErrorCode(linkRefusedCode);
  } else if (!keepCode || lastErrorCode() == 0) {
    setLastErrorCode(errorCodeFromErrno(err_));
  }
  return false;
}

bool OutputFile::write(const char* data, qint64 size) {
  if (err_ != 0) return false;
  if (fd_ < 0) return fail(EBADF);
  return writeAll(fd_, data, size) || fail(errno);
}

bool OutputFile::commit(bool sync) {
  if (committed_) return true;
  if (err_ != 0) return false;
  if (fd_ < 0 || !dir_.valid()) return fail(EBADF);
  // On the data path the data folder decided when the file was made, never
  // the file replaced. Elsewhere whoever could read the user's own file
  // replaced keeps reading it (its group came when the file was made); a
  // file someone else put there hands on nothing.
  trust::Facts old;
  const int kept = !dir_.onDataPath() && replace_ && dir_.facts(name_, old) ? replacementMode(old.mode, old.uid) : -1;
  if (kept >= 0) ::fchmod(fd_, mode_t(kept));
  if (sync && ::fsync(fd_) != 0 && errno != EINVAL && errno != EROFS) return fail(errno);
  if (::close(std::exchange(fd_, -1)) != 0 && errno != EINTR) return fail(errno);
  // A name a change left standing holds is not taken (refused as the gate refuses).
  const bool held = dir_.onDataPath() && detail::heldEntry(dir_.fd(), name_, false);
  const bool renamed = !held && (replace_ ? ::renameat(dir_.fd(), temp_.constData(), dir_.fd(), name_.constData()) == 0
                                          : renameNoReplaceAt(dir_.fd(), temp_, dir_.fd(), name_));
  if (!renamed) return fail(errno);
  temp_.clear();
  dir_ = Folder();
  committed_ = true;
  setLastErrorCode(0);
  return true;
}

void OutputFile::discard() {
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
  if (!temp_.isEmpty() && dir_.valid()) ::unlinkat(dir_.fd(), temp_.constData(), 0);
  temp_.clear();
  dir_ = Folder();
}

bool OutputFile::inProgress(const QString& target) {
  const QFileInfo info(QDir::cleanPath(target));
  return !listNames(info.absolutePath(), info.fileName() + QStringLiteral(".~??????")).isEmpty();
}

int OutputFile::errorCode() const {
  return refusal_.isEmpty() ? errorCodeFromErrno(err_, target_) : linkRefusedCode;
}

QString OutputFile::error() const {
  if (err_ == 0) return QString();
  if (!refusal_.isEmpty()) return refusal_;
  return writeFailureText(target_, err_);
}

OutputDevice::OutputDevice(const QString& target) : targetPath_(target) {}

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
