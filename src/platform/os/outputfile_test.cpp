// Files written for others on a full disk (played by the write budget): a
// whole file takes its name only when every byte is in it, a failed one
// leaves nothing behind and names the full disk; a copy says the same.
#include "testsupport/fulldisk.h"
#include "platform/os/datagate.h"
#include "platform/os/files.h"
#include "platform/os/outputfile.h"
#include "testsupport/colleague.h"
#include "testsupport/testenv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace qv::os;

namespace {

using qv::test::readFile;
using qv::test::writeFile;

using Budget = qv::test::FullDiskAfter;

class OutputFiles : public ::testing::Test {
protected:
  QTemporaryDir tmp;
  QString p(const QString& rel) const { return tmp.path() + QLatin1Char('/') + rel; }
  QStringList names() const { return QDir(tmp.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot); }
};

TEST(WriteFailure, AFullDiskOrQuotaIsNamedAsSuch) {
  EXPECT_EQ(writeFailure(ENOSPC), QStringLiteral("der Datenträger ist voll"));
  EXPECT_EQ(writeFailure(EDQUOT), QStringLiteral("der Datenträger ist voll"));
  EXPECT_NE(writeFailure(EIO), QStringLiteral("der Datenträger ist voll"));
  EXPECT_FALSE(writeFailure(EIO).isEmpty());
  EXPECT_EQ(writeFailureText(QStringLiteral("/a/b.txt"), ENOSPC),
            QStringLiteral("Die Datei /a/b.txt kann nicht geschrieben werden (der Datenträger ist voll)."));
}

TEST_F(OutputFiles, TheFileTakesItsNameOnlyWhenCommitted) {
  OutputFile f;
  ASSERT_TRUE(f.open(p("Ergebnis.TXT")));
  ASSERT_TRUE(f.write(QByteArray("erste Zeile\r\n")));
  ASSERT_TRUE(f.write(QByteArray("zweite Zeile")));
  EXPECT_FALSE(QFileInfo::exists(p("Ergebnis.TXT")));  // only the file beside it so far
  EXPECT_TRUE(OutputFile::inProgress(p("Ergebnis.TXT")));
  ASSERT_TRUE(f.commit());
  EXPECT_EQ(readFile(p("Ergebnis.TXT")), QByteArray("erste Zeile\r\nzweite Zeile"));
  EXPECT_FALSE(OutputFile::inProgress(p("Ergebnis.TXT")));
  EXPECT_EQ(names(), QStringList{"Ergebnis.TXT"});
}

// Full at every point of a file: before its first byte, within a write and
// between two writes. Nothing is left, an older file of the name stays as it
// was, and the message names the full disk.
TEST_F(OutputFiles, AFailedWriteLeavesNoHalfFileAndNamesTheFullDisk) {
  const QByteArray piece(1000, 'x');
  for (const qint64 room : {qint64(0), qint64(700), qint64(1000), qint64(2500)}) {
    SCOPED_TRACE(room);
    for (const bool older : {false, true}) {
      if (older) writeFile(p("Liste.CSV"), "alt");
      else QFile::remove(p("Liste.CSV"));
      OutputFile f;
      ASSERT_TRUE(f.open(p("Liste.CSV")));
      bool written = true;
      {
        Budget budget(room);
        for (int i = 0; i < 3 && written; ++i) written = f.write(piece);
        if (written) written = f.commit();
      }
      EXPECT_FALSE(written);
      EXPECT_TRUE(f.failed());
      EXPECT_FALSE(f.write(piece));  // the first failure ends the file
      EXPECT_FALSE(f.commit());
      EXPECT_EQ(f.errorNumber(), ENOSPC);
      EXPECT_EQ(f.errorCode(), 39);
      EXPECT_EQ(f.error(), QStringLiteral("Die Datei %1 kann nicht geschrieben werden (der Datenträger ist voll).")
                               .arg(p("Liste.CSV")));
      EXPECT_EQ(names(), older ? QStringList{"Liste.CSV"} : QStringList{});
      if (older) {
        EXPECT_EQ(readFile(p("Liste.CSV")), QByteArray("alt"));
      }
    }
  }
}

TEST_F(OutputFiles, ANewFileNeverReplacesOneThatExists) {
  writeFile(p("Zeugnis.docx"), "vorhanden");
  OutputFile f;
  EXPECT_FALSE(f.open(p("Zeugnis.docx"), false));
  EXPECT_EQ(f.errorNumber(), EEXIST);
  // One that appears while the new one is written is not replaced either.
  OutputFile g;
  ASSERT_TRUE(g.open(p("Bericht.docx"), false));
  ASSERT_TRUE(g.write(QByteArray("neu")));
  writeFile(p("Bericht.docx"), "dazwischen");
  EXPECT_FALSE(g.commit());
  EXPECT_EQ(readFile(p("Bericht.docx")), QByteArray("dazwischen"));
  EXPECT_EQ(names(), (QStringList{"Bericht.docx", "Zeugnis.docx"}));
}

TEST_F(OutputFiles, AFileNeitherCommittedNorDiscardedIsRemoved) {
  {
    OutputFile f;
    ASSERT_TRUE(f.open(p("Abbruch.TXT")));
    ASSERT_TRUE(f.write(QByteArray("halb")));
  }
  EXPECT_TRUE(names().isEmpty());
}

TEST_F(OutputFiles, TheDeviceForThePdfWriterFollowsTheSameRule) {
  {
    OutputDevice d(p("Liste.pdf"));
    ASSERT_TRUE(d.open(QIODevice::WriteOnly));
    Budget budget(10);
    EXPECT_EQ(d.write(QByteArray(100, 'p')), -1);
    EXPECT_FALSE(d.commit());
    EXPECT_TRUE(d.file().error().contains(QStringLiteral("der Datenträger ist voll")));
  }
  EXPECT_TRUE(names().isEmpty());
  OutputDevice d(p("Liste.pdf"));
  ASSERT_TRUE(d.open(QIODevice::WriteOnly));
  EXPECT_EQ(d.write(QByteArray(100, 'p')), 100);
  ASSERT_TRUE(d.commit());
  EXPECT_EQ(readFile(p("Liste.pdf")), QByteArray(100, 'p'));
}

// The backup and the restore copy file by file: a copy that fills the disk
// names the full disk, and neither the target nor the file beside it stays.
TEST_F(OutputFiles, ACopyThatFillsTheDiskSaysSo) {
  ASSERT_TRUE(QDir().mkpath(p("quelle")));
  ASSERT_TRUE(QDir().mkpath(p("ziel")));
  writeFile(p("quelle/DEVUDAZI.DBF"), QByteArray(300000, 'd'));
  OpResult r;
  {
    Budget budget(100000);
    r = copyFile(p("quelle/DEVUDAZI.DBF"), p("ziel/DEVUDAZI.DBF"));
  }
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.errorCode, 39);
  ASSERT_EQ(r.errors.size(), 1);
  EXPECT_EQ(r.errors[0], p("ziel/DEVUDAZI.DBF") + QStringLiteral(": Schreibfehler (der Datenträger ist voll)"));
  EXPECT_TRUE(QDir(p("ziel")).entryList(QDir::Files | QDir::Hidden).isEmpty());
  // The whole tree the same way.
  {
    Budget budget(100000);
    r = copyTree(p("quelle"), p("ziel"));
  }
  EXPECT_FALSE(r.ok);
  ASSERT_FALSE(r.errors.isEmpty());
  EXPECT_TRUE(r.errors[0].endsWith(QStringLiteral("DEVUDAZI.DBF: Schreibfehler (der Datenträger ist voll)")));
  EXPECT_TRUE(QDir(p("ziel")).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

// Files written side by side (the tag files of a rebuild) share the room
// left: together they fill exactly that much, and each of them then finds
// the disk full.
TEST_F(OutputFiles, FilesWrittenSideBySideFillTheRoomLeftAndNoMore) {
  constexpr int kWriters = 8;
  constexpr qint64 kRoom = 4096;
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    std::vector<int> fds;
    for (int i = 0; i < kWriters; ++i) {
      fds.push_back(::open(QFile::encodeName(p(QStringLiteral("Teil%1-%2").arg(round).arg(i))).constData(),
                           O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
      ASSERT_GE(fds.back(), 0);
    }
    std::atomic<int> full{0};
    {
      Budget budget(kRoom);
      std::vector<std::thread> writers;
      for (const int fd : fds)
        writers.emplace_back([fd, &full] {
          // More than the whole room each: every writer must meet the full disk.
          for (qint64 n = 0; n <= kRoom; n += 16)
            if (!writeAll(fd, "0123456789abcdef", 16)) {
              if (errno == ENOSPC) ++full;
              return;
            }
        });
      for (std::thread& w : writers) w.join();
    }
    qint64 written = 0;
    for (const int fd : fds) {
      written += fileSize(fd);
      ::close(fd);
    }
    EXPECT_EQ(written, kRoom);
    EXPECT_EQ(full.load(), kWriters);
  }
}

} // namespace

// An export onto a name a colleague put as a link in a sticky folder others
// write (as /tmp): only he may replace it there, so the export names the link
// before it writes anything, instead of failing at the end with the system's
// bare "Operation not permitted"; the link and what it points to stay.
TEST_F(OutputFiles, AColleaguesLinkInAStickyFolderIsNamed) {
  if (!qv::test::colleagueAvailable()) GTEST_SKIP() << "needs root to act as a colleague and the clerk";
  ASSERT_EQ(::chmod(QFile::encodeName(tmp.path()).constData(), 0755), 0);
  const QString sticky = p("tmp");
  ASSERT_TRUE(QDir().mkdir(sticky));
  ASSERT_EQ(::chmod(QFile::encodeName(sticky).constData(), 01777), 0);
  const QString target = sticky + "/export.csv";
  ASSERT_TRUE(qv::test::plantLinkAsColleague(p("ziel.csv"), target));
  const int result = qv::test::inChild(
      [&] {
        OutputFile out;
        if (out.open(target) && out.write("Zeile\r\n") && out.commit()) return 1;
        const QString why = out.error();
        if (why.contains(QStringLiteral("Operation not permitted"))) return 2;
        if (!why.contains(QStringLiteral("Verknüpfung")) || !why.contains(target)) return 3;
        return out.errorCode() == linkRefusedCode ? 0 : 4;
      },
      qv::test::kClerkUid, qv::test::kOfficeGid);
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(QFileInfo(target).isSymLink());
  EXPECT_FALSE(QFileInfo::exists(p("ziel.csv")));
  EXPECT_EQ(QDir(sticky).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System),
            QStringList{"export.csv"});
}
