// Helper program of the tests that stop a table maintenance midway: runs a
// reorganisation or an index rebuild of the data path and kills itself at
// the named step, as a power cut or a killed program would stop it.
//
//   qv_shell_helper reorg|reindex <data path> <DBFNTX|DBFCDX> <step>
//       prints "done" when the run ended before reaching the step.
#include "platform/os/datagate.h"
#include "platform/desktop/interaction.h"
#include "settings/globals.h"
#include "shell/dbfneu.h"
#include "shell/reindex.h"
#include "tables/datpruef.h"
#include "tables/tabledriver.h"

#include <QApplication>
#include <csignal>
#include <cstdio>

namespace {

class HelperShell : public qv::desktop::Window, public qv::desktop::ShellWindow, public qv::ShellServices {
public:
  QWidget* widget() override { return nullptr; }
  qv::desktop::Window* shellWindow() override { return this; }
  void HAUPTMENUE(bool) override {}
  void SETSTATUSTEXT(const QString&) override {}
  void SETBUSYPOINTER(bool) override {}
  bool REINDEX(bool a, const QString& t, const QString& g, bool c) override { return qv::REINDEX(*this, a, t, g, c); }
  void TABELLENLOESCH() override { qv::TABELLENLOESCH(*this); }
};

} // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  // The tests' run as on a file server that refuses the no-replace and exchange renames.
  if (!qEnvironmentVariableIsEmpty("QV_TEST_REFUSE_RENAME_FLAGS")) qv::os::detail::setRenameFlagsRefusedForTests(true);
  if (!qEnvironmentVariableIsEmpty("QV_TEST_REFUSE_HARD_LINKS")) qv::os::detail::setHardLinksRefusedForTests(true);
  if (argc < 5) {
    std::fprintf(stderr, "usage: qv_shell_helper reorg|reindex <data path> <driver> <step>\n");
    return 2;
  }
  qv::desktop::setInteraction(std::make_unique<qv::desktop::ScriptedInteraction>());
  const QString command = QString::fromLocal8Bit(argv[1]);
  qv::G().GCDATENPFAD = QString::fromLocal8Bit(argv[2]);
  qv::G().GCPROGRAMMPFAD = qv::G().GCDATENPFAD;
  qv::SETDEFAULTDRIVER(QString::fromLocal8Bit(argv[3]));
  const QString die = QString::fromLocal8Bit(argv[4]);
  qv::tables::setReorgStepHook([die](const QString& step) {
    if (step != die) return;
    std::printf("killed at %s\n", step.toUtf8().constData());
    std::fflush(stdout);
    std::raise(SIGKILL);
  });
  HelperShell shell;
  const bool ok = command == u"reorg" ? qv::REORG(&shell, QStringLiteral("DEVUDAZI"), QStringLiteral("NAME"))
                                      : qv::REINDEX(shell, false, QString(), QString(), false);
  std::printf("done %d\n", ok ? 1 : 0);
  return 0;
}
