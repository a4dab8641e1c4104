#include "maintenance/shellhooks.h"
#include "platform/os/datagate.h"

#include "platform/os/process.h"
#include "settings/messages.h"

#include <QFileInfo>
#include <QUrl>

namespace qv {

namespace {

// Empty until an opener is installed, so openPath falls back to the desktop.
PathOpener& opener() {
  static PathOpener o;
  return o;
}

} // namespace

// After the swap the new opener is installed and o holds the old one, which is returned; an empty
// opener restores the desktop route.
PathOpener setPathOpener(PathOpener o) {
  std::swap(opener(), o);
  return o;
}

void openPath(desktop::Window* owner, const QString& path) {
  if (opener()) {
    opener()(owner, path);
    return;
  }
  openPathOnDesktop(owner, path);
}

void openPathOnDesktop(desktop::Window* owner, const QString& path) {
  // Case-insensitive substring test, so a local file name containing "http" also takes the link
  // route.
  if (path.contains(QLatin1String("http"), Qt::CaseInsensitive) || path.contains(QLatin1String("www."), Qt::CaseInsensitive)) {
    // A link to a web page: only after the user agreed, and only to a web address.
    if (!FRAGEBOX(owner, QStringLiteral("Wichtiger Hinweis"),
                  QStringLiteral("Sie rufen einen LINK zu einer Internetseite auf.\r\n") + path +
                      QStringLiteral("\r\nEine Haftung für möglicherweise fehlerhaften Inhalt oder Schadsoftware auf "
                                     "dieser Seite wird nicht übernommen !\r\n\r\nMöchten Sie den LINK ausführen ?")))
      return;
    const QUrl url = QUrl::fromUserInput(path);
    if (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http")) return;
    if (!os::openAddress(url.toString()))
      INFOBOX(owner, QStringLiteral("Fehler bei Ausführung einer Datei"),
              QStringLiteral("Dateiname: \r\n") + path + QStringLiteral("\r\nDer LINK konnte nicht geöffnet werden."));
    return;
  }
  QString why;
  // On failure, why holds the reason the os call gave, and it is appended to the box.
  const bool ok = os::isFolderPath(path) ? os::openFolder(path, &why) : os::openDocument(path, &why);
  if (!ok)
    INFOBOX(owner, QStringLiteral("Fehler bei Ausführung einer Datei"),
            QStringLiteral("Dateiname: \r\n") + path + QStringLiteral("\r\n") + why);
}

} // namespace qv
