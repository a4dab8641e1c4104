// Backup dialog: the folder name, each mode on a fixture data path (byte for
// byte, hidden files, empty folders, both memo files, task tables by their
// name rule), the journal, an injected copy fault and refused targets.
#include "testsupport/fulldisk.h"
#include "maintenance/datapath_testing.h"
#include "maintenance/sich_wnd.h"
#include "maintenance/copyrun.h"
#include "maintenance/restore.h"
#include "platform/os/ownwork.h"
#include "platform/base/clock.h"
#include "platform/os/verifiedcopy.h"
#include "settings/registry.h"
#include "settings/winhelpers.h"
#include "tables/tabledriver.h"
#include "testsupport/screenshot.h"
#include "testsupport/colleague.h"
#include "testsupport/otheruser.h"

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTemporaryDir>

#include <functional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace qv;
using namespace qv::test;

namespace {

using Snapshot = QMap<QString, QByteArray>;

const Examinee kAnna{QStringLiteral("Müller, Anna"), QStringLiteral("4711"), QStringLiteral("2024SO"), QString()};
const Examinee kBen{QStringLiteral("Ben Öz"), QStringLiteral("0815"), QStringLiteral("2023WI"), QStringLiteral("2024SO")};

class Backup : public ::testing::Test {
protected:
  RegistrySandbox registry;
  // A folder name without characters the path warning would name.
  QTemporaryDir dir{QDir::tempPath() + QStringLiteral("/qvsicherungXXXXXX")};
  Owner owner;
  QString data, backups;

  void SetUp() override {
    resetGlobals();
    SETDEFAULTDRIVER(QStringLiteral("DBFCDX"));
    base::setFixedNow(QDateTime(QDate(2024, 4, 3), QTime(9, 5, 7)));
    data = dir.filePath("QV/Daten");
    backups = dir.filePath("QVSicherung/");
    makeDataPath(data, {kAnna, kBen});
    const QString trade = data + "/2024SO/Tabellen/1_EnGeb/";
    writeFile(trade + taskTableName("2024SO", "1", "1", kAnna), "W;1;2;3\r\n");
    writeFile(trade + taskTableName("2024SO", "1", "2", kBen), "W;4;5;6\r\n");
    writeFile(trade + taskTableName("2024SO", "1", "1", {QStringLiteral("Fremd"), QStringLiteral("4711")}), "x");
    writeFile(data + "/2024SO/Tabellen/2_Auto/" + taskTableName("2024SO", "2", "1", kAnna), "andere Fachrichtung");
    writeFile(data + "/2023WI/Tabellen/1_EnGeb/" + taskTableName("2023WI", "1", "1", kBen), "W;7;8;9\r\n");
    G().GCDATENPFAD = data + '/';
    G().GCSICHPFAD = backups;
    G().GCBERUF = QStringLiteral("1");
    G().GLDATENGEAENDERT = true;
    QDir().mkpath(backups);
  }
  void TearDown() override {
    base::setFixedNow({});
    resetGlobals();
  }
  void choose(SICH_WND& w, const char* mode, const QString& extra = QString()) {
    auto* rb = w.controlAs<QRadioButton>(QLatin1String(mode));
    rb->click();
    w.controlAs<QLineEdit>(QStringLiteral("SLE1"))->setText(extra);
  }
  QStringList journal() const {
    const QByteArray j = readFile(backups + SICH_WND::journalName());
    return j == "<missing>" ? QStringList() : QString::fromLatin1(j).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
  }
  // What a backup folder holds beside the mark of a finished backup, which
  // must be there (its run's token in it).
  static QMap<QString, QByteArray> backupTree(const QString& folder) {
    QMap<QString, QByteArray> held = snapshotTree(folder);
    EXPECT_FALSE(os::tokenOfMark(held.take(QString::fromLatin1(os::kFinishedMark))).isEmpty()) << folder.toStdString();
    return held;
  }
  QStringList backupFolders() const {
    return QDir(backups).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
  }
};

} // namespace

TEST_F(Backup, FolderNameFollowsModeAndExtraText) {
  SICH_WND w(&owner);
  ASSERT_TRUE(w.SETUP());
  EXPECT_EQ(w.folderName(), QStringLiteral("20240403_090507_Daten_kpl"));
  EXPECT_EQ(w.controlAs<QLabel>(QStringLiteral("TXT102"))->text(), backups);
  choose(w, "RB3", QStringLiteral(" Test "));
  EXPECT_EQ(w.folderName(), QStringLiteral("20240403_090507_Daten_DBFsolo_Test"));
  choose(w, "RB2");
  EXPECT_EQ(w.folderName(), QStringLiteral("20240403_090507_Daten_DBFTab"));
  screenshot(&w, QStringLiteral("SICH_WND"));
}

TEST_F(Backup, CompleteBackupsAreWholeVerifiedAndJournalled) {
  SICH_WND w(&owner);
  w.SETUP();
  w.PSHOK();
  const QString first = backups + "20240403_090507_Daten_kpl/";
  EXPECT_EQ(backupTree(first), snapshotTree(data));
  EXPECT_TRUE(snapshotTree(first).contains(QStringLiteral("Escape/leer")));
  EXPECT_TRUE(snapshotTree(first).contains(QStringLiteral(".qv-hinweis")));
  EXPECT_EQ(journal(), QStringList{first});
  EXPECT_FALSE(G().GLDATENGEAENDERT);
  EXPECT_TRUE(w.control(QStringLiteral("PSHHINWEIS"))->isEnabled());
  EXPECT_EQ(boxes().captions(), (QStringList{QStringLiteral("Anfrage"), QStringLiteral("Hinweis")}));

  // The same window again: the existing backup stays, the run gets a fresh time part.
  writeFile(data + "/neu.txt", "neu");
  w.PSHOK();
  const QString second = backups + "20240403_090508_Daten_kpl/";
  EXPECT_EQ(backupTree(second), snapshotTree(data));
  EXPECT_FALSE(snapshotTree(first).contains(QStringLiteral("neu.txt")));
  EXPECT_EQ(journal(), (QStringList{first, second}));
  EXPECT_EQ(backupFolders(), (QStringList{QStringLiteral("20240403_090507_Daten_kpl"),
                                          QStringLiteral("20240403_090508_Daten_kpl")}));
}

TEST_F(Backup, FailedCopyAddsNothingAndKeepsTheFlag) {
  auto previous = os::setCopyFaultHook([](const QString& t) { return t.endsWith(QStringLiteral("PRUEFER.DBF")); });
  SICH_WND w(&owner);
  w.SETUP();
  w.PSHOK();
  choose(w, "RB3");
  w.PSHOK();
  os::setCopyFaultHook(previous);
  EXPECT_TRUE(G().GLDATENGEAENDERT);
  EXPECT_TRUE(journal().isEmpty());
  EXPECT_EQ(boxes().captions(), (QStringList{QStringLiteral("Anfrage"), QStringLiteral("Problem"),
                                             QStringLiteral("Anfrage"), QStringLiteral("Hinweis")}));
  EXPECT_TRUE(boxes().shown()[1].text.contains(QStringLiteral("PRUEFER.DBF: die Kopie stimmt nicht")));
  EXPECT_TRUE(boxes().shown()[3].text.startsWith(QStringLiteral("Es wurden 3 von 4 Datenbank-Kopie/n")));
  // No complete backup remains, under its final or its temporary name; the
  // table backup with a failed copy stays as copied, its run's mark in it: the
  // restore refuses it as unfinished.
  EXPECT_EQ(backupFolders(), QStringList{QStringLiteral("20240403_090507_Daten_DBFsolo")});
  EXPECT_TRUE(QFileInfo::exists(backups + "20240403_090507_Daten_DBFsolo/" + QString::fromLatin1(os::kFolderMark)));
  EXPECT_TRUE(restoreRefusal(backups + "20240403_090507_Daten_DBFsolo", data + '/').contains(QStringLiteral("unvollständige Datensicherung")));
  EXPECT_FALSE(w.control(QStringLiteral("PSHHINWEIS"))->isEnabled());
}

// The space check passed, but the copy fills the disk: the box names the full
// disk, no backup is left and nothing is journalled.
TEST_F(Backup, ACopyThatFillsTheDiskNamesTheFullDisk) {
  SICH_WND w(&owner);
  w.SETUP();
  {
    qv::test::FullDiskAfter full(2000);
    w.PSHOK();
  }
  EXPECT_TRUE(G().GLDATENGEAENDERT);
  EXPECT_TRUE(journal().isEmpty());
  EXPECT_TRUE(backupFolders().isEmpty());
  ASSERT_GE(boxes().shown().size(), 2);
  EXPECT_EQ(boxes().shown()[1].caption, QStringLiteral("Problem"));
  EXPECT_TRUE(boxes().shown()[1].text.contains(QStringLiteral(": Schreibfehler (der Datenträger ist voll)")))
      << boxes().shown()[1].text.toStdString();
}

TEST_F(Backup, TableModesCopyTablesAndTheCurrentTradesTaskTables) {
  SICH_WND w(&owner);
  w.SETUP();
  choose(w, "RB3");
  w.PSHOK();
  const QString solo = backups + "20240403_090507_Daten_DBFsolo/";
  const QStringList tables{QStringLiteral("DEVUDAZI.DBF"), QStringLiteral("DEVUDAZI.DBT"),
                           QStringLiteral("DEVUDAZI.FPT"), QStringLiteral("PRUEFER.DBF")};
  EXPECT_EQ(backupTree(solo).keys(), tables);
  for (const QString& t : tables) EXPECT_EQ(readFile(solo + t), readFile(data + '/' + t)) << t.toStdString();
  EXPECT_TRUE(boxes().shown().last().text.startsWith(
      QStringLiteral("Es wurden 4 von 4 Datenbank-Kopie/n\r\nund 0 Prüflings-Tabelle/n")));
  EXPECT_FALSE(G().GLDATENGEAENDERT);

  G().GLDATENGEAENDERT = true;
  boxes().clear();
  choose(w, "RB2");
  w.PSHOK();
  const QString tab = backups + "20240403_090507_Daten_DBFTab/";
  QStringList expected = tables;
  expected << QStringLiteral("2023WI") << QStringLiteral("2023WI/Tabellen") << QStringLiteral("2023WI/Tabellen/1_EnGeb")
           << "2023WI/Tabellen/1_EnGeb/" + taskTableName("2023WI", "1", "1", kBen) << QStringLiteral("2024SO")
           << QStringLiteral("2024SO/Tabellen") << QStringLiteral("2024SO/Tabellen/1_EnGeb")
           << "2024SO/Tabellen/1_EnGeb/" + taskTableName("2024SO", "1", "1", kAnna)
           << "2024SO/Tabellen/1_EnGeb/" + taskTableName("2024SO", "1", "2", kBen);
  expected.sort();
  QStringList got = backupTree(tab).keys();
  got.sort();
  EXPECT_EQ(got, expected);
  EXPECT_TRUE(boxes().shown().last().text.contains(QStringLiteral("und 3 Prüflings-Tabelle/n")));
  EXPECT_TRUE(journal().isEmpty());
  EXPECT_FALSE(G().GLDATENGEAENDERT);
}

TEST_F(Backup, RefusedTargetsAndDeclinedQuestionsChangeNothing) {
  SICH_WND w(&owner);
  w.SETUP();
  boxes().answer(desktop::No);
  w.PSHOK();
  EXPECT_TRUE(backupFolders().isEmpty());
  EXPECT_TRUE(G().GLDATENGEAENDERT);

  boxes().clear();
  boxes().answerFile(data + "/Sicherung");
  w.PSHZIEL();
  EXPECT_EQ(G().GCSICHPFAD, data + "/Sicherung/");
  EXPECT_EQ(GETREG_EINZELWERT(nullptr, QStringLiteral("HKCU"), QString(), QStringLiteral("SichPath"), false),
            data + "/Sicherung/");
  for (const char* mode : {"RB1", "RB3"}) {
    boxes().clear();
    choose(w, mode);
    w.PSHOK();
    EXPECT_EQ(boxes().captions(), QStringList{QStringLiteral("Problem")}) << mode;
  }
  EXPECT_FALSE(QFileInfo::exists(data + "/Sicherung/20240403_090507_Daten_kpl"));
  EXPECT_TRUE(G().GLDATENGEAENDERT);
}

// Questionable characters in the backup's path (a "-" in the chosen folder's
// name, a blank or a dot in the extra text): the warning names the field they
// come from, before the question; the backup goes on as the clerk answers.
TEST_F(Backup, ThePathWarningNamesTheFieldItsCharactersComeFrom) {
  const QString dashed = dir.filePath("QV-Sicherung/");
  QDir().mkpath(dashed);
  struct Case {
    QString folder, extra, found, fields;
  } cases[] = {
      {dashed, QString(), "-", "im Feld „Ziel-Pfad der Datensicherung“"},
      {backups, "Stand 1.4", " .", "im Feld „Zusatz im Sicherungspfad“"},
      {dashed, "Stand.1", ".-", "in den Feldern „Ziel-Pfad der Datensicherung“ und „Zusatz im Sicherungspfad“"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.extra.toStdString());
    G().GCSICHPFAD = c.folder;
    SICH_WND w(&owner);
    ASSERT_TRUE(w.SETUP());
    choose(w, "RB1", c.extra);
    boxes().clear();
    boxes().answer(desktop::Ok);
    boxes().answer(desktop::No);
    w.PSHOK();
    ASSERT_EQ(boxes().captions(), (QStringList{QStringLiteral("Pfad/Dateiname"), QStringLiteral("Anfrage")}));
    EXPECT_TRUE(boxes().shown()[0].text.startsWith(QStringLiteral("** Warnung ** Möglicherweise unzulässige Zeichen >") +
                                                    c.found + QStringLiteral("< wurden im Pfad oder Dateinamen gefunden (") +
                                                    c.fields + QStringLiteral(").\r\n\r\n") + c.folder))
        << boxes().shown()[0].text.toStdString();
  }
  // Nothing questionable: no warning.
  G().GCSICHPFAD = backups;
  SICH_WND w(&owner);
  ASSERT_TRUE(w.SETUP());
  boxes().clear();
  boxes().answer(desktop::No);
  w.PSHOK();
  EXPECT_EQ(boxes().captions(), QStringList{QStringLiteral("Anfrage")});
}

// A colleague plants the working folder's name as a link to a folder of
// their own, before the run or while it copies, or plants the backup's final
// name: nothing reaches their folder, no backup counts as made and the box
// names the planted place.
TEST_F(Backup, APlantedWorkingNameIsRefusedAndNothingIsCopiedThere) {
  const QString theirs = dir.filePath("Kollege");
  const QString partial = backups + ".20240403_090507_Daten_kpl.unvollstaendig";
  const QString final = backups + "20240403_090507_Daten_kpl";
  QDir().mkpath(theirs);
  struct Case {
    const char* what;
    bool before;          // planted before the run, else during the copy
    bool atFinalName;     // the final name instead of the working one
  } cases[] = {{"working name swapped during the copy", false, false},
               {"final name during the copy", false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    boxes().clear();
    bool planted = false;
    auto plant = [&] {
      if (planted) return;
      planted = true;
      if (!c.atFinalName && !c.before) {
        ASSERT_EQ(::rename(QFile::encodeName(partial).constData(), QFile::encodeName(dir.filePath("weg")).constData()), 0);
      }
      ASSERT_EQ(::symlink(QFile::encodeName(theirs).constData(),
                          QFile::encodeName(c.atFinalName ? final : partial).constData()), 0);
    };
    if (c.before) plant();
    auto previous = os::setCopyFaultHook([&](const QString&) {
      plant();
      return false;
    });
    SICH_WND w(&owner);
    w.SETUP();
    w.PSHOK();
    os::setCopyFaultHook(previous);
    EXPECT_EQ(boxes().captions(), (QStringList{QStringLiteral("Anfrage"), QStringLiteral("Problem")}));
    EXPECT_TRUE(boxes().shown().last().text.contains(c.atFinalName ? final : partial))
        << boxes().shown().last().text.toStdString();
    EXPECT_TRUE(QDir(theirs).isEmpty()) << QDir(theirs).entryList(QDir::AllEntries | QDir::Hidden).join(u' ').toStdString();
    EXPECT_TRUE(journal().isEmpty());
    EXPECT_TRUE(G().GLDATENGEAENDERT);
    // The planted link stays as the colleague left it; nothing of this run remains.
    QFile::remove(partial);
    QFile::remove(final);
    qv::ORDNERENTFERNEN(nullptr, dir.filePath("weg"), dir.path(), false);
    EXPECT_TRUE(backupFolders().isEmpty()) << backupFolders().join(u' ').toStdString();
  }
}

// A colleague's name planted under the working name of the backup of this
// second blocks nothing: the run passes it by for the next second's name, as
// it passes by a taken final name, and leaves the planted name alone.
TEST_F(Backup, APlantedWorkingNameIsPassedByForTheNextName) {
  const QString theirs = dir.filePath("Kollege");
  QDir().mkpath(theirs);
  const QString partial = backups + ".20240403_090507_Daten_kpl.unvollstaendig";
  ASSERT_EQ(::symlink(QFile::encodeName(theirs).constData(), QFile::encodeName(partial).constData()), 0);
  SICH_WND w(&owner);
  w.SETUP();
  w.PSHOK();
  EXPECT_EQ(boxes().captions(), (QStringList{QStringLiteral("Anfrage"), QStringLiteral("Hinweis")}));
  const QString next = backups + "20240403_090508_Daten_kpl/";
  EXPECT_EQ(backupTree(next), snapshotTree(data));
  EXPECT_EQ(journal(), QStringList{next});
  EXPECT_TRUE(QDir(theirs).isEmpty());
  EXPECT_TRUE(QFileInfo(partial).isSymLink());
}

// A period folder that is a link (to another disk, as an administrator may
// set it up) is read by the program through the link; a complete backup
// without it is no complete backup: the box names it, nothing is journalled.
TEST_F(Backup, ALinkedPeriodFolderIsNamedNotLeftOutSilently) {
  const QString elsewhere = dir.filePath("andere Platte/2023WI");
  QDir().mkpath(QFileInfo(elsewhere).absolutePath());
  ASSERT_TRUE(QDir().rename(data + "/2023WI", elsewhere));
  ASSERT_EQ(::symlink(QFile::encodeName(elsewhere).constData(), QFile::encodeName(data + "/2023WI").constData()), 0);
  SICH_WND w(&owner);
  w.SETUP();
  w.PSHOK();
  EXPECT_EQ(boxes().captions(), (QStringList{QStringLiteral("Anfrage"), QStringLiteral("Problem")}));
  const QString text = boxes().shown().last().text;
  EXPECT_TRUE(text.contains(data + "/2023WI: Verknüpfung nicht kopiert (sie zeigt auf " + elsewhere + ")"))
      << text.toStdString();
  EXPECT_TRUE(journal().isEmpty());
  EXPECT_TRUE(backupFolders().isEmpty());
  EXPECT_TRUE(G().GLDATENGEAENDERT);
}

// A copy changed in place at the same size before it is read back (a byte of
// the examinee table turned over): the backup fails with the file named,
// leaves no backup folder and keeps the flag.
TEST_F(Backup, ACopyChangedInPlaceAtTheSameSizeFailsTheBackup) {
  qint64 before = -1, after = -1;
  auto previous = os::setCopyFaultHook([&](const QString& t) {
    if (!t.endsWith(QStringLiteral("DEVUDAZI.DBF"))) return false;
    QFile f(t);
    before = f.size();
    if (!f.open(QIODevice::ReadWrite) || !f.seek(f.size() / 2)) return false;
    const char turned = char(~f.peek(1).at(0));
    f.write(&turned, 1);
    f.close();
    after = QFileInfo(t).size();
    return false;
  });
  SICH_WND w(&owner);
  w.SETUP();
  w.PSHOK();
  os::setCopyFaultHook(previous);
  EXPECT_GT(before, 0);
  EXPECT_EQ(after, before);
  EXPECT_TRUE(G().GLDATENGEAENDERT);
  EXPECT_TRUE(journal().isEmpty());
  EXPECT_EQ(boxes().captions(), (QStringList{QStringLiteral("Anfrage"), QStringLiteral("Problem")}));
  ASSERT_EQ(boxes().shown().size(), 2);
  EXPECT_TRUE(boxes().shown()[1].text.contains(QStringLiteral("DEVUDAZI.DBF: die Kopie stimmt nicht")));
  EXPECT_TRUE(backupFolders().isEmpty()) << backupFolders().join(' ').toStdString();
}

namespace {

using qv::test::inChild;

} // namespace

// Backups killed on the way leave, by their records, what the next backup
// clears away: the hidden working copy (all the data), the empty 0700 folder
// a file server's rename reserved under the backup's final name, and the
// mark of a backup renamed whole but killed before its mark went. A folder
// under a working name that no record of the clerk proves (an older one, a
// colleague's) and the folders of whole backups stay as they are.
TEST_F(Backup, TheNextBackupClearsWhatAKilledBackupLeftAndNothingElse) {
  const QString killedPartial = backups + ".20240101_080000_Daten_kpl.unvollstaendig";
  const QString reserved = backups + "20240102_080000_Daten_kpl";
  const QString renamedWhole = backups + "20240103_080000_Daten_kpl";
  const QString unproven = backups + ".20230101_080000_Daten_kpl.unvollstaendig";
  const QString older = backups + "20230102_080000_Daten_kpl";
  // A copy killed midway.
  ASSERT_EQ(inChild([&] {
              WorkingFolder w;
              w.record().keep();  // killed: nothing is forgotten
              os::OpResult r;
              return w.make(killedPartial, backups, r) && os::copyTree(data, killedPartial).ok ? 0 : 1;
            }),
            0);
  // Killed between the reservation of the final name and the rename.
  ASSERT_EQ(inChild([&] {
              WorkingFolder w;
              w.record().keep();  // killed: nothing is forgotten
              os::OpResult r;
              const QString partial = backups + ".20240102_080000_Daten_kpl.unvollstaendig";
              if (!w.make(partial, backups, r) || !os::copyTree(data, partial).ok || !w.record().announce(reserved)) return 1;
              return ::mkdir(QFile::encodeName(reserved).constData(), 0700) == 0 ? 0 : 1;
            }),
            0);
  // Killed after the rename, before the mark went.
  ASSERT_EQ(inChild([&] {
              WorkingFolder w;
              w.record().keep();  // killed: nothing is forgotten
              os::OpResult r;
              const QString partial = backups + ".20240103_080000_Daten_kpl.unvollstaendig";
              return w.make(partial, backups, r) && os::copyTree(data, partial).ok && w.renameTo(renamedWhole) ? 0 : 1;
            }),
            0);
  ASSERT_TRUE(QFileInfo::exists(backups + ".20240102_080000_Daten_kpl.unvollstaendig"));
  ASSERT_TRUE(os::copyTree(data, unproven).ok);
  ASSERT_TRUE(os::copyTree(data, older).ok);
  const Snapshot whole = snapshotTree(data);
  SICH_WND w(&owner);
  w.SETUP();
  w.PSHOK();
  EXPECT_EQ(boxes().captions(), (QStringList{QStringLiteral("Anfrage"), QStringLiteral("Hinweis")}));
  QStringList expected{".20230101_080000_Daten_kpl.unvollstaendig", "20230102_080000_Daten_kpl",
                       "20240103_080000_Daten_kpl", "20240403_090507_Daten_kpl"};
  EXPECT_EQ(backupFolders(), expected);
  EXPECT_EQ(snapshotTree(renamedWhole), whole);  // whole, its mark gone
  EXPECT_EQ(backupTree(backups + "20240403_090507_Daten_kpl"), whole);
  EXPECT_EQ(snapshotTree(unproven), whole);
  EXPECT_EQ(snapshotTree(older), whole);
  EXPECT_TRUE(os::ownWorkEntries().isEmpty());
}

// The clerk's whole backup, renamed to a working name by a colleague who may
// rename in the backup folder, is no leftover: the next backup leaves it.
TEST_F(Backup, AWholeBackupRenamedToAWorkingNameByAColleagueStays) {
  if (::geteuid() != 0) GTEST_SKIP() << "a second user needs root here";
  const QString older = backups + "20230102_080000_Daten_kpl";
  const QString renamed = backups + ".20240403_090507_Daten_kpl.unvollstaendig";
  ASSERT_TRUE(os::copyTree(data, older).ok);
  ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
  ASSERT_EQ(::chmod(QFile::encodeName(backups).constData(), 0777), 0);
  const Snapshot whole = snapshotTree(older);
  ASSERT_EQ(inChild([&] { return ::rename(QFile::encodeName(older).constData(), QFile::encodeName(renamed).constData()); },
                      4242),
            0);
  SICH_WND w(&owner);
  w.SETUP();
  w.PSHOK();
  EXPECT_EQ(boxes().captions(), (QStringList{QStringLiteral("Anfrage"), QStringLiteral("Hinweis")}));
  EXPECT_EQ(snapshotTree(renamed), whole);
  EXPECT_TRUE(QFileInfo::exists(backups + "20240403_090508_Daten_kpl"));
}

// The backup folder set is a link a colleague put in a folder the office
// writes: the window names it in a box before it asks for another folder
// (not a silent folder chooser), and a backup into it names it instead of
// "Ordner kann nicht angelegt werden".
TEST_F(Backup, ABackupFolderThatIsAColleaguesLinkIsNamed) {
  if (!colleagueAvailable()) GTEST_SKIP() << "needs root to act as a colleague";
  ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
  const QString share = dir.filePath("Ablage");
  const QString theirs = dir.filePath("Kollege");
  QDir().mkpath(share);
  QDir().mkpath(theirs);
  ASSERT_TRUE(shareFolder(share));
  const QString link = share + "/Sicherung";
  ASSERT_TRUE(plantLinkAsColleague(theirs, link));
  G().GCSICHPFAD = link + '/';
  boxes().clear();
  SICH_WND w(&owner);
  w.SETUP();
  ASSERT_FALSE(boxes().captions().isEmpty());
  EXPECT_EQ(boxes().captions().first(), QStringLiteral("Problem"));
  const QString named = boxes().shown().first().text;
  EXPECT_TRUE(named.contains(QStringLiteral("Verknüpfung")) && named.contains(QDir::toNativeSeparators(link)))
      << named.toStdString();
  // Kept as the backup folder anyway (nothing chosen): the backup names the link too.
  w.controlAs<QLabel>(QStringLiteral("TXT102"))->setText(G().GCSICHPFAD);
  boxes().clear();
  w.PSHOK();
  const QString last = boxes().shown().isEmpty() ? QString() : boxes().shown().last().text;
  EXPECT_TRUE(last.contains(QStringLiteral("Verknüpfung")) && last.contains(QDir::toNativeSeparators(link))) << last.toStdString();
  EXPECT_FALSE(last.contains(QStringLiteral("Ordner kann nicht angelegt werden"))) << last.toStdString();
  EXPECT_TRUE(QDir(theirs).isEmpty());
}

// The working folder beside a folder the user may not write into (the
// restore's ".DATEN.wiederherstellung" beside the data folder): the reason
// given is the missing right to make a folder there, not a name "schon
// vergeben" that nobody took; a name somebody did take is still named so.
TEST_F(Backup, AWorkingFolderThatMayNotBeMadeSaysWhyNotThatItsNameIsTaken) {
  if (!canPlayOtherUser()) GTEST_SKIP() << "needs root to act as the clerk";
  ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
  const QString parent = dir.filePath("QV");
  ASSERT_EQ(::chmod(QFile::encodeName(parent).constData(), 0755), 0);
  const QString staging = parent + "/.Daten.wiederherstellung";
  const int result = inChild(
      [&] {
        WorkingFolder working;
        os::OpResult r;
        if (working.make(staging, QString(), r)) return 1;
        const QString why = r.errors.value(0);
        if (why.contains(QStringLiteral("schon vergeben"))) return 2;
        return why.contains(QStringLiteral("nicht das Recht")) && why.contains(parent) ? 0 : 3;
      },
      kClerkUid, kOfficeGid);
  EXPECT_EQ(result, 0);
  EXPECT_FALSE(QFileInfo::exists(staging));
  // A name that is taken (by a folder of root's here) is still named as taken.
  ASSERT_TRUE(QDir().mkdir(staging));
  WorkingFolder working;
  os::OpResult r;
  EXPECT_FALSE(working.make(staging, QString(), r));
  EXPECT_TRUE(r.errors.value(0).contains(QStringLiteral("schon vergeben"))) << r.errors.value(0).toStdString();
}
