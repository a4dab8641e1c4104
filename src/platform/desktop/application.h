#pragma once
// The application object of both programs: German locale and Qt's German
// texts, dates as dd.mm.yyyy, and the interactive message service.
#include <QApplication>
#include <QFont>

#include <functional>

namespace qv::desktop {

class Application : public QApplication {
  Q_OBJECT
public:
  Application(int& argc, char** argv, const QString& programName);
  // Every event under runGuarded: memory that runs out in a handler ends
  // that handler's work with a box, not the program.
  bool notify(QObject* receiver, QEvent* event) override;
};

// Runs handle; when the memory runs out in it (std::bad_alloc), the box
// "Fehler" says so and the answer is false. The runs of the imports and
// exports say themselves how far they got; this is the net below them.
bool runGuarded(const std::function<bool()>& handle);
// The text of that box.
QString outOfMemoryText();

// German locale and translations for any QApplication (the tests use it too).
void installGermanLocale(QCoreApplication& app);

// The house font of both programs' windows (DejaVu Sans, 9 points): the
// dialog units and every layout check of the tests are measured in it, so
// the tests see the texts as the user does.
QFont houseFont();
void installHouseFont(QApplication& app);

} // namespace qv::desktop
