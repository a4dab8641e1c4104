// The menu command handlers of the main window and the shell calls.
#include "shell/shellwindow.h"
#include "platform/os/datagate.h"

#include "platform/base/clock.h"
#include "platform/os/files.h"
#include "platform/xbase/table.h"
#include "settings/globals.h"
#include "settings/messages.h"
#include "settings/paths.h"
#include "settings/protocol.h"
#include "settings/registry.h"
#include "shell/commands.h"
#include "shell/helpabout.h"
#include "shell/helpwindow.h"
#include "shell/jahrwahl_wnd.h"
#include "shell/passw_wnd.h"
#include "shell/passwords.h"
#include "shell/shellexec.h"
#include "shell/shellmenu.h"
#include "tables/copywaits.h"
#include "tables/opendb.h"
#include "tables/reorg_wnd.h"
#include "tables/structures.h"
#include "tables/tabledriver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPrintDialog>

namespace qv {

namespace {
const QString kCrLf = QStringLiteral("\r\n");

// The lock in front of a protected command; true when the user may go on.
bool passLock(STANDARDSHELLWINDOW* shell, CodeVerifier code) {
  if (damagedCodeBox(shell, code, QStringLiteral("Der gespeicherte Werkzeug-Code"), QStringLiteral("WerkzeugCode"),
                     QStringLiteral("Danach gilt wieder der ursprüngliche Code.")))
    return false;
  PASSW_WND lock(shell, std::move(code));
  return lock.SHOW(desktop::Dialog::Modal) != PASSW_WND::Refused;
}

// Copies one table with its memo and tag files into the installation data
// path as one set: every file is written beside its target first, and only
// when all are written are they renamed over the targets, while the target
// table is held in exclusive use and the source table under its file lock (a
// colleague's change waits meanwhile; one that came to stand is seen before
// anything is put in place). False leaves the target as it was.
bool copyTableSet(Window* owner, const QString& source, const QString& targetFolder) {
  const auto held = xbase::Table::open(source, {defaultXbaseDriver(), false, false});
  if (!held || !LOCK(owner, held.get(), QStringLiteral("F"))) return false;
  const QString base = QFileInfo(source).completeBaseName();
  const QString dbfName = QFileInfo(source).fileName();
  QStringList files = {dbfName};
  const QString folder = QFileInfo(source).absolutePath();
  for (const QString& memo : {base + QStringLiteral(".DBT"), base + QStringLiteral(".FPT")}) {
    const QString found = os::findPath(folder, memo);
    if (!found.isEmpty()) files << QFileInfo(found).fileName();
  }
  const QString tagExt = DEFAULTDRIVER() == QLatin1String("DBFCDX") ? QStringLiteral(".CDX") : QStringLiteral(".NTX");
  for (const TagSpec& t : INDEXTAGS(base.toUpper())) {
    const QString found = os::findPath(folder, t.name + tagExt);
    if (!found.isEmpty()) files << QFileInfo(found).fileName();
  }
  // Exclusive use of the target table for the whole exchange.
  std::shared_ptr<xbase::Table> target;
  const QString targetDbf = os::findPath(targetFolder, dbfName);
  if (!targetDbf.isEmpty()) {
    target = xbase::Table::open(targetDbf, {defaultXbaseDriver(), true, false});
    if (!target) return false;
  }
  QStringList written;
  bool ok = true;
  for (const QString& f : files) {
    const QString existing = os::findPath(targetFolder, f);
    const QString finalName = existing.isEmpty() ? targetFolder + f : existing;
    const QString aside = finalName + QStringLiteral(".qvneu");
    if (!os::copyFile(folder + u'/' + f, aside).ok) {
      ok = false;
      break;
    }
    written << aside;
  }
  // A change that came to stand while the set was copied is half in it: nothing is put in place.
  if (ok && !tables::copyWaits(QFileInfo(source).absolutePath(), tables::CopyRoad::TakeOver).isEmpty()) ok = false;
  if (ok) {
    for (const QString& aside : written)
      if (!os::renameReplacing(aside, aside.chopped(6))) ok = false;
  } else {
    for (const QString& aside : written) os::removeFile(aside);
  }
  return ok;
}

} // namespace

void STANDARDSHELLWINDOW::takeOverData() {
  const Globals& g = G();
  if (g.GCINSTALLPFAD.isEmpty() || !os::isFolderPath(g.GCINSTALLPFAD)) return;
  if (const QString waits = tables::copyWaits(g.GCDATENPFAD, tables::CopyRoad::TakeOver); !waits.isEmpty()) {
    INFOBOX(this, QStringLiteral("Programm-Ende"), waits);
    return;
  }
  QStringList failed;
  for (const os::Entry& e : os::listFolder(g.GCDATENPFAD, QStringLiteral("*.DBF"), false))
    if (!copyTableSet(this, g.GCDATENPFAD + e.name, g.GCINSTALLPFAD)) failed << e.name;
  // A change that came to stand meanwhile is named as the reason.
  const QString waits = failed.isEmpty() ? QString() : tables::copyWaits(g.GCDATENPFAD, tables::CopyRoad::TakeOver);
  if (!failed.isEmpty())
    INFOBOX(this, QStringLiteral("Programm-Ende"),
            QStringLiteral("Folgende Tabellen konnten nicht in den Standard-Daten-Installationspfad übernommen werden "
                           "und blieben dort unverändert:") +
                kCrLf + failed.join(kCrLf) + (waits.isEmpty() ? QString() : kCrLf + kCrLf + waits));
}

void STANDARDSHELLWINDOW::FILEEXIT() { close(); }

void STANDARDSHELLWINDOW::FILEPRINTERSETUP() {
  QPrintDialog dialog(printer_.get(), this);
  dialog.setWindowTitle(QStringLiteral("Drucker Setup"));
  dialog.exec();
}

void STANDARDSHELLWINDOW::HELPABOUTDIALOG() {
  auto* box = new HELPABOUT(this);
  box->SHOW(desktop::Dialog::Modeless);
}

void STANDARDSHELLWINDOW::HILFEMENUE() { showHelpTopic(this, QStringLiteral("Inhalt")); }
void STANDARDSHELLWINDOW::HILFEINDEX() { showHelpTopic(this, QStringLiteral("Index")); }

void STANDARDSHELLWINDOW::STARTHILFE() {
  CALLEXPLORER(this, G().GCPROGRAMMPFAD + QStringLiteral("StarthilfeQV.PDF"));
}

void STANDARDSHELLWINDOW::INTERNETURL() {
  const QString url = GETREG_EINZELWERT(this, QStringLiteral("HKCU"), QString(), QStringLiteral("URLMerat"), false);
  CALLEXPLORER(this, url.trimmed() + QStringLiteral("index.htm"));
}

void STANDARDSHELLWINDOW::DELETETEMP(desktop::Window* owner) { DELTEMPS(owner); }

void STANDARDSHELLWINDOW::DATENPFADSCHNELL() {
  JAHRWAHL_WND w(this);
  if (w.SETUP()) w.SHOW(desktop::Dialog::Modal);
}

void STANDARDSHELLWINDOW::KONFIG() {
  if (!passLock(this, CodeVerifier::ofCode(dailyCode(base::today())))) return;
  openRegistered(QStringLiteral("KONFIG"), this);
}

void STANDARDSHELLWINDOW::DATAWINDOW() {
  if (!passLock(this, toolCodeVerifier())) return;
  FILEOPEN();
}

void STANDARDSHELLWINDOW::RECHERCHE() {
  if (!passLock(this, toolCodeVerifier())) return;
  openRegistered(QStringLiteral("RECHERCHE"), this);
}

void STANDARDSHELLWINDOW::FILEOPEN() {
  desktop::FileRequest request;
  request.kind = desktop::FileRequest::Open;
  request.caption = QStringLiteral("DBase/Foxpro-Datei auswählen");
  request.directory = G().GCDBFPFAD;
  request.filter = QStringLiteral("DBase-Tabellen (*.DBF *.dbf);;Alle Dateien (*)");
  const QString chosen = desktop::interaction().file(this, request);
  if (chosen.isEmpty()) return;
  DOOPENFILE(chosen, false);
  G().GCDBFPFAD = PFADNAME(chosen);
}

void STANDARDSHELLWINDOW::DOOPENFILE(const QString& file, bool readOnly) {
  if (file.size() >= 4 && file.right(4).toUpper() == QLatin1String(".DBF")) {
    // The table browser's entry opens the table as a child window.
    openRegistered(QStringLiteral("DATAWINDOW"), this, {file, readOnly});
    return;
  }
  MYMESSAGEBOX(this, QString(), QStringLiteral("Datei Öffnungs-Fehler"), file + QStringLiteral(" ist keine DBF-Datei"));
}

void STANDARDSHELLWINDOW::DRUCKNIEDERZEUG() {
  const QString program = G().GCPROGRAMMPFAD + printProgramFile();
  if (!os::isFilePath(program)) return;
  // The print program works on its template table in the data path: a data
  // path without one gets the empty table here, before this program ends,
  // so the print program opens its dialog. When it cannot be made, this
  // program stays.
  const QString vorlagen = G().GCDATENPFAD + QStringLiteral("VORLAGEN.DBF");
  if (!os::pathExists(xbase::findFileNoCase(vorlagen))) {
    QString why;
    if (!VORLAGEN_CREATE(G().GCDATENPFAD, &why)) {
      FEHLERBOX(this, QStringLiteral("Fehler"), vorlagen + kCrLf + QStringLiteral("konnte nicht erzeugt werden") +
                                                    (why.isEmpty() ? QString() : kCrLf + why));
      return;
    }
  }
  INFOBOX(this, QStringLiteral("Druckausgabe"),
          QStringLiteral("Das QV-Erfassungs-Programm wird für die Druckausgabe jetzt automatisch beendet.") + kCrLf +
              QStringLiteral("Starten Sie es nach dem Drucken erneut."));
  // The print program starts once this program has left the window list, so
  // that its own single-instance check lets it in.
  startAfterEnd({program, {}, G().GCPROGRAMMPFAD, QStringLiteral("Druckausgabe"),
                 QStringLiteral("Das Druckausgabe-Programm konnte nicht gestartet werden !")});
  G().GLBEENDEN = true;
  FILEEXIT();
}

void STANDARDSHELLWINDOW::KPLSICHIMPORT(bool flag) {
  if (!FRAGEBOX(this, QStringLiteral("Anfrage"),
                QStringLiteral("Dieser Vorgang importiert alle Verzeichnisse und Daten einer kompletten Datensicherung aus "
                               "dem nachfolgend gewählten Ordner in den aktuellen Datenpfad.") +
                    kCrLf + kCrLf + QStringLiteral("Möchten Sie diesen Vorgang jetzt ausführen ?")))
    return;
  openRegistered(QStringLiteral("KPLSICHIMPORT"), this, {flag});
}

void STANDARDSHELLWINDOW::KPLSICHIMPORTNOT() {
  Globals& g = G();
  g.GLBEENDEN = true;
  INFOBOX(this, QStringLiteral("Serverpfad"),
          QStringLiteral("Es gibt ein Problem in der Datenstruktur Ihres Serverpfades.") + kCrLf +
              QStringLiteral("Nachfolgend öffnet sich der Windows-Explorer im Pfad Ihres Registry-Eintrags.") + kCrLf +
              QStringLiteral("Wenn Sie den Fehler dort nicht manuell beheben können, folgen Sie dem weiteren "
                             "Programmablauf."));
  // The path as stored: names are case-sensitive here. A data path that does
  // not exist opens its nearest existing parent folder, where it is missing.
  QString shown = g.GCDATENPFAD.isEmpty() ? g.GCPROGRAMMPFAD : g.GCDATENPFAD;
  while (!os::isFolderPath(shown)) {
    const QString clean = QDir::cleanPath(shown), parent = QFileInfo(clean).path();
    if (parent == clean) break;
    shown = parent.endsWith(u'/') ? parent : parent + u'/';
  }
  CALLEXPLORER(this, shown);
  const bool fixed =
      FRAGEBOX(this, QStringLiteral("Anfrage"),
               QStringLiteral("Konnten Sie den Fehler beheben?") + kCrLf +
                   QStringLiteral(" mit (JA) Vorgang beenden und Programm manuell neu starten.") + kCrLf +
                   QStringLiteral("(NEIN) Ich möchte eine (!hoffentlich vorhandene!) Datensicherung einspielen? "));
  // The restore is offered once its window exists.
  if (!fixed && hasCommandWindow(QStringLiteral("KPLSICHIMPORT"))) KPLSICHIMPORT(true);
  close();
}

void STANDARDSHELLWINDOW::REORG() {
  bool importNext = false;
  {
    REORG_WND w(this);
    w.setImportAvailable(commandAvailable(QStringLiteral("DBFIMPORT")));
    if (w.SETUP()) w.SHOW(desktop::Dialog::Modal);
    importNext = w.importRequested();
  }
  if (importNext) runCommand(QStringLiteral("DBFIMPORT"), this);
}

void STANDARDSHELLWINDOW::SICHERN() { openRegistered(QStringLiteral("SICHERN"), this); }

int STANDARDSHELLWINDOW::CALLEXPLORER(desktop::Window* owner, const QString& file, const QString& dir,
                                      const QString& verb, const QString& params, int show) {
  return SHELLEXECUTE(owner ? owner : this, file, dir, verb, params, show);
}

STANDARDSHELLWINDOW* STANDARDSHELLWINDOW::CALLMAILCLIENT(desktop::Window* owner, const QString& address) {
  MAILCLIENT(owner ? owner : this, address);
  return this;
}

} // namespace qv
