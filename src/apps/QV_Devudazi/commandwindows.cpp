// The table of the windows that the other parts of the program open from the
// main menu. A part registers its window by adding one row: the handler name
// of its command and a function that opens the window with the given owner
// (construct, SETUP, SHOW). Until a row exists, the command stays disabled in
// menu, toolbar and key (see shell/commands.h).
#include "commandwindows.h"

#include "maintenance/shellhooks.h"
#include "maintenance/update.h"
#include "settings/globals.h"
#include "settings/messages.h"

#include "shell/appstart.h"
#include "shell/commands.h"
#include "shell/shellwindow.h"
#include "weights/commands.h"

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
    {"KONFIG", [](STANDARDSHELLWINDOW&, desktop::Window* owner, const QVariantList&) { KONFIG(owner); }},
    {"DRUCKTABELLE", [](STANDARDSHELLWINDOW&, desktop::Window* owner, const QVariantList&) { DRUCKTABELLE(owner); }},
};

} // namespace

void registerProgramParts() {
  for (const CommandWindow& w : kWindows) registerCommandWindow(QString::fromLatin1(w.handler), w.open);
  startHooks().updateCheck = [](STANDARDSHELLWINDOW& shell) { return INTERNETUPDATE(&shell); };
  // A double-click into a requirement row's first point edit opens the batch task entry.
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
