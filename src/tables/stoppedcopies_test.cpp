// Working copies of task tables that a stopped copy left: the start removes
// the ones this user's record proves, after their run ended, and nothing
// else (a copy still being written, a name planted by someone).
#include "tables/stoppedcopies.h"

#include "platform/os/files.h"
#include "platform/os/folder.h"
#include "platform/os/ownwork.h"
#include "testsupport/colleague.h"
#include "settings/globals.h"
#include "testsupport/testenv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopedValueRollback>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <utility>
#include <sys/wait.h>
#include <unistd.h>

using namespace qv;

namespace {

// A copy whose program stops midway (it ends while the first block is being
// written, without any clean-up): what a killed copy leaves. Answers the
// working copy's path.
QString stoppedCopy(const QString& source, const QString& target) {
  const pid_t child = ::fork();
  if (child == 0) {
    auto* work = new os::OwnWork;  // never destroyed: the record stays
    const QScopedValueRollback scope(os::copyRecord, work);
    os::copyFile(source, target, [](const char*, qsizetype) { ::_exit(0); });
    ::_exit(1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return QString();
  const QString dir = QFileInfo(target).absolutePath() + u'/';
  const QStringList left = QDir(dir).entryList({QFileInfo(target).fileName() + ".~qv*"}, QDir::Files | QDir::Hidden);
  return left.size() == 1 ? dir + left.first() : QString();
}

TEST(StoppedTableCopies, OnlyTheUsersOwnWorkingCopiesOfEndedRunsGo) {
  QTemporaryDir dir;
  resetGlobals();
  const QString folder = dir.path() + u'/';
  const QString tables = folder + "2023SO/Tabellen/1_EnGeb/";
  test::writeFile(tables + "23SO1QV1_G1_Adler.TAB", "aufgaben");
  const QString left = stoppedCopy(tables + "23SO1QV1_G1_Adler.TAB", tables + "23SO1QV1_G1_Adlerin.TAB");
  ASSERT_FALSE(left.isEmpty());
  ASSERT_TRUE(QFile::exists(left));
  // A name of the same form that nobody's record proves (planted).
  test::writeFile(tables + "23SO1QV1_G2_Adler.TAB.~qv0abc", "fremd");
  // A working copy of this run, still being written.
  os::OwnWork atWork;
  test::writeFile(tables + "23SO1QV1_G3_Adler.TAB.~qv1def", "entsteht");
  ASSERT_TRUE(atWork.add(tables + "23SO1QV1_G3_Adler.TAB.~qv1def"));

  EXPECT_EQ(tables::removeStoppedTableCopies(folder), QStringList{left});
  EXPECT_FALSE(QFile::exists(left));
  EXPECT_TRUE(QFile::exists(tables + "23SO1QV1_G2_Adler.TAB.~qv0abc"));
  EXPECT_TRUE(QFile::exists(tables + "23SO1QV1_G3_Adler.TAB.~qv1def"));
  EXPECT_TRUE(QFile::exists(tables + "23SO1QV1_G1_Adler.TAB"));
  // Nothing more the next time.
  EXPECT_TRUE(tables::removeStoppedTableCopies(folder).isEmpty());
}

TEST(StoppedTableCopies, ACompleteCopyLeavesNoRecord) {
  QTemporaryDir dir;
  const QString folder = dir.path() + u'/';
  test::writeFile(folder + "A.TAB", "aufgaben");
  const int before = os::ownWorkEntries().size();
  int during = 0;
  {
    os::OwnWork work;
    const QScopedValueRollback scope(os::copyRecord, &work);
    ASSERT_TRUE(os::copyFile(folder + "A.TAB", folder + "B.TAB", [&](const char*, qsizetype) {
                  during = os::ownWorkEntries().size();
                }).ok);
  }
  EXPECT_EQ(during, before + 1) << "the working copy is recorded while it is written";
  EXPECT_EQ(os::ownWorkEntries().size(), before);
  EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList({"A.TAB", "B.TAB"}));
}

// Between the proof of a working copy and its removal a colleague exchanges
// the names of two period folders (he may rename in the shared data
// folder): the copy goes from the folder it was proven in, and the other
// folder, now under the first one's name, keeps its file of the same name.
TEST(StoppedTableCopies, AColleagueExchangingFoldersOnTheWayMovesNoRemoval) {
  if (!test::colleagueAvailable()) GTEST_SKIP() << "needs root to act as a second user";
  QTemporaryDir dir;
  resetGlobals();
  ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
  const QString folder = dir.path() + "/DATEN/", a = folder + "2023SO/", b = folder + "2024SO/";
  ASSERT_TRUE(QDir().mkpath(a) && QDir().mkpath(b));
  ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), 0, test::kOfficeGid), 0);
  ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 02775), 0);
  test::writeFile(a + "A.TAB", "aufgaben");
  const QString left = stoppedCopy(a + "A.TAB", a + "B.TAB");
  ASSERT_FALSE(left.isEmpty());
  const QString name = QFileInfo(left).fileName();
  test::writeFile(b + name, "aus 2024SO");
  const QByteArray ea = QFile::encodeName(a.chopped(1)), eb = QFile::encodeName(b.chopped(1)),
                   aside = QFile::encodeName(folder + "zwischen");
  bool tried = false, exchanged = false;
  os::detail::setBeforeFolderActForTests([&](const char* act) {
    if (qstrcmp(act, "remove") != 0 || std::exchange(tried, true)) return;
    exchanged = test::asColleague([&] {
      return ::rename(ea.constData(), aside.constData()) == 0 && ::rename(eb.constData(), ea.constData()) == 0 &&
             ::rename(aside.constData(), eb.constData()) == 0;
    });
  });
  const QStringList removed = tables::removeStoppedTableCopies(folder);
  os::detail::setBeforeFolderActForTests({});
  ASSERT_TRUE(exchanged);
  EXPECT_EQ(removed, QStringList{left});
  // The folder proven, now called 2024SO, lost its working copy; the other
  // one, now called 2023SO, holds what it held.
  EXPECT_FALSE(QFile::exists(b + name));
  EXPECT_TRUE(QFile::exists(b + "A.TAB"));
  EXPECT_EQ(test::readFile(a + name), "aus 2024SO");
  EXPECT_EQ(QDir(a).entryList(QDir::Files | QDir::Hidden), QStringList{name});
}

} // namespace
