/*
 * Tests the per-user list of open windows, plus one test of the memory and user queries from the
 * system layer. Each window test points QV_WINDOW_REGISTRY_DIR at its own temporary folder, so it
 * never sees the user's real list. The tests cover registering, renaming and ending registrations,
 * dropping entries left by programs that died, the folder's permissions and place, and refusing a
 * folder reached through another user's link. Most checks call openWindows, which also removes
 * stale entries, so each listing changes the folder it reads.
 */
#include "platform/os/windows.h"
#include "platform/os/system.h"
#include "testsupport/colleague.h"
#include "testsupport/helperprocs.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <pwd.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace qv::os;

namespace {
// Every test gets a fresh temporary folder, and the registry lives in its "reg" subfolder;
// TearDown removes the variable so that later code falls back to the default folder.
class OsWindows : public ::testing::Test {
protected:
  QTemporaryDir tmp;
  void SetUp() override { qputenv("QV_WINDOW_REGISTRY_DIR", QFile::encodeName(tmp.path() + "/reg")); }
  void TearDown() override { qunsetenv("QV_WINDOW_REGISTRY_DIR"); }
  // Only the captions, in the order openWindows gives them, which is oldest registration first.
  static QStringList captions() {
    QStringList c;
    for (const WindowInfo& w : openWindows()) c << w.caption;
    return c;
  }
};
} // namespace

// Checks the whole life of a registration: the caption is stored trimmed, the first registration
// is listed first, a new caption shows at once, and each destroyed registration removes both its
// lock file and its caption file, so the folder ends up without files.
TEST_F(OsWindows, RegisteredWindowsAreListedUntilTheyGo) {
  EXPECT_TRUE(captions().isEmpty());
  auto main = WindowRegistration::create("  Veduzedirurevuv Adiv 1+2 Version 23/11/20 ");
  ASSERT_TRUE(main);
  auto print = WindowRegistration::create("Zovidivi-Veziv * Version 23/11/20");
  ASSERT_TRUE(print);
  EXPECT_EQ(captions(), QStringList({"Veduzedirurevuv Adiv 1+2 Version 23/11/20", "Zovidivi-Veziv * Version 23/11/20"}));
  EXPECT_TRUE(main->setCaption("Veduzedirurevuv Adiv 1+2 * Version 23/11/20 * aktueller Daten-Pfad = /d/"));
  EXPECT_TRUE(captions().first().contains("Adiv 1+2 * Version"));
  // The pid comes from the second dash-separated field of the handle, which create fills with
  // getpid().
  EXPECT_EQ(openWindows().first().pid, qint64(::getpid()));
  print.reset();
  EXPECT_EQ(captions().size(), 1);
  main.reset();
  EXPECT_TRUE(captions().isEmpty());
  EXPECT_TRUE(QDir(tmp.path() + "/reg").entryList(QDir::Files).isEmpty());
}

// The planted files are never locked by anyone, so openWindows gets the write lock on them, takes
// them as stale and unlinks both, even though their early time puts them first in the listing.
TEST_F(OsWindows, EntriesOfEndedProgramsAreDropped) {
  auto live = WindowRegistration::create("lebt");
  ASSERT_TRUE(live);
  const QString folder = windowRegistryFolder();
  for (const char* n : {"000000000000001-99999-1.lock", "000000000000001-99999-1.caption"}) {
    QFile f(folder + n);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("Zovidivi-Veziv * Version alt");
  }
  EXPECT_EQ(captions(), QStringList{"lebt"});
  EXPECT_FALSE(QFile::exists(folder + "000000000000001-99999-1.lock"));
  EXPECT_FALSE(QFile::exists(folder + "000000000000001-99999-1.caption"));
}

// A second, real process registers a window and is then killed, so that no destructor can remove
// its files; only the release of its lock when the process ends can mark the entry as stale.
TEST_F(OsWindows, AProgramThatDiesLeavesNoWindowBehind) {
  int pipeFd[2];
  ASSERT_EQ(::pipe(pipeFd), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(pipeFd[0]);
    auto r = WindowRegistration::create("Zovidivi-Veziv * Version 23/11/20");
    const char ok = r ? '1' : '0';
    (void)!::write(pipeFd[1], &ok, 1);
    // The child stays alive, and so keeps its lock, until the parent kills it.
    for (;;) ::pause();
  }
  ::close(pipeFd[1]);
  char ok = 0;
  // The parent lists only after the child reports that it registered, so the listing cannot come
  // before the registration.
  ASSERT_EQ(::read(pipeFd[0], &ok, 1), 1);
  ::close(pipeFd[0]);
  ASSERT_EQ(ok, '1');
  const auto running = openWindows();
  ASSERT_EQ(running.size(), 1);
  EXPECT_EQ(running[0].caption, "Zovidivi-Veziv * Version 23/11/20");
  EXPECT_EQ(running[0].pid, qint64(child));
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(openWindows().isEmpty());
}

TEST_F(OsWindows, RegistryFolderIsPrivate) {
  const QString folder = windowRegistryFolder();
  ASSERT_FALSE(folder.isEmpty());
  struct stat st {};
  ASSERT_EQ(::lstat(QFile::encodeName(folder).constData(), &st), 0);
  // No permission bits for group or others may be set on the registry folder.
  EXPECT_EQ(st.st_mode & 077, 0u);
}

TEST(OsSystem, MemoryFiguresAndUser) {
  const MemoryStatus real = memoryStatus();
  EXPECT_GT(real.totalBytes, 0);
  EXPECT_LE(real.availableBytes, real.totalBytes);
  // Cases for freePercent: a total of zero gives 0, and 1 of 3 gives 33.
  struct Case { qint64 total, avail; int percent; } cases[] = {{0, 0, 0}, {100, 39, 39}, {1000, 1000, 100}, {3, 1, 33}};
  for (const auto& c : cases) EXPECT_EQ((MemoryStatus{c.total, c.avail}.freePercent()), c.percent);
  // The forced status replaces the real figures until it is reset with nullopt.
  setMemoryStatusForTest(MemoryStatus{200, 50});
  EXPECT_EQ(memoryStatus().freePercent(), 25);
  setMemoryStatusForTest(std::nullopt);

  const passwd* pw = ::getpwuid(::geteuid());
  ASSERT_NE(pw, nullptr);
  EXPECT_EQ(userName(), QString::fromLocal8Bit(pw->pw_name));
  EXPECT_FALSE(osDescription().isEmpty());
}

#ifdef QV_OS_HELPER
// In each round two helpers start at once and try to register; exactly one may succeed. The
// results are sorted, so it does not matter which helper wins.
TEST_F(OsWindows, CheckThenRegisterIsOneStepForProgramsStartingAtOnce) {
  for (int round = 0; round < 5; ++round) {
    qv::test::HelperGroup starts(QV_OS_HELPER, {{"single", "Veduzedirurevuv A"}, {"single", "Veduzedirurevuv B"}});
    ASSERT_TRUE(starts.ready());
    starts.go();
    QStringList results = starts.results();
    results.sort();
    EXPECT_EQ(results, (QStringList{"refused", "registered"})) << "round " << round;
    EXPECT_EQ(openWindows().size(), 1);
  }  // the helpers end: their windows go
  EXPECT_TRUE(openWindows().isEmpty());
}
#endif

// With no runtime folder, the list must go to the cache folder even though a folder under the temp
// folder already exists for this uid.
TEST_F(OsWindows, TheListLivesInAFolderOfTheUsersOwn) {
  qunsetenv("QV_WINDOW_REGISTRY_DIR");
  const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR"), cache = qgetenv("XDG_CACHE_HOME"), temp = qgetenv("TMPDIR");
  qunsetenv("XDG_RUNTIME_DIR");
  qputenv("XDG_CACHE_HOME", QFile::encodeName(tmp.path() + "/cache"));
  qputenv("TMPDIR", QFile::encodeName(tmp.path() + "/tmp"));
  QDir().mkpath(tmp.path() + "/tmp");
  const bool root = ::geteuid() == 0;
  // Somebody else made the folder a program of old used under the system's temp folder.
  const QString shared = tmp.path() + QStringLiteral("/tmp/qv-fenster-%1").arg(::geteuid());
  QDir().mkpath(shared);
  // Only root can give the planted folder another owner; without root the folder stays the
  // tester's, and the check on the cache path still holds.
  if (root) ::chown(QFile::encodeName(shared).constData(), 65534, 65534);
  EXPECT_EQ(windowRegistryFolder(), tmp.path() + "/cache/QV/Fenster/");
  EXPECT_TRUE(windowRegistryProblem().isEmpty());
  {
    auto w = WindowRegistration::create("Veduzedirurevuv");
    EXPECT_TRUE(w);
    EXPECT_EQ(openWindows().size(), 1);
  }
  if (root) {
    // A folder of the list that is not the user's own is an error, never an empty list.
    ::chown(QFile::encodeName(tmp.path() + "/cache/QV/Fenster").constData(), 65534, 65534);
    EXPECT_EQ(windowRegistryFolder(), QString());
    EXPECT_TRUE(windowRegistryProblem().contains(tmp.path() + "/cache/QV/Fenster"));
    EXPECT_FALSE(WindowRegistration::create("Veduzedirurevuv"));
    EXPECT_FALSE(WindowListLock::take());
  }
  // A value that was empty when saved is restored by unsetting, so a variable that was set but
  // empty ends up unset.
  auto restore = [](const char* name, const QByteArray& value) {
    if (value.isEmpty()) qunsetenv(name);
    else qputenv(name, value);
  };
  restore("XDG_RUNTIME_DIR", runtime);
  restore("XDG_CACHE_HOME", cache);
  restore("TMPDIR", temp);
}

// The list's folder is reached by the rule for links: where its way passes a
// colleague's link in a folder everybody writes, the list cannot be used (the
// start-up says so) and nothing is made or registered where the link points,
// in the clerk's private folder.
TEST_F(OsWindows, TheListsFolderIsNeverMadeThroughAColleaguesLink) {
  // Needs a second user to plant a link in a folder everybody can write to.
  if (!qv::test::colleagueAvailable()) GTEST_SKIP() << "needs root to act as a second user";
  ::chmod(QFile::encodeName(tmp.path()).constData(), 0755);
  QDir().mkpath(tmp.path() + "/home/privat");
  ::chmod(QFile::encodeName(tmp.path() + "/home/privat").constData(), 0700);
  QDir().mkpath(tmp.path() + "/share");
  ASSERT_TRUE(qv::test::shareFolder(tmp.path() + "/share"));
  ASSERT_TRUE(qv::test::plantLinkAsColleague(tmp.path() + "/home/privat", tmp.path() + "/share/cache"));
  qputenv("QV_WINDOW_REGISTRY_DIR", QFile::encodeName(tmp.path() + "/share/cache/fenster"));
  EXPECT_EQ(windowRegistryFolder(), QString());
  EXPECT_TRUE(windowRegistryProblem().contains(tmp.path() + "/share/cache/fenster"));
  EXPECT_FALSE(WindowRegistration::create("Veduzedirurevuv"));
  EXPECT_TRUE(openWindows().isEmpty());
  // The private folder the link points to must stay empty, hidden files included.
  EXPECT_TRUE(QDir(tmp.path() + "/home/privat").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
  // The clerk's own folder works as before.
  qputenv("QV_WINDOW_REGISTRY_DIR", QFile::encodeName(tmp.path() + "/home/privat/fenster"));
  auto w = WindowRegistration::create("Veduzedirurevuv");
  ASSERT_TRUE(w);
  EXPECT_EQ(captions(), QStringList{"Veduzedirurevuv"});
}
