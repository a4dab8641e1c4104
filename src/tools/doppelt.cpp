/*
 * Finds examinee records that repeat a training-contract number and deletes the surplus ones after
 * asking. scanDuplicates walks the table once and groups records by trimmed AVNR in a hash, while
 * a list keeps the order in which numbers were first seen. It counts what it sees and, for each
 * group, keeps the plain record with the most filled fields. PSHDOPPELT opens DEVUDAZI, shows the
 * counts and, on Yes, deletes the listed record numbers, packs and closes. It then rebuilds the
 * indexes when anything was deleted and checks the repeat chains.
 */
#include "tools/doppelt.h"

#include "grading/passdecision.h"
#include "platform/desktop/interaction.h"
#include "platform/xbase/table.h"
#include "settings/globals.h"
#include "tables/folgenummer.h"
#include "tables/opendb.h"
#include "tables/shellservices.h"

#include <QHash>

namespace qv {

namespace {

// How many of the point and result fields hold something: the pages and
// the two parts' stored results.
int filled(const xbase::Table& t, const std::vector<int>& fields) {
  // A field index below zero means the table lacks that field, so it adds nothing, and blank
  // fields add nothing; the two stored results are added as ints.
  int n = 0;
  for (int i : fields)
    if (i >= 0 && !t.getString(i).trimmed().isEmpty()) ++n;
  const grading::StoredResults saved = grading::storedResults(t);
  return n + int(saved.credit) + int(saved.share);
}

struct Group {
  // Repeaters are never put here, so they can never be chosen for deletion.
  std::vector<std::pair<quint32, int>> plain;  // records without repeat code: (recno, filled fields)
};

} // namespace

DuplicateScan scanDuplicates(xbase::Table& t) {
  DuplicateScan s;
  std::vector<int> points;
  for (const char* f : {"G1", "G2", "G3", "G4", "G5", "G1_G", "G2_G", "G3_G", "G4_G"})
    points.push_back(t.fieldIndex(QLatin1String(f)));
  // Either index may be -1: without AVNR every record counts as without number, and without WH no
  // record is a repeater.
  const int avnr = t.fieldIndex(QStringLiteral("AVNR")), wh = t.fieldIndex(QStringLiteral("WH"));
  // Number -> its records; the first occurrence is found in constant time.
  QHash<QString, Group> groups;
  // QHash iterates in no fixed order, so groups are visited in first-seen order through this list.
  QStringList order;
  for (t.goTop(); !t.eof(); t.skip()) {
    ++s.visited;
    const QString number = avnr >= 0 ? t.getString(avnr).trimmed() : QString();
    if (number.isEmpty()) {
      ++s.withoutNumber;
      continue;
    }
    const bool repeater = wh >= 0 && !t.getString(wh).trimmed().isEmpty();
    auto it = groups.find(number);
    if (it == groups.end()) {
      ++s.firsts;
      it = groups.insert(number, Group{});
      order.append(number);
    } else {
      ++s.repeats;
      // A repeater that is itself the first record of its number counts among the firsts, not
      // here.
      if (repeater) ++s.repeatsInRepeaters, ++s.keptRepeaters;
    }
    if (!repeater) it->plain.emplace_back(t.recNo(), filled(t, points));
  }
  for (const QString& number : order) {
    const Group& g = groups[number];
    // One plain record, or none, leaves nothing to delete, e.g. a repeater followed by a single
    // plain record.
    if (g.plain.size() < 2) continue;
    size_t best = 0;
    for (size_t i = 1; i < g.plain.size(); ++i)
      if (g.plain[i].second > g.plain[best].second) best = i;
    for (size_t i = 0; i < g.plain.size(); ++i)
      if (i != best) s.toDelete.push_back(g.plain[i].first);
  }
  // Sorted so deletion runs in record order, whatever the group order.
  std::sort(s.toDelete.begin(), s.toDelete.end());
  return s;
}

int PSHDOPPELT(desktop::Window* owner) {
  QWidget* w = desktop::widgetOf(owner);
  // The open is exclusive; when another handle holds the table it fails, and -1 comes back before
  // any question is shown.
  if (!OPENDB(QStringLiteral("DEVUDAZI"), false)) return -1;
  xbase::Table& t = *G().GODEVUDAZI;
  const DuplicateScan s = scanDuplicates(t);
  const QString nl = QStringLiteral("\r\n");
  const QString question =
      QStringLiteral("Es wurden %1 Datensätze durchlaufen.").arg(s.visited) + nl +
      QStringLiteral("Es wurden %1 Datensätze ohne Ausbildungs-Vertrags-Nummern erkannt.").arg(s.withoutNumber) + nl +
      QStringLiteral("Es wurden %1  erste Ausbildungs-Vertrags-Nummern erkannt.").arg(s.firsts) + nl +
      QStringLiteral("Es wurden %1 doppelte Ausbildungs-Vertrags-Nummern gefunden.").arg(s.repeats) + nl +
      QStringLiteral("Davon sind %1 in Wiederholern.").arg(s.repeatsInRepeaters) + nl + nl +
      QStringLiteral("Sollen die doppelten Prüflings-Datensätze gelöscht werden (ohne Wiederholer) ?");
  if (!desktop::askYesNo(w, QStringLiteral("Prüflings-Doubletten"), question)) {
    DATABASECLOSE();
    return -1;
  }
  int deleted = 0;
  for (quint32 r : s.toDelete) {
    t.goTo(r);
    if (t.deleteRecord()) ++deleted;
  }
  // Deleted records are only marked until this pack, so deleting by the saved record numbers
  // before it uses the numbers the scan saw.
  t.pack();
  DATABASECLOSE();
  if (deleted > 0)
    if (ShellServices* shell = SHELLSERVICES(owner)) shell->REINDEX(false);
  tables::checkAllChains(owner);
  desktop::infoBox(w, QStringLiteral("Fertig !"),
                   QStringLiteral("Es wurden %1 Datensätze gelöscht !").arg(deleted) + nl +
                       QStringLiteral("%1 Wiederholer wurden nicht gelöscht (ggf. manuell löschen).").arg(s.keptRepeaters));
  return deleted;
}

} // namespace qv
