#include "maintenance/restore.h"

#include "maintenance/copyrun.h"
#include "platform/base/clock.h"
#include "platform/os/files.h"
#include "platform/os/verifiedcopy.h"
#include "settings/globals.h"
#include "settings/messages.h"
#include "settings/paths.h"
#include "tables/datpruef.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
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
  return ::renameat2(AT_FDCWD, native(a).constData(), AT_FDCWD, native(b).constData(), RENAME_EXCHANGE) == 0;
#else
  Q_UNUSED(a);
  Q_UNUSED(b);
  errno = EINVAL;
  return false;
#endif
}

void syncFolder(const QString& folder) {
  os::UniqueFd fd(::open(native(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.valid()) ::fsync(fd.get());
}

bool writeJournal(const QString& path, const QString& rollback) {
  QFile f(path + QStringLiteral(".neu"));
  if (!f.open(QIODevice::WriteOnly) || f.write(rollback.toUtf8() + '\n') < 0 || !f.flush()) {
    f.remove();
    return false;
  }
  ::fsync(f.handle());
  f.close();
  if (!renamePath(f.fileName(), path)) return false;
  syncFolder(QFileInfo(path).absolutePath());
  return true;
}

QString readJournal(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(f.readAll()).trimmed();
}

QString rollbackName(const QString& dataFolder) {
  const QString base = dataFolder + QStringLiteral("_vor_Wiederherstellung_") +
                       base::now().toString(QStringLiteral("yyyyMMdd_HHmmss"));
  QString name = base;
  for (int i = 2; QFileInfo::exists(name); ++i) name = base + u'_' + QString::number(i);
  return name;
}

// The data path of the program run points at folder while the check runs there.
class DataPathOverride {
public:
  explicit DataPathOverride(const QString& folder) : saved_(G().GCDATENPFAD) { G().GCDATENPFAD = folder + u'/'; }
  ~DataPathOverride() { G().GCDATENPFAD = saved_; }

private:
  QString saved_;
};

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
  if (src.isEmpty() || !QFileInfo(src).isDir())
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

RestoreOutcome runRestore(Window* owner, const RestoreRequest& request) {
  RestoreOutcome outcome;
  const QString data = PFADNAMEEX(request.dataPath);
  const QString source = PFADNAMEEX(request.source);
  const QString staging = restoreStagingFolder(data);
  const QString journal = restoreJournal(data);
  const bool dataExists = QFileInfo(data).isDir();

  const QString refusal = restoreRefusal(source, request.dataPath);
  if (!refusal.isEmpty()) {
    INFOBOX(owner, QStringLiteral("Kein gültiges Datenverzeichnis"), refusal);
    return outcome;
  }
  // A leftover of an interrupted run is settled first.
  completeInterruptedRestore(request.dataPath);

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
  os::removeTree(staging, QFileInfo(data).absolutePath());
  os::CopyPlan plan;
  const QString except = request.exceptPeriod;
  const bool liveHasExcept = dataExists && !except.isEmpty() && QFileInfo(data + u'/' + except).isDir();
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
  if (r.ok) r = runCopy(owner, plan, QStringLiteral("Wiederherstellung"), request.source);

  step("verify");
  if (r.ok) {
    for (const os::CopyItem& item : plan) {
      const QFileInfo fi(item.target);
      if (item.folder ? !fi.isDir() : !fi.isFile())
        r.fail(item.target + QStringLiteral(": fehlt im Zwischenordner"), 2);
    }
  }
  if (!r.ok) {
    os::removeTree(staging, QFileInfo(data).absolutePath());
    INFOBOX(owner, QStringLiteral("Problem"),
            QStringLiteral("Die Datensicherung konnte nicht vollständig kopiert werden.") + CRLF +
                QStringLiteral("Der Datenpfad wurde nicht verändert.") + CRLF + CRLF + copyFailureText(r));
    return outcome;
  }

  step("check");
  bool checked = false;
  {
    DataPathOverride onStaging(staging);
    checked = DAT_PRUEF(owner);
  }
  if (!checked) {
    os::removeTree(staging, QFileInfo(data).absolutePath());
    INFOBOX(owner, QStringLiteral("Problem"),
            QStringLiteral("Es gibt ein Problem mit der Datei-Integrität.") + CRLF +
                QStringLiteral("Der Datenpfad wurde nicht verändert."));
    return outcome;
  }
  QFile marker(staging + u'/' + kMarker);
  if (!marker.open(QIODevice::WriteOnly) || marker.write("1") != 1 || !marker.flush()) {
    os::removeTree(staging, QFileInfo(data).absolutePath());
    INFOBOX(owner, QStringLiteral("Problem"), QStringLiteral("Der Zwischenordner ") + staging +
                                                  QStringLiteral(" kann nicht beschrieben werden."));
    return outcome;
  }
  ::fsync(marker.handle());
  marker.close();
  syncFolder(staging);
  hold.release();

  if (!dataExists) {
    // Emergency road: there is no data folder to keep.
    step("swap");
    if (!renamePath(staging, data)) {
      INFOBOX(owner, QStringLiteral("Problem"),
              QStringLiteral("Der Datenordner ") + data + QStringLiteral(" kann nicht angelegt werden."));
      return outcome;
    }
    QFile::remove(data + u'/' + kMarker);
    syncFolder(QFileInfo(data).absolutePath());
    step("done");
    outcome.ok = true;
    return outcome;
  }

  step("journal");
  const QString rollback = rollbackName(data);
  if (!writeJournal(journal, rollback)) {
    os::removeTree(staging, QFileInfo(data).absolutePath());
    INFOBOX(owner, QStringLiteral("Problem"),
            QStringLiteral("Im Ordner ") + QFileInfo(data).absolutePath() +
                QStringLiteral(" kann nicht geschrieben werden. Der Datenpfad wurde nicht verändert."));
    return outcome;
  }
  step("swap");
  bool swapped = exchange(staging, data);
  if (swapped) {
    step("rollback");
    swapped = renamePath(staging, rollback);
  } else {
    swapped = renamePath(data, rollback);
    step("rollback");
    if (swapped && !renamePath(staging, data)) {
      renamePath(rollback, data);
      swapped = false;
    }
  }
  if (!swapped) {
    completeInterruptedRestore(request.dataPath);
    INFOBOX(owner, QStringLiteral("Problem"),
            QStringLiteral("Der Datenordner ") + data +
                QStringLiteral(" konnte nicht ausgetauscht werden. Der Datenpfad wurde nicht verändert."));
    return outcome;
  }
  QFile::remove(data + u'/' + kMarker);
  syncFolder(QFileInfo(data).absolutePath());
  QFile::remove(journal);
  step("done");
  outcome.ok = true;
  outcome.rollbackFolder = rollback + u'/';
  return outcome;
}

bool completeInterruptedRestore(const QString& dataPath) {
  const QString data = PFADNAMEEX(dataPath);
  const QString parent = QFileInfo(data).absolutePath();
  const QString staging = restoreStagingFolder(data);
  const QString journal = restoreJournal(data);
  // A journal stopped while being written never took its name: it holds nothing.
  const bool halfJournal = QFile::remove(journal + QStringLiteral(".neu"));
  const bool haveJournal = QFileInfo::exists(journal);
  const bool haveStaging = QFileInfo(staging).isDir();
  if (!haveJournal && !haveStaging) return halfJournal;
  const QString rollback = haveJournal ? readJournal(journal) : QString();
  const bool dataThere = QFileInfo(data).isDir();
  const bool dataIsNew = dataThere && QFileInfo::exists(data + u'/' + kMarker);

  if (dataIsNew) {
    // The swap happened: the former data wait under the staging name.
    if (haveStaging)
      renamePath(staging, !rollback.isEmpty() && !QFileInfo::exists(rollback) ? rollback : rollbackName(data));
    QFile::remove(data + u'/' + kMarker);
  } else if (!dataThere) {
    // Between the two renames: finish with the verified staging folder, or go back.
    if (haveStaging && QFileInfo::exists(staging + u'/' + kMarker)) {
      renamePath(staging, data);
      QFile::remove(data + u'/' + kMarker);
    } else if (!rollback.isEmpty() && QFileInfo(rollback).isDir()) {
      renamePath(rollback, data);
    }
  }
  // What is left under the staging name never became the data folder.
  if (QFileInfo(staging).isDir() && QFileInfo(data).isDir()) os::removeTree(staging, parent);
  syncFolder(parent);
  QFile::remove(journal);
  return true;
}

} // namespace qv
