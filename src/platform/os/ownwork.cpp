#include "platform/os/ownwork.h"
#include "platform/base/text.h"
#include "platform/os/gatedopen.h"

#include "platform/os/datagate.h"
#include "platform/os/files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QSysInfo>

#include <algorithm>
#include <atomic>
#include <QSet>
#include <memory>
#include <type_traits>
#include <utility>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace qv::os {

namespace {

const QByteArray kRecordHead = "QV-EIGENE-ARBEIT 2";
// The list of the names already named in a box (reportOnce): a list of its
// own beside the records, appended to, never a record and never a proof.
const QByteArray kReportedList = "gemeldet.lst";
const QByteArray kStoreLock = "sperre";
// The list is appended to; once it holds more than twice the names that
// stood at its last compaction (and at least kCompactFloor lines), it is
// compacted: written anew with every name under which the thing reported
// still stands, and only the others dropped. So nothing that still stands is
// ever named again, and the list stays within twice what stands.
constexpr int kCompactFloor = 8192;
constexpr qint64 kMaxReportedBytes = qint64(64) << 20;  // some 400,000 names
// The list's first line: "#" and the names kept at its last compaction.
constexpr char kReportedHead = '#';
const QByteArray kMarkHead = "QV-ARBEITSMARKE ";
constexpr qint64 kMaxRecord = 1 << 20;  // a run records a handful of names
constexpr int kMaxRecords = 4096;       // records read when every entry is asked for
constexpr qint64 kMaxMark = 4096;

// The store's lock within the process (constant-initialized: it stands
// before any code runs, and goes only after every static made later, such as
// the run's record forgotten at the process's end).
std::mutex storeMutex;

// Record writes and list appends (tests count them: the work a start does).
std::atomic<int> storeWrites{0};
std::function<void()> beforeActHook;
std::function<void(const char*)> folderStepHook, madeHook;

void ownFolderStep(const char* stage) {
  if (folderStepHook) folderStepHook(stage);
}

QString cleanAbsolute(const QString& path) {
  // (cleanPath drops a trailing separator too; an absolute path needs no
  // look at the working folder.)
  return QDir::cleanPath(path.startsWith(u'/') ? path : QFileInfo(path).absoluteFilePath());
}

// The identity of the name path itself (not followed), reached through the
// gate below the data path.
bool identityOf(const QString& path, trust::Ident* id) {
  QByteArray name;
  return Folder::openParent(cleanAbsolute(path), &name).identOf(name, *id);
}

struct RecEntry {
  trust::Ident id;
  QString path;
  bool pending = false;  // announced before it is made: no identity yet
  // When it was announced (the file system's coarse clock, as it stamps the
  // birth of what is made after): 0 for an announcement of the earlier form.
  qint64 atSec = 0;
  quint32 atNsec = 0;
};

// A record as this run starts one: this user's, workstation's and process's.
struct Record {
  uid_t uid = ::geteuid();
  QString host = QSysInfo::machineHostName();
  qint64 pid = ::getpid();
  std::vector<RecEntry> entries;
};

QByteArray recordName(const QByteArray& token) { return token + ".rec"; }

// A time as a birth, an announcement and an inode's change are written:
// seconds "." nanoseconds.
QByteArray timeText(qint64 sec, qint64 nsec) { return QByteArray::number(sec) + '.' + QByteArray::number(nsec); }

// An identity as the store's files write it: device, inode, birth time or "-".
QByteArray identText(const trust::Ident& id) {
  return QByteArray::number(qulonglong(id.dev)) + ' ' + QByteArray::number(qulonglong(id.ino)) + ' ' +
         (id.hasBirth ? timeText(id.birthSec, id.birthNsec) : QByteArrayLiteral("-"));
}

// A whole number of the store's text, read as its type is signed or not.
template <class T>
bool numberFrom(const QByteArray& text, T* out) {
  bool ok = false;
  *out = T(std::is_signed_v<T> ? text.toLongLong(&ok) : text.toULongLong(&ok));
  return ok;
}

// The time timeText wrote.
bool timeFromText(const QByteArray& text, qint64* sec, quint32* nsec) {
  const qsizetype dot = text.indexOf('.');
  return dot >= 0 && numberFrom(text.left(dot), sec) && numberFrom(text.mid(dot + 1), nsec);
}

// The identity identText wrote, from its three fields.
bool identFromText(const QByteArray& dev, const QByteArray& ino, const QByteArray& birth, trust::Ident* id) {
  id->hasBirth = birth != "-";
  return numberFrom(dev, &id->dev) && numberFrom(ino, &id->ino) &&
         (!id->hasBirth || timeFromText(birth, &id->birthSec, &id->birthNsec));
}

QByteArray encodeRecord(const Record& r) {
  QByteArray out = kRecordHead + '\n';
  out += "uid " + QByteArray::number(r.uid) + '\n';
  out += "host " + r.host.toUtf8().toPercentEncoding() + '\n';
  out += "pid " + QByteArray::number(r.pid) + '\n';
  // "P <time> <path>" for a name announced, "E <identity> <path>" for a
  // thing made.
  for (const RecEntry& e : r.entries)
    out += (e.pending ? "P " + timeText(e.atSec, e.atNsec) + ' ' : "E " + identText(e.id) + ' ') +
           e.path.toUtf8().toPercentEncoding("/") + '\n';
  return out;
}

bool decodeRecord(const QByteArray& bytes, Record* r) {
  QList<QByteArray> lines = bytes.split('\n');
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  // The head: "uid", "host" and "pid" in this order.
  if (lines.size() < 4 || lines[0] != kRecordHead || !lines[1].startsWith("uid ") || !lines[2].startsWith("host ") ||
      !lines[3].startsWith("pid ") || !numberFrom(lines[1].mid(4), &r->uid) || !numberFrom(lines[3].mid(4), &r->pid))
    return false;
  r->host = QString::fromUtf8(QByteArray::fromPercentEncoding(lines[2].mid(5)));
  for (qsizetype i = 4; i < lines.size(); ++i) {
    const QList<QByteArray> f = lines[i].split(' ');
    RecEntry e;
    // An announcement with its time, or of the earlier form without.
    e.pending = (f.size() == 2 || f.size() == 3) && f[0] == "P";
    if (e.pending && f.size() == 3 && !timeFromText(f[1], &e.atSec, &e.atNsec)) return false;
    if (!e.pending && !(f.size() == 5 && f[0] == "E" && identFromText(f[1], f[2], f[3], &e.id))) return false;
    e.path = QString::fromUtf8(QByteArray::fromPercentEncoding(f.last()));
    r->entries.push_back(e);
  }
  return true;
}

// The store, opened as the user's private folder (made when asked), on a
// way nobody but the user and root can change: a home folder in a folder
// others may rename in could be swapped for one of theirs, with a record
// that proves their things.
int openStore(bool make) {
  // Walked and judged once per process and store: the folder is held from
  // then on (it lies on a way nobody but the user and root can change, and
  // is the user's alone), and handed out as a descriptor of its own for
  // each use while it still stands (a folder removed is opened anew).
  // (Never destroyed: the run's record is forgotten at the process's end,
  // after other statics are gone.)
  struct Held {
    std::mutex mutex;
    QString path;
    uid_t uid = 0;
    UniqueFd fd;
  };
  static Held* const h = new Held;
  const QString store = ownWorkStore();
  std::lock_guard<std::mutex> lock(h->mutex);
  struct stat st {};
  if (!h->fd.valid() || h->path != store || h->uid != ::geteuid() || ::fstat(h->fd.get(), &st) != 0 || st.st_nlink == 0) {
    if (make && !UniqueFd(openPrivateFolder(store)).valid()) return -1;
    // The way walked by the rule for links and judged on every folder up to
    // "/"; the folder judged as the walk opened it: the user's alone.
    UniqueFd fd(detail::openSafeFolder(store));
    if (!fd.valid() || !trust::mineAlone(trust::User::self(), fd.get())) return -1;
    h->fd = std::move(fd);
    h->path = store;
    h->uid = ::geteuid();
  }
  return ::fcntl(h->fd.get(), F_DUPFD_CLOEXEC, 0);
}

// Reads the file name of the open folder dirFd (not followed) whole into
// bytes when it is a plain file of this user of at most limit bytes: the
// descriptor read, or -1.
int readOwnFileAt(int dirFd, const QByteArray& name, qint64 limit, QByteArray& bytes) {
  UniqueFd fd(::openat(dirFd, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  trust::Facts f;
  if (!fd.valid() || !trust::factsOf(fd.get(), f) || !S_ISREG(f.mode) || !trust::mine(f.uid) ||
      !readRestOfFd(fd.get(), bytes, limit))
    return -1;
  return fd.release();
}

// Reads the record file name of the open store: a plain file of this user,
// bounded, of the form written here.
bool readRecordAt(int store, const QByteArray& name, Record* r) {
  QByteArray bytes;
  return UniqueFd(readOwnFileAt(store, name, kMaxRecord, bytes)).valid() && decodeRecord(bytes, r) && trust::mine(r->uid);
}

bool readRecord(const QByteArray& token, Record* r) {
  if (!isWorkToken(token)) return false;
  UniqueFd store(openStore(false));
  return store.valid() && readRecordAt(store.get(), recordName(token), r);
}

// Writes bytes into name, made new in the open folder dir (0600, never
// through a link), and syncs it; false (errno set) with nothing left under
// the name.
bool writeNewAt(int dir, const QByteArray& name, const QByteArray& bytes) {
  UniqueFd fd(::openat(dir, name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd.valid()) return false;
  if (::write(fd.get(), bytes.constData(), size_t(bytes.size())) == ssize_t(bytes.size()) && ::fsync(fd.get()) == 0 && fd.close())
    return true;
  const int err = errno;
  ::unlinkat(dir, name.constData(), 0);
  return failedWith(err);
}

// The one read-change-write of token's record, under the store's lock:
// change alters the record read (a new one where none is) and answers
// whether it is to be written back (whole); a record left empty goes, the
// store synced. False when it could not be written, or for no token.
bool changeRecord(const QByteArray& token, const std::function<bool(Record&)>& change) {
  if (!isWorkToken(token)) return false;
  std::lock_guard<std::mutex> lock(storeMutex);
  Record r;
  if (!readRecord(token, &r)) r = Record();
  if (!change(r)) return true;
  UniqueFd store(openStore(!r.entries.empty()));
  if (!r.entries.empty()) {
    if (!store.valid() || !writeWholeAt(store.get(), recordName(token), encodeRecord(r))) return false;
    ++storeWrites;
    return true;
  }
  dropMarkAt(store.get(), recordName(token));
  return true;
}

// Sets path (cleaned, absolute) in r as its one entry: made with identity
// id, or announced (pending) now. Answers whether r changed (an
// announcement of a name made already leaves its identity).
bool setEntry(Record& r, const QString& p, const trust::Ident& id, bool pending) {
  if (pending && std::ranges::any_of(r.entries, [&](const RecEntry& e) { return e.path == p && !e.pending; }))
    return false;
  // An announcement's time, by the clock the file systems stamp a birth with
  // (the coarse one: a file made right after the announcement is never born
  // before it).
  struct timespec now {};
  if (pending) ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
  std::erase_if(r.entries, [&](const RecEntry& e) { return e.path == p; });
  r.entries.push_back({id, p, pending, qint64(now.tv_sec), quint32(now.tv_nsec)});
  return true;
}

// The one write of a step: every path of set recorded (with id, or announced
// when pending) and every path of forget forgotten, in one change of token's
// record.
bool recordStep(const QByteArray& token, const QStringList& set, const trust::Ident& id, bool pending,
                const QStringList& forget = {}) {
  QSet<QString> gone;
  for (const QString& f : forget) gone.insert(cleanAbsolute(f));
  // A path both set and forgotten is set.
  for (const QString& each : set) gone.remove(cleanAbsolute(each));
  return changeRecord(token, [&](Record& r) {
    bool changed = std::erase_if(r.entries, [&](const RecEntry& e) { return gone.contains(e.path); }) > 0;
    for (const QString& each : set) changed = setEntry(r, cleanAbsolute(each), id, pending) || changed;
    return changed;
  });
}

// The one write of a step: announces every path of paths under token (the
// names the step will make, before any of them exists) and forgets the
// entries of forget (what the step before settled), with one write and one
// sync of the record. False when the store cannot be written.
bool recordIntents(const QByteArray& token, const QStringList& paths, const QStringList& forget = {}) {
  if (!paths.isEmpty()) ownFolderStep("announcing");
  return recordStep(token, paths, trust::Ident{}, true, forget);
}

// Records every path of paths with the identity of what fd is open on, and
// forgets the entries of forget, in one write: before the run renames that
// file to a path (a note written beside its name and then renamed over it, a
// kill after the rename leaves it proven), or a note recorded under each
// name it may take.
bool recordOwnWorkAllAs(const QByteArray& token, const QStringList& paths, int fd, const QStringList& forget = {}) {
  trust::Ident byFd;
  return trust::identOf(fd, byFd) && recordStep(token, paths, byFd, false, forget);
}

// The entries of path (cleaned, absolute) in token's record; none where it
// cannot be read.
std::vector<RecEntry> entriesOf(const QByteArray& token, const QString& path) {
  Record r;
  if (!readRecord(token, &r)) return {};
  std::erase_if(r.entries, [&](const RecEntry& e) { return e.path != path; });
  return r.entries;
}

// Whether token's record holds path (cleaned, absolute): with id, made with
// that identity; without, announced and not yet made (recordIntent).
bool recordHolds(const QByteArray& token, const QString& path, const trust::Ident* id) {
  return std::ranges::any_of(entriesOf(token, path), [&](const RecEntry& e) { return id ? !e.pending && e.id == *id : e.pending; });
}

// The token of the mark file markName of the open folder dirFd: a plain
// file of this user with one name (where the file system gives no birth
// time, his alone), read through the descriptor opened; empty otherwise.
QByteArray ownMarkAt(int dirFd, const QByteArray& markName, bool folderHasBirth) {
  QByteArray bytes;
  UniqueFd fd(readOwnFileAt(dirFd, markName, kMaxMark, bytes));
  trust::Facts f;
  if (!fd.valid() || !trust::factsOf(fd.get(), f) || !trust::oneName(fd.get(), dirFd, markName.constData()) ||
      ((!folderHasBirth || !f.id.hasBirth) && !trust::mineAlone(trust::User::self(), fd.get(), dirFd, markName.constData())))
    return QByteArray();
  return tokenOfMark(bytes);
}

// Whether the open folder fd holds nothing but the names a file server keeps
// for removed open files and, with markCutShort, the mark a run was writing
// when it stopped: a plain file of this user's under the mark's name, with
// one name and shorter than a whole mark.
bool holdsNothingBut(int fd, bool markCutShort) {
  QStringList names;
  if (!allNamesAt(fd, names)) return false;
  for (const QString& n : names) {
    if (isServerHiddenName(fd, QFile::encodeName(n))) continue;
    if (!markCutShort || QFile::encodeName(n) != kFolderMark) return false;
    trust::Facts f;
    const UniqueFd mark(::openat(fd, kFolderMark.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!mark.valid() || !trust::factsOf(mark.get(), f) || !S_ISREG(f.mode) || !trust::mine(f.uid) ||
        !trust::oneName(mark.get(), fd, kFolderMark.constData()) || f.size >= qint64(markText(QByteArray(32, '0')).size()))
      return false;
  }
  return true;
}

// The line of the list for what stands under path now (its facts): its
// identity and its name. Where the mount keeps no birth time, device and
// inode alone would take a new thing that got the number of a removed one
// (a colleague's new journal under the old name) for the one named: the
// last change of its inode stands beside the "-" there, a time its owner
// cannot set (the content's time he can: a copy of the old one's).
// (path: the bytes of the clean absolute path.)
QByteArray reportedLine(const QByteArray& path, const trust::Facts& f) {
  const QByteArray changed = f.id.hasBirth ? QByteArray() : timeText(f.ctimeSec, f.ctimeNsec);
  return identText(f.id) + changed + ' ' + path.toPercentEncoding(QByteArrayLiteral("/"));
}

// The lines of the list named so far, read once per process (the start)
// from the store under its lock.
struct Reported {
  trust::Ident store;  // the store it was read from (none: not read yet)
  QSet<QByteArray> lines;
  qint64 count = 0;  // name lines in the file
  qint64 kept = 0;   // names kept at its last compaction
};
Reported reported;

// The open store's lock file (made when missing), held exclusively until
// the descriptor answered is closed; -1 when it cannot be opened or locked.
int lockStore(int store) {
  UniqueFd fd(::openat(store, kStoreLock.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
  // (A lock refused, ENOLCK, holds nothing.)
  return fd.valid() && TEMP_FAILURE_RETRY(::flock(fd.get(), LOCK_EX)) == 0 ? fd.release() : -1;
}

// The lines of the list in the store (the user's own file), its head apart.
QList<QByteArray> readReportedLines(int store, qint64* kept) {
  QByteArray bytes;
  if (!UniqueFd(readOwnFileAt(store, kReportedList, kMaxReportedBytes, bytes)).valid()) return {};
  QList<QByteArray> lines = bytes.split('\n');
  lines.removeAll(QByteArray());
  if (!lines.isEmpty() && lines.front().startsWith(kReportedHead)) {
    if (kept) *kept = lines.front().mid(1).toLongLong();
    lines.pop_front();
  }
  return lines;
}

// The path of a line of the list (its bytes).
QByteArray pathOfReported(const QByteArray& line) {
  const qsizetype at = line.indexOf(' ', line.indexOf(' ', line.indexOf(' ') + 1) + 1);
  return at < 0 ? QByteArray() : QByteArray::fromPercentEncoding(line.mid(at + 1));
}

// Opens the folder of path (its bytes) once for all the names in it (cache:
// folder and its descriptor) and reads the facts of what stands under path
// now.
bool factsNow(const QByteArray& path, QHash<QByteArray, std::shared_ptr<UniqueFd>>& folders, trust::Facts& now) {
  const qsizetype cut = path.lastIndexOf('/');
  const QByteArray parent = path.left(std::max<qsizetype>(cut, 1));
  auto& dir = folders[parent];
  if (!dir) dir = std::make_shared<UniqueFd>(Folder::open(QFile::decodeName(parent)).release());
  return dir->valid() && trust::factsAt(dir->get(), path.constData() + cut + 1, now);
}

} // namespace

bool writeWholeAt(int store, const QByteArray& name, const QByteArray& bytes) {
  const QByteArray temp = name + ".neu";
  ::unlinkat(store, temp.constData(), 0);
  if (!writeNewAt(store, temp, bytes) || ::renameat(store, temp.constData(), store, name.constData()) != 0) {
    ::unlinkat(store, temp.constData(), 0);
    return false;
  }
  ::fsync(store);
  return true;
}

// A folder is proven here by its record; the token it holds lies in its mark
// file, which provenOwnFolder reads. (No descriptor has no facts, and a text
// that is no token has no record: neither is proven.)
bool provenOwnWork(int fd, const QString& path, const QByteArray& token) {
  const QString p = cleanAbsolute(path);
  trust::Facts f;
  if (!trust::factsOf(fd, f) || !trust::mine(f.uid)) return false;
  if (S_ISREG(f.mode)) {
    // One name, judged in the folder where it stands under the recorded path
    // (a name of it the file server keeps hidden there counts for none).
    QByteArray name;
    const UniqueFd dir(f.nlink != 1 ? Folder::openParent(p, &name).release() : -1);
    if (!trust::oneName(fd, dir.get(), name.constData())) return false;
    // Without a birth time a reused inode is told apart by the content the
    // run wrote: nobody else may have written into the file (it may be
    // readable: what it holds is no secret).
    if (!f.id.hasBirth && !trust::nobodyElseMayWriteFile(trust::User::self(), fd)) return false;
  } else if (!S_ISDIR(f.mode)) {
    return false;
  }
  return recordHolds(token, p, &f.id);
}

bool provenOwnFolder(const Folder& folder, const QByteArray& token, QByteArray* read) {
  // Its mark, read through the folder's descriptor, carries token.
  trust::Facts f;
  if (!folder.valid() || !trust::factsOf(folder.fd(), f) || !S_ISDIR(f.mode)) return false;
  const QByteArray t = ownMarkAt(folder.fd(), kFolderMark, f.id.hasBirth);
  if (t.isEmpty() || (!token.isEmpty() && t != token) || !provenOwnWork(folder.fd(), folder.shown(), t)) return false;
  if (read) *read = t;
  return true;
}

QByteArray newWorkToken() {
  // Only a whole draw counts (one cut short by a signal is drawn again, as
  // is all zeros: no token).
  QByteArray raw(16, '\0');
  for (bool whole = false; !whole || !isWorkToken(raw.toHex());) {
    const ssize_t n = ::getrandom(raw.data(), size_t(raw.size()), 0);
    if (n < 0 && errno != EINTR) return QByteArray();
    whole = n == raw.size();
  }
  return raw.toHex();
}

bool isWorkToken(const QByteArray& text) {
  const auto hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); };
  // All zeros is never a run's token (newWorkToken draws again): no proof at all.
  return text.size() == 32 && std::all_of(text.begin(), text.end(), hex) && text != QByteArray(32, '0');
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
  for (QByteArray line : text.split('\n')) {
    if (line.endsWith('\r')) line.chop(1);
    const QByteArray token = line.mid(kMarkHead.size());
    if (line.startsWith(kMarkHead)) return isWorkToken(token) ? token : QByteArray();
  }
  return QByteArray();
}

void dropMarkAt(int dirFd, const QByteArray& name) {
  if (dirFd < 0) return;
  ::unlinkat(dirFd, name.constData(), 0);
  ::fsync(dirFd);
}

bool writeMarkAt(int dirFd, const QByteArray& name, const QByteArray& token) {
  return isWorkToken(token) ? writeNewAt(dirFd, name, markText(token)) : failedWith(EINVAL);
}

bool recordOwnWork(const QByteArray& token, const QString& path, int fd) {
  trust::Ident byFd, byName;
  if (!identityOf(path, &byName) || (fd >= 0 && (!trust::identOf(fd, byFd) || byFd != byName))) return false;
  return recordStep(token, {path}, fd >= 0 ? byFd : byName, false);
}

bool recordIntent(const QByteArray& token, const QString& path) { return recordIntents(token, {path}); }

bool recordHoldsIntent(const QByteArray& token, const QString& path) {
  return recordHolds(token, cleanAbsolute(path), nullptr);
}

bool announcedBefore(const QByteArray& token, const QString& path, int fd) {
  const std::vector<RecEntry> held = entriesOf(token, cleanAbsolute(path));
  trust::Facts f;
  if (held.empty() || !held.front().pending || held.front().atSec == 0 || !trust::factsOf(fd, f) ||
      !trust::mine(f.uid) || !f.id.hasBirth)
    return false;
  const RecEntry& e = held.front();
  // A file made after the announcement: born at or after it (the file
  // system's coarse clock; a server's clock a little behind is allowed for).
  constexpr qint64 kServerSkew = 2;
  return std::pair(f.id.birthSec, f.id.birthNsec) >= std::pair(e.atSec - kServerSkew, e.atNsec);
}

bool renameOwnWork(const QByteArray& token, const QString& from, const QString& to) {
  const QString f = cleanAbsolute(from), t = cleanAbsolute(to);
  bool found = false;
  return changeRecord(token, [&](Record& r) {
    // The announcement of the new name is answered by the thing itself.
    std::erase_if(r.entries, [&](const RecEntry& e) { return e.pending && e.path == t; });
    for (RecEntry& e : r.entries)
      if (e.path == f) {
        e.path = t;
        found = true;
      }
    return found;
  }) && found;
}

void forgetOwnWork(const QByteArray& token, const QString& path) { recordStep(token, {}, trust::Ident{}, false, {path}); }

void forgetOwnWork(const QByteArray& token) {
  changeRecord(token, [](Record& r) {
    r.entries.clear();
    return true;
  });
}

QVector<OwnWorkEntry> ownWorkEntries() {
  // What this run made beside a final name and has since put in place or
  // removed is forgotten before the records are read.
  runOwnWork().dropSettled();
  QVector<OwnWorkEntry> out;
  UniqueFd store(openStore(false));
  QStringList names;
  if (!store.valid() || !allNamesAt(store.get(), names)) return out;
  int seen = 0;
  for (const QString& each : names) {
    const QByteArray name = QFile::encodeName(each);
    if (!name.endsWith(".rec") || !isWorkToken(name.left(name.size() - 4))) continue;
    if (++seen > kMaxRecords) break;
    Record r;
    if (!readRecordAt(store.get(), name, &r)) continue;
    for (const RecEntry& e : r.entries) out.push_back({name.left(name.size() - 4), e.path, r.host, r.pid, e.pending});
  }
  return out;
}

bool runMayLive(const OwnWorkEntry& entry) {
  if (entry.host != QSysInfo::machineHostName()) return true;
  if (entry.pid <= 0) return false;
  // (This process's own run answers as any living process does.)
  return ::kill(pid_t(entry.pid), 0) == 0 || errno == EPERM;
}

Folder makeOwnFolder(const Folder& dir, const QByteArray& name, int mode, const QByteArray& token) {
  const QString p = cleanAbsolute(dir.shownOf(name));
  // Given up: the announcement forgotten, the error code kept.
  const auto fail = [&](int code) {
    forgetOwnWork(token, p);
    return failedWithCode(code, Folder());
  };
  if (!isWorkToken(token)) return fail(5);
  // Its name is announced before the folder is made and its identity
  // recorded before its mark is written: a run stopped at any point between
  // leaves an empty folder under an announced name or a folder its record
  // proves by identity holding no more than its mark cut short, and
  // removeOwnLeftover takes either.
  if (!recordIntent(token, p)) return Folder();
  Folder made = dir.makeFolder(name, mode);
  if (!made.valid()) return fail(lastErrorCode());
  ownFolderStep("made");
  detail::workingNameMade("folder");
  const bool recorded = recordOwnWorkAllAs(token, {p}, made.fd());
  if (recorded) ownFolderStep("recorded");
  if (!recorded || !writeMarkAt(made.fd(), kFolderMark, token)) {
    const int err = errno ? errno : EIO;
    ::unlinkat(made.fd(), kFolderMark.constData(), 0);
    // Only the empty folder this call made, while its name still names it.
    dir.remove(name, made.ident(), true);
    return fail(errorCodeFromErrno(err));
  }
  ownFolderStep("marked");
  return made;
}

bool emptyReservation(int fd) {
  trust::Facts f;
  if (!trust::factsOf(fd, f) || !trust::mine(f.uid)) return false;
  if (S_ISREG(f.mode)) return f.size == 0 && trust::oneName(fd);
  return S_ISDIR(f.mode) && holdsNothingBut(fd, false);
}

// Only where the record holds the file under path itself (recordHolds, with
// its identity) is another recorded name of it looked for.
bool finishStoppedLink(const Folder& dir, const QString& path, int fd, const QByteArray& token) {
  const QString p = cleanAbsolute(path), at = QFileInfo(p).absolutePath();
  trust::Facts f;
  Record r;
  if (!trust::factsOf(fd, f) || !S_ISREG(f.mode) || !trust::mine(f.uid) || !recordHolds(token, p, &f.id) ||
      !readRecord(token, &r))
    return false;
  // The other name of the file in the same folder (the record holds the
  // journal under every name it could take: only the one that stands for it
  // counts).
  const auto old = std::ranges::find_if(r.entries, [&](const RecEntry& e) {
    return !e.pending && e.id == f.id && e.path != p && QFileInfo(e.path).absolutePath() == at &&
           dir.holds(QFile::encodeName(QFileInfo(e.path).fileName()), f.id);
  });
  if (old == r.entries.end() || !dir.remove(QFile::encodeName(QFileInfo(old->path).fileName()), f.id)) return false;
  forgetOwnWork(token, old->path);
  return trust::oneName(fd, dir.fd(), QFile::encodeName(QFileInfo(p).fileName()).constData());
}

Leftover removeOwnLeftover(const Folder& dir, const QByteArray& name, const QByteArray& token, bool anyFile) {
  trust::Facts st;
  if (!dir.facts(name, st)) return Leftover::Gone;
  const QString p = cleanAbsolute(dir.shownOf(name));
  // With a token only that run's entry counts (it cleans up after itself).
  QVector<OwnWorkEntry> entries = token.isEmpty() ? ownWorkEntries() : QVector<OwnWorkEntry>{OwnWorkEntry{token, p}};
  entries.removeIf([&](const OwnWorkEntry& e) { return e.path != p; });
  if (entries.isEmpty()) return Leftover::NotProven;
  // A name a run of this user that may still be at work holds is that run's
  // (another window of the program making it right now).
  if (token.isEmpty() && std::ranges::any_of(entries, runMayLive)) return Leftover::AtWork;
  // What stands under the name now, opened once: everything below is proven
  // on and done through this descriptor and the held folder.
  // (Anything but a folder or a plain file is opened as neither: not proven.)
  const bool isDir = S_ISDIR(st.mode), isFile = S_ISREG(st.mode);
  const Folder sub = isDir ? dir.folder(name) : Folder();
  UniqueFd file(isFile ? dir.openFile(name, O_RDONLY) : -1);
  const int fd = isDir ? sub.fd() : file.get();
  trust::Facts opened;
  if (fd < 0 || !trust::factsOf(fd, opened) || opened.id != st.id) return Leftover::NotProven;
  for (const OwnWorkEntry& entry : entries) {
    const QByteArray& t = entry.token;
    const bool provenDir = isDir && (provenOwnFolder(sub, t) || (provenOwnWork(fd, p, t) && holdsNothingBut(fd, true)));
    // An empty file or folder of the user's under a name the record holds in
    // any form (announced, or recorded for what was to take it: a file
    // server's reservation of a name is made after the record).
    const bool reserved = !provenDir && !entriesOf(t, p).empty() && emptyReservation(fd);
    bool provenFile = false;
    if (!provenDir && !reserved && isFile &&
        (provenOwnWork(fd, p, t) ||
         // Announced and made after the announcement (a run stopped before
         // it recorded the identity, or one that records none where the
         // file system gives a birth time): the user's, one name.
         (announcedBefore(t, p, fd) && (opened.nlink == 1 || trust::oneName(fd, dir.fd(), name.constData()))))) {
      // A file that can hold no mark of its own, proven by the record alone
      // (a working copy; a reservation made and recorded, then killed), or a
      // note whose mark carries the token.
      QByteArray bytes;
      provenFile = anyFile || opened.size == 0 || (readRestOfFd(fd, bytes, 65536) && tokenOfMark(bytes) == t);
    }
    if (!provenDir && !reserved && !provenFile) continue;
    if (beforeActHook) beforeActHook();
    // A proven folder is emptied through the folder proven, the mark of a
    // whole content first (a run stopped in the midst never leaves a part
    // looking whole), its own mark last (it stays proven); the name goes
    // only while it still stands for the thing proven (a folder here is a
    // proven one or an empty reservation).
    OpResult emptied;
    const int markLeft = provenDir && (ownFolderStep("emptying"), ::unlinkat(sub.fd(), kFinishedMark.constData(), 0) != 0) ? errno : ENOENT;
    if (markLeft != ENOENT)
      emptied.fail(sub.shownOf(kFinishedMark) + QStringLiteral(": kann nicht gelöscht werden"), errorCodeFromErrno(markLeft));
    else if (provenDir) emptyFolder(sub, emptied, kFolderMark, [] { ownFolderStep("emptying"); });
    if (!emptied.ok || !dir.remove(name, opened.id, isDir))
      return failedWithCode(emptied.ok ? errorCodeFromErrno(errno ? errno : EIO) : emptied.errorCode, Leftover::Failed);
    for (const OwnWorkEntry& each : entries) forgetOwnWork(each.token, p);
    return Leftover::Removed;
  }
  return Leftover::NotProven;
}

void forgetGoneEntries(const Folder& folder) {
  if (!folder.valid()) return;
  const QString f = cleanAbsolute(folder.shown());
  for (const OwnWorkEntry& e : ownWorkEntries()) {
    const QFileInfo at(e.path);
    if (at.absolutePath() == f && !runMayLive(e) && !folder.has(QFile::encodeName(at.fileName())))
      forgetOwnWork(e.token, e.path);
  }
}

QStringList reportOnce(const QStringList& paths, int* more) {
  if (more) *more = 0;
  QStringList named;
  QList<QByteArray> fresh;
  std::lock_guard<std::mutex> lock(storeMutex);
  Reported& r = reported;
  UniqueFd store(openStore(true));
  const UniqueFd held(store.valid() ? lockStore(store.get()) : -1);
  trust::Ident storeId;
  if (store.valid() && held.valid() && trust::identOf(store.get(), storeId) && r.store != storeId) {
    r.kept = 0;
    const QList<QByteArray> lines = readReportedLines(store.get(), &r.kept);
    r.lines = QSet<QByteArray>(lines.begin(), lines.end());
    r.count = lines.size();
    r.store = storeId;
  }
  QHash<QByteArray, std::shared_ptr<UniqueFd>> folders;
  for (const QString& path : paths) {
    trust::Facts now;
    const QByteArray p = QFile::encodeName(cleanAbsolute(path));
    if (!factsNow(p, folders, now)) continue;  // nothing there to name
    const QByteArray line = reportedLine(p, now);
    if (r.lines.contains(line)) continue;
    r.lines.insert(line);
    fresh << line;
    if (named.size() < kReportScreenful) named << path;
    else if (more) ++*more;
  }
  if (fresh.isEmpty() || !store.valid() || !held.valid()) return named;
  // One append for all of this call; a list grown past its bound is
  // compacted (written whole beside it and renamed over it).
  if (r.count + fresh.size() > std::max<qint64>(kCompactFloor, 2 * r.kept)) {
    // The names of this call stand (looked at just now); the others, all
    // the list holds now and all this run read (a list past its bound too),
    // are looked at again: a name under which the thing reported no longer
    // stands goes.
    QSet<QByteArray> kept(fresh.begin(), fresh.end());
    for (const QByteArray& line : readReportedLines(store.get(), nullptr) + r.lines.values()) {
      trust::Facts now;
      const QByteArray p = kept.contains(line) ? QByteArray() : pathOfReported(line);
      if (!p.isEmpty() && factsNow(p, folders, now) && reportedLine(p, now) == line) kept.insert(line);
    }
    const QByteArray whole = kReportedHead + QByteArray::number(kept.size()) + '\n' + kept.values().join('\n') + '\n';
    if (writeWholeAt(store.get(), kReportedList, whole)) {
      ++storeWrites;
      r.count = r.kept = kept.size();
      r.lines.unite(kept);
    }
    return named;
  }
  UniqueFd out(::openat(store.get(), kReportedList.constData(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
  const QByteArray bytes = fresh.join('\n') + '\n';
  trust::Facts f;
  if (out.valid() && trust::factsOf(out.get(), f) && S_ISREG(f.mode) && trust::mine(f.uid) &&
      ::write(out.get(), bytes.constData(), size_t(bytes.size())) == ssize_t(bytes.size())) {
    r.count += fresh.size();
    ++storeWrites;
  }
  return named;
}

bool reportOnce(const QString& path) { return !reportOnce(QStringList{path}, nullptr).isEmpty(); }

QString reportedNamesText(const QStringList& named, int more) {
  QStringList lines;
  for (const QString& n : named) lines << base::oneLineAsWritten(n);
  if (more > 0) lines << QStringLiteral("… und %1 weitere").arg(more);
  return lines.join(QStringLiteral("\r\n"));
}

namespace detail {
int storeWritesForTests() { return storeWrites.load(); }
void forgetReportedForTests() {
  std::lock_guard<std::mutex> lock(storeMutex);
  reported = Reported{};
}
void setBeforeLeftoverActForTests(std::function<void()> hook) { beforeActHook = std::move(hook); }
void setOwnFolderStepForTests(std::function<void(const char* step)> hook) { folderStepHook = std::move(hook); }
void workingNameMade(const char* what) {
  if (madeHook) madeHook(what);
}
void setAfterWorkingNameMadeForTests(std::function<void(const char* what)> hook) { madeHook = std::move(hook); }
} // namespace detail

OwnWork::~OwnWork() {
  if (!kept_) forget();
}

void OwnWork::forget() {
  takeDropped();
  forgetOwnWork(token_);
}

QStringList OwnWork::takeDropped() {
  std::lock_guard<std::mutex> lock(droppedMutex_);
  return std::exchange(dropped_, QStringList());
}

void OwnWork::dropLater(const QString& path) {
  std::lock_guard<std::mutex> lock(droppedMutex_);
  if (!path.isEmpty()) dropped_ << path;  // an empty one: a batch copy whose name was never announced
}

void OwnWork::flush() {
  const QStringList dropped = takeDropped();
  if (!dropped.isEmpty()) recordIntents(token_, {}, dropped);
}

void OwnWork::drop(const QString& path) { recordIntents(token_, {}, takeDropped() << path); }

bool OwnWork::announce(const QStringList& paths) { return recordIntents(token_, paths, takeDropped()); }

bool OwnWork::addAllAs(const QStringList& paths, int fd) { return recordOwnWorkAllAs(token_, paths, fd, takeDropped()); }

void OwnWork::announceCopies(const QStringList& targets, bool unnamed) {
  dropUntakenCopies();
  for (const QString& target : targets) copies_.insert(target, QString());
  // Else announced now: the first target's name, taken and put back, announces the batch's.
  if (!(unnamed_ = unnamed) && !targets.isEmpty()) copies_.insert(targets.first(), takeAnnouncedCopy(targets.first()));
}

QString OwnWork::takeAnnouncedCopy(const QString& target) {
  // The first copy that needs a working name announces the whole batch's.
  QStringList paths;
  const bool first = copies_.contains(target) && copies_.value(target).isEmpty();
  for (auto it = copies_.begin(); first && it != copies_.end(); ++it)
    if (const QFileInfo at(it.key()); it->isEmpty())
      paths << (*it = at.absolutePath() + u'/' + QFile::decodeName(workingCopyName(QFile::encodeName(at.fileName()))));
  if (!paths.isEmpty() && !announce(paths)) copies_.clear();  // then each copy announces its own
  return copies_.take(target);
}

void OwnWork::dropUntakenCopies() {
  for (const QString& path : std::as_const(copies_)) dropLater(path);
  copies_.clear();
}

void OwnWork::dropSettled() {
  QSet<QString> gone;
  for (const QString& p : takeDropped()) gone.insert(cleanAbsolute(p));
  changeRecord(token_, [&](Record& r) {
    return std::erase_if(r.entries, [&](const RecEntry& e) {
      if (gone.contains(e.path)) return true;
      trust::Ident now;
      return !e.pending && !(identityOf(e.path, &now) && now == e.id);
    }) > 0;
  });
}

OwnWork& runOwnWork() {
  // Made anew in a forked process (its run is another one); the record of
  // the process that made it is never forgotten by another one.
  struct Run {
    pid_t pid = 0;
    std::unique_ptr<OwnWork> work;
    ~Run() {
      if (work && pid != ::getpid()) work->keep();
    }
  };
  static std::mutex m;
  static Run run;
  std::lock_guard<std::mutex> lock(m);
  if (!run.work || run.pid != ::getpid()) {
    if (run.work) run.work->keep();
    run.work = std::make_unique<OwnWork>();
    run.pid = ::getpid();
  }
  return *run.work;
}

} // namespace qv::os
