// What stopped runs of the program leave in the data path, and what the next
// start removes of it: only the forms the program itself makes, only the
// user's own, and never what a run still at work marks as its own.
#include "tables/datpruef.h"
#include "tables/journal.h"

#include "platform/os/files.h"
#include "platform/os/ownwork.h"
#include "platform/xbase/fileio.h"
#include "platform/xbase/table.h"
#include "settings/globals.h"
#include "tables/rebuildjournal.h"
#include "tables/structures.h"
#include "tables/tabledriver.h"
#include "testsupport/testenv.h"
#include "testsupport/otheruser.h"
#include "testsupport/ownworkat.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <cstdio>
#include <functional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace qv;

namespace {

// Records paths as what a run wrote beside its tables before it was killed
// (a process of its own that ends without any clean-up).
bool recordedByKilledRun(const QStringList& paths) {
  return test::inChild([&] {
           auto* work = new os::OwnWork;  // never destroyed: the record stays
           for (const QString& p : paths)
             if (!work->add(p)) return 1;
           return 0;
         }) == 0;
}

// A file made as the program makes the ones it writes beside their final
// names, by a run of its own (a process) that holds it open (so marked as at
// work) until close ends the run.
struct AtWork {
  int fd = -1;  // the run's release
  pid_t pid = -1;
  QString path;
  explicit AtWork(const QString& target) {
    int made[2], release[2];
    if (::pipe(made) != 0 || ::pipe(release) != 0) return;
    pid = ::fork();
    if (pid == 0) {
      ::close(made[0]);
      ::close(release[1]);
      xbase::detail::BesideFile beside;
      const QByteArray tmp = beside.make(target, 0644) ? beside.path().toUtf8() : QByteArray();
      if (!tmp.isEmpty()) (void)!::write(made[1], tmp.constData(), size_t(tmp.size()));
      ::close(made[1]);
      char any;
      while (::read(release[0], &any, 1) > 0) {
      }
      ::_exit(0);
    }
    ::close(made[1]);
    ::close(release[0]);
    char buf[4096];
    const ssize_t n = ::read(made[0], buf, sizeof buf);
    ::close(made[0]);
    fd = release[1];
    if (n > 0) path = QString::fromUtf8(buf, int(n));
    else close();
  }
  ~AtWork() { close(); }
  void close() {
    if (fd < 0) return;
    ::close(fd);
    fd = -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
  }
};

} // namespace

namespace {

using qv::test::inChild;

// A take-over's working folder as its run makes it (marked, recorded in the
// user's private record) with a new table in it, left by a run that stopped.
void stoppedTakeOver(const QString& folder, const QByteArray& token = os::newWorkToken()) {
  ASSERT_EQ(inChild([&] {
              os::UniqueFd fd(test::makeOwnFolderAt(folder, 0700, token));
              if (!fd.valid()) return 1;
              xbase::detail::BesideFile mark;
              return mark.make(folder + "/" + tables::kImportMark, 0600) && ::close(mark.fd()) == 0 ? 0 : 1;
            }),
            0);
  test::writeFile(folder + "/DEVUDAZI.DBF", "neu");
}

// A take-over still at work in another process: its folder marked, recorded
// and its mark held until end() (then the process ends as a killed one).
class LiveTakeOver {
public:
  explicit LiveTakeOver(const QString& folder) {
    int ready[2], release[2];
    if (::pipe(ready) != 0 || ::pipe(release) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      ::close(release[1]);
      os::UniqueFd fd(test::makeOwnFolderAt(folder, 0700, os::newWorkToken()));
      xbase::detail::BesideFile mark;
      const char ok = fd.valid() && mark.make(folder + "/" + tables::kImportMark, 0600) ? 'r' : 'x';
      if (::write(ready[1], &ok, 1) != 1) ::_exit(1);
      char any;
      while (::read(release[0], &any, 1) > 0) {
      }
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    release_ = release[1];
    char got = 0;
    ok_ = ::read(ready[0], &got, 1) == 1 && got == 'r';
    ::close(ready[0]);
  }
  ~LiveTakeOver() { end(); }
  bool ok() const { return ok_; }
  void end() {
    if (release_ < 0) return;
    ::close(release_);
    release_ = -1;
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }

private:
  pid_t pid_ = -1;
  int release_ = -1;
  bool ok_ = false;
};

} // namespace

// A data path of its own (CDX tables), the user's records in a sandbox.
struct StoppedWorkData {
  QTemporaryDir dir;
  test::RegistrySandbox records;
  QString data = dir.path() + "/";
  StoppedWorkData() {
    resetGlobals();
    G().GCDATENPFAD = data;
    SETDEFAULTDRIVER("DBFCDX");
  }
};

TEST(StoppedWork, TheNextStartRemovesOnlyWhatStoppedRunsOfTheProgramLeft) {
  const StoppedWorkData path;
  const QString& data = path.data;
  ASSERT_TRUE(xbase::Table::create(data + "DEVUDAZI", DBSTRUC_DEVUDAZI(), xbase::Driver::Cdx));
  ASSERT_TRUE(QDir().mkpath(data + "2024SO"));
  test::writeFile(data + "2024SO/G12024SO1.DBF", "Tabelle");

  // Working folders of take-overs: two stopped (their records prove them),
  // one at work in another process, one without mark and record (an earlier
  // version's, or the clerk's folder under that name: not provably a
  // leftover), and names of no such form.
  const QStringList stopped{".DbfImport_a1B2c3", ".DbfImport_Zz9Yy8"};
  for (const QString& f : stopped) stoppedTakeOver(data + f);
  const QString unproven = ".DbfImport_Ab1Cd2";
  ASSERT_TRUE(QDir().mkpath(data + unproven));
  ASSERT_TRUE(xbase::Table::create(data + unproven + "/DEVUDAZI", DBSTRUC_DEVUDAZI(), xbase::Driver::Cdx));
  // (The reorganisation's run first: the take-over's holds nothing of it.)
  AtWork liveReorg(data + "2024SO/G12024SO1.DBF");
  ASSERT_GE(liveReorg.fd, 0);
  LiveTakeOver liveImport(data + ".DbfImport_live01");
  ASSERT_TRUE(liveImport.ok());
  const QStringList foreignFolders{".DbfImport_abc12", ".DbfImport_abc1234", "DbfImport_abc123", ".DbfImport_ab-123"};
  for (const QString& f : foreignFolders) test::writeFile(data + f + "/DEVUDAZI.DBF", "fremd");

  // Files written beside the weighting tables and TEMP.DBF by stopped
  // reorganisations; one still being written; names of no such form.
  const QStringList stoppedBeside{"2024SO/G12024SO1.DBF.~0a1b2c", "2024SO/TEMP.DBF.~123456", "2024SO/g22024so3a.dbf.~ffffff"};
  QStringList recorded;
  for (const QString& f : stoppedBeside) {
    test::writeFile(data + f, "Rest");
    recorded << data + f;
  }
  ASSERT_TRUE(recordedByKilledRun(recorded));
  const QStringList foreignFiles{"2024SO/KUNDEN.DBF.~0a1b2c", "2024SO/G12024SO1.DBF.~0A1B2C", "2024SO/G12024SO1.DBF.bak",
                                 "2024SO/TEMP.DBF", "Notizen/G12024SO1.DBF.~0a1b2c"};
  for (const QString& f : foreignFiles) test::writeFile(data + f, "fremd");

  // Copies an earlier version kept of the table's files: the clerk's own,
  // but no record of his proves them, so they stay like any unproven name.
  const QStringList keptCopies{"DEVUDAZI.DBF.alt", "devudazi.fpt.alt", "KUNDEN.DBF.alt"};
  for (const QString& f : keptCopies) test::writeFile(data + f, "alt");

  test::boxes().clear();
  QStringList removed = tables::removeRebuildLeftovers();
  removed.sort();
  QStringList expected = stopped + stoppedBeside;
  expected.sort();
  EXPECT_EQ(removed, expected);
  for (const QString& f : stopped + stoppedBeside) EXPECT_FALSE(QFileInfo::exists(data + f)) << f.toStdString();
  for (const QString& f : foreignFolders + foreignFiles + keptCopies + QStringList{"2024SO/G12024SO1.DBF", unproven})
    EXPECT_TRUE(QFileInfo::exists(data + f)) << f.toStdString();
  EXPECT_TRUE(QFileInfo::exists(data + unproven + "/DEVUDAZI.DBF"));
  EXPECT_TRUE(QFileInfo::exists(data + ".DbfImport_live01"));
  EXPECT_TRUE(QFileInfo::exists(liveReorg.path));
  // The unproven working name is named once.
  ASSERT_EQ(test::boxes().captions(), QStringList{"Hinweis"});
  EXPECT_TRUE(test::boxes().shown().value(0).text.contains(data + unproven));

  // Once their runs have ended, the next start removes those too, and says
  // nothing again of the name it named.
  liveImport.end();
  liveReorg.close();
  test::boxes().clear();
  removed = tables::removeRebuildLeftovers();
  removed.sort();
  EXPECT_EQ(removed, (QStringList{".DbfImport_live01", "2024SO/" + QFileInfo(liveReorg.path).fileName()}));
  EXPECT_TRUE(test::boxes().shown().isEmpty());
  EXPECT_TRUE(QFileInfo::exists(data + unproven + "/DEVUDAZI.DBF"));
  EXPECT_TRUE(os::ownWorkEntries().isEmpty());
  resetGlobals();
}

// A take-over's swap stopped before its first move, its note under the next
// free name of its site (a file stood under the first when it was written
// and went since): the start's sweep settles it as one under the first name,
// and the swap goes back (the working folder goes, the table stays).
TEST(StoppedWork, AStoppedSwapNotedUnderTheNextFreeNameIsSettledByTheStart) {
  const StoppedWorkData path;
  const QString& data = path.data;
  ASSERT_TRUE(xbase::Table::create(data + "DEVUDAZI", DBSTRUC_DEVUDAZI(), xbase::Driver::Cdx));
  const QByteArray table = test::readFile(data + "DEVUDAZI.DBF");
  stoppedTakeOver(data + ".DbfImport_a1B2c3");
  test::writeFile(data + "DEVUDAZI.JNL", "fremd");
  {
    tables::RebuildJournal note(data, "DEVUDAZI");
    ASSERT_TRUE(note.write({{data + ".DbfImport_a1B2c3/DEVUDAZI.DBF", data + "DEVUDAZI.DBF"}}, nullptr));
    note.keep();
  }
  ASSERT_TRUE(QFileInfo::exists(data + "DEVUDAZI.1.JNL"));
  ASSERT_TRUE(QFile::remove(data + "DEVUDAZI.JNL"));
  tables::removeRebuildLeftovers();
  EXPECT_FALSE(QFileInfo::exists(data + "DEVUDAZI.1.JNL"));
  EXPECT_FALSE(QFileInfo::exists(data + ".DbfImport_a1B2c3"));
  EXPECT_EQ(test::readFile(data + "DEVUDAZI.DBF"), table);
  resetGlobals();
}

// A take-over's working folder named by a note of the user's not yet settled
// (the table held by another program) stays: the note still needs what it
// holds, under the note's own name as under the next free one (where a
// colleague's file took the first). A note no record of the user proves (a
// colleague's, or planted) keeps nothing: the user's own stopped working
// folder goes all the same.
TEST(StoppedWork, AWorkingFolderOnlyTheUsersOwnNoteStillNeedsStays) {
  for (const QString note : {"DEVUDAZI.JNL", "DEVUDAZI.1.JNL"}) {
    SCOPED_TRACE(note.toStdString());
    QTemporaryDir dir;
    test::RegistrySandbox records;
    const QString data = dir.path() + "/";
    const QByteArray token = os::newWorkToken();
    stoppedTakeOver(data + ".DbfImport_a1B2c3", token);
    tables::JournalContent swap;
    swap.token = token;
    swap.table = "DEVUDAZI";
    swap.what = "Austausch";
    swap.moves = {{".DbfImport_a1B2c3/DEVUDAZI.DBF", "DEVUDAZI.DBF", tables::NotedMove::Kind::Replace}};
    const QByteArray text = tables::serializeJournal(swap);
    test::writeFile(data + note, text);
    ASSERT_EQ(inChild([&] { return os::recordOwnWork(token, data + note) ? 0 : 1; }), 0);
    EXPECT_EQ(tables::removeStoppedWork(data), QStringList());
    EXPECT_TRUE(QFileInfo::exists(data + ".DbfImport_a1B2c3/DEVUDAZI.DBF"));

    // The same note's text under a name no record proves.
    ASSERT_TRUE(QFile::remove(data + note));
    test::writeFile(data + note, text);
    EXPECT_EQ(tables::removeStoppedWork(data), QStringList{".DbfImport_a1B2c3"});
  }
}

// The clerk's period folder, renamed by a colleague who may rename in the
// group-writable (not sticky) data folder to a take-over's working name, is
// never taken for a leftover: the start names it once and leaves it whole.
TEST(StoppedWork, TheClerksFolderRenamedToAWorkingNameStaysWhole) {
  if (::geteuid() != 0) GTEST_SKIP() << "a second user needs root here";
  QTemporaryDir dir;
  test::RegistrySandbox records;
  const QString data = dir.path() + "/";
  ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 02775), 0);
  ASSERT_EQ(::chown(QFile::encodeName(dir.path()).constData(), 0, 4242), 0);
  test::writeFile(data + "2024SO/G12024SO1.DBF", "Gewichtung");
  test::writeFile(data + "2024SO/Tabellen/1_EnGeb/T1.TAB", "Aufgaben");
  ASSERT_EQ(::chmod(QFile::encodeName(data + "2024SO").constData(), 02755), 0);
  const QMap<QString, QByteArray> before = test::snapshotTree(data + "2024SO");
  ASSERT_EQ(inChild(
                [&] {
                  return ::rename(QFile::encodeName(data + "2024SO").constData(),
                                  QFile::encodeName(data + ".DbfImport_abc123").constData());
                },
                4242),
            0);
  test::boxes().clear();
  EXPECT_EQ(tables::removeStoppedWork(data), QStringList());
  EXPECT_EQ(test::snapshotTree(data + ".DbfImport_abc123"), before);
  EXPECT_EQ(test::boxes().captions(), QStringList{"Hinweis"});
  test::boxes().clear();
  EXPECT_EQ(tables::removeStoppedWork(data), QStringList());
  EXPECT_TRUE(test::boxes().shown().isEmpty());
  EXPECT_EQ(test::snapshotTree(data + ".DbfImport_abc123"), before);
}

// Files a colleague's stopped reorganisation left beside the weighting
// tables of a shared period folder are his own start's to remove: the
// clerk's start leaves them; the clerk's own go.
TEST(StoppedWork, AnotherUsersFilesBesideAreLeftToHisOwnStart) {
  if (::geteuid() != 0) GTEST_SKIP() << "a second user needs root here";
  QTemporaryDir dir;
  test::RegistrySandbox records;
  const QString data = dir.path() + "/";
  test::writeFile(data + "2024SO/G12024SO1.DBF", "Gewichtung");
  test::writeFile(data + "2024SO/G12024SO1.DBF.~0a1b2c", "Rest des Kollegen");
  test::writeFile(data + "2024SO/TEMP.DBF.~123456", "eigener Rest");
  test::writeFile(data + "2024SO/TEMP.DBF.~abcdef", "eigen, nirgends vermerkt");
  ASSERT_EQ(::chown(QFile::encodeName(data + "2024SO/G12024SO1.DBF.~0a1b2c").constData(), 4242, 4242), 0);
  // Both in the record of a killed run: the record proves nothing of
  // another user's file. The user's own file without a record stays too.
  ASSERT_TRUE(recordedByKilledRun({data + "2024SO/TEMP.DBF.~123456", data + "2024SO/G12024SO1.DBF.~0a1b2c"}));
  EXPECT_EQ(tables::removeStoppedWork(data), QStringList{"2024SO/TEMP.DBF.~123456"});
  EXPECT_EQ(test::readFile(data + "2024SO/G12024SO1.DBF.~0a1b2c"), "Rest des Kollegen");
  EXPECT_EQ(test::readFile(data + "2024SO/TEMP.DBF.~abcdef"), "eigen, nirgends vermerkt");
}

// A colleague floods the data folder with empty folders under the working
// name. The start names a screenful and counts the rest, with one append to
// the list of names named; the next start names none of them again. The
// work the start does in the user's store (record writes, list appends)
// stays that of a start without them, plus that one append.
TEST(StoppedWork, AFloodOfPlantedWorkingFoldersIsNamedOnceAndBounded) {
  if (::geteuid() != 0) GTEST_SKIP() << "a second user needs root here";
  QTemporaryDir dir;
  test::RegistrySandbox records;
  const QString data = dir.path() + "/";
  ASSERT_EQ(::chown(QFile::encodeName(dir.path()).constData(), 0, test::kOfficeGid), 0);
  ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 02775), 0);
  test::writeFile(data + "2024SO/G12024SO1.DBF", "Gewichtung");
  const auto startWork = [&] {
    os::detail::forgetReportedForTests();  // a new start reads the list anew
    test::boxes().clear();
    const int before = os::detail::storeWritesForTests();
    EXPECT_EQ(tables::removeStoppedWork(data), QStringList());
    return os::detail::storeWritesForTests() - before;
  };
  const int plain = startWork();
  EXPECT_TRUE(test::boxes().shown().isEmpty());
  constexpr int kPlanted = 4000;
  ASSERT_EQ(inChild(
                [&] {
                  for (int i = 0; i < kPlanted; ++i) {
                    char name[32];
                    std::snprintf(name, sizeof name, "/.DbfImport_%06d", i);
                    if (::mkdir((QFile::encodeName(dir.path()) + name).constData(), 0755) != 0) return 1;
                  }
                  return 0;
                },
                test::kColleagueUid, test::kOfficeGid),
            0);
  const int flooded = startWork();
  EXPECT_LE(flooded, plain + 1);
  ASSERT_EQ(test::boxes().shown().size(), 1);
  const QString text = test::boxes().shown().first().text;
  EXPECT_EQ(text.count(".DbfImport_"), os::kReportScreenful);
  EXPECT_TRUE(text.contains(QStringLiteral("… und %1 weitere").arg(kPlanted - os::kReportScreenful))) << text.toStdString();
  // The next start names none of them again, and writes nothing for them.
  EXPECT_EQ(startWork(), plain);
  EXPECT_TRUE(test::boxes().shown().isEmpty());
  EXPECT_EQ(test::readFile(data + "2024SO/G12024SO1.DBF"), "Gewichtung");
}
