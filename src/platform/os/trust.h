#pragma once
// What a user may do to an open file or folder.
//
// Every question of trust on the data path and outside it is answered here,
// from an open descriptor and never from a name: who owns it, its mode, every
// entry of its access ACL with the mask, the sticky rule of its folder and
// the groups of the user asked about. The link rule of the path walk, "mine
// alone", "nobody but the user and root" and "another user could have done
// this himself" are all derived from these answers; no other code reads mode
// bits to decide trust.
#include <sys/stat.h>
#include <sys/types.h>

#include <QtGlobal>
#include <functional>
#include <vector>

namespace qv::os::trust {

// The identity of a file or folder: device, inode and, where the file system
// keeps one, its birth time (which tells a reused inode number apart). The
// one identity type of every proof.
struct Ident {
  dev_t dev = 0;
  ino_t ino = 0;
  bool hasBirth = false;
  qint64 birthSec = 0;
  quint32 birthNsec = 0;
  // Equal when device and inode agree and, where both sides know a birth
  // time, the birth times too.
  bool operator==(const Ident& o) const;
  bool valid() const { return ino != 0; }
};

// What an open descriptor stands on: its identity and the fields trust needs.
struct Facts {
  Ident id;
  mode_t mode = 0;  // type and permission bits
  uid_t uid = 0;
  gid_t gid = 0;
  nlink_t nlink = 0;
  qint64 size = 0;
  qint64 mtimeSec = 0;  // the last change of its content (its owner may set it)
  qint64 mtimeNsec = 0;
  qint64 ctimeSec = 0;  // the last change of its inode (nobody but the kernel sets it)
  qint64 ctimeNsec = 0;
};
// The facts of fd (not followed). False with errno set.
bool factsOf(int fd, Facts& out);
// The facts of the entry name in the open folder dirFd (not followed, unless
// follow: then what a link there leads to).
bool factsAt(int dirFd, const char* name, Facts& out, bool follow = false);

// A user as the kernel judges him: his uid and every group he is in.
struct User {
  uid_t uid = 0;
  std::vector<gid_t> groups;  // primary and supplementary
  bool isRoot() const { return uid == 0; }
  bool inGroup(gid_t g) const;
  // The user this process runs as (effective uid and groups).
  static User self();
  // Another user by uid, with the groups the user database gives him
  // (getgrouplist); a uid without an entry has no groups.
  static User byUid(uid_t uid);
};

// The access a user has to the open file or folder fd: owner, the named-user
// and group entries of its ACL masked, the group class and others, in the
// order the kernel checks them. The ACL counts only where the group class
// has a bit, as in the kernel: under an empty mask the mode bits decide (a
// named user of a 0707 folder gets what others get). Root may read and
// write everything and run what has an execute bit for anybody.
enum Access : unsigned { Read = 4, Write = 2, Exec = 1 };
unsigned accessOf(const User& user, int fd);

// Whether user may make entries in the open folder dirFd (write and search).
bool mayWriteInto(const User& user, int dirFd);
// Whether user may pass through the open folder dirFd to what it holds
// (search): the right the kernel asks of every folder on a name's way.
bool maySearch(const User& user, int dirFd);
// Whether user may remove or rename away the entry whose facts are given,
// standing in the open folder dirFd: he may write into the folder and, where
// it is sticky, he owns the entry or the folder (or is root).
bool mayRemoveEntry(const User& user, int dirFd, const Facts& entry);
// The kernel's rule of rename(2) within one folder for user: whether he may
// give the entry from (its facts), standing in the open folder dirFd, the
// name of to there (the facts of what stands under it; null: nothing), or
// exchange the two. He must be able to remove from (mayRemoveEntry) and what
// stands under to (nothing changes parent: no folder needs write on itself).
bool mayRenameWithin(const User& user, int dirFd, const Facts& from, const Facts* to);
// Whether user may write the open file fd itself.
bool mayWriteFile(const User& user, int fd);

// "Mine alone": fd belongs to user, has one name (a plain file; oneName, in
// the folder dirFd under name where they are given) and nobody else may read
// or write it (no group or other bit, no ACL entry for another).
bool mineAlone(const User& user, int fd, int dirFd = -1, const char* name = nullptr);

// Whether nobody but user and root may make, remove or rename an entry in the
// open folder dirFd: it is his or root's, and no group, other or ACL entry
// lets anybody else write into it.
bool nobodyElseMayChange(const User& user, int dirFd);
// Whether nobody but user and root could remove, rename or replace the entry
// whose facts are given in the open folder dirFd: nobody else may change the
// folder, or it is sticky, the user's or root's, and the entry is the user's
// or root's too. The rule of every folder the path walk passes, and its rule
// for a link: one is followed only where this holds for it.
bool entryProtected(const User& user, int dirFd, const Facts& entry);
// Whether nobody but user and root may write the open file fd: it is his or
// root's, and no group, other or ACL entry lets anybody else write it.
bool nobodyElseMayWriteFile(const User& user, int fd);
// Whether the open file fd is user's, a plain file with one name, and nobody
// but him and root may write it (others may read it: a program he fetched).
bool mineWrittenByNobodyElse(const User& user, int fd);
// The one-name rule of every proof and judgement of a plain file: whether
// the open file fd has one name. Its link count is asked of the server
// afresh (a file server's cached count may still hold a name just gone).
// Two names count as one where the file stands under name in the open
// folder dirFd and its other name, in the same folder, is the one a file
// server keeps for a removed name still open (isServerHiddenName): whoever
// could have made that name could have left the file with its one name in
// this folder as well, and it goes by itself once the file is closed (on
// NFS it stays after a crashed client). Without dirFd and name: one link only.
bool oneName(int fd, int dirFd = -1, const char* name = nullptr);
// Whether the open folder fd is user's and nobody but user and root may
// change what it holds (a private folder: it may be readable by others).
bool privateFolder(const User& user, int fd);

// Whether owner is the user this process runs as (its effective uid): what
// the program gives modes and a group to, and the first condition of every
// proof of its own work, never a proof alone.
bool mine(uid_t owner);
// Whether uid is an ordinary user other than besides: neither root nor besides.
bool otherOrdinaryUser(uid_t uid, uid_t besides);

// The identity of what fd stands on (not followed). False with errno set.
bool identOf(int fd, Ident& out);
// The identity of the entry name in the open folder dirFd (not followed).
bool identAt(int dirFd, const char* name, Ident& out);

namespace detail {
// Tests: rewrites every identity read here (as a file server that keeps no
// birth time, or hands a folder made anew the number of a removed one); an
// empty function ends it.
void setIdentFilterForTests(std::function<void(Ident&)> filter);
} // namespace detail

} // namespace qv::os::trust
