#include "maintenance/update.h"

#include "maintenance/download.h"
#include "maintenance/inifile.h"
#include "platform/base/clock.h"
#include "platform/os/files.h"
#include "platform/os/process.h"
#include "settings/dates.h"
#include "settings/globals.h"
#include "settings/messages.h"
#include "settings/paths.h"
#include "settings/protocol.h"
#include "settings/registry.h"

#include <QFile>

namespace qv {

namespace {

const QString CRLF = QStringLiteral("\r\n");
const QString kSwitchOff = QStringLiteral(
    "Dieser Prüf-Vorgang kann im Dialog 'Internet-Update-Parameter' ausgeschaltet, oder auf einen anderen "
    "Zeitrahmen gesetzt werden.");
const QString kDefaultMindest = QStringLiteral("20230404");

bool endsWithNoCase(const QString& s, const char* tail) { return s.endsWith(QLatin1String(tail), Qt::CaseInsensitive); }

QString dateOf(const QString& version) { return DTOC(STOD(version)); }

} // namespace

QString versionText(const QString& date) {
  const QString t = std::get<QString>(STRDATE2DATE(date.trimmed()));
  return STOD(t).isValid() ? t : QString();
}

UpdateOffer updateDecision(const QString& s, const QString& u, const QString& p, const QString& m) {
  if (s > p && s > u) return UpdateOffer::Setup;
  if (u > s && u > p) return p < m ? UpdateOffer::SetupFirst : UpdateOffer::Update;
  return UpdateOffer::None;
}

bool versionFileNameOk(const QString& name) {
  return isBareFileName(name) && name.contains(QStringLiteral("VERSION"), Qt::CaseInsensitive) &&
         endsWithNoCase(name, ".TXT");
}

bool installerNameOk(const QString& name) {
  return isBareFileName(name) && (endsWithNoCase(name, ".EXE") || endsWithNoCase(name, ".MSI"));
}

QString packageDigestKey(const QString& serverName) {
  const qsizetype dot = serverName.lastIndexOf(u'.');
  return (dot < 0 ? serverName : serverName.left(dot)).toUpper() + QStringLiteral("_SHA256");
}

bool fetchVersionFile(Window* owner, const ServerAddress& server, const QString& versionFile) {
  const QString temp = G().GCTEMPPFAD;
  QFile::remove(temp + versionFile);
  DownloadCheck versionCheck;
  versionCheck.maxBytes = kVersionFileMax;
  if (!DOWNLOAD_DATEI(owner, server.host, server.folder + versionFile.toLower(), temp, versionFile, versionCheck))
    return false;
  const QString text = READ_STREAM(owner, temp + versionFile);
  return !text.isEmpty() && text.contains(QStringLiteral("VERSION"), Qt::CaseInsensitive);
}

ServerAddress splitServerAddress(const QString& url) {
  QString a = url.trimmed();
  a.remove(QStringLiteral("http://"), Qt::CaseInsensitive);
  a.remove(QStringLiteral("https://"), Qt::CaseInsensitive);
  const qsizetype slash = a.indexOf(u'/');
  if (slash < 0) return {};
  ServerAddress out{a.left(slash), a.mid(slash)};
  if (!out.folder.endsWith(u'/')) out.folder += u'/';
  return out;
}

bool INTERNETUPDATE(Window* owner, bool report) {
  Globals& g = G();
  const RegList values = GETREGISTRY(owner, QString(),
                                     {regRequest(QStringLiteral("URLMerat"), 150),
                                      regRequest(QStringLiteral("DateiVersion"), 35),
                                      regRequest(QStringLiteral("DateiEXE"), 35),
                                      regRequest(QStringLiteral("UpdateEXE"), 35)});
  const QString url = values[0].text.trimmed();
  const QString versionFile = values[1].text.trimmed();
  const QString setupFile = values[2].text.trimmed();
  const QString updateFile = values[3].text.trimmed();

  QString errors;
  if (url.isEmpty() || !url.contains(QStringLiteral("WWW."), Qt::CaseInsensitive))
    errors += QStringLiteral("es wurde keine gültige URL(Internetadresse) aus der Registry gelesen.\r\n");
  // A name with a folder part would be saved, started or removed outside the temp folder.
  if (!versionFileNameOk(versionFile))
    errors += QStringLiteral("es wurde kein gültiger Versions-Datei-Name aus der Registry gelesen.\r\n");
  if (!installerNameOk(setupFile))
    errors += QStringLiteral("es wurde kein gültiger Setup-Datei-Name aus der Registry gelesen.\r\n");
  if (!installerNameOk(updateFile))
    errors += QStringLiteral("es wurde kein gültiger Update-Datei-Name aus der Registry gelesen.\r\n");
  if (!errors.isEmpty()) {
    INFOBOX(owner, QStringLiteral("Fehler Internet-Parameter"), errors);
    return false;
  }

  SAVEREG_EINZELWERT(owner, QStringLiteral("HKCU"), QString(), QStringLiteral("UpdateDatum"), DTOC(base::today()));
  const ServerAddress server = splitServerAddress(url);
  const QString temp = g.GCTEMPPFAD;
  // The installer is saved there and started by its path: only from a folder
  // nobody else can write, as for the temp folder of the settings.
  if (temp.isEmpty() || !os::isSafeFolder(temp)) {
    INFOBOX(owner, QStringLiteral("Internet-Update"),
            QStringLiteral("Der temporäre Ordner") + CRLF + temp + CRLF +
                QStringLiteral("gehört nicht Ihnen allein oder andere dürfen darin schreiben.") + CRLF +
                QStringLiteral("Das Programm-Update wird nicht herunter geladen. Wählen Sie in den Systemeinstellungen "
                               "einen eigenen Ordner für die temporären Dateien."));
    return false;
  }

  QString t;
  auto finish = [&] {
    if (report) INFOBOX(owner, QStringLiteral("Internet-Update"), t + CRLF + kSwitchOff);
    return false;
  };

  if (!fetchVersionFile(owner, server, versionFile)) return finish();

  INIFILE ini(temp + versionFile);
  auto entry = [&](const char* key) { return ini.GETSTRING(QStringLiteral("VERSION"), QLatin1String(key)).trimmed(); };
  const QString s = versionText(entry("SETUP"));
  const QString u = versionText(entry("UPDATE"));
  const QString p = versionText(g.GCVERSION);
  const QString mEntry = entry("MINDEST_VERSION");
  const QString m = versionText(mEntry.isEmpty() ? kDefaultMindest : mEntry);
  // The program's own date and the oldest version must name dates; the reader says which one does not.
  if (p.isEmpty()) STRDATE2DATE(g.GCVERSION, false, false, QStringLiteral("InternetUpdate 99"), true);
  if (m.isEmpty()) STRDATE2DATE(mEntry, false, false, QStringLiteral("InternetUpdate 100"), true);

  QString kind;
  const UpdateOffer offer = updateDecision(s, u, p, m);
  switch (offer) {
  case UpdateOffer::Setup:
    t = QStringLiteral("Es liegt ein neues Programm-Setup vom ") + dateOf(s) + QStringLiteral(" vor.") + CRLF +
        QStringLiteral("Es werden die Programme und die Verzeichnisse upgedatet (bestehende Daten werden nicht "
                       "überschrieben).");
    kind = QStringLiteral("Setup");
    break;
  case UpdateOffer::Update:
  case UpdateOffer::SetupFirst:
    t = QStringLiteral("Es liegt ein neues Programm-Update vom ") + dateOf(u) + QStringLiteral(" vor.") + CRLF;
    if (offer == UpdateOffer::SetupFirst) {
      t += CRLF + QStringLiteral("Das Update setzt die Setup-Version vom ") + dateOf(m) + QStringLiteral(" voraus.") +
           CRLF +
           QStringLiteral("Daher wird jetzt zunächst ein Setup gestartet und ggf. in Folge noch das Update ausgeführt.") +
           CRLF;
      kind = QStringLiteral("Setup");
    } else {
      t += QStringLiteral("Es werden nur die Programme upgedatet, keine Daten.");
      kind = QStringLiteral("Update");
    }
    break;
  case UpdateOffer::None:
    INFOBOX(owner, QStringLiteral("Internet-Update"),
            QStringLiteral("Die Programm-Version ") + g.GCVERSION + QStringLiteral(" ist aktuell.") + CRLF + kSwitchOff);
    return false;
  }

  const bool isUpdate = kind == QLatin1String("Update");
  if (!FRAGEBOX(owner, QStringLiteral("Hinweis"),
                t + CRLF + CRLF + QStringLiteral("Möchten Sie den ") + kind + QStringLiteral("-Vorgang jetzt starten ?"))) {
    t = QStringLiteral("Das Programm-") + kind + QStringLiteral(" vom ") + dateOf(isUpdate ? u : s) +
        QStringLiteral(" wurde nicht ausgeführt.") + CRLF;
    report = true;
    return finish();
  }

  const QString file = isUpdate ? updateFile : setupFile;
  const QString digest = entry(isUpdate ? "UPDATE_SHA256" : "SETUP_SHA256").toLower();
  if (digest.size() != 64) {
    INFOBOX(owner, QStringLiteral("Signaturprüfung"),
            QStringLiteral("Die Versions-Datei nennt keine Prüfsumme für ") + file + u'.' + CRLF +
                QStringLiteral("Das Programm-") + kind + QStringLiteral(" wird nicht herunter geladen."));
    return finish();
  }
  QFile::remove(temp + file);
  DownloadCheck installerCheck;
  installerCheck.sha256 = digest.toLatin1();
  // A refused installer leaves nothing of this check behind: the version file that named it goes too.
  auto refused = [&] {
    QFile::remove(temp + versionFile);
    return finish();
  };
  if (!DOWNLOAD_DATEI(owner, server.host, server.folder + file.toLower(), temp, file, installerCheck)) return refused();
  QFile installer(temp + file);
  if (installer.size() <= 0) return refused();
  installer.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

  INFOBOX(owner, QStringLiteral("Internet-Update"),
          QStringLiteral("Das Programm wird jetzt beendet.\r\nStarten Sie es nach dem ") + kind +
              QStringLiteral(" erneut."));
  QString why;
  if (!os::startDetached(temp + file, {}, temp, &why)) {
    INFOBOX(owner, QStringLiteral("Internet-Update"),
            QStringLiteral("Das Programm-") + kind + QStringLiteral(" konnte nicht gestartet werden !"));
    return finish();
  }
  g.GLBEENDEN = true;
  return true;
}

} // namespace qv
