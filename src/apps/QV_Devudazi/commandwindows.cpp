// The table of the windows that the other parts of the program open from the
// main menu. A part registers its window by adding one row: the handler name
// of its command and a function that opens the window with the given owner
// (construct, SETUP, SHOW). Until a row exists, the command stays disabled in
// menu, toolbar and key (see shell/commands.h).
#include "commandwindows.h"

#include "maintenance/commands.h"
#include "maintenance/shellhooks.h"
#include "printing/druck_wnd.h"
#include "printing/drucklz_wnd.h"
#include "printing/pliste_wnd.h"
#include "printing/stat_wnd.h"
#include "records/such_wnd.h"
#include "settings/messages.h"
#include "weights/commands.h"

#include "shell/appstart.h"
#include "shell/commands.h"
#include "shell/shellwindow.h"

namespace qv {

namespace {

struct CommandWindow {
  const char* handler;
  CommandOpener open;
};

// The opener of a command whose window takes the main window as owner.
template <auto open>
CommandOpener withShell() {
  return [](STANDARDSHELLWINDOW& shell, desktop::Window*, const QVariantList&) { open(&shell); };
}
// The opener of a command whose window takes the caller as owner (the
// interface chooser calls these with itself).
template <auto open>
CommandOpener withOwner() {
  return [](STANDARDSHELLWINDOW&, desktop::Window* owner, const QVariantList&) { open(owner); };
}

const CommandWindow kWindows[] = {
    // Examinee and examiner records
    {"PRUEFLINGDB", withOwner<&PRUEFLINGDB>()},
    // Group weights and task tables
    {"KONFIG", withShell<&KONFIG>()},
    {"DRUCKTABELLE", withShell<&DRUCKTABELLE>()},
    // Printing
    {"DRUCKEN",
     [](STANDARDSHELLWINDOW& shell, desktop::Window*, const QVariantList& args) {
       ergebnisliste::DRUCKEN(&shell, args.value(0).toUInt(), args.value(1).toString(), args.value(2).toBool());
     }},
    {"LAUFZETTEL", withShell<&lists::LAUFZETTEL>()},
    {"STATISTIK", withShell<&lists::STATISTIK>()},
    {"PLISTE", withShell<&lists::PLISTE>()},
    // System settings, backup and restore, internet update
    {"PFAD_IN", withShell<&PFAD_IN>()},
    {"SICHERN", withShell<&SICHERN>()},
    {"KPLSICHIMPORT",
     [](STANDARDSHELLWINDOW& shell, desktop::Window*, const QVariantList& args) {
       KPLSICHIMPORT(&shell, args.value(0).toBool());
     }},
    {"INTERNETSETUP", withOwner<&INTERNETSETUP>()},
    {"MANUELLUPDATE", withShell<&MANUELLUPDATE>()},
};

} // namespace

void registerProgramParts() {
  for (const CommandWindow& w : kWindows) registerCommandWindow(QString::fromLatin1(w.handler), w.open);
  // At the update check's place in the start-up: an interrupted restore is
  // completed or undone, then the update check runs when it is due.
  startHooks().updateCheck = [](STANDARDSHELLWINDOW& shell) { return STARTUPMAINTENANCE(&shell); };
  installBatchEntryOpener();
  // Files and folders that windows open for the user go through the main window's CALLEXPLORER.
  setPathOpener([](desktop::Window* owner, const QString& path) {
    if (auto* shell = dynamic_cast<STANDARDSHELLWINDOW*>(GETSHELL(owner)))
      shell->CALLEXPLORER(owner, path);
    else
      openPathOnDesktop(owner, path);
  });
}

} // namespace qv
