#include "settings/protocol.h"

#include "platform/base/clock.h"
#include "platform/base/codepage.h"
#include "platform/os/files.h"
#include "platform/os/outputfile.h"
#include "settings/globals.h"
#include "settings/messages.h"

#include <QFile>
#include <QMutex>
#include <QHash>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

base::CodePage pageFor(bool oem) { return oem ? base::CodePage::Oem850 : base::CodePage::Ansi1252; }

// Writes all bytes (retrying short writes); answers the count written, the
// error code and errno set when not all of them reached the file.
qint64 writeAll(int fd, const QByteArray& bytes) {
  if (os::writeAll(fd, bytes)) return bytes.size();
  os::takeErrno();
  return -1;
}

// Reads up to count bytes at the current position; -1 on a read error.
qint64 readSome(int fd, char* into, qint64 count) {
  qint64 done = 0;
  while (done < count) {
    const ssize_t n = ::read(fd, into + done, size_t(count - done));
    if (n < 0) {
      if (errno == EINTR) continue;
      os::takeErrno();
      return -1;
    }
    if (n == 0) break;
    done += n;
  }
  return done;
}

const char* const kDosTexts[40] = {
    "Der Vorgang wurde erfolgreich beendet",
    "Unzulässige Funktion",
    "Die angegebene Datei wurde nicht gefunden",
    "Der Pfad wurde nicht gefunden",
    "Die Datei kann nicht geöffnet werden",
    "Der Zugriff auf die Datei wurde verweigert",
    "unzulässiges Handle",
    "die Speichersteuerblöcke wurden zerstört",
    "Für diesen Befehl ist nicht genügend Speicher verfügbar",
    "die Adresse des Speichersteuerblocks ist unzulässig",
    "die Umgebung (Environment) stimmt nicht",
    "ungültiges Dateiformat",
    "ungültiger Zugriffscode",
    "ungültige Daten",
    "Für diesen Vorgang ist nicht genügend Speicher verfügbar",
    "Das angegebene Laufwerk wurde nicht gefunden",
    "Das angegebene Verzeichnis(Pfad) kann nicht entfernt werden",
    "Die Datei kann nicht auf ein anderes Laufwerk verschoben werden",
    "Es sind keine weiteren Dateien vorhanden",
    "Das Medium ist schreibgeschützt",
    "Das angegebene Medium kann nicht gefunden werden",
    "Das Medium ist nicht bereit",
    "Das Medium erkennt den Befehl nicht",
    "Datenfehler (CRC-Prüfung)",
    "Befehls-/Strukturlänge ist falsch",
    "Das Laufwerk kann einen bestimmten Bereich oder eine bestimmte Spur nicht adressieren",
    "Das Medium ist kein Windows(DOS)-Laufwerk",
    "Das Laufwerk kann den angeforderten Sektor nicht finden",
    "Der Drucker hat kein Papier mehr",
    "Schreibfehler auf dem angegebenen Medium",
    "Lesefehler auf dem angegebenen Medium",
    "Das angeschlossene Gerät funktioniert nicht",
    "Der Prozess kann nicht auf die Datei zugreifen, da sie von einem anderen Prozess verwendet wird",
    "Der Prozess kann nicht auf die Datei zugreifen, da ein anderer Prozess einen Teil der Datei gesperrt hat",
    "Falsches Laufwerk",
    "FCB (File Control Block) nicht verfügbar",
    "zu viele Dateien zur gemeinsamen Verwendung geöffnet",
    nullptr,
    "Ende Der DATEI (EOF) erreicht",
    "Der Datenträger ist voll",
};

} // namespace

class BinFile : public os::UniqueFd {
public:
  using UniqueFd::UniqueFd;
};

QString dosErrorText(int code) {
  if (code >= 0 && code < 40 && kDosTexts[code]) return QString::fromUtf8(kDosTexts[code]);
  return os::platformErrorText(code) + kCrLf + QStringLiteral("DOS Fehler ") +
         QStringLiteral("%1").arg(code, 3, 10, QLatin1Char(' '));
}

void DOS_ERRORBOX(Window* owner, int code, const QString& first, const QString& second) {
  QString text;
  if (!second.isEmpty()) text += second + kCrLf;
  if (!first.isEmpty()) text += first + kCrLf;
  text += dosErrorText(code);
  FEHLERBOX(owner, QStringLiteral("Fehler"), text);
}

namespace {

thread_local QString tLastWriteFailure;

// The protocols a write failed on in this run of the program: they take no
// further pieces (a later piece after a gap would pass for a whole protocol)
// until they are created anew.
QMutex failedMutex;
QHash<QByteArray, QString>& failedFiles() {
  static QHash<QByteArray, QString> files;
  return files;
}
bool hasFailed(const QByteArray& name) {
  QMutexLocker lock(&failedMutex);
  return failedFiles().contains(name);
}
void setFailed(const QByteArray& name, const QString& why) {
  QMutexLocker lock(&failedMutex);
  if (!why.isEmpty()) failedFiles().insert(name, why);
  else failedFiles().remove(name);
}

void reportShortWrite(Window* owner, const QString& why) {
  // Not everything reached the file: the caller must not go on as if it had.
  FEHLERBOX(owner, QStringLiteral("Fehler"), QStringLiteral("Die Anzahl der geschriebenen Bytes ist fehlerhaft !") + kCrLf + why);
}

// A piece that did not reach the file whole: the file is cut back to the
// pieces before it and marked as incomplete at its end; where even the mark
// does not fit, the file is removed, so that no protocol that stops short
// stands there as if it were whole. Answers the sentence naming the cause.
QString abandonPiece(int fd, const QByteArray& nativeName, qint64 sizeBefore, int err) {
  const QString why = os::writeFailureText(QFile::decodeName(nativeName), err);
  setFailed(nativeName, why);
  if (sizeBefore >= 0 && os::truncateFile(fd, sizeBefore)) {
    const QByteArray mark = base::encode(kCrLf + QStringLiteral("*** Protokoll unvollständig: ") + os::writeFailure(err) +
                                             QStringLiteral(" ***") + kCrLf,
                                         base::CodePage::Ansi1252);
    if (os::writeAll(fd, mark)) return why;
    (void)os::truncateFile(fd, sizeBefore);
  }
  struct stat opened {}, named {};
  if (::fstat(fd, &opened) == 0 && ::lstat(nativeName.constData(), &named) == 0 && opened.st_dev == named.st_dev &&
      opened.st_ino == named.st_ino)
    ::unlink(nativeName.constData());
  return why;
}

qint64 sizeOf(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 ? qint64(st.st_size) : -1;
}

} // namespace

WriteStream::~WriteStream() {
  if (fd_ >= 0) ::close(fd_);
}

bool WriteStream::open(Window* owner, const QString& fileName, bool ansi, bool isNew) {
  failed_ = false;
  fileName_ = fileName;
  nativeName_ = QFile::encodeName(fileName);
  ansi_ = ansi;
  return reopen(owner, isNew);
}

bool WriteStream::reopen(Window* owner, bool isNew) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (isNew) setFailed(nativeName_, QString());
  if (hasFailed(nativeName_)) {
    // It failed earlier and was reported then (its box named the cause); it
    // stays as it was left.
    failed_ = true;
    return false;
  }
  // Never through a link planted at the name, never hanging on a FIFO.
  fd_ = isNew ? -1 : os::openFile(fileName_, O_WRONLY | O_APPEND);
  if (isNew || (fd_ < 0 && os::lastErrorCode() == 2)) {
    fd_ = os::createFileNoFollow(fileName_, false, true, 0666);
    // Appends go to the end, whatever else writes to the file meanwhile.
    if (fd_ >= 0) ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_APPEND);
  }
  if (fd_ < 0) {
    const int code = os::lastErrorCode();
    tLastWriteFailure = QStringLiteral("Die Datei %1 kann nicht geschrieben werden (%2).")
                            .arg(fileName_, code == os::errorCodeFromErrno(ENOSPC) ? os::writeFailure(ENOSPC) : dosErrorText(code));
    DOS_ERRORBOX(owner, code, fileName_, QStringLiteral("Schreib-Fehler in Binär-Datei !"));
    return false;
  }
  struct stat st {};
  ::fstat(fd_, &st);
  device_ = st.st_dev;
  inode_ = st.st_ino;
  return true;
}

QString lastWriteFailure() { return tLastWriteFailure; }

QString protocolFailure(const QString& fileName) {
  QMutexLocker lock(&failedMutex);
  return failedFiles().value(QFile::encodeName(fileName));
}

bool WriteStream::write(Window* owner, const QString& text) {
  if (nativeName_.isEmpty()) {
    DOS_ERRORBOX(owner, 6, fileName_, QStringLiteral("Schreib-Fehler in Binär-Datei !"));
    return false;
  }
  if (failed_) return false;  // reported when it failed
  // The name must still lead to the open file; otherwise open it anew.
  struct stat st {};
  if (fd_ < 0 || ::lstat(nativeName_.constData(), &st) != 0 || st.st_dev != device_ || st.st_ino != inode_) {
    if (!reopen(owner, false)) return false;
  }
  const QByteArray bytes = base::encode(text, pageFor(!ansi_));
  const qint64 before = sizeOf(fd_);
  if (os::writeAll(fd_, bytes)) return true;
  const int err = errno;
  os::takeErrno();
  failed_ = true;
  tLastWriteFailure = abandonPiece(fd_, nativeName_, before, err);
  reportShortWrite(owner, tLastWriteFailure);
  return false;
}

bool WriteStream::close(Window* owner) {
  if (fd_ < 0) return !failed_;
  BinFile file(fd_);
  fd_ = -1;
  if (file.close()) return !failed_;
  const int err = errno;
  failed_ = true;
  tLastWriteFailure = os::writeFailureText(fileName_, err);
  setFailed(nativeName_, tLastWriteFailure);
  reportShortWrite(owner, tLastWriteFailure);
  return false;
}

bool protocolFailedBox(Window* owner, const QString& fileName) {
  const QString why = protocolFailure(fileName);
  if (why.isEmpty()) return false;
  FEHLERBOX(owner, QStringLiteral("Fehler"),
            QStringLiteral("Der Vorgang ist nicht vollständig protokolliert: ") + why + kCrLf +
                QStringLiteral("Das Protokoll ist unvollständig."));
  return true;
}

bool WRITE_STREAM(Window* owner, const QString& text, const QString& fileName, bool ansi, bool isNew) {
  WriteStream stream;
  return stream.open(owner, fileName, ansi, isNew) && stream.write(owner, text) && stream.close(owner);
}

QString READ_STREAM(Window* owner, const QString& fileName, qint64 byteCount, bool oem) {
  const int fd = os::openFile(fileName, O_RDONLY);
  if (fd < 0) {
    DOS_ERRORBOX(owner, os::lastErrorCode(), fileName, QStringLiteral("Datei-Öffnungsfehler !"));
    return QString();
  }
  BinFile file(fd);
  if (byteCount < 0) {
    struct stat st {};
    byteCount = ::fstat(fd, &st) == 0 ? st.st_size : 0;
  }
  QByteArray bytes(byteCount, '\0');
  const qint64 got = readSome(fd, bytes.data(), byteCount);
  if (got < 0) {
    DOS_ERRORBOX(owner, os::lastErrorCode(), fileName, QStringLiteral("Datei-Lesefehler !"));
    return QString();
  }
  bytes.truncate(got);
  return base::decode(bytes, pageFor(oem));
}

BinHandle BIN_OPEN(Window* owner, const QString& fileName, bool readWrite) {
  // For writing never through a link planted at the name (openFile).
  const int fd = os::openFile(fileName, readWrite ? O_RDWR : O_RDONLY);
  if (fd < 0) {
    DOS_ERRORBOX(owner, os::lastErrorCode(), fileName, QStringLiteral("Datei-Öffnungs-Fehler !"));
    return nullptr;
  }
  return std::make_shared<BinFile>(fd);
}

BinHandle BIN_CREATE(Window* owner, const QString& fileName, const QString&, bool skip) {
  if (skip) return nullptr;
  const int fd = os::createFileNoFollow(fileName, false, true, 0666);
  if (fd < 0) {
    DOS_ERRORBOX(owner, os::lastErrorCode(), fileName, QStringLiteral("Fehler bei Datei-Neuanlage !"));
    return nullptr;
  }
  return std::make_shared<BinFile>(fd);
}

void BIN_CLOSE(BinHandle& handle) {
  if (handle) handle->close();
  handle.reset();
}

bool BIN_W(Window* owner, const BinHandle& handle, const QString& record, int length, bool oem) {
  if (length <= 0) length = int(record.size());
  os::setLastErrorCode(0);
  qint64 written = 0;
  if (!handle || handle->get() < 0) os::setLastErrorCode(6);
  else written = writeAll(handle->get(), base::encode(record, pageFor(oem)));
  if (written == length) return true;
  G().GLABBRUCH = true;
  if (os::lastErrorCode() != 0) {
    DOS_ERRORBOX(owner, os::lastErrorCode(), QString(), QStringLiteral("Schreib-Fehler in Binär-Datei !"));
  } else {
    FEHLERBOX(owner, QStringLiteral("Fehler"),
              QStringLiteral("Satz-Längen-Fehler") + kCrLf + record.left(64) + kCrLf + record.mid(64) + kCrLf +
                  QString::number(record.size()) + QStringLiteral(" Bytes"));
  }
  return false;
}

QString BIN_LES(Window* owner, const BinHandle& handle, int byteCount, bool oem) {
  QByteArray bytes(qMax(byteCount, 0), ' ');
  os::setLastErrorCode(0);
  if (!handle || handle->get() < 0) os::setLastErrorCode(6);
  else if (readSome(handle->get(), bytes.data(), bytes.size()) >= 0) return base::decode(bytes, pageFor(oem));
  DOS_ERRORBOX(owner, os::lastErrorCode(), QString(), QStringLiteral("Datei-Lesefehler !"));
  return QString();
}

QString STRING_LES(Window* owner, const BinHandle& handle, int maxLength, int, bool oem) {
  if (!handle || handle->get() < 0) {
    DOS_ERRORBOX(owner, 6, QString(), QStringLiteral("Lese-Fehler in Binär-Datei !"));
    return QString();
  }
  const int fd = handle->get();
  const off_t start = ::lseek(fd, 0, SEEK_CUR);
  QByteArray bytes(qMax(maxLength, 0) + 2, '\0');
  const qint64 got = start < 0 ? -1 : readSome(fd, bytes.data(), bytes.size());
  if (got < 0) {
    if (start < 0) os::takeErrno();
    DOS_ERRORBOX(owner, os::lastErrorCode(), QString(), QStringLiteral("Lese-Fehler in Binär-Datei !"));
    return QString();
  }
  bytes.truncate(got);
  qint64 consumed;
  QByteArray line;
  const int lf = bytes.indexOf('\n');
  // The line ends within the maximum length (a CR before the LF may stand
  // just past it); a longer line is cut and goes on with the next call.
  if (lf >= 0 && (lf <= maxLength || (lf == maxLength + 1 && bytes.at(maxLength) == '\r'))) {
    line = bytes.left(lf);
    consumed = lf + 1;
    if (line.endsWith('\r')) line.chop(1);
  } else {
    line = bytes.left(maxLength);
    consumed = line.size();
    // A line end right after the maximum length belongs to this line.
    if (bytes.mid(consumed, 2) == "\r\n") consumed += 2;
  }
  if (line.size() > maxLength) line.truncate(maxLength);
  ::lseek(fd, start + consumed, SEEK_SET);
  if (line == QByteArray(1, char(26))) return QString();
  return base::decode(line, pageFor(oem));
}

void DELTEMPS(Window* owner) {
  const QString T = G().GCTEMPPFAD;
  const auto matching = [&](const QString& pattern) { return os::listFolder(T, pattern, false); };
  const auto removeAll = [&](const QString& pattern) {
    for (const os::Entry& e : matching(pattern)) os::removeFile(T + e.name);
  };
  bool found = false;
  if (!matching(QStringLiteral("Prot*.TXT")).isEmpty()) {
    found = true;
    if (FRAGEBOX(owner, QStringLiteral("Temporäre Protokoll-TXT-Dateien löschen"),
                 QStringLiteral("Möchten Sie alle im Verzeichnis") + kCrLf + T + kCrLf +
                     QStringLiteral("temporär erstellten Protokoll-TXT-Dateien löschen ?"))) {
      removeAll(QStringLiteral("Prot*.Txt"));
      removeAll(QStringLiteral("Serv*.Txt"));
    }
  }
  if (!matching(QStringLiteral("Ergebnis*.CSV")).isEmpty()) {
    found = true;
    if (FRAGEBOX(owner, QStringLiteral("Temporäre Ergebnis-CSV-Dateien löschen"),
                 QStringLiteral("Möchten Sie alle im Verzeichnis") + kCrLf + T + kCrLf +
                     QStringLiteral("temporär erstellten Ergebnis-CSV-Dateien löschen ?"))) {
      removeAll(QStringLiteral("Ergebnis*.CSV"));
      removeAll(QStringLiteral("Prot*.Txt"));
    }
  }
  if (!found)
    INFOBOX(owner, QStringLiteral("Hinweis"),
            QStringLiteral("keine temporären Dateien im Ordner") + kCrLf + T + kCrLf + QStringLiteral("vorhanden."));
}

QString protocolFileName(const QString& prefix) {
  const QDateTime now = base::now();
  return G().GCTEMPPFAD + prefix + now.toString(QStringLiteral("yyyyMMdd")) + QLatin1Char('_') +
         now.toString(QStringLiteral("hhmmss")) + QStringLiteral(".TXT");
}

bool startProtocol(Window* owner, const QString& fileName, const QString& heading) {
  const QDateTime now = base::now();
  return WRITE_STREAM(owner,
                      heading + kCrLf + now.toString(QStringLiteral("dd.MM.yyyy")) + QStringLiteral(" Zeit:") +
                          now.toString(QStringLiteral("hh:mm:ss")) + kCrLf,
                      fileName, true, true);
}

} // namespace qv
