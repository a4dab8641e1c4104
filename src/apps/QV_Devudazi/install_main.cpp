// qv_install: the user installation that "bash scripts/run" makes.
//   qv_install <root> <program file>   renews the program folder; on the first
//                                      run also makes the data path and settings
//   qv_install --tagescode             prints today's code of the weighting editor
#include "platform/base/clock.h"
#include "shell/install.h"
#include "shell/passwords.h"

#include <QGuiApplication>
#include <QTextStream>

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  QTextStream out(stdout), err(stderr);
  const QStringList args = app.arguments().mid(1);
  if (args.value(0) == QLatin1String("--tagescode")) {
    out << qv::dailyCode(qv::base::today()) << Qt::endl;
    return 0;
  }
  if (args.size() != 2) {
    err << "Aufruf: qv_install <Installationsordner> <Programmdatei> | qv_install --tagescode" << Qt::endl;
    return 2;
  }
  const qv::InstallPaths paths = qv::installPaths(args[0]);
  QString error;
  const bool first = !qv::userInstallationExists(paths);
  if (!qv::installProgramFiles(paths, args[1], &error)) {
    err << error << Qt::endl;
    return 1;
  }
  if (first) {
    if (!qv::installUserData(paths, &error)) {
      err << error << Qt::endl;
      return 1;
    }
    out << "Benutzer-Installation angelegt: " << paths.dataFolder << Qt::endl;
  }
  out << "Programm installiert: " << paths.programFolder << Qt::endl;
  return 0;
}
