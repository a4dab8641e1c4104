#pragma once
// The copy of the data folder's tables for safekeeping (the backups, the copy
// of the data path): taken while the tables are held, and only while no
// change stands in the data folder (tables/copywaits.h).
#include "maintenance/copyrun.h"
#include "tables/copywaits.h"

#include <functional>

namespace qv {

// Runs copy while the tables of the data folder dataPath are held under
// their file lock (DataTableHold), where no change stands in the folder
// before it (tables::copyWaits), and fails it where one stands after it (a
// note written while the copy ran, its steps waiting for the tables held,
// is half in the copy). A refused lock or a wait is the result's failure,
// nothing copied after it; *waited where a change stood.
os::OpResult copyWhileHeld(Window* owner, const QString& dataPath, tables::CopyRoad road,
                           const std::function<os::OpResult()>& copy, bool* waited = nullptr);

} // namespace qv
