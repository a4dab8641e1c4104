#include "platform/os/ownwork.h"
#include "platform/os/gatedopen.h"

#include "platform/os/datagate.h"
#include "platform/os/files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QSysInfo>

#include <mutex>

#include <cerrno>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv::os {

namespace {

const QByteArray kRecordHead = "QV-EIGENE-ARBEIT 1";
// The record of the names already named in a box (reportOnce); no run's
// token (a fresh token is this one with a chance of 2^-128).
const QByteArray kReportedToken = QByteArray(32, '0');
const QByteArray kMarkHead = "QV-ARBEITSMARKE ";
constexpr qint64 kMaxRecord = 1 << 20;  // a run records a handful of names
constexpr int kMaxRecords = 4096;       // records read when every entry is asked for
constexpr qint64 kMaxMark = 4096;

std::mutex& storeMutex() {
  static std::mutex m;
  return m;
}

// What identifies a thing: device, inode, birth time (0 when the file system
// keeps none).
struct Identity {
  quint64 dev = 0, ino = 0;
  qint64 btimeSec = 0;
  quint32 btimeNsec = 0;
  bool hasBtime = false;
  bool operator==(const Identity& o) const {
    if (dev != o.dev || ino != o.ino) return false;
    // A birth time counts where both sides know one.
    if (hasBtime && o.hasBtime) return btimeSec == o.btimeSec && btimeNsec == o.btimeNsec;
    return true;
  }
};

Identity fromStatx(const struct statx& sx) {
  Identity id;
  id.dev = (quint64(sx.stx_dev_major) << 32) | sx.stx_dev_minor;
  id.ino = sx.stx_ino;
  if (sx.stx_mask & STATX_BTIME) {
    id.hasBtime = true;
    id.btimeSec = sx.stx_btime.tv_sec;
    id.btimeNsec = sx.stx_btime.tv_nsec;
  }
  return id;
}

QString cleanAbsolute(const QString& path) {
  QString p = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
  while (p.size() > 1 && p.endsWith(u'/')) p.chop(1);
  return p;
}

// The identity of the name path itself (not followed), reached through the
// gate below the data path.
bool identityOf(const QString& path, Identity* id) {
  QByteArray name;
  UniqueFd dir(openParentFolder(cleanAbsolute(path), &name));
  if (!dir.valid()) return false;
  struct statx sx {};
  if (::statx(dir.get(), name.constData(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) return false;
  *id = fromStatx(sx);
  return true;
}

bool identityOfFd(int fd, Identity* id) {
  struct statx sx {};
  if (::statx(fd, "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) return false;
  *id = fromStatx(sx);
  return true;
}

struct RecEntry {
  Identity id;
  QString path;
  bool pending = false;  // announced before it is made: no identity yet
};
struct Record {
  uid_t uid = 0;
  QString host;
  qint64 pid = 0;
  std::vector<RecEntry> entries;
};

QByteArray recordName(const QByteArray& token) { return token + ".rec"; }

QByteArray encodeRecord(const Record& r) {
  QByteArray out = kRecordHead + '\n';
  out += "uid " + QByteArray::number(r.uid) + '\n';
  out += "host " + r.host.toUtf8().toPercentEncoding() + '\n';
  out += "pid " + QByteArray::number(r.pid) + '\n';
  for (const RecEntry& e : r.entries) {
    if (e.pending) {
      out += "P " + e.path.toUtf8().toPercentEncoding("/") + '\n';
      continue;
    }
    out += "E " + QByteArray::number(e.id.dev) + ' ' + QByteArray::number(e.id.ino) + ' ' +
           (e.id.hasBtime ? QByteArray::number(e.id.btimeSec) + '.' + QByteArray::number(e.id.btimeNsec) : QByteArray("-")) +
           ' ' + e.path.toUtf8().toPercentEncoding("/") + '\n';
  }
  return out;
}

bool decodeRecord(const QByteArray& bytes, Record* r) {
  QList<QByteArray> lines = bytes.split('\n');
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  if (lines.size() < 4 || lines[0] != kRecordHead) return false;
  bool ok = false;
  if (!lines[1].startsWith("uid ")) return false;
  r->uid = uid_t(lines[1].mid(4).toULongLong(&ok));
  if (!ok || !lines[2].startsWith("host ") || !lines[3].startsWith("pid ")) return false;
  r->host = QString::fromUtf8(QByteArray::fromPercentEncoding(lines[2].mid(5)));
  r->pid = lines[3].mid(4).toLongLong(&ok);
  if (!ok) return false;
  for (qsizetype i = 4; i < lines.size(); ++i) {
    const QList<QByteArray> f = lines[i].split(' ');
    if (f.size() == 2 && f[0] == "P") {
      RecEntry e;
      e.pending = true;
      e.path = QString::fromUtf8(QByteArray::fromPercentEncoding(f[1]));
      r->entries.push_back(e);
      continue;
    }
    if (f.size() != 5 || f[0] != "E") return false;
    RecEntry e;
    bool a = false, b = false;
    e.id.dev = f[1].toULongLong(&a);
    e.id.ino = f[2].toULongLong(&b);
    if (!a || !b) return false;
    if (f[3] != "-") {
      const QList<QByteArray> t = f[3].split('.');
      if (t.size() != 2) return false;
      e.id.btimeSec = t[0].toLongLong(&a);
      e.id.btimeNsec = quint32(t[1].toULong(&b));
      if (!a || !b) return false;
      e.id.hasBtime = true;
    }
    e.path = QString::fromUtf8(QByteArray::fromPercentEncoding(f[4]));
    r->entries.push_back(e);
  }
  return true;
}

// The store, opened as the user's private folder (made when asked), on a
// way nobody but the user and root can change: a home folder in a folder
// others may rename in could be swapped for one of theirs, with a record
// that proves their things.
int openStore(bool make) {
  const QString store = ownWorkStore();
  if (make) {
    UniqueFd made(openPrivateFolder(store));
    if (!made.valid()) return -1;
  }
  // The way walked by the rule for links and judged on every folder up to
  // "/"; the folder judged as the walk opened it.
  UniqueFd fd(detail::openSafeFolder(store));
  struct stat st {};
  if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) return -1;
  return fd.release();
}

// Reads the record file name of the open store: a plain file of this user,
// bounded, of the form written here.
bool readRecordAt(int store, const QByteArray& name, Record* r) {
  UniqueFd fd(::openat(store, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd.valid()) return false;
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || st.st_size > kMaxRecord)
    return false;
  QByteArray bytes;
  if (!readRestOfFd(fd.get(), bytes, st.st_size) || bytes.size() != st.st_size) return false;
  return decodeRecord(bytes, r) && r->uid == ::geteuid();
}

bool readRecord(const QByteArray& token, Record* r) {
  if (!isWorkToken(token)) return false;
  UniqueFd store(openStore(false));
  return store.valid() && readRecordAt(store.get(), recordName(token), r);
}

// Writes the record whole: beside its name, synced, renamed over it, the
// store synced.
bool writeRecord(const QByteArray& token, const Record& r) {
  if (!isWorkToken(token)) return false;
  UniqueFd store(openStore(true));
  if (!store.valid()) return false;
  const QByteArray temp = recordName(token) + ".neu";
  ::unlinkat(store.get(), temp.constData(), 0);
  UniqueFd fd(::openat(store.get(), temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd.valid()) return false;
  const QByteArray bytes = encodeRecord(r);
  const bool written = ::write(fd.get(), bytes.constData(), size_t(bytes.size())) == ssize_t(bytes.size()) &&
                       ::fsync(fd.get()) == 0 && fd.close();
  if (!written || ::renameat(store.get(), temp.constData(), store.get(), recordName(token).constData()) != 0) {
    ::unlinkat(store.get(), temp.constData(), 0);
    return false;
  }
  ::fsync(store.get());
  return true;
}

Record freshRecord() {
  Record r;
  r.uid = ::geteuid();
  r.host = QSysInfo::machineHostName();
  r.pid = ::getpid();
  return r;
}

bool record(const QByteArray& token, const QString& path, const Identity& id, bool pending = false) {
  std::lock_guard<std::mutex> lock(storeMutex());
  Record r;
  if (!readRecord(token, &r)) r = freshRecord();
  const QString p = cleanAbsolute(path);
  bool found = false;
  for (RecEntry& e : r.entries)
    if (e.path == p) {
      if (pending && !e.pending) return true;  // made already: the identity stays
      e.id = id;
      e.pending = pending;
      found = true;
    }
  if (!found) r.entries.push_back({id, p, pending});
  return writeRecord(token, r);
}

bool proven(const QByteArray& token, const QString& path, const Identity& now) {
  Record r;
  if (!readRecord(token, &r)) return false;
  const QString p = cleanAbsolute(path);
  for (const RecEntry& e : r.entries)
    if (!e.pending && e.path == p && e.id == now) return true;
  return false;
}

} // namespace

QByteArray newWorkToken() {
  unsigned char raw[16];
  size_t got = 0;
  while (got < sizeof raw) {
    const ssize_t n = ::getrandom(raw + got, sizeof raw - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return QByteArray();
    }
    got += size_t(n);
  }
  return QByteArray(reinterpret_cast<const char*>(raw), sizeof raw).toHex();
}

bool isWorkToken(const QByteArray& text) {
  if (text.size() != 32) return false;
  for (const char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

QString ownWorkStore() {
  // Beside the per-user settings root of the settings store (same place,
  // same variable for the tests).
  const QByteArray moved = qgetenv("QV_REGISTRY_DIR");
  if (!moved.isEmpty()) return QDir(QString::fromLocal8Bit(moved)).filePath(QStringLiteral("OwnWork"));
  return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)).filePath(QStringLiteral("MERAT/OwnWork"));
}

QByteArray markText(const QByteArray& token) { return kMarkHead + token + '\n'; }

QByteArray tokenOfMark(const QByteArray& text) {
  for (const QByteArray& line : text.split('\n')) {
    QByteArray l = line;
    if (l.endsWith('\r')) l.chop(1);
    if (l.startsWith(kMarkHead)) {
      const QByteArray t = l.mid(kMarkHead.size());
      return isWorkToken(t) ? t : QByteArray();
    }
  }
  return QByteArray();
}

void dropMarkAt(int dirFd, const QByteArray& name) {
  if (dirFd < 0) return;
  ::unlinkat(dirFd, name.constData(), 0);
  ::fsync(dirFd);
}

bool writeMarkAt(int dirFd, const QByteArray& name, const QByteArray& token) {
  if (!isWorkToken(token)) {
    errno = EINVAL;
    return false;
  }
  UniqueFd fd(::openat(dirFd, name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd.valid()) return false;
  const QByteArray bytes = markText(token);
  if (::write(fd.get(), bytes.constData(), size_t(bytes.size())) != ssize_t(bytes.size()) || ::fsync(fd.get()) != 0) {
    const int err = errno;
    ::unlinkat(dirFd, name.constData(), 0);
    errno = err;
    return false;
  }
  return fd.close();
}

QByteArray readMarkAt(int dirFd, const QByteArray& name) {
  UniqueFd fd(::openat(dirFd, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd.valid()) return QByteArray();
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxMark) return QByteArray();
  QByteArray bytes(qsizetype(st.st_size), '\0');
  if (::read(fd.get(), bytes.data(), size_t(bytes.size())) != ssize_t(bytes.size())) return QByteArray();
  return tokenOfMark(bytes);
}

bool recordOwnWork(const QByteArray& token, const QString& path) {
  Identity id;
  return identityOf(path, &id) && record(token, path, id);
}

bool recordOwnWork(const QByteArray& token, const QString& path, int fd) {
  Identity byFd, byName;
  if (!identityOfFd(fd, &byFd) || !identityOf(path, &byName) || !(byFd == byName)) return false;
  return record(token, path, byFd);
}

bool recordOwnWorkAs(const QByteArray& token, const QString& path, int fd) {
  Identity byFd;
  return identityOfFd(fd, &byFd) && record(token, path, byFd);
}

bool provenOwnWork(const QString& path, const QByteArray& token) {
  Identity now;
  return isWorkToken(token) && identityOf(path, &now) && proven(token, path, now);
}

bool provenOwnWork(int fd, const QString& path, const QByteArray& token) {
  Identity byFd, byName;
  if (!isWorkToken(token) || !identityOfFd(fd, &byFd) || !identityOf(path, &byName) || !(byFd == byName)) return false;
  return proven(token, path, byFd);
}

bool provenOwnWorkAt(const QString& recordedPath, const QString& at, const QByteArray& token) {
  Identity now;
  return isWorkToken(token) && identityOf(at, &now) && proven(token, recordedPath, now);
}

bool recordIntent(const QByteArray& token, const QString& path) { return record(token, path, Identity{}, true); }

bool intendedOwnWork(const QString& path, const QByteArray& token) {
  Record r;
  if (!readRecord(token, &r)) return false;
  const QString p = cleanAbsolute(path);
  for (const RecEntry& e : r.entries)
    if (e.pending && e.path == p) return true;
  return false;
}

bool renameOwnWork(const QByteArray& token, const QString& from, const QString& to) {
  std::lock_guard<std::mutex> lock(storeMutex());
  Record r;
  if (!readRecord(token, &r)) return false;
  const QString f = cleanAbsolute(from), t = cleanAbsolute(to);
  // The announcement of the new name is answered by the thing itself.
  std::erase_if(r.entries, [&](const RecEntry& e) { return e.pending && e.path == t; });
  bool found = false;
  for (RecEntry& e : r.entries)
    if (e.path == f) {
      e.path = t;
      found = true;
    }
  return found && writeRecord(token, r);
}

void forgetOwnWork(const QByteArray& token, const QString& path) {
  std::lock_guard<std::mutex> lock(storeMutex());
  Record r;
  if (!readRecord(token, &r)) return;
  const QString p = cleanAbsolute(path);
  std::erase_if(r.entries, [&](const RecEntry& e) { return e.path == p; });
  if (r.entries.empty()) {
    UniqueFd store(openStore(false));
    if (store.valid()) {
      ::unlinkat(store.get(), recordName(token).constData(), 0);
      ::fsync(store.get());
    }
    return;
  }
  writeRecord(token, r);
}

void forgetOwnWork(const QByteArray& token) {
  if (!isWorkToken(token)) return;
  std::lock_guard<std::mutex> lock(storeMutex());
  UniqueFd store(openStore(false));
  if (!store.valid()) return;
  ::unlinkat(store.get(), recordName(token).constData(), 0);
  ::fsync(store.get());
}

QVector<OwnWorkEntry> ownWorkEntries() {
  QVector<OwnWorkEntry> out;
  UniqueFd store(openStore(false));
  if (!store.valid()) return out;
  const int listFd = ::dup(store.get());
  if (listFd < 0) return out;
  DIR* dir = ::fdopendir(listFd);
  if (!dir) {
    ::close(listFd);
    return out;
  }
  int seen = 0;
  while (const dirent* d = ::readdir(dir)) {
    const QByteArray name(d->d_name);
    if (!name.endsWith(".rec") || !isWorkToken(name.left(name.size() - 4)) || name.startsWith(kReportedToken)) continue;
    if (++seen > kMaxRecords) break;
    Record r;
    if (!readRecordAt(store.get(), name, &r)) continue;
    for (const RecEntry& e : r.entries) out.push_back({name.left(name.size() - 4), e.path, r.host, r.pid, e.pending});
  }
  ::closedir(dir);
  return out;
}

QVector<QByteArray> tokensFor(const QString& path) {
  const QString p = cleanAbsolute(path);
  QVector<QByteArray> out;
  for (const OwnWorkEntry& e : ownWorkEntries())
    if (e.path == p && !out.contains(e.token)) out << e.token;
  return out;
}

bool runMayLive(const OwnWorkEntry& entry) {
  if (entry.host != QSysInfo::machineHostName()) return true;
  if (entry.pid <= 0) return false;
  if (entry.pid == ::getpid()) return true;
  return ::kill(pid_t(entry.pid), 0) == 0 || errno == EPERM;
}

bool provenFolder(const QString& path, const QByteArray& markName, QByteArray* token) {
  UniqueFd fd(openFolder(cleanAbsolute(path)));
  if (!fd.valid()) return false;
  const QByteArray t = readMarkAt(fd.get(), markName);
  if (t.isEmpty() || !provenOwnWork(fd.get(), path, t)) return false;
  if (token) *token = t;
  return true;
}

bool provenNote(const QString& path, QByteArray* token, QByteArray* text, qint64 limit) {
  UniqueFd fd(openFile(cleanAbsolute(path), O_RDONLY | O_NOFOLLOW));
  if (!fd.valid()) return false;
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > limit) return false;
  QByteArray bytes;
  if (!readRestOfFd(fd.get(), bytes, st.st_size) || bytes.size() != st.st_size) return false;
  const QByteArray t = tokenOfMark(bytes);
  if (t.isEmpty() || !provenOwnWork(fd.get(), path, t)) return false;
  if (token) *token = t;
  if (text) *text = bytes;
  return true;
}

bool provenByAnyRecord(const QString& path, QByteArray* token) {
  for (const QByteArray& t : tokensFor(path))
    if (provenOwnWork(path, t)) {
      if (token) *token = t;
      return true;
    }
  return false;
}

int makeOwnFolder(const QString& path, int mode, const QByteArray& token) {
  if (!isWorkToken(token)) {
    setLastErrorCode(5);
    return -1;
  }
  const QString p = cleanAbsolute(path);
  UniqueFd fd(makeNewFolder(p, mode));
  if (!fd.valid()) return -1;
  if (!writeMarkAt(fd.get(), kFolderMark, token) || !recordOwnWork(token, p, fd.get())) {
    const int err = errno ? errno : EIO;
    ::unlinkat(fd.get(), kFolderMark.constData(), 0);
    // Only the empty folder this call made, while its name still names it.
    if (namesFolder(p, fd.get())) removeEmptyFolder(p);
    setLastErrorCode(errorCodeFromErrno(err));
    return -1;
  }
  return fd.release();
}

std::optional<OwnWorkEntry> ownWorkEntry(const QString& path, const QByteArray& token) {
  const QString p = cleanAbsolute(path);
  for (const OwnWorkEntry& e : ownWorkEntries())
    if (e.path == p && (token.isEmpty() || e.token == token)) return e;
  return std::nullopt;
}

namespace {

// An empty folder of the user's (names a file server keeps for removed open
// files aside), or an empty plain file of the user's, at path (not
// followed): what a reservation leaves.
bool emptyReservation(const QString& path, bool* folder) {
  struct stat st {};
  if (!lstatPath(path, st) || st.st_uid != ::geteuid()) return false;
  if (S_ISREG(st.st_mode)) {
    *folder = false;
    return st.st_size == 0 && st.st_nlink == 1;
  }
  if (!S_ISDIR(st.st_mode)) return false;
  *folder = true;
  QStringList names;
  if (!allNames(path, names)) return false;
  for (const QString& n : names)
    if (!isServerHiddenName(n)) return false;
  return true;
}

OwnWorkEntry entryOf(const QByteArray& token, const QString& path) {
  return token.isEmpty() ? OwnWorkEntry{} : ownWorkEntry(path, token).value_or(OwnWorkEntry{});
}

} // namespace

Leftover removeOwnLeftover(const QString& path, const QString& within, const QByteArray& token) {
  const QString p = cleanAbsolute(path);
  struct stat st {};
  if (!lstatPath(p, st)) return Leftover::Gone;
  QVector<QByteArray> tokens;
  if (!token.isEmpty()) tokens << token;
  else tokens = tokensFor(p);
  for (const QByteArray& t : tokens) {
    QByteArray marked;
    const bool provenDir = S_ISDIR(st.st_mode) && provenFolder(p, kFolderMark, &marked) && marked == t;
    bool reservedFolder = false;
    const bool reserved = !provenDir && intendedOwnWork(p, t) && emptyReservation(p, &reservedFolder);
    bool provenFile = false;
    if (!provenDir && !reserved && S_ISREG(st.st_mode) && provenOwnWork(p, t)) {
      // A file that can hold no mark of its own, proven by the record alone
      // (a reservation made and recorded, then killed).
      provenFile = st.st_size == 0 || provenNote(p);
    }
    if (!provenDir && !reserved && !provenFile) continue;
    if (token.isEmpty() && runMayLive(entryOf(t, p))) return Leftover::AtWork;
    bool ok = false;
    if (provenDir) ok = removeTree(p, within).ok;
    else if (reserved && reservedFolder) ok = removeEmptyFolder(p);
    else ok = removeFile(p);
    if (!ok) return Leftover::Failed;
    forgetOwnWork(t, p);
    return Leftover::Removed;
  }
  return Leftover::NotProven;
}

QStringList sweepOwnLeftovers(const QString& folder, const QString& within) {
  QStringList removed;
  const QString f = cleanAbsolute(folder);
  for (const OwnWorkEntry& e : ownWorkEntries()) {
    if (QFileInfo(e.path).absolutePath() != f || runMayLive(e)) continue;
    switch (removeOwnLeftover(e.path, within, e.token)) {
      case Leftover::Removed: removed << QFileInfo(e.path).fileName(); break;
      case Leftover::Gone: forgetOwnWork(e.token, e.path); break;
      default: break;
    }
  }
  return removed;
}

void forgetGoneEntries(const QString& folder) {
  const QString f = cleanAbsolute(folder);
  for (const OwnWorkEntry& e : ownWorkEntries()) {
    struct stat st {};
    if (QFileInfo(e.path).absolutePath() == f && !runMayLive(e) && !lstatPath(e.path, st)) forgetOwnWork(e.token, e.path);
  }
}

bool reportOnce(const QString& path) {
  Identity now;
  if (!identityOf(path, &now)) return false;  // nothing there to name
  if (proven(kReportedToken, path, now)) return false;
  record(kReportedToken, path, now);
  return true;
}

OwnWork::~OwnWork() {
  if (!kept_) forget();
}

void OwnWork::forget() { forgetOwnWork(token_); }

} // namespace qv::os
