#include "maintenance/copyrun.h"
#include "platform/os/gatedopen.h"

#include "dialogs/dlgfeedback.h"
#include "platform/base/threads.h"
#include "platform/xbase/table.h"
#include "tables/opendb.h"
#include "tables/tabledriver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

namespace qv {

const char* const kTableNames[] = {"DEVUDAZI.DBF", "PRUEFER.DBF", "VORLAGEN.DBF"};  // (const: of this file alone)

DataTableHold::~DataTableHold() { release(); }

void DataTableHold::release() {
  // Closing a table releases its locks.
  for (auto& t : tables_) t->close();
  tables_.clear();
}

bool DataTableHold::acquire(Window* owner, const QString& folder, Mode mode, QString* refused) {
  release();
  for (const char* name : kTableNames) {
    const QString file = os::findPathNoCase(QDir(folder).filePath(QLatin1String(name)));
    if (file.isEmpty()) continue;
    auto t = xbase::Table::open(file, xbase::OpenOptions{defaultXbaseDriver(), mode == Exclusive, false});
    const bool held = t && (mode == Exclusive || LOCK(owner, t.get(), QStringLiteral("F")));
    // A table opened but not held closes as t goes.
    if (!held) {
      if (refused) *refused = QLatin1String(name);
      release();
      return false;
    }
    tables_.push_back(std::move(t));
  }
  return true;
}

QString plantedNameText(const QString& path) {
  return path + QStringLiteral(": dieser Name ist schon vergeben (eine Verknüpfung, eine Datei oder ein Ordner, "
                               "den nicht Sie angelegt haben); er wird nicht benutzt und nicht verändert");
}

bool WorkingFolder::make(const QString& path, const QString& within, os::OpResult& r) {
  folder_ = os::Folder();
  path_ = QDir::cleanPath(path);
  parent_ = os::Folder::openParent(path_, &name_);
  // Only what an ended run of this user provably left goes; anything else
  // keeps the name, and the folder cannot be made below.
  if (!within.isEmpty() && parent_.valid() && os::removeOwnLeftover(parent_, name_) == os::Leftover::Failed) {
    r.fail(path_ + QStringLiteral(": ein Rest eines früheren Laufs kann nicht entfernt werden"), os::lastErrorCode());
    return false;
  }
  if (parent_.valid()) folder_ = os::makeOwnFolder(parent_, name_, 0700, own_.token());
  if (folder_.valid()) return true;
  const int code = os::lastErrorCode();
  // A refusal with nothing under the name is the user's missing right to
  // make a folder there, not a name taken by somebody else.
  const bool taken = parent_.has(name_);
  r.fail(code == 5 && !taken ? path_ + QStringLiteral(": Sie haben nicht das Recht, im Ordner ") + QFileInfo(path_).absolutePath() +
                                   QStringLiteral(" einen Ordner anzulegen")
         : (code == 80 || code == 5) && taken ? plantedNameText(path_)
                                              : path_ + QStringLiteral(": Ordner kann nicht angelegt werden (") + os::platformErrorText(code) + u')',
         code);
  return false;
}

bool WorkingFolder::intact() const { return folder_.valid() && parent_.holds(name_, folder_.ident()); }

bool WorkingFolder::publish() {
  return folder_.valid() && ::fchmod(folder_.fd(), mode_t(os::newFolderMode())) == 0;
}

bool WorkingFolder::publish(const os::DataPathModes& modes, int topMode) {
  if (!folder_.valid() || !os::giveTreeDataPathModes(folder_.fd(), modes)) return false;
  // The mark is the run's, no data: it stays its alone (0600). Where the
  // file server keeps no birth time, only a mark nobody else reads proves
  // the folder the run's after a stop (os::ownwork), so a group-readable
  // one would leave a stopped run's folder to nobody.
  const os::UniqueFd mark(folder_.openFile(os::kFolderMark, O_RDONLY | O_NOFOLLOW | O_NONBLOCK));
  if (mark.valid() ? ::fchmod(mark.get(), 0600) != 0 : errno != ENOENT) return false;
  return topMode < 0 || os::giveDataPathMode(folder_.fd(), os::DataPathModes{modes.file, topMode, modes.group}, true);
}

bool WorkingFolder::renameTo(const QString& target) {
  const QByteArray toName = QFile::encodeName(QFileInfo(QDir::cleanPath(target)).fileName());
  const QString to = parent_.shownOf(toName);
  // The record holds the folder under both names before it moves, in one
  // write: whenever the run stops, the folder is proven under the name it
  // stands under (a finished backup's mark goes by the next run's sweep).
  // After the rename the new name must hold the folder itself.
  if (!intact() || !own_.addAllAs({path_, to}, folder_.fd()) ||
      !parent_.renameNoReplace(name_, parent_, toName, &folder_.ident()) || !parent_.holds(toName, folder_.ident()))
    return false;
  // The working name is forgotten with the record's next write.
  own_.dropLater(path_);
  path_ = to;
  name_ = toName;
  return true;
}

void WorkingFolder::finish() {
  if (folder_.valid()) os::dropMarkAt(folder_.fd(), os::kFolderMark);
  own_.forget();
}

bool WorkingFolder::discard() {
  if (!folder_.valid()) return false;
  folder_ = os::Folder();
  const os::Leftover done = os::removeOwnLeftover(parent_, name_, own_.token());
  if (done == os::Leftover::Removed || done == os::Leftover::Gone) return true;
  // Proven but not removed: the next run tries again.
  if (done == os::Leftover::Failed) own_.keep();
  return false;
}

void WorkingFolder::sweep(const QString& folder) {
  const os::Folder dir = os::Folder::open(QDir::cleanPath(folder));
  if (!dir.valid()) return;
  for (const os::OwnWorkEntry& e : os::ownWorkEntries()) {
    const QString name = QFileInfo(e.path).fileName();
    const QByteArray n = QFile::encodeName(name);
    if (dir.shownOf(n) != e.path || os::runMayLive(e)) continue;
    // Renamed to its final name whole, the folder its record proves loses
    // only its mark; anything else the record proves goes (the removal
    // forgets its entry). Where the mark went or nothing stands there any
    // more, the record forgets it here.
    const os::Folder done = isUnfinishedBackupName(name) ? os::Folder() : dir.folder(n);
    if (os::provenOwnFolder(done, e.token))
      os::dropMarkAt(done.fd(), os::kFolderMark);
    else if (os::removeOwnLeftover(dir, n, e.token) != os::Leftover::Gone)
      continue;
    os::forgetOwnWork(e.token, e.path);
  }
}

os::OpResult runCopy(Window* owner, const os::CopyPlan& plan, const QString& caption, const QString& text,
                     const WorkingFolder* into) {
  DLGFEEDBACK progress(owner);
  progress.CAPTION(caption);
  constexpr std::uint32_t kSteps = 1000;
  progress.LASTREC(kSteps);
  progress.UPDATETEXT(text);
  progress.SHOW(desktop::Dialog::Modeless);

  std::atomic<bool> cancel{false};
  std::atomic<qint64> done{0}, total{1};
  os::CopyControl control{{}, &cancel, into ? into->fd() : -1, into ? into->path() : QString()};
  control.progress = [&](qint64 d, qint64 t) {
    done = d;
    total = t > 0 ? t : 1;
  };
  // The copy works in a thread of its own while the box shows its progress
  // and takes a Cancel; with no thread to be had it runs here, the box
  // waiting meanwhile.
  std::future<os::OpResult> copying = base::startAsync([&] { return os::copyVerified(plan, control); });
  while (copying.valid() && copying.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready)
    if (!progress.UPDATE(std::uint32_t(done * kSteps / total))) cancel = true;
  // What the copy throws is a failure of the copy, on whichever thread it ran.
  os::OpResult result;
  try {
    result = copying.valid() ? copying.get() : os::copyVerified(plan, control);
  } catch (const std::exception& e) {
    result.fail(QStringLiteral("Fehler beim Kopieren: ") + QString::fromLocal8Bit(e.what()), 0);
  } catch (...) {
    result.fail(QStringLiteral("Fehler beim Kopieren."), 0);
  }
  progress.ENDDIALOG();
  return result;
}

QString copyFailureText(const os::OpResult& r) {
  // The first ten, and how many more (as every list of names a box shows).
  return os::reportedNamesText(r.errors.mid(0, 10), int(r.errors.size()) - 10);
}

bool unfinishedBackup(const os::Folder& folder, bool* unread) {
  QStringList names;
  QByteArray mark;
  *unread = !folder.valid() || !folder.names(names);
  const bool marked = !*unread && names.contains(QString::fromLatin1(os::kFinishedMark));
  const os::UniqueFd fd(marked ? folder.openFile(os::kFinishedMark, O_RDONLY) : -1);
  if (marked) *unread = !fd.valid() || !os::readRestOfFd(fd.get(), mark, 4096);
  if (*unread || !os::tokenOfMark(mark).isEmpty()) return false;
  return marked || names.contains(QString::fromLatin1(os::kFolderMark)) || std::any_of(names.begin(), names.end(), isUnfinishedBackupName);
}

bool insideFolder(const QString& path, const QString& folder) {
  return os::pathWithin(os::resolvedPath(path), os::resolvedPath(folder));
}

} // namespace qv
