// The walk of the way to a step's thing. A step's name is reached from the
// journal's held folder, each folder on the way opened once beneath the one
// before it (no link, no ".."), and each must be the very folder noted when
// the journal was written, with every part of its identity the mount keeps
// (a noted identity without the birth time the mount keeps is a guess, never
// an identity). The walk holds what it passed: every act of the step goes
// through the folder it reached, and its writer's right to pass the way is
// judged on those folders, never on a second look-up by name.
#include "tables/journalparts.h"

namespace qv::tables {

Match match(const NotedIdent& n, const os::trust::Ident& now) {
  if (n.state != NotedIdent::State::Known) return n.state == NotedIdent::State::None ? Match::Nothing : Match::NotNoted;
  const bool guessed = !n.id.hasBirth && now.hasBirth;
  if (n.id == now) return guessed ? Match::Guess : Match::Same;
  return guessed ? Match::MissedGuess : Match::Other;
}
NotedIdent notedAt(const NotedWay& way, qsizetype i) { return i < qsizetype(way.size()) ? way[size_t(i)] : NotedIdent{}; }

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
    if (const Match m = match(n, next.ident()); contradicts(m)) {
      r.why = S("unter dem Namen »") + parts.mid(0, i + 1).join(u'/') +
              (m != Match::Other ? S("« ist der Ordner ohne seine ganze Identität vermerkt (ohne Geburtszeit)")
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

NotedIdent notedThing(const NotedWay& way) { return way.empty() ? NotedIdent{} : way.back(); }
bool holdsNoted(const Reached& r, const NotedWay& way) {
  return r.holder.valid() && r.stands && allows(match(notedThing(way), r.now.id));
}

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

} // namespace qv::tables
