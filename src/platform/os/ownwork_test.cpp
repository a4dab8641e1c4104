// The user's private record of working names: only what a run of this user
// made and recorded is proven, by its name, device, inode and token; a folder
// or file of the clerk's put under a working name by a colleague, a hard link
// under another name, a new file under a recorded name or a record of
// another user prove nothing. A record written before a kill proves its
// thing to the next process of the same user.
#include "platform/os/ownwork.h"
#include "platform/os/files.h"
#include "platform/os/gatedopen.h"
#include "platform/os/trust.h"
#include "testsupport/colleague.h"
#include "testsupport/exchange.h"
#include "testsupport/testenv.h"
#include "testsupport/otheruser.h"
#include "testsupport/ownworkat.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <vector>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/sysmacros.h>
#include <linux/fs.h>
#include <cstdio>
#include <unistd.h>

using namespace qv::os;

namespace {

QByteArray enc(const QString& p) { return QFile::encodeName(p); }

using qv::test::inChild;
using qv::test::makeOwnFolderAt;
using qv::test::provenOwnWorkAt;

// Whether path is a working folder of a run of this user, proven on the
// folder handed out by the folder that holds it (*read gets the token).
bool provenFolderAt(const QString& path, QByteArray* read = nullptr) {
  QByteArray name;
  return provenOwnFolder(Folder::openParent(path, &name).folder(name), QByteArray(), read);
}

// Whether path is a note of a run of this user, as the journal proves one:
// opened from the folder that holds it, the token of its mark line read and
// proven on that descriptor (*token gets it).
bool provenNoteAt(const QString& path, QByteArray* token = nullptr) {
  QByteArray name;
  UniqueFd fd(Folder::openParent(path, &name).openFile(name, O_RDONLY));
  QByteArray bytes;
  if (!fd.valid() || !readRestOfFd(fd.get(), bytes, 65536)) return false;
  const QByteArray t = tokenOfMark(bytes);
  if (token) *token = t;
  return !t.isEmpty() && provenOwnWork(fd.get(), path, t);
}

// The clean-up of path from the folder that holds it.
Leftover removeLeftoverAt(const QString& path, const QByteArray& token = QByteArray()) {
  QByteArray name;
  return removeOwnLeftover(Folder::openParent(path, &name), name, token);
}

// The tokens of this user's records that name path.
QVector<QByteArray> tokensFor(const QString& path) {
  QVector<QByteArray> out;
  for (const OwnWorkEntry& e : ownWorkEntries())
    if (e.path == path) out << e.token;
  return out;
}

// Whether some record of this user names path and proves it.
bool provenByAnyRecord(const QString& path) {
  for (const QByteArray& t : tokensFor(path))
    if (provenOwnWorkAt(path, t)) return true;
  return false;
}

class OwnWorkRecord : public ::testing::Test {
protected:
  QTemporaryDir tmp;
  qv::test::RegistrySandbox store;
  QString p(const QString& rel) const { return tmp.path() + u'/' + rel; }
  // A folder made as a run makes a working folder: recorded, marked.
  QByteArray makeWorkFolder(const QString& path) {
    EXPECT_TRUE(QDir().mkdir(path));
    const QByteArray token = newWorkToken();
    UniqueFd fd(::open(enc(path).constData(), O_RDONLY | O_DIRECTORY));
    EXPECT_TRUE(writeMarkAt(fd.get(), kFolderMark, token));
    EXPECT_TRUE(recordOwnWork(token, path, fd.get()));
    return token;
  }
};

TEST_F(OwnWorkRecord, TokensAreFreshAndOfOneForm) {
  const QByteArray a = newWorkToken(), b = newWorkToken();
  EXPECT_TRUE(isWorkToken(a));
  EXPECT_TRUE(isWorkToken(b));
  EXPECT_NE(a, b);
  for (const char* bad : {"", "0123", "0123456789abcdef0123456789ABCDEF", "0123456789abcdef0123456789abcdeg",
                          "../../../../etc/passwd0123456789"})
    EXPECT_FALSE(isWorkToken(bad)) << bad;
  EXPECT_EQ(tokenOfMark("QV-INDEXTAUSCH 1\n" + markText(a) + "X\tY\n"), a);
  EXPECT_EQ(tokenOfMark("QV-ARBEITSMARKE " + QByteArray(32, 'Z') + "\n"), QByteArray());
}

TEST_F(OwnWorkRecord, AFolderMadeAndRecordedIsProvenUntilForgotten) {
  const QString work = p(".DbfImport_abc123");
  const QByteArray token = makeWorkFolder(work);
  QByteArray read;
  EXPECT_TRUE(provenFolderAt(work, &read));
  EXPECT_EQ(read, token);
  EXPECT_TRUE(provenOwnWorkAt(work, token));
  EXPECT_TRUE(provenByAnyRecord(work));
  // The store is the user's alone.
  struct stat st {};
  ASSERT_EQ(::lstat(enc(ownWorkStore()).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  forgetOwnWork(token);
  EXPECT_FALSE(provenFolderAt(work));
  EXPECT_FALSE(provenByAnyRecord(work));
}

// What is put under a recorded name, and what is not under its recorded name,
// proves nothing: one case per way a colleague or chance could try.
TEST_F(OwnWorkRecord, NothingButTheRecordedThingUnderItsRecordedNameIsProven) {
  // The clerk's own folder (made by anything but a run), renamed to a
  // working name: no record, no mark.
  ASSERT_TRUE(QDir().mkdir(p("2024SO")));
  ASSERT_TRUE(QDir().rename(p("2024SO"), p(".DbfImport_zzzzzz")));
  EXPECT_FALSE(provenFolderAt(p(".DbfImport_zzzzzz")));
  EXPECT_FALSE(provenByAnyRecord(p(".DbfImport_zzzzzz")));

  // A proven folder renamed to another working name: the name is not the
  // recorded one.
  const QByteArray token = makeWorkFolder(p(".DbfImport_aaaaaa"));
  ASSERT_TRUE(QDir().rename(p(".DbfImport_aaaaaa"), p(".DbfImport_bbbbbb")));
  EXPECT_FALSE(provenFolderAt(p(".DbfImport_bbbbbb")));
  // ... and another folder under the recorded name, carrying a copy of the
  // mark (a colleague read it): another inode.
  ASSERT_TRUE(QDir().mkdir(p(".DbfImport_aaaaaa")));
  ASSERT_TRUE(QFile::copy(p(".DbfImport_bbbbbb/.qv-marke"), p(".DbfImport_aaaaaa/.qv-marke")));
  EXPECT_FALSE(provenFolderAt(p(".DbfImport_aaaaaa")));
  EXPECT_FALSE(provenOwnWorkAt(p(".DbfImport_aaaaaa"), token));

  // A note: proven under its name; once it has a second name (a hard link
  // under another name: same inode, same token inside) neither name proves
  // it, as the thing proven must have one name; a new file under the name
  // with the same text is not proven either.
  const QString note = p("DEVUDAZI.JNL");
  const QByteArray noteToken = newWorkToken();
  qv::test::writeFile(note, "QV-INDEXTAUSCH 1\n" + markText(noteToken));
  ASSERT_TRUE(recordOwnWork(noteToken, note));
  EXPECT_TRUE(provenNoteAt(note));
  ASSERT_EQ(::link(enc(note).constData(), enc(p("PRUEFER.JNL")).constData()), 0);
  EXPECT_FALSE(provenNoteAt(p("PRUEFER.JNL")));
  EXPECT_FALSE(provenOwnWorkAt(p("PRUEFER.JNL"), noteToken));
  EXPECT_FALSE(provenNoteAt(note));  // two names now
  ASSERT_EQ(::unlink(enc(p("PRUEFER.JNL")).constData()), 0);
  EXPECT_TRUE(provenNoteAt(note));  // one name again
  ASSERT_EQ(::rename(enc(note).constData(), enc(p("old.JNL")).constData()), 0);
  qv::test::writeFile(note, "QV-INDEXTAUSCH 1\n" + markText(noteToken));
  EXPECT_FALSE(provenNoteAt(note));

  // A link under a recorded name is not followed.
  const QString linked = p("linked");
  const QByteArray linkToken = makeWorkFolder(linked);
  ASSERT_TRUE(QDir().rename(linked, p("target")));
  ASSERT_EQ(::symlink(enc(p("target")).constData(), enc(linked).constData()), 0);
  EXPECT_FALSE(provenFolderAt(linked));
  EXPECT_FALSE(provenOwnWorkAt(linked, linkToken));

  // A token of another record does not prove.
  const QByteArray other = makeWorkFolder(p("other"));
  EXPECT_FALSE(provenOwnWorkAt(p("other"), token));
  EXPECT_TRUE(provenOwnWorkAt(p("other"), other));
}

TEST_F(OwnWorkRecord, ARenameByTheRunItselfMovesTheRecord) {
  OwnWork run;
  const QString reservation = p("Sicherung_1");
  ASSERT_TRUE(QDir().mkdir(reservation));
  ASSERT_TRUE(run.add(reservation));
  ASSERT_TRUE(QDir().rename(reservation, p("Sicherung_2")));
  EXPECT_FALSE(provenOwnWorkAt(p("Sicherung_2"), run.token()));
  ASSERT_TRUE(run.rename(reservation, p("Sicherung_2")));
  EXPECT_TRUE(provenOwnWorkAt(p("Sicherung_2"), run.token()));
  EXPECT_FALSE(provenOwnWorkAt(reservation, run.token()));
  run.drop(p("Sicherung_2"));
  EXPECT_FALSE(provenOwnWorkAt(p("Sicherung_2"), run.token()));
}

TEST_F(OwnWorkRecord, ARecordOutlivesAKilledRunAndIsForgottenWithTheRun) {
  const QString work = p(".DATEN.wiederherstellung");
  ASSERT_TRUE(QDir().mkdir(work));
  const QByteArray token = newWorkToken();
  // The run records and dies without ending.
  EXPECT_EQ(inChild([&] { return recordOwnWork(token, work) ? 0 : 1; }), 0);
  EXPECT_TRUE(provenOwnWorkAt(work, token));
  bool listed = false;
  for (const OwnWorkEntry& e : ownWorkEntries()) {
    if (e.token == token && e.path == work) {
      listed = true;
      EXPECT_FALSE(runMayLive(e));  // the process is gone
    }
  }
  EXPECT_TRUE(listed);
  // A run that ends forgets its record.
  {
    OwnWork run;
    ASSERT_TRUE(run.add(p(".DATEN.wiederherstellung")));
    EXPECT_TRUE(provenOwnWorkAt(work, run.token()));
    for (const OwnWorkEntry& e : ownWorkEntries()) {
      if (e.token == run.token()) {
        EXPECT_TRUE(runMayLive(e));  // this process
      }
    }
  }
  EXPECT_EQ(tokensFor(work), QVector<QByteArray>{token});
  // A kept record stays.
  QByteArray kept;
  {
    OwnWork run;
    kept = run.token();
    ASSERT_TRUE(run.add(work));
    run.keep();
  }
  EXPECT_TRUE(provenOwnWorkAt(work, kept));
}

// Two users: a colleague's rename of the clerk's folders, and records that
// are not the clerk's own.
TEST_F(OwnWorkRecord, AColleagueNeitherProvesNorMakesTheClerksFoldersProven) {
  if (::geteuid() != 0) GTEST_SKIP() << "a second user needs root here";
  // A share every user may rename in (not sticky), as a 2775 data folder.
  ASSERT_EQ(::chmod(enc(tmp.path()).constData(), 0777), 0);
  const QString work = p(".DbfImport_abc123");
  const QByteArray token = makeWorkFolder(work);
  ASSERT_TRUE(QDir().mkdir(p("2024SO")));
  ASSERT_EQ(::chmod(enc(p("2024SO")).constData(), 02755), 0);
  // The colleague swaps the clerk's period folder and the working folder.
  EXPECT_EQ(inChild(
                [&] {
                  return ::rename(enc(work).constData(), enc(p("moved")).constData()) == 0 &&
                                 ::rename(enc(p("2024SO")).constData(), enc(work).constData()) == 0
                             ? 0
                             : 1;
                },
                4242),
            0);
  EXPECT_FALSE(provenFolderAt(work));
  EXPECT_FALSE(provenOwnWorkAt(work, token));
  EXPECT_FALSE(provenByAnyRecord(work));
  // The colleague's program cannot read the clerk's records, nor prove the
  // clerk's working folder as its own.
  ASSERT_TRUE(QDir().rename(p("moved"), p("again")));
  const QByteArray again = makeWorkFolder(p("back"));
  EXPECT_EQ(inChild([&] { return provenFolderAt(p("back")) ? 1 : 0; }, 4242), 0);
  EXPECT_TRUE(provenFolderAt(p("back")));
  // A record file of another user in the clerk's store is not read.
  const QString forged = ownWorkStore() + u'/' + QString::fromLatin1(again) + QStringLiteral(".rec");
  ASSERT_EQ(::chown(enc(forged).constData(), 4242, 4242), 0);
  EXPECT_FALSE(provenFolderAt(p("back")));
}

// The clean-up rule, one case per thing found under a working name after
// the run that made it ended (its record written by a child that died).
TEST_F(OwnWorkRecord, ACleanUpRemovesOnlyWhatAnEndedRunOfThisUserProvably) {
  struct Case {
    const char* name;
    std::function<void(const QString& path, const QByteArray& token)> plant;
    Leftover expected;
    bool stays;
  };
  const auto madeByRun = [&](const QString& path, const QByteArray& token) {
    EXPECT_EQ(inChild([&] {
                UniqueFd fd(makeOwnFolderAt(path, 0700, token));
                return fd.valid() && ::mkdir(enc(path + "/2024SO").constData(), 0700) == 0 ? 0 : 1;
              }),
              0);
  };
  const std::vector<Case> cases = {
      {"a marked folder of the ended run, with content", madeByRun, Leftover::Removed, false},
      {"the clerk's own folder, unmarked and unrecorded",
       [](const QString& path, const QByteArray&) {
         ASSERT_TRUE(QDir().mkpath(path + "/2024SO"));
       },
       Leftover::NotProven, true},
      {"the run's folder swapped for the clerk's period folder",
       [&](const QString& path, const QByteArray& token) {
         madeByRun(path, token);
         ASSERT_TRUE(QDir().rename(path, path + "_weg"));
         ASSERT_TRUE(QDir().mkpath(path + "/GEWICHT"));
       },
       Leftover::NotProven, true},
      {"an announced name holding an empty folder (a reservation)",
       [&](const QString& path, const QByteArray& token) {
         EXPECT_EQ(inChild([&] { return recordIntent(token, path) && ::mkdir(enc(path).constData(), 0700) == 0 ? 0 : 1; }), 0);
       },
       Leftover::Removed, false},
      {"an announced name holding an empty file (a reservation)",
       [&](const QString& path, const QByteArray& token) {
         EXPECT_EQ(inChild([&] {
                     return recordIntent(token, path) && ::close(::open(enc(path).constData(), O_CREAT | O_EXCL | O_WRONLY, 0600)) == 0
                                ? 0
                                : 1;
                   }),
                   0);
       },
       Leftover::Removed, false},
      {"an announced name holding a folder with content",
       [&](const QString& path, const QByteArray& token) {
         EXPECT_EQ(inChild([&] { return recordIntent(token, path) ? 0 : 1; }), 0);
         ASSERT_TRUE(QDir().mkpath(path + "/2024SO"));
       },
       Leftover::NotProven, true},
      {"an announced name holding a file with content",
       [&](const QString& path, const QByteArray& token) {
         EXPECT_EQ(inChild([&] { return recordIntent(token, path) ? 0 : 1; }), 0);
         qv::test::writeFile(path, "Daten");
       },
       Leftover::NotProven, true},
      {"nothing", [](const QString&, const QByteArray&) {}, Leftover::Gone, false},
  };
  int i = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = p(QStringLiteral(".work_%1").arg(++i));
    const QByteArray token = newWorkToken();
    c.plant(path, token);
    EXPECT_EQ(removeLeftoverAt(path), c.expected);
    EXPECT_EQ(QFileInfo::exists(path), c.stays);
  }
  // This process's own run is at work: its folder stays until it cleans up
  // itself with its token.
  OwnWork run;
  UniqueFd fd(makeOwnFolderAt(p("own"), 0700, run.token()));
  ASSERT_TRUE(fd.valid());
  EXPECT_EQ(removeLeftoverAt(p("own")), Leftover::AtWork);
  EXPECT_EQ(removeLeftoverAt(p("own"), newWorkToken()), Leftover::NotProven);
  EXPECT_EQ(removeLeftoverAt(p("own"), run.token()), Leftover::Removed);
  EXPECT_FALSE(QFileInfo::exists(p("own")));
}

TEST_F(OwnWorkRecord, TheSweepTakesTheEndedRunsLeftoversOfOneFolderOnly) {
  ASSERT_TRUE(QDir().mkpath(p("share/inner")));
  const QByteArray token = newWorkToken();
  EXPECT_EQ(inChild([&] {
              UniqueFd a(makeOwnFolderAt(p("share/.a.unvollstaendig"), 0700, token));
              UniqueFd b(makeOwnFolderAt(p("share/inner/.b"), 0700, token));
              return a.valid() && b.valid() && recordIntent(token, p("share/Sicherung_1")) &&
                             ::mkdir(enc(p("share/Sicherung_1")).constData(), 0700) == 0 &&
                             recordIntent(token, p("share/gone"))
                         ? 0
                         : 1;
            }),
            0);
  ASSERT_TRUE(QDir().mkdir(p("share/.fremd.unvollstaendig")));
  // The clean-up of the folder: every name in it, by the record.
  QStringList removed, names;
  const Folder share = Folder::open(p("share"));
  ASSERT_TRUE(share.names(names));
  for (const QString& n : names)
    if (removeOwnLeftover(share, QFile::encodeName(n)) == Leftover::Removed) removed << n;
  removed.sort();
  EXPECT_EQ(removed, (QStringList{".a.unvollstaendig", "Sicherung_1"}));
  EXPECT_TRUE(QFileInfo::exists(p("share/inner/.b")));
  EXPECT_TRUE(QFileInfo::exists(p("share/.fremd.unvollstaendig")));
  // An entry whose thing is gone is forgotten by the folder's clean-up too.
  const QByteArray other = newWorkToken();
  EXPECT_EQ(inChild([&] { return recordIntent(other, p("share/weg")) ? 0 : 1; }), 0);
  forgetGoneEntries(Folder::open(p("share")));
  EXPECT_TRUE(tokensFor(p("share/weg")).isEmpty());
  // Only the entry in the other folder is left of the record.
  QStringList left;
  for (const OwnWorkEntry& e : ownWorkEntries())
    if (e.token == token) left << e.path;
  EXPECT_EQ(left, QStringList{p("share/inner/.b")});
}

TEST_F(OwnWorkRecord, APlantedNameIsReportedOncePerThingUnderIt) {
  ASSERT_TRUE(QDir().mkdir(p(".DbfImport_abc123")));
  EXPECT_TRUE(reportOnce(p(".DbfImport_abc123")));
  EXPECT_FALSE(reportOnce(p(".DbfImport_abc123")));
  // Something new under the name is named again.
  ASSERT_TRUE(QDir().rmdir(p(".DbfImport_abc123")));
  ASSERT_TRUE(QDir().mkdir(p("x")));
  ASSERT_TRUE(QDir().mkdir(p(".DbfImport_abc123")));
  EXPECT_TRUE(reportOnce(p(".DbfImport_abc123")));
  EXPECT_TRUE(ownWorkEntries().isEmpty());  // the reported names are no run's work
}

// Where the mount keeps no birth time (many file servers), a new file under
// a reported name that gets the inode number of the removed one (a
// colleague's next journal under the same name) is named again, whatever
// modification time its owner gives it (his own, or the old one's copied);
// the same file standing on is not.
TEST_F(OwnWorkRecord, ANewFileWithTheNumberOfTheOneNamedIsNamedAgainWithoutBirthTimes) {
  struct Case {
    const char* what;
    QString name;
    qint64 mtime;  // the new file's
  } cases[] = {
      {"a modification time of its own", p("DEVUDAZI.AEN"), 1700000100},
      {"the old one's modification time copied", p("DEVUDAZI.JNL"), 1700000000},
  };
  QString name;
  // The file written anew with the modification time given; the time of its
  // inode's last change (which nobody sets) only once the kernel's clock has
  // moved on from before's (a change within the same tick bears its time).
  auto writeAt = [&](const char* text, qint64 mtime, const struct statx& before) {
    QFile::remove(name);
    qv::test::writeFile(name, text);
    const struct timespec times[2] = {{mtime, 0}, {mtime, 0}};
    struct statx now {};
    for (int i = 0; i < 1000000; ++i) {
      EXPECT_EQ(::utimensat(AT_FDCWD, enc(name).constData(), times, AT_SYMLINK_NOFOLLOW), 0);
      EXPECT_EQ(::statx(AT_FDCWD, enc(name).constData(), AT_SYMLINK_NOFOLLOW, STATX_INO | STATX_CTIME, &now), 0);
      if (now.stx_ctime.tv_sec != before.stx_ctime.tv_sec || now.stx_ctime.tv_nsec != before.stx_ctime.tv_nsec) break;
    }
    return now;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    name = c.name;
    const struct statx first = writeAt("alt", 1700000000, {});
    ino_t second = 0;
    // Every identity without a birth time, the new file under the old number.
    trust::detail::setIdentFilterForTests([&](trust::Ident& id) {
      id.hasBirth = false;
      id.birthSec = 0;
      id.birthNsec = 0;
      if (second != 0 && id.ino == second) id.ino = ino_t(first.stx_ino);
    });
    const auto unfiltered = qScopeGuard([] { trust::detail::setIdentFilterForTests(nullptr); });
    EXPECT_TRUE(reportOnce(name));
    EXPECT_FALSE(reportOnce(name));
    const struct statx now = writeAt("neu", c.mtime, first);
    second = ino_t(now.stx_ino);
    EXPECT_TRUE(reportOnce(name));
    EXPECT_FALSE(reportOnce(name));
    detail::forgetReportedForTests();
    EXPECT_FALSE(reportOnce(name));  // a later start: named already
  }
}

// The list's lines as the kernel tells the identity: device, inode, birth
// time (or "-") and the clean path percent-encoded ("/" kept), whatever form
// the name was given in; a list written in that form before (its head line
// and lines) is read, and its names are not named again.
TEST_F(OwnWorkRecord, TheListOfNamesNamedKeepsItsForm) {
  ASSERT_TRUE(QDir().mkpath(p("flut/innen")));
  const QString odd = p("flut/a b\u00fc.DBF"), plain = p("flut/innen/DEVUDAZI.AEN.~qv1"), old = p("flut/alt");
  for (const QString& name : {odd, plain, old}) qv::test::writeFile(name, "x");
  auto lineOf = [](const QString& path, const QByteArray& encodedPath) {
    struct statx sx {};
    EXPECT_EQ(::statx(AT_FDCWD, enc(path).constData(), AT_SYMLINK_NOFOLLOW, STATX_INO | STATX_CTIME | STATX_BTIME, &sx), 0);
    // Without a birth time, the last change of the inode beside the "-".
    const QByteArray birth = (sx.stx_mask & STATX_BTIME) ? QByteArray::number(qint64(sx.stx_btime.tv_sec)) + '.' +
                                                               QByteArray::number(sx.stx_btime.tv_nsec)
                                                         : "-" + QByteArray::number(qint64(sx.stx_ctime.tv_sec)) + '.' +
                                                               QByteArray::number(sx.stx_ctime.tv_nsec);
    return QByteArray::number(quint64(makedev(sx.stx_dev_major, sx.stx_dev_minor))) + ' ' +
           QByteArray::number(quint64(sx.stx_ino)) + ' ' + birth + ' ' + encodedPath;
  };
  const QByteArray root = enc(tmp.path());
  ASSERT_FALSE(root.contains('%') || root.contains(' '));
  const QByteArray oldLine = lineOf(old, root + "/flut/alt");
  ASSERT_TRUE(QDir().mkpath(ownWorkStore()));
  ASSERT_EQ(::chmod(enc(ownWorkStore()).constData(), 0700), 0);
  qv::test::writeFile(ownWorkStore() + "/gemeldet.lst", "#1\n" + oldLine + '\n');
  detail::forgetReportedForTests();
  int more = 0;
  const QStringList named =
      reportOnce({p("flut/innen/../a b\u00fc.DBF"), p("flut//innen/./DEVUDAZI.AEN.~qv1"), old, plain}, &more);
  EXPECT_EQ(named, (QStringList{p("flut/innen/../a b\u00fc.DBF"), p("flut//innen/./DEVUDAZI.AEN.~qv1")}));
  EXPECT_EQ(more, 0);
  QFile list(ownWorkStore() + "/gemeldet.lst");
  ASSERT_TRUE(list.open(QIODevice::ReadOnly));
  EXPECT_EQ(list.readAll(), "#1\n" + oldLine + '\n' + lineOf(odd, root + "/flut/a%20b%C3%BC.DBF") + '\n' +
                                lineOf(plain, root + "/flut/innen/DEVUDAZI.AEN.~qv1") + '\n');
}

// A flood of planted names, more than the list's compaction floor: every
// one is named once, at no later start again; once the list is compacted
// the names whose things are gone drop out of it and the others stay named.
TEST_F(OwnWorkRecord, AFloodOfPlantedNamesIsNamedOnceAndNeverAgain) {
  ASSERT_TRUE(QDir().mkdir(p("flut")));
  QStringList first, second;
  auto plant = [&](QStringList& names, const QString& stem, int n) {
    for (int i = 0; i < n; ++i) {
      names << p("flut/" + stem + QString::number(i));
      const int fd = ::open(enc(names.back()).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
      ASSERT_GE(fd, 0);
      ::close(fd);
    }
  };
  auto lines = [] {
    QFile f(ownWorkStore() + "/gemeldet.lst");
    return f.open(QIODevice::ReadOnly) ? f.readAll().count('\n') : -1;
  };
  plant(first, ".DbfImport_a", 10000);
  int more = 0;
  EXPECT_EQ(reportOnce(first, &more).size(), kReportScreenful);
  EXPECT_EQ(more, 10000 - kReportScreenful);
  // Every later start: nothing named again, nothing written.
  for (int start = 0; start < 2; ++start) {
    detail::forgetReportedForTests();
    const int writes = detail::storeWritesForTests();
    EXPECT_TRUE(reportOnce(first, &more).isEmpty());
    EXPECT_EQ(more, 0);
    EXPECT_EQ(detail::storeWritesForTests(), writes);
  }
  // Half of them gone, more planted than the list held: the list is
  // compacted to the names that still stand (and its head line).
  for (int i = 0; i < 5000; ++i) ASSERT_EQ(::unlink(enc(first[i]).constData()), 0);
  plant(second, ".DbfImport_b", 21000);
  detail::forgetReportedForTests();
  EXPECT_EQ(reportOnce(second, &more).size(), kReportScreenful);
  EXPECT_EQ(more, 21000 - kReportScreenful);
  EXPECT_EQ(lines(), 1 + 5000 + 21000);
  detail::forgetReportedForTests();
  EXPECT_TRUE(reportOnce(first.mid(5000) + second, &more).isEmpty());
  EXPECT_EQ(more, 0);
}

// What a run renames without recording it (a kill between the rename and
// the record): the record of the old name proves the thing under its new
// name by its identity (proven on its descriptor for the recorded name); a
// note recorded under its final name before it takes it (recordOwnWorkAs) is
// proven once renamed.
TEST_F(OwnWorkRecord, ThingsMovedByTheRunAreKnownByTheirIdentity) {
  OwnWork run;
  ASSERT_TRUE(QDir().mkdir(p("Daten")));
  ASSERT_TRUE(run.add(p("Daten")));
  ASSERT_TRUE(QDir().rename(p("Daten"), p("Daten_vor")));
  ASSERT_TRUE(QDir().mkdir(p("Daten")));  // someone's new folder under the old name
  EXPECT_TRUE(provenOwnWorkAt(p("Daten_vor"), run.token(), p("Daten")));
  EXPECT_FALSE(provenOwnWorkAt(p("Daten"), run.token(), p("Daten")));
  EXPECT_FALSE(provenOwnWorkAt(p("Daten_vor"), newWorkToken(), p("Daten")));

  qv::test::writeFile(p("DEVUDAZI.JNL.~0a1b2c"), markText(run.token()));
  UniqueFd fd(::open(enc(p("DEVUDAZI.JNL.~0a1b2c")).constData(), O_RDONLY));
  ASSERT_TRUE(run.addAs(p("DEVUDAZI.JNL"), fd.get()));
  EXPECT_FALSE(provenNoteAt(p("DEVUDAZI.JNL")));
  ASSERT_EQ(::rename(enc(p("DEVUDAZI.JNL.~0a1b2c")).constData(), enc(p("DEVUDAZI.JNL")).constData()), 0);
  QByteArray token;
  EXPECT_TRUE(provenNoteAt(p("DEVUDAZI.JNL"), &token));
  EXPECT_EQ(token, run.token());
}

} // namespace

// The private record is reached by the rule for links: where the way to it
// passes a colleague's link in a folder everybody writes, nothing is recorded,
// and no record folder is made in the clerk's private folder the link points
// to.
TEST_F(OwnWorkRecord, TheRecordIsNeverMadeThroughAColleaguesLink) {
  if (!qv::test::colleagueAvailable()) GTEST_SKIP() << "needs root to act as a second user";
  ::chmod(enc(tmp.path()).constData(), 0755);
  QDir().mkpath(p("home/privat"));
  ::chmod(enc(p("home/privat")).constData(), 0700);
  QDir().mkpath(p("share"));
  ASSERT_TRUE(qv::test::shareFolder(p("share")));
  ASSERT_TRUE(qv::test::plantLinkAsColleague(p("home/privat"), p("share/einstellungen")));
  const QByteArray before = qgetenv("QV_REGISTRY_DIR");
  qputenv("QV_REGISTRY_DIR", enc(p("share/einstellungen")));
  QDir().mkpath(p("arbeit"));
  const QByteArray token = newWorkToken();
  EXPECT_FALSE(recordOwnWork(token, p("arbeit")));
  EXPECT_FALSE(provenOwnWorkAt(p("arbeit"), token));
  qputenv("QV_REGISTRY_DIR", before);
  EXPECT_TRUE(QDir(p("home/privat")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
}

namespace {

// A share of the office as a 2775 data folder: the colleague (another uid
// of the group) may rename in it what he cannot empty.
void makeShare(const QString& folder) {
  ASSERT_TRUE(QDir().mkpath(folder));
  ASSERT_EQ(::chown(enc(folder).constData(), 0, qv::test::kOfficeGid), 0);
  ASSERT_EQ(::chmod(enc(folder).constData(), 02775), 0);
}

} // namespace

// The colleague swaps the proven working folder with the clerk's period
// folder between the proof and the removal (in one step where the mount
// exchanges names, else by three renames; the group's right to rename allows
// either): the clean-up empties only the
// folder it proved, through its descriptor, and removes the name only while
// it still stands for that folder. The clerk's period folder stays whole.
TEST_F(OwnWorkRecord, AWorkingFolderExchangedAfterItsProofTakesNothingOfTheClerks) {
  if (!qv::test::colleagueAvailable()) GTEST_SKIP() << "needs root to act as a second user";
  ::chmod(enc(tmp.path()).constData(), 0755);
  makeShare(p("share"));
  const QString work = p("share/.DbfImport_abc123"), period = p("share/2024SO");
  ASSERT_EQ(inChild([&] {
              UniqueFd fd(makeOwnFolderAt(work, 0775, newWorkToken()));
              return fd.valid() && ::close(::openat(fd.get(), "DEVUDAZI.DBF", O_CREAT | O_WRONLY, 0644)) == 0 ? 0 : 1;
            }),
            0);
  ASSERT_TRUE(QDir().mkpath(period + "/Tabellen"));
  qv::test::writeFile(period + "/G12024SO1.DBF", "Gewichtung");
  qv::test::writeFile(period + "/Tabellen/T1.TAB", "Aufgaben");
  ASSERT_EQ(::chmod(enc(period).constData(), 02755), 0);
  const auto before = qv::test::snapshotTree(period);
  bool exchanged = false;
  detail::setBeforeLeftoverActForTests([&] {
    exchanged = qv::test::asColleague([&] {
      return qv::test::swapNames(enc(work), enc(period));
    });
  });
  const Leftover done = removeLeftoverAt(work);
  detail::setBeforeLeftoverActForTests({});
  if (!exchanged) GTEST_SKIP() << "the colleague could not swap the names";
  EXPECT_EQ(done, Leftover::Failed);
  // The clerk's folder, now under the working name, is whole; the working
  // folder under his period's name is empty.
  EXPECT_EQ(qv::test::snapshotTree(work), before);
  EXPECT_TRUE(QDir(period).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
}

// The same for a file proven by the record alone (a stopped copy): the
// colleague swaps it with the clerk's table in between.
TEST_F(OwnWorkRecord, AProvenFileExchangedAfterItsProofIsNotTheOneRemoved) {
  if (!qv::test::colleagueAvailable()) GTEST_SKIP() << "needs root to act as a second user";
  ::chmod(enc(tmp.path()).constData(), 0755);
  makeShare(p("share"));
  const QString copy = p("share/T1.TAB.~qv1a2b"), table = p("share/DEVUDAZI.DBF");
  const QByteArray token = newWorkToken();
  qv::test::writeFile(copy, "Kopie");
  ASSERT_EQ(inChild([&] { return recordOwnWork(token, copy) ? 0 : 1; }), 0);
  qv::test::writeFile(table, "Tabelle");
  detail::setBeforeLeftoverActForTests([&] {
    qv::test::asColleague([&] {
      return qv::test::swapNames(enc(copy), enc(table));
    });
  });
  QByteArray name;
  const Folder share = Folder::openParent(copy, &name);
  const Leftover done = removeOwnLeftover(share, name, token, true);
  detail::setBeforeLeftoverActForTests({});
  EXPECT_NE(done, Leftover::Removed);
  EXPECT_EQ(qv::test::readFile(copy), "Tabelle");
  EXPECT_EQ(qv::test::readFile(table), "Kopie");
}

// The clean-up of a name a run announced and then was stopped before it
// recorded what it made there: a file (its mark carrying the run's token)
// goes only where it is the user's, has one name and was born no earlier
// than the announcement, a server's clock up to two seconds behind allowed
// for. The announcement's time is set against the file's birth.
TEST_F(OwnWorkRecord, AnAnnouncedNameLosesOnlyAFileItsRunCanHaveMade) {
  constexpr qint64 kSecond = 1000000000;
  struct Case {
    const char* name;
    qint64 bornAfter;  // the birth less the announcement, in nanoseconds
    bool secondName, colleagues;
    Leftover expected;
  };
  const Case cases[] = {
      {"born a second after the announcement", kSecond, false, false, Leftover::Removed},
      {"born a second before (a server's clock behind)", -kSecond, false, false, Leftover::Removed},
      {"born two seconds before", -2 * kSecond, false, false, Leftover::Removed},
      {"born a nanosecond more than two seconds before", -2 * kSecond - 1, false, false, Leftover::NotProven},
      {"an older file of the clerk's, born a minute before", -60 * kSecond, false, false, Leftover::NotProven},
      {"with a second name", kSecond, true, false, Leftover::NotProven},
      {"the colleague's", kSecond, false, true, Leftover::NotProven},
  };
  int i = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.colleagues && !qv::test::canPlayOtherUser()) continue;
    const QString path = p(QStringLiteral("DEVUDAZI.AEN.~%1").arg(++i));
    const QByteArray token = newWorkToken();
    // The run: the name announced, the note made under it; stopped there.
    ASSERT_EQ(inChild([&] {
                UniqueFd dir(::open(enc(tmp.path()).constData(), O_RDONLY | O_DIRECTORY));
                return recordIntent(token, path) && writeMarkAt(dir.get(), enc(QFileInfo(path).fileName()), token) ? 0 : 1;
              }),
              0);
    struct statx sx {};
    ASSERT_EQ(::statx(AT_FDCWD, enc(path).constData(), AT_SYMLINK_NOFOLLOW, STATX_BTIME, &sx), 0);
    if (!(sx.stx_mask & STATX_BTIME)) GTEST_SKIP() << "the file system keeps no birth time";
    const qint64 at = qint64(sx.stx_btime.tv_sec) * kSecond + sx.stx_btime.tv_nsec - c.bornAfter;
    const QString record = ownWorkStore() + "/" + token + ".rec";
    QList<QByteArray> lines = qv::test::readFile(record).split('\n');
    for (QByteArray& line : lines)
      if (line.startsWith("P ")) line = "P " + QByteArray::number(at / kSecond) + '.' + QByteArray::number(at % kSecond) + line.mid(line.indexOf(' ', 2));
    qv::test::writeFile(record, lines.join('\n'));
    if (c.secondName) {
      ASSERT_EQ(::link(enc(path).constData(), enc(path + "-Kopie").constData()), 0);
    }
    if (c.colleagues) {
      ASSERT_EQ(::chown(enc(path).constData(), qv::test::kColleagueUid, qv::test::kOfficeGid), 0);
    }
    EXPECT_EQ(removeLeftoverAt(path), c.expected);
    EXPECT_EQ(QFileInfo::exists(path), c.expected != Leftover::Removed);
  }
}

// A rename by a hard link stopped before its old name went leaves the note
// under two names in one folder. The other name goes only where the run's
// record holds that very file under both names; a note whose other name the
// record holds alone, or whose two names it holds for another file, keeps
// both.
TEST_F(OwnWorkRecord, AStoppedLinksOtherNameGoesOnlyWhereTheRecordHoldsTheNoteUnderBoth) {
  enum class Recorded { Both, OtherNameOnly, BothForAnotherFile };
  struct Case {
    const char* name;
    Recorded recorded;
    bool goes;
  } cases[] = {
      {"the note under both names", Recorded::Both, true},
      {"the note under its other name only", Recorded::OtherNameOnly, false},
      {"both names for a note removed since", Recorded::BothForAnotherFile, false},
  };
  int i = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString note = p(QStringLiteral("NOTE%1.AEN").arg(++i)), other = note + ".~alt";
    const QByteArray token = newWorkToken();
    const auto make = [&] {
      UniqueFd dir(::open(enc(tmp.path()).constData(), O_RDONLY | O_DIRECTORY));
      EXPECT_TRUE(writeMarkAt(dir.get(), enc(QFileInfo(note).fileName()), token));
      EXPECT_EQ(::link(enc(note).constData(), enc(other).constData()), 0);
    };
    make();
    EXPECT_TRUE(recordOwnWork(token, other) && (c.recorded == Recorded::OtherNameOnly || recordOwnWork(token, note)));
    if (c.recorded == Recorded::BothForAnotherFile) {
      QFile::remove(note);
      QFile::remove(other);
      make();
    }
    QByteArray name;
    const Folder dir = Folder::openParent(note, &name);
    const UniqueFd fd(dir.openFile(name, O_RDONLY));
    EXPECT_EQ(finishStoppedLink(dir, note, fd.get(), token), c.goes);
    EXPECT_TRUE(QFileInfo::exists(note));
    EXPECT_EQ(QFileInfo::exists(other), !c.goes);
  }
}

// The token 000…0 is no token: a record under it (as the list of names
// reported once was kept) proves nothing, and the names reported stand in a
// list of their own that no proof reads.
TEST_F(OwnWorkRecord, TheZeroTokenProvesNothing) {
  const QByteArray zeros(32, '0');
  EXPECT_FALSE(isWorkToken(zeros));
  const QString note = p("DEVUDAZI.JNL");
  qv::test::writeFile(note, "QV-INDEXTAUSCH 1\n" + markText(zeros));
  ::chmod(enc(note).constData(), 0600);
  // A record under that token naming the note, as a start of an earlier
  // version wrote it into the store.
  ASSERT_TRUE(makePrivateFolder(ownWorkStore()));
  struct statx sx {};
  ASSERT_EQ(::statx(AT_FDCWD, enc(note).constData(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &sx), 0);
  const QByteArray birth = (sx.stx_mask & STATX_BTIME)
                               ? QByteArray::number(qint64(sx.stx_btime.tv_sec)) + '.' + QByteArray::number(sx.stx_btime.tv_nsec)
                               : QByteArray("-");
  for (const char* head : {"QV-EIGENE-ARBEIT 1", "QV-EIGENE-ARBEIT 2"}) {
    qv::test::writeFile(ownWorkStore() + "/" + zeros + ".rec",
                        QByteArray(head) + "\nuid " + QByteArray::number(::geteuid()) + "\nhost x\npid 1\nE " +
                            QByteArray::number(quint64(makedev(sx.stx_dev_major, sx.stx_dev_minor))) + ' ' +
                            QByteArray::number(quint64(sx.stx_ino)) + ' ' + birth + ' ' + enc(note) + '\n');
    ::chmod(enc(ownWorkStore() + "/" + zeros + ".rec").constData(), 0600);
    EXPECT_FALSE(provenNoteAt(note)) << head;
    EXPECT_FALSE(provenOwnWorkAt(note, zeros)) << head;
    EXPECT_FALSE(provenByAnyRecord(note)) << head;
  }
  // Named once, and still no proof.
  EXPECT_TRUE(reportOnce(note));
  EXPECT_FALSE(reportOnce(note));
  EXPECT_FALSE(provenNoteAt(note));
  EXPECT_TRUE(ownWorkEntries().isEmpty());
}

// Where the file system gives no birth time (faked here), a freed inode
// number makes a new file look like the recorded one. A note is the clerk's
// only when the file read is his and his alone (0600: nobody else read the
// token); the colleague's note with the stolen token on the clerk's freed
// number is not.
// Without a birth time a reused inode number is told apart by who may have
// written the content: a note its group may write is no proof; one only the
// clerk writes is, readable or not (it holds no secret), and a colleague's
// note under the freed number never is.
TEST_F(OwnWorkRecord, WithoutBirthTimeOnlyTheClerksNoteNobodyElseWritesIsProven) {
  if (!qv::test::colleagueAvailable()) GTEST_SKIP() << "needs root to act as a second user";
  ::chmod(enc(tmp.path()).constData(), 0755);
  makeShare(p("share"));
  const QString note = p("share/DEVUDAZI.JNL");
  const QByteArray token = newWorkToken();
  const QByteArray text = "QV-INDEXTAUSCH 1\n" + markText(token);
  qv::test::writeFile(note, text);
  ::chmod(enc(note).constData(), 0644);
  ASSERT_EQ(inChild([&] { return recordOwnWork(token, note) ? 0 : 1; }), 0);
  struct stat st {};
  ASSERT_EQ(::lstat(enc(note).constData(), &st), 0);
  const ino_t clerksIno = st.st_ino;
  ino_t colleaguesIno = 0;
  trust::detail::setIdentFilterForTests([&](trust::Ident& id) {
    id.hasBirth = false;
    if (colleaguesIno != 0 && id.ino == colleaguesIno) id.ino = clerksIno;  // the freed number, taken again
  });
  ::chmod(enc(note).constData(), 0664);
  EXPECT_FALSE(provenNoteAt(note));  // the group may write it: its content may be anybody's
  ::chmod(enc(note).constData(), 0644);
  EXPECT_TRUE(provenNoteAt(note));
  ::chmod(enc(note).constData(), 0600);
  EXPECT_TRUE(provenNoteAt(note));
  // The colleague read the token earlier (the note was 0644), removes the
  // clerk's note and writes his own.
  EXPECT_TRUE(qv::test::asColleague([&] {
    if (::unlink(enc(note).constData()) != 0) return false;
    const int fd = ::open(enc(note).constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    return fd >= 0 && ::write(fd, text.constData(), size_t(text.size())) == ssize_t(text.size()) && ::close(fd) == 0;
  }));
  ASSERT_EQ(::lstat(enc(note).constData(), &st), 0);
  colleaguesIno = st.st_ino;
  EXPECT_FALSE(provenNoteAt(note));
  EXPECT_FALSE(provenOwnWorkAt(note, token));
  trust::detail::setIdentFilterForTests({});
}

// The private record lies below the user's home; where a folder on the way to
// it lets others rename what it holds (a home folder in a folder the office
// writes), somebody else could put a folder of his with a record of his
// under its name: the record is then neither written nor believed.
TEST_F(OwnWorkRecord, NoRecordOnAWayOthersMayRename) {
  const QString shared = p("buero");
  ASSERT_TRUE(QDir().mkpath(shared));
  ASSERT_EQ(::chmod(enc(shared).constData(), 0777), 0);
  const QByteArray previous = qgetenv("QV_REGISTRY_DIR");
  qputenv("QV_REGISTRY_DIR", enc(shared + "/home/.config"));
  const QString work = p("arbeit");
  ASSERT_TRUE(QDir().mkdir(work));
  const QByteArray token = newWorkToken();
  UniqueFd fd(::open(enc(work).constData(), O_RDONLY | O_DIRECTORY));
  ASSERT_TRUE(writeMarkAt(fd.get(), "MARK", token));
  EXPECT_FALSE(recordOwnWork(token, work, fd.get()));
  EXPECT_FALSE(provenOwnWorkAt(work, token));
  EXPECT_TRUE(ownWorkEntries().isEmpty());
  // The same home on a protected way keeps the record.
  ASSERT_EQ(::chmod(enc(shared).constData(), 0755), 0);
  EXPECT_TRUE(recordOwnWork(token, work, fd.get()));
  EXPECT_TRUE(provenOwnWorkAt(work, token));
  qputenv("QV_REGISTRY_DIR", previous);
}
