// Verified copies: a whole tree arrives byte for byte (hidden files, empty
// folders, umlaut names), an altered copy, a cancel and a link are failures.
#include "platform/os/files.h"
#include "platform/os/verifiedcopy.h"
#include "platform/os/folder.h"
#include "testsupport/colleague.h"
#include "testsupport/testenv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

using namespace qv;

namespace {

void makeTree(const QString& root) {
  test::writeFile(root + "/DEVUDAZI.DBF", QByteArray(100000, 'd'));
  test::writeFile(root + "/.versteckt", "hidden");
  test::writeFile(root + "/2024SO/Tabellen/1_EnGeb/Müller\x7f" "123.TAB", "W;1;2;3\r\n");
  test::writeFile(root + "/2024SO/.hidden/x", "y");
  test::writeFile(root + "/leer.txt", "");
  QDir().mkpath(root + "/Escape/leer");
}

} // namespace

TEST(VerifiedCopy, TreeArrivesByteForByte) {
  QTemporaryDir dir;
  const QString src = dir.filePath("Daten"), dst = dir.filePath("Kopie/Daten");
  makeTree(src);
  os::OpResult planned;
  const os::CopyPlan plan = os::planTree(src, dst, planned);
  ASSERT_TRUE(planned.ok);
  std::vector<qint64> steps;
  os::CopyControl control;
  control.progress = [&](qint64 done, qint64 total) {
    steps.push_back(done);
    EXPECT_EQ(total, 100000 + 6 + 9 + 1);
  };
  const os::OpResult r = os::copyVerified(plan, control);
  ASSERT_TRUE(r.ok) << r.errors.join(u'\n').toStdString();
  EXPECT_EQ(r.files, 5);
  EXPECT_EQ(test::snapshotTree(dst), test::snapshotTree(src));
  EXPECT_TRUE(test::snapshotTree(dst).contains(QStringLiteral("Escape/leer")));
  ASSERT_FALSE(steps.empty());
  EXPECT_EQ(steps.back(), 100000 + 16);
}

TEST(VerifiedCopy, FaultsAreReportedNotHidden) {
  QTemporaryDir dir;
  const QString src = dir.filePath("Daten");
  makeTree(src);
  QFile::link(src + "/DEVUDAZI.DBF", src + "/verweis");

  os::OpResult planned;
  os::CopyPlan plan = os::planTree(src, dir.filePath("a"), planned);
  EXPECT_FALSE(planned.ok);
  EXPECT_TRUE(planned.errors.join(u'\n').contains(QStringLiteral("verweis: Verknüpfung nicht kopiert")));

  auto previous = os::setCopyFaultHook([](const QString& t) { return t.endsWith(QStringLiteral("DEVUDAZI.DBF")); });
  os::OpResult r = os::copyVerified(plan);
  os::setCopyFaultHook(previous);
  EXPECT_FALSE(r.ok);
  ASSERT_EQ(r.errors.size(), 1);
  EXPECT_TRUE(r.errors[0].contains(QStringLiteral("DEVUDAZI.DBF: die Kopie stimmt nicht")));

  std::atomic<bool> cancel{true};
  os::CopyControl control;
  control.cancel = &cancel;
  r = os::copyVerified(plan, control);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.errorCode, 1223);

  os::CopyPlan files;
  EXPECT_TRUE(os::planFile(files, src + "/leer.txt", dir.filePath("b/leer.txt")));
  EXPECT_FALSE(os::planFile(files, src + "/2024SO", dir.filePath("b/x")));
  EXPECT_FALSE(os::planFile(files, src + "/fehlt", dir.filePath("b/y")));
}

// Working folders on a shared path: a name planted before the run (a link to
// another folder, a dangling link, a folder, a file) is never taken over;
// a copy into the run's own folder goes level by level from the open folder,
// so a link planted inside it is refused and nothing reaches its target; a
// link to a place outside the tree is named, not left out.
TEST(VerifiedCopy, WorkingFoldersAreMadeByTheRunAndNeverReachedThroughALink) {
  QTemporaryDir dir;
  const QString theirs = dir.filePath("Kollege");
  QDir().mkpath(theirs);
  const auto plant = [&](const QString& name) { return QFile::encodeName(dir.filePath(name)); };
  ASSERT_EQ(::symlink(QFile::encodeName(theirs).constData(), plant("link").constData()), 0);
  ASSERT_EQ(::symlink("/nirgends", plant("dangling").constData()), 0);
  QDir().mkpath(dir.filePath("ordner"));
  test::writeFile(dir.filePath("datei"), "x");
  const os::Folder held = os::Folder::open(dir.path());
  for (const char* name : {"link", "dangling", "ordner", "datei"}) {
    EXPECT_FALSE(held.makeFolder(name).valid()) << name;
    EXPECT_EQ(os::lastErrorCode(), 80) << name;
  }
  EXPECT_TRUE(QDir(theirs).isEmpty());

  const QString src = dir.filePath("Daten");
  makeTree(src);
  const QString work = dir.filePath("arbeit");
  const os::Folder root = held.makeFolder("arbeit");
  ASSERT_TRUE(root.valid());
  os::trust::Ident named;
  EXPECT_TRUE(held.identOf("arbeit", named) && named == root.ident());
  os::OpResult planned;
  const os::CopyPlan plan = os::planTree(src, work, planned);
  ASSERT_TRUE(planned.ok);
  // Planted inside the working folder where the copy will make "2024SO".
  ASSERT_EQ(::symlink(QFile::encodeName(theirs).constData(), QFile::encodeName(work + "/2024SO").constData()), 0);
  os::CopyControl control;
  control.targetRoot = root.fd();
  control.targetRootPath = work;
  const os::OpResult r = os::copyVerified(plan, control);
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(r.errors.join(u'\n').contains(work + "/2024SO: Ordner kann nicht angelegt werden"))
      << r.errors.join(u'\n').toStdString();
  EXPECT_TRUE(QDir(theirs).isEmpty());
  EXPECT_EQ(test::readFile(work + "/DEVUDAZI.DBF"), QByteArray(100000, 'd'));  // the rest arrived

  // A link to a folder outside the tree is named with its target.
  ASSERT_EQ(::symlink(QFile::encodeName(theirs).constData(), QFile::encodeName(src + "/2023WI").constData()), 0);
  os::OpResult outside;
  os::planTree(src, dir.filePath("b"), outside);
  EXPECT_FALSE(outside.ok);
  EXPECT_TRUE(outside.errors.join(u'\n').contains(src + "/2023WI: Verknüpfung nicht kopiert (sie zeigt auf " + theirs + ")"))
      << outside.errors.join(u'\n').toStdString();
}

// The backup's walk and its copy: after the walk a colleague exchanges the
// names of two period folders of the shared data folder, before the copy
// reaches them. The copy reads each file only from the folder the walk found
// it in: the exchanged folders are named as failures and nothing of one
// arrives under the other's name.
TEST(VerifiedCopy, FoldersExchangedAfterTheWalkAreNotCopiedUnderTheOthersName) {
  if (!test::colleagueAvailable()) GTEST_SKIP() << "needs root to act as a second user";
  QTemporaryDir dir;
  ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
  const QString src = dir.filePath("Daten");
  for (const char* period : {"2023WI", "2024SO"})
    test::writeFile(src + "/" + period + "/Liesmich.Txt", QByteArray("aus ") + period);
  ASSERT_EQ(::chown(QFile::encodeName(src).constData(), 0, test::kOfficeGid), 0);
  ASSERT_EQ(::chmod(QFile::encodeName(src).constData(), 02775), 0);
  const os::Folder held = os::Folder::open(dir.path());
  const os::Folder work = held.makeFolder("arbeit", 0700);
  ASSERT_TRUE(work.valid());
  os::OpResult planned;
  const os::CopyPlan plan = os::planTree(src, work.shown(), planned);
  ASSERT_TRUE(planned.ok);
  const QByteArray a = QFile::encodeName(src + "/2023WI"), b = QFile::encodeName(src + "/2024SO"),
                   aside = QFile::encodeName(src + "/zwischen");
  bool tried = false, exchanged = false;
  os::detail::setBeforeFolderActForTests([&](const char*) {
    if (std::exchange(tried, true)) return;
    exchanged = test::asColleague([&] {
      return ::rename(a.constData(), aside.constData()) == 0 && ::rename(b.constData(), a.constData()) == 0 &&
             ::rename(aside.constData(), b.constData()) == 0;
    });
  });
  os::CopyControl control;
  control.targetRoot = work.fd();
  control.targetRootPath = work.shown();
  const os::OpResult r = os::copyVerified(plan, control);
  os::detail::setBeforeFolderActForTests({});
  ASSERT_TRUE(exchanged);
  EXPECT_FALSE(r.ok);
  for (const char* period : {"2023WI", "2024SO"}) {
    SCOPED_TRACE(period);
    const QString copied = work.shown() + "/" + period + "/Liesmich.Txt";
    EXPECT_FALSE(QFile::exists(copied)) << test::readFile(copied).toStdString();
    EXPECT_TRUE(r.errors.join(u'\n').contains(src + "/" + period + "/Liesmich.Txt: der Ordner wurde nach dem Durchsuchen ersetzt"))
        << r.errors.join(u'\n').toStdString();
  }
}

// A working folder is the user's alone while it is filled; afterwards it gets
// the mode a folder made now gets: 0777 less the umask (002: 0775, 027: 0750).
TEST(VerifiedCopy, AWorkingFolderGetsTheUmasksModeOnlyWhenPublished) {
  QTemporaryDir dir;
  for (const auto& [mask, expected] : {std::pair{002, 0775}, std::pair{027, 0750}}) {
    const mode_t saved = qv::os::setProcessUmask(mode_t(mask));
    const int mode = os::newFolderMode();
    qv::os::setProcessUmask(saved);
    EXPECT_EQ(mode, expected) << mask;
  }
  const os::Folder made = os::Folder::open(dir.path()).makeFolder("w", 0700);
  ASSERT_TRUE(made.valid());
  struct stat st {};
  ASSERT_EQ(::fstat(made.fd(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// The read-back compares what arrived with what was read, not only its size:
// a copy changed after it was written, longer or in place at the same size
// (one byte turned over in the middle), is a failure, never a success.
TEST(VerifiedCopy, ACopyChangedAfterItWasWrittenFailsWhateverItsSize) {
  QTemporaryDir dir;
  const QString src = dir.filePath("Daten");
  makeTree(src);
  struct Case {
    const char* name;
    bool sameSize;
  } cases[] = {{"appended", false}, {"in place", true}};
  for (const Case& c : cases) {
    os::OpResult planned;
    const os::CopyPlan plan = os::planTree(src, dir.filePath(QString("kopie_") + (c.sameSize ? "a" : "b")), planned);
    ASSERT_TRUE(planned.ok);
    qint64 sizeAfter = -1;
    auto previous = os::setCopyFaultHook([&](const QString& t) {
      if (!t.endsWith(QStringLiteral("DEVUDAZI.DBF"))) return false;
      if (!c.sameSize) return true;  // the hook's own fault: a byte appended
      QFile f(t);
      if (!f.open(QIODevice::ReadWrite) || !f.seek(50000)) return false;
      const char was = f.peek(1).at(0);
      const char turned = char(~was);
      f.write(&turned, 1);
      f.close();
      sizeAfter = QFileInfo(t).size();
      return false;
    });
    const os::OpResult r = os::copyVerified(plan);
    os::setCopyFaultHook(previous);
    if (c.sameSize) {
      EXPECT_EQ(sizeAfter, 100000) << c.name;
    }
    EXPECT_FALSE(r.ok) << c.name;
    ASSERT_EQ(r.errors.size(), 1) << c.name;
    EXPECT_TRUE(r.errors[0].contains(QStringLiteral("DEVUDAZI.DBF: die Kopie stimmt nicht"))) << c.name;
    EXPECT_EQ(r.errorCode, 23) << c.name;
  }
}

// The copy holds the folders it works in and reaches each file from the
// folder that holds it; the rule for links stays what it is: a source folder
// a colleague swaps for a link after the plan was made (in a folder the
// office writes), and a target folder he swaps while the copy runs, are
// refused, never followed, and nothing of his link's target is read or
// written.
TEST(VerifiedCopy, FoldersSwappedForAColleaguesLinkDuringTheCopyAreNotFollowed) {
  if (!test::colleagueAvailable()) GTEST_SKIP() << "needs root to act as a colleague";
  QTemporaryDir dir;
  ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
  const QString src = dir.filePath("Daten"), dst = dir.filePath("Kopie");
  makeTree(src);
  const QString privat = dir.filePath("privat");
  test::writeFile(privat + "/Tabellen/1_EnGeb/Müller\x7f" "123.TAB", "geheim");
  test::writeFile(privat + "/.hidden/x", "geheim");
  const QString theirs = dir.filePath("Kollege");
  QDir().mkpath(theirs);
  ASSERT_EQ(::chmod(QFile::encodeName(theirs).constData(), 0777), 0);
  for (const QString& f : {src, src + "/2024SO"}) ASSERT_TRUE(test::shareFolder(f));
  QDir().mkpath(dst);
  ASSERT_TRUE(test::shareFolder(dst));
  os::OpResult planned;
  const os::CopyPlan plan = os::planTree(src, dst + "/Daten", planned);
  ASSERT_TRUE(planned.ok) << planned.errors.join(u'\n').toStdString();

  // The source's period folder swapped for a link to the clerk's private folder.
  ASSERT_TRUE(test::swapForLinkAsColleague(privat, src + "/2024SO"));
  // The target's "Escape" swapped for a link to the colleague's folder once the copy is under way.
  bool swapped = false;
  auto previous = os::setCopyFaultHook([&](const QString& target) {
    if (!swapped && target.endsWith("DEVUDAZI.DBF")) {
      swapped = true;
      QDir().mkpath(dst + "/Daten/Escape");
      ::chmod(QFile::encodeName(dst + "/Daten").constData(), 0777);
      test::swapForLinkAsColleague(theirs, dst + "/Daten/Escape");
    }
    return false;
  });
  const auto before = test::snapshotTree(privat);
  const os::OpResult r = os::copyVerified(plan);
  os::setCopyFaultHook(previous);
  EXPECT_FALSE(r.ok);
  const QString errors = r.errors.join(u'\n');
  EXPECT_TRUE(errors.contains(src + "/2024SO")) << errors.toStdString();
  EXPECT_EQ(test::snapshotTree(privat), before);
  EXPECT_FALSE(test::snapshotTree(dst).contains(QStringLiteral("Daten/2024SO/Tabellen/1_EnGeb/Müller\x7f" "123.TAB")));
  for (const QString& name : test::snapshotTree(dst).keys())
    EXPECT_NE(test::snapshotTree(dst).value(name), QByteArray("geheim")) << name.toStdString();
  EXPECT_TRUE(QDir(theirs).isEmpty()) << QDir(theirs).entryList(QDir::AllEntries | QDir::Hidden).join(u' ').toStdString();
  EXPECT_EQ(test::readFile(dst + "/Daten/DEVUDAZI.DBF"), QByteArray(100000, 'd'));
}
