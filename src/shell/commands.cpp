/*
 * Holds the fixed tables that the main window's menu, toolbar and keys are built from, and a
 * shared table of command windows that other parts of the program fill at run time. Popups,
 * commands and toolbar buttons are function-local statics, built on first use and never changed
 * after, so references and pointers into them stay valid for the whole run. A command names its
 * popup by that popup's position in menuPopups, and a toolbar button names its command by the
 * command's number. needsRegisteredWindow names the handlers that wait for an entry in the window
 * table.
 */
#include "shell/commands.h"

#include <QHash>
#include <QSet>

namespace qv {

namespace {

// Rows stand in menu order within each popup. The key shown after "\t" in an item text is plain
// text and is not taken from key: changing an accelerator means changing both, as "\tF5" goes with
// Qt::Key_F5.
QVector<CommandSpec> buildCommands() {
  // A separator has id 0, which is what isSeparator tests, and empty text and handler; it still
  // carries its popup so that it falls into the right menu.
  const auto sep = [](int popup) { return CommandSpec{0, popup, {}, {}, {}, {}, {}}; };
  // Item texts and descriptions carry umlauts and are read as UTF-8; handler and help-topic names
  // are ASCII and read as Latin-1. help and key default to empty, so most rows give only five
  // arguments.
  const auto item = [](int id, int popup, const char* text, const char* handler, const char* description,
                       const char* help = "", QKeySequence key = {}) {
    return CommandSpec{id, popup, QString::fromUtf8(text), QString::fromLatin1(handler),
                       QString::fromUtf8(description), QString::fromLatin1(help), key};
  };
  // Popup numbers are positions in menuPopups: 0 is "&Programm", 6 is "&Hilfe". In this table the
  // ids of a popup's items follow the popup's own id upward (popup 29946 holds 29947 to 29951),
  // except 32031 and 30001 at the end.
  return {
      item(29942, 0, "QV&1-Daten erfassen\tF5", "QV1ERFASSEN", "Davuzodizavirur 1 - Daten erfassen", "",
           QKeySequence(Qt::Key_F5)),
      item(29943, 0, "QV&2-Daten erfassen\tF6", "QV2ERFASSEN", "Davuzodizavirur 2 - Daten erfassen", "",
           QKeySequence(Qt::Key_F6)),
      sep(0),
      item(29945, 0, "Programm b&eenden\tALT+F4", "FILEEXIT", "Dann ist alles vorbei", "File_Exit",
           QKeySequence(Qt::ALT | Qt::Key_F4)),
      item(29947, 1, "&Prüfling-Datenbank öffnen\tF7", "PRUEFLINGDB", "Öffnet die Datenbank der Prüflinge", "",
           QKeySequence(Qt::Key_F7)),
      item(29948, 1, "Änderung der &AV-Nummer", "AVNRWECHSEL",
           "Datenübernahme bei Wechsel der Ausbildungsvertragsnummer"),
      item(29949, 1, "Datenbank-&Werkzeuge", "DB_TOOLS", "stellt einige Werkzeuge zur Datenmanipulation zur Verfügung"),
      item(29950, 1, "Prü&ferpunkte und Tabellen übernehmen", "PUNKTEIMPORT",
           "Prüferpunkte aus ausgelagerter Datenbank übernehmen"),
      item(29951, 1, "&Plausibilität prüfen", "PLAUSIBILITAET", "Prüft die Prüflings-Datenbank"),
      item(29953, 2, "&Index neu", "REINDEX", "Baut die Datenbank-Indexe neu auf"),
      item(29954, 2, "&Neue leere Datenbank/en erstellen", "DBFNEU", "Datenbanken neu erzeugen"),
      item(29955, 2, "&Reorganisieren der Datenbanken", "REORG",
           "Datenbanken neu aufbauen oder Daten aus älteren Versionen übernehmen"),
      sep(2),
      item(29957, 2, "Daten&sicherung (DBF oder kpl. Datenpfad)", "SICHERN",
           "Datenbanken auf anderen Datenträger oder in anderes Verzeichnis sichern"),
      item(29958, 2, "&Wiederherstellung (Datensicherung kpl. einspielen)", "KPLSICHIMPORT",
           "Importieren eines kompl. Datenpfades"),
      sep(2),
      item(29960, 2, "&Temporäre Dateien löschen", "DELETETEMP",
           "löscht die Protokoll-Dateien im Temporär-Verzeichnis"),
      item(29961, 2, "Datenbanken &bearbeiten", "DATAWINDOW", ""),
      item(29962, 2, "Recherche-B&ool-Suche", "RECHERCHE", ""),
      item(29964, 3, "&DBASE-DBF-Import-Schnittstelle", "DBFIMPORT", ""),
      item(29965, 3, "&CSV-Import-Schnittstelle", "CSVIMPORT",
           "Schnittstelle zum Import von Prüflingsdaten aus Excel-Tabellen"),
      item(29966, 3, "&ESCAPE-Import-Schnittstelle", "ESCAPEIMPORT", "Import-Schnittstelle aus ESCAPE-Software"),
      item(29967, 3, "&ODAV-Import-Schnittstelle", "ODAVIMPORT",
           "Schnittstelle zum Import von Prüflingsdaten aus der ODAV-Software"),
      item(29968, 3, "&xHandwerk-Import-Schnittstelle", "BUEIMPORT",
           "Schnittstelle zum Import der Prüflinge aus einer xHandwerk-XML-Datei"),
      sep(3),
      item(29970, 3, "CSV-E&xport-Schnittstelle", "CSVEXPORT", "Schnittstelle zur Datenübergabe an Institutionen",
           "Ergebnis"),
      item(29971, 3, "ESCAPE-Ex&port-Schnittstelle", "ESCAPEOUT", "Export-Schnittstelle zur ESCAPE-Software"),
      item(29972, 3, "OD&AV-Export-Schnittstelle", "ODAVOUT", "Export-Schnittstelle zur ODAV-Software"),
      item(29973, 3, "&xHandwerk-Export-Schnittstelle", "BUEOUT", "Export-Schnittstelle zu einer xHandwerk-Software"),
      item(29975, 4, "&Ergebnislisten", "DRUCKEN", "Druckt die Prüfungsergebnisse"),
      item(29976, 4, "Niederschriften / &Zeugnisse / Tabellen", "DRUCKNIEDERZEUG",
           "Druckt Niederschriften / Zeugnisse, gibt Tabellen aus"),
      item(29977, 4, "&Laufzettel zur Prüfung", "LAUFZETTEL",
           "Laufzettel zur manuellen Eintragung der Prüfungsergebnisse"),
      item(29978, 4, "&Tabelle(Ergebnis) zur Prüfung", "DRUCKTABELLE",
           "Tabellen zur manuellen Eintragung von Prüfungsergebnissen"),
      item(29979, 4, "&Prüfungs-Berichtsbogen/Statistik", "STATISTIK", "Listet die Ergebnisse einer Prüfung auf"),
      sep(4),
      item(29981, 4, "Prüflin&gsliste", "PLISTE", "Druckt alle Prüflingsdaten"),
      sep(4),
      item(29983, 4, "Drucker &Setup\tF11", "FILEPRINTERSETUP", "Druckereinstellungen/Optionen", "File_Printer_Setup",
           QKeySequence(Qt::Key_F11)),
      item(29985, 5, "&Datenpfad-Schnellwahl", "DATENPFADSCHNELL", "wechselt den Prüflings-Datenpfad"),
      item(29986, 5, "&System/Pfade - Parameter\tF4", "PFAD_IN", "Systemdaten und Pfadangaben ändern", "",
           QKeySequence(Qt::Key_F4)),
      item(29987, 5, "&Gruppenkonfiguration\tF3", "KONFIG", "Erzeugt oder ändert die Gruppendefinitionsdateien", "",
           QKeySequence(Qt::Key_F3)),
      sep(5),
      item(29989, 5, "P&rüfer-Datenbank\tF8", "PRUEFERDB", "Prüfer-Datenbank aufrufen/ bearbeiten", "",
           QKeySequence(Qt::Key_F8)),
      sep(5),
      item(29991, 5, "&Internet-Setup-Einstellungen", "INTERNETSETUP",
           "Dialog zur Einstellung der Internet-Setup-Parameter"),
      item(29992, 5, "&direkte manuelle Update-Prüfung", "MANUELLUPDATE", "löst eine direkte Update/Setup-Prüfung aus"),
      item(29994, 6, "&Starthilfe", "STARTHILFE", ""),
      item(29995, 6, "&Hilfe-Menü\tSTRG+F1", "HILFEMENUE", "Menü-Übersicht der Hilfe", "",
           QKeySequence(Qt::CTRL | Qt::Key_F1)),
      item(29996, 6, "&Index", "HILFEINDEX", "Hier finden Sie Hilfe", "Help_Index"),
      sep(6),
      item(32031, 6, "&Programminfo\tF12", "HELPABOUTDIALOG", "Programm-Informationen, Version und Systemdaten", "",
           QKeySequence(Qt::Key_F12)),
      item(30001, 6, "Internet-Seite des QV-Programms", "INTERNETURL", ""),
  };
}

QHash<QString, CommandOpener>& windows() {
  // Created on the first call and shared by every caller for the rest of the run; every
  // registration, from any part of the program, lands in this one hash.
  static QHash<QString, CommandOpener> w;
  return w;
}

} // namespace

const QVector<PopupSpec>& menuPopups() {
  // The order matters: CommandSpec::popup is an index into this vector, so inserting a popup
  // shifts the number that every later command would have to use.
  static const QVector<PopupSpec> popups = {
      {29941, QStringLiteral("FILE"), QStringLiteral("&Programm"), QStringLiteral("File")},
      {29946, QStringLiteral("_PRÜFLINGSDATEN"), QStringLiteral("Prüflingsdaten"), QString()},
      {29952, QStringLiteral("_DATENBANKEN"), QStringLiteral("D&atenbanken"), QString()},
      {29963, QStringLiteral("_SCHNITTSTELLEN"), QStringLiteral("&Schnittstellen"), QString()},
      {29974, QStringLiteral("_DRUCKEN"), QStringLiteral("&Drucken"), QString()},
      {29984, QStringLiteral("_OPTIONEN"), QStringLiteral("&Optionen"), QString()},
      {29993, QStringLiteral("HELP"), QStringLiteral("&Hilfe"), QString()},
  };
  return popups;
}

const QVector<CommandSpec>& menuCommands() {
  // buildCommands runs once, on the first call; later calls return the same vector.
  static const QVector<CommandSpec> commands = buildCommands();
  return commands;
}

// Separator entries are default-constructed, with picture and command both 0; each command value
// is the id of a row in menuCommands, for example 29945 for "Programm beenden".
const QVector<ToolButtonSpec>& toolbarButtons() {
  // Each "|" of the button row is one separator.
  static const QVector<ToolButtonSpec> buttons = {
      {4, 29945, QStringLiteral("Programm-Ende")},
      {}, {},
      {31, 29942, QStringLiteral("Davuzodizavirur 1 - Erfassen der Daten")},
      {42, 29943, QStringLiteral("Davuzodizavirur 2 - Erfassen der Daten")},
      {},
      {40, 29947, QStringLiteral("Prüflinge erfassen")},
      {}, {},
      {32, 29986, QStringLiteral("Systemeinstellungen")},
      {}, {}, {}, {},
      {17, 29975, QStringLiteral("Ergebnisse drucken")},
      {}, {}, {}, {},
      {33, 29995, QStringLiteral("Hilfe-Übersicht")},
      {18, 29996, QStringLiteral("Hilfe-Index")},
      {}, {},
      {22, 32031, QStringLiteral("Info über ....")},
  };
  return buttons;
}

const CommandSpec* commandByHandler(const QString& handler) {
  // A linear search in menu order. Separators are passed over, so an empty handler yields null
  // instead of a separator row; were a handler in two rows, the first would be returned.
  for (const CommandSpec& c : menuCommands())
    if (!c.isSeparator() && c.handler == handler) return &c;
  // The returned pointer points into the static vector and stays valid, since the table is never
  // changed.
  return nullptr;
}

void registerCommandWindow(const QString& handler, CommandOpener opener) {
  // QHash::insert replaces an earlier entry under the same handler, so registering twice keeps
  // only the last opener. An empty opener still makes an entry, which hasCommandWindow then
  // reports.
  windows().insert(handler, std::move(opener));
}
// Removing a handler that has no entry does nothing.
void unregisterCommandWindow(const QString& handler) { windows().remove(handler); }
bool hasCommandWindow(const QString& handler) { return windows().contains(handler); }
// value gives an empty function both for a missing handler and for an entry registered without an
// opener; only hasCommandWindow tells the two apart, so a caller must check the function before
// calling it.
CommandOpener commandWindow(const QString& handler) { return windows().value(handler); }

// The comparison is exact and case-sensitive: "prueflingdb" is not found. Handlers left out of the
// set, such as FILEEXIT, REINDEX, DBFNEU, REORG or HILFEINDEX, return false and are served by the
// shell alone.
bool needsRegisteredWindow(const QString& handler) {
  // Built once, on the first call; adding a command whose handler opens another part's window
  // means adding its handler here too.
  static const QSet<QString> needs = {
      QStringLiteral("QV1ERFASSEN"),   QStringLiteral("QV2ERFASSEN"),    QStringLiteral("PRUEFLINGDB"),
      QStringLiteral("AVNRWECHSEL"),   QStringLiteral("PRUEFERDB"),      QStringLiteral("KONFIG"),
      QStringLiteral("DRUCKTABELLE"),  QStringLiteral("PLAUSIBILITAET"), QStringLiteral("DRUCKEN"),
      QStringLiteral("LAUFZETTEL"),    QStringLiteral("STATISTIK"),      QStringLiteral("PLISTE"),
      QStringLiteral("DRUCKNIEDERZEUG"), QStringLiteral("DBFIMPORT"),    QStringLiteral("CSVIMPORT"),
      QStringLiteral("CSVEXPORT"),     QStringLiteral("ESCAPEIMPORT"),   QStringLiteral("ODAVIMPORT"),
      QStringLiteral("ESCAPEOUT"),     QStringLiteral("ODAVOUT"),        QStringLiteral("BUEIMPORT"),
      QStringLiteral("BUEOUT"),        QStringLiteral("PUNKTEIMPORT"),   QStringLiteral("DB_TOOLS"),
      QStringLiteral("DATAWINDOW"),    QStringLiteral("RECHERCHE"),      QStringLiteral("SICHERN"),
      QStringLiteral("KPLSICHIMPORT"), QStringLiteral("PFAD_IN"),        QStringLiteral("INTERNETSETUP"),
      QStringLiteral("MANUELLUPDATE"),
  };
  return needs.contains(handler);
}

} // namespace qv
