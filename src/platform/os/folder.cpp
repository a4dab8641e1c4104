#include "platform/os/folder.h"

#include <linux/fs.h>
#include <unistd.h>

#include <atomic>

namespace qv::os {

namespace {

std::function<void(const char*)> beforeActHook;

void beforeAct(const char* act) {
  if (beforeActHook) beforeActHook(act);
}

// An act failed with err (errno and the error code set): answers failed.
template <class T = bool>
T failed(int err, T failed = T{}) {
  setLastErrorCode(errorCodeFromErrno(err));
  return failedWith(err, std::move(failed));
}

// The end of an act: done (no error code left), or failed with errno.
bool ended(bool done) {
  if (!done) return failed(errno);
  setLastErrorCode(0);
  return true;
}

// Whether name in dir stands for expected now (ESTALE when not).
bool standsFor(int dir, const QByteArray& name, const trust::Ident& expected) {
  trust::Facts now;
  return trust::factsAt(dir, name.constData(), now) && (now.id == expected || failed(ESTALE));
}

// Whether the thing held as fd still has the name it was looked at by, or
// another one it was moved to, now that its name in dir was just removed:
// the removal then took another thing put under the name after fd was
// opened. The kernel tells it by the name it gives fd (the link text of its
// /proc entry): a removed name is said " (deleted)"; a file somebody named
// so stands under that name. Its count of names tells nothing (a colleague
// may drop it with a second name of his own). The name the kernel gives a
// removed file that is still held on NFS (".nfs…" in the same folder: fd
// itself holds it) counts for none. A FUSE server hides such a file on its
// side, and the kernel names it as removed: a ".fuse_hidden…" name the
// kernel names fd by is one somebody renamed it to (a colleague who hides
// the noted file from this very check), and counts.
bool stillNamed(int dir, int fd) {
  trust::Facts now, there;
  if (!trust::factsOf(fd, now) || now.nlink == 0) return false;
  const QString at = linkTextAt(AT_FDCWD, "/proc/self/fd/" + QByteArray::number(fd));
  if (at.endsWith(QLatin1String(" (deleted)")) && !(trust::factsAt(AT_FDCWD, QFile::encodeName(at).constData(), there) && there.id == now.id))
    return false;
  const QByteArray name = QFile::encodeName(at.mid(at.lastIndexOf(u'/') + 1));
  return !name.startsWith(".nfs") || !isServerHiddenName(dir, name);
}

} // namespace

bool plainName(const QByteArray& name) {
  return !name.isEmpty() && name != "." && name != ".." && !name.contains('/') && !name.contains('\0');
}

namespace {
// Whether f is open and name is one plain part of it (EINVAL when not).
bool named(const Folder& f, const QByteArray& name) { return (f.valid() && plainName(name)) || failed(EINVAL); }

// What an act asks the hold of the names it acts on: nothing (it only
// opens), the entry alone (it makes or empties a file or a folder there), or
// the whole of it (it replaces, renames or removes it: a folder standing
// there asked as one).
enum class Ask { Nothing, Entry, Whole };

// The start of every act on names of held folders: each folder open and each
// name one plain part of it (EINVAL when not), the tests' hook, then the
// hold asked for each name on the data path (detail::heldEntry: a change
// left standing that holds it refuses the act as the gate refuses).
bool startAct(const char* act, Ask ask, const Folder& dir, const QByteArray& name, const Folder* to = nullptr,
              const QByteArray& toName = {}) {
  if (!named(dir, name) || (to && !named(*to, toName))) return false;
  beforeAct(act);
  const auto held = [ask](const Folder& f, const QByteArray& n) {
    return ask != Ask::Nothing && f.onDataPath() && detail::heldEntry(f.fd(), n, ask == Ask::Whole);
  };
  return !held(dir, name) && !(to && held(*to, toName));
}
} // namespace

Folder::Folder(int fd, QString shown, bool dataPath, const DataPathModes& modes)
    : fd_(fd), shown_(std::move(shown)), dataPath_(dataPath), modes_(modes) {
  if (fd_.valid() && !trust::identOf(fd_.get(), id_)) fd_.reset();
}

Folder Folder::adopt(int fd, const QString& shown) {
  UniqueFd own(fd);
  trust::Facts f;
  if (!own.valid() || !trust::factsOf(fd, f) || !S_ISDIR(f.mode)) return Folder();
  DataPathModes modes;
  const bool dataPath = dataPathModesFor(shown, &modes);
  return Folder(own.release(), shown, dataPath, modes);
}

QString Folder::shownOf(const QByteArray& name) const {
  const QString n = QFile::decodeName(name);
  return shown_.isEmpty() || shown_.endsWith(QLatin1Char('/')) ? shown_ + n : shown_ + QLatin1Char('/') + n;
}

Folder Folder::dup() const {
  if (!valid()) return Folder();
  const int fd = ::openat(fd_.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) failed(errno);
  return Folder(fd, shown_, dataPath_, modes_);
}

Folder Folder::above(const QString& shown) const {
  return valid() ? adopt(detail::openPassable(fd_.get(), ".."), shown) : Folder();
}

Folder Folder::folder(const QByteArray& name) const {
  if (!startAct("open", Ask::Nothing, *this, name)) return Folder();
  detail::countFolderOpen();
  // A link there is refused and named (refusedAsLink keeps errno otherwise).
  const int fd = ::openat(fd_.get(), name.constData(), kFolderFlags);
  if (fd < 0 && !detail::refusedAsLink(fd_.get(), name, shownOf(name), errno)) failed(errno);
  return Folder(fd, shownOf(name), dataPath_, modes_);
}

Folder Folder::below(const QString& relative, bool make) const {
  Folder cur = dup();
  for (const QString& part : relative.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
    const QByteArray n = QFile::encodeName(part);
    if (!cur.valid()) return Folder();
    // With make, a level made now, or the one that stands there already.
    Folder made = make ? cur.makeFolder(n) : Folder();
    if (make && !made.valid() && errno != EEXIST) return Folder();
    cur = made.valid() ? std::move(made) : cur.folder(n);
  }
  return cur;
}

Folder Folder::makeFolder(const QByteArray& name, int mode) const {
  if (!startAct("make", Ask::Entry, *this, name)) return Folder();
  if (::mkdirat(fd_.get(), name.constData(), mode_t(mode & 07777)) != 0) return failed(errno, Folder());
  Folder made = folder(name);
  trust::Facts f;
  QStringList inside;
  if (!made.valid() || !trust::factsOf(made.fd(), f) || !trust::mine(f.uid) || !made.names(inside) ||
      !inside.isEmpty())
    return failed(EEXIST, Folder());
  if (dataPath_) giveDataPathMode(made.fd(), modes_, true, mode);
  return made;
}

int Folder::openFile(const QByteArray& name, int flags, int mode) const {
  if (!startAct("open", (flags & (O_CREAT | O_TRUNC)) ? Ask::Entry : Ask::Nothing, *this, name)) return -1;
  flags |= O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW;
  bool made = false;
  int fd = -1;
  if ((flags & O_CREAT) && !(flags & O_EXCL)) {
    // Made here or found: only a file made now gets the folder's modes.
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
      fd = ::openat(fd_.get(), name.constData(), flags & ~O_CREAT, mode_t(mode));
      if (fd >= 0 || errno != ENOENT) break;
      fd = ::openat(fd_.get(), name.constData(), flags | O_EXCL, mode_t(mode));
      made = fd >= 0;
      if (fd < 0 && errno != EEXIST) break;
    }
  } else {
    fd = ::openat(fd_.get(), name.constData(), flags, mode_t(mode));
    made = fd >= 0 && (flags & O_EXCL);
  }
  if (fd < 0) {
    const int err = errno;
    if (err == ENXIO) setLastErrorCode(notAFileCode);
    else if (!detail::refusedAsLink(fd_.get(), name, shownOf(name), err)) setLastErrorCode(errorCodeFromErrno(err));
    return failedWith(err, -1);
  }
  fd = detail::plainFileOnly(fd);
  if (fd >= 0 && made && dataPath_) giveDataPathMode(fd, modes_, false, mode);
  return fd;
}

bool Folder::facts(const QByteArray& name, trust::Facts& out) const {
  return named(*this, name) && trust::factsAt(fd_.get(), name.constData(), out);
}

bool Folder::identOf(const QByteArray& name, trust::Ident& out) const {
  return named(*this, name) && trust::identAt(fd_.get(), name.constData(), out);
}

bool Folder::has(const QByteArray& name) const {
  trust::Ident id;
  return identOf(name, id);
}

bool Folder::holds(const QByteArray& name, const trust::Ident& id) const {
  trust::Ident now;
  return identOf(name, now) && now == id;
}

bool Folder::names(QStringList& out, QByteArray* kinds) const {
  if (!valid()) return failed(EBADF);
  return ended(allNamesAt(fd_.get(), out, kinds));
}

bool Folder::renameNoReplace(const QByteArray& from, const Folder& to, const QByteArray& toName,
                             const trust::Ident* expected) const {
  if (!startAct("rename", Ask::Whole, *this, from, &to, toName)) return false;
  return ended((!expected || standsFor(fd_.get(), from, *expected)) && renameNoReplaceAt(fd_.get(), from, to.fd(), toName));
}

bool Folder::replace(const QByteArray& from, const trust::Ident& expected, const Folder& to, const QByteArray& toName,
                     const trust::Ident& replaced) const {
  if (!startAct("replace", Ask::Whole, *this, from, &to, toName)) return false;
  if (!standsFor(fd_.get(), from, expected)) return failed(errno);
  if (!replaced.valid()) return renameNoReplace(from, to, toName);
  trust::Facts there;
  if (!trust::factsAt(to.fd(), toName.constData(), there)) return failed(errno);
  if (S_ISLNK(there.mode)) {
    detail::refusedAsLink(to.fd(), toName, to.shownOf(toName));
    return false;
  }
  if (there.id != replaced) return failed(ESTALE);
  return ended(::renameat(fd_.get(), from.constData(), to.fd(), toName.constData()) == 0);
}

bool Folder::exchange(const QByteArray& a, const Folder& to, const QByteArray& b) const {
  if (!startAct("exchange", Ask::Whole, *this, a, &to, b)) return false;
  return ended(detail::renameat2Checked(fd_.get(), a.constData(), to.fd(), b.constData(), RENAME_EXCHANGE) == 0);
}

bool Folder::remove(const QByteArray& name, const trust::Ident& expected, bool folder, bool sync, bool plainFile) const {
  if (!startAct("remove", Ask::Whole, *this, name)) return false;
  // The thing looked at is held from the look on: a name exchanged between
  // the look and the unlink cannot be told before (no call removes a name
  // only while it stands for a given thing), but it is afterwards, as the
  // thing looked at still has a name.
  const UniqueFd looked(::openat(fd_.get(), name.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  trust::Facts f;
  if (!looked.valid() || !trust::factsOf(looked.get(), f)) return failed(errno);
  if (f.id != expected || (plainFile && !folder && !S_ISREG(f.mode))) return failed(ESTALE);
  if (::unlinkat(fd_.get(), name.constData(), folder ? AT_REMOVEDIR : 0) != 0) return failed(errno);
  if (sync) ::fsync(fd_.get());
  return stillNamed(fd_.get(), looked.get()) ? failed(kRemovedAnother) : ended(true);
}

bool Folder::sync() const {
  if (!valid()) return failed(EBADF);
  if (::fsync(fd_.get()) != 0 && errno != EINVAL) return failed(errno);
  return true;
}

namespace detail {
int openPassable(int dir, const char* name) {
  const int fd = ::openat(dir, name, kFolderFlags);
  return fd >= 0 || errno != EACCES ? fd : ::openat(dir, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}
void setBeforeFolderActForTests(std::function<void(const char*)> hook) { beforeActHook = std::move(hook); }
namespace {
std::atomic<qint64> folderOpens{0};
}
void countFolderOpen() { folderOpens.fetch_add(1, std::memory_order_relaxed); }
qint64 folderOpensForTests() { return folderOpens.load(); }
} // namespace detail

} // namespace qv::os
