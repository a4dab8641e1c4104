// Held folders: every act reaches the entry of the folder that was opened,
// whatever a colleague renames on the way between the look and the act, and
// the acts that must hit the thing looked at refuse anything else.
#include "platform/os/folder.h"
#include "testsupport/colleague.h"
#include "testsupport/otheruser.h"
#include "testsupport/testenv.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace qv::os;
using qv::test::kClerkUid;
using qv::test::kColleagueUid;
using qv::test::kOfficeGid;
using qv::test::readFile;
using qv::test::writeFile;

namespace {

QByteArray enc(const QString& p) { return QFile::encodeName(p); }

void own(const QString& p, uid_t uid, mode_t mode) {
  ASSERT_EQ(::chown(enc(p).constData(), uid, kOfficeGid), 0) << p.toStdString();
  ASSERT_EQ(::chmod(enc(p).constData(), mode), 0) << p.toStdString();
}

// A shared data folder (2775, the office group) with the clerk's period
// folders 2024SO and 2023WI (2755), each holding a "Liesmich.Txt" of its own.
class HeldFolder : public ::testing::Test {
protected:
  QTemporaryDir tmp;
  QString data;
  void SetUp() override {
    if (!qv::test::canPlayOtherUser()) GTEST_SKIP() << "needs root to play the clerk and the colleague";
    ASSERT_EQ(::chmod(enc(tmp.path()).constData(), 0755), 0);
    makeData("DATEN");
    detail::setBeforeFolderActForTests({});
  }
  void makeData(const QString& name) {
    data = tmp.path() + "/" + name;
    for (const char* period : {"2024SO", "2023WI"}) {
      ASSERT_TRUE(QDir().mkpath(data + "/" + period));
      writeFile(data + "/" + period + "/Liesmich.Txt", QByteArray("aus ") + period);
      own(data + "/" + period + "/Liesmich.Txt", kClerkUid, 0644);
      own(data + "/" + period, kClerkUid, 02755);
    }
    own(data, 0, 02775);
  }
  void TearDown() override { detail::setBeforeFolderActForTests({}); }

  // The colleague exchanges the names of the two period folders (he may
  // rename in the data folder, not empty the clerk's folders).
  void exchangeOnAct(const char* act) {
    const QByteArray a = enc(data + "/2024SO"), b = enc(data + "/2023WI"), aside = enc(data + "/zwischen");
    detail::setBeforeFolderActForTests([=](const char* now) {
      if (qstrcmp(now, act) != 0) return;
      // The names outlive the hook, which goes right here.
      const QByteArray from = a, to = b, between = aside;
      detail::setBeforeFolderActForTests({});
      qv::test::colleagueMeanwhile(kColleagueUid, kOfficeGid, [&] {
        return ::rename(from.constData(), between.constData()) == 0 && ::rename(to.constData(), from.constData()) == 0 &&
               ::rename(between.constData(), to.constData()) == 0;
      });
    });
  }
};

TEST_F(HeldFolder, ActsReachTheFolderOpenedWhenAColleagueExchangesNamesOnTheWay) {
  // The clerk looks at 2024SO/Liesmich.Txt and removes it, renames it and
  // makes a file beside it; before each act the colleague exchanges the two
  // folders' names. Each act lands in the folder looked at (now called
  // 2023WI), and the other folder (now called 2024SO) keeps what it held.
  struct Case {
    const char* act;
    std::function<bool(const Folder&, const trust::Ident&)> run;
    const char* leftInLookedAt;  // what the folder looked at holds afterwards
  };
  const std::vector<Case> cases = {
      {"remove", [](const Folder& f, const trust::Ident& id) { return f.remove("Liesmich.Txt", id); }, ""},
      {"rename",
       [](const Folder& f, const trust::Ident& id) { return f.renameNoReplace("Liesmich.Txt", f, "Alt.Txt", &id); },
       "Alt.Txt"},
      {"open",
       [](const Folder& f, const trust::Ident&) {
         UniqueFd fd(f.openFile("Neu.Txt", O_WRONLY | O_CREAT | O_EXCL, 0644));
         return fd.valid();
       },
       "Liesmich.Txt Neu.Txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.act);
    makeData(QString::fromLatin1("DATEN-") + c.act);
    const int rc = qv::test::asClerkBesideColleague(kClerkUid, kOfficeGid, [&] {
      const Folder root = Folder::open(data);
      const Folder period = root.folder("2024SO");
      trust::Ident id;
      if (!period.valid() || !period.identOf("Liesmich.Txt", id)) return 2;
      exchangeOnAct(c.act);
      return c.run(period, id) ? 0 : 1;
    });
    EXPECT_EQ(rc, 0);
    // The folder the clerk looked at stands under 2023WI now.
    QStringList lookedAt = QDir(data + "/2023WI").entryList(QDir::Files, QDir::Name);
    EXPECT_EQ(lookedAt.join(' '), QString::fromLatin1(c.leftInLookedAt));
    EXPECT_EQ(readFile(data + "/2024SO/Liesmich.Txt"), "aus 2023WI");
    EXPECT_EQ(QDir(data + "/2024SO").entryList(QDir::Files).size(), 1);
  }
}

TEST_F(HeldFolder, ATreeRemovalTakesNothingOfAFolderExchangedOnTheWay) {
  // The clerk removes the tree 2024SO; the colleague exchanges the two period
  // folders right before the tree is opened, or right before its emptied
  // folder's name goes. Either way the folder now called 2024SO (the former
  // 2023WI) keeps what it held, and the removal reports a failure.
  struct Case {
    const char* act;
    const char* leftInLookedAt;  // what the folder looked at (now 2023WI) holds
  };
  for (const Case& c : {Case{"open", "Liesmich.Txt"}, Case{"remove", ""}}) {
    SCOPED_TRACE(c.act);
    makeData(QString::fromLatin1("BAUM-") + c.act);
    const int rc = qv::test::asClerkBesideColleague(kClerkUid, kOfficeGid, [&] {
      const Folder root = Folder::open(data);
      if (!root.valid()) return 2;
      exchangeOnAct(c.act);
      return removeTree(root, "2024SO").ok ? 0 : 1;
    });
    EXPECT_EQ(rc, 1);
    EXPECT_EQ(QDir(data + "/2023WI").entryList(QDir::Files).join(' '), QString::fromLatin1(c.leftInLookedAt));
    EXPECT_EQ(readFile(data + "/2024SO/Liesmich.Txt"), "aus 2023WI");
  }
}

TEST_F(HeldFolder, AnActOnANotedThingRefusesWhatStandsUnderItsNameNow) {
  const Folder period = Folder::open(data + "/2024SO");
  ASSERT_TRUE(period.valid());
  trust::Ident noted;
  ASSERT_TRUE(period.identOf("Liesmich.Txt", noted));
  // The colleague may not write the clerk's 2755 folder, so the clerk's own
  // run plays the later change: the noted file goes and another takes its name.
  ASSERT_EQ(::unlink(enc(data + "/2024SO/Liesmich.Txt").constData()), 0);
  writeFile(data + "/2024SO/Liesmich.Txt", "anders");
  writeFile(data + "/2024SO/Kopie.Txt", "kopie");
  trust::Ident copy;
  ASSERT_TRUE(period.identOf("Kopie.Txt", copy));

  EXPECT_FALSE(period.remove("Liesmich.Txt", noted));
  EXPECT_EQ(errno, ESTALE);
  EXPECT_FALSE(period.renameNoReplace("Liesmich.Txt", period, "Weg.Txt", &noted));
  EXPECT_EQ(errno, ESTALE);
  // A replacement over a name that holds another thing than the one looked at.
  EXPECT_FALSE(period.replace("Kopie.Txt", copy, period, "Liesmich.Txt", noted));
  EXPECT_EQ(errno, ESTALE);
  // Over a name that was free when it was looked at and is taken now.
  EXPECT_FALSE(period.replace("Kopie.Txt", copy, period, "Liesmich.Txt", trust::Ident{}));
  // A copy whose own name stands for another thing than the one looked at
  // (here the noted file, gone), over the very thing now under the final name.
  trust::Ident now;
  ASSERT_TRUE(period.identOf("Liesmich.Txt", now));
  EXPECT_FALSE(period.replace("Kopie.Txt", noted, period, "Liesmich.Txt", now));
  EXPECT_EQ(errno, ESTALE);
  EXPECT_EQ(readFile(data + "/2024SO/Liesmich.Txt"), "anders");
  EXPECT_EQ(readFile(data + "/2024SO/Kopie.Txt"), "kopie");
}

TEST_F(HeldFolder, EntriesAreHandedOutWithoutLinksDotsOrForeignThings) {
  const Folder root = Folder::open(data);
  ASSERT_TRUE(root.valid());
  ASSERT_EQ(::symlink("/etc", enc(data + "/Verweis").constData()), 0);
  ASSERT_EQ(::mkfifo(enc(data + "/Rohr").constData(), 0666), 0);
  EXPECT_FALSE(root.folder("Verweis").valid());
  EXPECT_EQ(lastErrorCode(), linkRefusedCode);
  EXPECT_FALSE(root.folder("..").valid());
  EXPECT_FALSE(root.below("2024SO/../2023WI").valid());
  EXPECT_EQ(root.openFile("Verweis", O_RDONLY), -1);
  EXPECT_EQ(root.openFile("Rohr", O_RDONLY), -1);
  EXPECT_EQ(lastErrorCode(), notAFileCode);
  // A name taken is never made anew, whatever stands there.
  for (const char* taken : {"2024SO", "Verweis", "Rohr"}) EXPECT_FALSE(root.makeFolder(taken).valid()) << taken;
  // Made and handed out: the new folder's entries live in it.
  const Folder made = root.makeFolder("Neu");
  ASSERT_TRUE(made.valid());
  EXPECT_EQ(made.shown(), data + "/Neu");
  UniqueFd f(made.openFile("a.txt", O_WRONLY | O_CREAT | O_EXCL, 0666));
  EXPECT_TRUE(f.valid());
  EXPECT_TRUE(QFile::exists(data + "/Neu/a.txt"));
}

} // namespace
