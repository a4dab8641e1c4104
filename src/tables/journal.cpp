#include "tables/journal.h"

#include "platform/base/text.h"
#include "platform/base/threads.h"
#include "platform/os/files.h"
#include "platform/os/trust.h"
#include "platform/xbase/fileio.h"
#include "settings/messages.h"
#include "settings/strings.h"
#include "tables/digest.h"

#include <QDir>
#include <QFileInfo>
#include <QStringBuilder>
#include <QThread>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <map>
#include <unordered_map>
#include <optional>
#include <ranges>
#include <utility>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv::tables {

namespace {

// The forms, the earliest first: without the identities of the things named
// (1), record changes as whole images (2), record changes by the bytes of
// the fields they touch (3, the one written).
const std::array<QByteArray, 3> kHeads{"QV-AENDERUNG 1", "QV-AENDERUNG 2", "QV-AENDERUNG 3"};
const QByteArray kMarkTag = "QV-ARBEITSMARKE ";
const QByteArray kAnchorTag = "ANKER ";
const QByteArray kTableTag = "TABELLE ";
const QByteArray kWhatTag = "VORGANG ";
const QByteArray kRecordTag = "SATZ ";
const QByteArray kAppendTag = "NEU ";
// The tag of a move of each kind, in the order of NotedMove::Kind (the
// earlier form knows no exchange: the last one).
const std::array<QByteArray, 3> kMoveTags{"DATEI ", "ERSETZE ", "TAUSCH "};
const QByteArray kUndoTag = "ZURUECK ";
const QByteArray kSumTag = "PRUEFSUMME ";

QString S(const char* s) { return QString::fromUtf8(s); }
// Says why something failed: false.
bool failWith(QString* why, const QString& text) {
  *why = text;
  return false;
}
const QString kCrLf = QStringLiteral("\r\n");
// Hashes a name and a view of one alike (names looked up by their views).
struct ViewHash {
  using is_transparent = void;
  size_t operator()(QStringView s) const { return qHash(s); }
};

std::function<void()> afterNoteNamed;


QByteArray hexOf(const QString& s) { return s.toUtf8().toHex(); }
QString textOfHex(const QByteArray& h) { return QString::fromUtf8(QByteArray::fromHex(h)); }

// A plain part of a name: not "." or "..", no separator, no control
// character below 32 (the character 127 stands in the task tables' names).
bool plainPart(QStringView part) {
  if (part.isEmpty() || part == u"." || part == u"..") return false;
  return std::ranges::none_of(part, [](QChar c) { return c == u'\\' || c.unicode() < 0x20; });
}
// A path relative to the journal's folder: plain parts joined by "/".
bool relativePath(const QString& p) {
  return !p.isEmpty() && !p.startsWith(u'/') && std::ranges::all_of(QStringView(p).tokenize(u'/'), plainPart);
}
// Whether a move's names are such paths (an empty new name: a removal, which only a rename can be).
bool relativeMove(const NotedMove& m) {
  return relativePath(m.from) && (m.to.isEmpty() ? m.kind == NotedMove::Kind::Rename : relativePath(m.to));
}

// The field ranges of t's records: [offset, length), the deleted mark first.
using Ranges = std::vector<std::pair<int, int>>;
Ranges fieldRanges(const xbase::Table& t) {
  Ranges r{{0, 1}};
  int offset = 1;
  for (int i = 0; i < t.fieldCount(); ++i) {
    const int len = t.fieldDef(i).length;
    r.push_back({offset, len});
    offset += len;
  }
  return r;
}

// Whether a write may be taken now (the tests stop or count every write).
bool mayWriteNow() { return !xbase::detail::writesStoppedForTests() && xbase::detail::countWriteForTests(); }

// A part of a name as the file system takes it (QFile::encodeName's bytes).
QByteArray encoded(QStringView part) { return part.toLocal8Bit(); }

// The journal's name in its folder.
QByteArray leafOf(const QString& path) { return encoded(QFileInfo(path).fileName()); }

// Every name a journal at path may stand under in the held folder anchor:
// the fixed ones, then the run's own names that stand there. None where the
// folder cannot be listed (a journal under a run's own name cannot be told).
std::optional<QStringList> siteNames(const os::Folder& anchor, const QString& path) {
  QStringList names = journalNames(path), all;
  const QString at = path.left(path.lastIndexOf(u'/') + 1);
  if (!anchor.names(all)) return std::nullopt;
  for (const QString& n : all)
    if (!tokenOfJournalName(path, at + n).isEmpty()) names << at + n;
  return names;
}

// Removes leaf from the held folder dir while it still stands for the file
// open as fd (never another file put under the name meanwhile), and syncs
// the folder; false when it cannot go now.
bool removeSame(const os::Folder& dir, const QByteArray& leaf, int fd) {
  os::trust::Ident id;
  return mayWriteNow() && dir.valid() && os::trust::identOf(fd, id) && dir.remove(leaf, id);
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


// The login name of uid (its number where it has none), for boxes that name
// a file's owner.
QString ownerName(uid_t uid) {
  const struct passwd* pw = ::getpwuid(uid);
  return pw ? QString::fromLocal8Bit(pw->pw_name) : QString::number(uid);
}

// Stopped: the step was not taken as beyond its writer (or this user), or
// a look found the next step to take (see Turn).
enum class StepResult { Done, Conflict, Failed, Stopped };

// Whom the steps are taken for. A journal this user's record proves takes
// every step (no writer). Any other journal's step is taken only where its
// writer could take it himself at its turn: judged right before each act, on
// what the act meets then, by the kernel's rule for it (the trust module for
// his uid and groups), and only while this user may take it too (else only
// the writer can finish it). The first step beyond either ends the taking
// there, named in beyond. A step that puts a thing into another folder is
// never taken for another user (leaveToWriter): it ends the taking there,
// left to its writer's own start, which takes it as his own journal. A look
// (dry) judges the next step to take and takes nothing.
struct Turn {
  std::optional<os::trust::User> writer;
  bool dry = false;
  bool stopped = false, onlyWriter = false;
  bool writersStart = false;  // stopped at a step only its writer's own start takes
  bool tookAny = false;  // an act of the journal was allowed before it stopped
  QString beyond;        // the step not taken, with what it would have done
  // Whether the act of step (its text made only where it is not taken) may
  // be taken now: may is its rule for a user.
  bool allows(const std::function<bool(const os::trust::User&)>& may, const std::function<QString()>& step) {
    if (!writer) return true;
    if (!may(*writer))
      beyond = base::oneLineAsWritten(step()) + S(", was ihr Eigentümer ") + ownerName(writer->uid) + S(" nicht darf");
    else if (!may(os::trust::User::self()))
      beyond = base::oneLineAsWritten(step()) + S(", was dieses Benutzerkonto nicht darf"), onlyWriter = true;
    else if (!dry)
      return tookAny = true;
    stopped = true;
    return false;
  }
  // Ends the taking at step: only its writer's own start takes it (why).
  StepResult leaveToWriter(const std::function<QString()>& step, const QString& why) {
    beyond = base::oneLineAsWritten(step()) + S(", was nur ihr Eigentümer ") + ownerName(writer->uid) + S(" selbst ausführen kann: ") + why;
    writersStart = stopped = true;
    return StepResult::Stopped;
  }
};

// A step not taken on its thing (or a field left as a colleague wrote it):
// one line of the protocol, the names of the journal's writer in it read as
// written.
StepResult notTaken(QString* protocol, const QString& line) {
  if (protocol) *protocol += base::oneLineAsWritten(line) + kCrLf;
  return StepResult::Conflict;
}
QString recordLine(const NotedRecord& r, const QString& what) { return S("Satz ") + QString::number(r.recno) + what; }
const QString kNotTaken = S("; seine Änderung wurde nicht ausgeführt.");

// The bytes of field i (0: the deleted mark) in a record image, in place.
QByteArrayView fieldOf(const QByteArray& image, const Ranges& ranges, size_t i) {
  return QByteArrayView(image).sliced(ranges[i].first, ranges[i].second);
}
// A record change of images that fit ranges keeps only the fields it
// touches: the others become zero bytes before and after (untouched as
// such, and never written into the journal).
void narrow(NotedRecord& r, const Ranges& ranges) {
  if (ranges.empty() || r.append || r.before.size() != r.after.size() || r.after.size() != ranges.back().first + ranges.back().second) return;
  for (size_t i = 0; i < ranges.size(); ++i)
    if (fieldOf(r.before, ranges, i) == fieldOf(r.after, ranges, i))
      for (QByteArray* image : {&r.before, &r.after}) std::fill_n(image->data() + ranges[i].first, ranges[i].second, '\0');
}

// Puts the noted bytes of the fields named (0: the deleted mark) into the
// record being written.
bool putFields(xbase::Table& e, const NotedRecord& r, const Ranges& ranges, const auto& fields) {
  return std::ranges::all_of(fields, [&](size_t i) { return e.putRaw(int(i) - 1, fieldOf(r.after, ranges, i).toByteArray()); });
}

// The fields the record change r touches as the record image now holds
// them, compared in place: those still holding their old bytes (put) and
// those a colleague changed since (left, named).
void fieldsNow(const xbase::Table& t, const NotedRecord& r, const Ranges& ranges, const QByteArray& now,
               std::vector<size_t>* put, QStringList* left) {
  for (size_t i = 0; i < ranges.size(); ++i) {
    const QByteArrayView b = fieldOf(r.before, ranges, i), a = fieldOf(r.after, ranges, i), c = fieldOf(now, ranges, i);
    if (b == a || c == a) continue;
    if (c == b) put->push_back(i);
    else *left << (i == 0 ? S("Löschmarke") : t.fieldDef(int(i) - 1).name);
  }
}

// One record change: the fields the change touches that still hold their old
// bytes get the new ones, in one write under the record lock. A field that
// holds neither (a colleague changed it since) is named: the run that wrote
// the journal writes the rest around it (its box names the field kept); a
// recovery (whole) leaves such a record whole as it stands, the step not
// taken.
StepResult applyRecord(xbase::Table& t, const NotedRecord& r, const Ranges& ranges, bool whole, QString* protocol) {
  // goTo reads the count anew only for a number beyond the one it knows.
  if (!t.goTo(r.recno)) return notTaken(protocol, recordLine(r, S(" fehlt") + kNotTaken));
  const bool lockHere = !t.isExclusive() && !t.isFileLocked() && !t.isRecordLocked(r.recno);
  if (lockHere && !t.lockRecord(r.recno)) return StepResult::Failed;
  if (lockHere) t.goTo(r.recno);  // read again under the lock taken now (one held already kept it as read)
  std::vector<size_t> put;
  QStringList left;
  fieldsNow(t, r, ranges, t.recordImage(), &put, &left);
  bool ok = true;
  if (!put.empty() && (left.isEmpty() || !whole)) ok = t.updateWith([&](xbase::Table& e) { return putFields(e, r, ranges, put); });
  if (lockHere) t.unlock();
  if (!ok) return StepResult::Failed;
  if (left.isEmpty()) return StepResult::Done;
  const QString changed = recordLine(r, S(": die Felder ") + left.join(S(", ")) + S(" wurden inzwischen von anderer Seite geändert"));
  // A recovery does not take it; the run that wrote the journal keeps the colleague's fields.
  notTaken(protocol, changed + (whole ? kNotTaken : S(" und bleiben so.")));
  return whole ? StepResult::Conflict : StepResult::Done;
}

// Whether record recno holds the new record r (its identity fields, not deleted).
bool holdsNew(xbase::Table& t, quint32 recno, const NotedRecord& r, const Ranges& ranges) {
  if (!t.goTo(recno) || t.eof() || t.deleted()) return false;
  const QByteArray now = t.recordImage();
  return std::ranges::all_of(r.identity, [&](const QString& name) {
    const int f = t.fieldIndex(name);
    return f >= 0 && fieldOf(now, ranges, size_t(f + 1)) == fieldOf(r.after, ranges, size_t(f + 1));
  });
}
// Where the new record r stands (at its noted number or after it); 0: nowhere.
quint32 standsAt(xbase::Table& t, const NotedRecord& r, const Ranges& ranges) {
  for (quint32 k = qMax<quint32>(1, r.recno); k <= t.recCount(); ++k)
    if (holdsNew(t, k, r, ranges)) return k;
  return 0;
}

// One new record: appended whole unless it stands already (at its noted
// number or after it: a colleague may have appended first); r takes the
// number it stands at.
StepResult applyAppend(xbase::Table& t, NotedRecord& r, const Ranges& ranges) {
  const bool lockHere = !t.isExclusive() && !t.isFileLocked();
  if (lockHere && !t.lockFile()) return StepResult::Failed;
  quint32 where = standsAt(t, r, ranges);
  if (!where && t.appendWith([&](xbase::Table& e) {
        std::vector<size_t> every(ranges.size());  // every field, the deleted mark (0) first
        for (size_t i = 0; i < every.size(); ++i) every[i] = i;
        return putFields(e, r, ranges, every);
      }))
    where = t.recNo();
  if (lockHere) t.unlock();
  if (where) r.recno = where;
  return where ? StepResult::Done : StepResult::Failed;
}

// Whether the images of r fit the table's records (not restructured since).
bool fits(const NotedRecord& r, const Ranges& ranges) {
  return r.after.size() == ranges.back().first + ranges.back().second &&
         (r.append ? !r.identity.isEmpty() : r.before.size() == r.after.size());
}
// One record step of a journal (ranges: the table's). A record image that
// does not fit the table's records is not taken, and said.
StepResult applyRecordStep(xbase::Table& t, NotedRecord& r, const Ranges& ranges, bool whole, QString* protocol) {
  if (!fits(r, ranges)) return notTaken(protocol, recordLine(r, S(": das vermerkte Bild passt nicht zur Struktur der Tabelle") + kNotTaken));
  return r.append ? applyAppend(t, r, ranges) : applyRecord(t, r, ranges, whole, protocol);
}
// Whether a recovery would write the record step r now (a look: nothing
// written, the table's position kept).
bool recordToWrite(xbase::Table& t, const NotedRecord& r, const Ranges& ranges) {
  if (!fits(r, ranges)) return false;
  const quint32 at = t.recNo();
  std::vector<size_t> put;
  QStringList left;
  if (!r.append && r.recno != 0 && r.recno <= t.recCount() && t.goTo(r.recno)) fieldsNow(t, r, ranges, t.recordImage(), &put, &left);
  const bool write = r.append ? standsAt(t, r, ranges) == 0 : !put.empty() && left.isEmpty();
  if (at) t.goTo(at);
  return write;
}


// Where a noted name leads now: the folder that holds its last part, reached
// from the journal's folder through the folders of the noted identities
// (each opened once, beneath the one before, no link), and what stands under
// the last part. An invalid holder: the way is not the noted one (why says
// where), or a folder on it is missing (missing set).
struct Reached {
  os::Folder holder;
  QByteArray leaf;
  bool stands = false;
  os::trust::Facts now;
  bool missing = false;
  QString why;
  // The folders passed on the way to the holder, held: the act by the
  // holder's descriptor goes through them.
  std::vector<os::Folder> passed;
};

// Whether the noted identity n lacks a part of identity now that the mount
// keeps (its birth time): device and inode alone are a guess, never an
// identity, where the file system tells reused numbers apart.
bool guessed(const NotedIdent& n, const os::trust::Ident& now) { return !n.id.hasBirth && now.hasBirth; }
// Whether the noted identity n allows the thing or folder of identity now:
// the very one noted, with every part the mount keeps, or anything where the
// journal noted none (its earlier form).
bool allows(const NotedIdent& n, const os::trust::Ident& now) {
  return n.state == NotedIdent::State::Unknown || (n.state == NotedIdent::State::Known && n.id == now && !guessed(n, now));
}
// Whether user may pass every folder held on the way to r's holder (search),
// as the kernel asks of whoever acts there by name from the journal's
// folder: judged on the folders the act goes through.
bool passes(const os::trust::User& u, const Reached& r) {
  return std::ranges::all_of(r.passed, [&](const os::Folder& f) { return os::trust::maySearch(u, f.fd()); });
}
NotedIdent notedAt(const NotedWay& way, qsizetype i) { return i < qsizetype(way.size()) ? way[size_t(i)] : NotedIdent{}; }
// The moves of j, then each name of its undo as the removal it is: what a
// writer must be allowed and what is left to take is judged on both alike.
std::vector<NotedMove> movesAndUndo(const JournalContent& j) {
  std::vector<NotedMove> all = j.moves;
  all.insert(all.end(), j.undo.begin(), j.undo.end());
  return all;
}

// Walks rel from anchor. With make (this user's own journal alone), a
// folder on the way that did not stand when the journal was written (an
// earlier step of it makes its names there) is made where it is missing.
Reached reach(const os::Folder& anchor, const QString& rel, const NotedWay& way, bool make) {
  Reached r;
  const QStringList parts = rel.split(u'/');
  os::Folder cur = anchor.dup();
  for (qsizetype i = 0; i + 1 < parts.size() && cur.valid(); ++i) {
    const NotedIdent n = notedAt(way, i);
    os::Folder next = cur.folder(encoded(parts[i]));
    if (!next.valid() && errno == ENOENT && make && n.state != NotedIdent::State::Known) next = cur.makeFolder(encoded(parts[i]));
    if (!next.valid()) {
      r.missing = errno == ENOENT;
      r.why = S("der Ordner »") + parts.mid(0, i + 1).join(u'/') + (r.missing ? S("« fehlt") : S("« kann nicht geöffnet werden"));
      return r;
    }
    if (n.state != NotedIdent::State::None && !allows(n, next.ident())) {
      r.why = S("unter dem Namen »") + parts.mid(0, i + 1).join(u'/') +
              (guessed(n, next.ident()) ? S("« ist der Ordner ohne seine ganze Identität vermerkt (ohne Geburtszeit)")
                                        : S("« steht nicht mehr der Ordner, der beim Schreiben der Änderung dort stand"));
      return r;
    }
    r.passed.push_back(std::move(cur));
    cur = std::move(next);
  }
  if (!cur.valid()) return r;
  r.leaf = encoded(parts.last());
  r.stands = cur.facts(r.leaf, r.now);
  r.holder = std::move(cur);
  return r;
}

// The identity noted for the thing itself (the last part of way).
NotedIdent notedThing(const NotedWay& way) { return way.empty() ? NotedIdent{} : way.back(); }
// Whether r holds the thing noted as the last part of way.
bool holdsNoted(const Reached& r, const NotedWay& way) {
  const NotedIdent n = notedThing(way);
  return r.holder.valid() && r.stands && n.state != NotedIdent::State::None && allows(n, r.now.id);
}
const QString kNotStanding = S(" steht nicht mehr, was beim Schreiben der Änderung dort stand");
// The folders a journal's removals took names from, each synced once after
// the last step and before the journal goes: a batch of examinees' task
// tables in one folder costs one sync, not one per table.
class FoldersToSync {
public:
  void add(const os::Folder& f) {
    if (std::ranges::none_of(folders_, [&](const os::Folder& held) { return held.ident() == f.ident(); })) folders_.push_back(f.dup());
  }
  bool syncAll() {
    // Each one synced, whatever the others give.
    const bool ok = std::ranges::count_if(folders_, [](const os::Folder& f) { return !f.sync(); }) == 0;
    folders_.clear();
    return ok;
  }

private:
  std::vector<os::Folder> folders_;
};

// A removal whose unlink met another thing than the one it looked at (a
// name exchanged in between: os::kRemovedAnother), named: the change is not
// said to be done in all.
StepResult removedAnother(QString* protocol, const QString& rel) {
  return notTaken(protocol, S("»") + rel + S("« wurde nicht entfernt: beim Entfernen stand unter dem Namen schon etwas anderes, "
                                            "und das wurde entfernt; die vermerkte Datei steht unter einem anderen Namen weiter."));
}

// The thing id under leaf in holder (rel: its name in the journal) goes
// from its name while the name still stands for it (gone meanwhile: done).
// Its folder is synced at once, or with toSync given once for all the steps.
StepResult removeReached(const os::Folder& holder, const QByteArray& leaf, const os::trust::Ident& id, const QString& rel,
                         QString* protocol, FoldersToSync* toSync = nullptr) {
  if (!mayWriteNow()) return StepResult::Failed;
  const int err = holder.remove(leaf, id, false, toSync == nullptr) ? 0 : errno;
  if (toSync && (!err || err == os::kRemovedAnother)) toSync->add(holder);
  return err == os::kRemovedAnother ? removedAnother(protocol, rel) : !err || err == ENOENT ? StepResult::Done : StepResult::Failed;
}

enum class MoveState { Done, Pending, Conflict };

// What a move finds: both names reached once, and whether it is done (the
// thing noted under its old name stands under its new one; for a journal
// without identities: only the new name stands), not begun (the noted thing
// stands under its old name) or neither (said in why).
struct MoveView {
  Reached a, b;
  MoveState state = MoveState::Conflict;
  QString why;
};

MoveView look(const os::Folder& anchor, const NotedMove& m, bool make) {
  MoveView v;
  v.a = reach(anchor, m.from, m.fromWay, false);
  if (m.to.isEmpty()) {
    // A removal: done once the noted thing is gone from the name.
    v.state = holdsNoted(v.a, m.fromWay) ? MoveState::Pending : MoveState::Done;
    return v;
  }
  v.b = reach(anchor, m.to, m.toWay, make && holdsNoted(v.a, m.fromWay));
  const bool unknown = notedThing(m.fromWay).state == NotedIdent::State::Unknown;
  const bool there = holdsNoted(v.b, m.fromWay) && (!unknown || (v.a.holder.valid() && !v.a.stands));
  if (there && (m.kind != NotedMove::Kind::Exchange || !unknown))
    v.state = MoveState::Done;
  else if (holdsNoted(v.a, m.fromWay) && (v.b.holder.valid() || v.b.missing))
    v.state = MoveState::Pending;
  else
    v.why = !v.a.why.isEmpty() ? v.a.why
            : !v.b.why.isEmpty() ? v.b.why
            : v.a.stands ? S("unter dem Namen") + kNotStanding
                         : S("es ist nicht vorhanden");
  return v;
}

// The folders a journal's removals reached, each held once walked (the way
// to it checked against the identities noted): the removals of a batch in
// one folder walk to it once. Only while no step renames a folder.
class HeldWays {
public:
  // The folder held for the last part of rel, the one noted there (null:
  // none such held), and that part (leaf).
  const os::Folder* holder(const QString& rel, const NotedWay& way, QStringView* leaf) const {
    const qsizetype slash = rel.lastIndexOf(u'/');
    *leaf = QStringView(rel).sliced(slash + 1);
    const auto it = slash < 0 ? held_.end() : held_.find(QStringView(rel).first(slash));
    return it != held_.end() && it->second.valid() && allows(notedAt(way, it->first.count(u'/')), it->second.ident()) ? &it->second : nullptr;
  }
  Reached reach(const os::Folder& anchor, const QString& rel, const NotedWay& way) {
    QStringView leaf;
    if (const os::Folder* f = holder(rel, way, &leaf)) return qv::tables::reach(*f, leaf.toString(), {}, false);
    Reached r = qv::tables::reach(anchor, rel, way, false);
    if (leaf.size() < rel.size() && r.holder.valid() && held_.size() < 64) held_.insert_or_assign(rel.chopped(leaf.size() + 1), r.holder.dup());
    return r;
  }
  void clear() { held_.clear(); }

private:
  std::map<QString, os::Folder, std::less<>> held_;
};

// The thing under a removal's or an undo's name goes: the noted file, the
// noted empty reservation, or a folder this user's record proves (a working
// folder of an ended run). What was not noted there is left and said. A
// file's folder is synced at once, or with toSync given once for all the
// steps (FoldersToSync).
StepResult removeStep(const os::Folder& anchor, const QString& rel, const NotedWay& way, QString* protocol, Turn& turn,
                      FoldersToSync* toSync = nullptr, HeldWays* held = nullptr) {
  const Reached r = held ? held->reach(anchor, rel, way) : reach(anchor, rel, way, false);
  const auto said = [&](const QString& why) { return notTaken(protocol, S("»") + rel + S("« wurde nicht entfernt: ") + why + S(".")); };
  if (!r.holder.valid()) return r.missing ? StepResult::Done : said(r.why);
  if (!r.stands) return StepResult::Done;
  const NotedIdent noted = notedThing(way);
  if (noted.state == NotedIdent::State::Known && !allows(noted, r.now.id))
    return said(guessed(noted, r.now.id) && noted.id == r.now.id ? S("dort ist es ohne seine ganze Identität vermerkt (ohne Geburtszeit)")
                                                                 : S("dort") + kNotStanding);
  const auto mayRemove = [&](const os::trust::User& u) { return passes(u, r) && os::trust::mayRemoveEntry(u, r.holder.fd(), r.now); };
  if (!turn.allows(mayRemove, [&] { return S("sie entfernt »") + rel + S("«"); })) return StepResult::Stopped;
  if (S_ISREG(r.now.mode) && holdsNoted(r, way)) return removeReached(r.holder, r.leaf, r.now.id, rel, protocol, toSync);
  // A folder (or a reservation made after the journal was written) goes
  // only where this user's record proves it (at work, or failing: not now).
  const os::Leftover left = mayWriteNow() ? os::removeOwnLeftover(r.holder, r.leaf) : os::Leftover::Failed;
  if (left == os::Leftover::NotProven) return said(S("es ist nicht nachweislich eine Arbeitsdatei dieses Programms"));
  return left == os::Leftover::Gone || left == os::Leftover::Removed ? StepResult::Done : StepResult::Failed;
}

// One move, on the things it noted: renamed (replacing nothing) when the
// noted thing stands under the old name; an empty reservation of this user's
// under the new name (a file server's rename, stopped) goes first. A
// replacement puts the noted copy over the thing noted under the final name
// (or a free name) and never over anything else; an exchange swaps the two
// noted things. Found done: passed, but where the noted file still stands
// under the old name too (a file server's rename by a hard link, stopped
// before the old name went), the old name goes where the journal is this
// user's own (own: his record proves it, or his run wrote it); another
// user's journal is left to its writer there, whose own start finishes it.
// For another user only a step within one folder is taken: one that puts a
// thing into another folder is left to its writer (his own start takes it),
// as is a step into a folder still to be made.
StepResult applyMove(const os::Folder& anchor, const NotedMove& m, bool own, QString* protocol, Turn& turn,
                     FoldersToSync* toSync, HeldWays* held = nullptr) {
  if (m.to.isEmpty()) return removeStep(anchor, m.from, m.fromWay, protocol, turn, toSync, held);
  const bool exchange = m.kind == NotedMove::Kind::Exchange;
  const auto step = [&] { return exchange ? S("sie tauscht »") + m.from + S("« und »") + m.to + S("«")
                       : m.replace() ? S("sie setzt »") + m.from + S("« an die Stelle von »") + m.to + S("«")
                                     : S("sie verschiebt »") + m.from + S("« nach »") + m.to + S("«"); };
  const MoveView v = look(anchor, m, !turn.writer);
  const auto said = [&](const QString& why) {
    const QString verb = exchange ? S("getauscht") : m.replace() ? S("gesetzt") : S("verschoben");
    return notTaken(protocol, S("»") + m.from + S("« konnte nicht nach »") + m.to + S("« ") + verb + S(" werden: ") + why + S("."));
  };
  if (v.state == MoveState::Done) {
    if (m.kind == NotedMove::Kind::Exchange || !S_ISREG(v.a.now.mode) || !holdsNoted(v.a, m.fromWay)) return StepResult::Done;
    return own ? removeReached(v.a.holder, v.a.leaf, v.a.now.id, m.from, protocol)
               : turn.leaveToWriter(step, S("die Datei steht noch unter beiden Namen"));
  }
  if (v.state == MoveState::Conflict) return said(v.why);
  if (turn.writer && (!v.b.holder.valid() || v.a.holder.ident() != v.b.holder.ident()))
    return turn.leaveToWriter(step, (S_ISDIR(v.a.now.mode) ? S("ein Ordner") : S("eine Datei")) + S(" kommt dabei in einen anderen Ordner"));
  if (!v.b.holder.valid()) return said(v.b.why);
  // The thing noted under the other name (an exchange), or under the final
  // name a plain file or nothing (a replacement: an invalid identity).
  if (m.kind != NotedMove::Kind::Rename && (exchange || v.b.stands) &&
      (!holdsNoted(v.b, m.toWay) || (!exchange && !S_ISREG(v.b.now.mode))))
    return said((exchange ? S("unter dem neuen Namen") : S("unter dem Namen")) + kNotStanding);
  // The rename within the one folder as it meets the two names now (what
  // stands under the new one counts as replaced: a reservation there goes
  // first); the way to that folder is the one walked for the old name.
  const auto mayRename = [&](const os::trust::User& u) {
    return passes(u, v.a) && os::trust::mayRenameWithin(u, v.a.holder.fd(), v.a.now, v.b.stands ? &v.b.now : nullptr);
  };
  if (!turn.allows(mayRename, step)) return StepResult::Stopped;
  if (m.kind != NotedMove::Kind::Rename) {
    const bool done = mayWriteNow() && (exchange ? v.a.holder.exchange(v.a.leaf, v.b.holder, v.b.leaf)
                                                 : v.a.holder.replace(v.a.leaf, v.a.now.id, v.b.holder, v.b.leaf,
                                                                      v.b.stands ? v.b.now.id : os::trust::Ident()));
    return done ? StepResult::Done : StepResult::Failed;
  }
  if (v.b.stands) {
    // The empty reservation of a stopped rename into the new name, of the
    // moved thing's kind (judged on the thing looked at, opened once).
    const bool folder = S_ISDIR(v.b.now.mode);
    const os::Folder asFolder = folder ? v.b.holder.folder(v.b.leaf) : os::Folder();
    const os::UniqueFd asFile(S_ISREG(v.b.now.mode) ? v.b.holder.openFile(v.b.leaf, O_RDONLY) : -1);
    const int fd = folder ? asFolder.fd() : asFile.get();
    os::trust::Ident opened;
    if (folder != S_ISDIR(v.a.now.mode) || fd < 0 || !os::trust::identOf(fd, opened) || opened != v.b.now.id ||
        !os::emptyReservation(fd))
      return said(S("unter dem neuen Namen steht schon etwas"));
    if (!mayWriteNow() || !v.b.holder.remove(v.b.leaf, opened, folder)) return StepResult::Failed;
  }
  return mayWriteNow() && v.a.holder.renameNoReplace(v.a.leaf, v.b.holder, v.b.leaf, &v.a.now.id) ? StepResult::Done : StepResult::Failed;
}

// Takes every step of j: the records, then the moves in their order, each on
// the thing it noted, through the folders walked from anchor, each act as
// turn allows it. A move found done means every one before it was taken
// (they are taken in order), so the moves go on from the last one found
// done (a removal is taken again: it only ever takes the thing it noted).
// own: the journal is this user's. In a recovery (undone given) a journal
// with an undo goes back instead where its first move is not begun.
// Applied; Failed when a step could not be taken now; where turn stopped at
// a step, Left (beyond its writer), Refused (beyond this user alone) or, in
// a look, Applied. *passed: the steps not taken on their things.
ChangeOutcome applySteps(xbase::Table* t, const os::Folder& anchor, JournalContent& j, bool own, QString* protocol,
                         bool* undone, int* passed, Turn& turn) {
  *passed = 0;
  const bool recovering = undone != nullptr;
  if (undone) *undone = false;
  // Each step counts as a write (the tests stop there); one not taken on
  // its thing is counted.
  const auto taken = [&](auto step) {
    if (xbase::detail::writesStoppedForTests()) return false;
    const StepResult s = step();
    if (s == StepResult::Conflict) ++*passed;
    return s != StepResult::Failed && s != StepResult::Stopped;
  };
  // Every folder a removal touched is synced once, before the journal goes
  // (and where the taking ends early, for what was taken).
  FoldersToSync toSync;
  const auto ended = [&] {
    toSync.syncAll();
    if (!turn.stopped) return ChangeOutcome::Failed;
    return turn.beyond.isEmpty() ? ChangeOutcome::Applied : turn.onlyWriter ? ChangeOutcome::Refused : ChangeOutcome::Left;
  };
  // The record steps write the table file through the descriptor t holds,
  // in the journal's folder.
  const auto mayWriteTable = [&](const os::trust::User& u) {
    return t && t->fileDescriptor() >= 0 && os::trust::maySearch(u, anchor.fd()) && os::trust::mayWriteFile(u, t->fileDescriptor());
  };
  // Judged where one of them is left to write (a look takes none).
  const Ranges ranges = t ? fieldRanges(*t) : Ranges();
  const bool recordsLeft = turn.writer && std::any_of(j.records.begin(), j.records.end(), [&](const NotedRecord& r) {
    return !t || recordToWrite(*t, r, ranges);
  });
  if (recordsLeft && !turn.allows(mayWriteTable, [&] { return S("sie schreibt Sätze der Tabelle ") + j.table; })) return ended();
  for (NotedRecord& r : j.records)
    if (!turn.dry && (!t || !taken([&] { return applyRecordStep(*t, r, ranges, recovering, protocol); }))) return ended();
  // The records are on the disk before any move (and the journal) goes.
  if (!turn.dry && t && !j.records.empty() && !t->syncToDisk()) return ended();
  // Back instead: the undo's names go, and no move is taken.
  const bool back = recovering && !j.undo.empty() && !j.moves.empty() && look(anchor, j.moves.front(), false).state == MoveState::Pending;
  for (size_t i = 0; back && i < j.undo.size(); ++i)
    if (!taken([&] { return removeStep(anchor, j.undo[i].from, j.undo[i].fromWay, protocol, turn, &toSync); })) return ended();
  size_t from = 0;
  for (size_t k = j.moves.size(); !back && k-- > 0;)
    if (!j.moves[k].to.isEmpty() && look(anchor, j.moves[k], false).state == MoveState::Done) {
      from = k;  // taken again: a stopped link of it is finished
      break;
    }
  HeldWays held;
  for (size_t k = 0; !back && k < j.moves.size(); ++k) {
    // The removals from here on of this user's own journal whose folder is
    // held walked already go side by side (each counted as a write in its
    // order): the remove's own look at the name is the one, it takes only
    // the plain file noted there (gone meanwhile: done), and none touches
    // what another one does. One that finds another thing under its name
    // (another file, no plain file) takes the whole road after them, which
    // names it; one whose unlink met another thing exchanged in after its
    // look is named.
    struct Removal {
      const NotedMove* m;
      const os::Folder* f;
      QByteArray leaf;
      int err = 0;
    };
    std::vector<Removal> side;
    bool stopped = false;
    for (QStringView leaf; !turn.writer && k + side.size() < j.moves.size() && side.size() < 4096;) {
      const NotedMove& m = j.moves[k + side.size()];
      const os::Folder* f = m.to.isEmpty() && notedThing(m.fromWay).state == NotedIdent::State::Known ? held.holder(m.from, m.fromWay, &leaf) : nullptr;
      if (!f || (stopped = xbase::detail::writesStoppedForTests() || !mayWriteNow())) break;
      side.push_back({&m, f, encoded(leaf)});
    }
    base::forEachItem(side.size(), [&](size_t i) {
      Removal& r = side[i];
      r.err = r.f->remove(r.leaf, r.m->fromWay.back().id, false, false, true) ? 0 : errno;
    });
    for (const Removal& r : side)
      if (!r.err || r.err == os::kRemovedAnother) toSync.add(*r.f);
    // Each one that met another thing is named, also after one that could
    // not be taken now (the next holder finds its name empty).
    bool failed = false;
    for (const Removal& r : side)
      if (r.err == os::kRemovedAnother) {
        ++*passed;
        removedAnother(protocol, r.m->from);
      } else if (!failed && r.err && r.err != ENOENT) {
        failed = r.err != ESTALE || !taken([&] { return removeStep(anchor, r.m->from, r.m->fromWay, protocol, turn, &toSync); });
      }
    if (stopped || failed) return ended();
    if (!side.empty()) {
      k += side.size() - 1;
      continue;
    }
    if ((k >= from || j.moves[k].to.isEmpty()) && !taken([&] {
          // A step that renames may move a folder held for the removals;
          // another user's steps each walk their way (its folders judged).
          if (!j.moves[k].to.isEmpty()) held.clear();
          return applyMove(anchor, j.moves[k], own, protocol, turn, &toSync, turn.writer ? nullptr : &held);
        }))
      return ended();
  }
  if (!toSync.syncAll()) return ChangeOutcome::Failed;
  anchor.sync();
  if (undone) *undone = back;
  return ChangeOutcome::Applied;
}

// Appends the integer n in decimal.
QByteArray& putNumber(QByteArray& out, auto n) {
  char t[24];
  return out.append(t, std::to_chars(t, t + sizeof t, n).ptr - t);
}
// The text of a noted identity, appended: "-" nothing stood there, "?" not
// noted (the earlier form), else device and inode and, where there is one,
// the birth time (seconds and nanoseconds), ":" between them.
QByteArray& putIdent(QByteArray& out, const NotedIdent& n) {
  if (n.state != NotedIdent::State::Known) return out += n.state == NotedIdent::State::None ? '-' : '?';
  putNumber(putNumber(out, qulonglong(n.id.dev)) += ':', qulonglong(n.id.ino));
  return n.id.hasBirth ? putNumber(putNumber(out += ':', qlonglong(n.id.birthSec)) += ':', uint(n.id.birthNsec)) : out;
}
bool parseIdent(const QByteArray& t, NotedIdent* n) {
  *n = t == "-" ? NotedIdent::none() : NotedIdent{};
  if (t == "?" || t == "-") return true;
  const QList<QByteArray> p = t.split(':');
  if (p.size() != 2 && p.size() != 4) return false;
  bool a = false, b = false, c = true, d = true;
  n->id.dev = dev_t(p[0].toULongLong(&a));
  n->id.ino = ino_t(p[1].toULongLong(&b));
  n->id.hasBirth = p.size() == 4;
  n->id.birthSec = n->id.hasBirth ? p[2].toLongLong(&c) : 0;
  n->id.birthNsec = n->id.hasBirth ? p[3].toUInt(&d) : 0;
  n->state = NotedIdent::State::Known;
  return a && b && c && d && n->id.valid();
}
// A way, appended: its identities joined by ","; "." for none (a removal's
// new name). A way not noted is written as "?" for each part of its name.
QByteArray& putWay(QByteArray& out, const NotedWay& way, const QString& name) {
  if (name.isEmpty()) return out += '.';
  for (qsizetype i = 0, n = name.count(u'/') + 1; i < n; ++i) putIdent(i ? out += ',' : out, notedAt(way, i));
  return out;
}
bool parseWay(const QByteArray& t, const QString& name, NotedWay* way) {
  way->clear();
  if (name.isEmpty()) return t == ".";
  const QList<QByteArray> parts = t.split(',');
  return parts.size() == name.count(u'/') + 1 &&
         std::ranges::all_of(parts, [&](const QByteArray& p) { return parseIdent(p, &way->emplace_back()); });
}

bool parseText(const QByteArray& bytes, JournalContent* j, QString* why, const Bound& bound) {
  const auto fails = [why](const QString& text) { return failWith(why, text); };
  const auto bad = [&] { return fails(S("ihr Inhalt hat nicht die Form, die dieses Programm schreibt")); };
  *j = JournalContent();
  const qsizetype sumAt = bytes.lastIndexOf('\n' + kSumTag);
  if (sumAt < 0 || !bytes.endsWith('\n')) return bad();
  const QByteArray body = bytes.left(sumAt + 1);
  const QByteArray sum = bytes.mid(sumAt + 1 + kSumTag.size()).trimmed();
  if (sha256Hex(body) != sum) return fails(S("ihre Prüfsumme stimmt nicht"));
  // Counted before anything is read into steps: a journal of more steps
  // than its kind can have is refused within a small multiple of its size.
  if (bound.steps >= 0 && body.count('\n') > bound.steps + 8)
    return fails(S("sie hat mehr Schritte, als eine Änderung dieser Art haben kann"));
  const QList<QByteArray> lines = body.chopped(1).split('\n');  // the body ends with its last line's end
  qsizetype i = 1;
  const auto form = lines.isEmpty() ? kHeads.end() : std::ranges::find(kHeads, lines[0]);
  if (form == kHeads.end()) return bad();
  // The first form noted no identities: its ways stay empty (not noted).
  const bool earlier = form == kHeads.begin();
  qint64 decoded = 0;  // the bytes of the records read, within the bound
  const int wayParts = earlier ? 0 : 2;
  const auto moveTagsEnd = kMoveTags.end() - (earlier ? 1 : 0);
  if (i < lines.size() && lines[i].startsWith(kMarkTag)) {
    j->token = lines[i++].mid(kMarkTag.size());
    if (!os::isWorkToken(j->token)) return bad();
  }
  if (i < lines.size() && lines[i].startsWith(kAnchorTag)) {
    const QList<QByteArray> p = lines[i++].mid(kAnchorTag.size()).split(' ');
    if (p.size() != 1 + wayParts / 2 || (!earlier && !parseIdent(p[1], &j->anchorId))) return bad();
    j->anchor = textOfHex(p[0]);
  }
  if (i + 1 >= lines.size() || !lines[i].startsWith(kTableTag) || !lines[i + 1].startsWith(kWhatTag)) return bad();
  j->table = QString::fromUtf8(lines[i].mid(kTableTag.size()));
  j->what = textOfHex(lines[i + 1].mid(kWhatTag.size()));
  for (i += 2; i < lines.size(); ++i) {
    const QByteArray& l = lines[i];
    QList<QByteArray> p = l.split(' ');
    // A change noted whole (the earlier forms): its bytes from the record's start.
    if (form != kHeads.end() - 1 && l.startsWith(kRecordTag) && p.size() == 4) p = {p[0], p[1], QByteArray::number(p[2].size() / 2), "0", p[2], p[3]};
    const auto moveTag = std::find_if(kMoveTags.begin(), moveTagsEnd, [&](const QByteArray& tag) { return l.startsWith(tag); });
    bool ok = false;
    if (l.startsWith(kRecordTag) && p.size() == 6) {
      // A change: its number, the record's length, the offset of the bytes
      // it notes and these bytes before and after (the rest of the record
      // zero bytes: untouched).
      const int length = p[2].toInt(&ok), at = ok ? p[3].toInt(&ok) : 0;
      const QByteArray b = QByteArray::fromHex(p[4]), a = QByteArray::fromHex(p[5]);
      ok = ok && p[1].toUInt() != 0 && !b.isEmpty() && a.size() == b.size() && at >= 0 && at + b.size() <= length &&
           (bound.bytes < 0 || (decoded += 2 * length) <= bound.bytes);
      if (!ok) return bad();
      j->records.push_back({p[1].toUInt(), false, QByteArray(length, '\0').replace(at, b.size(), b), QByteArray(length, '\0').replace(at, a.size(), a), {}});
    } else if (l.startsWith(kAppendTag) && p.size() == 4) {
      // A new record: its number, its image and the fields that tell it.
      const NotedRecord r{.recno = p[1].toUInt(&ok), .append = true, .after = QByteArray::fromHex(p[2]),
                          .identity = textOfHex(p[3]).split(u',', Qt::SkipEmptyParts)};
      if (!ok || r.after.isEmpty() || r.identity.isEmpty()) return bad();
      j->records.push_back(r);
    } else if (moveTag != moveTagsEnd && p.size() == 3 + wayParts) {
      NotedMove m{textOfHex(p[1]), textOfHex(p[2]), NotedMove::Kind(moveTag - kMoveTags.begin())};
      if (!relativeMove(m) || (!earlier && (!parseWay(p[3], m.from, &m.fromWay) || !parseWay(p[4], m.to, &m.toWay)))) return bad();
      j->moves.push_back(m);
    } else if (l.startsWith(kUndoTag) && p.size() == 2 + wayParts / 2) {
      NotedMove u{textOfHex(p[1]), QString()};
      if (!relativePath(u.from) || (!earlier && !parseWay(p[2], u.from, &u.fromWay))) return bad();
      j->undo.push_back(u);
    } else {
      return bad();
    }
  }
  return true;
}

// Whether j noted the identity of every thing it names (a journal of the
// earlier form, or one written without them, names its things only by name).
bool identitiesNoted(const JournalContent& j) {
  const auto noted = [](const NotedWay& way, const QString& name) {
    return name.isEmpty() || (way.size() == size_t(name.count(u'/') + 1) &&
                              std::ranges::none_of(way, [](const NotedIdent& n) { return n.state == NotedIdent::State::Unknown; }));
  };
  // An undo name without its way is a way not noted (movesAndUndo leaves it empty).
  return j.anchorId.state == NotedIdent::State::Known &&
         std::ranges::all_of(movesAndUndo(j), [&](const NotedMove& m) { return noted(m.fromWay, m.from) && noted(m.toWay, m.to); });
}

// A journal's free text (the change's name) as a box and the protocol show
// it: one line read as written, cut to what a line of a box holds.
QString shownText(const QString& text) {
  constexpr qsizetype kMost = 80;
  const QString line = base::oneLineAsWritten(text).simplified();
  return line.size() > kMost ? line.left(kMost - 1) + QChar(0x2026) : line;
}

// Another user's steps not taken, as a box shows them: the first few named,
// the rest counted (his journal may hold as many as its kind allows).
QString fewSteps(const QString& lines) {
  constexpr qsizetype kMost = 5;
  const QStringList all = lines.split(kCrLf, Qt::SkipEmptyParts);
  if (all.size() <= kMost) return lines;
  return all.first(kMost).join(kCrLf) + kCrLf + S("… und ") + QString::number(all.size() - kMost) +
         S(" weitere Schritte ebenso.") + kCrLf;
}

// Whether nothing of j's moves is left to take: no move not begun, no noted
// thing of its undo standing (a journal with records cannot tell).
bool nothingLeft(const os::Folder& anchor, const JournalContent& j) {
  return j.records.empty() &&
         std::ranges::none_of(movesAndUndo(j), [&](const NotedMove& m) { return look(anchor, m, false).state == MoveState::Pending; });
}

// Notes in j the identity of every thing it names and of each folder on the
// way, as they stand now in the folder anchor (a move's later steps see what
// its earlier ones put under a name), and anchor's own. False (errno set)
// when the folder cannot be read.
bool noteIdentities(JournalContent* j, const os::Folder& anchor) {
  if (!anchor.valid()) return false;
  j->anchorId = NotedIdent::known(anchor.ident());
  // Where the thing a name stands for after the steps noted so far stood
  // when the journal is written (a name of its own where no step moved it;
  // none where a step took it away).
  std::map<QString, std::optional<QString>, std::less<>> moved;
  // Nothing changes while the identities are noted: each name's identity is
  // looked up once and each folder on the way opened once (beneath the one
  // before, no link), however many noted names share them. What a name
  // stands for: its holder's facts of its last part (lstat), none where a
  // folder on the way is missing or no folder.
  std::unordered_map<QString, NotedIdent, ViewHash, std::equal_to<>> looked;
  std::unordered_map<QString, os::Folder, ViewHash, std::equal_to<>> opened;
  const auto split = [](QStringView rel) {
    const qsizetype slash = rel.lastIndexOf(u'/');
    return slash < 0 ? std::pair{QStringView(), rel} : std::pair{rel.left(slash), rel.mid(slash + 1)};
  };
  std::function<const os::Folder&(QStringView)> folderAt = [&](QStringView rel) -> const os::Folder& {
    if (rel.isEmpty()) return anchor;
    if (const auto it = opened.find(rel); it != opened.end()) return it->second;
    const auto [up, leaf] = split(rel);
    const os::Folder& holder = folderAt(up);
    os::Folder f = holder.valid() ? holder.folder(encoded(leaf)) : os::Folder();
    // A journal naming things in very many folders holds only a bounded few.
    if (opened.size() >= 64) opened.clear();
    return opened.emplace(rel.toString(), std::move(f)).first->second;
  };
  const auto identityAt = [&](QStringView rel) {
    if (const auto it = looked.find(rel); it != looked.end()) return it->second;
    const auto [up, leaf] = split(rel);
    const os::Folder& holder = folderAt(up);
    os::trust::Facts now;
    return looked.emplace(rel.toString(), holder.valid() && holder.facts(encoded(leaf), now) ? NotedIdent::known(now.id) : NotedIdent::none()).first->second;
  };
  // Each part's identity: what stands where it stood before the steps noted
  // so far (reached by any way: nothing is noted yet), none where nothing
  // does. That is, for each leading part p of rel, where the longest name at
  // or above p that the steps moved stood, with the rest of p (*origin: that
  // of rel itself).
  const auto wayOf = [&](const QString& rel, std::optional<QString>* origin = nullptr) {
    NotedWay way;
    std::optional<QString> base = QString();  // where rel.left(cut) stood
    for (qsizetype end = rel.indexOf(u'/'), cut = 0;; end = rel.indexOf(u'/', end + 1)) {
      const QStringView p = QStringView(rel).left(end < 0 ? rel.size() : end);
      if (const auto it = moved.find(p); it != moved.end()) std::tie(base, cut) = std::pair{it->second, p.size()};
      // Where p stood (p itself where nothing at or above it moved).
      const QString stood = cut && base ? QString(*base).append(p.mid(cut)) : QString();
      way.push_back(!base ? NotedIdent::none() : identityAt(cut ? QStringView(stood) : p));
      if (end >= 0) continue;
      if (origin) *origin = !base ? std::nullopt : std::optional(cut ? stood : rel);
      return way;
    }
  };
  // The names at or below p now stand elsewhere (to) or nowhere. Those names
  // lie together in the map's order: only they are touched. A name they are
  // carried onto that is already there keeps what the later of the two old
  // names held.
  const auto carry = [&](const QString& p, const std::optional<QString>& to) {
    std::vector<std::pair<QString, std::optional<QString>>> taken;
    if (auto node = moved.extract(p)) taken.emplace_back(node.key(), std::move(node.mapped()));
    const QString below = p + u'/';
    for (auto it = moved.lower_bound(below); it != moved.end() && it->first.startsWith(below);) {
      taken.emplace_back(it->first, std::move(it->second));
      it = moved.erase(it);
    }
    if (!to) return;
    for (auto& [name, o] : taken) {
      const QString onto = *to + name.mid(p.size());
      const auto [at, made] = moved.try_emplace(onto, o);
      if (!made && name > onto) at->second = std::move(o);
    }
  };
  // The undo is taken where no move is begun: its names as they stand now.
  for (NotedMove& u : j->undo) u.fromWay = wayOf(u.from);
  for (NotedMove& m : j->moves) {
    // After the step what stood under the old name stands under the new
    // one (with what was moved below it); the old name holds nothing, or in
    // an exchange what stood under the new one.
    const bool exchange = m.kind == NotedMove::Kind::Exchange;
    std::optional<QString> a, b;
    m.fromWay = wayOf(m.from, &a);
    m.toWay = m.to.isEmpty() ? NotedWay{} : wayOf(m.to, &b);
    if (!m.to.isEmpty()) carry(m.to, std::nullopt);
    carry(m.from, (exchange || m.to.isEmpty()) ? std::nullopt : std::optional<QString>(m.to));
    if (!m.to.isEmpty()) moved[m.to] = a;
    moved[m.from] = exchange ? b : std::nullopt;
  }
  return true;
}

} // namespace

QByteArray serializeJournal(const JournalContent& j) {
  QByteArray text = kHeads.back() + '\n';
  // About a journal's size (each line appended where it ends).
  text.reserve(512 + qsizetype(j.records.size()) * 64 + qsizetype(j.moves.size()) * 320);
  if (!j.token.isEmpty()) text += os::markText(j.token);
  if (!j.anchor.isEmpty()) putIdent(text += kAnchorTag % hexOf(j.anchor) % ' ', j.anchorId) += '\n';
  text += kTableTag % j.table.toUpper().toUtf8() % '\n' % kWhatTag % hexOf(j.what) % '\n';
  for (const NotedRecord& r : j.records) {
    if (r.append)
      text += kAppendTag % QByteArray::number(r.recno) % ' ' % r.after.toHex() % ' ' % hexOf(r.identity.join(u',')) % '\n';
    else {
      // The record's length and its bytes from the first to the last not
      // zero before or after (the others untouched), passed a block at a
      // time where it can.
      static constexpr char kZero[64] = {};
      const bool same = r.before.size() == r.after.size();
      const auto zero = [&](qsizetype k, size_t n) { return same && !std::memcmp(r.before.data() + k, kZero, n) && !std::memcmp(r.after.data() + k, kZero, n); };
      qsizetype from = 0, to = r.after.size();
      for (const qsizetype n : {64, 1}) while (to - from >= n && zero(from, size_t(n))) from += n;
      for (const qsizetype n : {64, 1}) while (to - from >= n && zero(to - n, size_t(n))) to -= n;
      text += kRecordTag % QByteArray::number(r.recno) % ' ' % QByteArray::number(r.after.size()) % ' ' % QByteArray::number(from) % ' ' %
              r.before.mid(from, to - from).toHex() % ' ' % r.after.mid(from, to - from).toHex() % '\n';
    }
  }
  for (const NotedMove& m : j.moves)
    putWay(putWay(text += kMoveTags[size_t(m.kind)] % hexOf(m.from) % ' ' % hexOf(m.to) % ' ', m.fromWay, m.from) += ' ', m.toWay, m.to) += '\n';
  for (const NotedMove& u : j.undo) putWay(text += kUndoTag % hexOf(u.from) % ' ', u.fromWay, u.from) += '\n';
  text += kSumTag % sha256Hex(text) % '\n';
  return text;
}

bool parseJournal(const QByteArray& bytes, JournalContent* j, QString* why) { return parseText(bytes, j, why, Bound{}); }

Journal::Journal(JournalSite site, const QString& what) : site_(std::move(site)) {
  content_.token = work_.token();
  content_.anchor = QDir::cleanPath(site_.folder);
  content_.table = site_.table.toUpper();
  content_.what = what;
}

void Journal::change(quint32 recno, const QByteArray& before, const QByteArray& after) {
  if (before == after) return;
  content_.records.push_back(NotedRecord{recno, false, before, after, {}});
}
void Journal::append(quint32 recno, const QByteArray& image, const QStringList& identity) {
  content_.records.push_back(NotedRecord{recno, true, QByteArray(), image, identity});
}
void Journal::move(const QString& from, const QString& to, NotedMove::Kind kind) { content_.moves.push_back({from, to, kind}); }

bool Journal::write(xbase::Table* t, QString* why) {
  // A journal a stopped change left is finished first (under any name of
  // the site); one a colleague's program is taking right now goes within
  // moments. One that must be taken first and cannot be now stops the road;
  // what is only named and passed by does not.
  ChangeOutcome before = ChangeOutcome::None;
  for (int tries = 0; tries < 40; ++tries) {
    before = recoverJournal(site_, t);
    if (before != ChangeOutcome::Busy) break;
    QThread::msleep(50);
  }
  if (before == ChangeOutcome::Busy || before == ChangeOutcome::Refused || before == ChangeOutcome::Failed)
    return failWith(why, S("Eine unterbrochene Änderung unter dem Namen ") + site_.path +
                          S(" ist noch nicht abgeschlossen; diese Änderung kann erst nach ihr ausgeführt werden."));
  if (!std::ranges::all_of(content_.undo, relativeMove) || !std::ranges::all_of(content_.moves, relativeMove))
    return failWith(why, S("Interner Fehler: ein Dateiname der Änderung ist nicht relativ zu ihrem Ordner."));
  // Every name with the identity of its thing and of the folders on its
  // way, as they stand now: each step is taken on these things only.
  anchor_ = os::Folder::open(site_.folder);
  // Each record change noted by the fields it touches.
  for (const Ranges ranges = t ? fieldRanges(*t) : Ranges(); NotedRecord& r : content_.records) narrow(r, ranges);
  if (!noteIdentities(&content_, anchor_))
    return failWith(why, S("Der Ordner ") + site_.folder + S(" der Änderung kann nicht gelesen werden."));
  const QString path = site_.path;
  // Every failure from here on names the journal.
  const auto fails = [&](const QString& rest) { return failWith(why, S("Der Vermerk ") + path + rest); };
  // Readable by everyone who may open its table (it holds no secret: the
  // proof of a journal is its identity in the writer's private record),
  // written by nobody but its writer.
  xbase::detail::BesideFile beside;
  const int fd = beside.make(anchor_, leafOf(path), 0644) ? beside.fd() : -1;
  const QString tmp = beside.path();
  if (fd < 0) return fails(S(" kann nicht angelegt werden (") + os::writeFailure(errno) + S(")."));
  ::fchmod(fd, 0644);
  // The copy written beside goes through the held folder, while its name
  // still stands for it.
  os::trust::Ident written;
  os::trust::identOf(fd, written);
  const auto dropWritten = [&] {
    ::close(fd);
    beside.remove();
    work_.forget();
  };
  const bool ok = xbase::detail::pwriteAll(fd, serializeJournal(content_), 0) && ::fsync(fd) == 0;
  const int err = errno;
  if (!ok || xbase::detail::writesStoppedForTests()) {
    if (xbase::detail::writesStoppedForTests()) ::close(fd);
    else dropWritten();
    return fails(S(" kann nicht geschrieben werden (") + os::writeFailure(err) + S(")."));
  }
  // Under the first free name of the site only whole, and never over
  // anything (on a file server without rename flags and hard links through a
  // reservation). The written file and every free name of the site (the
  // fixed names first, then one of the run's own: a name nobody can take
  // before the run has written its journal) are recorded as this run's own
  // in one write, before the rename takes one of them, so that the next
  // holder can prove it whichever name it stands under (a file server's
  // reservation of the name, and a kill between the rename and any later
  // update of the record, included).
  const QStringList names = journalNames(path) << ownJournalName(path, work_.token());
  QStringList free = names;
  free.removeIf([&](const QString& name) { return anchor_.has(leafOf(name)); });
  if (!work_.addAllAs(QStringList{tmp} + free, fd)) {
    dropWritten();
    return fails(S(" kann nicht im privaten Verzeichnis des Benutzers vermerkt werden."));
  }
  // The first free name takes it; a failure other than a name taken
  // meanwhile ends the tries.
  int refused = EEXIST;
  const auto named = std::ranges::find_if(free, [&](const QString& name) {
    refused = anchor_.renameNoReplace(leafOf(tmp), anchor_, leafOf(name), &written) ? 0 : errno;
    return refused != EEXIST;
  });
  if (named == free.end() || refused) {
    dropWritten();
    // What stands in the way is named, with whose it is.
    QStringList taken;
    for (const QString& name : names) {
      os::trust::Facts f;
      if (anchor_.facts(leafOf(name), f)) taken << S("»") + name + S("« (Eigentümer ") + ownerName(f.uid) + S(")");
    }
    return fails(S(" kann unter keinem seiner Namen angelegt werden") +
                 (refused != EEXIST ? S(" (") + os::writeFailure(refused) + S(").")
                                       : S(". Unter seinen Namen steht schon: ") + taken.join(S(", ")) +
                                             S(". Bitte lassen Sie diese von ihren Eigentümern oder vom Administrator entfernen.")));
  }
  site_.path = *named;
  if (afterNoteNamed) afterNoteNamed();
  // The names it did not take are forgotten in one write.
  free.removeOne(site_.path);
  for (const QString& other : free) work_.dropLater(other);
  work_.drop(tmp);
  // The run's announcement of the name written beside is settled too (the
  // file stands under the journal's name now): forgotten with its next write.
  os::runOwnWork().dropLater(tmp);
  // Kept for the next holder until the change is taken.
  work_.keep();
  anchor_.sync();
  fd_.reset(fd);  // held under its mark until the change is taken
  return true;
}

quint32 Journal::appendedAt() const {
  const auto first = std::ranges::find_if(content_.records, &NotedRecord::append);
  return first == content_.records.end() ? 0 : first->recno;
}

bool Journal::finish() {
  if (!fd_.valid()) return false;
  // Every step is on disk before the journal goes.
  anchor_.sync();
  if (!removeSame(anchor_, leafOf(site_.path), fd_.get())) return false;
  work_.forget();
  fd_.reset();
  return true;
}

ChangeOutcome Journal::apply(xbase::Table* t, QString* protocol) {
  if (!fd_.valid()) return ChangeOutcome::Failed;
  // A step that found its record or file changed meanwhile is always said:
  // in the caller's protocol where it keeps one, else in a box.
  QString own;
  int passed = 0;
  Turn turn;
  const ChangeOutcome o = applySteps(t, anchor_, content_, true, protocol ? protocol : &own, nullptr, &passed, turn);
  if (o != ChangeOutcome::Applied) return o;
  if ((site_.atEnd && !site_.atEnd(anchor_, content_, protocol ? protocol : &own)) || !finish()) return ChangeOutcome::Failed;
  if (!own.isEmpty())
    INFOBOX(nullptr, S("Hinweis"),
            S("Die Änderung »") + content_.what + S("« wurde ausgeführt, aber nicht in allem:") + kCrLf + own.trimmed());
  return ChangeOutcome::Applied;
}

void Journal::discard() {
  if (!xbase::detail::writesStoppedForTests() && !finish()) fd_.reset();
}

void Journal::keep() {
  fd_.reset();
  work_.keep();
}

void readJournal(const os::Folder& folder, const QString& path, xbase::Table* t, ReadJournal* r) {
  const QByteArray leaf = leafOf(path);
  r->state = ReadJournal::State::None;
  if (!folder.facts(leaf, r->named)) return;
  const auto fails = [r](ReadJournal::State state, const QString& why) {
    r->state = state;
    r->why = why;
  };
  if (!S_ISREG(r->named.mode)) return fails(ReadJournal::State::Junk, S("sie ist keine gewöhnliche Datei"));
  r->fd.reset(folder.openFile(leaf, O_RDONLY | O_NONBLOCK));
  if (!r->fd.valid()) return fails(ReadJournal::State::Junk, S("sie kann von diesem Benutzerkonto nicht gelesen werden"));
  const int fd = r->fd.get();
  if (!os::trust::factsOf(fd, r->opened) || r->opened.id != r->named.id) return fails(ReadJournal::State::Changed, QString());
  if (r->opened.size == 0) return fails(ReadJournal::State::Empty, QString());
  // The mark first (its second line, in the head): a journal this user's
  // record proves (on this very descriptor) is read whole; any other within
  // the bound of its kind. A head cut short is caught by the whole read.
  const QList<QByteArray> head = xbase::detail::preadAll(fd, 0, 4096).split('\n');
  r->ofForm = std::ranges::find(kHeads, head.value(0)) != kHeads.end();
  r->token = os::tokenOfMark(head.value(1));
  r->oneName = os::trust::oneName(fd, folder.fd(), leaf.constData());
  // This user's journal still under the name it was written beside too (a
  // file server's rename by a hard link, stopped before the old name went;
  // its run no longer holds it): the rename is finished.
  if (!r->oneName && !r->token.isEmpty() && os::trust::mine(r->opened.uid) && os::besideMarkFree(fd))
    r->oneName = os::finishStoppedLink(folder, path, fd, r->token);
  r->proven = !r->token.isEmpty() && os::trust::mine(r->opened.uid) && r->oneName && os::provenOwnWork(fd, path, r->token);
  const Bound bound = r->proven ? Bound{} : boundOf(t);
  if (bound.bytes >= 0 && r->opened.size > bound.bytes)
    return fails(ReadJournal::State::Junk, S("sie ist größer, als eine Änderung dieser Art sein kann"));
  const QByteArray bytes = xbase::detail::preadAll(fd, 0, r->opened.size);
  if (bytes.size() != r->opened.size)
    return fails(ReadJournal::State::Junk, S("sie kann nicht gelesen werden"));
  r->state = parseText(bytes, &r->content, &r->why, bound) ? ReadJournal::State::Read : ReadJournal::State::Unparsed;
}

std::vector<JournalContent> ownJournals(const JournalSite& site, bool* told) {
  std::vector<JournalContent> found;
  const os::Folder folder = os::Folder::open(site.folder);
  const std::optional<QStringList> names = siteNames(folder, site.path);
  if (told) *told = names.has_value();
  for (const QString& name : names.value_or(QStringList())) {
    ReadJournal r;
    readJournal(folder, name, nullptr, &r);
    if (r.state == ReadJournal::State::Read && r.proven) found.push_back(std::move(r.content));
  }
  return found;
}

namespace {
// The journal under path (one of site's names) in the held folder anchor
// (the folder its names are relative to): read, judged, taken and removed
// through the descriptor opened there. *undone: whether it went back.
ChangeOutcome settleJournal(const os::Folder& anchor, const JournalSite& site, const QString& path, xbase::Table* t,
                            QString* protocol, bool* undone, bool lookOnly) {
  const QByteArray leaf = leafOf(path);
  ReadJournal r;
  readJournal(anchor, path, t, &r);
  if (r.state == ReadJournal::State::None) return ChangeOutcome::None;
  if (r.state == ReadJournal::State::Changed) return ChangeOutcome::Busy;
  // Under a run's own name only a journal whose mark carries the name's
  // token: anything else there is nobody's journal (an empty file is judged
  // as under every name).
  const QByteArray ownName = tokenOfJournalName(site.path, path);
  if (!ownName.isEmpty() && r.state != ReadJournal::State::Empty && r.token != ownName) return ChangeOutcome::None;
  const QString owner = ownerName(r.named.uid);
  // "die Tabelle T" or "der Ordner F" for the boxes, "der Tabelle T" or "im Ordner F" for the protocol line.
  const QString folder = QDir::cleanPath(site.folder);
  const QString shown = site.table.isEmpty() ? S("der Ordner ") + folder : S("die Tabelle ") + site.table;
  const QString ofTable = site.table.isEmpty() ? S("im Ordner ") + folder : S("der Tabelle ") + site.table;
  const QString file = S("Die Datei ") + path + S(" (Eigentümer ") + owner + S(")");
  const QString where = site.table.isEmpty() ? QString() : S(" im Datenpfad");
  // The steps of a colleague's journal as they are taken (see Turn).
  Turn turn;
  bool named = false;  // the journal was named in this run already (reportOnce)
  // "nichts weiter" once a step of it was taken.
  const auto further = [&] { return turn.tookAny ? S("weiter ") : QString(); };
  const auto notFollowed = [&](const QString& why) {
    return file + where + S(" wird nicht ") + further() + S("befolgt: ") + why + S(".") + kCrLf +
           (turn.tookAny ? S("Ihre Schritte davor waren ihrem Eigentümer erlaubt und sind ausgeführt. ") : QString());
  };
  // What this program does not follow and whose writer could not finish it
  // either (junk, a journal asking for more than its writer may do) blocks
  // nothing: named once, never taken (beyond what its writer could take
  // himself), never said to be removed.
  // A step only its writer's own start takes leaves the journal to him.
  const auto leave = [&](const QString& why) {
    if (named || os::reportOnce(path))
      FEHLERBOX(nullptr, S("Fehler"),
                notFollowed(why) + S("Von ihr wird nichts ") + further() + S("ausgeführt; ") + shown + S(" wird wie vorhanden benutzt. ") +
                    (turn.writersStart ? S("Bitte lassen Sie den Benutzer ") + owner +
                                             S(" das Programm starten, damit es die unterbrochene Änderung abschließt.")
                                       : S("Bitte lassen Sie die Datei vom Administrator prüfen und entfernen.")));
    return ChangeOutcome::Left;
  };
  // A journal its writer could still finish where this program may not:
  // the table stays closed until he has.
  const auto refuse = [&](const QString& why) {
    if (lookOnly) return ChangeOutcome::Refused;
    FEHLERBOX(nullptr, S("Fehler"),
              notFollowed(why) +
                  (site.table.isEmpty() ? S("Es wird nichts ") + further() + S("verändert. ") : S("Die Tabelle ") + site.table + S(" wird nicht geöffnet. ")) +
                  (os::trust::mine(r.named.uid)
                       // The user's own file that his record does not prove: no start of his would take it either.
                       ? S("Die Datei gehört Ihrem Benutzerkonto, ist aber nicht nachweislich der Vermerk eines Laufs dieses "
                           "Programms an Ihrem Benutzerkonto; bitte wenden Sie sich an den Administrator.")
                       : S("Bitte lassen Sie den Benutzer ") + owner +
                             S(" das Programm starten, damit es die unterbrochene Änderung abschließt, oder wenden Sie sich an den Administrator.")));
    return ChangeOutcome::Refused;
  };
  // What this user cannot read (another user's file he keeps to himself)
  // he can neither prove nor judge: named once and passed by.
  if (!r.fd.valid()) return leave(r.why);
  const int fd = r.fd.get();
  // A program still at the change holds its journal under the mark.
  if (!os::besideMarkFree(fd)) return ChangeOutcome::Busy;
  // An empty file under a journal's name is no journal: it blocks nothing.
  // It goes where it is the placeholder of a run of this user's that has
  // ended (a run stopped between taking the name and writing into it, or a
  // file server's reservation of the rename): the one clean-up rule of what
  // his record proves (every road announces or records the name before it
  // makes a reservation there).
  if (r.state == ReadJournal::State::Empty) {
    if (!lookOnly) os::removeOwnLeftover(anchor, leaf);
    return ChangeOutcome::None;
  }
  // Its writer's word only while nobody else could have written it: his
  // alone, one name (a link another user made of a file he may write is
  // nobody's journal).
  const bool writerAlone = r.oneName && os::trust::nobodyElseMayWriteFile(os::trust::User::byUid(r.opened.uid), fd);
  // A change note met without its table (held alone elsewhere) is bounded
  // by that table, not by the bound of a journal without records: one of the
  // journal's form beyond the latter that only its owner could have written
  // is the table's next holder's to judge, as every note with records is.
  if (lookOnly && site.records && !t && r.state == ReadJournal::State::Junk && r.ofForm && writerAlone &&
      r.opened.size > boundOf(nullptr).bytes)
    return ChangeOutcome::Applied;
  if (r.state != ReadJournal::State::Read) {
    // This user's own journal cut short (a torn write): nothing of it can
    // have been taken, as a journal is taken only once it stands whole.
    if (!r.proven || r.state != ReadJournal::State::Unparsed) return leave(r.why);
    if (lookOnly) return ChangeOutcome::Applied;
    if (!removeSame(anchor, leaf, fd)) return ChangeOutcome::Failed;
    os::forgetOwnWork(r.token);
    return ChangeOutcome::None;
  }
  JournalContent& j = r.content;
  if (j.table.compare(site.table, Qt::CaseInsensitive) != 0)
    return leave(site.table.isEmpty() ? S("sie gehört zu einer Tabelle") : S("sie gehört nicht zur Tabelle ") + site.table);
  if (!j.anchor.isEmpty() && QDir::cleanPath(j.anchor) != folder)
    return leave(S("sie wurde für den Ordner ") + base::oneLineAsWritten(j.anchor) + S(" geschrieben"));
  if (j.anchorId.state == NotedIdent::State::Known && !allows(j.anchorId, anchor.ident()))
    return leave(S("sie wurde für einen anderen Ordner dieses Namens geschrieben"));
  if (!j.records.empty() && !t) {
    // A change note is judged on its table: a look without it (held alone
    // elsewhere) leaves the note to the table's next holder.
    if (lookOnly && site.records) return ChangeOutcome::Applied;
    return leave(S("sie schreibt Sätze, wo keine Tabelle ist"));
  }
  if (!r.proven) {
    if (!writerAlone)
      return leave(S("außer ihrem Eigentümer hätte sie auch ein anderer schreiben können"));
    // A journal that names its things only by name is taken only where this
    // user's record proves it his own: nobody can tell whose thing stands
    // under its names now.
    if (!j.moves.empty() && !identitiesNoted(j))
      return leave(S("sie nennt die Dateien ihrer Schritte nur beim Namen, ohne ihre Identität (eine frühere Form)"));
    // Taken once and not removable here (another user's journal in a sticky
    // folder): named once, then passed by.
    if (!os::trust::mayRemoveEntry(os::trust::User::self(), anchor.fd(), r.named) &&
        (nothingLeft(anchor, j) || (!lookOnly && !(named = os::reportOnce(path)))))
      return ChangeOutcome::Left;
    turn.writer = os::trust::User::byUid(r.opened.uid);
    // A look judges the step the recovery would take next.
    turn.dry = lookOnly;
  } else if (lookOnly) {
    return ChangeOutcome::Applied;
  }
  QString done;
  int passed = 0;
  const ChangeOutcome o = applySteps(t, anchor, j, r.proven, &done, undone, &passed, turn);
  if (turn.stopped && !turn.beyond.isEmpty()) return turn.onlyWriter ? refuse(turn.beyond) : leave(turn.beyond);
  if (o != ChangeOutcome::Applied || lookOnly) return o;
  QString last;
  if (r.proven && !*undone && site.atEnd && !site.atEnd(anchor, j, &last)) {
    if (protocol) *protocol += last;
    return ChangeOutcome::Failed;
  }
  // A step not taken on the thing it noted keeps the change from being
  // called finished: the protocol names it. The change's name is the
  // journal's free text: one line, cut short; another user's change names
  // its writer.
  const QString line = S("Die unterbrochene Änderung »") + shownText(j.what) + S("« ") + ofTable +
                       (r.proven ? QString() : S(", begonnen vom Benutzer ") + owner + u',') + S(" wurde ") +
                       (*undone ? S("zurückgenommen.")
                        : passed == 0 ? S("abgeschlossen (") + QString::number(j.records.size()) + S(" Sätze, ") +
                                            QString::number(j.moves.size()) + S(" Dateien).")
                                      : S("nicht in allem ausgeführt; diese Schritte trafen nicht mehr auf die vermerkten Sätze und Dateien:")) +
                       kCrLf + (r.proven ? done : fewSteps(done)) + last;
  if (!removeSame(anchor, leaf, fd)) {
    if (xbase::detail::writesStoppedForTests() || r.proven) return ChangeOutcome::Failed;
    // Done, but the journal of another user stays (this user may not remove
    // it): never said to be gone, and named once.
    if (protocol) *protocol += line + file + S(" kann dieses Programm nicht entfernen; lassen Sie sie vom Administrator entfernen.") + kCrLf;
    return ChangeOutcome::Left;
  }
  if (r.proven) os::forgetOwnWork(r.token);
  if (protocol) *protocol += line;
  return ChangeOutcome::Applied;
}

// Every journal of site (under each of its names), settled in the order of
// the names: the worst outcome counts (a journal only its writer may finish
// keeps the table closed whatever else stands).
ChangeOutcome settleEvery(const JournalSite& site, xbase::Table* t, QString* protocol, bool* undone, bool lookOnly) {
  if (undone) *undone = false;
  // None, Applied, Busy, Refused, Left, Failed: from the least to the worst.
  const auto rank = [](ChangeOutcome o) { return std::array<int, 6>{0, 2, 3, 5, 1, 4}[size_t(o)]; };
  // The folder the names are relative to, held from here on: every journal
  // of the site is opened in it and every step walks from it.
  const os::Folder anchor = os::Folder::open(site.folder);
  if (!anchor.valid()) return os::lastErrorCode() == os::errorCodeFromErrno(ENOENT) ? ChangeOutcome::None : ChangeOutcome::Failed;
  const std::optional<QStringList> names = siteNames(anchor, site.path);
  if (!names) {
    // Nothing is taken before every journal of the site can be told.
    if (!lookOnly)
      FEHLERBOX(nullptr, S("Fehler"),
                S("Der Ordner ") + QDir::cleanPath(site.folder) + S(" kann nicht gelesen werden (") +
                    os::platformErrorText(os::lastErrorCode()) + S("); ob in ihm eine unterbrochene Änderung vermerkt ist, "
                                                                  "lässt sich nicht feststellen. Bitte wenden Sie sich an den Administrator."));
    return ChangeOutcome::Failed;
  }
  ChangeOutcome worst = ChangeOutcome::None;
  for (const QString& name : *names) {
    bool back = false;
    const ChangeOutcome o = settleJournal(anchor, site, name, t, protocol, &back, lookOnly);
    if (back && undone) *undone = true;
    if (rank(o) > rank(worst)) worst = o;
  }
  return worst;
}

// Where a name is put into path: before its extension.
qsizetype cutOf(const QString& path) {
  const qsizetype slash = path.lastIndexOf(u'/'), dot = path.lastIndexOf(u'.');
  return dot > slash + 1 ? dot : path.size();
}
QString nameWith(const QString& path, const QString& part) {
  const qsizetype cut = cutOf(path);
  return path.left(cut) + u'.' + part + path.mid(cut);
}
} // namespace

QString ownJournalName(const QString& path, const QByteArray& token) { return nameWith(path, QString::fromLatin1(token)); }

QByteArray tokenOfJournalName(const QString& path, const QString& name) {
  const QByteArray token = name.mid(cutOf(path) + 1, 32).toLatin1();
  return os::isWorkToken(token) && ownJournalName(path, token) == name ? token : QByteArray();
}

QStringList journalNames(const QString& path) {
  QStringList names{path};
  for (int i = 1; i <= kJournalAlternates; ++i) names << nameWith(path, QString::number(i));
  return names;
}

ChangeOutcome recoverJournal(const JournalSite& site, xbase::Table* t, QString* protocol, bool* undone) {
  return settleEvery(site, t, protocol, undone, false);
}

bool journalToTake(const JournalSite& site, xbase::Table* t) {
  const ChangeOutcome o = settleEvery(site, t, nullptr, nullptr, true);
  return o != ChangeOutcome::None && o != ChangeOutcome::Left;
}

namespace detail {
void setAfterNoteNamedForTests(std::function<void()> hook) { afterNoteNamed = std::move(hook); }
} // namespace detail

} // namespace qv::tables
