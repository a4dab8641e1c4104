#pragma once
// Roads killed between the two halves of a file server's rename: where the
// mount refuses rename flags but keeps hard links (bindfs), a rename that
// replaces nothing is a link under the new name and then the removal of the
// old one. Header only.
#include "platform/os/datagate.h"
#include "testsupport/otheruser.h"

#include <QDirIterator>
#include <QFile>
#include <QStringList>

#include <functional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv::test {

// Runs road in a child process as on such a mount (whatever the variant the
// tests run in), killed right after its kill-th link: 7, or 1 when it made
// fewer links and ended.
inline int killedAfterLink(int kill, const std::function<void()>& road) {
  return inChild([&] {
    os::detail::setRenameFlagsRefusedForTests(true);
    os::detail::setHardLinksRefusedForTests(false);
    int links = 0;
    os::detail::setAfterHardLinkForTests([&] {
      if (++links == kill) ::_exit(7);
    });
    road();
    return 1;
  });
}

// The files below folder (relative to it) that stand under more than one
// name (the names a file server keeps hidden for removed open files aside;
// the count asked of the server afresh).
inline QStringList manyNamed(const QString& folder) {
  QStringList out;
  QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString f = it.next();
    struct statx st {};
    if (!it.fileName().startsWith(QStringLiteral(".fuse_hidden")) &&
        ::statx(AT_FDCWD, QFile::encodeName(f).constData(), AT_SYMLINK_NOFOLLOW | AT_STATX_FORCE_SYNC, STATX_NLINK, &st) == 0 &&
        st.stx_nlink > 1)
      out << f.mid(folder.size());
  }
  return out;
}

} // namespace qv::test
