// Restore as a staged swap: the data path comes back byte for byte with the
// excepted period kept from the present data, refused sources and tables in
// use change nothing, and a process ended at any step leaves, after the
// start-up's recovery, either the old or the new data path complete.
#include "maintenance/datapath_testing.h"
#include "maintenance/restore.h"
#include "maintenance/sichimport_wnd.h"
#include "platform/base/clock.h"
#include "platform/base/threads.h"
#include "platform/os/datagate.h"
#include "platform/os/files.h"
#include "platform/os/folder.h"
#include "platform/os/ownwork.h"
#include "platform/os/trust.h"
#include "platform/os/verifiedcopy.h"
#include "platform/xbase/fileio.h"
#include "settings/periods.h"
#include "settings/registry.h"
#include "settings/winhelpers.h"
#include "testsupport/exchange.h"
#include "testsupport/listingfails.h"
#include "testsupport/otheruser.h"
#include "testsupport/screenshot.h"
#include "tables/changejournal.h"
#include "tables/journal.h"
#include "tables/opendb.h"

#include <QCheckBox>
#include <QCryptographicHash>
#include <QDirIterator>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <fcntl.h>
#include <functional>
#include <memory>
#include <sys/wait.h>
#include <unistd.h>
#include <sys/stat.h>

using namespace qv;
using namespace qv::test;

namespace {

using Snapshot = QMap<QString, QByteArray>;

QByteArray nat(const QString& p) { return QFile::encodeName(p); }

class Restore : public ::testing::Test {
protected:
  RegistrySandbox registry;
  QTemporaryDir dir{QDir::tempPath() + QStringLiteral("/qvrestoreXXXXXX")};
  Owner owner;
  QString data, backup;
  Snapshot before, saved;

  void SetUp() override {
    resetGlobals();
    SETDEFAULTDRIVER(QStringLiteral("DBFCDX"));
    data = dir.filePath("QV/Daten");
    backup = dir.filePath("Sicherung/20240403_090507_Daten_kpl");
    makeDataPath(data, {{QStringLiteral("Anna"), QStringLiteral("1"), QStringLiteral("2024SO"), QString()}});
    QDir().mkpath(dir.filePath("Sicherung"));
    ASSERT_TRUE(os::copyTree(data, backup).ok);
    // The backup and the present data drift apart after the backup.
    writeFile(backup + "/2019WI/Liesmich.Txt", "alt");
    QFile::remove(backup + "/Notizen für Prüfer.txt");
    writeFile(data + "/2024SO/nach der Sicherung.txt", "neu im laufenden Zeitraum");
    writeFile(data + "/nur live.txt", "x");
    before = snapshotTree(data);
    saved = snapshotTree(backup);
    G().GCDATENPFAD = data + '/';
    G().GCSICHPFAD = dir.filePath("Sicherung/");
  }
  void TearDown() override {
    resetGlobals();
  }

  // What the data path holds after a restore without merge.
  Snapshot restored(const QString& except = QString()) const {
    Snapshot out = saved;
    if (!except.isEmpty()) {
      for (auto it = out.begin(); it != out.end();)
        it = it.key() == except || it.key().startsWith(except + '/') ? out.erase(it) : std::next(it);
      for (auto it = before.begin(); it != before.end(); ++it)
        if (it.key() == except || it.key().startsWith(except + '/')) out.insert(it.key(), it.value());
    }
    return out;
  }
  static QStringList messages() {
    QStringList out;
    for (const auto& s : boxes().shown())
      if (s.kind == desktop::Shown::Message) out << s.caption;
    return out;
  }
  QStringList parentEntries() const {
    return QDir(dir.filePath("QV")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
  }
  // The rollback folders beside the data folder.
  QStringList rollbacks() const {
    QStringList out;
    for (const QString& e : parentEntries())
      if (e.startsWith(QLatin1String("Daten_vor_Wiederherstellung_"))) out << dir.filePath("QV/" + e);
    return out;
  }
  // A restore of the backup (no period excepted) in a process of its own,
  // killed at the point at (see restore_helper_main.cpp: a step, "named",
  // "swap:<n>"); without links, also on a mount without hard links. Answers
  // its exit code (3: killed there).
  int killedRestore(const QString& at, bool withoutLinks = false) const {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (withoutLinks) {
      env.insert(QStringLiteral("QV_TEST_REFUSE_RENAME_FLAGS"), QStringLiteral("1"));
      env.insert(QStringLiteral("QV_TEST_REFUSE_HARD_LINKS"), QStringLiteral("1"));
    }
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(QV_RESTORE_HELPER), {backup, data + '/', QStringLiteral("-"), QStringLiteral("0"), at});
    const bool ended = p.waitForFinished(60000);
    awaitServerRelease();  // the next start comes after the server let the killed run's files go
    return ended ? p.exitCode() : -1;
  }
  // The rollback folder named by the journal a stopped restore left (the
  // former data's move to it); empty without one.
  QString notedRollback() const {
    QFile f(restoreJournal(data));
    tables::JournalContent j;
    QString why;
    if (!f.open(QIODevice::ReadOnly) || !tables::parseJournal(f.readAll(), &j, &why)) return QString();
    for (const tables::NotedMove& m : j.moves)
      if (m.to.startsWith(QLatin1String("Daten_vor_Wiederherstellung_"))) return dir.filePath("QV/" + m.to);
    return QString();
  }
  // The texts of the boxes shown, one after another.
  static QString boxTexts() {
    QString said;
    for (const auto& shown : boxes().shown()) said += shown.text + u'\n';
    return said;
  }
  // The next start's recovery where it refuses a step: it ends, says that
  // it refused; answers what its boxes said.
  QString refusingRecovery() {
    boxes().clear();
    bool refused = false;
    EXPECT_TRUE(completeInterruptedRestore(data + '/', &owner, &refused));
    EXPECT_TRUE(refused);
    return boxTexts();
  }
  // The next start's recovery after a kill (not refused): the data path holds
  // the old data or the backup whole (noted in sawOld or sawNew), beside it
  // only the rollback and only where the backup came in, nothing left in
  // the user's record; then the old data are put back for the next kill.
  void recoverAndPutBack(bool& sawOld, bool& sawNew) {
    boxes().clear();
    bool refused = true;
    completeInterruptedRestore(data + '/', &owner, &refused);
    EXPECT_FALSE(refused);
    const Snapshot now = snapshotTree(data);
    EXPECT_TRUE(now == before || now == saved);
    sawOld = sawOld || now == before;
    sawNew = sawNew || now == saved;
    const QStringList kept = rollbacks();
    EXPECT_EQ(parentEntries().size(), 1 + kept.size()) << parentEntries().join(u' ').toStdString();
    for (const os::OwnWorkEntry& e : os::ownWorkEntries()) ADD_FAILURE() << "left in the record: " << e.path.toStdString();
    if (now == saved) {
      ASSERT_EQ(kept.size(), 1);
      EXPECT_EQ(snapshotTree(kept.first()), before);
      ASSERT_TRUE(qv::ORDNERENTFERNEN(nullptr, data, dir.filePath("QV"), false));
      ASSERT_EQ(::rename(nat(kept.first()).constData(), nat(data).constData()), 0);
    } else {
      EXPECT_TRUE(kept.isEmpty());
    }
    os::reopenDataRoot();
    ASSERT_EQ(snapshotTree(data), before);
  }
  // The journal of the restore's swap as its steps are known from outside:
  // the data folder to the rollback name, the staging folder to the data
  // folder's, the two marks out; where the first move is not done, the
  // staging folder goes instead. Names relative to the folder above.
  tables::JournalContent swapJournal(const QByteArray& token, const QString& rollbackName) const {
    tables::JournalContent j;
    j.token = token;
    j.anchor = dir.filePath("QV");
    j.what = QStringLiteral("Wiederherstellung");
    j.moves = {{QStringLiteral("Daten"), rollbackName},
               {QStringLiteral(".Daten.wiederherstellung"), QStringLiteral("Daten")},
               {QStringLiteral("Daten/.qv-wiederherstellung"), QString()},
               {QStringLiteral("Daten/.qv-marke"), QString()}};
    j.undo = {{QStringLiteral(".Daten.wiederherstellung"), QString()}};
    return j;
  }
};

} // namespace

TEST_F(Restore, DataPathComesBackWithTheExceptedPeriodFromTheLiveData) {
  base::setFixedNow(QDateTime(QDate(2024, 5, 2), QTime(8, 0)));
  RestoreRequest r{backup, data + '/', QStringLiteral("2024SO"), false};
  const RestoreOutcome out = runRestore(&owner, r);
  base::setFixedNow({});
  ASSERT_TRUE(out.ok) << boxes().shown().value(0).text.toStdString();
  EXPECT_EQ(snapshotTree(data), restored(QStringLiteral("2024SO")));
  EXPECT_EQ(out.rollbackFolder, data + "_vor_Wiederherstellung_20240502_080000/");
  EXPECT_EQ(snapshotTree(out.rollbackFolder), before);
  EXPECT_EQ(parentEntries(), (QStringList{QStringLiteral("Daten"), QStringLiteral("Daten_vor_Wiederherstellung_20240502_080000")}));
}

TEST_F(Restore, KeepingThePresentDataLaysTheBackupOverThem) {
  const RestoreOutcome out = runRestore(&owner, {backup, data + '/', QString(), true});
  ASSERT_TRUE(out.ok);
  Snapshot expected = before;
  for (auto it = saved.begin(); it != saved.end(); ++it) expected.insert(it.key(), it.value());
  EXPECT_EQ(snapshotTree(data), expected);
}

// Where the system grants no thread, the copy runs on the restore's own
// thread while its box waits: the backup still comes in whole and the
// present data keep their rollback name.
TEST_F(Restore, WithoutAThreadToBeHadTheCopyRunsOnTheRestoresOwnThread) {
  const base::ThreadsRefusedAfter none(0);
  const RestoreOutcome out = runRestore(&owner, {backup, data + '/', QString(), false});
  ASSERT_TRUE(out.ok) << boxes().shown().value(0).text.toStdString();
  EXPECT_GT(none.refused(), 0);
  EXPECT_EQ(snapshotTree(data), saved);
  EXPECT_EQ(snapshotTree(out.rollbackFolder), before);
}

TEST_F(Restore, RefusedSourcesAndTablesInUseChangeNothing) {
  writeFile(dir.filePath("leer/irgendwas.txt"), "x");
  struct Case {
    QString source;
    const char* says;
  } cases[] = {
      {data, "ist der Datenpfad oder liegt in ihm"},
      {data + "/2024SO", "ist der Datenpfad oder liegt in ihm"},
      {dir.filePath("QV"), "Der Datenpfad liegt im Ordner"},
      {dir.filePath("leer"), "Es konnten keine Zeitraumordner gefunden werden."},
      {dir.filePath("Sicherung"), "Es konnten keine Zeitraumordner gefunden werden."},  // the backup base folder
  };
  for (const auto& c : cases) {
    boxes().clear();
    EXPECT_FALSE(runRestore(&owner, {c.source, data + '/', QString(), false}).ok);
    ASSERT_EQ(boxes().shown().size(), 1);
    EXPECT_TRUE(boxes().shown()[0].text.contains(QString::fromUtf8(c.says))) << c.source.toStdString();
  }
  auto user = xbase::Table::open(data + "/PRUEFER.DBF", {xbase::Driver::Cdx, false, false});
  ASSERT_TRUE(user);
  boxes().clear();
  EXPECT_FALSE(runRestore(&owner, {backup, data + '/', QString(), false}).ok);
  EXPECT_EQ(boxes().captions(), QStringList{QStringLiteral("Problem")});
  EXPECT_TRUE(boxes().shown()[0].text.contains(QStringLiteral("PRUEFER.DBF")));
  user->close();
  EXPECT_EQ(snapshotTree(data), before);
  EXPECT_EQ(parentEntries(), QStringList{QStringLiteral("Daten")});
}

TEST_F(Restore, FailedCopyLeavesTheDataPathAsItWas) {
  auto previous = os::setCopyFaultHook([](const QString& t) { return t.endsWith(QStringLiteral("DEVUDAZI.DBF")); });
  EXPECT_FALSE(runRestore(&owner, {backup, data + '/', QString(), false}).ok);
  os::setCopyFaultHook(previous);
  EXPECT_EQ(snapshotTree(data), before);
  EXPECT_EQ(parentEntries(), QStringList{QStringLiteral("Daten")});
}

TEST_F(Restore, EmergencyRoadReplacesAMissingDataFolder) {
  ASSERT_TRUE(qv::ORDNERENTFERNEN(nullptr, data, dir.path(), false));
  ASSERT_TRUE(runRestore(&owner, {backup, data + '/', QStringLiteral("2024SO"), false}).ok);
  EXPECT_EQ(snapshotTree(data), saved);
  EXPECT_EQ(parentEntries(), QStringList{QStringLiteral("Daten")});
}

TEST_F(Restore, AProcessEndedAtAnyStepLeavesOldOrNewComplete) {
  const QStringList steps{QStringLiteral("hold"), QStringLiteral("stage"), QStringLiteral("verify"),
                          QStringLiteral("check"), QStringLiteral("journal"), QStringLiteral("swap"), QStringLiteral("swapped"),
                          QStringLiteral("rollback"), QStringLiteral("done")};
  const Snapshot fresh = restored(QStringLiteral("2024SO"));
  {
    for (const QString& step : steps) {
      SCOPED_TRACE(step.toStdString());
      QStringList args{backup, data + '/', QStringLiteral("2024SO"), QStringLiteral("0"), step};
      QProcess p;
      p.start(QStringLiteral(QV_RESTORE_HELPER), args);
      ASSERT_TRUE(p.waitForFinished(60000));
      awaitServerRelease();
      EXPECT_EQ(p.exitCode(), 3);
      completeInterruptedRestore(data + '/');
      const Snapshot now = snapshotTree(data);
      const bool old = now == before, renewed = now == fresh;
      EXPECT_TRUE(old || renewed);
      // Nothing half done stays beside the data folder.
      for (const QString& e : parentEntries())
        EXPECT_TRUE(e == QLatin1String("Daten") || e.startsWith(QLatin1String("Daten_vor_Wiederherstellung_")))
            << e.toStdString();
      if (renewed) {
        // Back to the old data for the next step, as the user could with the rollback folder.
        for (const QString& e : parentEntries()) {
          if (!e.startsWith(QLatin1String("Daten_vor_"))) continue;
          ASSERT_EQ(snapshotTree(dir.filePath("QV/" + e)), before);
          ASSERT_TRUE(qv::ORDNERENTFERNEN(nullptr, data, dir.filePath("QV"), false));
          ASSERT_TRUE(QDir().rename(dir.filePath("QV/" + e), data));
        }
      }
      ASSERT_EQ(snapshotTree(data), before);
    }
  }
}

// Ended while its journal was being written: on the rename road (a copy
// written beside the journal's name, then renamed, also through a
// reservation on a file server without rename flags and hard links), and
// with a journal of the run's own cut short under its name. Whatever the kill left (a beside copy, empty or cut;
// the journal empty or cut short under its name, recorded or not yet) the
// next start removes with the run's staging folder and says nothing; killed
// right after the journal took its name whole, the swap is taken back (its
// first move was not done) and said. The data stay as they were, nothing
// is left beside them, nor in the user's record.
TEST_F(Restore, AJournalStoppedBeforeItsEndIsKnownAsTheRunsOwn) {
  const QString journal = restoreJournal(data);
  const QByteArray text =
      tables::serializeJournal(swapJournal(QByteArray(32, 'a'), QStringLiteral("Daten_vor_Wiederherstellung_20240101_120000")));
  const qsizetype afterMark = text.indexOf("QV-ARBEITSMARKE ");
  ASSERT_GT(afterMark, 0);
  const qsizetype markEnd = text.indexOf('\n', afterMark) + 1;
  // What the killed run wrote of its journal (the helper ended at the
  // "journal" step: the staging folder verified, marked and recorded): in a
  // process of its own that ends there, under its own token.
  const auto plant = [&](bool beside, bool recorded, qsizetype bytes) {
    return test::inChild([&] {
      os::OwnWork run;
      run.keep();
      tables::JournalContent j = swapJournal(run.token(), QStringLiteral("Daten_vor_Wiederherstellung_20240101_120000"));
      const QByteArray whole = tables::serializeJournal(j).left(bytes);
      xbase::detail::BesideFile made;
      const int fd = beside ? (made.make(journal, 0600) ? made.fd() : -1)
                            : ::open(nat(journal).constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
      const QString tmp = made.path();
      if (fd < 0) return 1;
      if (recorded && !(beside ? run.add(tmp, fd) && run.addAs(journal, fd) : run.add(journal, fd))) return 2;
      if (!whole.isEmpty() && ::pwrite(fd, whole.constData(), size_t(whole.size()), 0) != whole.size()) return 3;
      return 0;
    });
  };
  struct Case {
    const char* what;
    std::function<void()> kill;
    bool saysTakenBack;
    bool emptyStays = false;  // an empty file no record names: no journal, passed by
    bool noBirth = false;     // the next start on a file server that keeps no birth time
  } cases[] = {
      {"killed right after the journal took its name",
       [&] {
         ASSERT_EQ(killedRestore(QStringLiteral("named")), 3);
         ASSERT_GT(QFileInfo(journal).size(), 0);
       },
       true},
      {"killed right after the journal took its name, the next start where no birth time is kept",
       [&] {
         ASSERT_EQ(killedRestore(QStringLiteral("named")), 3);
         ASSERT_GT(QFileInfo(journal).size(), 0);
       },
       true, false, true},

      {"the beside copy made, not yet recorded",
       [&] {
         ASSERT_EQ(killedRestore(QStringLiteral("journal")), 3);
         ASSERT_EQ(plant(true, false, 0), 0);
       },
       false},
      {"the beside copy recorded and cut after its mark line",
       [&] {
         ASSERT_EQ(killedRestore(QStringLiteral("journal")), 3);
         ASSERT_EQ(plant(true, true, markEnd), 0);
       },
       false},
      {"under its own name, recorded, cut after its mark line",
       [&] {
         ASSERT_EQ(killedRestore(QStringLiteral("journal")), 3);
         ASSERT_EQ(plant(false, true, markEnd), 0);
       },
       false},
      {"under its own name, recorded, cut inside its steps",
       [&] {
         ASSERT_EQ(killedRestore(QStringLiteral("journal")), 3);
         ASSERT_EQ(plant(false, true, text.size() - 40), 0);
       },
       false},
      {"under its own name, empty, not yet recorded (the next start is later)",
       [&] {
         ASSERT_EQ(killedRestore(QStringLiteral("journal")), 3);
         ASSERT_EQ(plant(false, false, 0), 0);
         // As the next start of the program finds it: made before that start.
         const struct timespec hourAgo[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
         ASSERT_EQ(::utimensat(AT_FDCWD, nat(journal).constData(), hourAgo, AT_SYMLINK_NOFOLLOW), 0);
       },
       false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.kill();
    ASSERT_EQ(snapshotTree(data), before);
    // Without a birth time the staging folder is proven by its mark only
    // where nobody else reads the mark.
    struct NoBirth {
      explicit NoBirth(bool on) {
        if (on) os::trust::detail::setIdentFilterForTests([](os::trust::Ident& id) { id.hasBirth = false; });
      }
      ~NoBirth() { os::trust::detail::setIdentFilterForTests(nullptr); }
    } noBirth(c.noBirth);
    boxes().clear();
    bool refused = true;
    EXPECT_TRUE(completeInterruptedRestore(data + '/', &owner, &refused));
    EXPECT_FALSE(refused);
    if (c.saysTakenBack) {
      EXPECT_EQ(boxes().captions(), QStringList{QStringLiteral("Hinweis")});
      EXPECT_TRUE(boxes().shown().value(0).text.contains(QStringLiteral("zurückgenommen"))) << boxes().shown().value(0).text.toStdString();
    } else {
      EXPECT_TRUE(boxes().shown().isEmpty()) << boxes().shown().value(0).text.toStdString();
    }
    QStringList beside = parentEntries();
    if (c.emptyStays) {
      EXPECT_EQ(QFileInfo(journal).size(), 0);
      beside.removeAll(QFileInfo(journal).fileName());
    }
    EXPECT_EQ(beside, QStringList{QStringLiteral("Daten")});
    EXPECT_EQ(snapshotTree(data), before);
    boxes().clear();
    EXPECT_FALSE(completeInterruptedRestore(data + '/')) << "nothing left to do";
    EXPECT_TRUE(boxes().shown().isEmpty());
    for (const os::OwnWorkEntry& e : os::ownWorkEntries()) ADD_FAILURE() << "left in the record: " << e.path.toStdString() << (e.pending ? " (announced)" : "");
    os::reopenDataRoot();  // the next start opens the data folder as it stands
  }
  // The next restore runs.
  boxes().clear();
  EXPECT_TRUE(runRestore(&owner, {backup, data + '/', QString(), false}).ok) << boxes().shown().value(0).text.toStdString();
  EXPECT_EQ(snapshotTree(data), saved);
}

TEST_F(Restore, WindowListsPeriodFoldersAndRunsTheRestore) {
  SICHIMPORT_WND w(&owner);
  ASSERT_TRUE(w.SETUP(true));
  EXPECT_EQ(w.controlAs<QLabel>(QStringLiteral("TXT104"))->text(), ZEITRAUM().left(6));
  EXPECT_FALSE(w.control(QStringLiteral("PSHOK"))->isEnabled());
  boxes().answerFile(dir.filePath("Sicherung"));
  w.PSHPFAD();
  EXPECT_FALSE(w.control(QStringLiteral("PSHOK"))->isEnabled());
  EXPECT_EQ(messages(), QStringList{QStringLiteral("Kein gültiges Datenverzeichnis")});
  boxes().clear();
  boxes().answerFile(backup);
  w.PSHPFAD();
  EXPECT_EQ(w.controlAs<QLabel>(QStringLiteral("TXT101"))->text(), QStringLiteral("2019WI"));
  EXPECT_EQ(w.controlAs<QLabel>(QStringLiteral("TXT102"))->text(), QStringLiteral("2024SO"));
  EXPECT_EQ(w.controlAs<QLabel>(QStringLiteral("TXT103"))->text(), QStringLiteral("3"));
  ASSERT_TRUE(w.control(QStringLiteral("PSHOK"))->isEnabled());
  // The hint names Execute as the window shows it: a picture alone (the
  // green tick) with its tooltip, no label.
  ASSERT_EQ(messages(), QStringList{QStringLiteral("Hinweis")});
  EXPECT_EQ(boxes().shown().last().text,
            QStringLiteral("Sie können den Vorgang jetzt per Button mit dem grünen Haken (Daten importieren) ausführen."));
  auto* execute = w.controlAs<QPushButton>(QStringLiteral("PSHOK"));
  EXPECT_TRUE(execute->text().isEmpty());
  EXPECT_EQ(execute->toolTip(), QStringLiteral("Daten importieren"));
  EXPECT_FALSE(execute->icon().isNull());
  screenshot(&w, QStringLiteral("SICHIMPORT_WND"));
  w.controlAs<QCheckBox>(QStringLiteral("CHK1"))->click();  // no exception
  G().GCZEITQV1 = QStringLiteral("2022SO");
  G().GCZEITQV2 = QStringLiteral("2018WI");
  boxes().clear();
  w.PSHOK();
  EXPECT_FALSE(w.control(QStringLiteral("PSHOK"))->isEnabled());
  const QStringList captions = messages();
  ASSERT_GE(captions.size(), 3);
  EXPECT_EQ(captions.first(), QStringLiteral("Anfrage"));
  EXPECT_EQ(captions.mid(captions.size() - 2),
            (QStringList{QStringLiteral("Hinweis"), QStringLiteral("Zusätzlicher Hinweis")}));
  EXPECT_EQ(G().GCZEITQV1, QStringLiteral("2019WI"));
  EXPECT_EQ(G().GCZEITQV2, QStringLiteral("2018WI"));
  EXPECT_EQ(GETREG_EINZELWERT(nullptr, QStringLiteral("HKCU"), QString(), QStringLiteral("ZeitQV1"), false),
            QStringLiteral("2019WI"));
  for (auto it = saved.begin(); it != saved.end(); ++it) EXPECT_EQ(snapshotTree(data).value(it.key()), it.value());
}


// What a colleague who can write the shared parent may leave there: under
// the journal's name a text of another form naming a folder elsewhere, a
// journal in the program's form written for another folder, with a wrong
// checksum or with a name that leaves the folder, a link to a journal; in
// the staging folder's place a folder everybody may write or a link, with a
// marker. The recovery follows none of it and moves nothing, says what it
// found, and a restore does not start over a staging folder or a missing
// data folder it cannot tell it made. What stands under the journal's name
// alone is nobody's journal and keeps nothing from running: the restore
// writes its journal under a name of its own and leaves it as it is.
TEST_F(Restore, ARecoveryActsOnlyOnWhatTheProgramMadeItself) {
  const QString parent = dir.filePath("QV");
  const QString staging = restoreStagingFolder(data);
  const QString journal = restoreJournal(data);
  const QString autostart = dir.filePath("home/.config/autostart");  // the clerk's, not there yet
  const QString theirs = dir.filePath("Kollege");
  const QString rollbackName = QStringLiteral("Daten_vor_Wiederherstellung_20240101_120000");
  QDir().mkpath(theirs);
  QDir().mkpath(QFileInfo(autostart).absolutePath());
  writeFile(theirs + "/run.sh", "#!/bin/sh\n");
  // The swap in the program's form, without a run's mark.
  const tables::JournalContent swap = swapJournal(QByteArray(), rollbackName);
  const auto plantStaging = [&] {
    writeFile(staging + "/run.sh", "#!/bin/sh\n");
    writeFile(staging + "/.qv-wiederherstellung", "1");
    ::chmod(nat(staging).constData(), 0777);
  };
  const auto dataAway = [&] { ASSERT_EQ(::rename(nat(data).constData(), nat(parent + "/weg").constData()), 0); };
  struct Case {
    const char* what;
    std::function<void()> plant;
    const char* says;
    bool refused = true;  // else only the journal's name holds something
  } cases[] = {
      {"a text of another form naming a folder elsewhere, planted marker, staging for all",
       [&] {
         writeFile(data + "/.qv-wiederherstellung", "1");
         plantStaging();
         writeFile(journal, (autostart + "\n").toUtf8());
       },
       "ihr Inhalt hat nicht die Form"},
      {"the program's form written for another folder, the data folder gone, staging for all",
       [&] {
         tables::JournalContent j = swap;
         j.anchor = theirs;
         writeFile(journal, tables::serializeJournal(j));
         plantStaging();
         dataAway();
       },
       "wurde für den Ordner"},
      {"the program's form with a wrong checksum, the data folder gone, staging for all",
       [&] {
         QByteArray text = tables::serializeJournal(swap);
         text.replace(QByteArray("Daten").toHex(), QByteArray("Datem").toHex());
         writeFile(journal, text);
         plantStaging();
         dataAway();
       },
       "ihre Prüfsumme stimmt nicht"},
      {"the program's form with a name leaving the folder",
       [&] {
         QByteArray text = tables::serializeJournal(swap);
         const qsizetype sum = text.lastIndexOf("PRUEFSUMME ");
         text = text.left(sum) + "DATEI " + QByteArray("../Kollege").toHex() + ' ' + QByteArray("Daten").toHex() + '\n';
         text += "PRUEFSUMME " + QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex() + '\n';
         writeFile(journal, text);
       },
       "ihr Inhalt hat nicht die Form", false},
      {"a link to a journal in the program's form",
       [&] {
         writeFile(theirs + "/journal", tables::serializeJournal(swap));
         ASSERT_EQ(::symlink(nat(theirs + "/journal").constData(), nat(journal).constData()), 0);
       },
       "ist keine gewöhnliche Datei", false},
      {"staging folder that is a link, with a marker, data folder gone",
       [&] {
         writeFile(theirs + "/.qv-wiederherstellung", "1");
         ASSERT_EQ(::symlink(nat(theirs).constData(), nat(staging).constData()), 0);
         dataAway();
       },
       "der Zwischenordner"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QStringList entriesBefore = parentEntries();
    c.plant();
    const QStringList planted = parentEntries();
    const Snapshot dataPlanted = QFileInfo(data).isDir() ? snapshotTree(data) : Snapshot();
    const Snapshot theirsBefore = snapshotTree(theirs);
    const Snapshot stagingBefore = QFileInfo(staging).isDir() && !QFileInfo(staging).isSymLink() ? snapshotTree(staging) : Snapshot();
    boxes().clear();
    bool refused = !c.refused;
    EXPECT_TRUE(completeInterruptedRestore(data + '/', &owner, &refused) || !c.refused);
    EXPECT_EQ(refused, c.refused);
    const QString said = boxTexts();
    EXPECT_TRUE(said.contains(QString::fromUtf8(c.says))) << said.toStdString();
    EXPECT_FALSE(boxes().captions().contains(QStringLiteral("Hinweis"))) << said.toStdString();
    // Nothing moved: the same names beside the data folder, the clerk's places untouched.
    EXPECT_EQ(parentEntries(), planted);
    EXPECT_FALSE(QFileInfo::exists(autostart));
    EXPECT_EQ(snapshotTree(theirs), theirsBefore);
    if (!stagingBefore.isEmpty()) {
      EXPECT_EQ(snapshotTree(staging), stagingBefore);
    }
    // A restore does not start over what it cannot tell it made; beside
    // what stands under the journal's name alone it runs, and leaves it.
    if (QFileInfo(data).isDir() && c.refused) {
      boxes().clear();
      EXPECT_FALSE(runRestore(&owner, {backup, data + '/', QString(), false}).ok);
      EXPECT_TRUE(boxes().captions().contains(QStringLiteral("Problem")));
      EXPECT_EQ(parentEntries(), planted);
      EXPECT_EQ(snapshotTree(data), dataPlanted);
    } else if (!c.refused) {
      boxes().clear();
      const RestoreOutcome out = runRestore(&owner, {backup, data + '/', QString(), false});
      ASSERT_TRUE(out.ok) << boxTexts().toStdString();
      EXPECT_EQ(snapshotTree(data), saved);
      EXPECT_EQ(snapshotTree(out.rollbackFolder), dataPlanted);
      EXPECT_EQ(snapshotTree(theirs), theirsBefore);
      EXPECT_TRUE(parentEntries().contains(QFileInfo(journal).fileName()));
      ASSERT_TRUE(QDir(data).removeRecursively());
      ASSERT_EQ(::rename(nat(out.rollbackFolder).constData(), nat(data).constData()), 0);
    }
    // The administrator clears it away (kept aside: what the next case
    // plants under the same name is another file also on a mount without
    // birth times, and is named anew).
    for (const QString& e : parentEntries()) {
      if (entriesBefore.contains(e) || e == QLatin1String("weg")) continue;
      setAside(parent + '/' + e);
    }
    if (QFileInfo::exists(parent + "/weg")) {
      ASSERT_TRUE(QDir().rename(parent + "/weg", data));
    }
    QFile::remove(data + "/.qv-wiederherstellung");
    QFile::remove(theirs + "/journal");
    QFile::remove(theirs + "/.qv-wiederherstellung");
    ASSERT_EQ(snapshotTree(data), before);
    ASSERT_EQ(parentEntries(), entriesBefore);
    os::reopenDataRoot();
  }
}

// The program's own journal, killed before the swap's exchange or after it,
// in a folder above that others may change (0777): a colleague puts a link
// to his folder under the rollback name the journal names. The recovery
// follows no link and moves nothing onto it, and the colleague's folder
// stays untouched: killed before the exchange, the old data stay; after it,
// the restored data stand under the data folder's name and the former data
// whole beside them. Without the exchange the restore is refused before
// anything moves.
TEST_F(Restore, ALinkUnderANameOfTheOwnJournalIsNeverFollowed) {
  const QString parent = dir.filePath("QV");
  const QString theirs = dir.filePath("Kollege");
  const QString staging = restoreStagingFolder(data);
  writeFile(theirs + "/run.sh", "#!/bin/sh\n");
  writeFile(theirs + "/.qv-wiederherstellung", "1");
  writeFile(theirs + "/.qv-marke", "1");
  const Snapshot theirsBefore = snapshotTree(theirs);
  ASSERT_EQ(::chmod(nat(dir.path()).constData(), 0755), 0);
  ASSERT_EQ(::chmod(nat(parent).constData(), 0777), 0);
  if (!test::mountExchanges(parent)) {
    EXPECT_EQ(killedRestore(QStringLiteral("swap:0")), 1);
    EXPECT_EQ(snapshotTree(data), before);
    EXPECT_EQ(parentEntries(), QStringList{QStringLiteral("Daten")});
    return;
  }
  for (const int writes : {0, 1}) {
    SCOPED_TRACE(writes == 0 ? "nothing swapped yet" : "the exchange done");
    ASSERT_EQ(killedRestore(QStringLiteral("swap:%1").arg(writes)), 3);
    const QString rollback = notedRollback();
    ASSERT_FALSE(rollback.isEmpty());
    ASSERT_FALSE(QFileInfo::exists(rollback));
    ASSERT_EQ(::symlink(nat(theirs).constData(), nat(rollback).constData()), 0);
    boxes().clear();
    completeInterruptedRestore(data + '/', &owner);
    EXPECT_EQ(snapshotTree(theirs), theirsBefore);
    EXPECT_TRUE(QFileInfo(rollback).isSymLink());
    if (writes == 0) {
      EXPECT_EQ(snapshotTree(data), before);
      EXPECT_FALSE(QFileInfo::exists(staging));
    } else {
      // The restored copy under the data folder's name, the former data
      // whole under a rollback name of their own, named as such in the box.
      EXPECT_EQ(snapshotTree(data), saved);
      EXPECT_FALSE(QFileInfo::exists(staging));
      QStringList own = rollbacks();
      own.removeAll(rollback);
      ASSERT_EQ(own.size(), 1);
      EXPECT_EQ(snapshotTree(own.first()), before);
      EXPECT_TRUE(boxTexts().contains(QStringLiteral("Die bisherigen Daten"))) << boxTexts().toStdString();
      EXPECT_TRUE(boxTexts().contains(own.first())) << boxTexts().toStdString();
      ASSERT_TRUE(qv::ORDNERENTFERNEN(nullptr, data, parent, false));
      ASSERT_EQ(::rename(nat(own.first()).constData(), nat(data).constData()), 0);
    }
    // The administrator clears the link away.
    QFile::remove(rollback);
    QFile::remove(restoreJournal(data));
    EXPECT_EQ(parentEntries(), QStringList{QStringLiteral("Daten")});
    ASSERT_EQ(snapshotTree(data), before);
    os::reopenDataRoot();
  }
}

// The staging folder's name planted as a link to a colleague's folder, before
// the run or just before the copy starts: refused with a box naming it,
// nothing copied there, the data path as it was.
TEST_F(Restore, APlantedStagingNameIsRefusedAndNothingIsCopiedThere) {
  const QString staging = restoreStagingFolder(data);
  const QString theirs = dir.filePath("Kollege");
  QDir().mkpath(theirs);
  for (const bool during : {false, true}) {
    SCOPED_TRACE(during ? "planted as the copy begins" : "planted before");
    auto plant = [&] { ASSERT_EQ(::symlink(nat(theirs).constData(), nat(staging).constData()), 0); };
    if (!during) plant();
    setRestoreStepHook([&](const QString& s) {
      if (during && s == QLatin1String("stage")) plant();
    });
    boxes().clear();
    EXPECT_FALSE(runRestore(&owner, {backup, data + '/', QString(), false}).ok);
    setRestoreStepHook({});
    ASSERT_FALSE(boxes().shown().isEmpty());
    EXPECT_EQ(boxes().shown().last().caption, QStringLiteral("Problem"));
    EXPECT_TRUE(boxes().shown().last().text.contains(staging)) << boxes().shown().last().text.toStdString();
    EXPECT_TRUE(QDir(theirs).isEmpty());
    EXPECT_EQ(snapshotTree(data), before);
    QFile::remove(staging);
    EXPECT_EQ(parentEntries(), QStringList{QStringLiteral("Daten")});
  }
}

// Damaged backups as a failing disk or a careless colleague leave them: each
// is refused before the swap with a box naming the table; the data path
// stays as it was. The header fields (dBASE III): record count at bytes 4-7,
// header length at 8-9, record length at 10-11, little-endian.
TEST_F(Restore, ADamagedBackupTableIsRefusedByName) {
  const QString table = backup + "/DEVUDAZI.DBF";
  const QByteArray whole = readFile(table);
  const auto u16 = [&](int at) { return int(quint8(whole[at])) | int(quint8(whole[at + 1])) << 8; };
  const int headerLength = u16(8), recordLength = u16(10);
  ASSERT_EQ(whole.size() >= headerLength + recordLength, true);  // one record (Anna)
  const QString outside = dir.filePath("draussen.DBF");
  writeFile(outside, whole);
  struct Case {
    const char* what;
    std::function<void()> damage;
    const char* says;
  } cases[] = {
      {"header counts 20 records, the file holds one",
       [&] {
         QByteArray b = whole;
         b[4] = 20;
         writeFile(table, b);
       },
       "Laut Dateikopf 20 Sätze"},
      {"only the header",
       [&] { writeFile(table, whole.left(headerLength)); },
       "Laut Dateikopf 1 Sätze"},
      // The first 32 bytes give the header's length; the field descriptors follow.
      {"cut inside the first 32 bytes",
       [&] { writeFile(table, whole.left(16)); },
       "Der Dateikopf ist ungültig: "},
      {"cut after the first 32 bytes, the descriptors missing",
       [&] { writeFile(table, whole.left(32)); },
       "Der Dateikopf ist ungültig: "},
      {"the record zeroed at the tail",
       [&] {
         QByteArray b = whole;
         for (int i = headerLength; i < headerLength + recordLength; ++i) b[i] = '\0';
         writeFile(table, b);
       },
       "Satz 1 hat keine gültige Löschmarke (Byte 0)"},
      {"a link to a file outside the backup",
       [&] {
         QFile::remove(table);
         ASSERT_EQ(::symlink(nat(outside).constData(), nat(table).constData()), 0);
       },
       "DEVUDAZI.DBF: Verknüpfung nicht kopiert (sie zeigt auf "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.damage();
    boxes().clear();
    EXPECT_FALSE(runRestore(&owner, {backup, data + '/', QString(), false}).ok);
    EXPECT_EQ(boxes().captions(), QStringList{QStringLiteral("Problem")});
    const QString text = boxes().shown().value(0).text;
    EXPECT_TRUE(text.contains(QStringLiteral("DEVUDAZI.DBF"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QString::fromUtf8(c.says))) << text.toStdString();
    EXPECT_EQ(snapshotTree(data), before);
    EXPECT_EQ(parentEntries(), QStringList{QStringLiteral("Daten")});
    QFile::remove(table);
    writeFile(table, whole);
  }
}

// A backup without an examinee table replaces the present data only after
// the clerk agreed; No changes nothing.
TEST_F(Restore, ABackupWithoutExamineeTableAsksFirst) {
  QFile::remove(backup + "/DEVUDAZI.DBF");
  boxes().answer(desktop::No);
  EXPECT_FALSE(runRestore(&owner, {backup, data + '/', QString(), false}).ok);
  EXPECT_EQ(boxes().captions(), QStringList{QStringLiteral("Anfrage")});
  EXPECT_TRUE(boxes().shown()[0].text.contains(QStringLiteral("enthält keine Prüflings-Tabelle DEVUDAZI.DBF")));
  EXPECT_EQ(snapshotTree(data), before);
  EXPECT_EQ(parentEntries(), QStringList{QStringLiteral("Daten")});
  boxes().clear();
  boxes().answer(desktop::Yes);
  EXPECT_TRUE(runRestore(&owner, {backup, data + '/', QString(), false}).ok);
  EXPECT_EQ(boxes().captions().value(0), QStringLiteral("Anfrage"));
  EXPECT_TRUE(QFileInfo::exists(data + "/DEVUDAZI.DBF"));  // made empty by the table check
}

// On a file server that cannot exchange two names in one step (no rename
// flags, with hard links or without) the restore renames twice where nobody
// but the user and root may make or remove a name in the folder above the
// data folder (root's 0755): the backup under the data folder's name, the
// former data whole under the rollback name it reports. Where others may
// (the group or everybody, sticky or not) it is refused before anything is
// copied, with a box that names that folder: the data path as it was,
// nothing beside it. Nothing is left in the user's record either way.
// Without a data folder (the emergency road) it restores there.
TEST_F(Restore, OnAFileServerTheRestoreRenamesTwiceOnlyWhereNobodyElseMayChangeTheFolderAbove) {
  const QString parent = dir.filePath("QV");
  const bool flagsRefused = os::detail::renameFlagsRefusedForTests(), linksRefused = !qEnvironmentVariableIsEmpty("QV_TEST_REFUSE_HARD_LINKS");
  const struct {
    mode_t above;
    bool restores;
  } cases[] = {{0755, true}, {0775, false}, {0777, false}, {01777, false}};
  for (const bool hardLinks : {true, false}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(QStringLiteral("%1, folder above %2").arg(hardLinks ? "with hard links" : "without hard links").arg(c.above, 4, 8).toStdString());
      os::detail::setRenameFlagsRefusedForTests(true);
      os::detail::setHardLinksRefusedForTests(!hardLinks);
      ASSERT_EQ(::chmod(nat(parent).constData(), c.above), 0);
      boxes().clear();
      const RestoreOutcome out = runRestore(&owner, {backup, data + '/', QString(), false});
      ASSERT_EQ(::chmod(nat(parent).constData(), 0755), 0);
      const QString said = boxTexts();
      EXPECT_EQ(out.ok, c.restores) << said.toStdString();
      for (const os::OwnWorkEntry& e : os::ownWorkEntries()) ADD_FAILURE() << "left in the record: " << e.path.toStdString();
      if (!c.restores) {
        EXPECT_TRUE(said.contains(parent + QStringLiteral(", in dem der Datenordner liegt"))) << said.toStdString();
        EXPECT_TRUE(said.contains(QStringLiteral("nicht in einem Schritt"))) << said.toStdString();
        EXPECT_EQ(snapshotTree(data), before);
        EXPECT_EQ(parentEntries(), QStringList{QStringLiteral("Daten")});
        continue;
      }
      EXPECT_EQ(snapshotTree(data), saved);
      ASSERT_EQ(rollbacks().size(), 1);
      EXPECT_EQ(out.rollbackFolder, rollbacks().first() + u'/');
      EXPECT_EQ(snapshotTree(rollbacks().first()), before);
      EXPECT_EQ(parentEntries().size(), 2) << parentEntries().join(u' ').toStdString();
      ASSERT_TRUE(QDir(data).removeRecursively());
      ASSERT_EQ(::rename(nat(rollbacks().first()).constData(), nat(data).constData()), 0);
      os::reopenDataRoot();
    }
  }
  ASSERT_TRUE(QDir(data).removeRecursively());
  os::reopenDataRoot();
  EXPECT_TRUE(runRestore(&owner, {backup, data + '/', QString(), false}).ok) << boxTexts().toStdString();
  EXPECT_EQ(snapshotTree(data), saved);
  os::detail::setRenameFlagsRefusedForTests(flagsRefused);
  os::detail::setHardLinksRefusedForTests(linksRefused);
}

// The swap killed right after each of its writes (the exchange or the
// first rename, the former data's or the backup's rename, a removal, the
// journal's removal), in a folder above that the group may write where the
// mount exchanges (else in one only the user may change, where the restore
// renames twice): the next start ends with the old or the new data complete,
// nothing half left beside them, no entry left in the user's record.
TEST_F(Restore, AKillAfterEveryWriteOfTheSwapLeavesOldOrNewComplete) {
  if (test::mountExchanges(dir.filePath("QV"))) ::chmod(nat(dir.filePath("QV")).constData(), 02775);
  bool sawOld = false, sawNew = false;
  for (int n = 0;; ++n) {
    SCOPED_TRACE(n);
    ASSERT_LT(n, 20);
    const int code = killedRestore(QStringLiteral("swap:") + QString::number(n));
    ASSERT_TRUE(code == 3 || code == 0) << code;
    ASSERT_NO_FATAL_FAILURE(recoverAndPutBack(sawOld, sawNew));
    if (code == 0) break;
  }
  EXPECT_TRUE(sawOld);
  EXPECT_TRUE(sawNew);
  ::chmod(nat(dir.filePath("QV")).constData(), 0755);
}

// Killed twice: the swap after each of its writes, then the next start's
// recovery after each of its own; the start after that ends with the old or
// the new data complete, nothing half left beside them, no entry left in
// the user's record.
TEST_F(Restore, ARecoveryKilledAfterEveryWriteIsFinishedByTheNextStart) {
  bool sawOld = false, sawNew = false, sawRecoveryKilled = false;
  for (int n = 0; n < 20; ++n) {
    for (int m = 0; m < 20; ++m) {
      SCOPED_TRACE(QStringLiteral("swap killed after write %1, recovery after write %2").arg(n).arg(m).toStdString());
      const int code = killedRestore(QStringLiteral("swap:") + QString::number(n));
      ASSERT_TRUE(code == 3 || code == 0) << code;
      if (code == 0) {
        // The swap ended whole: nothing to recover.
        ASSERT_EQ(rollbacks().size(), 1);
        EXPECT_EQ(snapshotTree(rollbacks().first()), before);
        EXPECT_EQ(snapshotTree(data), saved);
        ASSERT_TRUE(qv::ORDNERENTFERNEN(nullptr, data, dir.filePath("QV"), false));
        ASSERT_EQ(::rename(nat(rollbacks().first()).constData(), nat(data).constData()), 0);
        os::reopenDataRoot();
        EXPECT_TRUE(sawOld);
        EXPECT_TRUE(sawNew);
        EXPECT_TRUE(sawRecoveryKilled);
        return;
      }
      // The start's recovery in a process of its own, killed after write m.
      const int recovery = test::inChild([&] {
        xbase::detail::setWriteLimitForTests(m);
        completeInterruptedRestore(data + '/');
        return xbase::detail::writesStoppedForTests() ? 1 : 0;
      });
      ASSERT_TRUE(recovery == 0 || recovery == 1) << recovery;
      sawRecoveryKilled = sawRecoveryKilled || recovery == 1;
      os::reopenDataRoot();
      ASSERT_NO_FATAL_FAILURE(recoverAndPutBack(sawOld, sawNew));
      if (recovery == 0) break;  // the recovery ran to its end
    }
  }
  ADD_FAILURE() << "the swap never ended";
}

namespace {

// Runs body as the colleague (another user of the share) in a child process;
// answers its exit code.
int asColleague(const std::function<int()>& body) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::setresgid(4242, 4242, 4242) != 0 || ::setresuid(4242, 4242, 4242) != 0) ::_exit(90);
    ::_exit(body());
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 99;
}

} // namespace

// A colleague who may rename in the shared folder above the data folder (a
// group-writable, not sticky, share) puts the clerk's own folders under the
// restore's working names. No record of the clerk's proves them: the start's
// recovery and a restore name them (the start once) and leave them whole;
// the data path stays as it is.
TEST_F(Restore, TheClerksFoldersUnderTheWorkingNamesAreNeverTakenForTheRestoresOwn) {
  if (::geteuid() != 0) GTEST_SKIP() << "a second user needs root here";
  const QString parent = dir.filePath("QV");
  const QString staging = restoreStagingFolder(data);
  const QString journal = restoreJournal(data);
  const QString earlier = data + "_vor_Wiederherstellung_20230101_120000";  // the clerk's rollback folder
  ASSERT_EQ(::chmod(nat(dir.path()).constData(), 0755), 0);
  ASSERT_EQ(::chmod(nat(parent).constData(), 0777), 0);
  // His journal of the swap in the program's form (checksum right): taken
  // only as far as he could take it himself, and the clerk's folder under
  // the staging name is still no working folder of the clerk's run.
  const QByteArray his = tables::serializeJournal(swapJournal(QByteArray(), QStringLiteral("Daten_vor_Wiederherstellung_20240101_120000")));
  const auto writeHis = [&] {
    const int fd = ::open(nat(journal).constData(), O_CREAT | O_EXCL | O_WRONLY, 0600);  // as the program writes it
    return fd >= 0 && ::write(fd, his.constData(), size_t(his.size())) == his.size() && ::close(fd) == 0;
  };
  struct Case {
    const char* what;
    std::function<int()> colleague;  // run as the colleague
    QString movedName;               // where the clerk's folder stands after it
    QString clerksFolder;            // the clerk's folder that must stay whole
  } cases[] = {
      {"an earlier rollback folder renamed to the staging name",
       [&] { return ::rename(nat(earlier).constData(), nat(staging).constData()); }, staging, earlier},
      {"the data folder renamed to the staging name, a new one made",
       [&] {
         return ::rename(nat(data).constData(), nat(staging).constData()) == 0 && ::mkdir(nat(data).constData(), 0777) == 0
                    ? 0
                    : 1;
       },
       staging, data},
      {"the data folder renamed to the staging name, a journal of his in the program's form",
       [&] { return writeHis() && ::rename(nat(data).constData(), nat(staging).constData()) == 0 ? 0 : 1; }, staging, data},
      {"the data folder renamed to the staging name, a new one made, a journal of his in the program's form",
       [&] {
         return writeHis() && ::rename(nat(data).constData(), nat(staging).constData()) == 0 &&
                        ::mkdir(nat(data).constData(), 0777) == 0
                    ? 0
                    : 1;
       },
       staging, data},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(os::copyTree(data, earlier).ok);
    const Snapshot clerks = snapshotTree(c.clerksFolder);
    ASSERT_GT(clerks.size(), 10);
    ASSERT_EQ(asColleague(c.colleague), 0);
    QStringList planted = parentEntries();
    // The start: named once, nothing moved or removed (his journal, where
    // it is taken for him, goes back and is removed: the staging folder it
    // would remove is not the run's).
    boxes().clear();
    EXPECT_TRUE(completeInterruptedRestore(data + '/'));
    const QString said = boxTexts();
    EXPECT_TRUE(boxes().captions().contains(QStringLiteral("Problem"))) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("liegt der Zwischenordner ") + staging)) << said.toStdString();
    EXPECT_EQ(snapshotTree(c.movedName), clerks);
    if (planted.contains(QFileInfo(journal).fileName()) && !QFileInfo::exists(journal)) {
      EXPECT_TRUE(said.contains(QStringLiteral("bleibt stehen"))) << said.toStdString();
      planted.removeAll(QFileInfo(journal).fileName());
    }
    EXPECT_EQ(parentEntries(), planted);
    boxes().clear();
    EXPECT_TRUE(completeInterruptedRestore(data + '/'));
    EXPECT_TRUE(boxes().shown().isEmpty()) << "named once";
    // A restore does not start over it, and says why.
    boxes().clear();
    EXPECT_FALSE(runRestore(&owner, {backup, data + '/', QString(), false}).ok);
    EXPECT_TRUE(boxes().captions().contains(QStringLiteral("Problem")));
    EXPECT_EQ(snapshotTree(c.movedName), clerks);
    EXPECT_EQ(parentEntries(), planted);
    // The administrator puts things back. What goes is kept aside (not
    // removed): what the next case plants is another thing, named anew, also
    // on a mount without birth times, where a removed one's number would be
    // handed to the next folder made.
    if (QFileInfo::exists(journal)) setAside(journal);
    if (c.clerksFolder == data) {
      if (QFileInfo::exists(data)) setAside(data);
      setAside(earlier);
      // As a copy: the next case plants a folder not named before.
      ASSERT_TRUE(os::copyTree(staging, parent + "/neu").ok);
      ASSERT_TRUE(QDir().rename(parent + "/neu", data));
      setAside(staging);
    } else {
      ASSERT_TRUE(QDir().rename(staging, c.clerksFolder));
      setAside(earlier);
    }
    ASSERT_EQ(snapshotTree(data), before);
    ASSERT_EQ(parentEntries(), QStringList{QStringLiteral("Daten")});
    os::reopenDataRoot();  // and starts the program anew
  }
  {
    // In a sticky folder above he may not move the clerk's data folder: his
    // journal that does is named and nothing of it is taken.
    SCOPED_TRACE("a sticky folder above, his journal moving the data folder aside and his folder into its place");
    ASSERT_EQ(::chmod(nat(parent).constData(), 01777), 0);
    ASSERT_EQ(asColleague([&] {
                const QByteArray run = "#!/bin/sh\n";
                if (::mkdir(nat(staging).constData(), 0777) != 0 || ::chmod(nat(staging).constData(), 0777) != 0) return 1;
                const int fd = ::open(nat(staging + "/run.sh").constData(), O_CREAT | O_EXCL | O_WRONLY, 0755);
                const bool ok = fd >= 0 && ::write(fd, run.constData(), size_t(run.size())) == run.size() && ::close(fd) == 0;
                return ok && writeHis() ? 0 : 1;
              }),
              0);
    const QStringList planted = parentEntries();
    const Snapshot hisFolder = snapshotTree(staging);
    const QString said = refusingRecovery();
    EXPECT_TRUE(said.contains(QStringLiteral("wird nicht befolgt"))) << said.toStdString();
    EXPECT_EQ(snapshotTree(data), before);
    EXPECT_EQ(snapshotTree(staging), hisFolder);
    EXPECT_EQ(parentEntries(), planted);
    QFile::remove(journal);
    ASSERT_TRUE(qv::ORDNERENTFERNEN(nullptr, staging, parent, false));
    ASSERT_EQ(parentEntries(), QStringList{QStringLiteral("Daten")});
  }
}

namespace {

// Every folder and file below root (root itself too) whose mode or group is
// not the one expected, as "path mode group" lines.
QStringList offModes(const QString& root, unsigned file, unsigned folder, gid_t group) {
  QStringList off;
  auto check = [&](const QString& path) {
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) {
      off << path + " fehlt";
      return;
    }
    const unsigned want = S_ISDIR(st.st_mode) ? folder : file;
    if ((st.st_mode & 07777) != want || (group != gid_t(-1) && st.st_gid != group))
      off << QStringLiteral("%1 %2 %3").arg(path).arg(st.st_mode & 07777, 0, 8).arg(st.st_gid);
  };
  check(root);
  QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
  while (it.hasNext()) check(it.next());
  return off;
}

} // namespace

// A shared data folder (2775, the office group) with a colleague's
// world-writable period folder (2777) and file (0666), backed up and
// restored by a clerk with umask 000: the backup holds what the data folder
// prescribes (folders 2775, files 0664, the office group), and the restore
// gives it back the same way, the data folder itself included: no
// world-write bit anywhere, and the colleague can still save.
TEST_F(Restore, BackupAndRestoreKeepTheModesTheDataFolderPrescribes) {
  const bool twoUsers = canPlayOtherUser();
  ::chmod(QFile::encodeName(dir.path()).constData(), 0755);
  ::chmod(QFile::encodeName(dir.filePath("QV")).constData(), 0755);
  const auto enc = [](const QString& p) { return QFile::encodeName(p); };
  ASSERT_EQ(::chmod(enc(data).constData(), 02775), 0);
  const QString period = data + "/2024SO", theirs = period + "/Liesmich.Txt";
  ASSERT_EQ(::chmod(enc(period).constData(), 02777), 0);
  ASSERT_EQ(::chmod(enc(theirs).constData(), 0666), 0);
  if (twoUsers) {
    ASSERT_EQ(::chown(enc(data).constData(), 0, kOfficeGid), 0);
    ASSERT_EQ(::chown(enc(period).constData(), kColleagueUid, kOfficeGid), 0);
    ASSERT_EQ(::chown(enc(theirs).constData(), kColleagueUid, kOfficeGid), 0);
    ASSERT_EQ(::chmod(enc(period).constData(), 02777), 0);
  }
  const gid_t group = twoUsers ? kOfficeGid : gid_t(-1);
  const QString backups = dir.filePath("Sicherung2/");
  QDir().mkpath(backups);
  G().GCSICHPFAD = backups;
  const mode_t saved = qv::os::setProcessUmask(0);
  {
    SICH_WND w(&owner);
    ASSERT_TRUE(w.SETUP());
    w.PSHOK();
  }
  const QStringList made = QDir(backups).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
  ASSERT_EQ(made.size(), 1) << boxes().captions().join(u',').toStdString();
  const QString copy = backups + made.first();
  EXPECT_EQ(offModes(copy, 0664, 02775, group).join(u'\n').toStdString(), "");
  boxes().clear();
  const RestoreOutcome out = runRestore(&owner, {copy, data + '/', QString(), false});
  qv::os::setProcessUmask(saved);
  ASSERT_TRUE(out.ok) << boxes().shown().value(0).text.toStdString();
  EXPECT_EQ(offModes(data, 0664, 02775, group).join(u'\n').toStdString(), "");
  EXPECT_EQ(readFile(theirs), readFile(copy + "/2024SO/Liesmich.Txt"));
  if (twoUsers) {
    EXPECT_EQ(asUser(kColleagueUid, kOfficeGid, [&] {
                const int table = ::open(enc(data + "/DEVUDAZI.DBF").constData(), O_RDWR);
                const int added = ::open(enc(period + "/neu.txt").constData(), O_WRONLY | O_CREAT | O_EXCL, 0664);
                return table >= 0 && added >= 0 ? 0 : 1;
              }),
              0);
  }
}

namespace {

// Gives path and everything below it to uid and gid (links not followed).
bool giveTree(const QString& path, uid_t uid, gid_t gid) {
  bool ok = ::lchown(nat(path).constData(), uid, gid) == 0;
  QDirIterator it(path, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
  while (it.hasNext()) ok = ::lchown(nat(it.next()).constData(), uid, gid) == 0 && ok;
  return ok;
}

} // namespace

// The clerk restores (a user who is not root) while a colleague of his
// office group, whenever the restore is about to take a step on a name
// beside the data folder, makes a folder under the data folder's name and
// under the rollback names of that minute. The data folder's name is never
// free for him: on a disk that exchanges two names in one step the two
// folders change places that way, whatever the rights on the folder above;
// without that exchange the restore renames twice where only the clerk (and
// root) may make names in the folder above, and is refused before anything
// is copied, with a box naming that folder, where the colleague may too. Success is said only
// with the restored copy under the data folder's name and the former data
// whole under the rollback name it reports.
TEST_F(Restore, TheDataFolderNameIsNeverFreeForAColleagueAndSuccessMeansBothNamesHoldTheirData) {
  if (!canPlayOtherUser()) GTEST_SKIP() << "two users need root here";
  const QString parent = dir.filePath("QV");
  const QString stamp = QStringLiteral("Daten_vor_Wiederherstellung_20240502_080000");
  ASSERT_EQ(::chmod(nat(dir.path()).constData(), 0755), 0);
  ASSERT_EQ(::chmod(nat(dir.filePath("Sicherung")).constData(), 0755), 0);
  ASSERT_TRUE(giveTree(data, kClerkUid, kOfficeGid));
  ASSERT_EQ(::chmod(nat(data).constData(), 02775), 0);
  const QString store = dir.filePath("clerk-store");
  ASSERT_TRUE(QDir().mkpath(store));
  ASSERT_TRUE(giveTree(store, kClerkUid, kOfficeGid));
  const Snapshot pristine = snapshotTree(data);
  const QString kept = dir.filePath("unberuehrt");
  ASSERT_TRUE(os::copyTree(data, kept).ok);
  // What the colleague makes (as far as he may): the data folder's name and
  // the rollback names of the restore's minute.
  const QStringList hisNames{QStringLiteral("Daten"), stamp, stamp + QStringLiteral("_2"), stamp + QStringLiteral("_3")};
  struct Case {
    const char* what;
    bool exchanges;   // the file system exchanges two names in one step
    uid_t parentOwner;
    mode_t parentMode;
    bool restores;    // else refused before anything is copied
  } cases[] = {
      {"a disk with the exchange, the shared folder above (3775)", true, 0, 03775, true},
      {"a file server without rename flags, the shared folder above (3775)", false, 0, 03775, false},
      {"a file server without rename flags, the clerk's own folder above (0755)", false, kClerkUid, 0755, true},
  };
  const bool mountExchanges = test::mountExchanges(parent);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.exchanges && !mountExchanges) continue;  // a file server: its cases are the others
    ASSERT_EQ(::chown(nat(parent).constData(), c.parentOwner, kOfficeGid), 0);
    ASSERT_EQ(::chmod(nat(parent).constData(), c.parentMode), 0);
    const QString rollbackFile = dir.filePath("rollback.txt");
    QFile::remove(rollbackFile);
    writeFile(rollbackFile, QByteArray());
    ASSERT_EQ(::chown(nat(rollbackFile).constData(), kClerkUid, kOfficeGid), 0);
    const int result = asClerkBesideColleague(kClerkUid, kOfficeGid, [&] {
      qputenv("QV_REGISTRY_DIR", nat(store));
      os::detail::setRenameFlagsRefusedForTests(!c.exchanges);
      os::detail::setHardLinksRefusedForTests(!c.exchanges);
      base::setFixedNow(QDateTime(QDate(2024, 5, 2), QTime(8, 0)));
      G().GCDATENPFAD = data + '/';
      os::reopenDataRoot();
      bool swapping = false;
      int planted = 0;
      const auto plant = [&] {
        colleagueMeanwhile(kColleagueUid, kOfficeGid, [&] {
          for (const QString& name : hisNames)
            if (::mkdir(nat(parent + '/' + name).constData(), 0777) == 0) ++planted;
          return true;
        });
      };
      setRestoreStepHook([&](const QString& step) {
        if (step == QLatin1String("journal")) swapping = true;
        if (swapping) plant();
      });
      os::detail::setBeforeFolderActForTests([&](const char*) {
        if (swapping) plant();
      });
      boxes().clear();
      const RestoreOutcome out = runRestore(&owner, {backup, data + '/', QString(), false});
      os::detail::setBeforeFolderActForTests({});
      setRestoreStepHook({});
      writeFile(rollbackFile, out.rollbackFolder.toUtf8());
      if (c.restores) return out.ok ? 0 : 10;
      if (out.ok) return 11;
      return boxTexts().contains(parent + QStringLiteral(", in dem der Datenordner liegt")) ? 0 : 12;
    });
    EXPECT_EQ(result, 0);
    const QString rollback = QString::fromUtf8(readFile(rollbackFile));
    if (c.restores) {
      EXPECT_EQ(snapshotTree(data), saved);
      ASSERT_FALSE(rollback.isEmpty());
      EXPECT_EQ(snapshotTree(rollback), pristine);
      struct stat st {};
      ASSERT_EQ(::stat(nat(data).constData(), &st), 0);
      EXPECT_EQ(st.st_uid, kClerkUid) << "the data folder is the clerk's copy";
      // Beside it only the rollback folder and what the colleague made himself (his, and empty).
      for (const QString& e : parentEntries()) {
        if (e == QLatin1String("Daten") || parent + '/' + e + '/' == rollback) continue;
        ASSERT_EQ(::stat(nat(parent + '/' + e).constData(), &st), 0);
        EXPECT_EQ(st.st_uid, kColleagueUid) << e.toStdString();
        EXPECT_TRUE(QDir(parent + '/' + e).isEmpty()) << e.toStdString();
      }
    } else {
      EXPECT_EQ(snapshotTree(data), pristine);
      EXPECT_EQ(parentEntries(), QStringList{QStringLiteral("Daten")});
    }
    // The old data back under the data folder's name for the next case.
    ASSERT_EQ(::chown(nat(parent).constData(), 0, 0), 0);
    ASSERT_EQ(::chmod(nat(parent).constData(), 0755), 0);
    for (const QString& e : parentEntries()) ASSERT_TRUE(QDir(parent + '/' + e).removeRecursively());
    QDirIterator files(kept, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    ASSERT_TRUE(QDir().mkpath(data));
    while (files.hasNext()) {
      const QString from = files.next(), to = data + from.mid(kept.size());
      ASSERT_TRUE(files.fileInfo().isDir() ? QDir().mkpath(to) : QFile::copy(from, to)) << to.toStdString();
    }
    ASSERT_TRUE(giveTree(data, kClerkUid, kOfficeGid));
    ASSERT_EQ(::chmod(nat(data).constData(), 02775), 0);
    ASSERT_EQ(snapshotTree(data), pristine);
  }
}

// A restore an earlier release left between its renames: its journal in the
// earlier form (no run's mark), the data folder under its rollback name, the
// backup in the staging folder, nothing of it proven by this user's record.
// The start, and a restore asked for, name the folder that holds the former
// data, the staging folder with the backup and what to rename to what;
// nothing is called a leftover to remove, and nothing is moved.
TEST_F(Restore, ARestoreAnEarlierReleaseLeftBetweenItsRenamesIsNamedWithWhatGoesBackWhere) {
  const QString parent = dir.filePath("QV");
  const QString rollbackName = QStringLiteral("Daten_vor_Wiederherstellung_20240101_120000");
  const QString rollback = parent + u'/' + rollbackName;
  const QString staging = restoreStagingFolder(data);
  const QString journal = restoreJournal(data);
  writeFile(journal, tables::serializeJournal(swapJournal(QByteArray(), rollbackName)));
  ASSERT_EQ(::chmod(nat(journal).constData(), 0600), 0);
  ASSERT_EQ(::rename(nat(data).constData(), nat(rollback).constData()), 0);
  ASSERT_TRUE(os::copyTree(backup, staging).ok);
  writeFile(staging + "/.qv-wiederherstellung", "1");
  const QStringList planted = parentEntries();
  for (const bool asked : {false, true}) {
    SCOPED_TRACE(asked ? "a restore asked for" : "the start");
    boxes().clear();
    bool refused = false;
    completeInterruptedRestore(data + '/', &owner, asked ? &refused : nullptr);
    const QString said = boxTexts();
    EXPECT_TRUE(said.contains(rollback + QStringLiteral(" wieder in ") + data + QStringLiteral(" umbenennen"))) << said.toStdString();
    EXPECT_TRUE(said.contains(staging + QStringLiteral(" in ") + data)) << said.toStdString();
    EXPECT_FALSE(said.contains(QStringLiteral("Reste"))) << said.toStdString();
    if (asked) {
      EXPECT_TRUE(refused);
    }
    EXPECT_EQ(parentEntries(), planted);
    EXPECT_EQ(snapshotTree(rollback), before);
    EXPECT_EQ(snapshotTree(staging).value(QStringLiteral("DEVUDAZI.DBF")), saved.value(QStringLiteral("DEVUDAZI.DBF")));
  }
}

// What a colleague leaves under the name of the restore's journal (a file of
// another form, a folder, a FIFO; his, made as he may in a shared folder
// above) is nothing the restore follows and nothing in its way: the restore
// writes its journal under a name of its own, a kill after its exchange is
// finished by the next start, and the colleague's thing stays as it was.
TEST_F(Restore, WhatAColleagueLeavesUnderTheJournalsNameKeepsNoRestoreFromRunning) {
  if (!canPlayOtherUser()) GTEST_SKIP() << "a second user needs root here";
  const QString parent = dir.filePath("QV");
  if (!test::mountExchanges(parent)) GTEST_SKIP() << "the mount cannot exchange two names: the restore is refused there";
  const QByteArray journal = nat(restoreJournal(data));
  ASSERT_EQ(::chmod(nat(dir.path()).constData(), 0755), 0);
  const struct Plant {
    const char* what;
    std::function<bool()> make;
  } plants[] = {
      {"a file of another form", [&] {
         const int fd = ::open(journal.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
         return fd >= 0 && ::write(fd, "fremd\n", 6) == 6 && ::close(fd) == 0;
       }},
      {"a folder", [&] { return ::mkdir(journal.constData(), 0700) == 0; }},
      {"a FIFO", [&] { return ::mkfifo(journal.constData(), 0600) == 0; }},
  };
  for (const Plant& p : plants) {
    SCOPED_TRACE(p.what);
    ASSERT_EQ(::chmod(nat(parent).constData(), 0777), 0);
    ASSERT_EQ(asColleague([&] { return p.make() ? 0 : 1; }), 0);
    struct stat planted {};
    ASSERT_EQ(::lstat(journal.constData(), &planted), 0);
    ASSERT_EQ(killedRestore(QStringLiteral("swap:1")), 3);
    boxes().clear();
    bool refused = true;
    completeInterruptedRestore(data + '/', &owner, &refused);
    EXPECT_FALSE(refused) << boxTexts().toStdString();
    EXPECT_EQ(snapshotTree(data), saved);
    ASSERT_EQ(rollbacks().size(), 1);
    EXPECT_EQ(snapshotTree(rollbacks().first()), before);
    struct stat now {};
    ASSERT_EQ(::lstat(journal.constData(), &now), 0);
    EXPECT_EQ(now.st_ino, planted.st_ino);
    EXPECT_EQ(now.st_uid, planted.st_uid);
    // Nothing of the run left beside them: no staging folder, no journal under another name.
    EXPECT_FALSE(QFileInfo::exists(restoreStagingFolder(data)));
    for (const QString& name : tables::journalNames(restoreJournal(data)).mid(1)) EXPECT_FALSE(QFileInfo::exists(name)) << name.toStdString();
    // A restore asked for now runs too.
    ASSERT_TRUE(QDir(data).removeRecursively());
    ASSERT_EQ(::rename(nat(rollbacks().first()).constData(), nat(data).constData()), 0);
    os::reopenDataRoot();
    base::setFixedNow(QDateTime(QDate(2024, 5, 2), QTime(8, 0)));
    EXPECT_TRUE(runRestore(&owner, {backup, data + '/', QString(), false}).ok) << boxTexts().toStdString();
    base::setFixedNow({});
    EXPECT_EQ(snapshotTree(data), saved);
    ASSERT_EQ(rollbacks().size(), 1);
    ASSERT_TRUE(QDir(data).removeRecursively());
    ASSERT_EQ(::rename(nat(rollbacks().first()).constData(), nat(data).constData()), 0);
    os::reopenDataRoot();
    ASSERT_EQ(::chmod(nat(parent).constData(), 0755), 0);
    ASSERT_EQ(S_ISDIR(planted.st_mode) ? ::rmdir(journal.constData()) : ::unlink(journal.constData()), 0);
  }
}

// The swap meets another folder under the data folder's name (put there
// after the journal was written, with a file of its own in it): none of the
// steps acts on it, whether they exchange or rename twice. The restore says
// it failed, though its journal was taken to its end; the other folder and
// the former data (where the planter put them) stay whole, the staging
// folder goes and nothing is left in the user's record.
TEST_F(Restore, ASwapThatMeetsAnotherFolderUnderTheDataFoldersNameIsNoSuccess) {
  const QString aside = dir.filePath("QV/Daten.weg");
  setRestoreStepHook([&](const QString& s) {
    if (s != QLatin1String("swap")) return;
    ASSERT_EQ(::rename(nat(data).constData(), nat(aside).constData()), 0);
    writeFile(data + "/fremd.txt", "ein anderer Ordner");
  });
  boxes().clear();
  const RestoreOutcome out = runRestore(&owner, {backup, data + '/', QString(), false});
  setRestoreStepHook({});
  EXPECT_FALSE(out.ok);
  EXPECT_TRUE(out.rollbackFolder.isEmpty());
  EXPECT_TRUE(boxes().captions().contains(QStringLiteral("Problem"))) << boxTexts().toStdString();
  EXPECT_EQ(snapshotTree(data), (Snapshot{{QStringLiteral("fremd.txt"), QByteArray("ein anderer Ordner")}}));
  EXPECT_EQ(snapshotTree(aside), before);
  EXPECT_EQ(parentEntries(), (QStringList{QStringLiteral("Daten"), QStringLiteral("Daten.weg")}));
  for (const os::OwnWorkEntry& e : os::ownWorkEntries()) ADD_FAILURE() << "left in the record: " << e.path.toStdString();
}

// Without a data folder (the emergency road) the restore killed right after
// each write of its swap (the rename into the free name, each mark's
// removal, the journal's removal): the next start leaves either no data
// folder and nothing beside it, or the backup whole under the data folder's
// name without the run's marks in it; nothing stays in the user's record,
// and the next restore runs.
TEST_F(Restore, TheEmergencyRoadKilledAfterEveryWriteLeavesNoMarksInTheDataFolder) {
  ASSERT_TRUE(QDir(data).removeRecursively());
  os::reopenDataRoot();
  bool sawNew = false;
  for (int n = 0;; ++n) {
    SCOPED_TRACE(n);
    ASSERT_LT(n, 20);
    const int code = killedRestore(QStringLiteral("swap:") + QString::number(n));
    ASSERT_TRUE(code == 3 || code == 0) << code;
    boxes().clear();
    bool refused = true;
    completeInterruptedRestore(data + '/', &owner, &refused);
    EXPECT_FALSE(refused) << boxTexts().toStdString();
    if (QFileInfo::exists(data)) {
      sawNew = true;
      EXPECT_EQ(snapshotTree(data), saved);
      EXPECT_FALSE(QFileInfo::exists(data + "/.qv-marke"));
      EXPECT_FALSE(QFileInfo::exists(data + "/.qv-wiederherstellung"));
      EXPECT_EQ(parentEntries(), QStringList{QStringLiteral("Daten")});
    } else {
      EXPECT_TRUE(parentEntries().isEmpty()) << parentEntries().join(u' ').toStdString();
    }
    for (const os::OwnWorkEntry& e : os::ownWorkEntries()) ADD_FAILURE() << "left in the record: " << e.path.toStdString();
    if (code == 0) break;
    ASSERT_TRUE(!QFileInfo::exists(data) || QDir(data).removeRecursively());
    os::reopenDataRoot();
  }
  EXPECT_TRUE(sawNew);
  ASSERT_TRUE(QDir(data).removeRecursively());
  os::reopenDataRoot();
  EXPECT_TRUE(runRestore(&owner, {backup, data + '/', QString(), false}).ok) << boxTexts().toStdString();
  EXPECT_EQ(snapshotTree(data), saved);
}

// A backup stopped before it was finished leaves its working folder
// (".<name>.unvollstaendig" with the run's mark in it) beside the finished
// ones. Chosen in the restore window, or handed to the restore: refused
// before anything is copied, named as an unfinished backup; so is a folder
// that holds such a working folder, the same folder under a backup's final
// name (the run's mark and no mark of a finished backup: what a stopped
// backup holds, whatever it is called), and one whose finished mark is
// spoilt. The data path stays as it was. A folder with the mark of a
// finished backup is finished, also with a run's mark still in it (a kill
// between the backup's rename and the removal of the run's mark): it is
// restored, without the marks.
TEST_F(Restore, AStoppedBackupsWorkingFolderIsRefusedAsAnUnfinishedBackup) {
  const QString working = dir.filePath("Sicherung/.20240404_101010_Daten_kpl.unvollstaendig");
  const QString renamed = dir.filePath("Sicherung/20240404_101010_Daten_kpl");
  const QString spoilt = dir.filePath("Sicherung/20240404_111111_Daten_kpl");
  const QString marked = dir.filePath("Sicherung/20240405_101010_Daten_kpl");
  const QByteArray mark = "QV-ARBEITSMARKE 0123456789abcdef0123456789abcdef\n";
  ASSERT_TRUE(os::copyTree(backup, working).ok);
  writeFile(working + "/.qv-marke", mark);
  ASSERT_TRUE(os::copyTree(working, renamed).ok);
  ASSERT_TRUE(os::copyTree(working, spoilt).ok);
  writeFile(spoilt + "/.qv-sicherung", "QV-ARBEITSMARKE\n");
  ASSERT_TRUE(os::copyTree(working, marked).ok);
  writeFile(marked + "/.qv-sicherung", mark);
  for (const QString& chosen : {working, dir.filePath("Sicherung"), renamed, spoilt}) {
    SCOPED_TRACE(chosen.toStdString());
    const QString why = restoreRefusal(chosen, data + '/');
    EXPECT_TRUE(why.contains(QStringLiteral("unvollständige Datensicherung"))) << why.toStdString();
    EXPECT_TRUE(why.contains(chosen)) << why.toStdString();
    boxes().clear();
    EXPECT_FALSE(runRestore(&owner, {chosen, data + '/', QString(), false}).ok);
    EXPECT_TRUE(boxTexts().contains(QStringLiteral("unvollständige Datensicherung"))) << boxTexts().toStdString();
    // The window offers no Execute for it, and its box says why.
    SICHIMPORT_WND w(&owner);
    ASSERT_TRUE(w.SETUP(false));
    boxes().clear();
    boxes().answerFile(chosen);
    w.PSHPFAD();
    EXPECT_FALSE(w.control(QStringLiteral("PSHOK"))->isEnabled());
    EXPECT_TRUE(boxTexts().contains(QStringLiteral("unvollständige Datensicherung"))) << boxTexts().toStdString();
    EXPECT_EQ(snapshotTree(data), before);
    EXPECT_EQ(parentEntries(), QStringList{QStringLiteral("Daten")});
  }
  // The finished backups beside them are restored, the one with the mark whole without it.
  EXPECT_TRUE(restoreRefusal(backup, data + '/').isEmpty());
  EXPECT_TRUE(restoreRefusal(marked, data + '/').isEmpty()) << restoreRefusal(marked, data + '/').toStdString();
  ASSERT_TRUE(runRestore(&owner, {marked, data + '/', QString(), false}).ok) << boxTexts().toStdString();
  os::reopenDataRoot();
  EXPECT_EQ(snapshotTree(data), saved);
}

// A backup whose entries cannot be read (a file server answers the reading
// of the folder with an I/O error) cannot be told from an unfinished one: the
// restore is refused before anything is copied, and the refusal names the
// folder that cannot be read. The data path stays as it was.
TEST_F(Restore, ABackupWhoseListingFailsIsRefusedByName) {
  const QString said = dir.filePath("gesagt");
  const int code = inChild([&] {
    if (!listingsFailFromNow()) return 77;
    const QString why = restoreRefusal(backup, data + '/');
    boxes().clear();
    const bool ran = runRestore(&owner, {backup, data + '/', QString(), false}).ok;
    writeFile(said, (why + "\n---\n" + boxTexts()).toUtf8());
    return ran ? 1 : 0;
  });
  if (code == 77) GTEST_SKIP() << "no system call filter to be had";
  EXPECT_EQ(code, 0);
  const QString text = QString::fromUtf8(readFile(said));
  EXPECT_TRUE(text.contains(QStringLiteral("Der Ordner ") + backup + QStringLiteral(" kann nicht gelesen werden"))) << text.toStdString();
  EXPECT_EQ(text.count(QStringLiteral("kann nicht gelesen werden")), 2) << text.toStdString();
  EXPECT_EQ(snapshotTree(data), before);
  EXPECT_EQ(parentEntries(), QStringList{QStringLiteral("Daten")});
}

namespace {

// The clerk's run in a child process of its own (his private store, the
// data path held anew), with the restore's steps hooked; answers its exit
// code. What the child writes to report goes to the file named there.
int asClerk(const QString& store, const QString& data, const std::function<int()>& body) {
  return test::inChild(
      [&] {
        qputenv("QV_REGISTRY_DIR", nat(store));
        G().GCDATENPFAD = data + '/';
        os::reopenDataRoot();
        return body();
      },
      kClerkUid, kOfficeGid);
}

} // namespace

// The clerk (not root) restores in the office's shared folder above the
// data folder (3775) on a disk that exchanges two names; the colleague reads
// the rollback name from the readable journal and puts a file of his under
// it, while the clerk's swap runs or after a kill right after its exchange.
// The former data are never called leftovers: they get a rollback name of
// their own (the restore says it succeeded and names it; the next start
// names them as the former data with what may be done), the colleague's
// file stays his, and the next restore runs.
TEST_F(Restore, ATakenRollbackNameLeavesTheFormerDataNamedAsSuchAndTheNextRestoreRuns) {
  if (!canPlayOtherUser()) GTEST_SKIP() << "two users need root here";
  const QString parent = dir.filePath("QV");
  if (!test::mountExchanges(parent))
    GTEST_SKIP() << "without the exchange only the clerk may make names in the folder above: nobody takes the rollback name";
  ASSERT_EQ(::chmod(nat(dir.path()).constData(), 0755), 0);
  ASSERT_EQ(::chmod(nat(dir.filePath("Sicherung")).constData(), 0755), 0);
  ASSERT_TRUE(giveTree(data, kClerkUid, kOfficeGid));
  ASSERT_EQ(::chmod(nat(data).constData(), 02775), 0);
  ASSERT_EQ(::chown(nat(parent).constData(), 0, kOfficeGid), 0);
  ASSERT_EQ(::chmod(nat(parent).constData(), 03775), 0);
  const QString store = dir.filePath("clerk-store");
  ASSERT_TRUE(QDir().mkpath(store));
  ASSERT_TRUE(giveTree(store, kClerkUid, kOfficeGid));
  const QString report = dir.filePath("bericht.txt");
  writeFile(report, QByteArray());
  ASSERT_EQ(::chown(nat(report).constData(), kClerkUid, kOfficeGid), 0);
  const Snapshot pristine = snapshotTree(data);
  QString his;  // the colleague's file under the rollback name
  const auto plant = [&] {
    his = notedRollback();
    return !his.isEmpty() && asUser(kColleagueUid, kOfficeGid, [&] {
             const int fd = ::open(nat(his).constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
             return fd >= 0 && ::write(fd, "meins", 5) == 5 && ::close(fd) == 0 ? 0 : 1;
           }) == 0;
  };
  const auto expectHisFileAndTheFormerDataApart = [&]() -> QString {
    EXPECT_EQ(readFile(his), QByteArray("meins"));
    struct stat st {};
    EXPECT_EQ(::stat(nat(his).constData(), &st), 0);
    EXPECT_EQ(st.st_uid, kColleagueUid);
    EXPECT_FALSE(QFileInfo::exists(restoreStagingFolder(data)));
    EXPECT_EQ(snapshotTree(data), saved);
    QStringList own = rollbacks();
    own.removeAll(his);
    EXPECT_EQ(own.size(), 1) << own.join(u' ').toStdString();
    if (own.size() != 1) return QString();
    EXPECT_EQ(snapshotTree(own.first()), pristine);
    return own.first();
  };
  const auto putBack = [&](const QString& former) {
    ASSERT_TRUE(QDir(data).removeRecursively());
    ASSERT_EQ(::rename(nat(former).constData(), nat(data).constData()), 0);
    ASSERT_TRUE(QFile::remove(his));
    ASSERT_EQ(snapshotTree(data), pristine);
  };

  {
    SCOPED_TRACE("taken while the swap runs");
    const int code = asClerkBesideColleague(kClerkUid, kOfficeGid, [&] {
      qputenv("QV_REGISTRY_DIR", nat(store));
      G().GCDATENPFAD = data + '/';
      os::reopenDataRoot();
      setRestoreStepHook([&](const QString& s) {
        if (s == QLatin1String("swap")) colleagueMeanwhile(kColleagueUid, kOfficeGid, [&] {
          const int fd = ::open(nat(notedRollback()).constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
          return fd >= 0 && ::write(fd, "meins", 5) == 5 && ::close(fd) == 0;
        });
      });
      boxes().clear();
      const RestoreOutcome out = runRestore(&owner, {backup, data + '/', QString(), false});
      writeFile(report, out.rollbackFolder.toUtf8());
      return out.ok ? 0 : 10;
    });
    EXPECT_EQ(code, 0);
    for (const QString& r : rollbacks())
      if (QFileInfo(r).isFile()) his = r;
    ASSERT_FALSE(his.isEmpty());
    const QString former = expectHisFileAndTheFormerDataApart();
    ASSERT_FALSE(former.isEmpty());
    EXPECT_EQ(QString::fromUtf8(readFile(report)), former + u'/');
    putBack(former);
  }
  {
    SCOPED_TRACE("taken after a kill right after the exchange");
    const int killed = asClerk(store, data, [&] {
      setRestoreStepHook([](const QString& s) {
        if (s == QLatin1String("swap")) xbase::detail::setWriteLimitForTests(1);
        if (s == QLatin1String("swapped") && xbase::detail::writesStoppedForTests()) ::_exit(3);
      });
      runRestore(nullptr, {backup, data + '/', QString(), false});
      return 0;
    });
    ASSERT_EQ(killed, 3);
    ASSERT_TRUE(plant());
    const int started = asClerk(store, data, [&] {
      boxes().clear();
      bool refused = true;
      completeInterruptedRestore(data + '/', &owner, &refused);
      writeFile(report, boxTexts().toUtf8());
      return refused ? 1 : 0;
    });
    EXPECT_EQ(started, 0);
    const QString said = QString::fromUtf8(readFile(report));
    const QString former = expectHisFileAndTheFormerDataApart();
    ASSERT_FALSE(former.isEmpty());
    EXPECT_TRUE(said.contains(QStringLiteral("Die bisherigen Daten"))) << said.toStdString();
    EXPECT_TRUE(said.contains(former)) << said.toStdString();
    EXPECT_FALSE(said.contains(QStringLiteral("Reste"))) << said.toStdString();
    EXPECT_FALSE(QFileInfo::exists(restoreJournal(data)));
    // The next restore runs, and leaves the former data where they are.
    base::setFixedNow(QDateTime(QDate(2024, 5, 2), QTime(8, 0)));
    EXPECT_EQ(asClerk(store, data, [&] { return runRestore(nullptr, {backup, data + '/', QString(), false}).ok ? 0 : 1; }), 0);
    base::setFixedNow({});
    EXPECT_EQ(snapshotTree(data), saved);
    EXPECT_EQ(snapshotTree(former), pristine);
  }
}

// The same taken rollback name (the colleague puts his file there while the
// swap runs), the clerk's swap killed after each write of its end (the
// exchange, the marks, the former data's rollback name of their own, the
// journal's removal) and right after its steps, then the next start killed
// after each of its writes: the start after that refuses nothing and calls
// nothing leftovers; where the backup came in, the former data stand whole
// under a rollback name of their own; and the next restore runs.
TEST_F(Restore, AKillAtEveryWriteOfTheSwapsEndWithATakenRollbackNameLeavesTheFormerDataNamed) {
  if (!canPlayOtherUser()) GTEST_SKIP() << "two users need root here";
  const QString parent = dir.filePath("QV");
  if (!test::mountExchanges(parent))
    GTEST_SKIP() << "without the exchange only the clerk may make names in the folder above: nobody takes the rollback name";
  ASSERT_EQ(::chmod(nat(dir.path()).constData(), 0755), 0);
  ASSERT_EQ(::chmod(nat(dir.filePath("Sicherung")).constData(), 0755), 0);
  ASSERT_TRUE(giveTree(data, kClerkUid, kOfficeGid));
  ASSERT_EQ(::chmod(nat(data).constData(), 02775), 0);
  ASSERT_EQ(::chown(nat(parent).constData(), 0, kOfficeGid), 0);
  ASSERT_EQ(::chmod(nat(parent).constData(), 03775), 0);
  const QString store = dir.filePath("clerk-store");
  ASSERT_TRUE(QDir().mkpath(store));
  ASSERT_TRUE(giveTree(store, kClerkUid, kOfficeGid));
  const QString report = dir.filePath("bericht.txt");
  writeFile(report, QByteArray());
  ASSERT_EQ(::chown(nat(report).constData(), kClerkUid, kOfficeGid), 0);
  const Snapshot pristine = snapshotTree(data);
  bool ranThrough = false, sawFormerAside = false, sawNamed = false;
  for (int n = 0; !ranThrough; ++n) {
    ASSERT_LT(n, 12);
    for (int m = 0;; ++m) {
      ASSERT_LT(m, 12);
      SCOPED_TRACE(QStringLiteral("swap killed after write %1, start after write %2").arg(n).arg(m).toStdString());
      const int killed = asClerkBesideColleague(kClerkUid, kOfficeGid, [&] {
        qputenv("QV_REGISTRY_DIR", nat(store));
        G().GCDATENPFAD = data + '/';
        os::reopenDataRoot();
        setRestoreStepHook([&](const QString& s) {
          if (s == QLatin1String("swap")) {
            colleagueMeanwhile(kColleagueUid, kOfficeGid, [&] {
              const int fd = ::open(nat(notedRollback()).constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
              return fd >= 0 && ::write(fd, "meins", 5) == 5 && ::close(fd) == 0;
            });
            xbase::detail::setWriteLimitForTests(n);
          }
          if (s == QLatin1String("swapped")) ::_exit(xbase::detail::writesStoppedForTests() ? 3 : 4);
        });
        runRestore(nullptr, {backup, data + '/', QString(), false});
        return 0;
      });
      ASSERT_TRUE(killed == 3 || killed == 4) << killed;
      ranThrough = killed == 4;
      const int recovery = asClerk(store, data, [&] {
        xbase::detail::setWriteLimitForTests(m);
        completeInterruptedRestore(data + '/');
        return xbase::detail::writesStoppedForTests() ? 1 : 0;
      });
      ASSERT_TRUE(recovery == 0 || recovery == 1) << recovery;
      const int started = asClerk(store, data, [&] {
        boxes().clear();
        bool refused = true;
        completeInterruptedRestore(data + '/', &owner, &refused);
        writeFile(report, boxTexts().toUtf8());
        return refused ? 1 : 0;
      });
      const QString said = QString::fromUtf8(readFile(report));
      EXPECT_EQ(started, 0) << said.toStdString();
      EXPECT_FALSE(said.contains(QStringLiteral("nicht nachweislich")) || said.contains(QStringLiteral("Reste"))) << said.toStdString();
      EXPECT_FALSE(QFileInfo::exists(restoreStagingFolder(data)));
      EXPECT_FALSE(QFileInfo::exists(restoreJournal(data)));
      QStringList folders;
      for (const QString& r : rollbacks())
        if (QFileInfo(r).isDir()) folders << r;
      if (snapshotTree(data) == saved) {
        ASSERT_EQ(folders.size(), 1) << folders.join(u' ').toStdString();
        EXPECT_EQ(snapshotTree(folders.first()), pristine);
        // A start that put them there named them as the former data.
        if (said.contains(folders.first())) {
          EXPECT_TRUE(said.contains(QStringLiteral("Die bisherigen Daten"))) << said.toStdString();
          sawNamed = true;
        }
        sawFormerAside = true;
      } else {
        EXPECT_EQ(snapshotTree(data), pristine);
        EXPECT_TRUE(folders.isEmpty());
      }
      // The next restore runs.
      EXPECT_EQ(asClerk(store, data, [&] { return runRestore(nullptr, {backup, data + '/', QString(), false}).ok ? 0 : 1; }), 0);
      EXPECT_EQ(snapshotTree(data), saved);
      // The former data back under the data folder's name, nothing beside.
      ASSERT_TRUE(QDir(data).removeRecursively());
      for (const QString& r : rollbacks()) {
        if (QFileInfo(r).isFile()) ASSERT_TRUE(QFile::remove(r));
        else if (!QFileInfo::exists(data) && snapshotTree(r) == pristine) ASSERT_EQ(::rename(nat(r).constData(), nat(data).constData()), 0);
        else ASSERT_TRUE(QDir(r).removeRecursively());
      }
      ASSERT_EQ(snapshotTree(data), pristine);
      if (recovery == 0) break;
    }
  }
  EXPECT_TRUE(sawFormerAside);
  EXPECT_TRUE(sawNamed);
}

// The clerk's restore killed once its staging folder is published (the
// group may write in it, 2775, as in the data folder it is to replace);
// the colleague puts files named like a file server's hidden names in it.
// Where they are files like any other (a local disk), or removable ones on
// a file server, the clerk's next start removes his staging folder with
// them; nothing refuses the next restore without a box, and it runs.
TEST_F(Restore, ServerNamesInAStoppedStagingFolderAreFilesLikeAnyOther) {
  if (!canPlayOtherUser()) GTEST_SKIP() << "two users need root here";
  const QString parent = dir.filePath("QV");
  const QString staging = restoreStagingFolder(data);
  ASSERT_EQ(::chmod(nat(dir.path()).constData(), 0755), 0);
  ASSERT_EQ(::chmod(nat(dir.filePath("Sicherung")).constData(), 0755), 0);
  ASSERT_TRUE(giveTree(data, kClerkUid, kOfficeGid));
  ASSERT_EQ(::chmod(nat(data).constData(), 02775), 0);
  ASSERT_EQ(::chown(nat(parent).constData(), kClerkUid, kOfficeGid), 0);
  const QString store = dir.filePath("clerk-store");
  ASSERT_TRUE(QDir().mkpath(store));
  ASSERT_TRUE(giveTree(store, kClerkUid, kOfficeGid));
  const QString report = dir.filePath("bericht.txt");
  writeFile(report, QByteArray());
  ASSERT_EQ(::chown(nat(report).constData(), kClerkUid, kOfficeGid), 0);
  for (const char* hidden : {".nfs0000000000a1b2c300000001", ".fuse_hidden0000000200000003"}) {
    SCOPED_TRACE(hidden);
    const int killed = asClerk(store, data, [&] {
      setRestoreStepHook([](const QString& s) {
        if (s == QLatin1String("journal")) ::_exit(3);
      });
      runRestore(nullptr, {backup, data + '/', QString(), false});
      return 0;
    });
    ASSERT_EQ(killed, 3);
    ASSERT_TRUE(QFileInfo(staging).isDir());
    ASSERT_EQ(asUser(kColleagueUid, kOfficeGid, [&] {
                const int fd = ::open(nat(staging + '/' + QLatin1String(hidden)).constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
                return fd >= 0 && ::close(fd) == 0 ? 0 : 1;
              }),
              0);
    const int started = asClerk(store, data, [&] {
      boxes().clear();
      bool refused = true;
      completeInterruptedRestore(data + '/', &owner, &refused);
      writeFile(report, boxTexts().toUtf8());
      return refused ? 1 : 0;
    });
    EXPECT_EQ(started, 0) << readFile(report).toStdString();
    EXPECT_FALSE(QFileInfo::exists(staging));
    EXPECT_EQ(parentEntries(), QStringList{QStringLiteral("Daten")});
    const int restored = asClerk(store, data, [&] {
      boxes().clear();
      const bool ok = runRestore(nullptr, {backup, data + '/', QString(), false}).ok;
      writeFile(report, boxTexts().toUtf8());
      return ok ? 0 : 1;
    });
    EXPECT_EQ(restored, 0) << readFile(report).toStdString();
    EXPECT_EQ(snapshotTree(data), saved);
    // The old data back for the next name.
    ASSERT_EQ(rollbacks().size(), 1);
    ASSERT_TRUE(QDir(data).removeRecursively());
    ASSERT_EQ(::rename(nat(rollbacks().first()).constData(), nat(data).constData()), 0);
  }
}

// The colleague writes a change note of the examinee table by hand in the
// program's form into the shared data folder (2775): his file, 0644, one
// record step that renames Anna (record 1) to Berta, no run's mark and no
// anchor (a note of records alone names no thing whose identity it would
// note). The clerk's complete backup waits while it stands; a backup that
// carries it all the same (one of an earlier release) is restored by
// the clerk into the data folder after the administrator made it 2755, by
// the clerk into a private data folder of his that is not there yet (the
// emergency road), and by root into the data folder. Each copy makes the
// note the file of whoever copied it, which proves nothing: the clerk's
// opening of the table takes nothing of it (Anna keeps her name), one box
// names the note, says that a copy may have brought it and how to be rid of
// it, and the table opens.
TEST_F(Restore, AColleaguesNoteCarriedByABackupAndItsRestoreIsNobodysWord) {
  if (!canPlayOtherUser()) GTEST_SKIP() << "two users need root here";
  const QString parent = dir.filePath("QV");
  ASSERT_EQ(::chmod(nat(dir.path()).constData(), 0755), 0);
  ASSERT_TRUE(giveTree(data, kClerkUid, kOfficeGid));
  ASSERT_EQ(::chown(nat(data).constData(), 0, kOfficeGid), 0);
  ASSERT_EQ(::chmod(nat(data).constData(), 02775), 0);
  ASSERT_EQ(::chown(nat(parent).constData(), kClerkUid, kOfficeGid), 0);
  const QString store = dir.filePath("clerk-store"), backups = dir.filePath("Sicherung-Sachb/"), report = dir.filePath("bericht.txt");
  for (const QString& d : {store, backups}) ASSERT_TRUE(QDir().mkpath(d) && giveTree(d, kClerkUid, kOfficeGid));
  writeFile(report, QByteArray());
  ASSERT_EQ(::chown(nat(report).constData(), kClerkUid, kOfficeGid), 0);
  // Record 1 as it stands, and with the name the colleague's note gives it.
  QByteArray anna, berta;
  {
    auto t = xbase::Table::open(data + "/DEVUDAZI.DBF", {xbase::Driver::Cdx, false, true});
    ASSERT_TRUE(t && t->goTo(1));
    anna = berta = t->recordImage();
    int at = 1;
    for (int i = 0; i < t->fieldIndex(QStringLiteral("NAME")); ++i) at += t->fieldDef(i).length;
    ASSERT_EQ(anna.mid(at, 4), "Anna");
    berta.replace(at, 5, "Berta");
  }
  tables::JournalContent note;
  note.table = QStringLiteral("DEVUDAZI");
  note.what = QStringLiteral("Name");
  note.records.push_back({1, false, anna, berta, {}});
  const QByteArray text = tables::serializeJournal(note);
  ASSERT_EQ(asUser(kColleagueUid, kOfficeGid, [&] {
              const int fd = ::open(nat(tables::changeNotePath(data + '/', "DEVUDAZI")).constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
              const bool ok = fd >= 0 && ::write(fd, text.constData(), size_t(text.size())) == text.size();
              return ::close(fd) == 0 && ok ? 0 : 1;
            }),
            0);
  // The clerk's complete backup: it waits while the note stands.
  const auto clerkBacksUp = [&] {
    EXPECT_EQ(asClerk(store, data, [&] {
                G().GCSICHPFAD = backups;
                SICH_WND w(&owner);
                if (!w.SETUP()) return 1;
                w.PSHOK();
                writeFile(report, boxTexts().toUtf8());
                return 0;
              }),
              0);
    return QDir(backups).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
  };
  ASSERT_TRUE(clerkBacksUp().isEmpty());
  EXPECT_TRUE(QString::fromUtf8(readFile(report)).contains("Die Datensicherung wartet")) << readFile(report).toStdString();
  // A backup that carries the note all the same (one of an earlier release):
  // made with the note aside, the note then put into it.
  const QString notePath = tables::changeNotePath(data + '/', "DEVUDAZI"), aside = dir.filePath("Vermerk-beiseite");
  ASSERT_EQ(::rename(nat(notePath).constData(), nat(aside).constData()), 0);
  const QStringList made = clerkBacksUp();
  ASSERT_EQ(::rename(nat(aside).constData(), nat(notePath).constData()), 0);
  ASSERT_EQ(made.size(), 1);
  const QString copy = backups + made.first();
  ASSERT_TRUE(QFile::copy(notePath, copy + "/DEVUDAZI.AEN"));
  ASSERT_EQ(readFile(copy + "/DEVUDAZI.AEN"), text);
  const QString privat = dir.filePath("privat-sachb");
  ASSERT_TRUE(QDir().mkpath(privat) && giveTree(privat, kClerkUid, kOfficeGid));
  ASSERT_EQ(::chmod(nat(privat).constData(), 0700), 0);
  struct Case {
    const char* what;
    QString into;
    bool byRoot;
    mode_t mode;  // the data folder's, where it stands
    uid_t noteOwner;
  } cases[] = {
      {"the clerk into the data folder made 2755", data, false, 02755, kClerkUid},
      {"the clerk into his private data folder, not there yet", privat + "/Daten", false, 0, kClerkUid},
      {"root into the data folder", data, true, 02775, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.mode) {
      ASSERT_EQ(::chmod(nat(c.into).constData(), c.mode), 0);
    }
    // The folder above the data folder the restorer's own (where the mount
    // cannot exchange two names, nobody else may change it).
    ASSERT_EQ(::chown(nat(parent).constData(), c.byRoot ? 0 : kClerkUid, kOfficeGid), 0);
    boxes().clear();
    const RestoreRequest request{copy, c.into + '/', QString(), false};
    if (c.byRoot) {
      G().GCDATENPFAD = c.into + '/';
      os::reopenDataRoot();
      ASSERT_TRUE(runRestore(&owner, request).ok) << boxTexts().toStdString();
    } else {
      ASSERT_EQ(asClerk(store, c.into, [&] { return runRestore(&owner, request).ok ? 0 : 1; }), 0);
    }
    const QString path = tables::changeNotePath(c.into + '/', "DEVUDAZI");
    struct stat st {};
    ASSERT_EQ(::stat(nat(path).constData(), &st), 0);
    ASSERT_EQ(st.st_uid, c.noteOwner);
    // The clerk's start opens the table.
    const int opened = asClerk(store, c.into, [&] {
      boxes().clear();
      const bool ok = OPENDB(QStringLiteral("DEVUDAZI"), true, true, false);
      DATABASECLOSE();
      writeFile(report, boxTexts().toUtf8());
      return ok ? int(boxes().shown().size()) : 99;
    });
    const QString said = QString::fromUtf8(readFile(report));
    EXPECT_EQ(opened, 1) << said.toStdString();
    EXPECT_TRUE(said.contains(path) && said.contains("eine Kopie") && said.contains("vom Administrator prüfen, aber nicht entfernen")) << said.toStdString();
    os::reopenDataRoot();  // the data folder is the restored copy now
    auto t = xbase::Table::open(c.into + "/DEVUDAZI.DBF", {xbase::Driver::Cdx, false, true});
    ASSERT_TRUE(t && t->goTo(1));
    EXPECT_EQ(t->recordImage(), anna);
    EXPECT_EQ(readFile(path), text);
  }
}
