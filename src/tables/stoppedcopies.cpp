#include "tables/stoppedcopies.h"

#include "platform/os/datagate.h"
#include "platform/os/files.h"
#include "platform/os/ownwork.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>


namespace qv::tables {

QStringList removeStoppedTableCopies(const QString& folder) {
  static const QRegularExpression copyName(QStringLiteral("\\.TAB\\.~qv[0-9a-z]+$"), QRegularExpression::CaseInsensitiveOption);
  QStringList removed;
  const QString within = QDir::cleanPath(QDir(folder).absolutePath()) + u'/';
  for (const os::OwnWorkEntry& e : os::ownWorkEntries()) {
    if (!e.path.startsWith(within) || !copyName.match(QFileInfo(e.path).fileName()).hasMatch() || os::runMayLive(e)) continue;
    // Proven on the file opened and removed while its name still stands
    // for it (a colleague's swap between the two leaves it alone).
    switch (os::removeProvenFile(e.path, e.token)) {
      case os::Leftover::Gone: os::forgetOwnWork(e.token, e.path); break;
      case os::Leftover::Removed: removed << e.path; break;
      default: break;
    }
  }
  return removed;
}

} // namespace qv::tables
