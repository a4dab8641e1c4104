// Helper program of the multi-process tests of the os layer. Each mode
// prints "ready", waits for a line on standard input (so that several
// helpers start at the same moment), works and prints its result. Every loop
// is bounded in rounds and in time and ends by itself.
//
//   qv_os_helper swap <folder> <link target> <rounds> <milliseconds>
//       swaps the folder for a link to <link target> and back, again and
//       again; leaves the folder in place; prints "done <swaps>".
//   qv_os_helper probe <folder> <rounds>
//       probes the folder for writing <rounds> times; prints "done <failures>".
//   qv_os_helper single <caption>
//       the start-up's check: under the window list's lock, registers a
//       window only when none is registered; prints "registered" or
//       "refused", then keeps the registration until the next input line.
//   qv_os_helper as <uid> <gid> <op> <args> [<op> <args> ...]
//       a colleague: takes the user and group ids (the tests run as root),
//       then does each step in turn (rename <from> <to>, symlink <target>
//       <at>, mkdir <path>, rmdir <path>); prints "done", or "failed <step>
//       <errno>" at the first step that fails. The step swaploop <folder>
//       <link target> <rounds> <milliseconds> swaps the folder for a link and
//       back as the swap mode does, and must come last: it prints
//       "done <swaps>".
#include "platform/os/files.h"
#include "platform/os/windows.h"

#include <QFile>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <grp.h>
#include <sys/stat.h>
#include <iostream>
#include <string>
#include <thread>
#include <unistd.h>

using namespace qv::os;

namespace {

void waitForLine() {
  std::string line;
  std::getline(std::cin, line);
}

void say(const char* text) {
  std::printf("%s\n", text);
  std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const std::string mode = argv[1];
  say("ready");
  waitForLine();
  if (mode == "swap" && argc >= 6) {
    const QByteArray folder = argv[2], target = argv[3], aside = folder + ".weg";
    const int rounds = std::atoi(argv[4]);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::atoi(argv[5]));
    int swaps = 0;
    for (int i = 0; i < rounds && std::chrono::steady_clock::now() < until; ++i) {
      if (::rename(folder.constData(), aside.constData()) != 0) {
        // A folder made anew by the code under test keeps the real one away: drop it.
        std::error_code ignored;
        if (std::filesystem::exists(std::filesystem::path(aside.constData()), ignored)) {
          std::filesystem::remove_all(std::filesystem::path(folder.constData()), ignored);
          ::rename(aside.constData(), folder.constData());
        }
        continue;
      }
      if (::symlink(target.constData(), folder.constData()) == 0) {
        ++swaps;
        std::this_thread::yield();
        ::unlink(folder.constData());
      } else {
        // The code under test made the folder anew while it was away: drop that
        // one, so the real folder can come back and the race goes on.
        std::error_code ignored;
        std::filesystem::remove_all(std::filesystem::path(folder.constData()), ignored);
      }
      ::rename(aside.constData(), folder.constData());
      std::this_thread::yield();
    }
    std::printf("done %d\n", swaps);
  } else if (mode == "probe" && argc >= 4) {
    const QString folder = QFile::decodeName(argv[2]);
    const int rounds = std::atoi(argv[3]);
    int failures = 0;
    for (int i = 0; i < rounds; ++i)
      if (!probeWritable(folder, QStringLiteral("TEST.DAT"))) ++failures;
    std::printf("done %d\n", failures);
  } else if (mode == "single") {
    std::unique_ptr<WindowRegistration> registration;
    {
      const auto lock = WindowListLock::take();
      if (lock && openWindows().isEmpty()) {
        // The work between the check and the registration of a real start.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        registration = WindowRegistration::create(QString::fromLocal8Bit(argv[2]));
      }
    }
    say(registration ? "registered" : "refused");
    waitForLine();
    return 0;
  } else if (mode == "as" && argc >= 5) {
    const uid_t uid = uid_t(std::atoi(argv[2]));
    const gid_t gid = gid_t(std::atoi(argv[3]));
    if (::setgroups(1, &gid) != 0 || ::setresgid(gid, gid, gid) != 0 || ::setresuid(uid, uid, uid) != 0) {
      std::printf("failed setresuid %d\n", errno);
      std::fflush(stdout);
      return 0;
    }
    for (int i = 4; i < argc;) {
      const std::string op = argv[i];
      if (op == "swaploop" && i + 4 < argc) {
        const QByteArray folder = argv[i + 1], target = argv[i + 2], aside = folder + ".weg";
        const int rounds = std::atoi(argv[i + 3]);
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::atoi(argv[i + 4]));
        int swaps = 0;
        for (int r = 0; r < rounds && std::chrono::steady_clock::now() < until; ++r) {
          if (::rename(folder.constData(), aside.constData()) != 0) continue;
          if (::symlink(target.constData(), folder.constData()) == 0) {
            ++swaps;
            std::this_thread::yield();
            ::unlink(folder.constData());
          }
          ::rename(aside.constData(), folder.constData());
          std::this_thread::yield();
        }
        std::printf("done %d\n", swaps);
        std::fflush(stdout);
        return 0;
      }
      const int arity = op == "rename" || op == "symlink" ? 2 : 1;
      if (i + arity >= argc) return 2;
      const char* a = argv[i + 1];
      const char* b = arity == 2 ? argv[i + 2] : nullptr;
      int rc = -1;
      if (op == "rename") rc = ::rename(a, b);
      else if (op == "symlink") rc = ::symlink(a, b);
      else if (op == "mkdir") rc = ::mkdir(a, 0775);
      else if (op == "rmdir") rc = ::rmdir(a);
      else return 2;
      if (rc != 0) {
        std::printf("failed %s %d\n", op.c_str(), errno);
        std::fflush(stdout);
        return 0;
      }
      i += 1 + arity;
    }
    std::printf("done\n");
  } else {
    return 2;
  }
  std::fflush(stdout);
  return 0;
}
