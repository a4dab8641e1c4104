// Data paths come from Windows: a period folder and its group table are
// opened whatever the letter case of the folder on disk.
#include "tables/opendb.h"

#include "settings/globals.h"
#include "tables/structures.h"
#include "tables/tabledriver.h"
#include "testsupport/testenv.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qv;

TEST(OpenDbCase, PeriodFolderInAnotherCaseIsFound) {
  QTemporaryDir dir;
  resetGlobals();
  SETDEFAULTDRIVER("DBFCDX");
  G().GCDATENPFAD = dir.path() + "/";
  ASSERT_TRUE(QDir(dir.path()).mkdir("2023so"));
  ASSERT_TRUE(xbase::Table::create(dir.filePath("2023so/g12023so1"), DBSTRUC_G1_G2(), xbase::Driver::Cdx));
  EXPECT_TRUE(OPENDB(QStringLiteral("2023SO\\G12023SO1")));
  EXPECT_TRUE(test::boxes().shown().isEmpty());
  ASSERT_TRUE(G().GOGRUPPE);
  EXPECT_EQ(G().GOGRUPPE->path(), dir.filePath("2023so/g12023so1.DBF"));
  DATABASECLOSE();
  resetGlobals();
}
