#include "platform/xbase/fileio.h"
#include "platform/xbase/writefailures.h"

#include "platform/os/datagate.h"
#include "platform/os/files.h"
#include "platform/os/folder.h"
#include "platform/os/ownwork.h"
#include "platform/xbase/table.h"

#include <QFile>
#include <QRegularExpression>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace qv::xbase::detail {

qint64 preadSome(int fd, char* buf, qint64 size, qint64 offset) {
  qint64 done = 0;
  while (done < size) {
    const ssize_t n = TEMP_FAILURE_RETRY(::pread(fd, buf + done, static_cast<size_t>(size - done), offset + done));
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
std::atomic<qint64> writeLimit{-1};
// The writes counted since the limit was set: the first `limit` of them go
// through, every later one is refused (the writes are stopped from then on).
std::atomic<qint64> writesTried{0};
std::atomic<qint64> errorsAfter{-1};
std::atomic<qint64> errorsCount{0};
std::atomic<bool> errorsLanded{false};
std::atomic<qint64> errorsSeen{0};
std::atomic<int> errorsNumber{EIO};

// Whether this write is one that setWriteErrorsForTests makes fail.
bool failsByTestErrors() {
  const qint64 after = errorsAfter.load();
  if (after < 0) return false;
  const qint64 n = errorsSeen.fetch_add(1);  // writes before this one
  const qint64 count = errorsCount.load();
  return n >= after && (count < 0 || n < after + count);
}

} // namespace

void setGrowthBudgetForTests(qint64 bytes) { os::detail::setBudgetForTests(os::detail::Budget::Tables, bytes); }

void setWriteErrorsForTests(qint64 after, qint64 count, bool landed, int error) {
  errorsAfter.store(-1);
  errorsNumber.store(error);
  errorsSeen.store(0);
  errorsCount.store(count);
  errorsLanded.store(landed);
  errorsAfter.store(after);
}

void setWriteLimitForTests(qint64 writes) {
  writesTried.store(0);
  writeLimit.store(writes);
}
qint64 writesForTests() {
  const qint64 limit = writeLimit.load();
  return limit < 0 ? writesTried.load() : qMin(writesTried.load(), limit);
}
bool writesStoppedForTests() { return writeLimit.load() >= 0 && writesTried.load() > writeLimit.load(); }

bool countWriteForTests() {
  const qint64 limit = writeLimit.load();
  return writesTried.fetch_add(1) < limit || limit < 0 || os::failedWith(EIO);
}

bool pwriteAll(int fd, const char* data, qint64 size, qint64 offset) {
  if (!countWriteForTests()) return false;
  // An injected error comes before the bytes, or after them where it is to land.
  const bool injected = failsByTestErrors();
  const bool writeFailed = (!injected || errorsLanded.load()) &&
                           !os::detail::writeAllAt(fd, data, size, offset, os::detail::Budget::Tables);
  if (!injected && !writeFailed) return true;
  // A write that failed names its own error; else the injected one is told.
  if (!writeFailed) errno = errorsNumber.load();
  noteWriteFailure(errno);
  return false;
}

bool pwriteAll(int fd, const QByteArray& b, qint64 offset) { return pwriteAll(fd, b.constData(), b.size(), offset); }

mode_t modeForTarget(const QString& target, int oldFd) {
  os::trust::Facts old;
  return modeForTarget(target, oldFd >= 0 && os::trust::factsOf(oldFd, old) ? &old : nullptr);
}

mode_t modeForTarget(const QString& target, const os::trust::Facts* old) {
  os::DataPathModes shared;
  if (os::dataPathModesFor(target, &shared)) return mode_t(shared.file);
  const int kept = old ? os::replacementMode(old->mode, old->uid) : -1;
  return kept >= 0 ? mode_t(kept) : mode_t(0666 & os::newFolderMode());
}

QString unlessRefused(const QString& text) { return os::lastCallRefused() ? os::gateRefusalText() : text; }

bool BesideFile::make(const QString& target, mode_t mode) {
  QByteArray name;
  return make(os::Folder::openParent(target, &name), name, mode);
}

bool BesideFile::make(const os::Folder& dir, const QByteArray& name, mode_t mode) {
  dir_ = dir.dup();
  name_ = name;
  fd_ = dir_.valid() ? os::makeBeside(dir_, name, O_RDWR, int(mode), &beside_, dir_.shownOf(name)) : -1;
  if (fd_ < 0 && dir_.valid()) noteWriteFailure(errno);
  return fd_ >= 0 && os::trust::identOf(fd_, id_);
}

bool BesideFile::takeName() {
  // Whatever stands under the target's name now is replaced (nothing there:
  // nothing may come meanwhile), never a link.
  os::trust::Ident replaced;
  if (!dir_.identOf(name_, replaced) && errno != ENOENT) return false;
  if (!dir_.replace(beside_, id_, dir_, name_, replaced)) return false;
  // Forgotten now, or with the other names of its step when they were
  // announced together (the name beside holds nothing now).
  os::forgetBesideName(path());
  id_ = os::trust::Ident();
  return true;
}

void BesideFile::remove() {
  if (!valid()) return;
  dir_.remove(beside_, id_);
  os::forgetBesideName(path());
  id_ = os::trust::Ident();
}

QStringList namesNoCase(const os::Folder& dir, const QStringList& wanted) {
  QStringList names;
  dir.names(names);
  names.removeIf([&](const QString& name) { return !wanted.contains(name, Qt::CaseInsensitive); });
  return names;
}

bool isBesideName(const QString& fileName, QString* target) {
  static const QRegularExpression form(QRegularExpression::anchoredPattern(QStringLiteral("(.+)\\.~[0-9a-f]{6}")),
                                       QRegularExpression::DotMatchesEverythingOption);
  const QRegularExpressionMatch m = form.match(fileName);
  if (m.hasMatch() && target) *target = m.captured(1);
  return m.hasMatch();
}

} // namespace qv::xbase::detail

namespace qv::xbase {

namespace {
thread_local WriteFailureWatch* tWatch = nullptr;
} // namespace

WriteFailureWatch::WriteFailureWatch() : outer_(std::exchange(tWatch, this)) {}
WriteFailureWatch::~WriteFailureWatch() { tWatch = outer_; }

void noteWriteFailure(int err) {
  if (err == 0) return;
  for (WriteFailureWatch* w = tWatch; w; w = w->outer_)
    if (w->error_ == 0) w->error_ = err;
}

namespace {

// The names among all that are beside-files of one of names (in any case).
QStringList besideFilesAmong(const QStringList& all, const QStringList& names) {
  QStringList found;
  for (const QString& f : all) {
    QString target;
    if (detail::isBesideName(f, &target) && names.contains(target, Qt::CaseInsensitive)) found << f;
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
    if (fd.valid() && os::besideMarkFree(fd.get()) &&
        os::removeOwnLeftover(dir, name, QByteArray(), true) == os::Leftover::Removed)
      removed << f;
  }
  // The records of ended runs forget what has its final name by now.
  os::forgetGoneEntries(dir);
  return removed;
}

} // namespace qv::xbase
