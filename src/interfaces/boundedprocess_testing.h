#pragma once
// Tests of the readers' memory: a piece of work run in a fresh start of the
// test program whose address space may grow only by a margin beyond what it
// holds when the work begins. A fresh start, not a fork: a forked child would
// reuse the room its parent's heap has left free, which no bound counts.
#include <QByteArray>

#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>

namespace qv::test {

// Starts the test program with only the test named filter, which hands work
// to boundedWork; answers the work's answer, or minus the signal that ended
// the program (a memory allocation nothing caught ends it with SIGABRT).
inline int inBoundedProcess(long long margin, const QByteArray& filter, const QByteArray& work) {
  const pid_t child = ::fork();
  if (child == 0) {
    ::setenv("QV_BOUNDED_WORK", work.constData(), 1);
    ::setenv("QV_BOUNDED_MARGIN", QByteArray::number(margin).constData(), 1);
    const QByteArray only = "--gtest_filter=" + filter;
    ::execl("/proc/self/exe", "/proc/self/exe", only.constData(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

// In the program started by inBoundedProcess: bounds the address space to
// what it holds now plus the margin, runs f on the work and ends the program
// with f's answer. Elsewhere (an ordinary test run) it does nothing.
inline void boundedWork(const std::function<int(const QByteArray& work)>& f) {
  const char* work = std::getenv("QV_BOUNDED_WORK");
  const char* margin = std::getenv("QV_BOUNDED_MARGIN");
  if (!work || !margin) return;
  char statm[128] = {};
  const int fd = ::open("/proc/self/statm", O_RDONLY);
  const ssize_t n = fd < 0 ? 0 : ::read(fd, statm, sizeof statm - 1);
  if (fd >= 0) ::close(fd);
  const rlim_t now = rlim_t(n > 0 ? std::strtoll(statm, nullptr, 10) : 0) * rlim_t(::sysconf(_SC_PAGESIZE));
  const rlim_t bound = now + rlim_t(std::strtoll(margin, nullptr, 10));
  const rlimit space{bound, bound};
  ::setrlimit(RLIMIT_AS, &space);
  ::_exit(f(QByteArray(work)));
}

} // namespace qv::test
