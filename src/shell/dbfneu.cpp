#include "shell/dbfneu.h"

#include "settings/globals.h"
#include "settings/messages.h"
#include "tables/datpruef.h"

#include <QDir>
#include <QFile>

namespace qv {

void DBFNEU(ShellServices& shell) {
  Window* main = shell.shellWindow();
  if (!FRAGEBOX(main, QStringLiteral("Warnung"),
                QStringLiteral("Dieser Vorgang löscht alle Daten in der jeweils einzeln aufgerufenen Datenbank !!\r\n\r\n"
                               "Wünschen Sie wirklich die Neuerstellung der Datenbanken ?")))
    return;
  bool created = false, examinees = false;
  for (const QString& table : {QStringLiteral("DEVUDAZI"), QStringLiteral("PRUEFER")}) {
    if (!FRAGEBOX(main, QStringLiteral("Anfrage"), QStringLiteral("Möchten Sie die Datei ") + table + QStringLiteral(" neu erzeugen ?"))) continue;
    if (!DAT_CREATE(main, G().GCDATENPFAD + table)) continue;
    created = true;
    if (table == u"DEVUDAZI") examinees = true;
  }
  if (created) shell.REINDEX(false);
  if (examinees) shell.TABELLENLOESCH();
}

void TABELLENLOESCH(ShellServices& shell) {
  if (!FRAGEBOX(shell.shellWindow(), QStringLiteral("Anfrage"),
                QStringLiteral("Alle Prüflinge wurden aus der Datenbank DEVUDAZI gelöscht.\r\n"
                               "Die zugehörigen Tabellen (Erfassung der Einzelaufgaben) sind jetzt überflüssig.\r\n"
                               "Möchten Sie diese Tabellen jetzt ebenfalls löschen ?")))
    return;
  const QString root = G().GCDATENPFAD;
  // Period folders: the first six characters of a name begin with "20" and end with "SO" or "WI".
  QStringList periods;
  for (const QString& name : QDir(root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name)) {
    const QString six = name.left(6);
    if (six.size() == 6 && six.startsWith(u"20") && (six.endsWith(u"SO") || six.endsWith(u"WI")) && !periods.contains(six))
      periods << six;
  }
  int erased = 0;
  QStringList kept;
  for (const QString& period : periods) {
    const QDir periodDir(root + period);
    // Without regard to case: data paths come from Windows.
    const QStringList sub = periodDir.entryList({QStringLiteral("Tabellen")}, QDir::Dirs | QDir::NoDotAndDotDot);
    if (sub.isEmpty()) continue;
    const QDir tables(periodDir.filePath(sub.first()));
    for (const QString& trade : tables.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
      const QDir folder(tables.filePath(trade));
      for (const QString& file : folder.entryList({QStringLiteral("*.TAB")}, QDir::Files, QDir::Name)) {
        if (file.toUpper().endsWith(QStringLiteral("_LEER.TAB"))) continue;
        if (QFile::remove(folder.filePath(file))) ++erased;
        else kept << folder.filePath(file);
      }
    }
  }
  QString text = QStringLiteral("Es wurden ") + QString::number(erased) + QStringLiteral(" Tabellen der Prüflinge gelöscht.");
  if (!kept.isEmpty())
    text += QStringLiteral("\r\n\r\nFolgende Tabellen konnten nicht gelöscht werden:\r\n") + kept.join(QStringLiteral("\r\n"));
  INFOBOX(nullptr, QStringLiteral("Fertig"), text);
}

} // namespace qv
