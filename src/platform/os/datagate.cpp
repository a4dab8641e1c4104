#include "platform/os/datagate.h"
#include "platform/base/text.h"
#include "platform/os/folder.h"
#include "platform/os/gatedopen.h"
#include "platform/os/ownwork.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace qv::os {

namespace {

// At most this many links are followed on one path (as the kernel does).
constexpr int kMaxLinks = 40;

QString cleanAbsolute(const QString& path) { return QDir::cleanPath(QFileInfo(path).absoluteFilePath()); }

// What tells one folder from another: the one identity of every proof.
using trust::Ident;

// A data folder the gate holds: the configured text, the folder, and the
// folder and name that held it when it was opened.
struct Held {
  QString root;       // configured, cleaned and absolute
  Ident id;           // the held folder
  Ident parentId;     // the folder that held its name when it was opened
  QByteArray name;    // that name
  bool replaced = false;
};

// The data folder as this run holds it.
struct Gate {
  std::mutex mutex;
  std::function<QString()> provider;
  std::function<void(const QString&)> notice;
  Held held;
  QString canonical;  // the folder's real path when it was opened
  UniqueFd fd;
  bool noticed = false;
  std::atomic<int> ownChanges{0};  // OwnDataRootChange scopes alive
  // The folder held under this text went away and was not there when it was
  // opened anew on the clerk's word: nothing of this run makes it again (a
  // later start then says that it is missing, instead of finding an empty
  // folder made by a side effect).
  bool gone = false;
  // The folders held under the last texts the program set before this one:
  // a data path set for a while to another folder (a check on the program
  // folder, a restore's staging folder) comes back to the folder it held.
  std::vector<Held> left;
};
Gate& gate() {
  static Gate g;
  return g;
}

// No data folder held (no data path, or a new provider of it). The rest of
// the gate's state is read only while a data path is held, and set anew when
// the next one is opened (heldNow: a new text, openHeld).
void forget(Gate& g) {
  g.held = Held();
  g.fd.reset();
}

thread_local QString tRefusal;
thread_local bool tRefusalPending = false;

QString replacedText(const QString& root) {
  return QStringLiteral("Der Datenpfad >%1< führt nicht mehr zu dem Ordner, der beim Start oder bei der Wahl des "
                        "Datenpfads geöffnet wurde: er wurde ersetzt, verschoben oder gelöscht. "
                        "Damit nichts in einen fremden Ordner geschrieben wird, schreibt das Programm dort nicht "
                        "mehr. Bitte beenden Sie das Programm und starten Sie es neu.")
      .arg(QDir::toNativeSeparators(root));
}

// The gate refuses with text (the refusal named, ELOOP): answers failed.
template <class T = bool>
T refuse(const QString& text, T failed = T{}) {
  tRefusal = text;
  tRefusalPending = true;
  setLastErrorCode(linkRefusedCode);
  return failedWith(ELOOP, failed);
}

} // namespace

namespace detail {
// The gate hands out the first held folders.
struct GateFolders {
  static Folder make(int fd, const QString& shown, bool dataPath = false, const DataPathModes& modes = {}) {
    return Folder(fd, shown, dataPath, modes);
  }
};
} // namespace detail

namespace {

using detail::GateFolders;

// Where path lies: outside the data folder, at the data folder itself, below
// it, or refused (a link the rule does not follow, or the data folder
// replaced).
enum class Where { Outside, Root, Below, Refused };

// The one lookup of a path, as walkPath, locate and spotOf find it in turn.
struct Spot {
  Where where = Where::Refused;
  // Outside: the open folder that holds name, as the walk reached it; at or
  // below the data folder: the held data folder (locate), then the held
  // folder that holds name (spotOf).
  Folder dir;
  QByteArray name;   // the last component ("." when the path ends at dir)
  QString relative;  // at or below the data folder: the part below it
  // The first folder on the way whose name others could replace (none:
  // nobody but the user and root could have changed the way, name included).
  std::optional<QString> firstExposed;
  bool trusted() const { return !firstExposed; }
};

// The walk of a path from "/", component by component, as every path outside
// the text of the data path is opened. A link is followed only while every
// folder passed so far could be changed by nobody but the user and root and
// the folder that holds the link is such a folder (or a sticky one of the
// user's or root's, and the link is the user's or root's): never below a
// folder that others can write. Where the walk comes into the held data
// folder, whatever name led there, it stops and answers the rest below it.
// Answers the walk's end in s, found anew (Outside: dir and name; the held
// data folder reached: Root or Below and relative, no dir yet). held: the
// data folder the walk knows by what it is (none: nullptr).
bool walkPath(const QString& abs, bool followLast, bool make, const Held* held, Spot& s) {
  s = Spot();
  QStringList pending = abs.split(QLatin1Char('/'), Qt::SkipEmptyParts);
  UniqueFd cur;
  Ident curId;
  const trust::User me = trust::User::self();
  // Goes on from the folder just opened as fd (false when it cannot be told).
  auto moveTo = [&](int fd) {
    detail::countFolderOpen();
    cur.reset(fd);
    return cur.valid() && trust::identOf(cur.get(), curId);
  };
  if (!moveTo(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC))) return false;
  QString shown;
  int links = 0;  // links followed (and swaps looked at again): too many end the walk (ELOOP)
  auto enterData = [&](const QStringList& rest) {
    s.where = rest.isEmpty() ? Where::Root : Where::Below;
    s.relative = rest.join(QLatin1Char('/'));
    return true;
  };
  // Ends at name in the folder cur (".": cur itself).
  auto endAt = [&](const QByteArray& name) {
    s.where = Where::Outside;
    s.dir = GateFolders::make(cur.release(), QString());
    s.name = name;
    return true;
  };
  for (;;) {
    // Wherever the walk comes into the held data folder, the rest lies below
    // it, where no link is followed: a ".." there takes back the part before
    // it; one beyond them leads out of the data folder, walked on as any.
    if (held && curId == held->id) {
      QStringList rest;
      while (!pending.isEmpty() && (pending.first() != QLatin1String("..") || !rest.isEmpty())) {
        const QString p = pending.takeFirst();
        if (p == QLatin1String("..")) rest.removeLast();
        else if (p != QLatin1String(".")) rest << p;
      }
      if (pending.isEmpty()) return enterData(rest);
    }
    if (pending.isEmpty()) return endAt(".");
    const QString part = pending.takeFirst();
    const bool last = pending.isEmpty();
    const QString here = shown + QLatin1Char('/') + part;
    // A ".." goes to the folder that holds the one reached, wherever a link led.
    if (part == QLatin1String(".")) continue;
    if (part == QLatin1String("..")) {
      // A folder that may be passed but not read is held for the way alone,
      // as at every level (openPassable).
      if (!moveTo(detail::openPassable(cur.get(), ".."))) return false;
      shown.truncate(std::max<qsizetype>(shown.lastIndexOf(u'/'), 0));  // "/" itself is shown empty
      if (s.trusted() && !trust::nobodyElseMayChange(me, cur.get())) s.firstExposed = shown;
      continue;
    }
    const QByteArray n = QFile::encodeName(part);
    trust::Facts st;
    bool found = trust::factsAt(cur.get(), n.constData(), st);
    if (!found && errno == ENOENT && make) {
      if (::mkdirat(cur.get(), n.constData(), 0777) != 0 && errno != EEXIST) return false;
      found = trust::factsAt(cur.get(), n.constData(), st);
    }
    if (!found && errno != ENOENT) return false;
    const bool isLink = found && S_ISLNK(st.mode);
    // The data path's own name leads to another folder now (or is a link).
    if (held && found && curId == held->parentId && n == held->name && (isLink || st.id != held->id))
      return refuse(replacedText(held->root));
    if (isLink && (!last || followLast)) {
      if (!s.trusted() || !trust::entryProtected(me, cur.get(), st)) {
        detail::refusedAsLink(cur.get(), n, here, ELOOP, true);
        return false;
      }
      if (++links > kMaxLinks) return failedWith(ELOOP);
      const QString target = linkTextAt(cur.get(), n);
      if (target.isEmpty()) return false;
      pending = target.split(QLatin1Char('/'), Qt::SkipEmptyParts) + pending;
      if (target.startsWith(QLatin1Char('/'))) {
        if (!moveTo(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC))) return false;
        shown.clear();
      }
      continue;
    }
    if (found && s.trusted() && !trust::entryProtected(me, cur.get(), st)) s.firstExposed = here;
    if (last) {
      if (found && S_ISDIR(st.mode) && held && st.id == held->id) return enterData({});
      return endAt(n);
    }
    if (!found || !S_ISDIR(st.mode)) return failedWith(found ? ENOTDIR : ENOENT);
    detail::countFolderOpen();
    UniqueFd next(detail::openPassable(cur.get(), n.constData()));
    Ident opened;
    // Not opened as a folder: swapped for a link since it was looked at.
    if (!next.valid() || !trust::identOf(next.get(), opened)) return failedWith(errno == ENOTDIR ? ELOOP : errno);
    if (opened != st.id) {
      // Replaced between the look and the open: looked at again.
      pending.prepend(part);
      if (++links > kMaxLinks) return failedWith(ELOOP);
      continue;
    }
    cur.reset(next.release());
    curId = opened;
    shown = here;
  }
}

// The data folder as it stands now: a descriptor of the held folder (the
// caller closes it) and its texts; no descriptor when there is no data path,
// it cannot be opened (then every path counts as outside) or the folder held
// is no longer the one its name leads to (replaced set: then the gate refuses).
struct HeldNow {
  UniqueFd fd;
  Held held;           // root empty: no data path
  QString canonical;
  bool gone = false;
  // The folder the walk knows by what it is: one was opened (held still, or
  // its name leads elsewhere now).
  const Held* view() const { return held.id.valid() ? &held : nullptr; }
};

// Opens the configured data path for the run (g locked).
void openHeld(Gate& g, const QString& abs) {
  g.held = Held{abs};
  g.canonical.clear();
  g.fd.reset();
  g.noticed = false;
  Spot w;
  // The data path itself follows the rule of every path: a link on its way
  // counts only where nobody but the user and root could have put it.
  const bool savedPending = tRefusalPending;
  if (!walkPath(abs, true, false, nullptr, w)) {
    tRefusalPending = savedPending;
    return;
  }
  UniqueFd fd(::openat(w.dir.fd(), w.name.constData(), kFolderFlags));
  Ident id;
  if (!fd.valid() || !w.dir.valid() || !trust::identOf(fd.get(), id)) return;
  g.held = Held{abs, id, w.dir.ident(), w.name};
  // The folder's real path as the kernel knows the open folder.
  g.canonical = realPathOfFd(fd.get());
  g.fd.reset(fd.release());
}

// Whether the held folder is still the one the configured name leads to
// (false when none is held).
bool stillHeld(const Gate& g) {
  trust::Facts held, named;
  if (!g.fd.valid()) return false;
  if (!trust::factsOf(g.fd.get(), held) || held.nlink == 0) return false;  // removed
  return trust::factsAt(AT_FDCWD, QFile::encodeName(g.held.root).constData(), named, true) && S_ISDIR(named.mode) &&
         named.id == g.held.id;
}

HeldNow heldNow() {
  HeldNow now;
  Gate& g = gate();
  std::function<void(const QString&)> notice;
  {
    const std::lock_guard<std::mutex> lock(g.mutex);
    const QString configured = g.provider ? g.provider() : QString();
    if (configured.trimmed().isEmpty()) {
      forget(g);
      return now;
    }
    const QString abs = cleanAbsolute(configured);
    if (abs != g.held.root) {
      g.gone = false;
      // The program set a data path: it is opened now, unless it is one held
      // before in this run whose name leads elsewhere now.
      if (!g.held.root.isEmpty() && (g.fd.valid() || g.held.replaced)) {
        std::erase_if(g.left, [&](const Held& l) { return l.root == g.held.root; });
        g.left.push_back(g.held);
        if (g.left.size() > 4) g.left.erase(g.left.begin());
      }
      openHeld(g, abs);
      const auto before = std::find_if(g.left.begin(), g.left.end(), [&](const Held& l) { return l.root == abs; });
      if (before != g.left.end()) {
        if (g.ownChanges == 0 && (before->replaced || !g.fd.valid() || g.held.id != before->id)) {
          g.held = *before;
          g.held.replaced = true;
        }
        g.left.erase(before);
      }
    } else if (!g.held.replaced && !stillHeld(g)) {
      // None held (not there when it was set, or opened anew on the program's
      // word): opened once it is there. The program's own change of the
      // folder held is followed; anybody else's not.
      if (!g.fd.valid() || g.ownChanges > 0) openHeld(g, abs);
      else g.held.replaced = true;
    }
    if (g.fd.valid()) g.gone = false;
    now.held = g.held;
    now.canonical = g.canonical;
    now.gone = g.gone;
    if (g.fd.valid() && !g.held.replaced) now.fd.reset(::fcntl(g.fd.get(), F_DUPFD_CLOEXEC, 0));
    // Shown once for the folder held (openHeld lets it be shown again).
    if (g.held.replaced && !std::exchange(g.noticed, true)) notice = g.notice;
  }
  if (notice) notice(replacedText(now.held.root));
  return now;
}

// Whether abs lies strictly below base (both cleaned and absolute: only "/"
// ends with "/"); relative gets the part below.
bool cutBelow(const QString& abs, const QString& base, QString& relative) {
  if (base.isEmpty() || abs == base || !pathWithin(abs, base)) return false;
  relative = abs.mid(base.endsWith(u'/') ? base.size() : base.size() + 1);
  return true;
}

// The modes the held data folder fd prescribes, whatever the user's umask:
// the one source of them for every held folder on the data path.
bool modesOfHeld(int fd, DataPathModes* modes) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return false;
  if (modes) *modes = dataPathModesOf(st, 0777 & ~newFolderMode());
  return true;
}

// Where path lies: outside (the folder that holds its last component, as the
// walk found it), at or below the data folder (the held data folder as dir,
// shown by the root text the path named, the part below it as relative;
// dir invalid when its modes cannot be read), or refused (a link the rule
// does not follow, or the data folder replaced). followLast: a link at
// path's own name is followed by the rule (outside the data folder); else the
// name is answered as it stands.
Spot locate(const QString& path, bool followLast = true, bool make = false) {
  Spot s;
  tRefusalPending = false;
  if (path.trimmed().isEmpty()) return failedWith(ENOENT, Spot());
  HeldNow held = heldNow();
  // A ".." in the path leads where the folder before it lies (a link's target
  // the parent of its target), not where its text would end: such a path is
  // walked as it stands, never cleaned as text.
  const QString given = QDir::isRelativePath(path) ? QDir::currentPath() + u'/' + path : path;
  const bool climbs = given.split(u'/').contains(QLatin1String(".."));
  const QString abs = climbs ? given : cleanAbsolute(path);
  const QString& root = held.held.root;
  QString shownRoot = root;
  s.where = Where::Outside;
  if (root.isEmpty() || climbs) {
    // No data path (every path lies outside), or a path to walk.
  } else if (abs == root || (!held.canonical.isEmpty() && abs == held.canonical)) {
    s.where = Where::Root;
  } else if (cutBelow(abs, root, s.relative)) {
    s.where = Where::Below;
  } else if (cutBelow(abs, held.canonical, s.relative)) {
    s.where = Where::Below;
    shownRoot = held.canonical;
  }
  if (s.where != Where::Outside && held.held.replaced) {
    s.where = refuse(replacedText(root), Where::Refused);
  } else if (s.where != Where::Outside && make && !held.fd.valid() && held.gone) {
    // The data folder went away in this run: it is not made anew here.
    s.where = failedWith(ENOENT, Where::Refused);
  } else if (s.where == Where::Outside || !held.fd.valid()) {
    // Any other text: walked, and the data folder known by what it is.
    shownRoot = root;
    if (!walkPath(abs, followLast, make, held.view(), s)) s.where = Where::Refused;
    else if (s.where != Where::Outside && !held.fd.valid()) s.where = refuse(replacedText(root), Where::Refused);
  }
  DataPathModes modes;
  if ((s.where == Where::Root || s.where == Where::Below) && modesOfHeld(held.fd.get(), &modes))
    s.dir = GateFolders::make(held.fd.release(), shownRoot, true, modes);
  return s;
}

// The one lookup under every by-path form of this file and of
// Folder::openParent: where locate finds path (follow: a link at path's own
// name outside the data folder followed by the rule); below the data folder
// the folder that holds the last part reached from the held data folder by
// the held folders' walk (Folder::below). Where::Refused with the error code
// set.
Spot spotOf(const QString& path, bool follow) {
  Spot s = locate(path, follow);
  if (s.where == Where::Root) s.name = ".";
  if (s.where == Where::Below) {
    s.name = QFile::encodeName(s.relative.section(u'/', -1));
    s.dir = plainName(s.name) ? s.dir.below(s.relative.section(u'/', 0, -2)) : failedWith(EINVAL, Folder());
  }
  if (!s.dir.valid()) {
    takeErrno(path);
    s.where = Where::Refused;
  }
  return s;
}

// Opens the entry s found with open(2) flags, never through a link (below
// the data folder a link there is refused and named). -1 with errno set.
int openSpot(const Spot& s, int flags, int mode = 0) {
  const int fd = ::openat(s.dir.fd(), s.name.constData(), flags | O_NOFOLLOW | O_CLOEXEC, mode_t(mode));
  if (fd < 0 && s.where == Where::Below) detail::refusedAsLink(s.dir.fd(), s.name, s.dir.shownOf(s.name), errno);
  return fd;
}

} // namespace

void setDataRootProvider(std::function<QString()> provider) {
  Gate& g = gate();
  const std::lock_guard<std::mutex> lock(g.mutex);
  g.provider = std::move(provider);
  forget(g);
  g.left.clear();
}

void setDataRootNotice(std::function<void(const QString&)> notice) {
  Gate& g = gate();
  const std::lock_guard<std::mutex> lock(g.mutex);
  g.notice = std::move(notice);
}

namespace {
// Keeps what the caller's last call left (error code, refusal, errno) across
// a question to the gate.
struct KeepState {
  int code = lastErrorCode();
  QString refusal = tRefusal;
  bool pending = tRefusalPending;
  int err = errno;
  ~KeepState() {
    setLastErrorCode(code);
    tRefusal = refusal;
    tRefusalPending = pending;
    errno = err;
  }
};
} // namespace

bool reopenDataRoot() {
  const KeepState keep;
  Gate& g = gate();
  bool wasHeld = false;
  QString heldText;
  {
    const std::lock_guard<std::mutex> lock(g.mutex);
    wasHeld = g.ownChanges == 0 && (g.fd.valid() || g.held.replaced);
    heldText = g.held.root;
    g.held.replaced = false;
    // No data path is a new run: nothing held before comes back. A data
    // path opened anew is held as it stands now.
    const QString configured = g.provider ? g.provider() : QString();
    const QString abs = configured.trimmed().isEmpty() ? QString() : cleanAbsolute(configured);
    std::erase_if(g.left, [&](const Held& l) { return abs.isEmpty() || l.root == abs; });
    // The text held is opened anew here (openHeld, which also lets the notice
    // be shown again); another text is opened by the look below.
    if (!abs.isEmpty() && abs == g.held.root) openHeld(g, abs);
  }
  const HeldNow now = heldNow();
  if (!now.fd.valid() && wasHeld && !heldText.isEmpty()) {
    const std::lock_guard<std::mutex> lock(g.mutex);
    if (g.held.root == heldText && !g.fd.valid()) g.gone = true;
  }
  return now.fd.valid();
}

OwnDataRootChange::OwnDataRootChange() { ++gate().ownChanges; }

OwnDataRootChange::~OwnDataRootChange() {
  --gate().ownChanges;
  reopenDataRoot();
}

QString dataRootReplacedText() {
  const KeepState keep;
  const HeldNow now = heldNow();
  return now.held.replaced ? replacedText(now.held.root) : QString();
}

QString dataRootExposure() {
  const KeepState keep;
  const HeldNow now = heldNow();
  if (now.held.root.isEmpty() || now.held.replaced) return QString();
  Spot w;
  // Walked as a path outside: the question is the way to the folder.
  if (!walkPath(now.held.root, true, false, nullptr, w) || w.trusted()) return QString();
  return QStringLiteral("Der Datenpfad >%1< kann von anderen Benutzern gegen einen anderen Ordner ausgetauscht "
                        "werden: der Ordner >%2< liegt in einem Ordner, in dem auch andere Benutzer Namen ändern "
                        "dürfen.\r\nDas Programm arbeitet nur mit dem jetzt geöffneten Ordner und meldet, wenn der "
                        "Name später zu einem anderen führt. Bitten Sie den Administrator, den übergeordneten Ordner "
                        "nur für seinen Besitzer beschreibbar zu machen oder ihm das Sticky-Bit zu geben.")
      .arg(QDir::toNativeSeparators(now.held.root), QDir::toNativeSeparators(*w.firstExposed));
}

QString dataRoot() {
  const KeepState keep;
  return heldNow().held.root;
}

bool isBelowDataRoot(const QString& path, QString* relative) {
  const KeepState keep;
  const Spot at = locate(path, false);
  if (at.where != Where::Below) return false;
  if (relative) *relative = at.relative;
  return true;
}

// The name as the hold knows it: below the data folder, as the kernel names
// the folder held now (whatever path reached it); asked with this call's
// state kept.
bool detail::heldEntry(int dir, const QByteArray& name, bool whole) {
  QString relative;
  if (!entryHold || !isBelowDataRoot(realPathOfFd(dir) + u'/' + QFile::decodeName(name), &relative)) return false;
  trust::Facts st;
  if (whole && trust::factsAt(dir, name.constData(), st) && S_ISDIR(st.mode)) relative += u'/';
  QString text;
  try {
    const KeepState keep;
    text = entryHold(relative);
  } catch (const std::bad_alloc&) {
    // Too little memory left to read the notes: the act is not held.
  }
  return !text.isEmpty() && refuse(text, true);
}

bool entryHeld(const QString& path) {
  QByteArray name;
  const Folder dir = Folder::openParent(path, &name);
  return dir.onDataPath() && detail::heldEntry(dir.fd(), name);
}

// A call of the gate that went through (each starts by clearing the
// refusal) leaves no text of an earlier one.
QString gateRefusalText() { return tRefusalPending || lastErrorCode() == linkRefusedCode ? tRefusal : QString(); }

namespace detail {

bool refusedAsLink(int dir, const QByteArray& name, const QString& shownPath, int err, bool outside) {
  trust::Facts st;
  // An exclusive create at a link fails as at any name taken (EEXIST).
  if ((err != ELOOP && err != ENOTDIR) || !trust::factsAt(dir, name.constData(), st) || !S_ISLNK(st.mode)) return failedWith(err);
  const QString target = linkTextAt(dir, name);
  refuse((outside ? QStringLiteral("Die Datei oder der Ordner >%1< ist eine Verknüpfung auf >%2< in einem Ordner, den "
                                   "auch andere Benutzer ändern können, und wird nicht benutzt.")
                  : QStringLiteral("Die Datei oder der Ordner >%1< im Datenpfad ist eine Verknüpfung auf >%2< und wird "
                                   "nicht benutzt."))
             .arg(base::oneLineAsWritten(QDir::toNativeSeparators(shownPath)),
                  target.isEmpty() ? QStringLiteral("?") : base::oneLineAsWritten(target)));
  return true;
}

bool refusalPending() { return tRefusalPending; }

} // namespace detail

Folder Folder::open(const QString& path, bool make) {
  if (make && path.trimmed().isEmpty()) return failedWithCode(3, Folder());
  // Below the data folder every level is reached from the held data folder
  // (a reading position of its own at the data folder itself).
  const Spot s = locate(path, true, make);
  Folder f = s.where == Where::Root      ? s.dir.dup()
             : s.where == Where::Below   ? s.dir.below(s.relative, make)
             : s.where == Where::Outside ? GateFolders::make(openSpot(s, O_RDONLY | O_DIRECTORY), path)
                                         : Folder();
  if (!f.valid()) return failedWithCode(takeErrno(path), Folder());
  f.shown_ = path;
  setLastErrorCode(0);
  return f;
}

Folder Folder::openParent(const QString& path, QByteArray* name) {
  Spot s = spotOf(path, false);
  // The data folder's own name: the folder that holds it, walked.
  if (s.where == Where::Root && !walkPath(cleanAbsolute(path), false, false, nullptr, s))
    return failedWithCode(takeErrno(path), Folder());
  if (!s.dir.valid()) return Folder();
  QString parent = path;
  while (parent.size() > 1 && parent.endsWith(QLatin1Char('/'))) parent.chop(1);
  const qsizetype cut = parent.lastIndexOf(QLatin1Char('/'));
  s.dir.shown_ = cut <= 0 ? QStringLiteral("/") : parent.left(cut);
  if (name) *name = s.name;
  return std::move(s.dir);
}

namespace detail {

int openPath(const QString& path, int flags, int mode) {
  const Spot s = spotOf(path, (flags & O_NOFOLLOW) == 0);
  return s.where == Where::Refused ? -1 : openSpot(s, flags, mode);
}

int openSafeFolder(const QString& path) {
  const Spot s = spotOf(path, true);
  // The data path is written by others: no folder there is safe.
  if (s.where != Where::Outside || !s.trusted()) return s.where == Where::Refused ? -1 : failedWith(EPERM, -1);
  // The folder is checked as it was opened, never looked up by its name again.
  UniqueFd fd(openSpot(s, O_RDONLY | O_DIRECTORY));
  trust::Facts st;
  if (!fd.valid() || !trust::factsOf(fd.get(), st)) return -1;
  // Still the entry the walk judged: the folder that holds it protects it.
  const trust::User me = trust::User::self();
  if (!trust::privateFolder(me, fd.get()) || !trust::entryProtected(me, s.dir.fd(), st)) return failedWith(EPERM, -1);
  return fd.release();
}

int openCheckedFile(const QString& path, bool& protectedWay) {
  protectedWay = false;
  const Spot s = spotOf(path, true);
  if (s.where == Where::Root) errno = EISDIR;
  if (s.where == Where::Root || s.where == Where::Refused) return -1;
  const int opened = openSpot(s, O_RDONLY | O_NONBLOCK);
  UniqueFd fd(opened < 0 ? -1 : plainFileOnly(opened));
  trust::Facts st;
  if (!fd.valid() || !trust::factsOf(fd.get(), st)) return -1;
  // The data path is written by others: nothing there is protected.
  const trust::User me = trust::User::self();
  protectedWay = s.where == Where::Outside && s.trusted() && trust::entryProtected(me, s.dir.fd(), st) &&
                 trust::nobodyElseMayWriteFile(me, fd.get());
  return fd.release();
}

} // namespace detail

bool openQFile(QFile& file, const QString& path) {
  const int fd = openFile(path, O_RDONLY);
  if (fd < 0) return false;
  if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    return failedWithCode(5);
  }
  return true;
}

bool readWholeFile(const QString& path, QByteArray& bytes, qint64 limit) {
  UniqueFd fd(openFile(path, O_RDONLY));
  return fd.valid() && readRestOfFd(fd.get(), bytes, limit);
}

bool mkpath(const QString& path) { return Folder::open(path, true).valid(); }

namespace {
// The facts of path's own entry where the one lookup finds it (follow: a
// link at path's own name outside the data folder followed by the rule);
// with refuseLinks a link there (only below the data folder is one answered
// unfollowed) is refused.
bool lookAtPath(const QString& path, trust::Facts& facts, bool follow, bool refuseLinks) {
  const Spot s = spotOf(path, follow);
  if (s.where == Where::Refused) return false;
  if (!trust::factsAt(s.dir.fd(), s.name.constData(), facts)) return failedWithCode(takeErrno(path));
  if (refuseLinks && S_ISLNK(facts.mode)) {
    detail::refusedAsLink(s.dir.fd(), s.name, cleanAbsolute(path));
    return false;
  }
  setLastErrorCode(0);
  return true;
}
} // namespace

bool factsOfPath(const QString& path, trust::Facts& facts, bool follow) {
  return lookAtPath(path, facts, follow, follow);
}

bool pathExists(const QString& path) {
  trust::Facts f;
  return lookAtPath(path, f, true, false);
}

bool isFolderPath(const QString& path) {
  trust::Facts f;
  return factsOfPath(path, f, true) && S_ISDIR(f.mode);
}

bool isFilePath(const QString& path) { return fileSizeOf(path) >= 0; }

bool isExecutableFile(const QString& path) {
  // Whether this user may run it, judged on the plain file opened.
  const UniqueFd fd(openFile(path, O_RDONLY | O_NOCTTY));
  return fd.valid() && (trust::accessOf(trust::User::self(), fd.get()) & trust::Exec) != 0;
}

qint64 fileSizeOf(const QString& path) {
  trust::Facts f;
  if (!factsOfPath(path, f, true)) return -1;
  return S_ISREG(f.mode) ? f.size : failedWithCode<qint64>(notAFileCode, -1);
}

QString linkTextAt(int dir, const QByteArray& name) {
  char buf[4096];
  const ssize_t n = ::readlinkat(dir, name.constData(), buf, sizeof buf - 1);
  return n >= 0 ? QFile::decodeName(QByteArray(buf, int(n))) : QString();
}

QString readLinkText(const QString& path) {
  QByteArray name;
  const Folder dir = Folder::openParent(path, &name);
  return dir.valid() ? linkTextAt(dir.fd(), name) : QString();
}

bool renameReplacing(const QString& from, const QString& to) {
  QByteArray fromName, toName;
  const Folder fromDir = Folder::openParent(from, &fromName);
  const Folder toDir = fromDir.valid() ? Folder::openParent(to, &toName) : Folder();
  // Whatever stands at to now is replaced (nothing there: nothing may come
  // meanwhile), never a link: Folder::replace names it.
  trust::Ident moved, replaced;
  if (!toDir.valid() || !fromDir.identOf(fromName, moved) || (!toDir.identOf(toName, replaced) && errno != ENOENT)) {
    if (toDir.valid()) takeErrno(to);
    return false;
  }
  return fromDir.replace(fromName, moved, toDir, toName, replaced);
}

QStringList listNames(const QString& folder, const QString& pattern) {
  QStringList out;
  for (const Entry& e : listFolder(folder, pattern, false)) out << e.name;
  return out;
}

namespace {
std::atomic<bool> renameFlagsRefused{false};
std::atomic<bool> hardLinksRefused{false};
std::atomic<bool> listedKindsUnknown{false};
std::function<void()> afterHardLink, beforeReservedRename;
} // namespace

bool allNamesAt(int fd, QStringList& names, QByteArray* kinds) {
  names.clear();
  if (kinds) kinds->clear();
  UniqueFd own(::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));  // a reading position of its own
  DIR* d = own.valid() ? ::fdopendir(own.get()) : nullptr;
  if (!d) return false;
  own.release();  // closed with d
  errno = 0;
  while (dirent* e = ::readdir(d)) {
    if (qstrcmp(e->d_name, ".") == 0 || qstrcmp(e->d_name, "..") == 0) continue;
    names << QFile::decodeName(e->d_name);
    if (kinds) kinds->append(char(listedKindsUnknown.load() ? int(DT_UNKNOWN) : int(e->d_type)));
  }
  const int err = errno;
  ::closedir(d);
  errno = err;
  if (err != 0 || kinds) return err == 0;  // with the kinds: in the folder's own order
  std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
    const int c = a.compare(b, Qt::CaseInsensitive);
    return c != 0 ? c < 0 : a < b;
  });
  return true;
}

bool allNames(const QString& folder, QStringList& names) {
  names.clear();
  const Folder f = Folder::open(folder);
  return f.valid() && f.names(names);
}

namespace detail {
void setHardLinksRefusedForTests(bool refused) { hardLinksRefused.store(refused); }
void setListedKindsUnknownForTests(bool unknown) { listedKindsUnknown.store(unknown); }
void setBeforeReservedRenameForTests(std::function<void()> hook) { beforeReservedRename = std::move(hook); }
void setAfterHardLinkForTests(std::function<void()> hook) { afterHardLink = std::move(hook); }
void setRenameFlagsRefusedForTests(bool refused) { renameFlagsRefused.store(refused); }
bool renameFlagsRefusedForTests() { return renameFlagsRefused.load(); }
int renameat2Checked(int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
  if (flags != 0 && renameFlagsRefused.load()) return failedWith(EINVAL, -1);
  return ::renameat2(fromDir, from, toDir, to, flags);
}
} // namespace detail

int replacementMode(mode_t mode, uid_t owner) {
  if (!S_ISREG(mode) || !trust::mine(owner)) return -1;
  return int(mode & 0777) & newFolderMode();
}

DataPathModes dataPathModesOf(const struct stat& dataFolder, int umask) {
  const int m = int(dataFolder.st_mode);
  const int group = m & 070;
  const int others = m & 005 & ~umask;  // never write
  return {.file = 0600 | (group & 060) | (others & 004),
          .folder = 0700 | group | others | (m & S_ISGID),
          .group = dataFolder.st_gid};
}

bool dataPathModesFor(const QString& path, DataPathModes* modes) {
  const KeepState keep;
  // Only at or below the data folder is the folder found the held one.
  const Spot at = locate(path);
  if (at.dir.onDataPath() && modes) *modes = *at.dir.onDataPath();
  return at.dir.onDataPath() != nullptr;
}

bool giveDataPathMode(int fd, const DataPathModes& modes, bool folder, int asked, trust::Facts* known) {
  trust::Facts read;
  trust::Facts& st = known ? *known : read;
  // Never someone else's, and only of the kind asked for.
  if (fd < 0 || (!known && !trust::factsOf(fd, st)) || !trust::mine(st.uid) || folder != S_ISDIR(st.mode)) return false;
  // The group first: a change of group may clear set-group-ID, which the
  // mode then gives again where it belongs.
  const bool regrouped = modes.group != gid_t(-1) && st.gid != modes.group && ::fchown(fd, uid_t(-1), modes.group) == 0;
  const int mode =
      folder ? (modes.folder & asked & 0777) | (modes.folder & (S_ISGID | S_ISVTX)) : modes.file & asked & 0777;
  // A mode that stands already is not given again; known follows a change.
  if (!regrouped && int(st.mode & 07777) == mode) return true;
  return ::fchmod(fd, mode_t(mode)) == 0 && (!known || trust::factsOf(fd, *known));
}

namespace {
bool giveTreeModes(int fd, const DataPathModes& modes, int depth) {
  if (depth > 64) return failedWith(ELOOP);
  bool ok = giveDataPathMode(fd, modes, true);
  QStringList names;
  if (!allNamesAt(fd, names)) return false;
  for (const QString& text : names) {
    const QByteArray n = QFile::encodeName(text);
    trust::Facts st;
    const bool looked = trust::factsAt(fd, n.constData(), st);
    if (looked && (!trust::mine(st.uid) || !(S_ISDIR(st.mode) || S_ISREG(st.mode)))) continue;  // no link, nobody else's
    const int flags = S_ISDIR(st.mode) ? kFolderFlags : O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    UniqueFd item(looked ? ::openat(fd, n.constData(), flags) : -1);
    trust::Ident opened;
    // Not given where it is not to be looked at, or swapped since.
    const bool same = item.valid() && trust::identOf(item.get(), opened) && opened == st.id;
    ok = same && (S_ISDIR(st.mode) ? giveTreeModes(item.get(), modes, depth + 1) : giveDataPathMode(item.get(), modes, false)) && ok;
  }
  return ok;
}
} // namespace

bool giveTreeDataPathModes(int fd, const DataPathModes& modes) { return giveTreeModes(fd, modes, 0); }

bool renameNoReplaceAt(int fromDir, const QByteArray& from, int toDir, const QByteArray& to) {
  if (detail::renameat2Checked(fromDir, from.constData(), toDir, to.constData(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  trust::Facts st;
  if (!trust::factsAt(fromDir, from.constData(), st)) return false;
  // In a sticky folder only the file's or the folder's owner may move a
  // name (the rename without the flag would be refused the same way).
  const trust::User me = trust::User::self();
  if (trust::mayWriteInto(me, fromDir) && !trust::mayRemoveEntry(me, fromDir, st)) return failedWith(EPERM);
  // After a failure the new name is taken back while it stands for what
  // this call put there (errno kept).
  trust::Ident put = st.id;
  int takeBackFlags = 0;
  auto takeBack = [&] {
    const int err = errno;
    trust::Ident now;
    if (trust::identAt(toDir, to.constData(), now) && now == put) ::unlinkat(toDir, to.constData(), takeBackFlags);
    return failedWith(err);
  };
  if (S_ISDIR(st.mode)) {
    // A folder: the name is taken by an empty folder of the user's alone;
    // a folder is renamed only over an empty folder, so whatever stands
    // there when the rename comes is either that folder or an empty one.
    if (::mkdirat(toDir, to.constData(), 0700) != 0) return false;
    detail::workingNameMade("reservation");
    trust::identAt(toDir, to.constData(), put);
    takeBackFlags = AT_REMOVEDIR;
  } else {
    // A hard link fails on a taken name as the no-replace rename does; an
    // old name that stays (not ours to remove) leaves no second name.
    const bool linked = hardLinksRefused.load() ? failedWith(EPERM)
                                                : ::linkat(fromDir, from.constData(), toDir, to.constData(), 0) == 0;
    // A kill between the link and the unlink leaves the file under both
    // names: the next start removes the old one where it can prove that its
    // run made the link (the journal that noted the move, or the record of
    // the journal's own name).
    if (linked && afterHardLink) afterHardLink();
    if (linked) return ::unlinkat(fromDir, from.constData(), 0) == 0 || takeBack();
    // A file system without hard links answers EPERM (or does not know the
    // call); anything else is the answer.
    if (errno != EPERM && errno != EOPNOTSUPP && errno != EINVAL && errno != ENOSYS) return false;
    // No hard links either: the new name is taken by an empty file of our
    // own first; the rename then replaces only that file, after it was
    // checked to be still the one made. Between the check and the rename
    // only somebody who may remove that reservation can put something else
    // under the name, and by the trust module's rule for an entry he may
    // remove whatever stands there too: in a folder that is not sticky,
    // writing into it is all a removal takes; in a sticky one, besides the
    // user and root only the folder's owner may remove the user's file, and
    // he may remove every entry. So the rename takes from nobody what he
    // could not have taken himself, also in a folder the group writes (the
    // shared 2775 data folder).
    UniqueFd held(::openat(toDir, to.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!held.valid()) return false;
    detail::workingNameMade("reservation");
    trust::Facts made;
    trust::Ident now;
    if (!trust::factsOf(held.get(), made) || !trust::identAt(toDir, to.constData(), now) || made.id != now || made.size != 0)
      return failedWith(EEXIST);
    put = made.id;
    if (beforeReservedRename) beforeReservedRename();
  }
  return ::renameat(fromDir, from.constData(), toDir, to.constData()) == 0 || takeBack();
}

} // namespace qv::os
