// The complete backup killed at each of its writes, then the next start,
// then the restore: the backup folder holds the whole backup under its final
// name, with the mark of a finished backup, which the restore brings back
// whole, or nothing at all; a kill for real (SIGKILL) between the backup's
// final rename and the removal of its run's mark leaves a backup that is
// restored whole before and after the start. A stopped backup's working
// folder is refused however its path is spelled and wherever it is mounted.
// Each kill ends a child process (test::inChild): what the backup wrote and
// what the user's private record holds stay as a kill leaves them.
#include "maintenance/commands.h"
#include "maintenance/copyrun.h"
#include "maintenance/datapath_testing.h"
#include "maintenance/restore.h"
#include "maintenance/sich_wnd.h"
#include "maintenance/sichimport_wnd.h"
#include "platform/base/clock.h"
#include "platform/os/datagate.h"
#include "platform/os/folder.h"
#include "platform/os/ownwork.h"
#include "platform/xbase/fileio.h"
#include "testsupport/childrun.h"
#include "testsupport/otheruser.h"
#include "testsupport/secondmount.h"

#include <QTemporaryDir>

#include <csignal>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

using namespace qv;
using namespace qv::test;

namespace {

using Snapshot = QMap<QString, QByteArray>;

class BackupKill : public ::testing::Test {
protected:
  RegistrySandbox registry;
  QTemporaryDir dir{QDir::tempPath() + QStringLiteral("/qvbackupkillXXXXXX")};
  Owner owner;
  QString data, backups, final;
  Snapshot before;

  void SetUp() override {
    resetGlobals();
    SETDEFAULTDRIVER(QStringLiteral("DBFCDX"));
    base::setFixedNow(QDateTime(QDate(2024, 4, 3), QTime(9, 5, 7)));
    data = dir.filePath("QV/Daten");
    backups = dir.filePath("QVSicherung/");
    final = backups + "20240403_090507_Daten_kpl";
    makeDataPath(data, {{QStringLiteral("Müller, Anna"), QStringLiteral("4711"), QStringLiteral("2024SO"), QString()}});
    writeFile(data + "/2023WI/Tabellen/1_EnGeb/T_3WI1QV1_Anna.csv", "W;1;2;3\r\n");
    QDir().mkpath(backups);
    G().GCDATENPFAD = data + '/';
    G().GCSICHPFAD = backups;
    G().GCBERUF = QStringLiteral("1");
    os::reopenDataRoot();
    before = snapshotTree(data);
  }
  void TearDown() override {
    xbase::detail::setWriteLimitForTests(-1);
    setBackupStepHook({});
    os::detail::setBeforeFolderActForTests({});
    os::detail::setAfterWorkingNameMadeForTests({});
    base::setFixedNow({});
    resetGlobals();
  }

  // Ends the process (exit code 7) at the point k of the backup, counted in
  // *seen: right before each act it takes on a folder (every folder and file
  // its copy makes and renames into place, its working folder, its final
  // rename) and right after each name it makes; k = -1 only counts them.
  static void killAt(qint64 k, qint64* seen) {
    static const QSet<QByteArray> changes{"make", "rename", "replace", "remove", "exchange"};
    const auto point = [=] {
      if ((*seen)++ == k) ::_exit(7);
    };
    os::detail::setBeforeFolderActForTests([=](const char* act) {
      if (changes.contains(act)) point();
    });
    os::detail::setAfterWorkingNameMadeForTests([=](const char*) { point(); });
  }
  // A complete backup as the user starts it: the window's OK.
  void backup() {
    SICH_WND w(&owner);
    w.SETUP();
    w.PSHOK();
  }
  // The next start's recovery of the maintenance part.
  void start() {
    os::reopenDataRoot();
    RESTORERECOVERY();
    BACKUPRECOVERY();
  }
  // The texts of the boxes shown, one after another.
  static QString boxTexts() {
    QString said;
    for (const auto& shown : boxes().shown()) said += shown.text + u'\n';
    return said;
  }
  QStringList backupFolders() const {
    return QDir(backups).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
  }
  // What the user's record still holds in the backup folder.
  QStringList recordedInBackupFolder() const {
    QStringList out;
    for (const os::OwnWorkEntry& e : os::ownWorkEntries())
      if (QFileInfo(e.path).absolutePath() == QDir::cleanPath(backups)) out << e.path;
    return out;
  }
  // What the backup folder holds beside the mark of a finished backup, which
  // must be there (a run's mark is a file of it too).
  static Snapshot withoutFinishedMark(const QString& folder) {
    Snapshot held = snapshotTree(folder);
    EXPECT_TRUE(os::tokenOfMark(held.take(QString::fromLatin1(os::kFinishedMark))).size() > 0) << folder.toStdString();
    return held;
  }
  // After a kill and the start: the whole backup under its final name, its
  // mark gone, restored whole; or nothing of the backup at all. Answers
  // whether the backup stands. Leaves the data path and the backup folder
  // as they were before the backup.
  bool expectWholeAndRestorableOrNothing() {
    const QStringList folders = backupFolders();
    EXPECT_TRUE(recordedInBackupFolder().isEmpty()) << recordedInBackupFolder().join(u' ').toStdString();
    if (folders.isEmpty()) return false;
    EXPECT_EQ(folders, QStringList{QFileInfo(final).fileName()});
    EXPECT_EQ(withoutFinishedMark(final), before);
    EXPECT_TRUE(restoreRefusal(final, data + '/').isEmpty()) << restoreRefusal(final, data + '/').toStdString();
    const RestoreOutcome out = runRestore(&owner, {final, data + '/', QString(), false});
    EXPECT_TRUE(out.ok) << boxes().shown().value(0).text.toStdString();
    os::reopenDataRoot();
    EXPECT_EQ(snapshotTree(data), before);
    if (!out.rollbackFolder.isEmpty()) {
      EXPECT_TRUE(setAside(out.rollbackFolder));
    }
    EXPECT_TRUE(setAside(final));
    QFile::remove(backups + SICH_WND::journalName());
    return true;
  }
  // A finished backup under the name final, then the data changed (changed)
  // and a second backup killed halfway through its copy (under the next
  // second's name, its own being taken): answers its working folder, which
  // no start has removed.
  QString stoppedBesideFinished() {
    const std::vector<qint64> counted = numbersFromChild([&] {
      qint64 seen = 0, markAt = -1;
      killAt(-1, &seen);
      setBackupStepHook([&](const char* step) {
        if (qstrcmp(step, "mark") == 0) markAt = seen;
      });
      backup();
      return std::vector<qint64>{markAt};
    });
    const qint64 markAt = counted.empty() ? 0 : counted.front();
    EXPECT_GT(markAt, 20);
    EXPECT_EQ(backupFolders(), QStringList{QFileInfo(final).fileName()});
    writeFile(data + "/2023WI/Nachtrag.txt", "nach der Sicherung");
    changed = snapshotTree(data);
    EXPECT_EQ(inChild([&] {
                qint64 seen = 0;
                killAt(markAt / 2, &seen);
                backup();
                return 1;
              }),
              7);
    const QString working = backups + ".20240403_090508_Daten_kpl.unvollstaendig";
    EXPECT_EQ(backupFolders(), (QStringList{QFileInfo(working).fileName(), QFileInfo(final).fileName()}));
    return working;
  }
  // The folder chosen is refused as an unfinished backup before anything is
  // copied, by the restore and in its window (no Execute); the data path is
  // as it was, and nothing but the data folder stands beside it.
  void expectRefusedAsUnfinished(const QString& chosen) {
    SCOPED_TRACE(chosen.toStdString());
    const QString why = restoreRefusal(chosen, data + '/');
    EXPECT_TRUE(why.contains(QStringLiteral("unvollständige Datensicherung"))) << why.toStdString();
    boxes().clear();
    EXPECT_FALSE(runRestore(&owner, {chosen, data + '/', QString(), false}).ok);
    EXPECT_TRUE(boxTexts().contains(QStringLiteral("unvollständige Datensicherung"))) << boxTexts().toStdString();
    SICHIMPORT_WND w(&owner);
    ASSERT_TRUE(w.SETUP(false));
    boxes().answerFile(chosen);
    w.PSHPFAD();
    EXPECT_FALSE(w.control(QStringLiteral("PSHOK"))->isEnabled());
    os::reopenDataRoot();
    EXPECT_EQ(snapshotTree(data), changed);
    EXPECT_EQ(QDir(dir.filePath("QV")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{QStringLiteral("Daten")});
  }
  // The folder chosen (the finished backup) is restored whole over the
  // changed data; the former data set aside, nothing else beside the data folder.
  void expectRestoredWhole(const QString& chosen) {
    SCOPED_TRACE(chosen.toStdString());
    writeFile(data + "/2023WI/Nachtrag.txt", "nach der Sicherung");
    ASSERT_EQ(snapshotTree(data), changed);
    EXPECT_TRUE(restoreRefusal(chosen, data + '/').isEmpty()) << restoreRefusal(chosen, data + '/').toStdString();
    boxes().clear();
    const RestoreOutcome out = runRestore(&owner, {chosen, data + '/', QString(), false});
    ASSERT_TRUE(out.ok) << boxTexts().toStdString();
    os::reopenDataRoot();
    EXPECT_EQ(snapshotTree(data), before);
    EXPECT_TRUE(setAside(out.rollbackFolder));
    EXPECT_EQ(QDir(dir.filePath("QV")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{QStringLiteral("Daten")});
  }
  Snapshot changed;  // the data path after the finished backup (stoppedBesideFinished)
};

} // namespace

// The backup stopped after each of the writes it counts (its working folder
// made, the copy, the mark of a finished backup, its modes, the rename to its
// final name, the removal of its run's mark, the journal line): after the start a backup stands from the rename
// on, whole and restorable, and before it nothing stands.
TEST_F(BackupKill, StoppedAfterEachWriteTheStartLeavesAWholeRestorableBackupOrNothing) {
  const std::vector<qint64> counted = numbersFromChild([&] {
    xbase::detail::setWriteLimitForTests(-1);
    qint64 renameAt = -1;
    setBackupStepHook([&](const char* step) {
      if (qstrcmp(step, "rename") == 0) renameAt = xbase::detail::writesForTests();
    });
    backup();
    return std::vector<qint64>{xbase::detail::writesForTests(), renameAt};
  });
  ASSERT_EQ(counted.size(), 2u);
  start();
  ASSERT_TRUE(expectWholeAndRestorableOrNothing());
  const qint64 writes = counted[0], renameAt = counted[1];
  ASSERT_GT(renameAt, 0);
  ASSERT_GT(writes, renameAt + 1) << "the mark and the journal line come after the rename";
  for (qint64 k = 0; k <= writes; ++k) {
    SCOPED_TRACE("stopped after write " + std::to_string(k));
    EXPECT_EQ(stoppedAfterWrite(k, [&] { backup(); }), k < writes ? 7 : 1);
    start();
    EXPECT_EQ(expectWholeAndRestorableOrNothing(), k > renameAt);
  }
}

// Killed right before each act the backup takes on a folder (every folder and
// file its copy makes and renames into place, its working folder, its final
// rename) and right after each name it makes: the same after the start.
TEST_F(BackupKill, KilledAtEachActOfItsCopyTheStartLeavesAWholeRestorableBackupOrNothing) {
  const std::vector<qint64> counted = numbersFromChild([&] {
    qint64 seen = 0, markAt = -1;
    killAt(-1, &seen);
    setBackupStepHook([&](const char* step) {
      if (qstrcmp(step, "mark") == 0) markAt = seen;
    });
    backup();
    return std::vector<qint64>{seen, markAt};
  });
  ASSERT_EQ(counted.size(), 2u);
  start();
  ASSERT_TRUE(expectWholeAndRestorableOrNothing());
  // The points before the mark's removal, the final rename the last of them.
  const qint64 points = counted[0], markAt = counted[1];
  ASSERT_GT(markAt, 20);
  for (qint64 k = 0; k < points; ++k) {
    SCOPED_TRACE("killed at point " + std::to_string(k));
    ASSERT_EQ(inChild([&] {
                qint64 seen = 0;
                killAt(k, &seen);
                backup();
                return 1;
              }),
              7);
    start();
    EXPECT_EQ(expectWholeAndRestorableOrNothing(), k >= markAt);
    EXPECT_TRUE(backupFolders().isEmpty()) << backupFolders().join(u' ').toStdString();
  }
}

// SIGKILL right after the final rename, before the run's mark inside is
// removed: the folder under the final name holds the data path byte for byte
// beside the two marks. The restore takes it at once (from another workstation, or on
// the emergency road before any start), and after the start, which removes
// the mark, it is a backup like any other; the next backup runs.
TEST_F(BackupKill, KilledBetweenItsRenameAndTheRemovalOfItsMarkTheBackupIsRestoredWhole) {
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::close(ready[0]);
    setBackupStepHook([&](const char* step) {
      if (qstrcmp(step, "mark") != 0) return;
      (void)!::write(ready[1], "k", 1);
      for (;;) ::pause();
    });
    backup();
    ::_exit(1);
  }
  ::close(ready[1]);
  char c = 0;
  const bool reached = ::read(ready[0], &c, 1) == 1;
  ::close(ready[0]);
  if (reached) ::kill(pid, SIGKILL);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(reached);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

  // The window of the fault: the final name, the data whole, the mark inside.
  ASSERT_EQ(backupFolders(), QStringList{QFileInfo(final).fileName()});
  ASSERT_TRUE(QFileInfo::exists(final + "/" + QString::fromLatin1(os::kFolderMark)));
  Snapshot withMark = withoutFinishedMark(final);
  withMark.remove(QString::fromLatin1(os::kFolderMark));
  EXPECT_EQ(withMark, before);

  // Restored before any start: whole, without the mark.
  os::reopenDataRoot();
  EXPECT_TRUE(restoreRefusal(final, data + '/').isEmpty()) << restoreRefusal(final, data + '/').toStdString();
  const RestoreOutcome out = runRestore(&owner, {final, data + '/', QString(), false});
  ASSERT_TRUE(out.ok) << boxes().shown().value(0).text.toStdString();
  os::reopenDataRoot();
  EXPECT_EQ(snapshotTree(data), before);
  EXPECT_TRUE(setAside(out.rollbackFolder));

  // The start removes the mark and forgets the run; the backup stays whole
  // and restorable.
  start();
  EXPECT_FALSE(QFileInfo::exists(final + "/" + QString::fromLatin1(os::kFolderMark)));
  EXPECT_TRUE(expectWholeAndRestorableOrNothing());

  // The next backup runs as usual.
  boxes().clear();
  backup();
  // (A data path on a FUSE mount adds the path warning for the dots of its folder names.)
  EXPECT_FALSE(boxes().captions().contains(QStringLiteral("Problem"))) << boxes().captions().join(u' ').toStdString();
  EXPECT_EQ(boxes().captions().value(boxes().captions().size() - 1), QStringLiteral("Hinweis"));
  EXPECT_TRUE(expectWholeAndRestorableOrNothing());
}


// A finished backup, then a second one killed halfway through its copy: its
// working folder (".<name>.unvollstaendig", with part of the data) stands
// beside the finished one, and no start has removed it yet. Handed to the
// restore under every spelling a folder dialog or a clerk may give (".",
// "./", a folder in it and "..", trailing slashes, ".." on the way, the
// clerk's own link to it, his link to a folder in it with ".." after it,
// beside the backups and elsewhere): refused as an unfinished backup before
// anything is copied, in the window too (no Execute), the data path as it
// was and nothing made beside it. The finished backup under the same
// spellings is restored whole each time.
TEST_F(BackupKill, EverySpellingOfAStoppedBackupIsRefusedAndOfAFinishedOneRestored) {
  const QString working = stoppedBesideFinished();
  const QStringList inWorking = QDir(working).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
  ASSERT_FALSE(inWorking.isEmpty()) << "the stopped copy has made a folder to spell a path through";
  const QString linkTo = dir.filePath("Verknuepfung"), linkIn = dir.filePath("Verknuepfung-Zeitraum"),
                linkBeside = backups + "Verknuepfung-Zeitraum";
  // The spellings of a folder f, with a folder sub in it; the links made for f.
  const auto spellings = [&](const QString& f, const QString& sub) {
    for (const auto& [link, to] : {std::pair{linkTo, f}, {linkIn, f + "/" + sub}, {linkBeside, f + "/" + sub}}) {
      QFile::remove(link);
      EXPECT_TRUE(QFile::link(to, link));
    }
    const QString name = QFileInfo(f).fileName();
    return QStringList{f,
                       f + "/",
                       f + "//",
                       f + "/.",
                       f + "/./",
                       f + "/" + sub + "/..",
                       f + "/" + sub + "/../",
                       backups + "../QVSicherung/" + name + "/.",
                       linkTo,
                       linkTo + "/",
                       linkTo + "/.",
                       linkIn + "/..",
                       linkIn + "/../",
                       linkBeside + "/.."};
  };
  for (const QString& chosen : spellings(working, inWorking.first())) expectRefusedAsUnfinished(chosen);
  for (const QString& chosen : spellings(final, QStringLiteral("2023WI"))) expectRestoredWhole(chosen);
  QFile::remove(linkBeside);
}

// The working folder of the stopped backup mounted (bind) under a name of
// its own, which says nothing of a working folder: refused as an unfinished
// backup, the data path as it was. The finished backup mounted under a
// backup's working name is restored whole: what the folder holds decides,
// not the name it is reached by.
TEST_F(BackupKill, AStoppedBackupMountedUnderAnotherNameIsRefusedAndAFinishedOneRestored) {
  const QString working = stoppedBesideFinished();
  const SecondMount stopped(working, dir.filePath("Eingehaengt"));
  if (!stopped.mounted()) GTEST_SKIP() << "the system refuses the test a bind mount";
  const SecondMount finished(final, dir.filePath(".20240403_090509_Daten_kpl.unvollstaendig"));
  ASSERT_TRUE(finished.mounted());
  expectRefusedAsUnfinished(dir.filePath("Eingehaengt"));
  expectRefusedAsUnfinished(dir.filePath("Eingehaengt/."));
  expectRestoredWhole(dir.filePath(".20240403_090509_Daten_kpl.unvollstaendig"));
}

// A complete backup killed right after it wrote the mark of a finished
// backup, before its rename; then the next start's clean-up of its working
// folder killed before each of its removals. Whatever a kill leaves is the
// whole backup with both marks (restored whole) or is refused by the restore
// as unfinished: a part of the copy never looks finished. The start after
// it removes the rest.
TEST_F(BackupKill, ItsCleanUpKilledAtEachRemovalNeverLeavesAPartThatLooksFinished) {
  const QString working = backups + ".20240403_090507_Daten_kpl.unvollstaendig";
  const auto stoppedAfterItsMark = [&] {
    ASSERT_EQ(inChild([&] {
                setBackupStepHook([](const char* step) {
                  if (qstrcmp(step, "modes") == 0) ::_exit(7);
                });
                backup();
                return 1;
              }),
              7);
    ASSERT_TRUE(QFileInfo::exists(working + "/" + QString::fromLatin1(os::kFinishedMark)));
  };
  // Counts the clean-up's removals (or kills it before removal k).
  const auto cleanUpKilledAt = [&](qint64 k) {
    return numbersFromChild([&] {
      qint64 seen = 0;
      os::detail::setOwnFolderStepForTests([&](const char* step) {
        if (qstrcmp(step, "emptying") == 0 && seen++ == k) ::_exit(7);
      });
      start();
      return std::vector<qint64>{seen};
    });
  };
  stoppedAfterItsMark();
  const std::vector<qint64> counted = cleanUpKilledAt(-1);
  ASSERT_EQ(counted.size(), 1u);
  const qint64 removals = counted.front();
  ASSERT_GT(removals, 10);
  ASSERT_TRUE(backupFolders().isEmpty()) << backupFolders().join(u' ').toStdString();
  for (qint64 k = 0; k < removals; ++k) {
    SCOPED_TRACE("clean-up killed before removal " + std::to_string(k));
    stoppedAfterItsMark();
    ASSERT_TRUE(cleanUpKilledAt(k).empty());
    ASSERT_TRUE(QFileInfo(working).isDir());
    os::reopenDataRoot();
    const QString why = restoreRefusal(working, data + '/');
    if (why.isEmpty()) {
      // Nothing removed yet: the whole copy beside its two marks.
      EXPECT_EQ(k, 0);
      Snapshot held = withoutFinishedMark(working);
      held.remove(QString::fromLatin1(os::kFolderMark));
      EXPECT_EQ(held, before);
    } else {
      EXPECT_TRUE(why.contains(QStringLiteral("unvollständige Datensicherung"))) << why.toStdString();
      boxes().clear();
      EXPECT_FALSE(runRestore(&owner, {working, data + '/', QString(), false}).ok);
      os::reopenDataRoot();
      EXPECT_EQ(snapshotTree(data), before);
    }
    start();
    EXPECT_TRUE(backupFolders().isEmpty()) << backupFolders().join(u' ').toStdString();
    EXPECT_TRUE(recordedInBackupFolder().isEmpty()) << recordedInBackupFolder().join(u' ').toStdString();
  }
}
