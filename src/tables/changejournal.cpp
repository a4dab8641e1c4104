#include "tables/changejournal.h"

#include "tables/tabledriver.h"

namespace qv::tables {

QString changeNotePath(const QString& folder, const QString& table) { return folder + table.toUpper() + QStringLiteral(".AEN"); }

JournalSite changeSite(const QString& folder, const QString& table) {
  return JournalSite{folder, changeNotePath(folder, table), table.toUpper(), true};
}

ChangeOutcome recoverChange(xbase::Table& t, const QString& folder, const QString& cTable, QString* protocol) {
  return recoverJournal(changeSite(folder, cTable), &t, protocol);
}

bool changeNoted(const QString& folder, const QString& cTable, xbase::Table* t) {
  const auto opened = t ? nullptr : xbase::Table::open(folder + cTable.toUpper() + QStringLiteral(".DBF"),
                                                       xbase::OpenOptions{defaultXbaseDriver(), false, true});
  return journalToTake(changeSite(folder, cTable), t ? t : opened.get());
}

bool ownChangeNoted(const QString& folder, const QString& cTable) {
  // Proven by the user's record on the note opened, as every leftover is:
  // who owns the file proves nothing. A folder that cannot be listed may
  // hold one under a run's own name.
  bool told = false;
  return !ownJournals(changeSite(folder, cTable), &told).empty() || !told;
}

} // namespace qv::tables
