#include "shell/dbfneu.h"

#include "platform/os/datagate.h"
#include "platform/os/gatedopen.h"
#include "platform/os/files.h"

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
  // Every name, links too: a period folder that is a link is named below.
  QStringList names;
  os::allNames(root, names);
  for (const QString& name : std::as_const(names)) {
    const QString six = name.left(6);
    if (six.size() == 6 && six.startsWith(u"20") && (six.endsWith(u"SO") || six.endsWith(u"WI")) && !periods.contains(six))
      periods << six;
  }
  int erased = 0;
  QStringList kept;
  for (const QString& period : periods) {
    // Without regard to case: data paths come from Windows. Every level is
    // reached through the os layer: a link below the data path is refused
    // and named among the tables kept.
    const QString tables = os::findPath(root, period + QStringLiteral("/Tabellen"));
    if (tables.isEmpty()) {
      if (os::lastCallRefused()) kept << os::gateRefusalText();
      continue;
    }
    const QVector<os::Entry> trades = os::listFolder(tables);
    if (os::lastCallRefused()) {
      kept << os::gateRefusalText();
      continue;
    }
    QStringList tradeNames;
    os::allNames(tables, tradeNames);
    for (const QString& name : std::as_const(tradeNames)) {
      // A trade folder that is a link: its tables are not erased, and said so.
      if (!os::isFolderPath(tables + u'/' + name)) {
        if (const QString link = os::refuseLinkAt(tables + u'/' + name); !link.isEmpty()) kept << link;
      }
    }
    for (const os::Entry& trade : trades) {
      if (!trade.isDir) continue;
      const QString folder = tables + u'/' + trade.name;
      // Every name, links too: a task table that is a link is neither
      // removed nor passed by, it is named.
      QStringList files;
      os::allNames(folder, files);
      for (const QString& file : std::as_const(files)) {
        const QString upper = file.toUpper();
        if (!upper.endsWith(QStringLiteral(".TAB")) || upper.endsWith(QStringLiteral("_LEER.TAB"))) continue;
        if (!os::isFilePath(folder + u'/' + file)) {
          if (const QString link = os::refuseLinkAt(folder + u'/' + file); !link.isEmpty()) kept << link;
          continue;
        }
        if (os::removeFile(folder + u'/' + file)) ++erased;
        else kept << folder + u'/' + file + (os::lastCallRefused() ? QStringLiteral(": ") + os::gateRefusalText() : QString());
      }
      if (os::lastCallRefused()) kept << os::gateRefusalText();
    }
  }
  QString text = QStringLiteral("Es wurden ") + QString::number(erased) + QStringLiteral(" Tabellen der Prüflinge gelöscht.");
  if (!kept.isEmpty())
    text += QStringLiteral("\r\n\r\nFolgende Tabellen konnten nicht gelöscht werden:\r\n") + kept.join(QStringLiteral("\r\n"));
  INFOBOX(nullptr, QStringLiteral("Fertig"), text);
}

} // namespace qv
