// Whether a change note was written for this data folder is told by what the
// folder is, not by the path that reaches it. The clerk's save of Adler
// (period 2020WI) is stopped once her record and her first task table have
// moved; her second table still stands in 2019WI, and the note is left for
// his own start (its move puts a table into another folder). The
// colleague's workstation reaches the same data folder under another path:
// the administrator's link to it (in a folder only root may write), a bind
// mount, a bindfs mount (a FUSE file system of its own, as a file server's
// share is). His start takes the note as written for this folder: it leaves
// the move to its writer and says so, says nothing of another folder, and
// touches nothing; the clerk's start then makes Adler whole. A copy of the
// data folder (owners and modes kept, as root copies) is another folder: the
// colleague's start there names the note as written for another folder and
// takes nothing of it.
#include "tables/twostarts_testing.h"
#include "testsupport/secondmount.h"

#include <QProcess>

#include <iostream>

using namespace qv;
using namespace qv::tables::testing;

namespace {

class SecondPath : public TwoStarts {};

const QStringList kTorn{"Adler, Anna|2020WI", "2019WI/19WI1QV1_G2_Adler.TAB=G2", "2020WI/20WI1QV1_G1_Adler.TAB=G1"};
const QStringList kWhole{"Adler, Anna|2020WI", "2020WI/20WI1QV1_G1_Adler.TAB=G1", "2020WI/20WI1QV1_G2_Adler.TAB=G2"};

} // namespace

TEST_F(SecondPath, TheSameFolderUnderAnotherPathIsTheSameAndACopyIsAnother) {
  const QString real = data;
  enum Way { Link, Bind, Fuse, Copy };
  const struct {
    const char* what;
    Way way;
  } cases[] = {{"the administrator's link", Link}, {"a bind mount", Bind}, {"a bindfs mount", Fuse}, {"a copy, owners kept", Copy}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    data = real;
    fresh();
    clerkSavesAndIsKilled(1, QString(), true);
    ASSERT_EQ(state(), kTorn);
    const QString second = dir.path() + "/Zweitpfad" + QString::number(int(c.way)) + "/Daten";
    std::unique_ptr<test::SecondMount> mount;
    if (c.way == Link) {
      ASSERT_TRUE(QDir().mkpath(QFileInfo(second).absolutePath()));
      ASSERT_TRUE(QFile::link(QDir::cleanPath(real), second));
    } else if (c.way == Copy) {
      ASSERT_TRUE(QDir().mkpath(QFileInfo(second).absolutePath()));
      ASSERT_EQ(QProcess::execute("cp", {"-a", QDir::cleanPath(real), second}), 0);
    } else {
      mount = std::make_unique<test::SecondMount>(real, second, c.way == Bind ? test::SecondMount::Bind : test::SecondMount::Bindfs);
      if (!mount->mounted()) {
        std::cout << "[ SKIPPED ] " << c.what << ": the system refuses the test this mount\n";
        continue;
      }
    }
    // The colleague's start through the second path.
    data = second + '/';
    QString said;
    EXPECT_EQ(as(kColleague, [] { return 0; }, &said), 0);
    EXPECT_EQ(state(), kTorn);
    data = real;
    EXPECT_EQ(state(), kTorn);
    if (c.way == Copy) {
      EXPECT_TRUE(said.contains("wurde für den Ordner " + QDir::cleanPath(real) + " geschrieben")) << said.toStdString();
      EXPECT_FALSE(said.contains("nur ihr Eigentümer")) << said.toStdString();
      continue;
    }
    EXPECT_FALSE(said.contains("wurde für den Ordner")) << said.toStdString();
    EXPECT_TRUE(said.contains("nur ihr Eigentümer")) << said.toStdString();
    mount.reset();
    EXPECT_EQ(startOf(kClerk), 10);
    EXPECT_EQ(state(), kWhole);
    EXPECT_FALSE(QFile::exists(tables::changeNotePath(data, "DEVUDAZI")));
  }
}
