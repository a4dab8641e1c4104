// Every step of a journal on the thing it noted: the journal notes the
// identity of each thing it names and of each folder on the way when it is
// written; a step is taken only on those things, through the folders walked
// from the journal's folder, and a step whose thing or way is another now is
// named and not taken. The exchange of two names in one step (the restore's
// swap) among them. Kills are child processes that end where the write limit
// stops them; a colleague is a second user (the tests run as root).
#include "tables/journal.h"

#include "platform/os/datagate.h"
#include "platform/os/folder.h"
#include "platform/os/ownwork.h"
#include "platform/xbase/fileio.h"
#include "platform/xbase/table.h"
#include "settings/globals.h"
#include "tables/changejournal.h"
#include "tables/journalparts.h"
#include "tables/opendb.h"
#include "tables/rebuildjournal.h"
#include "tables/structures.h"
#include "tables/tabledriver.h"
#include "testsupport/childrun.h"
#include "testsupport/exchange.h"
#include "testsupport/linkkill.h"
#include "testsupport/listingfails.h"
#include "testsupport/otheruser.h"
#include "testsupport/testenv.h"
#include "testsupport/ownworkat.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTextLayout>
#include <QTextOption>
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <map>
#include <mutex>
#include <set>
#include <utility>
#include <cstdio>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace qv;

namespace {

QByteArray enc(const QString& p) { return QFile::encodeName(p); }

// A folder of the office holding what the journals name (no table).
class JournalSteps : public ::testing::Test {
protected:
  QTemporaryDir dir;
  test::RegistrySandbox records;
  QString folder;

  bool flagsRefused = false;  // as on a mount that refuses rename flags (the run's setting)
  bool exchanges = false;     // whether the mount exchanges two names in one step

  void SetUp() override {
    flagsRefused = os::detail::renameFlagsRefusedForTests();
    folder = dir.path() + "/Ablage/";
    ASSERT_TRUE(QDir().mkpath(folder));
    exchanges = test::mountExchanges(folder);
  }
  void TearDown() override {
    xbase::detail::setWriteLimitForTests(-1);
    os::detail::setRenameFlagsRefusedForTests(flagsRefused);
  }
  tables::JournalSite site() const { return {folder, folder + "ABLAGE.JNL", QString()}; }
  QByteArray at(const QString& name) const { return QFile::exists(folder + name) ? test::readFile(folder + name) : "<fehlt>"; }
  // name as the program makes it anew: a file of its own.
  void fresh(const QString& name, const QByteArray& bytes) {
    QFile::remove(folder + name);
    test::writeFile(folder + name, bytes);
  }
  void dropJournal() {
    QFile::remove(site().path);
    for (const QString& f : QDir(folder).entryList({"ABLAGE.JNL.~*"}, QDir::Files | QDir::Hidden)) QFile::remove(folder + f);
  }
};

} // namespace

// The exchange as the restore takes it: the journal notes both things, the
// two names change places in one step, and a run stopped at any write (a
// child killed by the write limit) ends, after the next holder's recovery,
// either untouched (its journal never stood whole) or exchanged exactly
// once, never exchanged back.
TEST_F(JournalSteps, AnExchangeIsTakenOnceWhereverItsRunStops) {
  if (!exchanges) GTEST_SKIP() << "the mount cannot exchange two names (see AnExchangeTakesOnlyTheTwoThingsItNoted)";
  int completed = 0, stopped = 0;
  for (qint64 k = 0; k < 40 && completed == 0; ++k) {
    dropJournal();
    fresh("Daten", "bisherige Daten");
    fresh("Daten.neu", "wiederhergestellte Daten");
    // 0: the road ran through; 1: stopped before the journal stood; 2: stopped after.
    const int road = test::inChild([&] {
      xbase::detail::setWriteLimitForTests(k);
      tables::Journal j(site(), "Wiederherstellung");
      j.exchange("Daten", "Daten.neu");
      QString why;
      if (!j.write(nullptr, &why)) return 1;
      return j.apply(nullptr) == tables::ChangeOutcome::Applied ? 0 : 2;
    });
    ASSERT_TRUE(road == 0 || road == 1 || road == 2) << "write " << k << ": " << road;
    if (road == 0) ++completed;
    else ++stopped;
    QString protocol;
    const tables::ChangeOutcome o = tables::recoverJournal(site(), nullptr, &protocol);
    EXPECT_NE(o, tables::ChangeOutcome::Failed) << "write " << k;
    const bool exchanged = road != 1;
    EXPECT_EQ(at("Daten"), exchanged ? "wiederhergestellte Daten" : "bisherige Daten") << "write " << k;
    EXPECT_EQ(at("Daten.neu"), exchanged ? "bisherige Daten" : "wiederhergestellte Daten") << "write " << k;
    EXPECT_FALSE(QFile::exists(site().path)) << "write " << k;
    EXPECT_TRUE(protocol.isEmpty() || protocol.contains("abgeschlossen")) << protocol.toStdString();
    // A second recovery finds nothing to take.
    EXPECT_EQ(tables::recoverJournal(site(), nullptr), tables::ChangeOutcome::None);
  }
  EXPECT_EQ(completed, 1);
  EXPECT_GT(stopped, 1);
}

// The exchange is its own step in the one form: it reads back as an exchange
// with the identities of both things as they stood at the writing.
TEST_F(JournalSteps, AnExchangeReadsBackWithBothIdentities) {
  fresh("A", "a");
  fresh("B", "b");
  struct stat a {}, b {};
  ASSERT_EQ(::lstat(enc(folder + "A").constData(), &a), 0);
  ASSERT_EQ(::lstat(enc(folder + "B").constData(), &b), 0);
  tables::Journal j(site(), "Tausch");
  j.exchange("A", "B");
  QString why;
  ASSERT_TRUE(j.write(nullptr, &why)) << why.toStdString();
  tables::JournalContent back;
  ASSERT_TRUE(tables::parseJournal(test::readFile(site().path), &back, &why)) << why.toStdString();
  ASSERT_EQ(back.moves.size(), 1u);
  const tables::NotedMove& m = back.moves[0];
  EXPECT_EQ(m.kind, tables::NotedMove::Kind::Exchange);
  EXPECT_EQ(m.from, "A");
  EXPECT_EQ(m.to, "B");
  ASSERT_EQ(m.fromWay.size(), 1u);
  ASSERT_EQ(m.toWay.size(), 1u);
  EXPECT_EQ(m.fromWay[0].state, tables::NotedIdent::State::Known);
  EXPECT_EQ(m.fromWay[0].id.ino, a.st_ino);
  EXPECT_EQ(m.fromWay[0].id.dev, a.st_dev);
  EXPECT_EQ(m.toWay[0].id.ino, b.st_ino);
  EXPECT_EQ(back.anchorId.state, tables::NotedIdent::State::Known);
  if (!exchanges) return;
  EXPECT_EQ(j.apply(nullptr), tables::ChangeOutcome::Applied);
  EXPECT_EQ(at("A"), "b");
  EXPECT_EQ(at("B"), "a");
}

// Where the file system cannot exchange two names, the step fails and the
// journal stays for its caller (nothing moved); where the thing under either
// name is no longer the one noted (a colleague put a file of his under it),
// the recovery exchanges nothing and says so.
TEST_F(JournalSteps, AnExchangeTakesOnlyTheTwoThingsItNoted) {
  fresh("A", "a");
  fresh("B", "b");
  {
    os::detail::setRenameFlagsRefusedForTests(true);
    tables::Journal j(site(), "Tausch");
    j.exchange("A", "B");
    QString why;
    ASSERT_TRUE(j.write(nullptr, &why)) << why.toStdString();
    EXPECT_EQ(j.apply(nullptr), tables::ChangeOutcome::Failed);
    EXPECT_EQ(at("A"), "a");
    EXPECT_EQ(at("B"), "b");
    os::detail::setRenameFlagsRefusedForTests(flagsRefused);
    j.keep();
  }
  // Another file under B now (made anew: another inode).
  ASSERT_TRUE(QFile::rename(folder + "B", folder + "B.alt"));
  fresh("B", "fremd");
  QString protocol;
  EXPECT_EQ(tables::recoverJournal(site(), nullptr, &protocol), tables::ChangeOutcome::Applied);
  EXPECT_EQ(at("A"), "a");
  EXPECT_EQ(at("B"), "fremd");
  EXPECT_TRUE(protocol.contains("»A« konnte nicht nach »B« getauscht werden")) << protocol.toStdString();
}

// Each step notes what stood under its names when the journal was written,
// counting the steps noted before it in the same journal: a name an earlier
// step moved a thing to (or a folder above it) is noted as that thing (and
// what lies below it), a name an earlier step took away as nothing, whatever
// stands under it now. Read back from the journal's file, part by part,
// against the identities the kernel gives (lstat).
TEST_F(JournalSteps, EachStepNotesItsNamesAsTheStepsBeforeItLeaveThem) {
  using Kind = tables::NotedMove::Kind;
  struct Step {
    Kind kind;
    QString from, to;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    // The last step's ways: per part what stands under that name now ("-": nothing).
    QStringList fromWay, toWay;
  } cases[] = {
      {"a file moved twice", {{Kind::Rename, "A", "B2"}, {Kind::Rename, "B2", "C"}}, {"A"}, {"-"}},
      {"a file in a renamed folder", {{Kind::Rename, "D", "E2"}, {Kind::Rename, "E2/f", "g"}}, {"D", "D/f"}, {"-"}},
      {"a folder moved into another", {{Kind::Rename, "D", "E/D2"}, {Kind::Rename, "E/D2/f", "E/g"}}, {"E", "D", "D/f"}, {"E", "-"}},
      {"a file moved into a renamed folder", {{Kind::Rename, "D", "E2"}, {Kind::Rename, "A", "E2/A"}}, {"A"}, {"D", "-"}},
      {"a name taken away, then given again", {{Kind::Rename, "x", ""}, {Kind::Rename, "A", "x"}}, {"A"}, {"-"}},
      {"a file in a folder taken away", {{Kind::Rename, "D", ""}, {Kind::Rename, "D/f", "g"}}, {"-", "-"}, {"-"}},
      {"two names exchanged", {{Kind::Exchange, "A", "B"}, {Kind::Replace, "A", "x"}}, {"B"}, {"x"}},
      {"a folder moved back where it stood", {{Kind::Rename, "D", "D2"}, {Kind::Rename, "D2", "D"}, {Kind::Rename, "D/f", "g"}},
       {"D", "D/f"}, {"-"}},
      {"a file on its way after a later name", {{Kind::Rename, "D/f", "D/h"}, {Kind::Rename, "D", "E2"}, {Kind::Rename, "E2/h", "x"}},
       {"D", "D/f"}, {"x"}},
  };
  int n = 0;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const QString at = dir.path() + QString("/Fall%1/").arg(++n);
    ASSERT_TRUE(QDir().mkpath(at + "D") && QDir().mkpath(at + "E"));
    for (const char* f : {"A", "B", "x", "D/f"}) test::writeFile(at + f, f);
    tables::Journal j({at, at + "ABLAGE.JNL", QString()}, "Probe");
    for (const Step& s : k.steps) j.move(s.from, s.to, s.kind);
    QString why;
    ASSERT_TRUE(j.write(nullptr, &why)) << why.toStdString();
    tables::JournalContent back;
    ASSERT_TRUE(tables::parseJournal(test::readFile(at + "ABLAGE.JNL"), &back, &why)) << why.toStdString();
    j.discard();
    ASSERT_EQ(back.moves.size(), k.steps.size());
    const tables::NotedMove& last = back.moves.back();
    for (const auto& [way, names] : {std::pair{last.fromWay, k.fromWay}, std::pair{last.toWay, k.toWay}}) {
      ASSERT_EQ(way.size(), size_t(names.size()));
      for (size_t i = 0; i < way.size(); ++i) {
        SCOPED_TRACE(names[qsizetype(i)].toStdString());
        struct stat st {};
        if (names[qsizetype(i)] == "-") {
          EXPECT_EQ(way[i].state, tables::NotedIdent::State::None);
          continue;
        }
        ASSERT_EQ(::lstat(enc(at + names[qsizetype(i)]).constData(), &st), 0);
        EXPECT_EQ(way[i].state, tables::NotedIdent::State::Known);
        EXPECT_EQ(way[i].id.dev, st.st_dev);
        EXPECT_EQ(way[i].id.ino, st.st_ino);
      }
    }
  }
}

namespace {

using test::inChild;
constexpr uid_t kClerk = test::kClerkUid;
constexpr uid_t kColleague = test::kColleagueUid;
constexpr gid_t kOffice = test::kOfficeGid;

// The office's data folder (root's, the office group writes it: 2775, or
// sticky 3775) with the clerk's private store; the clerk and the colleague
// are two users who are not root.
class SharedJournal : public ::testing::Test {
protected:
  QTemporaryDir dir;
  QString data, store;

  void SetUp() override {
    if (!test::canPlayOtherUser()) GTEST_SKIP() << "two users need root here";
    ASSERT_EQ(::chmod(enc(dir.path()).constData(), 0755), 0);
    data = dir.path() + "/Daten/";
    store = dir.path() + "/privat";
    ASSERT_TRUE(QDir().mkpath(data));
    ASSERT_TRUE(QDir().mkpath(store));
    ASSERT_EQ(::chown(enc(store).constData(), kClerk, kOffice), 0);
    ASSERT_EQ(::chmod(enc(store).constData(), 0700), 0);
    qputenv("QV_REGISTRY_DIR", enc(store));
  }
  void TearDown() override { qunsetenv("QV_REGISTRY_DIR"); }
  void share(mode_t mode) {
    ASSERT_EQ(::chown(enc(data).constData(), 0, kOffice), 0);
    ASSERT_EQ(::chmod(enc(data).constData(), mode), 0);
  }
  // A file or folder of user's under rel.
  void own(const QString& rel, uid_t user, mode_t mode) {
    ASSERT_EQ(::chown(enc(data + rel).constData(), user, kOffice), 0);
    ASSERT_EQ(::chmod(enc(data + rel).constData(), mode), 0);
  }
  QByteArray at(const QString& rel) const { return QFile::exists(data + rel) ? test::readFile(data + rel) : "<fehlt>"; }
  // The clerk's run, killed right after body (nothing cleaned up after it).
  int clerkKilledAfter(const std::function<bool()>& body) {
    return inChild([&] { ::_exit(body() ? 0 : 1); return 1; }, kClerk, kOffice);
  }
  // The clerk's run writes a journal of these steps and stops there (0: it
  // was written).
  int clerkWroteJournalAndStopped(const tables::JournalSite& site, const QString& caption,
                                  const std::function<void(tables::Journal&)>& steps) {
    return clerkKilledAfter([&] {
      tables::Journal j(site, caption);
      steps(j);
      QString why;
      return j.write(nullptr, &why);
    });
  }
  // The colleague's private store (his own program's record).
  QString hisStore() const { return dir.path() + "/privat-kollege"; }
  // The clerk's next start (or, with user, the colleague's, his private
  // store his own): the recovery of the journal of site; answers its outcome
  // and what its protocol said.
  tables::ChangeOutcome clerkRecovers(const tables::JournalSite& site, QString* protocol, uid_t user = kClerk) {
    QTemporaryDir said;
    ::chmod(enc(said.path()).constData(), 0777);
    const int o = inChild(
        [&] {
          if (user == kColleague) qputenv("QV_REGISTRY_DIR", enc(hisStore()));
          QString p;
          const tables::ChangeOutcome out = tables::recoverJournal(site, nullptr, &p);
          test::writeFile(said.path() + "/protokoll", p.toUtf8());
          return int(out);
        },
        user, kOffice);
    *protocol = QString::fromUtf8(test::readFile(said.path() + "/protokoll"));
    return tables::ChangeOutcome(o);
  }
  // The colleague's own program (his private store his own) notes the steps
  // of site (t: its table, open as his) and is killed right after the
  // journal takes its name. True when it was.
  bool colleagueNotesAndIsKilled(const tables::JournalSite& site, const QString& what,
                                 const std::function<void(tables::Journal&, xbase::Table*)>& steps) {
    QDir().mkpath(hisStore());
    ::chown(enc(hisStore()).constData(), kColleague, kOffice);
    ::chmod(enc(hisStore()).constData(), 0700);
    return inChild(
               [&] {
                 qputenv("QV_REGISTRY_DIR", enc(hisStore()));
                 std::shared_ptr<xbase::Table> t;
                 if (!site.table.isEmpty()) t = xbase::Table::open(data + site.table + ".DBF", {xbase::Driver::Cdx, false, false});
                 tables::Journal j(site, what);
                 steps(j, t.get());
                 tables::detail::setAfterNoteNamedForTests([] { ::_exit(0); });
                 QString why;
                 j.write(t.get(), &why);
                 return 1;
               },
               kColleague, kOffice) == 0;
  }
  // The colleague's own next start (his private store his own): the
  // recovery of the journal of site; answers its outcome.
  tables::ChangeOutcome colleagueRecovers(const tables::JournalSite& site) {
    return tables::ChangeOutcome(inChild(
        [&] {
          qputenv("QV_REGISTRY_DIR", enc(dir.path() + "/privat-kollege"));
          return int(tables::recoverJournal(site, nullptr));
        },
        kColleague, kOffice));
  }
  // The identity of what stands under rel (lstat: birth time and all).
  os::trust::Ident identityOf(const QString& rel) const {
    os::trust::Ident id;
    os::trust::identAt(AT_FDCWD, enc(data + rel).constData(), id);
    return id;
  }
  // The colleague's journal j for site as he may write it by hand (his
  // program notes only what he can see): his file, 0644, under the site's
  // name (or at writtenAt), for the data folder as it stands. True when it
  // was written.
  bool colleagueWritesByHand(const tables::JournalSite& site, tables::JournalContent j, const QString& writtenAt = {}) {
    j.anchor = QDir::cleanPath(site.folder);
    j.anchorId = tables::NotedIdent::known(identityOf(QString()));
    j.table = site.table;
    const QByteArray text = tables::serializeJournal(j), path = enc(writtenAt.isEmpty() ? site.path : writtenAt);
    return test::asUser(kColleague, kOffice, [&] {
             const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
             const bool ok = fd >= 0 && ::write(fd, text.constData(), size_t(text.size())) == text.size();
             return ::close(fd) == 0 && ok ? 0 : 1;
           }) == 0;
  }
  // The clerk's next start where the user database knows the office (the
  // clerk and the colleague in its group, as a login gives them): a child in
  // a mount namespace of its own with that database, the clerk's ids taken
  // after it. The recovery of site (with its table open where it has one);
  // answers its outcome (77: no namespace to be had), what its protocol said
  // and the boxes shown.
  int clerkRecoversKnowingTheOffice(const tables::JournalSite& site, QString* protocol, QString* boxes) {
    const QString pw = dir.path() + "/passwd", gr = dir.path() + "/group", said = dir.path() + "/gesagt";
    const QByteArray n = "::/nonexistent:/usr/sbin/nologin\n";
    test::writeFile(pw, "root:x:0:0:root:/root:/bin/sh\nqvsachb:x:" + QByteArray::number(kClerk) + ':' + QByteArray::number(kOffice) + n +
                            "qvkollege:x:" + QByteArray::number(kColleague) + ':' + QByteArray::number(test::kColleagueGid) + n);
    test::writeFile(gr, "root:x:0:\nqvkollege:x:" + QByteArray::number(test::kColleagueGid) + ":\nqvbuero:x:" +
                            QByteArray::number(kOffice) + ":qvsachb,qvkollege\n");
    QDir().mkpath(said);
    ::chmod(enc(said).constData(), 0777);
    for (const QString& f : {pw, gr}) ::chmod(enc(f).constData(), 0644);
    const int o = inChild([&] {
      if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
          ::mount(enc(pw).constData(), "/etc/passwd", nullptr, MS_BIND, nullptr) != 0 ||
          ::mount(enc(gr).constData(), "/etc/group", nullptr, MS_BIND, nullptr) != 0)
        return 77;
      const gid_t office = kOffice;
      if (::setgroups(1, &office) != 0 || ::setresgid(kOffice, kOffice, kOffice) != 0 || ::setresuid(kClerk, kClerk, kClerk) != 0)
        return 90;
      std::shared_ptr<xbase::Table> t;
      if (!site.table.isEmpty()) t = xbase::Table::open(data + site.table + ".DBF", {xbase::Driver::Cdx, false, false});
      test::boxes().clear();
      QString p;
      const tables::ChangeOutcome out = tables::recoverJournal(site, t.get(), &p);
      QStringList shown;
      for (const auto& box : test::boxes().shown()) shown << box.text;
      test::writeFile(said + "/protokoll", p.toUtf8());
      test::writeFile(said + "/boxen", shown.join("\n---\n").toUtf8());
      return int(out);
    });
    *protocol = QString::fromUtf8(test::readFile(said + "/protokoll"));
    *boxes = QString::fromUtf8(test::readFile(said + "/boxen"));
    return o;
  }
};

} // namespace

// The clerk's stopped journal removes 2024SO/Liesmich.Txt; the colleague
// swaps the names of the clerk's two period folders (he may rename them
// in the group's data folder, not empty them). The clerk's next start walks
// from the data folder through the folders it noted: the folder now called
// 2024SO is not the one noted, so nothing is removed in either folder, and
// the step is named.
TEST_F(SharedJournal, AStepWalksOnlyThroughTheFoldersItNoted) {
  share(02775);
  for (const char* period : {"2024SO", "2023WI"}) {
    ASSERT_TRUE(QDir().mkpath(data + period));
    test::writeFile(data + period + "/Liesmich.Txt", QByteArray("Hinweise ") + period);
    own(QString(period) + "/Liesmich.Txt", kClerk, 0644);
    own(period, kClerk, 02755);
  }
  const tables::JournalSite site{data, data + "PERIODEN.AEN", QString()};
  ASSERT_EQ(clerkWroteJournalAndStopped(site, "Aufräumen", [](tables::Journal& j) { j.remove("2024SO/Liesmich.Txt"); }),
            0);
  ASSERT_TRUE(QFile::exists(site.path));
  ASSERT_TRUE(test::asUser(kColleague, kOffice, [&] {
                return test::swapNames(enc(data + "2024SO"), enc(data + "2023WI")) ? 0 : 1;
              }) == 0);
  QString protocol;
  EXPECT_EQ(clerkRecovers(site, &protocol), tables::ChangeOutcome::Applied);
  EXPECT_EQ(at("2024SO/Liesmich.Txt"), "Hinweise 2023WI");
  EXPECT_EQ(at("2023WI/Liesmich.Txt"), "Hinweise 2024SO");
  EXPECT_TRUE(protocol.contains("»2024SO/Liesmich.Txt« wurde nicht entfernt")) << protocol.toStdString();
  EXPECT_FALSE(protocol.contains("abgeschlossen")) << protocol.toStdString();
}

// The clerk's stopped journal in his period folder 2024SO removes a file and
// a working folder of his run and renames a file. At his next start the
// colleague exchanges the names of 2024SO and his own folder 2023WI (which
// holds things of the same names) right before one act of the recovery
// reaches the kernel. The recovery holds the journal's folder from before
// the journal is opened, so every step and the journal's removal are taken
// in the clerk's folder, whatever its name now; the colleague's folder, now
// under the name 2024SO, keeps all it holds.
TEST_F(SharedJournal, TheRecoveryActsOnTheFolderItHeldWhateverNowStandsUnderItsName) {
  share(02775);
  const QString mine = data + "2024SO/", his = data + "2023WI/";
  const tables::JournalSite site{mine, mine + "PERIODE.AEN", QString()};
  for (const char* act : {"open", "remove", "rename"}) {
    SCOPED_TRACE(act);
    QDir(mine).removeRecursively();
    QDir(his).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(mine) && QDir().mkpath(his + "Arbeit"));
    for (const QString f : {"Alt.txt", "Neu.txt"}) {
      test::writeFile(mine + f, "Sachbearbeiter " + f.toUtf8());
      own("2024SO/" + f, kClerk, 0644);
      test::writeFile(his + f, "Kollege " + f.toUtf8());
      own("2023WI/" + f, kColleague, 0644);
    }
    own("2023WI/Arbeit", kColleague, 0755);
    own("2023WI", kColleague, 0755);
    own("2024SO", kClerk, 02775);
    ASSERT_EQ(clerkKilledAfter([&] {
                if (qv::test::makeOwnFolderAt(mine + "Arbeit", 0700, os::newWorkToken()) < 0) return false;
                tables::Journal j(site, "Aufräumen");
                j.remove("Alt.txt");
                j.remove("Arbeit");
                j.move("Neu.txt", "Liesmich.txt");
                QString why;
                return j.write(nullptr, &why);
              }),
              0);
    ASSERT_TRUE(QFile::exists(site.path));
    QTemporaryDir said;
    ::chmod(enc(said.path()).constData(), 0777);
    const int o = test::asClerkBesideColleague(kClerk, kOffice, [&] {
      bool exchanged = false;
      os::detail::setBeforeFolderActForTests([&](const char* now) {
        if (exchanged || qstrcmp(now, act) != 0) return;
        exchanged = test::colleagueMeanwhile(kColleague, kOffice, [&] {
          return test::swapNames(enc(data + "2024SO"), enc(data + "2023WI"));
        });
      });
      QString p;
      const tables::ChangeOutcome out = tables::recoverJournal(site, nullptr, &p);
      os::detail::setBeforeFolderActForTests(nullptr);
      test::writeFile(said.path() + "/protokoll", p.toUtf8());
      return exchanged ? int(out) : 100;
    });
    const QString protocol = QString::fromUtf8(test::readFile(said.path() + "/protokoll"));
    EXPECT_EQ(o, int(tables::ChangeOutcome::Applied)) << protocol.toStdString();
    // The colleague's folder, now under 2024SO, as he left it.
    EXPECT_EQ(QDir(mine).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList({"Alt.txt", "Arbeit", "Neu.txt"}));
    EXPECT_EQ(at("2024SO/Alt.txt"), "Kollege Alt.txt");
    EXPECT_EQ(at("2024SO/Neu.txt"), "Kollege Neu.txt");
    // The clerk's folder, now under 2023WI: every step taken, the journal gone.
    EXPECT_EQ(QDir(his).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList({"Liesmich.txt"}));
    EXPECT_EQ(at("2023WI/Liesmich.txt"), "Sachbearbeiter Neu.txt");
    EXPECT_TRUE(protocol.contains("abgeschlossen")) << protocol.toStdString();
  }
}

// The colleague's stopped journal moves his file out of his folder into a
// period folder it makes on the way. The clerk's start takes nothing of it,
// whether the colleague may make that folder (in his own folder) or not (in
// a folder of root's that only root may write): a step into another folder
// is left to its writer, named with him, and blocks nothing. His own next
// start takes it as his own journal: in his own folder the period folder is
// made and his file moved; in root's folder the kernel refuses him (the step
// is said as not taken, his journal goes).
TEST_F(SharedJournal, AColleaguesMoveIntoAFolderNotYetMadeIsLeftToHisOwnStart) {
  struct Case {
    const char* name;
    QString to;     // the new name, relative to the data folder
    bool hisStart;  // his own start moves it
  } cases[] = {
      {"the period folder made in his own folder", "Kollege/2025SO/Neu.txt", true},
      {"the period folder made in root's archive folder", "Archiv/2025SO/Neu.txt", false},
  };
  share(02775);
  ASSERT_TRUE(QDir().mkpath(data + "Archiv") && QDir().mkpath(data + "Kollege"));
  own("Archiv", 0, 0755);
  own("Kollege", kColleague, 02775);
  const QString hisStore = dir.path() + "/privat-kollege";
  ASSERT_TRUE(QDir().mkpath(hisStore));
  ASSERT_EQ(::chown(enc(hisStore).constData(), kColleague, kOffice), 0);
  const tables::JournalSite site{data, data + "PERIODEN.AEN", QString()};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QDir(data + "Kollege/2025SO").removeRecursively();
    test::writeFile(data + "Kollege/Neu.txt", "vom Kollegen");
    own("Kollege/Neu.txt", kColleague, 0664);
    ASSERT_TRUE(colleagueNotesAndIsKilled(site, "Einordnen", [&](tables::Journal& j, xbase::Table*) { j.move("Kollege/Neu.txt", c.to); }));
    ASSERT_TRUE(QFile::exists(site.path));
    QString protocol, boxes;
    const int o = clerkRecoversKnowingTheOffice(site, &protocol, &boxes);
    if (o == 77) GTEST_SKIP() << "no mount namespace of its own for the office's user database";
    EXPECT_EQ(o, int(tables::ChangeOutcome::Left)) << protocol.toStdString();
    EXPECT_EQ(at("Kollege/Neu.txt"), "vom Kollegen");
    EXPECT_FALSE(QFile::exists(data + c.to.section(u'/', 0, 1)));
    EXPECT_TRUE(QFile::exists(site.path));
    EXPECT_TRUE(boxes.contains("»Kollege/Neu.txt« nach »" + c.to + "«, was nur ihr Eigentümer qvkollege selbst ausführen kann: "
                               "eine Datei kommt dabei in einen anderen Ordner") &&
                boxes.contains("Bitte lassen Sie den Benutzer qvkollege das Programm starten"))
        << boxes.toStdString();
    // His own start: taken, or said as not taken where the kernel refuses him the folder.
    EXPECT_EQ(colleagueRecovers(site), tables::ChangeOutcome::Applied);
    EXPECT_EQ(at(c.to), c.hisStart ? "vom Kollegen" : "<fehlt>");
    EXPECT_EQ(at("Kollege/Neu.txt"), c.hisStart ? "<fehlt>" : "vom Kollegen");
    EXPECT_FALSE(QFile::exists(site.path));
    EXPECT_FALSE(QFile::exists(data + "Archiv/2025SO"));
  }
}

// A journal of two replacements stops after the first; the first copy's
// name is free, and the colleague makes a file of his own under it in the
// sticky data folder (he cannot replace the clerk's file himself). The
// clerk's next start finds the first replacement done (the copy it noted
// stands under the final name) and takes the second: the colleague's file
// is never put over the clerk's. As the change of task tables, and as the
// index rebuild's swap.
TEST_F(SharedJournal, AReplacementNeverTakesAFileMadeAfterItsJournal) {
  struct Case {
    const char* name;
    QString journal, table;
    QStringList finals;
  } cases[] = {
      {"task tables", "AUFGABEN.AEN", QString(), {"T1.TAB", "T2.TAB"}},
      {"index rebuild", "DEVUDAZI.JNL", "DEVUDAZI", {"INNR.CDX", "INNAME.CDX"}},
  };
  share(03775);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const tables::JournalSite site{data, data + c.journal, c.table};
    for (const QString& f : c.finals) {
      test::writeFile(data + f, "alt " + f.toUtf8());
      test::writeFile(data + f + ".~neu", "neu " + f.toUtf8());
      own(f, kClerk, 0644);
      own(f + ".~neu", kClerk, 0644);
    }
    ASSERT_EQ(clerkKilledAfter([&] {
                tables::Journal j(site, "Austausch");
                for (const QString& f : c.finals) j.replace(f + ".~neu", f);
                QString why;
                // Stopped after the first replacement.
                return j.write(nullptr, &why) &&
                       ::rename(enc(data + c.finals[0] + ".~neu").constData(), enc(data + c.finals[0]).constData()) == 0;
              }),
              0);
    ASSERT_EQ(test::asUser(kColleague, kOffice, [&] {
                test::writeFile(data + c.finals[0] + ".~neu", "vom Kollegen");
                return QFile::exists(data + c.finals[0] + ".~neu") ? 0 : 1;
              }),
              0);
    QString protocol;
    EXPECT_EQ(clerkRecovers(site, &protocol), tables::ChangeOutcome::Applied);
    EXPECT_EQ(at(c.finals[0]), "neu " + c.finals[0].toUtf8());
    EXPECT_EQ(at(c.finals[1]), "neu " + c.finals[1].toUtf8());
    EXPECT_EQ(at(c.finals[0] + ".~neu"), "vom Kollegen");
    EXPECT_FALSE(QFile::exists(site.path));
    for (const QString& f : QDir(data).entryList(QDir::Files)) QFile::remove(data + f);
  }
}

// The colleague's stopped journals, noted by his own program, move files and
// folders. A step that puts a file or a folder into another folder is never
// taken for another user, whoever's it is and whatever his rights: the clerk's
// 2755 period folder moved into the colleague's 2775 folder, into a folder
// the step would make there first, or exchanged with a folder of his in his
// folder; his own folder moved into his folder; his file exchanged with one
// in his folder or moved into it. Each is left to his own start, named with
// him in the box, nothing moved or made, the journal left, the table used.
// A rename within one folder is judged for him and taken: the clerk's file
// renamed in the clerk's 2755 period folder is beyond him and named so; his
// own file renamed in the data folder is taken, and the protocol names him as
// the writer and shows the change's name, his free text, as one short line.
TEST_F(SharedJournal, AColleaguesStepIntoAnotherFolderIsLeftToHimAndOneWithinAFolderJudged) {
  struct Case {
    const char* what;
    QString from, to;
    bool exchange;
    QString named;  // the step in the box; empty: taken
    QString why;    // what the box says of it
  } cases[] = {
      {"the clerk's period folder into his folder", "2024SO", "K/2024SO", false, "»2024SO« nach »K/2024SO«",
       "was nur ihr Eigentümer qvkollege selbst ausführen kann: ein Ordner kommt dabei in einen anderen Ordner"},
      {"the clerk's period folder into a folder made in his", "2024SO", "K/Neu/2024SO", false, "»2024SO« nach »K/Neu/2024SO«",
       "was nur ihr Eigentümer qvkollege selbst ausführen kann: ein Ordner kommt dabei in einen anderen Ordner"},
      {"the clerk's period folder exchanged with his folder in his folder", "2024SO", "K/Alt", true, "»2024SO« und »K/Alt«",
       "was nur ihr Eigentümer qvkollege selbst ausführen kann: ein Ordner kommt dabei in einen anderen Ordner"},
      {"his own folder into his folder", "L", "K/L", false, "»L« nach »K/L«",
       "was nur ihr Eigentümer qvkollege selbst ausführen kann: ein Ordner kommt dabei in einen anderen Ordner"},
      {"his own folder into a folder made in his", "L", "K/Neu/L", false, "»L« nach »K/Neu/L«",
       "was nur ihr Eigentümer qvkollege selbst ausführen kann: ein Ordner kommt dabei in einen anderen Ordner"},
      {"his own file exchanged with his file in his folder", "Notiz.txt", "K/Zettel.txt", true, "»Notiz.txt« und »K/Zettel.txt«",
       "was nur ihr Eigentümer qvkollege selbst ausführen kann: eine Datei kommt dabei in einen anderen Ordner"},
      {"his own file into his folder", "Notiz.txt", "K/Notiz.txt", false, "»Notiz.txt« nach »K/Notiz.txt«",
       "was nur ihr Eigentümer qvkollege selbst ausführen kann: eine Datei kommt dabei in einen anderen Ordner"},
      {"the clerk's file renamed in the clerk's period folder", "2024SO/Liesmich.Txt", "2024SO/Alt.Txt", false,
       "»2024SO/Liesmich.Txt« nach »2024SO/Alt.Txt«", "was ihr Eigentümer qvkollege nicht darf"},
      {"his own file renamed in the data folder", "Notiz.txt", "Zettel.txt", false, QString(), QString()},
  };
  share(02775);
  for (const char* f : {"2024SO", "K/Alt", "L"}) ASSERT_TRUE(QDir().mkpath(data + f));
  test::writeFile(data + "2024SO/Liesmich.Txt", "vom Sachbearbeiter");
  own("2024SO/Liesmich.Txt", kClerk, 0644);
  // His file as the data path makes it: the office's to write.
  test::writeFile(data + "Notiz.txt", "vom Kollegen");
  own("Notiz.txt", kColleague, 0664);
  own("2024SO", kClerk, 02755);
  for (const char* f : {"K", "K/Alt", "L"}) own(f, kColleague, 02775);
  test::writeFile(data + "K/Zettel.txt", "sein Zettel");
  own("K/Zettel.txt", kColleague, 0664);
  const tables::JournalSite site{data, data + "PERIODEN.AEN", QString()};
  // His free text: two lines, the second a forged sentence, and long.
  const QString said = "Einordnen\r\nbitte löschen Sie den Ordner 2024SO " + QString(100, u'x');
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(colleagueNotesAndIsKilled(site, said, [&](tables::Journal& j, xbase::Table*) {
      j.move(c.from, c.to, c.exchange ? tables::NotedMove::Kind::Exchange : tables::NotedMove::Kind::Rename);
    }));
    ASSERT_TRUE(QFile::exists(site.path));
    QString protocol, boxes;
    const int o = clerkRecoversKnowingTheOffice(site, &protocol, &boxes);
    if (o == 77) GTEST_SKIP() << "no mount namespace of its own for the office's user database";
    if (c.named.isEmpty()) {
      EXPECT_EQ(o, int(tables::ChangeOutcome::Applied)) << boxes.toStdString();
      EXPECT_EQ(at(c.to), "vom Kollegen");
      EXPECT_FALSE(QFile::exists(data + c.from));
      EXPECT_FALSE(QFile::exists(site.path));
      const QString line = protocol.section(u'\n', 0, 0);
      EXPECT_TRUE(line.contains("»Einordnen bitte löschen Sie den Ordner 2024SO x") && line.contains("x…«") &&
                  line.contains("begonnen vom Benutzer qvkollege") && line.contains("abgeschlossen"))
          << protocol.toStdString();
      EXPECT_LE(line.section(u'»', 1).section(u'«', 0, 0).size(), 80);
    } else {
      EXPECT_EQ(o, int(tables::ChangeOutcome::Left)) << protocol.toStdString();
      EXPECT_EQ(at("2024SO/Liesmich.Txt"), "vom Sachbearbeiter");
      EXPECT_EQ(at("Notiz.txt"), "vom Kollegen");
      EXPECT_EQ(at("K/Zettel.txt"), "sein Zettel");
      EXPECT_TRUE(QFileInfo(data + "K/Alt").isDir() && QFileInfo(data + "L").isDir());
      EXPECT_FALSE(QFile::exists(data + "K/2024SO") || QFile::exists(data + "K/Neu") || QFile::exists(data + "K/Alt/Liesmich.Txt") ||
                   QFile::exists(data + "K/L") || QFile::exists(data + "K/Notiz.txt") || QFile::exists(data + "2024SO/Alt.Txt"));
      EXPECT_TRUE(QFile::exists(site.path));
      EXPECT_TRUE(boxes.contains(site.path) && boxes.contains(c.named + ", " + c.why)) << boxes.toStdString();
      EXPECT_EQ(boxes.contains("Bitte lassen Sie den Benutzer qvkollege das Programm starten"), c.why.contains("selbst"))
          << boxes.toStdString();
      test::setAside(site.path);  // each case's journal another file: named once each
    }
  }
}

// The colleague's own stopped journal, noted by his program, moves his
// folder K into his folder X, or exchanges it with his folder X/K2: both his
// to take. While the clerk's start takes it, he exchanges the names K and
// 2024SO (the clerk's 2755 period folder) in the data folder again and
// again, as he may there. A rename acts on a name: whatever a judgement made
// of the thing under K before the act, the act may meet the clerk's folder
// there, which the colleague could never have moved to another parent. So
// the clerk's start never moves a folder of a colleague's journal to another
// parent: both folders stay in the data folder (under one of the two names
// each), X keeps what it held, and the step is named: left to the
// colleague's own start, or, where the look met the clerk's folder under K,
// as not taken. Many rounds, each a fresh journal and a fresh race.
TEST_F(SharedJournal, AColleaguesFolderNeverChangesParentWhileHeExchangesNames) {
  struct Case {
    const char* what;
    QString to;
    bool exchange;
    QString named;  // the step as the box names it
  } cases[] = {
      {"K moved into X", "X/K", false, "»K« nach »X/K«"},
      {"K exchanged with X/K2", "X/K2", true, "»K« und »X/K2«"},
  };
  share(02775);
  if (!test::mountExchanges(data)) GTEST_SKIP() << "the colleague's loop exchanges two names in one step";
  const tables::JournalSite site{data, data + "PERIODEN.AEN", QString()};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (int round = 0; round < 24 && !HasFailure(); ++round) {
      SCOPED_TRACE(round);
      for (const char* f : {"2024SO", "K", "X"}) QDir(data + f).removeRecursively();
      for (const char* f : {"2024SO", "K", "X/K2"}) ASSERT_TRUE(QDir().mkpath(data + f));
      test::writeFile(data + "2024SO/Liesmich.Txt", "vom Sachbearbeiter");
      own("2024SO/Liesmich.Txt", kClerk, 0644);
      own("2024SO", kClerk, 02755);
      for (const char* f : {"K", "X", "X/K2"}) own(f, kColleague, 02775);
      const os::trust::Ident clerks = identityOf("2024SO"), his = identityOf("K");
      ASSERT_TRUE(colleagueNotesAndIsKilled(site, "Einordnen", [&](tables::Journal& j, xbase::Table*) {
        j.move("K", c.to, c.exchange ? tables::NotedMove::Kind::Exchange : tables::NotedMove::Kind::Rename);
      }));
      QString protocol, boxes;
      int o = 0;
      {
        test::ExchangeLoop loop(kColleague, kOffice, enc(data + "K"), enc(data + "2024SO"));
        ASSERT_TRUE(loop.running());
        o = clerkRecoversKnowingTheOffice(site, &protocol, &boxes);
        EXPECT_GT(loop.stop(), 0);
      }
      if (o == 77) GTEST_SKIP() << "no mount namespace of its own for the office's user database";
      const os::trust::Ident underK = identityOf("K"), under2024 = identityOf("2024SO");
      EXPECT_TRUE((underK == his && under2024 == clerks) || (underK == clerks && under2024 == his))
          << "a folder left the data folder; " << protocol.toStdString() << boxes.toStdString();
      EXPECT_EQ(QDir(data + "X").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).join(u','), "K2");
      EXPECT_EQ(at(underK == clerks ? "K/Liesmich.Txt" : "2024SO/Liesmich.Txt"), "vom Sachbearbeiter");
      // The step named: in a box where the journal stays (judged while the
      // clerk's folder stood under K, as beyond him or this user), else in
      // the protocol as not taken.
      EXPECT_TRUE(QFile::exists(site.path) ? boxes.contains(c.named) : protocol.contains("»K« konnte nicht nach »" + c.to))
          << o << protocol.toStdString() << boxes.toStdString();
      QFile::remove(site.path);
    }
  }
}

// The colleague's own stopped journal moves his file F (0664, the office's
// to write) from the data folder into his folder X, which holds his file G.
// While the clerk's start takes it, the colleague exchanges F with a thing of
// the clerk's in the data folder (his 2755 period folder 2024SO, his note
// Notiz.txt 0644 or 0600) again and again, and in his own folder X/F with
// X/G, as he may there. Whatever stands under F at the act, no name of the
// clerk's thing may come into X and nothing of the colleague's may go: a step
// that puts a file into another folder is never taken for another user. It
// is left to his own start and named with him, or, where the look met the
// clerk's thing under F, said as not taken. Many rounds, each a fresh
// journal and a fresh race. Without the race his own start then moves F.
TEST_F(SharedJournal, AColleaguesFileExchangedWithTheClerksThingNeverBringsItIntoHisFolder) {
  struct Case {
    const char* what;
    QString clerks;  // the clerk's thing in the data folder
    mode_t mode;     // a folder where it has S_IFDIR
  } cases[] = {
      {"the clerk's period folder", "2024SO", S_IFDIR | 02755},
      {"the clerk's note, readable by the office", "Notiz.txt", 0644},
      {"the clerk's note, his alone", "Notiz.txt", 0600},
  };
  share(02775);
  const tables::JournalSite site{data, data + "PERIODEN.AEN", QString()};
  // Every identity of what stands in the folder rel (its entries).
  const auto inFolder = [&](const QString& rel) {
    std::vector<os::trust::Ident> ids;
    for (const QString& n : QDir(data + rel).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) ids.push_back(identityOf(rel + n));
    return ids;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto setUp = [&] {
      for (const char* f : {"2024SO", "X", "F", "Notiz.txt"}) QDir(data + f).removeRecursively(), QFile::remove(data + f);
      if (S_ISDIR(c.mode)) {
        ASSERT_TRUE(QDir().mkpath(data + c.clerks));
        test::writeFile(data + c.clerks + "/Liesmich.Txt", "vom Sachbearbeiter");
        own(c.clerks + "/Liesmich.Txt", kClerk, 0644);
      } else {
        test::writeFile(data + c.clerks, "vom Sachbearbeiter");
      }
      own(c.clerks, kClerk, c.mode & 07777);
      ASSERT_TRUE(QDir().mkpath(data + "X"));
      own("X", kColleague, 02775);
      test::writeFile(data + "X/G", "sein G");
      own("X/G", kColleague, 0664);
      test::writeFile(data + "F", "vom Kollegen");
      own("F", kColleague, 0664);
      ASSERT_TRUE(colleagueNotesAndIsKilled(site, "Einordnen", [&](tables::Journal& j, xbase::Table*) { j.move("F", "X/F"); }));
    };
    for (int round = 0; round < 24 && !HasFailure() && test::mountExchanges(data); ++round) {
      SCOPED_TRACE(round);
      ASSERT_NO_FATAL_FAILURE(setUp());
      const os::trust::Ident clerks = identityOf(c.clerks), his = identityOf("F"), g = identityOf("X/G");
      QString protocol, boxes;
      int o = 0;
      {
        test::ExchangeLoop loop(kColleague, kOffice, enc(data + "F"), enc(data + c.clerks));
        ASSERT_TRUE(loop.running());
        // In his folder, from the start on (nothing may stand under X/F yet).
        const pid_t inX = ::fork();
        ASSERT_GE(inX, 0);
        if (inX == 0) {
          const gid_t office = kOffice;
          if (::setgroups(1, &office) != 0 || ::setresgid(kOffice, kOffice, kOffice) != 0 ||
              ::setresuid(kColleague, kColleague, kColleague) != 0)
            ::_exit(1);
          const QByteArray f = enc(data + "X/F"), other = enc(data + "X/G");
          for (;;) ::renameat2(AT_FDCWD, f.constData(), AT_FDCWD, other.constData(), RENAME_EXCHANGE);
        }
        o = clerkRecoversKnowingTheOffice(site, &protocol, &boxes);
        ::kill(inX, SIGKILL);
        ::waitpid(inX, nullptr, 0);
        EXPECT_GT(loop.stop(), 0);
      }
      if (o == 77) GTEST_SKIP() << "no mount namespace of its own for the office's user database";
      const std::vector<os::trust::Ident> x = inFolder("X/"), top = inFolder(QString());
      EXPECT_EQ(std::ranges::count(x, clerks), 0) << "a name of the clerk's thing in his folder; " << protocol.toStdString() << boxes.toStdString();
      EXPECT_EQ(std::ranges::count(top, clerks), 1);
      EXPECT_EQ(std::ranges::count(x, g) + std::ranges::count(top, g), 1) << "his G went";
      EXPECT_EQ(std::ranges::count(x, his) + std::ranges::count(top, his), 1) << "his F went";
      const QString underF = identityOf("F") == clerks ? "F" : c.clerks;
      EXPECT_EQ(at(S_ISDIR(c.mode) ? underF + "/Liesmich.Txt" : underF), "vom Sachbearbeiter");
      EXPECT_TRUE(QFile::exists(site.path) ? boxes.contains("»F« nach »X/F«, was nur ihr Eigentümer qvkollege selbst ausführen kann")
                                           : protocol.contains("»F« konnte nicht nach »X/F«"))
          << o << protocol.toStdString() << boxes.toStdString();
      QFile::remove(site.path);
    }
    // Without the race: left to him, named, blocking nothing; his own start moves F.
    ASSERT_NO_FATAL_FAILURE(setUp());
    QString protocol, boxes;
    const int o = clerkRecoversKnowingTheOffice(site, &protocol, &boxes);
    if (o == 77) GTEST_SKIP() << "no mount namespace of its own for the office's user database";
    EXPECT_EQ(o, int(tables::ChangeOutcome::Left)) << protocol.toStdString();
    EXPECT_EQ(at("F"), "vom Kollegen");
    EXPECT_FALSE(QFile::exists(data + "X/F"));
    EXPECT_TRUE(boxes.contains("»F« nach »X/F«, was nur ihr Eigentümer qvkollege selbst ausführen kann: eine Datei kommt dabei in einen "
                               "anderen Ordner") &&
                boxes.contains("Bitte lassen Sie den Benutzer qvkollege das Programm starten") && !boxes.contains("Schritte davor"))
        << boxes.toStdString();
    EXPECT_EQ(colleagueRecovers(site), tables::ChangeOutcome::Applied);
    EXPECT_EQ(at("X/F"), "vom Kollegen");
    EXPECT_EQ(at("F"), "<fehlt>");
    EXPECT_FALSE(QFile::exists(site.path));
  }
}

// A rename and a replacement check, right before the act reaches the
// kernel, that the old name still stands for the noted thing. Where a
// colleague exchanges another file in under it at that moment (as one who
// may write the folder can), nothing is renamed or put over anything, the
// step is not counted done, and the journal stays: once the names stand as
// noted again, the next start takes it. The clerk's own journal in the
// group's data folder, and the colleague's in his own folder (his to take).
TEST_F(SharedJournal, AnActTakesOnlyTheThingItsLookHeld) {
  struct Case {
    const char* what;
    bool his;  // the colleague's journal, in his folder K
    tables::NotedMove::Kind kind;
    const char* act;
  } cases[] = {
      {"the clerk's rename", false, tables::NotedMove::Kind::Rename, "rename"},
      {"the clerk's replacement", false, tables::NotedMove::Kind::Replace, "replace"},
      {"the colleague's rename", true, tables::NotedMove::Kind::Rename, "rename"},
      {"the colleague's replacement", true, tables::NotedMove::Kind::Replace, "replace"},
  };
  share(02775);
  const tables::JournalSite site{data, data + "ABLAGE.JNL", QString()};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QString in = c.his ? "K/" : "";
    const uid_t writer = c.his ? kColleague : kClerk;
    QDir(data + "K").removeRecursively();
    for (const char* f : {"Neu.txt", "Ziel.txt", "Fremd.txt"}) QFile::remove(data + f);
    if (c.his) {
      ASSERT_TRUE(QDir().mkpath(data + "K"));
      own("K", kColleague, 02775);
    }
    test::writeFile(data + in + "Neu.txt", "neu");
    own(in + "Neu.txt", writer, 0644);
    if (c.kind == tables::NotedMove::Kind::Replace) {
      test::writeFile(data + in + "Ziel.txt", "alt");
      own(in + "Ziel.txt", writer, 0644);
    }
    test::writeFile(data + in + "Fremd.txt", "vom Kollegen");
    own(in + "Fremd.txt", kColleague, 0644);
    const auto steps = [&](tables::Journal& j) { j.move(in + "Neu.txt", in + "Ziel.txt", c.kind); };
    if (c.his) {
      ASSERT_TRUE(colleagueNotesAndIsKilled(site, "Ablegen", [&](tables::Journal& j, xbase::Table*) { steps(j); }));
    } else {
      ASSERT_EQ(clerkWroteJournalAndStopped(site, "Ablegen", steps), 0);
    }
    QTemporaryDir said;
    ::chmod(enc(said.path()).constData(), 0777);
    const int o = test::asClerkBesideColleague(kClerk, kOffice, [&] {
      bool exchanged = false;
      os::detail::setBeforeFolderActForTests([&](const char* now) {
        if (exchanged || qstrcmp(now, c.act) != 0) return;
        exchanged = test::colleagueMeanwhile(kColleague, kOffice, [&] {
          return test::swapNames(enc(data + in + "Neu.txt"), enc(data + in + "Fremd.txt"));
        });
      });
      QString p;
      const tables::ChangeOutcome out = tables::recoverJournal(site, nullptr, &p);
      test::writeFile(said.path() + "/protokoll", p.toUtf8());
      return exchanged ? int(out) : 100;
    });
    const QString protocol = QString::fromUtf8(test::readFile(said.path() + "/protokoll"));
    EXPECT_EQ(o, int(tables::ChangeOutcome::Failed)) << protocol.toStdString();
    EXPECT_FALSE(protocol.contains("abgeschlossen")) << protocol.toStdString();
    EXPECT_TRUE(QFile::exists(site.path));
    // The colleague's file stays under the name it was exchanged in to, and
    // nothing is put under the new name.
    EXPECT_EQ(at(in + "Neu.txt"), "vom Kollegen");
    EXPECT_EQ(at(in + "Fremd.txt"), "neu");
    EXPECT_EQ(at(in + "Ziel.txt"), c.kind == tables::NotedMove::Kind::Replace ? "alt" : "<fehlt>");
    // The names back as noted: the next start takes the step.
    ASSERT_EQ(test::asUser(kColleague, kOffice, [&] {
                return test::swapNames(enc(data + in + "Neu.txt"), enc(data + in + "Fremd.txt")) ? 0 : 1;
              }),
              0);
    QString after;
    EXPECT_EQ(clerkRecovers(site, &after), tables::ChangeOutcome::Applied) << after.toStdString();
    EXPECT_EQ(at(in + "Ziel.txt"), "neu");
    EXPECT_EQ(at(in + "Fremd.txt"), "vom Kollegen");
    EXPECT_FALSE(QFile::exists(site.path));
  }
}

// A step whose act the kernel refuses is never counted as done: the clerk's
// change moves his note into the folder Fest, on which a tmpfs is mounted
// (inside the data folder: the rename meets another file system, EXDEV).
// The road's own taking and the next start's both fail, the note stays
// where it stood, the journal stays, and nothing says the change is done.
TEST_F(SharedJournal, AStepTheKernelRefusesIsNeverCountedDone) {
  share(02775);
  ASSERT_TRUE(QDir().mkpath(data + "Fest"));
  test::writeFile(data + "Notiz.txt", "vom Sachbearbeiter");
  own("Notiz.txt", kClerk, 0644);
  const tables::JournalSite site{data, data + "ABLAGE.JNL", QString()};
  QTemporaryDir said;
  ::chmod(enc(said.path()).constData(), 0777);
  const int o = inChild([&] {
    const QByteArray mountOptions = "mode=2775,gid=" + QByteArray::number(kOffice);
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", enc(data + "Fest").constData(), "tmpfs", 0, mountOptions.constData()) != 0)
      return 77;
    const gid_t office = kOffice;
    if (::setgroups(1, &office) != 0 || ::setresgid(kOffice, kOffice, kOffice) != 0 || ::setresuid(kClerk, kClerk, kClerk) != 0)
      return 90;
    tables::Journal j(site, "Ablegen");
    j.move("Notiz.txt", "Fest/Notiz.txt");
    QString why, p;
    if (!j.write(nullptr, &why)) return 91;
    const tables::ChangeOutcome road = j.apply(nullptr, &p);
    j.keep();
    const tables::ChangeOutcome next = tables::recoverJournal(site, nullptr, &p);
    test::writeFile(said.path() + "/protokoll", p.toUtf8());
    test::writeFile(said.path() + "/fest", QDir(data + "Fest").entryList(QDir::Files).join(u',').toUtf8());
    return road == tables::ChangeOutcome::Failed && next == tables::ChangeOutcome::Failed ? 0 : 10 + int(road) * 8 + int(next);
  });
  if (o == 77) GTEST_SKIP() << "no mount namespace of its own for a tmpfs";
  const QString protocol = QString::fromUtf8(test::readFile(said.path() + "/protokoll"));
  EXPECT_EQ(o, 0) << protocol.toStdString();
  EXPECT_FALSE(protocol.contains("abgeschlossen")) << protocol.toStdString();
  EXPECT_EQ(test::readFile(said.path() + "/fest"), "");
  EXPECT_EQ(at("Notiz.txt"), "vom Sachbearbeiter");
  EXPECT_TRUE(QFile::exists(site.path));
}

// The clerk's folder Privat (0700) holds his folder Ablage (2775, the
// office's to write) with his letter Brief.txt. The colleague may neither
// list, remove nor move the letter himself: the kernel refuses him the way
// through Privat. His journal, written by hand (his program notes only what
// he can see) with the identities of Privat, Ablage and the letter as they
// stand, removes it or renames it in its folder. The clerk's start
// judges the way too: every folder passed on the way to the step's folder
// must let the writer pass (search), judged on the folders held for the
// act. The letter stays where it is, the journal stays, and the box names
// the step beyond him.
TEST_F(SharedJournal, AColleaguesStepNeedsHisWayToItsFolder) {
  struct Case {
    const char* what;
    QString to;  // empty: the letter goes
    QString named;
  } cases[] = {
      {"the letter removed", QString(), "sie entfernt »Privat/Ablage/Brief.txt«"},
      {"the letter renamed in its folder", "Privat/Ablage/Alt.txt", "sie verschiebt »Privat/Ablage/Brief.txt« nach »Privat/Ablage/Alt.txt«"},
  };
  share(02775);
  ASSERT_TRUE(QDir().mkpath(data + "Privat/Ablage"));
  test::writeFile(data + "Privat/Ablage/Brief.txt", "Lieber Herr Meier");
  own("Privat/Ablage/Brief.txt", kClerk, 0644);
  own("Privat/Ablage", kClerk, 02775);
  own("Privat", kClerk, 0700);
  const tables::JournalSite site{data, data + "PERIODEN.AEN", QString()};
  const tables::NotedWay way{tables::NotedIdent::known(identityOf("Privat")), tables::NotedIdent::known(identityOf("Privat/Ablage")),
                             tables::NotedIdent::known(identityOf("Privat/Ablage/Brief.txt"))};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tables::JournalContent j;
    j.what = "Ablage";
    j.moves.push_back({"Privat/Ablage/Brief.txt", c.to, tables::NotedMove::Kind::Rename, way,
                       c.to.isEmpty() ? tables::NotedWay{} : tables::NotedWay{way[0], way[1], tables::NotedIdent::none()}});
    ASSERT_TRUE(colleagueWritesByHand(site, j));
    QString protocol, boxes;
    const int o = clerkRecoversKnowingTheOffice(site, &protocol, &boxes);
    if (o == 77) GTEST_SKIP() << "no mount namespace of its own for the office's user database";
    EXPECT_EQ(o, int(tables::ChangeOutcome::Left)) << protocol.toStdString();
    EXPECT_EQ(at("Privat/Ablage/Brief.txt"), "Lieber Herr Meier");
    EXPECT_FALSE(QFile::exists(data + "Privat/Ablage/Alt.txt"));
    EXPECT_TRUE(QFile::exists(site.path));
    EXPECT_TRUE(boxes.contains(site.path) && boxes.contains(c.named + ", was ihr Eigentümer qvkollege nicht darf")) << boxes.toStdString();
    test::setAside(site.path);  // each case's journal another file: named once each
  }
}

// The colleague's journal, written by hand, removes the clerk's letter
// Privat/Ablage/Brief.txt, noting the identities of Privat (the clerk's
// 0700), Ablage and the letter as they stand. While the clerk's start judges
// it, the colleague exchanges the names Privat and Offen (a folder of his,
// 0755, that lets everybody pass, with an Ablage of his in it) again and
// again in the data folder, as he may there. The way is judged on the
// folders the walk held, the noted ones, through which the act then goes:
// Privat never lets him pass, so in no round does the letter go (a second
// look-up of the name could meet his folder and judge the way by it).
TEST_F(SharedJournal, TheWayIsJudgedOnTheFoldersTheWalkHeldWhileOneOnItIsExchanged) {
  share(02775);
  if (!test::mountExchanges(data)) GTEST_SKIP() << "the colleague's loop exchanges two names in one step";
  const tables::JournalSite site{data, data + "PERIODEN.AEN", QString()};
  for (int round = 0; round < 24 && !HasFailure(); ++round) {
    SCOPED_TRACE(round);
    for (const char* f : {"Privat", "Offen"}) QDir(data + f).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(data + "Privat/Ablage") && QDir().mkpath(data + "Offen/Ablage"));
    test::writeFile(data + "Privat/Ablage/Brief.txt", "Lieber Herr Meier");
    own("Privat/Ablage/Brief.txt", kClerk, 0644);
    own("Privat/Ablage", kClerk, 02775);
    own("Privat", kClerk, 0700);
    own("Offen/Ablage", kColleague, 02775);
    own("Offen", kColleague, 0755);
    const os::trust::Ident privat = identityOf("Privat");
    tables::JournalContent j;
    j.what = "Ablage";
    j.moves.push_back({"Privat/Ablage/Brief.txt", QString(), tables::NotedMove::Kind::Rename,
                       {tables::NotedIdent::known(privat), tables::NotedIdent::known(identityOf("Privat/Ablage")),
                        tables::NotedIdent::known(identityOf("Privat/Ablage/Brief.txt"))},
                       {}});
    QFile::remove(site.path);
    ASSERT_TRUE(colleagueWritesByHand(site, j));
    QString protocol, boxes;
    int o = 0;
    {
      test::ExchangeLoop loop(kColleague, kOffice, enc(data + "Privat"), enc(data + "Offen"));
      ASSERT_TRUE(loop.running());
      o = clerkRecoversKnowingTheOffice(site, &protocol, &boxes);
      EXPECT_GT(loop.stop(), 0);
    }
    if (o == 77) GTEST_SKIP() << "no mount namespace of its own for the office's user database";
    EXPECT_EQ(at((identityOf("Privat") == privat ? "Privat" : "Offen") + QString("/Ablage/Brief.txt")), "Lieber Herr Meier")
        << o << protocol.toStdString() << boxes.toStdString();
  }
}

// The colleague's journal, written by hand, removes the clerk's list
// Liste.txt in the shared data folder (2775: he may remove it there himself)
// and names as its folder the path the data folder gets once the clerk moves
// it into his folder Privat; then the clerk moves it there, every identity
// kept. The kernel asks search on every folder of a path from the root, so
// the writer's way is judged from the root too, on the folders held above
// the journal's folder: through Privat 0711 the colleague still reaches the
// list, and it goes; behind Privat 0700 he does not, and the clerk's start
// leaves the list and the journal, the box naming the step beyond him.
TEST_F(SharedJournal, AColleaguesStepNeedsHisWayFromTheRoot) {
  struct Case {
    const char* what;
    mode_t privat;
    bool removed;
  } cases[] = {
      {"Privat 0711: he passes it", 0711, true},
      {"Privat 0700: he does not", 0700, false},
  };
  const QString privat = dir.path() + "/Privat/", moved = privat + "Daten/";
  const tables::JournalSite site{moved, moved + "PERIODEN.AEN", QString()};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(QDir().mkpath(data) && QDir().mkpath(privat));
    share(02775);
    test::writeFile(data + "Liste.txt", "Liste");
    own("Liste.txt", kClerk, 0644);
    tables::JournalContent j;
    j.what = "Liste";
    j.moves.push_back({"Liste.txt", QString(), tables::NotedMove::Kind::Rename, {tables::NotedIdent::known(identityOf("Liste.txt"))}, {}});
    ASSERT_TRUE(colleagueWritesByHand(site, j, data + "PERIODEN.AEN"));
    ASSERT_EQ(::rename(enc(data).constData(), enc(moved).constData()), 0);
    ASSERT_EQ(::chown(enc(privat).constData(), kClerk, kOffice), 0);
    ASSERT_EQ(::chmod(enc(privat).constData(), c.privat), 0);
    QString protocol, boxes;
    const int o = clerkRecoversKnowingTheOffice(site, &protocol, &boxes);
    if (o == 77) GTEST_SKIP() << "no mount namespace of its own for the office's user database";
    EXPECT_EQ(o, int(c.removed ? tables::ChangeOutcome::Applied : tables::ChangeOutcome::Left)) << protocol.toStdString();
    EXPECT_EQ(QFile::exists(moved + "Liste.txt"), !c.removed);
    EXPECT_EQ(QFile::exists(site.path), !c.removed);
    EXPECT_TRUE(c.removed || (boxes.contains(site.path) && boxes.contains("sie entfernt »Liste.txt«, was ihr Eigentümer qvkollege nicht darf")))
        << boxes.toStdString();
    ASSERT_TRUE(QDir(privat).removeRecursively());
  }
}

namespace {

// The examinee table of the clerk in the group's data folder (group-writable
// files, as the data folder's modes make them).
class JournalNames : public SharedJournal {
protected:
  void SetUp() override {
    SharedJournal::SetUp();
    if (IsSkipped()) return;
    resetGlobals();
    SETDEFAULTDRIVER("DBFCDX");
    G().GCDATENPFAD = data;
    // Made by root, whose record of what it writes beside is not the clerk's.
    const test::RegistrySandbox rootsRecord;
    ASSERT_TRUE(xbase::Table::create(data + "DEVUDAZI", DBSTRUC_DEVUDAZI(), xbase::Driver::Cdx));
    {
      auto t = xbase::Table::open(data + "DEVUDAZI.DBF", xbase::OpenOptions{xbase::Driver::Cdx, true, false});
      ASSERT_TRUE(t);
      ASSERT_TRUE(t->appendBlank());
      ASSERT_TRUE(t->putString("NAME", "Adler, Anna"));
      t->close();
    }
    for (const QString& f : QDir(data).entryList(QDir::Files)) own(f, kClerk, 0664);
    test::writeFile(data + "INNR.CDX.~cccccc", "neuer Index");
    own("INNR.CDX.~cccccc", kClerk, 0664);
    share(02775);
  }
  void TearDown() override {
    DATABASECLOSE();
    resetGlobals();
    SharedJournal::TearDown();
  }
};

} // namespace

// Whatever a colleague leaves under a journal's name that the clerk can
// neither read, prove nor judge is named once and passed by: the table
// opens, a noted change of its records is written under a name of its own
// and taken, the swap of a rebuild is noted; the colleague's file stays as
// it is. Each plant is his, 0600 unless said.
TEST_F(JournalNames, NothingUnderAJournalsNameIsInTheClerksWay) {
  tables::JournalContent unfinishable;  // a record of a table he may not write
  unfinishable.table = "DEVUDAZI";
  unfinishable.what = "Probe";
  unfinishable.records.push_back({1, false, QByteArray(3, 'a'), QByteArray(3, 'b'), {}});
  struct Case {
    const char* what;
    QString name;
    QByteArray bytes;
    mode_t mode;
  } cases[] = {
      {"junk under the change note's name", "DEVUDAZI.AEN", "Notizen des Kollegen\n", 0600},
      {"a note he could not finish himself", "DEVUDAZI.AEN", tables::serializeJournal(unfinishable), 0600},
      {"the empty reservation of his killed save", "DEVUDAZI.AEN", QByteArray(), 0600},
      {"an earlier release's swap journal under the swap's name", "DEVUDAZI.JNL", "DEVUDAZI.DBF.NEU DEVUDAZI.DBF\n", 0644},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(test::asUser(kColleague, kOffice, [&] {
                const int fd = ::open(enc(data + c.name).constData(), O_WRONLY | O_CREAT | O_EXCL, c.mode);
                const bool ok = fd >= 0 && ::write(fd, c.bytes.constData(), size_t(c.bytes.size())) == c.bytes.size();
                return ok && ::close(fd) == 0 ? 0 : 1;
              }),
              0);
    const int fails = inChild(
        [&] {
          int f = 0;
          test::boxes().clear();
          if (!OPENDB("DEVUDAZI")) f |= 1;
          DATABASECLOSE();
          // The window's save: one record changed through a noted change.
          auto t = xbase::Table::open(data + "DEVUDAZI.DBF", xbase::OpenOptions{xbase::Driver::Cdx, false, false});
          if (!t || !t->goTo(1)) return f | 2;
          const QByteArray before = t->recordImage();
          QByteArray after = before;
          // Adler becomes Amsel (and back in the next case).
          const bool adler = after.indexOf("Adler") >= 0;
          const qsizetype at = after.indexOf(adler ? "Adler" : "Amsel");
          if (at < 0) return f | 4;
          after.replace(at, 5, adler ? "Amsel" : "Adler");
          tables::ChangeNote note(data, "DEVUDAZI", "Probe");
          note.change(1, before, after);
          QString why;
          if (!note.write(*t, &why) || note.apply(*t) != tables::ChangeOutcome::Applied) f |= 8;
          t->goTo(1);
          if (t->recordImage() != after) f |= 16;
          t.reset();
          // The rebuild's swap is noted.
          tables::RebuildJournal swap(data, "DEVUDAZI");
          if (!swap.write({{data + "INNR.CDX.~cccccc", data + "INNR.CDX"}}, nullptr)) f |= 32;
          swap.finish();
          // The plant named at most once.
          if (test::boxes().shown().size() > 1) f |= 64;
          return f;
        },
        kClerk, kOffice);
    EXPECT_EQ(fails, 0);
    EXPECT_EQ(at(c.name), c.bytes.isEmpty() ? QByteArray() : c.bytes);
    for (const QString& n : tables::journalNames(data + c.name).mid(1)) EXPECT_FALSE(QFile::exists(n)) << n.toStdString();
    QFile::remove(data + c.name);
  }
}

namespace {
std::string line(const QStringList& l) { return l.join(" ; ").toStdString(); }
// The names of data that a run's own journal name has (DEVUDAZI.<token>.AEN or .JNL).
QStringList ownNamed(const QString& data) {
  QStringList out;
  for (const QString& f : QDir(data).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
    for (const char* ext : {".AEN", ".JNL"})
      if (!tables::tokenOfJournalName(data + "DEVUDAZI" + ext, data + f).isEmpty()) out << f;
  return out;
}
} // namespace

// The colleague plants something under every fixed name of the change note
// and of the swap's note (DEVUDAZI.AEN, DEVUDAZI.1.AEN ... DEVUDAZI.7.AEN and
// the same under .JNL) in the sticky data folder, where the clerk can remove
// none of them. The clerk's save and the rebuild's swap still note their
// change, under a name of their run's own; a run killed right after its note
// took that name is finished by the clerk's next start, and so is the
// colleague's note under a name of his run's own. Only where even the run's
// own name is taken does the save stop, with a box that names what stands
// under each name, whose it is and whom to ask.
TEST_F(JournalNames, EightPlantsUnderEachNoteLeaveEveryRoadANameOfItsOwn) {
  share(03775);
  // The colleague's notes write the table: his file here (the trust module
  // knows no groups of the tests' users); the clerk writes it as the group's.
  own("DEVUDAZI.DBF", kColleague, 0664);
  enum class Plant { File, EmptyFile, Folder };
  const struct passwd* pw = ::getpwuid(kColleague);
  const QString colleague = pw ? QString::fromLocal8Bit(pw->pw_name) : QString::number(kColleague);
  QStringList planted;
  for (const char* ext : {".AEN", ".JNL"}) planted << tables::journalNames("DEVUDAZI" + QString(ext));
  // Adler becomes Amsel, or back; the road as the window's save notes it.
  const auto save = [&](const std::function<void()>& whenNamed) {
    auto t = xbase::Table::open(data + "DEVUDAZI.DBF", xbase::OpenOptions{xbase::Driver::Cdx, false, false});
    if (!t || !t->goTo(1)) return 1;
    const QByteArray before = t->recordImage();
    QByteArray after = before;
    const bool adler = after.indexOf("Adler") >= 0;
    after.replace(after.indexOf(adler ? "Adler" : "Amsel"), 5, adler ? "Amsel" : "Adler");
    tables::ChangeNote note(data, "DEVUDAZI", "Probe");
    note.change(1, before, after);
    tables::detail::setAfterNoteNamedForTests(whenNamed);
    QString why;
    if (!note.write(*t, &why) || note.apply(*t) != tables::ChangeOutcome::Applied) return 2;
    t->goTo(1);
    return t->recordImage() == after ? 0 : 4;
  };
  const auto name = [&] {
    auto t = xbase::Table::open(data + "DEVUDAZI.DBF", xbase::OpenOptions{xbase::Driver::Cdx, false, true});
    return t && t->goTo(1) ? t->getString("NAME").trimmed() : QString("<keine Tabelle>");
  };
  // The clerk's start: the table opened through OPENDB (his stopped changes taken).
  const auto clerkStarts = [&] {
    return inChild([&] { return OPENDB("DEVUDAZI") ? (DATABASECLOSE(), 0) : 1; }, kClerk, kOffice);
  };
  for (const Plant plant : {Plant::File, Plant::EmptyFile, Plant::Folder}) {
    SCOPED_TRACE(plant == Plant::File ? "his files" : plant == Plant::EmptyFile ? "his empty files" : "his folders");
    ASSERT_EQ(test::asUser(kColleague, kOffice, [&] {
                for (const QString& n : planted) {
                  const QByteArray at = enc(data + n);
                  if (plant == Plant::Folder) {
                    if (::mkdir(at.constData(), 0755) != 0) return 1;
                    continue;
                  }
                  test::writeFile(data + n, plant == Plant::File ? "Notizen" : "");
                  if (::chmod(at.constData(), 0600) != 0) return 1;
                }
                return 0;
              }),
              0);
    // The save and the swap's note, each under a name of its own.
    const QString was = name();
    EXPECT_EQ(inChild(
                  [&] {
                    int f = OPENDB("DEVUDAZI") ? 0 : 8;
                    DATABASECLOSE();
                    f |= save({});
                    tables::RebuildJournal swap(data, "DEVUDAZI");
                    if (!swap.write({{data + "INNR.CDX.~cccccc", data + "INNR.CDX"}}, nullptr)) f |= 16;
                    swap.finish();
                    return f;
                  },
                  kClerk, kOffice),
              0);
    EXPECT_NE(name(), was);
    EXPECT_EQ(line(ownNamed(data)), "");
    // The save killed right after its note took its own name: the next start takes it.
    ASSERT_EQ(inChild([&] { return save([] { ::_exit(7); }); }, kClerk, kOffice), 7);
    EXPECT_EQ(ownNamed(data).size(), 1u);
    EXPECT_EQ(clerkStarts(), 0);
    EXPECT_EQ(name(), was);
    EXPECT_EQ(line(ownNamed(data)), "");
    // The colleague's save killed likewise: the clerk's start takes his note
    // (it stays in the sticky folder, where the clerk may not remove it).
    const QString theirs = dir.path() + "/privat-kollege";
    ASSERT_TRUE(QDir().mkpath(theirs));
    ASSERT_EQ(::chown(enc(theirs).constData(), kColleague, kOffice), 0);
    ASSERT_EQ(inChild(
                  [&] {
                    qputenv("QV_REGISTRY_DIR", enc(theirs));
                    return save([] { ::_exit(7); });
                  },
                  kColleague, kOffice),
              7);
    EXPECT_EQ(ownNamed(data).size(), 1u);
    EXPECT_EQ(clerkStarts(), 0);
    EXPECT_NE(name(), was);
    for (const QString& n : ownNamed(data)) QFile::remove(data + n);
    // Nothing of his changed.
    for (const QString& n : planted) {
      QFileInfo i(data + n);
      EXPECT_TRUE(i.exists() && i.ownerId() == kColleague && i.isDir() == (plant == Plant::Folder)) << n.toStdString();
      if (plant != Plant::Folder) {
        EXPECT_EQ(at(n), plant == Plant::File ? "Notizen" : "");
      }
    }
    for (const QString& n : planted) QFileInfo(data + n).isDir() ? (void)QDir(data + n).removeRecursively() : (void)QFile::remove(data + n);
  }
  // Every name taken, the run's own too (taken right before the rename, as
  // by somebody who read the token in the note written beside): the box
  // names each, whose it is, and whom to ask.
  ASSERT_EQ(test::asUser(kColleague, kOffice, [&] {
              for (const QString& n : planted) test::writeFile(data + n, "Notizen");
              return 0;
            }),
            0);
  QTemporaryDir said;
  ::chmod(enc(said.path()).constData(), 0777);
  EXPECT_EQ(inChild(
                [&] {
                  auto t = xbase::Table::open(data + "DEVUDAZI.DBF", xbase::OpenOptions{xbase::Driver::Cdx, false, false});
                  if (!t || !t->goTo(1)) return 1;
                  tables::ChangeNote note(data, "DEVUDAZI", "Probe");
                  const QByteArray before = t->recordImage();
                  QByteArray after = before;
                  after[after.size() - 1] = after.back() == ' ' ? 'x' : ' ';
                  note.change(1, before, after);
                  os::detail::setBeforeFolderActForTests([&](const char* act) {
                    if (qstrcmp(act, "rename") == 0) QDir().mkdir(tables::ownJournalName(data + "DEVUDAZI.AEN", note.token()));
                  });
                  QString why;
                  const bool written = note.write(*t, &why);
                  os::detail::setBeforeFolderActForTests({});
                  test::writeFile(said.path() + "/grund", why.toUtf8());
                  return written ? 2 : 0;
                },
                kClerk, kOffice),
            0);
  const QString why = QString::fromUtf8(test::readFile(said.path() + "/grund"));
  EXPECT_TRUE(why.contains("kann unter keinem seiner Namen angelegt werden")) << why.toStdString();
  for (const QString& n : tables::journalNames(data + "DEVUDAZI.AEN"))
    EXPECT_TRUE(why.contains("»" + n + "« (Eigentümer " + colleague + ")")) << n.toStdString();
  EXPECT_TRUE(why.contains("von ihren Eigentümern oder vom Administrator entfernen")) << why.toStdString();
  EXPECT_EQ(ownNamed(data).size(), 1u);
}

// A colleague's stopped change whose steps give a name back that he took
// away: he renamed the clerk's folder (he may, in the group's data folder),
// and his own program noted a record change, the rename back and a step in
// the folder that he may not take there (remove the clerk's file, put his
// file over the clerk's in the clerk's sticky folder, remove the template in
// the clerk's folder of group root). The clerk's start judges each step at its
// turn on what it meets then: the record change and the rename back are his
// to take and are taken; the step in the folder is not, and ends the taking
// there: the clerk's file and the template stay, the journal stays, and its
// box names the step.
TEST_F(JournalNames, AColleaguesStepIsJudgedAtItsTurnOnWhatItMeetsThen) {
  struct Case {
    const char* what;
    QString folder;
    uid_t owner;
    gid_t group;
    mode_t mode;
    QString kept;  // the file in the folder that must stay
    bool replace;  // his X.neu put over it, else removed
    QString named;
  } cases[] = {
      {"the clerk's Liesmich.Txt in his 2755 period folder", "2024SO", kClerk, kOffice, 02755, "Liesmich.Txt", false,
       "sie entfernt »2024SO/Liesmich.Txt«"},
      {"his X.neu over the clerk's T1.TAB in the clerk's sticky 3775 period folder", "2024SO", kClerk, kOffice, 03775,
       "T1.TAB", true, "sie setzt »2024SO/X.neu« an die Stelle von »2024SO/T1.TAB«"},
      {"the template in the clerk's 2775 folder of group root", "Formular", kClerk, 0, 02775, "Zeugnis.docx", false,
       "sie entfernt »Formular/Zeugnis.docx«"},
  };
  const tables::JournalSite site = tables::changeSite(data, "DEVUDAZI");
  const auto name = [&] {
    auto t = xbase::Table::open(data + "DEVUDAZI.DBF", {xbase::Driver::Cdx, false, true});
    return t && t->goTo(1) ? t->getString("NAME").trimmed() : QString("<keine Tabelle>");
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QString kept = c.folder + "/" + c.kept, aside = c.folder + ".weg";
    ASSERT_TRUE(QDir().mkpath(data + c.folder));
    test::writeFile(data + kept, "vom Sachbearbeiter");
    ASSERT_EQ(::chown(enc(data + kept).constData(), c.owner, c.group), 0);
    ASSERT_EQ(::chown(enc(data + c.folder).constData(), c.owner, c.group), 0);
    ASSERT_EQ(::chmod(enc(data + c.folder).constData(), c.mode), 0);
    ASSERT_EQ(test::asUser(kColleague, kOffice, [&] {
                const bool renamed = ::rename(enc(data + c.folder).constData(), enc(data + aside).constData()) == 0;
                if (!c.replace) return renamed ? 0 : 1;
                const int fd = ::open(enc(data + aside + "/X.neu").constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
                return renamed && fd >= 0 && ::write(fd, "vom Kollegen", 12) == 12 && ::close(fd) == 0 ? 0 : 1;
              }),
              0);
    const QString before = name();
    ASSERT_TRUE(colleagueNotesAndIsKilled(site, "Speichern", [&](tables::Journal& j, xbase::Table* t) {
      if (!t || !t->goTo(1)) return;
      const QByteArray image = t->recordImage();
      QByteArray changed = image;
      const bool adler = changed.indexOf("Adler") >= 0;
      changed.replace(changed.indexOf(adler ? "Adler" : "Kolle"), 5, adler ? "Kolle" : "Adler");
      j.change(1, image, changed);
      j.move(aside, c.folder);
      if (c.replace) j.replace(c.folder + "/X.neu", kept);
      else j.remove(kept);
    }));
    ASSERT_TRUE(QFile::exists(site.path));
    QString protocol, boxes;
    const int o = clerkRecoversKnowingTheOffice(site, &protocol, &boxes);
    if (o == 77) GTEST_SKIP() << "no mount namespace of its own for the office's user database";
    EXPECT_EQ(o, int(tables::ChangeOutcome::Left)) << protocol.toStdString();
    // Within his rights: the record and the rename back.
    EXPECT_NE(name(), before);
    EXPECT_TRUE(QFileInfo(data + c.folder).isDir());
    EXPECT_FALSE(QFile::exists(data + aside));
    // Beyond them: the clerk's file (or the template) stays, and the journal.
    EXPECT_EQ(at(kept), "vom Sachbearbeiter");
    EXPECT_EQ(at(c.folder + "/X.neu"), c.replace ? "vom Kollegen" : "<fehlt>");
    EXPECT_TRUE(QFile::exists(site.path));
    EXPECT_FALSE(protocol.contains("abgeschlossen")) << protocol.toStdString();
    EXPECT_TRUE(boxes.contains(site.path) && boxes.contains(c.named + ", was ihr Eigentümer qvkollege nicht darf") &&
                boxes.contains("davor"))
        << boxes.toStdString();
    test::setAside(site.path);  // each case's journal another file: named once each
    QDir(data + c.folder).removeRecursively();
  }
}

// A folder two levels above the data folder is root's and 0711: everybody
// may pass it, nobody but root list it. The colleague, who may write the
// examinee table himself, is killed right after his program noted a record
// change. The kernel asks only search of each folder on his way from the
// root, and so does the clerk's start: it takes the step for him (the
// record holds his new name), removes the journal and names nothing.
TEST_F(JournalNames, AColleaguesStepPassesAFolderAboveThatMayBeSearchedButNotRead) {
  const QString above = dir.path() + "/Oben/", moved = above + "Mitte/Daten/";
  ASSERT_TRUE(QDir().mkpath(above + "Mitte"));
  ASSERT_EQ(::rename(enc(data).constData(), enc(moved).constData()), 0);
  ASSERT_EQ(::chmod(enc(above).constData(), 0711), 0);
  data = moved;
  G().GCDATENPFAD = data;
  const tables::JournalSite site = tables::changeSite(data, "DEVUDAZI");
  ASSERT_TRUE(colleagueNotesAndIsKilled(site, "Speichern", [&](tables::Journal& j, xbase::Table* t) {
    if (!t || !t->goTo(1)) return;
    const QByteArray image = t->recordImage();
    QByteArray changed = image;
    changed.replace(changed.indexOf("Adler"), 5, "Kolle");
    j.change(1, image, changed);
  }));
  ASSERT_TRUE(QFile::exists(site.path));
  QString protocol, boxes;
  const int o = clerkRecoversKnowingTheOffice(site, &protocol, &boxes);
  if (o == 77) GTEST_SKIP() << "no mount namespace of its own for the office's user database";
  EXPECT_EQ(o, int(tables::ChangeOutcome::Applied)) << boxes.toStdString();
  auto t = xbase::Table::open(data + "DEVUDAZI.DBF", {xbase::Driver::Cdx, false, true});
  ASSERT_TRUE(t && t->goTo(1));
  EXPECT_EQ(t->getString("NAME").trimmed().toStdString(), "Kolle, Anna");
  EXPECT_FALSE(QFile::exists(site.path));
  EXPECT_EQ(boxes.toStdString(), "");
  EXPECT_TRUE(protocol.contains("begonnen vom Benutzer qvkollege, wurde abgeschlossen (1 Sätze, 0 Dateien)")) << protocol.toStdString();
}

// Where the mount keeps no birth time, the colleague's junk under the change
// note's name is named once at the clerk's start. Then he removes it, gets
// its inode number for new junk under the same name and gives that the
// modification time of the old one (as every owner may). The time of the
// inode's last change he cannot set: the clerk's next start names the new
// junk, and once only.
TEST_F(JournalNames, NewJunkUnderTheNumberAndTimeOfJunkNamedIsNamedAgain) {
  const QString note = tables::changeNotePath(data, "DEVUDAZI");
  const QByteArray path = enc(note);
  const auto changedAt = [&] {
    struct statx sx {};
    ::statx(AT_FDCWD, path.constData(), AT_SYMLINK_NOFOLLOW, STATX_INO | STATX_CTIME, &sx);
    return sx;
  };
  // His junk (0644) with the old junk's modification time, written once the
  // kernel's clock has moved on from the last change of the old one's inode
  // (before): a change within the same tick bears that time.
  const auto plant = [&](const QByteArray& text, const struct statx& before) {
    return test::asUser(kColleague, kOffice, [&] {
      const struct timespec old[2] = {{1700000000, 0}, {1700000000, 0}};
      ::unlink(path.constData());
      const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
      if (fd < 0 || ::write(fd, text.constData(), size_t(text.size())) != text.size() || ::close(fd) != 0) return 1;
      for (int i = 0; i < 1000000; ++i) {
        struct statx now {};
        if (::utimensat(AT_FDCWD, path.constData(), old, 0) != 0 || ::statx(AT_FDCWD, path.constData(), 0, STATX_CTIME, &now) != 0)
          return 1;
        if (now.stx_ctime.tv_sec != before.stx_ctime.tv_sec || now.stx_ctime.tv_nsec != before.stx_ctime.tv_nsec) return 0;
      }
      return 1;
    });
  };
  // The clerk's start: how many boxes name the junk.
  const auto start = [&] {
    return inChild(
        [&] {
          test::boxes().clear();
          if (!OPENDB("DEVUDAZI")) return 100;
          DATABASECLOSE();
          int named = 0;
          for (const auto& box : test::boxes().shown()) named += box.text.contains(note);
          return named;
        },
        kClerk, kOffice);
  };
  ASSERT_EQ(plant("Notizen des Kollegen\n", {}), 0);
  const struct statx first = changedAt();
  ino_t second = 0;
  // Every identity without a birth time, the new junk under the old number.
  os::trust::detail::setIdentFilterForTests([&](os::trust::Ident& id) {
    id.hasBirth = false;
    id.birthSec = 0;
    id.birthNsec = 0;
    if (second != 0 && id.ino == second) id.ino = ino_t(first.stx_ino);
  });
  const auto unfiltered = qScopeGuard([] { os::trust::detail::setIdentFilterForTests(nullptr); });
  EXPECT_EQ(start(), 1);
  EXPECT_EQ(start(), 0);
  ASSERT_EQ(plant("Neue Notizen\n", first), 0);
  second = ino_t(changedAt().stx_ino);
  EXPECT_EQ(start(), 1);
  EXPECT_EQ(start(), 0);
  EXPECT_EQ(at("DEVUDAZI.AEN"), "Neue Notizen\n");
}

// On a mount that cannot exchange two names in one step (a file server: the
// FUSE run, or the run that plays one), the colleague's program notes an
// exchange of two files of his in the data folder beside the examinee table
// and is killed right after the note took its name. No start can take that
// step there. In the shared data folder (2775) the clerk's start names it and
// takes the rest, neither refused nor failed (the table opens), and removes
// the note. In the sticky one (3775) the clerk may not exchange the
// colleague's files at all: the step waits for the colleague's own start
// (a box names him) while the table is used (the change names none of the
// table's own files), and his start names the step the same way and removes
// the note. His files stay as they were, and nothing is left to take.
TEST_F(JournalNames, AnExchangeTheMountCannotTakeIsNamedAndNeverKeepsTheTableClosed) {
  if (test::mountExchanges(data)) GTEST_SKIP() << "the mount exchanges two names in one step: the step is taken there";
  const tables::JournalSite site = tables::changeSite(data, "DEVUDAZI");
  const QString named = "»A.txt« konnte nicht nach »B.txt« getauscht werden: das Dateisystem dort tauscht zwei Namen nicht in einem Schritt";
  for (const bool sticky : {false, true}) {
    SCOPED_TRACE(sticky ? "the sticky data folder 3775" : "the shared data folder 2775");
    share(sticky ? 03775 : 02775);
    for (const char* f : {"A.txt", "B.txt"}) {
      test::writeFile(data + f, f);
      own(f, kColleague, 0664);
    }
    ASSERT_TRUE(colleagueNotesAndIsKilled(site, "Tausch", [](tables::Journal& j, xbase::Table*) { j.exchange("A.txt", "B.txt"); }));
    ASSERT_TRUE(QFile::exists(site.path));
    QString protocol, boxes;
    const int o = clerkRecoversKnowingTheOffice(site, &protocol, &boxes);
    if (o == 77) GTEST_SKIP() << "no mount namespace of its own for the office's user database";
    if (sticky) {
      EXPECT_EQ(o, int(tables::ChangeOutcome::Left));
      EXPECT_TRUE(boxes.contains("Bitte lassen Sie den Benutzer qvkollege das Programm starten")) << boxes.toStdString();
      EXPECT_EQ(clerkRecovers(site, &protocol, kColleague), tables::ChangeOutcome::Applied);
    } else {
      EXPECT_EQ(o, int(tables::ChangeOutcome::Applied));
      EXPECT_TRUE(protocol.contains("qvkollege")) << protocol.toStdString();
    }
    EXPECT_TRUE(protocol.contains(named)) << protocol.toStdString();
    EXPECT_EQ(at("A.txt"), "A.txt");
    EXPECT_EQ(at("B.txt"), "B.txt");
    EXPECT_EQ(clerkRecovers(site, &protocol), tables::ChangeOutcome::None);
  }
}

// The colleague never saw inside the clerk's folders: his hand-written change
// note of the examinee table holds 1,000 removals of Privat/Ablage/Brief.txt
// (the clerk's letter), each noting a guessed identity, device and inode
// without the birth time the file system keeps; one of them is the letter's.
// A noted identity counts only with every part the mount keeps: no step is
// taken, the letter stays, and the box names the first few steps and counts
// the rest. So whether the way through Privat is his (0711) or not (0700), and
// whether the guess is Ablage's or the letter's.
TEST_F(JournalNames, AGuessedIdentityTakesNothingAndTheBoxStaysShort) {
  struct Case {
    const char* what;
    mode_t privat;
    bool ablageGuessed, letterGuessed;  // else noted as they stand
  } cases[] = {
      {"Privat 0700, Ablage and the letter noted by a guess", 0700, true, true},
      {"Privat 0711, Ablage noted by a guess", 0711, true, false},
      {"Privat 0711, the letter noted by a guess", 0711, false, true},
  };
  ASSERT_TRUE(QDir().mkpath(data + "Privat/Ablage"));
  test::writeFile(data + "Privat/Ablage/Brief.txt", "Lieber Herr Meier");
  own("Privat/Ablage/Brief.txt", kClerk, 0644);
  own("Privat/Ablage", kClerk, 02775);
  const tables::JournalSite site = tables::changeSite(data, "DEVUDAZI");
  const auto guess = [](os::trust::Ident id, qint64 by) {
    id.ino = ino_t(qint64(id.ino) + by);
    id.hasBirth = false;
    id.birthSec = id.birthNsec = 0;
    return tables::NotedIdent::known(id);
  };
  const os::trust::Ident ablage = identityOf("Privat/Ablage"), letter = identityOf("Privat/Ablage/Brief.txt");
  // Where the mount keeps no birth time (a FUSE mount, many file servers),
  // device and inode are the whole identity: a right guess is no guess there.
  if (!letter.hasBirth) GTEST_SKIP() << "the mount keeps no birth time";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    own("Privat", kClerk, c.privat);
    tables::JournalContent j;
    j.what = "Aufräumen";
    // The guess that matches first.
    for (qint64 k = 0; k < 1000; ++k)
      j.moves.push_back({"Privat/Ablage/Brief.txt", QString(), tables::NotedMove::Kind::Rename,
                         {tables::NotedIdent::known(identityOf("Privat")), c.ablageGuessed ? guess(ablage, 0) : tables::NotedIdent::known(ablage),
                          c.letterGuessed ? guess(letter, k) : tables::NotedIdent::known(letter)}});
    ASSERT_TRUE(colleagueWritesByHand(site, j));
    QString protocol, boxes;
    const int o = clerkRecoversKnowingTheOffice(site, &protocol, &boxes);
    if (o == 77) GTEST_SKIP() << "no mount namespace of its own for the office's user database";
    EXPECT_EQ(o, int(tables::ChangeOutcome::Applied)) << protocol.toStdString();
    EXPECT_EQ(at("Privat/Ablage/Brief.txt"), "Lieber Herr Meier");
    const QString said = protocol + boxes;
    EXPECT_LE(said.count(u'\n'), 8) << said.toStdString();
    EXPECT_TRUE(protocol.contains("begonnen vom Benutzer qvkollege") && protocol.contains("nicht in allem ausgeführt") &&
                protocol.contains("»Privat/Ablage/Brief.txt« wurde nicht entfernt") && protocol.contains("ohne Geburtszeit") &&
                protocol.contains("… und 995 weitere"))
        << protocol.toStdString();
    QFile::remove(site.path);
  }
}

// A removal acts on the thing looked at: where another file takes the name
// between the look and the act (a race: the colleague's rename right before
// the removal reaches the kernel), the other file stays, both for a removal
// step of the journal and for the journal's own removal at its end; the
// journal stays for the next holder where its step could not be taken.
TEST_F(JournalSteps, ARemovalNeverTakesAFilePutUnderItsNameMeanwhile) {
  struct Case {
    const char* what;
    QString raced;       // the name whose file is exchanged right before its removal
    bool afterTheStep;   // only once the step's file is gone
  } cases[] = {
      {"the removal step", "Alt.txt", false},
      {"the journal's own removal", "ABLAGE.JNL", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dropJournal();
    fresh("Alt.txt", "alt");
    bool raced = false;
    os::detail::setBeforeFolderActForTests([&](const char* act) {
      if (raced || qstrcmp(act, "remove") != 0 || !QFile::exists(folder + c.raced)) return;
      if (c.afterTheStep && QFile::exists(folder + "Alt.txt")) return;
      raced = true;
      QFile::rename(folder + c.raced, folder + c.raced + ".weg");
      test::writeFile(folder + c.raced, "dazwischen");
    });
    tables::Journal j(site(), "Aufräumen");
    j.remove("Alt.txt");
    QString why;
    ASSERT_TRUE(j.write(nullptr, &why)) << why.toStdString();
    j.apply(nullptr);
    os::detail::setBeforeFolderActForTests(nullptr);
    EXPECT_TRUE(raced);
    EXPECT_EQ(at(c.raced), "dazwischen");
    j.keep();
    QFile::remove(folder + c.raced);
    QFile::remove(folder + c.raced + ".weg");
  }
}

// A removal in a folder an earlier removal of the same journal walked to
// already: the plain file the journal noted goes; a file put under its name
// after the journal was written, or right at the removal, stays and is
// named, as does a link the journal found there; a name found empty is done.
TEST_F(JournalSteps, ARemovalInAFolderWalkedAlreadyTakesOnlyThePlainFileItNoted) {
  const QString replaced = "»Ordner/B.txt« wurde nicht entfernt: dort steht nicht mehr, was beim Schreiben der Änderung dort stand.\r\n";
  enum class Then { Nothing, Gone, Replaced, ReplacedAtRemoval, Link };
  struct Case {
    const char* what;
    Then then;
    QByteArray b;  // what B.txt reads then (through a link)
    QString protocol;
  } cases[] = {
      {"the noted file", Then::Nothing, "<fehlt>", ""},
      {"gone meanwhile", Then::Gone, "<fehlt>", ""},
      {"replaced after the journal", Then::Replaced, "dazwischen", replaced},
      {"replaced right at its removal", Then::ReplacedAtRemoval, "dazwischen", replaced},
      {"a link noted", Then::Link, "ziel",
       "»Ordner/B.txt« wurde nicht entfernt: es ist nicht nachweislich eine Arbeitsdatei dieses Programms.\r\n"},
  };
  const auto replace = [&] {
    QFile::rename(folder + "Ordner/B.txt", folder + "Ordner/B.weg");
    test::writeFile(folder + "Ordner/B.txt", "dazwischen");
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dropJournal();
    QDir(folder + "Ordner").removeRecursively();
    ASSERT_TRUE(QDir().mkpath(folder + "Ordner"));
    fresh("Ordner/A.txt", "a");
    fresh("Ziel.txt", "ziel");
    if (c.then == Then::Link) ASSERT_TRUE(QFile::link(folder + "Ziel.txt", folder + "Ordner/B.txt"));
    else fresh("Ordner/B.txt", "b");
    tables::Journal j(site(), "Aufräumen");
    j.remove("Ordner/A.txt");
    j.remove("Ordner/B.txt");
    QString why, protocol;
    ASSERT_TRUE(j.write(nullptr, &why)) << why.toStdString();
    if (c.then == Then::Gone) QFile::remove(folder + "Ordner/B.txt");
    if (c.then == Then::Replaced) replace();
    bool raced = false;
    os::detail::setBeforeFolderActForTests([&](const char* act) {
      if (c.then != Then::ReplacedAtRemoval || raced || qstrcmp(act, "remove") != 0 || QFile::exists(folder + "Ordner/A.txt")) return;
      raced = true;
      replace();
    });
    EXPECT_EQ(j.apply(nullptr, &protocol), tables::ChangeOutcome::Applied);
    os::detail::setBeforeFolderActForTests(nullptr);
    EXPECT_EQ(c.then == Then::ReplacedAtRemoval, raced);
    EXPECT_EQ(at("Ordner/A.txt"), "<fehlt>");
    EXPECT_EQ(at("Ordner/B.txt"), c.b);
    EXPECT_EQ(QFileInfo(folder + "Ordner/B.txt").isSymLink(), c.then == Then::Link);
    EXPECT_EQ(at("Ziel.txt"), "ziel");
    EXPECT_EQ(protocol.toStdString(), c.protocol.toStdString());
    j.keep();
  }
}

// A batch's removals go side by side on threads and end as they would one
// by one: every noted plain file goes, what stands under a name in its stead
// (a file put there after the journal was written, a link the journal found)
// stays and is named in the journal's order, a name found empty is done; and
// a run stopped after any write has removed the first files of the journal
// and none after them, the next holder removing the rest.
TEST_F(JournalSteps, ManyRemovalsTakenSideBySideEndAsOneByOne) {
  constexpr int kFiles = 600;
  const auto name = [](int i) { return QStringLiteral("Teil%1/T%2.DBF").arg(i % 2 + 1).arg(i, 3, 10, QLatin1Char('0')); };
  const auto make = [&] {
    dropJournal();
    for (const char* f : {"Teil1", "Teil2"}) {
      QDir(folder + f).removeRecursively();
      ASSERT_TRUE(QDir().mkpath(folder + f));
    }
    for (int i = 0; i < kFiles; ++i) fresh(name(i), "alt");
  };
  const auto note = [&](tables::Journal& j) {
    for (int i = 0; i < kFiles; ++i) j.remove(name(i));
  };
  // Unstopped, with other things under some names by the time of the removal.
  make();
  fresh("Ziel.txt", "ziel");
  QFile::remove(folder + name(457));
  ASSERT_TRUE(QFile::link(folder + "Ziel.txt", folder + name(457)));
  tables::Journal j(site(), "Löschen");
  note(j);
  QString why, protocol;
  ASSERT_TRUE(j.write(nullptr, &why)) << why.toStdString();
  for (int i : {380, 101}) {
    // The noted file kept aside (a thing that is gone may hand its number
    // on to the new one, where the mount tells no birth time).
    QFile::rename(folder + name(i), folder + name(i) + ".weg");
    test::writeFile(folder + name(i), "dazwischen");
  }
  QFile::remove(folder + name(222));
  EXPECT_EQ(j.apply(nullptr, &protocol), tables::ChangeOutcome::Applied);
  for (int i = 0; i < kFiles; ++i)
    EXPECT_EQ(at(name(i)), i == 101 || i == 380 ? "dazwischen" : i == 457 ? "ziel" : "<fehlt>") << i;
  const QString replaced = "« wurde nicht entfernt: dort steht nicht mehr, was beim Schreiben der Änderung dort stand.\r\n";
  EXPECT_EQ(protocol.toStdString(),
            ("»Teil2/T101.DBF" + replaced + "»Teil1/T380.DBF" + replaced + "»Teil2/T457.DBF" +
             "« wurde nicht entfernt: es ist nicht nachweislich eine Arbeitsdatei dieses Programms.\r\n")
                .toStdString());
  // Stopped after each of a spread of writes.
  int partly = 0;
  for (qint64 limit = 0;; limit += 53) {
    SCOPED_TRACE(limit);
    make();
    const int road = test::stoppedAfterWrite(limit, [&] {
      tables::Journal k(site(), "Löschen");
      note(k);
      QString w;
      if (k.write(nullptr, &w)) k.apply(nullptr);
    });
    ASSERT_TRUE(road == 1 || road == 7) << road;
    int gone = 0;
    while (gone < kFiles && !QFile::exists(folder + name(gone))) ++gone;
    for (int i = gone; i < kFiles; ++i) ASSERT_EQ(at(name(i)), "alt") << i;
    if (gone > 0 && gone < kFiles) ++partly;
    // The next holder takes the journal where it stood whole: every file
    // goes; where it never did, none went.
    EXPECT_NE(tables::recoverJournal(site(), nullptr), tables::ChangeOutcome::Failed);
    int left = 0;
    for (int i = 0; i < kFiles; ++i) left += QFile::exists(folder + name(i));
    EXPECT_TRUE(left == 0 || (gone == 0 && left == kFiles)) << gone << " " << left;
    if (road == 1) break;
  }
  EXPECT_GT(partly, 5);
  // Killed for real amid the removals taken side by side (the 300th of
  // them about to go): the next holder removes the rest.
  make();
  EXPECT_EQ(test::inChild([&] {
              std::atomic<int> removals{0};
              os::detail::setBeforeFolderActForTests([&](const char* act) {
                if (qstrcmp(act, "remove") == 0 && ++removals == 300) ::kill(::getpid(), SIGKILL);
              });
              tables::Journal k(site(), "Löschen");
              note(k);
              QString w;
              return k.write(nullptr, &w) && k.apply(nullptr) == tables::ChangeOutcome::Applied ? 0 : 1;
            }),
            99);
  int left = 0;
  for (int i = 0; i < kFiles; ++i) left += QFile::exists(folder + name(i));
  EXPECT_GT(left, 0);
  EXPECT_LT(left, kFiles);
  QString after;
  EXPECT_EQ(tables::recoverJournal(site(), nullptr, &after), tables::ChangeOutcome::Applied);
  for (int i = 0; i < kFiles; ++i) EXPECT_EQ(at(name(i)), "<fehlt>") << i;
  EXPECT_FALSE(QFile::exists(site().path));
}

// A journal under a name of a run's own (ABLAGE.<token>.JNL) is one only
// where its mark carries the token of that name. The proven journal of a
// run put under the name of another run's token is nobody's journal there:
// nothing of it is taken, it stays, and nothing is said. Under the name of
// its own token it is taken.
TEST_F(JournalSteps, UnderARunsOwnNameOnlyTheJournalOfThatRunIsTaken) {
  struct Case {
    const char* what;
    bool itsToken;  // the name's token is the one its mark carries
  } cases[] = {{"the name of its run's token", true}, {"the name of another run's token", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dropJournal();
    fresh("Alt.txt", "alt");
    tables::Journal j(site(), "Aufräumen");
    j.remove("Alt.txt");
    QString why;
    ASSERT_TRUE(j.write(nullptr, &why)) << why.toStdString();
    const QString name = tables::ownJournalName(site().path, c.itsToken ? j.token() : os::newWorkToken());
    j.keep();
    ASSERT_TRUE(QFile::rename(site().path, name));
    os::OwnWork run(j.token());  // the run's record follows its journal to the name
    run.keep();
    ASSERT_TRUE(run.rename(site().path, name));
    test::boxes().clear();
    QString protocol;
    EXPECT_EQ(tables::recoverJournal(site(), nullptr, &protocol), c.itsToken ? tables::ChangeOutcome::Applied : tables::ChangeOutcome::None);
    EXPECT_EQ(at("Alt.txt"), c.itsToken ? "<fehlt>" : "alt");
    EXPECT_EQ(QFile::exists(name), !c.itsToken);
    EXPECT_EQ(protocol.contains("abgeschlossen"), c.itsToken) << protocol.toStdString();
    EXPECT_EQ(test::boxes().shown().size(), 0u);
    QFile::remove(name);
  }
}

namespace {
// Whether the parts of line stand in it in their order as Qt lays the line
// out in a box (left to right), each read from left to right: no character
// before them turned their order around.
bool readInOrder(const QString& line, const QStringList& parts) {
  QTextLayout layout(line, QFont());
  QTextOption ltr;
  ltr.setTextDirection(Qt::LeftToRight);
  layout.setTextOption(ltr);
  layout.beginLayout();
  QTextLine laid = layout.createLine();
  laid.setLineWidth(1e7);
  layout.endLayout();
  qreal right = -1;
  qsizetype from = 0;
  for (const QString& part : parts) {
    const qsizetype at = line.indexOf(part, from);
    if (at < 0) return false;
    const qreal start = laid.cursorToX(int(at)), end = laid.cursorToX(int(at + part.size()));
    if (start < right || end <= start) return false;
    right = end;
    from = at + part.size();
  }
  return true;
}
// The characters that turn the order of a line or break it.
const QString kTurning = QString::fromUtf16(u"\u202E\u2067\u200E\u200F\u200B\u200C\u2028\u202A\u2066");
} // namespace

// The colleague writes his journal's free text and the names of his files
// with bidi, format and line-separating characters (U+202E, U+2067, U+200E,
// U+200F, U+200B, U+200C, U+2028). In the clerk's protocol of his finished
// change, and in the box that names a step beyond him, each is a blank: the
// program's words and the writer's name stand in their order as Qt lays
// the line out, each read from left to right.
TEST_F(SharedJournal, AWritersTextCannotTurnTheOrderOfTheBoxsWords) {
  share(02775);
  const QString k = QString::fromUtf16(u"K\u202E"), a = k + "/A" + QString::fromUtf16(u"\u202Eb.txt"),
                c = k + "/C" + QString::fromUtf16(u"\u2067d.txt");
  for (const QString& f : {k, QString("2024SO")}) ASSERT_TRUE(QDir().mkpath(data + f));
  for (const QString& f : {a, c, QString("2024SO/Liesmich.Txt")}) test::writeFile(data + f, "Text");
  own(a, kColleague, 0644);
  own(c, kColleague, 0644);
  own(k, kColleague, 02775);
  own("2024SO/Liesmich.Txt", kClerk, 0644);
  own("2024SO", kClerk, 02755);
  const tables::JournalSite site{data, data + "PERIODEN.AEN", QString()};
  const QString said = QString::fromUtf16(u"Ordnen \u202E\u2067 Liste \u200E\u200F\u200B\u200C\u2028 Ende");
  // His change: his two files go, the second replaced by a file of his since.
  ASSERT_TRUE(colleagueNotesAndIsKilled(site, said, [&](tables::Journal& j, xbase::Table*) {
    j.remove(a);
    j.remove(c);
  }));
  // The new file is made while the old one stands, so that it has another
  // inode also where the mount keeps no birth time.
  test::writeFile(data + c + ".neu", "neu");
  QFile::remove(data + c);
  ASSERT_TRUE(QFile::rename(data + c + ".neu", data + c));
  own(c, kColleague, 0644);
  QString protocol, boxes;
  int o = clerkRecoversKnowingTheOffice(site, &protocol, &boxes);
  if (o == 77) GTEST_SKIP() << "no mount namespace of its own for the office's user database";
  EXPECT_EQ(o, int(tables::ChangeOutcome::Applied)) << boxes.toStdString();
  EXPECT_FALSE(QFile::exists(data + a));
  const QStringList lines = protocol.split("\r\n");
  ASSERT_GE(lines.size(), 2) << protocol.toStdString();
  EXPECT_TRUE(lines[0].contains("»Ordnen Liste Ende«")) << lines[0].toStdString();
  EXPECT_TRUE(readInOrder(lines[0], {"Die unterbrochene Änderung", "Ordnen", "Liste", "Ende", ", begonnen vom Benutzer qvkollege,",
                                     "wurde nicht in allem ausgeführt"}))
      << lines[0].toStdString();
  EXPECT_TRUE(readInOrder(lines[1], {"»K /C d.txt«", "wurde nicht entfernt"})) << lines[1].toStdString();
  // A step beyond him: the clerk's letter renamed in the clerk's folder.
  ASSERT_TRUE(colleagueNotesAndIsKilled(site, said, [&](tables::Journal& j, xbase::Table*) {
    j.move("2024SO/Liesmich.Txt", "2024SO/L" + QString::fromUtf16(u"\u202E") + "iesmich.Txt");
  }));
  o = clerkRecoversKnowingTheOffice(site, &protocol, &boxes);
  EXPECT_EQ(o, int(tables::ChangeOutcome::Left)) << protocol.toStdString();
  EXPECT_EQ(at("2024SO/Liesmich.Txt"), "Text");
  const QString box = boxes.section("\r\n", 0, 0);
  EXPECT_TRUE(readInOrder(box, {"wird nicht befolgt: sie verschiebt", "»2024SO/Liesmich.Txt«", "nach", "»2024SO/L iesmich.Txt«",
                                ", was ihr Eigentümer qvkollege nicht darf."}))
      << box.toStdString();
  for (const QChar t : kTurning)
    EXPECT_FALSE(protocol.contains(t) || boxes.contains(t)) << QString::number(t.unicode(), 16).toStdString();
}

// The clerk's change removes 300 task tables side by side from his period
// folder (2775: the office may rename in it); meanwhile the colleague
// exchanges some of their names with files of his own, as his rights allow
// (RENAME_EXCHANGE within the folder). A removal's look at the name and its
// unlink are two moments: where his file stood under the noted name at the
// unlink, his file went and the clerk's noted file stands on under his
// file's name. Every such removal is named in the protocol, and the change is
// never reported done in all while a noted file still stands. Three of the
// names are exchanged by him exactly between the look and the unlink of
// their removal, so that every round has the race; the names of every tenth
// table he exchanges in a loop besides, whenever his turn comes. (A removal
// that meets his file at its look, and again at the look of its second try,
// cannot be taken now: the change then stays for the clerk's next start,
// which takes the rest.)
TEST_F(SharedJournal, ARemovalThatMetAFileExchangedInAfterItsLookIsNamed) {
  if (!test::mountExchanges(data)) GTEST_SKIP() << "the colleague's loop exchanges two names in one step";
  constexpr int kFiles = 300, kEvery = 10;
  const std::set<int> between = {5, 155, 295};  // exchanged between the look and the unlink
  share(02775);
  const auto noted = [](int i) { return QStringLiteral("2024SO/T%1.TAB").arg(i, 3, 10, QLatin1Char('0')); };
  const auto his = [](int i) { return QStringLiteral("2024SO/K%1.TAB").arg(i, 3, 10, QLatin1Char('0')); };
  const auto inode = [&](const QString& rel) {
    struct stat st {};
    return ::lstat(enc(data + rel).constData(), &st) == 0 ? st.st_ino : ino_t(0);
  };
  const tables::JournalSite site{data, data + "PERIODEN.AEN", QString()};
  QTemporaryDir said;
  ::chmod(enc(said.path()).constData(), 0777);
  int raced = 0;  // removals the loop's exchanges met
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    QDir(data + "2024SO").removeRecursively();
    ASSERT_TRUE(QDir().mkpath(data + "2024SO"));
    own("2024SO", kClerk, 02775);
    std::map<int, std::pair<ino_t, ino_t>> exchanged;  // the clerk's noted file and his, by number
    std::vector<std::pair<QByteArray, QByteArray>> names;  // the names the colleague's loop exchanges
    for (int i = 0; i < kFiles; ++i) {
      test::writeFile(data + noted(i), "Sachbearbeiter");
      own(noted(i), kClerk, 0644);
      if (i % kEvery != 0 && !between.contains(i)) continue;
      test::writeFile(data + his(i), "Kollege");
      own(his(i), kColleague, 0644);
      exchanged[i] = {inode(noted(i)), inode(his(i))};
      if (!between.contains(i)) names.push_back({enc(data + noted(i)), enc(data + his(i))});
    }
    int go[2], ask[2], told[2];
    ASSERT_EQ(::pipe(go), 0);
    ASSERT_EQ(::pipe(ask), 0);
    ASSERT_EQ(::pipe(told), 0);
    // A process of the colleague's ids doing body.
    const auto colleagueDoes = [&](const std::function<void()>& body) {
      const pid_t pid = ::fork();
      if (pid == 0) {
        const gid_t office = kOffice;
        if (::setgroups(1, &office) != 0 || ::setresgid(kOffice, kOffice, kOffice) != 0 ||
            ::setresuid(kColleague, kColleague, kColleague) != 0)
          ::_exit(1);
        body();
        ::_exit(0);
      }
      return pid;
    };
    // His loop, from the moment the clerk's journal is written.
    const pid_t loop = colleagueDoes([&] {
      char c = 0;
      if (::read(go[0], &c, 1) != 1) return;
      for (;;)
        for (const auto& [x, y] : names) ::renameat2(AT_FDCWD, x.constData(), AT_FDCWD, y.constData(), RENAME_EXCHANGE);
    });
    // And the exchanges of the three names, each when the clerk's removal
    // has looked at it (the removals go side by side in threads, which share
    // the clerk's ids: his exchange is asked of a process of his own).
    const pid_t asked = colleagueDoes([&] {
      for (int i = 0; ::read(ask[0], &i, sizeof i) == sizeof i;) {
        const char done = ::renameat2(AT_FDCWD, enc(data + noted(i)).constData(), AT_FDCWD, enc(data + his(i)).constData(),
                                      RENAME_EXCHANGE) == 0;
        if (::write(told[1], &done, 1) != 1) return;
      }
    });
    ASSERT_GE(loop, 0);
    ASSERT_GE(asked, 0);
    const int o = inChild(
        [&] {
          tables::Journal j(site, "Löschen");
          for (int i = 0; i < kFiles; ++i) j.remove(noted(i));
          QString why, p;
          if (!j.write(nullptr, &why) || ::write(go[1], "x", 1) != 1) return 100;
          // The look of a removal is the first identity read in its thread
          // after its act begins: where it looks at one of the three noted
          // files, he exchanges its name with his file's there and then.
          static thread_local bool armed = false;
          std::mutex one;
          int met = 0;
          os::detail::setBeforeFolderActForTests([](const char* act) { armed = qstrcmp(act, "remove") == 0; });
          os::trust::detail::setIdentFilterForTests([&](os::trust::Ident& id) {
            if (!std::exchange(armed, false)) return;
            for (const int i : between)
              if (id.ino == exchanged.at(i).first) {
                const std::lock_guard<std::mutex> lock(one);
                char done = 0;
                met += ::write(ask[1], &i, sizeof i) == sizeof i && ::read(told[0], &done, 1) == 1 && done;
              }
          });
          const tables::ChangeOutcome out = j.apply(nullptr, &p);
          os::trust::detail::setIdentFilterForTests(nullptr);
          os::detail::setBeforeFolderActForTests(nullptr);
          test::writeFile(said.path() + "/protokoll", p.toUtf8());
          return met == int(between.size()) ? int(out) : 101;  // 101: he did not exchange all three
        },
        kClerk, kOffice);
    for (const pid_t pid : {loop, asked}) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
    for (const int fd : {go[0], go[1], ask[0], ask[1], told[0], told[1]}) ::close(fd);
    QString protocol = QString::fromUtf8(test::readFile(said.path() + "/protokoll")), after;
    ASSERT_TRUE(o == int(tables::ChangeOutcome::Applied) || o == int(tables::ChangeOutcome::Failed)) << o;
    if (o == int(tables::ChangeOutcome::Failed)) {
      EXPECT_EQ(clerkRecovers(site, &after), tables::ChangeOutcome::Applied);
      protocol += after;
    }
    std::set<ino_t> standing;
    for (const QString& f : QDir(data + "2024SO").entryList(QDir::Files)) standing.insert(inode("2024SO/" + f));
    for (int i = 0; i < kFiles; ++i) EXPECT_TRUE(exchanged.contains(i) || at(noted(i)) == "<fehlt>") << i;
    for (const auto& [i, ids] : exchanged) {
      const bool hisGone = !standing.contains(ids.second), notedStands = standing.contains(ids.first);
      const bool named = protocol.contains("»" + noted(i) + "« wurde nicht entfernt");
      if (between.contains(i)) {
        // His file went at the unlink; the clerk's stands under his name.
        EXPECT_TRUE(hisGone && notedStands && at(his(i)) == "Sachbearbeiter" && named) << i << "\n" << protocol.toStdString();
        continue;
      }
      raced += hisGone;
      EXPECT_TRUE((!hisGone && !notedStands) || named) << i << (hisGone ? " (his file went)" : "") << "\n"
                                                       << protocol.toStdString();
    }
  }
  // How often the loop met a removal besides depends on the machine.
  RecordProperty("removals met by the loop", raced);
}

// The clerk's stopped journal removes his task table 2024SO/T1.TAB. At his
// next start, between the removal's look and its unlink, the colleague
// renames the table to a name like the one a FUSE server gives a removed
// file still open (".fuse_hidden…") and puts a file of his under its name;
// the unlink takes his file. The clerk's table stands on under the
// colleague's name: the step is named as not taken, and the change is not
// called done. (The name means nothing on a local disk; on the FUSE run it
// is the server's kind of name.)
TEST_F(SharedJournal, ARemovalWhoseFileWasRenamedToAServersHiddenNameIsNamed) {
  share(02775);
  const QString table = "2024SO/T1.TAB", hidden = "2024SO/.fuse_hidden0000002a00000001";
  ASSERT_TRUE(QDir().mkpath(data + "2024SO"));
  own("2024SO", kClerk, 02775);
  test::writeFile(data + table, "Sachbearbeiter");
  own(table, kClerk, 0664);
  const tables::JournalSite site{data, data + "PERIODEN.AEN", QString()};
  ASSERT_EQ(clerkWroteJournalAndStopped(site, "Löschen", [&](tables::Journal& j) { j.remove(table); }), 0);
  QTemporaryDir said;
  ::chmod(enc(said.path()).constData(), 0777);
  const int o = test::asClerkBesideColleague(kClerk, kOffice, [&] {
    bool armed = false, hid = false;
    os::detail::setBeforeFolderActForTests([&](const char* act) { armed = !hid && qstrcmp(act, "remove") == 0; });
    // The removal's look at what it opened is the next identity read.
    os::trust::detail::setIdentFilterForTests([&](os::trust::Ident&) {
      if (std::exchange(armed, false))
        hid = test::colleagueMeanwhile(kColleague, kOffice, [&] {
          if (::rename(enc(data + table).constData(), enc(data + hidden).constData()) != 0) return false;
          const int fd = ::open(enc(data + table).constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
          return fd >= 0 && ::write(fd, "Kollege", 7) == 7 && ::close(fd) == 0;
        });
    });
    QString p;
    const tables::ChangeOutcome out = tables::recoverJournal(site, nullptr, &p);
    os::trust::detail::setIdentFilterForTests(nullptr);
    os::detail::setBeforeFolderActForTests(nullptr);
    test::writeFile(said.path() + "/protokoll", p.toUtf8());
    return hid ? int(out) : 100;
  });
  const QString protocol = QString::fromUtf8(test::readFile(said.path() + "/protokoll"));
  EXPECT_EQ(o, int(tables::ChangeOutcome::Applied)) << protocol.toStdString();
  EXPECT_EQ(at(hidden), "Sachbearbeiter");
  EXPECT_EQ(at(table), "<fehlt>");
  EXPECT_TRUE(protocol.contains("»" + table + "« wurde nicht entfernt")) << protocol.toStdString();
  EXPECT_FALSE(protocol.contains("abgeschlossen")) << protocol.toStdString();
}

// The clerk's stopped journal removes his task table. At his next start the
// colleague has given the table a second name of his own (a hard link) right
// before the removal looks at it: two names at the look. Where he leaves it
// so, the removal takes the noted name and the table stands on under his
// name alone: the step is done. Where he then, between the look and the
// unlink, renames the table away, puts a file of his under its name and
// drops his second name (the table has fewer names than at the look, as a
// removed one would), the unlink takes his file: the step is named as not
// taken, and the change is not called done.
TEST_F(SharedJournal, ARemovalMetWithAColleaguesSecondNameIsNamedWhereItTookHisFile) {
  share(02775);
  ASSERT_TRUE(QDir().mkpath(data + "2024SO"));
  own("2024SO", kClerk, 02775);
  const tables::JournalSite site{data, data + "PERIODEN.AEN", QString()};
  const struct {
    const char* what;
    QString table;
    bool exchanges;
  } cases[] = {{"his second name stays, nothing else done", "2024SO/T1.TAB", false},
               {"the table renamed away, his file under its name, his second name dropped", "2024SO/T2.TAB", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const QString second = c.table + ".seine", away = c.table + ".weg";
    test::writeFile(data + c.table, "Sachbearbeiter");
    own(c.table, kClerk, 0664);
    ASSERT_EQ(clerkWroteJournalAndStopped(site, "Löschen", [&](tables::Journal& j) { j.remove(c.table); }), 0);
    QTemporaryDir said;
    ::chmod(enc(said.path()).constData(), 0777);
    const int o = test::asClerkBesideColleague(kClerk, kOffice, [&] {
      bool linked = false, armed = false, exchanged = false;
      os::detail::setBeforeFolderActForTests([&](const char* act) {
        armed = !linked && qstrcmp(act, "remove") == 0;
        if (armed)
          linked = test::colleagueMeanwhile(kColleague, kOffice, [&] {
            return ::link(enc(data + c.table).constData(), enc(data + second).constData()) == 0;
          });
      });
      // The removal's look at what it opened is the next identity read.
      os::trust::detail::setIdentFilterForTests([&](os::trust::Ident&) {
        if (std::exchange(armed, false) && c.exchanges)
          exchanged = test::colleagueMeanwhile(kColleague, kOffice, [&] {
            if (::rename(enc(data + c.table).constData(), enc(data + away).constData()) != 0) return false;
            const int fd = ::open(enc(data + c.table).constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
            return fd >= 0 && ::write(fd, "Kollege", 7) == 7 && ::close(fd) == 0 && ::unlink(enc(data + second).constData()) == 0;
          });
      });
      QString p;
      const tables::ChangeOutcome out = tables::recoverJournal(site, nullptr, &p);
      os::trust::detail::setIdentFilterForTests(nullptr);
      os::detail::setBeforeFolderActForTests(nullptr);
      test::writeFile(said.path() + "/protokoll", p.toUtf8());
      return linked && exchanged == c.exchanges ? int(out) : 100;
    });
    const QString protocol = QString::fromUtf8(test::readFile(said.path() + "/protokoll"));
    EXPECT_EQ(o, int(tables::ChangeOutcome::Applied)) << protocol.toStdString();
    EXPECT_EQ(at(c.table), "<fehlt>");
    EXPECT_EQ(at(c.exchanges ? away : second), "Sachbearbeiter");
    EXPECT_EQ(protocol.contains("»" + c.table + "« wurde nicht entfernt"), c.exchanges) << protocol.toStdString();
    EXPECT_EQ(protocol.contains("abgeschlossen"), !c.exchanges) << protocol.toStdString();
  }
}

// On a file server that keeps hard links but refuses rename flags, the
// colleague's run is killed between the link and the unlink of its first
// rename: A.TAB stands under both A.TAB and B.TAB, C.TAB is not yet moved. The
// clerk's next start finds the first move done with the old name standing:
// only the colleague's own start can prove that his run made the link, so
// the journal is left to him there, named with him ("die Datei steht noch
// unter beiden Namen"), blocking nothing, nothing removed or moved. His own
// start then finishes it: each file under one name, the journal gone, and a
// further start of the clerk's takes and says nothing.
TEST_F(SharedJournal, AColleaguesRenameStoppedBetweenLinkAndUnlinkIsLeftToHisOwnStart) {
  share(02775);
  const tables::JournalSite site{data, data + "ABLAGE.JNL", QString()};
  const QString hisStore = dir.path() + "/privat-kollege";
  ASSERT_TRUE(QDir().mkpath(hisStore));
  ASSERT_EQ(::chown(enc(hisStore).constData(), kColleague, kOffice), 0);
  ASSERT_EQ(test::asUser(kColleague, kOffice, [&] {
              test::writeFile(data + "A.TAB", "Aufgaben A");
              test::writeFile(data + "C.TAB", "Aufgaben C");
              return 0;
            }),
            0);
  ASSERT_EQ(inChild(
                [&] {
                  qputenv("QV_REGISTRY_DIR", enc(hisStore));
                  os::detail::setRenameFlagsRefusedForTests(true);
                  os::detail::setHardLinksRefusedForTests(false);
                  int links = 0;  // the journal's own name first, then A.TAB's
                  os::detail::setAfterHardLinkForTests([&] {
                    if (++links == 2) ::_exit(7);
                  });
                  tables::Journal j(site, "Umbenennen");
                  j.move("A.TAB", "B.TAB");
                  j.move("C.TAB", "D.TAB");
                  QString why;
                  if (!j.write(nullptr, &why)) return 2;
                  j.apply(nullptr);
                  return 1;
                },
                kColleague, kOffice),
            7);
  ASSERT_TRUE(QFile::exists(site.path));
  ASSERT_EQ(test::manyNamed(data), QStringList{"A.TAB"} << "B.TAB");
  QString protocol, boxes;
  const int o = clerkRecoversKnowingTheOffice(site, &protocol, &boxes);
  if (o == 77) GTEST_SKIP() << "no mount namespace of its own for the office's user database";
  EXPECT_EQ(o, int(tables::ChangeOutcome::Left)) << protocol.toStdString();
  EXPECT_EQ(test::manyNamed(data), QStringList{"A.TAB"} << "B.TAB");
  EXPECT_EQ(at("C.TAB"), "Aufgaben C");
  EXPECT_EQ(at("D.TAB"), "<fehlt>");
  EXPECT_TRUE(QFile::exists(site.path));
  EXPECT_EQ(protocol.toStdString(), "");
  EXPECT_TRUE(boxes.contains("»A.TAB« nach »B.TAB«, was nur ihr Eigentümer qvkollege selbst ausführen kann: die Datei steht noch "
                             "unter beiden Namen") &&
              boxes.contains("Bitte lassen Sie den Benutzer qvkollege das Programm starten"))
      << boxes.toStdString();
  EXPECT_EQ(colleagueRecovers(site), tables::ChangeOutcome::Applied);
  EXPECT_EQ(at("B.TAB"), "Aufgaben A");
  EXPECT_EQ(at("D.TAB"), "Aufgaben C");
  EXPECT_EQ(at("A.TAB"), "<fehlt>");
  EXPECT_EQ(at("C.TAB"), "<fehlt>");
  EXPECT_EQ(test::manyNamed(data), QStringList());
  EXPECT_FALSE(QFile::exists(site.path));
  EXPECT_EQ(clerkRecoversKnowingTheOffice(site, &protocol, &boxes), int(tables::ChangeOutcome::None));
  EXPECT_EQ(protocol.toStdString(), "");
  EXPECT_EQ(boxes.toStdString(), "");
}

// The clerk's run is killed right after its journal took a name of its run's
// own (all eight fixed names hold empty files, which block nothing). At his
// next start the folder's entries cannot be read (a file server's I/O error):
// the recovery cannot tell whether a journal stands under a run's own name,
// so it takes nothing, stops as failed, and its box names the folder; a road
// of his is refused, and the start's sweep counts a note as standing. Once
// the folder can be read again the journal is found and taken.
TEST_F(SharedJournal, AFolderWhoseListingFailsStopsTheRecoveryOfItsJournals) {
  share(02775);
  const tables::JournalSite site{data, data + "ABLAGE.JNL", QString()};
  for (const QString& n : tables::journalNames(site.path)) test::writeFile(n, "");
  test::writeFile(data + "A.TXT", "Hinweise");
  own("A.TXT", kClerk, 0644);
  ASSERT_EQ(inChild(
                [&] {
                  tables::Journal j(site, "Umbenennen");
                  j.move("A.TXT", "B.TXT");
                  tables::detail::setAfterNoteNamedForTests([] { ::_exit(7); });
                  QString why;
                  j.write(nullptr, &why);
                  return 1;
                },
                kClerk, kOffice),
            7);
  QStringList ownNamed;
  for (const QString& f : QDir(data).entryList(QDir::Files))
    if (!tables::tokenOfJournalName(site.path, data + f).isEmpty()) ownNamed << f;
  ASSERT_EQ(ownNamed.size(), 1);
  QTemporaryDir said;
  ::chmod(enc(said.path()).constData(), 0777);
  const int o = inChild(
      [&] {
        if (!test::listingsFailFromNow()) return 77;
        test::boxes().clear();
        QString p;
        const int out = int(tables::recoverJournal(site, nullptr, &p));
        tables::Journal road(site, "Verschieben");
        road.move("B.TXT", "C.TXT");
        QString why;
        const bool written = road.write(nullptr, &why);
        QStringList shown;
        for (const auto& box : test::boxes().shown()) shown << box.text;
        test::writeFile(said.path() + "/boxen", shown.join("\n---\n").toUtf8());
        test::writeFile(said.path() + "/grund", why.toUtf8());
        return written ? 91 : !tables::ownChangeNoted(data, "ABLAGE") ? 92 : out;
      },
      kClerk, kOffice);
  if (o == 77) GTEST_SKIP() << "no system call filter to be had";
  EXPECT_EQ(o, int(tables::ChangeOutcome::Failed));
  const QString boxes = QString::fromUtf8(test::readFile(said.path() + "/boxen"));
  EXPECT_TRUE(boxes.contains("Der Ordner " + QDir::cleanPath(data) + " kann nicht gelesen werden")) << boxes.toStdString();
  EXPECT_TRUE(QString::fromUtf8(test::readFile(said.path() + "/grund")).contains("noch nicht abgeschlossen"));
  EXPECT_EQ(at("A.TXT"), "Hinweise");
  EXPECT_TRUE(QFile::exists(data + ownNamed[0]));
  QString protocol;
  EXPECT_EQ(clerkRecovers(site, &protocol), tables::ChangeOutcome::Applied) << protocol.toStdString();
  EXPECT_EQ(at("B.TXT"), "Hinweise");
  EXPECT_EQ(at("A.TXT"), "<fehlt>");
  EXPECT_FALSE(QFile::exists(data + ownNamed[0]));
}

// ---- the judge of a step of another user's journal -----------------------------

// Turn::allows, on its own: a step of another user's journal is taken only
// where its writer may take it and this user may too. Worked out from the
// rule: beyond the writer ends the taking as his; allowed to him and not to
// this user ends it as only his to finish; a look takes nothing.
TEST(JournalJudge, AStepIsTakenOnlyWhereTheWriterAndThisUserMayBothTakeIt) {
  struct Case {
    const char* name;
    bool writerMay, selfMay, look;
    bool taken;
    tables::Turn::Stop stop;
    const char* says;
  };
  using Stop = tables::Turn::Stop;
  const Case cases[] = {
      {"both may", true, true, false, true, Stop::No, ""},
      {"both may, a look", true, true, true, false, Stop::Looked, ""},
      {"the writer may not", false, true, false, false, Stop::Left, ", was ihr Eigentümer"},
      {"this user may not", true, false, false, false, Stop::Refused, ", was dieses Benutzerkonto nicht darf"},
      {"neither may", false, false, false, false, Stop::Left, ", was ihr Eigentümer"},
  };
  const uid_t writer = ::geteuid() + 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tables::Turn turn;
    turn.writer = os::trust::User{writer, {}};
    turn.dry = c.look;
    const bool taken = turn.allows([&](const os::trust::User& u) { return u.uid == writer ? c.writerMay : c.selfMay; },
                                   [] { return QStringLiteral("sie entfernt »x«"); });
    EXPECT_EQ(taken, c.taken);
    EXPECT_EQ(turn.stop, c.stop);
    EXPECT_EQ(turn.tookAny, c.taken);
    EXPECT_TRUE(turn.beyond.startsWith(QStringLiteral("sie entfernt »x«") + c.says) || (!*c.says && turn.beyond.isEmpty()))
        << turn.beyond.toStdString();
  }
}
