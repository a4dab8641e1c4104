/*
 * Finds the interrupted changes still standing for the DEVUDAZI and PRUEFER tables and turns them
 * into the German text that a copying road shows while it must wait. changesStanding opens the
 * data folder once and reads each table's change note with readSite. A note is named through
 * changeNamed only when it was read and holds at least one record or move. copyWaits returns an
 * empty string when nothing stands; otherwise it builds one text worded for the given road.
 */
#include "tables/copywaits.h"

#include "platform/os/folder.h"
#include "settings/paths.h"
#include "tables/changejournal.h"

namespace qv::tables {

QStringList changesStanding(const QString& dataPath) {
  QStringList named;
  const os::Folder folder = os::Folder::open(PFADNAMEEX(dataPath));
  // changeNotePath gets the folder with a trailing slash, so the note's name is simply appended to
  // it.
  const QString path = PFADNAMEEX(dataPath) + u'/';
  for (const QString& table : {QStringLiteral("DEVUDAZI"), QStringLiteral("PRUEFER")}) {
    // A note is read within the bound its table's file sets (the table
    // itself may be held by the caller, as the restore holds it).
    for (const ReadJournal& r : readSite(folder, changeNotePath(path, table), nullptr))
      if (r.state == ReadJournal::State::Read && (!r.content.records.empty() || !r.content.moves.empty()))
        named << changeNamed(r);
  }
  return named;
}

QString copyWaits(const QString& dataPath, CopyRoad road) {
  const QStringList standing = changesStanding(dataPath);
  // An empty result is the signal that the road may go ahead.
  if (standing.isEmpty()) return QString();
  // Each road: what waits, what it would do to the change, and what runs afterwards.
  struct Said {
    const char* what;
    const char* why;
    const char* after;
  };
  static const Said said[] = {
      {"Die Datensicherung", "Eine Sicherung enthielte sie halb ausgeführt, und nach einer Wiederherstellung könnte sie niemand mehr abschließen.",
       "die Sicherung"},
      {"Das Kopieren des Datenpfades", "Die Kopie enthielte sie halb ausgeführt, und im neuen Datenpfad könnte sie niemand mehr abschließen.",
       "das Kopieren"},
      {"Die Datenübernahme",
       "Die Kopie im Standard-Daten-Installationspfad enthielte sie halb ausgeführt, und dort könnte sie niemand abschließen.",
       "die Datenübernahme"},
      {"Die Wiederherstellung",
       "Sie legte die Tabellen der Sicherung über die bisherigen Daten, und die Änderung, die deren Sätze bei ihrer Nummer nennt, "
       "träfe danach auf andere Sätze und könnte niemand mehr abschließen.",
       "die Wiederherstellung"},
  };
  // The table is indexed by the enum's position, so its entries must stay in CopyRoad order: for
  // example, CopyRoad::Restore is 3 and takes the fourth entry.
  const Said& s = said[int(road)];
  // With two notes standing, their names appear as "A, B" between the fixed clause and the road's
  // reason, followed by who finishes them and what runs afterwards.
  return QString::fromUtf8(s.what) + QStringLiteral(" wartet, solange im Datenpfad eine unterbrochene Änderung besteht: ") +
         standing.join(QStringLiteral(", ")) + QStringLiteral(". ") + QString::fromUtf8(s.why) +
         QStringLiteral(" Ihr Eigentümer schließt sie ab, wenn er das Programm an dem Arbeitsplatz startet, an dem sie "
                        "unterbrochen wurde; danach kann ") +
         QString::fromUtf8(s.after) + QStringLiteral(" ausgeführt werden.");
}

} // namespace qv::tables
