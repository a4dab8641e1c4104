#pragma once
// Work in a child process for the tests of stopped and held roads: a run
// killed for real (test::inChild) with the numbers it hands back before it
// ends, a run whose writes stop after a given count as a program killed
// there, and a second process holding a table (a record lock) until told.
// Header only.
#include "platform/xbase/fileio.h"
#include "platform/xbase/table.h"
#include "testsupport/otheruser.h"

#include <QtGlobal>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace qv::test {

// Runs body in a child process that ends with _exit (its writes reach the
// disk as a killed run's do) and answers the numbers it handed back; empty
// when the child ended otherwise (killed by a hook before it could answer).
inline std::vector<qint64> numbersFromChild(const std::function<std::vector<qint64>()>& body) {
  int p[2];
  if (::pipe(p) != 0) return {};
  const int code = inChild([&] {
    ::close(p[0]);
    const std::vector<qint64> numbers = body();
    const qint64 n = qint64(numbers.size());
    bool ok = ::write(p[1], &n, sizeof n) == ssize_t(sizeof n);
    for (qint64 v : numbers) ok = ok && ::write(p[1], &v, sizeof v) == ssize_t(sizeof v);
    return ok ? 0 : 1;
  });
  ::close(p[1]);
  std::vector<qint64> out;
  qint64 n = 0;
  if (code == 0 && ::read(p[0], &n, sizeof n) == ssize_t(sizeof n))
    for (qint64 i = 0, v = 0; i < n && ::read(p[0], &v, sizeof v) == ssize_t(sizeof v); ++i) out.push_back(v);
  ::close(p[0]);
  return out;
}

// Runs body in a child process whose writes stop after the first limit of
// them, as a program killed after that write; answers 7 when body came to
// the stop, 1 when it ended before it, and as inChild when the child could
// not end normally.
inline int stoppedAfterWrite(qint64 limit, const std::function<void()>& body) {
  return inChild([&] {
    xbase::detail::setWriteLimitForTests(limit);
    body();
    return xbase::detail::writesStoppedForTests() ? 7 : 1;
  });
}

// A second process that holds what hold takes (a table open with a record
// locked through the table layer) until finish().
class HolderProcess {
public:
  // Starts it and waits until hold has taken its table (a fatal failure
  // when the process cannot start or hold answers no table).
  void start(const std::function<std::shared_ptr<xbase::Table>()>& hold) {
    ASSERT_EQ(::pipe(ready_), 0);
    ASSERT_EQ(::pipe(done_), 0);
    pid_ = ::fork();
    ASSERT_GE(pid_, 0);
    if (pid_ == 0) {
      const std::shared_ptr<xbase::Table> held = hold();
      const char c = held ? 'y' : 'n';
      (void)!::write(ready_[1], &c, 1);
      char end = 0;
      (void)!::read(done_[0], &end, 1);
      ::_exit(0);
    }
    char c = 0;
    ASSERT_EQ(::read(ready_[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');
  }
  // Tells it to end and waits for it.
  void finish() {
    (void)!::write(done_[1], "x", 1);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    for (int fd : {ready_[0], ready_[1], done_[0], done_[1]}) ::close(fd);
  }

private:
  int ready_[2] = {-1, -1}, done_[2] = {-1, -1};
  pid_t pid_ = -1;
};

} // namespace qv::test
