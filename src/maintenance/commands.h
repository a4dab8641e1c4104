#pragma once
// How the main window opens the maintenance windows: each opener builds the
// window with its owner, calls SETUP and shows it modal. The main program
// registers them for the commands 29986 PFAD_IN, 29957 SICHERN, 29958
// KPLSICHIMPORT and 29991 INTERNETSETUP; the main window asks its own
// questions (KPLSICHIMPORT's, QUERYCLOSE's backup offer) before it calls them.
#include "platform/desktop/window.h"

#include <QDate>
#include <functional>

namespace qv::desktop { class Dialog; }

namespace qv {

using desktop::Window;

void openPFAD_WND(Window* owner);
void openSICH_WND(Window* owner);
// lAusnahme: the current period's folder is kept from the present data.
void openSICHIMPORT_WND(Window* owner, bool lAusnahme = false);
void openINTUP_WND(Window* owner);

// Start-up, after the temp folder is known: the update check when the
// automatic check is on and its interval has passed. True when an installer
// was started (the program ends).
bool STARTUPUPDATE(Window* shell);
// Whether the automatic update check is due on the day.
bool UPDATEDUE(const QDate& today);

// Start-up, before the data path is tested: a restore that an ended program
// left half done is completed or undone. True when there was one.
bool RESTORERECOVERY();
// Start-up, after that: what the user's own backups that ended half way left
// in the backup folder, by the user's record (WorkingFolder::sweep): a
// working folder goes, a finished backup's mark goes.
void BACKUPRECOVERY();

// Tests: how the windows are shown (modal by default). Answers the previous.
using WindowRunner = std::function<void(desktop::Dialog& window)>;
WindowRunner setWindowRunner(WindowRunner runner);

} // namespace qv
