/*
 * Sets up the desktop application object. Its constructor calls keepLargeBlocksApart, names the
 * program, installs the house font, the German default locale with Qt's German translations, and
 * the interactive message service. Every event is dispatched through runGuarded. If std::bad_alloc
 * escapes a handler, the user gets an error box, notify answers false, and the event loop carries
 * on.
 */
#include "platform/desktop/application.h"

#include "platform/desktop/interaction.h"
#include "platform/base/heap.h"

#include <QFont>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <new>

namespace qv::desktop {

// The translator is parented to app, which therefore owns it. If Qt's German qtbase file cannot be
// loaded, it is deleted again and Qt's own texts stay untranslated.
void installGermanLocale(QCoreApplication& app) {
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  auto* tr = new QTranslator(&app);
  if (tr->load(QLocale(QLocale::German), QStringLiteral("qtbase"), QStringLiteral("_"),
               QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    app.installTranslator(tr);
  else
    delete tr;
}

QFont houseFont() {
  QFont f(QStringLiteral("DejaVu Sans"));
  f.setStyleHint(QFont::SansSerif);
  f.setPointSize(9);
  return f;
}

void installHouseFont(QApplication& app) { app.setFont(houseFont()); }

QString outOfMemoryText() {
  return QStringLiteral("Der Arbeitsspeicher reichte nicht aus: der Vorgang wurde abgebrochen.\r\n"
                        "Schließen Sie andere Programme und versuchen Sie es erneut.");
}

// Only std::bad_alloc is caught. Any other exception passes on to the caller unchanged.
bool runGuarded(const std::function<bool()>& handle) {
  try {
    return handle();
  } catch (const std::bad_alloc&) {
    // What the handler held is given back by now.
    infoBox(nullptr, QStringLiteral("Fehler"), outOfMemoryText());
    return false;
  }
}

bool Application::notify(QObject* receiver, QEvent* event) {
  // A false answer here means either that Qt's own dispatch returned false or that the handler ran
  // out of memory.
  return runGuarded([&] { return QApplication::notify(receiver, event); });
}

Application::Application(int& argc, char** argv, const QString& programName) : QApplication(argc, argv) {
  // Long walks over a million records keep their pace (see heap.h).
  base::keepLargeBlocksApart();
  setApplicationName(programName);
  installHouseFont(*this);
  setOrganizationName(QStringLiteral("MERAT"));
  installGermanLocale(*this);
  setInteraction(std::make_unique<QtInteraction>());
}

} // namespace qv::desktop
