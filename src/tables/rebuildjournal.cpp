#include "tables/rebuildjournal.h"

#include "tables/changejournal.h"
#include "tables/structures.h"
#include "tables/tabledriver.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace qv::tables {

namespace {

JournalSite swapSite(const QString& folder, const QString& cTable) {
  return JournalSite{folder, rebuildJournalPath(folder, cTable), cTable.toUpper()};
}

// The tags of cTable whose files in folder do not fit t (xbase::tagFitsTable,
// every record); with missing, those without a file too.
std::vector<TagSpec> misfits(xbase::Table& t, const QString& folder, const QString& cTable, bool missing) {
  const QVector<TagSpec> tags = INDEXTAGS(cTable);
  std::vector<xbase::TagFit> fits;  // checked together: one read of the table for all
  for (const TagSpec& tag : tags) fits.push_back({folder + tag.name + xbase::tagExtension(t.driver()), tag.expression});
  std::vector<TagSpec> out;
  for (size_t i : xbase::unfitTags(t, fits, missing)) out.push_back(tags[qsizetype(i)]);
  return out;
}

} // namespace

bool isImportFolderName(const QString& name) {
  // The prefix and six ASCII letters or digits, nothing else.
  static const QRegularExpression form(
      QRegularExpression::anchoredPattern(QRegularExpression::escape(kImportFolderPrefix) + QStringLiteral("[0-9a-zA-Z]{6}")));
  return form.match(name).hasMatch();
}

QString rebuildJournalPath(const QString& folder, const QString& table) {
  return folder + table.toUpper() + QStringLiteral(".JNL");
}

RebuildJournal::~RebuildJournal() { remove(); }

void RebuildJournal::remove() {
  if (const auto journal = std::move(journal_)) journal->finish();
}

void RebuildJournal::keep() {
  if (const auto journal = std::move(journal_)) journal->keep();
}

bool RebuildJournal::write(const std::vector<xbase::BesideMove>& moves, const xbase::Table* held) {
  // A new table file renumbers the records: it waits for a change left standing.
  const auto tableFile = [this](const xbase::BesideMove& m) { return QFileInfo(m.target).fileName().toUpper() == table_.toUpper() + ".DBF"; };
  if (failure_ = held && std::ranges::any_of(moves, tableFile) ? renumberingWaits(*held) : QString(); !failure_.isEmpty()) return false;
  // Only moves inside the folder itself are noted (by name), or from a
  // take-over's working folder directly in it.
  const QString ownFolder = QDir::cleanPath(QDir(folder_).absolutePath());
  const auto folderOf = [](const QString& file) { return QDir::cleanPath(QFileInfo(file).absolutePath()); };
  auto journal = std::make_unique<Journal>(swapSite(folder_, table_), QStringLiteral("Austausch der Index-Dateien"));
  QString work;
  QStringList undo;
  for (const xbase::BesideMove& m : moves) {
    if (folderOf(m.target) != ownFolder) return false;
    QString temp = QFileInfo(m.temp).fileName();
    if (folderOf(m.temp) != ownFolder) {
      const QString workFolder = folderOf(m.temp);
      work = QFileInfo(workFolder).fileName();
      if (!isImportFolderName(work) || folderOf(workFolder) != ownFolder) return false;
      temp = work + u'/' + temp;
    }
    journal->replace(temp, QFileInfo(m.target).fileName());
    undo.prepend(temp);  // the table's copy goes last
  }
  // A take-over's working folder goes with its journal, where the user's
  // record proves it (what it still holds is no longer needed).
  if (!work.isEmpty()) {
    journal->remove(work);
    undo << work;
  }
  for (const QString& name : undo) journal->undoRemoves(name);
  if (!journal->write(nullptr, &failure_)) return false;
  journal_ = std::move(journal);
  return true;
}

RebuildRecovery recoverRebuild(const QString& folder, const QString& cTable) {
  bool undone = false;
  switch (recoverJournal(swapSite(folder, cTable), nullptr, nullptr, &undone)) {
  case ChangeOutcome::None: return RebuildRecovery::None;
  case ChangeOutcome::Applied: return undone ? RebuildRecovery::Undone : RebuildRecovery::Finished;
  case ChangeOutcome::Left: return RebuildRecovery::Refused;
  default: return RebuildRecovery::Blocked;
  }
}

bool swapToSettle(const QString& folder, const QString& cTable) { return journalToTake(swapSite(folder, cTable), nullptr); }

bool settleNotedSwap(xbase::Table& t, const QString& folder, const QString& cTable, bool* blocked) {
  const bool stop = recoverRebuild(folder, cTable) == RebuildRecovery::Blocked;
  if (blocked) *blocked = stop;
  if (stop) return false;
  std::vector<xbase::TagDefinition> build;
  t.closeTags();
  for (const TagSpec& tag : misfits(t, folder, cTable, true)) build.push_back({folder + tag.name, tag.expression});
  if (build.empty()) return true;
  const bool ok = t.createTags(build);
  t.closeTags();
  return ok;
}

QStringList staleTags(const QString& folder, const QString& cTable) {
  QStringList stale;
  // No table (or none that opens): no tag of it is stale.
  auto t = xbase::Table::open(folder + cTable + QStringLiteral(".DBF"), xbase::OpenOptions{defaultXbaseDriver(), false, true});
  if (!t) return stale;
  for (const TagSpec& tag : misfits(*t, folder, cTable, false)) stale << tag.name;
  return stale;
}

} // namespace qv::tables
