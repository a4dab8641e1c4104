#include "maintenance/shellhooks.h"

#include "platform/os/process.h"
#include "settings/messages.h"

#include <QFileInfo>

namespace qv {

namespace {

PathOpener& opener() {
  static PathOpener o;
  return o;
}

} // namespace

PathOpener setPathOpener(PathOpener o) {
  std::swap(opener(), o);
  return o;
}

void openPath(desktop::Window* owner, const QString& path) {
  if (opener()) {
    opener()(owner, path);
    return;
  }
  QString why;
  const bool ok = QFileInfo(path).isDir() ? os::openFolder(path, &why) : os::openDocument(path, &why);
  if (!ok)
    INFOBOX(owner, QStringLiteral("Fehler bei Ausführung einer Datei"),
            QStringLiteral("Dateiname: \r\n") + path + QStringLiteral("\r\n") + why);
}

} // namespace qv
