#pragma once
// The main window's index rebuild and the index check at start-up.
#include "tables/shellservices.h"

#include <QString>

namespace qv {

// Rebuilds the index tags of DEVUDAZI and PRUEFER (or of one table, or one
// tag) with the tables packed, and runs the requirement check and the
// attempt-chain check with their reports; erases the marker "Reindex.dat"
// unless a pack waited for a change left standing. False when the user said
// No or a table or tag could not be rebuilt.
bool REINDEX(ShellServices& shell, bool lAsk = true, const QString& cTable = QString(),
             const QString& cTag = QString(), bool lChains = true);
// Rebuilds every missing tag file of the start-up's list. Always true.
bool INDEX_PRUEF(ShellServices& shell);
// The start's rebuild where the marker "Reindex.dat" lies in the program
// folder; the rebuild erases it once it ran whole (its pack did not wait).
void rebuildWhereMarked(ShellServices& shell);

} // namespace qv
