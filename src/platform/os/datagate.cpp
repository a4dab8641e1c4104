#include "platform/os/datagate.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <mutex>

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace qv::os {

namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

QByteArray native(const QString& path) { return QFile::encodeName(path); }

struct Gate {
  std::mutex mutex;
  std::function<QString()> provider;
  QString root;       // configured, cleaned and absolute
  QString canonical;  // the folder's real path
  UniqueFd fd;
  dev_t dev = 0;
  ino_t ino = 0;
};
Gate& gate() {
  static Gate g;
  return g;
}

std::atomic<bool> openat2Enabled{true};
std::atomic<bool> openat2Missing{false};

thread_local QString tRefusal;
thread_local bool tRefusalPending = false;

// The data folder as it stands now: a descriptor of the held folder (the
// caller closes it) and its texts; -1 when there is no data path or it cannot
// be opened (then every path counts as outside).
int heldRoot(QString* root, QString* canonical) {
  Gate& g = gate();
  const std::lock_guard<std::mutex> lock(g.mutex);
  const QString configured = g.provider ? g.provider() : QString();
  if (configured.trimmed().isEmpty()) {
    g.root.clear();
    g.canonical.clear();
    g.fd.reset();
    return -1;
  }
  const QString abs = QDir::cleanPath(QFileInfo(configured).absoluteFilePath());
  struct stat now {};
  // The data path is followed: a link there is the administrator's.
  const bool exists = ::stat(native(abs).constData(), &now) == 0 && S_ISDIR(now.st_mode);
  if (abs != g.root || !g.fd.valid() || !exists || now.st_dev != g.dev || now.st_ino != g.ino) {
    g.root = abs;
    g.canonical.clear();
    g.fd.reset();
    if (!exists) return -1;
    UniqueFd fd(::open(native(abs).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat opened {};
    if (!fd.valid() || ::fstat(fd.get(), &opened) != 0) return -1;
    g.dev = opened.st_dev;
    g.ino = opened.st_ino;
    g.canonical = QFileInfo(abs).canonicalFilePath();
    g.fd.reset(fd.release());
  }
  if (root) *root = g.root;
  if (canonical) *canonical = g.canonical;
  return ::fcntl(g.fd.get(), F_DUPFD_CLOEXEC, 0);
}

bool cutBelow(const QString& abs, const QString& base, QString* relative) {
  if (base.isEmpty()) return false;
  const QString prefix = base == QLatin1String("/") ? base : base + QLatin1Char('/');
  if (!abs.startsWith(prefix) || abs.size() == prefix.size()) return false;
  if (relative) *relative = abs.mid(prefix.size());
  return true;
}

// Where path lies: below the data folder (the open data folder, the part
// below it, the root text to show), at the data folder itself, or outside.
enum class Where { Outside, Root, Below };
struct Located {
  Where where = Where::Outside;
  UniqueFd root;
  QString relative;
  QString shownRoot;
};
void locate(const QString& path, Located& at) {
  detail::clearRefusal();
  at.where = Where::Outside;
  if (path.trimmed().isEmpty()) return;
  QString root, canonical;
  UniqueFd fd(heldRoot(&root, &canonical));
  if (!fd.valid()) return;
  const QString abs = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
  if (abs == root || (!canonical.isEmpty() && abs == canonical)) {
    at.where = Where::Root;
  } else if (cutBelow(abs, root, &at.relative)) {
    at.where = Where::Below;
  } else if (cutBelow(abs, canonical, &at.relative)) {
    at.where = Where::Below;
    root = canonical;
  } else {
    return;
  }
  at.shownRoot = root;
  at.root.reset(fd.release());
}

// A descriptor of the same folder with a reading position of its own (a
// duplicate would share it with the held one).
int reopenFolder(int fd) { return ::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); }

bool validParts(const QStringList& parts) {
  if (parts.isEmpty()) return false;
  for (const QString& p : parts)
    if (p.isEmpty() || p == QLatin1String(".") || p == QLatin1String("..")) return false;
  return true;
}

QString joinShown(const QString& shownRoot, const QStringList& parts, qsizetype upTo) {
  QString s = shownRoot;
  for (qsizetype i = 0; i <= upTo && i < parts.size(); ++i) s += QLatin1Char('/') + parts[i];
  return s;
}

// A failed open at a name of the open folder dir: a link there is recorded
// as a refusal (errno ELOOP); anything else keeps its errno.
void checkForLink(int dir, const QByteArray& name, const QString& shown, int err) {
  struct stat st {};
  // An exclusive create at a link fails as at any name taken (EEXIST).
  if ((err == ELOOP || err == ENOTDIR) && ::fstatat(dir, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
      S_ISLNK(st.st_mode)) {
    detail::refuseLink(dir, name, shown);
    return;
  }
  errno = err;
}

// The walk: every level opened from the one before without following a link;
// with make, missing folders are made on the way. The last part is opened
// with flags (lastIsFolder: as a folder, made too with make).
int walkBeneath(int root, const QStringList& parts, int flags, int mode, const QString& shownRoot, bool make,
                bool lastIsFolder) {
  UniqueFd cur(::fcntl(root, F_DUPFD_CLOEXEC, 0));
  if (!cur.valid()) return -1;
  for (qsizetype i = 0; i < parts.size(); ++i) {
    const QByteArray n = native(parts[i]);
    const bool last = i + 1 == parts.size();
    if (!last || lastIsFolder) {
      bool made = false;
      if (make) {
        made = ::mkdirat(cur.get(), n.constData(), 0777) == 0;
        if (!made && errno != EEXIST) return -1;
      }
      UniqueFd next(::openat(cur.get(), n.constData(), kFolderFlags));
      if (!next.valid()) {
        checkForLink(cur.get(), n, joinShown(shownRoot, parts, i), errno);
        return -1;
      }
      // A folder made on the data path gets the modes the data folder
      // prescribes (root is the held data folder).
      struct stat rootStat {};
      if (made && ::fstat(root, &rootStat) == 0)
        giveDataPathMode(next.get(), dataPathModesOf(rootStat, 0777 & ~newFolderMode()), true, 0777);
      cur.reset(next.release());
      continue;
    }
    const int fd = ::openat(cur.get(), n.constData(), flags | O_NOFOLLOW | O_CLOEXEC, mode_t(mode));
    if (fd < 0) {
      checkForLink(cur.get(), n, joinShown(shownRoot, parts, i), errno);
      return -1;
    }
    return fd;
  }
  return cur.release();
}

int beneath(int root, const QStringList& parts, int flags, int mode, const QString& shownRoot) {
  if (!validParts(parts)) {
    errno = EINVAL;
    return -1;
  }
  flags |= O_NOFOLLOW | O_CLOEXEC;
  if (openat2Enabled.load() && !openat2Missing.load()) {
    struct open_how how {};
    how.flags = quint64(unsigned(flags));
    how.mode = (flags & (O_CREAT | O_TMPFILE)) ? quint64(mode) : 0;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    const QByteArray rel = native(parts.join(QLatin1Char('/')));
    const long fd = ::syscall(SYS_openat2, root, rel.constData(), &how, sizeof how);
    if (fd >= 0) return int(fd);
    const int err = errno;
    if (err == ENOSYS) openat2Missing.store(true);
    // Refused by the kernel or a filter, or a link on the way: the walk
    // decides (and names the link).
    if (err != ENOSYS && err != EINVAL && err != EPERM && err != ELOOP && err != ENOTDIR && err != EXDEV &&
        err != EAGAIN) {
      errno = err;
      return -1;
    }
  }
  const bool folder = (flags & O_DIRECTORY) != 0;
  return walkBeneath(root, parts, flags, mode, shownRoot, false, folder);
}

} // namespace

void setDataRootProvider(std::function<QString()> provider) {
  Gate& g = gate();
  const std::lock_guard<std::mutex> lock(g.mutex);
  g.provider = std::move(provider);
  g.root.clear();
  g.canonical.clear();
  g.fd.reset();
}

QString dataRoot() {
  QString root;
  UniqueFd fd(heldRoot(&root, nullptr));
  if (root.isEmpty()) {
    Gate& g = gate();
    const std::lock_guard<std::mutex> lock(g.mutex);
    return g.root;
  }
  return root;
}

bool isBelowDataRoot(const QString& path, QString* relative) {
  Located at;
  locate(path, at);
  if (at.where != Where::Below) return false;
  if (relative) *relative = at.relative;
  return true;
}

QString gateRefusalText() { return tRefusal; }

namespace detail {

void setOpenat2EnabledForTests(bool enabled) { openat2Enabled.store(enabled); }

int openBeneath(int root, const QString& relative, int flags, int mode, const QString& shownRoot) {
  return beneath(root, relative.split(QLatin1Char('/')), flags, mode, shownRoot);
}

void refuseLink(int dir, const QByteArray& name, const QString& shownPath) {
  char buf[4096];
  const ssize_t n = ::readlinkat(dir, name.constData(), buf, sizeof buf - 1);
  const QString target = n >= 0 ? QFile::decodeName(QByteArray(buf, int(n))) : QStringLiteral("?");
  tRefusal = QStringLiteral("Die Datei oder der Ordner >%1< im Datenpfad ist eine Verknüpfung auf >%2< und wird nicht benutzt.")
                 .arg(QDir::toNativeSeparators(shownPath), target);
  tRefusalPending = true;
  setLastErrorCode(linkRefusedCode);
  errno = ELOOP;
}

bool refusalPending() { return tRefusalPending; }
void clearRefusal() { tRefusalPending = false; }

} // namespace detail

namespace {

// errno to the error code, a refusal of the gate to its own code.
int failCode(const QString& path) {
  if (errno == ELOOP && tRefusalPending) {
    setLastErrorCode(linkRefusedCode);
    return linkRefusedCode;
  }
  return takeErrno(path);
}

} // namespace

int openParentFolder(const QString& path, QByteArray* name) {
  Located at;
  locate(path, at);
  if (at.where == Where::Below) {
    QStringList parts = at.relative.split(QLatin1Char('/'));
    const QString last = parts.takeLast();
    if (name) *name = native(last);
    const int fd = parts.isEmpty() ? reopenFolder(at.root.get())
                                   : beneath(at.root.get(), parts, O_RDONLY | O_DIRECTORY, 0, at.shownRoot);
    if (fd < 0) failCode(path);
    return fd;
  }
  const QString abs = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
  const QFileInfo fi(abs);
  if (name) *name = native(fi.fileName());
  const int fd = ::open(native(fi.absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) failCode(path);
  return fd;
}

int openFolder(const QString& path, bool make) {
  Located at;
  locate(path, at);
  int fd = -1;
  if (at.where == Where::Root) {
    fd = reopenFolder(at.root.get());
  } else if (at.where == Where::Below) {
    const QStringList parts = at.relative.split(QLatin1Char('/'));
    if (!validParts(parts)) {
      setLastErrorCode(87);
      return -1;
    }
    fd = make ? walkBeneath(at.root.get(), parts, 0, 0, at.shownRoot, true, true)
              : beneath(at.root.get(), parts, O_RDONLY | O_DIRECTORY, 0, at.shownRoot);
  } else {
    if (make && path.trimmed().isEmpty()) {
      setLastErrorCode(3);
      return -1;
    }
    if (make) QDir().mkpath(path);
    fd = ::open(native(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  }
  if (fd < 0) {
    failCode(path);
    return -1;
  }
  setLastErrorCode(0);
  return fd;
}

bool openQFile(QFile& file, const QString& path, QIODevice::OpenMode mode) {
  int flags = 0;
  const bool read = mode & QIODevice::ReadOnly, write = mode & (QIODevice::WriteOnly | QIODevice::Append);
  if (read && write) flags = O_RDWR;
  else if (write) flags = O_WRONLY;
  else flags = O_RDONLY;
  if (write) {
    if (!(mode & QIODevice::ExistingOnly)) flags |= O_CREAT;
    if (mode & QIODevice::NewOnly) flags |= O_EXCL;
    if (mode & QIODevice::Append) flags |= O_APPEND;
    else if ((mode & QIODevice::Truncate) || !read) flags |= O_TRUNC;
  }
  const int fd = openFile(path, flags, 0666);
  if (fd < 0) return false;
  const QIODevice::OpenMode keep =
      mode & ~(QIODevice::NewOnly | QIODevice::ExistingOnly | QIODevice::Truncate);
  if (!file.open(fd, keep, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    setLastErrorCode(5);
    return false;
  }
  return true;
}

bool readWholeFile(const QString& path, QByteArray& bytes, qint64 limit) {
  UniqueFd fd(openFile(path, O_RDONLY));
  if (!fd.valid()) return false;
  QByteArray out;
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      takeErrno();
      return false;
    }
    if (n == 0) break;
    if (out.size() + n > limit) {
      setLastErrorCode(8);
      return false;
    }
    out.append(buf, n);
  }
  bytes = out;
  setLastErrorCode(0);
  return true;
}

bool mkpath(const QString& path) {
  UniqueFd fd(openFolder(path, true));
  return fd.valid();
}

namespace {
// fstatat without following at path's own name; below the data folder from
// the gate. outsideFollows: outside, follow as stat does.
bool statAt(const QString& path, struct stat& st, bool outsideFollows) {
  Located at;
  locate(path, at);
  if (at.where == Where::Root) {
    const bool ok = ::fstat(at.root.get(), &st) == 0;
    if (!ok) failCode(path);
    return ok;
  }
  if (at.where == Where::Outside) {
    const QByteArray p = native(QDir::cleanPath(path));
    const bool ok = (outsideFollows ? ::stat(p.constData(), &st) : ::lstat(p.constData(), &st)) == 0;
    if (!ok) failCode(path);
    else setLastErrorCode(0);
    return ok;
  }
  QByteArray name;
  UniqueFd dir(openParentFolder(path, &name));
  if (!dir.valid()) return false;
  if (::fstatat(dir.get(), name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    failCode(path);
    return false;
  }
  setLastErrorCode(0);
  return true;
}
} // namespace

bool lstatPath(const QString& path, struct stat& st) { return statAt(path, st, false); }

bool statPath(const QString& path, struct stat& st) {
  if (!statAt(path, st, true)) return false;
  if (S_ISLNK(st.st_mode)) {
    // Only below the data folder is a link answered unfollowed: refused.
    QByteArray name;
    UniqueFd dir(openParentFolder(path, &name));
    if (dir.valid()) detail::refuseLink(dir.get(), name, QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    else setLastErrorCode(linkRefusedCode);
    return false;
  }
  return true;
}

bool pathExists(const QString& path) {
  struct stat st {};
  return statAt(path, st, true);
}

bool isFolderPath(const QString& path) {
  struct stat st {};
  return statPath(path, st) && S_ISDIR(st.st_mode);
}

bool isFilePath(const QString& path) {
  struct stat st {};
  return statPath(path, st) && S_ISREG(st.st_mode);
}

qint64 fileSizeOf(const QString& path) {
  struct stat st {};
  if (!statPath(path, st)) return -1;
  if (!S_ISREG(st.st_mode)) {
    setLastErrorCode(notAFileCode);
    return -1;
  }
  return qint64(st.st_size);
}

QString readLinkText(const QString& path) {
  QByteArray name;
  UniqueFd dir(openParentFolder(path, &name));
  if (!dir.valid()) return QString();
  char buf[4096];
  const ssize_t n = ::readlinkat(dir.get(), name.constData(), buf, sizeof buf - 1);
  return n >= 0 ? QFile::decodeName(QByteArray(buf, int(n))) : QString();
}

bool renameReplacing(const QString& from, const QString& to) {
  QByteArray fromName, toName;
  UniqueFd fromDir(openParentFolder(from, &fromName));
  if (!fromDir.valid()) return false;
  UniqueFd toDir(openParentFolder(to, &toName));
  if (!toDir.valid()) return false;
  struct stat st {};
  if (::fstatat(toDir.get(), toName.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode) &&
      isBelowDataRoot(to)) {
    // Below the data path a link is not replaced either: it is named.
    detail::refuseLink(toDir.get(), toName, QDir::cleanPath(QFileInfo(to).absoluteFilePath()));
    return false;
  }
  if (::renameat(fromDir.get(), fromName.constData(), toDir.get(), toName.constData()) != 0) {
    failCode(to);
    return false;
  }
  setLastErrorCode(0);
  return true;
}

QStringList listNames(const QString& folder, const QString& pattern, bool withFolders) {
  QStringList out;
  for (const Entry& e : listFolder(folder, pattern, withFolders)) out << e.name;
  return out;
}

bool allNames(const QString& folder, QStringList& names) {
  names.clear();
  UniqueFd fd(openFolder(folder));
  if (!fd.valid()) return false;
  DIR* d = ::fdopendir(fd.get());
  if (!d) {
    takeErrno();
    return false;
  }
  fd.release();
  errno = 0;
  while (dirent* e = ::readdir(d)) {
    if (qstrcmp(e->d_name, ".") == 0 || qstrcmp(e->d_name, "..") == 0) continue;
    names << QFile::decodeName(e->d_name);
  }
  const int err = errno;
  ::closedir(d);
  if (err != 0) {
    errno = err;
    takeErrno();
    return false;
  }
  std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
    const int c = a.compare(b, Qt::CaseInsensitive);
    return c != 0 ? c < 0 : a < b;
  });
  setLastErrorCode(0);
  return true;
}

namespace {
std::atomic<bool> renameFlagsRefused{false};
std::atomic<bool> hardLinksRefused{false};
std::function<void()>& beforeReservedRename() {
  static std::function<void()> hook;
  return hook;
}
} // namespace

namespace detail {
void setHardLinksRefusedForTests(bool refused) { hardLinksRefused.store(refused); }
void setBeforeReservedRenameForTests(std::function<void()> hook) { beforeReservedRename() = std::move(hook); }
void setRenameFlagsRefusedForTests(bool refused) { renameFlagsRefused.store(refused); }
bool renameFlagsRefusedForTests() { return renameFlagsRefused.load(); }
int renameat2Checked(int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
  if (flags != 0 && renameFlagsRefused.load()) {
    errno = EINVAL;
    return -1;
  }
  return ::renameat2(fromDir, from, toDir, to, flags);
}
} // namespace detail

int replacementMode(const struct stat& old) {
  if (!S_ISREG(old.st_mode) || old.st_uid != ::geteuid()) return -1;
  return int(old.st_mode & 0777) & newFolderMode();
}

DataPathModes dataPathModesOf(const struct stat& dataFolder, int umask) {
  const int m = int(dataFolder.st_mode);
  const int group = m & 070;
  const int others = m & 005 & ~umask;  // never write
  DataPathModes out;
  out.file = 0600 | (group & 060) | (others & 004);
  out.folder = 0700 | group | others | (m & S_ISGID);
  out.group = dataFolder.st_gid;
  return out;
}

bool dataPathModes(DataPathModes* modes) {
  UniqueFd root(heldRoot(nullptr, nullptr));
  struct stat st {};
  if (!root.valid() || ::fstat(root.get(), &st) != 0) return false;
  if (modes) *modes = dataPathModesOf(st, 0777 & ~newFolderMode());
  return true;
}

bool dataPathModesFor(const QString& path, DataPathModes* modes) {
  Located at;
  locate(path, at);
  if (at.where == Where::Outside) return false;
  struct stat st {};
  if (::fstat(at.root.get(), &st) != 0) return false;
  if (modes) *modes = dataPathModesOf(st, 0777 & ~newFolderMode());
  return true;
}

bool giveDataPathMode(int fd, const DataPathModes& modes, bool folder, int asked) {
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0) return false;
  if (st.st_uid != ::geteuid()) return false;  // never someone else's
  if (folder != S_ISDIR(st.st_mode)) return false;
  // The group first: a change of group may clear set-group-ID, which the
  // mode then gives again where it belongs.
  if (modes.group != gid_t(-1) && st.st_gid != modes.group) (void)::fchown(fd, uid_t(-1), modes.group);
  const int mode =
      folder ? (modes.folder & asked & 0777) | (modes.folder & (S_ISGID | S_ISVTX)) : modes.file & asked & 0777;
  return ::fchmod(fd, mode_t(mode)) == 0;
}

bool giveModeOnDataPath(int fd, const QString& path, bool folder, int asked) {
  DataPathModes modes;
  if (!dataPathModesFor(path, &modes)) return true;
  return giveDataPathMode(fd, modes, folder, asked);
}

namespace {
bool giveTreeModes(int fd, const DataPathModes& modes, int depth) {
  if (depth > 64) {
    errno = ELOOP;
    return false;
  }
  bool ok = giveDataPathMode(fd, modes, true);
  UniqueFd list(reopenFolder(fd));
  DIR* d = list.valid() ? ::fdopendir(list.get()) : nullptr;
  if (!d) return false;
  list.release();
  QList<QByteArray> names;
  errno = 0;
  while (dirent* e = ::readdir(d)) {
    if (qstrcmp(e->d_name, ".") == 0 || qstrcmp(e->d_name, "..") == 0) continue;
    names << QByteArray(e->d_name);
  }
  const int err = errno;
  ::closedir(d);
  if (err != 0) {
    errno = err;
    return false;
  }
  for (const QByteArray& n : names) {
    struct stat st {};
    if (::fstatat(fd, n.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      ok = false;
      continue;
    }
    if (st.st_uid != ::geteuid() || !(S_ISDIR(st.st_mode) || S_ISREG(st.st_mode))) continue;  // no link, nobody else's
    const int flags = S_ISDIR(st.st_mode) ? kFolderFlags : O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    UniqueFd item(::openat(fd, n.constData(), flags));
    struct stat opened {};
    if (!item.valid() || ::fstat(item.get(), &opened) != 0 || opened.st_ino != st.st_ino || opened.st_dev != st.st_dev) {
      ok = false;
      continue;
    }
    if (S_ISDIR(opened.st_mode)) ok = giveTreeModes(item.get(), modes, depth + 1) && ok;
    else ok = giveDataPathMode(item.get(), modes, false) && ok;
  }
  return ok;
}

// Whether anybody but the user may remove or rename a name in the open
// folder dir: a write bit for the group or others that no sticky bit of the
// user's or root's folder holds back, or a named entry of an access ACL.
bool othersMayReplaceIn(int dir) {
  struct stat st {};
  if (::fstat(dir, &st) != 0) return true;
  const bool sticky = (st.st_mode & S_ISVTX) && (st.st_uid == ::geteuid() || st.st_uid == 0);
  if (sticky) return false;
  if (st.st_uid != ::geteuid() || (st.st_mode & (S_IWGRP | S_IWOTH))) return true;
  // An ACL beyond the three entries the mode bits stand for names others.
  char buf[4096];
  const ssize_t n = ::fgetxattr(dir, "system.posix_acl_access", buf, sizeof buf);
  constexpr ssize_t kBaseAcl = 4 + 3 * 8;
  return n > kBaseAcl || (n < 0 && errno == ERANGE);
}
} // namespace

bool giveTreeDataPathModes(int fd, const DataPathModes& modes) { return giveTreeModes(fd, modes, 0); }

bool renameFlagsUnsupported(int err) { return err == EINVAL || err == ENOSYS; }

bool renameNoReplaceAt(int fromDir, const QByteArray& from, int toDir, const QByteArray& to) {
  if (detail::renameat2Checked(fromDir, from.constData(), toDir, to.constData(), RENAME_NOREPLACE) == 0) return true;
  if (!renameFlagsUnsupported(errno)) return false;
  struct stat st {};
  if (::fstatat(fromDir, from.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
  // In a sticky folder only the file's or the folder's owner may move a
  // name (the rename without the flag would be refused the same way).
  struct stat fromFolder {};
  if (::fstat(fromDir, &fromFolder) != 0) return false;
  if ((fromFolder.st_mode & S_ISVTX) && ::geteuid() != 0 && st.st_uid != ::geteuid() &&
      fromFolder.st_uid != ::geteuid()) {
    errno = EPERM;
    return false;
  }
  if (!S_ISDIR(st.st_mode)) {
    // A hard link fails on a taken name as the no-replace rename does.
    const bool linked = hardLinksRefused.load() ? (errno = EPERM, false)
                                                : ::linkat(fromDir, from.constData(), toDir, to.constData(), 0) == 0;
    if (linked) {
      if (::unlinkat(fromDir, from.constData(), 0) == 0) return true;
      // The old name stays (not ours to remove): no second name is left.
      const int err = errno;
      struct stat second {};
      if (::fstatat(toDir, to.constData(), &second, AT_SYMLINK_NOFOLLOW) == 0 && second.st_dev == st.st_dev &&
          second.st_ino == st.st_ino)
        ::unlinkat(toDir, to.constData(), 0);
      errno = err;
      return false;
    }
    // A file system without hard links answers EPERM (or does not know the
    // call); anything else is the answer.
    if (errno != EPERM && errno != EOPNOTSUPP && !renameFlagsUnsupported(errno)) return false;
    // No hard links either: the new name is taken by an empty file of our
    // own first; the rename then replaces only that file, after it was
    // checked to be still the one made. Only where nobody else can remove
    // that file between the check and the rename and plant his own.
    if (othersMayReplaceIn(toDir)) {
      errno = EPERM;
      return false;
    }
    UniqueFd held(::openat(toDir, to.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!held.valid()) return false;
    struct stat made {}, now {};
    if (::fstat(held.get(), &made) != 0 || ::fstatat(toDir, to.constData(), &now, AT_SYMLINK_NOFOLLOW) != 0 ||
        made.st_dev != now.st_dev || made.st_ino != now.st_ino || now.st_size != 0) {
      errno = EEXIST;
      return false;
    }
    if (beforeReservedRename()) beforeReservedRename()();
    if (::renameat(fromDir, from.constData(), toDir, to.constData()) != 0) {
      const int err = errno;
      ::unlinkat(toDir, to.constData(), 0);
      errno = err;
      return false;
    }
    return true;
  }
  // A folder: the name is taken by an empty folder of the user's alone;
  // a folder is renamed only over an empty folder, so whatever stands there
  // when the rename comes is either that folder or an empty one.
  if (::mkdirat(toDir, to.constData(), 0700) != 0) return false;
  if (::renameat(fromDir, from.constData(), toDir, to.constData()) != 0) {
    const int err = errno;
    ::unlinkat(toDir, to.constData(), AT_REMOVEDIR);
    errno = err;
    return false;
  }
  return true;
}

bool removeEmptyFolder(const QString& path) {
  QByteArray name;
  UniqueFd dir(openParentFolder(path, &name));
  if (!dir.valid()) return false;
  if (::unlinkat(dir.get(), name.constData(), AT_REMOVEDIR) != 0) {
    failCode(path);
    return false;
  }
  setLastErrorCode(0);
  return true;
}

} // namespace qv::os
