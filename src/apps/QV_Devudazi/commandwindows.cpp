// The table of the windows that the other parts of the program open from the
// main menu. A part registers its window by adding one row: the handler name
// of its command and a function that opens the window with the given owner
// (construct, SETUP, SHOW). Until a row exists, the command stays disabled in
// menu, toolbar and key (see shell/commands.h).
#include "commandwindows.h"

#include "maintenance/commands.h"
#include "maintenance/pfad_wnd.h"
#include "maintenance/shellhooks.h"
#include "maintenance/update.h"
#include "settings/globals.h"
#include "shell/passw_wnd.h"

#include "shell/appstart.h"
#include "shell/commands.h"
#include "shell/shellwindow.h"

namespace qv {

namespace {

struct CommandWindow {
  const char* handler;
  CommandOpener open;
};

const CommandWindow kWindows[] = {
    // {"PRUEFLINGDB", [](STANDARDSHELLWINDOW& shell, desktop::Window* owner, const QVariantList& args) { ... }},
    {"MANUELLUPDATE",
     [](STANDARDSHELLWINDOW& shell, desktop::Window*, const QVariantList&) {
       // A started setup or update program ends this one without questions.
       if (INTERNETUPDATE(&shell, true) || G().GLBEENDEN) {
         G().GLBEENDEN = true;
         shell.FILEEXIT();
       }
     }},
    {"PFAD_IN", [](STANDARDSHELLWINDOW&, desktop::Window* owner, const QVariantList&) { openPFAD_WND(owner); }},
    {"SICHERN", [](STANDARDSHELLWINDOW&, desktop::Window* owner, const QVariantList&) { openSICH_WND(owner); }},
    {"KPLSICHIMPORT",
     [](STANDARDSHELLWINDOW&, desktop::Window* owner, const QVariantList& args) {
       openSICHIMPORT_WND(owner, args.value(0).toBool());
     }},
    {"INTERNETSETUP", [](STANDARDSHELLWINDOW&, desktop::Window* owner, const QVariantList&) { openINTUP_WND(owner); }},
};

} // namespace

void registerProgramParts() {
  for (const CommandWindow& w : kWindows) registerCommandWindow(QString::fromLatin1(w.handler), w.open);
  startHooks().updateCheck = [](STANDARDSHELLWINDOW& shell) { return INTERNETUPDATE(&shell); };
  startHooks().dataPathRecovery = [](STANDARDSHELLWINDOW&) { RESTORERECOVERY(); };
  // Folders, files and links of the maintenance windows open through the main window.
  setPathOpener([](desktop::Window* owner, const QString& path) {
    if (STANDARDSHELLWINDOW* shell = shellOf(owner))
      shell->CALLEXPLORER(owner, path);
    else
      openPathOnDesktop(owner, path);
  });
  // Switching the start password off needs the start password.
  setStartPasswordCheck([](desktop::Window* owner) {
    PASSW_WND lock(owner, startPasswordVerifier());
    lock.SETUP();
    lock.SHOW(desktop::Dialog::Modal);
    return lock.granted();
  });
}

} // namespace qv
