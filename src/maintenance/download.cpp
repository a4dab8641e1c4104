#include "maintenance/download.h"

#include "dialogs/warte_wnd.h"
#include "maintenance/proxysecret.h"
#include "maintenance/winhttp.h"
#include "platform/http/client.h"
#include "platform/http/signature.h"
#include "settings/messages.h"
#include "settings/paths.h"
#include "settings/protocol.h"
#include "settings/registry.h"
#include "settings/settings.h"

#include "platform/os/datagate.h"
#include "platform/os/files.h"

#include <QFile>
#include <QRandomGenerator>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv {

namespace {

const QString CRLF = QStringLiteral("\r\n");
const QString HKCU = QStringLiteral("HKCU");

// The publisher's update key. Files on the update server are signed with its
// private key (see docs/administration.md); the private key never leaves the publisher.
const QByteArray kBuiltInKey = "-----BEGIN PUBLIC KEY-----\n"
                               "MCowBQYDK2VwAyEAjIROg34nq5ee3CUZ5lEZufyXQCzm9WgGAWXAmmurPas=\n"
                               "-----END PUBLIC KEY-----\n";

QByteArray& injectedKey() {
  static QByteArray key;
  return key;
}

constexpr qint64 kSignatureMax = 4096;

// The first line of the header, cut into lines as STRING2ARRAY does: line
// feeds removed, cut at carriage returns, empty lines left out.
QStringList headerLines(const QString& header) {
  QString h = header;
  h.remove(u'\n');
  return h.split(u'\r', Qt::SkipEmptyParts);
}

// The status line's text laid out 50 characters wide: cut at the last word
// boundary within 50 characters, or padded with blanks.
QString layout50(const QString& s) {
  if (s.size() <= 50) return s.leftJustified(50, u' ');
  qsizetype cut = s.lastIndexOf(u' ', 50);
  if (cut <= 0) cut = 50;
  return s.left(cut).leftJustified(50, u' ');
}

// The numeric status of a status line "HTTP/x.y NNN reason"; 0 when there is none.
int statusOf(const QString& line) {
  const QStringList words = line.split(u' ', Qt::SkipEmptyParts);
  if (words.size() < 2 || !words.first().startsWith(QStringLiteral("HTTP/"), Qt::CaseInsensitive)) return 0;
  bool ok = false;
  const int n = words.at(1).toInt(&ok);
  return ok ? n : 0;
}

// Val() of a text: leading blanks skipped, the digits at its start; 0 without any.
qint64 leadingNumber(const QString& s) {
  const QString t = s.trimmed();
  qsizetype n = 0;
  while (n < t.size() && t.at(n).isDigit()) ++n;
  return n ? t.left(n).toLongLong() : 0;
}

bool failWith(Window* owner, const QString& caption, const QString& text) {
  INFOBOX(owner, caption, text);
  return false;
}

// Writes bytes beside the final name and renames them into place, all
// relative to the open target folder: the file beside is new (never a name
// someone planted) and no link is followed, so a link at the final name is
// replaced by the file, never written through; the mode is set on the file
// itself. Only the user may read the file (and run it, when asked).
bool writeInPlace(const QString& folder, const QString& name, const QByteArray& bytes, bool executable) {
  // The folder opened and judged on its descriptor (the user's alone, on a
  // way nobody else can change): what is written goes into the folder checked.
  os::UniqueFd dir(os::detail::openSafeFolder(folder));
  if (!dir.valid() || !isBareFileName(name)) return false;
  const QByteArray finalName = QFile::encodeName(name);
  for (int attempt = 0; attempt < 16; ++attempt) {
    const QByteArray beside =
        '.' + finalName + ".~" + QByteArray::number(QRandomGenerator::system()->generate64(), 36);
    os::UniqueFd fd(::openat(dir.get(), beside.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                             0600));
    if (!fd.valid()) {
      if (errno == EEXIST) continue;
      return false;
    }
    bool ok = ::fchmod(fd.get(), executable ? 0700 : 0600) == 0;
    for (qsizetype at = 0; ok && at < bytes.size();) {
      const ssize_t n = ::write(fd.get(), bytes.constData() + at, size_t(bytes.size() - at));
      if (n < 0 && errno == EINTR) continue;
      ok = n > 0;
      if (ok) at += n;
    }
    ok = ok && ::fsync(fd.get()) == 0;
    ok = fd.close() && ok;
    if (!ok || ::renameat(dir.get(), beside.constData(), dir.get(), finalName.constData()) != 0) {
      ::unlinkat(dir.get(), beside.constData(), 0);
      return false;
    }
    return true;
  }
  return false;
}

} // namespace

QByteArray updatePublicKey() { return injectedKey().isEmpty() ? kBuiltInKey : injectedKey(); }
void setUpdatePublicKey(const QByteArray& pem) { injectedKey() = pem; }

int downloadTimeoutSeconds(const QString& stored) {
  const QString t = stored.trimmed();
  if (t.isEmpty()) return 20;
  bool ok = false;
  const int n = t.toInt(&ok);
  return ok && n > 0 ? n : 30;
}

void applyStoredProxy(Window* owner) {
  const QString host = GETREG_EINZELWERT(owner, HKCU, QString(), QStringLiteral("Proxy"), false).trimmed();
  const QString user = GETREG_EINZELWERT(owner, HKCU, QString(), QStringLiteral("ProxyName"), false).trimmed();
  const QString ok = GETREG_EINZELWERT(owner, HKCU, QString(), QStringLiteral("ProxyOK"), false).trimmed().toUpper();
  http::ProxySettings p;
  p.useSystem = host.isEmpty() || !(ok.isEmpty() || ok == QLatin1String("1") || ok == QLatin1String("TRUE"));
  p.hostPort = host;
  p.user = user;
  p.password = proxyPassword(owner);
  http::setProxy(p);
}

bool PAGETEST(Window* owner, const QByteArray& body, const QString& fileName) {
  if (body.isEmpty())
    return failWith(owner, QStringLiteral("Download-PageTest"),
                    QStringLiteral("Kein Internetzugriff, oder die herunter geladene Datei ") + fileName +
                        QStringLiteral(" ist leer oder nicht vorhanden."));
  const QByteArray upper = body.toUpper();
  if (!upper.contains("<!DOCTYPE HTML")) return true;
  QString tail;
  if (upper.contains("ERROR 401"))
    tail = QStringLiteral(" kann nur mit Benutzername und Passwort herunter geladen werden.");
  else if (upper.contains("ERROR 404"))
    tail = QStringLiteral(" konnte nicht im angegebenen Pfad gefunden werden.");
  else if (upper.contains("ERROR 500"))
    tail = QStringLiteral(" wurde nicht herunter geladen. Unbekannter Server-Fehler.");
  else
    return true;
  return failWith(owner, QStringLiteral("Fehler beim Setup-Download"), QStringLiteral("Die Datei ") + fileName + tail);
}

bool RESPONSETEST(Window* owner, const QString& header, const QByteArray& body, const QString& fileName) {
  if (header.isEmpty())
    return failWith(owner, QStringLiteral("Download-ResponseTest"),
                    QStringLiteral("Kein Internetzugriff, oder die herunter geladene Datei ") + fileName +
                        QStringLiteral(" ist leer oder nicht vorhanden."));
  const QStringList lines = headerLines(header);
  const QString first = lines.value(0);
  if (statusOf(first) != 200) {
    return failWith(owner, QStringLiteral("ResponseTest-Meldung"),
                    FILENAME(fileName) + CRLF + QStringLiteral("Die Datei konnte nicht gefunden, bzw. geladen werden") +
                        CRLF + u'>' + layout50(first.toUpper()) + u'<');
  }
  for (const QString& line : lines) {
    if (!line.startsWith(QStringLiteral("Content-Length:"), Qt::CaseInsensitive)) continue;
    const qsizetype blank = line.indexOf(u' ');
    const QString lengthText = blank < 0 ? line : line.mid(blank);
    const qint64 declared = blank < 0 ? 0 : leadingNumber(lengthText);
    if (declared == body.size()) return true;
    QString all;
    for (const QString& l : lines) all += l + CRLF;
    return failWith(owner, QStringLiteral("ResponseTest- Fehler "),
                    QStringLiteral("Die Länge der Datei ") + QString::number(body.size()) +
                        QStringLiteral(" entspricht nicht dem Datei-Header ") + lengthText + u'!' + CRLF +
                        QStringLiteral("Ferhlerhafter Download!") + CRLF + CRLF + all);
  }
  return true;
}

bool DOWNLOAD_DATEI(Window* owner, const QString& host, const QString& objectPath, const QString& targetFolder,
                    const QString& fileName, const DownloadCheck& check) {
  const int seconds =
      downloadTimeoutSeconds(GETREG_EINZELWERT(owner, HKCU, QString(), QStringLiteral("TimeOut"), false));
  WarteGuard wait(owner, QStringLiteral("Internetverbindung") + CRLF + QStringLiteral("Prüfung auf Updates"),
                  WARTE_WND::Haupt, true);
  applyStoredProxy(owner);

  auto fetch = [&](const QString& path, qint64 maxBytes, WINHTTP& w) {
    w.USERNAME(QString());
    w.PASSWORD(QString());
    w.HEADER(QStringLiteral("UserAgent: ZURodorive\r\n"));
    w.TIMEOUT(std::uint32_t(seconds));
    w.USESSL(true);
    w.MAXBYTES(maxBytes);
    w.LEASTRATE(kDownloadLeastRate);
    w.CANCEL([&wait] { return wait.box()->cancelled(); });
    return w.GETURL(host.toLower(), path.toLower(), 0);
  };
  // A download the user cancelled, or one that stalled or was slower than
  // the least rate: said in a box of its own, never as a missing connection
  // or a bad signature. The signature is fetched only after the file came,
  // so there a time-out before any response is the same stall.
  auto stopped = [&](const WINHTTP& w, bool signature) {
    if (w.CANCELLED()) {
      INFOBOX(owner, QStringLiteral("Download abgebrochen"),
              QStringLiteral("Das Herunterladen der Datei ") + fileName + QStringLiteral(" wurde abgebrochen.") + CRLF +
                  QStringLiteral("Sie wurde nicht gespeichert."));
      return true;
    }
    if (w.TOOSLOW() || (signature && w.TIMEDOUT())) {
      QString shortLine;
      if (w.announcedLength() > w.receivedBytes())
        shortLine = QStringLiteral("Es kamen nur ") + QString::number(w.receivedBytes()) + QStringLiteral(" der angekündigten ") +
                 QString::number(w.announcedLength()) + QStringLiteral(" Bytes.") + CRLF;
      INFOBOX(owner, QStringLiteral("Download-Zeitlimit"),
              (signature ? QStringLiteral("Die Signatur der Datei ") : QStringLiteral("Die Datei ")) + fileName +
                  QStringLiteral(" kam nicht in der erlaubten Zeit an (TimeOut ") + QString::number(seconds) +
                  QStringLiteral(" s, danach mindestens ") + QString::number(kDownloadLeastRate / 1024) +
                  QStringLiteral(" KB/s).") + CRLF + shortLine +
                  QStringLiteral("Sie wurde verworfen und wird nicht verwendet."));
      return true;
    }
    return false;
  };

  WINHTTP w;
  const QByteArray body = fetch(objectPath, check.maxBytes, w);
  const QString header = w.RESPONSEHEADER();
  const QString responseFile = targetFolder + QStringLiteral("Response.txt");
  WRITE_STREAM(owner, header, responseFile, true, true);

  bool result = false;
  bool cancelled = false;
  if (stopped(w, false)) {
    cancelled = w.CANCELLED();
  } else if (w.TOOLARGE()) {
    // Not a missing connection nor an empty file: the server offered more than such a file can hold.
    INFOBOX(owner, QStringLiteral("Download-Größe"),
            QStringLiteral("Die herunter zu ladene Datei ") + fileName + QStringLiteral(" ist zu groß (mehr als ") +
                QString::number(check.maxBytes) + QStringLiteral(" Bytes).") + CRLF +
                QStringLiteral("Sie wurde verworfen und wird nicht verwendet."));
  } else if (PAGETEST(owner, body, fileName) && RESPONSETEST(owner, header, body, fileName)) {
    WINHTTP ws;
    const QByteArray signature = fetch(objectPath + QStringLiteral(".sig"), kSignatureMax, ws);
    const bool signedOk = ws.STATUS() == 200 && http::verifyEd25519(body, signature, updatePublicKey());
    if (stopped(ws, true)) {
      cancelled = ws.CANCELLED();
    } else if (!signedOk) {
      INFOBOX(owner, QStringLiteral("Signaturprüfung"),
              QStringLiteral("Die herunter geladene Datei ") + fileName +
                  QStringLiteral(" trägt keine gültige Signatur des Herausgebers.") + CRLF +
                  QStringLiteral("Sie wurde verworfen und wird nicht ausgeführt."));
    } else if (!check.sha256.isEmpty() && http::sha256Hex(body) != check.sha256.toLower()) {
      INFOBOX(owner, QStringLiteral("Signaturprüfung"),
              QStringLiteral("Die Prüfsumme der Datei ") + fileName +
                  QStringLiteral(" stimmt nicht mit der Versions-Datei überein.") + CRLF +
                  QStringLiteral("Sie wurde verworfen und wird nicht ausgeführt."));
    } else if (!writeInPlace(targetFolder, fileName, body, check.executable)) {
      INFOBOX(owner, QStringLiteral("Fehler"),
              QStringLiteral("Die Datei ") + targetFolder + fileName + QStringLiteral(" konnte nicht gespeichert werden."));
    } else {
      result = true;
    }
  }
  if (!result && !cancelled)
    INFOBOX(owner, QStringLiteral("ResponseHeader"),
            QStringLiteral("Die herunter zu ladene Datei") + CRLF + fileName + CRLF +
                QStringLiteral("wurde nicht gespeichert.") + CRLF +
                QStringLiteral("Es besteht eine differente Länge zum ResponseHeader oder ein falscher Eintrag der "
                               "Downloadparameter."));
  w.CLEANUP();
  os::removeFile(responseFile);
  return result;
}

} // namespace qv
