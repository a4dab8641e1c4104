#include "platform/os/verifiedcopy.h"

#include "platform/os/folder.h"
#include "platform/os/gatedopen.h"
#include "platform/os/outputfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <zlib.h>

namespace qv::os {

namespace {

constexpr int kDiskFull = 39;
constexpr int kCancelled = 1223;  // the classic "operation cancelled by the user"

QMutex hookMutex;
CopyFaultHook faultHook;

// The tree of the held folder here (shown as source) into target: the folder
// is listed once and every entry looked at in it, so the walk is paid per
// folder, never per file, and nothing is followed.
void planAt(const Folder& here, const QString& source, const QString& target, CopyPlan& plan, OpResult& r, int depth) {
  plan.append({source, target, true, 0, {}});
  eachEntry(here, r, depth, [&](const QByteArray& n, const trust::Facts& st, const Folder* sub) {
    const QString s = source + u'/' + QFile::decodeName(n), t = target + u'/' + QFile::decodeName(n);
    if (sub) planAt(*sub, s, t, plan, r, depth + 1);
    else plan.append({s, t, false, st.size, here.ident()});
  });
}

} // namespace

CopyPlan planTree(const QString& source, const QString& target, OpResult& r) {
  CopyPlan plan;
  trust::Facts st;
  // The tree's folder opened once by the rule for links (below the data path
  // through the gate); everything below it from that descriptor.
  if (!factsOfPath(source, st, true) || !S_ISDIR(st.mode))
    r.fail(source + QStringLiteral(": Ordner nicht gefunden"), 3);
  else if (const Folder root = Folder::open(source); root.valid())
    planAt(root, QDir::cleanPath(source), QDir::cleanPath(target), plan, r, 0);
  else
    r.fail(source + QStringLiteral(": Ordner kann nicht gelesen werden"), lastErrorCode());
  return plan;
}

bool planFile(CopyPlan& plan, const QString& source, const QString& target) {
  trust::Facts st;
  if (!factsOfPath(source, st) || !S_ISREG(st.mode)) return false;
  plan.append({source, target, false, st.size, {}});
  return true;
}

namespace {

// Free bytes for an unprivileged user on the file system of path (its
// nearest existing folder); -1 when unknown.
qint64 freeSpace(const QString& path) {
  QFileInfo existing(path);
  while (!existing.exists() && !existing.isRoot()) existing.setFile(existing.absolutePath());
  struct statvfs vfs {};
  if (::statvfs(QFile::encodeName(existing.absoluteFilePath()).constData(), &vfs) != 0) return -1;
  return qint64(vfs.f_bavail) * qint64(vfs.f_frsize);
}

// CRC-32 (zlib's, as zip and gzip compute it) and length of the bytes seen.
struct Crc {
  std::uint32_t value = 0;
  qint64 bytes = 0;
  void add(const char* data, qsizetype n) {
    value = std::uint32_t(crc32_z(value, reinterpret_cast<const unsigned char*>(data), size_t(n)));
    bytes += n;
  }
};

// The folders a run over many files works in, held open: the first one is
// the working folder the caller holds, or without one the folder the gate
// hands out; every folder below a held one is reached from it
// (Folder::below, no link). So each folder is walked once, not once per
// file, and a file is written into the very folder that was opened, whatever
// its name leads to meanwhile. Only the chain from the first folder down to
// the current one stays open.
class HeldFolders {
public:
  // Folders reached from the control's working folder (when it names one)
  // only: a path outside it is refused.
  explicit HeldFolders(const CopyControl& control = {}) : anchored_(control.targetRoot >= 0) {
    if (anchored_)
      chain_.push_back(Folder::adopt(::fcntl(control.targetRoot, F_DUPFD_CLOEXEC, 0), QDir::cleanPath(control.targetRootPath)));
  }

  // The held folder path; missing levels made with make. Null with the
  // error code set.
  const Folder* folder(const QString& path, bool make) {
    const QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    while (chain_.size() > (anchored_ ? 1u : 0u) && !pathWithin(clean, chain_.back().shown())) chain_.pop_back();
    if (anchored_ && !pathWithin(clean, chain_.front().shown())) return failedWithCode<const Folder*>(87);
    if (!chain_.empty() && chain_.back().shown() == clean) return &chain_.back();
    Folder level = chain_.empty() ? Folder::open(clean, make) : chain_.back().below(clean.mid(chain_.back().shown().size()), make);
    // Without an anchor a name that is no plain folder (a link) is left to
    // the gate's rule, which follows what the user alone could have put
    // there and names anything else.
    if (!level.valid() && !anchored_ && !chain_.empty() && lastErrorCode() == linkRefusedCode) {
      chain_.clear();
      level = Folder::open(clean, make);
    }
    if (!level.valid()) return nullptr;
    chain_.push_back(std::move(level));
    return &chain_.back();
  }

  // The held folder that holds the file path, and *name its name there.
  const Folder* holding(const QString& path, QString* name) {
    const QFileInfo file(path);
    *name = file.fileName();
    return folder(file.absolutePath(), false);
  }

  // The folder reached last (none: nothing was reached).
  const Folder* last() const { return chain_.empty() ? nullptr : &chain_.back(); }

private:
  bool anchored_ = false;
  std::vector<Folder> chain_;
};

} // namespace

CopyFaultHook setCopyFaultHook(CopyFaultHook hook) {
  QMutexLocker lock(&hookMutex);
  return std::exchange(faultHook, std::move(hook));
}

OpResult copyVerified(const CopyPlan& plan, const CopyControl& control) {
  OpResult r;
  qint64 total = 0;
  for (const CopyItem& item : plan) total += item.size;
  // Room for everything (existing targets may be replaced, which only helps).
  const qint64 free = plan.isEmpty() ? -1 : freeSpace(plan.first().target);
  if (free >= 0 && free < total) {
    r.fail(QStringLiteral("%1: zu wenig freier Speicherplatz (%2 MB nötig, %3 MB frei)")
               .arg(QFileInfo(plan.first().target).absolutePath())
               .arg((total + 1048575) / 1048576)
               .arg(free / 1048576),
           kDiskFull);
    return r;
  }
  const CopyFaultHook hook = [] {
    QMutexLocker lock(&hookMutex);
    return faultHook;
  }();
  HeldFolders sources, targets(control);
  qint64 done = 0;
  // One file copied into its held folder and read back from there.
  const auto copyOne = [&](const CopyItem& item) {
    QString fileName, sourceName;
    const Folder* into = targets.holding(item.target, &fileName);
    if (!into)
      return r.fail(item.target + QStringLiteral(": Ordner nicht erreichbar (") + platformErrorText(lastErrorCode()) + u')', lastErrorCode());
    const Folder* from = sources.holding(item.source, &sourceName);
    if (!from) return r.fail(item.source + QStringLiteral(": kann nicht gelesen werden"), lastErrorCode());
    // The folder the walk found the file in, or nothing of it is read: a
    // colleague who exchanged folders on the way since changes no file.
    if (item.sourceFolder.valid() && from->ident() != item.sourceFolder)
      return r.fail(item.source + QStringLiteral(": der Ordner wurde nach dem Durchsuchen ersetzt, nicht kopiert"), errorCodeFromErrno(EBUSY));
    Crc source;
    const DataObserver observe = [&](const char* data, qsizetype n) { source.add(data, n); };
    trust::Facts made;
    const OpResult one = copyFileBetween(from->fd(), sourceName, into->fd(), fileName, item.source, item.target,
                                         into->onDataPath(), observe, &made);
    if (!one.ok) return r.fail(one.errors.value(0), one.errorCode);
    if (hook && hook(item.target)) {
      // The copy as it was written (its mode), made writable and changed.
      const QByteArray name = QFile::encodeName(fileName);
      ::fchmodat(into->fd(), name.constData(), made.mode | S_IWUSR, 0);
      UniqueFd f(::openat(into->fd(), name.constData(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC));
      if (f.valid()) (void)writeAll(f.get(), "!", 1);
    }
    // Read back from the folder it was written into, never through a link.
    UniqueFd copy(::openat(into->fd(), QFile::encodeName(fileName).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    Crc back;
    const bool read = copy.valid() && readBlocks(copy.get(), [&](const char* data, qsizetype n) {
      back.add(data, n);
      return true;
    });
    if (!read || back.bytes != source.bytes || back.value != source.value)
      return r.fail(item.target + QStringLiteral(": die Kopie stimmt nicht mit dem Original überein"), 23);
    r.files += 1;
    done += item.size;
    if (control.progress) control.progress(done, total);
  };
  for (const CopyItem& item : plan) {
    if (control.cancel && control.cancel->load()) {
      r.fail(QStringLiteral("Kopieren abgebrochen"), kCancelled);
      return r;
    }
    if (!item.folder) copyOne(item);
    else if (!targets.folder(item.target, true))
      r.fail(item.target + QStringLiteral(": Ordner kann nicht angelegt werden (") + platformErrorText(lastErrorCode()) + u')', lastErrorCode());
  }
  // Everything written reaches the disk before the copy counts as done.
  if (const Folder* last = targets.last()) ::syncfs(last->fd());
  return r;
}

OpResult checkTargets(const CopyPlan& plan, const CopyControl& control) {
  OpResult r;
  HeldFolders targets(control);
  for (const CopyItem& item : plan) {
    QString name;
    const Folder* in = item.folder ? targets.folder(item.target, false) : targets.holding(item.target, &name);
    trust::Facts f;
    if (!in || (!item.folder && !(in->facts(QFile::encodeName(name), f) && S_ISREG(f.mode))))
      r.fail(item.target + QStringLiteral(": fehlt"), 2);
  }
  return r;
}

} // namespace qv::os
