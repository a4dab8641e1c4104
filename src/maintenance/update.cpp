/*
 * Checks a server for a newer program setup or update and, when the user agrees, downloads the
 * installer and starts it. INTERNETUPDATE drives the run: it validates the names read from the
 * registry, requires a private temp folder, fetches the version file, refuses lists whose stands
 * are older than those recorded under standKeyPath, and picks the offer with updateDecision. It
 * then downloads the installer against the SHA-256 digest the list names. Right before the start,
 * startableAsChecked repeats the ownership and digest checks on the saved file. The remaining
 * helpers are small checks on names, dates and stands.
 */
#include "maintenance/update.h"
#include "platform/os/datagate.h"
#include "platform/os/folder.h"

#include "maintenance/download.h"
#include "maintenance/inifile.h"
#include "platform/base/clock.h"
#include "platform/os/files.h"
#include "platform/os/process.h"
#include "platform/os/trust.h"
#include "settings/dates.h"
#include "settings/globals.h"
#include "settings/messages.h"
#include "settings/paths.h"
#include "settings/protocol.h"
#include "settings/registry.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv {

namespace {

const QString CRLF = QStringLiteral("\r\n");
const QString kSwitchOff = QStringLiteral(
    "Dieser Prüf-Vorgang kann im Dialog 'Internet-Update-Parameter' ausgeschaltet, oder auf einen anderen "
    "Zeitrahmen gesetzt werden.");
// Minimum setup version used when the version file names no MINDEST_VERSION.
const QString kDefaultMindest = QStringLiteral("20230404");

bool endsWithNoCase(const QString& s, const char* tail) { return s.endsWith(QLatin1String(tail), Qt::CaseInsensitive); }

QString dateOf(const QString& version) { return DTOC(STOD(version)); }

// A stand as the boxes show it: its date, and the day's number when it has one.
QString shownStand(const QString& stand) {
  // Text that is no stand is shown as it is, or as "(fehlt)" when empty; a ten-character stand
  // shows its date followed by its last two digits in brackets.
  if (!standText(stand)) return stand.isEmpty() ? QStringLiteral("(fehlt)") : stand;
  const QString date = DTOC(STOD(stand.left(8)));
  return stand.size() == 8 ? date : date + QStringLiteral(" (") + stand.mid(8) + u')';
}

} // namespace

QString packageStandKey(const QString& serverName) {
  // Only the last extension is cut: "Setup.exe" gives SETUP_STAND, "a.b.exe" gives A.B_STAND, and
  // a name without a dot is kept whole.
  const qsizetype dot = serverName.lastIndexOf(u'.');
  return (dot < 0 ? serverName : serverName.left(dot)).toUpper() + QStringLiteral("_STAND");
}

bool privateDownloadFolder(Window* owner, const QString& temp, const QString& what) {
  // An empty path is refused as well; the box then appends the caller's sentence what to say what
  // will not happen.
  if (!temp.isEmpty() && os::isSafeFolder(temp)) return true;
  INFOBOX(owner, QStringLiteral("Internet-Update"),
          QStringLiteral("Der temporäre Ordner") + CRLF + temp + CRLF +
              QStringLiteral("gehört nicht Ihnen allein oder andere dürfen darin schreiben.") + CRLF + what +
              QStringLiteral(" Wählen Sie in den Systemeinstellungen einen eigenen Ordner für die temporären Dateien."));
  return false;
}

bool standText(const QString& s) {
  // Eight or ten digits, and the first eight must form a valid date: 2024023001 fails because
  // 20240230 is no day.
  static const QRegularExpression form(QStringLiteral("^[0-9]{8}([0-9]{2})?$"));
  return form.match(s).hasMatch() && STOD(s.left(8)).isValid();
}

bool standOlder(const QString& a, const QString& b) {
  // An unreadable b leaves nothing to be older than; with b readable, an unreadable a counts as
  // older, so a list that drops an entry already stored is refused.
  if (!standText(b)) return false;
  if (!standText(a)) return true;
  // A date alone is the day's first stand.
  auto full = [](const QString& s) { return s.size() == 8 ? s + QStringLiteral("00") : s; };
  // Equal-length digit strings compare in date order as text: 20240101 becomes 2024010100, which
  // is older than 2024010103.
  return full(a) < full(b);
}

QString standKeyPath() { return REGDEFAULTKEY() + QStringLiteral("\\UpdateStand"); }

// Two passes: every entry is checked against its stored stand before anything is written, so a
// refused list records nothing; afterwards only stands newer than the stored ones are saved, so a
// stored stand never moves back.
bool acceptListStands(Window* owner, const QString& versionFile, const QVector<ListStand>& stands) {
  const QString key = standKeyPath();
  QVector<QString> seen;
  for (const ListStand& e : stands) {
    // seen holds the stored values in the order of stands; the second loop pairs seen[i] with
    // stands[i].
    seen << GETREG_EINZELWERT(owner, QStringLiteral("HKCU"), key, e.entry, false).trimmed();
    if (!standOlder(e.stand, seen.last())) continue;
    INFOBOX(owner, QStringLiteral("Veraltete Versions-Datei"),
            QStringLiteral("Die Versions-Datei ") + versionFile +
                QStringLiteral(" des Servers ist älter als eine, die Sie schon erhalten haben:") + CRLF + e.entry +
                QStringLiteral(" vom ") + shownStand(e.stand) + QStringLiteral(", zuvor schon vom ") +
                shownStand(seen.last()) + u'.' + CRLF +
                QStringLiteral("Sie wird nicht verwendet; es wird nichts herunter geladen oder gestartet."));
    return false;
  }
  for (qsizetype i = 0; i < stands.size(); ++i)
    if (standOlder(seen[i], stands[i].stand))
      SAVEREG_EINZELWERT(owner, QStringLiteral("HKCU"), key, stands[i].entry, stands[i].stand, true);
  return true;
}

bool startableAsChecked(const QString& path, const QByteArray& sha256) {
  // The folder too: nobody else may rename or plant anything on the way to the file.
  if (!os::isSafeFolder(QFileInfo(path).absolutePath())) return false;
  // O_NOFOLLOW makes the open fail when the final name is a symbolic link, instead of following
  // it.
  os::UniqueFd fd(os::openFile(path, O_RDONLY | O_NOFOLLOW));
  // The user's, one name, written by nobody else.
  os::trust::Ident opened;
  if (!fd.valid() || !os::trust::mineWrittenByNobodyElse(os::trust::User::self(), fd.get()) ||
      !os::trust::identOf(fd.get(), opened))
    return false;
  // The digest is read from the same descriptor whose owner was checked, in 64 KiB pieces; a read
  // interrupted by a signal is repeated, and any other read error refuses.
  QCryptographicHash hash(QCryptographicHash::Sha256);
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    hash.addData(QByteArrayView(buffer, n));
  }
  // An empty expected digest refuses; the expected value is lower-cased before comparing, so an
  // upper-case digest still matches the hex result.
  if (sha256.isEmpty() || hash.result().toHex() != sha256.toLower()) return false;
  // The name still stands for the file read.
  QByteArray name;
  // Reopens the parent and looks the entry up again by name; a different file now under that name,
  // or any failure, refuses.
  const os::UniqueFd folder(os::Folder::openParent(path, &name).release());
  os::trust::Ident named;
  return folder.valid() && os::trust::identAt(folder.get(), name.constData(), named) && named == opened;
}

QString versionText(const QString& date) {
  // The text from STRDATE2DATE is kept only when STOD reads a valid date from it; otherwise the
  // result is empty, which sorts below any date.
  const QString t = std::get<QString>(STRDATE2DATE(date.trimmed()));
  return STOD(t).isValid() ? t : QString();
}

UpdateOffer updateDecision(const QString& s, const QString& u, const QString& p, const QString& m) {
  // The dates compare as equal-length text. With p 20240201 and m 20230404: s 20240301 above u
  // gives Setup; u 20240301 above s gives Update, or SetupFirst if p were 20230101, below m; a tie
  // between s and u, or nothing newer than p, gives None.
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
  // Same key form as packageStandKey, with _SHA256: "Update.exe" gives UPDATE_SHA256.
  const qsizetype dot = serverName.lastIndexOf(u'.');
  return (dot < 0 ? serverName : serverName.left(dot)).toUpper() + QStringLiteral("_SHA256");
}

bool fetchVersionFile(Window* owner, const ServerAddress& server, const QString& versionFile) {
  const QString temp = G().GCTEMPPFAD;
  // Any earlier copy goes first, so a failed download cannot leave an old list to be read.
  os::removeFile(temp + versionFile);
  DownloadCheck versionCheck;
  versionCheck.maxBytes = kVersionFileMax;
  // The request uses the lower-cased name while the saved file keeps the registry spelling; the
  // download is capped at kVersionFileMax bytes.
  if (!DOWNLOAD_DATEI(owner, server.host, server.folder + versionFile.toLower(), temp, versionFile, versionCheck))
    return false;
  const QString text = READ_STREAM(owner, temp + versionFile);
  return !text.isEmpty() && text.contains(QStringLiteral("VERSION"), Qt::CaseInsensitive);
}

ServerAddress splitServerAddress(const QString& url) {
  QString a = url.trimmed();
  // Both scheme prefixes are removed in any case; the host is everything before the first slash
  // and the folder the rest with a closing slash, so host/a/b gives host and /a/b/. Without a
  // slash, a default address comes back.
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
  // The values come back in request order, which the indexes below rely on.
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

  // The check date is written once the parameters are valid and before any network step, so it is
  // recorded even when the server cannot be reached.
  SAVEREG_EINZELWERT(owner, QStringLiteral("HKCU"), QString(), QStringLiteral("UpdateDatum"), DTOC(base::today()));
  const ServerAddress server = splitServerAddress(url);
  const QString temp = g.GCTEMPPFAD;
  // The installer is saved there and started by its path: only from a folder
  // nobody else can write, as for the temp folder of the settings.
  if (!privateDownloadFolder(owner, temp, QStringLiteral("Das Programm-Update wird nicht herunter geladen."))) return false;

  QString t;
  // finish always returns false and shows the text gathered in t only when report is set, so a
  // silent check stays silent on failure.
  auto finish = [&] {
    if (report) INFOBOX(owner, QStringLiteral("Internet-Update"), t + CRLF + kSwitchOff);
    return false;
  };

  if (!fetchVersionFile(owner, server, versionFile)) return finish();

  INIFILE ini(temp + versionFile);
  auto entry = [&](const char* key) { return ini.GETSTRING(QStringLiteral("VERSION"), QLatin1String(key)).trimmed(); };
  // A list of which neither date can be read offers nothing: said so, never "ist aktuell".
  if (entry("SETUP").isEmpty() && entry("UPDATE").isEmpty()) {
    INFOBOX(owner, QStringLiteral("Internet-Update"),
            QStringLiteral("Die Versions-Datei ") + versionFile +
                QStringLiteral(" kann nicht gelesen werden: sie nennt im Abschnitt [VERSION] weder SETUP noch UPDATE."));
    os::removeFile(temp + versionFile);
    return finish();
  }
  const QString s = versionText(entry("SETUP"));
  const QString u = versionText(entry("UPDATE"));
  // An older signed list, replayed, would name the installers of its day.
  if (!acceptListStands(owner, versionFile, {{QStringLiteral("SETUP"), s}, {QStringLiteral("UPDATE"), u}})) {
    os::removeFile(temp + versionFile);
    return finish();
  }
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

  // SetupFirst sets kind to Setup as well, so from here on it downloads setupFile, checks
  // SETUP_SHA256 and names s in its messages.
  const bool isUpdate = kind == QLatin1String("Update");
  if (!FRAGEBOX(owner, QStringLiteral("Hinweis"),
                t + CRLF + CRLF + QStringLiteral("Möchten Sie den ") + kind + QStringLiteral("-Vorgang jetzt starten ?"))) {
    t = QStringLiteral("Das Programm-") + kind + QStringLiteral(" vom ") + dateOf(isUpdate ? u : s) +
        QStringLiteral(" wurde nicht ausgeführt.") + CRLF;
    // Forces the box, so a declined offer is reported even in a run that asked for no report.
    report = true;
    return finish();
  }

  const QString file = isUpdate ? updateFile : setupFile;
  const QString digest = entry(isUpdate ? "UPDATE_SHA256" : "SETUP_SHA256").toLower();
  // A SHA-256 digest is 64 hex digits; any other length, including a missing entry, stops before
  // the download.
  if (digest.size() != 64) {
    INFOBOX(owner, QStringLiteral("Signaturprüfung"),
            QStringLiteral("Die Versions-Datei nennt keine Prüfsumme für ") + file + u'.' + CRLF +
                QStringLiteral("Das Programm-") + kind + QStringLiteral(" wird nicht herunter geladen."));
    return finish();
  }
  // An old file of that name goes first, so the size check and the start below only ever see what
  // this download wrote.
  os::removeFile(temp + file);
  DownloadCheck installerCheck;
  installerCheck.sha256 = digest.toLatin1();
  installerCheck.executable = true;
  // A refused installer leaves nothing of this check behind: the version file that named it goes too.
  auto refused = [&] {
    os::removeFile(temp + versionFile);
    return finish();
  };
  if (!DOWNLOAD_DATEI(owner, server.host, server.folder + file.toLower(), temp, file, installerCheck)) return refused();
  // A download that reports success but leaves a size of zero or less is refused too.
  if (os::fileSizeOf(temp + file) <= 0) return refused();

  INFOBOX(owner, QStringLiteral("Internet-Update"),
          QStringLiteral("Das Programm wird jetzt beendet.\r\nStarten Sie es nach dem ") + kind +
              QStringLiteral(" erneut."));
  // What starts is the file the signed list names, as it lies now.
  if (!startableAsChecked(temp + file, installerCheck.sha256)) {
    INFOBOX(owner, QStringLiteral("Signaturprüfung"),
            QStringLiteral("Die Datei ") + temp + file +
                QStringLiteral(" ist nicht mehr die geprüfte Datei des Herausgebers.") + CRLF +
                QStringLiteral("Sie wird nicht ausgeführt."));
    // The installer itself is removed here, and refused then removes the version file as well.
    os::removeFile(temp + file);
    return refused();
  }
  QString why;
  if (!os::startDetached(temp + file, {}, temp, &why)) {
    INFOBOX(owner, QStringLiteral("Internet-Update"),
            QStringLiteral("Das Programm-") + kind + QStringLiteral(" konnte nicht gestartet werden !"));
    return finish();
  }
  // The only path that returns true, reached only after the installer has started.
  g.GLBEENDEN = true;
  return true;
}

} // namespace qv
