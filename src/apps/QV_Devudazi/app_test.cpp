// The program's command-window table.
#include "commandwindows.h"
#include "shell/commands.h"

#include <gtest/gtest.h>

TEST(ProgramParts, RegisterWithoutError) { qv::registerProgramParts(); }

TEST(ProgramParts, TheWeightingEditorAndTheBatchEntryHaveTheirCommands) {
  qv::registerProgramParts();
  EXPECT_TRUE(qv::hasCommandWindow("KONFIG"));
  EXPECT_TRUE(qv::hasCommandWindow("DRUCKTABELLE"));
}
