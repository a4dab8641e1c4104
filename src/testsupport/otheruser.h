#pragma once
// A second user of a shared data folder, for tests that run as root: the work
// runs in a child process that has given up root for the user's ids
// (setresgid, setgroups, setresuid) before it acts, so that the kernel
// checks its rights as it checks a colleague's. The child does plain system
// calls (or the code under test, as that user) and ends with _exit.
#include <QDirIterator>
#include <QFile>
#include <QStringList>

#include <functional>
#include <vector>

#include <cerrno>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qv::os {
// Declared in platform/os/datagate.h (not included here: its names would
// meet those of the tests that include this header).
bool isServerHiddenName(const QString& name);
// Declared in platform/os/files.h: the umask set with the mode the os layer gives.
mode_t setProcessUmask(mode_t mask);
} // namespace qv::os

namespace qv::test {

// Ids of the users the tests play: two clerks of one office group.
constexpr uid_t kClerkUid = 4242;
constexpr uid_t kColleagueUid = 4243;
constexpr gid_t kOfficeGid = 4300;
// The colleague's own group (a group of his number, as the user database
// gives a new user), where the office is a supplementary group.
constexpr gid_t kColleagueGid = 4243;

// Whether another user can be played (the tests run as root).
inline bool canPlayOtherUser() { return ::geteuid() == 0; }

// Runs work as uid with the primary group gid and the supplementary groups
// given in a child process; answers work's result (0 for success as the
// test defines it), or -1 when the child could not be started or take the
// ids. With keepSavedRoot, root stays the child's saved user and group id
// only (every call is still judged as uid's; see asClerkBesideColleague).
inline int asUserInGroups(uid_t uid, gid_t gid, std::vector<gid_t> supplementary, const std::function<int()>& work,
                          mode_t umask = 022, bool keepSavedRoot = false) {
  supplementary.insert(supplementary.begin(), gid);
  const uid_t savedUid = keepSavedRoot ? 0 : uid;
  const gid_t savedGid = keepSavedRoot ? 0 : gid;
  const pid_t child = ::fork();
  if (child < 0) return -1;
  if (child == 0) {
    qv::os::setProcessUmask(umask);
    if (::setgroups(supplementary.size(), supplementary.data()) != 0 || ::setresgid(gid, gid, savedGid) != 0 ||
        ::setresuid(uid, uid, savedUid) != 0)
      ::_exit(255);
    ::_exit(work() & 0xff);
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0)
    if (errno != EINTR) return -1;
  if (!WIFEXITED(status) || WEXITSTATUS(status) == 255) return -1;
  return WEXITSTATUS(status);
}
// The same as uid with the primary group gid and no other group.
inline int asUser(uid_t uid, gid_t gid, const std::function<int()>& work, mode_t umask = 022) {
  return asUserInGroups(uid, gid, {}, work, umask);
}

// Runs work as the clerk (uid in the office group gid) in a child process
// whose every call the kernel judges as the clerk's: only the saved user id
// stays root, so that colleagueMeanwhile can let the colleague act in the
// midst of the clerk's work (between a look and an act). Answers work's
// result, or -1 when the child could not take the ids.
inline int asClerkBesideColleague(uid_t uid, gid_t gid, const std::function<int()>& work, mode_t umask = 022) {
  return asUserInGroups(uid, gid, {}, work, umask, true);
}

// Inside asClerkBesideColleague: runs work as the colleague (uid in the
// office group gid) in a child of its own, and comes back as the clerk.
inline bool colleagueMeanwhile(uid_t uid, gid_t gid, const std::function<bool()>& work) {
  const uid_t clerk = ::geteuid();
  const gid_t clerkGroup = ::getegid();
  if (::seteuid(0) != 0) return false;
  const bool done = asUser(uid, gid, [&] { return work() ? 0 : 1; }) == 0;
  const bool back = ::setegid(clerkGroup) == 0 && ::seteuid(clerk) == 0;
  return done && back;
}

// After a child ended (killed, or ended with _exit) on a FUSE mount: the
// server releases the files the child held open only afterwards, and keeps a
// removed one under a hidden name until then, with the file's link count one
// higher; the program's next start comes later than that. Waits (at most
// 2 s) until no such name is left below the run's folder (TMPDIR on the
// mount); at once where the run is not on one.
inline void awaitServerRelease() {
  if (qEnvironmentVariableIsEmpty("QV_TEST_ON_FUSE") || qEnvironmentVariableIsEmpty("QV_FUSE_DIR")) return;
  const QString root = qEnvironmentVariable("TMPDIR");
  if (root.isEmpty()) return;
  for (int i = 0; i < 200; ++i) {
    bool hidden = false;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (!hidden && it.hasNext()) {
      it.next();
      hidden = os::isServerHiddenName(it.fileName());
    }
    if (!hidden) return;
    ::usleep(10000);
  }
}

// Runs body in a child process that ends with _exit, as a killed run ends
// (nothing cleaned up after it); as uid (with the group gid, else the group
// of uid's number, and no other group) when uid is given. Answers body's
// exit code; 90 when the ids could not be taken, 99 when the child did not end
// normally.
inline int inChild(const std::function<int()>& body, uid_t uid = uid_t(-1), gid_t gid = gid_t(-1)) {
  const pid_t pid = ::fork();
  if (pid < 0) return 99;
  if (pid == 0) {
    if (uid != uid_t(-1)) {
      const gid_t g = gid == gid_t(-1) ? gid_t(uid) : gid;
      if (::setgroups(0, nullptr) != 0 || ::setresgid(g, g, g) != 0 || ::setresuid(uid, uid, uid) != 0) ::_exit(90);
    }
    ::_exit(body());
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return 99;
  awaitServerRelease();
  return WIFEXITED(status) ? WEXITSTATUS(status) : 99;
}

// Every file or folder below root (and root) with a world-write bit, a
// set-user-ID bit, or a set-group-ID bit on a file, as "path mode" lines.
inline QStringList openOrSetIdModes(const QString& root) {
  QStringList found;
  auto check = [&](const QString& path) {
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return;
    const bool bad = (st.st_mode & (S_IWOTH | S_ISUID)) || (!S_ISDIR(st.st_mode) && (st.st_mode & S_ISGID));
    if (bad) found << QStringLiteral("%1 %2").arg(path).arg(st.st_mode & 07777, 0, 8);
  };
  check(root);
  QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
  while (it.hasNext()) check(it.next());
  return found;
}

// Whether uid of group gid can open path for writing (a save of a colleague).
inline bool canWriteAs(uid_t uid, gid_t gid, const QString& path) {
  const QByteArray p = QFile::encodeName(path);
  return asUser(uid, gid, [&] {
           const int fd = ::open(p.constData(), O_RDWR);
           return fd >= 0 && ::close(fd) == 0 ? 0 : 1;
         }) == 0;
}

} // namespace qv::test
