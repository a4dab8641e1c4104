#include "platform/os/files.h"
#include "platform/os/folder.h"
#include "platform/os/trust.h"

#include "platform/os/datagate.h"
#include "platform/os/gatedopen.h"
#include "platform/os/outputfile.h"
#include "platform/os/ownwork.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QSysInfo>

#include <atomic>
#include <map>
#include <mutex>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace qv::os {

void UniqueFd::reset(int fd) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

bool UniqueFd::close() {
  const int fd = std::exchange(fd_, -1);
  return fd < 0 || ::close(fd) == 0;
}

namespace {

thread_local int tLastError = 0;

QString clean(const QString& path) { return QDir::cleanPath(path); }

int failWith(int err, const QString& path = QString()) {
  // A link refused by the gate keeps the gate's own code.
  if (err == ELOOP && detail::refusalPending()) return tLastError = linkRefusedCode;
  return tLastError = errorCodeFromErrno(err, path);
}

// The whole name matched without regard to case; "*" and "*.*" keep every
// name, as on Windows.
QRegularExpression patternRegex(const QString& pattern) {
  if (pattern.isEmpty() || pattern == QLatin1String("*") || pattern == QLatin1String("*.*")) return QRegularExpression();
  return QRegularExpression::fromWildcard(pattern, Qt::CaseInsensitive);
}

} // namespace

int errorCodeFromErrno(int err, const QString& path) {
  if (err == ENOENT && !path.isEmpty() && !QFileInfo(QFileInfo(path).absolutePath()).isDir()) return 3;
  switch (err) {
  case 0: return 0;
  case ENOENT: return 2;
  case ENOTDIR: return 3;
  case EACCES: case EPERM: case EISDIR: return 5;
  case EMFILE: case ENFILE: return 4;
  case EBADF: return 6;
  case ENOMEM: return 8;
  case ENXIO: case ENODEV: return 15;
  case ENOTEMPTY: return 16;
  case EXDEV: return 17;
  case EROFS: return 19;
  case EIO: return 31;
  case EBUSY: case ETXTBSY: return 32;
  case EAGAIN: return 33;
  case ENOSPC: case EDQUOT: return 39;
  case EEXIST: return 80;
  case EINVAL: return 87;
  case ENAMETOOLONG: return 206;
  default: return platformCodeBase + err;
  }
}

int lastErrorCode() { return tLastError; }
void setLastErrorCode(int code) { tLastError = code; }
int takeErrno() { return tLastError = errorCodeFromErrno(errno); }
int takeErrno(const QString& path) { return failWith(errno, path); }

QString platformErrorText(int code) {
  switch (code) {
  case 80: return QStringLiteral("Eine Datei oder ein Ordner dieses Namens ist schon vorhanden");
  case 87: return QStringLiteral("Ungültiger Parameter");
  case 206: return QStringLiteral("Der Datei- oder Pfadname ist zu lang");
  case notAFileCode:
    return QStringLiteral("Der Name ist keine gewöhnliche Datei (eine Pipe, ein Gerät oder ein Ordner)");
  case platformCodeBase + ELOOP:
    return QStringLiteral("Der Name ist eine Verknüpfung; ihr wird aus Sicherheitsgründen nicht gefolgt");
  case linkRefusedCode:
    if (!gateRefusalText().isEmpty()) return gateRefusalText();
    return QStringLiteral("Eine Datei oder ein Ordner im Datenpfad ist eine Verknüpfung und wird nicht benutzt");
  default: break;
  }
  // The system's text for its error number (a full disk has code 39 of its own).
  if (code > platformCodeBase) return writeFailure(code - platformCodeBase);
  return QStringLiteral("Unbekannter Systemfehler");
}

void OpResult::fail(const QString& what, int code) {
  if (ok) errorCode = code;
  ok = false;
  errors << what;
}

bool isServerHiddenName(const QString& name) {
  static const QRegularExpression nfs(QStringLiteral("\\A\\.nfs[0-9A-Fa-f]+\\z"));
  return name.startsWith(QLatin1String(".fuse_hidden")) || nfs.match(name).hasMatch();
}

bool isServerHiddenName(int dirFd, const QByteArray& name) {
  struct stat st {};
  if (!isServerHiddenName(QFile::decodeName(name)) || ::fstat(dirFd, &st) != 0) return false;
  // The kind of file system, asked once per mount (its device): NFS, SMB, CIFS, SMB2, FUSE.
  static std::mutex mutex;
  static std::map<dev_t, bool> keeps;
  const std::lock_guard<std::mutex> lock(mutex);
  auto it = keeps.find(st.st_dev);
  if (it == keeps.end()) {
    struct statfs fs {};
    const auto t = ::fstatfs(dirFd, &fs) == 0 ? static_cast<unsigned long>(fs.f_type) : 0UL;
    it = keeps.emplace(st.st_dev, t == 0x6969 || t == 0x517B || t == 0xFF534D42 || t == 0xFE534D42 || t == 0x65735546).first;
  }
  trust::Facts f;
  return it->second && trust::factsAt(dirFd, name.constData(), f) && S_ISREG(f.mode);
}

QString Entry::attributes() const {
  return QStringLiteral("%1%2%3").arg(readOnly ? u"R" : u"", hidden ? u"H" : u"", isDir ? u"D" : u"A");
}

QVector<Entry> listFolder(const QString& folder, const QString& pattern, bool withFolders) {
  QVector<Entry> out;
  const QRegularExpression re = patternRegex(pattern);
  // The folder as the gate hands it out (none for an empty text, never the
  // current folder), listed through its open descriptor: the text is not
  // looked up again.
  const bool gated = dataPathModesFor(folder, nullptr);
  const Folder dir = Folder::open(folder);
  QStringList names;
  if (!dir.valid() || !dir.names(names)) {
    if (!gated && tLastError != linkRefusedCode) tLastError = 3;
    return out;
  }
  // Below the data folder a link is never listed; outside it one is listed as
  // what it points to when that lies inside the folder.
  const QString proc = QStringLiteral("/proc/self/fd/%1/").arg(dir.fd());
  const QString root = gated ? QString() : QFileInfo(proc).canonicalFilePath() + QLatin1Char('/');
  const trust::User me = trust::User::self();
  for (const QString& n : names) {
    if (re.isValid() && !re.match(n).hasMatch()) continue;
    struct stat st {};
    const QByteArray nn = QFile::encodeName(n);
    if (::fstatat(dir.fd(), nn.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    const bool link = S_ISLNK(st.st_mode);
    if (link) {
      const QString target = root.isEmpty() ? QString() : QFileInfo(proc + n).canonicalFilePath();
      if (target.isEmpty() || !target.startsWith(root) || ::fstatat(dir.fd(), nn.constData(), &st, 0) != 0) continue;
    }
    // Folders only when asked for; besides them plain files alone.
    const bool isDir = S_ISDIR(st.st_mode);
    if (isDir ? !withFolders : !S_ISREG(st.st_mode)) continue;
    // What a link inside the folder leads to, as the box shows it.
    const UniqueFd entry(::openat(dir.fd(), nn.constData(), O_PATH | O_CLOEXEC | (link ? 0 : O_NOFOLLOW)));
    out.push_back({.name = n,
                   .size = isDir ? 0 : qint64(st.st_size),
                   .modified = QDateTime::fromMSecsSinceEpoch(qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000),
                   .isDir = isDir,
                   .hidden = n.startsWith(QLatin1Char('.')),
                   .readOnly = !entry.valid() || (trust::accessOf(me, entry.get()) & trust::Write) == 0});
  }
  tLastError = 0;
  return out;
}

QString findPath(const QString& folder, const QString& relative) {
  clearCaseClash();
  if (folder.trimmed().isEmpty()) return QString();
  QString current = clean(folder);
  const QStringList parts = relative.split(QLatin1Char('/'), Qt::SkipEmptyParts);
  // Every name is looked up through the gate: below the data folder no link
  // is followed, outside a link only where the rule for links follows it, and
  // a folder is listed through the folder the gate opened. A link met on the
  // way (refused by the gate) ends the search with the rest as written, so
  // that the open that follows names it; nothing behind it is listed.
  const bool gated = dataPathModesFor(current, nullptr);
  for (qsizetype i = 0; i < parts.size(); ++i) {
    const QString& part = parts[i];
    if (part == QLatin1String(".")) continue;
    if (part == QLatin1String("..")) return QString();
    auto in = [&](const QString& name) { return QDir(current).filePath(name); };
    // The name as written, else the one name that matches it without regard
    // to case (none, or a folder that cannot be listed, ends the search).
    QString next = in(part);
    trust::Facts st;
    bool there = factsOfPath(next, st, true);
    if (!there && !detail::refusalPending()) {
      QStringList names;
      const QString found = allNames(current, names) ? uniqueNameNoCase(names, part, current) : QString();
      if (found.isEmpty()) return QString();
      there = factsOfPath(next = in(found), st, true);
    }
    // Below the data folder only a link is refused by name; any other
    // refusal there is the data folder replaced, and ends the search. A
    // refused link is answered with the rest as written.
    const bool refusedLink = detail::refusalPending() && (!gated || S_ISLNK(st.mode));
    if (!there) return refusedLink ? (QStringList(next) + parts.mid(i + 1)).join(u'/') : QString();
    current = next;
  }
  return current;
}

QString findPathNoCase(const QString& path) {
  clearCaseClash();
  if (path.trimmed().isEmpty()) return QString();
  QString relative;
  if (isBelowDataRoot(path, &relative)) {
    // The data folder itself exists (the gate holds it); below it the
    // gate's lookup. A path as written comes back unchanged; one that came
    // into the data folder through a link of the user's is answered below
    // the data path's own text.
    const QString abs = clean(QFileInfo(path).absoluteFilePath());
    const QString tail = QLatin1Char('/') + relative;
    const QString base = abs.endsWith(tail) ? abs.left(abs.size() - tail.size()) : dataRoot();
    // No match stays empty (abs never is).
    const QString found = findPath(base, relative);
    return found == abs ? path : found;
  }
  // Outside by the rule for links; a link it refuses is answered as written,
  // so that the open that follows names it. Otherwise the lookup from the
  // root (or the current folder), which passes what exists as written.
  trust::Facts st;
  if (factsOfPath(path, st, true) || detail::refusalPending()) return path;
  const bool fromHere = !path.startsWith(QLatin1Char('/'));
  const QString found = findPath(fromHere ? QStringLiteral(".") : QStringLiteral("/"), clean(path));
  return fromHere ? found.mid(2) : found;  // a relative path as it came (no match stays empty)
}

namespace {

// Copies the regular file srcName of the open folder srcDir to dstName in the
// open folder dstDir: written beside it and renamed over it, the byte count
// verified and the modification time kept. Nothing is followed: a link or
// anything but a plain file at the source is refused. A new file gets the
// source's permission bits as the umask filters them (never set-user-ID or
// set-group-ID) and the folder's group (as cp does); a file that is replaced
// keeps its mode and group only when it is the user's own (replacementMode):
// a file planted by someone else hands on nothing. On the data path the data
// folder decides instead (DataPathModes), for a new file and a replaced one.
// gated (the held target folder's modes): the target lies below the data
// path, where a link at its name is refused instead of replaced. made (when
// given) gets the facts of the file written, as its descriptor tells them.
// A copy a batch planned (copyRecord) is a new file: it replaces
// nothing, and the take of its name tells whether the name was free (EEXIST).
void copyFileAt(int srcDir, const QByteArray& srcName, int dstDir, const QByteArray& dstName, const QString& source,
                const QString& target, OpResult& r, const DataObserver& observe, const DataPathModes* gated,
                trust::Facts* made = nullptr) {
  UniqueFd in(::openat(srcDir, srcName.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!in.valid())
    return r.fail(source + (errno == ELOOP ? QStringLiteral(": Verknüpfung nicht kopiert") : QStringLiteral(": kann nicht gelesen werden")),
                  failWith(errno, source));
  struct stat st {};
  if (::fstat(in.get(), &st) != 0 || !S_ISREG(st.st_mode))
    return r.fail(source + QStringLiteral(": keine gewöhnliche Datei, nicht kopiert"), failWith(errno ? errno : EINVAL));
  struct stat old {};
  const bool planned = copyRecord && copyRecord->plannedCopy(target);
  const bool replacing = !planned && ::fstatat(dstDir, dstName.constData(), &old, AT_SYMLINK_NOFOLLOW) == 0;
  if (replacing && S_ISDIR(old.st_mode)) return r.fail(target + QStringLiteral(": ist ein Ordner"), failWith(EISDIR));
  if (gated && ((replacing && S_ISLNK(old.st_mode) && detail::refusedAsLink(dstDir, dstName, clean(QFileInfo(target).absoluteFilePath()))) ||
                detail::heldEntry(dstDir, dstName, false)))
    return r.fail(gateRefusalText(), linkRefusedCode);
  // A new file on the data path is made with the data folder's modes, so
  // that they need no change where the umask lets them through.
  const mode_t mode = replacing && S_ISREG(old.st_mode) ? 0600 : gated ? mode_t(gated->file & 0666) : (st.st_mode & 0777);
  UniqueFd out;
  // A copy a batch planned that replaces nothing is written as a file without
  // a name where the file system gives one, and takes its name only whole: a
  // run stopped on the way leaves nothing, and no name is announced for it.
  const bool unnamed = planned && (out.reset(::openat(dstDir, ".", O_WRONLY | O_TMPFILE | O_CLOEXEC, mode)), out.valid());
  // Else the working copy is this run's own where the caller asks for it:
  // its name announced before it exists, so that a run stopped right after
  // the create leaves a name its record announced.
  OwnWork* const work = unnamed ? nullptr : copyRecord;
  bool announced = true;
  // A batch's copies are announced together before the first is made: the
  // first attempt takes the name announced for this target (beside it, made
  // from its name) where the target names the file written.
  QString tempPath = work ? work->takeAnnouncedCopy(target) : QString();
  if (!tempPath.isEmpty() && QFile::encodeName(QFileInfo(target).fileName()) != dstName) {
    work->dropLater(tempPath);
    tempPath.clear();
  }
  // Else a fresh name beside the target, random so that nobody can plant it
  // in advance; a taken one is passed by.
  QByteArray temp = QFile::encodeName(QFileInfo(tempPath).fileName());
  for (int attempt = 0; attempt < 32 && !out.valid(); ++attempt) {
    if (attempt > 0 || tempPath.isEmpty()) {
      temp = workingCopyName(dstName);
      tempPath = work ? QFileInfo(target).absolutePath() + u'/' + QFile::decodeName(temp) : QString();
      announced = !work || work->announce(tempPath);
    }
    out.reset(::openat(dstDir, temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (!out.valid() && work) work->dropLater(tempPath);
    if (!out.valid() && errno != EEXIST) break;
  }
  if (!out.valid()) return r.fail(target + QStringLiteral(": kann nicht angelegt werden"), failWith(errno, target));
  detail::workingNameMade("copy");
  // Where the file system gives no birth time (or the announcement could not
  // be written), what was made under the name is told by its identity.
  trust::Ident madeId;
  if (work && (!announced || (trust::identOf(out.get(), madeId) && !madeId.hasBirth))) work->addAs(tempPath, out.get());
  // Forgotten with the next write of the record (the next copy's
  // announcement, the end of the caller's run).
  const auto forget = qScopeGuard([&] {
    if (work) work->dropLater(tempPath);
  });
  auto abandon = [&](const QString& what, int err) {
    out.reset();
    if (!unnamed) ::unlinkat(dstDir, temp.constData(), 0);
    r.fail(what, failWith(err, target));
  };
  auto writeFailed = [&](int err) { abandon(target + QStringLiteral(": Schreibfehler (%1)").arg(writeFailure(err)), err); };
  qint64 total = 0;
  int writeErr = 0;
  const bool copied = readBlocks(in.get(), [&](const char* data, qsizetype n) {
    if (observe) observe(data, n);
    const bool written = writeAll(out.get(), data, n);
    if (!written) writeErr = errno;
    total += n;
    return written;
  }, st.st_size);
  if (writeErr != 0) return writeFailed(writeErr);
  if (!copied) return abandon(source + QStringLiteral(": Lesefehler"), errno);
  // The times and a replaced file's mode first: the one look at the copy
  // afterwards tells its size, and the group and mode as they are.
  const struct timespec times[2] = {st.st_atim, st.st_mtim};
  ::futimens(out.get(), times);
  if (replacing && !gated) {
    // Colleagues keep the access they had to the user's own file that is
    // replaced; someone else's file hands on nothing: the copy gets the mode
    // the umask gives a new file.
    const int kept = replacementMode(old.st_mode, old.st_uid);
    if (kept >= 0) (void)::fchown(out.get(), uid_t(-1), old.st_gid);
    ::fchmod(out.get(), mode_t(kept >= 0 ? kept : 0666 & newFolderMode()));
  }
  trust::Facts written;
  if (!trust::factsOf(out.get(), written) || written.size != total || total != st.st_size)
    return abandon(target + QStringLiteral(": Größe nach dem Kopieren falsch"), EIO);
  // On the data path the data folder decides, never the file replaced.
  if (gated) giveDataPathMode(out.get(), *gated, false, 0666, &written);
  if (made) *made = written;
  if (!unnamed && !out.close()) return writeFailed(errno);
  // The name taken: the file without a name linked under it (by its
  // descriptor; through /proc where the kernel lets only that road link what
  // this run opened), or the working copy renamed over it.
  if (unnamed ? ::linkat(out.get(), "", dstDir, dstName, AT_EMPTY_PATH) != 0 && (errno == EEXIST ||
                  ::linkat(AT_FDCWD, "/proc/self/fd/" + QByteArray::number(out.get()), dstDir, dstName, AT_SYMLINK_FOLLOW) != 0)
      : planned ? !renameNoReplaceAt(dstDir, temp, dstDir, dstName)
                : ::renameat(dstDir, temp.constData(), dstDir, dstName.constData()) != 0)
    return abandon(target + QLatin1String(unnamed ? ": kann nicht angelegt werden" : ": kann nicht ersetzt werden"), errno);
  r.files += 1;
}

// Copies what the held folder src (of mode srcMode) holds into the folder n
// of dst (depth: how deep src lies in the tree copied), entry by entry as
// eachEntry meets them. That folder is made (with owner rights while the
// copy fills it; on the data path with its modes) or the one there is
// filled; when neither, the failure goes to r and nothing is copied.
void copyFolderInto(const Folder& src, mode_t srcMode, const Folder& dst, const QByteArray& n, OpResult& r, int depth) {
  Folder into = dst.makeFolder(n, dst.onDataPath() ? 0777 : int(srcMode & 0777) | S_IRWXU);
  if (!into.valid()) into = dst.folder(n);
  if (!into.valid()) {
    const int err = errno;
    const QString t = dst.shownOf(n);
    return r.fail(t + (err == ELOOP || err == ENOTDIR ? QStringLiteral(": ist kein Ordner")
                                                      : QStringLiteral(": Ordner kann nicht angelegt werden")),
                  failWith(err, t));
  }
  eachEntry(src, r, depth, [&](const QByteArray& e, const trust::Facts& st, const Folder* sub) {
    if (!sub) return copyFileAt(src.fd(), e, into.fd(), e, src.shownOf(e), into.shownOf(e), r, {}, into.onDataPath());
    copyFolderInto(*sub, st.mode, into, e, r, depth + 1);
  });
}

// r as the call ends: the last error code is that of its first failure (0
// when it went through).
OpResult settled(const OpResult& r) { return failedWithCode(r.ok ? 0 : r.errorCode, r); }

// r fails with why and code, which is also the last error code now.
OpResult refused(OpResult& r, const QString& why, int code) {
  r.fail(why, code);
  return failedWithCode(code, r);
}

} // namespace

void eachEntry(const Folder& here, OpResult& r, int depth,
               const std::function<void(const QByteArray&, const trust::Facts&, const Folder*)>& take) {
  // Deeper than any tree the program copies: refused, not walked without end.
  constexpr int kMaxDepth = 256;
  QStringList names;
  if (!here.names(names)) r.fail(here.shown() + QStringLiteral(": Ordner kann nicht gelesen werden"), failWith(errno));
  for (const QString& text : names) {
    const QByteArray n = QFile::encodeName(text);
    if (isServerHiddenName(here.fd(), n)) continue;  // a file server's, gone once closed
    const QString s = here.shownOf(n);
    trust::Facts st;
    if (!here.facts(n, st)) {
      r.fail(s + QStringLiteral(": nicht lesbar"), failWith(errno, s));
    } else if (S_ISLNK(st.mode)) {
      r.fail(s + QStringLiteral(": Verknüpfung nicht kopiert (sie zeigt auf ") + linkTextAt(here.fd(), n) + u')',
             failWith(ELOOP));
    } else if (S_ISREG(st.mode)) {
      take(n, st, nullptr);
    } else if (!S_ISDIR(st.mode)) {
      r.fail(s + QStringLiteral(": keine gewöhnliche Datei, nicht kopiert"), failWith(EINVAL));
    } else if (const Folder sub = depth < kMaxDepth ? here.folder(n) : Folder(); sub.valid() && sub.ident() == st.id) {
      take(n, st, &sub);
    } else if (sub.valid()) {
      r.fail(s + QStringLiteral(": Ordner wurde während des Kopierens ersetzt, nicht kopiert"), failWith(EBUSY));
    } else {
      r.fail(s + QStringLiteral(": Ordner kann nicht gelesen werden"), depth < kMaxDepth ? lastErrorCode() : failWith(ELOOP));
    }
  }
}

void emptyFolder(const Folder& top, OpResult& r, const QByteArray& last, const std::function<void()>& beforeEach) {
  // Walks down and up again through open folders with one descriptor at a
  // time and only the names still to do per level, so a deep tree needs no
  // more memory than its breadth; a folder swapped or moved while the
  // removal runs stops it, and nothing outside the folder is ever touched.
  struct Level {
    QByteArray name;
    trust::Ident id;
    QStringList pending;
  };
  std::vector<Level> levels;
  // r fails for the entry n of the folder at work (for the folder itself: n empty).
  auto fail = [&](const QByteArray& n, const QString& why, int err) {
    QString s = top.shown();
    for (size_t i = 1; i < levels.size(); ++i) s += QLatin1Char('/') + QFile::decodeName(levels[i].name);
    if (!n.isEmpty()) s += QLatin1Char('/') + QFile::decodeName(n);
    r.fail(s + why, failWith(err));
  };
  UniqueFd cur(top.valid() ? ::fcntl(top.fd(), F_DUPFD_CLOEXEC, 0) : -1);
  if (!cur.valid()) return fail({}, QStringLiteral(": Ordner kann nicht geöffnet werden"), errno ? errno : EBADF);
  auto enter = [&](const QByteArray& n, const trust::Ident& id) {
    Level l{n, id, {}};
    if (!allNamesAt(cur.get(), l.pending)) fail(n, QStringLiteral(": Ordner kann nicht gelesen werden"), errno);
    levels.push_back(std::move(l));
  };
  enter(QByteArray(), top.ident());
  // The names are taken from the end of the list: the entry last, put first,
  // is taken once everything else is gone.
  if (levels.back().pending.removeOne(QFile::decodeName(last))) levels.back().pending.prepend(QFile::decodeName(last));
  while (true) {
    Level& here = levels.back();
    if (!here.pending.isEmpty()) {
      const QByteArray n = QFile::encodeName(here.pending.takeLast());
      // The mark goes, as a file, only when all else went.
      const bool mark = levels.size() == 1 && n == last;
      if (mark && !r.ok) continue;
      trust::Facts cs;
      if (!trust::factsAt(cur.get(), n.constData(), cs)) {
        if (errno != ENOENT) fail(n, QStringLiteral(": nicht lesbar"), errno);
        continue;
      }
      if (beforeEach) beforeEach();
      if (mark || !S_ISDIR(cs.mode)) {
        // A file server's name of a removed open file that cannot go now
        // goes by itself once the file is closed.
        if (::unlinkat(cur.get(), n.constData(), 0) == 0)
          r.files += 1;
        else if (const int err = errno; !isServerHiddenName(cur.get(), n))
          fail(n, QStringLiteral(": kann nicht gelöscht werden"), err);
        continue;
      }
      if (::unlinkat(cur.get(), n.constData(), AT_REMOVEDIR) == 0) continue;  // was empty
      if (errno != ENOTEMPTY && errno != EEXIST) {
        fail(n, QStringLiteral(": Ordner kann nicht entfernt werden"), errno);
        continue;
      }
      UniqueFd sub(::openat(cur.get(), n.constData(), kFolderFlags));
      trust::Ident id;
      if (!sub.valid() || !trust::identOf(sub.get(), id) || id != cs.id) {
        fail(n, QStringLiteral(": Ordner kann nicht geöffnet werden"), sub.valid() ? EBUSY : errno);
        continue;
      }
      cur.reset(sub.release());
      enter(n, cs.id);
      continue;
    }
    if (levels.size() == 1) return;  // the folder itself stays: its holder removes it
    // This folder is done: back to the one above it, which must be the very
    // folder it was entered from, and remove it there while its name still
    // stands for it.
    const Level done = std::move(here);
    levels.pop_back();
    UniqueFd up(::openat(cur.get(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    trust::Ident upId, now;
    if (!up.valid() || !trust::identOf(up.get(), upId) || upId != levels.back().id)
      return fail(done.name, QStringLiteral(": Ordner wurde während des Löschens verschoben; Abbruch"), up.valid() ? EBUSY : errno);
    if (!trust::identAt(up.get(), done.name.constData(), now) || now != done.id ||
        ::unlinkat(up.get(), done.name.constData(), AT_REMOVEDIR) != 0)
      fail(done.name, QStringLiteral(": Ordner kann nicht entfernt werden"), errno ? errno : ESTALE);
    cur.reset(up.release());
  }
}

OpResult removeTree(const Folder& dir, const QByteArray& name) {
  OpResult r;
  const QString shown = dir.shownOf(name);
  auto refuse = [&](const QString& why, int code) { return refused(r, shown + why, code); };
  trust::Facts st;
  if (!dir.facts(name, st)) return refuse(QStringLiteral(": Ordner nicht gefunden"), 3);
  if (S_ISLNK(st.mode)) return refuse(QStringLiteral(": ist eine Verknüpfung"), platformCodeBase + ELOOP);
  if (dir.onDataPath() && detail::heldEntry(dir.fd(), name)) return refused(r, gateRefusalText(), linkRefusedCode);
  if (!S_ISDIR(st.mode)) return refuse(QStringLiteral(": ist kein Ordner"), 267);
  // The folder looked at, or nothing: one exchanged for it on the way since
  // is neither emptied nor removed.
  const Folder tree = dir.folder(name);
  if (!tree.valid() || tree.ident() != st.id)
    return refuse(QStringLiteral(": Ordner wurde während des Löschens ersetzt; nicht gelöscht"), failWith(tree.valid() ? EBUSY : errno));
  emptyFolder(tree, r);
  if (r.ok && !dir.remove(name, st.id, true))
    r.fail(shown + QStringLiteral(": Ordner kann nicht entfernt werden"), failWith(errno));
  return settled(r);
}

QByteArray workingCopyName(const QByteArray& name) {
  return name + ".~qv" + QByteArray::number(QRandomGenerator::system()->generate64() & 0xFFFFFFFFFFULL, 36);
}

namespace {

// The temp folder the program writes into, held once it was checked.
struct HeldTemp {
  std::mutex mutex;
  QString path;  // cleaned, without a trailing "/"
  Folder folder;
};
HeldTemp& heldTemp() {
  static HeldTemp h;
  return h;
}

// The held temp folder (a descriptor of its own) when path names an entry
// directly inside it, with that entry's name; else an invalid folder.
Folder inHeldTemp(const QString& path, QByteArray* name) {
  HeldTemp& h = heldTemp();
  const std::lock_guard<std::mutex> lock(h.mutex);
  const QFileInfo fi(clean(path));
  const QByteArray n = QFile::encodeName(fi.fileName());
  if (!h.folder.valid() || path.isEmpty() || !plainName(n) || fi.path() != h.path) return Folder();
  *name = n;
  return h.folder.dup();
}

// The folder that holds path's last part, as every by-path form reaches it:
// an entry of the held temp folder through that folder, any other through
// the gate (Folder::openParent).
Folder parentOf(const QString& path, QByteArray* name) {
  Folder held = inHeldTemp(path, name);
  return held.valid() ? std::move(held) : Folder::openParent(path, name);
}

// The folder at path itself, never through a link at its own name.
Folder folderAt(const QString& path) {
  QByteArray name;
  const Folder parent = parentOf(clean(path), &name);
  return parent.valid() ? parent.folder(name) : Folder();
}

} // namespace

bool pathWithin(const QString& path, const QString& folder) {
  return path == folder || path.startsWith(folder.endsWith(u'/') ? folder : folder + u'/');
}

OpResult copyFile(const QString& source, const QString& target, const DataObserver& observe) {
  OpResult r;
  QByteArray fromName, toName;
  const Folder from = parentOf(source, &fromName);
  if (!from.valid() || fromName.isEmpty())
    return refused(r, source + QStringLiteral(": kann nicht gelesen werden"), failWith(errno, source));
  const Folder to = parentOf(target, &toName);
  if (!to.valid() || toName.isEmpty())
    return refused(r, target + QStringLiteral(": kann nicht angelegt werden"), failWith(errno, target));
  return copyFileBetween(from.fd(), QFile::decodeName(fromName), to.fd(), QFile::decodeName(toName), source, target,
                         to.onDataPath(), observe);
}

OpResult copyTree(const QString& source, const QString& target) {
  OpResult r;
  const Folder src = folderAt(source);
  if (!src.valid())
    return refused(r, source + QStringLiteral(": Ordner nicht gefunden"), errno == ELOOP ? failWith(ELOOP) : 3);
  QByteArray toName;
  const Folder toDir = parentOf(clean(target), &toName);
  if (!toDir.valid())
    return refused(r, target + QStringLiteral(": Ordner kann nicht angelegt werden"), failWith(errno, target));
  // A target inside the source would copy itself without end: both as the
  // kernel names the folders held.
  const QString srcPath = realPathOfFd(src.fd());
  if (!srcPath.isEmpty() && pathWithin(realPathOfFd(toDir.fd()) + u'/' + QFile::decodeName(toName), srcPath))
    return refused(r, target + QStringLiteral(": liegt im zu kopierenden Ordner"), 87);
  trust::Facts st;
  trust::factsOf(src.fd(), st);
  copyFolderInto(src, st.mode, toDir, toName, r, 0);
  return settled(r);
}

int openFile(const QString& path, int flags, int mode) {
  // An entry of the held temp folder, and a file that may be made or
  // emptied on the data path, is opened by the folder that holds it (only a
  // file made now gets the data folder's modes; what a change left standing
  // holds is refused there).
  QByteArray name;
  const bool gated = (flags & (O_CREAT | O_TRUNC)) && dataPathModesFor(path, nullptr);
  const Folder dir = gated ? parentOf(path, &name) : inHeldTemp(path, &name);
  if (gated && !dir.valid()) return -1;
  if (dir.valid()) return dir.openFile(name, flags, mode);
  flags |= O_NONBLOCK | O_CLOEXEC;
  if ((flags & O_ACCMODE) != O_RDONLY) flags |= O_NOFOLLOW;
  const int fd = detail::openPath(path, flags, mode);
  if (fd < 0) {
    const int err = errno;
    if (err == ENXIO) tLastError = notAFileCode;  // a FIFO nobody reads
    else failWith(err, path);
    return failedWith(err, -1);  // callers may ask errno too (EACCES: open read-only)
  }
  return detail::plainFileOnly(fd);
}

int detail::plainFileOnly(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    tLastError = notAFileCode;
    return failedWith(ENXIO, -1);
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  tLastError = 0;
  return fd;
}

bool removeFile(const QString& path) {
  QByteArray name;
  const Folder dir = parentOf(path, &name);
  trust::Facts st;
  if (!dir.valid()) return false;
  if (!dir.facts(name, st)) return failedWithCode(takeErrno(path));
  if (S_ISLNK(st.mode) && dir.onDataPath()) {
    // Someone's link below the data path: named, not removed.
    detail::refusedAsLink(dir.fd(), name, dir.shownOf(name));
    return false;
  }
  // A folder is never removed here: the kernel refuses to unlink it as a
  // file (EISDIR, code 5).
  return dir.remove(name, st.id) || failedWithCode(takeErrno(path));
}

OpResult copyFileBetween(int sourceDir, const QString& sourceName, int dirFd, const QString& name,
                         const QString& source, const QString& shown, const DataPathModes* gated, const DataObserver& observe,
                         trust::Facts* made) {
  OpResult r;
  copyFileAt(sourceDir, QFile::encodeName(sourceName), dirFd, QFile::encodeName(name), source, shown, r, observe, gated, made);
  return settled(r);
}

namespace {
// The mask as the kernel shows it, read once: a run's umask does not change
// (a test or a child playing another user changes it through
// setProcessUmask, which keeps this in step). -1: not read yet.
std::atomic<int> gFolderMode{-1};
} // namespace

int newFolderMode() {
  int mode = gFolderMode.load(std::memory_order_relaxed);
  if (mode >= 0) return mode;
  // Read where the kernel shows it: the mask is never changed for a moment
  // while other threads make files. Without /proc the mask stays unknown:
  // the owner's rights alone.
  static const QRegularExpression umask(QStringLiteral("^Umask:\\s*([0-7]+)$"), QRegularExpression::MultilineOption);
  QFile status(QStringLiteral("/proc/self/status"));
  const QRegularExpressionMatch m = umask.match(QString::fromLatin1(status.open(QIODevice::ReadOnly) ? status.readAll() : QByteArray()));
  mode = m.hasMatch() ? 0777 & ~m.captured(1).toInt(nullptr, 8) : 0700;
  gFolderMode.store(mode, std::memory_order_relaxed);
  return mode;
}

mode_t setProcessUmask(mode_t mask) {
  const mode_t previous = ::umask(mask);
  gFolderMode.store(int(0777 & ~mask), std::memory_order_relaxed);
  return previous;
}

void forgetUmaskForTests() { gFolderMode.store(-1, std::memory_order_relaxed); }

bool probeWritable(const QString& folder, const QString& name) {
  // A name of this probe's own (host, process, a random part), so that
  // workstations starting at the same moment never take each other's file.
  QString host = QSysInfo::machineHostName();
  host.remove(QRegularExpression(QStringLiteral("[^A-Za-z0-9-]")));
  const QFileInfo asked(name);
  const QString stem = QStringLiteral("%1.%2.%3.%4").arg(asked.completeBaseName(), host.left(32), QString::number(::getpid()),
                                                         QString::number(QRandomGenerator::system()->generate64(), 36));
  const QByteArray own = QFile::encodeName(asked.suffix().isEmpty() ? stem : stem + QLatin1Char('.') + asked.suffix());
  const Folder dir = Folder::open(folder);
  UniqueFd fd(dir.valid() ? dir.openFile(own, O_WRONLY | O_CREAT | O_EXCL) : -1);
  trust::Ident id;
  if (!fd.valid() || !trust::identOf(fd.get(), id)) return false;
  const bool closed = fd.close();
  const int err = errno;
  // The probe itself, while its name still stands for it, and nothing else.
  const bool removed = dir.remove(own, id);
  if (!closed) failWith(err);
  return closed && removed;
}

namespace {

// Opens the private folder p (made for the user alone when missing, its
// missing parents too), on the way the by-path forms walk: a folder made or
// found is checked on its descriptor, never looked up by its name again.
Folder privateFolderAt(const QString& p, int depth) {
  // No folder, with code as the last error code.
  const auto fail = [](int code) { return failedWithCode(code, Folder()); };
  if (p.isEmpty() || depth > 64) return fail(3);
  QByteArray name;
  Folder parent = parentOf(p, &name);
  if (!parent.valid()) {
    // A missing folder above it is made first; a refused link is not passed.
    const QString up = QFileInfo(p).absolutePath();
    if (detail::refusalPending() || (tLastError != 2 && tLastError != 3) || up == p) return Folder();
    // The folder made above is the one the name is made in.
    parent = privateFolderAt(up, depth + 1);
    name = QFile::encodeName(QFileInfo(p).fileName());
  }
  // The user's own folder: no colleague's act to play here.
  if (::mkdirat(parent.fd(), name.constData(), 0700) != 0 && errno != EEXIST) return fail(failWith(errno, p));
  Folder f = Folder::adopt(::openat(parent.fd(), name.constData(), kFolderFlags), parent.shownOf(name));
  // Not a link or a file under the name, nor a folder of somebody else's.
  trust::Facts st;
  const bool mine = f.valid() && trust::factsOf(f.fd(), st) && trust::mine(st.uid);
  if (mine && (st.mode & 077) != 0 && ::fchmod(f.fd(), 0700) != 0) return fail(failWith(errno));
  if (!mine || !trust::privateFolder(trust::User::self(), f.fd())) return fail(5);
  tLastError = 0;
  return f;
}

} // namespace

bool isPrivateFolder(const QString& folder) {
  const Folder f = folderAt(folder);
  return f.valid() && trust::privateFolder(trust::User::self(), f.fd());
}

int openPrivateFolder(const QString& folder) { return privateFolderAt(clean(folder), 0).release(); }

bool makePrivateFolder(const QString& folder) { return privateFolderAt(clean(folder), 0).valid(); }

QStringList userTempCandidates() {
  QStringList out;
  const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
  if (!cache.isEmpty()) out << cache + QStringLiteral("/QV/Temp/");
  // Only under a real system temp folder (Qt answers an empty path for a
  // TMPDIR that does not exist).
  const QString system = QDir::tempPath();
  if (system.startsWith(QLatin1Char('/')) && system != QLatin1String("/") && QFileInfo(system).isDir())
    out << system + QStringLiteral("/qv-%1/").arg(::geteuid());
  return out;
}

QString userTempFolder() {
  for (const QString& p : userTempCandidates())
    if (makePrivateFolder(p)) return p;
  return QString();
}

namespace {
// The folder by the rule for links applied to every folder up to "/" (nobody
// but the user and root can rename, replace or plant anything on the way),
// opened by the walk of the check itself; invalid when it is not safe.
Folder safeFolder(const QString& path) {
  if (path.trimmed().isEmpty()) return Folder();
  return Folder::adopt(detail::openSafeFolder(clean(QFileInfo(path).absoluteFilePath())), path);
}

// Holds f as the temp folder path (none: an empty path and no folder).
void holdAsTemp(const QString& path, Folder f) {
  HeldTemp& h = heldTemp();
  const std::lock_guard<std::mutex> lock(h.mutex);
  h.path = path;
  h.folder = std::move(f);
}
} // namespace

bool isSafeFolder(const QString& folder) { return safeFolder(folder).valid(); }

bool holdTempFolder(const QString& folder) {
  // The folder held is the one checked, whatever the name leads to afterwards.
  Folder f = safeFolder(folder);
  if (!f.valid()) return false;
  holdAsTemp(clean(QFileInfo(folder).absoluteFilePath()), std::move(f));
  return true;
}

void releaseTempFolder() { holdAsTemp(QString(), Folder()); }

} // namespace qv::os
