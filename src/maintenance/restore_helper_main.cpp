// Runs one restore in its own process for the tests that end it at a step:
//   qv_restore_helper <backup folder> <data path> <excepted period|-> <keep 0|1> [<step>|named|swap:<n>|-]
// At the named step the process ends at once (exit code 3), as a crash or a
// power cut would end it; "named": right after the journal took its name
// (before its run's record is touched again); "swap:<n>": right after the
// n-th write of the swap (a rename or removal), nothing more reaching the
// disk. Exit code 0: restored; 1: refused or failed.
#include "platform/os/datagate.h"
#include "maintenance/restore.h"
#include "platform/desktop/interaction.h"
#include "settings/globals.h"
#include "platform/xbase/fileio.h"
#include "tables/journal.h"
#include "tables/tabledriver.h"

#include <QApplication>
#include <memory>
#include <unistd.h>

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  // The tests' run as on a file server that refuses the no-replace rename.
  if (!qEnvironmentVariableIsEmpty("QV_TEST_REFUSE_RENAME_FLAGS")) qv::os::detail::setRenameFlagsRefusedForTests(true);
  // And without hard links: the journal is then made under its own name.
  if (!qEnvironmentVariableIsEmpty("QV_TEST_REFUSE_HARD_LINKS")) qv::os::detail::setHardLinksRefusedForTests(true);
  if (argc < 5) return 2;
  qv::desktop::setInteraction(std::make_unique<qv::desktop::ScriptedInteraction>());
  qv::resetGlobals();
  qv::SETDEFAULTDRIVER(QStringLiteral("DBFCDX"));
  const QString dieAt = argc > 5 ? QString::fromLocal8Bit(argv[5]) : QString();
  if (dieAt == QLatin1String("named")) qv::tables::detail::setAfterNoteNamedForTests([] { ::_exit(3); });
  const bool inSwap = dieAt.startsWith(QLatin1String("swap:"));
  const qint64 writes = inSwap ? dieAt.mid(5).toLongLong() : -1;
  qv::setRestoreStepHook([dieAt, inSwap, writes](const QString& step) {
    if (step == dieAt) ::_exit(3);
    if (inSwap && step == QLatin1String("swap")) qv::xbase::detail::setWriteLimitForTests(writes);
    if (inSwap && step == QLatin1String("swapped") && qv::xbase::detail::writesStoppedForTests()) ::_exit(3);
  });
  qv::RestoreRequest r;
  r.source = QString::fromLocal8Bit(argv[1]);
  r.dataPath = QString::fromLocal8Bit(argv[2]);
  qv::G().GCDATENPFAD = r.dataPath;
  const QString except = QString::fromLocal8Bit(argv[3]);
  r.exceptPeriod = except == QLatin1String("-") ? QString() : except;
  r.keepExisting = QByteArray(argv[4]) == "1";
  return qv::runRestore(nullptr, r).ok ? 0 : 1;
}
