// The writer. A road notes every step of its change into one journal first,
// with the identity of every thing it names and of each folder on the way as
// they stand then (what its earlier steps put under a name counting as
// standing there), writes it beside its name readable by all and written by
// nobody but its writer, syncs it, records it in the user's private store,
// and puts it under the first free name of its site by one rename that
// replaces nothing. It holds the journal under its mark while it takes the
// steps, and removes it. A journal of a stopped change met first is settled
// before anything is written.
#include "tables/journalparts.h"
#include "tables/changejournal.h"

#include "tables/loadedexaminee.h"

#include "settings/messages.h"

#include <QDir>
#include <QScopeGuard>
#include <QThread>

#include <unistd.h>

namespace qv::tables {

namespace {

std::function<void()> afterNoteNamed;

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
  std::map<QString, NotedIdent, std::less<>> looked;
  std::map<QString, os::Folder, std::less<>> opened;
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
  for (int tries = 0; tries < 40 && (before = recoverJournal(site_, t)) == ChangeOutcome::Busy; ++tries)
    QThread::msleep(50);
  if (stillStanding(before))
    return failWith(why, S("Eine unterbrochene Änderung unter dem Namen ") + site_.path +
                          S(" ist noch nicht abgeschlossen; diese Änderung kann erst nach ihr ausgeführt werden."));
  if (!std::ranges::all_of(content_.undo, relativeMove) || !std::ranges::all_of(content_.moves, relativeMove))
    return failWith(why, S("Interner Fehler: ein Dateiname der Änderung ist nicht relativ zu ihrem Ordner."));
  // No change makes, overwrites or moves a file a change left standing holds.
  for (const NotedMove& m : t && site_.records ? content_.moves : std::vector<NotedMove>())
    if (const QString held = heldFile(*t, m.from) + heldFile(*t, m.to); !held.isEmpty()) return failWith(why, held);
  // Every name with the identity of its thing and of the folders on its
  // way, as they stand now: each step is taken on these things only.
  anchor_ = os::Folder::open(site_.folder);
  // Each record change noted by the fields it touches.
  const Ranges ranges = t ? fieldRanges(*t) : Ranges();
  std::vector<size_t> keys;
  for (const QString& f : records::LoadedExaminee::keyFields())
    if (const int i = t ? t->fieldIndex(f) : -1; i >= 0) keys.push_back(size_t(i + 1));
  for (NotedRecord& r : content_.records) narrow(r, ranges, keys);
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
  // Until it takes its name, a failure takes back what was written (what
  // stopped writes leave stays, as a kill leaves it).
  auto dropWritten = qScopeGuard([&] {
    ::close(fd);
    if (xbase::detail::writesStoppedForTests()) return;
    beside.remove();
    work_.forget();
  });
  const bool ok = xbase::detail::pwriteAll(fd, serializeJournal(content_), 0) && ::fsync(fd) == 0;
  const int err = errno;
  if (!ok || xbase::detail::writesStoppedForTests())
    return fails(S(" kann nicht geschrieben werden (") + os::writeFailure(err) + S(")."));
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
  if (!work_.addAllAs(QStringList{tmp} + free, fd))
    return fails(S(" kann nicht im privaten Verzeichnis des Benutzers vermerkt werden."));
  // The first free name takes it; a failure other than a name taken
  // meanwhile ends the tries.
  int refused = EEXIST;
  const auto named = std::ranges::find_if(free, [&](const QString& name) {
    // The copy written beside goes through the held folder, while its name
    // still stands for it.
    refused = anchor_.renameNoReplace(leafOf(tmp), anchor_, leafOf(name), &beside.ident()) ? 0 : errno;
    return refused != EEXIST;
  });
  if (named == free.end() || refused) {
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
  dropWritten.dismiss();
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
  const ChangeOutcome o = applySteps(t, anchor_, content_, protocol ? protocol : &own, nullptr, &passed, turn);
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

namespace detail {
void setAfterNoteNamedForTests(std::function<void()> hook) { afterNoteNamed = std::move(hook); }
} // namespace detail

} // namespace qv::tables
