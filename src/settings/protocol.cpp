#include "settings/protocol.h"

#include "platform/base/clock.h"
#include "platform/base/codepage.h"
#include "platform/os/datagate.h"
#include "platform/os/files.h"
#include "platform/os/folder.h"
#include "platform/os/outputfile.h"
#include "platform/os/ownwork.h"
#include "settings/globals.h"
#include "settings/messages.h"

#include <QFile>
#include <QMutex>
#include <QHash>
#include <QRegularExpression>
#include <QStringList>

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
  // A link below the data path: the gate's sentence names it and its target.
  if (code == os::linkRefusedCode) return os::platformErrorText(code);
  return os::platformErrorText(code) + kCrLf + QStringLiteral("DOS Fehler ") +
         QStringLiteral("%1").arg(code, 3, 10, QLatin1Char(' '));
}

QString refusalLine() {
  return os::lastCallRefused() && !os::gateRefusalText().isEmpty() ? kCrLf + os::gateRefusalText() : QString();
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

// Room kept at the end of a protocol for its mark, so that a piece that does
// not fit can always be followed by it.
constexpr qint64 kMarkRoom = 128;

QByteArray markFor(int err) {
  QString cause = os::writeFailure(err);
  const auto bytes = [&] {
    return base::encode(kCrLf + QStringLiteral("*** Protokoll unvollständig: ") + cause + QStringLiteral(" ***") + kCrLf,
                        base::CodePage::Ansi1252);
  };
  QByteArray mark = bytes();
  while (mark.size() > kMarkRoom && !cause.isEmpty()) {
    cause.chop(1);
    mark = bytes();
  }
  return mark;
}

// A piece that did not reach the file whole (or was not written because the
// room for it and the mark was not there): the file ends after the pieces
// before it with the mark "*** Protokoll unvollständig: <cause> ***". The mark
// is written over the start of the piece, into room the file holds or keeps
// reserved for it, and the file is cut back behind it. Only where even that
// fails (a file system that keeps no room) is the file removed by the
// caller, so that no protocol that stops short stands there as if it were
// whole. Answers false when it is to be removed.
bool endWithMark(int fd, qint64 sizeBefore, int err) {
  if (sizeBefore >= 0) {
    const QByteArray mark = markFor(err);
    const int flags = ::fcntl(fd, F_GETFL);
    // Written at the place, not appended: the descriptor appends otherwise.
    ::fcntl(fd, F_SETFL, flags & ~O_APPEND);
    const bool marked = ::lseek(fd, off_t(sizeBefore), SEEK_SET) == off_t(sizeBefore) && os::writeAll(fd, mark) &&
                        os::truncateFile(fd, sizeBefore + mark.size());
    ::fcntl(fd, F_SETFL, flags);
    if (marked) return true;
    (void)os::truncateFile(fd, sizeBefore);
  }
  return false;
}

// A free name beside the protocol for a new one that could not be finished
// while an older file holds the name: "<name>_unvollständig<.ext>", with a
// number when that is taken too.
QByteArray incompleteName(const QString& fileName) {
  const qsizetype slash = fileName.lastIndexOf(QLatin1Char('/'));
  const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
  const bool hasExt = dot > slash + 1;
  const QString stem = (hasExt ? fileName.left(dot) : fileName) + QStringLiteral("_unvollständig");
  const QString ext = hasExt ? fileName.mid(dot) : QString();
  for (int n = 1; n < 1000; ++n) {
    const QString candidate = stem + (n == 1 ? QString() : QString::number(n)) + ext;
    os::trust::Facts st;
    if (!os::factsOfPath(candidate, st) && os::lastErrorCode() == os::errorCodeFromErrno(ENOENT))
      return QFile::encodeName(candidate);
  }
  return QByteArray();
}

} // namespace

QStringList removeStoppedProtocols(const QString& folder) {
  QStringList removed, names;
  const os::Folder dir = folder.isEmpty() ? os::Folder() : os::Folder::open(folder);
  if (!dir.names(names)) return removed;
  // "<protocol>.TXT.~" and six hex digits, as a new protocol beside an older one is named.
  static const QRegularExpression form(QStringLiteral("^.+\\.[Tt][Xx][Tt]\\.~[0-9a-f]{6}$"));
  for (const QString& n : names) {
    if (!form.match(n).hasMatch()) continue;
    const QByteArray name = QFile::encodeName(n);
    os::UniqueFd fd(dir.openFile(name, O_RDONLY));
    // Its run's mark taken (a read lock is refused beside the run's), a file
    // this user's record proves left by an ended run goes from the held
    // folder; owning it proves nothing.
    if (fd.valid() && os::besideMarkFree(fd.get()) &&
        os::removeOwnLeftover(dir, name, QByteArray(), true) == os::Leftover::Removed)
      removed << n;
  }
  return removed;
}

WriteStream::~WriteStream() { finish(); }

bool WriteStream::open(Window* owner, const QString& fileName, bool ansi, bool isNew) {
  finish();
  failed_ = false;
  folder_ = os::Folder();
  fileName_ = fileName;
  nativeName_ = QFile::encodeName(fileName);
  writtenName_ = nativeName_;
  ansi_ = ansi;
  return reopen(owner, isNew);
}

bool WriteStream::open(Window* owner, const os::Folder& folder, const QByteArray& name, bool ansi) {
  finish();
  failed_ = false;
  folder_ = folder.dup();
  heldName_ = name;
  fileName_ = folder.shownOf(name);
  nativeName_ = QFile::encodeName(fileName_);
  writtenName_ = nativeName_;
  ansi_ = ansi;
  if (!folder_.valid()) {
    // No folder to make it in: nothing is written anywhere else.
    failed_ = true;
    DOS_ERRORBOX(owner, os::lastErrorCode(), fileName_, QStringLiteral("Schreib-Fehler in Binär-Datei !"));
    return false;
  }
  return reopen(owner, true);
}

void WriteStream::removeWritten() {
  // The open file's own name only, removed while it still stands for it.
  os::trust::Ident written;
  if (!os::trust::identOf(fd_, written)) return;
  if (folder_.valid()) {
    folder_.remove(heldName_, written);
    return;
  }
  QByteArray name;
  const os::Folder holder = os::Folder::openParent(QFile::decodeName(writtenName_), &name);
  if (holder.valid()) holder.remove(name, written);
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
  writtenName_ = nativeName_;
  pending_ = false;
  bool created = false;
  os::trust::Facts existing;
  if (folder_.valid()) {
    // In the held folder: made new there (appended to only when it was made).
    fd_ = folder_.openFile(heldName_, O_WRONLY | O_APPEND | (isNew ? O_CREAT | O_EXCL : 0), 0666);
    created = fd_ >= 0 && isNew;
  } else if (isNew && os::factsOfPath(fileName_, existing) && S_ISREG(existing.mode)) {
    // An older file of the name stays until the new protocol is whole: the
    // new one is written beside it and takes the name when it is closed.
    QByteArray name, beside;
    const os::Folder dir = os::Folder::openParent(fileName_, &name);
    // Marked as being written and recorded as the run's own until it has the
    // name or is gone. Appends go to the end, whatever else writes to the
    // file meanwhile.
    fd_ = dir.valid() ? os::makeBeside(dir, name, O_WRONLY | O_APPEND, 0666, &beside, fileName_) : -1;
    if (fd_ >= 0) {
      writtenName_ = nativeName_ + beside.mid(name.size());
      pending_ = created = true;
    }
  } else {
    // Never through a link planted at the name, never hanging on a FIFO.
    fd_ = isNew ? -1 : os::openFile(fileName_, O_WRONLY | O_APPEND);
    if (isNew || (fd_ < 0 && os::lastErrorCode() == 2)) {
      fd_ = os::openFile(fileName_, O_WRONLY | O_CREAT | O_TRUNC, 0666);
      // Appends go to the end, whatever else writes to the file meanwhile.
      if (fd_ >= 0) ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_APPEND);
      created = fd_ >= 0;
    }
  }
  // A new protocol starts with the room for its mark: where the disk has not
  // even that, it is not begun (an older file of the name stays as it was).
  if (created && !os::reserveRoom(fd_, kMarkRoom) && !os::cannotReserve(errno)) {
    const int err = errno;
    os::trust::identOf(fd_, opened_);
    removeWritten();
    ::close(fd_);
    fd_ = -1;
    if (pending_) os::runOwnWork().drop(QFile::decodeName(writtenName_));
    writtenName_ = nativeName_;
    pending_ = false;
    failed_ = true;
    tLastWriteFailure = os::writeFailureText(fileName_, err);
    setFailed(nativeName_, tLastWriteFailure);
    reportShortWrite(owner, tLastWriteFailure);
    return false;
  }
  if (fd_ < 0) {
    const int code = os::lastErrorCode();
    tLastWriteFailure = QStringLiteral("Die Datei %1 kann nicht geschrieben werden (%2).")
                            .arg(fileName_, code == os::errorCodeFromErrno(ENOSPC) ? os::writeFailure(ENOSPC) : dosErrorText(code));
    DOS_ERRORBOX(owner, code, fileName_, QStringLiteral("Schreib-Fehler in Binär-Datei !"));
    return false;
  }
  opened_ = os::trust::Ident{};
  os::trust::identOf(fd_, opened_);
  // The folder of the written name, held for the looks of the later writes.
  nameDir_ = os::Folder();
  if (!folder_.valid()) {
    nameDir_ = os::Folder::openParent(QFile::decodeName(writtenName_), &nameInDir_);
    os::trust::Ident named;
    if (nameDir_.valid() && !(nameDir_.identOf(nameInDir_, named) && named == opened_)) nameDir_ = os::Folder();
  }
  return true;
}

bool WriteStream::stillNamed() const {
  if (folder_.valid()) return true;  // reached by its descriptor for the whole run
  if (nameDir_.valid()) {
    os::trust::Ident now;
    return nameDir_.identOf(nameInDir_, now) && now == opened_;
  }
  os::trust::Facts named;
  return os::factsOfPath(QFile::decodeName(writtenName_), named) && named.id == opened_;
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
  // The name must still lead to the open file; otherwise open it anew. (One
  // opened in a held folder is reached by its descriptor.)
  if (fd_ < 0 || !stillNamed()) {
    if (pending_) {
      // The new protocol beside the older one went away meanwhile.
      return fail(owner, -1, ENOENT);
    }
    if (!reopen(owner, false)) return false;
  }
  const QByteArray bytes = base::encode(text, pageFor(!ansi_));
  const qint64 before = os::fileSize(fd_);
  // The piece and, behind it, the room for the mark: when the disk cannot
  // give both, the piece is not written and the mark goes into the room kept
  // after the piece before.
  if (before >= 0 && !os::reserveRoom(fd_, before + bytes.size() + kMarkRoom)) {
    const int err = errno;
    if (!os::cannotReserve(err)) return fail(owner, before, err);
  }
  if (os::writeAll(fd_, bytes)) return true;
  return fail(owner, before, errno);
}

bool WriteStream::reserve(Window* owner, qint64 bytes) {
  if (failed_) return false;
  if (fd_ < 0) return true;  // the next write opens it and tells
  const qint64 before = os::fileSize(fd_);
  if (before >= 0 && !os::reserveRoom(fd_, before + bytes + kMarkRoom)) {
    const int err = errno;
    if (!os::cannotReserve(err)) return fail(owner, before, err);
  }
  return true;
}

bool WriteStream::fail(Window* owner, qint64 before, int err) {
  os::takeErrno();
  failed_ = true;
  const bool kept = fd_ >= 0 && endWithMark(fd_, before, err);
  if (fd_ >= 0 && !kept) removeWritten();
  QString where = fileName_;
  if (pending_ && kept) {
    // The older file keeps the name; the incomplete new one stands beside it
    // under a name of its own that says what it is (renamed, while it is the
    // file written, in the folder that holds both names).
    // Under that name it is no working name of the run's any more.
    const QByteArray to = incompleteName(fileName_);
    QByteArray from;
    os::trust::Ident written;
    const os::Folder holder = to.isEmpty() ? os::Folder() : os::Folder::openParent(QFile::decodeName(writtenName_), &from);
    if (holder.valid() && os::trust::identOf(fd_, written) &&
        holder.renameNoReplace(from, holder, to.mid(to.lastIndexOf('/') + 1), &written)) {
      os::runOwnWork().drop(QFile::decodeName(writtenName_));
      writtenName_ = to;
      where = QFile::decodeName(to);
    }
    pending_ = false;
  } else if (pending_) {
    pending_ = false;  // removed: the older file keeps the name
    os::runOwnWork().drop(QFile::decodeName(writtenName_));
  }
  tLastWriteFailure = os::writeFailureText(where, err);
  setFailed(nativeName_, tLastWriteFailure);
  reportShortWrite(owner, tLastWriteFailure);
  return false;
}

bool WriteStream::finish() {
  if (fd_ < 0) return true;
  BinFile file(fd_);
  fd_ = -1;
  const bool closed = file.close();
  const int err = errno;
  if (pending_) {
    pending_ = false;
    // Whole: the new protocol takes the name from the older one.
    if (closed && !failed_ && os::renameReplacing(QFile::decodeName(writtenName_), fileName_)) {
      os::runOwnWork().drop(QFile::decodeName(writtenName_));
      writtenName_ = nativeName_;
      return true;
    }
    if (closed && !failed_) {
      const int renameErr = errno;
      failed_ = true;
      tLastWriteFailure = os::writeFailureText(fileName_, renameErr);
      setFailed(nativeName_, tLastWriteFailure);
      return false;
    }
  }
  if (closed) return true;
  failed_ = true;
  tLastWriteFailure = os::writeFailureText(fileName_, err);
  setFailed(nativeName_, tLastWriteFailure);
  return false;
}

bool WriteStream::close(Window* owner) {
  if (fd_ < 0) return !failed_;
  const bool wasFailed = failed_;
  if (finish()) return !failed_;
  if (!wasFailed) reportShortWrite(owner, tLastWriteFailure);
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
  const int fd = os::openFile(fileName, O_WRONLY | O_CREAT | O_TRUNC, 0666);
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

QString protocolHead(const QString& heading) {
  const QDateTime now = base::now();
  return heading + kCrLf + now.toString(QStringLiteral("dd.MM.yyyy")) + QStringLiteral(" Zeit:") +
         now.toString(QStringLiteral("hh:mm:ss")) + kCrLf;
}

bool startProtocol(Window* owner, const QString& fileName, const QString& heading) {
  return WRITE_STREAM(owner, protocolHead(heading), fileName, true, true);
}

} // namespace qv
