// The table of the windows that the other parts of the program open from the
// main menu. A part registers its window by adding one row: the handler name
// of its command and a function that opens the window with the given owner
// (construct, SETUP, SHOW). Until a row exists, the command stays disabled in
// menu, toolbar and key (see shell/commands.h).
#include "commandwindows.h"

#include "maintenance/update.h"
#include "printing/druck_wnd.h"
#include "printing/drucklz_wnd.h"
#include "printing/pliste_wnd.h"
#include "printing/stat_wnd.h"
#include "settings/globals.h"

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
    // The lists: the result list from the menu (no arguments) or from an entry
    // window's print button (record number, period, part 2).
    {"DRUCKEN",
     [](STANDARDSHELLWINDOW& shell, desktop::Window*, const QVariantList& args) {
       ergebnisliste::DRUCKEN(&shell, args.value(0).toUInt(), args.value(1).toString(), args.value(2).toBool());
     }},
    {"LAUFZETTEL", [](STANDARDSHELLWINDOW& shell, desktop::Window*, const QVariantList&) { lists::LAUFZETTEL(&shell); }},
    {"STATISTIK", [](STANDARDSHELLWINDOW& shell, desktop::Window*, const QVariantList&) { lists::STATISTIK(&shell); }},
    {"PLISTE", [](STANDARDSHELLWINDOW& shell, desktop::Window*, const QVariantList&) { lists::PLISTE(&shell); }},
};

} // namespace

void registerProgramParts() {
  for (const CommandWindow& w : kWindows) registerCommandWindow(QString::fromLatin1(w.handler), w.open);
  startHooks().updateCheck = [](STANDARDSHELLWINDOW& shell) { return INTERNETUPDATE(&shell); };
}

} // namespace qv
