#include "tables/changejournal.h"

#include "platform/os/datagate.h"
#include "platform/os/ownwork.h"

#include <fcntl.h>

#include <sys/stat.h>
#include <unistd.h>

namespace qv::tables {

QString changeNotePath(const QString& folder, const QString& table) { return folder + table.toUpper() + QStringLiteral(".AEN"); }

ChangeOutcome recoverChange(xbase::Table& t, const QString& folder, const QString& cTable, QString* protocol) {
  return recoverJournal(JournalSite{folder, changeNotePath(folder, cTable), cTable.toUpper()}, &t, protocol);
}

QString changeFinishedLaterText() {
  return QStringLiteral("Die Änderung ist vermerkt und wird beim nächsten Öffnen der Prüflingsdatei abgeschlossen.");
}

bool changeNoted(const QString& folder, const QString& cTable) {
  struct stat st {};
  for (const QString& name : journalNames(changeNotePath(folder, cTable)))
    if (os::lstatPath(name, st)) return true;
  return false;
}

bool ownChangeNoted(const QString& folder, const QString& cTable) {
  // Proven by the user's record on the note opened (its mark within its
  // head), as every leftover is: who owns the file proves nothing.
  const QString path = changeNotePath(folder, cTable);
  const os::UniqueFd fd(os::openFile(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK));
  QByteArray head(4096, '\0');
  const ssize_t n = fd.valid() ? ::pread(fd.get(), head.data(), size_t(head.size()), 0) : -1;
  if (n <= 0) return false;
  head.truncate(n);
  const QByteArray token = os::tokenOfMark(head);
  return !token.isEmpty() && os::provenOwnWork(fd.get(), path, token);
}

} // namespace qv::tables
