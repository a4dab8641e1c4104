#pragma once
// Deleting repeated examinee records: records that share a training-contract
// number (AVNR, compared after trimming, case counts) and have no repeat code
// (WH). Of those, the one with the most filled point and result fields stays
// (the first in record order on a tie), so that a record holding entered
// points is never deleted in favour of an empty one; repeat-examination
// records are never deleted.
#include "platform/desktop/window.h"

#include <QtGlobal>
#include <vector>

namespace qv {

namespace xbase {
class Table;
}

struct DuplicateScan {
  int visited = 0, withoutNumber = 0, firsts = 0, repeats = 0, repeatsInRepeaters = 0;
  std::vector<quint32> toDelete;  // record numbers, in record order
  int keptRepeaters = 0;          // later records of a number kept for their repeat code
};

// One walk over the table (deleted records hidden by the table's filter).
DuplicateScan scanDuplicates(xbase::Table& table);

// The tool of the database tools window: opens DEVUDAZI exclusively, reports
// the counts, and after Yes deletes, packs, rebuilds the indexes through the
// main window and checks the repeat chains. Answers the number deleted (-1:
// nothing done).
int PSHDOPPELT(desktop::Window* owner);

} // namespace qv
