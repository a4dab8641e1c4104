// A complete backup while a change stands unfinished in the data folder.
// The clerk's save of Adler (period 2020WI) is stopped once her record and
// her first task table have moved; her second table still stands in 2019WI,
// and the note is left for his own start. The colleague's backup, after his
// start, waits and says why: a copy would carry Adler half moved, and the
// note restored with it could be finished by nobody (a copy is another
// folder). After the clerk's start has finished his change, the colleague's
// backup runs, and restored over data changed since it brings Adler back
// whole, without a note.
#include "maintenance/datapath_testing.h"
#include "maintenance/restore.h"
#include "maintenance/sich_wnd.h"
#include "platform/os/datagate.h"
#include "tables/twostarts_testing.h"

using namespace qv;
using namespace qv::tables::testing;

namespace {

class BackupHold : public TwoStarts {
protected:
  test::RegistrySandbox registry;
  QString backups;

  void SetUp() override {
    TwoStarts::SetUp();
    if (IsSkipped()) return;
    backups = dir.path() + "/Sicherung/";
    ASSERT_TRUE(QDir().mkpath(backups));
    ASSERT_EQ(::chown(QFile::encodeName(backups).constData(), kColleague, kOffice), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(backups).constData(), 0700), 0);
  }
  // The colleague's complete backup after his start, as he starts it in the
  // window (the boxes shown in *said): the backups in the backup folder.
  QStringList colleagueBacksUp(QString* said) {
    EXPECT_EQ(as(
                  kColleague,
                  [&] {
                    G().GCSICHPFAD = backups;
                    G().GCBERUF = QStringLiteral("1");
                    os::reopenDataRoot();
                    test::Owner owner;
                    SICH_WND w(&owner);
                    w.SETUP();
                    w.PSHOK();
                    return 0;
                  },
                  said),
              0);
    return QDir(backups).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
  }
};

const QStringList kTorn{"Adler, Anna|2020WI", "2019WI/19WI1QV1_G2_Adler.TAB=G2", "2020WI/20WI1QV1_G1_Adler.TAB=G1"};
const QStringList kWhole{"Adler, Anna|2020WI", "2020WI/20WI1QV1_G1_Adler.TAB=G1", "2020WI/20WI1QV1_G2_Adler.TAB=G2"};

} // namespace

TEST_F(BackupHold, ACompleteBackupWaitsForAStandingChangeAndAfterItsEndRestoresTheExamineeWhole) {
  fresh();
  clerkSavesAndIsKilled(1, QString(), true);
  ASSERT_EQ(state(), kTorn);
  QString said;
  EXPECT_TRUE(colleagueBacksUp(&said).isEmpty()) << said.toStdString();
  EXPECT_TRUE(said.contains("Die Datensicherung wartet")) << said.toStdString();
  EXPECT_TRUE(said.contains(tables::changeNotePath(data, "DEVUDAZI"))) << said.toStdString();
  EXPECT_EQ(state(), kTorn);

  EXPECT_EQ(startOf(kClerk), 10);
  ASSERT_EQ(state(), kWhole);
  const QStringList made = colleagueBacksUp(&said);
  ASSERT_EQ(made.size(), 1) << said.toStdString();
  EXPECT_FALSE(said.contains("Die Datensicherung wartet")) << said.toStdString();

  // The administrator restores it over the data changed since.
  ASSERT_TRUE(QFile::remove(data + kNew + "20WI1QV1_G2_Adler.TAB"));
  G().GCDATENPFAD = data;
  os::reopenDataRoot();
  test::Owner owner;
  const RestoreOutcome out = runRestore(&owner, {backups + made.first(), data, QString(), false});
  ASSERT_TRUE(out.ok) << test::boxes().shown().value(0).text.toStdString();
  EXPECT_EQ(state(), kWhole);
  EXPECT_FALSE(QFile::exists(tables::changeNotePath(data, "DEVUDAZI")));
}
