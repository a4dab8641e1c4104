// The program's command-window table.
#include "commandwindows.h"

#include <gtest/gtest.h>

TEST(ProgramParts, RegisterWithoutError) { qv::registerProgramParts(); }
