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

RebuildJournal::RebuildJournal(const QString& folder, const QString& table)
    : Journal(swapSite(folder, table), QStringLiteral("Austausch der Index-Dateien")), folder_(folder), table_(table) {}

bool RebuildJournal::write(const std::vector<xbase::BesideMove>& moves, const xbase::Table* held) {
  // A new table file renumbers the records: it waits for a change left standing.
  const auto tableFile = [this](const xbase::BesideMove& m) { return QFileInfo(m.target).fileName().toUpper() == table_.toUpper() + ".DBF"; };
  if (failure_ = held && std::ranges::any_of(moves, tableFile) ? renumberingWaits(*held) : QString(); !failure_.isEmpty()) return false;
  // Only moves inside the folder itself are noted (by name), or from a
  // take-over's working folder directly in it.
  const QString ownFolder = QDir::cleanPath(QDir(folder_).absolutePath());
  const auto folderOf = [](const QString& file) { return QDir::cleanPath(QFileInfo(file).absolutePath()); };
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
    replace(temp, QFileInfo(m.target).fileName());
    undo.prepend(temp);  // the table's copy goes last
  }
  // A take-over's working folder goes with its journal, where the user's
  // record proves it (what it still holds is no longer needed).
  if (!work.isEmpty()) {
    remove(work);
    undo << work;
  }
  for (const QString& name : undo) undoRemoves(name);
  return Journal::write(nullptr, &failure_);
}

ChangeOutcome recoverRebuild(const QString& folder, const QString& cTable, bool* undone) {
  return recoverJournal(swapSite(folder, cTable), nullptr, nullptr, undone);
}

bool swapToSettle(const QString& folder, const QString& cTable) { return journalToTake(swapSite(folder, cTable), nullptr); }

bool settleNotedSwap(xbase::Table& t, const QString& folder, const QString& cTable, bool* blocked) {
  const bool stop = stillStanding(recoverRebuild(folder, cTable));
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
