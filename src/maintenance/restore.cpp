#include "maintenance/restore.h"

#include "maintenance/copyrun.h"
#include "platform/base/clock.h"
#include "platform/os/datagate.h"
#include "platform/os/files.h"
#include "platform/os/folder.h"
#include "platform/os/gatedopen.h"
#include "platform/os/ownwork.h"
#include "platform/os/trust.h"
#include "platform/os/verifiedcopy.h"
#include "platform/xbase/dbfformat.h"
#include "platform/xbase/fileio.h"
#include "settings/messages.h"
#include "settings/paths.h"
#include "settings/strings.h"
#include "tables/copywaits.h"
#include "tables/datpruef.h"
#include "tables/journal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv {

namespace {

// Marks a staging folder whose copy was verified and whose tables were checked.
const QString kMarker = QStringLiteral(".qv-wiederherstellung");

std::function<void(const QString&)> stepHook;

void step(const char* name) {
  if (stepHook) stepHook(QLatin1String(name));
}

const QString kRollbackInfix = QStringLiteral("_vor_Wiederherstellung_");

// The rollback name of the data folder dataName in the held folder above
// that holds it, the first free one: its name with the date and time, then
// with a number after it.
QString rollbackName(const os::Folder& above, const QString& dataName) {
  const QString base = dataName + kRollbackInfix + base::now().toString(QStringLiteral("yyyyMMdd_HHmmss"));
  QString name = base;
  for (int i = 2; above.has(QFile::encodeName(name)); ++i) name = base + u'_' + QString::number(i);
  return name;
}

// Whether the file system of the open folder exchanges two names in one
// step (renameat2 with RENAME_EXCHANGE): two files made in it for the test
// change places and go again. A file server that refuses the flag answers
// no; what a stopped test leaves goes with the folder.
bool exchangesNames(const os::Folder& folder) {
  const QByteArray a = ".qv-tausch-1", b = ".qv-tausch-2";
  const auto made = [&](const QByteArray& name, os::trust::Ident& id) {
    const os::UniqueFd fd(folder.openFile(name, O_WRONLY | O_CREAT | O_EXCL, 0600));
    return fd.valid() && os::trust::identOf(fd.get(), id);
  };
  os::trust::Ident ia, ib;
  const bool madeA = made(a, ia), madeB = madeA && made(b, ib);
  const bool exchanged = madeB && folder.exchange(a, folder, b);
  if (madeA) folder.remove(a, exchanged ? ib : ia);
  if (madeB) folder.remove(b, exchanged ? ia : ib);
  return exchanged;
}

// The rollback folder of a restore of dataFolder stopped between its
// renames, by the journal under its name in above, the folder that holds
// dataFolder (read, never followed): the name its move of the data folder
// gives, where a folder stands under it; empty otherwise.
QString stoppedRollback(const os::Folder& above, const QString& dataFolder) {
  tables::ReadJournal r;
  tables::readJournal(above, restoreJournal(dataFolder), nullptr, &r);
  const tables::JournalContent& j = r.content;
  if (r.state != tables::ReadJournal::State::Read || (!j.anchor.isEmpty() && QDir::cleanPath(j.anchor) != above.shown())) return QString();
  const QString name = QFileInfo(dataFolder).fileName();
  os::trust::Facts there;
  for (const tables::NotedMove& m : j.moves)
    if (m.from == name && m.to.startsWith(name + kRollbackInfix) && !m.to.contains(u'/') &&
        above.facts(QFile::encodeName(m.to), there) && S_ISDIR(there.mode))
      return above.shownOf(QFile::encodeName(m.to));
  return QString();
}

// The name in above under which the former data (identity former) of a
// restore of the data folder data stand beside it: a rollback name or the
// staging name; empty where neither holds them.
QByteArray formerDataName(const os::Folder& above, const QString& data, const os::trust::Ident& former) {
  QStringList names;
  if (former.valid() && above.names(names))
    for (const QString& n : names)
      if ((n.startsWith(QFileInfo(data).fileName() + kRollbackInfix) || n == QFileInfo(restoreStagingFolder(data)).fileName()) &&
          above.holds(QFile::encodeName(n), former))
        return QFile::encodeName(n);
  return {};
}

// The lines that name where the former data of a restore of data stand and
// what may be done with them.
QString formerDataText(const QString& where, const QString& data) {
  return QStringLiteral("Die bisherigen Daten (der Datenordner vor der Wiederherstellung) stehen im Ordner") + CRLF + where + CRLF +
         QStringLiteral("Sie bleiben dort, bis Sie sie nicht mehr brauchen: dann kann der Administrator den Ordner entfernen. "
                        "Um zu den bisherigen Daten zurückzukehren, lässt er ihn wieder in ") +
         data + QStringLiteral(" umbenennen. ") +
         (where == restoreStagingFolder(data) ? QStringLiteral("Vor einer weiteren Wiederherstellung muss er einen anderen Namen bekommen.")
                                              : QStringLiteral("Eine weitere Wiederherstellung lässt ihn, wo er ist."));
}

// The restore's journal beside the data folder: its names are relative to
// the folder that holds the data folder; it writes no records. Its last step
// puts the former data where a name says what they are, while the journal
// still names them: where their rollback name held something else (a
// colleague read it from the journal), they stand under the staging name
// after the exchange and get a rollback name of their own, the first free
// one, by a rename that never replaces anything. Wherever they stand then
// but under the noted name, the protocol names them as the former data.
tables::JournalSite restoreSite(const QString& data) {
  return {QFileInfo(data).absolutePath() + u'/', restoreJournal(data), QString(), false,
          [data](const os::Folder& above, const tables::JournalContent& j, QString* protocol) {
    const QString dataName = QFileInfo(data).fileName();
    for (const tables::NotedMove& m : j.moves) {
      if (!m.to.startsWith(dataName + kRollbackInfix) || m.fromWay.empty() ||
          m.fromWay.back().state != tables::NotedIdent::State::Known)
        continue;
      const os::trust::Ident former = m.fromWay.back().id;
      QByteArray at = formerDataName(above, data, former);
      bool placed = true;
      if (at == QFile::encodeName(QFileInfo(restoreStagingFolder(data)).fileName())) {
        const QByteArray aside = QFile::encodeName(rollbackName(above, dataName));
        placed = xbase::detail::countWriteForTests() && above.renameNoReplace(at, above, aside, &former);
        if (placed) at = aside;
      }
      if (!at.isEmpty() && at != QFile::encodeName(m.to)) *protocol += formerDataText(above.shownOf(at), data) + CRLF;
      return placed;
    }
    return true;
  }};
}

// What is wrong with the table file of a backup: its header against its
// size, and every record's deletion mark; empty when it is whole.
QString backupTableDamage(const QString& file) {
  // Only a plain file opens (os::openFile).
  os::UniqueFd fd(os::openFile(file, O_RDONLY));
  const qint64 size = fd.valid() ? os::fileSize(fd.get()) : -1;
  if (size < 0)
    return QStringLiteral("Die Datei kann nicht gelesen werden oder ist keine gewöhnliche Datei.");
  const auto readAt = [&](qint64 pos, qint64 n) { return xbase::detail::preadAll(fd.get(), pos, n); };
  QString why;
  // The first bytes tell the header's length; the whole header is read then.
  const auto prefix = xbase::parsePrefix(readAt(0, xbase::kHeaderPrefix), &why);
  const auto header = prefix ? xbase::parseHeader(readAt(0, prefix->headerLength), &why) : std::nullopt;
  if (!header) return QStringLiteral("Der Dateikopf ist ungültig: ") + why;
  const qint64 len = header->recordLength, count = header->recordCount;
  const qint64 need = qint64(header->headerLength) + count * len;
  if (size < need)
    return QStringLiteral("Laut Dateikopf %1 Sätze (%2 Bytes), die Datei hat aber nur %3 Bytes.").arg(count).arg(need).arg(size);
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

} // namespace

void setRestoreStepHook(std::function<void(const QString& step)> hook) { stepHook = std::move(hook); }

QString restoreStagingFolder(const QString& dataFolder) {
  const QFileInfo fi(dataFolder);
  return fi.absolutePath() + QStringLiteral("/.") + fi.fileName() + QStringLiteral(".wiederherstellung");
}

QString restoreJournal(const QString& dataFolder) { return restoreStagingFolder(dataFolder) + QStringLiteral(".journal"); }

QStringList periodFolders(const QString& folder) {
  static const QRegularExpression period(QStringLiteral("^([0-9]{4})(SO|WI)$"), QRegularExpression::CaseInsensitiveOption);
  QStringList out;
  for (const os::Entry& e : os::listFolder(folder)) {
    const auto m = period.match(e.name);
    if (e.isDir && m.hasMatch() && m.captured(1).toInt() >= 2005) out << e.name;
  }
  out.sort();
  return out;
}

QString restoreRefusal(const QString& source, const QString& dataPath, os::Folder* held) {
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
  // The folder the path leads to (walked by the gate, every ".." where the
  // folder before it lies), judged by what it holds.
  bool unread = false;
  os::Folder folder = os::Folder::open(src);
  const bool unfinished = unfinishedBackup(folder, &unread);
  if (unread)
    return QStringLiteral("Der Ordner ") + source + QStringLiteral(" kann nicht gelesen werden (") +
           os::platformErrorText(os::lastErrorCode()) + QStringLiteral("); ob er eine abgeschlossene Datensicherung ist, "
                                                                         "lässt sich nicht feststellen. Er kann nicht eingespielt werden.");
  if (unfinished)
    return QStringLiteral("Der Ordner ") + source +
           QStringLiteral(" ist eine unvollständige Datensicherung (oder enthält eine): eine Datensicherung wurde dort "
                          "abgebrochen, bevor sie abgeschlossen war. Sie kann nicht eingespielt werden.") +
           CRLF + QStringLiteral("Wählen Sie eine abgeschlossene Datensicherung.");
  if (periodFolders(src).isEmpty())
    return QStringLiteral("Es konnten keine Zeitraumordner gefunden werden.") + CRLF +
           QStringLiteral("Wählen Sie einen anderen Pfad mit gültiger Datensicherung.");
  if (held) *held = std::move(folder);
  return {};
}

RestoreOutcome runRestore(Window* owner, const RestoreRequest& request) {
  const QString data = QDir::cleanPath(PFADNAMEEX(request.dataPath));
  const QString parent = QFileInfo(data).absolutePath();
  const QString staging = restoreStagingFolder(data);
  const bool dataExists = os::isFolderPath(data);

  os::Folder held;
  const QString refusal = restoreRefusal(request.source, request.dataPath, &held);
  if (!refusal.isEmpty()) {
    INFOBOX(owner, QStringLiteral("Kein gültiges Datenverzeichnis"), refusal);
    return {};
  }
  // The folder judged is copied, by its real place; a file at its top from
  // another folder (one exchanged for it since) fails the copy.
  const QString source = os::realPathOfFd(held.fd());
  // A leftover of an interrupted run is settled first; one the program did
  // not make stops the restore (the box has named it).
  bool foreign = false;
  completeInterruptedRestore(request.dataPath, owner, &foreign);
  if (foreign) return {};

  // The staging folder is made by this run, for the user alone while it is
  // filled; a name found there (planted, or a colleague's) is refused.
  WorkingFolder working;
  // A refusal or failure before the swap: the staging folder (where made)
  // goes while its mark and record prove it, the box (where there is text)
  // names why.
  const auto giveUp = [&](const QString& text) -> RestoreOutcome {
    working.discard();
    if (!text.isEmpty()) INFOBOX(owner, QStringLiteral("Problem"), text);
    return {};
  };

  step("hold");
  DataTableHold hold;
  QString refused;
  if (dataExists && !hold.acquire(owner, data, DataTableHold::Exclusive, &refused)) {
    return giveUp(QStringLiteral("Die Tabelle ") + refused + QStringLiteral(" im Datenpfad") + CRLF + request.dataPath + CRLF +
                  QStringLiteral("wird noch an einem Arbeitsplatz benutzt.") + CRLF +
                  QStringLiteral("Beenden Sie das Programm an allen Arbeitsplätzen und versuchen Sie es erneut.") + CRLF +
                  QStringLiteral("Es wurde nichts verändert."));
  }
  // Laid over the present data, the backup's tables would take the place of
  // those a standing change names by number (the change, with the data it
  // names, would be carried into the new folder, where nobody finishes it).
  const QString waits = dataExists && request.keepExisting ? tables::copyWaits(request.dataPath, tables::CopyRoad::Restore) : QString();
  if (!waits.isEmpty()) return giveUp(waits);

  step("stage");
  os::OpResult r;
  os::CopyPlan plan;
  const QString except = request.exceptPeriod;
  const bool liveHasExcept = dataExists && !except.isEmpty() && os::isFolderPath(data + u'/' + except);
  if (dataExists && request.keepExisting) plan += os::planTree(data, staging, r);
  for (const os::CopyItem& item : os::planTree(source, staging, r)) {
    // The excepted period comes from the present data when they hold it.
    const QString relative = item.source.mid(source.size() + 1);
    if (!item.folder && !relative.contains(u'/') && item.sourceFolder != held.ident())
      r.fail(item.source + QStringLiteral(": der Ordner wurde nach der Prüfung ersetzt, nicht kopiert"), 5);
    if (!liveHasExcept || (relative != except && !relative.startsWith(except + u'/'))) plan.append(item);
  }
  if (liveHasExcept && !request.keepExisting) plan += os::planTree(data + u'/' + except, staging + u'/' + except, r);
  // The marks at the top of what is copied (a run's, a finished backup's) are
  // no part of the copy: the staging folder keeps its own, the data folder holds none.
  for (const QByteArray& mark : {os::kFolderMark, os::kFinishedMark})
    plan.removeIf([&](const os::CopyItem& item) { return item.target == staging + u'/' + QString::fromLatin1(mark); });
  const bool made = r.ok && working.make(staging, QString(), r);
  // How the staging folder takes the data folder's place, decided before
  // anything is copied: where the file system exchanges two names in one
  // step (tested in the staging folder), the two folders change places that
  // way and the data folder's name is never free. Without that exchange the
  // data folder takes its rollback name and the staging folder then its
  // name, only where nobody but this user and root may make or remove a name
  // in the folder above: there nobody can take the name between the two.
  QByteArray dataName;
  const os::Folder above = os::Folder::openParent(data, &dataName);
  const bool exchanges = made && dataExists && exchangesNames(working.folder());
  if (made && dataExists && !exchanges && !(above.valid() && os::trust::nobodyElseMayChange(os::trust::User::self(), above.fd()))) {
    return giveUp(QStringLiteral("Der Ordner ") + parent + QStringLiteral(", in dem der Datenordner liegt, kann auch von anderen Benutzern "
                                                                   "verändert werden, und sein Laufwerk kann zwei Ordner nicht in einem "
                                                                   "Schritt die Namen tauschen lassen. Zwischen zwei Umbenennungen stünde "
                                                                   "der Name des Datenordners frei, und ein anderer könnte dort einen "
                                                                   "eigenen Ordner anlegen.") +
                  CRLF + CRLF +
                  QStringLiteral("Die Datensicherung wird nicht eingespielt; es wurde nichts verändert. Lassen Sie den Ordner ") + parent +
                  QStringLiteral(" vom Administrator so einrichten, dass nur Sie (und der Administrator) darin Namen anlegen dürfen."));
  }
  if (made) r = runCopy(owner, plan, QStringLiteral("Wiederherstellung"), request.source, &working);

  step("verify");
  if (r.ok) {
    // In the staging folder this run holds, each folder of it reached once.
    for (const QString& missing : os::checkTargets(plan, {{}, nullptr, working.fd(), working.path()}).errors)
      r.fail(missing + QStringLiteral(" im Zwischenordner"), 2);
  }
  if (!r.ok) {
    return giveUp(QStringLiteral("Die Datensicherung konnte nicht vollständig kopiert werden.") + CRLF +
                  QStringLiteral("Der Datenpfad wurde nicht verändert.") + CRLF + CRLF + copyFailureText(r));
  }
  // Every table is whole before it can replace the present data.
  for (const os::CopyItem& item : plan) {
    if (item.folder || !item.target.endsWith(QStringLiteral(".DBF"), Qt::CaseInsensitive)) continue;
    const QString damage = backupTableDamage(item.target);
    if (damage.isEmpty()) continue;
    return giveUp(QStringLiteral("Die Tabelle ") + item.target.mid(staging.size() + 1) + QStringLiteral(" der Datensicherung") +
                  CRLF + item.source + CRLF + QStringLiteral("ist beschädigt: ") + damage + CRLF + CRLF +
                  QStringLiteral("Die Datensicherung wird nicht eingespielt. Der Datenpfad wurde nicht verändert."));
  }
  QStringList staged;
  if (!(working.folder().names(staged) && staged.contains(QStringLiteral("DEVUDAZI.DBF"), Qt::CaseInsensitive)) &&
      !FRAGEBOX(owner, QStringLiteral("Anfrage"),
                QStringLiteral("Die Datensicherung") + CRLF + CRLF + request.source + CRLF + CRLF +
                    QStringLiteral("enthält keine Prüflings-Tabelle DEVUDAZI.DBF.") + CRLF +
                    QStringLiteral("Wird sie eingespielt, ist die Prüflings-Tabelle danach leer.") + CRLF + CRLF +
                    QStringLiteral("Möchten Sie die Datensicherung trotzdem einspielen ?"))) {
    return giveUp(QString());
  }

  step("check");
  const bool checked = [&] {
    // The check runs on the staging folder this restore made.
    DataPathScope onStaging(staging + u'/');
    return working.intact() && DAT_PRUEF(owner);
  }();
  if (!checked) {
    return giveUp(QStringLiteral("Es gibt ein Problem mit der Datei-Integrität.") + CRLF +
                  QStringLiteral("Der Datenpfad wurde nicht verändert."));
  }
  // From here on the folder gets the access the data folder it replaces
  // prescribes: everything in it the data folder's group and group bits,
  // never a world-write or set-id bit of a file, whatever the modes in the
  // backup and the clerk's umask; the folder itself keeps a sticky bit the
  // data folder has. Without a data folder the umask decides as for a new
  // folder (less world write).
  struct stat dataStat {};
  const os::Folder dataFolder = dataExists ? above.folder(dataName) : os::Folder();
  if (!dataFolder.valid() || ::fstat(dataFolder.fd(), &dataStat) != 0) {
    dataStat.st_mode = mode_t(S_IFDIR | os::newFolderMode());
    dataStat.st_gid = ::getegid();
  }
  const os::DataPathModes modes = os::dataPathModesOf(dataStat, 0777 & ~os::newFolderMode());
  const int topMode = modes.folder | int(dataStat.st_mode & S_ISVTX);
  // The mark of a checked staging folder, made new inside it (the run's own, as its folder mark).
  if (!working.publish(modes, topMode) || !os::writeMarkAt(working.fd(), QFile::encodeName(kMarker), working.record().token()) ||
      !working.intact()) {
    return giveUp(QStringLiteral("Der Zwischenordner ") + staging + QStringLiteral(" kann nicht beschrieben werden."));
  }
  ::fsync(working.fd());
  hold.release();
  // From here the program itself puts another folder under the data path's
  // name: the gate holds the one there at the end.
  const os::OwnDataRootChange ownChange;
  // The staging folder has become the data folder: its mark goes, the record
  // forgets it.
  const auto finished = [&](const QString& rollbackFolder) {
    working.finish();
    above.sync();
    step("done");
    return RestoreOutcome{true, rollbackFolder};
  };

  step("journal");
  const QByteArray stagingName = QFile::encodeName(QFileInfo(staging).fileName());
  os::trust::Ident oldData;
  const os::trust::Ident restoredCopy = working.folder().ident();
  const QString dataText = QFile::decodeName(dataName), stagingText = QFile::decodeName(stagingName);
  const QString rollbackLeaf = dataExists ? rollbackName(above, dataText) : QString(), rollback = parent + u'/' + rollbackLeaf;
  // One journal for the swap, whichever way it goes; then the marks in the
  // new data folder go. Where its first step is not done, the staging
  // folder goes instead, and so does the empty folder by which a file
  // server's rename takes a free name first (announced in the journal's
  // record, so that one a kill left there is known as the run's).
  tables::Journal journal(restoreSite(data), QStringLiteral("Wiederherstellung"));
  // Without the exchange, the free name the first move takes is the one reserved.
  const QString reserved = exchanges ? QString() : dataExists ? rollbackLeaf : dataText;
  if (exchanges) {
    // The staging folder and the data folder exchange their names; then the
    // former data take the rollback name (never over anything).
    journal.exchange(stagingText, dataText);
    journal.move(stagingText, rollbackLeaf);
  } else {
    // The data folder to the rollback name, the staging folder to its name;
    // without a data folder (the emergency road) the staging folder takes the
    // free name.
    if (dataExists) journal.move(dataText, rollbackLeaf);
    journal.move(stagingText, dataText);
  }
  for (const QString& mark : {kMarker, QString::fromLatin1(os::kFolderMark)}) journal.remove(dataText + u'/' + mark);
  journal.undoRemoves(stagingText);
  if (!reserved.isEmpty()) journal.undoRemoves(reserved);
  // The former data folder is known by its identity after the swap.
  QString why;
  if ((dataExists && !above.identOf(dataName, oldData)) || !working.intact() || (!reserved.isEmpty() && !journal.announce(reserved)) ||
      !journal.write(nullptr, &why)) {
    return giveUp(QStringLiteral("Im Ordner ") + parent +
                  QStringLiteral(" kann nicht geschrieben werden. Der Datenpfad wurde nicht verändert.") +
                  (why.isEmpty() ? QString() : CRLF + why));
  }
  step("swap");
  QString notTaken;
  const tables::ChangeOutcome swapped = journal.apply(nullptr, &notTaken);
  step("swapped");
  // What the names hold now decides, whatever the steps answered: the data
  // folder's name the copy this run made and checked, the rollback name the
  // former data folder.
  const bool restored = above.holds(dataName, restoredCopy), pending = swapped != tables::ChangeOutcome::Applied;
  const bool rolledBack = dataExists && above.holds(QFile::encodeName(rollbackLeaf), oldData);
  if (restored && rolledBack) step("rollback");
  if (restored && (rolledBack || !dataExists)) return finished(rolledBack ? rollback + u'/' : QString());
  // The backup stands in the data folder, but the former data did not take
  // the rollback name: where a step met something else there, the journal's
  // last step gave them a rollback name of their own.
  const QByteArray at = restored ? formerDataName(above, data, oldData) : QByteArray();
  if (restored && !pending && !at.isEmpty() && at != stagingName) return finished(above.shownOf(at) + u'/');
  // Not swapped, where nothing of the run moved: the journal and the staging
  // folder go. Otherwise a journal still standing (a step that could not be
  // taken now) stays for the next start, which finishes the swap.
  const bool untouched = !restored && above.holds(stagingName, restoredCopy) && !rolledBack;
  if (untouched) {
    journal.discard();
    working.discard();
  } else if (pending || !restored) {
    journal.keep();
    working.record().keep();
  }
  QString text;
  if (!restored) {
    text = QStringLiteral("Der Datenordner ") + data + QStringLiteral(" konnte nicht ausgetauscht werden. ") +
           (untouched ? QStringLiteral("Der Datenpfad wurde nicht verändert.")
            : pending ? QStringLiteral("Der Austausch wird beim nächsten Start des Programms abgeschlossen.")
                      : QStringLiteral("Lassen Sie den Ordner ") + parent + QStringLiteral(" vom Administrator prüfen.")) +
           (notTaken.isEmpty() ? QString() : CRLF + CRLF + notTaken.trimmed());
  } else {
    const QString where = at.isEmpty() ? QString() : above.shownOf(at);
    text = QStringLiteral("Die Datensicherung wurde in den Datenordner") + CRLF + data + CRLF +
           QStringLiteral("eingespielt, aber der bisherige Datenordner konnte nicht unter dem Namen") + CRLF + rollback + CRLF +
           QStringLiteral("abgelegt werden.") + CRLF +
           (where.isEmpty() ? QStringLiteral("Wo er jetzt steht, ist nicht bekannt.") : formerDataText(where, data)) +
           (pending ? CRLF + QStringLiteral("Die Umbenennung wird beim nächsten Start des Programms abgeschlossen.") : QString());
  }
  INFOBOX(owner, QStringLiteral("Problem"), text);
  return {};
}

bool completeInterruptedRestore(const QString& dataPath, Window* owner, bool* refused) {
  if (refused) *refused = false;
  // A stopped restore of this program (the run before, or the swap just now)
  // has put its own folders under the data path's name: the folder found
  // there is the one held from here on.
  const os::OwnDataRootChange ownChange;
  const QString data = QDir::cleanPath(PFADNAMEEX(dataPath));
  const QString parent = QFileInfo(data).absolutePath();
  const QString staging = restoreStagingFolder(data);
  const QByteArray dataName = QFile::encodeName(QFileInfo(data).fileName()), stagingName = QFile::encodeName(QFileInfo(staging).fileName());
  QString done;
  const tables::ChangeOutcome o = tables::recoverJournal(restoreSite(data), nullptr, &done);
  // The folder that holds the data folder: every look and act beside it.
  const os::Folder above = os::Folder::open(parent);
  if (!done.isEmpty()) INFOBOX(owner, QStringLiteral("Hinweis"), done.trimmed());
  const auto stop = [&](const QString& text) {
    if (refused) *refused = true;
    if (!text.isEmpty()) INFOBOX(owner, QStringLiteral("Problem"), text);
    return true;
  };
  // Where the data folder's name is free and the journal under its name (one
  // nobody here may finish, such as one of an earlier release) moved the data
  // folder to a rollback name that holds a folder, a restore stopped between
  // its renames: one box names the folder that holds the former data (and the
  // staging folder with the backup) and what to rename to what; nothing is
  // moved.
  const auto between = [&](const QString& stagingFound) {
    if (above.has(dataName)) return false;
    const QString rollback = stoppedRollback(above, data);
    if (rollback.isEmpty()) return false;
    return stop(QStringLiteral("Der Datenordner") + CRLF + data + CRLF +
                QStringLiteral("fehlt: eine unterbrochene Wiederherstellung hat ihn umbenannt, und sie kann hier nicht abgeschlossen "
                               "werden. Die bisherigen Daten (der Datenordner vor der Wiederherstellung) stehen im Ordner") +
                CRLF + rollback + CRLF +
                (stagingFound.isEmpty() ? QString()
                                        : QStringLiteral("die eingespielte Datensicherung im Zwischenordner") + CRLF + stagingFound + CRLF) +
                CRLF + QStringLiteral("Es wurde nichts umbenannt, verschoben oder gelöscht. Lassen Sie vom Administrator den Ordner ") +
                rollback + QStringLiteral(" wieder in ") + data + QStringLiteral(" umbenennen (die bisherigen Daten)") +
                (stagingFound.isEmpty() ? QString()
                                        : QStringLiteral(" oder den Zwischenordner ") + stagingFound + QStringLiteral(" in ") + data +
                                              QStringLiteral(" (die eingespielte Datensicherung)")) +
                QStringLiteral("; danach kann die Datei ") + restoreJournal(data) +
                QStringLiteral(", falls sie noch da ist, entfernt werden."));
  };
  // A run still at the restore (where) leaves everything as it stands.
  const auto running = [&](const QString& where) {
    return stop(QStringLiteral("Eine Wiederherstellung des Datenordners") + CRLF + data + CRLF + QStringLiteral("läuft") + where +
                QStringLiteral(" noch. Es wurde nichts verändert."));
  };
  if (o == tables::ChangeOutcome::Busy) return running(QString());
  // Only its writer may finish it (its box has said so), or a step could not
  // be taken now: tried again at the next start.
  if (o == tables::ChangeOutcome::Refused || o == tables::ChangeOutcome::Failed)
    return stop(o == tables::ChangeOutcome::Failed
                    ? QStringLiteral("Eine unterbrochene Wiederherstellung des Datenordners") + CRLF + data + CRLF +
                          QStringLiteral("konnte noch nicht abgeschlossen werden; sie wird beim nächsten Start erneut versucht.")
                    : QString());
  // What a stopped run left beside the data folder once no journal needs it:
  // the journal's copy being written, and the staging folder.
  const bool acted = !xbase::removeLeftoverFiles(parent, {QFileInfo(restoreJournal(data)).fileName()}).isEmpty() ||
                     o != tables::ChangeOutcome::None;
  // The journal settled, the record of an ended run forgets what is gone
  // beside the data folder (a beside copy just removed among it).
  os::forgetGoneEntries(above);
  if (!above.has(stagingName)) return (o == tables::ChangeOutcome::Left && between(QString())) || acted;
  switch (os::removeOwnLeftover(above, stagingName)) {
  case os::Leftover::Removed:
    // An entry of the other thing the run knew under the staging name goes too.
    os::forgetGoneEntries(above);
    [[fallthrough]];
  case os::Leftover::Gone: return true;
  case os::Leftover::AtWork: return running(QStringLiteral(" an diesem Arbeitsplatz"));
  case os::Leftover::Failed:
    return stop(QStringLiteral("Der Zwischenordner ") + staging +
                QStringLiteral(" einer abgebrochenen Wiederherstellung an diesem Benutzerkonto kann nicht entfernt werden (") +
                os::platformErrorText(os::lastErrorCode()) + QStringLiteral("). Lassen Sie ihn vom Administrator entfernen."));
  case os::Leftover::NotProven: break;
  }
  // Someone else's folder under the staging name is never moved or removed:
  // named once per thing found at a start, every time a restore is asked for.
  if (!os::reportOnce(staging) && !owner && !refused) return stop(QString());
  // Without a data folder, a restore stopped between its renames (one of an
  // earlier release, or one not this user's to finish) left both copies:
  // what is named is where they stand and what goes back where.
  return between(staging) ||
         stop(QStringLiteral("Neben dem Datenordner") + CRLF + data + CRLF + QStringLiteral("liegt der Zwischenordner ") + staging +
                QStringLiteral(", der nicht nachweislich der einer Wiederherstellung an diesem Benutzerkonto ist (eine Verknüpfung, "
                               "ein Ordner eines anderen Benutzers, ein umbenannter Ordner oder für alle beschreibbar).") +
                CRLF + CRLF + QStringLiteral("Es wurde nichts umbenannt, verschoben oder gelöscht. Lassen Sie den Ordner ") + staging +
                QStringLiteral(" vom Administrator prüfen: bevor er ihn entfernt oder umbenennt, sieht er nach, ob er Daten enthält, "
                               "die noch gebraucht werden."));
}

} // namespace qv
