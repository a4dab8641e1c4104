// Files written beside a table, memo or tag file and renamed over it: the
// clean-up of those a stopped program left takes only what the user's
// private record proves a file of an ended run of his, and passes by every
// file that a writer still marks as its own, every file of a run still at
// work, and every name not of the exact pattern.
#include "platform/os/folder.h"
#include "platform/os/ownwork.h"
#include "platform/xbase/fileio.h"
#include "platform/xbase/table.h"
#include "testsupport/colleague.h"
#include "testsupport/otheruser.h"
#include "testsupport/testenv.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>
#include <utility>

using namespace qv::xbase;

namespace {

// Records paths as the work of a run that is then killed (a process of its
// own that ends without any clean-up): what an ended run leaves.
bool recordedByKilledRun(const QStringList& paths) {
  return qv::test::inChild([&] {
           auto* work = new qv::os::OwnWork;  // never destroyed: the record stays
           for (const QString& p : paths)
             if (!work->add(p)) return 1;
           return 0;
         }) == 0;
}

// Makes a file beside target in a process of its own that holds it until
// the answer's second descriptor is written to (then it ends as a killed
// writer ends); the first answers the file's path.
struct Writer {
  pid_t pid = -1;
  int done = -1;
  QString path;
};
Writer writerBeside(const QString& target) {
  int made[2], done[2];
  if (::pipe(made) != 0 || ::pipe(done) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(made[0]);
    ::close(done[1]);
    detail::BesideFile beside;
    const QByteArray tmp = beside.make(target, 0644) ? beside.path().toUtf8() : QByteArray();
    if (!tmp.isEmpty()) (void)!::write(made[1], tmp.constData(), size_t(tmp.size()));
    ::close(made[1]);
    char c = 0;
    (void)!::read(done[0], &c, 1);
    ::_exit(0);
  }
  ::close(made[1]);
  ::close(done[0]);
  char buf[4096];
  const ssize_t n = ::read(made[0], buf, sizeof buf);
  ::close(made[0]);
  return {pid, done[1], n > 0 ? QString::fromUtf8(buf, int(n)) : QString()};
}
void endWriter(const Writer& w) {
  ::close(w.done);
  int status = 0;
  ::waitpid(w.pid, &status, 0);
}

QStringList besideFiles(const QString& folder) {
  QStringList out;
  for (const QString& f : QDir(folder).entryList(QDir::Files))
    if (detail::isBesideName(f)) out << f;
  return out;
}

void touch(const QString& path) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("Rest");
}

} // namespace

TEST(BesideFiles, OnlyTheExactPatternOfTheNamedFilesGoes) {
  QTemporaryDir dir;
  const QString folder = dir.path() + "/";
  const struct {
    const char* name;
    bool goes;
  } cases[] = {
      {"DEVUDAZI.DBF.~0a1b2c", true},  {"devudazi.dbf.~ffffff", true},   {"DEVUDAZI.FPT.~000000", true},
      {"DEVUDAZI.DBF.~0A1B2C", false}, {"DEVUDAZI.DBF.~12345", false},   {"DEVUDAZI.DBF.~1234567", false},
      {"DEVUDAZI.DBF.~12345g", false}, {"DEVUDAZI.DBF.-123456", false},  {"KUNDEN.DBF.~0a1b2c", false},
      {"XDEVUDAZI.DBF.~0a1b2c", false}, {"DEVUDAZI.DBF", false},         {".~0a1b2c", false},
  };
  QStringList all;
  for (const auto& c : cases) {
    touch(folder + c.name);
    all << folder + c.name;
  }
  ASSERT_TRUE(recordedByKilledRun(all));
  const QStringList removed = removeLeftoverFiles(folder, {"DEVUDAZI.DBF", "DEVUDAZI.FPT"});
  for (const auto& c : cases) {
    EXPECT_EQ(removed.contains(c.name), c.goes) << c.name;
    EXPECT_EQ(QFile::exists(folder + c.name), !c.goes) << c.name;
  }
}

// A writer of another process stays while it holds its file and its run
// lives; a file of this run itself (another window of it) stays while the
// run lives, held or not.
TEST(BesideFiles, AFileItsWriterStillHoldsStaysUntilTheWriterIsGone) {
  QTemporaryDir dir;
  const QString target = dir.path() + "/DEVUDAZI.DBF";
  const Writer writer = writerBeside(target);
  ASSERT_FALSE(writer.path.isEmpty());
  EXPECT_TRUE(removeLeftoverFiles(dir.path(), {"DEVUDAZI.DBF"}).isEmpty());
  EXPECT_TRUE(QFile::exists(writer.path));
  endWriter(writer);
  EXPECT_EQ(removeLeftoverFiles(dir.path(), {"DEVUDAZI.DBF"}), QStringList{QFileInfo(writer.path).fileName()});
  EXPECT_FALSE(QFile::exists(writer.path));

  detail::BesideFile beside;
  ASSERT_TRUE(beside.make(target, 0644));
  ::close(beside.fd());
  EXPECT_TRUE(removeLeftoverFiles(dir.path(), {"DEVUDAZI.DBF"}).isEmpty());
  EXPECT_TRUE(QFile::exists(beside.path()));
}

// A clean-up that runs while the table layer writes beside (here from the
// writer's own progress step) leaves the file alone, and the write succeeds.
TEST(BesideFiles, ACleanUpDuringAPackOrARestructuringTakesNothingAway) {
  for (Driver driver : {Driver::Ntx, Driver::Cdx}) {
    QTemporaryDir dir;
    const QString folder = dir.path() + "/";
    const QVector<FieldDef> fields{{"NAME", 'C', 20, 0}, {"NOTIZ", 'M', 10, 0}};
    ASSERT_TRUE(Table::create(folder + "DEVUDAZI", fields, driver));
    auto t = Table::open(folder + "DEVUDAZI", OpenOptions{driver, true, false});
    ASSERT_TRUE(t);
    for (int i = 1; i <= 20; ++i) {
      ASSERT_TRUE(t->appendBlank());
      t->putString("NAME", QString("Name %1").arg(i));
      t->putString("NOTIZ", QString("Notiz %1").arg(i));
      if (i % 5 == 0) t->deleteRecord();
    }
    QStringList seen;
    auto cleanUp = [&](qint64, qint64) {
      seen << besideFiles(folder);
      EXPECT_TRUE(removeLeftoverFiles(folder, {"DEVUDAZI.DBF", "INNAME" + tagExtension(driver), "TEMP.DBF"}).isEmpty());
      return true;
    };
    ASSERT_TRUE(t->packAndCreateTags({{folder + "INNAME", "UPPER(NAME)"}}, cleanUp)) << t->lastError().toStdString();
    EXPECT_FALSE(seen.isEmpty()) << "the pack wrote beside";
    EXPECT_EQ(t->recCount(), 16u);
    seen.clear();
    std::vector<quint32> order;
    for (quint32 r = 16; r >= 1; --r) order.push_back(r);
    ASSERT_TRUE(t->writeRestructured(folder + "TEMP.DBF", fields, order, cleanUp)) << t->lastError().toStdString();
    EXPECT_FALSE(seen.isEmpty()) << "the restructuring wrote beside";
    auto temp = Table::openWithMemo(folder + "TEMP.DBF", OpenOptions{driver, false, true}, t->memoPath());
    ASSERT_TRUE(temp);
    EXPECT_EQ(temp->recCount(), 16u);
    temp->goTo(1);
    EXPECT_EQ(temp->getString("NOTIZ"), "Notiz 19");
    EXPECT_EQ(besideFiles(folder), QStringList());
  }
}

// A file written beside a table is the run's own only while it is a
// beside-file: once it has its final name (or is gone) the run's record
// names neither it nor the final name. The record is read by another
// process, whose reading settles nothing of this run's.
TEST(BesideFiles, TheRunsRecordForgetsEachFileAtTheRenameThatGivesItItsName) {
  for (Driver driver : {Driver::Ntx, Driver::Cdx}) {
    SCOPED_TRACE(int(driver));
    QTemporaryDir dir;
    const QString folder = dir.path() + "/";
    const QVector<FieldDef> fields{{"NAME", 'C', 20, 0}, {"NOTIZ", 'M', 10, 0}};
    ASSERT_TRUE(Table::create(folder + "DEVUDAZI", fields, driver));
    ASSERT_TRUE(Table::create(folder + "DEVUDAZI", fields, driver));  // a table replaced
    auto t = Table::open(folder + "DEVUDAZI", OpenOptions{driver, true, false});
    ASSERT_TRUE(t);
    for (int i = 1; i <= 10; ++i) {
      ASSERT_TRUE(t->appendBlank());
      t->putString("NAME", QString("Name %1").arg(i));
      t->putString("NOTIZ", QString("Notiz %1").arg(i));
      if (i % 5 == 0) t->deleteRecord();
    }
    ASSERT_TRUE(t->packAndCreateTags({{folder + "INNAME", "UPPER(NAME)"}})) << t->lastError().toStdString();
    ASSERT_TRUE(t->writeRestructured(folder + "TEMP.DBF", fields, {2, 1})) << t->lastError().toStdString();
    ASSERT_TRUE(t->zap()) << t->lastError().toStdString();
    const QByteArray token = qv::os::runOwnWork().token();
    const int named = qv::test::inChild([&] {
      int n = 0;
      for (const qv::os::OwnWorkEntry& e : qv::os::ownWorkEntries())
        if (e.token == token && e.path.startsWith(dir.path())) ++n;
      return n;
    });
    EXPECT_EQ(named, 0) << "entries of the run's record in the table's folder";
    EXPECT_EQ(besideFiles(folder), QStringList());
  }
}

// The clerk's start beside a colleague in a shared folder both may rename
// in: a file a killed run of the clerk's left beside the table (recorded
// when it was made) goes; a copy of a table the clerk made elsewhere in the
// share, which the colleague renamed to a name beside the table (the
// clerk's own file, recorded nowhere), stays, and so does a file the
// colleague planted under such a name.
TEST(BesideFiles, OnlyWhatTheClerksRecordProvesGoesNeverAFileByItsOwner) {
  using namespace qv::test;
  if (!canPlayOtherUser()) GTEST_SKIP() << "needs root to play the clerk and his colleague";
  QTemporaryDir dir;
  ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
  const QString share = dir.path() + "/share/", store = dir.path() + "/store";
  ASSERT_TRUE(QDir().mkpath(share + "Ablage") && QDir().mkpath(store));
  for (const QString& f : {share, share + "Ablage"}) {
    ASSERT_EQ(::chown(QFile::encodeName(f).constData(), 0, kOfficeGid), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(f).constData(), 02775), 0);
  }
  ASSERT_EQ(::chown(QFile::encodeName(store).constData(), kClerkUid, kOfficeGid), 0);
  ASSERT_EQ(::chmod(QFile::encodeName(store).constData(), 0700), 0);
  const QString renamed = share + "DEVUDAZI.DBF.~0a1b2c", planted = share + "DEVUDAZI.DBF.~123abc";
  const int rc = asClerkBesideColleague(kClerkUid, kOfficeGid, [&] {
    qputenv("QV_REGISTRY_DIR", QFile::encodeName(store));
    if (inChild([&] {
          detail::BesideFile beside;
          return beside.make(share + "DEVUDAZI.DBF", 0644) ? 0 : 1;
        }) != 0)
      return 1;
    const QStringList left = QDir(share).entryList({"DEVUDAZI.DBF.~*"}, QDir::Files);
    if (left.size() != 1) return 2;
    QFile copy(share + "Ablage/KOPIE.DBF");
    if (!copy.open(QIODevice::WriteOnly) || copy.write("Tabelle des Sachbearbeiters") <= 0) return 3;
    copy.close();
    if (!colleagueMeanwhile(kColleagueUid, kOfficeGid, [&] {
          QFile his(planted);
          return ::rename(QFile::encodeName(share + "Ablage/KOPIE.DBF").constData(), QFile::encodeName(renamed).constData()) == 0 &&
                 his.open(QIODevice::WriteOnly) && his.write("seins") > 0;
        }))
      return 4;
    const QStringList removed = removeLeftoverFiles(share, {"DEVUDAZI.DBF"});
    if (removed != left) return 5;
    if (QFile::exists(share + left.first())) return 6;
    if (!QFile::exists(renamed) || !QFile::exists(planted)) return 7;
    return 0;
  });
  EXPECT_EQ(rc, 0);
}

namespace {

// Two period folders of an office's shared data folder, 2023SO (a) and
// 2024SO (b), whose names a colleague may exchange (exchange, run as him).
struct TwoPeriods {
  QTemporaryDir dir;
  QString folder = dir.path() + "/DATEN/", a = folder + "2023SO/", b = folder + "2024SO/";

  bool make() const {
    if (::chmod(QFile::encodeName(dir.path()).constData(), 0755) != 0 || !QDir().mkpath(a) || !QDir().mkpath(b))
      return false;
    for (const QString& f : {folder, a, b})
      if (::chown(QFile::encodeName(f).constData(), 0, qv::test::kOfficeGid) != 0 ||
          ::chmod(QFile::encodeName(f).constData(), 02775) != 0)
        return false;
    return true;
  }
  bool exchange() const {
    const QByteArray ea = QFile::encodeName(a.chopped(1)), eb = QFile::encodeName(b.chopped(1)),
                     aside = QFile::encodeName(folder + "zwischen");
    return ::rename(ea.constData(), aside.constData()) == 0 && ::rename(eb.constData(), ea.constData()) == 0 &&
           ::rename(aside.constData(), eb.constData()) == 0;
  }
};

} // namespace

// A table made anew beside a colleague who exchanges the names of two
// period folders (he may rename in the shared data folder) after its new
// files were written beside their names and before they take them, and who
// plants a file under each beside name in the folder that now stands under
// the first one's name. The new files take their names in the folder they
// were made in (now called 2024SO); the other folder keeps its table, and
// what the colleague planted stays where he put it.
TEST(BesideFiles, AColleagueExchangingTheFolderBeforeTheRenameMovesNoName) {
  using namespace qv;
  if (!test::colleagueAvailable()) GTEST_SKIP() << "needs root to act as a second user";
  for (Driver driver : {Driver::Ntx, Driver::Cdx}) {
    SCOPED_TRACE(int(driver));
    const TwoPeriods periods;
    ASSERT_TRUE(periods.make());
    const QString &a = periods.a, &b = periods.b;
    const QVector<FieldDef> fields{{"NAME", 'C', 20, 0}, {"NOTIZ", 'M', 10, 0}};
    ASSERT_TRUE(Table::create(a + "DEVUDAZI", fields, driver));
    ASSERT_TRUE(Table::create(b + "DEVUDAZI", {{"ANDERS", 'C', 5, 0}}, driver));
    const auto other = test::snapshotTree(b);
    QStringList planted;
    bool tried = false, exchanged = false;
    os::detail::setBeforeFolderActForTests([&](const char* act) {
      if (qstrcmp(act, "replace") != 0 || std::exchange(tried, true)) return;
      planted = besideFiles(a);
      exchanged = test::asColleague([&] {
        if (!periods.exchange()) return false;
        for (const QString& name : planted) {
          const int fd = ::open(QFile::encodeName(a + name).constData(), O_WRONLY | O_CREAT | O_EXCL, 0664);
          if (fd < 0 || ::write(fd, "seins", 5) != 5 || ::close(fd) != 0) return false;
        }
        return true;
      });
    });
    QString error;
    const bool made = Table::create(a + "DEVUDAZI", fields, driver, &error);
    os::detail::setBeforeFolderActForTests({});
    ASSERT_TRUE(exchanged);
    ASSERT_FALSE(planted.isEmpty());
    // The folder now called 2023SO holds what it held and what was planted.
    auto expected = other;
    for (const QString& name : planted) expected.insert(name, "seins");
    EXPECT_EQ(test::snapshotTree(a), expected);
    // The new table stands in the folder it was made in, or the run failed.
    if (made) {
      auto fresh = Table::open(b + "DEVUDAZI", OpenOptions{driver, false, true});
      ASSERT_TRUE(fresh);
      EXPECT_EQ(fresh->fieldCount(), 2);
      EXPECT_EQ(besideFiles(b), QStringList());
    } else {
      EXPECT_FALSE(error.isEmpty());
    }
  }
}

// A colleague who exchanges the table's folder with another while the
// emptied table's new memo file takes its name: the table goes on with the
// memo it wrote, and the memo texts written after go there, never into the
// other folder's memo.
TEST(BesideFiles, AColleagueExchangingTheFolderWhileTheMemoIsRenewedMovesNoMemoText) {
  using namespace qv;
  if (!test::colleagueAvailable()) GTEST_SKIP() << "needs root to act as a second user";
  for (Driver driver : {Driver::Ntx, Driver::Cdx}) {
    SCOPED_TRACE(int(driver));
    const TwoPeriods periods;
    ASSERT_TRUE(periods.make());
    const QString &a = periods.a, &b = periods.b;
    const QVector<FieldDef> fields{{"NAME", 'C', 20, 0}, {"NOTIZ", 'M', 10, 0}};
    ASSERT_TRUE(Table::create(a + "DEVUDAZI", fields, driver));
    ASSERT_TRUE(Table::create(b + "DEVUDAZI", fields, driver));
    const auto other = test::snapshotTree(b);
    auto t = Table::open(a + "DEVUDAZI", OpenOptions{driver, true, false});
    ASSERT_TRUE(t);
    // The table's file takes its name first, then the memo's: the folders
    // are exchanged before the second.
    int replaces = 0;
    bool exchanged = false;
    os::detail::setBeforeFolderActForTests([&](const char* act) {
      if (qstrcmp(act, "replace") != 0 || ++replaces != 2) return;
      exchanged = test::asColleague([&] { return periods.exchange(); });
    });
    const bool zapped = t->zap();
    os::detail::setBeforeFolderActForTests({});
    ASSERT_TRUE(exchanged);
    ASSERT_TRUE(zapped) << t->lastError().toStdString();
    ASSERT_TRUE(t->appendWith([](Table& r) { return r.putString(0, "Erster") && r.putString(1, "meine Notiz"); }));
    t.reset();
    EXPECT_EQ(test::snapshotTree(a), other) << "the other folder's table and memo stay as they were";
    auto kept = Table::open(b + "DEVUDAZI", OpenOptions{driver, false, true});
    ASSERT_TRUE(kept && kept->goTo(1));
    EXPECT_EQ(kept->getString(1), "meine Notiz");
  }
}
