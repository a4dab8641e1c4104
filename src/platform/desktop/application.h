#pragma once
// The application object of both programs: German locale and Qt's German
// texts, dates as dd.mm.yyyy, and the interactive message service.
#include <QApplication>
#include <QFont>

namespace qv::desktop {

class Application : public QApplication {
  Q_OBJECT
public:
  Application(int& argc, char** argv, const QString& programName);
};

// German locale and translations for any QApplication (the tests use it too).
void installGermanLocale(QCoreApplication& app);

// The house font of both programs' windows (DejaVu Sans, 9 points): the
// dialog units and every layout check of the tests are measured in it, so
// the tests see the texts as the user does.
QFont houseFont();
void installHouseFont(QApplication& app);

} // namespace qv::desktop
