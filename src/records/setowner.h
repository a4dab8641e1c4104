#pragma once
// A window that takes an examiner set from the set list (the entry windows):
// PRUEFERSET's 3 x 3 rows, the examiner of each group per row.
#include <QStringList>
#include <QVector>

namespace qv {

class UpdateSetOwner {
public:
  virtual ~UpdateSetOwner() = default;
  virtual void UPDATESET(const QVector<QStringList>& set) = 0;
};

} // namespace qv
