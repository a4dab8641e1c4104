// The judge of a journal: whose word it is and which of its steps another
// user's start takes (docs/journal.md, "Whose journal takes which step").
// - This user's own, his private record proving it on the descriptor read:
//   every step.
// - This user's own file or root's that his record does not prove (a copy
//   makes a file the copier's; or his own begun at another workstation,
//   whose record lies in the home there): nobody's word, nothing taken.
// - Another ordinary user's, his alone under one name, every thing named by
//   its identity: his word, of which another user's start takes the record
//   steps, the removals and the steps within one folder, each only where
//   its writer could take it himself at its turn (the trust module for his
//   uid and groups on what the act meets then, his way from the root
//   included) and this user too; the first step beyond either ends the
//   taking (beyond this user alone: only the writer can finish it). A step
//   that puts a thing into another folder (or one still to be made) is left
//   to its writer's own start, whose record proves the journal his.
// - Anything else (somebody besides its owner could have written it, or
//   its things are named by name alone): nobody's word.
// What is left standing holds what it names (journalhold.cpp).
#include "tables/journalparts.h"

#include "platform/base/text.h"
#include "platform/os/system.h"

#include <unistd.h>

namespace qv::tables {

QString ownerName(uid_t uid) {
  const QString name = os::userName(uid);
  return name.isEmpty() ? QString::number(uid) : name;
}

QString changeNamed(const ReadJournal& r) {
  return S("»") + base::oneLineAsWritten(r.content.what).left(80) + S("« (Datei ") + r.path + S(", Eigentümer ") + ownerName(r.named.uid) + u')';
}

Word wordOf(const ReadJournal& r) {
  if (r.proven) return Word::Own;
  if (!os::trust::otherOrdinaryUser(r.opened.uid, ::geteuid())) return Word::Copied;
  // A link another user made of a file he may write is nobody's journal.
  return r.oneName && os::trust::nobodyElseMayWriteFile(os::trust::User::byUid(r.opened.uid), r.fd.get()) ? Word::Writers
                                                                                                         : Word::NotAlone;
}

std::vector<NotedMove> movesAndUndo(const JournalContent& j) {
  std::vector<NotedMove> all = j.moves;
  all.insert(all.end(), j.undo.begin(), j.undo.end());
  return all;
}

bool identitiesNoted(const JournalContent& j) {
  const auto noted = [](const NotedWay& way, const QString& name) {
    return name.isEmpty() || (way.size() == size_t(name.count(u'/') + 1) &&
                              std::ranges::none_of(way, [](const NotedIdent& n) { return n.state == NotedIdent::State::Unknown; }));
  };
  // An undo name without its way is a way not noted (movesAndUndo leaves it empty).
  return j.anchorId.state == NotedIdent::State::Known &&
         std::ranges::all_of(movesAndUndo(j), [&](const NotedMove& m) { return noted(m.fromWay, m.from) && noted(m.toWay, m.to); });
}

void Turn::takeFor(uid_t uid, const os::Folder& anchor, bool look) {
  writer = os::trust::User::byUid(uid);
  dry = look;
  // The folders from anchor up to the root, each held (the one that holds
  // the one before): what every way to anchor passes, whatever names they
  // have now. An invalid last one: a folder above could not be opened.
  toRoot.push_back(anchor.dup());
  while (toRoot.back().valid() && toRoot.size() < 4096) {
    os::Folder parent = toRoot.back().above(QString());
    if (parent.valid() && parent.ident() == toRoot.back().ident()) break;  // the root holds itself
    toRoot.push_back(std::move(parent));
  }
}

bool Turn::allows(const std::function<bool(const os::trust::User&)>& may, const std::function<QString()>& step) {
  if (!writer) return true;
  const bool byWriter = may(*writer) && std::ranges::all_of(toRoot, [&](const os::Folder& f) { return os::trust::maySearch(*writer, f.fd()); });
  stop = !byWriter ? Stop::Left : !may(os::trust::User::self()) ? Stop::Refused : dry ? Stop::Looked : Stop::No;
  if (stop == Stop::Left) beyond = base::oneLineAsWritten(step()) + S(", was ihr Eigentümer ") + ownerName(writer->uid) + S(" nicht darf");
  if (stop == Stop::Refused) beyond = base::oneLineAsWritten(step()) + S(", was dieses Benutzerkonto nicht darf");
  if (stop != Stop::No) return false;
  return tookAny = true;
}

StepResult Turn::leaveToWriter(const std::function<QString()>& step, const QString& why) {
  beyond = base::oneLineAsWritten(step()) + S(", was nur ihr Eigentümer ") + ownerName(writer->uid) + S(" selbst ausführen kann: ") + why;
  stop = Stop::WritersStart;
  return StepResult::Stopped;
}

bool Turn::leavesAcross(const MoveView& v, const std::function<QString()>& step) {
  if (!writer || (v.b.holder.valid() && v.a.holder.ident() == v.b.holder.ident())) return false;
  leaveToWriter(step, (S_ISDIR(v.a.now.mode) ? S("ein Ordner") : S("eine Datei")) + S(" kommt dabei in einen anderen Ordner"));
  return true;
}

} // namespace qv::tables
