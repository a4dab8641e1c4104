// qv_datagen <folder> <n> <DBFNTX|DBFCDX> [--grading [--seed S] [--bad-anford | --blank-anford] [--bad-phases] [--edge-cases]] [--task-tables]
//            [--task-every N] [--pass-flags]:
// writes a data path with n examinees, their notes, the examiner table and
// the six index tags; with --grading also the period folders with their
// weighting tables and every examinee's points, results and requirement counts;
// with --task-tables every examinee's own task tables in the trade-1 folders,
// with --task-every N those of every N-th examinee (the backup source of the
// dBASE import benchmark: a task table for every tenth examinee);
// with --pass-flags the pass flags and some missing and repeated
// training-contract numbers (the database tools' data); with --escape F R an
// ESCAPE import folder F of R roll rows, the examinees numbered as an ESCAPE
// import stores them; with --one-period P T every examinee in period P (both
// parts) and trade T, graded again under that period's weights; with
// --bad-phases the second conversation phase also without the first (data the
// part-1 window refuses); with --edge-cases a fixed share of the cases every
// road must agree on (kept areas graded under another period's table,
// incomplete repeaters, IT examinees with stored phases or VNEU, the second
// phase alone, WiSo exemption under both regulations and in the IT trades, failed examinees of
// every reason); with --azubi F R an ODAV registration file F of R rows.
#include "datagen.h"
#include "escapedata.h"
#include "exchangedata.h"
#include "gradingdata.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QTextStream err(stderr);
  QStringList args = app.arguments();
  bool grading = false, taskTables = false, passFlags = false, flagsOk = true;
  int taskEvery = 1;
  int examinerSets = 0;
  QString escapeFolder;
  int escapeRows = 0;
  QString onePeriod, oneTrade, azubiFile;
  int azubiRows = 0;
  qv::bench::GradingOptions options;
  for (int i = 4; i < args.size(); ++i) {
    const QString a = args[i];
    if (a == u"--grading") grading = true;
    else if (a == u"--task-tables") taskTables = true;
    else if (a == u"--task-every" && i + 1 < args.size()) {
      taskTables = true;
      taskEvery = args[++i].toInt(&flagsOk);
      flagsOk = flagsOk && taskEvery > 0;
    }
    else if (a == u"--pass-flags") passFlags = true;
    else if (a == u"--examiner-sets" && i + 1 < args.size()) examinerSets = args[++i].toInt(&flagsOk);
    else if (a == u"--bad-anford") options.badAnford = true;
    else if (a == u"--blank-anford") options.blankAnford = true;
    else if (a == u"--bad-phases") options.badPhases = true;
    else if (a == u"--edge-cases") options.edgeCases = true;
    else if (a == u"--seed" && i + 1 < args.size()) options.seed = args[++i].toUInt(&flagsOk);
    else if (a == u"--escape" && i + 2 < args.size()) {
      escapeFolder = args[++i];
      escapeRows = args[++i].toInt(&flagsOk);
    } else if (a == u"--one-period" && i + 2 < args.size()) {
      onePeriod = args[++i];
      oneTrade = args[++i];
    } else if (a == u"--azubi" && i + 2 < args.size()) {
      azubiFile = args[++i];
      azubiRows = args[++i].toInt(&flagsOk);
    } else {
      flagsOk = false;
    }
  }
  bool ok = false;
  const int n = args.size() >= 4 ? args[2].toInt(&ok) : 0;
  const auto driver = args.size() >= 4 ? qv::xbase::driverFromName(args[3]) : std::nullopt;
  if (!ok || !flagsOk || n < 0 || examinerSets < 0 || !driver) {
    err << "Aufruf: qv_datagen <Ordner> <Anzahl Prüflinge> <DBFNTX|DBFCDX> [--grading [--seed Zahl] [--bad-anford | --blank-anford] [--bad-phases] [--edge-cases]] [--task-tables] [--task-every N] [--examiner-sets Anzahl] [--pass-flags] [--escape Ordner Zeilen] [--one-period Zeitraum Beruf] [--azubi Datei Zeilen]\n";
    return 2;
  }
  QString error;
  const qv::bench::DataPath target{args[1], *driver, n};
  if (!qv::bench::generateDataPath(target, &error, !grading) ||
      (grading && !qv::bench::generateGradingData(target, options, &error)) ||
      (taskTables && !qv::bench::generateExamineeTaskTables(target, &error, taskEvery)) ||
      (examinerSets > 0 && !qv::bench::generateExaminerSets(target, examinerSets, &error)) ||
      (passFlags && !qv::bench::generatePassFlags(target, &error)) ||
      (!escapeFolder.isEmpty() && (!qv::bench::giveEscapeNumbers(target, QString(), QString(), &error) ||
                                   !qv::bench::generateEscapeImportFolder(escapeFolder, escapeRows, &error))) ||
      (!onePeriod.isEmpty() && !qv::bench::moveToOnePeriod(target, onePeriod, oneTrade, options, &error)) ||
      (!azubiFile.isEmpty() && !qv::bench::writeAzubiFile(azubiFile, azubiRows, &error))) {
    err << error << "\n";
    return 1;
  }
  return 0;
}
