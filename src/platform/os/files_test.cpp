#include "testsupport/colleague.h"
#include "testsupport/helperprocs.h"
#include "testsupport/testenv.h"
#include "platform/os/datagate.h"
#include "platform/os/files.h"
#include "platform/os/folder.h"
#include "platform/os/gatedopen.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <functional>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace qv::os;

namespace {

using qv::test::writeFile;
using qv::test::readFile;

class OsFiles : public ::testing::Test {
protected:
  QTemporaryDir tmp;
  QString p(const QString& rel) const { return tmp.path() + QLatin1Char('/') + rel; }
};

} // namespace

TEST(OsErrors, ErrnoMapsToTheFileErrorNumbersShown) {
  struct Case { int err; int code; } cases[] = {
      {0, 0}, {ENOENT, 2}, {ENOTDIR, 3}, {EACCES, 5}, {EPERM, 5}, {EMFILE, 4}, {ENOTEMPTY, 16},
      {EXDEV, 17}, {EROFS, 19}, {EBUSY, 32}, {EAGAIN, 33}, {ENOSPC, 39}, {EDQUOT, 39}, {EEXIST, 80},
      {ELOOP, platformCodeBase + ELOOP}};
  for (const auto& c : cases) EXPECT_EQ(errorCodeFromErrno(c.err), c.code) << "errno " << c.err;
  EXPECT_FALSE(platformErrorText(platformCodeBase + ELOOP).isEmpty());
  EXPECT_FALSE(platformErrorText(37).isEmpty());
}

// A copy is whole at every size around the block it is read in: the empty
// file, a byte, a block less one, a block, a block and one, several blocks.
TEST_F(OsFiles, ACopyIsWholeAtEverySizeAroundItsReadBlock) {
  constexpr int kBlock = 1 << 20;
  for (const int size : {0, 1, 24, kBlock - 1, kBlock, kBlock + 1, 3 * kBlock + 7}) {
    SCOPED_TRACE(size);
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i) bytes[i] = char((i * 7 + i / 251) & 0xFF);
    writeFile(p("von.bin"), bytes);
    QFile::remove(p("nach.bin"));
    const OpResult r = copyFile(p("von.bin"), p("nach.bin"));
    ASSERT_TRUE(r.ok) << r.errors.join(u';').toStdString();
    EXPECT_EQ(readFile(p("nach.bin")), bytes);
  }
}

// A block shorter than asked that reaches the length looked at before ends
// the read without another call; without a length, or short of it, the read
// looks further. Shown on a pipe that has no more to give yet (a further call
// fails with EAGAIN), where a plain file would answer 0.
TEST(OsReadBlocks, AShortBlockAtTheLengthLookedAtEndsTheRead) {
  struct Case {
    qint64 length;
    bool ok;
  };
  const Case cases[] = {{10, true}, {-1, false}, {5, false}, {11, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_NONBLOCK | O_CLOEXEC), 0);
    ASSERT_EQ(::write(ends[1], "0123456789", 10), 10);
    QByteArray got;
    const bool ok = readBlocks(ends[0], [&](const char* data, qsizetype n) {
      got.append(data, n);
      return true;
    }, c.length);
    const int err = errno;
    ::close(ends[0]);
    ::close(ends[1]);
    EXPECT_EQ(ok, c.ok);
    if (!ok) {
      EXPECT_EQ(err, EAGAIN) << "a further call was made";
    }
    EXPECT_EQ(got, QByteArray("0123456789"));
  }
}

TEST_F(OsFiles, FindsNamesWithoutRegardToCase) {
  writeFile(p("2025SO/Liesmich.Txt"), "x");
  writeFile(p("2025SO/Tabellen/1_EnGeb/25SO1QV1_LEER.TAB"), "x");
  writeFile(p("DEVUDAZI.DBF"), "x");
  struct Case { const char* asked; const char* found; } cases[] = {
      {"2025SO/Liesmich.Txt", "2025SO/Liesmich.Txt"},
      {"2025so/LIESMICH.TXT", "2025SO/Liesmich.Txt"},
      {"devudazi.dbf", "DEVUDAZI.DBF"},
      {"2025SO/TABELLEN/1_engeb/25so1qv1_leer.tab", "2025SO/Tabellen/1_EnGeb/25SO1QV1_LEER.TAB"},
      {"2025SO/Dokumente/Leer.doc", nullptr},
      {"2025SO/../DEVUDAZI.DBF", nullptr},
  };
  for (const auto& c : cases) {
    const QString got = findPath(tmp.path(), QString::fromUtf8(c.asked));
    EXPECT_EQ(got, c.found ? p(QString::fromUtf8(c.found)) : QString()) << c.asked;
  }
}

TEST_F(OsFiles, WholePathsAreFoundWithoutRegardToCaseOfTheirFolders) {
  writeFile(p("DATEN/2023so/g12023so1.DBF"), "x");
  struct Case { const char* asked; const char* found; } cases[] = {
      {"DATEN/2023so/g12023so1.DBF", "DATEN/2023so/g12023so1.DBF"},
      {"DATEN/2023SO/G12023SO1.DBF", "DATEN/2023so/g12023so1.DBF"},
      {"daten/2023So/G12023so1.dbf", "DATEN/2023so/g12023so1.DBF"},
      {"DATEN/2023SO", "DATEN/2023so"},
      {"DATEN/2023WI/G12023SO1.DBF", nullptr},
  };
  for (const auto& c : cases) {
    const QString got = findPathNoCase(p(QString::fromUtf8(c.asked)));
    EXPECT_EQ(got, c.found ? p(QString::fromUtf8(c.found)) : QString()) << c.asked;
  }
  EXPECT_EQ(findPathNoCase(QString()), QString());
}

TEST_F(OsFiles, ExactNameWinsOverOtherCases) {
  writeFile(p("a/LIESMICH.TXT"), "upper");
  writeFile(p("a/Liesmich.Txt"), "mixed");
  EXPECT_EQ(findPath(tmp.path(), "a/Liesmich.Txt"), p("a/Liesmich.Txt"));
  EXPECT_EQ(findPath(tmp.path(), "a/LIESMICH.TXT"), p("a/LIESMICH.TXT"));
}

TEST_F(OsFiles, ListingFiltersWithoutRegardToCaseAndMarksFolders) {
  writeFile(p("t/a.tab"), "1");
  writeFile(p("t/B.TAB"), "22");
  writeFile(p("t/c.tabx"), "3");
  writeFile(p("t/Ü_LEER.Tab"), "4");
  QDir().mkpath(p("t/Sub.TAB"));
  QStringList names;
  for (const Entry& e : listFolder(p("t"), "*.TAB")) names << e.name + QLatin1Char(':') + e.attributes();
  EXPECT_EQ(names, QStringList({"a.tab:A", "B.TAB:A", "Sub.TAB:D", "Ü_LEER.Tab:A"}));
  names.clear();
  for (const Entry& e : listFolder(p("t"), "*.TAB", false)) names << e.name;
  EXPECT_EQ(names, QStringList({"a.tab", "B.TAB", "Ü_LEER.Tab"}));
  const auto all = listFolder(p("t"));
  ASSERT_EQ(all.size(), 5);
  EXPECT_EQ(all[1].size, 2);
  EXPECT_TRUE(listFolder(p("missing")).isEmpty());
  EXPECT_TRUE(listFolder(QString()).isEmpty());
  EXPECT_EQ(findPath(QString(), "t"), QString());
  EXPECT_EQ(lastErrorCode(), 3);
}

// A pattern matches the whole name, "?" one character; "*" and "*.*" keep
// every name, also one without a dot. A name that only starts with a match
// (its last character a line break) is no match.
TEST_F(OsFiles, APatternMatchesTheWholeName) {
  for (const char* n : {"A1.TAB", "a12.tab", "LIESMICH", "b1.tab\n"}) writeFile(p("m/") + QString::fromUtf8(n));
  struct Case {
    const char* pattern;
    QStringList names;
  } cases[] = {{"a?.tab", {"A1.TAB"}},
               {"*.TAB", {"A1.TAB", "a12.tab"}},
               {"*.*", {"A1.TAB", "a12.tab", "b1.tab\n", "LIESMICH"}},
               {"*", {"A1.TAB", "a12.tab", "b1.tab\n", "LIESMICH"}},
               {"b1.tab", {}}};
  for (const Case& c : cases) {
    QStringList names;
    for (const Entry& e : listFolder(p("m"), QString::fromUtf8(c.pattern))) names << e.name;
    names.sort(Qt::CaseInsensitive);
    EXPECT_EQ(names, c.names) << c.pattern;
  }
}

// Outside the data folder a link is listed as what it points to, and only
// when that lies inside the folder listed: a link to a file elsewhere, one
// that leads nowhere and one that leads back out through ".." are not.
TEST_F(OsFiles, ListingShowsOnlyLinksThatStayInsideTheFolder) {
  writeFile(p("t/Daten.TAB"), "12345");
  writeFile(p("t/Sub/x.TAB"), "1");
  writeFile(p("draussen.TAB"), "123");
  struct Case {
    const char* link;
    const char* target;
  } links[] = {{"t/Kopie.TAB", "Daten.TAB"},     {"t/Ordner", "Sub"},
               {"t/Fremd.TAB", "../draussen.TAB"}, {"t/Leer.TAB", "fehlt.TAB"},
               {"t/Sub2", "Sub/../../t/Sub"}};
  for (const Case& c : links) ASSERT_EQ(::symlink(c.target, QFile::encodeName(p(c.link)).constData()), 0) << c.link;
  QStringList names;
  for (const Entry& e : listFolder(p("t")))
    names << e.name + QLatin1Char(':') + e.attributes() + QLatin1Char(':') + QString::number(e.size);
  EXPECT_EQ(names, QStringList({"Daten.TAB:A:5", "Kopie.TAB:A:5", "Ordner:D:0", "Sub:D:0", "Sub2:D:0"}));
}

TEST_F(OsFiles, CopyTreeCopiesEverythingAndReplacesReadOnlyTargets) {
  writeFile(p("src/Liesmich.Txt"), "marker");
  writeFile(p("src/.versteckt"), "hidden");
  writeFile(p("src/Tabellen/1_EnGeb/x_LEER.TAB"), "tab");
  QDir().mkpath(p("src/Leer/Auch"));
  writeFile(p("dst/Liesmich.Txt"), "old content");
  ASSERT_EQ(::chmod(QFile::encodeName(p("dst/Liesmich.Txt")).constData(), 0444), 0);

  const OpResult r = copyTree(p("src"), p("dst"));
  EXPECT_TRUE(r.ok) << r.errors.join('\n').toStdString();
  EXPECT_EQ(r.files, 3);
  EXPECT_EQ(readFile(p("dst/Liesmich.Txt")), "marker");
  EXPECT_EQ(readFile(p("dst/.versteckt")), "hidden");
  EXPECT_EQ(readFile(p("dst/Tabellen/1_EnGeb/x_LEER.TAB")), "tab");
  EXPECT_TRUE(QFileInfo(p("dst/Leer/Auch")).isDir());
  EXPECT_EQ(QFileInfo(p("dst/Liesmich.Txt")).lastModified(), QFileInfo(p("src/Liesmich.Txt")).lastModified());
  // No scratch files are left behind.
  EXPECT_EQ(QDir(p("dst")).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

TEST_F(OsFiles, CopyTreeNeverReportsSuccessAfterAFailure) {
  writeFile(p("src/a.txt"), "a");
  writeFile(p("outside.txt"), "secret");
  ASSERT_EQ(::symlink(QFile::encodeName(p("outside.txt")).constData(), QFile::encodeName(p("src/link.txt")).constData()), 0);
  OpResult r = copyTree(p("src"), p("dst"));
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.errors.size(), 1);
  EXPECT_EQ(readFile(p("dst/a.txt")), "a");
  EXPECT_FALSE(QFileInfo::exists(p("dst/link.txt")));

  r = copyTree(p("missing"), p("dst2"));
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.errorCode, 3);

  r = copyTree(p("src"), p("src/inner"));
  EXPECT_FALSE(r.ok);
  EXPECT_FALSE(QFileInfo::exists(p("src/inner")));

  if (::geteuid() != 0) {
    writeFile(p("ro/x.txt"), "x");
    ::chmod(QFile::encodeName(p("ro")).constData(), 0555);
    writeFile(p("src2/x.txt"), "new");
    r = copyTree(p("src2"), p("ro"));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.errorCode, 5);
    EXPECT_EQ(readFile(p("ro/x.txt")), "x");
    ::chmod(QFile::encodeName(p("ro")).constData(), 0755);
  }
}

TEST_F(OsFiles, CopyFileReportsTheErrorCode) {
  EXPECT_EQ(copyFile(p("nix.txt"), p("b.txt")).errorCode, 2);
  writeFile(p("a.txt"), "a");
  EXPECT_EQ(copyFile(p("a.txt"), p("kein/ordner/b.txt")).errorCode, 3);
  EXPECT_TRUE(copyFile(p("a.txt"), p("b.txt")).ok);
  EXPECT_EQ(readFile(p("b.txt")), "a");
}

TEST_F(OsFiles, RemoveFileTakesAFileAndNeverAFolder) {
  writeFile(p("a.txt"), "a");
  ASSERT_TRUE(QDir().mkpath(p("leer")));
  EXPECT_FALSE(removeFile(p("leer")));
  EXPECT_EQ(lastErrorCode(), 5);
  EXPECT_TRUE(QFileInfo(p("leer")).isDir());
  EXPECT_TRUE(removeFile(p("a.txt")));
  EXPECT_EQ(lastErrorCode(), 0);
  EXPECT_FALSE(QFileInfo::exists(p("a.txt")));
}

TEST_F(OsFiles, RemoveTreeReportsWhatStays) {
  if (::geteuid() == 0) GTEST_SKIP() << "root may remove anything";
  writeFile(p("d/locked/x.txt"), "x");
  writeFile(p("d/free.txt"), "x");
  ::chmod(QFile::encodeName(p("d/locked")).constData(), 0555);
  const OpResult r = removeTree(Folder::open(tmp.path()), "d");
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(QFileInfo::exists(p("d/locked/x.txt")));
  ::chmod(QFile::encodeName(p("d/locked")).constData(), 0755);
}

// A folder emptied with a mark keeps the mark while anything else is still
// there: it goes after every other name, and stays when something could not
// go (here a sub-folder exchanged by a colleague between the look at it and
// its removal, which is left alone).
TEST_F(OsFiles, EmptyingAFolderTakesItsMarkLastAndKeepsItWhenSomethingStays) {
  struct Case {
    const char* name;
    bool exchange;
    bool emptied;
  } cases[] = {{"everything goes", false, true}, {"a sub-folder exchanged", true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QDir(p("top")).removeRecursively();
    QDir(p("other")).removeRecursively();
    // Only the mark and one sub-folder at the top: the sub-folder is the
    // first name looked at there.
    writeFile(p("top/.mark"), "mark");
    writeFile(p("top/sub/b.txt"));
    writeFile(p("top/sub/deeper/c.txt"));
    int calls = 0, markGoneBefore = 0;
    const auto before = [&] {
      if (!QFileInfo::exists(p("top/.mark"))) ++markGoneBefore;
      if (c.exchange && calls++ == 0) {
        ASSERT_TRUE(QDir().rename(p("top/sub"), p("other")));
        writeFile(p("top/sub/planted.txt"));
      }
    };
    OpResult r;
    emptyFolder(Folder::open(p("top")), r, ".mark", before);
    EXPECT_EQ(r.ok, c.emptied);
    EXPECT_EQ(markGoneBefore, 0);
    EXPECT_EQ(QFileInfo::exists(p("top/.mark")), !c.emptied);
    EXPECT_TRUE(QFileInfo(p("top")).isDir());
    if (c.emptied) EXPECT_TRUE(QDir(p("top")).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
    else EXPECT_TRUE(QFileInfo::exists(p("top/sub/planted.txt")) && QFileInfo::exists(p("other/deeper/c.txt")));
  }
}

TEST_F(OsFiles, CreationDoesNotFollowPlantedLinks) {
  writeFile(p("victim.txt"), "victim");
  ASSERT_EQ(::symlink(QFile::encodeName(p("victim.txt")).constData(), QFile::encodeName(p("Prot.TXT")).constData()), 0);
  EXPECT_LT(openFile(p("Prot.TXT"), O_WRONLY | O_CREAT | O_TRUNC), 0);
  EXPECT_LT(openFile(p("Prot.TXT"), O_WRONLY | O_CREAT | O_EXCL | O_TRUNC), 0);
  EXPECT_EQ(readFile(p("victim.txt")), "victim");
  const int fd = openFile(p("neu.txt"), O_WRONLY | O_CREAT | O_EXCL);
  ASSERT_GE(fd, 0);
  ::close(fd);
  EXPECT_EQ(QFileInfo(p("neu.txt")).permissions() & (QFile::ReadOther | QFile::ReadGroup), 0);
  EXPECT_LT(openFile(p("neu.txt"), O_WRONLY | O_CREAT | O_EXCL), 0);
  EXPECT_EQ(lastErrorCode(), 80);
}

TEST_F(OsFiles, ProbeWritableLeavesNothingBehind) {
  EXPECT_TRUE(probeWritable(tmp.path(), "TEST.TXT"));
  EXPECT_FALSE(QFileInfo::exists(p("TEST.TXT")));
  writeFile(p("victim.txt"), "victim");
  ::symlink(QFile::encodeName(p("victim.txt")).constData(), QFile::encodeName(p("TEST.TXT")).constData());
  EXPECT_TRUE(probeWritable(tmp.path(), "TEST.TXT"));  // the planted link is replaced, not followed
  EXPECT_EQ(readFile(p("victim.txt")), "victim");
  EXPECT_FALSE(probeWritable(p("missing"), "TEST.TXT"));
  if (::geteuid() != 0) {
    QDir().mkpath(p("ro"));
    ::chmod(QFile::encodeName(p("ro")).constData(), 0555);
    EXPECT_FALSE(probeWritable(p("ro"), "TEST.TXT"));
    ::chmod(QFile::encodeName(p("ro")).constData(), 0755);
  }
}

TEST_F(OsFiles, PrivateFoldersAreTheUsersAlone) {
  EXPECT_TRUE(makePrivateFolder(p("a/b/temp")));
  struct stat st {};
  ASSERT_EQ(::lstat(QFile::encodeName(p("a/b/temp")).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  QDir().mkpath(p("open"));
  ::chmod(QFile::encodeName(p("open")).constData(), 0777);
  EXPECT_FALSE(isPrivateFolder(p("open")));
  EXPECT_TRUE(makePrivateFolder(p("open")));
  EXPECT_TRUE(isPrivateFolder(p("open")));
  ::symlink(QFile::encodeName(p("open")).constData(), QFile::encodeName(p("planted")).constData());
  EXPECT_FALSE(isPrivateFolder(p("planted")));
  EXPECT_FALSE(makePrivateFolder(p("planted")));

  qputenv("XDG_CACHE_HOME", QFile::encodeName(p("cache")));
  const QString t = userTempFolder();
  qunsetenv("XDG_CACHE_HOME");
  EXPECT_EQ(t, p("cache/QV/Temp/"));
  EXPECT_TRUE(isPrivateFolder(t));
}

namespace {

QByteArray enc(const QString& path) { return QFile::encodeName(path); }

mode_t modeOf(const QString& path) {
  struct stat st {};
  return ::lstat(enc(path).constData(), &st) == 0 ? st.st_mode & 07777 : 07777;
}
gid_t groupOf(const QString& path) {
  struct stat st {};
  return ::lstat(enc(path).constData(), &st) == 0 ? st.st_gid : gid_t(-1);
}

// The umask of a block, restored on every way out.
struct Umask {
  explicit Umask(mode_t m) : previous(qv::os::setProcessUmask(m)) {}
  ~Umask() { qv::os::setProcessUmask(previous); }
  mode_t previous;
};

#ifdef QV_OS_HELPER
// A helper process that swaps folder for a link to target and back until its
// rounds or its time are used up.
struct Swapper {
  Swapper(const QString& folder, const QString& target)
      : group(QV_OS_HELPER, {{"swap", folder, target, "200000", "3000"}}) {
    ok = group.ready();
    group.go();
  }
  // Whether it swapped at all (the race was run).
  bool swapped() {
    const QString r = group.results().value(0);
    return r.startsWith("done ") && r.mid(5).toInt() > 0;
  }
  qv::test::HelperGroup group;
  bool ok = false;
};
#endif

} // namespace

#ifdef QV_OS_HELPER
TEST_F(OsFiles, RemoveTreeIsNeverSteeredOutsideByAFolderSwappedForALink) {
  writeFile(p("outside/t/fremd.txt"), "bleibt");
  QDir().mkpath(p("data/s/t"));
  Swapper swapper(p("data/s"), p("outside"));
  ASSERT_TRUE(swapper.ok);
  int removed = 0, lost = 0;
  for (QElapsedTimer clock; !clock.isValid() || clock.elapsed() < 3000; clock.isValid() ? void() : clock.start()) {
    // Made through the real folder only (the swap may stand in its place).
    const int s = ::open(enc(p("data/s")).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    if (s >= 0) {
      ::mkdirat(s, "t", 0755);
      ::close(s);
    }
    // The way ORDNERENTFERNEN reaches a folder inside the data folder.
    if (removeTree(Folder::open(p("data")).below("s"), "t").ok) ++removed;
    if (!QFileInfo::exists(p("outside/t/fremd.txt"))) {
      ++lost;
      writeFile(p("outside/t/fremd.txt"), "bleibt");
    }
    if (removed > 2000) break;
  }
  EXPECT_TRUE(swapper.swapped());
  EXPECT_EQ(lost, 0) << "removals that reached outside the data path";
  EXPECT_GT(removed, 0);
}

TEST_F(OsFiles, CopyTreeNeverCopiesFromNorWritesThroughAFolderSwappedForALink) {
  writeFile(p("src/sub/a.txt"), "a");
  writeFile(p("outside/secret"), "geheim");
  int leaked = 0, rounds = 0;
  {
    Swapper swapper(p("src/sub"), p("outside"));
    ASSERT_TRUE(swapper.ok);
    for (QElapsedTimer clock; !clock.isValid() || clock.elapsed() < 3000; clock.isValid() ? void() : clock.start()) {
      const QString dst = p("dst%1").arg(rounds++);
      copyTree(p("src"), dst);
      if (QFileInfo::exists(dst + "/sub/secret")) ++leaked;
      removeTree(Folder::open(tmp.path()), QFile::encodeName(QFileInfo(dst).fileName()));
      if (rounds > 1000) break;
    }
    EXPECT_TRUE(swapper.swapped());
  }
  EXPECT_EQ(leaked, 0) << "copies of a file outside the source";

  // The target's folder swapped for a link: nothing is written through it.
  writeFile(p("dst/sub/alt.txt"), "alt");
  int written = 0;
  {
    Swapper swapper(p("dst/sub"), p("victim"));
    ASSERT_TRUE(swapper.ok);
    QDir().mkpath(p("victim"));
    for (QElapsedTimer clock; !clock.isValid() || clock.elapsed() < 3000; clock.isValid() ? void() : clock.start()) {
      copyTree(p("src"), p("dst"));
      if (QFileInfo::exists(p("victim/a.txt"))) {
        ++written;
        QFile::remove(p("victim/a.txt"));
      }
      if (++rounds > 2000) break;
    }
    EXPECT_TRUE(swapper.swapped());
  }
  EXPECT_EQ(written, 0) << "files written into the link's target";
  EXPECT_EQ(readFile(p("dst/sub/a.txt")), "a");
}
#endif

TEST_F(OsFiles, ADeepTreeIsRemovedWithoutMemoryPerLevel) {
  constexpr int kDepth = 15000;
  QDir().mkpath(p("deep"));
  int fd = ::open(enc(p("deep")).constData(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  for (int i = 0; i < kDepth; ++i) {
    ASSERT_EQ(::mkdirat(fd, "ebene", 0755), 0);
    const int next = ::openat(fd, "ebene", O_RDONLY | O_DIRECTORY);
    ::close(fd);
    ASSERT_GE(next, 0);
    fd = next;
  }
  const int file = ::openat(fd, "x.txt", O_WRONLY | O_CREAT, 0644);
  ::close(file);
  ::close(fd);
  struct rusage before {}, after {};
  ::getrusage(RUSAGE_SELF, &before);
  const OpResult r = removeTree(Folder::open(tmp.path()), "deep");
  ::getrusage(RUSAGE_SELF, &after);
  EXPECT_TRUE(r.ok) << r.errors.value(0).left(200).toStdString();
  EXPECT_EQ(r.files, 1);
  EXPECT_FALSE(QFileInfo::exists(p("deep")));
  EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64 * 1024) << "kB more at the peak";
}

TEST_F(OsFiles, CopiesFollowTheSourcesModeAndTheFoldersGroup) {
  // A data folder shared by a group: 2775, umask 002.
  const Umask umask(002);
  QDir().mkpath(p("install/2023SO/Tabellen"));
  writeFile(p("install/2023SO/G1.DBF"), "g1");
  writeFile(p("install/2023SO/Tabellen/t.TAB"), "t");
  writeFile(p("install/2023SO/DEVUDAZI.DBF"), "neu");
  writeFile(p("install/2023SO/nur_lesen.txt"), "r");
  ::chmod(enc(p("install/2023SO/G1.DBF")).constData(), 0664);
  ::chmod(enc(p("install/2023SO/DEVUDAZI.DBF")).constData(), 0664);
  ::chmod(enc(p("install/2023SO/nur_lesen.txt")).constData(), 0444);
  ::chmod(enc(p("install/2023SO/Tabellen")).constData(), 0775);
  QDir().mkpath(p("data/2023SO"));
  writeFile(p("data/2023SO/DEVUDAZI.DBF"), "alt");
  ::chmod(enc(p("data/2023SO/DEVUDAZI.DBF")).constData(), 0660);
  const bool groups = ::geteuid() == 0;  // only root may hand a folder to another group here
  const gid_t group = 1234;
  if (groups) {
    ASSERT_EQ(::chown(enc(p("data")).constData(), uid_t(-1), group), 0);
    ASSERT_EQ(::chown(enc(p("data/2023SO")).constData(), uid_t(-1), group), 0);
    ASSERT_EQ(::chown(enc(p("data/2023SO/DEVUDAZI.DBF")).constData(), uid_t(-1), group), 0);
  }
  ::chmod(enc(p("data")).constData(), 02775);
  ::chmod(enc(p("data/2023SO")).constData(), 02775);

  const OpResult r = copyTree(p("install/2023SO"), p("data/2023SO"));
  ASSERT_TRUE(r.ok) << r.errors.join('\n').toStdString();
  EXPECT_EQ(modeOf(p("data/2023SO/G1.DBF")), 0664u) << "new files: the source's mode less the umask";
  EXPECT_EQ(modeOf(p("data/2023SO/nur_lesen.txt")), 0444u);
  EXPECT_EQ(modeOf(p("data/2023SO/Tabellen/t.TAB")), 0664u);
  EXPECT_EQ(modeOf(p("data/2023SO/Tabellen")) & 0777, 0775u);
  EXPECT_EQ(modeOf(p("data/2023SO/DEVUDAZI.DBF")), 0660u) << "a replaced file keeps its mode";
  EXPECT_EQ(readFile(p("data/2023SO/DEVUDAZI.DBF")), "neu");
  EXPECT_EQ(copyFile(p("install/2023SO/G1.DBF"), p("data/G1.DBF")).ok, true);
  EXPECT_EQ(modeOf(p("data/G1.DBF")), 0664u);
  if (groups) {
    for (const char* f : {"data/2023SO/G1.DBF", "data/2023SO/Tabellen", "data/2023SO/Tabellen/t.TAB",
                          "data/2023SO/DEVUDAZI.DBF", "data/G1.DBF"})
      EXPECT_EQ(groupOf(p(f)), group) << f;
    // A replaced file keeps its group even where the folder would give another.
    ::chmod(enc(p("data/2023SO")).constData(), 0775);
    ASSERT_EQ(::chown(enc(p("data/2023SO")).constData(), uid_t(-1), 0), 0);
    ASSERT_TRUE(copyFile(p("install/2023SO/G1.DBF"), p("data/2023SO/G1.DBF")).ok);
    EXPECT_EQ(groupOf(p("data/2023SO/G1.DBF")), group);
    EXPECT_EQ(modeOf(p("data/2023SO/G1.DBF")), 0664u);
  }
}

TEST_F(OsFiles, OpeningByNameRefusesLinksForWritingAndNeverHangsOnAFifo) {
  writeFile(p("victim/v.txt"), "victim");
  ASSERT_EQ(::symlink(enc(p("victim/v.txt")).constData(), enc(p("X")).constData()), 0);
  ASSERT_EQ(::mkfifo(enc(p("fifo")).constData(), 0600), 0);
  // Should an open hang on the FIFO, a reader set up after a while frees it,
  // so that the test fails instead of hanging.
  std::atomic<bool> done {false}, freed {false};
  std::thread watchdog([&] {
    for (int i = 0; i < 300 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (done) return;
    freed = true;
    const int r = ::open(enc(p("fifo")).constData(), O_RDONLY | O_NONBLOCK);
    const int w = ::open(enc(p("fifo")).constData(), O_WRONLY | O_NONBLOCK);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ::close(r), ::close(w);
  });
  struct Case { const char* name; int flags; int code; } cases[] = {
      {"X", O_RDWR, platformCodeBase + ELOOP},
      {"X", O_WRONLY | O_APPEND, platformCodeBase + ELOOP},
      {"fifo", O_WRONLY | O_CREAT | O_TRUNC, notAFileCode},
      {"fifo", O_RDONLY, notAFileCode},
      {"fifo", O_RDWR, notAFileCode},
      {"victim", O_RDONLY, notAFileCode},
  };
  for (const auto& c : cases) {
    EXPECT_LT(openFile(p(c.name), c.flags), 0) << c.name;
    EXPECT_EQ(lastErrorCode(), c.code) << c.name;
  }
  EXPECT_LT(openFile(p("fifo"), O_WRONLY | O_CREAT | O_TRUNC), 0);
  done = true;
  watchdog.join();
  EXPECT_FALSE(freed) << "an open hung on the FIFO";
  EXPECT_EQ(readFile(p("victim/v.txt")), "victim");
  const int fd = openFile(p("X"), O_RDONLY);  // reading may follow a link
  EXPECT_GE(fd, 0);
  ::close(fd);
  EXPECT_FALSE(platformErrorText(notAFileCode).isEmpty());
}

#ifdef QV_OS_HELPER
TEST_F(OsFiles, WorkstationsProbingTheDataPathAtOnceAllSucceed) {
  QDir().mkpath(p("DATEN"));
  qv::test::HelperGroup probes(QV_OS_HELPER, std::vector<QStringList>(3, QStringList{"probe", p("DATEN"), "200"}));
  ASSERT_TRUE(probes.ready());
  probes.go();
  EXPECT_EQ(probes.results(), QStringList(3, "done 0"));
  EXPECT_TRUE(QDir(p("DATEN")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
}
#endif

TEST_F(OsFiles, ATempFolderIsSafeOnlyWhenNobodyElseCanSwapItOnTheWayUp) {
  auto folder = [&](const char* rel, mode_t mode) {
    QDir().mkpath(p(rel));
    ::chmod(enc(p(rel)).constData(), mode);
  };
  folder("offen", 0777);
  folder("offen/mytemp", 0700);
  folder("klebrig", 01777);
  folder("klebrig/mytemp", 0700);
  folder("eigen", 0755);
  folder("eigen/mytemp", 0700);
  folder("eigen/gruppe", 0770);
  ASSERT_EQ(::symlink(enc(p("eigen/mytemp")).constData(), enc(p("offen/link")).constData()), 0);
  ASSERT_EQ(::symlink(enc(p("eigen/mytemp")).constData(), enc(p("eigen/link")).constData()), 0);
  const bool rootOwned = ::geteuid() == 0;  // a sticky folder ends the walk only when root owns it
  struct Case { const char* rel; bool safe; } cases[] = {
      {"offen/mytemp", false},  // another user could swap it for a link
      {"offen/link", false},
      {"offen", false},
      {"klebrig/mytemp", rootOwned},
      {"klebrig", false},
      {"eigen/mytemp", true},
      {"eigen/link", true},
      {"eigen/gruppe", false},
      {"fehlt", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isSafeFolder(p(c.rel)), c.safe) << c.rel;
  EXPECT_FALSE(holdTempFolder(p("offen/mytemp")));
}

#ifdef QV_OS_HELPER
TEST_F(OsFiles, FilesOfTheHeldTempFolderNeverGoWhereASwappedLinkPoints) {
  QDir().mkpath(p("eigen/mytemp"));
  QDir().mkpath(p("fremd"));
  ::chmod(enc(p("eigen")).constData(), 0755);
  ::chmod(enc(p("eigen/mytemp")).constData(), 0700);
  ASSERT_TRUE(holdTempFolder(p("eigen/mytemp/")));
  int written = 0;
  {
    Swapper swapper(p("eigen/mytemp"), p("fremd"));
    ASSERT_TRUE(swapper.ok);
    for (QElapsedTimer clock; !clock.isValid() || clock.elapsed() < 3000; clock.isValid() ? void() : clock.start()) {
      const QString name = p("eigen/mytemp/Prot_Plaus_%1.TXT").arg(written);
      const int fd = openFile(name, O_WRONLY | O_CREAT | O_EXCL, 0600);
      if (fd >= 0) ::close(fd), ++written;
      removeFile(name);
      if (written > 2000) break;
    }
    EXPECT_TRUE(swapper.swapped());
  }
  releaseTempFolder();
  EXPECT_GT(written, 0);
  EXPECT_TRUE(QDir(p("fremd")).entryList(QDir::Files).isEmpty()) << "protocols written where the link pointed";
  EXPECT_TRUE(QDir(p("eigen/mytemp")).entryList(QDir::Files).isEmpty());
}
#endif

// Every by-path form reaches a name of the held temp folder through the
// folder held (a new folder and a rename through a folder held by the
// caller): with the folder moved away and a link to another folder put in
// its place, each act lands in the folder held, none where the link points.
TEST_F(OsFiles, EveryActOnANameOfTheHeldTempFolderStaysInTheFolderHeld) {
  QDir().mkpath(p("eigen/mytemp"));
  QDir().mkpath(p("fremd"));
  ::chmod(enc(p("eigen")).constData(), 0755);
  ::chmod(enc(p("eigen/mytemp")).constData(), 0700);
  writeFile(p("quelle.txt"), "q");
  writeFile(p("eigen/mytemp/alt.txt"), "alt");
  writeFile(p("fremd/alt.txt"), "fremd");
  ASSERT_TRUE(holdTempFolder(p("eigen/mytemp")));
  const Folder held = Folder::open(p("eigen/mytemp"));
  ASSERT_EQ(::rename(enc(p("eigen/mytemp")).constData(), enc(p("eigen/weg")).constData()), 0);
  ASSERT_EQ(::symlink(enc(p("fremd")).constData(), enc(p("eigen/mytemp")).constData()), 0);
  const QString t = p("eigen/mytemp/");
  struct Act {
    const char* what;
    std::function<bool()> act;
  } acts[] = {
      {"openFile (create)", [&] { return UniqueFd(openFile(t + "neu.txt", O_WRONLY | O_CREAT | O_EXCL)).valid(); }},
      {"copyFile", [&] { return copyFile(p("quelle.txt"), t + "kopie.txt").ok; }},
      {"makeFolder", [&] { return held.makeFolder("Ordner").valid(); }},
      {"renameNoReplace", [&] { return held.renameNoReplace("neu.txt", held, "umbenannt.txt"); }},
      {"removeFile", [&] { return removeFile(t + "alt.txt"); }},
  };
  for (const Act& a : acts) EXPECT_TRUE(a.act()) << a.what;
  releaseTempFolder();
  EXPECT_EQ(QDir(p("eigen/weg")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
            QStringList({"kopie.txt", "Ordner", "umbenannt.txt"}));
  EXPECT_EQ(QDir(p("fremd")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList({"alt.txt"}));
  EXPECT_EQ(readFile(p("fremd/alt.txt")), "fremd");
}

namespace {

// A folder tree the colleague of the tests can enter: the clerk (root) has
// his own folder home/ (0755) with privat/ (0700) and his own shortcut
// home/kurz -> privat; share/ lets everybody write (as a share's folder
// does), and there the colleague plants share/Vorlagen -> home/privat.
class OsFilesColleague : public OsFiles {
protected:
  void SetUp() override {
    if (!qv::test::colleagueAvailable()) GTEST_SKIP() << "needs root to act as a second user";
    ::chmod(enc(tmp.path()).constData(), 0755);
    writeFile(p("home/privat/geheim.txt"), "geheim");
    QDir().mkpath(p("home/privat/Sub"));
    ::chmod(enc(p("home")).constData(), 0755);
    ::chmod(enc(p("home/privat")).constData(), 0700);
    ::chmod(enc(p("home/privat/Sub")).constData(), 0700);
    ASSERT_EQ(::symlink(enc(p("home/privat")).constData(), enc(p("home/kurz")).constData()), 0);
    QDir().mkpath(p("share"));
    ASSERT_TRUE(qv::test::shareFolder(p("share")));
    ASSERT_TRUE(qv::test::plantLinkAsColleague(p("home/privat"), p("share/Vorlagen")));
  }
  QStringList privat() const {
    return QDir(p("home/privat")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
  }
};

} // namespace

// The helpers that look for or make folders outside the data path walk by
// the rule for links: the colleague's link in the share leads nowhere (no
// name of the clerk's private folder is looked up or made through it), the
// clerk's own shortcut keeps working.
TEST_F(OsFilesColleague, LookupsAndPrivateFoldersNeverGoThroughAColleaguesLink) {
  const QStringList before = privat();
  // The lookup without regard to case lists nothing behind the link: the rest
  // comes back as written, and the open that follows names the link.
  for (const QString& found : {findPath(p("share"), "vorlagen/GEHEIM.TXT"), findPathNoCase(p("share/Vorlagen/GEHEIM.TXT"))}) {
    EXPECT_FALSE(found.endsWith("geheim.txt")) << found.toStdString();
    QByteArray bytes;
    EXPECT_FALSE(readWholeFile(found, bytes)) << found.toStdString();
    EXPECT_EQ(lastErrorCode(), linkRefusedCode) << found.toStdString();
    EXPECT_TRUE(gateRefusalText().contains(p("share/Vorlagen"))) << gateRefusalText().toStdString();
  }
  EXPECT_EQ(findPath(p("home"), "KURZ/GEHEIM.TXT"), p("home/kurz/geheim.txt"));
  EXPECT_EQ(findPathNoCase(p("home/kurz/GEHEIM.TXT")), p("home/kurz/geheim.txt"));
  // A private folder behind the colleague's link is none of the clerk's, and
  // none is made there; behind the clerk's own shortcut it is.
  struct Case { const char* rel; bool privateFolder; } cases[] = {
      {"share/Vorlagen/Sub", false},
      {"share/Vorlagen", false},
      {"home/kurz/Sub", true},
      {"home/privat/Sub", true},
  };
  for (const Case& c : cases) EXPECT_EQ(isPrivateFolder(p(c.rel)), c.privateFolder) << c.rel;
  QByteArray sub;
  const Folder behindLink = Folder::openParent(p("share/Vorlagen/Sub"), &sub).folder(sub);
  EXPECT_FALSE(behindLink.valid() && trust::privateFolder(trust::User::self(), behindLink.fd()));
  EXPECT_FALSE(makePrivateFolder(p("share/Vorlagen/Neu")));
  EXPECT_FALSE(makePrivateFolder(p("share/Vorlagen/Neu/Temp")));
  EXPECT_EQ(privat(), before) << "a folder made in the clerk's private folder";
  EXPECT_TRUE(makePrivateFolder(p("home/kurz/Eigen/Temp")));
  EXPECT_TRUE(QFileInfo(p("home/privat/Eigen/Temp")).isDir());
  EXPECT_EQ(modeOf(p("home/privat/Eigen/Temp")), 0700u);
}

// The temp folder is held as the check's own walk opened it: a folder the
// colleague planted as a link (in a sticky folder, where he may add names) is
// not held, and nothing named in it is written where the link points.
TEST_F(OsFilesColleague, ATempFolderIsHeldAsTheCheckOpenedIt) {
  QDir().mkpath(p("klebrig"));
  ::chmod(enc(p("klebrig")).constData(), 01777);
  ASSERT_TRUE(qv::test::plantLinkAsColleague(p("home/privat/Sub"), p("klebrig/qv-temp")));
  const QStringList before = QDir(p("home/privat/Sub")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
  EXPECT_FALSE(holdTempFolder(p("klebrig/qv-temp")));
  UniqueFd fd(openFile(p("klebrig/qv-temp/Prot.TXT"), O_WRONLY | O_CREAT | O_EXCL));
  EXPECT_FALSE(fd.valid());
  EXPECT_EQ(lastErrorCode(), linkRefusedCode);
  EXPECT_EQ(QDir(p("home/privat/Sub")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
  // The clerk's own temp folder, reached through his own shortcut, is held:
  // what is named in it lands in the folder the check opened.
  ASSERT_TRUE(holdTempFolder(p("home/kurz/Sub")));
  UniqueFd own(openFile(p("home/kurz/Sub/Prot.TXT"), O_WRONLY | O_CREAT | O_EXCL));
  EXPECT_TRUE(own.valid());
  own.reset();
  EXPECT_TRUE(QFileInfo::exists(p("home/privat/Sub/Prot.TXT")));
  releaseTempFolder();
}

TEST_F(OsFiles, TheModeOfANewFolderFollowsTheUmaskReadOncePerProcess) {
  const Umask restore(022);
  // The mode from the mask set, for the masks a clerk's session has.
  const struct {
    mode_t mask;
    int mode;
  } cases[] = {{022, 0755}, {002, 0775}, {077, 0700}, {027, 0750}, {0, 0777}};
  for (const auto& c : cases) {
    qv::os::setProcessUmask(c.mask);
    EXPECT_EQ(qv::os::newFolderMode(), c.mode) << std::oct << c.mask;
    // What a folder made now really gets, told by the kernel.
    const QString made = p(QStringLiteral("m%1").arg(int(c.mask), 0, 8));
    ASSERT_EQ(::mkdir(enc(made).constData(), 0777), 0);
    EXPECT_EQ(int(modeOf(made)), c.mode) << std::oct << c.mask;
  }
  // Forgotten, the mask is read from the kernel at the next call, and only
  // then: a change behind the os layer's back is not read again per mode.
  ::umask(027);
  qv::os::forgetUmaskForTests();
  EXPECT_EQ(qv::os::newFolderMode(), 0750);
  ::umask(022);
  EXPECT_EQ(qv::os::newFolderMode(), 0750) << "read once, not per mode";
  qv::os::forgetUmaskForTests();
  EXPECT_EQ(qv::os::newFolderMode(), 0755);
}
