// A backup of each kind, and a restore, while a change stands unfinished in
// the data folder. The clerk's save of Adler (period 2020WI) is stopped once
// her record and her first task table have moved; her second table still
// stands in 2019WI, and the note is left for his own start. The colleague's
// backup, after his start, waits and says why: a copy would carry Adler half
// moved (and a complete one the note, which restored nobody could finish: a
// copy is another folder). The administrator's restore of a backup made
// before the save, laid over the present data, waits too: it would put the
// backup's table in place of the one whose records the note names by number. After the clerk's start has finished his change,
// the colleague's backup runs, and restored over data changed since it
// brings Adler back whole, without a note.
#include "maintenance/datapath_testing.h"
#include "maintenance/pfad_wnd.h"
#include "maintenance/restore.h"
#include "maintenance/sich_wnd.h"
#include "platform/os/datagate.h"
#include "tables/twostarts_testing.h"

#include <QCheckBox>
#include <QRadioButton>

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
    // Her task tables named as the program names them, so that the table
    // backup with task tables finds them: the name without blank and comma,
    // the character 127 and her (empty) contract number.
    stem = taskTableTail(QStringLiteral("Adler, Anna"), QString());
    backups = dir.path() + "/Sicherung/";
    ASSERT_TRUE(QDir().mkpath(backups));
    ASSERT_EQ(::chown(QFile::encodeName(backups).constData(), kColleague, kOffice), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(backups).constData(), 0700), 0);
  }
  QStringList made() const { return QDir(backups).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name); }
  // The colleague's backup in mode (the window's radio button) after his
  // start, as he starts it in the window (the boxes shown in *said): the
  // backup folder it made, empty where it made none.
  QString colleagueBacksUp(const char* mode, QString* said) {
    const QStringList before = made();
    EXPECT_EQ(as(
                  kColleague,
                  [&] {
                    G().GCSICHPFAD = backups;
                    G().GCBERUF = QStringLiteral("1");
                    os::reopenDataRoot();
                    test::Owner owner;
                    SICH_WND w(&owner);
                    w.SETUP();
                    w.controlAs<QRadioButton>(QLatin1String(mode))->click();
                    w.PSHOK();
                    return 0;
                  },
                  said),
              0);
    QStringList now = made();
    for (const QString& b : before) now.removeAll(b);
    EXPECT_LE(now.size(), 1) << line(now);
    return now.isEmpty() ? QString() : backups + now.first();
  }
  // The administrator's restore of backup laid over the present data
  // ("vorhandene Datenbasis nicht löschen"): whether it ran, and the boxes it showed.
  bool restores(const QString& backup, QString* said) {
    G().GCDATENPFAD = data;
    os::reopenDataRoot();
    test::boxes().clear();
    test::Owner owner;
    const bool ok = runRestore(&owner, {backup, data, QString(), true}).ok;
    said->clear();
    for (const auto& box : test::boxes().shown()) *said += box.text + '\n';
    return ok;
  }
  QStringList torn() const { return {"Adler, Anna|2020WI", "2019WI/19WI1QV1_G2_" + stem + ".TAB=G2", "2020WI/20WI1QV1_G1_" + stem + ".TAB=G1"}; }
  QStringList whole() const { return {"Adler, Anna|2020WI", "2020WI/20WI1QV1_G1_" + stem + ".TAB=G1", "2020WI/20WI1QV1_G2_" + stem + ".TAB=G2"}; }
};

struct Kind {
  const char* mode;  // the window's radio button
  const char* name;  // the backup folder's suffix
  bool restorable;   // the restore takes it (a backup of tables alone holds no period folder)
};

} // namespace

TEST_F(BackupHold, EveryKindOfBackupAndTheRestoreWaitForAStandingChangeAndAfterItsEndRestoreTheExamineeWhole) {
  for (const Kind& kind : {Kind{"RB1", "_kpl", true}, Kind{"RB2", "_DBFTab", true}, Kind{"RB3", "_DBFsolo", false}}) {
    SCOPED_TRACE(kind.name);
    QDir(backups).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(backups));
    ASSERT_EQ(::chown(QFile::encodeName(backups).constData(), kColleague, kOffice), 0);
    // The data folder a restore left held goes: it is made anew.
    G().GCDATENPFAD.clear();
    os::reopenDataRoot();
    fresh();
    QString said;
    // A backup from before the save, for the restore below.
    const QString earlier = colleagueBacksUp(kind.mode, &said);
    ASSERT_FALSE(earlier.isEmpty()) << said.toStdString();
    ASSERT_TRUE(earlier.contains(kind.name)) << earlier.toStdString();

    clerkSavesAndIsKilled(1, QString(), true);
    ASSERT_EQ(state(), torn());
    EXPECT_TRUE(colleagueBacksUp(kind.mode, &said).isEmpty()) << said.toStdString();
    EXPECT_TRUE(said.contains("Die Datensicherung wartet")) << said.toStdString();
    EXPECT_TRUE(said.contains(tables::changeNotePath(data, "DEVUDAZI"))) << said.toStdString();
    EXPECT_EQ(state(), torn());
    if (kind.restorable) {
      EXPECT_FALSE(restores(earlier, &said));
      EXPECT_TRUE(said.contains("Die Wiederherstellung wartet")) << said.toStdString();
      EXPECT_TRUE(said.contains(tables::changeNotePath(data, "DEVUDAZI"))) << said.toStdString();
      EXPECT_EQ(state(), torn());
      EXPECT_TRUE(QFile::exists(tables::changeNotePath(data, "DEVUDAZI")));
    }

    EXPECT_EQ(startOf(kClerk), 10);
    ASSERT_EQ(state(), whole());
    const QString backup = colleagueBacksUp(kind.mode, &said);
    ASSERT_FALSE(backup.isEmpty()) << said.toStdString();
    EXPECT_FALSE(said.contains("wartet")) << said.toStdString();
    EXPECT_FALSE(QFile::exists(backup + "/DEVUDAZI.AEN"));
    {
      auto t = xbase::Table::open(backup + "/DEVUDAZI.DBF", {xbase::Driver::Cdx, false, true});
      ASSERT_TRUE(t && t->goTo(1));
      EXPECT_EQ(t->getString("NAME").trimmed() + '|' + t->getString("JAHR"), "Adler, Anna|2020WI");
    }
    if (!kind.restorable) continue;
    // The administrator restores it over the data changed since.
    ASSERT_TRUE(QFile::remove(data + kNew + "20WI1QV1_G2_" + stem + ".TAB"));
    ASSERT_TRUE(restores(backup, &said)) << said.toStdString();
    EXPECT_EQ(state(), whole());
    EXPECT_FALSE(QFile::exists(tables::changeNotePath(data, "DEVUDAZI")));
  }
}

// The copy of the data path that the settings window makes when it switches
// to an empty folder is such a copy too: while the clerk's change stands the
// colleague's switch waits and says why, the data path stays; after the
// clerk's start the switch runs and the new data path holds Adler whole.
TEST_F(BackupHold, TheCopyOfTheDataPathForASwitchWaitsForAStandingChange) {
  fresh();
  // The examiners' table, which a data path to be copied holds.
  ASSERT_TRUE(xbase::Table::create(data + "PRUEFER", DBSTRUC_PRUEFER(), xbase::Driver::Cdx));
  for (const QString& f : QDir(data).entryList({"PRUEFER.*"}, QDir::Files))
    ASSERT_TRUE(::chown(QFile::encodeName(data + f).constData(), kClerk, kOffice) == 0 && ::chmod(QFile::encodeName(data + f).constData(), 0664) == 0);
  const QString target = dir.path() + "/Daten_neu";
  // The colleague's switch to the empty folder target with the copy: the data path it ends on.
  const auto switches = [&](QString* said) {
    QDir(target).removeRecursively();
    EXPECT_TRUE(QDir().mkpath(target));
    EXPECT_EQ(::chown(QFile::encodeName(target).constData(), kColleague, kOffice), 0);
    const QString ended = temp(kColleague) + "datenpfad";
    as(
        kColleague,
        [&] {
          test::Owner owner;
          PFAD_WND w(&owner);
          w.SETUP();
          test::boxes().answerFile(target);
          w.PSHPFAD1();
          if (!w.controlAs<QCheckBox>(QStringLiteral("CHK6"))->isChecked()) return 1;
          w.PSHSAVE();
          test::writeFile(ended, G().GCDATENPFAD.toUtf8());
          return 0;
        },
        said);
    return QString::fromUtf8(test::readFile(ended));
  };
  clerkSavesAndIsKilled(1, QString(), true);
  QString said;
  EXPECT_EQ(switches(&said), data) << said.toStdString();
  EXPECT_TRUE(said.contains("Das Kopieren des Datenpfades wartet")) << said.toStdString();
  EXPECT_TRUE(said.contains(tables::changeNotePath(data, "DEVUDAZI"))) << said.toStdString();
  EXPECT_EQ(state(), torn());

  EXPECT_EQ(startOf(kClerk), 10);
  ASSERT_EQ(state(), whole());
  EXPECT_EQ(switches(&said), target + '/') << said.toStdString();
  EXPECT_FALSE(said.contains("wartet")) << said.toStdString();
  data = target + '/';
  EXPECT_EQ(state(), whole());
  EXPECT_FALSE(QFile::exists(tables::changeNotePath(data, "DEVUDAZI")));
}
