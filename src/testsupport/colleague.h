#pragma once
// A colleague of the clerk in the tests: another user of the share who plants
// names there. The tests run as root; the colleague's work runs in a child
// process under another user and group id (setresuid), so that what he makes
// is his, as on a real share. Without root the tests that need him are
// skipped (kColleagueUid cannot be taken).
#include <QFile>
#include <QString>
#include <functional>

#include <grp.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qv::test {

inline constexpr uid_t kColleagueUid = 4242;
inline constexpr gid_t kColleagueGid = 4242;

// Whether this process may act as the colleague.
inline bool colleagueAvailable() { return ::geteuid() == 0; }

// Runs work (system calls only: it runs in a forked child) as the colleague;
// true when it answered true.
inline bool asColleague(const std::function<bool()>& work) {
  const pid_t pid = ::fork();
  if (pid < 0) return false;
  if (pid == 0) {
    const bool ok = ::setgroups(0, nullptr) == 0 && ::setresgid(kColleagueGid, kColleagueGid, kColleagueGid) == 0 &&
                    ::setresuid(kColleagueUid, kColleagueUid, kColleagueUid) == 0 && work();
    ::_exit(ok ? 0 : 1);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The colleague plants a link at the name at, pointing to target.
inline bool plantLinkAsColleague(const QString& target, const QString& at) {
  const QByteArray t = QFile::encodeName(target), a = QFile::encodeName(at);
  return asColleague([&] { return ::symlink(t.constData(), a.constData()) == 0; });
}

// The colleague replaces what stands at at (a file or an empty folder) by a
// link to target, as one who may write the folder can.
inline bool swapForLinkAsColleague(const QString& target, const QString& at) {
  const QByteArray t = QFile::encodeName(target), a = QFile::encodeName(at), aside = a + ".weg";
  return asColleague([&] {
    return ::rename(a.constData(), aside.constData()) == 0 && ::symlink(t.constData(), a.constData()) == 0;
  });
}

// Opens folder to the share's group and others as a share's folder is (the
// colleague may make and rename names in it).
inline bool shareFolder(const QString& folder) { return ::chmod(QFile::encodeName(folder).constData(), 0777) == 0; }

} // namespace qv::test
