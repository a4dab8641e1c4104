#include "weights/windowprint.h"

#include "platform/os/files.h"
#include "settings/globals.h"

#include <QPixmap>
#include <QTemporaryFile>
#include <QWidget>

namespace qv::weights {

std::shared_ptr<AUSGABE> printWindowImage(desktop::Window* owner, QWidget* window) {
  // The engine draws images from files; the grab goes through a private temp file.
  const QString folder = G().GCTEMPPFAD.isEmpty() ? os::userTempFolder() : G().GCTEMPPFAD;
  QTemporaryFile file(folder + QStringLiteral("fenster_XXXXXX.png"));
  if (!file.open() || !window->grab().save(&file, "PNG")) return nullptr;
  file.close();
  auto doc = std::make_shared<AUSGABE>(window->windowTitle());
  doc->DOC_SEITEN_MODUS();
  doc->SEITE_NEUE_SEITE();
  doc->SEITE_WAEHLE_PAPIERFORMAT(9, 1);
  doc->SEITE_SETZE_RAENDER(G().GNRANDLINKS, G().GNRANDOBEN, G().GNRANDRECHTS, G().GNRANDUNTEN);
  // The image keeps its proportions across the printable width.
  const int width = 2100 - G().GNRANDLINKS - G().GNRANDRECHTS;
  const int height = window->width() > 0 ? width * window->height() / window->width() : width;
  doc->DI_BITMAP_BLT(0, 0, width, height, file.fileName());
  doc->DOC_DRUCKEN(QString(), 1, owner);
  return doc;
}

} // namespace qv::weights
