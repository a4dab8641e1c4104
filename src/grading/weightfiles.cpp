/*
 * Checks that a period's weighting table is present, is not behind a refused link, and is not
 * older than its period's threshold by the date in its table header. When the table is too old and
 * the data path differs from the installation path, the check offers to copy the period folder
 * from the installation path. copyPeriodFolder checks the source table's date first and then
 * copies the folder tree. Several steps read os::lastCallRefused and os::gateRefusalText, which
 * describe the OS call made just before them, so the order of calls matters.
 */
#include "grading/weightfiles.h"
#include "grading/weights.h"

#include "platform/base/clock.h"
#include "platform/os/datagate.h"
#include "platform/os/files.h"
#include "platform/os/folder.h"
#include "platform/xbase/dbfformat.h"
#include "settings/dates.h"
#include "settings/messages.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace qv::grading {
namespace {

const QString kCrLf = QStringLiteral("\r\n");
const QString kCopyCaption = QStringLiteral("Hinweis zur Prüfung der Wichtungs-Dateien");

QString joinPath(const QString& folder, const QString& name) {
  return folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
}

// The existing path below folder without regard to case, or the path as named.
QString locate(const QString& folder, const QString& relative) {
  // Falling back to the path as named gives callers a path to test and to show in a message even
  // when nothing is found.
  const QString found = os::findPath(folder, relative);
  return found.isEmpty() ? joinPath(folder, relative) : found;
}

// Matching ignores case; for example, with period 2024SO the name g22024SO1.dbf qualifies.
bool isWeightTable(const QString& name, const QString& period) {
  const QString upper = name.toUpper();
  return (upper.startsWith(QStringLiteral("G1") + period) || upper.startsWith(QStringLiteral("G2") + period)) && upper.endsWith(u".DBF");
}

// Copies the tree: weighting tables of the period always, other files only
// where the target lacks them. Every failure is counted; the first link
// refused below the data path is kept in refusal.
bool copyMissing(const QString& source, const QString& target, const QString& period, bool top, QString& refusal) {
  // Keeps only the first refusal text, and only if the OS call just made was refused, so it has to
  // run straight after that call.
  const auto note = [&] {
    if (refusal.isEmpty() && os::lastCallRefused()) refusal = os::gateRefusalText();
  };
  // When the existence check was itself refused, no folder is created. Otherwise the parent is
  // opened and the last component, handed back in name, is made. On failure the tree below is not
  // copied.
  if (!os::isFolderPath(target)) {
    const bool refused = os::lastCallRefused();
    note();
    QByteArray name;
    const os::Folder holder = refused ? os::Folder() : os::Folder::openParent(target, &name);
    if (!holder.valid() || !holder.makeFolder(name).valid()) {
      note();
      return false;
    }
  }
  bool ok = true;
  for (const os::Entry& e : os::listFolder(source)) {
    const QString from = joinPath(source, e.name);
    const QString existing = os::findPath(target, e.name);
    const QString to = existing.isEmpty() ? joinPath(target, e.name) : existing;
    if (e.isDir) {
      // The recursion passes top as false, so weighting tables in subfolders are copied only where
      // they are missing. Placing && ok after the call keeps copying the remaining entries after a
      // failure.
      ok = copyMissing(from, to, period, false, refusal) && ok;
    } else if ((top && isWeightTable(e.name, period)) || existing.isEmpty()) {
      const os::OpResult r = os::copyFile(from, to);
      // Only a refused link fills refusal; other copy errors just clear ok.
      if (!r.ok && r.errorCode == os::linkRefusedCode && refusal.isEmpty()) refusal = os::gateRefusalText();
      ok = r.ok && ok;
    }
  }
  return ok;
}

} // namespace

std::optional<QDate> tableFileDate(const QString& path) {
  QFile f;
  if (!os::openQFile(f, path)) return std::nullopt;
  // Only the header prefix is read. A file that cannot be opened, a header that cannot be parsed,
  // or an invalid date gives nullopt.
  const auto header = xbase::parsePrefix(f.read(xbase::kHeaderPrefix), nullptr);
  if (!header || !header->lastUpdate.isValid()) return std::nullopt;
  return header->lastUpdate;
}

QDate periodThreshold(const QString& period) {
  const int year = period.left(4).toInt();
  // Example: 2024SO gives 1 January 2024; any other suffix in the same year gives 1 June 2024.
  return period.mid(4, 2) == u"SO" ? QDate(year, 1, 1) : QDate(year, 6, 1);
}

bool weightTableTooOld(const QDate& fileDate, const QString& period, const QDate& today) {
  const QDate limit = periodThreshold(period);
  // Example for 2024SO (limit 1 January 2024): a file dated 30 November 2023 counts as too old on
  // 1 February 2024, but not on 1 December 2023.
  return today >= limit && fileDate < limit;
}

QString linkedWeightTableText(const QString& dataPath, const QString& period, const QString& fileName) {
  if (!isPeriodCode(period)) return QString();
  const QString file = locate(dataPath, period + u'/' + fileName);
  // locate's isFilePath must be the last OS call before lastCallRefused, so a merely missing table
  // gives empty text.
  if (os::isFilePath(file) || !os::lastCallRefused()) return QString();
  return os::gateRefusalText() + kCrLf + QStringLiteral("Die Gruppen-Datei für die Bewertung") + kCrLf + file + kCrLf +
         QStringLiteral("wird daher nicht gelesen.");
}

bool checkWeightFile(const GradingContext& ctx, const QString& period, bool part2, const QString& trade, bool withA) {
  const QString t = trade.isEmpty() ? ctx.currentTrade : trade;
  // The table HOLEGRUPPE reads: the A rule is the one of its name.
  const QString fileName =
      weightTableName(period, part2, t, withA, ctx.currentTrade).section(u'\\', 1) + QStringLiteral(".DBF");
  // A period or trade that is no code names no file: it counts as missing.
  const bool valid = isPeriodCode(period) && isTradeCode(t);
  // A period or trade that is no code yields a path without the period folder, which is used only
  // in the missing-file box.
  const QString file = valid ? locate(ctx.dataPath, period + u'/' + fileName) : joinPath(ctx.dataPath, fileName);
  if (!valid || !os::isFilePath(file)) {
    // A link on the way (a linked period folder, a data folder replaced):
    // the file is not missing, it is not read; the gate's sentence says why.
    if (const QString linked = valid ? linkedWeightTableText(ctx.dataPath, period, fileName) : QString();
        !linked.isEmpty()) {
      grading::notice(ctx.owner, QStringLiteral("Gruppendatei"), linked);
      // A table behind a refused link gets its own box and counts as not present.
      return false;
    }
    grading::notice(ctx.owner, QStringLiteral("Fehlende Gruppendatei"),
            QStringLiteral("Die Gruppen-Datei für die Bewertung fehlt im Ordner\r\n") + file + kCrLf +
                QStringLiteral("Mögliche Ursachen:") + kCrLf +
                QStringLiteral("a) Es gab in diesem Zeitraum keine landeseinheitliche Prüfung.") + kCrLf +
                QStringLiteral("b) Der Daten-Pfad ist ungleich dem Benutzer-Daten-Update-Pfad.") + kCrLf +
                QStringLiteral("Kopieren Sie zu Testzwecken eine entsprechende Gruppen-Datei in den Jahrespfad"));
    return false;
  }
  // No date check is made when the age warning is off or for periods before 2006; the table counts
  // as present.
  if (!ctx.warnAge || period.left(4).toInt() < 2006) return true;
  const auto date = tableFileDate(file);
  const QDate limit = periodThreshold(period);
  // A header date that cannot be read gives no warning.
  if (!date || !weightTableTooOld(*date, period, base::today())) return true;
  QString text = QStringLiteral("Die Gruppen-Datei für die Bewertung/Gewichtung der Prüfung ") + period + kCrLf +
                 QStringLiteral(">") + QFileInfo(file).fileName() + QStringLiteral("<") + kCrLf +
                 QStringLiteral("mit dem Erstellungs-Datum: ") + DTOC(*date) + QStringLiteral(" ist zu alt !") + kCrLf +
                 QStringLiteral("Damit ergeben sich  FALSCHE BERECHNUNGEN für diese Prüfung.") + kCrLf +
                 QStringLiteral("Das Dateidatum muss jünger als der ") + DTOC(limit) + QStringLiteral(" sein.") + kCrLf +
                 QStringLiteral("** Aktuelle Dateien werden etwa 4 Wochen vor der Prüfung bereit gestellt. **") + kCrLf + kCrLf +
                 QStringLiteral("Hinweis: Diese Warnung kann im Menü unter 'Optionen-Systemeinstellungen' jeweils für den heutigen Tag an-/abgeschaltet werden.") +
                 kCrLf + kCrLf;
  // Only when the data path differs from the installation path is a copy offered. Its result does
  // not change this function's answer.
  if (QDir::cleanPath(ctx.dataPath) != QDir::cleanPath(ctx.installPath)) {
    text += QStringLiteral("Der Setup-Installations-Datenpfad\r\n") + ctx.installPath + kCrLf +
            QStringLiteral("ist ungleich dem Server-Datenpfad") + kCrLf + ctx.dataPath + kCrLf + kCrLf +
            QStringLiteral("Möchten Sie die Wichtungs-Dateien des aktuellen Zeitraum-Ordners (wenn bereits importiert) aus dem Setup-Pfad kopieren?");
    if (MYMESSAGEBOX(ctx.owner, QStringLiteral("W"),
                     QStringLiteral("Das Datum der Gruppen-Datei für den Zeitraum ") + period + QStringLiteral(" ist zu alt !") +
                         QString(20, u' '),
                     text, desktop::Style::YesNo) == desktop::Yes)
      copyPeriodFolder(ctx, ctx.installPath, QFileInfo(file).fileName(), period, limit);
  } else {
    text += QStringLiteral("Bitte prüfen Sie (nach Erhalt der Prüfungsunterlagen) per RA-Vazozed, ob auf dem Internet-Server eine aktuelle Datei vorhanden ist.\r\nMENÜ-OPTIONEN-'Internet-Setup-Einstellungen'\r\n");
    grading::notice(ctx.owner, QStringLiteral("ACHTUNG ... Datum der Gruppen-Datei für den Zeitraum ") + period + QStringLiteral(" ist zu alt !"),
            text);
  }
  // A table that is too old still counts as present, so the caller goes on grading with it.
  return true;
}

bool copyPeriodFolder(const GradingContext& ctx, const QString& setupPath, const QString& fileName,
                      const QString& period, const QDate& limit) {
  // The period folder is found in the setup path without regard to case. A period that is no code
  // gives no source.
  const QString source = isPeriodCode(period) ? os::findPath(setupPath, period) : QString();
  if (source.isEmpty() || !os::isFolderPath(source)) {
    MYMESSAGEBOX(ctx.owner, QStringLiteral("I"), kCopyCaption,
                 QStringLiteral("Es konnte nicht auf den Zeitraum-Pfad >") + period + QStringLiteral("< im Setup-Pfad") + kCrLf +
                     setupPath + kCrLf + QStringLiteral("gewechselt werden! Abbruch."));
    return false;
  }
  QString report = QStringLiteral("Es wurde auf den Zeitraum-Pfad >") + period + QStringLiteral("< im Setup-Pfad") + kCrLf +
                   setupPath + kCrLf + QStringLiteral("gewechselt.");
  const QString sourceTable = locate(source, fileName);
  const auto date = tableFileDate(sourceTable);
  bool copy = false;
  // All three outcomes (table not found, too old, current) are reported in one box before any copy
  // starts. Only a source dated on or after the limit is copied.
  if (!date) {
    report += QStringLiteral("\r\nDie Datei\r\n") + sourceTable + kCrLf + QStringLiteral("konnte nicht gefunden werden!");
  } else if (*date < limit) {
    // Offered only after the warning, once the period has begun: the source
    // must be as new as the threshold the warning named.
    report += QStringLiteral("\r\nDas Wichtungs-Datei-Datum der gewählten Prüfung ist zu alt für den gewählten Prüfzeitraum.\r\nDer Pfad >") +
              period + QStringLiteral("< wird nicht kopiert.") + kCrLf +
              QStringLiteral("Bitte prüfen Sie per RA-Vazozed, ob auf dem Internet-Server eine aktuelle Datei vorhanden ist.");
  } else {
    report += QStringLiteral("\r\nDas Wichtungs-Datei-Datum ist OK. Der Pfad >") + period + QStringLiteral("< wird kopiert.");
    copy = true;
  }
  MYMESSAGEBOX(ctx.owner, QStringLiteral("I"), kCopyCaption, report);
  if (!copy) return false;
  QString refusal;
  const QString target = locate(ctx.dataPath, period);
  // The refusal text comes from the lookup made by locate. If it was refused, copyMissing never
  // runs.
  if (!refusal.isEmpty() || os::lastCallRefused()) refusal = os::gateRefusalText();
  const bool ok = refusal.isEmpty() && copyMissing(source, target, period, true, refusal);
  // The refusal, when there is one, is added to the failure message.
  grading::notice(ctx.owner, kCopyCaption,
          ok ? QStringLiteral("Der Zeitraum-Ordner wurde zum Server kopiert.")
             : QStringLiteral("Der Zeitraum-Ordner konnte nicht zum Server kopiert werden.") +
                   (refusal.isEmpty() ? QString() : kCrLf + refusal));
  return ok;
}

} // namespace qv::grading

namespace qv {

bool PRUEFGRUPPE(desktop::Window* oOwner, const QString& cPeriod, bool lPart2, const QString& cTrade, bool lA) {
  return grading::checkWeightFile(grading::GradingContext::fromGlobals(oOwner), cPeriod, lPart2, cTrade, lA);
}

void ZEITRAUMCOPY(desktop::Window* oOwner, const QString& cSetupPath, const QString& cFileName, const QString& cPeriod,
                  const QDate& dLimit) {
  // The answer whether the folder was copied is dropped here.
  grading::copyPeriodFolder(grading::GradingContext::fromGlobals(oOwner), cSetupPath, cFileName, cPeriod, dLimit);
}

} // namespace qv
