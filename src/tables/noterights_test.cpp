// A swap note gives nobody more than his own rights: a note is followed whole
// only where the user's private record proves it and every file it names;
// owning a note proves nothing (a colleague may hard-link the clerk's own
// group-writable file under the note's name), and a note the clerk's program
// may neither follow nor remove neither blocks the table for good nor is
// said to be removed. Planted as a colleague would: a second uid in a child
// process (the tests run as root).
#include "platform/os/files.h"
#include "platform/os/ownwork.h"
#include "platform/xbase/table.h"
#include "settings/globals.h"
#include "tables/datpruef.h"
#include "tables/opendb.h"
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

#include <fcntl.h>
#include <grp.h>
#include <functional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace qv;

namespace {

constexpr uid_t kColleague = 4242;
constexpr uid_t kClerk = 4243;  // a clerk who, unlike root, may not remove what others own
constexpr gid_t kOffice = 4242;

QByteArray enc(const QString& p) { return QFile::encodeName(p); }

using qv::test::inChild;

bool writeAs(const QString& path, const QByteArray& bytes) {
  const int fd = ::open(enc(path).constData(), O_WRONLY | O_TRUNC | O_CREAT, 0664);
  if (fd < 0) return false;
  const bool ok = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
  return ::close(fd) == 0 && ok;
}

// A data folder of the office's group with the examinee table (its memo
// file 0644, the clerk's alone to write) and two files of the clerk's that
// the group may write.
class NoteRights : public ::testing::Test {
protected:
  QTemporaryDir dir;
  test::RegistrySandbox records;
  QString data;
  QByteArray memo;

  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "a second user needs root here";
    resetGlobals();
    SETDEFAULTDRIVER("DBFCDX");
    ASSERT_EQ(::chmod(enc(dir.path()).constData(), 0755), 0);
    data = dir.path() + "/Daten/";
    ASSERT_TRUE(QDir().mkpath(data));
    G().GCDATENPFAD = data;
    ASSERT_TRUE(xbase::Table::create(data + "DEVUDAZI", DBSTRUC_DEVUDAZI(), xbase::Driver::Cdx));
    {
      auto t = xbase::Table::open(data + "DEVUDAZI.DBF", xbase::OpenOptions{xbase::Driver::Cdx, true, false});
      ASSERT_TRUE(t);
      ASSERT_TRUE(t->appendBlank());
      ASSERT_TRUE(t->putString("NAME", "Müller, Anna"));
      ASSERT_TRUE(t->putString("NOTIZ", "Nachprüfung am 3. Mai"));
      t->close();
    }
    ASSERT_TRUE(QFile::exists(data + "DEVUDAZI.FPT"));
    memo = test::readFile(data + "DEVUDAZI.FPT");
    for (const char* f : {"Liste.txt", "Entwurf.txt"}) {
      test::writeFile(data + f, "vom Sachbearbeiter");
      ASSERT_EQ(::chown(enc(data + f).constData(), 0, kOffice), 0);
      ASSERT_EQ(::chmod(enc(data + f).constData(), 0664), 0);
    }
  }
  void TearDown() override {
    DATABASECLOSE();
    resetGlobals();
  }
  void shareFolder(mode_t mode) {
    ASSERT_EQ(::chown(enc(data).constData(), 0, kOffice), 0);
    ASSERT_EQ(::chmod(enc(data).constData(), mode), 0);
  }
  // A swap note of the table file and its memo file, both written beside.
  static QByteArray noteText(const QByteArray& token = QByteArray()) {
    tables::JournalContent j;
    j.token = token;
    j.table = "DEVUDAZI";
    j.what = "Austausch";
    j.moves = {{"DEVUDAZI.DBF.~aaaaaa", "DEVUDAZI.DBF", tables::NotedMove::Kind::Replace},
               {"DEVUDAZI.FPT.~bbbbbb", "DEVUDAZI.FPT", tables::NotedMove::Kind::Replace}};
    j.undo = {{"DEVUDAZI.FPT.~bbbbbb", QString()}, {"DEVUDAZI.DBF.~aaaaaa", QString()}};
    return tables::serializeJournal(j);
  }
  // The colleague's plant: the note's text in the clerk's Liste.txt, linked
  // as the note; the clerk's Entwurf.txt linked as the new memo file.
  int plantHardLinkedNote() {
    return inChild(
        [&] {
          const bool ok = writeAs(data + "Liste.txt", noteText()) && writeAs(data + "Entwurf.txt", "kein Memo") &&
                          ::link(enc(data + "Liste.txt").constData(), enc(data + "DEVUDAZI.JNL").constData()) == 0 &&
                          ::link(enc(data + "Entwurf.txt").constData(), enc(data + "DEVUDAZI.FPT.~bbbbbb").constData()) == 0;
          return ok ? 0 : 1;
        },
        kColleague, kOffice);
  }
};

} // namespace

// The note and the file it names are the clerk's own files by owner, linked
// by a colleague in a sticky folder: the note is nobody's word (another user
// could write it), so the clerk's OPENDB follows nothing of it, names the
// note, its owner and what to do once, and opens the table; the memo file
// stays whole.
TEST_F(NoteRights, AHardLinkedNoteInAStickyFolderReplacesNothing) {
  shareFolder(03775);
  ASSERT_EQ(plantHardLinkedNote(), 0);
  test::boxes().clear();
  EXPECT_TRUE(OPENDB("DEVUDAZI"));
  DATABASECLOSE();
  EXPECT_EQ(test::readFile(data + "DEVUDAZI.FPT"), memo);
  EXPECT_EQ(test::readFile(data + "DEVUDAZI.FPT.~bbbbbb"), "kein Memo");
  EXPECT_TRUE(QFile::exists(data + "DEVUDAZI.JNL"));
  ASSERT_EQ(test::boxes().captions(), QStringList{"Fehler"});
  const QString text = test::boxes().shown().value(0).text;
  EXPECT_TRUE(text.contains(data + "DEVUDAZI.JNL")) << text.toStdString();
  EXPECT_TRUE(text.contains("Eigentümer root")) << text.toStdString();
  EXPECT_TRUE(text.contains("Administrator")) << text.toStdString();
  // The start-up names it no more; of the clerk's file linked beside the
  // memo only that name may go, never the file.
  test::boxes().clear();
  tables::removeRebuildLeftovers();
  EXPECT_EQ(test::readFile(data + "DEVUDAZI.FPT"), memo);
  EXPECT_EQ(test::readFile(data + "Entwurf.txt"), "kein Memo");
  EXPECT_TRUE(test::boxes().shown().isEmpty());
}

// The clerk's own note, recorded by a run that stopped before the memo
// file's rename: the next OPENDB puts the memo file written beside in place
// and removes the note, without a box.
TEST_F(NoteRights, TheClerksOwnStoppedSwapIsFinished) {
  shareFolder(02775);
  const QByteArray token = os::newWorkToken();
  // The run: the new memo file written beside, the note, both recorded.
  ASSERT_EQ(inChild([&] {
              const int fd = ::open(enc(data + "DEVUDAZI.JNL").constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
              const QByteArray text = noteText(token);
              const bool ok = fd >= 0 && ::write(fd, text.constData(), size_t(text.size())) == text.size() &&
                              os::recordOwnWork(token, data + "DEVUDAZI.JNL", fd);
              if (fd >= 0) ::close(fd);
              return ok && QFile::copy(data + "DEVUDAZI.FPT", data + "DEVUDAZI.FPT.~bbbbbb") ? 0 : 1;
            }),
            0);
  test::boxes().clear();
  EXPECT_TRUE(OPENDB("DEVUDAZI"));
  DATABASECLOSE();
  EXPECT_EQ(test::readFile(data + "DEVUDAZI.FPT"), memo);
  EXPECT_FALSE(QFile::exists(data + "DEVUDAZI.JNL"));
  EXPECT_EQ(test::boxes().captions(), QStringList());
  EXPECT_FALSE(QFile::exists(data + "DEVUDAZI.FPT.~bbbbbb"));
}

// A colleague's file under the note's name in a sticky folder, which the
// clerk may not remove: never said to be removed, named once; the table opens
// while another program has it open; the clerk's own stopped take-over
// leftovers still go at the start; a take-over's note names what stands in
// its way. The clerk runs as a user of his own (root may remove anything).
TEST_F(NoteRights, AColleaguesNoteInAStickyFolderBlocksNothingForGood) {
  shareFolder(03777);
  ASSERT_EQ(::chown(enc(data + "DEVUDAZI.DBF").constData(), kClerk, kOffice), 0);
  ASSERT_EQ(::chown(enc(data + "DEVUDAZI.FPT").constData(), kClerk, kOffice), 0);
  for (const char* f : {"DEVUDAZI.CDX", "INNAME.CDX", "INNR.CDX", "INNRG2.CDX", "INAVNR.CDX", "INTIND.CDX"}) {
    if (QFile::exists(data + f)) {
      ASSERT_EQ(::chown(enc(data + f).constData(), kClerk, kOffice), 0);
    }
  }
  ASSERT_EQ(inChild([&] { return writeAs(data + "DEVUDAZI.JNL", "vom Kollegen\n") ? 0 : 1; }, kColleague, kOffice), 0);
  // The clerk's private store, his own.
  const QString store = dir.path() + "/clerk";
  ASSERT_TRUE(QDir().mkpath(store));
  ASSERT_EQ(::chown(enc(store).constData(), kClerk, kClerk), 0);
  ASSERT_EQ(::chmod(enc(store).constData(), 0700), 0);
  qputenv("QV_REGISTRY_DIR", enc(store));
  const int result = inChild(
      [&] {
        int fails = 0;
        auto check = [&](bool ok, int bit) {
          if (!ok) fails |= bit;
        };
        // A stopped take-over of the clerk's own.
        const QByteArray token = os::newWorkToken();
        const int own = inChild([&] { return os::UniqueFd(qv::test::makeOwnFolderAt(data + ".DbfImport_a1B2c3", 0700, token)).valid() ? 0 : 1; });
        check(own == 0, 1);
        // Another program holds the table open.
        auto other = xbase::Table::open(data + "DEVUDAZI.DBF", xbase::OpenOptions{xbase::Driver::Cdx, false, false});
        check(bool(other), 2);
        test::boxes().clear();
        check(OPENDB("DEVUDAZI"), 4);
        DATABASECLOSE();
        check(test::boxes().captions() == QStringList{"Fehler"}, 8);
        const QString text = test::boxes().shown().value(0).text;
        check(!text.contains("entfernt;") && !text.contains("wird entfernt") && !text.contains("wurde entfernt"), 16);
        check(text.contains(data + "DEVUDAZI.JNL") && text.contains("Administrator"), 32);
        test::boxes().clear();
        check(OPENDB("DEVUDAZI"), 64);
        DATABASECLOSE();
        check(test::boxes().shown().isEmpty(), 128);  // named once
        other.reset();
        // The start-up: the clerk's leftover goes, the note stands.
        test::boxes().clear();
        check(tables::removeStoppedWork(data) == QStringList{".DbfImport_a1B2c3"}, 256);
        // A take-over's note: the name is taken by what the clerk can neither follow nor replace.
        tables::RebuildJournal journal(data, "DEVUDAZI");
        check(!journal.write({{data + "DEVUDAZI.DBF.~cccccc", data + "DEVUDAZI.DBF"}}, nullptr), 512);
        check(journal.failure().contains(data + "DEVUDAZI.JNL") && journal.failure().contains("Eigentümer"), 1024);
        return fails;
      },
      kClerk, kOffice);
  qunsetenv("QV_REGISTRY_DIR");
  EXPECT_EQ(result, 0);
  EXPECT_EQ(test::readFile(data + "DEVUDAZI.JNL"), "vom Kollegen\n");
  EXPECT_FALSE(QFile::exists(data + ".DbfImport_a1B2c3"));
}
