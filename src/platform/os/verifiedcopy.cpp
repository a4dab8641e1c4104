#include "platform/os/verifiedcopy.h"

#include "platform/os/crc32.h"
#include "platform/os/datagate.h"
#include "platform/os/folder.h"
#include "platform/os/gatedopen.h"
#include "platform/os/outputfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>

#include <algorithm>
#include <memory>
#include <cerrno>
#include <dirent.h>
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

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
// Deeper than any tree the program copies: a deeper one is refused, not walked without end.
constexpr int kMaxDepth = 256;

// The tree of the open folder fd (shown as source) into target: the folder
// is listed once and every entry looked at through its descriptor, so the
// walk is paid per folder, never per file, and nothing is followed.
void planAt(int fd, const QString& source, const QString& target, CopyPlan& plan, OpResult& r, int depth) {
  plan.append({source, target, true, 0, {}});
  trust::Ident here;
  trust::identOf(fd, here);
  // Every name, links to places outside the tree too: none is left out unnamed.
  QStringList names;
  if (!allNamesAt(fd, names)) r.fail(source + QStringLiteral(": Ordner kann nicht gelesen werden"), takeErrno());
  for (const QString& name : names) {
    if (isServerHiddenName(name)) continue;  // a file server's, gone once closed
    const QString s = source + u'/' + name;
    const QString t = target + u'/' + name;
    const QByteArray n = QFile::encodeName(name);
    trust::Facts st;
    if (!trust::factsAt(fd, n.constData(), st)) {
      r.fail(s + QStringLiteral(": nicht lesbar"), takeErrno());
    } else if (S_ISLNK(st.mode)) {
      r.fail(s + QStringLiteral(": Verknüpfung nicht kopiert (sie zeigt auf ") + linkTextAt(fd, n) + u')',
             errorCodeFromErrno(ELOOP));
    } else if (S_ISDIR(st.mode)) {
      UniqueFd sub(depth < kMaxDepth ? ::openat(fd, n.constData(), kFolderFlags) : -1);
      trust::Ident opened;
      if (!sub.valid() || !trust::identOf(sub.get(), opened) || opened != st.id) {
        // Swapped (for a link too) between the look and the open.
        r.fail(s + QStringLiteral(": Ordner kann nicht gelesen werden"),
               errorCodeFromErrno(depth >= kMaxDepth ? ELOOP : sub.valid() ? EBUSY : errno == ENOTDIR ? ELOOP : errno));
        continue;
      }
      planAt(sub.get(), s, t, plan, r, depth + 1);
    } else if (S_ISREG(st.mode)) {
      plan.append({s, t, false, st.size, here});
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
  // The tree's folder opened once by the rule for links (below the data path
  // through the gate); everything below it from that descriptor.
  UniqueFd root(openFolder(source));
  if (!root.valid()) {
    r.fail(source + QStringLiteral(": Ordner kann nicht gelesen werden"), lastErrorCode());
    return plan;
  }
  planAt(root.get(), QDir::cleanPath(source), QDir::cleanPath(target), plan, r, 0);
  return plan;
}

bool planFile(CopyPlan& plan, const QString& source, const QString& target) {
  struct stat st {};
  if (!lstatPath(source, st) || !S_ISREG(st.st_mode)) return false;
  plan.append({source, target, false, qint64(st.st_size), {}});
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
  std::uint32_t c = 0;
  qint64 total = 0;
  const auto take = [&](const char* data, qsizetype n) {
    c = crc32Update(c, data, size_t(n));
    total += n;
    return true;
  };
  if (!fd.valid() || !readBlocks(fd.get(), take)) return false;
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

// The folders a run over many files works in, held open: the first one is
// handed out by the gate (Folder::open), or is the working folder the caller
// holds; every folder below a held one is handed out by it (no link), and
// every file is reached from the folder that holds it. So each folder is
// walked once, not once per file, and a file is written into the very folder
// that was opened, whatever its name leads to meanwhile. Only the chain from
// the first folder down to the current one stays open.
class HeldFolders {
public:
  // Folders reached from anchor (a folder the caller holds, shown as path)
  // only; without one, from the gate.
  HeldFolders() = default;
  HeldFolders(int anchor, const QString& path) : anchorFd_(anchor), anchorPath_(QDir::cleanPath(path)) {}

  // The held folder path (cleaned); made where missing when make is set.
  // Null with the error code set.
  const Folder* folder(const QString& path, bool make) {
    while (!chain_.empty() && !within(path, chain_.back().shown())) chain_.pop_back();
    if (chain_.empty() && !start(path, make)) return nullptr;
    while (chain_.back().shown() != path) {
      const Folder& top = chain_.back();
      const qsizetype from = top.shown() == QLatin1String("/") ? 1 : top.shown().size() + 1;
      const qsizetype cut = path.indexOf(u'/', from);
      const QString next = cut < 0 ? path : path.left(cut);
      const QByteArray name = QFile::encodeName(next.mid(from));
      Folder level = make ? top.makeFolder(name) : Folder();
      if (!level.valid()) level = top.folder(name);
      if (!level.valid()) {
        // Without an anchor a name that is no plain folder (a link) is left
        // to the gate's rule, which follows what the user alone could have
        // put there and names anything else.
        if (anchorFd_ < 0 && lastErrorCode() == linkRefusedCode) {
          chain_.clear();
          if (!start(next, make)) return nullptr;
          continue;
        }
        return nullptr;
      }
      chain_.push_back(std::move(level));
    }
    return &chain_.back();
  }

private:
  static bool within(const QString& path, const QString& folder) {
    return path == folder || folder == QLatin1String("/") || path.startsWith(folder + u'/');
  }

  bool start(const QString& path, bool make) {
    if (anchorFd_ >= 0) {
      if (!within(path, anchorPath_)) {
        setLastErrorCode(87);
        return false;
      }
      chain_.push_back(Folder::adopt(::fcntl(anchorFd_, F_DUPFD_CLOEXEC, 0), anchorPath_));
    } else {
      chain_.push_back(Folder::open(path));
      if (!chain_.back().valid() && make && lastErrorCode() != linkRefusedCode) chain_.back() = Folder::open(path, true);
    }
    if (!chain_.back().valid()) chain_.clear();
    return !chain_.empty();
  }

  int anchorFd_ = -1;
  QString anchorPath_;
  std::vector<Folder> chain_;
};

QString parentOf(const QString& path, QString* name) {
  const qsizetype cut = path.lastIndexOf(u'/');
  *name = path.mid(cut + 1);
  return cut == 0 ? QStringLiteral("/") : path.left(cut);
}

} // namespace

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
  HeldFolders sources;
  HeldFolders targets = rooted ? HeldFolders(control.targetRoot, root) : HeldFolders();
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
    const QString target = rooted ? QDir::cleanPath(item.target) : QDir::cleanPath(QFileInfo(item.target).absoluteFilePath());
    if (item.folder) {
      if (targets.folder(target, true)) continue;
      if (rooted)
        r.fail(item.target + QStringLiteral(": Ordner kann nicht angelegt werden (") +
                   platformErrorText(lastErrorCode()) + u')',
               lastErrorCode());
      else
        r.fail(item.target + QStringLiteral(": Ordner kann nicht angelegt werden"), 3);
      continue;
    }
    QString fileName, sourceName;
    const Folder* into = targets.folder(parentOf(target, &fileName), false);
    if (!into || fileName.isEmpty()) {
      if (rooted)
        r.fail(item.target + QStringLiteral(": Ordner nicht erreichbar (") + platformErrorText(lastErrorCode()) + u')',
               lastErrorCode());
      else
        r.fail(item.target + QStringLiteral(": kann nicht angelegt werden"), lastErrorCode());
      continue;
    }
    const Folder* from = sources.folder(parentOf(QDir::cleanPath(QFileInfo(item.source).absoluteFilePath()), &sourceName), false);
    if (!from || sourceName.isEmpty()) {
      r.fail(item.source + QStringLiteral(": kann nicht gelesen werden"), lastErrorCode());
      continue;
    }
    // The folder the walk found the file in, or nothing of it is read: a
    // colleague who exchanged folders on the way since changes no file.
    if (item.sourceFolder.valid() && from->ident() != item.sourceFolder) {
      r.fail(item.source + QStringLiteral(": der Ordner wurde nach dem Durchsuchen ersetzt, nicht kopiert"),
             errorCodeFromErrno(EBUSY));
      continue;
    }
    std::uint32_t sourceCrc = 0;
    qint64 sourceBytes = 0;
    const DataObserver observe = [&](const char* data, qsizetype n) {
      sourceCrc = crc32Update(sourceCrc, data, size_t(n));
      sourceBytes += n;
    };
    OpResult one = copyFileBetween(from->fd(), sourceName, into->fd(), fileName, item.source, item.target,
                                   into->onDataPath(), observe);
    if (!one.ok) {
      r.fail(one.errors.value(0), one.errorCode);
      continue;
    }
    if (hook && hook(item.target)) {
      const QByteArray name = QFile::encodeName(fileName);
      struct stat st {};
      if (::fstatat(into->fd(), name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0)
        ::fchmodat(into->fd(), name.constData(), st.st_mode | S_IWUSR, 0);
      UniqueFd f(::openat(into->fd(), name.constData(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC));
      if (f.valid()) (void)writeAll(f.get(), "!", 1);
    }
    quint32 targetCrc = 0;
    qint64 targetBytes = -1;
    const bool readBack = fileCrcAt(into->fd(), fileName, &targetCrc, &targetBytes);
    if (!readBack || targetBytes != sourceBytes || targetCrc != sourceCrc) {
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

OpResult checkTargets(const CopyPlan& plan, const CopyControl& control) {
  OpResult r;
  const bool rooted = control.targetRoot >= 0;
  const QString root = QDir::cleanPath(control.targetRootPath);
  HeldFolders targets = rooted ? HeldFolders(control.targetRoot, root) : HeldFolders();
  for (const CopyItem& item : plan) {
    const QString target = rooted ? QDir::cleanPath(item.target) : QDir::cleanPath(QFileInfo(item.target).absoluteFilePath());
    QString name;
    const Folder* in = targets.folder(item.folder ? target : parentOf(target, &name), false);
    trust::Facts f;
    const bool there = in && (item.folder || (!name.isEmpty() && in->facts(QFile::encodeName(name), f) && S_ISREG(f.mode)));
    if (!there) r.fail(item.target + QStringLiteral(": fehlt"), 2);
  }
  return r;
}

} // namespace qv::os
