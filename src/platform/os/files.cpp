#include "platform/os/files.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace qv::os {

void UniqueFd::reset(int fd) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

bool UniqueFd::close() {
  const int fd = fd_;
  fd_ = -1;
  return fd < 0 || ::close(fd) == 0;
}

namespace {

thread_local int tLastError = 0;

QByteArray native(const QString& path) { return QFile::encodeName(path); }

QString clean(const QString& path) { return QDir::cleanPath(path); }


int codeForPath(int err, const QString& path) {
  int code = errorCodeFromErrno(err);
  if (err == ENOENT && !path.isEmpty()) {
    const QFileInfo parent(QFileInfo(path).absolutePath());
    if (!parent.isDir()) code = 3;
  }
  return code;
}

int failWith(int err, const QString& path = QString()) {
  tLastError = codeForPath(err, path);
  return tLastError;
}

bool wildcardMatch(const QRegularExpression& re, const QString& name) {
  return !re.isValid() || re.match(name).hasMatch();
}

QRegularExpression patternRegex(const QString& pattern) {
  if (pattern.isEmpty() || pattern == QLatin1String("*") || pattern == QLatin1String("*.*"))
    return QRegularExpression();
  return QRegularExpression(QRegularExpression::wildcardToRegularExpression(pattern, QRegularExpression::UnanchoredWildcardConversion)
                                .prepend(QLatin1Char('^'))
                                .append(QLatin1Char('$')),
                            QRegularExpression::CaseInsensitiveOption);
}

} // namespace

int errorCodeFromErrno(int err) {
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
  case platformCodeBase + ELOOP:
    return QStringLiteral("Der Name ist eine Verknüpfung; ihr wird aus Sicherheitsgründen nicht gefolgt");
  default: break;
  }
  if (code > platformCodeBase) {
    char buf[256] = {};
    const char* text = strerror_r(code - platformCodeBase, buf, sizeof buf);
    return QString::fromLocal8Bit(text);
  }
  return QStringLiteral("Unbekannter Systemfehler");
}

void OpResult::fail(const QString& what, int code) {
  if (ok) errorCode = code;
  ok = false;
  errors << what;
}

QString Entry::attributes() const {
  QString a;
  if (readOnly) a += QLatin1Char('R');
  if (hidden) a += QLatin1Char('H');
  if (isDir) a += QLatin1Char('D');
  else a += QLatin1Char('A');
  return a;
}

QVector<Entry> listFolder(const QString& folder, const QString& pattern, bool withFolders) {
  QVector<Entry> out;
  QDir dir(folder);
  if (folder.trimmed().isEmpty() || !dir.exists()) {  // an empty text is no folder, not the current one
    tLastError = 3;
    return out;
  }
  const QString root = QFileInfo(folder).canonicalFilePath();
  const QRegularExpression re = patternRegex(pattern);
  const auto infos = dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                       QDir::Name | QDir::IgnoreCase);
  for (const QFileInfo& fi : infos) {
    if (!wildcardMatch(re, fi.fileName())) continue;
    if (fi.isSymLink()) {
      const QString target = fi.canonicalFilePath();
      if (target.isEmpty() || !target.startsWith(root + QLatin1Char('/'))) continue;
    }
    if (fi.isDir() && !withFolders) continue;
    if (!fi.isDir() && !fi.isFile()) continue;
    Entry e;
    e.name = fi.fileName();
    e.isDir = fi.isDir();
    e.size = e.isDir ? 0 : fi.size();
    e.modified = fi.lastModified();
    e.hidden = e.name.startsWith(QLatin1Char('.'));
    e.readOnly = !fi.isWritable();
    out.push_back(e);
  }
  tLastError = 0;
  return out;
}

QString findPath(const QString& folder, const QString& relative) {
  if (folder.trimmed().isEmpty()) return QString();
  QString current = clean(folder);
  const QStringList parts = relative.split(QLatin1Char('/'), Qt::SkipEmptyParts);
  for (const QString& part : parts) {
    if (part == QLatin1String(".")) continue;
    if (part == QLatin1String("..")) return QString();
    const QString exact = current + QLatin1Char('/') + part;
    if (QFileInfo::exists(exact)) {
      current = exact;
      continue;
    }
    QDir dir(current);
    if (!dir.exists()) return QString();
    const QStringList names =
        dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    QString found;
    for (const QString& n : names) {
      if (n.compare(part, Qt::CaseInsensitive) == 0) {
        found = n;
        break;
      }
    }
    if (found.isEmpty()) return QString();
    current += QLatin1Char('/') + found;
  }
  return current;
}

QString findPathNoCase(const QString& path) {
  if (path.trimmed().isEmpty()) return QString();
  if (QFileInfo::exists(path)) return path;
  QString base = clean(path);
  QStringList rest;
  for (;;) {
    const qsizetype at = base.lastIndexOf(QLatin1Char('/'));
    if (at < 0) {
      rest.prepend(base);
      base = QStringLiteral(".");
      break;
    }
    rest.prepend(base.mid(at + 1));
    base = at == 0 ? QStringLiteral("/") : base.left(at);
    if (QFileInfo(base).isDir()) break;
  }
  const QString found = findPath(base, rest.join(QLatin1Char('/')));
  if (found.isEmpty()) return QString();
  if (base == QLatin1String(".")) return found.mid(2);  // relative as it came
  return clean(found);
}

OpResult copyFile(const QString& source, const QString& target) { return copyFile(source, target, {}); }

OpResult copyFile(const QString& source, const QString& target, const DataObserver& observe) {
  OpResult r;
  UniqueFd in(::open(native(source).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!in.valid()) {
    r.fail(source + QStringLiteral(": kann nicht gelesen werden"), failWith(errno, source));
    return r;
  }
  struct stat st {};
  if (::fstat(in.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    r.fail(source + QStringLiteral(": ist keine Datei"), failWith(errno ? errno : EINVAL));
    return r;
  }
  const QString temp = target + QStringLiteral(".~qv%1").arg(::getpid());
  const QByteArray tempName = native(temp);
  ::unlink(tempName.constData());
  UniqueFd out(::open(tempName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!out.valid()) {
    r.fail(target + QStringLiteral(": kann nicht angelegt werden"), failWith(errno, target));
    return r;
  }
  auto abandon = [&](const QString& what) {
    const int err = errno;
    out.reset();
    ::unlink(tempName.constData());
    r.fail(what, failWith(err, target));
    return r;
  };
  qint64 total = 0;
  char buf[1 << 16];
  for (;;) {
    const ssize_t n = ::read(in.get(), buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return abandon(source + QStringLiteral(": Lesefehler"));
    }
    if (n == 0) break;
    if (observe) observe(buf, qsizetype(n));
    ssize_t done = 0;
    while (done < n) {
      const ssize_t w = ::write(out.get(), buf + done, size_t(n - done));
      if (w < 0) {
        if (errno == EINTR) continue;
        return abandon(target + QStringLiteral(": Schreibfehler"));
      }
      done += w;
    }
    total += n;
  }
  struct stat written {};
  if (::fstat(out.get(), &written) != 0 || written.st_size != total || total != st.st_size) {
    errno = EIO;
    return abandon(target + QStringLiteral(": Größe nach dem Kopieren falsch"));
  }
  const struct timespec times[2] = {st.st_atim, st.st_mtim};
  ::futimens(out.get(), times);
  ::fchmod(out.get(), st.st_mode & 0777 & ~mode_t(S_IWGRP | S_IWOTH));
  if (!out.close()) {
    const int err = errno;
    ::unlink(tempName.constData());
    r.fail(target + QStringLiteral(": Schreibfehler"), failWith(err, target));
    return r;
  }
  struct stat old {};
  if (::lstat(native(target).constData(), &old) == 0 && S_ISDIR(old.st_mode)) {
    ::unlink(tempName.constData());
    r.fail(target + QStringLiteral(": ist ein Ordner"), failWith(EISDIR));
    return r;
  }
  if (::rename(tempName.constData(), native(target).constData()) != 0) {
    const int err = errno;
    ::unlink(tempName.constData());
    r.fail(target + QStringLiteral(": kann nicht ersetzt werden"), failWith(err, target));
    return r;
  }
  r.files = 1;
  tLastError = 0;
  return r;
}

namespace {

void copyTreeInto(const QString& source, const QString& target, OpResult& r) {
  struct stat tst {};
  if (::lstat(native(target).constData(), &tst) == 0) {
    if (!S_ISDIR(tst.st_mode)) {
      r.fail(target + QStringLiteral(": ist kein Ordner"), failWith(ENOTDIR));
      return;
    }
  } else if (::mkdir(native(target).constData(), 0777) != 0) {
    r.fail(target + QStringLiteral(": Ordner kann nicht angelegt werden"), failWith(errno, target));
    return;
  }
  DIR* d = ::opendir(native(source).constData());
  if (!d) {
    r.fail(source + QStringLiteral(": Ordner kann nicht gelesen werden"), failWith(errno, source));
    return;
  }
  QStringList names;
  errno = 0;
  while (dirent* e = ::readdir(d)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    names << QFile::decodeName(e->d_name);
  }
  const int readErr = errno;
  ::closedir(d);
  if (readErr != 0) r.fail(source + QStringLiteral(": Ordner kann nicht gelesen werden"), failWith(readErr));
  names.sort();
  for (const QString& n : names) {
    const QString s = source + QLatin1Char('/') + n;
    const QString t = target + QLatin1Char('/') + n;
    struct stat st {};
    if (::lstat(native(s).constData(), &st) != 0) {
      r.fail(s + QStringLiteral(": nicht lesbar"), failWith(errno, s));
    } else if (S_ISLNK(st.st_mode)) {
      r.fail(s + QStringLiteral(": Verknüpfung nicht kopiert"), failWith(ELOOP));
    } else if (S_ISDIR(st.st_mode)) {
      copyTreeInto(s, t, r);
    } else if (S_ISREG(st.st_mode)) {
      OpResult one = copyFile(s, t);
      if (one.ok) r.files += 1;
      else r.fail(one.errors.value(0), one.errorCode);
    } else {
      r.fail(s + QStringLiteral(": keine gewöhnliche Datei, nicht kopiert"), failWith(EINVAL));
    }
  }
}

bool insideOrEqual(const QString& inner, const QString& outer) {
  return inner == outer || inner.startsWith(outer.endsWith(QLatin1Char('/')) ? outer : outer + QLatin1Char('/'));
}

// Removes name inside the open folder dirFd; a folder is emptied first.
void removeAt(int dirFd, const QByteArray& name, const QString& shown, OpResult& r) {
  struct stat st {};
  if (::fstatat(dirFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    r.fail(shown + QStringLiteral(": nicht lesbar"), failWith(errno));
    return;
  }
  if (S_ISDIR(st.st_mode)) {
    const int fd = ::openat(dirFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
      r.fail(shown + QStringLiteral(": Ordner kann nicht geöffnet werden"), failWith(errno));
      return;
    }
    DIR* d = ::fdopendir(fd);
    if (!d) {
      ::close(fd);
      r.fail(shown + QStringLiteral(": Ordner kann nicht gelesen werden"), failWith(errno));
      return;
    }
    QList<QByteArray> names;
    errno = 0;
    while (dirent* e = ::readdir(d)) {
      if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
      names << QByteArray(e->d_name);
    }
    const int readErr = errno;
    if (readErr != 0) r.fail(shown + QStringLiteral(": Ordner kann nicht gelesen werden"), failWith(readErr));
    for (const QByteArray& n : names) removeAt(::dirfd(d), n, shown + QLatin1Char('/') + QFile::decodeName(n), r);
    ::closedir(d);
    if (::unlinkat(dirFd, name.constData(), AT_REMOVEDIR) != 0)
      r.fail(shown + QStringLiteral(": Ordner kann nicht entfernt werden"), failWith(errno));
  } else if (::unlinkat(dirFd, name.constData(), 0) != 0) {
    r.fail(shown + QStringLiteral(": kann nicht gelöscht werden"), failWith(errno));
  } else {
    r.files += 1;
  }
}

} // namespace

OpResult copyTree(const QString& source, const QString& target) {
  OpResult r;
  struct stat st {};
  if (::lstat(native(source).constData(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    r.fail(source + QStringLiteral(": Ordner nicht gefunden"), S_ISLNK(st.st_mode) ? failWith(ELOOP) : 3);
    tLastError = r.errorCode;
    return r;
  }
  const QString src = QFileInfo(source).canonicalFilePath();
  QString dst = clean(QFileInfo(target).absoluteFilePath());
  // A target inside the source would copy itself without end.
  const QString dstParent = QFileInfo(QFileInfo(dst).absolutePath()).canonicalFilePath();
  if (!dstParent.isEmpty()) dst = dstParent + QLatin1Char('/') + QFileInfo(dst).fileName();
  if (insideOrEqual(dst, src)) {
    r.fail(target + QStringLiteral(": liegt im zu kopierenden Ordner"), 87);
    tLastError = 87;
    return r;
  }
  copyTreeInto(clean(source), clean(target), r);
  tLastError = r.ok ? 0 : r.errorCode;
  return r;
}

OpResult removeTree(const QString& path, const QString& within) {
  OpResult r;
  const QString abs = clean(QFileInfo(path).absoluteFilePath());
  const QString name = QFileInfo(abs).fileName();
  const QString parent = QFileInfo(QFileInfo(abs).absolutePath()).canonicalFilePath();
  auto refuse = [&](const QString& why, int code) {
    r.fail(path + why, code);
    tLastError = code;
    return r;
  };
  if (path.trimmed().isEmpty() || name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
    return refuse(QStringLiteral(": kein zulässiger Ordner"), 87);
  if (parent.isEmpty()) return refuse(QStringLiteral(": Pfad nicht gefunden"), 3);
  if (!within.isEmpty()) {
    const QString bound = QFileInfo(within).canonicalFilePath();
    if (bound.isEmpty() || !insideOrEqual(parent, bound))
      return refuse(QStringLiteral(": liegt nicht im erlaubten Ordner ") + within, 5);
  }
  struct stat st {};
  if (::lstat(native(abs).constData(), &st) != 0) return refuse(QStringLiteral(": Ordner nicht gefunden"), 3);
  if (S_ISLNK(st.st_mode)) return refuse(QStringLiteral(": ist eine Verknüpfung"), platformCodeBase + ELOOP);
  if (!S_ISDIR(st.st_mode)) return refuse(QStringLiteral(": ist kein Ordner"), 267);
  UniqueFd parentFd(::open(native(parent).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!parentFd.valid()) return refuse(QStringLiteral(": übergeordneter Ordner nicht lesbar"), failWith(errno));
  removeAt(parentFd.get(), native(name), abs, r);
  tLastError = r.ok ? 0 : r.errorCode;
  return r;
}

bool removeFile(const QString& path) {
  struct stat st {};
  if (::lstat(native(path).constData(), &st) != 0) {
    failWith(errno, path);
    return false;
  }
  if (S_ISDIR(st.st_mode)) {
    tLastError = 5;
    return false;
  }
  if (::unlink(native(path).constData()) != 0) {
    failWith(errno, path);
    return false;
  }
  tLastError = 0;
  return true;
}

bool makeFolder(const QString& path) {
  QString p = path;
  while (p.size() > 1 && p.endsWith(QLatin1Char('/'))) p.chop(1);
  if (::mkdir(native(p).constData(), 0777) != 0) {
    failWith(errno, p);
    return false;
  }
  tLastError = 0;
  return true;
}

int createFileNoFollow(const QString& path, bool exclusive, bool truncate, int mode) {
  int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC;
  if (exclusive) flags |= O_EXCL;
  if (truncate) flags |= O_TRUNC;
  const int fd = ::open(native(path).constData(), flags, mode_t(mode));
  if (fd < 0) {
    failWith(errno, path);
    return -1;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    failWith(EINVAL);
    return -1;
  }
  tLastError = 0;
  return fd;
}

bool probeWritable(const QString& folder, const QString& name) {
  QString dir = folder;
  if (!dir.endsWith(QLatin1Char('/'))) dir += QLatin1Char('/');
  const QString path = dir + name;
  struct stat st {};
  if (::lstat(native(path).constData(), &st) == 0 && !S_ISDIR(st.st_mode)) ::unlink(native(path).constData());
  UniqueFd fd(createFileNoFollow(path, true, false));
  if (!fd.valid()) return false;
  if (!fd.close()) {
    failWith(errno);
    ::unlink(native(path).constData());
    return false;
  }
  if (!QFileInfo::exists(path)) {
    tLastError = 2;
    return false;
  }
  return removeFile(path);
}

bool isPrivateFolder(const QString& folder) {
  struct stat st {};
  QString p = folder;
  while (p.size() > 1 && p.endsWith(QLatin1Char('/'))) p.chop(1);
  if (::lstat(native(p).constData(), &st) != 0) return false;
  return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

bool makePrivateFolder(const QString& folder) {
  QString p = clean(folder);
  if (p.isEmpty()) return false;
  struct stat st {};
  if (::lstat(native(p).constData(), &st) != 0) {
    const QString parent = QFileInfo(p).absolutePath();
    if (parent != p && !QFileInfo(parent).isDir() && !makePrivateFolder(parent)) return false;
    if (::mkdir(native(p).constData(), 0700) != 0 && errno != EEXIST) {
      failWith(errno, p);
      return false;
    }
    if (::lstat(native(p).constData(), &st) != 0) return false;
  }
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
    tLastError = 5;
    return false;
  }
  if ((st.st_mode & 077) != 0 && ::chmod(native(p).constData(), 0700) != 0) {
    failWith(errno);
    return false;
  }
  return isPrivateFolder(p);
}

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

bool isSafeFolder(const QString& folder) {
  struct stat st {};
  if (folder.trimmed().isEmpty() || ::stat(native(folder).constData(), &st) != 0) return false;
  return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

} // namespace qv::os
