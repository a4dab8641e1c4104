/*
 * Opens the maintenance windows through one shared runner: each opener builds its window, calls
 * SETUP and, only when that succeeds, hands it to the runner set by setWindowRunner, or shows it
 * modal when none is set. Also holds the start-up steps (the update-due check and both
 * recoveries), which read their folders and settings from the globals.
 */
#include "maintenance/commands.h"

#include "maintenance/copyrun.h"
#include "maintenance/intup_wnd.h"
#include "maintenance/pfad_wnd.h"
#include "maintenance/restore.h"
#include "maintenance/sich_wnd.h"
#include "maintenance/sichimport_wnd.h"
#include "maintenance/update.h"
#include "platform/base/clock.h"
#include "platform/base/number.h"
#include "settings/globals.h"

namespace qv {

namespace {

WindowRunner& runner() {
  static WindowRunner r;
  return r;
}

void run(desktop::Dialog& w) {
  if (runner())
    runner()(w);
  else
    w.SHOW(desktop::Dialog::Modal);
}

} // namespace

// Swapping hands the caller the previous runner to put back later; an empty runner restores modal
// showing.
WindowRunner setWindowRunner(WindowRunner r) {
  std::swap(runner(), r);
  return r;
}

void openPFAD_WND(Window* owner) {
  PFAD_WND w(owner);
  if (w.SETUP()) run(w);
}

void openSICH_WND(Window* owner) {
  SICH_WND w(owner);
  if (w.SETUP()) run(w);
}

void openSICHIMPORT_WND(Window* owner, bool lAusnahme) {
  SICHIMPORT_WND w(owner);
  if (w.SETUP(lAusnahme)) run(w);
}

void openINTUP_WND(Window* owner) {
  INTUP_WND w(owner);
  if (w.SETUP()) run(w);
}

bool UPDATEDUE(const QDate& today) {
  const Globals& g = G();
  if (!g.GLUPDATEINFO) return false;
  // With no date recorded, counting starts today, so an interval of 0 is due at once.
  const QDate last = g.GDUPDATEDATUM.isValid() ? g.GDUPDATEDATUM : today;
  // The interval is held as text and read by its leading number ("7 Tage" is
  // seven days, an empty text none); a date beyond the calendar is never due.
  const QDate due = last.addDays(base::parseInt(g.GCINTERVALL));
  return due.isValid() && due <= today;
}

// INTERNETUPDATE runs only when the check is due, through the short-circuit of &&.
bool STARTUPUPDATE(Window* shell) { return UPDATEDUE(base::today()) && INTERNETUPDATE(shell, false); }

bool RESTORERECOVERY() {
  return !G().GCDATENPFAD.isEmpty() && completeInterruptedRestore(G().GCDATENPFAD);
}

void BACKUPRECOVERY() {
  if (!G().GCSICHPFAD.isEmpty()) WorkingFolder::sweep(G().GCSICHPFAD);
}

} // namespace qv
