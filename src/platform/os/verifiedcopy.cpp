#include "platform/os/verifiedcopy.h"

#include "platform/os/crc32.h"
#include "platform/os/datagate.h"
#include "platform/os/outputfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

namespace qv::os {

namespace {

constexpr int kDiskFull = 39;
constexpr int kCancelled = 1223;  // the classic "operation cancelled by the user"

QMutex hookMutex;
CopyFaultHook& faultHook() {
  static CopyFaultHook hook;
  return hook;
}

void planInto(const QString& source, const QString& target, CopyPlan& plan, OpResult& r) {
  plan.append({source, target, true, 0});
  // Every name, links to places outside the tree too: none is left out unnamed.
  // (Below the data path every name is reached through the gate.)
  QStringList names;
  if (!allNames(source, names)) r.fail(source + QStringLiteral(": Ordner kann nicht gelesen werden"), lastErrorCode());
  for (const QString& name : names) {
    if (isServerHiddenName(name)) continue;  // a file server's, gone once closed
    const QString s = source + u'/' + name;
    const QString t = target + u'/' + name;
    struct stat st {};
    if (!lstatPath(s, st)) {
      r.fail(s + QStringLiteral(": nicht lesbar"), lastErrorCode());
    } else if (S_ISLNK(st.st_mode)) {
      r.fail(s + QStringLiteral(": Verknüpfung nicht kopiert (sie zeigt auf ") + readLinkText(s) + u')',
             errorCodeFromErrno(ELOOP));
    } else if (S_ISDIR(st.st_mode)) {
      planInto(s, t, plan, r);
    } else if (S_ISREG(st.st_mode)) {
      plan.append({s, t, false, qint64(st.st_size)});
    } else {
      r.fail(s + QStringLiteral(": keine gewöhnliche Datei, nicht kopiert"), errorCodeFromErrno(EINVAL));
    }
  }
}

QString nearestExisting(QString path) {
  QFileInfo fi(path);
  while (!fi.exists()) {
    const QString parent = fi.absolutePath();
    if (parent == fi.absoluteFilePath()) break;
    fi = QFileInfo(parent);
  }
  return fi.absoluteFilePath();
}

} // namespace

CopyPlan planTree(const QString& source, const QString& target, OpResult& r) {
  CopyPlan plan;
  struct stat st {};
  if (!lstatPath(source, st) || !S_ISDIR(st.st_mode)) {
    r.fail(source + QStringLiteral(": Ordner nicht gefunden"), 3);
    return plan;
  }
  planInto(QDir::cleanPath(source), QDir::cleanPath(target), plan, r);
  return plan;
}

bool planFile(CopyPlan& plan, const QString& source, const QString& target) {
  struct stat st {};
  if (!lstatPath(source, st) || !S_ISREG(st.st_mode)) return false;
  plan.append({source, target, false, qint64(st.st_size)});
  return true;
}

qint64 freeSpace(const QString& path) {
  struct statvfs vfs {};
  if (::statvfs(QFile::encodeName(nearestExisting(path)).constData(), &vfs) != 0) return -1;
  return qint64(vfs.f_bavail) * qint64(vfs.f_frsize);
}

namespace {

bool crcOf(int fdIn, quint32* crc, qint64* size) {
  UniqueFd fd(fdIn);
  if (!fd.valid()) return false;
  std::uint32_t c = 0;
  qint64 total = 0;
  static thread_local std::vector<char> buffer(1 << 20);
  char* const buf = buffer.data();
  for (;;) {
    const ssize_t n = ::read(fd.get(), buf, buffer.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) break;
    c = crc32Update(c, buf, size_t(n));
    total += n;
  }
  *crc = quint32(c);
  *size = total;
  return true;
}

bool fileCrcAt(int dirFd, const QString& name, quint32* crc, qint64* size) {
  return crcOf(::openat(dirFd, QFile::encodeName(name).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC), crc, size);
}

bool relativeTo(const QString& target, const QString& root, QString& relative) {
  const QString t = QDir::cleanPath(target);
  if (t == root) {
    relative.clear();
    return true;
  }
  if (!t.startsWith(root + u'/')) return false;
  relative = t.mid(root.size() + 1);
  return !relative.split(u'/').contains(QStringLiteral(".."));
}

} // namespace

bool fileCrc(const QString& path, quint32* crc, qint64* size) {
  // Through the gate below the data path; never through a link at the name.
  QByteArray name;
  UniqueFd dir(openParentFolder(path, &name));
  if (!dir.valid()) return false;
  return crcOf(::openat(dir.get(), name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC), crc, size);
}

CopyFaultHook setCopyFaultHook(CopyFaultHook hook) {
  QMutexLocker lock(&hookMutex);
  std::swap(faultHook(), hook);
  return hook;
}

OpResult copyVerified(const CopyPlan& plan, const CopyControl& control) {
  OpResult r;
  qint64 total = 0;
  for (const CopyItem& item : plan) total += item.size;
  if (!plan.isEmpty()) {
    // Room for everything (existing targets may be replaced, which only helps).
    const QString root = plan.first().target;
    const qint64 free = freeSpace(root);
    if (free >= 0 && free < total) {
      r.fail(QStringLiteral("%1: zu wenig freier Speicherplatz (%2 MB nötig, %3 MB frei)")
                 .arg(QFileInfo(root).absolutePath())
                 .arg((total + 1048575) / 1048576)
                 .arg(free / 1048576),
             kDiskFull);
      return r;
    }
  }
  CopyFaultHook hook;
  {
    QMutexLocker lock(&hookMutex);
    hook = faultHook();
  }
  const bool rooted = control.targetRoot >= 0;
  const QString root = QDir::cleanPath(control.targetRootPath);
  qint64 done = 0;
  for (const CopyItem& item : plan) {
    if (control.cancel && control.cancel->load()) {
      r.fail(QStringLiteral("Kopieren abgebrochen"), kCancelled);
      return r;
    }
    QString relative;
    if (rooted && !relativeTo(item.target, root, relative)) {
      r.fail(item.target + QStringLiteral(": liegt nicht im Arbeitsordner ") + root, 87);
      continue;
    }
    if (item.folder) {
      if (rooted) {
        UniqueFd made(relative.isEmpty() ? -1 : openFolderBelow(control.targetRoot, relative, true));
        if (!relative.isEmpty() && !made.valid())
          r.fail(item.target + QStringLiteral(": Ordner kann nicht angelegt werden (") +
                     platformErrorText(lastErrorCode()) + u')',
                 lastErrorCode());
      } else if (!mkpath(item.target)) {
        r.fail(item.target + QStringLiteral(": Ordner kann nicht angelegt werden"), 3);
      }
      continue;
    }
    std::uint32_t sourceCrc = 0;
    qint64 sourceBytes = 0;
    const DataObserver observe = [&](const char* data, qsizetype n) {
      sourceCrc = crc32Update(sourceCrc, data, size_t(n));
      sourceBytes += n;
    };
    UniqueFd into;
    QString fileName;
    if (rooted) {
      const qsizetype cut = relative.lastIndexOf(u'/');
      fileName = relative.mid(cut + 1);
      into.reset(openFolderBelow(control.targetRoot, cut < 0 ? QString() : relative.left(cut), false));
      if (!into.valid() || fileName.isEmpty()) {
        r.fail(item.target + QStringLiteral(": Ordner nicht erreichbar (") + platformErrorText(lastErrorCode()) + u')',
               lastErrorCode());
        continue;
      }
    }
    OpResult one = rooted ? copyFileInto(item.source, into.get(), fileName, item.target, observe)
                          : copyFile(item.source, item.target, observe);
    if (!one.ok) {
      r.fail(one.errors.value(0), one.errorCode);
      continue;
    }
    if (hook && hook(item.target)) {
      QByteArray name;
      UniqueFd dir(openParentFolder(item.target, &name));
      struct stat st {};
      if (dir.valid() && ::fstatat(dir.get(), name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0)
        ::fchmodat(dir.get(), name.constData(), st.st_mode | S_IWUSR, 0);
      UniqueFd f(openFile(item.target, O_WRONLY | O_APPEND));
      if (f.valid()) (void)writeAll(f.get(), "!", 1);
    }
    quint32 targetCrc = 0;
    qint64 targetBytes = -1;
    const bool readBack = rooted ? fileCrcAt(into.get(), fileName, &targetCrc, &targetBytes)
                                 : fileCrc(item.target, &targetCrc, &targetBytes);
    if (!readBack || targetBytes != sourceBytes ||
        targetCrc != sourceCrc) {
      r.fail(item.target + QStringLiteral(": die Kopie stimmt nicht mit dem Original überein"), 23);
      continue;
    }
    r.files += 1;
    done += item.size;
    if (control.progress) control.progress(done, total);
  }
  if (!plan.isEmpty()) {
    // Everything written reaches the disk before the copy counts as done.
    // Only the file system is flushed through this descriptor: nothing is
    // read or written through it, so the name may lead where it leads.
    UniqueFd fd(::open(QFile::encodeName(nearestExisting(plan.first().target)).constData(), O_RDONLY | O_CLOEXEC));
    if (fd.valid()) ::syncfs(fd.get());
  }
  return r;
}

} // namespace qv::os
