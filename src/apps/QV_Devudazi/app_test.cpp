// The program's command-window table: the commands of the parts that are
// built are enabled, the others stay grey.
#include "commandwindows.h"

#include "maintenance/pfad_wnd.h"
#include "settings/globals.h"
#include "settings/registry.h"
#include "shell/appstart.h"
#include "shell/commands.h"
#include "shell/passw_wnd.h"
#include "shell/passwords.h"
#include "shell/shellmenu.h"
#include "shell/shellwindow.h"
#include "shell/startup_testing.h"
#include "testsupport/testenv.h"

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <gtest/gtest.h>

TEST(ProgramParts, RegisteredCommandsAreEnabled) {
  qv::test::RegistrySandbox registry;
  qv::registerProgramParts();
  qv::STANDARDSHELLWINDOW w;
  for (const char* handler : {"QV1ERFASSEN", "QV2ERFASSEN", "PRUEFLINGDB", "KONFIG", "DRUCKTABELLE", "DRUCKEN", "LAUFZETTEL", "STATISTIK",
                              "PLISTE", "PFAD_IN", "SICHERN", "KPLSICHIMPORT", "INTERNETSETUP", "MANUELLUPDATE",
                              "PLAUSIBILITAET", "CSVIMPORT"}) {
    EXPECT_TRUE(qv::hasCommandWindow(QLatin1String(handler))) << handler;
    EXPECT_TRUE(w.menu()->actionFor(QLatin1String(handler))->isEnabled()) << handler;
  }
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

TEST(ProgramParts, StartUpStepsOfTheMaintenance) {
  qv::registerProgramParts();
  EXPECT_TRUE(qv::startHooks().updateCheck);
  EXPECT_TRUE(qv::startHooks().dataPathRecovery);
  EXPECT_TRUE(qv::startHooks().stoppedRuns);
}

TEST(ProgramParts, StartPasswordIsAskedBeforeTheProtectionGoesOff) {
  qv::test::RegistrySandbox registry;
  qv::resetGlobals();
  qv::registerProgramParts();
  qv::storeStartPassword(QStringLiteral("Geheim 1"));
  qv::G().GLPWSTART = true;
  qv::PFAD_WND w(nullptr);
  w.SETUP();
  auto* box = w.controlAs<QCheckBox>(QStringLiteral("CHK10"));
  for (const char* typed : {"", "Geheim 1"}) {
    qv::test::DialogScript script({[typed](qv::desktop::Dialog& d) {
      if (!*typed) return d.PSHCANCEL();
      d.controlAs<QLineEdit>(QStringLiteral("SLE1"))->setText(QString::fromUtf8(typed));
      static_cast<qv::PASSW_WND&>(d).OK();
    }});
    box->click();
    EXPECT_EQ(script.seen, QStringList{QStringLiteral("PASSW_WND")});
    EXPECT_EQ(box->isChecked(), !*typed) << typed;
    EXPECT_EQ(qv::G().GLPWSTART, !*typed) << typed;
    EXPECT_EQ(qv::storedStartPassword().isEmpty(), bool(*typed)) << typed;
  }
  qv::resetGlobals();
}

TEST(ProgramParts, ADamagedStartPasswordKeepsTheProtectionOn) {
  qv::test::RegistrySandbox registry;
  qv::resetGlobals();
  qv::registerProgramParts();
  qv::storeStartPassword(QStringLiteral("Geheim 1"));
  const QString damaged = qv::storedStartPassword().chopped(1);
  qv::SAVEREG_HKCU(QStringLiteral("Ident"), damaged);
  qv::G().GLPWSTART = true;
  qv::PFAD_WND w(nullptr);
  w.SETUP();
  auto* box = w.controlAs<QCheckBox>(QStringLiteral("CHK10"));
  qv::test::DialogScript script;
  qv::test::boxes().clear();
  box->click();
  // No lock to get round: the box says the store is damaged, and nothing changes.
  EXPECT_TRUE(script.seen.isEmpty()) << script.seen.join(u',').toStdString();
  EXPECT_EQ(qv::test::boxes().captions(), QStringList{QStringLiteral("Passwortspeicher beschädigt")});
  EXPECT_TRUE(box->isChecked());
  EXPECT_TRUE(qv::G().GLPWSTART);
  EXPECT_EQ(qv::storedStartPassword(), damaged);
  qv::resetGlobals();
}
