#pragma once
// The application object of both programs: German locale and Qt's German
// texts, dates as dd.mm.yyyy, and the interactive message service.
#include <QApplication>

namespace qv::desktop {

class Application : public QApplication {
  Q_OBJECT
public:
  Application(int& argc, char** argv, const QString& programName);
};

// German locale and translations for any QApplication (the tests use it too).
void installGermanLocale(QCoreApplication& app);

} // namespace qv::desktop
