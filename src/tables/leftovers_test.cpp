// What stopped runs of the program leave in the data path, and what the next
// start removes of it: only the forms the program itself makes, only the
// user's own, and never what a run still at work marks as its own.
#include "tables/datpruef.h"

#include "platform/xbase/fileio.h"
#include "platform/xbase/table.h"
#include "settings/globals.h"
#include "tables/rebuildjournal.h"
#include "tables/structures.h"
#include "tables/tabledriver.h"
#include "testsupport/testenv.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace qv;

namespace {

// A file made as the program makes the ones it writes beside their final
// names, held open (so marked as at work) until close.
struct AtWork {
  int fd = -1;
  QString path;
  explicit AtWork(const QString& target) { fd = xbase::detail::createBeside(target, 0644, &path); }
  ~AtWork() { close(); }
  void close() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
};

} // namespace

TEST(StoppedWork, TheNextStartRemovesOnlyWhatStoppedRunsOfTheProgramLeft) {
  QTemporaryDir dir;
  const QString data = dir.path() + "/";
  resetGlobals();
  G().GCDATENPFAD = data;
  SETDEFAULTDRIVER("DBFCDX");
  ASSERT_TRUE(xbase::Table::create(data + "DEVUDAZI", DBSTRUC_DEVUDAZI(), xbase::Driver::Cdx));
  ASSERT_TRUE(QDir().mkpath(data + "2024SO"));
  test::writeFile(data + "2024SO/G12024SO1.DBF", "Tabelle");

  // Working folders of take-overs: one stopped (its mark free), one at work,
  // one of an earlier version (no mark, nothing held), and names of no such form.
  const QStringList stopped{".DbfImport_a1B2c3", ".DbfImport_Zz9Yy8"};
  test::writeFile(data + stopped[0] + "/DEVUDAZI.DBF", "neu");
  test::writeFile(data + stopped[0] + "/IMPORT.~0a1b2c", "");
  ASSERT_TRUE(QDir().mkpath(data + stopped[1]));
  ASSERT_TRUE(xbase::Table::create(data + stopped[1] + "/DEVUDAZI", DBSTRUC_DEVUDAZI(), xbase::Driver::Cdx));
  ASSERT_TRUE(QDir().mkpath(data + ".DbfImport_live01"));
  AtWork liveImport(data + ".DbfImport_live01/IMPORT");
  ASSERT_GE(liveImport.fd, 0);
  const QStringList foreignFolders{".DbfImport_abc12", ".DbfImport_abc1234", "DbfImport_abc123", ".DbfImport_ab-123"};
  for (const QString& f : foreignFolders) test::writeFile(data + f + "/DEVUDAZI.DBF", "fremd");

  // Files written beside the weighting tables and TEMP.DBF by stopped
  // reorganisations; one still being written; names of no such form.
  const QStringList stoppedBeside{"2024SO/G12024SO1.DBF.~0a1b2c", "2024SO/TEMP.DBF.~123456", "2024SO/g22024so3a.dbf.~ffffff"};
  for (const QString& f : stoppedBeside) test::writeFile(data + f, "Rest");
  AtWork liveReorg(data + "2024SO/G12024SO1.DBF");
  ASSERT_GE(liveReorg.fd, 0);
  const QStringList foreignFiles{"2024SO/KUNDEN.DBF.~0a1b2c", "2024SO/G12024SO1.DBF.~0A1B2C", "2024SO/G12024SO1.DBF.bak",
                                 "2024SO/TEMP.DBF", "Notizen/G12024SO1.DBF.~0a1b2c"};
  for (const QString& f : foreignFiles) test::writeFile(data + f, "fremd");

  // Copies an earlier take-over kept of the table's files.
  test::writeFile(data + "DEVUDAZI.DBF.alt", "alt");
  test::writeFile(data + "devudazi.fpt.alt", "alt");
  test::writeFile(data + "KUNDEN.DBF.alt", "fremd");

  QStringList removed = tables::removeRebuildLeftovers();
  removed.sort();
  QStringList expected = stopped + stoppedBeside + QStringList{"DEVUDAZI.DBF.alt", "devudazi.fpt.alt"};
  expected.sort();
  EXPECT_EQ(removed, expected);
  for (const QString& f : stopped + stoppedBeside) EXPECT_FALSE(QFileInfo::exists(data + f)) << f.toStdString();
  for (const QString& f : foreignFolders + foreignFiles + QStringList{"KUNDEN.DBF.alt", "2024SO/G12024SO1.DBF"})
    EXPECT_TRUE(QFileInfo::exists(data + f)) << f.toStdString();
  EXPECT_TRUE(QFileInfo::exists(liveImport.path));
  EXPECT_TRUE(QFileInfo::exists(liveReorg.path));

  // Once their runs have ended, the next start removes those too.
  liveImport.close();
  liveReorg.close();
  removed = tables::removeRebuildLeftovers();
  removed.sort();
  EXPECT_EQ(removed, (QStringList{".DbfImport_live01", "2024SO/" + QFileInfo(liveReorg.path).fileName()}));
  resetGlobals();
}

// A take-over's working folder named by a note not yet settled (the table
// held by another program) stays: the note still needs what it holds.
TEST(StoppedWork, AWorkingFolderANoteStillNeedsStays) {
  QTemporaryDir dir;
  const QString data = dir.path() + "/";
  test::writeFile(data + ".DbfImport_a1B2c3/DEVUDAZI.DBF", "neu");
  test::writeFile(data + "DEVUDAZI.JNL", "QV-INDEXTAUSCH 1\nTABELLE DEVUDAZI\n.DbfImport_a1B2c3/DEVUDAZI.DBF\tDEVUDAZI.DBF\n");
  EXPECT_EQ(tables::removeStoppedWork(data), QStringList());
  EXPECT_TRUE(QFileInfo::exists(data + ".DbfImport_a1B2c3/DEVUDAZI.DBF"));
}
