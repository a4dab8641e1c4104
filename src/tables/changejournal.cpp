#include "tables/changejournal.h"

#include "platform/os/datagate.h"

#include <sys/stat.h>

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
  // Proven by the user's record on the note opened, as every leftover is:
  // who owns the file proves nothing.
  return !ownJournals(JournalSite{folder, changeNotePath(folder, cTable), cTable.toUpper()}).empty();
}

} // namespace qv::tables
