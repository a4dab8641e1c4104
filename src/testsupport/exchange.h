#pragma once
// Two names changing places on the mount at hand: whether it exchanges them
// in one step (renameat2 with RENAME_EXCHANGE; a file server answers EINVAL),
// and a colleague's swap of two names, made as he can make it there. Header
// only; the swap is plain system calls (for a forked child).
#include "platform/os/datagate.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <grp.h>
#include <new>
#include <sys/mman.h>
#include <sys/wait.h>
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

// A colleague (uid in the group gid) who exchanges the names a and b again
// and again in one step (RENAME_EXCHANGE, as one who may write their folder
// can), in a child process of his ids, from its start until it is stopped:
// a race with whatever the program does meanwhile. The start returns once
// he has exchanged them at least once.
class ExchangeLoop {
public:
  ExchangeLoop(uid_t uid, gid_t gid, const QByteArray& a, const QByteArray& b) {
    void* shared = ::mmap(nullptr, sizeof(std::atomic<long>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (shared == MAP_FAILED) return;
    count_ = new (shared) std::atomic<long>(0);
    pid_ = ::fork();
    if (pid_ == 0) {
      if (::setgroups(1, &gid) != 0 || ::setresgid(gid, gid, gid) != 0 || ::setresuid(uid, uid, uid) != 0) ::_exit(90);
      for (;;)
        if (::renameat2(AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), RENAME_EXCHANGE) == 0) count_->fetch_add(1);
        else if (errno != ENOENT) ::_exit(1);
    }
    while (pid_ > 0 && count_->load() == 0)
      if (::waitpid(pid_, nullptr, WNOHANG) != 0) pid_ = -1;  // it ended (or never began): no exchange
      else ::usleep(100);
  }
  ~ExchangeLoop() { stop(); }
  // Whether he is exchanging them.
  bool running() const { return pid_ > 0 && count_->load() > 0; }
  // Ends the loop (the names stand as his last exchange left them); answers
  // how often he exchanged them.
  long stop() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
    const long n = count_ ? count_->load() : 0;
    if (count_) ::munmap(count_, sizeof(std::atomic<long>));
    count_ = nullptr;
    return n;
  }

private:
  pid_t pid_ = -1;
  std::atomic<long>* count_ = nullptr;
};

} // namespace qv::test
