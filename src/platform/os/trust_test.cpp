// The trust module against a table of folders and files made as the cases
// say (owner, group, mode, access ACL with its mask, sticky bit), asked for
// the clerk, a colleague of his group and root. The colleague's answers are
// checked a second time against the kernel itself: a child process under the
// colleague's ids tries the act.
#include "platform/os/trust.h"

#include "testsupport/otheruser.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <vector>

namespace {

using namespace qv::os::trust;
using qv::test::kClerkUid;
using qv::test::kColleagueGid;
using qv::test::kColleagueUid;
using qv::test::kOfficeGid;

constexpr gid_t kOtherGid = 4301;  // a group neither clerk nor colleague is in

struct AclEntry {
  quint16 tag;
  quint16 perm;
  quint32 id;
};
// Tags of the kernel's ACL attribute.
constexpr quint16 UO = 0x01, U = 0x02, GO = 0x04, G = 0x08, M = 0x10, O = 0x20;
constexpr quint32 kNone = 0xffffffffu;

// The attribute bytes as the kernel keeps them (version 2, entries in its
// order), built here by hand.
QByteArray aclBytes(const std::vector<AclEntry>& entries) {
  QByteArray out;
  const quint32 version = 2;
  out.append(reinterpret_cast<const char*>(&version), 4);
  for (const AclEntry& e : entries) {
    out.append(reinterpret_cast<const char*>(&e.tag), 2);
    out.append(reinterpret_cast<const char*>(&e.perm), 2);
    out.append(reinterpret_cast<const char*>(&e.id), 4);
  }
  return out;
}

User clerk() { return User{kClerkUid, {kOfficeGid}}; }
User colleague() { return User{kColleagueUid, {kOfficeGid}}; }
User root() { return User{0, {0}}; }

class Trust : public ::testing::Test {
protected:
  void SetUp() override {
    if (!qv::test::canPlayOtherUser()) GTEST_SKIP() << "needs root to play the clerk and his colleague";
    ASSERT_TRUE(tmp_.isValid());
    base_ = QFile::encodeName(tmp_.path());
    ::chmod(base_.constData(), 0755);
  }
  // Makes the folder name as given; false when the file system keeps no ACL.
  bool makeFolder(const QByteArray& name, uid_t owner, gid_t group, mode_t mode, const std::vector<AclEntry>& acl) {
    const QByteArray p = base_ + '/' + name;
    EXPECT_EQ(::mkdir(p.constData(), 0700), 0);
    EXPECT_EQ(::chown(p.constData(), owner, group), 0);
    EXPECT_EQ(::chmod(p.constData(), mode), 0);
    if (!acl.empty()) {
      const QByteArray bytes = aclBytes(acl);
      // Setting the ACL gives the group bits the mask; the special bits stay.
      if (::setxattr(p.constData(), "system.posix_acl_access", bytes.constData(), size_t(bytes.size()), 0) != 0) return false;
    }
    return true;
  }
  QByteArray path(const QByteArray& name) const { return base_ + '/' + name; }
  int openDir(const QByteArray& name) const { return ::open(path(name).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }

  QTemporaryDir tmp_;
  QByteArray base_;
};

// A folder case and what each question answers for it, reckoned by hand from
// the kernel's rules.
struct FolderCase {
  const char* what;
  uid_t owner;
  gid_t group;
  mode_t mode;
  std::vector<AclEntry> acl;
  bool colleagueWritesInto;   // mayWriteInto(colleague)
  bool colleagueRemovesClerks; // mayRemoveEntry(colleague, the clerk's entry)
  bool colleagueRemovesOwn;    // mayRemoveEntry(colleague, his own entry)
  bool clerkWritesInto;
  bool othersMayChange;        // anybody but the owner and root
  bool nobodyButClerk;         // nobodyElseMayChange(clerk): nobody but the clerk and root
  bool clerksLinkTrusted;      // entryProtected(clerk, the clerk's link)
  bool rootsLinkTrusted;       // entryProtected(clerk, root's link)
  bool colleaguesLinkTrusted;  // entryProtected(clerk, the colleague's link)
};

TEST_F(Trust, FoldersAnswerAsTheKernelJudgesThem) {
  const std::vector<FolderCase> cases = {
      {"the clerk's own 0755", kClerkUid, kOfficeGid, 0755, {}, false, false, false, true, false, true, true, true, true},
      {"a shared 2775 of the office", kClerkUid, kOfficeGid, 02775, {}, true, true, true, true, true, false, false, false,
       false},
      {"a sticky shared 3775", kClerkUid, kOfficeGid, 03775, {}, true, false, true, true, true, false, true, true, false},
      {"root's 2775 of group root, the colleague not in it", 0, 0, 02775, {}, false, false, false, false, true, false,
       false, false, false},
      {"a folder of another group the colleague is not in", kClerkUid, kOtherGid, 0775, {}, false, false, false, true,
       true, false, false, false, false},
      {"2775 whose ACL gives the owning group r-x under an rwx mask", kClerkUid, kOfficeGid, 02775,
       {{UO, 7, kNone}, {GO, 5, kNone}, {M, 7, kNone}, {O, 5, kNone}}, false, false, false, true, false, true, true, true,
       true},
      {"root's 0755 whose ACL lets the clerk alone write", 0, 0, 0755,
       {{UO, 7, kNone}, {U, 7, kClerkUid}, {GO, 5, kNone}, {M, 7, kNone}, {O, 5, kNone}}, false, false, false, true, true,
       true, true, true, true},
      {"an office entry with write that the mask holds back", kClerkUid, kOfficeGid, 0755,
       {{UO, 7, kNone}, {GO, 5, kNone}, {G, 7, kOfficeGid}, {M, 5, kNone}, {O, 5, kNone}}, false, false, false, true,
       false, true, true, true, true},
      {"the clerk's 0700 with a named entry for the colleague", kClerkUid, kOfficeGid, 0700,
       {{UO, 7, kNone}, {U, 7, kColleagueUid}, {GO, 0, kNone}, {M, 7, kNone}, {O, 0, kNone}}, true, true, true, true, true,
       false, false, false, false},
      {"0707: the group's empty bits hold the colleague back from the others' rwx", kClerkUid, kOfficeGid, 0707, {}, false,
       false, false, true, true, false, false, false, false},
      {"a sticky 1777 of root", 0, 0, 01777, {}, true, false, true, true, true, false, true, true, false},
      {"the colleague's own 0755", kColleagueUid, kOfficeGid, 0755, {}, true, true, true, false, false, false, false, false,
       false},
      {"0777 whose ACL gives the office r-x: its entry decides, no fall-through to the others' rwx", kClerkUid,
       kOfficeGid, 0777, {{UO, 7, kNone}, {GO, 5, kNone}, {M, 7, kNone}, {O, 7, kNone}}, false, false, false, true, true,
       false, false, false, false},
      {"the colleague's own sticky 1775 of the office: he removes the clerk's entry too", kColleagueUid, kOfficeGid,
       01775, {}, true, true, true, true, true, false, false, false, false},
      {"0707 of another group naming the colleague rwx under an empty mask: the others' bits decide", kClerkUid,
       kOtherGid, 0707, {{UO, 7, kNone}, {U, 7, kColleagueUid}, {GO, 0, kNone}, {M, 0, kNone}, {O, 7, kNone}}, true,
       true, true, true, true, false, false, false, false},
      {"0707 of the office naming the colleague rwx under an empty mask: the office's empty bits decide", kClerkUid,
       kOfficeGid, 0707, {{UO, 7, kNone}, {U, 7, kColleagueUid}, {GO, 0, kNone}, {M, 0, kNone}, {O, 7, kNone}}, false,
       false, false, true, true, false, false, false, false},
  };
  // The case's folder with its entries: the clerk's file, the colleague's
  // file, root's link, the clerk's link, the colleague's link.
  auto make = [&](const QByteArray& name, const FolderCase& c) {
    if (!makeFolder(name, c.owner, c.group, c.mode, c.acl)) return false;
    const QByteArray d = path(name);
    for (const auto& [entry, uid] : std::vector<std::pair<QByteArray, uid_t>>{{"clerks", kClerkUid}, {"colleagues", kColleagueUid}}) {
      const QByteArray p = d + '/' + entry;
      const int fd = ::open(p.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
      EXPECT_GE(fd, 0);
      ::close(fd);
      EXPECT_EQ(::chown(p.constData(), uid, kOfficeGid), 0);
    }
    for (const auto& [entry, uid] : std::vector<std::pair<QByteArray, uid_t>>{
             {"rootlink", 0}, {"clerklink", kClerkUid}, {"colleaguelink", kColleagueUid}}) {
      const QByteArray p = d + '/' + entry;
      EXPECT_EQ(::symlink("/", p.constData()), 0);
      EXPECT_EQ(::lchown(p.constData(), uid, kOfficeGid), 0);
    }
    return true;
  };
  int n = 0;
  for (const FolderCase& c : cases) {
    SCOPED_TRACE(c.what);
    const QByteArray name = "d" + QByteArray::number(n++);
    if (!make(name, c)) GTEST_SKIP() << "no ACLs on this file system";
    const QByteArray d = path(name);
    const int dir = openDir(name);
    ASSERT_GE(dir, 0);
    Facts clerks, colleagues, rootLink, clerkLink, colleagueLink;
    ASSERT_TRUE(factsAt(dir, "clerks", clerks));
    ASSERT_TRUE(factsAt(dir, "colleagues", colleagues));
    ASSERT_TRUE(factsAt(dir, "rootlink", rootLink));
    ASSERT_TRUE(factsAt(dir, "clerklink", clerkLink));
    ASSERT_TRUE(factsAt(dir, "colleaguelink", colleagueLink));
    EXPECT_EQ(mayWriteInto(colleague(), dir), c.colleagueWritesInto);
    EXPECT_EQ(mayRemoveEntry(colleague(), dir, clerks), c.colleagueRemovesClerks);
    EXPECT_EQ(mayRemoveEntry(colleague(), dir, colleagues), c.colleagueRemovesOwn);
    EXPECT_EQ(mayWriteInto(clerk(), dir), c.clerkWritesInto);
    EXPECT_TRUE(mayWriteInto(root(), dir));
    EXPECT_EQ(!nobodyElseMayChange(User{c.owner, {}}, dir), c.othersMayChange);
    EXPECT_EQ(nobodyElseMayChange(clerk(), dir), c.nobodyButClerk);
    EXPECT_EQ(entryProtected(clerk(), dir, clerkLink), c.clerksLinkTrusted);
    EXPECT_EQ(entryProtected(clerk(), dir, rootLink), c.rootsLinkTrusted);
    EXPECT_EQ(entryProtected(clerk(), dir, colleagueLink), c.colleaguesLinkTrusted);
    EXPECT_EQ((accessOf(colleague(), dir) & (Write | Exec)) == (Write | Exec), c.colleagueWritesInto);

    // The kernel's own answer for the colleague: he makes a name, removes
    // the clerk's entry and his own.
    const QByteArray made = d + "/neu", clerksPath = d + "/clerks", colleaguesPath = d + "/colleagues";
    const int kernel = qv::test::asUser(kColleagueUid, kOfficeGid, [&] {
      int bits = 0;
      if (::mkdir(made.constData(), 0700) == 0) bits |= 1;
      if (::unlink(clerksPath.constData()) == 0) bits |= 2;
      if (::unlink(colleaguesPath.constData()) == 0) bits |= 4;
      return bits;
    });
    ASSERT_GE(kernel, 0);
    EXPECT_EQ((kernel & 1) != 0, c.colleagueWritesInto) << "the kernel on making a name";
    EXPECT_EQ((kernel & 2) != 0, c.colleagueRemovesClerks) << "the kernel on removing the clerk's entry";
    EXPECT_EQ((kernel & 4) != 0, c.colleagueRemovesOwn) << "the kernel on removing his own entry";
    ::close(dir);

    // The usual set-up: the colleague's own group first, the office a
    // supplementary group. The module asks for the process's own groups
    // (User::self) in the child, before the kernel's acts on a fresh copy.
    const QByteArray copy = name + "s";
    ASSERT_TRUE(make(copy, c));
    const QByteArray s = path(copy), sMade = s + "/neu", sClerks = s + "/clerks", sColleagues = s + "/colleagues";
    // The folder opened here (the colleague may not be able to open it) is
    // the child's too.
    const int folder = openDir(copy);
    ASSERT_GE(folder, 0);
    Facts clerksEntry, ownEntry;
    ASSERT_TRUE(factsAt(folder, "clerks", clerksEntry));
    ASSERT_TRUE(factsAt(folder, "colleagues", ownEntry));
    const int both = qv::test::asUserInGroups(kColleagueUid, kColleagueGid, {kOfficeGid}, [&] {
      const User me = User::self();
      int bits = 0;
      if (mayWriteInto(me, folder)) bits |= 8;
      if (mayRemoveEntry(me, folder, clerksEntry)) bits |= 16;
      if (mayRemoveEntry(me, folder, ownEntry)) bits |= 32;
      if (::mkdir(sMade.constData(), 0700) == 0) bits |= 1;
      if (::unlink(sClerks.constData()) == 0) bits |= 2;
      if (::unlink(sColleagues.constData()) == 0) bits |= 4;
      return bits;
    });
    ::close(folder);
    ASSERT_GE(both, 0);
    EXPECT_EQ((both & 1) != 0, c.colleagueWritesInto) << "the kernel, office supplementary, on making a name";
    EXPECT_EQ((both & 2) != 0, c.colleagueRemovesClerks) << "the kernel, office supplementary, on removing the clerk's";
    EXPECT_EQ((both & 4) != 0, c.colleagueRemovesOwn) << "the kernel, office supplementary, on removing his own";
    EXPECT_EQ((both & 8) != 0, c.colleagueWritesInto) << "the module, office supplementary, on making a name";
    EXPECT_EQ((both & 16) != 0, c.colleagueRemovesClerks) << "the module, office supplementary, on removing the clerk's";
    EXPECT_EQ((both & 32) != 0, c.colleagueRemovesOwn) << "the module, office supplementary, on removing his own";
  }
}

// Whether the colleague may pass a folder on the way to what it holds
// (search), reckoned by hand from the kernel's rules; the kernel's own answer
// is his look at a name inside it.
TEST_F(Trust, SearchAnswersAsTheKernelJudgesIt) {
  struct SearchCase {
    const char* what;
    uid_t owner;
    gid_t group;
    mode_t mode;
    std::vector<AclEntry> acl;
    bool colleaguePasses;
  };
  const std::vector<SearchCase> cases = {
      {"the clerk's private 0700", kClerkUid, kOfficeGid, 0700, {}, false},
      {"the clerk's 0711: passed, not listed", kClerkUid, kOfficeGid, 0711, {}, true},
      {"the office's 2775", kClerkUid, kOfficeGid, 02775, {}, true},
      {"0750 of another group", kClerkUid, kOtherGid, 0750, {}, false},
      {"0705 of the office: the group's empty bits hold him back from the others' r-x", kClerkUid, kOfficeGid, 0705, {},
       false},
      {"root's 0700", 0, 0, 0700, {}, false},
      {"the clerk's 0700 naming the colleague r-x under an r-x mask", kClerkUid, kOfficeGid, 0700,
       {{UO, 7, kNone}, {U, 5, kColleagueUid}, {GO, 0, kNone}, {M, 5, kNone}, {O, 0, kNone}}, true},
      {"the clerk's 0700 naming the colleague --x under an rw- mask", kClerkUid, kOfficeGid, 0700,
       {{UO, 7, kNone}, {U, 1, kColleagueUid}, {GO, 0, kNone}, {M, 6, kNone}, {O, 0, kNone}}, false},
  };
  int n = 0;
  for (const SearchCase& c : cases) {
    SCOPED_TRACE(c.what);
    const QByteArray name = "s" + QByteArray::number(n++), probe = path(name) + "/probe";
    if (!makeFolder(name, c.owner, c.group, c.mode, c.acl)) GTEST_SKIP() << "no ACLs on this file system";
    ASSERT_EQ(::mkdir(probe.constData(), 0755), 0);
    const int dir = openDir(name);
    ASSERT_GE(dir, 0);
    EXPECT_EQ(maySearch(colleague(), dir), c.colleaguePasses) << "the module";
    EXPECT_TRUE(maySearch(root(), dir));
    const int kernel = qv::test::asUser(kColleagueUid, kOfficeGid, [&] {
      struct stat st {};
      return ::lstat(probe.constData(), &st) == 0 ? 1 : 0;
    });
    EXPECT_EQ(kernel == 1, c.colleaguePasses) << "the kernel";
    ::close(dir);
  }
}

// A rename case within one folder: the entry x renamed to a name in its
// folder, over nothing, over an entry there, or changing places with it;
// reckoned by hand from the kernel's rule of rename(2).
struct Node {
  uid_t owner;
  gid_t group;
  mode_t mode;
  bool folder = false;
  std::vector<AclEntry> acl = {};
};
struct RenameCase {
  const char* what;
  Node folder;
  Node thing;
  std::optional<Node> there;  // what stands under the new name
  bool exchange;
  bool colleagueMay;
};

TEST_F(Trust, RenamesWithinAFolderAnswerAsTheKernelJudgesThem) {
  const Node office{0, kOfficeGid, 02775, true}, officeSticky{0, kOfficeGid, 03775, true};
  const Node hisFolder{kColleagueUid, kOfficeGid, 02775, true}, clerksPeriod{kClerkUid, kOfficeGid, 02755, true};
  const Node clerksFile{kClerkUid, kOfficeGid, 0644}, hisFile{kColleagueUid, kOfficeGid, 0644};
  const std::vector<RenameCase> cases = {
      {"the clerk's 2755 folder renamed within the office's 2775", office, clerksPeriod, {}, false, true},
      {"the clerk's file renamed in the clerk's 2755 folder", clerksPeriod, clerksFile, {}, false, false},
      {"the clerk's file renamed in a sticky 3775", officeSticky, clerksFile, {}, false, false},
      {"his file renamed in a sticky 3775", officeSticky, hisFile, {}, false, true},
      {"his file over the clerk's in the office's 2775", office, hisFile, clerksFile, false, true},
      {"his file over the clerk's in a sticky 3775", officeSticky, hisFile, clerksFile, false, false},
      {"the clerk's file in a 2755 whose ACL lets him write it",
       {kClerkUid, kOfficeGid, 02775, true, {{UO, 7, kNone}, {U, 7, kColleagueUid}, {GO, 5, kNone}, {M, 7, kNone}, {O, 5, kNone}}},
       clerksFile, {}, false, true},
      {"his folder and the clerk's 2755 exchanged in one folder", office, hisFolder, clerksPeriod, true, true},
      {"his file and the clerk's exchanged in a sticky 3775", officeSticky, hisFile, clerksFile, true, false},
  };
  const auto make = [&](const QByteArray& name, const Node& n) {
    const QByteArray p = path(name);
    if (n.folder) {
      EXPECT_EQ(::mkdir(p.constData(), 0700), 0);
    } else {
      const int fd = ::open(p.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
      EXPECT_GE(fd, 0);
      ::close(fd);
    }
    EXPECT_EQ(::chown(p.constData(), n.owner, n.group), 0);
    EXPECT_EQ(::chmod(p.constData(), n.mode), 0);
    const QByteArray bytes = aclBytes(n.acl);
    return n.acl.empty() || ::setxattr(p.constData(), "system.posix_acl_access", bytes.constData(), size_t(bytes.size()), 0) == 0;
  };
  int k = 0;
  for (const RenameCase& c : cases) {
    SCOPED_TRACE(c.what);
    const QByteArray r = "r" + QByteArray::number(k++), a = r + "/a";
    ASSERT_TRUE(make(r, Node{0, 0, 0755, true}));
    if (!make(a, c.folder)) GTEST_SKIP() << "no ACLs on this file system";
    ASSERT_TRUE(make(a + "/x", c.thing));
    if (c.there) {
      ASSERT_TRUE(make(a + "/y", *c.there));
    }
    const int folder = openDir(a);
    ASSERT_GE(folder, 0);
    Facts x, y;
    ASSERT_TRUE(factsAt(folder, "x", x));
    ASSERT_EQ(factsAt(folder, "y", y), c.there.has_value());
    EXPECT_EQ(mayRenameWithin(colleague(), folder, x, c.there ? &y : nullptr), c.colleagueMay) << "the module";
    EXPECT_TRUE(mayRenameWithin(root(), folder, x, c.there ? &y : nullptr));
    // The kernel's own answer: the colleague takes the step.
    const QByteArray xp = path(a + "/x"), yp = path(a + "/y");
    const unsigned flags = c.exchange ? RENAME_EXCHANGE : c.there ? 0 : RENAME_NOREPLACE;
    const int kernel = qv::test::asUser(kColleagueUid, kOfficeGid, [&] {
      return ::renameat2(AT_FDCWD, xp.constData(), AT_FDCWD, yp.constData(), flags) == 0 ? 0 : errno == EINVAL ? 2 : 1;
    });
    ::close(folder);
    if (kernel == 2) continue;  // the file system cannot exchange
    EXPECT_EQ(kernel == 0, c.colleagueMay) << "the kernel";
  }
}

// A file case: whether the colleague may write it, whether the clerk holds it
// alone, and whether anybody but its owner and root may write it.
struct FileCase {
  const char* what;
  uid_t owner;
  gid_t group;
  mode_t mode;
  std::vector<AclEntry> acl;
  bool hardLinked;
  bool colleagueWrites;
  bool clerksAlone;  // mineAlone(clerk)
  bool othersMayWrite;
};

TEST_F(Trust, FilesAnswerAsTheKernelJudgesThem) {
  const std::vector<FileCase> cases = {
      {"the clerk's 0600", kClerkUid, kOfficeGid, 0600, {}, false, false, true, false},
      {"the clerk's 0640", kClerkUid, kOfficeGid, 0640, {}, false, false, false, false},
      {"the clerk's 0660 of the office", kClerkUid, kOfficeGid, 0660, {}, false, true, false, true},
      {"the clerk's 0660 of group root", kClerkUid, 0, 0660, {}, false, false, false, true},
      {"the clerk's 0600 with a second name", kClerkUid, kOfficeGid, 0600, {}, true, false, false, false},
      {"the colleague's 0600", kColleagueUid, kOfficeGid, 0600, {}, false, true, false, false},
      {"a named entry for the colleague under an empty mask", kClerkUid, kOfficeGid, 0600,
       {{UO, 6, kNone}, {U, 6, kColleagueUid}, {GO, 0, kNone}, {M, 0, kNone}, {O, 0, kNone}}, false, false, true, false},
      {"a named entry for the colleague with rw- under the mask", kClerkUid, kOfficeGid, 0660,
       {{UO, 6, kNone}, {U, 6, kColleagueUid}, {GO, 0, kNone}, {M, 6, kNone}, {O, 0, kNone}}, false, true, false, true},
      {"the office may read only, the mask rw-", kClerkUid, kOfficeGid, 0660,
       {{UO, 6, kNone}, {GO, 4, kNone}, {M, 6, kNone}, {O, 0, kNone}}, false, false, false, false},
  };
  int n = 0;
  for (const FileCase& c : cases) {
    SCOPED_TRACE(c.what);
    const QByteArray p = path("f" + QByteArray::number(n++));
    int fd = ::open(p.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ::close(fd);
    ASSERT_EQ(::chown(p.constData(), c.owner, c.group), 0);
    ASSERT_EQ(::chmod(p.constData(), c.mode), 0);
    if (!c.acl.empty()) {
      const QByteArray bytes = aclBytes(c.acl);
      if (::setxattr(p.constData(), "system.posix_acl_access", bytes.constData(), size_t(bytes.size()), 0) != 0)
        GTEST_SKIP() << "no ACLs on this file system";
    }
    if (c.hardLinked) {
      ASSERT_EQ(::link(p.constData(), (p + ".zwei").constData()), 0);
    }
    fd = ::open(p.constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(mayWriteFile(colleague(), fd), c.colleagueWrites);
    EXPECT_EQ(mineAlone(clerk(), fd), c.clerksAlone);
    EXPECT_EQ(!nobodyElseMayWriteFile(User{c.owner, {}}, fd), c.othersMayWrite);
    EXPECT_FALSE(mineAlone(colleague(), fd) && c.owner != kColleagueUid);
    EXPECT_TRUE(mayWriteFile(root(), fd));
    const int kernel = qv::test::asUser(kColleagueUid, kOfficeGid, [&] {
      const int w = ::open(p.constData(), O_WRONLY | O_CLOEXEC);
      return w >= 0 ? 1 : 0;
    });
    EXPECT_EQ(kernel == 1, c.colleagueWrites) << "the kernel on writing";
    ::close(fd);
  }
}

// A user is in every group the kernel gives the process: a folder of the
// office group is the clerk's to write when he is in it, not when he is not.
TEST_F(Trust, GroupMembershipDecides) {
  ASSERT_TRUE(makeFolder("g", 0, kOfficeGid, 02770, {}));
  const int dir = openDir("g");
  ASSERT_GE(dir, 0);
  EXPECT_TRUE(mayWriteInto(User{kClerkUid, {kClerkUid, kOfficeGid}}, dir));
  EXPECT_FALSE(mayWriteInto(User{kClerkUid, {kClerkUid}}, dir));
  EXPECT_FALSE(mayWriteInto(User{kClerkUid, {}}, dir));
  // The process's own groups: as the colleague, self() gives the office.
  const int kernel = qv::test::asUser(kColleagueUid, kOfficeGid, [&] {
    const User me = User::self();
    return me.uid == kColleagueUid && me.inGroup(kOfficeGid) && mayWriteInto(me, dir) ? 0 : 1;
  });
  EXPECT_EQ(kernel, 0);
  ::close(dir);
}

// User::byUid reads the user database: a colleague with an entry there, his
// own group first and the office among seventy supplementary groups (more
// than a first guess holds), is in every one of them, as the kernel finds
// after a login's initgroups for his name. The database is planted for a
// child in a mount namespace of its own; the machine's stays as it is.
TEST_F(Trust, AUserOfTheDatabaseHasHisSupplementaryGroups) {
  QByteArray passwd = "root:x:0:0:root:/root:/bin/sh\nqvkollege:x:4243:4243::/nonexistent:/usr/sbin/nologin\n";
  QByteArray group = "root:x:0:\nqvkollege:x:4243:\n";
  std::vector<gid_t> expected{kColleagueGid, kOfficeGid};
  for (gid_t g = 4400; g < 4470; ++g) {
    group += "qvg" + QByteArray::number(g) + ":x:" + QByteArray::number(g) + ":qvkollege\n";
    expected.push_back(g);
  }
  group += "qvbuero:x:4300:qvsachb,qvkollege\n";
  std::sort(expected.begin(), expected.end());
  const QByteArray pw = path("passwd"), gr = path("group");
  for (const auto& [file, text] : {std::pair{pw, passwd}, std::pair{gr, group}}) {
    QFile f(QFile::decodeName(file));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(text), text.size());
  }
  ::chmod(pw.constData(), 0644);
  ::chmod(gr.constData(), 0644);
  ASSERT_TRUE(makeFolder("office", 0, kOfficeGid, 02770, {}));
  ASSERT_TRUE(makeFolder("others", 0, kOtherGid, 02770, {}));
  const QByteArray office = path("office"), made = office + "/neu";
  const int dir = openDir("office"), others = openDir("others");
  ASSERT_GE(dir, 0);
  ASSERT_GE(others, 0);
  const int r = qv::test::inChild([&] {
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount(pw.constData(), "/etc/passwd", nullptr, MS_BIND, nullptr) != 0 ||
        ::mount(gr.constData(), "/etc/group", nullptr, MS_BIND, nullptr) != 0)
      return 77;
    const User u = User::byUid(kColleagueUid);
    std::vector<gid_t> got = u.groups;
    std::sort(got.begin(), got.end());
    if (u.uid != kColleagueUid || got != expected) return 1;
    if (!mayWriteInto(u, dir) || mayWriteInto(u, others)) return 2;
    if (!User::byUid(4299).groups.empty()) return 3;  // no entry, no group
    // The kernel, for the groups a login gives the same name.
    if (::initgroups("qvkollege", kColleagueGid) != 0 || ::setresgid(kColleagueGid, kColleagueGid, kColleagueGid) != 0 ||
        ::setresuid(kColleagueUid, kColleagueUid, kColleagueUid) != 0)
      return 90;
    return ::mkdir(made.constData(), 0700) == 0 ? 0 : 4;
  });
  ::close(dir);
  ::close(others);
  if (r == 77) GTEST_SKIP() << "no mount namespace of its own for the planted user database";
  EXPECT_EQ(r, 0) << "1: groups, 2: the module's answer, 3: a uid without entry, 4: the kernel's answer";
}

// The identity: device and inode, and the birth time where the file system
// keeps one; a filter stands for a file system without birth time.
TEST_F(Trust, IdentityTellsAReusedNumberApartByItsBirthTime) {
  Ident a, b;
  a.dev = b.dev = 5;
  a.ino = b.ino = 77;
  a.hasBirth = b.hasBirth = true;
  a.birthSec = 100;
  b.birthSec = 101;
  EXPECT_NE(a, b);
  b.hasBirth = false;
  EXPECT_EQ(a, b);  // one side without a birth time: device and inode decide
  b.ino = 78;
  EXPECT_NE(a, b);
  const QByteArray p = path("x");
  const int fd = ::open(p.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  detail::setIdentFilterForTests([](Ident& id) { id.hasBirth = false; });
  Ident without;
  EXPECT_TRUE(identOf(fd, without));
  detail::setIdentFilterForTests(nullptr);
  EXPECT_FALSE(without.hasBirth);
  ::close(fd);
}

// The one-name rule: a second name counts for none only where it is a file
// server's hidden name of the same file in the folder where the file stands
// under the name asked about (as a removed name still open is kept there);
// any other second name, a hidden-looking one in another folder, or a
// hidden name of another file in the folder, is a second name. A journal
// whose name was taken by link and unlink while its writer held the old
// name open (on FUSE: ".fuse_hidden…" until the last close) has one name.
TEST_F(Trust, AServersHiddenNameOfTheSameFileBesideItIsNoSecondName) {
  ASSERT_EQ(::mkdir(path("hier").constData(), 0755), 0);
  ASSERT_EQ(::mkdir(path("dort").constData(), 0755), 0);
  struct Case {
    const char* what;
    const char* second;  // the second name (empty: none), below the base folder
    bool otherFile;      // the second name another file's, the file keeping one name
    bool askWithFolder;  // asked with the folder and the name
    bool one;
  } cases[] = {
      {"one name", "", false, true, true},
      {"one name, asked without its folder", "", false, false, true},
      {"a FUSE server's hidden name beside it", "hier/.fuse_hidden0000000a00000001", false, true, true},
      {"an NFS server's hidden name beside it", "hier/.nfs000000000000001a00000001", false, true, true},
      {"a hidden name beside it, asked without its folder", "hier/.fuse_hidden0000000a00000001", false, false, false},
      {"a plain second name beside it", "hier/Kopie", false, true, false},
      {"a hidden-looking name in another folder", "dort/.fuse_hidden0000000a00000001", false, true, false},
      {"a hidden name of another file beside a file of two names", "hier/.fuse_hidden0000000b00000001", true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QByteArray file = path("hier/JOURNAL.AEN");
    const int fd = ::open(file.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    if (*c.second) {
      if (c.otherFile) {
        // The file has a plain second name elsewhere; the hidden one is another file's.
        ASSERT_EQ(::link(file.constData(), path("dort/Kopie").constData()), 0);
        ::close(::open(path(c.second).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
      } else {
        ASSERT_EQ(::link(file.constData(), path(c.second).constData()), 0);
      }
    }
    const int dir = openDir("hier");
    ASSERT_GE(dir, 0);
    EXPECT_EQ(c.askWithFolder ? oneName(fd, dir, "JOURNAL.AEN") : oneName(fd), c.one);
    ::close(dir);
    ::close(fd);
    for (const QByteArray& n : {file, path("dort/Kopie"), path(c.second)}) ::unlink(n.constData());
  }
}


// The name asked about must stand for the open file: a file whose second
// name is a server's hidden one beside the name asked about, while under that
// name stands another file, has two names (the hidden one is no leftover of
// the name asked about).
TEST_F(Trust, AHiddenNameCountsForNoneOnlyBesideTheOpenFilesOwnName) {
  ASSERT_EQ(::mkdir(path("hier").constData(), 0755), 0);
  ASSERT_EQ(::mkdir(path("dort").constData(), 0755), 0);
  const QByteArray file = path("dort/JOURNAL.AEN");
  const int fd = ::open(file.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::link(file.constData(), path("hier/.fuse_hidden0000000a00000001").constData()), 0);
  ::close(::open(path("hier/JOURNAL.AEN").constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  const int dir = openDir("hier");
  ASSERT_GE(dir, 0);
  EXPECT_FALSE(oneName(fd, dir, "JOURNAL.AEN"));
  ::close(dir);
  ::close(fd);
}

} // namespace
