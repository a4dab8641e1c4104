/*
 * Opens, checks, searches, changes and builds xbase index (tag) files in the NTX and CDX formats.
 * PageFile wraps the file descriptor with positioned reads and writes, one-byte record locks, an
 * optional whole-file buffer for full checks, and a test for the name having been replaced on
 * disk. TagBase brackets every movement or change with begin/end: begin takes the shared or
 * exclusive lock and re-reads the header, and a changed change counter discards the cache. Key
 * conversion maps text to each format's disk form and back. PreparedTagFile sorts keys, writes the
 * finished image beside the target and renames it into place on commit, and the factories reopen
 * the result.
 */
#include "platform/xbase/tagfile.h"

#include "platform/base/number.h"
#include "platform/os/datagate.h"
#include "platform/os/files.h"
#include "platform/os/outputfile.h"
#include "platform/xbase/cdx.h"
#include "platform/xbase/fileio.h"
#include "platform/xbase/writefailures.h"
#include "platform/xbase/ntx.h"
#include "platform/xbase/tagfile_p.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <ctime>
#include <mutex>
#include <new>
#include <optional>
#include <vector>
#include <bit>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv::xbase {

TagFile::~TagFile() = default;

QString tagExtension(TagFormat format) { return format == TagFormat::Ntx ? QStringLiteral(".NTX") : QStringLiteral(".CDX"); }

namespace {
// Zero means unset: the accessors below then fall back to their defaults.
qint64 g_pageBytes = 0, g_nodeBytes = 0;
bool g_readsDecoded = false;
} // namespace

// A value of zero or below keeps the default for that limit, because the accessors test for values
// above zero.
void setTagMemory(qint64 pageBytes, qint64 nodeBytes) {
  g_pageBytes = pageBytes;
  g_nodeBytes = nodeBytes;
}
void setTagReadsDecoded(bool decoded) { g_readsDecoded = decoded; }

namespace detail {

// 32 MiB (32 << 20 bytes) for the page store when nothing positive was set; the node cache below
// defaults to 8 MiB.
qint64 pageStoreBytes() { return g_pageBytes > 0 ? g_pageBytes : qint64(32) << 20; }
qint64 nodeCacheBytes() { return g_nodeBytes > 0 ? g_nodeBytes : qint64(8) << 20; }
bool tagReadsDecoded() { return g_readsDecoded; }

// ---------------------------------------------------------------- PageFile

PageFile::~PageFile() { close(); }

// Opens read-write and falls back to read-only only on a permission or read-only-filesystem error;
// writable_ keeps the outcome of the first attempt, so the fallback leaves the file read-only.
bool PageFile::open(const QString& path, QString* error) {
  // Reopening the same object releases the old descriptor first, so begin() can call open again
  // after a replacement.
  close();
  // Below the data path through the gate: a link is refused by name.
  int fd = os::openFile(path, O_RDWR);
  writable_ = fd >= 0;
  if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM)) fd = os::openFile(path, O_RDONLY);
  if (fd < 0) {
    // A refusal by the gate has its own text, which takes the place of the errno-based message.
    if (os::lastCallRefused()) {
      if (error) *error = os::gateRefusalText();
      return false;
    }
    if (error) *error = errno == ENOENT ? fileError(path, QStringLiteral("ist nicht vorhanden"))
                                        : fileError(path, QStringLiteral("kann nicht geöffnet werden (%1)").arg(QString::fromLocal8Bit(strerror(errno))));
    return false;
  }
  os::trust::Facts st;
  // Only regular files are accepted; the descriptor is closed again, so fd_ stays -1 on this path.
  if (!os::trust::factsOf(fd, st) || !S_ISREG(st.mode)) {
    ::close(fd);
    if (error) *error = fileError(path, QStringLiteral("ist keine Datei"));
    return false;
  }
  fd_ = fd;
  id_ = st.id;
  path_ = path;
  // The folder that holds the name, held for the file's later looks.
  dir_ = os::Folder::openParent(path, &name_);
  os::trust::Ident named;
  // If the name in the held folder no longer names the file just opened, the folder is dropped,
  // and replacedOnDisk then falls back to a lookup by path.
  if (dir_.valid() && !(dir_.identOf(name_, named) && named == id_)) dir_ = os::Folder();
  return true;
}

void PageFile::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

// Holds the whole file in memory for a full check, up to 256 MiB; larger, empty or unreadable
// files fall back to direct reads. bulk_ is cleared first so that the read below goes to the disk
// and not to an old buffer.
void PageFile::beginBulk() {
  bulk_ = QByteArray();
  const qint64 n = size();
  if (n <= 0 || n > (qint64(256) << 20)) return;
  QByteArray all(n, Qt::Uninitialized);
  if (read(0, all.data(), n)) bulk_ = all;
}

bool PageFile::read(qint64 offset, char* buf, qint64 size) const {
  if (fd_ < 0 || offset < 0) return false;
  // While a buffer is held, a read past its end fails and does not fall back to the descriptor.
  if (!bulk_.isEmpty()) {
    if (offset + size > bulk_.size()) return false;
    std::memcpy(buf, bulk_.constData() + offset, static_cast<size_t>(size));
    return true;
  }
  return preadSome(fd_, buf, size, offset) == size;
}

// A read-only file counts as synced, since it holds nothing to write.
bool PageFile::sync() const { return fd_ >= 0 && (!writable_ || ::fsync(fd_) == 0); }

bool PageFile::truncate(qint64 size) { return fd_ >= 0 && ::ftruncate(fd_, size) == 0; }

bool PageFile::write(qint64 offset, const char* buf, qint64 size) {
  // Writes go straight to the descriptor; a read-only open refuses them before any call.
  if (fd_ < 0 || !writable_ || offset < 0) return false;
  return pwriteAll(fd_, buf, size, offset);
}

qint64 PageFile::size() const { return fd_ < 0 ? -1 : os::fileSize(fd_); }

bool PageFile::stamp(FileStamp* out) const { return stampOf(fd_, out); }

namespace {

// Tag files whose whole-file check passed, by their stamp and change counter:
// opening the same unchanged file again needs no second read of all of it
// (a window that opens the examinee table for every search would otherwise
// read every tag in full each time). Only files whose last change lies more
// than two seconds back are remembered, so that a change within the file
// system's timestamp granularity can never hide behind an equal stamp.
struct VerifiedTags {
  std::mutex lock;
  // Each entry pairs a file stamp with the header change counter that was read when the check
  // passed; both must match for a later open to skip the check.
  std::vector<std::pair<FileStamp, quint32>> entries;
};
VerifiedTags& verifiedTags() {
  static VerifiedTags v;
  return v;
}
constexpr qint64 kSettledSeconds = 2;
// When the list is full it is emptied at once rather than trimmed one entry at a time.
constexpr size_t kVerifiedMax = 512;

// Strictly more than two seconds: a stamp at second 100 is settled from second 103, but not at
// 102.
bool settled(const FileStamp& s) {
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return now.tv_sec - s.seconds > kSettledSeconds;
}

bool verifiedBefore(const FileStamp& s, quint32 counter) {
  VerifiedTags& v = verifiedTags();
  std::lock_guard<std::mutex> guard(v.lock);
  // A linear search is enough for the at most 512 entries.
  return std::find(v.entries.begin(), v.entries.end(), std::make_pair(s, counter)) != v.entries.end();
}

void rememberVerified(const FileStamp& s, quint32 counter) {
  // A file changed within the last two seconds is not remembered, so the next open checks it
  // again.
  if (!settled(s)) return;
  VerifiedTags& v = verifiedTags();
  std::lock_guard<std::mutex> guard(v.lock);
  if (v.entries.size() >= kVerifiedMax) v.entries.clear();
  v.entries.emplace_back(s, counter);
}

} // namespace

// Locks the single byte at lockOffset, shared or exclusive, and waits for it. Because this is an
// open-file-description lock, two PageFile objects on the same file conflict even within one
// process; a wait interrupted by a signal is started again.
bool PageFile::lock(bool exclusive, qint64 lockOffset) {
  if (fd_ < 0) return false;
  struct flock fl {};
  fl.l_type = exclusive ? F_WRLCK : F_RDLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = lockOffset;
  fl.l_len = 1;
  for (;;) {
    if (::fcntl(fd_, F_OFD_SETLKW, &fl) == 0) return true;
    if (errno != EINTR) return false;
  }
}

// The result of unlocking is ignored, and a closed file is left alone.
void PageFile::unlock(qint64 lockOffset) {
  if (fd_ < 0) return;
  struct flock fl {};
  fl.l_type = F_UNLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = lockOffset;
  fl.l_len = 1;
  ::fcntl(fd_, F_OFD_SETLK, &fl);
}

// True when the name is gone or now names a file with a different identity than the one held open,
// for example after another process renamed a new file into place.
bool PageFile::replacedOnDisk() const {
  if (dir_.valid()) {
    os::trust::Ident now;
    return !dir_.identOf(name_, now) || now != id_;
  }
  os::trust::Facts now;
  return !os::factsOfPath(path_, now, true) || now.id != id_;
}

// Writes content through OutputFile, which commits it under path; on failure the error number is
// recorded and the message is taken from the gate refusal or from the write failure.
bool writeBesideAndRename(const QString& path, const QByteArray& content, QString* error) {
  os::OutputFile out;
  if (!out.open(path) || !out.write(content) || !out.commit()) {
    noteWriteFailure(out.errorNumber());
    if (error)
      *error = os::lastCallRefused() ? out.error()
                                     : fileError(path, QStringLiteral("kann nicht geschrieben werden (%1)")
                                                           .arg(os::writeFailure(out.errorNumber())));
    return false;
  }
  return true;
}

QString fileError(const QString& path, const QString& what) {
  // Every message names the tag file in native separators, followed by the given predicate.
  return QStringLiteral("Indexdatei %1 %2").arg(QDir::toNativeSeparators(path), what);
}

// ---------------------------------------------------------------- key forms

QByteArray ntxNumberKey(const QByteArray& text, int width, int decimals) {
  // The NTX number key is the formatted absolute value, right-aligned in width characters. Leading
  // spaces become zeros so that byte order follows numeric order, and negative values get their
  // digits mirrored.
  double v = qv::base::parseNumber(QString::fromLatin1(text));
  bool negative = v < 0;
  QByteArray s = qv::base::formatNumber(negative ? -v : v, width, decimals, QChar(u'.')).toLatin1();
  // A value too wide for the field becomes all stars, and the mirroring below then leaves it
  // unchanged.
  if (s.size() > width) s = QByteArray(width, '*');
  if (s.size() < width) s.prepend(QByteArray(width - s.size(), ' '));
  for (char& c : s)
    if (c == ' ') c = '0';
  if (negative && s[0] != '*')
    for (char& c : s)
      if (c >= '0' && c <= '9') c = static_cast<char>(0x2C - (c - '0'));
  return s;
}

// Reverses ntxNumberKey: mirrored digit bytes are mapped back and mark the value negative, and the
// number is then formatted again, right-aligned and cut to width.
QByteArray ntxNumberText(const QByteArray& disk, int width, int decimals) {
  QByteArray s = disk;
  // An all-star key came from a value that did not fit, and it is returned as stars of the
  // requested width.
  if (!s.isEmpty() && s.count('*') == s.size()) return QByteArray(width, '*');  // did not fit
  bool negative = false;
  for (char& c : s)
    if (c >= 0x22 && c <= 0x2C) {
      c = static_cast<char>('0' + (0x2C - c));
      negative = true;
    }
  double v = qv::base::parseNumber(QString::fromLatin1(s));
  QByteArray out = qv::base::formatNumber(negative ? -v : v, width, decimals, QChar(u'.')).toLatin1();
  if (out.size() < width) out.prepend(QByteArray(width - out.size(), ' '));
  return out.left(width);
}

QByteArray cdxDoubleKey(double v) {
  // -0.0 compares equal to 0, so the assignment stores +0.0, and both zeros give one key.
  if (v == 0) v = 0;  // no negative zero
  quint64 bits = std::bit_cast<quint64>(v);
  if (bits & (quint64(1) << 63)) bits = ~bits;
  else bits |= quint64(1) << 63;
  QByteArray out(8, '\0');
  for (int i = 0; i < 8; ++i) out[i] = static_cast<char>((bits >> (8 * (7 - i))) & 0xFF);
  return out;
}

// Any length other than 8 yields 0. Otherwise a set top bit marks a value that was not negative,
// which only loses that bit, and everything else is inverted back.
double cdxDoubleValue(const QByteArray& disk) {
  if (disk.size() != 8) return 0;
  quint64 bits = 0;
  for (int i = 0; i < 8; ++i) bits = (bits << 8) | static_cast<unsigned char>(disk[i]);
  if (bits & (quint64(1) << 63)) bits &= ~(quint64(1) << 63);
  else bits = ~bits;
  return std::bit_cast<double>(bits);
}

namespace {

// Cuts text to len bytes, or pads it on the right with spaces.
QByteArray padText(const QByteArray& text, int len) {
  if (text.size() >= len) return text.left(len);
  return text + QByteArray(len - text.size(), ' ');
}

} // namespace

// N keys become the NTX digit form or the CDX double form. D keys are eight yyyyMMdd characters:
// NTX keeps valid dates as text and blanks invalid ones, while CDX stores the Julian day, with 0
// for an invalid date. Every other type is padded text.
QByteArray keyToDisk(TagFormat format, char type, int textLength, int decimals, const QByteArray& text) {
  if (type == 'N') {
    if (format == TagFormat::Ntx) return ntxNumberKey(text, textLength, decimals);
    return cdxDoubleKey(qv::base::parseNumber(QString::fromLatin1(text)));
  }
  if (type == 'D') {
    QByteArray d = padText(text, 8);
    QDate date = QDate::fromString(QString::fromLatin1(d), QStringLiteral("yyyyMMdd"));
    if (format == TagFormat::Ntx) return date.isValid() ? d : QByteArray(8, ' ');
    return cdxDoubleKey(date.isValid() ? static_cast<double>(date.toJulianDay()) : 0.0);
  }
  return padText(text, textLength);
}

// The inverse of keyToDisk. NTX dates and all text keys are already in text form and are returned
// unchanged.
QByteArray keyFromDisk(TagFormat format, char type, int textLength, int decimals, const QByteArray& disk) {
  if (type == 'N') {
    if (format == TagFormat::Ntx) return ntxNumberText(disk, textLength, decimals);
    QByteArray out = qv::base::formatNumber(cdxDoubleValue(disk), textLength, decimals, QChar(u'.')).toLatin1();
    if (out.size() < textLength) out.prepend(QByteArray(textLength - out.size(), ' '));
    return out.left(textLength);
  }
  if (type == 'D' && format == TagFormat::Cdx) {
    double jd = cdxDoubleValue(disk);
    // A Julian day of zero or below, or above 1e8, gives a blank date; this range also covers the
    // 0 that keyToDisk stores for an invalid date.
    if (jd <= 0 || jd > 1e8) return QByteArray(8, ' ');
    return QDate::fromJulianDay(static_cast<qint64>(jd)).toString(QStringLiteral("yyyyMMdd")).toLatin1();
  }
  return disk;
}

QByteArray TagBase::toDisk(const QByteArray& text) const {
  return keyToDisk(format(), keyType_, textLength_, decimals_, text);
}

QByteArray TagBase::fromDisk(const QByteArray& disk) const {
  return keyFromDisk(format(), keyType_, textLength_, decimals_, disk);
}

// ---------------------------------------------------------------- TagBase

bool TagBase::fail(const QString& text) {
  // Returns false so that callers can report an error and fail in a single return statement.
  error_ = text;
  return false;
}

bool TagBase::damaged(const QString& what) {
  // A damaged file also makes the cache untrusted, so the next begin() reads everything again.
  cacheValid_ = false;
  clearCache();
  return fail(fileError(file_.path(), QStringLiteral("ist beschädigt: %1").arg(what)));
}

// Opens every access to the file. The checks run in this order: the file is open, an exclusive
// access needs a writable file, a file replaced on disk is reopened, the lock is taken, and the
// header is read. A header counter that differs from the cached one discards the cache.
bool TagBase::begin(bool exclusive) {
  error_.clear();
  if (!file_.isOpen()) return fail(fileError(file_.path(), QStringLiteral("ist nicht geöffnet")));
  if (exclusive && !file_.writable()) return fail(fileError(file_.path(), QStringLiteral("ist schreibgeschützt")));
  if (file_.replacedOnDisk()) {
    QString path = file_.path();
    QString err;
    // After a reopen the old cache belongs to the replaced file, so it is dropped even when the
    // counters happen to match.
    if (!file_.open(path, &err)) return fail(err);
    cacheValid_ = false;
    clearCache();
  }
  if (!file_.lock(exclusive, lockOffset()))
    return fail(fileError(file_.path(), QStringLiteral("kann nicht gesperrt werden (%1)").arg(QString::fromLocal8Bit(strerror(errno)))));
  quint32 counter = 0;
  if (!readHeader(&counter)) {
    // The lock is released on failure, so a caller that sees false must not call end().
    file_.unlock(lockOffset());
    // Only a readHeader that set no message of its own gets the generic one about an unreadable
    // header.
    if (error_.isEmpty()) damaged(QStringLiteral("Kopf unlesbar"));
    return false;
  }
  if (!cacheValid_ || counter != counter_) {
    clearCache();
    counter_ = counter;
    cacheValid_ = true;
  }
  return true;
}

void TagBase::end(bool exclusive) {
  Q_UNUSED(exclusive);
  // Shared and exclusive locks are released the same way, so the flag is not needed here.
  file_.unlock(lockOffset());
}

// Runs doVerify with the file held in memory, then releases the buffer; entries receives the count
// of entries checked.
bool TagBase::verifyAll(QString* error, qint64* entries) {
  file_.beginBulk();
  QString why;
  bool ok = doVerify(entries, &why);
  file_.endBulk();
  if (!ok) {
    if (error_.isEmpty()) damaged(why);
    if (error) *error = error_;
  }
  return ok;
}

// Only an Ok result moves the position, and the record number is its value. Any other result
// clears cur_, and 0 then stands for having no position.
quint32 TagBase::position(Res r, const DiskEntry& e) {
  if (r == Res::Ok) {
    cur_ = e;
    return cur_.rec;
  }
  cur_ = DiskEntry{};
  return 0;
}

// Opens and reads the header under a shared lock, without begin(). With check set, the full walk
// is skipped only when the stamp is settled and the same stamp and counter passed a check before.
bool TagBase::openChecked(const QString& path, QString* error, bool check) {
  if (!file_.open(path, error)) return false;
  if (!file_.lock(false, lockOffset())) {
    if (error) *error = fileError(path, QStringLiteral("kann nicht gesperrt werden"));
    return false;
  }
  quint32 counter = 0;
  bool ok = readHeader(&counter);
  if (ok) {
    counter_ = counter;
    cacheValid_ = true;
    qint64 n = 0;
    FileStamp stamp;
    const bool stamped = check && file_.stamp(&stamp);
    if (check && !(stamped && settled(stamp) && verifiedBefore(stamp, counter))) {
      ok = verifyAll(nullptr, &n);
      // Only a check that passed is remembered, and only for a file with a stamp.
      if (ok && stamped) rememberVerified(stamp, counter);
    }
  }
  file_.unlock(lockOffset());
  if (!ok) {
    if (error) *error = error_;
    return false;
  }
  return true;
}

bool EntryOrderCheck::take(const DiskEntry& e, bool unique, QString* error) {
  // Entries must rise strictly under compareEntry; equal entries are reported as out of order.
  if (havePrev && compareEntry(prev, e) >= 0) return verifyFailed(error, QStringLiteral("Schlüssel außer Ordnung"));
  // In a unique tag, equal keys are refused even when compareEntry tells the entries apart by
  // record.
  if (unique && havePrev && prev.key == e.key) return verifyFailed(error, QStringLiteral("doppelter Schlüssel im eindeutigen Index"));
  prev = e;
  havePrev = true;
  ++count;
  return true;
}

// One read-only movement: under the shared lock, find answers the entry
// that becomes the position.
template <class Find>
quint32 TagBase::move(Find find) {
  // Any explicit movement discards the read-ahead block, since it was taken from the old position.
  dropAhead();
  found_ = false;
  if (!begin(false)) return position(Res::Fail, {});
  DiskEntry e;
  const Res r = find(&e);
  end(false);
  return position(r, e);
}

quint32 TagBase::seek(const QByteArray& key, bool prefix) {
  return move([&](DiskEntry* e) {
    // The key's disk form after begin: the header read there may have changed.
    DiskEntry target;
    QByteArray pfx;
    // A short text key searches as a prefix: the target is padded with zero bytes to the disk
    // length, and the hit counts as found when its key starts with the prefix. For example, "AB"
    // with diskLength 5 searches "AB\0\0\0".
    if (prefix && keyType_ == 'C' && key.size() < diskLength_) {
      pfx = key;
      target.key = key + QByteArray(diskLength_ - key.size(), '\0');
    } else {
      target.key = toDisk(key);
    }
    const Res r = lowerBound(target, false, e);
    // Without a prefix, found_ needs the full disk form to be equal; the position is set to the
    // lower bound either way.
    if (r == Res::Ok) found_ = pfx.isNull() ? e->key == target.key : e->key.startsWith(pfx);
    return r;
  });
}

quint32 TagBase::first() {
  return move([this](DiskEntry* e) { return firstEntry(e); });
}

quint32 TagBase::last() {
  return move([this](DiskEntry* e) { return lastEntry(e); });
}

quint32 TagBase::next() {
  found_ = false;
  // Without a position there is no next entry, and 0 is returned without touching the file.
  if (cur_.rec == 0) return 0;
  return move([this](DiskEntry* e) { return lowerBound(cur_, true, e); });
}

// Gathers up to max entries after target into out, each search starting from the last one
// gathered. Running off the end after at least one entry still counts as Ok.
TagBase::Res TagBase::following(const DiskEntry& target, size_t max, std::vector<DiskEntry>* out) {
  DiskEntry e;
  Res r = lowerBound(target, true, &e);
  while (r == Res::Ok) {
    out->push_back(e);
    if (out->size() >= max) break;
    r = lowerBound(out->back(), true, &e);
  }
  return r == Res::None && !out->empty() ? Res::Ok : r;
}

void TagBase::dropAhead() {
  ahead_.clear();
  aheadPos_ = 0;
  aheadBlock_ = 0;
}

namespace {
// The read-ahead block starts at 8 entries and doubles each refill, up to 512.
constexpr size_t kAheadFirst = 8, kAheadMax = 512;
}

// Serves the next entry from the block read earlier, and takes the lock only to refill it. The
// clamp makes the block sizes 8, 16, 32 and so on, up to 512.
quint32 TagBase::nextAhead() {
  found_ = false;
  if (cur_.rec == 0) return 0;
  if (aheadPos_ < ahead_.size()) {
    cur_ = ahead_[aheadPos_++];
    return cur_.rec;
  }
  aheadBlock_ = std::clamp(aheadBlock_ * 2, kAheadFirst, kAheadMax);
  ahead_.clear();
  aheadPos_ = 0;
  if (!begin(false)) return position(Res::Fail, {});
  const Res r = following(cur_, aheadBlock_, &ahead_);
  end(false);
  // An empty block leaves no position; the end of the walk is reported as None and a failure as
  // Fail.
  if (ahead_.empty()) return position(r == Res::Ok ? Res::None : r, {});
  // A fault behind the block is met again when the walk gets there.
  if (r == Res::Fail) error_.clear();
  cur_ = ahead_[aheadPos_++];
  return cur_.rec;
}

std::vector<quint32> TagBase::recordsAhead(size_t wanted) {
  std::vector<quint32> out;
  if (cur_.rec == 0) return out;
  // Tops up the block until at least wanted entries lie after the current one, dropping those
  // already used. The position does not move, and only the record numbers are returned.
  if (ahead_.size() - aheadPos_ < wanted) {
    ahead_.erase(ahead_.begin(), ahead_.begin() + qsizetype(aheadPos_));
    aheadPos_ = 0;
    const DiskEntry from = ahead_.empty() ? cur_ : ahead_.back();
    const QString error = error_;
    if (begin(false)) {
      following(from, wanted, &ahead_);  // max counts the entries held
      end(false);
    }
    // A fault is met when the walk gets there, as in nextAhead.
    error_ = error;
  }
  out.reserve(ahead_.size() - aheadPos_);
  for (size_t i = aheadPos_; i < ahead_.size(); ++i) out.push_back(ahead_[i].rec);
  return out;
}

quint32 TagBase::prev() {
  // Without a position, stepping back starts at the last entry.
  if (cur_.rec == 0) return last();
  return move([this](DiskEntry* e) { return predecessor(cur_, e); });
}

QByteArray TagBase::currentKey() const {
  // With no position the key is empty; otherwise it is the disk form turned back into text.
  if (cur_.rec == 0) return QByteArray();
  return fromDisk(cur_.key);
}

namespace {
struct PlantedFault {
  // A negative nth means that no fault is planted.
  int nth = -1;
  TagFaultStep step = TagFaultStep::Lock;
  TagFault fault = TagFault::WriteError;
};
std::mutex plantedMutex;
PlantedFault planted;

// The fault planted for this insert, if it is the chosen one.
std::optional<PlantedFault> takePlantedFault() {
  std::lock_guard<std::mutex> lock(plantedMutex);
  if (planted.nth < 0) return std::nullopt;
  if (planted.nth-- > 0) return std::nullopt;
  return planted;
}
} // namespace

void plantTagInsertFault(int nth, TagFaultStep step, TagFault fault) {
  std::lock_guard<std::mutex> lock(plantedMutex);
  planted = PlantedFault{nth, step, fault};
}

// OutOfMemory throws exactly as an allocation would, so the catch paths are exercised. The lock
// and write faults set the same messages as the real failures and return false.
bool TagBase::plantedFailure(int fault) {
  switch (static_cast<TagFault>(fault)) {
    case TagFault::OutOfMemory: throw std::bad_alloc();
    case TagFault::LockRefused:
      return fail(fileError(file_.path(), QStringLiteral("kann nicht gesperrt werden (%1)").arg(QString::fromLocal8Bit(strerror(EAGAIN)))));
    case TagFault::WriteError: break;
  }
  return fail(fileError(file_.path(), QStringLiteral("kann nicht geschrieben werden (%1)").arg(os::writeFailure(EIO))));
}

// A fault can be planted before the lock, after the lock but before the change, or after a change
// that was written successfully.
bool TagBase::insert(const QByteArray& key, quint32 recno) {
  dropAhead();
  // Record number 0 is refused, because 0 stands for having no position.
  if (recno == 0) return fail(fileError(file_.path(), QStringLiteral(": Satznummer 0 ist ungültig")));
  const std::optional<PlantedFault> planted = takePlantedFault();
  if (planted && planted->step == TagFaultStep::Lock) return plantedFailure(int(planted->fault));
  if (!begin(true)) return false;
  Res r = Res::Ok;
  try {
    if (planted && planted->step == TagFaultStep::Change && !plantedFailure(int(planted->fault))) {
      // The planted failure already set the error; the lock is released without advancing the
      // counter.
      end(true);
      return false;
    }
    DiskEntry e{toDisk(key), recno};
    if (unique_) {
      // The probe carries record 0 to find the first entry with this key. A duplicate key leaves r
      // at None, so the insert returns true with nothing written and the counter unchanged.
      DiskEntry probe{e.key, 0}, hit;
      Res u = lowerBound(probe, false, &hit);
      if (u == Res::Fail) r = Res::Fail;
      else if (u == Res::Ok && hit.key == e.key) r = Res::None;
    }
    if (r == Res::Ok) r = doInsert(e);
  } catch (...) {
    // Out of memory halfway: the lock goes, and what was cached is read again.
    abandonChange();
    throw;
  }
  const bool ok = endChange(r);
  if (ok && planted && planted->step == TagFaultStep::Written) return plantedFailure(int(planted->fault));
  return ok;
}

// r starts as Fail, so a throw before doRemove returns is never taken as success.
bool TagBase::remove(const QByteArray& key, quint32 recno) {
  dropAhead();
  if (!begin(true)) return false;
  Res r = Res::Fail;
  try {
    DiskEntry e{toDisk(key), recno};
    r = doRemove(e);
  } catch (...) {
    abandonChange();
    throw;
  }
  return endChange(r);
}

void TagBase::abandonChange() {
  // A change half done is seen by the others through the counter.
  bumpCounter();
  cacheValid_ = false;
  clearCache();
  end(true);
}

// Ends a change begun with begin(true): the counter advances when something
// changed; after a failure the cache is not trusted any more.
bool TagBase::endChange(Res r) {
  bool ok = r != Res::Fail;
  // Only a change that actually happened (Ok) advances the counter; None ends without writing. A
  // failed counter write turns the whole change into a failure.
  if (r == Res::Ok && !bumpCounter()) ok = fail(fileError(file_.path(), QStringLiteral("kann nicht geschrieben werden (%1)").arg(os::writeFailure(errno))));
  if (!ok) {
    cacheValid_ = false;
    clearCache();
  }
  end(true);
  return ok;
}

// Places a zero-filled page at *appendEnd and returns its offset, or 0 on failure. With *appendEnd
// at 4096 and a page size of 512, it returns 4096 and leaves *appendEnd at 4608. The offset is
// held in 32 bits.
quint32 TagBase::appendPage(int pageSize, qint64* appendEnd, qint64* fileSize) {
  const quint32 off = static_cast<quint32>(*appendEnd);
  *appendEnd += pageSize;
  // Reserve the page at once so that the size checks know it.
  const QByteArray zero(pageSize, '\0');
  if (!file_.write(off, zero.constData(), pageSize)) {
    // A full disk: no part of the page stays behind the file's pages.
    const QString why = os::writeFailure(errno);
    // The file is cut back only when the page started at or after the old end, so existing pages
    // are never shortened.
    if (off >= *fileSize) file_.truncate(off);
    *appendEnd -= pageSize;
    fail(fileError(file_.path(), QStringLiteral("kann nicht erweitert werden (%1)").arg(why)));
    return 0;
  }
  *fileSize = std::max<qint64>(*fileSize, static_cast<qint64>(off) + pageSize);
  return off;
}

// Runs the full check under the shared lock, with the cause returned through error.
bool TagBase::verify(QString* error) {
  if (!begin(false)) {
    if (error) *error = error_;
    return false;
  }
  qint64 n = 0;
  bool ok = verifyAll(error, &n);
  end(false);
  return ok;
}

// Counts by walking the whole tag with the full check; -1 on any failure.
qint64 TagBase::count() {
  if (!begin(false)) return -1;
  qint64 n = 0;
  bool ok = verifyAll(nullptr, &n);
  end(false);
  return ok ? n : -1;
}

} // namespace detail

void setTagInsertFaultForTests(int nth, TagFaultStep step, TagFault fault) { detail::plantTagInsertFault(nth, step, fault); }

// ---------------------------------------------------------------- bulk builds

namespace {

QString buildError(const QString& path, const QString& what) { return detail::fileError(path, what); }

// CDX stores non-text keys as 8-byte doubles, so only the disk length is held against the limit of
// 240 bytes; NTX allows 256. The text length must be positive either way: a CDX N key of length
// 300 passes, while the same key for NTX does not.
bool keyLengthOk(TagFormat format, const KeyExpression& expression, const QString& path, QString* error) {
  const char type = expression.keyType();
  const int textLength = expression.keyLength();
  const int maxKey = format == TagFormat::Ntx ? 256 : 240;
  const int diskLength = format == TagFormat::Cdx && type != 'C' ? 8 : textLength;
  if (textLength > 0 && diskLength <= maxKey) return true;
  if (error) *error = buildError(path, QStringLiteral("kann nicht angelegt werden: Schlüssellänge %1 ist unzulässig").arg(textLength));
  return false;
}

int diskLengthOf(TagFormat format, const KeyExpression& expression) {
  return format == TagFormat::Cdx && expression.keyType() != 'C' ? 8 : expression.keyLength();
}

// Writes content to a new file beside path (on the data path with the modes
// the data folder prescribes, elsewhere with the permissions of the user's
// own file it is to replace), synced to disk and closed; false on failure.
bool writeBeside(detail::BesideFile& beside, const QString& path, const QByteArray& content, QString* error) {
  os::trust::Facts st;
  const bool exists = os::factsOfPath(path, st, true) && S_ISREG(st.mode);
  if (!exists && os::lastCallRefused()) {  // a link at the tag's name or on the way
    if (error) *error = os::gateRefusalText();
    return false;
  }
  // A replaced file keeps the mode modeForTarget derives from its facts; a new one gets the
  // default for its folder.
  const mode_t mode = detail::modeForTarget(path, exists ? &st : nullptr);
  QString reason;
  if (!beside.make(path, mode)) {
    if (errno != EEXIST) reason = QString::fromLocal8Bit(strerror(errno));  // no free name: no reason to give
  } else {
    const int fd = beside.fd();
    // The mode is set again on the descriptor only when a file is being replaced.
    if (exists) ::fchmod(fd, mode);
    // The content must reach the disk before the rename, so a failed sync counts as a failed
    // write.
    bool ok = detail::pwriteAll(fd, content, 0) && ::fsync(fd) == 0;
    if (!ok) reason = os::writeFailure(errno);
    // A close error is reported only if everything before it succeeded, so the first cause is
    // kept.
    if (::close(fd) != 0 && ok) {
      ok = false;
      reason = os::writeFailure(errno);
    }
    if (!ok) noteWriteFailure(errno);
    if (ok) return true;
    // A failed write leaves no temporary file behind.
    beside.remove();
  }
  if (error)
    *error = os::lastCallRefused() ? os::gateRefusalText()
                                   : buildError(path, QStringLiteral("kann nicht geschrieben werden (%1)").arg(reason));
  return false;
}

} // namespace

PreparedTagFile::PreparedTagFile(PreparedTagFile&& other) noexcept
    : path_(std::move(other.path_)), temp_(std::move(other.temp_)), error_(std::move(other.error_)), format_(other.format_) {}

// Any temporary file held by this object is removed before the other's is taken over.
PreparedTagFile& PreparedTagFile::operator=(PreparedTagFile&& other) noexcept {
  if (this != &other) {
    discard();
    path_ = std::move(other.path_);
    temp_ = std::move(other.temp_);
    error_ = std::move(other.error_);
    format_ = other.format_;
  }
  return *this;
}

// A prepared file that is never committed is removed with its object.
PreparedTagFile::~PreparedTagFile() { discard(); }

void PreparedTagFile::discard() { temp_.remove(); }

// Checks the key list, then converts non-text keys into their disk form in one buffer and hands
// them to prepareDisk. Text keys go straight through, because their text form is their disk form.
PreparedTagFile PreparedTagFile::prepare(const QString& path, TagFormat format, const QString& tagName,
                                         const KeyExpression& expression, FlatKeys keys, bool unique) {
  PreparedTagFile out;
  out.path_ = path;
  out.format_ = format;
  if (!keyLengthOk(format, expression, path, &out.error_)) return out;
  if (keys.count < 0 || (keys.count > 0 && !keys.data)) {
    out.error_ = buildError(path, QStringLiteral("kann nicht angelegt werden: ungültige Schlüsselliste"));
    return out;
  }
  const char type = expression.keyType();
  if (type == 'C') {  // the text form is the disk form
    return prepareDisk(path, format, tagName, expression, std::move(keys.data), keys.count, std::move(keys.recnos), unique);
  }
  const int textLength = expression.keyLength();
  const int diskLength = diskLengthOf(format, expression);
  std::unique_ptr<char[]> disk;
  try {
    // One byte more than needed, so a count of 0 still allocates a buffer.
    disk.reset(new char[static_cast<size_t>(keys.count) * static_cast<size_t>(diskLength) + 1]);
  } catch (const std::bad_alloc&) {
    out.error_ = buildError(path, QStringLiteral("kann nicht angelegt werden: zu wenig Speicher"));
    return out;
  }
  for (qint64 i = 0; i < keys.count; ++i) {
    const QByteArray d = detail::keyToDisk(format, type, textLength, expression.keyDecimals(),
                                           QByteArray(keys.data.get() + i * textLength, textLength));
    std::memcpy(disk.get() + i * diskLength, d.constData(), static_cast<size_t>(diskLength));
  }
  // The text keys are freed before sorting to keep peak memory lower.
  keys.data.reset();
  return prepareDisk(path, format, tagName, expression, std::move(disk), keys.count, std::move(keys.recnos), unique);
}

PreparedTagFile PreparedTagFile::prepareDisk(const QString& path, TagFormat format, const QString& tagName,
                                             const KeyExpression& expression, std::unique_ptr<char[]> disk, qint64 count,
                                             std::vector<quint32> recnos, bool unique) {
  PreparedTagFile out;
  out.path_ = path;
  out.format_ = format;
  if (!keyLengthOk(format, expression, path, &out.error_)) return out;
  // The count must fit in 32 bits. An empty recnos list is allowed and is passed to sortKeys as
  // null; a non-empty one must match the count.
  if (count < 0 || count > 0xFFFFFFFFll || (count > 0 && !disk) || (!recnos.empty() && static_cast<qint64>(recnos.size()) != count)) {
    out.error_ = buildError(path, QStringLiteral("kann nicht angelegt werden: ungültige Schlüsselliste"));
    return out;
  }
  for (quint32 r : recnos)
    if (r == 0) {
      out.error_ = buildError(path, QStringLiteral("kann nicht angelegt werden: Satznummer 0"));
      return out;
    }
  const int diskLength = diskLengthOf(format, expression);
  QByteArray content;
  // Sorts the keys, builds the whole file image in memory, and writes it beside the target.
  // Running out of memory leaves the content empty, which is reported as a general failure.
  try {
    const std::vector<quint32> order =
        detail::sortKeys(disk.get(), diskLength, static_cast<size_t>(count), recnos.empty() ? nullptr : recnos.data(), unique);
    detail::SortedKeys sorted{disk.get(), diskLength, order.data(), recnos.empty() ? nullptr : recnos.data(), order.size()};
    detail::TagLayout layout{tagName, expression.text(), expression.keyType(), expression.keyLength(),
                             expression.keyDecimals(), diskLength, unique};
    content = format == TagFormat::Ntx ? detail::ntxImage(layout, sorted) : detail::cdxImage(layout, sorted);
  } catch (const std::bad_alloc&) {
    content.clear();
  }
  disk.reset();
  if (content.isEmpty()) {
    out.error_ = buildError(path, QStringLiteral("kann nicht angelegt werden"));
    return out;
  }
  // The outcome is carried by temp_ and error_, and commit() reads both.
  writeBeside(out.temp_, path, content, &out.error_);
  return out;
}

// Fails with the stored error when nothing was written. Otherwise the temporary file takes the
// target's name, and the new file is opened without the full check.
std::unique_ptr<TagFile> PreparedTagFile::commit(QString* error) {
  if (!temp_.valid()) {
    if (error) *error = error_.isEmpty() ? buildError(path_, QStringLiteral("wurde nicht erstellt")) : error_;
    return nullptr;
  }
  if (!temp_.takeName()) {
    const QString reason = QString::fromLocal8Bit(strerror(errno));
    discard();
    if (error) *error = buildError(path_, QStringLiteral("kann nicht ersetzt werden (%1)").arg(reason));
    return nullptr;
  }
  // The file was just made from sorted entries: opened without the full check.
  return format_ == TagFormat::Ntx ? detail::openNtx(path_, error, false) : detail::openCdx(path_, error, false);
}

// ---------------------------------------------------------------- factories

std::unique_ptr<TagFile> TagFile::build(const QString& path, TagFormat format, const QString& tagName,
                                        const KeyExpression& expression, std::vector<TagEntry> entries, bool unique,
                                        const std::function<bool(qint64, qint64)>& progress, QString* error) {
  // Builds from separate entries: each key is converted into one buffer, progress is reported
  // every 256 entries, and the entries are freed before the sort.
  if (!keyLengthOk(format, expression, path, error)) return nullptr;
  const char type = expression.keyType();
  const int textLength = expression.keyLength();
  const int diskLength = diskLengthOf(format, expression);
  const qint64 total = static_cast<qint64>(entries.size());
  auto cancelled = [&] {
    if (error) *error = buildError(path, QStringLiteral("wurde nicht erstellt: abgebrochen"));
    // Returns a null pointer; false from progress cancels the build.
    return nullptr;
  };
  // The keys in their disk form, in one buffer.
  std::unique_ptr<char[]> disk;
  std::vector<quint32> recnos;
  try {
    disk.reset(new char[static_cast<size_t>(total) * static_cast<size_t>(diskLength) + 1]);
    recnos.resize(entries.size());
  } catch (const std::bad_alloc&) {
    if (error) *error = buildError(path, QStringLiteral("kann nicht angelegt werden: zu wenig Speicher"));
    return nullptr;
  }
  for (qint64 i = 0; i < total; ++i) {
    const TagEntry& t = entries[static_cast<size_t>(i)];
    if (t.recno == 0) {
      if (error) *error = buildError(path, QStringLiteral("kann nicht angelegt werden: Satznummer 0"));
      return nullptr;
    }
    recnos[static_cast<size_t>(i)] = t.recno;
    char* d = disk.get() + i * diskLength;
    // Text keys are cut or padded with spaces to the key length, which for text keys is also the
    // disk length.
    if (type == 'C') {
      const qsizetype n = std::min<qsizetype>(t.key.size(), textLength);
      std::memcpy(d, t.key.constData(), static_cast<size_t>(n));
      std::memset(d + n, ' ', static_cast<size_t>(textLength - n));
    } else {
      const QByteArray k = detail::keyToDisk(format, type, textLength, expression.keyDecimals(), t.key);
      std::memcpy(d, k.constData(), static_cast<size_t>(diskLength));
    }
    // Progress is reported after entries 256, 512 and so on, as (i + 1, total), and once more at
    // the end.
    if (progress && (i % 256 == 255) && !progress(i + 1, total)) return cancelled();
  }
  entries.clear();
  entries.shrink_to_fit();
  if (progress && !progress(total, total)) return cancelled();
  PreparedTagFile prepared =
      PreparedTagFile::prepareDisk(path, format, tagName, expression, std::move(disk), total, std::move(recnos), unique);
  return prepared.commit(error);
}

std::unique_ptr<TagFile> TagFile::build(const QString& path, TagFormat format, const QString& tagName,
                                        const KeyExpression& expression, FlatKeys keys, bool unique, QString* error) {
  PreparedTagFile prepared = PreparedTagFile::prepare(path, format, tagName, expression, std::move(keys), unique);
  return prepared.commit(error);
}

std::unique_ptr<TagFile> TagFile::open(const QString& path, TagFormat format, QString* error) {
  // Opening an existing file always runs the full check, unless the same settled, unchanged file
  // passed it before.
  return format == TagFormat::Ntx ? detail::openNtx(path, error, true) : detail::openCdx(path, error, true);
}

} // namespace qv::xbase
