#include "platform/os/windows.h"

#include "platform/os/outputfile.h"
#include "platform/os/ownwork.h"

#include <QDir>
#include <QStandardPaths>

#include <atomic>
#include <mutex>
#include <unistd.h>

namespace qv::os {

namespace {

// Every file of the list is named relative to the list's folder as it was
// opened and checked (openPrivateFolder), never by its path again.
QByteArray lockName(const QString& handle) { return QFile::encodeName(handle + QStringLiteral(".lock")); }
QByteArray captionName(const QString& handle) { return QFile::encodeName(handle + QStringLiteral(".caption")); }
constexpr char kListLock[] = ".liste.lck";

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

// The list's folder, made when missing and checked to be the user's alone,
// opened by the rule for links; invalid when it cannot be used.
Folder openRegistry() {
  const QString folder = registryFolderPath();
  return folder.isEmpty() ? Folder() : Folder::adopt(openPrivateFolder(folder), folder);
}
} // namespace

QString windowRegistryFolder() {
  const Folder dir = openRegistry();
  return dir.valid() ? QDir::cleanPath(dir.shown()) + QLatin1Char('/') : QString();
}

QString windowRegistryProblem() {
  if (!windowRegistryFolder().isEmpty()) return QString();
  const QString folder = registryFolderPath();
  return QStringLiteral("Die Liste der geöffneten Programmfenster kann nicht geführt werden:\r\nDer Ordner %1\r\n"
                        "gehört nicht Ihnen allein oder kann nicht angelegt werden.")
      .arg(folder.isEmpty() ? QStringLiteral("(kein Ordner)") : folder);
}

namespace {

// The list's lock as this program holds it.
struct ListLock {
  std::recursive_mutex mutex;
  int depth = 0;
  UniqueFd fd;
  Folder dir;  // the list's folder while the lock is held (each use takes a dup of its own)
} listLock;

} // namespace

std::unique_ptr<WindowListLock> WindowListLock::take() {
  std::unique_lock hold(listLock.mutex);
  if (listLock.depth == 0) {
    Folder dir = openRegistry();
    UniqueFd fd(dir.openFile(kListLock, O_RDWR | O_CREAT));
    if (!fd.valid() || !lockBytes(fd.get(), F_WRLCK, 0, 0, true)) return nullptr;
    listLock.fd.reset(fd.release());
    listLock.dir = std::move(dir);
  }
  ++listLock.depth;
  // The mutex stays held while the object lives; its end unlocks it.
  hold.release();
  return std::unique_ptr<WindowListLock>(new WindowListLock);
}

WindowListLock::~WindowListLock() {
  if (--listLock.depth == 0) {
    listLock.fd.reset();  // releases the lock
    listLock.dir = Folder();
  }
  listLock.mutex.unlock();
}

std::unique_ptr<WindowRegistration> WindowRegistration::create(const QString& caption) {
  static std::atomic<int> sequence {0};
  const auto lock = WindowListLock::take();
  if (!lock) return nullptr;
  std::unique_ptr<WindowRegistration> r(new WindowRegistration);
  // A folder not duplicated fails at its first act below.
  r->dir_ = listLock.dir.dup();
  r->handle_ = QStringLiteral("%1-%2-%3")
                   .arg(QDateTime::currentMSecsSinceEpoch(), 15, 10, QLatin1Char('0'))
                   .arg(::getpid())
                   .arg(++sequence);
  // The lock file is made under its name and locked while the list's lock
  // is held: nobody lists in between, so nobody takes a fresh registration
  // for a stale one. A failed one is undone by its end (lock file, caption).
  r->fd_ = r->dir_.openFile(lockName(r->handle_), O_RDWR | O_CREAT | O_EXCL);
  if (r->fd_ < 0 || !lockBytes(r->fd_, F_WRLCK, 0, 0) || !r->setCaption(caption)) return nullptr;
  return r;
}

WindowRegistration::~WindowRegistration() {
  if (fd_ < 0) return;
  ::unlinkat(dir_.fd(), lockName(handle_).constData(), 0);
  ::unlinkat(dir_.fd(), captionName(handle_).constData(), 0);
  ::close(fd_);
}

bool WindowRegistration::setCaption(const QString& caption) {
  return writeWholeAt(dir_.fd(), captionName(handle_), caption.trimmed().toUtf8());
}

QVector<WindowInfo> openWindows() {
  QVector<WindowInfo> out;
  const auto lock = WindowListLock::take();
  if (!lock) return out;
  const Folder dir = listLock.dir.dup();
  // Sorted as the folder hands them out (Folder::names): a handle begins
  // with its time in fixed-width digits, so the oldest comes first.
  QStringList names;
  if (!dir.names(names)) return out;
  for (const QString& name : names) {
    if (!name.endsWith(QLatin1String(".lock")) || name.size() <= 5) continue;
    const QString handle = name.chopped(5);
    const UniqueFd fd(dir.openFile(lockName(handle), O_RDWR));
    if (!fd.valid()) continue;
    if (lockBytes(fd.get(), F_WRLCK, 0, 0)) {
      // Nobody holds its lock (a lock refused, or one that cannot be tried,
      // keeps it): its program has ended without removing it.
      ::unlinkat(dir.fd(), lockName(handle).constData(), 0);
      ::unlinkat(dir.fd(), captionName(handle).constData(), 0);
      continue;
    }
    const UniqueFd caption(dir.openFile(captionName(handle), O_RDONLY));
    char buf[4096];
    const ssize_t n = caption.valid() ? ::read(caption.get(), buf, sizeof buf) : -1;
    out.push_back({.handle = handle,
                   .caption = n > 0 ? QString::fromUtf8(buf, int(n)).trimmed() : QString(),
                   .pid = handle.section(QLatin1Char('-'), 1, 1).toLongLong()});
  }
  return out;
}

} // namespace qv::os
