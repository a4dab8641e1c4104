// The program's command-window table: the commands of the parts that are
// built are enabled, the others stay grey.
#include "commandwindows.h"

#include "shell/commands.h"
#include "shell/shellmenu.h"
#include "shell/shellwindow.h"
#include "shell/startup_testing.h"
#include "testsupport/testenv.h"

#include <QAction>
#include <gtest/gtest.h>

TEST(ProgramParts, RegisteredCommandsAreEnabled) {
  qv::test::RegistrySandbox registry;
  qv::registerProgramParts();
  qv::STANDARDSHELLWINDOW w;
  for (const char* handler : {"PRUEFLINGDB", "KONFIG", "DRUCKTABELLE", "DRUCKEN", "LAUFZETTEL", "STATISTIK",
                              "PLISTE", "PFAD_IN", "SICHERN", "KPLSICHIMPORT", "INTERNETSETUP", "MANUELLUPDATE"}) {
    EXPECT_TRUE(qv::hasCommandWindow(QLatin1String(handler))) << handler;
    EXPECT_TRUE(w.menu()->actionFor(QLatin1String(handler))->isEnabled()) << handler;
  }
  for (const char* handler : {"QV1ERFASSEN", "QV2ERFASSEN", "CSVIMPORT"})
    EXPECT_FALSE(w.menu()->actionFor(QLatin1String(handler))->isEnabled()) << handler;
}

TEST(ProgramParts, AFreshInstallationStartsWithOnlyTheStartInformation) {
  qv::test::ShellEnvironment env;
  env.install();
  qv::registerProgramParts();
  qv::test::DialogScript script;  // closes the start information
  qv::APPSTART start(qv::test::startOptions(env));
  start.START();
  EXPECT_EQ(start.endedAt(), 0);
  EXPECT_EQ(script.seen, QStringList{"START_WND"});
  for (const auto& b : qv::test::boxes().shown())
    ADD_FAILURE() << b.caption.toStdString() << ": " << b.text.toStdString();
}
