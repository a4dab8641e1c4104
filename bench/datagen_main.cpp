// qv_datagen <folder> <n> <DBFNTX|DBFCDX>: writes a data path with n examinees,
// their notes, the examiner table and the six index tags.
#include "datagen.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QTextStream err(stderr);
  const QStringList args = app.arguments();
  bool ok = false;
  const int n = args.size() == 4 ? args[2].toInt(&ok) : 0;
  const auto driver = args.size() == 4 ? qv::xbase::driverFromName(args[3]) : std::nullopt;
  if (!ok || n < 0 || !driver) {
    err << "Aufruf: qv_datagen <Ordner> <Anzahl Prüflinge> <DBFNTX|DBFCDX>\n";
    return 2;
  }
  QString error;
  if (!qv::bench::generateDataPath({args[1], *driver, n}, &error)) {
    err << error << "\n";
    return 1;
  }
  return 0;
}
