#include "platform/base/threads.h"

#include <QByteArray>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

struct FreeCoresCase {
  int cores;
  const char* loadavg;
  int free;
};
const FreeCoresCase kFreeCoresCases[] = {
    {8, "0.53 0.61 0.64 1/789 12345\n", 8},   // the reader alone
    {8, "4.10 3.02 2.50 5/812 12399\n", 4},   // four busy tasks
    {8, "9.00 9.00 9.00 14/900 1\n", 1},      // more than cores
    {4, "0.00 0.00 0.00 0/10 1\n", 4},        // a count of none
    {16, "12.75 10.20 8.04 9/1024 777\n", 8},
    {8, "", 8},
    {8, "garbage", 8},
    {8, "0.53 0.61 0.64\n", 8},               // no task count
    {8, "0.53 0.61 0.64 x/10 1\n", 8},
    {8, nullptr, 8},
    {0, "1.0 1.0 1.0 3/10 1", 1},
};

void expectFreeCores() {
  for (const FreeCoresCase& c : kFreeCoresCases)
    EXPECT_EQ(qv::base::freeCoresOf(c.cores, c.loadavg), c.free) << (c.loadavg ? c.loadavg : "(none)");
}

// The cores a run may keep busy: the tasks running besides the reader are
// taken off, never below one core, and an unreadable count leaves all of them.
TEST(FreeCores, TheCoresLessTheTasksRunningBesides) {
  expectFreeCores();
  EXPECT_GE(qv::base::freeCores(), 1);
}

// The German locale's numbers (a decimal comma) for the life of the object,
// as a program started under de_DE gets them from Qt's start: the installed
// locale, or one built from the system's locale sources into a folder of its own.
class GermanNumbers {
public:
  GermanNumbers() {
    previous_ = std::setlocale(LC_NUMERIC, nullptr);
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE"})
      if (std::setlocale(LC_NUMERIC, name)) return;
    const QString localedef = QStandardPaths::findExecutable(QStringLiteral("localedef"));
    if (localedef.isEmpty() || !dir_.isValid()) return;
    QProcess p;
    p.start(localedef, {QStringLiteral("-i"), QStringLiteral("de_DE"), QStringLiteral("-f"), QStringLiteral("UTF-8"),
                        dir_.filePath(QStringLiteral("de_DE.UTF-8"))});
    if (!p.waitForFinished(180000)) return;
    oldLocpath_ = qgetenv("LOCPATH");
    hadLocpath_ = qEnvironmentVariableIsSet("LOCPATH");
    qputenv("LOCPATH", dir_.path().toLocal8Bit());
    setLocpath_ = true;
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
  }
  ~GermanNumbers() {
    std::setlocale(LC_NUMERIC, previous_.c_str());
    if (setLocpath_) {
      if (hadLocpath_) qputenv("LOCPATH", oldLocpath_);
      else qunsetenv("LOCPATH");
    }
  }
  GermanNumbers(const GermanNumbers&) = delete;
  GermanNumbers& operator=(const GermanNumbers&) = delete;
  // Whether the numbers now have the decimal comma.
  bool active() const {
    char text[16];
    std::snprintf(text, sizeof text, "%.1f", 0.5);
    return std::string(text) == "0,5";
  }

private:
  std::string previous_;
  QTemporaryDir dir_;
  QByteArray oldLocpath_;
  bool hadLocpath_ = false, setLocpath_ = false;
};

// Under a German locale the load line (which the kernel always writes with a
// decimal point) reads as under C: the export sizes its threads the same way.
TEST(FreeCores, ReadAlikeUnderAGermanLocale) {
  GermanNumbers german;
  if (!german.active()) GTEST_SKIP() << "no German locale here, and none could be built with localedef";
  expectFreeCores();
  EXPECT_GE(qv::base::freeCores(), 1);
}

} // namespace

// Every item is done once, whether workers are to be had or not; with many
// items some of them are done beside the calling thread.
TEST(ForEachItem, EveryItemOnceWithOrWithoutWorkers) {
  for (const bool refused : {false, true}) {
    SCOPED_TRACE(refused);
    std::unique_ptr<qv::base::ThreadsRefusedAfter> none(refused ? new qv::base::ThreadsRefusedAfter(0) : nullptr);
    for (const std::size_t n : {std::size_t(0), std::size_t(1), std::size_t(255), std::size_t(5000)}) {
      std::vector<std::atomic<int>> done(n);
      std::vector<std::thread::id> by(n);
      qv::base::forEachItem(n, [&](std::size_t i) {
        ++done[i];
        by[i] = std::this_thread::get_id();
        std::this_thread::sleep_for(std::chrono::microseconds(20));  // long enough for the workers to start
      });
      for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(done[i].load(), 1) << n << " " << i;
      const bool beside = std::any_of(by.begin(), by.end(), [](std::thread::id t) { return t != std::this_thread::get_id(); });
      EXPECT_EQ(beside, !refused && n >= 5000) << n;
    }
  }
}
