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
#include "platform/os/system.h"

namespace qv::tables {

QString ownerName(uid_t uid) {
  const QString name = os::userName(uid);
  return name.isEmpty() ? QString::number(uid) : name;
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
