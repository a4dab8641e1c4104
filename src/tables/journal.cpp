#include "tables/journal.h"

#include "platform/os/datagate.h"
#include "platform/os/files.h"
#include "platform/os/folder.h"
#include "platform/os/ownwork.h"
#include "platform/os/trust.h"
#include "platform/xbase/fileio.h"
#include "platform/xbase/filelock.h"
#include "settings/messages.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QThread>

#include <cerrno>
#include <map>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv::tables {

namespace {

const QByteArray kHead = "QV-AENDERUNG 1";
const QByteArray kMarkTag = "QV-ARBEITSMARKE ";
const QByteArray kAnchorTag = "ANKER ";
const QByteArray kTableTag = "TABELLE ";
const QByteArray kWhatTag = "VORGANG ";
const QByteArray kRecordTag = "SATZ ";
const QByteArray kAppendTag = "NEU ";
const QByteArray kMoveTag = "DATEI ";
const QByteArray kReplaceTag = "ERSETZE ";
const QByteArray kUndoTag = "ZURUECK ";
const QByteArray kExchangeTag = "TAUSCHE ";
const QByteArray kSumTag = "PRUEFSUMME ";

QString S(const char* s) { return QString::fromUtf8(s); }
const QString kCrLf = QStringLiteral("\r\n");

std::function<void()>& afterNoteNamed() {
  static std::function<void()> hook;
  return hook;
}

void syncFolder(const QString& folder) {
  os::UniqueFd fd(os::openFolder(folder));
  if (fd.valid()) ::fsync(fd.get());
}

QByteArray hexOf(const QString& s) { return s.toUtf8().toHex(); }
QString textOfHex(const QByteArray& h) { return QString::fromUtf8(QByteArray::fromHex(h)); }

// A plain part of a name: not "." or "..", no separator, no control
// character below 32 (the character 127 stands in the task tables' names).
bool plainPart(const QString& part) {
  if (part.isEmpty() || part == u'.' || part == QLatin1String("..")) return false;
  for (const QChar c : part)
    if (c == u'\\' || c.unicode() < 0x20) return false;
  return true;
}
// A path relative to the journal's folder: plain parts joined by "/".
bool relativePath(const QString& p) {
  if (p.isEmpty() || p.startsWith(u'/')) return false;
  for (const QString& part : p.split(u'/'))
    if (!plainPart(part)) return false;
  return true;
}

// The field ranges of t's records: [offset, length), the deleted mark first.
std::vector<std::pair<int, int>> fieldRanges(const xbase::Table& t) {
  std::vector<std::pair<int, int>> r{{0, 1}};
  int offset = 1;
  for (int i = 0; i < t.fieldCount(); ++i) {
    const int len = t.fieldDef(i).length;
    r.push_back({offset, len});
    offset += len;
  }
  return r;
}

// The time this run began: an empty file under a journal's name older than
// it and named by no record of a run that may still live is no run's
// placeholder any more. In nanoseconds, as the file system stamps.
const qint64 kRunStart = QDateTime::currentMSecsSinceEpoch() * 1000000;

// Removes the name path while it still stands for the file whose facts st
// were read through the descriptor (never another file put under the name
// meanwhile), and syncs the folder; false when it cannot go now.
bool removeSame(const QString& path, const struct stat& st) {
  if (xbase::detail::writesStoppedForTests() || !xbase::detail::countWriteForTests()) return false;
  os::trust::Ident id;
  id.dev = st.st_dev;
  id.ino = st.st_ino;
  return os::removeFileIfStill(path, id);
}

// An empty file under a journal's name is no journal: it blocks nothing. It
// is removed where it is a placeholder of this user's that no run still
// needs: the user's, one name, and named by the record of a run that has
// ended (a run stopped between taking the name and writing into it), or
// older than this run and named by no record of a run that may still live.
ChangeOutcome settlePlaceholder(const QString& path, const struct stat& st) {
  if (st.st_uid != ::geteuid() || st.st_nlink != 1) return ChangeOutcome::None;
  const QString clean = QDir::cleanPath(path);
  bool live = false;
  std::vector<os::OwnWorkEntry> ended;
  for (const os::OwnWorkEntry& e : os::ownWorkEntries())
    if (QDir::cleanPath(e.path) == clean) {
      if (os::runMayLive(e)) live = true;
      else ended.push_back(e);
    }
  const qint64 stamped = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  if ((!ended.empty() || (!live && stamped < kRunStart)) && removeSame(path, st))
    for (const os::OwnWorkEntry& e : ended) os::forgetOwnWork(e.token, e.path);
  return ChangeOutcome::None;
}

// The bound of a journal by its kind: with records, the images of every
// record of the table and of some appended ones, a few task tables per
// record and a few hundred moves besides; without, a few dozen moves. A
// journal this user's record proves is read whole.
struct Bound {
  qint64 bytes = -1, steps = -1;  // -1: no bound
};
constexpr qint64 kSpareRecords = 64, kMovesPerRecord = 8, kSpareMoves = 512, kMoveLine = 1300;
Bound boundOf(xbase::Table* t) {
  if (!t) return {64 * kMoveLine, 64};
  const qint64 n = qint64(t->recCount()) + kSpareRecords;
  const qint64 moves = n * kMovesPerRecord + kSpareMoves;
  return {4096 + n * (4 * qint64(t->recordLength()) + 64) + moves * kMoveLine, n + moves};
}

// What lies under path (a link is not followed): 0 nothing (not even its
// folder), 1 a plain file, 2 a folder, -1 other.
// *facts (where given) gets what was looked at.
int kindAt(const QString& path, struct stat* facts = nullptr) {
  constexpr int kPathNotFound = 3;  // a folder on the way is missing
  struct stat own {};
  struct stat& st = facts ? *facts : own;
  if (!os::lstatPath(path, st)) {
    const int code = os::lastErrorCode();
    return code == os::errorCodeFromErrno(ENOENT) || code == kPathNotFound ? 0 : -1;
  }
  return S_ISREG(st.st_mode) ? 1 : S_ISDIR(st.st_mode) ? 2 : -1;
}

// Whether path is empty: a file of no bytes, or a folder of the user's with
// no names but those a file server keeps for removed open files.
bool emptyThing(const QString& path, int kind) {
  if (kind == 1) return os::fileSizeOf(path) == 0;
  QStringList names;
  return kind == 2 && os::isOwnFolder(path) && os::allNames(path, names) &&
         std::all_of(names.begin(), names.end(), [](const QString& n) { return os::isServerHiddenName(n); });
}

// The folder a name lies in (relative to folder), as a path.
QString folderOf(const QString& folder, const QString& rel) {
  const qsizetype slash = rel.lastIndexOf(u'/');
  return slash < 0 ? folder : folder + rel.left(slash) + u'/';
}

enum class StepResult { Done, Conflict, Failed };

// A record step whose image does not fit the table's records (the table
// was restructured since): not taken, and said.
StepResult misfit(const NotedRecord& r, QString* protocol) {
  if (protocol)
    *protocol += S("Satz ") + QString::number(r.recno) +
                 S(": das vermerkte Bild passt nicht zur Struktur der Tabelle; seine Änderung wurde nicht ausgeführt.") + kCrLf;
  return StepResult::Conflict;
}

// One record change: every field the change touches that still holds its old
// bytes gets the new ones (a field found new is passed; one a colleague
// changed since is left to him and named). One write under the record lock.
StepResult applyRecord(xbase::Table& t, const NotedRecord& r, QString* protocol) {
  const auto ranges = fieldRanges(t);
  if (r.before.size() != r.after.size() || r.after.size() != ranges.back().first + ranges.back().second)
    return misfit(r, protocol);
  if (r.recno == 0 || r.recno > t.recCount() || !t.goTo(r.recno)) {
    if (protocol) *protocol += S("Satz ") + QString::number(r.recno) + S(" fehlt; seine Änderung wurde nicht ausgeführt.") + kCrLf;
    return StepResult::Conflict;
  }
  const bool lockHere = !t.isExclusive() && !t.isFileLocked() && !t.isRecordLocked(r.recno);
  if (lockHere && !t.lockRecord(r.recno)) return StepResult::Failed;
  t.goTo(r.recno);
  const QByteArray now = t.recordImage();
  std::vector<int> put;
  QStringList left;
  for (size_t i = 0; i < ranges.size(); ++i) {
    const auto [off, len] = ranges[i];
    const QByteArray b = r.before.mid(off, len), a = r.after.mid(off, len), c = now.mid(off, len);
    if (b == a || c == a) continue;
    if (c == b) put.push_back(int(i) - 1);
    else left << (i == 0 ? S("Löschmarke") : t.fieldDef(int(i) - 1).name);
  }
  bool ok = true;
  if (!put.empty())
    ok = t.updateWith([&](xbase::Table& e) {
      for (int f : put) {
        const auto [off, len] = ranges[size_t(f + 1)];
        if (!e.putRaw(f, r.after.mid(off, len))) return false;
      }
      return true;
    });
  if (lockHere) t.unlock();
  if (!ok) return StepResult::Failed;
  if (!left.isEmpty() && protocol)
    *protocol += S("Satz ") + QString::number(r.recno) + S(": die Felder ") + left.join(S(", ")) +
                 S(" wurden inzwischen von anderer Seite geändert und bleiben so.") + kCrLf;
  return StepResult::Done;
}

// Whether record recno holds the new record r (its identity fields, not deleted).
bool holdsNew(xbase::Table& t, quint32 recno, const NotedRecord& r) {
  if (!t.goTo(recno) || t.eof() || t.deleted()) return false;
  const auto ranges = fieldRanges(t);
  const QByteArray now = t.recordImage();
  for (const QString& name : r.identity) {
    const int f = t.fieldIndex(name);
    if (f < 0) return false;
    const auto [off, len] = ranges[size_t(f + 1)];
    if (now.mid(off, len) != r.after.mid(off, len)) return false;
  }
  return true;
}

// One new record: appended whole unless it stands already (at its noted
// number or after it: a colleague may have appended first).
StepResult applyAppend(xbase::Table& t, const NotedRecord& r, quint32* where, QString* protocol) {
  const auto ranges = fieldRanges(t);
  if (r.after.size() != ranges.back().first + ranges.back().second || r.identity.isEmpty()) return misfit(r, protocol);
  const bool lockHere = !t.isExclusive() && !t.isFileLocked();
  if (lockHere && !t.lockFile()) return StepResult::Failed;
  const quint32 n = t.recCount();
  for (quint32 k = qMax<quint32>(1, r.recno); k <= n; ++k)
    if (holdsNew(t, k, r)) {
      *where = k;
      if (lockHere) t.unlock();
      return StepResult::Done;
    }
  const bool ok = t.appendWith([&](xbase::Table& e) {
    for (size_t i = 0; i < ranges.size(); ++i)
      if (!e.putRaw(int(i) - 1, r.after.mid(ranges[i].first, ranges[i].second))) return false;
    return true;
  });
  *where = ok ? t.recNo() : 0;
  if (lockHere) t.unlock();
  return ok ? StepResult::Done : StepResult::Failed;
}

// The thing under rel goes: a file by name, a folder only where this user's
// record proves it (a working folder of an ended run). Done once it is gone;
// what is not this user's to remove is left and said.
StepResult removeThing(const QString& folder, const QString& rel, QString* protocol) {
  const QString path = folder + rel;
  struct stat st {};
  const int k = kindAt(path, &st);
  if (k == 0) return StepResult::Done;
  // A file goes only while its name still stands for the one looked at.
  if (k == 1) return removeSame(path, st) ? StepResult::Done : StepResult::Failed;
  if (!xbase::detail::countWriteForTests()) return StepResult::Failed;
  if (k == 2) {
    switch (os::removeOwnLeftover(path, folder)) {
    case os::Leftover::Gone:
    case os::Leftover::Removed: return StepResult::Done;
    case os::Leftover::AtWork:
    case os::Leftover::Failed: return StepResult::Failed;
    case os::Leftover::NotProven: break;
    }
  }
  if (protocol) *protocol += S("»") + rel + S("« ist nicht nachweislich eine Arbeitsdatei dieses Programms und bleibt stehen.") + kCrLf;
  return StepResult::Conflict;
}

// The identity of what stands under rel (not followed); invalid where nothing does.
os::trust::Ident identAt(const QString& folder, const QString& rel) {
  QByteArray name;
  os::trust::Ident id;
  const os::Folder dir = os::Folder::openParent(folder + rel, &name);
  if (!dir.valid() || !dir.identOf(name, id)) return os::trust::Ident{};
  return id;
}

// An identity as a journal line holds it, and back.
QByteArray identText(const os::trust::Ident& id) {
  return QByteArray::number(quint64(id.dev)) + ':' + QByteArray::number(quint64(id.ino)) + ':' +
         (id.hasBirth ? QByteArray::number(id.birthSec) + '.' + QByteArray::number(id.birthNsec) : QByteArray("-"));
}
bool parseIdent(const QByteArray& text, os::trust::Ident* id) {
  const QList<QByteArray> p = text.split(':');
  bool a = false, b = false;
  if (p.size() != 3) return false;
  id->dev = dev_t(p[0].toULongLong(&a));
  id->ino = ino_t(p[1].toULongLong(&b));
  if (!a || !b || id->ino == 0) return false;
  id->hasBirth = p[2] != "-";
  if (id->hasBirth) {
    const QList<QByteArray> t = p[2].split('.');
    bool c = false, d = false;
    if (t.size() != 2) return false;
    id->birthSec = t[0].toLongLong(&c);
    id->birthNsec = t[1].toUInt(&d);
    if (!c || !d) return false;
  }
  return true;
}

// One exchange: done once the thing noted under its first name stands under
// its second; taken while it still stands under its first.
StepResult applyExchange(const QString& folder, const NotedMove& m, QString* protocol) {
  if (identAt(folder, m.to) == m.noted) return StepResult::Done;
  QByteArray a, b;
  const os::Folder fa = os::Folder::openParent(folder + m.from, &a), fb = os::Folder::openParent(folder + m.to, &b);
  os::trust::Ident now;
  os::trust::Facts there;
  // Never with a link: what it points at is nobody's noted thing.
  if (fa.valid() && fb.valid() && fa.identOf(a, now) && now == m.noted && fb.facts(b, there) && !S_ISLNK(there.mode)) {
    if (!xbase::detail::countWriteForTests()) return StepResult::Failed;
    return fa.exchange(a, fb, b) ? StepResult::Done : StepResult::Failed;
  }
  if (protocol)
    *protocol += S("»") + m.from + S("« und »") + m.to + S("« konnten nicht getauscht werden: unter »") + m.from +
                 S("« steht nicht mehr, was dort stand.") + kCrLf;
  return StepResult::Conflict;
}

// Whether the move m is found done: its new name standing and its old one
// gone, or holding only an empty thing of the user's where the new name
// holds more (the reservation a later move into the old name made on a file
// server, killed before its rename over it).
bool moveDone(const QString& folder, const NotedMove& m) {
  if (m.exchange) return identAt(folder, m.to) == m.noted;
  if (m.to.isEmpty()) return false;
  const int f = kindAt(folder + m.from), g = kindAt(folder + m.to);
  if (g <= 0) return false;
  return f == 0 || (f == g && emptyThing(folder + m.from, f) && !emptyThing(folder + m.to, g));
}

// Whether the move m is not begun: its old name stands and, for a rename,
// its new one does not (a copy written beside replaces what stands).
bool movePending(const QString& folder, const NotedMove& m) {
  if (m.exchange) return identAt(folder, m.from) == m.noted;
  return kindAt(folder + m.from) > 0 && (m.replace || m.to.isEmpty() || kindAt(folder + m.to) == 0);
}

// One move: renamed when only the old name stands; found done when only the
// new one does. A new name held by an empty thing (a file server's
// reservation of a stopped rename) is taken back first. A replacement puts
// the copy over what stands under the final name.
StepResult applyMove(const QString& folder, const NotedMove& m, QString* protocol) {
  if (m.exchange) return applyExchange(folder, m, protocol);
  if (m.to.isEmpty()) return removeThing(folder, m.from, protocol);
  const QString from = folder + m.from, to = folder + m.to;
  const int f = kindAt(from);
  int g = kindAt(to);
  if (m.replace) {
    if (f == 1 && g >= 0 && g != 2) {
      if (!xbase::detail::countWriteForTests()) return StepResult::Failed;
      return os::renameReplacing(from, to) ? StepResult::Done : StepResult::Failed;
    }
    if (f == 0 && g == 1) return StepResult::Done;
    if (protocol)
      *protocol += S("Die Datei ") + m.to + S(" konnte nicht durch ") + m.from + S(" ersetzt werden.") + kCrLf;
    return StepResult::Conflict;
  }
  if (f > 0 && g == f && emptyThing(to, g) && !emptyThing(from, f)) {
    // The empty file goes only while its name still stands for what was
    // looked at (an empty folder cannot take anything with it).
    struct stat st {};
    if (g == 1 ? !(kindAt(to, &st) == 1 && removeSame(to, st))
               : !(xbase::detail::countWriteForTests() && os::removeEmptyFolder(to)))
      return StepResult::Failed;
    g = 0;
  }
  if (f == 0 && g > 0) return StepResult::Done;
  if (f > 0 && g == 0) {
    os::mkpath(folderOf(folder, m.to));
    if (!xbase::detail::countWriteForTests()) return StepResult::Failed;
    return os::renameNoReplace(from, to) ? StepResult::Done : StepResult::Failed;
  }
  if (protocol)
    *protocol += S("»") + m.from + S("« konnte nicht nach »") + m.to + S("« verschoben werden: ") +
                 (f > 0 ? S("unter dem neuen Namen steht schon etwas.") : S("es ist nicht vorhanden.")) + kCrLf;
  return StepResult::Conflict;
}

// Takes every step of j: the records, then the moves in their order. A
// rename found done means every one before it was taken (they are taken in
// order), so the moves go on after the last one found done. In a recovery
// (undone given) a journal with an undo goes back instead where its first
// move is not begun. Applied, or Failed when a step
// could not be taken now.
ChangeOutcome applySteps(xbase::Table* t, const QString& folder, JournalContent& j, QString* protocol, bool* undone) {
  const bool recovering = undone != nullptr;
  if (undone) *undone = false;
  for (NotedRecord& r : j.records) {
    if (xbase::detail::writesStoppedForTests()) return ChangeOutcome::Failed;
    if (!t) return ChangeOutcome::Failed;
    quint32 at = 0;
    const StepResult s = r.append ? applyAppend(*t, r, &at, protocol) : applyRecord(*t, r, protocol);
    if (s == StepResult::Failed) return ChangeOutcome::Failed;
    if (r.append && at != 0) r.recno = at;
  }
  if (recovering && !j.undo.isEmpty() && !j.moves.empty() && movePending(folder, j.moves.front())) {
    for (const QString& name : j.undo) {
      if (xbase::detail::writesStoppedForTests()) return ChangeOutcome::Failed;
      if (removeThing(folder, name, protocol) == StepResult::Failed) return ChangeOutcome::Failed;
    }
    syncFolder(folder);
    *undone = true;
    return ChangeOutcome::Applied;
  }
  size_t from = 0;
  for (size_t k = j.moves.size(); k-- > 0;)
    if (moveDone(folder, j.moves[k])) {
      from = k + 1;
      break;
    }
  for (size_t k = 0; k < j.moves.size(); ++k) {
    const NotedMove& m = j.moves[k];
    // A removal is taken again whatever stands after it; a rename before the
    // last one found done is done.
    if (k < from && !m.to.isEmpty()) continue;
    if (xbase::detail::writesStoppedForTests()) return ChangeOutcome::Failed;
    if (applyMove(folder, m, protocol) == StepResult::Failed) return ChangeOutcome::Failed;
  }
  syncFolder(folder);
  return ChangeOutcome::Applied;
}

bool parseText(const QByteArray& bytes, JournalContent* j, QString* why, const Bound& bound) {
  const auto bad = [why] {
    *why = S("ihr Inhalt hat nicht die Form, die dieses Programm schreibt");
    return false;
  };
  *j = JournalContent();
  const qsizetype sumAt = bytes.lastIndexOf('\n' + kSumTag);
  if (sumAt < 0 || !bytes.endsWith('\n')) return bad();
  const QByteArray body = bytes.left(sumAt + 1);
  const QByteArray sum = bytes.mid(sumAt + 1 + kSumTag.size()).trimmed();
  if (QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex() != sum) {
    *why = S("ihre Prüfsumme stimmt nicht");
    return false;
  }
  // Counted before anything is read into steps: a journal of more steps
  // than its kind can have is refused within a small multiple of its size.
  if (bound.steps >= 0 && body.count('\n') > bound.steps + 8) {
    *why = S("sie hat mehr Schritte, als eine Änderung dieser Art haben kann");
    return false;
  }
  QList<QByteArray> lines = body.split('\n');
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  qsizetype i = 1;
  if (lines.isEmpty() || lines[0] != kHead) return bad();
  if (i < lines.size() && lines[i].startsWith(kMarkTag)) {
    j->token = lines[i].mid(kMarkTag.size());
    if (!os::isWorkToken(j->token)) return bad();
    ++i;
  }
  if (i < lines.size() && lines[i].startsWith(kAnchorTag)) j->anchor = textOfHex(lines[i++].mid(kAnchorTag.size()));
  if (i + 1 >= lines.size() || !lines[i].startsWith(kTableTag) || !lines[i + 1].startsWith(kWhatTag)) return bad();
  j->table = QString::fromUtf8(lines[i].mid(kTableTag.size()));
  j->what = textOfHex(lines[i + 1].mid(kWhatTag.size()));
  for (i += 2; i < lines.size(); ++i) {
    const QByteArray& l = lines[i];
    const QList<QByteArray> p = l.split(' ');
    bool ok = false;
    if (l.startsWith(kRecordTag) && p.size() == 4) {
      NotedRecord r;
      r.recno = p[1].toUInt(&ok);
      r.before = QByteArray::fromHex(p[2]);
      r.after = QByteArray::fromHex(p[3]);
      if (!ok || r.recno == 0 || r.before.size() != r.after.size() || r.after.isEmpty()) return bad();
      j->records.push_back(r);
    } else if (l.startsWith(kAppendTag) && p.size() == 4) {
      NotedRecord r;
      r.append = true;
      r.recno = p[1].toUInt(&ok);
      r.after = QByteArray::fromHex(p[2]);
      r.identity = textOfHex(p[3]).split(u',', Qt::SkipEmptyParts);
      if (!ok || r.after.isEmpty() || r.identity.isEmpty()) return bad();
      j->records.push_back(r);
    } else if ((l.startsWith(kMoveTag) || l.startsWith(kReplaceTag)) && p.size() == 3) {
      NotedMove m{textOfHex(p[1]), textOfHex(p[2]), l.startsWith(kReplaceTag)};
      if (!relativePath(m.from) || (!m.to.isEmpty() && !relativePath(m.to)) || (m.replace && m.to.isEmpty())) return bad();
      j->moves.push_back(m);
    } else if (l.startsWith(kExchangeTag) && p.size() == 4) {
      NotedMove m{textOfHex(p[1]), textOfHex(p[2]), false, true, {}};
      if (!relativePath(m.from) || !relativePath(m.to) || !parseIdent(p[3], &m.noted)) return bad();
      j->moves.push_back(m);
    } else if (l.startsWith(kUndoTag) && p.size() == 2) {
      const QString name = textOfHex(p[1]);
      if (!relativePath(name)) return bad();
      j->undo << name;
    } else {
      return bad();
    }
  }
  return true;
}

// What a journal of another user may take: every step (its writer could
// take each himself, and so may this program for him), none while only its
// writer could finish it, or none at all (its writer could not take every
// step himself: nothing of it is anybody's to finish).
enum class Judgement { Every, OnlyWriter, WriterCannot };

// Whether the user uid may write the table file t stands on (the very file
// t writes, judged on its descriptor).
bool mayWriteTable(const os::trust::User& user, xbase::Table* t) {
  return t && t->fileDescriptor() >= 0 && os::trust::mayWriteFile(user, t->fileDescriptor());
}

// Whether user may take the name rel out of its folder (entryGoes), and make
// a name there (makesEntry). A folder missing: only a step already done
// passes. Judged on the folder as it is opened now.
bool mayAt(const os::trust::User& user, const QString& folder, const QString& rel, bool entryGoes, bool makesEntry) {
  QByteArray name;
  os::UniqueFd dir(os::openParentFolder(folder + rel, &name));
  if (!dir.valid()) return !entryGoes && !makesEntry;
  os::trust::Facts entry;
  const bool stands = os::trust::factsAt(dir.get(), name.constData(), entry);
  if (stands && entryGoes && !os::trust::mayRemoveEntry(user, dir.get(), entry)) return false;
  return !makesEntry || os::trust::mayWriteInto(user, dir.get());
}

// Whether user may take the move m himself: remove (or rename away) the old
// name from its folder, make the new name in its folder and, where a thing
// stands under it that the step replaces, remove that.
bool mayMove(const os::trust::User& user, const QString& folder, const NotedMove& m) {
  if (m.to.isEmpty()) return mayAt(user, folder, m.from, true, false);
  if (kindAt(folder + m.from) == 0) return true;  // done already: nothing left to take
  return mayAt(user, folder, m.from, true, false) && mayAt(user, folder, m.to, m.replace || kindAt(folder + m.to) != 0, true);
}

// The steps of j that user may not take himself, named; empty when he may
// take every one.
QString stepsBeyond(const os::trust::User& user, xbase::Table* t, const JournalContent& j, const QString& folder) {
  if (!j.records.empty() && !mayWriteTable(user, t))
    return S("sie schreibt Sätze der Tabelle ") + j.table + S(", die ihr Benutzer nicht schreiben darf");
  for (const NotedMove& m : j.moves)
    if (!mayMove(user, folder, m))
      return S("sie ") + (m.to.isEmpty() ? S("entfernt »") + m.from + S("«") : S("verschiebt »") + m.from + S("« nach »") + m.to + S("«")) +
             S(", was ihr Benutzer nicht darf");
  for (const QString& name : j.undo)
    if (!mayAt(user, folder, name, true, false)) return S("sie entfernt »") + name + S("«, was ihr Benutzer nicht darf");
  return QString();
}

// A journal of another user is judged for its writer: it takes only the
// steps its owner could have taken himself (record steps included: no
// record written into a table he could not write). Where he could take them
// all and this user cannot, only the writer can finish it.
Judgement judgeForWriter(xbase::Table* t, const JournalContent& j, const QString& folder, uid_t owner, QString* why) {
  QString writer = stepsBeyond(os::trust::User::byUid(owner), t, j, folder);
  if (!writer.isEmpty()) {
    *why = writer.replace(S("ihr Benutzer"), S("ihr Eigentümer ") + ownerName(owner));
    return Judgement::WriterCannot;
  }
  QString self = stepsBeyond(os::trust::User::self(), t, j, folder);
  if (!self.isEmpty()) {
    *why = self.replace(S("ihr Benutzer"), S("dieses Benutzerkonto"));
    return Judgement::OnlyWriter;
  }
  return Judgement::Every;
}

// Whether nothing of j's moves is left to take: no old name of a move nor a
// name its undo removes stands (a journal with records cannot tell).
bool nothingLeft(const QString& folder, const JournalContent& j) {
  if (!j.records.empty()) return false;
  for (const NotedMove& m : j.moves)
    if (kindAt(folder + m.from) != 0) return false;
  for (const QString& name : j.undo)
    if (kindAt(folder + name) != 0) return false;
  return true;
}

// Whether this user may remove the journal whose facts are st from its folder.
bool mayRemoveJournal(const QString& path, const struct stat& st) {
  QByteArray name;
  os::UniqueFd dir(os::openParentFolder(path, &name));
  os::trust::Facts entry;
  return dir.valid() && os::trust::factsAt(dir.get(), name.constData(), entry) && entry.id.dev == st.st_dev &&
         entry.id.ino == st.st_ino && os::trust::mayRemoveEntry(os::trust::User::self(), dir.get(), entry);
}

// "die Tabelle T" or "der Ordner F", for the boxes.
QString shownTable(const JournalSite& site) {
  return site.table.isEmpty() ? S("der Ordner ") + QDir::cleanPath(site.folder) : S("die Tabelle ") + site.table;
}
// "der Tabelle T" or "im Ordner F", for the protocol line.
QString ofTable(const JournalSite& site) {
  return site.table.isEmpty() ? S("im Ordner ") + QDir::cleanPath(site.folder) : S("der Tabelle ") + site.table;
}

} // namespace

QString ownerName(uid_t uid) {
  const struct passwd* pw = ::getpwuid(uid);
  return pw ? QString::fromLocal8Bit(pw->pw_name) : QString::number(uid);
}

QByteArray serializeJournal(const JournalContent& j) {
  QByteArray text = kHead + '\n';
  if (!j.token.isEmpty()) text += os::markText(j.token);
  if (!j.anchor.isEmpty()) text += kAnchorTag + hexOf(j.anchor) + '\n';
  text += kTableTag + j.table.toUpper().toUtf8() + '\n' + kWhatTag + hexOf(j.what) + '\n';
  for (const NotedRecord& r : j.records) {
    if (r.append)
      text += kAppendTag + QByteArray::number(r.recno) + ' ' + r.after.toHex() + ' ' + hexOf(r.identity.join(u',')) + '\n';
    else
      text += kRecordTag + QByteArray::number(r.recno) + ' ' + r.before.toHex() + ' ' + r.after.toHex() + '\n';
  }
  for (const NotedMove& m : j.moves)
    text += m.exchange ? kExchangeTag + hexOf(m.from) + ' ' + hexOf(m.to) + ' ' + identText(m.noted) + '\n'
                       : (m.replace ? kReplaceTag : kMoveTag) + hexOf(m.from) + ' ' + hexOf(m.to) + '\n';
  for (const QString& name : j.undo) text += kUndoTag + hexOf(name) + '\n';
  text += kSumTag + QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex() + '\n';
  return text;
}

bool parseJournal(const QByteArray& bytes, JournalContent* j, QString* why) { return parseText(bytes, j, why, Bound{}); }

Journal::Journal(JournalSite site, const QString& what) : site_(std::move(site)) {
  content_.token = work_.token();
  content_.anchor = QDir::cleanPath(site_.folder);
  content_.table = site_.table.toUpper();
  content_.what = what;
}

Journal::~Journal() {
  if (fd_ >= 0) ::close(fd_);
}

void Journal::change(quint32 recno, const QByteArray& before, const QByteArray& after) {
  if (before == after) return;
  content_.records.push_back(NotedRecord{recno, false, before, after, {}});
}
void Journal::append(quint32 recno, const QByteArray& image, const QStringList& identity) {
  content_.records.push_back(NotedRecord{recno, true, QByteArray(), image, identity});
}
void Journal::move(const QString& from, const QString& to) { content_.moves.push_back({from, to, false}); }
void Journal::replace(const QString& from, const QString& to) { content_.moves.push_back({from, to, true}); }
void Journal::exchange(const QString& a, const QString& b) { content_.moves.push_back({a, b, false, true, {}}); }

bool Journal::write(xbase::Table* t, QString* why) {
  const QString& path = site_.path;
  const auto standing = [&] {
    struct stat st {};
    return os::lstatPath(path, st);
  };
  // A journal a stopped change left is finished first; one a colleague's
  // program is taking right now goes within moments.
  for (int tries = 0; tries < 40 && standing(); ++tries) {
    const ChangeOutcome o = recoverJournal(site_, t);
    if (o == ChangeOutcome::Busy) {
      QThread::msleep(50);
      continue;
    }
    if (o != ChangeOutcome::Applied && o != ChangeOutcome::None) break;
  }
  struct stat left {};
  if (os::lstatPath(path, left)) {
    *why = S("Eine unterbrochene Änderung ist noch nicht abgeschlossen: unter dem Namen ") + path +
           S(" steht eine Datei (Eigentümer ") + ownerName(left.st_uid) +
           S("), die dieses Programm nicht abschließen oder ersetzen kann. Lassen Sie sie vom Administrator prüfen.");
    return false;
  }
  const auto relative = [](const QString& n, bool mayBeEmpty) { return (mayBeEmpty && n.isEmpty()) || relativePath(n); };
  for (const NotedMove& m : content_.moves)
    if (!relative(m.from, false) || !relative(m.to, !m.replace)) {
      *why = S("Interner Fehler: ein Dateiname der Änderung ist nicht relativ zu ihrem Ordner.");
      return false;
    }
  for (const QString& name : content_.undo)
    if (!relative(name, false)) {
      *why = S("Interner Fehler: ein Dateiname der Änderung ist nicht relativ zu ihrem Ordner.");
      return false;
    }
  // An exchange notes what will stand under its first name when it is taken
  // (the moves before it counted).
  std::map<QString, os::trust::Ident> after;
  const auto at = [&](const QString& name) {
    const auto it = after.find(name);
    return it != after.end() ? it->second : identAt(site_.folder, name);
  };
  for (NotedMove& m : content_.moves) {
    if (m.to.isEmpty()) continue;
    const os::trust::Ident from = at(m.from), into = at(m.to);
    if (m.exchange) m.noted = from;
    after[m.to] = from;
    after[m.from] = m.exchange ? into : os::trust::Ident{};
  }
  const QByteArray bytes = serializeJournal(content_);
  QString tmp;
  // 0600 from its first byte: nobody else reads its mark's token.
  const int fd = xbase::detail::createBeside(path, 0600, &tmp);
  if (fd < 0) {
    *why = S("Der Vermerk ") + path + S(" kann nicht angelegt werden (") + xbase::detail::writeFailure(errno) + S(").");
    return false;
  }
  const bool ok = xbase::detail::pwriteAll(fd, bytes, 0) && ::fsync(fd) == 0;
  const int err = errno;
  if (!ok || xbase::detail::writesStoppedForTests()) {
    ::close(fd);
    if (!xbase::detail::writesStoppedForTests()) os::removeFile(tmp);
    *why = S("Der Vermerk ") + path + S(" kann nicht geschrieben werden (") + xbase::detail::writeFailure(err) + S(").");
    return false;
  }
  // Recorded as this run's own under both names before it takes its name,
  // so that the next holder can prove it whichever name it stands under (a
  // kill between the rename and any later update of the record included).
  if (!work_.add(tmp, fd) || !work_.addAs(path, fd)) {
    ::close(fd);
    os::removeFile(tmp);
    *why = S("Der Vermerk ") + path + S(" kann nicht im privaten Verzeichnis des Benutzers vermerkt werden.");
    return false;
  }
  // Under its name only whole, and never over another journal (on a file
  // server without rename flags and hard links through a reservation).
  if (!os::renameNoReplace(tmp, path)) {
    const bool taken = os::lastErrorCode() == os::errorCodeFromErrno(EEXIST);
    ::close(fd);
    os::removeFile(tmp);
    work_.drop(tmp);
    work_.drop(path);
    *why = S("Der Vermerk ") + path + S(" kann nicht angelegt werden") +
           (taken ? S(": unter seinem Namen steht schon eine Datei.") : S("."));
    return false;
  }
  if (afterNoteNamed()) afterNoteNamed()();
  work_.drop(tmp);
  // Kept for the next holder until the change is taken.
  work_.keep();
  syncFolder(site_.folder);
  fd_ = fd;  // held under its mark until the change is taken
  return true;
}

quint32 Journal::appendedAt() const {
  for (const NotedRecord& r : content_.records)
    if (r.append) return r.recno;
  return 0;
}

bool Journal::finish() {
  if (fd_ < 0) return false;
  // Every step is on disk before the journal goes.
  syncFolder(site_.folder);
  struct stat st {};
  if (::fstat(fd_, &st) != 0 || !removeSame(site_.path, st)) return false;
  work_.forget();
  ::close(fd_);
  fd_ = -1;
  return true;
}

ChangeOutcome Journal::apply(xbase::Table* t, QString* protocol) {
  if (fd_ < 0) return ChangeOutcome::Failed;
  // A step that found its record or file changed meanwhile is always said:
  // in the caller's protocol where it keeps one, else in a box.
  QString own;
  const ChangeOutcome o = applySteps(t, site_.folder, content_, protocol ? protocol : &own, nullptr);
  if (o != ChangeOutcome::Applied) return o;
  if (!finish()) return ChangeOutcome::Failed;
  if (!own.isEmpty())
    INFOBOX(nullptr, S("Hinweis"),
            S("Die Änderung »") + content_.what + S("« wurde ausgeführt, aber nicht in allem:") + kCrLf + own.trimmed());
  return ChangeOutcome::Applied;
}

void Journal::discard() {
  if (fd_ < 0 || xbase::detail::writesStoppedForTests()) return;
  struct stat st {};
  if (::fstat(fd_, &st) == 0 && removeSame(site_.path, st)) work_.forget();
  ::close(fd_);
  fd_ = -1;
}

void Journal::keep() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  work_.keep();
}

namespace {
ChangeOutcome settleJournal(const JournalSite& site, xbase::Table* t, QString* protocol, bool* undone, bool lookOnly) {
  if (undone) *undone = false;
  const QString& path = site.path;
  struct stat named {};
  if (!os::lstatPath(path, named)) return ChangeOutcome::None;
  const QString owner = ownerName(named.st_uid);
  const QString shown = shownTable(site);
  const QString where = site.table.isEmpty() ? QString() : S(" im Datenpfad");
  // What this program does not follow and whose writer could not finish it
  // either (junk, a journal asking for more than its writer may do) blocks
  // nothing: named once, never taken, never said to be removed.
  const auto leave = [&](const QString& why) {
    if (os::reportOnce(path))
      FEHLERBOX(nullptr, S("Fehler"),
                S("Die Datei ") + path + S(" (Eigentümer ") + owner + S(")") + where + S(" wird nicht befolgt: ") + why + S(".") + kCrLf +
                    S("Von ihr wird nichts ausgeführt; ") + shown +
                    S(" wird wie vorhanden benutzt. Bitte lassen Sie die Datei vom Administrator prüfen und entfernen."));
    return ChangeOutcome::Left;
  };
  // A journal its writer could still finish where this program may not:
  // the table stays closed until he has.
  const auto refuse = [&](const QString& why) {
    if (lookOnly) return ChangeOutcome::Refused;
    FEHLERBOX(nullptr, S("Fehler"),
              S("Die Datei ") + path + S(" (Eigentümer ") + owner + S(")") + where + S(" wird nicht befolgt: ") + why + S(".") + kCrLf +
                  (site.table.isEmpty() ? S("Es wird nichts verändert. ") : S("Die Tabelle ") + site.table + S(" wird nicht geöffnet. ")) +
                  (named.st_uid == ::geteuid()
                       // The user's own file that his record does not prove: no start of his would take it either.
                       ? S("Die Datei gehört Ihrem Benutzerkonto, ist aber nicht nachweislich der Vermerk eines Laufs dieses "
                           "Programms an Ihrem Benutzerkonto; bitte wenden Sie sich an den Administrator.")
                       : S("Bitte lassen Sie den Benutzer ") + owner +
                             S(" das Programm starten, damit es die unterbrochene Änderung abschließt, oder wenden Sie sich an den Administrator.")));
    return ChangeOutcome::Refused;
  };
  if (!S_ISREG(named.st_mode)) return leave(S("sie ist keine gewöhnliche Datei"));
  os::UniqueFd fd(os::openFile(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK));
  if (!fd.valid()) {
    // Written 0600 by another user's program: his to finish while he may
    // write the table (every change of records writes it) or, without a
    // table, make the journal's folder anew.
    if (named.st_uid != ::geteuid()) {
      QByteArray leaf;
      os::UniqueFd dir(os::openParentFolder(path, &leaf));
      const os::trust::User writer = os::trust::User::byUid(named.st_uid);
      if (t ? mayWriteTable(writer, t) : dir.valid() && os::trust::mayWriteInto(writer, dir.get()))
        return refuse(S("sie kann von diesem Benutzerkonto nicht gelesen werden"));
      return leave(S("sie kann nicht gelesen werden"));
    }
    // This user's own file that cannot be opened now: tried again later.
    return ChangeOutcome::Failed;
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || st.st_dev != named.st_dev || st.st_ino != named.st_ino) return ChangeOutcome::Busy;
  // A program still at the change holds its journal under the mark.
  if (!xbase::lockRange(fd.get(), xbase::detail::kBesideLockOffset, 1, xbase::LockKind::Read)) return ChangeOutcome::Busy;
  if (st.st_size == 0) return lookOnly ? ChangeOutcome::None : settlePlaceholder(path, st);
  // The mark first: a journal this user's record proves (on this very
  // descriptor) is read whole; any other within the bound of its kind.
  QByteArray head(qsizetype(qMin<qint64>(st.st_size, 4096)), '\0');
  if (xbase::detail::preadSome(fd.get(), head.data(), head.size(), 0) != head.size()) return leave(S("sie kann nicht gelesen werden"));
  const qsizetype firstEnd = head.indexOf('\n');
  const QByteArray token =
      firstEnd < 0 ? QByteArray() : os::tokenOfMark(head.mid(firstEnd + 1, head.indexOf('\n', firstEnd + 1) - firstEnd - 1));
  const bool proven = !token.isEmpty() && st.st_uid == ::geteuid() && st.st_nlink == 1 && os::provenOwnWork(fd.get(), path, token);
  const Bound bound = proven ? Bound{} : boundOf(t);
  if (bound.bytes >= 0 && st.st_size > bound.bytes) return leave(S("sie ist größer, als eine Änderung dieser Art sein kann"));
  QByteArray bytes(qsizetype(st.st_size), '\0');
  if (xbase::detail::preadSome(fd.get(), bytes.data(), st.st_size, 0) != st.st_size) return leave(S("sie kann nicht gelesen werden"));
  JournalContent j;
  QString why;
  if (!parseText(bytes, &j, &why, bound)) {
    // This user's own journal cut short (a torn write): nothing of it can
    // have been taken, as a journal is taken only once it stands whole.
    if (proven) {
      if (lookOnly) return ChangeOutcome::Applied;
      if (!removeSame(path, st)) return ChangeOutcome::Failed;
      os::forgetOwnWork(token);
      return ChangeOutcome::None;
    }
    return leave(why);
  }
  if (j.table.compare(site.table, Qt::CaseInsensitive) != 0)
    return leave(site.table.isEmpty() ? S("sie gehört zu einer Tabelle") : S("sie gehört nicht zur Tabelle ") + site.table);
  if (!j.anchor.isEmpty() && QDir::cleanPath(j.anchor) != QDir::cleanPath(site.folder))
    return leave(S("sie wurde für den Ordner ") + j.anchor + S(" geschrieben"));
  if (!j.records.empty() && !t) return leave(S("sie schreibt Sätze, wo keine Tabelle ist"));
  if (!proven) {
    // Its writer's word only while nobody else could have written it: his
    // alone, one name (a link another user made of a file he may write is
    // nobody's journal).
    if (!os::trust::mineAlone(os::trust::User::byUid(st.st_uid), fd.get()))
      return leave(S("außer ihrem Eigentümer hätte sie auch ein anderer schreiben können"));
    const Judgement judged = judgeForWriter(t, j, site.folder, st.st_uid, &why);
    if (judged == Judgement::WriterCannot) return leave(why);
    if (judged == Judgement::OnlyWriter) return refuse(why);
    // Taken once and not removable here (another user's journal in a sticky
    // folder): named once, then passed by.
    if (!mayRemoveJournal(path, st) && (nothingLeft(site.folder, j) || (!lookOnly && !os::reportOnce(path))))
      return ChangeOutcome::Left;
  }
  if (lookOnly) return ChangeOutcome::Applied;
  QString done;
  bool back = false;
  const ChangeOutcome o = applySteps(t, site.folder, j, &done, &back);
  if (undone) *undone = back;
  if (o != ChangeOutcome::Applied) return o;
  const QString line = S("Die unterbrochene Änderung »") + j.what + S("« ") + ofTable(site) + S(" wurde ") +
                       (back ? S("zurückgenommen.") : S("abgeschlossen (") + QString::number(j.records.size()) +
                                                                    S(" Sätze, ") + QString::number(j.moves.size()) + S(" Dateien).")) +
                       kCrLf + done;
  if (!removeSame(path, st)) {
    if (xbase::detail::writesStoppedForTests() || proven) return ChangeOutcome::Failed;
    // Done, but the journal of another user stays (this user may not remove
    // it): never said to be gone, and named once.
    if (protocol)
      *protocol += line + S("Die Datei ") + path + S(" (Eigentümer ") + owner +
                   S(") kann dieses Programm nicht entfernen; lassen Sie sie vom Administrator entfernen.") + kCrLf;
    return ChangeOutcome::Left;
  }
  if (proven) os::forgetOwnWork(token);
  if (protocol) *protocol += line;
  return ChangeOutcome::Applied;
}
} // namespace

ChangeOutcome recoverJournal(const JournalSite& site, xbase::Table* t, QString* protocol, bool* undone) {
  return settleJournal(site, t, protocol, undone, false);
}

ChangeOutcome judgeJournal(const JournalSite& site, xbase::Table* t) { return settleJournal(site, t, nullptr, nullptr, true); }

namespace detail {
void setAfterNoteNamedForTests(std::function<void()> hook) { afterNoteNamed() = std::move(hook); }
} // namespace detail

} // namespace qv::tables
