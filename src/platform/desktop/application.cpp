#include "platform/desktop/application.h"

#include "platform/desktop/interaction.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace qv::desktop {

void installGermanLocale(QCoreApplication& app) {
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  auto* tr = new QTranslator(&app);
  if (tr->load(QLocale(QLocale::German), QStringLiteral("qtbase"), QStringLiteral("_"),
               QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    app.installTranslator(tr);
  else
    delete tr;
}

Application::Application(int& argc, char** argv, const QString& programName) : QApplication(argc, argv) {
  setApplicationName(programName);
  setOrganizationName(QStringLiteral("MERAT"));
  installGermanLocale(*this);
  setInteraction(std::make_unique<QtInteraction>());
}

} // namespace qv::desktop
