// Helper program of the tests that stop a dBASE take-over midway: takes the
// whole source table over into the data path with "Datenbank löschen" and
// kills itself at the named step, as a power cut or a killed program would
// stop it.
//
//   qv_dbfimport_helper <data path> <temp path> <DBFNTX|DBFCDX> <source> <step> [<MB>|- [<rows> [<KB>]]]
//       prints "done <0|1>" when the run ended before reaching the step; with
//       <MB> or "-" then one line "box <caption>: <text>" for every box shown
//       (line breaks as " | "). With <MB> the run's address space is limited to
//       what the program holds before it plus that many megabytes (a machine
//       short of memory; "-": no such limit); with <rows> > 0 the first <rows>
//       records are taken over as marked rows (the selection path) instead of
//       the whole file; with <KB> no file the run writes may grow beyond that
//       many kilobytes (the system's file-size limit, SIGXFSZ ignored, so that
//       a write beyond it fails with EFBIG).
#include "interfaces/dbfimport.h"
#include "platform/desktop/interaction.h"
#include "records/such_wnd.h"
#include "settings/globals.h"
#include "tables/datpruef.h"
#include "tables/shellservices.h"
#include "tables/tabledriver.h"

#include <QApplication>
#include <QWidget>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <string>
#include <sys/resource.h>

namespace {

// The main window's services as far as the take-over uses them; the index
// rebuild after it is not this helper's business.
struct HelperShell : QWidget, qv::desktop::Window, qv::ShellServices, qv::ExplorerHost {
  QWidget* widget() override { return this; }
  qv::desktop::Window* shellWindow() override { return this; }
  void HAUPTMENUE(bool) override {}
  void SETSTATUSTEXT(const QString&) override {}
  void SETBUSYPOINTER(bool) override {}
  bool REINDEX(bool, const QString&, const QString&, bool) override { return true; }
  void TABELLENLOESCH() override {}
  int CALLEXPLORER(qv::desktop::Window*, const QString&) override { return 0; }
};

// The address space the process holds now, in bytes.
qint64 addressSpace() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmSize:", 0) == 0) return std::stoll(line.substr(7)) * 1024;
  return 0;
}

} // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  if (argc < 6) {
    std::fprintf(stderr, "usage: qv_dbfimport_helper <data path> <temp path> <driver> <source> <step>\n");
    return 2;
  }
  qv::desktop::setInteraction(std::make_unique<qv::desktop::ScriptedInteraction>());
  qv::G().GCDATENPFAD = QString::fromLocal8Bit(argv[1]);
  qv::G().GCTEMPPFAD = QString::fromLocal8Bit(argv[2]);
  qv::G().GCPROGRAMMPFAD = qv::G().GCDATENPFAD;
  qv::SETDEFAULTDRIVER(QString::fromLocal8Bit(argv[3]));
  const QString die = QString::fromLocal8Bit(argv[5]);
  qv::tables::setReorgStepHook([die](const QString& step) {
    if (step != die) return;
    std::printf("killed at %s\n", step.toUtf8().constData());
    std::fflush(stdout);
    std::raise(SIGKILL);
  });
  HelperShell shell;
  qv::interfaces::DbfImportRequest req;
  req.source = QString::fromLocal8Bit(argv[4]);
  const int rows = argc > 7 ? QByteArray(argv[7]).toInt() : 0;
  req.allRows = rows == 0;
  req.recreate = rows == 0;
  for (int i = 1; i <= rows; ++i) req.marked.push_back({quint32(i), {}, {}, {}, {}});
  req.unmarkedAs = qv::base::CodePage::Oem850;
  auto* boxes = dynamic_cast<qv::desktop::ScriptedInteraction*>(&qv::desktop::interaction());
  const bool memoryLimit = argc > 6 && QByteArray(argv[6]) != "-";
  if (argc > 8) {
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit rl{};
    ::getrlimit(RLIMIT_FSIZE, &rl);
    rl.rlim_cur = rlim_t(QByteArray(argv[8]).toLongLong() << 10);
    if (::setrlimit(RLIMIT_FSIZE, &rl) != 0) {
      std::fprintf(stderr, "setrlimit failed\n");
      return 3;
    }
  }
  if (memoryLimit) {
    const qint64 budget = QByteArray(argv[6]).toLongLong() << 20;
    rlimit rl{};
    ::getrlimit(RLIMIT_AS, &rl);
    rl.rlim_cur = rlim_t(addressSpace() + budget);
    if (::setrlimit(RLIMIT_AS, &rl) != 0) {
      std::fprintf(stderr, "setrlimit failed\n");
      return 3;
    }
  }
  const qv::interfaces::DbfImportResult r = qv::interfaces::DBFIMPORTRUN(&shell, req);
  if (memoryLimit) {
    rlimit rl{};
    ::getrlimit(RLIMIT_AS, &rl);
    rl.rlim_cur = rl.rlim_max;
    ::setrlimit(RLIMIT_AS, &rl);
  }
  std::printf("done %d\n", r.imported ? 1 : 0);
  if (boxes && argc > 6)
    for (const auto& b : boxes->shown())
      std::printf("box %s: %s\n", b.caption.toUtf8().constData(),
                  QString(b.text).replace(QStringLiteral("\r\n"), QStringLiteral(" | ")).toUtf8().constData());
  return 0;
}
