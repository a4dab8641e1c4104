// The openers of the maintenance windows and the start-up's recovery of an
// interrupted restore.
#include "maintenance/commands.h"
#include "platform/os/files.h"
#include "platform/os/ownwork.h"
#include "maintenance/datapath_testing.h"
#include "maintenance/restore.h"
#include "maintenance/sichimport_wnd.h"
#include "testsupport/otheruser.h"
#include "testsupport/ownworkat.h"

#include <QCheckBox>
#include <QTemporaryDir>

using namespace qv;
using namespace qv::test;

namespace {

class Commands : public ::testing::Test {
protected:
  RegistrySandbox registry;
  QTemporaryDir dir;
  Owner shell;
  QStringList shown;
  WindowRunner previousRunner;

  void SetUp() override {
    resetGlobals();
    G().GCDATENPFAD = dir.filePath("Daten/");
    G().GCSICHPFAD = dir.path() + '/';
    previousRunner = setWindowRunner([this](desktop::Dialog& w) { shown << w.resourceName(); });
  }
  void TearDown() override {
    setWindowRunner(previousRunner);
    resetGlobals();
  }
};

} // namespace

TEST_F(Commands, OpenersShowTheirWindows) {
  openPFAD_WND(&shell);
  openSICH_WND(&shell);
  openINTUP_WND(&shell);
  bool exception = false;
  setWindowRunner([&](desktop::Dialog& w) {
    shown << w.resourceName();
    exception = w.controlAs<QCheckBox>(QStringLiteral("CHK1"))->isChecked();
  });
  openSICHIMPORT_WND(&shell, true);
  EXPECT_EQ(shown, (QStringList{QStringLiteral("PFAD_WND"), QStringLiteral("SICH_WND"), QStringLiteral("INTUP_WND"),
                                QStringLiteral("SICHIMPORT_WND")}));
  EXPECT_TRUE(exception);
}

TEST_F(Commands, UpdateIsDueAfterTheInterval) {
  struct Case {
    bool on;
    const char* interval;
    QDate last;
    bool due;
  } cases[] = {{true, "0", QDate(2024, 3, 5), true},  {true, "0", QDate(2024, 3, 6), false},
               {true, "3", QDate(2024, 3, 2), true},  {true, "3", QDate(2024, 3, 3), false},
               {false, "0", QDate(2024, 1, 1), false}, {true, "", QDate(), true},
               // the leading number counts, as the settings window's field may hold a word after it
               {true, "7 Tage", QDate(2024, 2, 28), false}, {true, " 7 Tage", QDate(2024, 2, 27), true},
               {true, "99999999999", QDate(2024, 1, 1), false}};
  for (const auto& c : cases) {
    G().GLUPDATEINFO = c.on;
    G().GCINTERVALL = QLatin1String(c.interval);
    G().GDUPDATEDATUM = c.last;
    EXPECT_EQ(UPDATEDUE(QDate(2024, 3, 5)), c.due) << c.interval << " " << c.last.toString().toStdString();
  }
  G().GLUPDATEINFO = false;
  EXPECT_FALSE(STARTUPUPDATE(&shell));
  EXPECT_TRUE(boxes().shown().isEmpty());
}

// The staging folder of a restore that ended while it copied (made and
// recorded by the run) goes at the start; one that no record of the user
// proves (a folder renamed to its name) is named once and stays.
TEST_F(Commands, StartUpSettlesAnInterruptedRestore) {
  const QString data = dir.filePath("Daten");
  writeFile(data + "/DEVUDAZI.DBF", "alt");
  // Made and recorded by a run in a process of its own that ended there
  // without cleaning up.
  ASSERT_EQ(test::inChild([&] {
              os::OwnWork run;
              run.keep();
              os::UniqueFd made(test::makeOwnFolderAt(restoreStagingFolder(data), 0700, run.token()));
              return made.valid() ? 0 : 1;
            }),
            0);
  writeFile(restoreStagingFolder(data) + "/DEVUDAZI.DBF", "halb kopiert");
  EXPECT_TRUE(RESTORERECOVERY());
  EXPECT_FALSE(QFileInfo::exists(restoreStagingFolder(data)));
  EXPECT_EQ(readFile(data + "/DEVUDAZI.DBF"), "alt");
  EXPECT_FALSE(RESTORERECOVERY());
  EXPECT_TRUE(boxes().shown().isEmpty());

  writeFile(restoreStagingFolder(data) + "/DEVUDAZI.DBF", "nicht vom Programm");
  EXPECT_TRUE(RESTORERECOVERY());
  EXPECT_EQ(boxes().captions(), QStringList{QStringLiteral("Problem")});
  EXPECT_EQ(readFile(restoreStagingFolder(data) + "/DEVUDAZI.DBF"), "nicht vom Programm");
  boxes().clear();
  EXPECT_TRUE(RESTORERECOVERY());
  EXPECT_TRUE(boxes().shown().isEmpty()) << "named once";
  EXPECT_EQ(readFile(data + "/DEVUDAZI.DBF"), "alt");
}
