#include "platform/os/trust.h"
#include "platform/os/datagate.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <QByteArray>
#include <QFile>
#include <QtEndian>

namespace qv::os::trust {

namespace {

std::function<void(Ident&)> identFilter;

// The facts of name in the open folder dirFd as statx(2) with flags tells
// them: the one reading of every identity. False with errno set.
bool statxFacts(int dirFd, const char* name, int flags, Facts& f) {
  struct statx sx {};
  if (::statx(dirFd, name, flags, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) return false;
  const bool born = (sx.stx_mask & STATX_BTIME) != 0;
  f = {.id = {.dev = makedev(sx.stx_dev_major, sx.stx_dev_minor),
              .ino = ino_t(sx.stx_ino),
              .hasBirth = born,
              .birthSec = born ? qint64(sx.stx_btime.tv_sec) : 0,
              .birthNsec = born ? quint32(sx.stx_btime.tv_nsec) : 0},
       .mode = sx.stx_mode,
       .uid = sx.stx_uid,
       .gid = sx.stx_gid,
       .nlink = sx.stx_nlink,
       .size = qint64(sx.stx_size),
       .mtimeSec = sx.stx_mtime.tv_sec,
       .mtimeNsec = sx.stx_mtime.tv_nsec,
       .ctimeSec = sx.stx_ctime.tv_sec,
       .ctimeNsec = sx.stx_ctime.tv_nsec};
  if (identFilter) identFilter(f.id);
  return true;
}

// The entries of an access ACL as the kernel keeps them in the extended
// attribute system.posix_acl_access: a 4-byte version, then 8 bytes per
// entry (tag, permissions, id), in the kernel's order: the owner, named
// users, the owning group, named groups, the mask, others.
constexpr quint16 kUserObj = 0x01, kUser = 0x02, kGroupObj = 0x04, kGroup = 0x08, kMask = 0x10, kOther = 0x20;
constexpr quint32 kAclVersion = 2;

struct AclEntry {
  quint16 tag = 0;
  quint16 perm = 0;
  quint32 id = 0;
};

struct Acl {
  bool present = false;  // an ACL beyond the mode bits
  bool known = true;     // false: it could not be read (counted as granting others)
  std::vector<AclEntry> entries;
};

Acl aclOf(int fd) {
  Acl acl;
  char buf[8192];
  ssize_t n = ::fgetxattr(fd, "system.posix_acl_access", buf, sizeof buf);
  if (n < 0 && errno == EBADF) {
    // A folder opened only for the walk (O_PATH) is read through its place
    // in /proc, which names the same open file.
    const QByteArray proc = "/proc/self/fd/" + QByteArray::number(fd);
    n = ::getxattr(proc.constData(), "system.posix_acl_access", buf, sizeof buf);
  }
  if (n < 0) {
    // No ACL, or a file system that keeps none: the mode bits are all.
    acl.known = errno == ENODATA || errno == EOPNOTSUPP || errno == ENOTSUP;
    return acl;
  }
  constexpr int kHeader = 4, kEntry = 8;
  static_assert(sizeof(AclEntry) == kEntry, "an entry as the kernel keeps it");
  if (n < kHeader || (n - kHeader) % kEntry != 0 || qFromUnaligned<quint32>(buf) != kAclVersion) {
    acl.known = false;
    return acl;
  }
  acl.entries.resize(size_t(n - kHeader) / kEntry);
  std::copy_n(buf + kHeader, n - kHeader, reinterpret_cast<char*>(acl.entries.data()));
  acl.present = true;
  return acl;
}

// The mask of an ACL, or 7 where it has none (a minimal ACL).
unsigned maskOf(const Acl& acl) {
  const auto mask = std::ranges::find(acl.entries, kMask, &AclEntry::tag);
  return mask == acl.entries.end() ? 7u : mask->perm & 7u;
}

// Whether the permission bits perm (the lowest three) grant every bit of want.
bool grants(unsigned perm, unsigned want) { return (perm & 7u & want) == want; }

// Whether the ACL takes part in a decision: the kernel reads it only where
// the group class (which stands for the mask) has a bit; with an empty group
// class the mode bits alone decide, whatever the ACL names (a named user
// under a mask --- gets what others get).
bool aclCounts(const Facts& f, const Acl& acl) { return (acl.present || !acl.known) && (f.mode & S_IRWXG) != 0; }

// Whether user is granted every bit of want on the file of facts and acl,
// checked as the kernel checks (generic_permission with posix_acl_permission).
bool permits(const User& user, const Facts& f, const Acl& acl, unsigned want) {
  // Root reads and writes everything; it searches every folder and runs a
  // file that has an execute bit for anybody.
  if (user.isRoot()) return !(want & Exec) || S_ISDIR(f.mode) || (f.mode & 0111) != 0;
  const unsigned mode = unsigned(f.mode);
  if (user.uid == f.uid) return grants(mode >> 6, want);
  if (!aclCounts(f, acl)) return grants(user.inGroup(f.gid) ? mode >> 3 : mode, want);
  if (!acl.known) return false;
  const unsigned mask = maskOf(acl);
  bool inAGroup = false;
  // The owner is answered above; the mask takes part through the others.
  for (const AclEntry& e : acl.entries) {
    if (e.tag == kUser && e.id == user.uid) return grants(e.perm & mask, want);
    if ((e.tag == kGroupObj || e.tag == kGroup) && user.inGroup(e.tag == kGroupObj ? f.gid : gid_t(e.id))) {
      inAGroup = true;
      // The first group entry that grants the whole request decides,
      // through the mask.
      if (grants(e.perm, want)) return grants(e.perm & mask, want);
    }
    // Others count only for somebody in none of the groups named.
    if (e.tag == kOther) return !inAGroup && grants(e.perm, want);
  }
  return false;
}

// Whether anybody but the owner, root and besides could be granted every
// bit of want: an owner that is somebody else (he may change the mode), a
// named user other than these, any group (who is in it cannot be told
// here), others. An ACL that cannot be read grants.
bool anybodyElse(const Facts& f, const Acl& acl, uid_t besides, unsigned want) {
  if (otherOrdinaryUser(f.uid, besides)) return true;
  const unsigned mode = unsigned(f.mode);
  if (!aclCounts(f, acl)) return grants(mode >> 3, want) || grants(mode, want);
  if (!acl.known) return true;
  const unsigned mask = maskOf(acl);
  // Every group entry and a named user but these pass through the mask;
  // others do not (the owner and the mask grant nobody else).
  return std::ranges::any_of(acl.entries, [&](const AclEntry& e) {
    if (e.tag == kOther) return grants(e.perm, want);
    const bool counts = e.tag == kGroupObj || e.tag == kGroup ||
                        (e.tag == kUser && otherOrdinaryUser(e.id, besides) && e.id != f.uid);
    return counts && grants(e.perm & mask, want);
  });
}

bool trustedOwner(const User& user, uid_t owner) { return owner == user.uid || owner == 0; }

// The facts of fd (to f) and whether nobody but user and root is granted
// want on it: its owner is one of them and no group, other or ACL entry
// grants it to anybody else. The one walk of every "nobody else may" rule.
bool nobodyElseMay(const User& user, int fd, unsigned want, Facts& f) {
  return factsOf(fd, f) && trustedOwner(user, f.uid) && !anybodyElse(f, aclOf(fd), user.uid, want);
}

// The facts of the open folder dirFd (to dir) and whether user may make and
// remove entries in it (write and search).
bool writableFolder(const User& user, int dirFd, Facts& dir) {
  return factsOf(dirFd, dir) && S_ISDIR(dir.mode) && permits(user, dir, aclOf(dirFd), Write | Exec);
}

bool sticky(const Facts& f) { return (f.mode & S_ISVTX) != 0; }

} // namespace

bool Ident::operator==(const Ident& o) const {
  if (dev != o.dev || ino != o.ino) return false;
  // A birth time counts where both sides know one.
  if (hasBirth && o.hasBirth) return birthSec == o.birthSec && birthNsec == o.birthNsec;
  return true;
}

bool factsOf(int fd, Facts& out) { return factsAt(fd, nullptr, out); }

bool factsAt(int dirFd, const char* name, Facts& out, bool follow) {
  const int flags = (name == nullptr || *name == '\0' ? AT_EMPTY_PATH : 0) | (follow ? 0 : AT_SYMLINK_NOFOLLOW);
  return statxFacts(dirFd, name ? name : "", flags, out);
}

bool identOf(int fd, Ident& out) { return identAt(fd, nullptr, out); }

bool identAt(int dirFd, const char* name, Ident& out) {
  Facts f;
  if (!factsAt(dirFd, name, f)) return false;
  out = f.id;
  return true;
}

bool User::inGroup(gid_t g) const { return std::find(groups.begin(), groups.end(), g) != groups.end(); }

namespace {
// The user uid in his primary group and the groups more (each once).
User withGroups(uid_t uid, gid_t primary, const std::vector<gid_t>& more) {
  User u{uid, {primary}};
  for (gid_t g : more)
    if (!u.inGroup(g)) u.groups.push_back(g);
  return u;
}
} // namespace

User User::self() {
  const int n = ::getgroups(0, nullptr);
  std::vector<gid_t> more(size_t(std::max(n, 0)));
  if (n > 0) more.resize(size_t(std::max(::getgroups(n, more.data()), 0)));
  return withGroups(::geteuid(), ::getegid(), more);
}

User User::byUid(uid_t uid) {
  struct passwd pw {};
  struct passwd* found = nullptr;
  std::vector<char> buf(16384);
  if (::getpwuid_r(uid, &pw, buf.data(), buf.size(), &found) != 0 || !found) return User{uid, {}};
  int n = 64;
  std::vector<gid_t> groups(static_cast<size_t>(n));
  if (::getgrouplist(found->pw_name, found->pw_gid, groups.data(), &n) < 0) {
    groups.resize(size_t(n));
    if (::getgrouplist(found->pw_name, found->pw_gid, groups.data(), &n) < 0) n = 0;
  }
  groups.resize(size_t(std::max(n, 0)));
  return withGroups(uid, found->pw_gid, groups);
}

unsigned accessOf(const User& user, int fd) {
  Facts f;
  if (!factsOf(fd, f)) return 0;
  const Acl acl = aclOf(fd);
  unsigned out = 0;
  for (const unsigned bit : {unsigned(Read), unsigned(Write), unsigned(Exec)})
    if (permits(user, f, acl, bit)) out |= bit;
  return out;
}

bool mayWriteInto(const User& user, int dirFd) {
  Facts f;
  return writableFolder(user, dirFd, f);
}

bool maySearch(const User& user, int dirFd) {
  Facts f;
  return factsOf(dirFd, f) && S_ISDIR(f.mode) && permits(user, f, aclOf(dirFd), Exec);
}

bool mayRemoveEntry(const User& user, int dirFd, const Facts& entry) {
  Facts dir;
  if (!writableFolder(user, dirFd, dir)) return false;
  // In a sticky folder only the entry's owner, the folder's owner and root.
  return !sticky(dir) || user.isRoot() || user.uid == entry.uid || user.uid == dir.uid;
}

bool mayRenameWithin(const User& user, int dirFd, const Facts& from, const Facts* to) {
  return mayRemoveEntry(user, dirFd, from) && (!to || mayRemoveEntry(user, dirFd, *to));
}

bool mayWriteFile(const User& user, int fd) {
  Facts f;
  return factsOf(fd, f) && !S_ISDIR(f.mode) && permits(user, f, aclOf(fd), Write);
}

bool nobodyElseMayChange(const User& user, int dirFd) {
  Facts f;
  return nobodyElseMay(user, dirFd, Write | Exec, f) && S_ISDIR(f.mode);
}

bool entryProtected(const User& user, int dirFd, const Facts& entry) {
  Facts dir;
  const bool nobodyElse = nobodyElseMay(user, dirFd, Write | Exec, dir);
  // Where others may write, a sticky folder of the user or root keeps them
  // from the entries of the user and root.
  return S_ISDIR(dir.mode) && trustedOwner(user, dir.uid) &&
         (nobodyElse || (sticky(dir) && trustedOwner(user, entry.uid)));
}

bool nobodyElseMayWriteFile(const User& user, int fd) {
  Facts f;
  return nobodyElseMay(user, fd, Write, f) && !S_ISDIR(f.mode);
}

bool oneName(int fd, int dirFd, const char* name) {
  Facts f;
  if (!statxFacts(fd, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW | AT_STATX_FORCE_SYNC, f)) return false;
  if (f.nlink == 1) return true;
  if (f.nlink != 2 || dirFd < 0 || name == nullptr || *name == '\0' || isServerHiddenName(QFile::decodeName(name)))
    return false;
  Facts named;
  if (!factsAt(dirFd, name, named) || named.id != f.id) return false;
  // The other name: a hidden one of the same file in this folder.
  QStringList names;
  return allNamesAt(dirFd, names) && std::any_of(names.cbegin(), names.cend(), [&](const QString& n) {
           Facts other;
           return isServerHiddenName(n) && factsAt(dirFd, QFile::encodeName(n).constData(), other) && other.id == f.id;
         });
}

bool mineWrittenByNobodyElse(const User& user, int fd) {
  Facts f;
  return nobodyElseMay(user, fd, Write, f) && S_ISREG(f.mode) && f.uid == user.uid && oneName(fd);
}

bool privateFolder(const User& user, int fd) {
  Facts f;
  return nobodyElseMay(user, fd, Write | Exec, f) && S_ISDIR(f.mode) && f.uid == user.uid;
}

bool mineAlone(const User& user, int fd, int dirFd, const char* name) {
  Facts f;
  if (!factsOf(fd, f) || f.uid != user.uid) return false;
  // A plain file with one name, or a folder.
  if (S_ISREG(f.mode) ? !oneName(fd, dirFd, name) : !S_ISDIR(f.mode)) return false;
  // No group class (with an ACL: the mask, which every named entry passes)
  // and no others: then nobody else is granted anything. An ACL that cannot
  // be read is counted as granting.
  return (f.mode & 077) == 0 && aclOf(fd).known;
}

bool mine(uid_t owner) { return owner == ::geteuid(); }
bool otherOrdinaryUser(uid_t uid, uid_t besides) { return uid != 0 && uid != besides; }

namespace detail {
void setIdentFilterForTests(std::function<void(Ident&)> filter) { identFilter = std::move(filter); }
} // namespace detail

} // namespace qv::os::trust
