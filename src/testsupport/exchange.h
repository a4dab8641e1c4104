#pragma once
// Two names changing places on the mount at hand: whether it exchanges them
// in one step (renameat2 with RENAME_EXCHANGE; a file server answers EINVAL),
// and a colleague's swap of two names, made as he can make it there. Header
// only; the swap is plain system calls (for a forked child).
#include "platform/os/datagate.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace qv::test {

// Whether names in folder change places in one step: never where the run
// plays a mount that refuses the rename flags; elsewhere two files made in
// folder for the probe are exchanged, and go again.
inline bool mountExchanges(const QString& folder) {
  if (os::detail::renameFlagsRefusedForTests()) return false;
  const QByteArray a = QFile::encodeName(folder + QStringLiteral("/.probe-tausch-1"));
  const QByteArray b = QFile::encodeName(folder + QStringLiteral("/.probe-tausch-2"));
  bool made = true;
  for (const QByteArray& n : {a, b}) {
    const int fd = ::open(n.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    made = made && fd >= 0;
    if (fd >= 0) ::close(fd);
  }
  const bool exchanged = made && ::renameat2(AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), RENAME_EXCHANGE) == 0;
  ::unlink(a.constData());
  ::unlink(b.constData());
  return exchanged;
}

// The names a and b (files or folders) change places as a colleague makes
// it: in one step where the mount exchanges, by three renames through a
// third name beside a where it does not (or where the run plays such a
// mount). True when they changed places.
inline bool swapNames(const QByteArray& a, const QByteArray& b) {
  if (!os::detail::renameFlagsRefusedForTests()) {
    if (::renameat2(AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), RENAME_EXCHANGE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
  }
  const QByteArray aside = a + ".~tausch";
  return ::rename(a.constData(), aside.constData()) == 0 && ::rename(b.constData(), a.constData()) == 0 &&
         ::rename(aside.constData(), b.constData()) == 0;
}

} // namespace qv::test
