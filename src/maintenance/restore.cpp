#include "maintenance/restore.h"

#include "maintenance/copyrun.h"
#include "platform/base/clock.h"
#include "platform/os/datagate.h"
#include "platform/os/files.h"
#include "platform/os/ownwork.h"
#include "platform/os/verifiedcopy.h"
#include "platform/xbase/dbfformat.h"
#include "settings/globals.h"
#include "settings/messages.h"
#include "settings/paths.h"
#include "tables/datpruef.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSysInfo>

#include <optional>

#include <cerrno>
#include <cstdio>
#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv {

namespace {

const QString CRLF = QStringLiteral("\r\n");
// Marks a staging folder whose copy was verified and whose tables were checked.
const QString kMarker = QStringLiteral(".qv-wiederherstellung");

std::function<void(const QString&)>& stepHook() {
  static std::function<void(const QString&)> hook;
  return hook;
}

void step(const char* name) {
  if (stepHook()) stepHook()(QLatin1String(name));
}

QByteArray native(const QString& p) { return QFile::encodeName(p); }

bool renamePath(const QString& from, const QString& to) {
  return ::rename(native(from).constData(), native(to).constData()) == 0;
}

bool& exchangeAllowed() {
  static bool allowed = true;
  return allowed;
}

// Swaps the two folders in one step where the file system can; false when it cannot.
bool exchange(const QString& a, const QString& b) {
  if (!exchangeAllowed()) return false;
#ifdef RENAME_EXCHANGE
  // A file server (NFS, SMB, FUSE) refuses the flag: the caller then takes
  // the two renames its recovery knows.
  return os::detail::renameat2Checked(AT_FDCWD, native(a).constData(), AT_FDCWD, native(b).constData(),
                                      RENAME_EXCHANGE) == 0;
#else
  Q_UNUSED(a);
  Q_UNUSED(b);
  errno = EINVAL;
  return false;
#endif
}

void syncFolder(const QString& folder) {
  os::UniqueFd fd(os::openFolder(folder));
  if (fd.valid()) ::fsync(fd.get());
}

// The journal: the mark line of the run's token, then the rollback folder's
// name. It is made under its own name by this run (never through a name
// found there: a name taken refuses it), announced in the run's record
// before and recorded right after it is made, so that whatever a kill leaves
// under the name (an empty file, a part of the text) is known as the run's
// own at the next start; no rename, so no reservation of a file server.
bool writeJournal(const QString& path, const QString& rollback, os::OwnWork& record) {
  if (!record.announce(path)) return false;
  os::UniqueFd fd(os::createFileNoFollow(path, true, false, 0600));
  if (!fd.valid()) return false;
  const QByteArray bytes = os::markText(record.token()) + rollback.toUtf8() + '\n';
  if (!record.add(path, fd.get()) || ::write(fd.get(), bytes.constData(), size_t(bytes.size())) != bytes.size() ||
      ::fsync(fd.get()) != 0 || !fd.close()) {
    os::removeFile(path);
    return false;
  }
  syncFolder(QFileInfo(path).absolutePath());
  return true;
}

// The rollback folder a journal's text names (the line after its mark).
QString rollbackOfJournal(const QByteArray& text) {
  const QList<QByteArray> lines = text.split('\n');
  for (qsizetype i = 0; i + 1 < lines.size(); ++i)
    if (!os::tokenOfMark(lines[i]).isEmpty()) return QString::fromUtf8(lines[i + 1]).trimmed();
  return {};
}

QString readJournal(const QString& path) {
  os::UniqueFd fd(os::openFile(path, O_RDONLY));
  if (!fd.valid()) return {};
  QByteArray bytes(4096, '\0');
  const ssize_t n = ::read(fd.get(), bytes.data(), size_t(bytes.size()));
  bytes.truncate(n < 0 ? 0 : n);
  // A journal of this program carries its mark line first.
  if (!os::tokenOfMark(bytes).isEmpty()) return rollbackOfJournal(bytes);
  return QString::fromUtf8(bytes).trimmed();
}

const QString kRollbackInfix = QStringLiteral("_vor_Wiederherstellung_");

// Whether rollback is a name of the form rollbackName makes for dataFolder:
// beside it, its name, the infix and a date and time stamp.
bool isRollbackName(const QString& rollback, const QString& dataFolder) {
  const QFileInfo data(dataFolder), named(rollback);
  if (!rollback.startsWith(u'/') || QDir::cleanPath(rollback) != rollback || named.absolutePath() != data.absolutePath())
    return false;
  static const QRegularExpression stamp(QStringLiteral("^[0-9]{8}_[0-9]{6}(_[0-9]{1,4})?$"));
  const QString name = named.fileName(), head = data.fileName() + kRollbackInfix;
  return name.startsWith(head) && stamp.match(name.mid(head.size())).hasMatch();
}

QString rollbackName(const QString& dataFolder) {
  const QString base = dataFolder + kRollbackInfix +
                       base::now().toString(QStringLiteral("yyyyMMdd_HHmmss"));
  QString name = base;
  for (int i = 2; os::pathExists(name); ++i) name = base + u'_' + QString::number(i);
  return name;
}

// The data path of the program run points at folder while the check runs there.
class DataPathOverride {
public:
  explicit DataPathOverride(const QString& folder) : saved_(G().GCDATENPFAD) {
    G().GCDATENPFAD = folder + u'/';
    // The staging folder this restore made, whatever the gate held under its
    // name in an earlier restore; back on the data path, the gate comes back
    // only to the folder it held there.
    os::reopenDataRoot();
  }
  ~DataPathOverride() { G().GCDATENPFAD = saved_; }

private:
  QString saved_;
};

// The mark of a checked staging folder, made new inside the open folder.
bool writeMarker(int folder) {
  os::UniqueFd fd(::openat(folder, QFile::encodeName(kMarker).constData(),
                           O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
  return fd.valid() && ::write(fd.get(), "1", 1) == 1 && ::fsync(fd.get()) == 0 && fd.close();
}

} // namespace

void setRestoreExchangeAllowed(bool allowed) { exchangeAllowed() = allowed; }

void setRestoreStepHook(std::function<void(const QString& step)> hook) { stepHook() = std::move(hook); }

QString restoreStagingFolder(const QString& dataFolder) {
  const QFileInfo fi(dataFolder);
  return fi.absolutePath() + QStringLiteral("/.") + fi.fileName() + QStringLiteral(".wiederherstellung");
}

QString restoreJournal(const QString& dataFolder) {
  const QFileInfo fi(dataFolder);
  return fi.absolutePath() + QStringLiteral("/.") + fi.fileName() + QStringLiteral(".wiederherstellung.journal");
}

bool isPeriodFolderName(const QString& name) {
  static const QRegularExpression re(QStringLiteral("^([0-9]{4})(SO|WI)$"), QRegularExpression::CaseInsensitiveOption);
  const auto m = re.match(name);
  return m.hasMatch() && m.captured(1).toInt() >= 2005;
}

QStringList periodFolders(const QString& folder) {
  QStringList out;
  for (const os::Entry& e : os::listFolder(folder))
    if (e.isDir && isPeriodFolderName(e.name)) out << e.name;
  out.sort();
  return out;
}

QString restoreRefusal(const QString& source, const QString& dataPath) {
  const QString data = PFADNAMEEX(dataPath);
  const QString src = PFADNAMEEX(source);
  if (src.isEmpty() || !os::isFolderPath(src))
    return QStringLiteral("Der Ordner ") + source + QStringLiteral(" ist nicht vorhanden.");
  if (insideFolder(src, data))
    return QStringLiteral("Der Ordner ") + source +
           QStringLiteral(" ist der Datenpfad oder liegt in ihm und kann nicht eingespielt werden.");
  if (insideFolder(data, src))
    return QStringLiteral("Der Datenpfad liegt im Ordner ") + source +
           QStringLiteral(" und kann nicht aus ihm wiederhergestellt werden.");
  if (periodFolders(src).isEmpty())
    return QStringLiteral("Es konnten keine Zeitraumordner gefunden werden.") + CRLF +
           QStringLiteral("Wählen Sie einen anderen Pfad mit gültiger Datensicherung.");
  return {};
}

QString backupTableDamage(const QString& file) {
  os::UniqueFd fd(os::openFile(file, O_RDONLY));
  struct stat st {};
  if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
    return QStringLiteral("Die Datei kann nicht gelesen werden oder ist keine gewöhnliche Datei.");
  auto readAt = [&](qint64 pos, qint64 n) {
    QByteArray b(n, '\0');
    const ssize_t got = ::pread(fd.get(), b.data(), size_t(n), off_t(pos));
    b.truncate(got < 0 ? 0 : got);
    return b;
  };
  QString why;
  const auto prefix = xbase::parsePrefix(readAt(0, xbase::kHeaderPrefix), &why);
  if (!prefix) return QStringLiteral("Der Dateikopf ist ungültig: ") + why;
  const auto header = xbase::parseHeader(readAt(0, prefix->headerLength), &why);
  if (!header) return QStringLiteral("Der Dateikopf ist ungültig: ") + why;
  const qint64 len = header->recordLength, count = header->recordCount;
  const qint64 need = qint64(header->headerLength) + count * len;
  if (qint64(st.st_size) < need)
    return QStringLiteral("Laut Dateikopf %1 Sätze (%2 Bytes), die Datei hat aber nur %3 Bytes.")
        .arg(count)
        .arg(need)
        .arg(qint64(st.st_size));
  // Every record begins with its deletion mark: a blank or "*".
  constexpr qint64 kChunkRecords = 4096;
  for (qint64 first = 0; first < count; first += kChunkRecords) {
    const qint64 n = std::min(kChunkRecords, count - first);
    const QByteArray chunk = readAt(qint64(header->headerLength) + first * len, n * len);
    if (chunk.size() != n * len) return QStringLiteral("Die Sätze ab Satz %1 können nicht gelesen werden.").arg(first + 1);
    for (qint64 k = 0; k < n; ++k) {
      const char mark = chunk[k * len];
      if (mark != ' ' && mark != xbase::kDeletedMark)
        return QStringLiteral("Satz %1 hat keine gültige Löschmarke (Byte %2).")
            .arg(first + k + 1)
            .arg(quint8(mark));
    }
  }
  return {};
}

RestoreOutcome runRestore(Window* owner, const RestoreRequest& request) {
  RestoreOutcome outcome;
  const QString data = QDir::cleanPath(PFADNAMEEX(request.dataPath));
  const QString parent = QFileInfo(data).absolutePath();
  const QString source = PFADNAMEEX(request.source);
  const QString staging = restoreStagingFolder(data);
  const QString journal = restoreJournal(data);
  const bool dataExists = os::isFolderPath(data);

  const QString refusal = restoreRefusal(source, request.dataPath);
  if (!refusal.isEmpty()) {
    INFOBOX(owner, QStringLiteral("Kein gültiges Datenverzeichnis"), refusal);
    return outcome;
  }
  // A leftover of an interrupted run is settled first; one the program did
  // not make stops the restore (the box has named it).
  bool foreign = false;
  completeInterruptedRestore(request.dataPath, owner, &foreign);
  if (foreign) return outcome;

  step("hold");
  DataTableHold hold;
  QString refused;
  if (dataExists && !hold.acquire(owner, data, DataTableHold::Exclusive, &refused)) {
    INFOBOX(owner, QStringLiteral("Problem"),
            QStringLiteral("Die Tabelle ") + refused + QStringLiteral(" im Datenpfad") + CRLF + request.dataPath + CRLF +
                QStringLiteral("wird noch an einem Arbeitsplatz benutzt.") + CRLF +
                QStringLiteral("Beenden Sie das Programm an allen Arbeitsplätzen und versuchen Sie es erneut.") + CRLF +
                QStringLiteral("Es wurde nichts verändert."));
    return outcome;
  }

  step("stage");
  os::OpResult r;
  os::CopyPlan plan;
  const QString except = request.exceptPeriod;
  const bool liveHasExcept = dataExists && !except.isEmpty() && os::isFolderPath(data + u'/' + except);
  if (dataExists && request.keepExisting) plan += os::planTree(data, staging, r);
  os::CopyPlan fromBackup = os::planTree(source, staging, r);
  for (const os::CopyItem& item : fromBackup) {
    // The excepted period comes from the present data when they hold it.
    const QString relative = item.source.mid(source.size() + 1);
    const bool inExcept = !except.isEmpty() && (relative == except || relative.startsWith(except + u'/'));
    if (inExcept && liveHasExcept) continue;
    plan.append(item);
  }
  if (liveHasExcept && !request.keepExisting) plan += os::planTree(data + u'/' + except, staging + u'/' + except, r);
  dropWorkMarks(plan, staging);
  // The staging folder is made by this run, for the user alone while it is
  // filled; a name found there (planted, or a colleague's) is refused.
  WorkingFolder working;
  if (r.ok && working.make(staging, QString(), r))
    r = runCopy(owner, plan, QStringLiteral("Wiederherstellung"), request.source, &working);
  // Only the folder this run made goes, while its mark and record prove it.
  auto dropStaging = [&] {
    if (working.fd() >= 0) working.discard(parent);
    working.close();
  };

  step("verify");
  if (r.ok) {
    // In the staging folder this run holds, each folder of it reached once.
    os::CopyControl held;
    held.targetRoot = working.fd();
    held.targetRootPath = working.path();
    for (const QString& missing : os::checkTargets(plan, held).errors)
      r.fail(missing + QStringLiteral(" im Zwischenordner"), 2);
  }
  if (!r.ok) {
    dropStaging();
    INFOBOX(owner, QStringLiteral("Problem"),
            QStringLiteral("Die Datensicherung konnte nicht vollständig kopiert werden.") + CRLF +
                QStringLiteral("Der Datenpfad wurde nicht verändert.") + CRLF + CRLF + copyFailureText(r));
    return outcome;
  }
  // Every table is whole before it can replace the present data.
  for (const os::CopyItem& item : plan) {
    if (item.folder || !item.target.endsWith(QStringLiteral(".DBF"), Qt::CaseInsensitive)) continue;
    const QString damage = backupTableDamage(item.target);
    if (damage.isEmpty()) continue;
    dropStaging();
    INFOBOX(owner, QStringLiteral("Problem"),
            QStringLiteral("Die Tabelle ") + item.target.mid(staging.size() + 1) + QStringLiteral(" der Datensicherung") +
                CRLF + item.source + CRLF + QStringLiteral("ist beschädigt: ") + damage + CRLF + CRLF +
                QStringLiteral("Die Datensicherung wird nicht eingespielt. Der Datenpfad wurde nicht verändert."));
    return outcome;
  }
  if (os::findPath(staging, QStringLiteral("DEVUDAZI.DBF")).isEmpty() &&
      !FRAGEBOX(owner, QStringLiteral("Anfrage"),
                QStringLiteral("Die Datensicherung") + CRLF + CRLF + request.source + CRLF + CRLF +
                    QStringLiteral("enthält keine Prüflings-Tabelle DEVUDAZI.DBF.") + CRLF +
                    QStringLiteral("Wird sie eingespielt, ist die Prüflings-Tabelle danach leer.") + CRLF + CRLF +
                    QStringLiteral("Möchten Sie die Datensicherung trotzdem einspielen ?"))) {
    dropStaging();
    return outcome;
  }

  step("check");
  bool checked = false;
  {
    DataPathOverride onStaging(staging);
    checked = working.intact() && DAT_PRUEF(owner);
  }
  if (!checked) {
    dropStaging();
    INFOBOX(owner, QStringLiteral("Problem"),
            QStringLiteral("Es gibt ein Problem mit der Datei-Integrität.") + CRLF +
                QStringLiteral("Der Datenpfad wurde nicht verändert."));
    return outcome;
  }
  // From here on the folder gets the access the data folder it replaces
  // prescribes: everything in it the data folder's group and group bits,
  // never a world-write or set-id bit of a file, whatever the modes in the
  // backup and the clerk's umask; the folder itself keeps a sticky bit the
  // data folder has. Without a data folder the umask decides as for a new
  // folder (less world write).
  struct stat dataStat {};
  if (!dataExists || !os::statPath(data, dataStat)) {
    dataStat.st_mode = mode_t(S_IFDIR | os::newFolderMode());
    dataStat.st_gid = ::getegid();
  }
  const os::DataPathModes modes = os::dataPathModesOf(dataStat, 0777 & ~os::newFolderMode());
  const int topMode = modes.folder | int(dataStat.st_mode & S_ISVTX);
  if (!working.publish(modes, topMode) || !writeMarker(working.fd()) || !working.intact()) {
    dropStaging();
    INFOBOX(owner, QStringLiteral("Problem"), QStringLiteral("Der Zwischenordner ") + staging +
                                                  QStringLiteral(" kann nicht beschrieben werden."));
    return outcome;
  }
  syncFolder(staging);
  hold.release();
  // From here the program itself puts another folder under the data path's
  // name: the gate holds the one there at the end.
  const os::OwnDataRootChange ownChange;

  if (!dataExists) {
    // Emergency road: there is no data folder to keep.
    step("swap");
    if (!working.renameTo(data)) {
      dropStaging();
      INFOBOX(owner, QStringLiteral("Problem"),
              QStringLiteral("Der Datenordner ") + data + QStringLiteral(" kann nicht angelegt werden."));
      return outcome;
    }
    os::removeFile(data + u'/' + kMarker);
    working.finish();
    syncFolder(parent);
    step("done");
    outcome.ok = true;
    return outcome;
  }

  step("journal");
  const QString rollback = rollbackName(data);
  // The data folder as this run found it, and the rollback name it will
  // take, in the run's record before the journal: the recovery tells by them
  // which folder stands where.
  if (!working.record().add(data) || !working.record().announce(rollback) ||
      !writeJournal(journal, rollback, working.record())) {
    working.record().drop(journal);
    dropStaging();
    INFOBOX(owner, QStringLiteral("Problem"),
            QStringLiteral("Im Ordner ") + parent +
                QStringLiteral(" kann nicht geschrieben werden. Der Datenpfad wurde nicht verändert."));
    return outcome;
  }
  step("swap");
  bool swapped = working.intact() && exchange(staging, data);
  if (swapped) {
    step("rollback");
    swapped = os::renameNoReplace(staging, rollback);
  } else if (working.intact()) {
    swapped = os::renameNoReplace(data, rollback);
    step("rollback");
    if (swapped && !working.renameTo(data)) {
      renamePath(rollback, data);
      swapped = false;
    }
  }
  if (!swapped) {
    completeInterruptedRestore(request.dataPath, owner);
    INFOBOX(owner, QStringLiteral("Problem"),
            QStringLiteral("Der Datenordner ") + data +
                QStringLiteral(" konnte nicht ausgetauscht werden. Der Datenpfad wurde nicht verändert."));
    return outcome;
  }
  // The marks go before the journal: a kill between leaves a journal the
  // record still proves, and the recovery knows the folders by their inodes.
  os::removeFile(data + u'/' + kMarker);
  working.dropMark();
  syncFolder(parent);
  os::removeFile(journal);
  working.finish();
  step("done");
  outcome.ok = true;
  outcome.rollbackFolder = rollback + u'/';
  return outcome;
}

namespace {

// Whether the run that wrote entry has ended: a process of this workstation
// that no longer lives, or this process itself (its restores run one after
// the other; a failed swap is recovered by the run itself).
bool runEnded(const os::OwnWorkEntry& e) {
  return (e.pid == qint64(::getpid()) && e.host == QSysInfo::machineHostName()) || !os::runMayLive(e);
}


// An empty folder of the user's (names a file server keeps for removed open
// files aside): what a rename's reservation leaves.
bool emptyOwnFolder(const QString& p) {
  QStringList names;
  return os::isOwnFolder(p) && os::allNames(p, names) &&
         std::all_of(names.begin(), names.end(), [](const QString& n) { return os::isServerHiddenName(n); });
}

// What the recovery finds beside the data folder and may act on: only what a
// run of this user provably made (os/ownwork.h). The journal proves itself
// by its mark and the user's record; the run recorded the data folder as it
// found it and its staging folder, so that the folders are known by their
// inodes wherever a kill left them, and it announced the names it reserves.
struct RestoreState {
  QByteArray token;          // the run's, from its journal or staging folder
  QString rollback;          // the rollback folder the journal names
  bool haveJournal = false, haveStaging = false;
  bool journalWhole = false; // written to its end: the swap may have begun
  bool stagingProven = false;  // the staging name holds the run's staging folder
  bool stagingIsOld = false;   // it holds the former data folder (exchanged)
  bool dataIsOld = false, dataIsNew = false, dataReserved = false;
  bool rollbackIsOld = false, rollbackReserved = false;
  QStringList foreign;       // what is not the program's: named, nothing done
  bool atWork = false;       // a run of this user on this workstation is still at it
};

RestoreState readState(const QString& data, const QString& staging, const QString& journal) {
  RestoreState st;
  struct stat sb {};
  auto exists = [&](const QString& p) { return os::lstatPath(p, sb); };
  st.haveJournal = exists(journal);
  st.haveStaging = exists(staging);
  QString named;  // what an unproven journal names, for the box
  if (st.haveJournal) {
    QByteArray text;
    if (os::provenNote(journal, &st.token, &text)) {
      st.rollback = rollbackOfJournal(text);
      st.journalWhole = text.endsWith('\n') && !st.rollback.isEmpty();
      const auto e = os::ownWorkEntry(journal, st.token);
      st.atWork = e && !runEnded(*e);
    } else if (os::isOwnFile(journal) && os::fileSizeOf(journal) == 0) {
      // Empty: made (and announced or recorded) by a run killed before its
      // first byte; the swap had not begun.
      const auto e = os::ownWorkEntry(journal);
      if (e && (os::provenOwnWork(journal, e->token) || os::intendedOwnWork(journal, e->token))) {
        st.token = e->token;
        st.atWork = !runEnded(*e);
      }
    }
    if (st.token.isEmpty()) {
      named = os::isOwnFile(journal) ? readJournal(journal) : QString();
      if (!os::isOwnFile(journal))
        st.foreign << QStringLiteral("Die Journal-Datei ") + journal +
                          QStringLiteral(" ist keine gewöhnliche Datei, die Ihnen gehört (eine Verknüpfung, ein Ordner oder die Datei eines anderen Benutzers).");
      else if (!isRollbackName(named, data))
        st.foreign << QStringLiteral("Die Journal-Datei ") + journal + QStringLiteral(" nennt den Ordner »") + named +
                          QStringLiteral("«; das Programm legt den bisherigen Datenordner nur neben ihm unter dem Namen ") +
                          QFileInfo(data).fileName() + kRollbackInfix + QStringLiteral("<Datum>_<Uhrzeit> ab.");
      else if (exists(named) && !os::isOwnFolder(named))
        st.foreign << QStringLiteral("Der Ordner ") + named +
                          QStringLiteral(" ist eine Verknüpfung, eine Datei, ein Ordner eines anderen Benutzers oder für alle beschreibbar.");
      st.foreign << QStringLiteral("Die Journal-Datei ") + journal +
                        QStringLiteral(" wurde nicht nachweislich von einer Wiederherstellung an diesem Benutzerkonto geschrieben.");
    } else if (st.journalWhole && !isRollbackName(st.rollback, data)) {
      st.foreign << QStringLiteral("Die Journal-Datei ") + journal + QStringLiteral(" nennt den Ordner »") + st.rollback +
                        QStringLiteral("«; das Programm legt den bisherigen Datenordner nur neben ihm unter dem Namen ") +
                        QFileInfo(data).fileName() + kRollbackInfix + QStringLiteral("<Datum>_<Uhrzeit> ab.");
    }
  }
  if (st.haveStaging) {
    QByteArray marked;
    if (os::provenFolder(staging, os::kFolderMark, &marked) && (st.token.isEmpty() || marked == st.token)) {
      const auto e = os::ownWorkEntry(staging, marked);
      st.stagingProven = true;
      st.token = marked;
      st.atWork = st.atWork || (e && !runEnded(*e));
    } else if (!st.token.isEmpty() && os::provenOwnWorkAt(data, staging, st.token)) {
      st.stagingIsOld = true;
    } else {
      st.foreign << QStringLiteral("Der Zwischenordner ") + staging +
                        QStringLiteral(" ist nicht nachweislich der einer Wiederherstellung an diesem Benutzerkonto "
                                       "(eine Verknüpfung, ein Ordner eines anderen Benutzers, ein umbenannter Ordner "
                                       "oder für alle beschreibbar).");
    }
  }
  if (!st.token.isEmpty()) {
    st.dataIsOld = os::provenOwnWork(data, st.token);
    st.dataIsNew = os::provenOwnWorkAt(staging, data, st.token);
    // An empty folder of the user's at the data name, the old data under the
    // rollback name: the reservation of the staging folder's rename.
    st.dataReserved = st.journalWhole && !st.dataIsOld && !st.dataIsNew && emptyOwnFolder(data);
    if (st.journalWhole && exists(st.rollback)) {
      st.rollbackIsOld = os::provenOwnWorkAt(data, st.rollback, st.token);
      st.rollbackReserved = !st.rollbackIsOld && os::intendedOwnWork(st.rollback, st.token) && emptyOwnFolder(st.rollback);
      // Anything else there only takes the name: the former data go under
      // another; but the data path is never filled from it.
      const bool checkedStaging = st.stagingProven && os::isOwnFile(staging + u'/' + kMarker);
      if (!st.rollbackIsOld && !st.rollbackReserved && !exists(data) && !checkedStaging)
        st.foreign << QStringLiteral("Der Ordner ") + st.rollback +
                          QStringLiteral(" ist nicht nachweislich der bisherige Datenordner.");
    }
    // Only a whole journal moves the data folder: without one it is left as it stands.
    if (st.journalWhole && exists(data) && !st.dataIsOld && !st.dataIsNew && !st.dataReserved)
      st.foreign << QStringLiteral("Der Ordner ") + data +
                        QStringLiteral(" ist weder der bisherige noch der wiederhergestellte Datenordner.");
  }
  for (const QString& marker : {staging + u'/' + kMarker, data + u'/' + kMarker})
    if (exists(marker) && !os::isOwnFile(marker))
      st.foreign << QStringLiteral("Die Markierung ") + marker +
                        QStringLiteral(" ist keine gewöhnliche Datei, die Ihnen gehört.");
  return st;
}

} // namespace

bool completeInterruptedRestore(const QString& dataPath, Window* owner, bool* refused) {
  if (refused) *refused = false;
  // A stopped restore of this program (the run before, or the swap just now)
  // has put its own folders under the data path's name: the folder found
  // there is the one held from here on.
  const os::OwnDataRootChange ownChange;
  const QString data = QDir::cleanPath(PFADNAMEEX(dataPath));
  const QString parent = QFileInfo(data).absolutePath();
  const QString staging = restoreStagingFolder(data);
  const QString journal = restoreJournal(data);
  struct stat sb {};
  auto exists = [&](const QString& p) { return os::lstatPath(p, sb); };
  // A journal half written aside by an earlier version goes only where the
  // record proves it.
  const QString half = journal + QStringLiteral(".neu");
  const bool halfGone = exists(half) && os::removeOwnLeftover(half, parent) == os::Leftover::Removed;
  RestoreState st = readState(data, staging, journal);
  if (!st.haveJournal && !st.haveStaging && !exists(half)) return halfGone;
  if (exists(half))
    st.foreign << QStringLiteral("Die Datei ") + half +
                      QStringLiteral(" wurde nicht nachweislich von einer Wiederherstellung an diesem Benutzerkonto geschrieben.");

  if (st.atWork) {
    if (refused) *refused = true;
    INFOBOX(owner, QStringLiteral("Problem"),
            QStringLiteral("Eine Wiederherstellung des Datenordners") + CRLF + data + CRLF +
                QStringLiteral("läuft an diesem Arbeitsplatz noch. Es wurde nichts verändert."));
    return true;
  }
  if (!st.foreign.isEmpty()) {
    // Someone else's files are never moved into the data path's place, nor
    // removed: the box names them once per thing found (at a start), every
    // time a restore is asked for.
    if (refused) *refused = true;
    bool newThing = owner != nullptr || refused != nullptr;
    for (const QString& p : {journal, staging, half, data}) newThing = os::reportOnce(p) || newThing;
    if (newThing)
      INFOBOX(owner, QStringLiteral("Problem"),
              QStringLiteral("Neben dem Datenordner") + CRLF + data + CRLF +
                  QStringLiteral("liegen Reste einer unterbrochenen Wiederherstellung, die dieses Programm so nicht "
                                 "angelegt hat:") +
                  CRLF + CRLF + st.foreign.join(CRLF) + CRLF + CRLF +
                  QStringLiteral("Es wurde nichts umbenannt, verschoben oder gelöscht. Lassen Sie den Ordner ") + parent +
                  QStringLiteral(" vom Administrator prüfen und diese Reste entfernen."));
    return true;
  }
  const auto dropMarks = [&] {
    os::removeFile(data + u'/' + kMarker);
    os::removeFile(data + u'/' + QString::fromLatin1(os::kFolderMark));
  };
  if (st.journalWhole) {
    // Names a file server's rename reserved hold nothing.
    if (st.rollbackReserved && os::removeEmptyFolder(st.rollback)) st.rollbackReserved = false;
    if (st.dataReserved && st.rollbackIsOld && os::removeEmptyFolder(data)) st.dataReserved = false;
    if (st.dataIsNew) {
      // The swap happened: the former data wait under the staging name.
      if (st.stagingIsOld) renamePath(staging, !exists(st.rollback) ? st.rollback : rollbackName(data));
      dropMarks();
    } else if (!exists(data)) {
      // Between the two renames: finish with the verified staging folder, or go back.
      if (st.stagingProven && os::isOwnFile(staging + u'/' + kMarker)) {
        renamePath(staging, data);
        dropMarks();
      } else if (st.rollbackIsOld) {
        renamePath(st.rollback, data);
      }
    }
  }
  // What is left under the staging name never became the data folder.
  if (os::isFolderPath(data) && os::provenOwnFolder(staging, st.token)) os::removeOwnLeftover(staging, parent, st.token);
  syncFolder(parent);
  if (st.haveJournal) os::removeFile(journal);
  os::forgetOwnWork(st.token);
  return true;
}

} // namespace qv
