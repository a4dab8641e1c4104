#include "settings/paths.h"

#include "platform/base/codepage.h"
#include "platform/os/datagate.h"
#include "platform/os/folder.h"
#include "platform/os/gatedopen.h"
#include "platform/os/files.h"
#include "settings/messages.h"
#include "settings/periods.h"
#include "settings/protocol.h"
#include "settings/registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <unistd.h>

namespace qv {

QString fileAndFolderText(const QString& file) {
  const QFileInfo where(file);
  return QStringLiteral("Die Datei ") + where.fileName() + QStringLiteral(" liegt im Ordner\r\n") +
         QDir::toNativeSeparators(where.absolutePath());
}

namespace {
const QString kCrLf = QStringLiteral("\r\n");
const QString kAbort = QStringLiteral("Abbruch des Programms");
} // namespace

QString BACKSLASH2PFAD(const QString& path) {
  const QString p = path.trimmed();
  if (p.isEmpty() || p.endsWith(PATHSEP)) return p;
  return p + PATHSEP;
}

QString FILENAME(const QString& path) {
  const int at = path.lastIndexOf(PATHSEP);
  return at < 0 ? path.trimmed() : path.mid(at + 1);
}

QString fileNamePart(const QString& text) {
  QString out = text;
  for (QChar& c : out)
    if (c == u'/' || c == u'\\' || c.category() == QChar::Other_Control) c = u'_';
  if (out.startsWith(QStringLiteral(".."))) out.replace(0, 2, QStringLiteral("__"));
  return out;
}

bool isBareFileName(const QString& name) {
  if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) return false;
  for (QChar c : name)
    if (c == u'/' || c == u'\\' || c.category() == QChar::Other_Control) return false;
  return true;
}

QString PFADNAME(const QString& path, bool parent) {
  QString p = path.trimmed();
  if (parent && p.endsWith(PATHSEP)) p.chop(1);
  const int at = p.lastIndexOf(PATHSEP);
  if (at < 0) return p;
  return parent ? p.left(at) : p.left(at + 1);
}

QString PFADNAMEEX(const QString& path) {
  QString p = path.trimmed();
  if (p.contains(PATHSEP) && p.endsWith(PATHSEP)) p.chop(1);
  return p;
}

QString TEMPPATHREG(Window* owner) {
  const QString stored =
      GETREG_EINZELWERT(owner, QStringLiteral("HKCU"), QString(), QStringLiteral("TempPath"), false);
  // The stored folder counts only when it is the user's own; in its place
  // come the user's private temp folders, which are made when missing.
  const QStringList own = os::userTempCandidates();
  const QString candidates[3] = {stored, own.value(0), own.value(1)};
  QString taken;
  for (int i = 0; i < 3 && taken.isEmpty(); ++i) {
    const QString c = candidates[i];
    if (c.trimmed().isEmpty()) continue;
    const QString folder = BACKSLASH2PFAD(c);
    const bool usable = i == 0 ? os::isSafeFolder(folder) : os::makePrivateFolder(folder);
    // The folder is kept open from here on: protocols are written relative
    // to it, so it cannot be swapped for a link later.
    if (usable && os::probeWritable(folder, QStringLiteral("TEST.TXT")) && os::holdTempFolder(folder)) taken = c;
  }
  if (taken.isEmpty()) {
    INFOBOX(owner, QStringLiteral("Temporärer-Datenpfad"),
            QStringLiteral("Das Programm benötigt ein Verzeichnis für die Zusammenstellung temporärer Daten.") + kCrLf +
                QStringLiteral("es wurden die Verzeichnisse") + kCrLf + QStringLiteral("Eintrag in Registry: ") +
                candidates[0] + kCrLf + QStringLiteral("USERPROFILE-Temp: ") + candidates[1] + kCrLf +
                QStringLiteral("SYSTEMROOT-Temp: ") + candidates[2] + kCrLf +
                QStringLiteral("getestet. Ein temporärer beschreibbarer Pfad konnte hier nicht gefunden werden!") +
                kCrLf + kCrLf +
                QStringLiteral("Wählen Sie einen Ihnen bekannten beschreibbaren Temporärpfad in den "
                               "Systemeinstellungen des Programmes."));
    return QString();
  }
  const QString folder = BACKSLASH2PFAD(taken);
  if (taken != stored) {
    SAVEREG_EINZELWERT(owner, QStringLiteral("HKCU"), QString(), QStringLiteral("TempPath"), folder, false);
    INFOBOX(owner, QStringLiteral("Hinweis"),
            QStringLiteral("Für die Zusammenstellung von Daten benötigt das Programm ein temporäres Verzeichnis "
                           "(Ordner) auf Ihrer Festplatte.") +
                kCrLf + QStringLiteral("Es wurde der nachfolgende Ordner aus dem Betriebssystem ermittelt.") + kCrLf +
                taken);
  }
  return folder;
}

bool PRUEFDATENPFADNAME(Window* owner, const QString& path) {
  const QString body = path.left(path.size() - 1);
  const int at = body.lastIndexOf(PATHSEP);
  const QString last = base::upperText(path.mid(at < 0 ? 0 : at));
  if (last.contains(PATHSEP + QStringLiteral("DATEN"))) return true;
  INFOBOX(owner, QStringLiteral("Fehler"),
          QStringLiteral("Der Name des Daten-Verzeichnisses ") + last + QStringLiteral(" ist so nicht zulässig!") +
              kCrLf +
              QStringLiteral("Der Name muss \\DATEN sein, oder als \\DATEN mit zusätzlichen Infos (z.B. _QV_IT oder "
                             "ein Datum im ANSI Format _20130805) enden.") +
              kCrLf + QStringLiteral("Bitte neu auswählen oder neuen Ordner \\DATEN anlegen."));
  return false;
}

namespace {
// Whether the gate refuses the folder: a link on its way that the rule for
// links does not follow. A folder that opens, or is merely missing, is not.
bool gateRefuses(const QString& folder) {
  if (folder.trimmed().isEmpty()) return false;
  const int fd = os::Folder::open(folder).release();
  if (fd >= 0) {
    ::close(fd);
    return false;
  }
  return os::lastCallRefused();
}
// What the administrator must change for a data path that is such a link.
QString dataPathLinkAdvice() {
  return QStringLiteral("Eine Verknüpfung als Datenpfad wird nur in einem Ordner benutzt, den außer dem "
                        "Administrator (root) und Ihnen niemand ändern kann. Der Administrator muss die "
                        "Verknüpfung in einen solchen Ordner legen (ohne Schreibrecht für Gruppe und andere) "
                        "oder als Datenpfad den Ordner selbst eintragen, auf den sie zeigt.");
}
} // namespace

bool refusedDataPathBox(Window* owner, const QString& dataPath) {
  if (!gateRefuses(dataPath)) return false;
  INFOBOX(owner, QStringLiteral("Benutzer-Datenpfad"),
          QStringLiteral("Der in der Registry gespeicherte Datenpfad ") + kCrLf + dataPath + kCrLf +
              QStringLiteral("wird nicht benutzt:") + kCrLf + os::gateRefusalText() + kCrLf + kCrLf +
              dataPathLinkAdvice() + kCrLf + kCrLf + kAbort);
  return true;
}

bool refusedChosenDataPathBox(Window* owner, const QString& path) {
  if (!gateRefuses(path)) return false;
  INFOBOX(owner, QStringLiteral("Benutzer-Datenpfad"),
          QStringLiteral("Der gewählte Datenpfad ") + kCrLf + path + kCrLf +
              QStringLiteral("kann nicht benutzt werden:") + kCrLf + os::gateRefusalText() + kCrLf + kCrLf +
              dataPathLinkAdvice() + kCrLf + kCrLf + QStringLiteral("Der Datenpfad wurde nicht gewechselt."));
  return true;
}

namespace {
// The name under which the period folder stands in the data folder, when it
// is a link (the program follows none inside a data folder); empty when it is
// a folder, missing, or the data folder cannot be opened. The start takes the
// period's folder whatever its letters' case ("2026wi" for 2026WI), so the
// name is looked for in the same way: as written first, else among the names
// that differ only in case. Whether the data folder is held for the run
// already (the start) or only chosen (the settings window), the entry is
// looked at from the data folder itself, not by the gate's rule for paths
// outside the data path, which follows a link in the clerk's own folder.
QString linkedPeriodFolder(const QString& dataPath, const QString& period) {
  if (dataPath.trimmed().isEmpty() || period.trimmed().isEmpty()) return QString();
  const os::Folder data = os::Folder::open(dataPath);
  if (!data.valid()) return QString();
  const auto refused = [&data](const QString& name) {
    return !data.folder(QFile::encodeName(name)).valid() && os::lastCallRefused();
  };
  if (data.has(QFile::encodeName(period))) return refused(period) ? period : QString();
  QStringList names;
  if (!data.names(names)) return QString();
  for (const QString& name : names)
    if (name.compare(period, Qt::CaseInsensitive) == 0 && refused(name)) return name;
  return QString();
}
} // namespace

bool refusedPeriodFolderBox(Window* owner, const QString& dataPath, const QString& period) {
  return refusedPeriodFolderBox(owner, dataPath, period, QStringLiteral("Benutzer-Datenpfad"), kAbort);
}

bool refusedPeriodFolderBox(Window* owner, const QString& dataPath, const QString& period, const QString& caption,
                            const QString& closing) {
  const QString linked = linkedPeriodFolder(dataPath, period);
  if (linked.isEmpty()) return false;
  INFOBOX(owner, caption,
          QStringLiteral("Der Jahres-Ordner ") + linked + QStringLiteral(" im Datenpfad ") + kCrLf + dataPath + kCrLf +
              QStringLiteral("wird nicht benutzt:") + kCrLf + os::gateRefusalText() + kCrLf + kCrLf +
              QStringLiteral("Im Datenpfad folgt das Programm keiner Verknüpfung. Der Administrator muss an die "
                             "Stelle der Verknüpfung den Ordner selbst legen, auf den sie zeigt (den Ordner dorthin "
                             "verschieben).") +
              (closing.isEmpty() ? QString() : kCrLf + kCrLf + closing));
  return true;
}

bool refusedChosenDataPath(Window* owner, const QString& path) {
  return refusedChosenDataPathBox(owner, path) ||
         refusedPeriodFolderBox(owner, path, ZEITRAUM().left(6), QStringLiteral("Benutzer-Datenpfad"),
                                QStringLiteral("Der Datenpfad wurde nicht gewechselt."));
}

bool PRUEFDATENPFAD(Window* owner, const QString& dataPath, const QString& requiredFile) {
  // A refused link is named as such, not as a missing folder.
  if (refusedDataPathBox(owner, dataPath)) return false;
  const QVector<os::Entry> entries = os::listFolder(dataPath);
  QString names;
  for (const os::Entry& e : entries) names += e.name + kCrLf;

  PRUEFDATENPFADNAME(owner, PFADNAME(base::upperText(dataPath)));

  const QString period = ZEITRAUM().left(6);
  if (entries.isEmpty() || !names.contains(period, Qt::CaseInsensitive)) {
    INFOBOX(owner, QStringLiteral("Benutzer-Datenpfad"),
            QStringLiteral("Der in der Registry gespeicherte Datenpfad ") + kCrLf + dataPath + kCrLf +
                (entries.isEmpty() ? QStringLiteral("ist nicht vorhanden")
                                   : QStringLiteral("enthält keine gültige Verzeichnisstruktur (Jahres-Ordner ") +
                                         period + QStringLiteral(" fehlt)")) +
                QStringLiteral("!") + kCrLf + kCrLf + kAbort);
    return false;
  }

  if (!os::probeWritable(dataPath, QStringLiteral("TEST.DAT"))) {
    INFOBOX(owner, QStringLiteral("Benutzer-Datenpfad"),
            QStringLiteral("Im Datenpfad ") + kCrLf + dataPath + kCrLf +
                QStringLiteral("kann keine TestDatei erzeugt werden.") + kCrLf + QStringLiteral("DOS-Fehler ") +
                dosErrorText(os::lastErrorCode()) + kCrLf + kCrLf + kAbort);
    return false;
  }

  if (!requiredFile.isEmpty() && !os::existsNoCase(dataPath, requiredFile)) {
    INFOBOX(owner, QStringLiteral("Benutzer-Laufwerk"),
            QStringLiteral("Die Datei ") + requiredFile + QStringLiteral(" konnte nicht im Verzeichnis") + kCrLf +
                dataPath + kCrLf + QStringLiteral("gefunden werden!") + kCrLf + kCrLf + kAbort);
    return false;
  }
  return true;
}

bool PFADPRUEF(Window* owner, const QString& path) {
  const QString p = path.trimmed();
  if (!p.isEmpty() && os::isFolderPath(p)) return true;
  if (!p.startsWith(PATHSEP)) {
    // Folders are made only from an absolute path, never relative to
    // whatever the current folder happens to be.
    INFOBOX(owner, QStringLiteral("Daten-Laufwerk"),
            QStringLiteral("Kann nicht auf das Laufwerk ") + p.left(2) + QStringLiteral(" zugreifen") + kCrLf +
                QStringLiteral("Das Laufwerk gibt es nicht, oder bei einem Netzwerk") + kCrLf +
                QStringLiteral("sind Sie nicht mit dem Server verbunden. Ggf. neu einloggen !"));
    return false;
  }
  for (int at = p.indexOf(PATHSEP, 1); at >= 0; at = p.indexOf(PATHSEP, at + 1)) {
    const QString level = p.left(at);
    if (os::isFolderPath(level)) continue;
    QByteArray name;
    const os::Folder holder = os::Folder::openParent(level, &name);
    if (!holder.valid() || !holder.makeFolder(name).valid()) {
      // A link at the level is never made into a folder nor followed: named.
      const QString link = os::refuseLinkOnTheWay(level);
      INFOBOX(owner, QStringLiteral("Benutzer-Datenpfad"),
              QStringLiteral("akt.Laufwerk ") + QDir::currentPath() + kCrLf + QStringLiteral("Das Verzeichnis") +
                  kCrLf + level + kCrLf + QStringLiteral("konnte nicht erstellt werden !") +
                  (link.isEmpty() ? QString() : kCrLf + link));
      return false;
    }
  }
  return true;
}

bool PFADGEN1(Window* owner, const QString& path) {
  QByteArray name;
  const os::Folder holder = os::Folder::openParent(path, &name);
  if (holder.valid() && holder.makeFolder(name).valid()) return true;
  FEHLERBOX(owner, QStringLiteral("Fehler"),
            QStringLiteral("Pfad ") + path + QStringLiteral(" konnte nicht generiert werden !") + refusalLine());
  return false;
}

} // namespace qv
