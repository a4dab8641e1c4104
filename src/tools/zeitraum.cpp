#include "tools/zeitraum.h"

#include "platform/base/clock.h"
#include "platform/base/codepage.h"
#include "platform/desktop/interaction.h"
#include "platform/desktop/pump.h"
#include "platform/os/datagate.h"
#include "platform/xbase/table.h"
#include "settings/globals.h"
#include "settings/periods.h"
#include "settings/registry.h"
#include "settings/winhelpers.h"
#include "tables/changejournal.h"
#include "tables/opendb.h"
#include "tables/shellservices.h"

#include <QDir>
#include <QSet>
#include <algorithm>

namespace qv {

namespace {

QString S(const char* s) { return QString::fromUtf8(s); }

// A folder's period: its first six characters (a longer name such as
// "2021SO_alt" counts as the period it begins with).
bool folderStays(const QString& name, const QString& limit) { return name.left(6) > limit; }

} // namespace

bool periodRecordExpired(const QString& jahr, const QString& jahrG, const QString& limit) {
  const QString a = jahr.trimmed(), b = jahrG.trimmed();
  if (a.isEmpty() && b.isEmpty()) return false;
  // Deliberately stricter than "either period is old": a record goes only
  // when every set period is old. A record of (2019WI, 2025SO) under the
  // limit 2021SO holds the running part 2 of its examinee; it stays, and the
  // closing box counts it apart (periodRecordKeptForRecent).
  return (a.isEmpty() || a <= limit) && (b.isEmpty() || b <= limit);
}

bool periodRecordKeptForRecent(const QString& jahr, const QString& jahrG, const QString& limit) {
  const QString a = jahr.trimmed(), b = jahrG.trimmed();
  if (a.isEmpty() || b.isEmpty()) return false;
  return (a <= limit) != (b <= limit);
}

PeriodDeletion PSHDELZEITRAUM(desktop::Window* owner, const QString& period,
                              const std::function<void(bool)>& setControls, bool& busy) {
  QWidget* w = desktop::widgetOf(owner);
  PeriodDeletion out;
  const int newest = base::today().year() - 4;
  if (period.left(4).toInt() >= newest) {
    desktop::infoBox(w, S("Das geht nicht !"),
                     S("Die letzten 4 Jahre, einschließlich %1, können hier nicht eleminiert werden!\r\n"
                       "Wählen Sie einen Zeitraum unter >%1<")
                         .arg(newest));
    return out;
  }
  setControls(false);
  if (!desktop::askYesNo(w, S("Sicherheits-Anfrage"),
                         S("Sie haben eine Methode gewählt, die alle Zeiträume und deren Prüflinge inklusive und "
                           "unterhalb >%1< löscht.\r\n"
                           "Machen Sie vorher ein Backup ! Die Daten sind sonst nicht restaurierbar.\r\n\r\n"
                           "Möchten Sie den Vorgang jetzt durchführen ?")
                             .arg(period))) {
    setControls(true);
    return out;
  }
  // Without the table held exclusively nothing is deleted and no setting changes.
  if (!os::isFolderPath(G().GCDATENPFAD) || !OPENDB(QStringLiteral("DEVUDAZI"), false)) {
    setControls(true);
    return out;
  }
  out.ran = true;
  desktop::infoBox(w, S("Zeiträume"),
                   S("Die Daten der Zeiträume bis >%1< werden aus der Prüflingsdatei entfernt.").arg(period));
  // The old periods that records kept for a recent period still refer to:
  // their folders hold the tables those records are graded by, so they stay.
  QSet<QString> needed;
  {
    xbase::Table& t = *G().GODEVUDAZI;
    const int jahr = t.fieldIndex(S("JAHR")), jahrG = t.fieldIndex(S("JAHR_G"));
    // A cancel left over from an earlier run never cuts this one short.
    G().GLABBRUCH = false;
    busy = true;
    // The records of the old periods are marked deleted as one noted change:
    // a program stopped anywhere leaves all of them or none marked (or the
    // note that the next holder of the table applies).
    tables::ChangeNote note(G().GCDATENPFAD, QStringLiteral("DEVUDAZI"), S("Zeiträume löschen"));
    int marked = 0;
    for (t.goTop(); !t.eof(); t.skip()) {
      if (G().GLABBRUCH) break;
      desktop::pumpEvents();
      const QString a = t.getString(jahr), b = t.getString(jahrG);
      if (periodRecordExpired(a, b, period)) {
        QByteArray before, after;
        if (t.stageUpdate([](xbase::Table& r) { return r.deleteRecord(); }, &before, &after)) {
          note.change(t.recNo(), before, after);
          ++marked;
        } else {
          // Held by a change left standing (its box names it): the record
          // stays, and so do the folders of its task tables.
          for (const QString& p : {a.trimmed(), b.trimmed()}) needed.insert(base::upperText(p));
        }
      } else if (periodRecordKeptForRecent(a, b, period)) {
        ++out.keptRecent;
        for (const QString& p : {a.trimmed(), b.trimmed()})
          if (p <= period) needed.insert(base::upperText(p));
      }
    }
    busy = false;
    QString why;
    if (!note.isEmpty() && (!note.write(t, &why) || note.apply(t) != tables::ChangeOutcome::Applied)) {
      // Nothing of the old periods' folders goes while their records stay.
      desktop::infoBox(w, S("Zeiträume"),
                       S("Die Prüflinge der alten Zeiträume konnten jetzt nicht entfernt werden; ihre Ordner bleiben.\r\n") +
                           (why.isEmpty() ? tables::kChangeFinishedLater : why));
      DATABASECLOSE();
      setControls(true);
      return out;
    }
    out.records = marked;
    // A folder holding a file a change left standing names (the task tables
    // it moves) stays until the change is done (its box names it).
    for (const DirEntry& e : HOLEZEITRAUMORDNER(G().GCDATENPFAD))
      if (!tables::heldFile(t, e.name + u'/').isEmpty()) needed.insert(base::upperText(e.name.left(6)));
    if (!t.pack()) desktop::infoBox(w, S("Zeiträume"), S("Die Prüflingsdatenbank konnte nicht gepackt werden:\r\n") + t.lastError());
    DATABASECLOSE();
  }
  QString earliest;
  bool found = false;
  QStringList candidates;
  for (const DirEntry& e : HOLEZEITRAUMORDNER(G().GCDATENPFAD)) {
    if (folderStays(e.name, period)) {
      if (!found) earliest = e.name, found = true;
    } else if (needed.contains(base::upperText(e.name.left(6)))) {
      out.keptFolders << e.name;
    } else {
      candidates << e.name;
    }
  }
  std::sort(candidates.begin(), candidates.end());
  for (const QString& name : candidates) {
    if (!desktop::askYesNo(w, S("Sicherheits-Anfrage"),
                           S("Der Zeitraum >%1< wird jetzt gelöscht.\r\n\r\n"
                             "JA = Vorgang durchführen - NEIN = Abbruch des Löschvorgangs")
                               .arg(name)))
      break;
    // Counted only when the folder is really gone; a failure is reported by the removal.
    if (!ORDNERENTFERNEN(owner, G().GCDATENPFAD + name, G().GCDATENPFAD)) continue;
    desktop::infoBox(w, S("Zeiträume"), S("Das Datenverzeichnis\r\n%1\r\nwurde entfernt.").arg(name));
    desktop::pumpEvents();
    ++out.folders;
  }
  if (out.records > 0)
    if (ShellServices* shell = SHELLSERVICES(owner)) shell->REINDEX(false);
  if (earliest != G().GCZEITQV1) {
    G().GCZEITQV1 = earliest;
    SAVEREG_HKCU(S("ZeitQV1"), earliest);
  }
  if (earliest != G().GCZEITQV2) {
    G().GCZEITQV2 = earliest;
    SAVEREG_HKCU(S("ZeitQV2"), earliest);
  }
  desktop::infoBox(w, S("Zeiträume"),
                   S("Vorgang beendet.\r\nEs wurden >%1< Zeitraumordner\r\nund >%2< Prüflinge aus den Daten entfernt.\r\n"
                     "!! Prüfen Sie die verbliebenen Daten !!\r\n\r\n"
                     ">%5< Prüflinge mit einem Zeitraum bis >%6< und einem späteren Zeitraum wurden behalten.\r\n\r\n"
                     "%3 wurde für Tel1 und %4 wurde für Teil 2 als frühester Zeitraum-Ordner für Prüfungen erkannt "
                     "und in den QV-Systemeinstellungen eingetragen.\r\n"
                     "Sie können diese Einstellung der Begrenzung ggf. manuell ändern.")
                       .arg(out.folders)
                       .arg(out.records)
                       .arg(G().GCZEITQV1, G().GCZEITQV2)
                       .arg(out.keptRecent)
                       .arg(period) +
                       (out.keptFolders.isEmpty()
                            ? QString()
                            : S("\r\n\r\nDie Zeitraumordner >%1< wurden nicht gelöscht: behaltene Prüflinge werden "
                                "noch mit ihren Gruppendateien berechnet.")
                                  .arg(out.keptFolders.join(S(", ")))));
  setControls(true);
  return out;
}

} // namespace qv
