// The table of the windows that the other parts of the program open from the
// main menu. A part registers its window by adding one row: the handler name
// of its command and a function that opens the window with the given owner
// (construct, SETUP, SHOW). Until a row exists, the command stays disabled in
// menu, toolbar and key (see shell/commands.h).
#include "commandwindows.h"

#include "checks/plaus_wnd.h"
#include "checks/wieder_wnd.h"
#include "entry/erfqv1_wnd.h"
#include "entry/erfqv2_wnd.h"
#include "grading/requirements.h"
#include "interfaces/bue_in_wnd.h"
#include "interfaces/bue_wnd.h"
#include "interfaces/csvin_wnd.h"
#include "interfaces/dbfin_wnd.h"
#include "interfaces/escape/esc_wnd.h"
#include "interfaces/escape/escout_wnd.h"
#include "interfaces/ergeb_wnd.h"
#include "interfaces/odain_wnd.h"
#include "interfaces/out_odav_wnd.h"
#include "interfaces/points/punkteimp_wnd.h"
#include "interfaces/schnitt_wnd.h"
#include "maintenance/commands.h"
#include "maintenance/pfad_wnd.h"
#include "maintenance/shellhooks.h"
#include "maintenance/update.h"
#include "printing/druck_wnd.h"
#include "printing/drucklz_wnd.h"
#include "printing/pliste_wnd.h"
#include "printing/stat_wnd.h"
#include "records/avnrdat_wnd.h"
#include "records/pruefer_wnd.h"
#include "records/przu_wnd.h"
#include "records/such_wnd.h"
#include "tools/archiv.h"
#include "tools/filt_wnd.h"
#include "tools/stddatawindow.h"
#include "tools/tool_wnd.h"
#include "weights/commands.h"

#include "shell/appstart.h"
#include "settings/globals.h"
#include "shell/commands.h"
#include "shell/passw_wnd.h"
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
    // Part-1 result entry
    {"QV1ERFASSEN", withShell<&QV1ERFASSEN>()},
    // Part-2 result entry
    {"QV2ERFASSEN", withShell<&QV2ERFASSEN>()},
    // Examinee and examiner records
    {"PRUEFLINGDB", withOwner<&PRUEFLINGDB>()},
    {"PRUEFERDB", withShell<&PRUEFERDB>()},
    {"AVNRWECHSEL", withShell<&AVNRWECHSEL>()},
    // Group weights and task tables
    {"KONFIG", withShell<&KONFIG>()},
    {"DRUCKTABELLE", withShell<&DRUCKTABELLE>()},
    // Plausibility check and repeat examination
    {"PLAUSIBILITAET", withShell<&PLAUSIBILITAET>()},
    // Printing
    {"DRUCKEN",
     [](STANDARDSHELLWINDOW& shell, desktop::Window*, const QVariantList& args) {
       ergebnisliste::DRUCKEN(&shell, args.value(0).toUInt(), args.value(1).toString(), args.value(2).toBool());
     }},
    {"LAUFZETTEL", withShell<&lists::LAUFZETTEL>()},
    {"STATISTIK", withShell<&lists::STATISTIK>()},
    {"PLISTE", withShell<&lists::PLISTE>()},
    // Records, certificates and tables: the shell ends this program and starts
    // the print program, which is built and installed beside it.
    {"DRUCKNIEDERZEUG", {}},
    // Database tools, table browser and query; args: file name, read-only switch.
    {"DATAWINDOW",
     [](STANDARDSHELLWINDOW& shell, desktop::Window*, const QVariantList& args) {
       openDataWindow(&shell, args.value(0).toString(), args.value(1).toBool());
     }},
    {"RECHERCHE", withShell<&openFILT_WND>()},
    {"DB_TOOLS", withShell<&openTOOL_WND>()},
    // System settings, backup and restore, internet update
    {"PFAD_IN", withShell<&openPFAD_WND>()},
    {"SICHERN", withShell<&openSICH_WND>()},
    // Opened after the main window's question; args: whether the start-up's broken data path asks.
    {"KPLSICHIMPORT",
     [](STANDARDSHELLWINDOW& shell, desktop::Window*, const QVariantList& args) {
       openSICHIMPORT_WND(&shell, args.value(0).toBool());
     }},
    {"INTERNETSETUP", withOwner<&openINTUP_WND>()},
    // CSV import of examinees
    {"CSVIMPORT", withOwner<&CSVIMPORT>()},
    // Points and task tables from a swap-out table
    {"PUNKTEIMPORT", withShell<&PUNKTEIMPORT>()},
    // xHandwerk import and export (from the menu and the interface chooser)
    {"BUEIMPORT", withOwner<&BUEIMPORT>()},
    {"BUEOUT", withOwner<&BUEOUT>()},
    // ODAV import and export
    {"ODAVIMPORT", withOwner<&ODAVIMPORT>()},
    {"ODAVOUT", withOwner<&ODAVOUT>()},
    // dBASE import of examinees and examiners
    // CSV result export
    {"CSVEXPORT", withOwner<&CSVEXPORT>()},
    {"DBFIMPORT",
     [](STANDARDSHELLWINDOW& shell, desktop::Window* owner, const QVariantList&) { DBFIMPORT(owner ? owner : &shell); }},
    // ESCAPE import and export; the menu opens them over the main window, the chooser over itself
    {"ESCAPEIMPORT",
     [](STANDARDSHELLWINDOW& shell, desktop::Window* owner, const QVariantList&) { ESCAPEIMPORT(owner ? owner : &shell); }},
    {"ESCAPEOUT",
     [](STANDARDSHELLWINDOW& shell, desktop::Window* owner, const QVariantList&) { ESCAPEOUT(owner ? owner : &shell); }},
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
  // The update check when it is due; before the data path is tested, an
  // interrupted restore is completed or undone, and what the user's stopped
  // backups left in the backup folder is settled.
  startHooks().updateCheck = [](STANDARDSHELLWINDOW& shell) { return STARTUPUPDATE(&shell); };
  startHooks().dataPathRecovery = [](STANDARDSHELLWINDOW&) {
    RESTORERECOVERY();
    BACKUPRECOVERY();
  };
  // Once every journal is settled: an archive run that ended half way.
  startHooks().stoppedRuns = [](STANDARDSHELLWINDOW& shell) { settleStoppedArchives(&shell); };
  // Folders, files and links of the maintenance windows open through the main window.
  setPathOpener([](desktop::Window* owner, const QString& path) {
    if (STANDARDSHELLWINDOW* shell = shellOf(owner))
      shell->CALLEXPLORER(owner, path);
    else
      openPathOnDesktop(owner, path);
  });
  // Switching the start password off needs the start password (when one is set).
  setStartPasswordCheck([](desktop::Window* owner) {
    const CodeVerifier code = startPasswordVerifier();
    if (damagedStartPasswordBox(owner, code)) return false;
    if (code.empty()) return true;
    PASSW_WND lock(owner, code);
    lock.SETUP();
    lock.SHOW(desktop::Dialog::Modal);
    return lock.granted();
  });
  installBatchEntryOpener();
  // The examinee window's "div.Datenbank Werkzeuge" button.
  setToolOpener([](SUCH_WND& owner) { openTOOL_WND(&owner); });
  // Its "Daten-Import Schnittstellen" opens the interface chooser.
  setSchnittOpener([](SUCH_WND& owner) { openSCHNITT_WND(&owner); });
  setZusatzOpener([](SUCH_WND& owner, quint32 recno) { openPRZU_WND(&owner, recno); });
  // Its repeat button opens the repeat dialog for the record shown.
  setWiederOpener([](SUCH_WND& owner, const QString& recno) { openWIEDER_WND(&owner, recno); });
  // The index rebuild checks the requirement counts of every record.
  grading::installRequirementCheck();
  // The entry windows register with the main window and pick examinees in the examinee window.
  entry::setChildRegistry([](desktop::Window* shell, desktop::Window* child, bool add) {
    if (auto* main = dynamic_cast<STANDARDSHELLWINDOW*>(shell)) {
      if (add) main->REGISTERCHILD(child);
      else main->UNREGISTERCHILD(child);
    }
  });
  entry::installExamineePicker();
  // The entry windows' set choice opens the examiner-set window in pick mode.
  entry::setSetListOpener([](EntryFrame& owner) { openSetList(&owner); });
}

} // namespace qv
