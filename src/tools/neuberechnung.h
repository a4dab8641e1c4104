#pragma once
// The recalculation protocol: lists the examinees of one period and part
// whose points are incomplete or whose results are missing. It reads the
// examinee table and the weighting tables and writes only the protocol.
#include "platform/desktop/window.h"

#include <QHash>
#include <QString>
#include <functional>

namespace qv {

namespace grading {
struct GradingContext;
}
namespace xbase {
class Table;
}

// What the completeness check needs of the weighting table of one trade and
// regulation: whether it is missing and how many sub-areas of each group
// carry a weight. Each table is asked for once per run.
class RecalcWeights {
public:
  RecalcWeights(const grading::GradingContext& context, const QString& period, bool part2);
  struct Areas {
    bool missing = false;
    int count[5] = {0, 0, 0, 0, 0};
  };
  const Areas& of(const xbase::Table& devudazi);

private:
  const grading::GradingContext& context_;
  QString period_;
  bool part2_;
  QHash<QString, Areas> known_;
};

// The findings of one record of the chosen period and part, as the protocol
// writes them after the name; empty when nothing is missing. Pages are
// measured against the weighting table of the record's own trade and
// regulation; when that table is missing, only that is said.
QString recalcFindings(RecalcWeights& weights, const xbase::Table& devudazi, bool part2);

struct RecalcRun {
  bool ran = false;        // false: the protocol could not be written
  int entries = 0;         // examinees listed
  bool cancelled = false;
  QString protocol;        // the protocol's path
};

// The tool of the database tools window. setControls disables/enables the
// window around the run; busy is up while the table is walked.
RecalcRun PSHERGEBNISSE(desktop::Window* owner, const QString& period, bool part2,
                        const std::function<void(bool)>& setControls, bool& busy);

} // namespace qv
