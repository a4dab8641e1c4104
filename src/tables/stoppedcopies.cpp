#include "tables/stoppedcopies.h"

#include "platform/os/datagate.h"
#include "platform/os/files.h"
#include "platform/os/ownwork.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <sys/stat.h>

namespace qv::tables {

QStringList removeStoppedTableCopies(const QString& folder) {
  static const QRegularExpression copyName(QStringLiteral("\\.TAB\\.~qv[0-9a-z]+$"), QRegularExpression::CaseInsensitiveOption);
  QStringList removed;
  const QString within = QDir::cleanPath(QDir(folder).absolutePath()) + u'/';
  for (const os::OwnWorkEntry& e : os::ownWorkEntries()) {
    if (!e.path.startsWith(within) || !copyName.match(QFileInfo(e.path).fileName()).hasMatch() || os::runMayLive(e)) continue;
    struct stat st {};
    if (!os::lstatPath(e.path, st)) {
      os::forgetOwnWork(e.token, e.path);  // gone already
      continue;
    }
    if (!S_ISREG(st.st_mode) || !os::provenOwnWork(e.path, e.token)) continue;
    if (os::removeFile(e.path)) {
      os::forgetOwnWork(e.token, e.path);
      removed << e.path;
    }
  }
  return removed;
}

} // namespace qv::tables
