// The recovery of a noted index swap in its own module: a note of the table
// and two tags, met at every point of the swap, leaves the packed table with
// every tag built from it (or the old table with its old tags) and nothing
// beside them.
#include "tables/rebuildjournal.h"

#include "settings/globals.h"
#include "testsupport/testenv.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <gtest/gtest.h>

using namespace qv;

namespace {

TEST(RebuildRecovery, EveryNotedTagFollowsTheSwappedTableAndNothingIsLeft) {
  const QString tableTemp = QStringLiteral("DEVUDAZI.DBF.~0a0b0c"), tag1Temp = QStringLiteral("INAVNR.CDX.~111111"),
                tag2Temp = QStringLiteral("INNAME.CDX.~222222");
  struct Case {
    const char* name;
    bool tablePut, tag1Put;  // the renames already done when the run stopped
    bool undone;  // the recovery went back (else it finished the swap)
    const char *table, *tag1, *tag2;  // the files afterwards
    bool tagCopiesGone = false;       // the copies of the tags removed by a recovery stopped in its undo
  } cases[] = {
      {"stopped before the table's rename", false, false, true, "old table", "old 1", "old 2"},
      {"stopped after the table's rename", true, false, false, "new table", "new 1", "new 2"},
      {"stopped after the first tag's rename", true, true, false, "new table", "new 1", "new 2"},
      // A double stop: the run before the table's rename, then the start's
      // undo after it removed the copies it removes first.
      {"the undo stopped before the table's copy went", false, false, true, "old table", "old 1",
       "old 2", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    resetGlobals();
    QTemporaryDir dir;
    const QString folder = dir.path() + u'/';
    // The swap as the rebuild notes it: every file written beside, the note
    // written (and recorded as this user's) before the first rename, then
    // the renames done before the stop.
    test::writeFile(folder + "DEVUDAZI.DBF", "old table");
    test::writeFile(folder + tableTemp, "new table");
    test::writeFile(folder + "INAVNR.CDX", "old 1");
    test::writeFile(folder + tag1Temp, "new 1");
    test::writeFile(folder + "INNAME.CDX", "old 2");
    test::writeFile(folder + tag2Temp, "new 2");
    {
      tables::RebuildJournal note(folder, "DEVUDAZI");
      ASSERT_TRUE(note.write({{folder + tableTemp, folder + "DEVUDAZI.DBF"},
                              {folder + tag1Temp, folder + "INAVNR.CDX"},
                              {folder + tag2Temp, folder + "INNAME.CDX"}},
                             nullptr));
      note.keep();
    }
    const auto put = [&](const QString& temp, const QString& target) {
      return ::rename(QFile::encodeName(folder + temp).constData(), QFile::encodeName(folder + target).constData()) == 0;
    };
    if (c.tablePut) {
      ASSERT_TRUE(put(tableTemp, "DEVUDAZI.DBF"));
    }
    if (c.tag1Put) {
      ASSERT_TRUE(put(tag1Temp, "INAVNR.CDX"));
    }
    if (c.tagCopiesGone) {
      ASSERT_TRUE(QFile::remove(folder + tag1Temp) && QFile::remove(folder + tag2Temp));
    }
    bool undone = !c.undone;
    EXPECT_EQ(tables::recoverRebuild(folder, "DEVUDAZI", &undone), tables::ChangeOutcome::Applied);
    EXPECT_EQ(undone, c.undone);
    EXPECT_EQ(test::readFile(folder + "DEVUDAZI.DBF"), QByteArray(c.table));
    EXPECT_EQ(test::readFile(folder + "INAVNR.CDX"), QByteArray(c.tag1));
    EXPECT_EQ(test::readFile(folder + "INNAME.CDX"), QByteArray(c.tag2));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name),
              QStringList({"DEVUDAZI.DBF", "INAVNR.CDX", "INNAME.CDX"}));
    // A second holder finds nothing more to do.
    EXPECT_EQ(tables::recoverRebuild(folder, "DEVUDAZI"), tables::ChangeOutcome::None);
  }
}

} // namespace
