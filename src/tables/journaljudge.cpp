// The judge of another user's journal. A journal this user's record proves
// is his own word and takes every step. Any other is its writer's word only
// where he is another ordinary user (this user's own file or root's is what
// a copy made it: nobody's word, nothing of it taken) and while nobody else
// could have written it, and takes only the steps its writer could take
// himself: each judged right before its act, on what the act meets then, by
// the kernel's rule for that act (the trust module, for his uid and groups,
// on the folders and files held for the act, his way from the root
// included), and only while this user may take it too. Such a journal is taken only in record
// steps, removals and steps within one folder: a step that puts a file or a
// folder into another folder is left to its writer's own start, whose record
// proves the journal his.
#include "tables/journalparts.h"

#include "platform/base/text.h"

#include <pwd.h>

namespace qv::tables {

QString ownerName(uid_t uid) {
  const struct passwd* pw = ::getpwuid(uid);
  return pw ? QString::fromLocal8Bit(pw->pw_name) : QString::number(uid);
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

bool nothingLeft(const os::Folder& anchor, const JournalContent& j) {
  return j.records.empty() &&
         std::ranges::none_of(movesAndUndo(j), [&](const NotedMove& m) { return look(anchor, m, false).state == MoveState::Pending; });
}

std::vector<os::Folder> foldersToRoot(const os::Folder& anchor) {
  std::vector<os::Folder> up;
  up.push_back(anchor.dup());
  while (up.back().valid() && up.size() < 4096) {
    os::Folder parent = up.back().above(QString());
    if (parent.valid() && parent.ident() == up.back().ident()) break;  // the root holds itself
    up.push_back(std::move(parent));
  }
  return up;
}

bool Turn::allows(const std::function<bool(const os::trust::User&)>& may, const std::function<QString()>& step) {
  if (!writer) return true;
  if (!may(*writer) || !std::ranges::all_of(toRoot, [&](const os::Folder& f) { return os::trust::maySearch(*writer, f.fd()); }))
    beyond = base::oneLineAsWritten(step()) + S(", was ihr Eigentümer ") + ownerName(writer->uid) + S(" nicht darf");
  else if (!may(os::trust::User::self()))
    beyond = base::oneLineAsWritten(step()) + S(", was dieses Benutzerkonto nicht darf"), onlyWriter = true;
  else if (!dry)
    return tookAny = true;
  stopped = true;
  return false;
}

StepResult Turn::leaveToWriter(const std::function<QString()>& step, const QString& why) {
  beyond = base::oneLineAsWritten(step()) + S(", was nur ihr Eigentümer ") + ownerName(writer->uid) + S(" selbst ausführen kann: ") + why;
  writersStart = stopped = true;
  return StepResult::Stopped;
}

} // namespace qv::tables
