// The program's command-window table.
#include "commandwindows.h"

#include "shell/appstart.h"
#include "shell/commands.h"

#include <gtest/gtest.h>

TEST(ProgramParts, RegisterWithoutError) { qv::registerProgramParts(); }

TEST(ProgramParts, MaintenanceCommandsHaveTheirWindows) {
  qv::registerProgramParts();
  for (const char* handler : {"PFAD_IN", "SICHERN", "KPLSICHIMPORT", "INTERNETSETUP", "MANUELLUPDATE"})
    EXPECT_TRUE(qv::hasCommandWindow(QLatin1String(handler))) << handler;
  EXPECT_TRUE(qv::startHooks().updateCheck);
  EXPECT_TRUE(qv::startHooks().dataPathRecovery);
}
