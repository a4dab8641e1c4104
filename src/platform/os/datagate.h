#pragma once
// The one gate to the shared data path, and the one rule for links on every
// path.
//
// The data path is a folder on a file server that every clerk of the office
// can write. The gate opens the configured data folder once when the program
// sets the data path and holds it for the run; every file and folder below it
// is reached from that open folder, without following a link at any level:
// the held folders' walk level by level (Folder::below, O_NOFOLLOW |
// O_DIRECTORY), and the *at calls for create, rename, remove, mkdir, stat and
// listing.
//
// Every other path is walked from "/" component by component, and a link is
// followed only where nobody but the user and root could have put it there:
// every folder passed so far, and the folder that holds the link, belong to
// the user or root and nobody else may write into them (mode bits and access
// ACL), or the folder is sticky, the user's or root's, and the link is the
// user's or root's too. So the administrator's link to the server and the
// clerk's own shortcut work, and a link anywhere below a folder that others
// can write is refused. Where the walk comes into the held data folder,
// whatever name led there, the rest is reached from the held folder as below
// the data path.
//
// Every link met below the data folder is refused, whoever owns it (root,
// the clerk or a colleague): the owner of a link says nothing about who may
// replace it in a folder everybody writes, and an administrator who wants the
// data somewhere else links the data path itself. A refused call fails with
// the error code linkRefusedCode, and gateRefusalText() names the link and
// what it points to, for the caller's box.
//
// When the configured name later leads to another folder than the one held
// (replaced, removed and made anew, moved), the gate does not follow it: every
// call at or below the data path is refused with a sentence that names the
// path and asks for a restart (the registered notice shows it once in a box),
// until the program sets a data path again or reopenDataRoot() is called on
// the clerk's word.
//
// The functions of files.h and outputfile.h go through the gate on their own;
// the functions here are for code that used QFile, QDir or QSaveFile.
//
// The os layer does not know the program's settings: the settings layer
// registers the provider of the configured data path once. A new text from
// the provider is the program setting a data path: it is opened then, unless
// it is a text held earlier in this run (a data path set elsewhere for a
// while comes back) whose name leads to another folder now.
#include "platform/os/files.h"
#include "platform/os/trust.h"

#include <QFile>
#include <QString>
#include <cerrno>
#include <functional>
#include <sys/types.h>

struct stat;

namespace qv::os {

// The error code of a call refused by the gate: a link the rule does not
// follow lies on its way, or the data folder held is no longer the one the
// data path leads to.
constexpr int linkRefusedCode = platformCodeBase + 4000;

// Registers the provider of the configured data path (the settings layer
// does it; tests of this layer may set their own). An empty answer means
// no data path: every path is then treated as outside.
void setDataRootProvider(std::function<QString()> provider);
// The configured data path, cleaned and absolute (no trailing "/"); empty
// when none is configured.
QString dataRoot();

// Registers what shows the gate's notice (the settings layer does it: a box
// through the desktop interaction service): called once, outside the gate's
// lock, when the data path is found to lead to another folder than the one
// held.
void setDataRootNotice(std::function<void(const QString&)> notice);
// Opens the configured data path anew (the clerk's word, the settings
// window, the restore, the start-up): the folder its name leads to now is held
// from here on. True when it could be opened.
bool reopenDataRoot();
// The program itself swaps, moves or makes the data folder (a restore, the
// repair of a stopped restore): while one lives, a data path that leads to
// another folder is opened anew instead of refused, and at its end the folder
// the data path leads to then is held.
class OwnDataRootChange {
public:
  OwnDataRootChange();
  ~OwnDataRootChange();
  OwnDataRootChange(const OwnDataRootChange&) = delete;
  OwnDataRootChange& operator=(const OwnDataRootChange&) = delete;
};
// The sentence of the gate's notice (naming the data path and asking for a
// restart) while the data path leads to another folder than the one held
// (the gate then refuses every call at or below it); empty otherwise.
QString dataRootReplacedText();
// A German sentence naming the data path when others can replace its own
// name or a folder above it (a folder on its way lets others rename in it),
// else empty: the start-up shows it once.
QString dataRootExposure();
// Whether path lies strictly below the data folder (by its configured text,
// the folder's real path, or any other name that leads into it: a shortcut
// of the clerk's); relative (when given) gets the part below, with "/"
// between components.
bool isBelowDataRoot(const QString& path, QString* relative = nullptr);

// The German sentence of the last refusal of this thread: "Die Datei oder der
// Ordner >…< im Datenpfad ist eine Verknüpfung auf >…< und wird nicht
// benutzt." Empty when the last call of this thread was not refused.
QString gateRefusalText();
// Whether the last failed call of this thread was a refusal of the gate.
inline bool lastCallRefused() { return lastErrorCode() == linkRefusedCode; }

// What holds names below the data folder, set once by the tables layer (what
// a change left standing names). It is asked with the name relative to the
// data folder ("/" between parts; a folder that stands there ends in "/")
// before every act that makes, replaces, renames (each of both names) or
// removes an entry there; a text refuses the act as the gate refuses a link
// (lastCallRefused, gateRefusalText: the caller's box names it).
inline std::function<QString(const QString& relative)> entryHold;
// Whether the entry hold refuses acts on path (refused as above); asked
// first by an act that holds what it replaces before it acts.
bool entryHeld(const QString& path);

// The by-path forms below are the gate's one lookup of a path (the held
// folder that holds its last component, or the held data folder itself, as
// Folder::openParent and Folder::open hand them out) and one act of that
// folder.

// Qt code that reads: opens file for reading on the descriptor the gate
// (openFile) gives for path. The descriptor is closed with the file. False
// with the error code set. (What the programs write for others goes through
// OutputFile, never through a QFile.)
bool openQFile(QFile& file, const QString& path);
// Reads the whole file (at most limit bytes; a larger file fails with code
// 8). False with the error code set.
bool readWholeFile(const QString& path, QByteArray& bytes, qint64 limit = qint64(1) << 31);

// QDir().mkpath: makes the folder and every missing folder above it (a link
// on the way below the data folder is refused). True when it exists as a
// folder afterwards.
bool mkpath(const QString& path);
// Whether something (a link too: it is not followed below the data folder)
// stands at path.
bool pathExists(const QString& path);
// Whether path is a folder / a plain file (below the data folder not
// followed: a link is neither).
bool isFolderPath(const QString& path);
bool isFilePath(const QString& path);
// A plain file this user may run.
bool isExecutableFile(const QString& path);
// The size of the plain file at path (as isFilePath sees it); -1 when it is
// missing, no plain file or refused (error code set).
qint64 fileSizeOf(const QString& path);
// What stands at path, with the trust module's facts (the identity with it:
// whether a name still stands for what a descriptor was opened on). Without
// follow the entry at path's own name as it stands (outside the data folder
// as lstat(2)); with follow, a link there is followed outside the data
// folder by the rule and refused below it (linkRefusedCode). False with the
// error code set.
bool factsOfPath(const QString& path, trust::Facts& facts, bool follow = false);
// What the link at path points to (empty when it is none).
QString readLinkText(const QString& path);
// The same for the link name in the open folder dir.
QString linkTextAt(int dir, const QByteArray& name);
// Renames from to to, replacing a file at to (QFile::rename replaces
// nothing: use renameNoReplace for that); below the data path a link at to
// is refused, not replaced. False with the error code set.
bool renameReplacing(const QString& from, const QString& to);
// The names of the files in folder matching pattern (see listFolder), folders
// left out; the names only.
QStringList listNames(const QString& folder, const QString& pattern = QString());
// Whether name is one a file server keeps for a file removed or replaced
// while a program still holds it open (".nfs" and hex digits on NFS,
// ".fuse_hidden..." on FUSE file systems): it goes by itself once the file is
// closed, belongs to no data and is passed by in copies and emptiness checks.
bool isServerHiddenName(const QString& name);
// Whether name in the open folder dirFd is such a name on a mount that keeps
// them (a file server: NFS, SMB, FUSE; judged once per mount) and stands for
// a plain file. Anywhere else a file of that name is a file like any other.
bool isServerHiddenName(int dirFd, const QByteArray& name);

// Every name in folder (links and special files too), sorted without regard
// to case. False with the error code set.
bool allNames(const QString& folder, QStringList& names);
// The same for the open folder fd (read through a reading position of its
// own). With kinds: the names in the order the folder gives them, each with
// the kind of file its listing tells (kinds[i], a DT_ value of dirent.h;
// DT_UNKNOWN where the file system does not tell it). False with errno set.
bool allNamesAt(int fd, QStringList& names, QByteArray* kinds = nullptr);

// Renames the name from of the open folder fromDir to the name to of the open
// folder toDir, replacing nothing: a name taken there (a file, a folder, a
// link someone planted) makes it fail with EEXIST. Where the file system
// refuses renameat2's RENAME_NOREPLACE (NFS, SMB and FUSE answer EINVAL or
// ENOSYS; EPERM is a real refusal, as in a sticky folder for a colleague's
// file, and is answered as such) a file is hard-linked under the new name
// and its old name removed (a link fails on a taken name too; an old name
// that cannot be removed takes the link back and fails). Where hard links
// are refused too, the new name is reserved by an empty file of the user's
// and renamed over once it is checked to be still that file: whoever could
// put another file under the name between the check and the rename may
// remove the reservation, and so (the trust module's rule for an entry: a
// folder not sticky, or sticky and his) whatever he puts there; nothing is
// replaced that its planter could not have removed himself. A folder takes
// the new name by a folder made there first, only for the user (a taken
// name fails), which the rename then replaces: a folder is only ever renamed
// over an empty folder, so nothing of anybody else's can be replaced. False
// with errno set.
bool renameNoReplaceAt(int fromDir, const QByteArray& from, int toDir, const QByteArray& to);
// The mode a file that replaces old (of mode and owner as given) gets outside
// the data path: old's permission bits when old is a plain file the user
// owns, filtered by the umask, never set-user-ID, set-group-ID or sticky; -1
// when old is not the user's own (then the new file keeps the mode the umask gave it at its
// creation). On the data path the data folder decides (DataPathModes).
int replacementMode(mode_t mode, uid_t owner);

// The modes of what the program makes on the data path. They come from the
// data folder, whatever the user's umask, as a repository shared by a group
// makes its files: the data folder's group, and its group's read, write (and
// for folders enter) bits; the owner reads and writes (and enters); others
// get at most what the data folder gives them and the umask lets through,
// never write. No file gets a set-user-ID or set-group-ID bit; a folder gets
// set-group-ID where the data folder has it, so that what is made later in
// it takes the group too. A file that replaces another gets these modes,
// never the mode of the file it replaces. Outside the data path the umask
// holds.
struct DataPathModes {
  int file = 0600;    // permission bits of a file
  int folder = 0700;  // of a folder, with S_ISGID where the data folder has it (and S_ISVTX where given)
  gid_t group = gid_t(-1);
};
// The modes a data folder of mode, group and umask as given prescribes.
DataPathModes dataPathModesOf(const struct stat& dataFolder, int umask);
// Whether path is the data folder or lies below it, by whatever name
// (decided from the folders, not from the text); then *modes (when given)
// are the held data folder's.
bool dataPathModesFor(const QString& path, DataPathModes* modes);
// Gives the open file or folder fd (one the program has just made, or
// written to take a name) the group and the mode of modes, as far as asked
// lets them through (the mode the caller asked for: 0666 or 0777 for a
// shared one, 0600 or 0700 for one it keeps to the user). Only what the user
// owns is changed; a mode that stands already is not given again. False
// when the mode could not be given. known: fd's facts as just read (not read
// again), read anew when something was given.
bool giveDataPathMode(int fd, const DataPathModes& modes, bool folder, int asked = 07777, trust::Facts* known = nullptr);
// Gives every file and folder of the user's in the tree of the open folder
// fd (fd itself included) the modes of modes, following no link. A copy that
// leaves the data path (a backup) or comes back to it (a restore) keeps the
// modes the data folder prescribes this way. False (errno set) when one could
// not be given or read.
bool giveTreeDataPathModes(int fd, const DataPathModes& modes);

namespace detail {
// Tests: every rename with RENAME_NOREPLACE or RENAME_EXCHANGE is refused
// with EINVAL, as an NFS, SMB or FUSE file system refuses it.
void setRenameFlagsRefusedForTests(bool refused);
bool renameFlagsRefusedForTests();
// Tests: every hard link of renameNoReplaceAt's fallback is refused with
// EPERM, as on a file system without hard links.
void setHardLinksRefusedForTests(bool refused);
// Tests: every listing with its kinds tells DT_UNKNOWN, as a file system that
// does not tell them (some file servers, FUSE) does.
void setListedKindsUnknownForTests(bool unknown);
// Tests: called in renameNoReplaceAt's fallback right after the hard link,
// before the old name is removed (where a kill leaves two names).
void setAfterHardLinkForTests(std::function<void()> hook);
// Tests: called in renameNoReplaceAt's last fallback between the check of
// the reservation and the rename over it (where a colleague would plant).
void setBeforeReservedRenameForTests(std::function<void()> hook);
// renameat2 as the kernel answers it, or EINVAL for every flag under the
// test refusal.
int renameat2Checked(int fromDir, const char* from, int toDir, const char* to, unsigned flags);
// The one decision and naming of a refused link: after a call at name in
// the open folder dir failed with err (ELOOP or ENOTDIR, as an open without
// following fails at a link; ELOOP where the caller met the link itself), a
// link that stands there is refused (true): the text names it (shown as
// shownPath) and what it points to (outside: a link outside the data folder
// in a folder others may change); the error code becomes linkRefusedCode and
// errno ELOOP. Otherwise (no link there) errno is err again.
bool refusedAsLink(int dir, const QByteArray& name, const QString& shownPath, int err = ELOOP, bool outside = false);
// The open file fd when it is a plain file (blocking again, error code 0);
// anything else is closed: -1 with notAFileCode (errno ENXIO).
int plainFileOnly(int fd);
// Whether the last gate resolution of this thread ended in a refusal.
bool refusalPending();
// Whether the entry hold refuses an act on name in the open folder dir (with
// whole, a folder standing there is asked as one): then the refusal is set.
bool heldEntry(int dir, const QByteArray& name, bool whole = true);
// Opens path with open(2) flags: below the data folder through the gate,
// elsewhere walked by the rule (a link at path's own name only without
// O_NOFOLLOW). -1 with errno set (a refusal recorded).
int openPath(const QString& path, int flags, int mode);
// Whether path is a folder of the user's that nobody else may write, on a
// way that nobody but the user and root could change (every folder above it
// up to "/" keeps others from renaming what it holds: see the rule above),
// answering the folder opened at the end of that walk (the caller closes
// it): what was checked is the open folder itself, so a name swapped after
// the walk changes nothing for the caller that keeps it. -1 when the folder
// is not safe (errno or the refusal set); a folder at or below the data path
// never is (EPERM): others write there.
int openSafeFolder(const QString& path);
// Opens the plain file at path by the rule for links (a link on the way
// followed only where nobody but the user and root could have put it) for
// reading, and tells in protectedWay whether nobody but the user and root
// could have changed the way to it, its name and its content (every folder
// on the way and the file itself the user's or root's, written by nobody
// else): a program that is started by its name after the check is then the
// one checked. -1 with errno set.
int openCheckedFile(const QString& path, bool& protectedWay);

} // namespace detail

} // namespace qv::os
