// The taking of the steps, the run's and the recovery's alike: the records
// first, each under its record lock in one write and synced before any move,
// then the moves in their order, each only on the thing it noted, through
// the folders the walk held, each act as the judge allows it. Every step can
// be taken twice: a record holding its new bytes, a move whose thing stands
// under its new name, a removal whose thing is gone, are done. A step that
// meets another thing than it noted is said and not taken; a step that
// cannot be taken now (a write refused, a record held) leaves the journal
// for the next holder and is never counted as done.
#include "tables/journalparts.h"

#include "platform/base/text.h"
#include "platform/base/threads.h"

#include <QScopeGuard>

#include <map>
#include <numeric>
#include <utility>

namespace qv::tables {

namespace {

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

// Puts the noted bytes of the fields named (0: the deleted mark) into the
// record being written.
bool putFields(xbase::Table& e, const NotedRecord& r, const Ranges& ranges, const auto& fields) {
  return std::ranges::all_of(fields, [&](size_t i) { return e.putRaw(int(i) - 1, fieldOf(r.after, ranges, i).toByteArray()); });
}

// The fields the record change r touches as the record image now holds
// them, compared in place: those still holding their old bytes (put) and
// those a colleague changed since (left, named). The fields noted unchanged
// (the examinee's key, or the whole old record of an earlier form) that the
// record no longer holds are another examinee's (other, named): the step
// is not taken.
void fieldsNow(const xbase::Table& t, const NotedRecord& r, const Ranges& ranges, const QByteArray& now,
               std::vector<size_t>* put, QStringList* left, QStringList* other) {
  for (size_t i = 0; i < ranges.size(); ++i) {
    const QByteArrayView b = fieldOf(r.before, ranges, i), a = fieldOf(r.after, ranges, i), c = fieldOf(now, ranges, i);
    if (b == a && c != b && notedField(b)) *other << (i == 0 ? S("Löschmarke") : t.fieldDef(int(i) - 1).name);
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
  QStringList left, other;
  fieldsNow(t, r, ranges, t.recordImage(), &put, &left, &other);
  bool ok = true;
  if (other.isEmpty() && !put.empty() && (left.isEmpty() || !whole)) ok = t.updateWith([&](xbase::Table& e) { return putFields(e, r, ranges, put); });
  if (lockHere) t.unlock();
  if (!ok) return StepResult::Failed;
  if (!other.isEmpty()) return notTaken(protocol, recordLine(r, S(" ist ein anderer Satz als vermerkt (") + other.join(S(", ")) + u')' + kNotTaken));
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
  // Appended with every field, the deleted mark (0) first.
  std::vector<size_t> every(ranges.size());
  std::iota(every.begin(), every.end(), size_t(0));
  if (!where && t.appendWith([&](xbase::Table& e) { return putFields(e, r, ranges, every); }))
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
  const auto keepPosition = qScopeGuard([&t, at = t.recNo()] { if (at) t.goTo(at); });
  std::vector<size_t> put;
  QStringList left, other;
  if (!r.append && r.recno != 0 && r.recno <= t.recCount() && t.goTo(r.recno)) fieldsNow(t, r, ranges, t.recordImage(), &put, &left, &other);
  return r.append ? standsAt(t, r, ranges) == 0 : !put.empty() && left.isEmpty() && other.isEmpty();
}

// Whether user may pass every folder held on the way to r's holder (search),
// as the kernel asks of whoever acts there by name from the journal's
// folder: judged on the folders the act goes through.
bool passes(const os::trust::User& u, const Reached& r) {
  return std::ranges::all_of(r.passed, [&](const os::Folder& f) { return os::trust::maySearch(u, f.fd()); });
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
    return it != held_.end() && it->second.valid() && allows(match(notedAt(way, it->first.count(u'/')), it->second.ident())) ? &it->second : nullptr;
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

// The folders a journal's removals took names from, each synced once after
// the last step and before the journal goes: a batch of examinees' task
// tables in one folder costs one sync, not one per table.
class FoldersToSync {
public:
  void add(const os::Folder& f) {
    if (std::ranges::none_of(folders_, [&](const os::Folder& held) { return held.ident() == f.ident(); })) folders_.push_back(f.dup());
  }
  bool syncAll() {
    // Each one synced, whatever the others give; none is held after.
    return std::ranges::count_if(std::exchange(folders_, {}), [](const os::Folder& f) { return !f.sync(); }) == 0;
  }

private:
  std::vector<os::Folder> folders_;
};

// What a removal of the name rel from holder took that answered err (0:
// removed): done where the name went (or was gone already), its folder then
// given to toSync where given. One whose unlink met another thing than the
// one it looked at (a name exchanged in between: os::kRemovedAnother) is
// named: the change is not said to be done in all. Any other answer: not now.
StepResult removalTook(int err, const os::Folder& holder, const QString& rel, QString* protocol, FoldersToSync* toSync) {
  if (toSync && (!err || err == os::kRemovedAnother)) toSync->add(holder);
  if (err != os::kRemovedAnother) return !err || err == ENOENT ? StepResult::Done : StepResult::Failed;
  return notTaken(protocol, S("»") + rel + S("« wurde nicht entfernt: beim Entfernen stand unter dem Namen schon etwas anderes, "
                                            "und das wurde entfernt; die vermerkte Datei steht unter einem anderen Namen weiter."));
}

// The thing id under leaf in holder (rel: its name in the journal) goes
// from its name while the name still stands for it (gone meanwhile: done).
// Its folder is synced at once, or with toSync given once for all the steps.
StepResult removeReached(const os::Folder& holder, const QByteArray& leaf, const os::trust::Ident& id, const QString& rel,
                         QString* protocol, FoldersToSync* toSync = nullptr) {
  if (!mayWriteNow()) return StepResult::Failed;
  return removalTook(holder.remove(leaf, id, false, toSync == nullptr) ? 0 : errno, holder, rel, protocol, toSync);
}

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
  if (const Match m = match(notedThing(way), r.now.id); contradicts(m))
    return said(m == Match::Guess ? S("dort ist es ohne seine ganze Identität vermerkt (ohne Geburtszeit)") : S("dort") + kNotStanding);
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
// user's own (turn names no writer: his record proves it, or his run wrote
// it); another user's journal is left to its writer there, whose own start
// finishes it.
// For another user only a step within one folder is taken: one that puts a
// thing into another folder is left to its writer (his own start takes it),
// as is a step into a folder still to be made.
StepResult applyMove(const os::Folder& anchor, const NotedMove& m, QString* protocol, Turn& turn,
                     FoldersToSync* toSync, HeldWays* held = nullptr) {
  if (m.to.isEmpty()) return removeStep(anchor, m.from, m.fromWay, protocol, turn, toSync, held);
  const bool exchange = m.kind == NotedMove::Kind::Exchange;
  const auto step = [&] { return exchange ? S("sie tauscht »") + m.from + S("« und »") + m.to + S("«")
                       : m.kind == NotedMove::Kind::Replace ? S("sie setzt »") + m.from + S("« an die Stelle von »") + m.to + S("«")
                                                             : S("sie verschiebt »") + m.from + S("« nach »") + m.to + S("«"); };
  const MoveView v = look(anchor, m, !turn.writer);
  const auto said = [&](const QString& why) {
    const QString verb = exchange ? S("getauscht") : m.kind == NotedMove::Kind::Replace ? S("gesetzt") : S("verschoben");
    return notTaken(protocol, S("»") + m.from + S("« konnte nicht nach »") + m.to + S("« ") + verb + S(" werden: ") + why + S("."));
  };
  if (v.state == MoveState::Done) {
    if (exchange || !S_ISREG(v.a.now.mode) || !holdsNoted(v.a, m.fromWay)) return StepResult::Done;
    return turn.writer ? turn.leaveToWriter(step, S("die Datei steht noch unter beiden Namen"))
                       : removeReached(v.a.holder, v.a.leaf, v.a.now.id, m.from, protocol);
  }
  if (v.state == MoveState::Conflict) return said(v.why);
  if (turn.leavesAcross(v, step)) return StepResult::Stopped;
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
    if (!mayWriteNow()) return StepResult::Failed;
    if (exchange ? v.a.holder.exchange(v.a.leaf, v.b.holder, v.b.leaf)
                 : v.a.holder.replace(v.a.leaf, v.a.now.id, v.b.holder, v.b.leaf, v.b.stands ? v.b.now.id : os::trust::Ident()))
      return StepResult::Done;
    // An exchange the mount cannot take (a file server's) is never taken:
    // a recovery names it and goes on (the run that wrote the journal goes
    // another way or back).
    return exchange && turn.recovery && (errno == EINVAL || errno == ENOSYS)
               ? said(S("das Dateisystem dort tauscht zwei Namen nicht in einem Schritt"))
               : StepResult::Failed;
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

} // namespace

Ranges fieldRanges(const xbase::Table& t) {
  Ranges r{{0, 1}};
  // Each field begins where the one before it ends.
  for (int i = 0; i < t.fieldCount(); ++i) r.push_back({r.back().first + r.back().second, t.fieldDef(i).length});
  return r;
}

void narrow(NotedRecord& r, const Ranges& ranges, const std::vector<size_t>& keys) {
  if (ranges.empty() || r.append || r.before.size() != r.after.size() || r.after.size() != ranges.back().first + ranges.back().second) return;
  for (size_t i = 0; i < ranges.size(); ++i)
    if (fieldOf(r.before, ranges, i) == fieldOf(r.after, ranges, i) && std::ranges::find(keys, i) == keys.end())
      for (QByteArray* image : {&r.before, &r.after}) std::fill_n(image->data() + ranges[i].first, ranges[i].second, '\0');
}

ChangeOutcome applySteps(xbase::Table* t, const os::Folder& anchor, JournalContent& j, QString* protocol,
                         bool* undone, int* passed, Turn& turn) {
  *passed = 0;
  const bool recovering = turn.recovery = undone != nullptr;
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
    // By where the taking stopped (Turn::Stop): not at all, a step failed.
    constexpr std::array kByStop{ChangeOutcome::Failed, ChangeOutcome::Applied, ChangeOutcome::Left, ChangeOutcome::Refused, ChangeOutcome::Left};
    return kByStop[size_t(turn.stop)];
  };
  // The record steps write the table file through the descriptor t holds,
  // in the journal's folder.
  const auto mayWriteTable = [&](const os::trust::User& u) {
    return t && t->fileDescriptor() >= 0 && os::trust::mayWriteFile(u, t->fileDescriptor());
  };
  // Judged where one of them is left to write (a look takes none).
  const Ranges ranges = t ? fieldRanges(*t) : Ranges();
  const bool recordsLeft =
      turn.writer && std::ranges::any_of(j.records, [&](const NotedRecord& r) { return !t || recordToWrite(*t, r, ranges); });
  if (recordsLeft && !turn.allows(mayWriteTable, [&] { return S("sie schreibt Sätze der Tabelle ") + j.table; })) return ended();
  // A journal's own steps write the records its standing holds.
  const xbase::GuardsOff own;
  QString met;  // what the record steps met (another or a changed record)
  for (NotedRecord& r : j.records)
    if (!turn.dry && (!t || !taken([&] { return applyRecordStep(*t, r, ranges, recovering, &met); }))) return ended();
  if (protocol) *protocol += met;
  // The records are on the disk before any move (and the journal) goes.
  if (!turn.dry && t && !j.records.empty() && !t->syncToDisk()) return ended();
  // Nothing further of a change one of whose record steps met another or a
  // changed record: its moves (the examinee's task tables) wait with it.
  if (*passed > 0 && !j.moves.empty()) {
    turn.beyond = S("ein Satzschritt traf nicht mehr auf den vermerkten Satz (") + met.split(kCrLf, Qt::SkipEmptyParts).join(u' ') +
                  S("), ihre weiteren Schritte warten daher");
    turn.stop = Turn::Stop::Left;
    return ended();
  }
  // Back instead: the undo's names go, and no move is taken.
  const bool back = recovering && !j.undo.empty() && !j.moves.empty() && look(anchor, j.moves.front(), false).state == MoveState::Pending;
  for (size_t i = 0; back && i < j.undo.size(); ++i)
    if (!taken([&] { return removeStep(anchor, j.undo[i].from, j.undo[i].fromWay, protocol, turn, &toSync); })) return ended();
  // From the last move found done on (taken again: a stopped link of it is finished).
  const auto done = std::find_if(j.moves.rbegin(), j.moves.rend(), [&](const NotedMove& m) {
    return !back && !m.to.isEmpty() && look(anchor, m, false).state == MoveState::Done;
  });
  const size_t from = done == j.moves.rend() ? 0 : size_t(j.moves.rend() - done) - 1;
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
      if (!f || (stopped = !mayWriteNow())) break;
      side.push_back({&m, f, encoded(leaf)});
    }
    base::forEachItem(side.size(), [&](size_t i) {
      const xbase::GuardsOff ownToo;  // on each thread
      Removal& r = side[i];
      r.err = r.f->remove(r.leaf, r.m->fromWay.back().id, false, false, true) ? 0 : errno;
    });
    // Each one that met another thing is named, also after one that could
    // not be taken now (the next holder finds its name empty).
    bool failed = false;
    for (const Removal& r : side) {
      const StepResult s = removalTook(r.err, *r.f, r.m->from, protocol, &toSync);
      if (s == StepResult::Conflict) ++*passed;
      if (s == StepResult::Failed && !failed)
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
          return applyMove(anchor, j.moves[k], protocol, turn, &toSync, turn.writer ? nullptr : &held);
        }))
      return ended();
  }
  if (!toSync.syncAll()) return ChangeOutcome::Failed;
  anchor.sync();
  if (undone) *undone = back;
  return ChangeOutcome::Applied;
}

} // namespace qv::tables
