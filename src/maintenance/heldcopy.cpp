/*
 * Holds the data folder's tables under their file lock and refuses the copy where copyWaits
 * reports a standing change. Otherwise it runs the copy and looks again, so a change that appeared
 * during the copy fails the result. The hold is a local that stays in scope across both looks and
 * the copy.
 */
#include "maintenance/heldcopy.h"

namespace qv {

os::OpResult copyWhileHeld(Window* owner, const QString& dataPath, tables::CopyRoad road,
                           const std::function<os::OpResult()>& copy, bool* waited) {
  os::OpResult r;
  DataTableHold hold;
  QString refused;
  if (!hold.acquire(owner, dataPath, DataTableHold::FileLock, &refused)) {
    r.fail(refused + QStringLiteral(": die Tabelle konnte nicht gesperrt werden"), 32);
    return r;
  }
  // The same look before the copy and after it, the tables still held.
  const auto standing = [&] {
    const QString waits = tables::copyWaits(dataPath, road);
    if (!waits.isEmpty()) r.fail(waits, 16);
    if (waited && !waits.isEmpty()) *waited = true;
    return !waits.isEmpty();
  };
  if (standing()) return r;
  r = copy();
  // The second look runs only after a copy that succeeded; a failed copy keeps its own failure and
  // code.
  if (r.ok) standing();
  return r;
}

} // namespace qv
