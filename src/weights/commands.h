#pragma once
// The main window's commands of this module and the opener of the batch task
// entry that the point edits of the entry pages call.
#include "platform/desktop/window.h"

namespace qv {

// "KONFIG" (after the main window's own access prompt): the weighting editor
// with the main window as owner, shown modal when its SETUP succeeds. True
// when it was shown.
bool KONFIG(desktop::Window* shell);
// "DRUCKTABELLE" ("&Tabelle(Ergebnis) zur Prüfung"): the batch task entry
// without a page, for masters and printing. True when it was shown.
bool DRUCKTABELLE(desktop::Window* shell);
// Installs the opener through which a double-click into the first point
// edit of a requirement row opens the batch task entry (start-up calls it).
void installBatchEntryOpener();

} // namespace qv
