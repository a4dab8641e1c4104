#include "tables/changejournal.h"

namespace qv::tables {

QString changeNotePath(const QString& folder, const QString& table) { return folder + table.toUpper() + QStringLiteral(".AEN"); }

ChangeOutcome recoverChange(xbase::Table& t, const QString& folder, const QString& cTable, QString* protocol) {
  return recoverJournal(JournalSite{folder, changeNotePath(folder, cTable), cTable.toUpper()}, &t, protocol);
}

QString changeFinishedLaterText() {
  return QStringLiteral("Die Änderung ist vermerkt und wird beim nächsten Öffnen der Prüflingsdatei abgeschlossen.");
}

bool changeNoted(const QString& folder, const QString& cTable) {
  return journalStands(JournalSite{folder, changeNotePath(folder, cTable), cTable.toUpper()});
}

bool ownChangeNoted(const QString& folder, const QString& cTable) {
  // Proven by the user's record on the note opened, as every leftover is:
  // who owns the file proves nothing.
  return !ownJournals(JournalSite{folder, changeNotePath(folder, cTable), cTable.toUpper()}).empty();
}

} // namespace qv::tables
