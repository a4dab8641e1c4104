// The restore under a double kill: the restore killed at each step once its
// journal stands and after every write it counts (its staging folder, its
// copy, its journal, its swap), then the start's recovery killed after each of its own
// writes in turn (counted first by a run without a limit), then a clean
// recovery. The data path ends as the old data or the restored backup,
// complete, with nothing of the other left half beside it. Each kill ends a
// child process for real (test::inChild).
#include "maintenance/datapath_testing.h"
#include "maintenance/restore.h"
#include "platform/os/datagate.h"
#include "platform/os/files.h"
#include "platform/os/ownwork.h"
#include "platform/xbase/fileio.h"
#include "testsupport/childrun.h"
#include "testsupport/otheruser.h"

#include <QDirIterator>
#include <QTemporaryDir>

#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

using namespace qv;
using namespace qv::test;

namespace {

using Snapshot = QMap<QString, QByteArray>;

// Copies a folder tree (hidden files and empty folders too), plainly.
bool copyFolder(const QString& from, const QString& to) {
  if (!QDir().mkpath(to)) return false;
  QDirIterator it(from, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    const QString target = to + path.mid(from.size());
    if (it.fileInfo().isDir()) {
      if (!QDir().mkpath(target)) return false;
    } else if (!QFile::copy(path, target)) {
      return false;
    }
  }
  return true;
}

class RestoreKill : public ::testing::Test {
protected:
  RegistrySandbox registry;
  QTemporaryDir dir{QDir::tempPath() + QStringLiteral("/qvrestorekillXXXXXX")};
  QString data, backup, pristine;
  Snapshot before, saved;
  bool sawOld = false, sawNew = false;  // the ends the recoveries met

  void SetUp() override {
    resetGlobals();
    SETDEFAULTDRIVER(QStringLiteral("DBFCDX"));
    data = dir.filePath("QV/Daten");
    backup = dir.filePath("Sicherung/20240403_090507_Daten_kpl");
    pristine = dir.filePath("unberuehrt");
    makeDataPath(data, {{QStringLiteral("Anna"), QStringLiteral("1"), QStringLiteral("2024SO"), QString()}});
    ASSERT_TRUE(copyFolder(data, backup));
    // The backup and the present data drift apart after the backup.
    writeFile(backup + "/2019WI/Liesmich.Txt", "alt");
    QFile::remove(backup + "/Notizen für Prüfer.txt");
    writeFile(data + "/2024SO/nach der Sicherung.txt", "neu im laufenden Zeitraum");
    writeFile(data + "/nur live.txt", "x");
    ASSERT_TRUE(copyFolder(data, pristine));
    before = snapshotTree(data);
    saved = snapshotTree(backup);
    G().GCDATENPFAD = data + '/';
    G().GCSICHPFAD = dir.filePath("Sicherung/");
  }
  void TearDown() override {
    xbase::detail::setWriteLimitForTests(-1);
    os::detail::setOwnFolderStepForTests({});
    setRestoreStepHook({});
    resetGlobals();
  }

  // The restore asked for: the backup, with the running period kept from the present data.
  RestoreRequest request() const { return {backup, data + '/', QStringLiteral("2024SO"), false}; }
  // What the data path holds after that restore.
  Snapshot restored() const {
    Snapshot out = saved;
    const QString except = QStringLiteral("2024SO");
    for (auto it = out.begin(); it != out.end();)
      it = it.key() == except || it.key().startsWith(except + '/') ? out.erase(it) : std::next(it);
    for (auto it = before.begin(); it != before.end(); ++it)
      if (it.key() == except || it.key().startsWith(except + '/')) out.insert(it.key(), it.value());
    return out;
  }
  QStringList parentEntries() const {
    return QDir(dir.filePath("QV")).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
  }
  // The old data path again, and nothing beside it; the next start holds it.
  void fresh() {
    for (const QString& e : parentEntries()) {
      const QString p = dir.filePath("QV/" + e);
      if (QFileInfo(p).isDir() && !QFileInfo(p).isSymLink()) QDir(p).removeRecursively();
      else QFile::remove(p);
    }
    ASSERT_TRUE(copyFolder(pristine, data));
    ASSERT_EQ(snapshotTree(data), before);
    os::reopenDataRoot();
  }
  // The start's recovery; answers whether it refused.
  bool recover() {
    bool refused = true;
    completeInterruptedRestore(data + '/', nullptr, &refused);
    return refused;
  }
  // The old data without anything beside, or the restored backup with the
  // old data whole in the one rollback folder beside.
  void expectOldOrNew() {
    const Snapshot now = snapshotTree(data);
    const bool old = now == before, renewed = now == restored();
    EXPECT_TRUE(old || renewed) << "the data path is neither the old data nor the restored backup";
    sawOld = sawOld || old;
    sawNew = sawNew || renewed;
    const QStringList beside = parentEntries();
    if (old) {
      EXPECT_EQ(beside, QStringList{QStringLiteral("Daten")});
    } else if (renewed) {
      ASSERT_EQ(beside.size(), 2) << beside.join(u' ').toStdString();
      EXPECT_EQ(beside[0], QStringLiteral("Daten"));
      EXPECT_TRUE(beside[1].startsWith(QStringLiteral("Daten_vor_Wiederherstellung_"))) << beside[1].toStdString();
      EXPECT_EQ(snapshotTree(dir.filePath("QV/" + beside[1])), before);
    }
    EXPECT_FALSE(QFileInfo::exists(restoreStagingFolder(data)));
    EXPECT_FALSE(QFileInfo::exists(restoreJournal(data)));
  }
};

} // namespace

TEST_F(RestoreKill, TheRestoreThenItsRecoveryKilledAtEachWriteLeaveOldOrNewComplete) {
  // The restore without a kill: the backup in place; where its journal
  // stands (the swap begins) and how many writes it counts.
  const std::vector<qint64> counted = numbersFromChild([&] {
    qint64 notedAt = -1;
    xbase::detail::setWriteLimitForTests(-1);
    setRestoreStepHook([&](const QString& step) {
      if (step == QLatin1String("swap")) notedAt = xbase::detail::writesForTests();
    });
    const bool ok = runRestore(nullptr, request()).ok;
    return std::vector<qint64>{notedAt, xbase::detail::writesForTests(), ok ? 1 : 0};
  });
  ASSERT_EQ(counted.size(), 3u);
  ASSERT_EQ(counted[2], 1);
  ASSERT_GE(counted[0], 0);
  EXPECT_EQ(snapshotTree(data), restored());
  const qint64 notedAt = counted[0], restoreWrites = counted[1];
  ASSERT_LT(notedAt, restoreWrites) << "the swap's writes come after its journal";

  // Where the restore is killed once its journal stands.
  struct RoadKill {
    std::string name;
    QString step;       // the step at whose beginning the process ends
    qint64 limit = -1;  // else after this many writes
  };
  std::vector<RoadKill> roadKills{
      {"the journal written, nothing swapped", QStringLiteral("swap")},
      {"in the middle of the swap", QStringLiteral("rollback")},
      {"the swap ended", QStringLiteral("done")},
  };
  // After every write, from the staging folder's first to the swap's last.
  for (qint64 k = 0; k < restoreWrites; ++k) roadKills.push_back({"after write " + std::to_string(k), QString(), k});
  const auto killRoad = [&](const RoadKill& r) {
    fresh();
    const int code = inChild([&] {
      setRestoreStepHook([&](const QString& step) {
        if (step == r.step) ::_exit(7);
      });
      xbase::detail::setWriteLimitForTests(r.limit);
      runRestore(nullptr, request());
      return r.limit >= 0 && xbase::detail::writesStoppedForTests() ? 7 : 1;
    });
    ASSERT_EQ(code, 7);
    os::reopenDataRoot();
  };

  qint64 recoveryWritesSeen = 0;
  int journalsLeft = 0;
  for (const RoadKill& r : roadKills) {
    SCOPED_TRACE(r.name);
    killRoad(r);
    if (HasFatalFailure()) return;
    if (QFileInfo::exists(restoreJournal(data))) ++journalsLeft;
    const std::vector<qint64> rec = numbersFromChild([&] {
      xbase::detail::setWriteLimitForTests(-1);
      const bool refused = recover();
      return std::vector<qint64>{xbase::detail::writesForTests(), refused ? 1 : 0};
    });
    ASSERT_EQ(rec.size(), 2u);
    EXPECT_EQ(rec[1], 0);
    os::reopenDataRoot();
    {
      SCOPED_TRACE("recovered without a kill");
      EXPECT_FALSE(recover());
      expectOldOrNew();
    }
    const qint64 recoveryWrites = rec[0];
    recoveryWritesSeen += recoveryWrites;
    for (qint64 k = 0; k < recoveryWrites; ++k) {
      SCOPED_TRACE("recovery killed after its write " + std::to_string(k));
      killRoad(r);
      if (HasFatalFailure()) return;
      EXPECT_EQ(stoppedAfterWrite(k, [&] { recover(); }), 7);
      // The start after it.
      os::reopenDataRoot();
      EXPECT_FALSE(recover());
      expectOldOrNew();
    }
  }
  EXPECT_GT(journalsLeft, 0);
  // Killed before the swap the restore is undone; after it, finished.
  EXPECT_TRUE(sawOld);
  EXPECT_TRUE(sawNew);
  // The recovery's renames and removals are steps a kill can fall between;
  // every one counts as a write (xbase::detail::countWriteForTests), so that
  // the loop above stops it after each of them.
  EXPECT_GT(recoveryWritesSeen, 0);
}

// The restore's own staging folder under a kill while it is made (its name
// announced and the folder made, its identity recorded, its mark written),
// and then the start's recovery killed before each name it removes from the
// staging folder a restore left whole (killed as its journal was to be
// written): the start after that leaves the old data with nothing beside
// them, refusing nothing, and the next restore runs.
TEST_F(RestoreKill, ItsStagingFolderKilledWhileMadeOrRemovedGoesAndTheNextRestoreRuns) {
  const auto killedAt = [&](const char* step, const QString& restoreStep) {
    return inChild([&] {
      os::detail::setOwnFolderStepForTests([&](const char* at) {
        if (step && qstrcmp(at, step) == 0) ::_exit(7);
      });
      setRestoreStepHook([&](const QString& s) {
        if (s == restoreStep) ::_exit(7);
      });
      runRestore(nullptr, request());
      return 1;
    });
  };
  const auto expectOld = [&] {
    os::reopenDataRoot();
    EXPECT_FALSE(recover()) << "the next start refuses nothing";
    EXPECT_EQ(snapshotTree(data), before);
    EXPECT_EQ(parentEntries(), QStringList{QStringLiteral("Daten")});
  };
  for (const char* step : {"made", "recorded", "marked"}) {
    SCOPED_TRACE(step);
    fresh();
    ASSERT_EQ(killedAt(step, QString()), 7);
    ASSERT_TRUE(QFileInfo::exists(restoreStagingFolder(data)));
    expectOld();
  }
  int kills = 0;
  for (int k = 0;; ++k) {
    SCOPED_TRACE("recovery killed before removal " + std::to_string(k));
    ASSERT_LT(k, 500);
    fresh();
    ASSERT_EQ(killedAt(nullptr, QStringLiteral("journal")), 7);
    ASSERT_TRUE(QFileInfo::exists(restoreStagingFolder(data)));
    const int code = inChild([&] {
      int seen = 0;
      os::detail::setOwnFolderStepForTests([&](const char* at) {
        if (qstrcmp(at, "emptying") == 0 && seen++ == k) ::_exit(7);
      });
      recover();
      return 1;
    });
    ASSERT_TRUE(code == 7 || code == 1) << code;
    expectOld();
    if (code == 1) break;
    ++kills;
  }
  EXPECT_GT(kills, 5);
  EXPECT_TRUE(runRestore(nullptr, request()).ok);
  EXPECT_EQ(snapshotTree(data), restored());
}

// The restore killed right before each folder it makes (its staging folder
// and the folders of its copy), after the name was announced in its record and before the folder stands,
// and killed at each announcement before it is written (the record then
// holds what came before): the next start refuses nothing and leaves the old
// data with nothing beside them, and the next restore runs.
TEST_F(RestoreKill, AKillBetweenAnnouncingAFolderAndMakingItLeavesNothingInTheWay) {
  struct KillPoint {
    const char* name;
    bool ownStep;  // a step of the record (else a folder act)
    const char* at;
  };
  for (const KillPoint& point : {KillPoint{"before make", false, "make"}, KillPoint{"announcing", true, "announcing"}}) {
    int kills = 0;
    for (int k = 0;; ++k) {
      SCOPED_TRACE(std::string("killed ") + point.name + ' ' + std::to_string(k));
      ASSERT_LT(k, 200);
      fresh();
      const int code = inChild([&] {
        int seen = 0;
        const auto killAt = [&](const char* at) {
          if (qstrcmp(at, point.at) == 0 && seen++ == k) ::_exit(7);
        };
        if (point.ownStep) os::detail::setOwnFolderStepForTests(killAt);
        else os::detail::setBeforeFolderActForTests(killAt);
        return runRestore(nullptr, request()).ok ? 1 : 2;
      });
      ASSERT_TRUE(code == 7 || code == 1) << code;
      if (code == 1) break;
      ++kills;
      os::reopenDataRoot();
      EXPECT_FALSE(recover()) << "the next start refuses nothing";
      EXPECT_EQ(snapshotTree(data), before);
      EXPECT_EQ(parentEntries(), QStringList{QStringLiteral("Daten")});
      ASSERT_TRUE(runRestore(nullptr, request()).ok);
      EXPECT_EQ(snapshotTree(data), restored());
    }
    EXPECT_GT(kills, 0);
  }
}

// Every name the restore makes is known to the user's record before it
// exists: killed right after each of its creates (its staging folder, the
// folders and files of its copy, its journal written beside its name), the
// next start leaves the old data or the restored backup whole, with nothing
// beside the data folder, the staging folder and the journal gone.
TEST_F(RestoreKill, KilledRightAfterEachCreateTheNextStartLeavesNothing) {
  int kills = 0;
  for (int k = 0;; ++k) {
    SCOPED_TRACE("killed after create " + std::to_string(k));
    ASSERT_LT(k, 500);
    fresh();
    const int code = inChild([&] {
      int seen = 0;
      os::detail::setAfterWorkingNameMadeForTests([&](const char*) {
        if (seen++ == k) ::_exit(7);
      });
      return runRestore(nullptr, request()).ok ? 1 : 2;
    });
    // 2: a mount that cannot exchange two folders refuses the restore after
    // its probe in the staging folder.
    ASSERT_TRUE(code == 7 || code == 1 || code == 2) << code;
    if (code != 7) {
      EXPECT_GT(kills, code == 1 ? 1 : 0);
      break;
    }
    ++kills;
    // The next start.
    os::reopenDataRoot();
    EXPECT_FALSE(recover()) << "the next start refuses nothing";
    expectOldOrNew();
  }
}
