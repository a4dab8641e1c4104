// New empty tables and the removal of the examinees' task tables.
#include "shell/dbfneu.h"

#include "platform/xbase/table.h"
#include "settings/globals.h"
#include "shell/shell_testing.h"
#include "tables/opendb.h"
#include "tables/structures.h"
#include "tables/tabledriver.h"
#include "platform/os/datagate.h"
#include "testsupport/colleague.h"
#include "testsupport/testenv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <unistd.h>
#include <gtest/gtest.h>

using namespace qv;
using qv::xbase::Driver;
using qv::xbase::OpenOptions;
using qv::xbase::Table;

namespace {

// Each test gets a temporary folder that serves as both data and program path, holding DEVUDAZI
// and PRUEFER with one blank record each under the DBFCDX driver; a count of 0 afterwards shows
// that a table was renewed, and 1 shows that it was left alone.
class NewTables : public ::testing::Test {
protected:
  QTemporaryDir dir;
  QString path;
  test::StandInShell shell;

  void SetUp() override {
    // Globals are reset before the paths are set, so nothing a previous test stored leaks into
    // this one.
    resetGlobals();
    path = dir.path() + "/";
    G().GCDATENPFAD = path;
    G().GCPROGRAMMPFAD = path;
    SETDEFAULTDRIVER("DBFCDX");
    for (const char* table : {"DEVUDAZI", "PRUEFER"}) {
      // The structure is chosen by table name; an ASSERT failing in SetUp stops the test before
      // the command runs.
      ASSERT_TRUE(Table::create(path + table, table == QString("DEVUDAZI") ? DBSTRUC_DEVUDAZI() : DBSTRUC_PRUEFER(), Driver::Cdx));
      auto t = Table::open(path + table, OpenOptions{Driver::Cdx, true, false});
      // The single blank record is what lets records() tell a renewed (empty) table from an
      // untouched one.
      t->appendBlank();
    }
  }
  void TearDown() override {
    // The databases the command may have left open are closed first, while the temporary folder
    // still exists.
    DATABASECLOSE();
    resetGlobals();
  }
  // Each call opens a fresh handle, so the count is read from the file as the command left it.
  quint32 records(const QString& table) { return Table::open(path + table, OpenOptions{Driver::Cdx, false, true})->recCount(); }
  QStringList captions() const { return test::boxes().captions(); }
  QStringList texts() const {
    QStringList out;
    for (const auto& s : test::boxes().shown()) out << s.text;
    return out;
  }
  // Of these eight files, four are task tables in period folders: A_1, B_1 (a lower-case extension
  // still counts), E_2 and F_1; G1_LEER.TAB is a master, NOTIZ.TXT is not a table, and 2023XX and
  // 2024WI_alt are not period folders.
  void taskTables() {
    for (const char* f : {"2023SO/Tabellen/1/A_1.TAB", "2023SO/Tabellen/1/B_1.tab", "2023SO/Tabellen/1/G1_LEER.TAB",
                          "2023SO/Tabellen/1/NOTIZ.TXT", "2023XX/Tabellen/1/C_1.TAB", "2024WI_alt/Tabellen/2/D_2.TAB",
                          "2024WI/Tabellen/2/E_2.TAB", "2019SO/Tabellen/1/F_1.TAB"})
      test::writeFile(path + f);
  }
};

} // namespace

// A No at the first box ends the command: only "Warnung" is shown, both tables keep their record
// and no reindex is asked of the shell.
TEST_F(NewTables, NoAtTheWarningAsksNothingMoreAndChangesNothing) {
  test::boxes().answer(desktop::No);
  DBFNEU(shell);
  EXPECT_EQ(captions(), QStringList{"Warnung"});
  EXPECT_EQ(records("DEVUDAZI"), 1u);
  EXPECT_EQ(records("PRUEFER"), 1u);
  EXPECT_TRUE(shell.reindexCalls.isEmpty());
}

// The answers are taken in order by Warnung, the first Anfrage and the second Anfrage; the No at
// the first Anfrage leaves DEVUDAZI at 1 record, so the task-table question never comes and
// A_1.TAB survives.
TEST_F(NewTables, OnlyTheExaminerTableRenewedRebuildsWithoutTheTaskTableQuestion) {
  taskTables();
  for (int a : {desktop::Yes, desktop::No, desktop::Yes}) test::boxes().answer(a);
  test::ReportCloser reports;
  DBFNEU(shell);
  EXPECT_EQ(records("DEVUDAZI"), 1u);
  EXPECT_EQ(records("PRUEFER"), 0u);
  EXPECT_EQ(shell.reindexCalls, QStringList{"0|||1"});
  EXPECT_FALSE(texts().join("|").contains("Einzelaufgaben"));
  EXPECT_TRUE(QFile::exists(path + "2023SO/Tabellen/1/A_1.TAB"));
}

// With both tables renewed, the same single reindex call is made and the task-table question
// follows, erasing the four task tables of the fixture.
TEST_F(NewTables, BothTablesRenewedRebuildThenAskForTheTaskTables) {
  taskTables();
  for (int a : {desktop::Yes, desktop::Yes, desktop::Yes}) test::boxes().answer(a);
  test::ReportCloser reports;
  DBFNEU(shell);
  EXPECT_EQ(records("DEVUDAZI"), 0u);
  EXPECT_EQ(records("PRUEFER"), 0u);
  EXPECT_EQ(shell.reindexCalls, QStringList{"0|||1"});
  EXPECT_EQ(captions(), (QStringList{"Warnung", "Anfrage", "Anfrage", "Hinweis", "Anfrage", "Fertig"}));
  EXPECT_EQ(texts()[3].left(40), "Der jetzt folgende Vorgang kann bei hohe");  // the chain check on the empty table
  EXPECT_EQ(texts().last(), "Es wurden 4 Tabellen der Prüflinge gelöscht.");
}

// The trace over the fixture: 8 files, 4 erased and 4 kept, which the notice reports as 4.
TEST_F(NewTables, TaskTablesOfPeriodFoldersGoTheMastersStay) {
  taskTables();
  test::boxes().answer(desktop::Yes);
  TABELLENLOESCH(shell);
  EXPECT_EQ(captions(), (QStringList{"Anfrage", "Fertig"}));
  EXPECT_EQ(texts().last(), "Es wurden 4 Tabellen der Prüflinge gelöscht.");
  for (const char* gone : {"2023SO/Tabellen/1/A_1.TAB", "2023SO/Tabellen/1/B_1.tab", "2024WI/Tabellen/2/E_2.TAB",
                           "2019SO/Tabellen/1/F_1.TAB"})
    EXPECT_FALSE(QFile::exists(path + gone)) << gone;
  for (const char* kept : {"2023SO/Tabellen/1/G1_LEER.TAB", "2023SO/Tabellen/1/NOTIZ.TXT", "2023XX/Tabellen/1/C_1.TAB",
                           "2024WI_alt/Tabellen/2/D_2.TAB"})
    EXPECT_TRUE(QFile::exists(path + kept)) << kept;
}

// A No at the only question shows no further box and erases nothing.
TEST_F(NewTables, NoAtTheTaskTableQuestionErasesNothing) {
  taskTables();
  test::boxes().answer(desktop::No);
  TABELLENLOESCH(shell);
  EXPECT_EQ(captions(), QStringList{"Anfrage"});
  EXPECT_TRUE(QFile::exists(path + "2023SO/Tabellen/1/A_1.TAB"));
}

// The notice lists the file it could not erase, after the line ending "\r\n", with its full path.
TEST_F(NewTables, AFileThatCannotBeErasedIsNamedAndNotCounted) {
  taskTables();
  const QString stuck = path + "2023SO/Tabellen/1/B_1.tab";
  // A file its folder does not let go: a read-only folder, or for the superuser an immutable file.
  const bool root = ::geteuid() == 0;
  // A non-root user is stopped by the folder's missing write permission, while the superuser
  // ignores that, so it gets the immutable flag on the file instead.
  const auto protect = [&](bool on) {
    if (!root) return QFile::setPermissions(QFileInfo(stuck).path(), on ? QFile::ReadOwner | QFile::ExeOwner
                                                                        : QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return QProcess::execute("chattr", {on ? "+i" : "-i", stuck}) == 0;
  };
  // The test is skipped when neither way can be set up, for example when chattr is missing or
  // refused.
  if (!protect(true)) GTEST_SKIP() << "the file cannot be protected here";
  test::boxes().answer(desktop::Yes);
  TABELLENLOESCH(shell);
  // Protection is lifted before the checks, so the temporary folder can still be removed when an
  // expectation fails.
  protect(false);
  const QString notice = texts().last();
  EXPECT_TRUE(QFile::exists(stuck));
  // The count is checked only for root: without root the whole folder is read-only, so A_1.TAB is
  // stuck as well and only 2 tables are erased.
  if (root) { EXPECT_TRUE(notice.startsWith("Es wurden 3 Tabellen der Prüflinge gelöscht.")); }
  EXPECT_TRUE(notice.contains("Folgende Tabellen konnten nicht gelöscht werden:\r\n" + stuck));
}

// Folders a colleague replaced by links (a trade folder, a whole period
// folder): their tables are neither erased nor followed, and the notice names
// each link instead of passing them by in silence.
TEST_F(NewTables, LinkedFoldersAreNamedAndNothingBehindThemIsErased) {
  // Planting a link as another user needs root.
  if (!test::colleagueAvailable()) GTEST_SKIP() << "needs root to act as a colleague";
  os::setDataRootProvider([] { return G().GCDATENPFAD; });
  QTemporaryDir privat;
  taskTables();
  test::writeFile(privat.filePath("Fach/X_3.TAB"));
  test::writeFile(privat.filePath("2025SO/Tabellen/1/Y_1.TAB"));
  // The data folder is made writable for others, so the colleague can put the 2025SO link at its
  // top level.
  ASSERT_TRUE(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                    QFile::ReadOther | QFile::WriteOther | QFile::ExeOther));
  // Only the folders the colleague writes into are shared.
  for (const char* f : {"2023SO", "2023SO/Tabellen"}) ASSERT_TRUE(test::shareFolder(path + f));
  // The trade-folder link points at a real task table, X_3.TAB, and the period-folder link at
  // Y_1.TAB, both named like tables that would be erased.
  ASSERT_TRUE(test::plantLinkAsColleague(privat.filePath("Fach"), path + "2023SO/Tabellen/3"));
  ASSERT_TRUE(test::plantLinkAsColleague(privat.filePath("2025SO"), path + "2025SO"));
  // The snapshot proves afterwards that nothing behind either link was erased or changed.
  const auto before = test::snapshotTree(privat.path());
  test::boxes().answer(desktop::Yes);
  TABELLENLOESCH(shell);
  const QString notice = texts().last();
  // Still 4: only the fixture's own task tables are counted; X_3 and Y_1 are not.
  EXPECT_TRUE(notice.startsWith(QString::fromUtf8("Es wurden 4 Tabellen der Prüflinge gelöscht."))) << notice.toStdString();
  EXPECT_TRUE(notice.contains(QString::fromUtf8("Folgende Tabellen konnten nicht gelöscht werden:"))) << notice.toStdString();
  for (const char* link : {"2023SO/Tabellen/3", "2025SO"})
    EXPECT_TRUE(notice.contains(QString::fromUtf8("Verknüpfung")) && notice.contains(QDir::toNativeSeparators(path + link)))
        << link << ": " << notice.toStdString();
  EXPECT_EQ(test::snapshotTree(privat.path()), before);
}

// A task table a colleague put there as a link (to a table of the clerk's
// elsewhere): not followed, not counted as erased, and named in the notice
// rather than passed by with "0 Tabellen".
TEST_F(NewTables, ATaskTableThatIsALinkIsNamedNotPassedBy) {
  if (!test::colleagueAvailable()) GTEST_SKIP() << "needs root to act as a colleague";
  os::setDataRootProvider([] { return G().GCDATENPFAD; });
  QTemporaryDir privat;
  test::writeFile(privat.filePath("Z_1.TAB"));
  // The master is the only real file, so nothing but the link could be counted.
  test::writeFile(path + "2023SO/Tabellen/1/G1_LEER.TAB");
  ASSERT_TRUE(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                    QFile::ReadOther | QFile::WriteOther | QFile::ExeOther));
  // Sharing reaches down to trade folder 1, where the colleague plants the link.
  for (const char* f : {"2023SO", "2023SO/Tabellen", "2023SO/Tabellen/1"}) ASSERT_TRUE(test::shareFolder(path + f));
  ASSERT_TRUE(test::plantLinkAsColleague(privat.filePath("Z_1.TAB"), path + "2023SO/Tabellen/1/Z_1.TAB"));
  test::boxes().answer(desktop::Yes);
  TABELLENLOESCH(shell);
  const QString notice = texts().last();
  // Nothing is erased, yet the notice names the link instead of reporting 0 tables in silence.
  EXPECT_TRUE(notice.startsWith(QString::fromUtf8("Es wurden 0 Tabellen der Prüflinge gelöscht."))) << notice.toStdString();
  EXPECT_TRUE(notice.contains(QString::fromUtf8("Folgende Tabellen konnten nicht gelöscht werden:"))) << notice.toStdString();
  EXPECT_TRUE(notice.contains(QString::fromUtf8("Verknüpfung")) &&
              notice.contains(QDir::toNativeSeparators(path + "2023SO/Tabellen/1/Z_1.TAB")))
      << notice.toStdString();
  // Both the target and the link itself are still there: the link is neither followed nor removed.
  EXPECT_TRUE(QFile::exists(privat.filePath("Z_1.TAB")));
  EXPECT_TRUE(QFileInfo(path + "2023SO/Tabellen/1/Z_1.TAB").isSymLink());
}
