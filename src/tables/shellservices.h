#pragma once
// What the table maintenance needs of the main window. The main window
// (STANDARDSHELLWINDOW) implements this interface; the start-up check, the
// reorganisation window and the index rebuild reach it from any window
// through the owner chain (SHELLSERVICES), so they stay below the shell.
//
// The main window implements REINDEX and TABELLENLOESCH by handing itself to
// the functions of the same names in shell/reindex.h and shell/dbfneu.h:
//   bool REINDEX(bool a, const QString& t, const QString& g, bool c) override
//   { return qv::REINDEX(*this, a, t, g, c); }
// The default arguments below belong to this interface: callers reach them
// through a ShellServices pointer or reference (SHELLSERVICES answers one).
#include "platform/desktop/window.h"

#include <QString>
#include <functional>

namespace qv {

class ShellServices {
public:
  virtual ~ShellServices() = default;

  // The main window as owner of boxes and dialogs.
  virtual desktop::Window* shellWindow() = 0;
  // false: the main menu keeps only its exit, help, about and web-page items;
  // true: the whole main menu is enabled again, whatever its state before.
  virtual void HAUPTMENUE(bool lEnable) = 0;
  // The text of the main window's status bar.
  virtual void SETSTATUSTEXT(const QString& cText) = 0;
  // true: the hourglass over the main window; false: the arrow again.
  virtual void SETBUSYPOINTER(bool lBusy) = 0;
  // Rebuild of the index tags (lAsk: question before, notice after; cTable
  // "DEVUDAZI", "PRUEFER" or empty for both; cTag one tag or empty for all;
  // lChains: the attempt-chain check after the examinee table).
  virtual bool REINDEX(bool lAsk = true, const QString& cTable = QString(), const QString& cTag = QString(),
                       bool lChains = true) = 0;
  // Erases the examinees' task tables of every period after a question.
  virtual void TABELLENLOESCH() = 0;
};

// The requirement check per tab page (PRUEFANFORDERUNGEN of the grading
// rules) that the index rebuild runs after the examinee table: its report
// text, empty when there is nothing to report. The grading installs it; until
// then the rebuild's step shows nothing.
using RequirementCheck = std::function<QString(desktop::Window* owner)>;
void SETANFORDERUNGSPRUEFUNG(RequirementCheck check);
QString ANFORDERUNGSPRUEFUNG(desktop::Window* owner);

// The main window's services, found along the owner chain of window; null
// when the chain has no main window (before it exists).
ShellServices* SHELLSERVICES(desktop::Window* window);

} // namespace qv
