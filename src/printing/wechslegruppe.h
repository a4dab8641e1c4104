#pragma once
// The group table of a period: names and weights of the exam groups of one
// period and part in the current trade. A window that labels or weighs its
// groups owns one of these (its _AGRP and _LNEU) and calls WECHSLEGRUPPE when
// the period or part changes.
#include "grading/context.h"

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

  // Name and weight of group i (1-based); empty when there is no such row.
  QString name(int i) const;
  QString weight(int i) const;
};

} // namespace qv::lists
