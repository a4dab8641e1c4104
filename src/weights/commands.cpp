/*
 * Each command builds its window on the stack, runs its SETUP and shows it only when SETUP
 * succeeds, so a failed SETUP shows nothing and returns false.
 */
#include "weights/commands.h"

#include "dialogs/slemaske.h"
#include "weights/konfig_wnd.h"
#include "weights/slegrp_wnd.h"

namespace qv {

bool KONFIG(desktop::Window* shell) {
  KONFIG_WND editor(shell);
  if (!editor.SETUP()) return false;
  editor.SHOW();
  return true;
}

bool DRUCKTABELLE(desktop::Window* shell) {
  SLEGRP_WND batch(shell);
  if (!batch.SETUP(nullptr, QStringLiteral("Test"))) return false;
  batch.SHOW();
  return true;
}

void installBatchEntryOpener() {
  // The opener passes the page both as owner and as SETUP's page; the QWidget argument is unused.
  setSlegrpOpener([](desktop::Window* page, QWidget*, const QString& fieldName) {
    SLEGRP_WND batch(page);
    if (batch.SETUP(page, fieldName)) batch.SHOW();
  });
}

} // namespace qv
