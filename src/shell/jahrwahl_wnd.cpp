/*
 * Implements the data-path switch dialog. The constructor lays out fixed controls and wires the
 * two buttons and the list's double-click. SETUP fills the labels with the installation and
 * current data paths, and lists what NEXTARCHIVE returns for the current path's parent; it also
 * sets listFolder_, so it must run before a double-click can build a path. A double-click and the
 * Wahl button both end in PFADWECHSEL: the double-click passes a listed folder, the button passes
 * a folder from FOLDER that PRUEFDATENPFADNAME accepted. On success PFADWECHSEL writes the new
 * paths to the registry, queues a restart through the shell window and ends the program.
 */
#include "shell/jahrwahl_wnd.h"
#include "platform/os/datagate.h"

#include "platform/base/clock.h"
#include "platform/os/files.h"
#include "dialogs/dialogstyle.h"
#include "dialogs/listview.h"
#include "dialogs/pictures.h"
#include "settings/dates.h"
#include "settings/globals.h"
#include "settings/messages.h"
#include "settings/paths.h"
#include "settings/periods.h"
#include "settings/registry.h"
#include "settings/winhelpers.h"
#include "shell/shellexec.h"
#include "shell/shellwindow.h"

#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

#include <sys/stat.h>

namespace qv {

using desktop::ControlKind;
namespace CS = desktop::ControlStyle;

namespace {
// Line break placed between the parts of every message box text here.
const QString kCrLf = QStringLiteral("\r\n");

// Drops trailing whitespace only, one character at a time, and keeps leading spaces: "  D:/x "
// becomes "  D:/x". An all-space string becomes empty.
QString trimRight(QString s) {
  while (!s.isEmpty() && s.back().isSpace()) s.chop(1);
  return s;
}
} // namespace

JAHRWAHL_WND::JAHRWAHL_WND(Window* owner)
    : Dialog(owner, QStringLiteral("JAHRWAHL_WND"), QStringLiteral("Auswahl des Prüfungspfades"), QSize(234, 210)) {
  // The names in this table are the keys used later by controlAs, onClick and list(), so a name
  // changed here must change at each lookup.
  buildControls({
      {QStringLiteral("PSHCANCEL"), 100, ControlKind::Button, 199, 178, 28, 24, QString(), 0, {}},
      {QStringLiteral("TXT101L"), 101, ControlKind::Text, 160, 7, 67, 9, QStringLiteral("Einträge"), CS::AlignCenter, {}},
      {QStringLiteral("TXT101"), 102, ControlKind::Text, 160, 17, 67, 12, QString(), CS::AlignCenter | CS::VCenter, {}},
      {QStringLiteral("LISTVIEW1"), 103, ControlKind::ListView, 7, 7, 148, 106, QString(), 0, {}},
      {QStringLiteral("TXT102"), 104, ControlKind::Text, 7, 128, 220, 12, QString(), CS::AlignCenter | CS::VCenter, {}},
      {QStringLiteral("TXT105"), 105, ControlKind::Text, 7, 118, 220, 9,
       QStringLiteral("Standard-Installations-Datenpfad"), CS::AlignCenter, {}},
      {QStringLiteral("TXT106"), 106, ControlKind::Text, 160, 40, 67, 36,
       QStringLiteral("Maus-Doppelklick auf eine Zeile führt den Pfadwechsel aus"), CS::AlignCenter | CS::WordWrap, {}},
      {QStringLiteral("TXT107"), 107, ControlKind::Text, 160, 80, 67, 9, QStringLiteral("HILFE mit F1-Taste"),
       CS::AlignCenter, {}},
      {QStringLiteral("PSHWAHL"), 108, ControlKind::Button, 7, 178, 28, 24, QStringLiteral("Wahl"), 0, {}},
      {QStringLiteral("TXT109"), 109, ControlKind::Text, 7, 145, 220, 9, QStringLiteral("aktueller Nutzer--Datenpfad"),
       CS::AlignCenter, {}},
      {QStringLiteral("TXT103"), 110, ControlKind::Text, 7, 155, 220, 12, QString(), CS::AlignCenter | CS::VCenter, {}},
  });
  // The three value labels get the value-box look: entry count, installation path and current data
  // path.
  for (const char* name : {"TXT101", "TXT102", "TXT103"})
    valueBox(controlAs<QLabel>(QLatin1String(name)), G().GOBRUSHWEISS);
  auto* lv = list();
  // Only one row can be selected, and it is always selected whole; the style sheet draws a grey
  // line under each item.
  lv->setSelectionMode(QAbstractItemView::SingleSelection);
  lv->setSelectionBehavior(QAbstractItemView::SelectRows);
  lv->setStyleSheet(QStringLiteral("QTreeView::item { border-bottom: 1px solid #d0d0d0; }"));
  setButtonPicture(controlAs<QPushButton>(QStringLiteral("PSHCANCEL")), RAUS(),
                   QStringLiteral("Fenster schließen - Beenden"));
  setButtonPicture(controlAs<QPushButton>(QStringLiteral("PSHWAHL")), DATEI(),
                   QStringLiteral("Nutzerpfad auf anderem Laufwerk oder im Netzwerk auswählen"));
  // Cancel ends the dialog with 0 through PSHCANCEL; Wahl runs the browse, check and switch path.
  onClick(QStringLiteral("PSHCANCEL"), [this] { PSHCANCEL(); });
  onClick(QStringLiteral("PSHWAHL"), [this] { PSHWAHL(); });
  // The item is turned back into its top-level index because the handler works by row number; an
  // item that is not top-level gives -1 and so the empty-area notice.
  connect(lv, &QTreeWidget::itemDoubleClicked, this,
          [this](QTreeWidgetItem* item) { LISTVIEWMOUSEBUTTONDOUBLECLICK(list()->indexOfTopLevelItem(item)); });
  POSTINIT(this, QStringLiteral("JahrWahl"));
}

// Looked up by name on each call; no pointer is kept.
QTreeWidget* JAHRWAHL_WND::list() const { return controlAs<QTreeWidget>(QStringLiteral("LISTVIEW1")); }

// Reads the paths when it is called, so the labels and the list show the state at that moment, not
// at construction.
bool JAHRWAHL_WND::SETUP() {
  const Globals& g = G();
  // listFolder_ is the parent plus PATHSEP, so a row name can be appended directly; an empty
  // parent leaves both listFolder_ and the list empty.
  const QString parent = PFADNAME(g.GCDATENPFAD, true);
  listFolder_ = parent.isEmpty() ? QString() : parent + PATHSEP;
  controlAs<QLabel>(QStringLiteral("TXT102"))->setText(g.GCINSTALLPFAD);
  controlAs<QLabel>(QStringLiteral("TXT103"))->setText(g.GCDATENPFAD);
  auto* lv = list();
  // One column, titled Datenpfad, whose values are read back under the key PFAD on double-click;
  // the key must match in both places.
  CREATELVCOLUMNS(lv, {{QStringLiteral("Datenpfad"), QStringLiteral("PFAD"), 45, 0}});
  LVRows rows;
  int n = 0;
  // Each entry becomes a row with its name and a running number starting at 1, in the order
  // NEXTARCHIVE yields them.
  if (!parent.isEmpty())
    for (const ArchiveEntry& e : NEXTARCHIVE(parent)) rows.append({e.name, ++n});
  FILLLISTVIEW(lv, rows);
  // With more than 8 rows the view scrolls to the last one; for example, 12 folders leave row 12
  // in view.
  if (rows.size() > 8) lv->scrollToItem(lv->topLevelItem(lv->topLevelItemCount() - 1));
  // The count label shows the row count, which is 0 when there is no parent.
  controlAs<QLabel>(QStringLiteral("TXT101"))->setText(QString::number(rows.size()));
  // With zero or one row there is no other folder to pick; the notice appears, SETUP still returns
  // true and Wahl stays usable.
  if (rows.size() < 2)
    INFOBOX(this, QString(),
            QStringLiteral("Es ist nur 1 Prüflingspfad unterhalb des Daten-Installationspfades vorhanden.") + kCrLf +
                QStringLiteral("Ein Wechsel in einen anderen Pfad ist hier im Listview somit nicht möglich."));
  return true;
}

void JAHRWAHL_WND::LISTVIEWMOUSEBUTTONDOUBLECLICK(int row) {
  auto* lv = list();
  // On an empty list a double-click does nothing at all, not even the notice.
  if (lv->topLevelItemCount() == 0) return;
  // A negative row, or one past the last item, finds no item and gets the notice below.
  QTreeWidgetItem* item = row >= 0 ? lv->topLevelItem(row) : nullptr;
  if (!item) {
    INFOBOX(this, QStringLiteral("Hinweis"), QStringLiteral("Warum klicken Sie in ein leeres Feld ?"));
    return;
  }
  // The new path lies in the folder the list was built from.
  const QString name = lvValue(item, QStringLiteral("PFAD")).toString();
  // copyAllowed is false, so a listed folder must already hold DEVUDAZI.DBF and nothing is copied
  // into it. For example, listFolder_ "D:/QV/" and row "2024" give "D:/QV/2024" followed by
  // PATHSEP.
  PFADWECHSEL(listFolder_ + name + PATHSEP, QString(), false);
}

void JAHRWAHL_WND::PSHWAHL() {
  auto* current = controlAs<QLabel>(QStringLiteral("TXT103"));
  // The label itself carries the candidate while it is checked; previous is kept so it can be put
  // back.
  const QString previous = current->text();
  // The browser starts at the shown path trimmed of spaces; FOLDER may return that start
  // unchanged, or an empty string.
  current->setText(FOLDER(previous.trimmed()));
  // Only a name PRUEFDATENPFADNAME accepts goes on, with copying allowed. PFADWECHSEL itself puts
  // the label back after a refused path or a declined or failed copy.
  if (PRUEFDATENPFADNAME(this, current->text()))
    PFADWECHSEL(current->text(), previous, true);
  else
    current->setText(previous);
}

QString JAHRWAHL_WND::FOLDER(const QString& start) {
  desktop::FileRequest request;
  request.kind = desktop::FileRequest::Folder;
  request.caption = QStringLiteral("Daten-Pfad auswählen");
  request.directory = start;
  // Trailing spaces are cut before the empty test, so an answer made only of spaces counts as
  // none.
  const QString chosen = trimRight(desktop::interaction().file(this, request));
  if (chosen.isEmpty()) {
    const bool erase =
        FRAGEBOX(this, QStringLiteral("Anfrage"),
                 QStringLiteral("Sie haben einen leeren oder unzulässigen Ordner ausgewählt.") + kCrLf +
                     QStringLiteral("Möchten Sie den Eintrag löschen [JA] oder den vorherigen Ordner übernehmen "
                                    "[NEIN] ?"));
    // Yes returns an empty string, which clears the field in PSHWAHL; No returns start unchanged.
    return erase ? QString() : start;
  }
  // last is the final folder name of the answer.
  const QString last = FILENAME(PFADNAMEEX(chosen));
  // The name is refused in any letter case: "D:/Daten/Neuer Ordner" returns start after the
  // notice.
  if (last.toUpper() == QLatin1String("NEUER ORDNER")) {
    INFOBOX(this, QStringLiteral("Problem"), last + kCrLf + QStringLiteral("ist ein ungültiger Pfadname für den Datenpfad!"));
    return start;
  }
  return BACKSLASH2PFAD(chosen);
}

// The steps run in a fixed order: the same-path test, the refusal, the copy or table check, and
// only then any write. Each early return leaves the globals and the registry untouched.
bool JAHRWAHL_WND::PFADWECHSEL(const QString& newPath, const QString& previous, bool copyAllowed) {
  Globals& g = G();
  QApplication::beep();
  // The compare ignores case, so "d:/qv/" equals "D:/QV/"; a path that differs only by a trailing
  // separator does not match.
  if (newPath.compare(g.GCDATENPFAD, Qt::CaseInsensitive) == 0) {
    INFOBOX(this, QStringLiteral("Unsinn"), QStringLiteral("Es kann doch nicht auf den bestehenden Pfad gewechselt werden!"));
    return false;
  }
  // A data path the next start would refuse (itself or its current period
  // folder a link) is never stored: the start's box, before anything else.
  if (refusedChosenDataPath(this, newPath)) {
    // The label is restored only when a previous text is known; the double-click path passes none.
    if (!previous.isEmpty()) controlAs<QLabel>(QStringLiteral("TXT103"))->setText(previous);
    return false;
  }
  // With copyAllowed, PFADINHALTCOPY may fill a folder that lacks tables. Otherwise DEVUDAZI.DBF
  // must already be there, and its name is matched in any case.
  if (copyAllowed) {
    if (!PFADINHALTCOPY(newPath)) {
      controlAs<QLabel>(QStringLiteral("TXT103"))->setText(previous);
      return false;
    }
  } else if (!os::existsNoCase(newPath, QStringLiteral("DEVUDAZI.DBF"))) {
    INFOBOX(this, QStringLiteral("Fehler"),
            QStringLiteral("Im gewählten Pfad") + kCrLf + newPath + kCrLf + QStringLiteral("fehlt die Prüflings-Datei!") +
                kCrLf + QStringLiteral("Der Pfadwechsel wird abgebrochen. Wählen Sie einen anderen Pfad."));
    return false;
  }
  // The table path is the new path, then the first six characters of ZEITRAUM(), then
  // "/Tabellen/": "D:/QV/2024/" with "2024_1..." gives "D:/QV/2024/2024_1/Tabellen/". It is set
  // here so the registry write below stores the same value.
  g.GCTABPFAD = newPath + ZEITRAUM().left(6) + QStringLiteral("/Tabellen/");
  const QDateTime now = base::now();
  // LastSession is the date as DTOC formats it, a space, and the time as hours and minutes.
  SAVEREGISTRY(this, QStringLiteral("HKCU"), QString(),
               {{QStringLiteral("UserPath"), newPath},
                {QStringLiteral("TabPath"), g.GCTABPFAD},
                {QStringLiteral("LastSession"), DTOC(now.date()) + u' ' + now.toString(QStringLiteral("hh:mm"))}});
  INFOBOX(this, QStringLiteral("QV-Programm Neustart"),
          QStringLiteral("Sie haben einen neuen Datenpfad gewählt.") + kCrLf + newPath + kCrLf +
              QStringLiteral("Das QV-Programm wird jetzt beendet und zur Initialisierung der anderen Datenbasis neu "
                             "gestartet.") +
              kCrLf +
              QStringLiteral("Sollte wider Erwarten der automatische Neustart nicht erfolgen, so starten Sie das "
                             "QV-Programm manuell."));
  // The program starts itself again once this one has ended and left the
  // window list, so that the new one's single-instance check lets it in.
  const QString program = g.GCPROGRAMMPFAD + QStringLiteral("QV_Devudazi");
  // exists only chooses the code passed to SHELLEXECUTEERRMESSAGE: 5 when the file is there, 2
  // when it is missing.
  const bool exists = os::pathExists(program);
  STANDARDSHELLWINDOW* shell = shellOf(this);
  // On this stop the new paths written above stay in the registry and in GCTABPFAD.
  if (!os::isExecutableFile(program) || !shell) {
    SHELLEXECUTEERRMESSAGE(this, exists ? 5 : 2, program);
    INFOBOX(this, QStringLiteral("QV-Programm"), QStringLiteral("Das QV-Programm konnte nicht gestartet werden !"));
    return false;
  }
  // The start is queued before the dialog and the main window close, so it is already waiting when
  // the program ends.
  shell->startAfterEnd({program, {}, g.GCPROGRAMMPFAD});
  g.GLBEENDEN = true;
  ENDDIALOG(0);
  shell->FILEEXIT();
  return true;
}

// Returns true at once only when both DEVUDAZI.DBF and PRUEFER.DBF are present; a folder with just
// one of them gets the copy offer like an empty folder.
bool JAHRWAHL_WND::PFADINHALTCOPY(const QString& newPath) {
  const Globals& g = G();
  if (os::existsNoCase(newPath, QStringLiteral("DEVUDAZI.DBF")) && os::existsNoCase(newPath, QStringLiteral("PRUEFER.DBF")))
    return true;
  const bool go = FRAGEBOX(
      this, QStringLiteral("Hinweis"),
      QStringLiteral("im gewählten Verzeichnis ist keine Prüflingsdatei vorhanden.") + kCrLf +
          QStringLiteral("Alle Dateien des Installations-Datenpfades") + kCrLf + g.GCINSTALLPFAD + kCrLf +
          QStringLiteral("mitsamt den Unterverzeichnissen und deren Inhalt werden in den Pfad") + kCrLf + newPath +
          kCrLf + QStringLiteral("kopiert.") + kCrLf +
          QStringLiteral("Der benutzte XCopy-Befehl achtet nicht auf das Volumen der Dateien.") + kCrLf + kCrLf +
          QStringLiteral("Vorgang ausführen ?"));
  // Declining counts as failure; PFADWECHSEL then restores the label and stops.
  if (!go) {
    INFOBOX(this, QStringLiteral("PfadInhaltCopy"), QStringLiteral("der Vorgang wurde nicht ausgeführt."));
    return false;
  }
  // An empty installation path fails before any copy is tried.
  if (g.GCINSTALLPFAD.isEmpty() || !ORDNERKOPIEREN(this, g.GCINSTALLPFAD, newPath, true)) {
    INFOBOX(this, QStringLiteral("ORDNERKOPIEREN"), QStringLiteral("der Vorgang wurde nicht ausgeführt."));
    return false;
  }
  INFOBOX(this, QStringLiteral("Hinweis"),
          QStringLiteral("Es liegt ein von der Standardinstallation abweichendes Daten-Verzeichnis vor.") + kCrLf +
              newPath + kCrLf + QStringLiteral("in dem nachfolgende Ordner (vermutlich nach einem Setup) fehlten.") +
              kCrLf + QStringLiteral("Die Ordner wurden aus dem Standardinstallations-Pfad kopiert."));
  return true;
}

} // namespace qv
