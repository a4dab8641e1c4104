#pragma once
// The main window's handlers of the maintenance commands and of its three
// maintenance duties at start-up and at the end. The main window registers
// the commands under their menu ids and calls the duties from its start-up,
// QUERYCLOSE and data-path emergency:
//   29986 PFAD_IN, 29957 SICHERN, 29958 KPLSICHIMPORT, 29991 INTERNETSETUP,
//   29992 MANUELLUPDATE.
#include "platform/desktop/window.h"

#include <QDate>
#include <functional>

namespace qv::desktop { class Dialog; }

namespace qv {

using desktop::Window;

void PFAD_IN(Window* shell);
void SICHERN(Window* shell);
// Asks first; on Yes opens the restore window (lAusnahme: keep the current period).
void KPLSICHIMPORT(Window* shell, bool lAusnahme = false);
void INTERNETSETUP(Window* shell);
// The update check with its report; afterwards the main window closes when
// an installer was started.
void MANUELLUPDATE(Window* shell);

// Start-up, after the temp folder is known and before the data path is
// tested: completes or undoes an interrupted restore, then runs the update
// check when it is due. True when the program is to end (an installer runs).
bool STARTUPMAINTENANCE(Window* shell);
// Whether the automatic update check is due today.
bool UPDATEDUE(const QDate& today);

// QUERYCLOSE's backup offer (unless GLBEENDEN is set): asks when data were
// saved since the start and opens the backup window on Yes.
void QUERYCLOSEBACKUP(Window* shell);

// The data-path emergency of the start-up: explains, opens the data path,
// and offers the restore of a backup; the program ends afterwards.
void KPLSICHIMPORTNOT(Window* shell);

// Tests: how the windows are shown (modal by default). Answers the previous.
using WindowRunner = std::function<void(desktop::Dialog& window)>;
WindowRunner setWindowRunner(WindowRunner runner);

} // namespace qv
