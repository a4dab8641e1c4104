#include "testsupport/testenv.h"
#include "platform/os/files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <sys/stat.h>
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

TEST_F(OsFiles, RemoveTreeStaysInsideTheGivenFolder) {
  writeFile(p("data/2019SO/Liesmich.Txt"), "x");
  writeFile(p("data/2019SO/Tabellen/t.TAB"), "x");
  writeFile(p("keep/important.txt"), "keep");
  ASSERT_EQ(::symlink(QFile::encodeName(p("keep")).constData(),
                      QFile::encodeName(p("data/2019SO/Tabellen/link")).constData()), 0);
  ASSERT_EQ(::symlink(QFile::encodeName(p("keep")).constData(), QFile::encodeName(p("data/alias")).constData()), 0);

  struct Refused { QString path; } refused[] = {
      {p("keep")}, {p("data/../keep")}, {p("data")}, {p("data/alias")}, {p("data/.")}, {QString()}};
  for (const auto& c : refused) {
    const OpResult r = removeTree(c.path, p("data"));
    EXPECT_FALSE(r.ok) << c.path.toStdString();
  }
  EXPECT_TRUE(QFileInfo(p("data/2019SO/Liesmich.Txt")).exists());

  const OpResult r = removeTree(p("data/2019SO"), p("data"));
  EXPECT_TRUE(r.ok) << r.errors.join('\n').toStdString();
  EXPECT_FALSE(QFileInfo::exists(p("data/2019SO")));
  EXPECT_EQ(readFile(p("keep/important.txt")), "keep");

  EXPECT_EQ(removeTree(p("data/2019SO"), p("data")).errorCode, 3);
}

TEST_F(OsFiles, RemoveTreeReportsWhatStays) {
  if (::geteuid() == 0) GTEST_SKIP() << "root may remove anything";
  writeFile(p("d/locked/x.txt"), "x");
  writeFile(p("d/free.txt"), "x");
  ::chmod(QFile::encodeName(p("d/locked")).constData(), 0555);
  const OpResult r = removeTree(p("d"));
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(QFileInfo::exists(p("d/locked/x.txt")));
  ::chmod(QFile::encodeName(p("d/locked")).constData(), 0755);
}

TEST_F(OsFiles, CreationDoesNotFollowPlantedLinks) {
  writeFile(p("victim.txt"), "victim");
  ASSERT_EQ(::symlink(QFile::encodeName(p("victim.txt")).constData(), QFile::encodeName(p("Prot.TXT")).constData()), 0);
  EXPECT_LT(createFileNoFollow(p("Prot.TXT"), false, true), 0);
  EXPECT_LT(createFileNoFollow(p("Prot.TXT"), true, true), 0);
  EXPECT_EQ(readFile(p("victim.txt")), "victim");
  const int fd = createFileNoFollow(p("neu.txt"), true, false);
  ASSERT_GE(fd, 0);
  ::close(fd);
  EXPECT_EQ(QFileInfo(p("neu.txt")).permissions() & (QFile::ReadOther | QFile::ReadGroup), 0);
  EXPECT_LT(createFileNoFollow(p("neu.txt"), true, false), 0);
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
