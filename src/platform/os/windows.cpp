#include "platform/os/windows.h"

#include "platform/os/files.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <atomic>
#include <mutex>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv::os {

namespace {

QByteArray native(const QString& p) { return QFile::encodeName(p); }

QString lockName(const QString& folder, const QString& handle) { return folder + handle + QStringLiteral(".lock"); }
QString captionName(const QString& folder, const QString& handle) {
  return folder + handle + QStringLiteral(".caption");
}

bool lockWhole(int fd, short type, int cmd) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = 0;
  fl.l_len = 0;
  return ::fcntl(fd, cmd, &fl) == 0;
}

// Whether anybody holds the registration's lock; takes it when nobody does.
bool heldByOthers(int fd) {
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  if (::fcntl(fd, F_OFD_GETLK, &fl) != 0) return true;  // cannot tell: keep it
  if (fl.l_type != F_UNLCK) return true;
  return !lockWhole(fd, F_WRLCK, F_OFD_SETLK);
}

bool writeCaption(const QString& folder, const QString& handle, const QString& caption) {
  const QString target = captionName(folder, handle);
  const QString temp = target + QStringLiteral(".new");
  ::unlink(native(temp).constData());
  const int fd = createFileNoFollow(temp, true, true);
  if (fd < 0) return false;
  const QByteArray bytes = caption.toUtf8();
  const bool written = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
  const bool closed = ::close(fd) == 0;
  if (!written || !closed || ::rename(native(temp).constData(), native(target).constData()) != 0) {
    ::unlink(native(temp).constData());
    return false;
  }
  return true;
}

} // namespace

QString registryFolderPath() {
  QString folder = qEnvironmentVariable("QV_WINDOW_REGISTRY_DIR");
  if (!folder.isEmpty()) return folder;
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (!runtime.isEmpty() && isPrivateFolder(runtime)) return runtime + QStringLiteral("/qv-fenster");
  // Never a shared place such as /tmp, where somebody else could make the
  // folder first: the user's own cache folder.
  const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
  return cache.isEmpty() ? QString() : cache + QStringLiteral("/QV/Fenster");
}

QString windowRegistryFolder() {
  const QString folder = registryFolderPath();
  if (folder.isEmpty() || !makePrivateFolder(folder)) return QString();
  return QDir::cleanPath(folder) + QLatin1Char('/');
}

QString windowRegistryProblem() {
  if (!windowRegistryFolder().isEmpty()) return QString();
  const QString folder = registryFolderPath();
  return QStringLiteral("Die Liste der geöffneten Programmfenster kann nicht geführt werden:") + QStringLiteral("\r\n") +
         QStringLiteral("Der Ordner ") + (folder.isEmpty() ? QStringLiteral("(kein Ordner)") : folder) +
         QStringLiteral("\r\n") +
         QStringLiteral("gehört nicht Ihnen allein oder kann nicht angelegt werden.");
}

namespace {

struct ListLock {
  std::recursive_mutex mutex;
  int depth = 0;
  int fd = -1;
};
ListLock& listLock() {
  static ListLock l;
  return l;
}

} // namespace

std::unique_ptr<WindowListLock> WindowListLock::take() {
  ListLock& l = listLock();
  l.mutex.lock();
  if (l.depth == 0) {
    const QString folder = windowRegistryFolder();
    const int fd = folder.isEmpty() ? -1 : createFileNoFollow(folder + QStringLiteral(".liste.lck"), false, false);
    bool locked = fd >= 0;
    while (locked && !lockWhole(fd, F_WRLCK, F_OFD_SETLKW)) locked = errno == EINTR;
    if (!locked) {
      if (fd >= 0) ::close(fd);
      l.mutex.unlock();
      return nullptr;
    }
    l.fd = fd;
  }
  ++l.depth;
  return std::unique_ptr<WindowListLock>(new WindowListLock);
}

WindowListLock::~WindowListLock() {
  ListLock& l = listLock();
  if (--l.depth == 0) {
    ::close(l.fd);  // releases the lock
    l.fd = -1;
  }
  l.mutex.unlock();
}

std::unique_ptr<WindowRegistration> WindowRegistration::create(const QString& caption) {
  static std::atomic<int> sequence {0};
  const auto lock = WindowListLock::take();
  const QString folder = windowRegistryFolder();
  if (!lock || folder.isEmpty()) return nullptr;
  std::unique_ptr<WindowRegistration> r(new WindowRegistration);
  r->folder_ = folder;
  r->handle_ = QStringLiteral("%1-%2-%3")
                   .arg(QDateTime::currentMSecsSinceEpoch(), 15, 10, QLatin1Char('0'))
                   .arg(::getpid())
                   .arg(++sequence);
  r->caption_ = caption.trimmed();
  // The lock file is locked before it gets its name, so that nobody takes a
  // fresh registration for a stale one.
  const QString temp = lockName(folder, r->handle_) + QStringLiteral(".new");
  const int fd = createFileNoFollow(temp, true, true);
  if (fd < 0) return nullptr;
  if (!lockWhole(fd, F_WRLCK, F_OFD_SETLK) || !writeCaption(folder, r->handle_, r->caption_) ||
      ::rename(native(temp).constData(), native(lockName(folder, r->handle_)).constData()) != 0) {
    ::close(fd);
    ::unlink(native(temp).constData());
    ::unlink(native(captionName(folder, r->handle_)).constData());
    return nullptr;
  }
  r->fd_ = fd;
  return r;
}

WindowRegistration::~WindowRegistration() {
  if (fd_ < 0) return;
  ::unlink(native(lockName(folder_, handle_)).constData());
  ::unlink(native(captionName(folder_, handle_)).constData());
  ::close(fd_);
}

bool WindowRegistration::setCaption(const QString& caption) {
  if (!writeCaption(folder_, handle_, caption.trimmed())) return false;
  caption_ = caption.trimmed();
  return true;
}

QVector<WindowInfo> openWindows() {
  QVector<WindowInfo> out;
  const auto lock = WindowListLock::take();
  const QString folder = windowRegistryFolder();
  if (!lock || folder.isEmpty()) return out;
  QStringList names = QDir(folder).entryList({QStringLiteral("*.lock")}, QDir::Files | QDir::Hidden, QDir::Name);
  for (const QString& name : names) {
    const QString handle = name.chopped(5);
    const QString lockPath = folder + name;
    const int fd = ::open(native(lockPath).constData(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    if (!heldByOthers(fd)) {
      // Its program has ended without removing it.
      ::unlink(native(lockPath).constData());
      ::unlink(native(captionName(folder, handle)).constData());
      ::close(fd);
      continue;
    }
    ::close(fd);
    WindowInfo w;
    w.handle = handle;
    w.pid = handle.section(QLatin1Char('-'), 1, 1).toLongLong();
    QFile f(captionName(folder, handle));
    if (f.open(QIODevice::ReadOnly)) w.caption = QString::fromUtf8(f.read(4096)).trimmed();
    out.push_back(w);
  }
  return out;
}

} // namespace qv::os
