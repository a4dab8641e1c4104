// The program's command-window table.
#include "commandwindows.h"
#include "shell/commands.h"

#include <gtest/gtest.h>

TEST(ProgramParts, RegisterWithoutError) { qv::registerProgramParts(); }

TEST(ProgramParts, TheListsAreRegistered) {
  qv::registerProgramParts();
  for (const char* handler : {"DRUCKEN", "LAUFZETTEL", "STATISTIK", "PLISTE"})
    EXPECT_TRUE(qv::hasCommandWindow(QString::fromLatin1(handler))) << handler;
}
