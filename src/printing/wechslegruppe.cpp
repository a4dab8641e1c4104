/*
 * Fills the group names and weights of one period and part from the weighting table that
 * grading::weightRows returns for the current trade. FOREXAMINEES, when called first, reads the
 * trade and VNEU flag of the given DEVUDAZI records. It lets grading::runTable choose the table
 * into need and sets _LNEU for the 2008 variant, which WECHSLEGRUPPE passes on.
 */
#include "printing/wechslegruppe.h"

#include "grading/weights.h"
#include "settings/globals.h"
#include "printing/listpage.h"
#include "platform/xbase/table.h"
#include "tables/opendb.h"

namespace qv::lists {

namespace {
constexpr int kHeaderRow = 27;  // rows 28 to 32 head groups 1 to 5
}

bool GroupTable::WECHSLEGRUPPE(const QString& period, bool part2) {
  return WECHSLEGRUPPE(grading::GradingContext::fromGlobals(), period, part2);
}

bool GroupTable::WECHSLEGRUPPE(const grading::GradingContext& context, const QString& period, bool part2) {
  const int groups = part2 ? 4 : 5;
  // Reset before any return, so a skipped or failed read leaves 5 or 4 empty pairs instead of the
  // previous table.
  _AGRP = QVector<QStringList>(groups, QStringList{QString(), QString()});
  // No examinee at hand: no table is needed, none is asked for.
  if (need == grading::RunTable::None) return true;
  const grading::GroupAnswer answer =
      grading::weightRows(context, QStringLiteral("1"), true, period, part2, context.currentTrade, _LNEU);
  if (answer.missing) {
    G().GLABBRUCH = true;
    return false;
  }
  for (int i = 1; i <= groups; ++i) {
    // Group 1 sits at row index 27 and group 5 at index 31; a shorter answer leaves the later
    // groups empty.
    const int row = kHeaderRow + i - 1;
    if (row < answer.rows.size() && answer.rows[row].size() >= 3)
      _AGRP[i - 1] = QStringList{answer.rows[row][1].trimmed(), answer.rows[row][2].trimmed()};
  }
  return true;
}

void GroupTable::FOREXAMINEES(const QVector<quint32>& records, bool part2) {
  QVector<grading::ExamineeRegulation> examinees;
  auto read = [&](xbase::Table& t) {
    // The cursor is restored afterwards so a table held open elsewhere keeps its position; record
    // 0 is not restored.
    const quint32 here = t.recNo();
    for (quint32 r : records)
      if (t.goTo(r) && !t.eof())
        examinees.append({grading::recordTrade(t, G().GCBERUF), t.getLogical(QStringLiteral("VNEU"))});
    if (here > 0) t.goTo(here);
  };
  // With no records the table is not opened, so runTable sees an empty list.
  if (G().GODEVUDAZI && G().GODEVUDAZI->isOpen()) {
    read(*G().GODEVUDAZI);
  } else if (!records.isEmpty() && OPENDB(QStringLiteral("DEVUDAZI"), true, true, false)) {
    CloseExaminees closer;
    read(*G().GODEVUDAZI);
  }
  need = grading::runTable(part2, examinees);
  _LNEU = need == grading::RunTable::Regulation2008;
}

QString GroupTable::name(int i) const { return i >= 1 && i <= _AGRP.size() ? _AGRP[i - 1].value(0) : QString(); }
QString GroupTable::weight(int i) const { return i >= 1 && i <= _AGRP.size() ? _AGRP[i - 1].value(1) : QString(); }

} // namespace qv::lists
