// The gate to the data path: a link met below the data folder, at the name
// itself or at any folder on the way, is refused on every road with a text
// that names it and what it points to, and nothing outside the data folder
// is read, written, made or removed; a data path that is itself a link works.
#include "platform/os/datagate.h"
#include "platform/os/files.h"
#include "platform/os/folder.h"
#include "platform/os/outputfile.h"
#include "platform/os/ownwork.h"
#include "platform/os/verifiedcopy.h"
#include "testsupport/helperprocs.h"
#include "testsupport/otheruser.h"
#include "testsupport/testenv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopedValueRollback>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace qv::os;

namespace {

using qv::test::readFile;
using qv::test::snapshotTree;
using qv::test::writeFile;

// Whether the folder at path (its own name not followed) is the user's
// private folder, as the trust module judges it on the held folder.
bool ownFolder(const QString& path) {
  QByteArray name;
  const Folder f = Folder::openParent(path, &name).folder(name);
  return f.valid() && trust::privateFolder(trust::User::self(), f.fd());
}

// A rename in the held folders that hold the two names, and a new folder
// made by the held folder that holds its name, as callers do them.
bool renameHeld(const QString& from, const QString& to) {
  QByteArray fromName, toName;
  const Folder fromDir = Folder::openParent(from, &fromName);
  const Folder toDir = fromDir.valid() ? Folder::openParent(to, &toName) : Folder();
  return toDir.valid() && fromDir.renameNoReplace(fromName, toDir, toName);
}

bool makeHeld(const QString& path) {
  QByteArray name;
  const Folder holder = Folder::openParent(path, &name);
  return holder.valid() && holder.makeFolder(name).valid();
}

QByteArray enc(const QString& p) { return QFile::encodeName(p); }

void link(const QString& target, const QString& at) {
  ASSERT_EQ(::symlink(enc(target).constData(), enc(at).constData()), 0) << at.toStdString();
}

unsigned modeOf(const QString& p) {
  struct stat st {};
  return ::lstat(enc(p).constData(), &st) == 0 ? unsigned(st.st_mode & 07777) : 0u;
}

struct Umask {
  explicit Umask(mode_t m) : previous(qv::os::setProcessUmask(m)) {}
  ~Umask() { qv::os::setProcessUmask(previous); }
  mode_t previous;
};

// A data folder "data" and a clerk's private folder "home" beside it; the
// gate takes "data" (or what the test names) as the data path.
class Gate : public ::testing::Test {
protected:
  QTemporaryDir tmp;
  QString root;
  void SetUp() override {
    root = p("data");
    QDir().mkpath(root);
    setDataRootProvider([this] { return root; });
  }
  void TearDown() override {
    setDataRootProvider({});
    detail::setRenameFlagsRefusedForTests(false);
  }
  QString p(const QString& rel) const { return tmp.path() + QLatin1Char('/') + rel; }
};

struct Road {
  const char* name;
  std::function<bool(const QString& file)> run;  // true: the road succeeded
};

} // namespace

TEST_F(Gate, ALinkAtTheNameOrAnyFolderBelowTheDataPathIsRefusedOnEveryRoad) {
  // The clerk's own tables outside the data path.
  writeFile(p("home/p/Tabellen/T.DBF"), "geheim");
  writeFile(p("data/QUELLE.DBF"), "fremd");
  const QString file = p("data/2025SO/Tabellen/T.DBF");
  const Road roads[] = {
      {"read", [](const QString& f) { UniqueFd fd(openFile(f, O_RDONLY)); return fd.valid(); }},
      {"read-write", [](const QString& f) { UniqueFd fd(openFile(f, O_RDWR)); return fd.valid(); }},
      {"create", [](const QString& f) { UniqueFd fd(openFile(f, O_WRONLY | O_CREAT | O_TRUNC)); return fd.valid(); }},
      {"output file", [](const QString& f) {
         OutputFile out;
         return out.open(f) && out.write("neu") && out.commit();
       }},
      {"remove", [](const QString& f) { return removeFile(f); }},
      {"copy", [this](const QString& f) { return copyFile(p("data/QUELLE.DBF"), f).ok; }},
      {"rename", [this](const QString& f) {
         return renameHeld(p("data/QUELLE.DBF"), QFileInfo(f).absolutePath() + QStringLiteral("/NEU.DBF"));
       }},
      {"qt file", [](const QString& f) {
         QFile q;
         return openQFile(q, f);
       }},
      {"read whole", [](const QString& f) {
         QByteArray b;
         return readWholeFile(f, b);
       }},
      {"make folder", [](const QString& f) { return makeHeld(QFileInfo(f).absolutePath() + QStringLiteral("/Neu")); }},
      {"mkpath", [](const QString& f) { return mkpath(QFileInfo(f).absolutePath() + QStringLiteral("/A/B")); }},
      {"list", [](const QString& f) {
         listFolder(QFileInfo(f).absolutePath());
         return lastErrorCode() == 0;
       }},
      {"stat", [](const QString& f) { return isFilePath(f); }},
  };
  struct Place {
    const char* linkAt;   // below data
    const char* pointsTo; // below the temporary folder
    bool folderLevel;
  } places[] = {
      {"2025SO/Tabellen/T.DBF", "home/p/Tabellen/T.DBF", false},
      {"2025SO/Tabellen", "home/p/Tabellen", true},
      {"2025SO", "home/p", true},
  };
  for (const Place& place : places) {
    for (const Road& road : roads) {
      const QString at = QStringLiteral("data/") + QLatin1String(place.linkAt);
      QDir().mkpath(QFileInfo(p(at)).absolutePath());
      link(p(QLatin1String(place.pointsTo)), p(at));
      const auto before = snapshotTree(p("home"));
      const bool ok = road.run(file);
      const int code = lastErrorCode();
      const std::string where = std::string(road.name) + " with a link at " + place.linkAt;
      if (!place.folderLevel && (QByteArray(road.name) == "rename" || QByteArray(road.name) == "make folder" ||
                                 QByteArray(road.name) == "mkpath" || QByteArray(road.name) == "list")) {
        // These roads reach the real folder that holds the link, not the link.
        EXPECT_EQ(snapshotTree(p("home")), before) << where;
      } else {
        EXPECT_FALSE(ok) << where;
        EXPECT_EQ(code, linkRefusedCode) << where;
        const QString text = platformErrorText(code);
        EXPECT_TRUE(text.contains(QStringLiteral(">") + p(at) + QStringLiteral("<"))) << where << ": " << text.toStdString();
        EXPECT_TRUE(text.contains(p(QLatin1String(place.pointsTo)))) << where << ": " << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("Verknüpfung"))) << where;
        EXPECT_EQ(snapshotTree(p("home")), before) << where;
      }
      EXPECT_EQ(readFile(p("home/p/Tabellen/T.DBF")), "geheim") << where;
      // Back to the plain state for the next road.
      if (QFileInfo(p("data/2025SO")).isSymLink()) ::unlink(enc(p("data/2025SO")).constData());
      QDir(p("data/2025SO")).removeRecursively();
      writeFile(p("data/QUELLE.DBF"), "fremd");
    }
  }
}

TEST_F(Gate, ADataPathThatIsItselfALinkWorksOnEveryRoad) {
  // The administrator links the data path to the server's folder.
  QDir().mkpath(p("server/daten"));
  link(p("server/daten"), p("link"));
  root = p("link");
  const QString f = root + QStringLiteral("/2025SO/Tabellen/T.DBF");
  ASSERT_TRUE(mkpath(root + QStringLiteral("/2025SO/Tabellen")));
  OutputFile out;
  ASSERT_TRUE(out.open(f) && out.write("neu") && out.commit()) << out.error().toStdString();
  EXPECT_EQ(readFile(p("server/daten/2025SO/Tabellen/T.DBF")), "neu");
  QByteArray bytes;
  ASSERT_TRUE(readWholeFile(f, bytes));
  EXPECT_EQ(bytes, "neu");
  EXPECT_TRUE(isFilePath(f));
  EXPECT_TRUE(isFolderPath(root + QStringLiteral("/2025SO")));
  EXPECT_EQ(listNames(root + QStringLiteral("/2025SO/Tabellen")), QStringList{QStringLiteral("T.DBF")});
  EXPECT_EQ(findPathNoCase(root + QStringLiteral("/2025so/TABELLEN/t.dbf")), f);
  EXPECT_TRUE(copyFile(f, root + QStringLiteral("/2025SO/K.DBF")).ok);
  EXPECT_TRUE(renameHeld(root + QStringLiteral("/2025SO/K.DBF"), root + QStringLiteral("/2025SO/L.DBF")));
  EXPECT_TRUE(removeFile(root + QStringLiteral("/2025SO/L.DBF")));
  QFile q;
  ASSERT_TRUE(openQFile(q, f));
  EXPECT_EQ(q.readAll(), "neu");
  q.close();
  EXPECT_TRUE(removeTree(Folder::open(root), "2025SO").ok);
  EXPECT_FALSE(QFileInfo::exists(p("server/daten/2025SO")));
}

TEST_F(Gate, NamesBelowTheDataPathAreFoundWithoutRegardToCaseButNoLinkIsEntered) {
  writeFile(p("data/2025SO/Tabellen/G1.DBF"), "g");
  writeFile(p("home/x/Y.DBF"), "y");
  link(p("home/x"), p("data/2025SO/Formular"));
  EXPECT_EQ(findPath(root, QStringLiteral("2025so/tabellen/g1.dbf")), p("data/2025SO/Tabellen/G1.DBF"));
  EXPECT_EQ(findPathNoCase(p("data/2025so/TABELLEN/g1.DBF")), p("data/2025SO/Tabellen/G1.DBF"));
  EXPECT_EQ(findPathNoCase(p("data/2025SO/Tabellen/G1.DBF")), p("data/2025SO/Tabellen/G1.DBF"));
  // The link is named as found; whoever opens it is refused.
  const QString viaLink = findPathNoCase(p("data/2025SO/formular/y.dbf"));
  EXPECT_EQ(viaLink, p("data/2025SO/Formular/y.dbf"));
  EXPECT_LT(openFile(viaLink, O_RDONLY), 0);
  EXPECT_EQ(lastErrorCode(), linkRefusedCode);
  // A listing shows no link.
  QStringList names;
  for (const Entry& e : listFolder(p("data/2025SO"))) names << e.name;
  EXPECT_EQ(names, QStringList{QStringLiteral("Tabellen")});
}

TEST_F(Gate, PathsOutsideTheDataPathKeepTheirBehaviour) {
  writeFile(p("elsewhere/real/A.TXT"), "a");
  link(p("elsewhere/real"), p("elsewhere/linked"));
  QByteArray bytes;
  EXPECT_TRUE(readWholeFile(p("elsewhere/linked/A.TXT"), bytes));
  EXPECT_EQ(bytes, "a");
  EXPECT_FALSE(isBelowDataRoot(p("elsewhere/linked/A.TXT")));
  EXPECT_TRUE(isBelowDataRoot(p("data/x/A.TXT")));
  EXPECT_FALSE(isBelowDataRoot(p("data")));
  EXPECT_FALSE(isBelowDataRoot(p("data2/A.TXT")));
}

// The data folder removed while the program runs, and on the clerk's word
// opened anew while it is missing: no later mkpath (nor any road that makes
// folders) makes it again, so that the next start says it is missing instead
// of finding an empty folder. A new data path set by the program is made as
// before.
TEST_F(Gate, ADataFolderRemovedInTheRunIsNotMadeAnewByALaterMkpath) {
  writeFile(root + QStringLiteral("/2025SO/T.DBF"));
  ASSERT_TRUE(reopenDataRoot());
  ASSERT_TRUE(isFilePath(root + QStringLiteral("/2025SO/T.DBF")));
  ASSERT_TRUE(QDir(root).removeRecursively());
  EXPECT_FALSE(mkpath(root + QStringLiteral("/2025SO")));
  EXPECT_FALSE(reopenDataRoot());  // the clerk's word: it is missing now
  EXPECT_FALSE(mkpath(root + QStringLiteral("/2025SO/Tabellen")));
  EXPECT_FALSE(mkpath(root));
  UniqueFd made(Folder::open(root + QStringLiteral("/PDF"), true).release());
  EXPECT_FALSE(made.valid());
  EXPECT_FALSE(QFileInfo::exists(root)) << "the data folder was made anew";
  // Another data path set by the program is no removed one.
  root = p("neu");
  EXPECT_TRUE(mkpath(root + QStringLiteral("/2025SO")));
  EXPECT_TRUE(QFileInfo(root + QStringLiteral("/2025SO")).isDir());
}

// The sentence of a refusal belongs to the call that was refused: a later
// call that goes through leaves none behind.
TEST_F(Gate, ARefusalsTextIsGoneAfterACallThatWentThrough) {
  writeFile(p("home/geheim.txt"), "geheim");
  writeFile(root + QStringLiteral("/T.DBF"), "tabelle");
  link(p("home/geheim.txt"), root + QStringLiteral("/L.DBF"));
  QByteArray bytes;
  ASSERT_FALSE(readWholeFile(root + QStringLiteral("/L.DBF"), bytes));
  ASSERT_TRUE(lastCallRefused());
  ASSERT_FALSE(gateRefusalText().isEmpty());
  ASSERT_TRUE(readWholeFile(root + QStringLiteral("/T.DBF"), bytes));
  EXPECT_EQ(gateRefusalText(), QString());
  EXPECT_FALSE(lastCallRefused());
  // A later call that fails for another reason names no link either.
  ASSERT_FALSE(readWholeFile(root + QStringLiteral("/L.DBF"), bytes));
  ASSERT_FALSE(gateRefusalText().isEmpty());
  EXPECT_FALSE(readWholeFile(root + QStringLiteral("/FEHLT.DBF"), bytes));
  EXPECT_FALSE(lastCallRefused());
  EXPECT_EQ(gateRefusalText(), QString());
}

// Renames that replace nothing, also where the file system refuses the
// no-replace flag (NFS, SMB, FUSE: injected here).
class NoReplaceRename : public ::testing::TestWithParam<bool> {
protected:
  QTemporaryDir tmp;
  void SetUp() override { detail::setRenameFlagsRefusedForTests(GetParam()); }
  void TearDown() override { detail::setRenameFlagsRefusedForTests(false); }
  QString p(const QString& rel) const { return tmp.path() + QLatin1Char('/') + rel; }
};

TEST_P(NoReplaceRename, AFreeNameIsTakenAndATakenOneIsNeverReplaced) {
  writeFile(p("a.txt"), "a");
  writeFile(p("dir/inner.txt"), "i");
  writeFile(p("taken.txt"), "t");
  writeFile(p("takendir/keep.txt"), "k");
  QDir().mkpath(p("emptydir"));
  link(p("taken.txt"), p("link"));
  // Taken names: a file, a folder, an empty folder, a link.
  for (const char* to : {"taken.txt", "takendir", "emptydir", "link"}) {
    EXPECT_FALSE(renameHeld(p("a.txt"), p(QLatin1String(to)))) << to;
    EXPECT_EQ(lastErrorCode(), 80) << to;
    EXPECT_FALSE(renameHeld(p("dir"), p(QLatin1String(to)))) << "folder onto " << to;
  }
  EXPECT_EQ(readFile(p("taken.txt")), "t");
  EXPECT_EQ(readFile(p("takendir/keep.txt")), "k");
  EXPECT_TRUE(QFileInfo(p("emptydir")).isDir());
  EXPECT_TRUE(QFileInfo(p("link")).isSymLink());
  EXPECT_EQ(readFile(p("a.txt")), "a");
  EXPECT_EQ(readFile(p("dir/inner.txt")), "i");
  // Free names.
  ASSERT_TRUE(renameHeld(p("a.txt"), p("b.txt")));
  ASSERT_TRUE(renameHeld(p("dir"), p("dir2")));
  EXPECT_EQ(readFile(p("b.txt")), "a");
  EXPECT_FALSE(QFileInfo::exists(p("a.txt")));
  EXPECT_EQ(readFile(p("dir2/inner.txt")), "i");
  EXPECT_FALSE(QFileInfo::exists(p("dir")));
  // A whole file that must not replace: the same.
  OutputFile out;
  EXPECT_FALSE(out.open(p("taken.txt"), false));
  EXPECT_EQ(out.errorNumber(), EEXIST);
  OutputFile fresh;
  ASSERT_TRUE(fresh.open(p("neu.txt"), false));
  writeFile(p("neu.txt"), "planted");
  fresh.write("mine");
  EXPECT_FALSE(fresh.commit());
  EXPECT_EQ(readFile(p("neu.txt")), "planted");
  OutputFile free;
  ASSERT_TRUE(free.open(p("frei.txt"), false));
  free.write("mine");
  ASSERT_TRUE(free.commit());
  EXPECT_EQ(readFile(p("frei.txt")), "mine");
  EXPECT_EQ(QDir(tmp.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 8)
      << QDir(tmp.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).join(' ').toStdString();
}

INSTANTIATE_TEST_SUITE_P(FileSystems, NoReplaceRename, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "FlagsRefused" : "Local"; });

// A file written over another takes that file's mode only when it is the
// user's own, filtered by the umask, and never set-user-ID or set-group-ID.
TEST(FileModes, AReplacedFileHandsOnItsModeOnlyWhenItIsTheUsersOwn) {
  QTemporaryDir tmp;
  const auto p = [&](const char* rel) { return tmp.path() + QLatin1Char('/') + QLatin1String(rel); };
  const Umask umask(022);
  writeFile(p("src.DBF"), "neu");
  ::chmod(enc(p("src.DBF")).constData(), 0644);
  const bool root = ::geteuid() == 0;  // only root can plant a file of another user here
  struct Case {
    const char* name;
    mode_t mode;
    bool foreign;
    unsigned expected;  // by hand: foreign -> 0666 & ~022; own -> mode & 0777 & ~022
  } cases[] = {
      {"own.DBF", 0640, false, 0640},
      {"own_setuid.DBF", 06775, false, 0755},
      {"foreign_setuid.DBF", 06777, true, 0644},
      {"foreign_open.DBF", 0777, true, 0644},
  };
  for (const Case& c : cases) {
    if (c.foreign && !root) continue;
    for (int road = 0; road < 2; ++road) {
      writeFile(p(c.name), "alt");
      if (c.foreign) {
        ASSERT_EQ(::chown(enc(p(c.name)).constData(), 4242, 4242), 0);
      }
      ASSERT_EQ(::chmod(enc(p(c.name)).constData(), c.mode), 0);
      if (road == 0) {
        ASSERT_TRUE(copyFile(p("src.DBF"), p(c.name)).ok) << c.name;
      } else {
        OutputFile out;
        ASSERT_TRUE(out.open(p(c.name)) && out.write("neu") && out.commit()) << c.name;
      }
      EXPECT_EQ(modeOf(p(c.name)), c.expected) << c.name << (road == 0 ? " copied" : " written");
      EXPECT_EQ(readFile(p(c.name)), "neu");
      ::unlink(enc(p(c.name)).constData());
    }
  }
  // A new copy: the source's bits less the umask, never its set-user-ID bit.
  ::chmod(enc(p("src.DBF")).constData(), 04777);
  ASSERT_TRUE(copyFile(p("src.DBF"), p("copy.DBF")).ok);
  EXPECT_EQ(modeOf(p("copy.DBF")), 0755u);
}

// A folder with an access ACL entry that lets another user or a group write
// is nobody's own folder, whatever its mode bits say.
TEST(FileModes, AFolderWithAnAclGrantingOthersWriteIsNotOwn) {
  QTemporaryDir tmp;
  const QString folder = tmp.path() + QStringLiteral("/f");
  ASSERT_TRUE(QDir().mkpath(folder));
  ::chmod(enc(folder).constData(), 0755);
  EXPECT_TRUE(ownFolder(folder));
  struct Entry {
    quint16 tag, perm;
    quint32 id;
  };
  // user::rwx, user:4242:rwx, group::r-x, mask::rwx, other::r-x
  const Entry entries[] = {{0x01, 7, quint32(-1)}, {0x02, 7, 4242}, {0x04, 5, quint32(-1)},
                           {0x10, 7, quint32(-1)}, {0x20, 5, quint32(-1)}};
  QByteArray acl;
  const quint32 version = 2;
  acl.append(reinterpret_cast<const char*>(&version), 4);
  for (const Entry& e : entries) {
    acl.append(reinterpret_cast<const char*>(&e.tag), 2);
    acl.append(reinterpret_cast<const char*>(&e.perm), 2);
    acl.append(reinterpret_cast<const char*>(&e.id), 4);
  }
  if (::setxattr(enc(folder).constData(), "system.posix_acl_access", acl.constData(), size_t(acl.size()), 0) != 0)
    GTEST_SKIP() << "no ACLs on this file system";
  EXPECT_FALSE(ownFolder(folder));
  // The same entry without write: own again.
  acl[4 + 8 + 2] = 5;
  ASSERT_EQ(::setxattr(enc(folder).constData(), "system.posix_acl_access", acl.constData(), size_t(acl.size()), 0), 0);
  EXPECT_TRUE(ownFolder(folder));
}

// Names a file server keeps for a file replaced while still open are no data:
// a copy on a file server (the FUSE mount, where the run has one) passes
// them by. On a local disk, which keeps no such names, a file of that name
// is a file like any other and is copied.
TEST(ServerNames, TheServersHiddenNamesArePassedByInCopiesOnAFileServerOnly) {
  struct Case {
    const char* name;
    bool hidden;
  } cases[] = {{".nfs000000000123abcd00000001", true}, {".fuse_hidden0000000a00000001", true},
               {".nfs", false}, {".nfsx12", false}, {"nfs123", false}, {".qv-hinweis", false},
               {".nfsABCDEF", true}, {".nfs12\n", false}, {".nfs12ä", false}};
  for (const Case& c : cases) EXPECT_EQ(isServerHiddenName(QString::fromUtf8(c.name)), c.hidden) << c.name;
  const QString fuse = qEnvironmentVariable("QV_FUSE_DIR");
  QStringList places{QDir::tempPath()};
  if (!fuse.isEmpty() && QDir(fuse).exists()) places << fuse;
  for (const QString& place : places) {
    struct statfs fs {};
    ASSERT_EQ(::statfs(QFile::encodeName(place).constData(), &fs), 0);
    const bool server = static_cast<unsigned long>(fs.f_type) == 0x65735546;  // FUSE, as the kernel names it
    SCOPED_TRACE(server ? "on a file server" : "on a local disk");
    QTemporaryDir tmp(place + QStringLiteral("/qvhiddenXXXXXX"));
    writeFile(tmp.path() + QStringLiteral("/src/A.DBF"), "a");
    writeFile(tmp.path() + QStringLiteral("/src/.fuse_hidden0000000a00000001"), "alt");
    OpResult r;
    const CopyPlan plan = planTree(tmp.path() + QStringLiteral("/src"), tmp.path() + QStringLiteral("/dst"), r);
    EXPECT_TRUE(r.ok);
    QStringList sources;
    for (const CopyItem& i : plan) sources << QFileInfo(i.source).fileName();
    sources.sort();
    QStringList expected{QStringLiteral("A.DBF"), QStringLiteral("src")};
    if (!server) expected.insert(0, QStringLiteral(".fuse_hidden0000000a00000001"));
    EXPECT_EQ(sources, expected);
  }
}

// Links that point from one folder of the data path to another inside it (a
// period folder linked to another period's, Tabellen to the Tabellen of
// another period) are refused like any other: the gate follows no link below
// the data folder, wherever it points.
TEST_F(Gate, ALinkBelowTheDataPathIsRefusedEvenWhereItPointsInsideIt) {
  writeFile(p("data/2024WI/Tabellen/T.DBF"), "winter");
  QDir().mkpath(p("data/2025WI"));
  struct Case {
    const char* linkAt;
    const char* target;  // as the link holds it
    const char* opened;  // below data
  } cases[] = {
      {"data/2025SO", "2024WI", "2025SO/Tabellen/T.DBF"},
      {"data/2025WI/Tabellen", "../2024WI/Tabellen", "2025WI/Tabellen/T.DBF"},
      {"data/2025WI/T.DBF", "../2024WI/Tabellen/T.DBF", "2025WI/T.DBF"},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(::symlink(c.target, enc(p(QLatin1String(c.linkAt))).constData()), 0) << c.linkAt;
    const QString file = root + QLatin1Char('/') + QLatin1String(c.opened);
    UniqueFd read(openFile(file, O_RDONLY));
    EXPECT_FALSE(read.valid()) << c.opened;
    EXPECT_EQ(lastErrorCode(), linkRefusedCode) << c.opened;
    EXPECT_TRUE(gateRefusalText().contains(p(QLatin1String(c.linkAt)))) << gateRefusalText().toStdString();
    EXPECT_TRUE(gateRefusalText().contains(QLatin1String(c.target))) << gateRefusalText().toStdString();
    OutputFile out;
    EXPECT_FALSE(out.open(file) && out.write("neu") && out.commit()) << c.opened;
    EXPECT_FALSE(isFilePath(file)) << c.opened;
    EXPECT_EQ(readFile(p("data/2024WI/Tabellen/T.DBF")), "winter") << c.opened;
    ::unlink(enc(p(QLatin1String(c.linkAt))).constData());
  }
}

namespace {

// The colleague of the tests that run as root: another user of the office
// group, who can write wherever the group may.
constexpr int kColleague = 4242;
constexpr int kGroup = 4242;

// Runs the steps as the colleague (a helper process under his user id):
// "done", or what failed.
#ifdef QV_OS_HELPER
QString asColleague(const QStringList& steps) {
  QStringList args{"as", QString::number(kColleague), QString::number(kGroup)};
  args += steps;
  qv::test::HelperGroup helper(QV_OS_HELPER, {args});
  if (!helper.ready()) return QStringLiteral("not ready");
  helper.go();
  return helper.results().value(0);
}
#endif

// The office's share as the tests lay it out (run as root: the clerk is
// root, the colleague another user of the share's group):
//   share/        the share's top, writable by the group (2775)
//   share/DATEN/  the data folder, writable by the group (2775)
//   home/         the clerk's own folder (0755) with privat/ (0700) and the
//                 clerk's shortcut dlink -> share/DATEN
class Share : public ::testing::Test {
protected:
  QTemporaryDir tmp;
  QString root;
  int notices = 0;
  QString noticeText;
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as a second user";
#ifndef QV_OS_HELPER
    GTEST_SKIP() << "no helper program";
#endif
    ::chmod(enc(tmp.path()).constData(), 0755);  // the colleague passes through
    group("share", 02775);
    group("share/DATEN", 02775);
    group("share/DATEN/2025SO", 02775);
    writeFile(p("share/DATEN/2025SO/T.DBF"), "tabelle");
    writeFile(p("home/privat/geheim.txt"), "geheim");
    ::chmod(enc(p("home")).constData(), 0755);
    ::chmod(enc(p("home/privat")).constData(), 0700);
    link(p("share/DATEN"), p("home/dlink"));
    root = p("share/DATEN");
    setDataRootProvider([this] { return root; });
    setDataRootNotice([this](const QString& text) {
      ++notices;
      noticeText = text;
    });
  }
  void TearDown() override {
    setDataRootProvider({});
    setDataRootNotice({});
    trust::detail::setIdentFilterForTests(nullptr);
  }
  QString p(const QString& rel) const { return tmp.path() + QLatin1Char('/') + rel; }
  void group(const char* rel, mode_t mode) {
    QDir().mkpath(p(QLatin1String(rel)));
    ASSERT_EQ(::chown(enc(p(QLatin1String(rel))).constData(), 0, kGroup), 0);
    ASSERT_EQ(::chmod(enc(p(QLatin1String(rel))).constData(), mode), 0);
  }
};

// The roads below the data path, those that write and two that read the table
// beside the file (by the gate's own read and by a QFile): each answers
// whether it went through.
const Road kWrites[] = {
    {"output file", [](const QString& f) {
       OutputFile out;
       return out.open(f) && out.write("neu") && out.commit();
     }},
    {"create", [](const QString& f) { UniqueFd fd(openFile(f, O_WRONLY | O_CREAT | O_EXCL)); return fd.valid(); }},
    {"qt file", [](const QString& f) {
       QFile q;
       return openQFile(q, QFileInfo(f).absolutePath() + QStringLiteral("/T.DBF"));
     }},
    {"make folder", [](const QString& f) { return makeHeld(f + QStringLiteral(".d")); }},
    {"mkpath", [](const QString& f) { return mkpath(f + QStringLiteral(".p/a")); }},
    {"read", [](const QString& f) {
       QByteArray b;
       return readWholeFile(QFileInfo(f).absolutePath() + QStringLiteral("/T.DBF"), b);
     }},
};

} // namespace

#ifdef QV_OS_HELPER
// The colleague replaces the data folder's name while the program runs: by a
// link to the clerk's private folder, or by a plain folder of his own. No road
// writes through the new name; every one is refused with a sentence that
// names the data path, one notice is given, and only the clerk's word (an
// explicit re-open) takes the new folder.
TEST_F(Share, TheDataFolderReplacedWhileTheProgramRunsIsNeverWrittenThroughTheNewName) {
  struct Swap {
    const char* name;
    QStringList steps;
    const char* newFolder;  // what the new name leads to
  } swaps[] = {
      {"a link to the clerk's private folder",
       {"rename", p("share/DATEN"), p("share/DATEN.alt"), "symlink", p("home/privat"), p("share/DATEN")},
       "home/privat"},
      {"a folder of his own",
       {"rename", p("share/DATEN"), p("share/DATEN.alt"), "mkdir", p("share/DATEN"), "mkdir", p("share/DATEN/2025SO")},
       "share/DATEN/2025SO"},
  };
  for (const Swap& s : swaps) {
    notices = 0;
    ASSERT_TRUE(reopenDataRoot()) << s.name;
    ASSERT_TRUE(isFilePath(root + QStringLiteral("/2025SO/T.DBF")));
    ASSERT_EQ(asColleague(s.steps), "done") << s.name;
    const auto before = snapshotTree(p(QLatin1String(s.newFolder)));
    const auto privat = snapshotTree(p("home/privat"));
    for (const Road& road : kWrites) {
      for (const QString& via : {root, p("home/dlink")}) {
        const QString file = via + QStringLiteral("/2025SO/EXPORT.TXT");
        EXPECT_FALSE(road.run(file)) << s.name << ", " << road.name << " via " << via.toStdString();
        EXPECT_EQ(lastErrorCode(), linkRefusedCode) << s.name << ", " << road.name;
        EXPECT_TRUE(gateRefusalText().contains(QStringLiteral(">") + root + QStringLiteral("<")))
            << gateRefusalText().toStdString();
        EXPECT_TRUE(gateRefusalText().contains(QStringLiteral("neu"))) << gateRefusalText().toStdString();
      }
    }
    EXPECT_EQ(snapshotTree(p(QLatin1String(s.newFolder))), before) << s.name;
    EXPECT_EQ(snapshotTree(p("home/privat")), privat) << s.name;
    EXPECT_EQ(notices, 1) << s.name;
    EXPECT_TRUE(noticeText.contains(root)) << noticeText.toStdString();
    EXPECT_FALSE(dataRootReplacedText().isEmpty());
    // Back as it was: the colleague's name taken away, the real folder back.
    if (QFileInfo(p("share/DATEN")).isSymLink()) ::unlink(enc(p("share/DATEN")).constData());
    else QDir(p("share/DATEN")).removeRecursively();
    ASSERT_EQ(::rename(enc(p("share/DATEN.alt")).constData(), enc(p("share/DATEN")).constData()), 0);
  }
  // The clerk's word takes the folder the name leads to now.
  ASSERT_EQ(asColleague({"rename", p("share/DATEN"), p("share/DATEN.alt"), "mkdir", p("share/DATEN")}), "done");
  EXPECT_FALSE(mkpath(root + QStringLiteral("/Neu")));
  ASSERT_TRUE(reopenDataRoot());
  EXPECT_TRUE(dataRootReplacedText().isEmpty());
  EXPECT_TRUE(mkpath(root + QStringLiteral("/Neu")));
  EXPECT_TRUE(QFileInfo(p("share/DATEN/Neu")).isDir());
  // A new data path set by the program (the settings window, the restore) is
  // opened at once.
  root = p("share/DATEN.alt");
  EXPECT_TRUE(isFilePath(root + QStringLiteral("/2025SO/T.DBF")));
  EXPECT_TRUE(dataRootReplacedText().isEmpty());
}

// A data path set for a while to another folder (a check on the program
// folder, a restore's staging folder) comes back only to the folder it held,
// never to one the colleague put under its name meanwhile.
TEST_F(Share, ADataPathSetElsewhereForAWhileComesBackOnlyToTheFolderItHeld) {
  ASSERT_TRUE(isFolderPath(root));
  const QString data = root;
  root = p("home");
  ASSERT_TRUE(isFolderPath(root + QStringLiteral("/privat")));
  ASSERT_EQ(asColleague({"rename", p("share/DATEN"), p("share/DATEN.alt"), "mkdir", p("share/DATEN")}), "done");
  root = data;
  EXPECT_FALSE(mkpath(root + QStringLiteral("/Neu")));
  EXPECT_EQ(lastErrorCode(), linkRefusedCode);
  EXPECT_TRUE(gateRefusalText().contains(root)) << gateRefusalText().toStdString();
  EXPECT_FALSE(QFileInfo::exists(p("share/DATEN/Neu")));
  EXPECT_EQ(notices, 1);
  // The clerk's word takes it; a switch away and back without a change is quiet.
  ASSERT_TRUE(reopenDataRoot());
  EXPECT_TRUE(mkpath(root + QStringLiteral("/Neu")));
  root = p("home");
  EXPECT_TRUE(isFolderPath(root + QStringLiteral("/privat")));
  root = data;
  EXPECT_TRUE(isFolderPath(root + QStringLiteral("/Neu")));
  EXPECT_EQ(notices, 1);
}

// The colleague swaps the data folder for a link to the clerk's private
// folder and back, again and again, while the clerk writes exports through the
// data path and through his shortcut, and gives his word to open the data
// path anew after every refusal: nothing ever lands in the private folder.
TEST_F(Share, ExportsRacingASwappedDataFolderNeverLandInThePrivateFolder) {
  ASSERT_TRUE(isFolderPath(root));
  qv::test::HelperGroup colleague(QV_OS_HELPER, {{"as", QString::number(kColleague), QString::number(kGroup), "swaploop",
                                                  p("share/DATEN"), p("home/privat"), "200000", "3000"}});
  ASSERT_TRUE(colleague.ready());
  colleague.go();
  int written = 0, refused = 0;
  for (int i = 0; i < 3000; ++i) {
    const QString via = i % 2 ? root : p("home/dlink");
    OutputFile out;
    if (out.open(via + QStringLiteral("/2025SO/EXPORT_%1.TXT").arg(i)) && out.write("x") && out.commit()) {
      ++written;
    } else {
      ++refused;
      reopenDataRoot();  // the clerk's word, every time
    }
  }
  const QString result = colleague.results().value(0);
  EXPECT_TRUE(result.startsWith("done ") && result.mid(5).toInt() > 0) << result.toStdString();
  if (QFileInfo(p("share/DATEN")).isSymLink()) ::unlink(enc(p("share/DATEN")).constData());
  if (!QFileInfo::exists(p("share/DATEN")))
    ::rename(enc(p("share/DATEN.weg")).constData(), enc(p("share/DATEN")).constData());
  EXPECT_EQ(QDir(p("home/privat")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList{"geheim.txt"});
  EXPECT_GT(written, 0);
  EXPECT_GT(refused, 0) << "the race never met a swapped folder";
}

// On a file server a folder made anew may get the number of the one removed
// before it (and the server keeps no birth time): the gate must not keep the
// removed folder and fail every write with a bare "not found", nor take the
// new one in silence.
TEST_F(Share, ADataFolderRemovedAndMadeAnewWithTheSameNumberIsNamed) {
  struct stat old {};
  ASSERT_TRUE(isFolderPath(root));
  ASSERT_EQ(::stat(enc(root).constData(), &old), 0);
  ASSERT_EQ(asColleague({"rename", p("share/DATEN"), p("share/DATEN.weg"), "mkdir", p("share/DATEN")}), "done");
  QDir(p("share/DATEN.weg")).removeRecursively();  // the old folder gone for good
  struct stat made {};
  ASSERT_EQ(::stat(enc(root).constData(), &made), 0);
  const ino_t madeIno = made.st_ino;
  const ino_t oldIno = old.st_ino;
  trust::detail::setIdentFilterForTests([madeIno, oldIno](trust::Ident& id) {
    if (id.ino == madeIno) id.ino = oldIno;
    id.hasBirth = false;
  });
  for (const Road& road : kWrites) {
    EXPECT_FALSE(road.run(root + QStringLiteral("/2025SO/EXPORT.TXT"))) << road.name;
    EXPECT_EQ(lastErrorCode(), linkRefusedCode) << road.name;
    EXPECT_TRUE(gateRefusalText().contains(root)) << gateRefusalText().toStdString();
  }
  EXPECT_EQ(notices, 1);
  EXPECT_TRUE(QDir(root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
  ASSERT_TRUE(reopenDataRoot());
  EXPECT_TRUE(mkpath(root + QStringLiteral("/2025SO")));
  OutputFile out;
  EXPECT_TRUE(out.open(root + QStringLiteral("/2025SO/EXPORT.TXT")) && out.write("neu") && out.commit());
  EXPECT_EQ(readFile(p("share/DATEN/2025SO/EXPORT.TXT")), "neu");
}

// A path through the clerk's own shortcut to the data folder is below the
// data path: a colleague's link there is refused as on the data path's own
// text, and everything else works. A colleague's link in the share outside
// the data folder, and his link in a sticky folder, are refused too; the
// clerk's own links in his own and in a sticky folder are followed.
TEST_F(Share, TheClerksShortcutLeadsBelowTheDataPathAndAColleaguesLinkIsRefusedAnywhereInTheShare) {
  group("share/Export", 02775);
  group("sticky", 01777);
  ::chown(enc(p("sticky")).constData(), 0, 0);
  ASSERT_EQ(asColleague({"symlink", p("home/privat"), p("share/DATEN/2025SO/Formular"), "symlink", p("home/privat"),
                         p("share/Export/ablage"), "symlink", p("home/privat"), p("sticky/fremd")}),
            "done");
  link(p("home/privat"), p("sticky/eigen"));
  const QString via = p("home/dlink/2025SO");
  EXPECT_TRUE(isBelowDataRoot(via + QStringLiteral("/X.TXT")));
  EXPECT_TRUE(dataPathModesFor(p("home/dlink"), nullptr));
  OutputFile ok;
  ASSERT_TRUE(ok.open(via + QStringLiteral("/X.TXT")) && ok.write("x") && ok.commit()) << ok.error().toStdString();
  EXPECT_EQ(readFile(p("share/DATEN/2025SO/X.TXT")), "x");
  QStringList names;
  for (const Entry& e : listFolder(via)) names << e.name;
  EXPECT_EQ(names, (QStringList{"T.DBF", "X.TXT"}));
  const auto privat = snapshotTree(p("home/privat"));
  struct Case {
    QString file;
    QString link;
    bool inData;
  } refused[] = {
      // Named where it stands in the data path.
      {via + QStringLiteral("/Formular/geheim.txt"), p("share/DATEN/2025SO/Formular"), true},
      {p("share/Export/ablage/geheim.txt"), p("share/Export/ablage"), false},
      {p("sticky/fremd/geheim.txt"), p("sticky/fremd"), false},
  };
  for (const Case& c : refused) {
    for (const Road& road : kWrites) {
      EXPECT_FALSE(road.run(c.file)) << road.name << " " << c.file.toStdString();
      EXPECT_EQ(lastErrorCode(), linkRefusedCode) << road.name << " " << c.file.toStdString();
      EXPECT_TRUE(gateRefusalText().contains(c.link)) << gateRefusalText().toStdString();
      EXPECT_TRUE(gateRefusalText().contains(p("home/privat"))) << gateRefusalText().toStdString();
    }
    QByteArray bytes;
    EXPECT_FALSE(readWholeFile(c.file, bytes)) << c.file.toStdString();
    EXPECT_EQ(gateRefusalText().contains(QStringLiteral("im Datenpfad")), c.inData) << gateRefusalText().toStdString();
  }
  EXPECT_EQ(snapshotTree(p("home/privat")), privat);
  QByteArray bytes;
  EXPECT_TRUE(readWholeFile(p("sticky/eigen/geheim.txt"), bytes));
  EXPECT_EQ(bytes, "geheim");
}

// Once the walk has passed a folder others may change, no link is followed
// any more, not even the clerk's own link in his own 0755 folder: the
// colleague could have put a folder of his own with such a link under that
// name. The same link under the clerk's home leads on, on every road.
TEST_F(Share, NoLinkIsFollowedBelowAFolderOthersMayChange) {
  group("share/Ablage", 02775);
  QDir().mkpath(p("share/Ablage/meins"));
  ::chmod(enc(p("share/Ablage/meins")).constData(), 0755);
  link(p("home/privat"), p("share/Ablage/meins/kurz"));
  QDir().mkpath(p("home/meins"));
  ::chmod(enc(p("home/meins")).constData(), 0755);
  link(p("home/privat"), p("home/meins/kurz"));
  const Road roads[] = {
      {"read", [](const QString& f) {
         QByteArray b;
         return readWholeFile(f + QStringLiteral("/geheim.txt"), b) && b == "geheim";
       }},
      // The lookup lists nothing behind a refused link: it answers the name
      // as written, so that the open that follows names the link.
      {"find", [](const QString& f) { return findPath(f, QStringLiteral("GEHEIM.TXT")).endsWith(QStringLiteral("/geheim.txt")); }},
      {"list", [](const QString& f) {
         QStringList names;
         return allNames(f, names) && names.contains(QStringLiteral("geheim.txt"));
       }},
      {"write", [](const QString& f) {
         OutputFile out;
         return out.open(f + QStringLiteral("/neu.txt")) && out.write("neu") && out.commit();
       }},
  };
  const auto privat = snapshotTree(p("home/privat"));
  for (const Road& road : roads) {
    EXPECT_FALSE(road.run(p("share/Ablage/meins/kurz"))) << road.name;
    if (QLatin1String(road.name) == QLatin1String("find")) continue;
    EXPECT_EQ(lastErrorCode(), linkRefusedCode) << road.name;
    EXPECT_TRUE(gateRefusalText().contains(p("share/Ablage/meins/kurz"))) << gateRefusalText().toStdString();
  }
  EXPECT_EQ(snapshotTree(p("home/privat")), privat);
  for (const Road& road : roads) EXPECT_TRUE(road.run(p("home/meins/kurz"))) << road.name;
  EXPECT_EQ(readFile(p("home/privat/neu.txt")), "neu");
}

// The clerk's shortcut in a folder an ACL lets a colleague write is his no
// longer.
TEST_F(Share, ALinkInAFolderAnAclLetsOthersWriteIsNotFollowed) {
  QDir().mkpath(p("acl"));
  ::chmod(enc(p("acl")).constData(), 0755);
  link(p("home/privat"), p("acl/kurz"));
  QByteArray bytes;
  ASSERT_TRUE(readWholeFile(p("acl/kurz/geheim.txt"), bytes));
  struct AclEntry {
    quint16 tag, perm;
    quint32 id;
  };
  // user::rwx, user:<colleague>:rwx, group::r-x, mask::rwx, other::r-x
  const AclEntry entries[] = {{0x01, 7, quint32(-1)}, {0x02, 7, quint32(kColleague)}, {0x04, 5, quint32(-1)},
                              {0x10, 7, quint32(-1)}, {0x20, 5, quint32(-1)}};
  QByteArray acl;
  const quint32 version = 2;
  acl.append(reinterpret_cast<const char*>(&version), 4);
  for (const AclEntry& e : entries) {
    acl.append(reinterpret_cast<const char*>(&e.tag), 2);
    acl.append(reinterpret_cast<const char*>(&e.perm), 2);
    acl.append(reinterpret_cast<const char*>(&e.id), 4);
  }
  if (::setxattr(enc(p("acl")).constData(), "system.posix_acl_access", acl.constData(), size_t(acl.size()), 0) != 0)
    GTEST_SKIP() << "no ACLs on this file system";
  EXPECT_FALSE(readWholeFile(p("acl/kurz/geheim.txt"), bytes));
  EXPECT_EQ(lastErrorCode(), linkRefusedCode);
}

// The temp folder's check goes up to "/": a private temp folder inside a
// sticky folder is not safe when the folder above that lets others rename
// (the colleague can swap the sticky folder with everything in it).
TEST_F(Share, ATempFolderBelowAFolderOthersCanRenameIsNotSafe) {
  QDir().mkpath(p("share/DATEN/tmp"));
  ::chown(enc(p("share/DATEN")).constData(), 0, 0);
  ::chmod(enc(p("share/DATEN")).constData(), 01777);
  ::chmod(enc(p("share/DATEN/tmp")).constData(), 0700);
  QDir().mkpath(p("home/tmp"));
  ::chmod(enc(p("home/tmp")).constData(), 0700);
  EXPECT_TRUE(isSafeFolder(p("home/tmp")));
  EXPECT_FALSE(isSafeFolder(p("share/DATEN/tmp")));
  EXPECT_FALSE(holdTempFolder(p("share/DATEN/tmp")));
  // What the check guards against: the colleague renames the sticky folder.
  EXPECT_EQ(asColleague({"rename", p("share/DATEN"), p("share/DATEN.alt")}), "done");
  EXPECT_FALSE(QFileInfo::exists(p("share/DATEN/tmp")));
}

// The start-up names a data folder whose own name others can replace.
TEST_F(Share, AnExposedDataFolderIsNamedAndAProtectedOneIsNot) {
  const QString said = dataRootExposure();
  EXPECT_TRUE(said.contains(root)) << said.toStdString();
  ::chmod(enc(p("share")).constData(), 0755);
  EXPECT_EQ(dataRootExposure(), QString());
  ::chmod(enc(p("share")).constData(), 01777);
  EXPECT_EQ(dataRootExposure(), QString());  // sticky: only the folder's owner (root) may rename it
}
#endif

namespace {

using qv::test::asUser;
using qv::test::canPlayOtherUser;
using qv::test::kColleagueUid;
using qv::test::kOfficeGid;

gid_t groupOf(const QString& p) {
  struct stat st {};
  return ::lstat(enc(p).constData(), &st) == 0 ? st.st_gid : gid_t(-1);
}

// A shared data folder "data" of the office group in a folder every user
// may enter; the gate takes it as the data path.
class SharedFolder : public ::testing::Test {
protected:
  QTemporaryDir tmp;
  QString root;
  void SetUp() override {
    ::chmod(enc(tmp.path()).constData(), 0755);
    root = p("data");
    QDir().mkpath(root);
    if (canPlayOtherUser()) {
      ASSERT_EQ(::chown(enc(root).constData(), 0, kOfficeGid), 0);
    }
    setDataRootProvider([this] { return root; });
  }
  void TearDown() override {
    setDataRootProvider({});
    detail::setRenameFlagsRefusedForTests(false);
    detail::setHardLinksRefusedForTests(false);
    detail::setBeforeReservedRenameForTests({});
  }
  QString p(const QString& rel) const { return tmp.path() + QLatin1Char('/') + rel; }
  void setRootMode(mode_t mode) { ASSERT_EQ(::chmod(enc(root).constData(), mode), 0); }
};

} // namespace

// The data path is root's link Oben/Mitte/Weg, which leads back up through
// Oben (root's 0711: everybody may pass it, nobody but root list it) to the
// office's Oben/Mitte/Daten. The kernel asks only search of the folders on a
// path, and so does the walk: the clerk's program opens the data folder
// through the link and makes a folder in it.
TEST_F(SharedFolder, ALinkLeadingUpThroughAFolderThatMayOnlyBePassedIsWalked) {
  if (!canPlayOtherUser()) GTEST_SKIP() << "a user who is not root needs root here";
  ASSERT_TRUE(QDir().mkpath(p("Oben/Mitte/Daten")));
  ASSERT_EQ(::chown(enc(p("Oben/Mitte/Daten")).constData(), 0, kOfficeGid), 0);
  ASSERT_EQ(::chmod(enc(p("Oben/Mitte/Daten")).constData(), 02775), 0);
  ASSERT_EQ(::symlink("../Mitte/Daten", enc(p("Oben/Mitte/Weg")).constData()), 0);
  ASSERT_EQ(::chmod(enc(p("Oben")).constData(), 0711), 0);
  root = p("Oben/Mitte/Weg");
  EXPECT_EQ(asUser(qv::test::kClerkUid, kOfficeGid, [&] { return Folder::open(root).makeFolder("2025SO").valid() ? 0 : 1; }), 0);
  EXPECT_TRUE(QFileInfo(p("Oben/Mitte/Daten/2025SO")).isDir());
}

// What the program makes on the data path takes the data folder's group and
// group bits whatever the umask, never a world-write or set-id bit of a file,
// never the mode of a file it replaces; outside the data path the umask
// holds. Expected modes by hand from the rule: owner rw(x); group as the data
// folder's group bits; others the data folder's read (and enter) bits as far
// as the umask lets them, never write; folders set-group-ID where the data
// folder is.
TEST_F(SharedFolder, WhatIsMadeOnTheDataPathTakesTheDataFoldersGroupAndGroupBits) {
  struct Case {
    mode_t folderMode, umask;
    unsigned file, folder;
  } cases[] = {
      {02775, 022, 0664, 02775}, {02775, 000, 0664, 02775}, {02777, 000, 0664, 02775},
      {00755, 000, 0644, 00755}, {02770, 022, 0660, 02770}, {02775, 077, 0660, 02770},
  };
  writeFile(p("quelle.txt"), "neu");
  for (const Case& c : cases) {
    const std::string at = std::to_string(c.folderMode) + "/" + std::to_string(c.umask);
    setRootMode(c.folderMode);
    struct stat rootStat {};
    ASSERT_EQ(::stat(enc(root).constData(), &rootStat), 0);
    const DataPathModes pure = dataPathModesOf(rootStat, int(c.umask));
    EXPECT_EQ(unsigned(pure.file), c.file) << at;
    EXPECT_EQ(unsigned(pure.folder), c.folder) << at;
    const Umask umask(c.umask);
    // A colleague's world-writable file that the program replaces.
    const auto colleagues = [&](const QString& name) {
      writeFile(root + "/" + name, "alt");
      ::chmod(enc(root + "/" + name).constData(), 06777);
      if (canPlayOtherUser()) {
        ASSERT_EQ(::chown(enc(root + "/" + name).constData(), kColleagueUid, kOfficeGid), 0);
      }
    };
    colleagues("ersetzt.txt");
    colleagues("kopiert.txt");
    const Road roads[] = {
        {"openFile", [](const QString& f) { UniqueFd fd(openFile(f, O_WRONLY | O_CREAT, 0666)); return fd.valid(); }},
        {"create", [](const QString& f) { UniqueFd fd(openFile(f, O_WRONLY | O_CREAT | O_TRUNC, 0666)); return fd.valid(); }},
        {"OutputFile", [](const QString& f) { OutputFile o; return o.open(f) && o.write("x") && o.commit(); }},
        {"copyFile", [&](const QString& f) { return copyFile(p("quelle.txt"), f).ok; }},
        // A copy a batch planned: made without a name, its modes given before it takes one.
        {"planned copy",
         [&](const QString& f) {
           OwnWork work;
           const QScopedValueRollback recorded(copyRecord, &work);
           work.announceCopies({f}, true);
           return copyFile(p("quelle.txt"), f).ok;
         }},
    };
    for (const Road& road : roads) {
      const QString made = root + "/" + QLatin1String(road.name) + ".txt";
      ASSERT_TRUE(road.run(made)) << road.name << " " << at;
      EXPECT_EQ(modeOf(made), c.file) << road.name << " " << at;
      if (canPlayOtherUser()) {
        EXPECT_EQ(groupOf(made), kOfficeGid) << road.name;
      }
      QFile::remove(made);
    }
    OutputFile over;
    ASSERT_TRUE(over.open(root + "/ersetzt.txt") && over.write("neu") && over.commit());
    ASSERT_TRUE(copyFile(p("quelle.txt"), root + "/kopiert.txt").ok);
    for (const char* name : {"ersetzt.txt", "kopiert.txt"}) EXPECT_EQ(modeOf(root + "/" + name), c.file) << name << " " << at;
    ASSERT_TRUE(makeHeld(root + "/ordner"));
    ASSERT_TRUE(mkpath(root + "/a/b/c"));
    writeFile(p("baum/x.txt"), "x");
    ::chmod(enc(p("baum")).constData(), 0777);
    ASSERT_TRUE(copyTree(p("baum"), root + "/baum").ok);
    for (const char* folder : {"ordner", "a", "a/b", "a/b/c", "baum"}) {
      EXPECT_EQ(modeOf(root + "/" + folder), c.folder) << folder << " " << at;
      if (canPlayOtherUser()) {
        EXPECT_EQ(groupOf(root + "/" + folder), kOfficeGid) << folder;
      }
    }
    EXPECT_EQ(modeOf(root + "/baum/x.txt"), c.file) << at;
    QDir(root).removeRecursively();
    QDir().mkpath(root);
    if (canPlayOtherUser()) {
      ASSERT_EQ(::chown(enc(root).constData(), 0, kOfficeGid), 0);
    }
    reopenDataRoot();  // a data folder made anew is opened anew, as a new start does
  }
  // Outside the data path the umask holds.
  const Umask umask(022);
  UniqueFd outside(openFile(p("draussen.txt"), O_WRONLY | O_CREAT, 0666));
  ASSERT_TRUE(outside.valid());
  EXPECT_EQ(modeOf(p("draussen.txt")), 0644u);
}

// renameNoReplace in a sticky folder: a colleague's file there is not the
// clerk's to rename, and the refusal (EPERM) is an answer, not a file
// system without the flag: no second name through a hard link, no success.
TEST_F(SharedFolder, AColleaguesFileInAStickyFolderGetsNoSecondName) {
  if (!canPlayOtherUser()) GTEST_SKIP() << "needs root to play two users";
  setRootMode(03777);
  ASSERT_EQ(asUser(kColleagueUid, kOfficeGid, [&] {
              const int fd = ::open(enc(root + "/TEMP.DBF").constData(), O_WRONLY | O_CREAT | O_EXCL, 0666);
              return fd >= 0 && ::write(fd, "seins", 5) == 5 && ::close(fd) == 0 ? 0 : 1;
            }),
            0);
  ::chmod(enc(root + "/TEMP.DBF").constData(), 0666);
  for (const bool flagsRefused : {false, true}) {
    detail::setRenameFlagsRefusedForTests(flagsRefused);
    // The clerk is another user of the group, not root (root may rename anything).
    const int renamed = asUser(qv::test::kClerkUid, kOfficeGid, [&] {
      return renameHeld(root + "/TEMP.DBF", root + "/TEMP.ALT") ? 0 : 1;
    });
    EXPECT_EQ(renamed, 1) << (flagsRefused ? "flags refused" : "local");
    EXPECT_EQ(readFile(root + "/TEMP.DBF"), "seins");
    EXPECT_FALSE(QFileInfo::exists(root + "/TEMP.ALT"));
    struct stat st {};
    ASSERT_EQ(::stat(enc(root + "/TEMP.DBF").constData(), &st), 0);
    EXPECT_EQ(st.st_nlink, 1u);
  }
}

// The last fallback of renameNoReplace (no flag, no hard link): its empty
// reservation is renamed over once it is checked to be still the user's.
// It works in a group-writable folder (2775: the shared data folder) too.
// Only somebody who may remove the reservation can put a file of his own
// in its place between the check and the rename, and he may remove that
// file too: in 2775 a colleague planting there meanwhile loses only the
// file he could have removed himself; in a folder only the user writes and
// in a sticky folder nobody can plant.
TEST_F(SharedFolder, TheReservationFallbackReplacesOnlyWhatItsPlanterCouldRemove) {
  detail::setRenameFlagsRefusedForTests(true);
  detail::setHardLinksRefusedForTests(true);
  struct Case {
    const char* name;
    mode_t mode;
    bool colleagueMayPlant;
  } cases[] = {{"2775", 02775, true}, {"0755", 0755, false}, {"3777", 03777, false}};
  for (const Case& c : cases) {
    if (!canPlayOtherUser() && c.mode != 0755) continue;
    setRootMode(c.mode);
    writeFile(root + "/neu.txt", "meins");
    int planted = 0;
    detail::setBeforeReservedRenameForTests([&] {
      if (!canPlayOtherUser()) return;
      // The colleague removes the reservation (where he may) and plants his own.
      planted += asUser(kColleagueUid, kOfficeGid, [&] {
                   if (::unlink(enc(root + "/ziel.txt").constData()) != 0) return 1;
                   const int fd = ::open(enc(root + "/ziel.txt").constData(), O_WRONLY | O_CREAT | O_EXCL, 0664);
                   return fd >= 0 && ::write(fd, "seins", 5) == 5 && ::close(fd) == 0 ? 0 : 1;
                 }) == 0;
    });
    EXPECT_TRUE(renameHeld(root + "/neu.txt", root + "/ziel.txt")) << c.name;
    EXPECT_EQ(planted, canPlayOtherUser() && c.colleagueMayPlant ? 1 : 0) << c.name;
    EXPECT_EQ(readFile(root + "/ziel.txt"), "meins") << c.name;
    EXPECT_FALSE(QFileInfo::exists(root + "/neu.txt")) << c.name;
    QFile::remove(root + "/neu.txt");
    QFile::remove(root + "/ziel.txt");
  }
}
