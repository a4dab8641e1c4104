#pragma once
// The group table of a period: names and weights of the exam groups of one
// period and part in the current trade. A window that labels or weighs its
// groups owns one of these (its _AGRP and _LNEU) and calls WECHSLEGRUPPE when
// the period or part changes.
#include "grading/context.h"
#include "grading/weights.h"

#include <QString>
#include <QStringList>
#include <QVector>

namespace qv::lists {

class GroupTable {
public:
  // Rows {group name, weight}, trimmed; 5 (part 1) or 4 (part 2) after a call,
  // empty cells while the weighting table could not be read.
  QVector<QStringList> _AGRP;
  // Regulation of July 2008: the "A" table where one exists.
  bool _LNEU = false;

  // Reads the weighting table of the period and part in the current trade
  // through HOLEGRUPPE (its message and GLABBRUCH when it is missing). The
  // context's weight source is used when given (a run's cache).
  bool WECHSLEGRUPPE(const QString& period, bool part2);
  bool WECHSLEGRUPPE(const grading::GradingContext& context, const QString& period, bool part2);

  // The table the examinees handled need (record numbers of DEVUDAZI; the
  // table is opened for the look when no one holds it open), by the one rule
  // grading::runTable: WECHSLEGRUPPE then reads that table, or none when
  // there is no examinee, and sets _LNEU to its variant.
  void FOREXAMINEES(const QVector<quint32>& records, bool part2);
  grading::RunTable need = grading::RunTable::Plain;

  // Name and weight of group i (1-based); empty when there is no such row.
  QString name(int i) const;
  QString weight(int i) const;
};

} // namespace qv::lists
