// The table of the windows that the other parts of the program open from the
// main menu. A part registers its window by adding one row: the handler name
// of its command and a function that opens the window with the given owner
// (construct, SETUP, SHOW). Until a row exists, the command stays disabled in
// menu, toolbar and key (see shell/commands.h).
#include "commandwindows.h"

#include "entry/erfqv1_wnd.h"
#include "maintenance/update.h"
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
    {"QV1ERFASSEN", [](STANDARDSHELLWINDOW& shell, desktop::Window*, const QVariantList&) { QV1ERFASSEN(&shell); }},
    {"MANUELLUPDATE",
     [](STANDARDSHELLWINDOW& shell, desktop::Window*, const QVariantList&) {
       // A started setup or update program ends this one without questions.
       if (INTERNETUPDATE(&shell, true) || G().GLBEENDEN) {
         G().GLBEENDEN = true;
         shell.FILEEXIT();
       }
     }},
};

} // namespace

void registerProgramParts() {
  for (const CommandWindow& w : kWindows) registerCommandWindow(QString::fromLatin1(w.handler), w.open);
  // The entry windows register with the main window and pick examinees in the examinee window.
  entry::setChildRegistry([](desktop::Window* shell, desktop::Window* child, bool add) {
    if (auto* main = dynamic_cast<STANDARDSHELLWINDOW*>(shell)) {
      if (add) main->REGISTERCHILD(child);
      else main->UNREGISTERCHILD(child);
    }
  });
  entry::installExamineePicker();
  startHooks().updateCheck = [](STANDARDSHELLWINDOW& shell) { return INTERNETUPDATE(&shell); };
}

} // namespace qv
