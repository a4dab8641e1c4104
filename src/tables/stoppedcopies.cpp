#include "tables/stoppedcopies.h"

#include "platform/os/folder.h"
#include "platform/os/ownwork.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace qv::tables {

QStringList removeStoppedTableCopies(const QString& folder) {
  static const QRegularExpression copyName(QStringLiteral("\\.TAB\\.~qv[0-9a-z]+$"), QRegularExpression::CaseInsensitiveOption);
  QStringList removed;
  const os::Folder root = os::Folder::open(QDir::cleanPath(QDir(folder).absolutePath()));
  if (!root.valid()) return removed;
  const QString within = root.shown() + u'/';
  for (const os::OwnWorkEntry& e : os::ownWorkEntries()) {
    if (!e.path.startsWith(within) || !copyName.match(QFileInfo(e.path).fileName()).hasMatch() || os::runMayLive(e)) continue;
    // Each copy's folder is reached from the held one; the copy is proven
    // on the file opened there and removed from that folder while its name
    // still stands for it (a colleague's rename on the way leaves it alone).
    const QFileInfo relative(e.path.mid(within.size()));
    const os::Folder dir = root.below(relative.path() == u'.' ? QString() : relative.path());
    const os::Leftover left = os::removeOwnLeftover(dir, QFile::encodeName(relative.fileName()), e.token, true);
    if (left == os::Leftover::Gone) os::forgetOwnWork(e.token, e.path);
    if (left == os::Leftover::Removed) removed << e.path;
  }
  return removed;
}

} // namespace qv::tables
