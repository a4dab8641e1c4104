#pragma once
// Tests of the readers' memory: a piece of work run in a child process whose
// address space may grow only by a margin beyond what it holds at its start.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>

namespace qv::test {

// Runs f in a child process whose address space may grow by margin bytes;
// answers its exit code (f's answer), or minus the signal that ended it (a
// memory allocation nothing caught ends it with SIGABRT).
inline int inBoundedProcess(long long margin, const std::function<int()>& f) {
  const pid_t child = ::fork();
  if (child == 0) {
    char statm[128] = {};
    const int fd = ::open("/proc/self/statm", O_RDONLY);
    const ssize_t n = fd < 0 ? 0 : ::read(fd, statm, sizeof statm - 1);
    if (fd >= 0) ::close(fd);
    const rlim_t now = rlim_t(n > 0 ? std::strtoll(statm, nullptr, 10) : 0) * rlim_t(::sysconf(_SC_PAGESIZE));
    const rlimit space{now + rlim_t(margin), now + rlim_t(margin)};
    ::setrlimit(RLIMIT_AS, &space);
    ::_exit(f());
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

} // namespace qv::test
