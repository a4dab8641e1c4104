// The main window's maintenance duties: the update step's due date, the
// backup offer at the end, the emergency road to the restore, and the
// start-up's recovery of an interrupted restore.
#include "maintenance/commands.h"
#include "maintenance/datapath_testing.h"
#include "maintenance/helppages.h"
#include "platform/desktop/help.h"
#include "maintenance/restore.h"
#include "maintenance/shellhooks.h"
#include "maintenance/sich_wnd.h"
#include "maintenance/sichimport_wnd.h"
#include "platform/base/clock.h"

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
  PathOpener previousOpener;

  void SetUp() override {
    resetGlobals();
    G().GCDATENPFAD = dir.filePath("Daten/");
    previousRunner = setWindowRunner([this](desktop::Dialog& w) { shown << w.resourceName(); });
    previousOpener = setPathOpener([](desktop::Window*, const QString&) {});
  }
  void TearDown() override {
    setWindowRunner(previousRunner);
    setPathOpener(previousOpener);
    resetGlobals();
  }
};

} // namespace

TEST_F(Commands, UpdateIsDueAfterTheInterval) {
  struct Case {
    bool on;
    const char* interval;
    QDate last;
    bool due;
  } cases[] = {{true, "0", QDate(2024, 3, 5), true},  {true, "0", QDate(2024, 3, 6), false},
               {true, "3", QDate(2024, 3, 2), true},  {true, "3", QDate(2024, 3, 3), false},
               {false, "0", QDate(2024, 1, 1), false}, {true, "", QDate(), true}};
  for (const auto& c : cases) {
    G().GLUPDATEINFO = c.on;
    G().GCINTERVALL = QLatin1String(c.interval);
    G().GDUPDATEDATUM = c.last;
    EXPECT_EQ(UPDATEDUE(QDate(2024, 3, 5)), c.due) << c.interval << " " << c.last.toString().toStdString();
  }
}

TEST_F(Commands, BackupOfferAtTheEnd) {
  QUERYCLOSEBACKUP(&shell);
  EXPECT_TRUE(boxes().shown().isEmpty());
  G().GLDATENGEAENDERT = true;
  G().GLBEENDEN = true;
  QUERYCLOSEBACKUP(&shell);
  EXPECT_TRUE(boxes().shown().isEmpty());
  G().GLBEENDEN = false;
  boxes().answer(desktop::No);
  QUERYCLOSEBACKUP(&shell);
  EXPECT_EQ(boxes().captions(), QStringList{QStringLiteral("Programm-Ende")});
  EXPECT_TRUE(shown.isEmpty());
  G().GCSICHPFAD = dir.path() + '/';
  boxes().answer(desktop::Yes);
  QUERYCLOSEBACKUP(&shell);
  EXPECT_EQ(shown, QStringList{QStringLiteral("SICH_WND")});
}

TEST_F(Commands, EmergencyRoadOffersTheRestoreWithTheException) {
  bool exception = false;
  setWindowRunner([&](desktop::Dialog& w) {
    shown << w.resourceName();
    exception = w.controlAs<QCheckBox>(QStringLiteral("CHK1"))->isChecked();
  });
  boxes().answer(desktop::Ok);
  boxes().answer(desktop::No);   // could not mend it
  boxes().answer(desktop::Yes);  // restore a backup
  KPLSICHIMPORTNOT(&shell);
  EXPECT_TRUE(G().GLBEENDEN);
  EXPECT_EQ(boxes().captions(), (QStringList{QStringLiteral("Serverpfad"), QStringLiteral("Anfrage"), QStringLiteral("Anfrage")}));
  EXPECT_EQ(shown, QStringList{QStringLiteral("SICHIMPORT_WND")});
  EXPECT_TRUE(exception);
}

TEST_F(Commands, StartUpSettlesAnInterruptedRestore) {
  const QString data = dir.filePath("Daten");
  writeFile(data + "/DEVUDAZI.DBF", "alt");
  writeFile(restoreStagingFolder(data) + "/DEVUDAZI.DBF", "halb kopiert");
  G().GLUPDATEINFO = false;
  EXPECT_FALSE(STARTUPMAINTENANCE(&shell));
  EXPECT_FALSE(QFileInfo::exists(restoreStagingFolder(data)));
  EXPECT_EQ(readFile(data + "/DEVUDAZI.DBF"), "alt");
}

TEST(MaintenanceHelp, PagesOfTheThreeTopics) {
  for (const char* topic : {"System", "Sichern", "KPLIMPORT"})
    EXPECT_TRUE(helpPage(QLatin1String(topic)).contains(QStringLiteral("<h2>"))) << topic;
  EXPECT_TRUE(helpPage(QStringLiteral("Unbekannt")).isEmpty());
  SICH_WND w(nullptr);
  EXPECT_EQ(desktop::helpOf(&w).topic, QStringLiteral("Sichern"));
}
