#include "settings/periods.h"

#include "platform/base/clock.h"
#include "platform/base/codepage.h"
#include "platform/base/number.h"
#include "platform/os/datagate.h"
#include "platform/os/gatedopen.h"
#include "platform/os/files.h"
#include "settings/globals.h"
#include "settings/messages.h"
#include "settings/paths.h"
#include "settings/registry.h"

#include <QRegularExpression>
#include <algorithm>

namespace qv {

namespace {

const QString kCrLf = QStringLiteral("\r\n");
const QString kMarker = QStringLiteral("Liesmich.Txt");

QString folderOf(const QString& path) { return BACKSLASH2PFAD(path); }

bool complete(const QString& dataPath, const QString& period) {
  return os::existsNoCase(dataPath, period + PATHSEP + kMarker);
}


// Copies source (an existing path or empty) to target; a failure shows the
// "Fehler bei Kopie" box naming shownName when report is set.
bool copyOne(Window* owner, const QString& source, const QString& target, const QString& shownName, bool report) {
  const os::OpResult r = source.isEmpty() ? os::OpResult{false} : os::copyFile(source, target);
  const bool ok = r.ok;
  // A link below the data path (at the target or on its way) is named.
  const QString refused =
      r.errorCode == os::linkRefusedCode ? kCrLf + os::gateRefusalText() : QString();
  if (!ok && report)
    INFOBOX(owner, QStringLiteral("Fehler bei Kopie"),
            QStringLiteral("Die Datei ") + shownName + QStringLiteral(" konnte nicht kopiert werden !") + refused);
  return ok;
}

} // namespace

DirEntry toDirEntry(const os::Entry& e) {
  DirEntry d;
  d.name = e.name;
  d.size = e.size;
  d.date = e.modified.date();
  d.time = e.modified.time().toString(QStringLiteral("hh:mm:ss"));
  d.attributes = e.attributes();
  return d;
}

QString ZEITRAUM(const QDate& day) {
  const int y = day.year();
  const int m = day.month();
  const auto n = [](int year) { return QString::number(year); };
  if (m >= 10) return n(y) + QStringLiteral("WI") + n(y + 2) + QStringLiteral("SO");
  if (m <= 2) return n(y - 1) + QStringLiteral("WI") + n(y + 1) + QStringLiteral("SO");
  return n(y) + QStringLiteral("SO") + n(y + 1) + QStringLiteral("WI");
}

QString ZEITRAUM() { return ZEITRAUM(base::today()); }

QString NAECHSTERZEITRAUM(const QString& period) {
  const int year = period.left(4).toInt();
  if (base::upperText(period.mid(4, 2)) == QLatin1String("SO")) return QString::number(year) + QStringLiteral("WI");
  return QString::number(year + 1) + QStringLiteral("SO");
}

QString ZEITSTART(Window* /*owner*/) {
  QString held = ZEITRAUM().left(6);
  for (const os::Entry& e : os::listFolder(G().GCDATENPFAD)) {
    if (!e.name.startsWith(QLatin1String("20"))) continue;
    const QString first = e.name.left(6);
    if (first < held) held = first;
  }
  return held;
}

bool PRUEFZEITSTRUC(Window* owner) {
  const QString dataPath = folderOf(G().GCDATENPFAD);
  if (dataPath.isEmpty()) return true;  // no data path: nothing to complete (never the current folder)
  const QString current = ZEITRAUM().left(6);
  int count = 4;
  QString present, missing;
  QString p = current;
  for (int i = 0; i < count; ++i) {
    p = NAECHSTERZEITRAUM(p);
    (complete(dataPath, p) ? present : missing) += p + kCrLf;
  }
  if (!missing.isEmpty()) {
    INFOBOX(owner, QStringLiteral("Fehler"),
            QStringLiteral("Die Zeitraumstruktur muss erweitert werden.") + kCrLf +
                QStringLiteral("Nachfolgende Verzeichnisse (mit Inhalt) ab ") + current +
                QStringLiteral(" werden für eine korrekte Vor-Erfassung von Prüflingen benötigt:") + kCrLf +
                QStringLiteral("Bereits vorhanden:") + kCrLf + present + kCrLf + QStringLiteral("Zu erzeugen:") +
                kCrLf + missing + kCrLf + QStringLiteral("Das Programm versucht diese Zeiträume zu erstellen."));
    count = 6;
  }
  p = current;
  for (int i = 0; i < count; ++i) {
    p = NAECHSTERZEITRAUM(p);
    if (!complete(dataPath, p)) PFADGENZEITRAUM(owner, PERIODTEMPLATE(dataPath, p, current), p);
  }
  return true;
}

void PFADGENZEITRAUM(Window* owner, const QString& templatePeriod, const QString& targetPeriod) {
  // The start-up's folders carry the template's empty masters as well.
  COMPLETEPERIODFOLDER(owner, G().GCDATENPFAD, templatePeriod, targetPeriod, true);
}

bool isWeightTableFileName(const QString& fileName) {
  static const QRegularExpression re(QStringLiteral("^G[12][0-9]{4}(SO|WI)[1-7]A?\\.DBF$"),
                                     QRegularExpression::CaseInsensitiveOption);
  return re.match(fileName).hasMatch();
}

QString PERIODTEMPLATE(const QString& dataPath, const QString& target, const QString& start) {
  const QString season = base::upperText(target.mid(4, 2));
  QString best;
  for (const os::Entry& e : os::listFolder(folderOf(dataPath))) {
    const QString name = base::upperText(e.name);
    if (!e.isDir || name.size() != 6 || name.mid(4, 2) != season || !name.left(4).toUInt() || name >= base::upperText(target))
      continue;
    if (complete(folderOf(dataPath), e.name) && name > base::upperText(best)) best = e.name;
  }
  return best.isEmpty() ? start : best;
}

bool COMPLETEPERIODFOLDER(Window* owner, const QString& dataPath, const QString& source, const QString& target,
                          bool copyMasters) {
  const QString data = folderOf(dataPath);
  if (data.isEmpty()) return false;
  const QString found = os::findPath(data, target);
  const QString T = found.isEmpty() ? data + target : found;
  if (found.isEmpty() && !PFADGEN1(owner, T)) return false;
  if (const QString linked = found.isEmpty() ? QString() : os::readLinkText(found); !linked.isEmpty()) {
    // A period folder replaced by a link: nothing is written through it.
    INFOBOX(owner, QStringLiteral("Problem"),
            QStringLiteral("Der Ordner ") + found + QStringLiteral(" ist eine Verknüpfung auf >") + linked +
                QStringLiteral("<; in ihn wird nichts geschrieben.") + kCrLf + QStringLiteral("Der Zeitraum-Ordner ") +
                T + QStringLiteral(" bleibt unvollständig."));
    return false;
  }
  const QString S = os::findPath(data, source);  // empty when the template is missing
  if (!S.isEmpty() && !os::isFolderPath(S) && os::lastCallRefused()) {
    // The template period is a link the gate does not follow: one box that
    // names it, and the new period is left incomplete (without the marker),
    // rather than a box per file and a period without weighting tables.
    INFOBOX(owner, QStringLiteral("Problem"),
            os::gateRefusalText() + kCrLf + QStringLiteral("Der Zeitraum-Ordner ") + T +
                QStringLiteral(" bleibt unvollständig."));
    return false;
  }
  auto from = [&](const QString& relative) { return S.isEmpty() ? QString() : os::findPath(S, relative); };
  bool allCopied = true;
  // Copies unless the target has the file already (under any case).
  auto copy = [&](const QString& src, const QString& folder, const QString& name, const QString& shown) {
    if (const QString have = os::findPath(folder, name); !have.isEmpty()) {
      // Kept as it is; but one behind a link below the data path is named.
      if (!os::isFilePath(have) && os::lastCallRefused()) {
        INFOBOX(owner, QStringLiteral("Fehler bei Kopie"),
                QStringLiteral("Die Datei ") + shown + QStringLiteral(" konnte nicht kopiert werden !") + kCrLf +
                    os::gateRefusalText());
        allCopied = false;
      }
      return;
    }
    if (!copyOne(owner, src, folder + PATHSEP + name, shown, true)) allCopied = false;
  };
  // The sub-folder, made only when missing.
  auto subFolder = [&](const QString& relative) {
    const QString have = os::findPath(T, relative);
    const QString linkTarget = have.isEmpty() ? QString() : os::readLinkText(have);
    if (!linkTarget.isEmpty() || (have.isEmpty() && os::lastCallRefused())) {
      // Nothing is written through a link planted in the period folder (or
      // on the way to it).
      INFOBOX(owner, QStringLiteral("Problem"),
              (linkTarget.isEmpty() ? os::gateRefusalText()
                                    : QStringLiteral("Der Ordner ") + have + QStringLiteral(" ist eine Verknüpfung auf >") +
                                          linkTarget + QStringLiteral("<; in ihn wird nichts geschrieben.")) +
                  kCrLf +
                  QStringLiteral("Der Zeitraum-Ordner ") + T + QStringLiteral(" bleibt unvollständig."));
      allCopied = false;
      return QString();
    }
    if (!have.isEmpty()) return have;
    if (PFADGEN1(owner, T + PATHSEP + relative)) return T + PATHSEP + relative;
    allCopied = false;
    return QString();
  };

  if (!S.isEmpty()) {
    // Only the weighting tables go over, not every DBF of the folder. The
    // new name is made by putting the target period into positions 3-8 of the
    // old one, which is meaningful for "G1<period><trade>.DBF" alone. Anything
    // else in a period folder belongs to its own period: the reorganisation's
    // "TEMP.DBF" (a weighting table's records left after a failed rebuild),
    // swap-out and exchange tables with examinee data, a clerk's own copies.
    // Carried into a coming period under a mangled name ("TEMP.DBF" would
    // become "TE2025SO.DBF") they would hand examinee data and stale tables to
    // a period they do not belong to.
    for (const os::Entry& e : os::listFolder(S, QStringLiteral("*.DBF"), false)) {
      if (!isWeightTableFileName(e.name)) continue;
      copy(S + PATHSEP + e.name, T, e.name.left(2) + target + e.name.mid(8), PATHSEP + e.name);
    }
  }
  const QString docs = subFolder(QStringLiteral("Dokumente"));
  if (!docs.isEmpty())
    copy(from(QStringLiteral("Dokumente/Leer.doc")), docs, QStringLiteral("Leer.doc"), QStringLiteral("/Dokumente/Leer.doc"));

  const QStringList& shortNames = G().GABERUFKURZ;
  for (const QString& top : {QStringLiteral("PDF"), QStringLiteral("Tabellen")}) {
    if (subFolder(top).isEmpty()) continue;
    for (int n = 1; n <= shortNames.size(); ++n) {
      const QString rel = top + PATHSEP + QString::number(n) + QLatin1Char('_') + shortNames[n - 1];
      const QString folder = subFolder(rel);
      if (folder.isEmpty()) continue;
      copy(from(rel + PATHSEP + kMarker), folder, kMarker, PATHSEP + rel + PATHSEP + kMarker);
      if (!copyMasters || top != QLatin1String("Tabellen")) continue;
      const QString masters = from(rel);
      if (masters.isEmpty()) continue;
      for (const os::Entry& e : os::listFolder(masters, QStringLiteral("*_LEER.TAB"), false))
        copy(masters + PATHSEP + e.name, folder, target.right(4) + e.name.mid(4), PATHSEP + e.name);
    }
  }
  // The marker last: the folder counts as present only when it is complete.
  if (!allCopied) return false;
  return copyOne(owner, from(kMarker), T + PATHSEP + kMarker, PATHSEP + kMarker, true);
}

bool ZEITORDNERCOPY(Window* owner, const QString& dataPath, const QString& installPath) {
  const QString data = folderOf(dataPath);
  const QString install = folderOf(installPath);
  if (data.isEmpty() || install.isEmpty()) return true;
  // A data path that does not exist is not a separate data path to complete:
  // the data-path check that follows explains it and offers a restore.
  if (!os::isFolderPath(data)) return true;
  QStringList have;
  for (const os::Entry& e : os::listFolder(data)) have << e.name.trimmed();
  bool result = true;
  QString copied;
  for (const os::Entry& e : os::listFolder(install)) {
    const QString name = e.name.trimmed();
    if (name.size() != 6 || !e.isDir) continue;
    if (have.contains(name, Qt::CaseInsensitive)) continue;
    const os::OpResult r = os::copyTree(install + e.name, data + e.name);
    if (r.ok) {
      copied += name + kCrLf;
    } else {
      result = false;
      // A link planted under the folder's name is named with its target.
      const bool linked = !os::isFolderPath(data + e.name) && os::lastCallRefused();
      FEHLERBOX(owner, QStringLiteral("Fehler bei Kopie"),
                QStringLiteral("Der Ordner ") + install + e.name + kCrLf +
                    QStringLiteral("konnte nicht vollständig nach ") + data + e.name +
                    QStringLiteral(" kopiert werden:") + kCrLf +
                    (linked ? os::gateRefusalText() + kCrLf : QString()) + r.errors.mid(0, 10).join(kCrLf));
    }
  }
  if (!copied.isEmpty())
    INFOBOX(owner, QStringLiteral("Hinweis"),
            QStringLiteral("Es liegt ein von der Standardinstallation abweichendes Daten-Verzeichnis vor.") + kCrLf +
                data + kCrLf + QStringLiteral("in dem nachfolgende Ordner (vermutlich nach einem Setup) fehlten.") +
                kCrLf + copied + kCrLf + QStringLiteral("Die Ordner wurden aus dem Standardinstallations-Pfad kopiert."));
  return result;
}

QVector<DirEntry> HOLEZEITRAUMORDNER(const QString& path) {
  const QString folder = path.isEmpty() ? G().GCDATENPFAD : path;
  QVector<DirEntry> out;
  for (const os::Entry& e : os::listFolder(folder)) {
    if (!e.isDir) continue;
    if (base::parseInteger(e.name.left(4)) < 2005) continue;
    out.push_back(toDirEntry(e));
  }
  return out;
}

QVector<ArchiveEntry> NEXTARCHIVE(const QString& folder) {
  QVector<ArchiveEntry> out;
  for (const os::Entry& e : os::listFolder(folder)) {
    if (!base::upperText(e.name).contains(QLatin1String("DATEN"))) continue;
    ArchiveEntry a;
    a.name = e.name;
    a.attributes = e.attributes();
    a.label = QString(9, QLatin1Char(' '));
    for (int at = e.name.indexOf(QLatin1Char('_')); at >= 0; at = e.name.indexOf(QLatin1Char('_'), at + 1)) {
      const QString g = e.name.mid(at + 1, 4);
      const long long value = base::parseInteger(g);
      if (value <= 0) continue;
      const long long first = base::parseInteger(g.left(2));
      const long long last = base::parseInteger(g.mid(2, 2));
      if (first + 1 == last && g != QLatin1String("2021"))
        a.label = QStringLiteral("20") + g.left(2) + QStringLiteral("-20") + g.mid(2, 2);
      else
        a.label = g + QStringLiteral("-20") + QStringLiteral("%1").arg((value + 1) % 100, 2, 10, QLatin1Char('0'));
      break;
    }
    out.push_back(a);
  }
  std::stable_sort(out.begin(), out.end(), [](const ArchiveEntry& x, const ArchiveEntry& y) {
    return base::parseInteger(x.label.left(4)) < base::parseInteger(y.label.left(4));
  });
  return out;
}

bool GUELTIGEVERSION(Window* owner, const QString& cThisVersion) {
  const QString setup = GETREG_EINZELWERT(owner, QStringLiteral("HKCU"), QString(), QStringLiteral("Setup"), true);
  const QString version = G().GCVERSION;
  QString message;
  if (setup.isEmpty())
    message = QStringLiteral("Der Setup-Versions-Eintrag der QV-Programme ist nicht in der Registry enthalten.") +
              kCrLf + QStringLiteral("Vermutlich verwenden Sie eine alte Programmversion !") + kCrLf;
  const auto number = [](const QString& text) {
    return base::parseInteger(text.left(8).remove(QLatin1Char('/')));
  };
  if (number(version) != number(setup))
    message += cThisVersion + version + kCrLf +
               QStringLiteral("entspricht nicht dem Setup-Eintrag ") + setup + QStringLiteral(" in der Registry.") +
               kCrLf;
  if (message.isEmpty()) return true;
  INFOBOX(owner, QStringLiteral("Programm-Versionskonflikt !"),
          message + kCrLf +
              QStringLiteral("Sichern Sie Ihre Daten, laden Sie das letzte gültige Setup von unserer Internetseite,") +
              QStringLiteral(" installieren Sie dieses und starten Sie das Programm erneut."));
  return false;
}

} // namespace qv
