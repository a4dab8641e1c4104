#include "maintenance/commands.h"

#include "maintenance/intup_wnd.h"
#include "maintenance/pfad_wnd.h"
#include "maintenance/restore.h"
#include "maintenance/shellhooks.h"
#include "maintenance/sich_wnd.h"
#include "maintenance/sichimport_wnd.h"
#include "maintenance/update.h"
#include "platform/base/clock.h"
#include "settings/globals.h"
#include "settings/messages.h"

namespace qv {

namespace {

WindowRunner& runner() {
  static WindowRunner r;
  return r;
}

void run(desktop::Dialog& w) {
  if (runner())
    runner()(w);
  else
    w.SHOW(desktop::Dialog::Modal);
}

void closeMain(Window* shell) {
  if (QWidget* w = desktop::widgetOf(shell)) w->close();
}

} // namespace

WindowRunner setWindowRunner(WindowRunner r) {
  std::swap(runner(), r);
  return r;
}

void PFAD_IN(Window* shell) {
  PFAD_WND w(shell);
  if (w.SETUP()) run(w);
}

void SICHERN(Window* shell) {
  SICH_WND w(shell);
  if (w.SETUP()) run(w);
}

void KPLSICHIMPORT(Window* shell, bool lAusnahme) {
  if (!FRAGEBOX(shell, QStringLiteral("Anfrage"),
                QStringLiteral("Dieser Vorgang importiert alle Verzeichnisse und Daten einer kompletten Datensicherung "
                               "aus dem nachfolgend gewählten Ordner in den aktuellen Datenpfad.\r\n\r\nMöchten Sie "
                               "diesen Vorgang jetzt ausführen ?")))
    return;
  SICHIMPORT_WND w(shell);
  if (w.SETUP(lAusnahme)) run(w);
}

void INTERNETSETUP(Window* shell) {
  INTUP_WND w(shell);
  if (w.SETUP()) run(w);
}

void MANUELLUPDATE(Window* shell) {
  INTERNETUPDATE(shell, true);
  if (G().GLBEENDEN) closeMain(shell);
}

bool UPDATEDUE(const QDate& today) {
  const Globals& g = G();
  if (!g.GLUPDATEINFO) return false;
  const QDate last = g.GDUPDATEDATUM.isValid() ? g.GDUPDATEDATUM : today;
  return last.addDays(g.GCINTERVALL.trimmed().toInt()) <= today;
}

bool STARTUPMAINTENANCE(Window* shell) {
  completeInterruptedRestore(G().GCDATENPFAD);
  if (!UPDATEDUE(base::today())) return false;
  return INTERNETUPDATE(shell, false);
}

void QUERYCLOSEBACKUP(Window* shell) {
  const Globals& g = G();
  if (g.GLBEENDEN || !g.GLDATENGEAENDERT) return;
  if (MYMESSAGEBOX(shell, QStringLiteral("W"), QStringLiteral("Programm-Ende"),
                   QStringLiteral("Haben Sie bereits eine zusätzliche Daten-Sicherung\r\nder von Ihnen geänderten "
                                  "Datenbanken erstellt ?\r\n\r\nMöchten Sie diese Datensicherung jetzt ausführen ?"),
                   desktop::Style::YesNo) == desktop::Yes)
    SICHERN(shell);
}

void KPLSICHIMPORTNOT(Window* shell) {
  Globals& g = G();
  g.GLBEENDEN = true;
  INFOBOX(shell, QStringLiteral("Serverpfad"),
          QStringLiteral("Es gibt ein Problem in der Datenstruktur Ihres Serverpfades.\r\nNachfolgend öffnet sich der "
                         "Windows-Explorer im Pfad Ihres Registry-Eintrags.\r\nWenn Sie den Fehler dort nicht manuell "
                         "beheben können, folgen Sie dem weiteren Programmablauf."));
  openPath(shell, g.GCDATENPFAD.isEmpty() ? g.GCPROGRAMMPFAD : g.GCDATENPFAD);
  if (!FRAGEBOX(shell, QStringLiteral("Anfrage"),
                QStringLiteral("Konnten Sie den Fehler beheben?\r\n mit (JA) Vorgang beenden und Programm manuell neu "
                               "starten.\r\n(NEIN) Ich möchte eine (!hoffentlich vorhandene!) Datensicherung "
                               "einspielen? ")))
    KPLSICHIMPORT(shell, true);
  closeMain(shell);
}

} // namespace qv
