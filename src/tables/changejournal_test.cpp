// The journal of a change of more than one record or file: its note's form,
// a change stopped after each of its writes and then recovered (also with the
// recovery itself stopped), a note held by a program still at work, a field
// a colleague changed since, and a note of another user, who may take only
// the steps every user of the data folder could take himself.
#include "platform/os/files.h"
#include "tables/changejournal.h"
#include "tables/datpruef.h"

#include "platform/os/datagate.h"
#include "platform/os/ownwork.h"
#include "platform/xbase/fileio.h"
#include "platform/xbase/filelock.h"
#include "platform/xbase/table.h"
#include "settings/globals.h"
#include "tables/opendb.h"
#include "tables/structures.h"
#include "tables/tabledriver.h"
#include "testsupport/changeprobe.h"
#include "testsupport/childrun.h"
#include "testsupport/colleague.h"
#include "testsupport/otheruser.h"
#include "testsupport/ownworkat.h"
#include "testsupport/testenv.h"

#include <QCryptographicHash>
#include <functional>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QTemporaryDir>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace qv;

namespace {

const QString& kTable = test::kProbeTable;
// A note as the program writes it: written by its writer alone.
const QFile::Permissions kNoteMode = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;

class ChangeJournal : public test::ProbeTableTest {
protected:
  void SetUp() override {
    ProbeTableTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(test::makeProbeTable(folder, kTable));
    ::chmod(QFile::encodeName(folder + "Tabellen").constData(), 0770);
    snapshot = test::snapshotTree(folder);
  }
  QMap<QString, QByteArray> snapshot;
  // The data folder as SetUp left it (or as *from holds it). What a step
  // took stays the same file: a file the tree holds under another name now
  // goes back under its name (the journal notes files, not names), and a
  // file still standing gets its bytes in place.
  void restore(const QMap<QString, QByteArray>* from = nullptr) {
    const QMap<QString, QByteArray>& tree = from ? *from : snapshot;
    QStringList standing;
    for (const QString& f : QDir(folder).entryList(QDir::Files | QDir::Hidden)) standing << f;
    for (const QString& f : QDir(folder + "Tabellen").entryList(QDir::Files | QDir::Hidden)) standing << "Tabellen/" + f;
    for (auto s = tree.cbegin(); s != tree.cend(); ++s) {
      if (s.value() == "<dir>" || standing.contains(s.key())) continue;
      for (const QString& f : standing)
        if (!tree.contains(f) && test::readFile(folder + f) == s.value() && QFile::rename(folder + f, folder + s.key())) {
          standing.removeAll(f);
          standing << s.key();
          break;
        }
    }
    for (const QString& f : standing)
      if (!tree.contains(f)) QFile::remove(folder + f);
    for (auto s = tree.cbegin(); s != tree.cend(); ++s) {
      if (s.value() == "<dir>") continue;
      QFile file(folder + s.key());
      if (standing.contains(s.key()) && file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        file.write(s.value());
        continue;
      }
      test::writeFile(folder + s.key(), s.value(), s.key().endsWith(".AEN") ? kNoteMode : QFile::Permissions());
      // A note written anew is the one its run left: its record proves it.
      if (s.key().endsWith(".AEN")) test::recordOwnWorkAt(folder + s.key(), os::tokenOfMark(s.value().split('\n').value(1)));
    }
  }
  // The change stopped right after its note was written whole: nothing applied.
  void stopAfterNote() {
    for (qint64 k = 0; k < 50; ++k) {
      restore();
      xbase::detail::setWriteLimitForTests(k);
      runChange();
      xbase::detail::setWriteLimitForTests(-1);
      if (tables::changeNoted(folder, kTable)) return;
    }
    ADD_FAILURE() << "no note written";
  }

  // The change: a new record Dietz linked to Adler (NR 1), Adler closed with
  // a note text, Adler's task table moved to Dietz's name.
  tables::JournalContent planned;
  tables::ChangeOutcome runChange(QString* why = nullptr) {
    auto t = open();
    tables::ChangeNote note(folder, kTable, QStringLiteral("Probe"));
    if (!test::noteDietzAndClosedAdler(*t, note)) return tables::ChangeOutcome::Failed;
    note.move(QStringLiteral("Tabellen/A_Adler.TAB"), QStringLiteral("Tabellen/A_Dietz.TAB"));
    planned = note.content();
    QString w;
    if (!note.write(*t, &w)) {
      if (why) *why = w;
      return tables::ChangeOutcome::Failed;
    }
    planned = note.content();  // with the identities it noted
    const tables::ChangeOutcome o = note.apply(*t);
    t->unlock();
    return o;
  }

  // Records as text (name, number, closed, note) and the task tables.
  QStringList state() { return test::probeState(folder, kTable); }
  QStringList leftovers() {
    QStringList l;
    for (const QString& f : QDir(folder).entryList(QDir::Files | QDir::Hidden))
      if (f.contains(".AEN") || f.contains(".~")) l << f;
    return l;
  }
  tables::ChangeOutcome recover() {
    auto t = open();
    return tables::recoverChange(*t, folder, kTable);
  }
};

// Back to the mount the variant the tests run in plays (rename flags, hard
// links refused or not), after a part that played another.
void backToTheVariant() {
  os::detail::setRenameFlagsRefusedForTests(!qEnvironmentVariableIsEmpty("QV_TEST_REFUSE_RENAME_FLAGS"));
  os::detail::setHardLinksRefusedForTests(!qEnvironmentVariableIsEmpty("QV_TEST_REFUSE_HARD_LINKS"));
}

TEST_F(ChangeJournal, TheNoteReadsBackAndAnyChangedByteIsRefused) {
  tables::JournalContent c;
  c.table = kTable;
  c.what = QStringLiteral("Massenänderung");
  c.records.push_back({3, false, "AB", "AC", {}});
  c.records.push_back({4, true, {}, "XYZ", {"NAME", "NR"}});
  c.moves.push_back({"a b/ä.TAB", "c/d.TAB"});
  const QByteArray bytes = tables::serializeJournal(c);
  tables::JournalContent back;
  QString why;
  ASSERT_TRUE(tables::parseJournal(bytes, &back, &why)) << why.toStdString();
  EXPECT_EQ(back.what, c.what);
  ASSERT_EQ(back.records.size(), 2u);
  EXPECT_EQ(back.records[0].after, QByteArray("AC"));
  EXPECT_EQ(back.records[1].identity, QStringList({"NAME", "NR"}));
  ASSERT_EQ(back.moves.size(), 1u);
  EXPECT_EQ(back.moves[0].from, QStringLiteral("a b/ä.TAB"));
  // Cut short, one byte changed, a move out of the data folder: refused.
  struct Case {
    const char* name;
    QByteArray bytes;
  } cases[] = {
      {"cut short", bytes.left(bytes.size() - 10)},
      {"without its checksum line", bytes.left(bytes.indexOf("PRUEFSUMME"))},
      {"a byte changed", QByteArray(bytes).replace("SATZ 3", "SATZ 5")},
      {"empty", QByteArray()},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_FALSE(tables::parseJournal(k.bytes, &back, &why));
  }
  tables::JournalContent out = c;
  out.moves = {{"../fremd.TAB", "x.TAB"}};
  EXPECT_FALSE(tables::parseJournal(tables::serializeJournal(out), &back, &why));
  out.moves = {{"/etc/passwd", "x.TAB"}};
  EXPECT_FALSE(tables::parseJournal(tables::serializeJournal(out), &back, &why));
}

TEST_F(ChangeJournal, AKillAfterEveryWriteEndsWhollyOldOrWhollyNewAfterRecovery) {
  const QStringList before = state();
  ASSERT_EQ(runChange(), tables::ChangeOutcome::Applied);
  const QStringList after = state();
  // Worked out by hand: Adler closed with the text, Dietz appended, the table renamed.
  EXPECT_EQ(after, QStringList({"Adler|1|T|abgeschlossen|", "Berg|1|F||", "Cramer|1|F||",
                                "Dietz|1|F||", "file A_Dietz.TAB"}));
  EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(' ').toStdString();
  bool sawNote = false;
  for (qint64 k = 0;; ++k) {
    SCOPED_TRACE(k);
    restore();
    // The stopped run ends (a process of its own): what it wrote beside is
    // an ended run's, which the start's clean-up proves by its record.
    const int code = test::inChild([&] {
      xbase::detail::setWriteLimitForTests(k);
      const tables::ChangeOutcome o = runChange();
      return (xbase::detail::writesStoppedForTests() ? 100 : 0) + int(o);
    });
    ASSERT_LT(code, 200);
    const tables::ChangeOutcome o = tables::ChangeOutcome(code % 100);
    const bool stopped = code >= 100;
    const bool noted = tables::changeNoted(folder, kTable);
    sawNote = sawNote || noted;
    // The next holder of the table.
    const tables::ChangeOutcome r = recover();
    EXPECT_EQ(r, noted ? tables::ChangeOutcome::Applied : tables::ChangeOutcome::None);
    // Stopped before its note was whole: nothing of it; else all of it.
    EXPECT_EQ(state(), !noted && stopped ? before : after);
    // Nothing more to do at the start after it, and nothing left once the
    // start has swept what a stopped write left beside its name.
    EXPECT_EQ(recover(), tables::ChangeOutcome::None);
    xbase::removeLeftoverFiles(folder, {kTable + ".AEN"});
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(' ').toStdString();
    if (!stopped) {
      EXPECT_EQ(o, tables::ChangeOutcome::Applied);
      break;
    }
  }
  EXPECT_TRUE(sawNote);
}

// The records a journal changed reach the disk before any of its moves is
// taken and before the journal goes: a power failure after the journal went
// cannot leave the files moved and the records as they were.
TEST_F(ChangeJournal, TheRecordsAreSyncedWhileTheJournalAndTheOldNamesStillStand) {
  QStringList seen;
  xbase::detail::setTableSyncedForTests([&](const QString& path) {
    seen << QFileInfo(path).fileName().toUpper() + (tables::changeNoted(folder, kTable) ? " noted" : " not noted") +
                (QFileInfo::exists(folder + "Tabellen/A_Adler.TAB") ? ", Adler's table unmoved" : ", Adler's table moved");
  });
  EXPECT_EQ(runChange(), tables::ChangeOutcome::Applied);
  xbase::detail::setTableSyncedForTests(nullptr);
  EXPECT_EQ(seen, QStringList{kTable.toUpper() + ".DBF noted, Adler's table unmoved"});
  EXPECT_FALSE(tables::changeNoted(folder, kTable));
}

TEST_F(ChangeJournal, ARecoveryStoppedItselfIsFinishedByTheNextOne) {
  // Stopped right after the note was written: the whole change is the recovery's.
  stopAfterNote();
  ASSERT_TRUE(tables::changeNoted(folder, kTable));
  const QMap<QString, QByteArray> noted = test::snapshotTree(folder);
  ASSERT_EQ(recover(), tables::ChangeOutcome::Applied);
  const QStringList after = state();
  for (qint64 k = 0;; ++k) {
    SCOPED_TRACE(k);
    restore(&noted);
    xbase::detail::setWriteLimitForTests(k);
    const tables::ChangeOutcome first = recover();
    const bool stopped = xbase::detail::writesStoppedForTests();
    xbase::detail::setWriteLimitForTests(-1);
    if (stopped) {
      EXPECT_NE(first, tables::ChangeOutcome::Applied);
      EXPECT_TRUE(tables::changeNoted(folder, kTable));
      EXPECT_EQ(recover(), tables::ChangeOutcome::Applied);
    }
    EXPECT_EQ(state(), after);
    // Exactly one Dietz, whatever the first recovery had appended.
    EXPECT_EQ(state().filter("Dietz|").size(), 1);
    EXPECT_FALSE(tables::changeNoted(folder, kTable));
    if (!stopped) break;
  }
}

TEST_F(ChangeJournal, ANoteHeldByAProgramAtWorkIsLeftAlone) {
  tables::JournalContent c;
  c.token = os::newWorkToken();
  c.table = kTable;
  c.what = QStringLiteral("Probe");
  auto t = open();
  QByteArray before, after;
  ASSERT_TRUE(t->goTo(2) && t->lockRecord(2));
  ASSERT_TRUE(t->stageUpdate([](xbase::Table& r) { return r.putNumber("NR", 19); }, &before, &after));
  t->unlock();
  c.records.push_back({2, false, before, after, {}});
  const QString path = tables::changeNotePath(folder, kTable);
  test::writeFile(path, tables::serializeJournal(c), kNoteMode);
  ASSERT_TRUE(test::recordOwnWorkAt(path, c.token));
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR);
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(xbase::lockRange(fd, os::kBesideMarkOffset, 1, xbase::LockKind::Write));
  EXPECT_EQ(tables::recoverChange(*t, folder, kTable), tables::ChangeOutcome::Busy);
  EXPECT_EQ(state()[1], QStringLiteral("Berg|1|F||"));
  ::close(fd);
  EXPECT_EQ(tables::recoverChange(*t, folder, kTable), tables::ChangeOutcome::Applied);
  EXPECT_EQ(state()[1], QStringLiteral("Berg|19|F||"));
  EXPECT_FALSE(tables::changeNoted(folder, kTable));
}

// The note closes Adler (ZU F -> T) and gives him the text "abgeschlossen"
// (NOTIZ empty before). A colleague writes Adler meanwhile: the step is taken
// only while each of those two fields holds its old or its new bytes; where
// it is not, the change takes none of its further steps (Adler's task
// table stays under his name) and stays, named in a box.
TEST_F(ChangeJournal, ARecordAColleagueChangedSinceIsTakenOnlyWhereItHoldsTheNotedBytes) {
  struct Case {
    const char* name;
    std::function<bool(xbase::Table&)> colleague;
    const char* adler;  // Adler after the recovery
    bool whole;         // the change said to be finished
  } cases[] = {
      {"a third text in a field the note changes: the record stays his",
       [](xbase::Table& r) { return r.putString("NOTIZ", "vom Kollegen"); }, "Adler|1|F|vom Kollegen|", false},
      {"the note's new value in one field: the rest is taken",
       [](xbase::Table& r) { return r.putLogical("ZU", true); }, "Adler|1|T|abgeschlossen|", true},
      {"a field the note does not change: taken, his field stays",
       [](xbase::Table& r) { return r.putNumber("NR", 7); }, "Adler|7|T|abgeschlossen|", true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    TearDown();
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    SetUp();
    stopAfterNote();
    {
      auto t = open();
      ASSERT_TRUE(t->goTo(1) && t->lockRecord(1));
      ASSERT_TRUE(t->updateWith(k.colleague));
      t->unlock();
    }
    QString protocol;
    auto t = open();
    test::boxes().clear();
    ASSERT_EQ(tables::recoverChange(*t, folder, kTable, &protocol), k.whole ? tables::ChangeOutcome::Applied : tables::ChangeOutcome::Left);
    t.reset();
    EXPECT_EQ(state()[0], QString::fromUtf8(k.adler));
    const QString boxes = test::boxes().shown().isEmpty() ? QString() : test::boxes().shown().last().text;
    EXPECT_EQ(boxes.contains("Satz 1: die Felder NOTIZ") && boxes.contains("ihre weiteren Schritte warten daher"), !k.whole)
        << boxes.toStdString();
    EXPECT_EQ(protocol.contains("Probe"), k.whole) << protocol.toStdString();
    EXPECT_EQ(state().contains("file A_Adler.TAB"), !k.whole);
    EXPECT_EQ(tables::changeNoted(folder, kTable), !k.whole);
  }
}

// A record change is noted by the fields it touches: the other bytes of
// its images are zero, and the note holds the record's length and its bytes
// from the first to the last not zero before or after; a new record whole.
// The probe table's records are 29 bytes: the deleted mark, NAME (1-12), NR
// (13-17), ZU (18), NOTIZ (19-28, a memo's block number).
TEST(ChangeJournalForm, ARecordChangeReadsBackAsTheBytesItNoted) {
  // A record image of zero bytes (29 unless said) with bytes put at the offsets given.
  const auto image = [](std::initializer_list<std::pair<int, QByteArray>> at, int length = 29) {
    QByteArray r(length, '\0');
    for (const auto& [offset, bytes] : at) r.replace(offset, bytes.size(), bytes);
    return r;
  };
  struct Case {
    const char* name;
    tables::NotedRecord record;
    QByteArray line;  // its line in the note, written out by hand
  } cases[] = {
      {"one byte: the deleted mark", {7, false, image({{0, " "}}), image({{0, "*"}}), {}}, "SATZ 7 29 0 20 2a"},
      {"two fields",
       {2, false, image({{1, "Berg        "}, {18, "F"}}), image({{1, "Bergmann    "}, {18, "T"}}), {}},
       "SATZ 2 29 1 426572672020202020202020" "0000000000" "46 426572676d616e6e20202020" "0000000000" "54"},
      {"a memo field's block number", {3, false, image({{19, "          "}}), image({{19, "        12"}}), {}},
       "SATZ 3 29 19 20202020202020202020 20202020202020203132"},
      {"a change noted whole", {5, false, "AB", "AC", {}}, "SATZ 5 2 0 4142 4143"},
      {"a field far into a long record", {8, false, image({{200, "A"}}, 300), image({{200, "B"}}, 300), {}}, "SATZ 8 300 200 41 42"},
      {"the first byte of a block", {10, false, image({{64, "A"}}, 300), image({{64, "B"}}, 300), {}}, "SATZ 10 300 64 41 42"},
      {"a long record's last byte", {11, false, image({{299, "A"}}, 300), image({{299, "B"}}, 300), {}}, "SATZ 11 300 299 41 42"},
      {"a long record's mark and a far field",
       {9, false, image({{0, " "}, {250, "A"}}, 300), image({{0, "*"}, {250, "B"}}, 300), {}},
       "SATZ 9 300 0 20" + QByteArray(249 * 2, '0') + "41 2a" + QByteArray(249 * 2, '0') + "42"},
      {"a new record, whole", {4, true, {}, "XY", {"NAME", "NR"}}, "NEU 4 5859 " + QByteArray("NAME,NR").toHex()},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    tables::JournalContent c;
    c.table = kTable;
    c.what = QStringLiteral("Probe");
    c.records.push_back(k.record);
    const QByteArray bytes = tables::serializeJournal(c);
    EXPECT_TRUE(bytes.startsWith("QV-AENDERUNG 3\n"));
    EXPECT_TRUE(bytes.contains('\n' + k.line + '\n')) << bytes.toStdString();
    tables::JournalContent back;
    QString why;
    ASSERT_TRUE(tables::parseJournal(bytes, &back, &why)) << why.toStdString();
    ASSERT_EQ(back.records.size(), 1u);
    const tables::NotedRecord& r = back.records[0];
    EXPECT_EQ(r.recno, k.record.recno);
    EXPECT_EQ(r.append, k.record.append);
    EXPECT_EQ(r.before, k.record.before);
    EXPECT_EQ(r.after, k.record.after);
    EXPECT_EQ(r.identity, k.record.identity);
  }
}

// A move's line names both paths in hex (UTF-8) and each part's noted
// identity (device:inode, with the birth time where one is known; "-"
// nothing stood there, "?" not noted, "." no new name); the checksum line
// closes the text. The lines written out by hand, the checksum by Qt's own
// hash.
TEST(ChangeJournalForm, AMoveIsWrittenAsItsLineAndReadsBack) {
  const auto known = [](dev_t dev, ino_t ino, bool birth, qint64 sec, quint32 nsec) {
    return tables::NotedIdent::known(os::trust::Ident{dev, ino, birth, sec, nsec});
  };
  const tables::NotedIdent k1 = known(1, 2, true, 3, 4), k2 = known(5, 6, false, 0, 0),
                           k3 = known(~dev_t(0), 42, true, -9, 4294967295u), none = tables::NotedIdent::none();
  using Kind = tables::NotedMove::Kind;
  struct Case {
    const char* name;
    tables::NotedMove move;
    bool undo;
    QByteArray line;
  } cases[] = {
      {"a rename through a folder", {"a/b", "c", Kind::Rename, {k1, k2}, {none}}, false, "DATEI 612f62 63 1:2:3:4,5:6 -"},
      {"a removal", {"x", "", Kind::Rename, {k3}, {}}, false, "DATEI 78  18446744073709551615:42:-9:4294967295 ."},
      {"a replacement whose ways were not noted", {"a/b", QString::fromUtf8("ä"), Kind::Replace, {}, {}}, false, "ERSETZE 612f62 c3a4 ?,? ?"},
      {"a way noted in part", {"a/b/c", "c", Kind::Rename, {k2}, {k1}}, false, "DATEI 612f622f63 63 5:6,?,? 1:2:3:4"},
      {"an exchange", {"x", "c", Kind::Exchange, {k2}, {k1}}, false, "TAUSCH 78 63 5:6 1:2:3:4"},
      {"a name of the undo", {"a/x", "", Kind::Rename, {none, k2}, {}}, true, "ZURUECK 612f78 -,5:6"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    tables::JournalContent c;
    c.anchor = "/d";
    c.anchorId = k3;
    c.what = QStringLiteral("Probe");
    (k.undo ? c.undo : c.moves).push_back(k.move);
    const QByteArray bytes = tables::serializeJournal(c);
    const QByteArray body = bytes.left(bytes.indexOf("PRUEFSUMME "));
    EXPECT_EQ(bytes, body + "PRUEFSUMME " + QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex() + "\n");
    EXPECT_EQ(body, "QV-AENDERUNG 3\nANKER 2f64 18446744073709551615:42:-9:4294967295\nTABELLE \nVORGANG 50726f6265\n" + k.line + "\n");
    tables::JournalContent back;
    QString why;
    ASSERT_TRUE(tables::parseJournal(bytes, &back, &why)) << why.toStdString();
    ASSERT_EQ(back.moves.size() + back.undo.size(), 1u);
    const tables::NotedMove& m = k.undo ? back.undo[0] : back.moves[0];
    EXPECT_EQ(m.from, k.move.from);
    EXPECT_EQ(m.to, k.move.to);
    EXPECT_EQ(tables::serializeJournal(back), bytes);
  }
}

// A move's names are read back only as paths relative to the journal's
// folder: plain parts joined by "/" (no empty part, no "." or "..", no
// backslash, no control character below 32; the character 127 and names
// that merely begin with dots are plain).
TEST(ChangeJournalForm, OnlyPathsOfPlainPartsReadBack) {
  const std::pair<const char*, bool> cases[] = {
      {"a/b.TAB", true},  {"a/.x", true},   {"..x/b", true},   {"a/...", true},   {"X\x7fY.DBF", true},
      {"a/../b", false},  {"./x", false},   {"a/./b", false},  {"a//b", false},   {"a/", false},
      {"/a", false},      {"..", false},    {".", false},      {"a\\b", false}, {"a\x01", false},
  };
  for (const auto& [name, plain] : cases) {
    SCOPED_TRACE(name);
    for (const bool undo : {false, true}) {
      tables::JournalContent c;
      (undo ? c.undo : c.moves).push_back({QString::fromUtf8(name), undo ? QString() : QStringLiteral("x")});
      tables::JournalContent back;
      QString why;
      EXPECT_EQ(tables::parseJournal(tables::serializeJournal(c), &back, &why), plain);
    }
  }
}

// The run notes a deletion as its one byte and the examinee's key (NAME,
// the same bytes before and after), and takes it.
TEST_F(ChangeJournal, ADeletionIsNotedAsItsMarkAndTheExamineesKey) {
  auto t = open();
  ASSERT_TRUE(t->goTo(2) && t->lockRecord(2));
  const QByteArray before = t->recordImage();
  const QByteArray after = '*' + before.mid(1);
  tables::ChangeNote note(folder, kTable, QStringLiteral("Löschen"));
  note.change(2, before, after);
  QString why;
  ASSERT_TRUE(note.write(*t, &why)) << why.toStdString();
  const QByteArray text = test::readFile(tables::changeNotePath(folder, kTable));
  EXPECT_TRUE(text.contains("\nSATZ 2 29 0 20426572672020202020202020 2a426572672020202020202020\n")) << text.toStdString();
  ASSERT_EQ(note.apply(*t), tables::ChangeOutcome::Applied);
  t->unlock();
  t.reset();
  EXPECT_EQ(state()[1], QStringLiteral("Berg|1|F||*"));
}

// A note of the form before (whole record images), written here byte by
// byte as this user's run left it (its mark, his record of it), is still
// taken: Berg's number 1 becomes 19.
TEST_F(ChangeJournal, ANoteOfTheFormerFormIsStillTaken) {
  // Berg's record as the file holds it (the header's length in bytes 8-9).
  const QByteArray dbf = test::readFile(folder + kTable + ".DBF");
  ASSERT_GT(dbf.size(), 64);
  const int header = uchar(dbf[8]) | uchar(dbf[9]) << 8;
  const QByteArray before = dbf.mid(header + 29, 29);
  ASSERT_EQ(before.mid(1, 17), QByteArray("Berg            1"));
  QByteArray after = before;
  after.replace(13, 5, "   19");
  const QByteArray token = os::newWorkToken();
  QByteArray body = "QV-AENDERUNG 2\n" + os::markText(token) + "TABELLE PROBE\nVORGANG " + QByteArray("Probe").toHex() + "\nSATZ 2 " +
                    before.toHex() + ' ' + after.toHex() + '\n';
  body += "PRUEFSUMME " + QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex() + '\n';
  const QString path = tables::changeNotePath(folder, kTable);
  test::writeFile(path, body, kNoteMode);
  ASSERT_TRUE(test::recordOwnWorkAt(path, token));
  EXPECT_EQ(recover(), tables::ChangeOutcome::Applied);
  EXPECT_EQ(state()[1], QStringLiteral("Berg|19|F||"));
  EXPECT_FALSE(QFile::exists(path));
}

// A colleague (another user) writes a field the note touches between the
// note and its recovery: the record is left whole as he left it, named, and
// the change waits with Adler's task table.
TEST_F(ChangeJournal, AColleaguesFieldInANotedSpanLeavesTheRecordWhole) {
  if (!test::canPlayOtherUser()) GTEST_SKIP() << "a second user needs root here";
  stopAfterNote();
  ASSERT_TRUE(tables::changeNoted(folder, kTable));
  const QString dbf = folder + kTable + ".DBF";
  ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
  ASSERT_EQ(::chmod(QFile::encodeName(dbf).constData(), 0666), 0);
  const int header = uchar(test::readFile(dbf)[8]) | uchar(test::readFile(dbf)[9]) << 8;
  // Adler's NOTIZ (bytes 19-28 of record 1) gets block 77 from him.
  const QByteArray path = QFile::encodeName(dbf);
  ASSERT_TRUE(test::asColleague([&] {
    const int fd = ::open(path.constData(), O_WRONLY);
    const bool ok = fd >= 0 && ::pwrite(fd, "        77", 10, header + 19) == 10;
    return ::close(fd) == 0 && ok;
  }));
  const QByteArray his = test::readFile(dbf).mid(header, 29);
  QString protocol;
  test::boxes().clear();
  {
    auto t = open();
    ASSERT_EQ(tables::recoverChange(*t, folder, kTable, &protocol), tables::ChangeOutcome::Left);
  }
  EXPECT_EQ(test::readFile(dbf).mid(header, 29), his);
  ASSERT_FALSE(test::boxes().shown().isEmpty());
  const QString box = test::boxes().shown().last().text;
  EXPECT_TRUE(box.contains("Satz 1: die Felder NOTIZ") && box.contains("ihre weiteren Schritte warten daher")) << box.toStdString();
  EXPECT_TRUE(state().contains("file A_Adler.TAB"));
  EXPECT_TRUE(tables::changeNoted(folder, kTable));
}

TEST_F(ChangeJournal, ANoteNotProvenTakesOnlyTheStepsItsWriterMayTake) {
  const bool root = ::geteuid() == 0;  // only root can give the note another owner
  constexpr uid_t kWriter = 1234;       // a user of no group
  struct Case {
    const char* name;
    bool proven;      // the note as this user's run wrote and recorded it
    bool withMove;
    uid_t tableOwner, folderOwner;
    mode_t folderMode;
    bool applied;
  } cases[] = {
      {"this user's proven note, a move in a folder only he may write", true, true, 0, 0, 0700, true},
      {"another's note, records of a table of his own", false, false, kWriter, 0, 0700, true},
      {"another's note, records of a table he may not write", false, false, 0, 0, 0700, false},
      {"another's note, a move in a folder of his own", false, true, kWriter, kWriter, 0755, true},
      {"another's note, a move in a folder only its owner may write", false, true, kWriter, 0, 0755, false},
      {"another's note, a move of another's file in a sticky folder", false, true, kWriter, 0, 01777, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    if (!k.proven && !root) continue;
    TearDown();
    // Each case's note another file (see test::setAside): named once each.
    test::setAside(folder);
    QDir().mkpath(folder);
    SetUp();
    stopAfterNote();
    ::chmod(QFile::encodeName(folder + "Tabellen").constData(), k.folderMode);
    ASSERT_EQ(::chown(QFile::encodeName(folder + "Tabellen").constData(), k.folderOwner, 0), 0);
    for (const char* f : {"PROBE.DBF", "PROBE.FPT", "PROBE.CDX"})
      if (QFile::exists(folder + f)) {
        ASSERT_EQ(::chown(QFile::encodeName(folder + f).constData(), k.tableOwner, 0), 0);
      }
    const QString path = tables::changeNotePath(folder, kTable);
    if (!k.proven) {
      // The same note as another user's program would have left it: another
      // file (no record of this user's proves it), another owner.
      tables::JournalContent c = planned;
      if (!k.withMove) c.moves.clear();
      QFile::remove(path);
      test::writeFile(path, tables::serializeJournal(c), kNoteMode);
      ASSERT_EQ(::chown(QFile::encodeName(path).constData(), kWriter, kWriter), 0);
    }
    const QStringList before = state();
    // Where he may write the table, its record steps are his to take and are
    // taken at their turn; the move after them is not.
    const QStringList partly = k.tableOwner == kWriter
                                   ? QStringList{"Adler|1|T|abgeschlossen|", "Berg|1|F||", "Cramer|1|F||", "Dietz|1|F||", "file A_Adler.TAB"}
                                   : before;
    test::boxes().clear();
    const tables::ChangeOutcome o = recover();
    EXPECT_EQ(o, k.applied ? tables::ChangeOutcome::Applied : tables::ChangeOutcome::Left);
    if (k.applied) {
      EXPECT_EQ(state().filter("Dietz|").size(), 1);
      EXPECT_FALSE(tables::changeNoted(folder, kTable));
    } else {
      // Nothing beyond his rights applied, nothing said removed; the box
      // names the note, its owner and what to do, once.
      EXPECT_EQ(state(), partly);
      // The note stays, and stands in nobody's way (the recovery passes it by).
      EXPECT_TRUE(QFile::exists(path));
      EXPECT_FALSE(tables::changeNoted(folder, kTable));
      ASSERT_EQ(test::boxes().shown().size(), 1);
      const QString text = test::boxes().shown().last().text;
      EXPECT_TRUE(text.contains(path) && text.contains("Administrator") && text.contains("1234")) << text.toStdString();
      test::boxes().clear();
      EXPECT_EQ(recover(), tables::ChangeOutcome::Left);
      EXPECT_TRUE(test::boxes().shown().isEmpty());
      EXPECT_EQ(state(), partly);
    }
  }
}

// A note of this user's own that his record does not prove (written anew,
// not by his run: a copy of a note, as a restore or another program brings
// it) is nobody's word, though he could take every step of it himself:
// nothing of it is taken, a box names it once (a copy may have brought it,
// how to be rid of it), it stays and blocks nothing.
TEST_F(ChangeJournal, AnUnprovenNoteOfTheUsersOwnIsNobodysWord) {
  ::chmod(QFile::encodeName(folder + "Tabellen").constData(), 0700);
  stopAfterNote();
  const QString path = tables::changeNotePath(folder, kTable);
  // Another file (the old one kept aside: a mount without birth times would
  // hand a removed file's number to the next one made).
  ASSERT_TRUE(test::setAside(path));
  test::writeFile(path, tables::serializeJournal(planned), kNoteMode);
  const QStringList before = state();
  test::boxes().clear();
  EXPECT_FALSE(tables::changeNoted(folder, kTable));
  EXPECT_EQ(recover(), tables::ChangeOutcome::Left);
  EXPECT_EQ(state(), before);
  EXPECT_TRUE(QFile::exists(path));
  ASSERT_EQ(test::boxes().shown().size(), 1);
  const QString text = test::boxes().shown()[0].text;
  EXPECT_TRUE(text.contains(path) && text.contains("eine Kopie") && text.contains("vom Administrator prüfen, aber nicht entfernen")) << text.toStdString();
}

// An empty file under the note's name is no note and blocks nothing: the
// placeholder a run killed inside the file server's reservation step left
// (rename flags and hard links refused) goes at the next recovery, and the
// road goes on; an empty file of another user, or of a run at work, stays.
TEST_F(ChangeJournal, APlaceholderUnderTheNotesNameNeverBlocks) {
  const QString path = tables::changeNotePath(folder, kTable);
  // The task tables' folder the clerk's alone here: its renames take the
  // reservation step of such a mount too.
  ::chmod(QFile::encodeName(folder + "Tabellen").constData(), 0700);
  const QStringList before = state();
  // Killed between the reservation of the note's name and the rename over it.
  const int killed = test::inChild([&] {
    os::detail::setRenameFlagsRefusedForTests(true);
    os::detail::setHardLinksRefusedForTests(true);
    os::detail::setBeforeReservedRenameForTests([] { ::_exit(7); });
    runChange();
    return 0;
  });
  ASSERT_EQ(killed, 7);
  ASSERT_TRUE(QFile::exists(path));
  ASSERT_EQ(QFileInfo(path).size(), 0);
  EXPECT_EQ(state(), before);
  EXPECT_EQ(recover(), tables::ChangeOutcome::None);
  EXPECT_FALSE(QFile::exists(path));
  // The road on the same mount goes on.
  os::detail::setRenameFlagsRefusedForTests(true);
  os::detail::setHardLinksRefusedForTests(true);
  const tables::ChangeOutcome again = runChange();
  backToTheVariant();
  EXPECT_EQ(again, tables::ChangeOutcome::Applied);
  EXPECT_EQ(state().filter("Dietz|").size(), 1);
  EXPECT_FALSE(QFile::exists(path));

  // An empty file of this run (at work), one of this user's older than this
  // run that no record names (not a reservation of his runs: each announces
  // or records the name before it reserves it) and, where a second user can
  // be played, of a colleague: nothing to apply, and left as it stands.
  for (const char* whose : {"this run's", "older, named by no record", "a colleague's"}) {
    SCOPED_TRACE(whose);
    const bool colleague = qstrcmp(whose, "a colleague's") == 0;
    if (colleague && !test::canPlayOtherUser()) continue;
    test::writeFile(path, QByteArray());
    if (colleague) {
      ASSERT_EQ(::chown(QFile::encodeName(path).constData(), test::kColleagueUid, test::kOfficeGid), 0);
    }
    if (qstrcmp(whose, "older, named by no record") == 0) {
      const struct timeval past[2] = {{1000000000, 0}, {1000000000, 0}};
      ASSERT_EQ(::utimes(QFile::encodeName(path).constData(), past), 0);
    }
    test::boxes().clear();
    EXPECT_EQ(recover(), tables::ChangeOutcome::None);
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_TRUE(test::boxes().shown().isEmpty());
    QFile::remove(path);
  }
}

// A data folder the group may write (2775) on a file server without rename
// flags and hard links: the note takes its name through a reservation; the
// change is saved, and stopped after any write it ends wholly old or wholly
// new after the next recovery, with nothing left under the note's name.
TEST_F(ChangeJournal, AGroupWritableDataFolderOnAMountWithoutRenameFlagsAndLinksSavesItsChanges) {
  ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 02775), 0);
  // The task tables' folder the clerk's alone (its renames take the
  // reservation step, which such a folder allows).
  ::chmod(QFile::encodeName(folder + "Tabellen").constData(), 0700);
  snapshot = test::snapshotTree(folder);
  os::detail::setRenameFlagsRefusedForTests(true);
  os::detail::setHardLinksRefusedForTests(true);
  const QStringList before = state();
  ASSERT_EQ(runChange(), tables::ChangeOutcome::Applied);
  const QStringList after = state();
  EXPECT_EQ(after, QStringList({"Adler|1|T|abgeschlossen|", "Berg|1|F||", "Cramer|1|F||", "Dietz|1|F||", "file A_Dietz.TAB"}));
  EXPECT_FALSE(tables::changeNoted(folder, kTable));
  bool sawNote = false;
  for (qint64 k = 0;; ++k) {
    SCOPED_TRACE(k);
    restore();
    // Killed for real after write k: its process ends there.
    const int code = test::inChild([&] {
      xbase::detail::setWriteLimitForTests(k);
      runChange();
      return xbase::detail::writesStoppedForTests() ? 1 : 0;
    });
    ASSERT_TRUE(code == 0 || code == 1) << code;
    const bool stopped = code == 1;
    const bool noted = tables::changeNoted(folder, kTable);
    sawNote = sawNote || noted;
    const tables::ChangeOutcome r = recover();
    EXPECT_NE(r, tables::ChangeOutcome::Refused);
    EXPECT_NE(r, tables::ChangeOutcome::Left);
    const QStringList now = state();
    EXPECT_TRUE(now == before || now == after) << now.join(" ; ").toStdString();
    EXPECT_FALSE(tables::changeNoted(folder, kTable));
    if (!stopped) break;
  }
  EXPECT_TRUE(sawNote);
  backToTheVariant();
}

// Killed right after the note took its name, before the run's record was
// touched again: the start's clean-up of working names forgets nothing the
// note needs, and the note, proven, is finished in a folder where nobody but
// its owner may rename.
TEST_F(ChangeJournal, AKillRightAfterTheNoteTookItsNameIsFinishedByTheNextStart) {
  ::chmod(QFile::encodeName(folder + "Tabellen").constData(), 0755);
  const int killed = test::inChild([&] {
    tables::detail::setAfterNoteNamedForTests([] { ::_exit(7); });
    runChange();
    return 0;
  });
  ASSERT_EQ(killed, 7);
  ASSERT_TRUE(tables::changeNoted(folder, kTable));
  // The start's clean-up of what stopped runs left.
  tables::removeStoppedWork(folder);
  os::forgetGoneEntries(os::Folder::open(folder));
  test::boxes().clear();
  EXPECT_EQ(recover(), tables::ChangeOutcome::Applied);
  EXPECT_EQ(state(), QStringList({"Adler|1|T|abgeschlossen|", "Berg|1|F||", "Cramer|1|F||", "Dietz|1|F||", "file A_Dietz.TAB"}));
  EXPECT_FALSE(tables::changeNoted(folder, kTable));
}

// A note the user's record proves is his own change not finished yet; the
// same bytes under the note's name, his file but without his record, are
// not, nor anybody's: owning a file proves nothing.
TEST_F(ChangeJournal, OnlyANoteTheUsersRecordProvesIsHisOwn) {
  const int killed = test::inChild([&] {
    tables::detail::setAfterNoteNamedForTests([] { ::_exit(7); });
    runChange();
    return 0;
  });
  ASSERT_EQ(killed, 7);
  EXPECT_TRUE(tables::ownChangeNoted(folder, kTable));
  const QString note = tables::changeNotePath(folder, kTable);
  QFile f(note);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray bytes = f.readAll();
  f.close();
  // Another file (the old one kept aside: a mount without birth times would
  // hand a removed file's number to the next one made).
  ASSERT_TRUE(test::setAside(note));
  test::writeFile(note, bytes, kNoteMode);
  EXPECT_FALSE(tables::changeNoted(folder, kTable));  // nobody's word: nothing of it to take
  EXPECT_FALSE(tables::ownChangeNoted(folder, kTable));
}

// The note is 0600 from its first byte: nobody else reads its mark's token.
// The note holds no secret: everyone who may open the table may read it (a
// colleague's next start judges it), nobody but its writer may write it.
TEST_F(ChangeJournal, TheNoteIsReadableByAllAndWrittenByItsWriterAlone) {
  qv::os::setProcessUmask(022);
  stopAfterNote();
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(tables::changeNotePath(folder, kTable)).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}

// A recovery that cannot take one of its steps now (a record of the note
// held by a second process's lock) is not applied and leaves its note; once
// the lock is gone the next recovery takes every step and removes it.
TEST_F(ChangeJournal, ARecoveryThatCannotTakeAStepLeavesItsNoteForTheNext) {
  stopAfterNote();
  test::HolderProcess holder;
  ASSERT_NO_FATAL_FAILURE(holder.start([&] {
    auto t = open();
    return t && t->goTo(1) && t->lockRecord(1) ? t : nullptr;
  }));
  EXPECT_NE(recover(), tables::ChangeOutcome::Applied);
  EXPECT_TRUE(tables::changeNoted(folder, kTable));
  EXPECT_EQ(state()[0], QStringLiteral("Adler|1|F||"));
  holder.finish();
  EXPECT_EQ(recover(), tables::ChangeOutcome::Applied);
  EXPECT_EQ(state(), QStringList({"Adler|1|T|abgeschlossen|", "Berg|1|F||", "Cramer|1|F||", "Dietz|1|F||", "file A_Dietz.TAB"}));
  EXPECT_FALSE(tables::changeNoted(folder, kTable));
}

// A note larger than a change of its table can be (a planted million steps)
// is named once and left, read no further than its size and never into
// steps; the table is used.
TEST_F(ChangeJournal, ANoteBeyondTheBoundOfItsKindIsNamedOnceAndLeft) {
  const QString path = tables::changeNotePath(folder, kTable);
  const QByteArray head = "QV-AENDERUNG 1\nTABELLE PROBE\nVORGANG 50\n";
  struct Case {
    const char* name;
    QByteArray line;
    int count;
  } cases[] = {
      {"a million moves", "DATEI " + QByteArray("Tabellen/A_Adler.TAB").toHex() + ' ' + QByteArray("Tabellen/B.TAB").toHex() + '\n', 1000000},
      {"two thousand record steps", "SATZ 1 41 42\n", 2000},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    if (QFile::exists(path)) test::setAside(path);  // each case's note another file: named once each
    {
      // Written as a planter would, checksum right, without building it in memory.
      QFile f(path);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      QCryptographicHash sum(QCryptographicHash::Sha256);
      f.write(head);
      sum.addData(head);
      for (int i = 0; i < k.count; ++i) {
        f.write(k.line);
        sum.addData(k.line);
      }
      f.write("PRUEFSUMME " + sum.result().toHex() + '\n');
    }
    const qint64 size = QFileInfo(path).size();
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    const long peakBefore = usage.ru_maxrss;  // KiB
    test::boxes().clear();
    EXPECT_EQ(recover(), tables::ChangeOutcome::Left);
    ::getrusage(RUSAGE_SELF, &usage);
    EXPECT_LT(qint64(usage.ru_maxrss - peakBefore) * 1024, 4 * size + (16 << 20));
    ASSERT_EQ(test::boxes().shown().size(), 1);
    EXPECT_TRUE(test::boxes().shown()[0].text.contains(path));
    EXPECT_LT(test::boxes().shown()[0].text.count(QStringLiteral("\r\n")), 5);
    test::boxes().clear();
    EXPECT_EQ(recover(), tables::ChangeOutcome::Left);
    EXPECT_TRUE(test::boxes().shown().isEmpty());
    EXPECT_EQ(state()[0], QStringLiteral("Adler|1|F||"));
    EXPECT_TRUE(QFile::exists(folder + "Tabellen/A_Adler.TAB"));
  }
}

// OPENDB of the examinee table applies a note a stopped road left before
// anyone works on the table, and opens nothing of it for a note refused.
TEST(ChangeJournalOpendb, TheNextHolderAppliesTheNoteOrOpensNothing) {
  QTemporaryDir dir;
  resetGlobals();
  SETDEFAULTDRIVER(QStringLiteral("DBFCDX"));
  G().GCDATENPFAD = dir.path() + u'/';
  const QString folder = G().GCDATENPFAD;
  ASSERT_TRUE(xbase::Table::create(folder + "DEVUDAZI", DBSTRUC_DEVUDAZI(), xbase::Driver::Cdx));
  {
    auto t = xbase::Table::open(folder + "DEVUDAZI", {xbase::Driver::Cdx, true, false});
    ASSERT_TRUE(t->appendWith([](xbase::Table& r) { return r.putString("NAME", "Adler, Anna"); }));
    QByteArray before, after;
    ASSERT_TRUE(t->goTo(1) && t->stageUpdate([](xbase::Table& r) { return r.putLogical("ZU1", true) && r.putLogical("ZU2", true); },
                                             &before, &after));
    tables::JournalContent c;
    c.token = os::newWorkToken();
    c.table = "DEVUDAZI";
    c.what = "Wiederholer-Datensatz";
    c.records.push_back({1, false, before, after, {}});
    test::writeFile(tables::changeNotePath(folder, "DEVUDAZI"), tables::serializeJournal(c), kNoteMode);
    ASSERT_TRUE(test::recordOwnWorkAt(tables::changeNotePath(folder, "DEVUDAZI"), c.token));
  }
  test::boxes().clear();
  ASSERT_TRUE(OPENDB(QStringLiteral("DEVUDAZI")));
  G().GODEVUDAZI->goTo(1);
  EXPECT_TRUE(G().GODEVUDAZI->getLogical("ZU1") && G().GODEVUDAZI->getLogical("ZU2"));
  DATABASECLOSE();
  EXPECT_FALSE(tables::changeNoted(folder, "DEVUDAZI"));
  ASSERT_FALSE(test::boxes().shown().isEmpty());
  EXPECT_TRUE(test::boxes().shown().last().text.contains("Wiederholer-Datensatz"));

  // A file of another form under the note's name: nothing of it followed,
  // named once, and the table is used (junk blocks nothing).
  test::writeFile(tables::changeNotePath(folder, "DEVUDAZI"), "QV-AENDERUNG 1\nfremd\n");
  test::boxes().clear();
  EXPECT_TRUE(OPENDB(QStringLiteral("DEVUDAZI")));
  DATABASECLOSE();
  ASSERT_EQ(test::boxes().shown().size(), 1);
  EXPECT_TRUE(test::boxes().shown()[0].text.contains(tables::changeNotePath(folder, "DEVUDAZI")));
  test::boxes().clear();
  EXPECT_TRUE(OPENDB(QStringLiteral("DEVUDAZI")));
  DATABASECLOSE();
  EXPECT_TRUE(test::boxes().shown().isEmpty());
  // It stays where it is, in nobody's way.
  EXPECT_TRUE(QFile::exists(tables::changeNotePath(folder, "DEVUDAZI")));
  EXPECT_FALSE(tables::changeNoted(folder, "DEVUDAZI"));
  resetGlobals();
}

} // namespace

namespace {

// The office's sticky data folder Daten/ in dir (the office group's, as an
// administrator sets it up), made the data path; empty when it cannot be made.
QString stickyOfficeDataPath(const QTemporaryDir& dir) {
  const QString folder = dir.path() + "/Daten/";
  const QByteArray f = QFile::encodeName(folder);
  if (::chmod(QFile::encodeName(dir.path()).constData(), 0755) != 0 || !QDir().mkpath(folder) ||
      ::chown(f.constData(), 0, test::kOfficeGid) != 0 || ::chmod(f.constData(), 03775) != 0)
    return QString();
  G().GCDATENPFAD = folder;
  return folder;
}

// The names of the records of DEVUDAZI in folder, in record order.
QStringList namesIn(const QString& folder) {
  QStringList out;
  auto t = xbase::Table::open(folder + "DEVUDAZI", {xbase::Driver::Cdx, false, true});
  for (quint32 r = 1; t && r <= t->recCount(); ++r) {
    t->goTo(r);
    out << t->getString("NAME").trimmed();
  }
  return out;
}

// A colleague's note in the clerk's sticky data folder is judged for him:
// he may not write the clerk's 0644 table, so none of its record steps is
// taken (no field written, no record appended); it is named once and the
// table opens. Junk he leaves under the note's name blocks nothing either.
// Where he may write the table himself (his own), his note is applied as
// he could have applied it.
TEST(ChangeJournalColleague, AColleaguesNoteTakesOnlyWhatHeMayDoHimself) {
  if (!test::canPlayOtherUser()) GTEST_SKIP() << "a second user needs root here";
  QTemporaryDir dir;
  resetGlobals();
  SETDEFAULTDRIVER(QStringLiteral("DBFCDX"));
  const QString folder = stickyOfficeDataPath(dir);
  ASSERT_FALSE(folder.isEmpty());
  const QString note = tables::changeNotePath(folder, "DEVUDAZI");
  QByteArray setName, append;
  const auto fresh = [&](uid_t tableOwner) {
    DATABASECLOSE();
    // Each case's files other files (see test::setAside): its note is named once.
    for (const QString& f : QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) test::setAside(folder + f);
    ASSERT_TRUE(xbase::Table::create(folder + "DEVUDAZI", DBSTRUC_DEVUDAZI(), xbase::Driver::Cdx));
    auto t = xbase::Table::open(folder + "DEVUDAZI", {xbase::Driver::Cdx, true, false});
    ASSERT_TRUE(t->appendWith([](xbase::Table& r) { return r.putString("NAME", "Adler, Anna"); }));
    QByteArray before, after, image;
    ASSERT_TRUE(t->goTo(1) && t->stageUpdate([](xbase::Table& r) { return r.putString("NAME", "KOLLEGE"); }, &before, &after));
    ASSERT_TRUE(t->stageAppend([](xbase::Table& r) { return r.putString("NAME", "KOLLEGE, NEU"); }, &image));
    t->close();
    tables::JournalContent c;
    c.table = "DEVUDAZI";
    c.what = "Kollege";
    c.records.push_back({1, false, before, after, {}});
    setName = tables::serializeJournal(c);
    c.records = {{2, true, {}, image, {"NAME"}}};
    append = tables::serializeJournal(c);
    for (const QString& f : QDir(folder).entryList(QDir::Files)) {
      ASSERT_EQ(::chown(QFile::encodeName(folder + f).constData(), tableOwner, test::kOfficeGid), 0);
      ASSERT_EQ(::chmod(QFile::encodeName(folder + f).constData(), 0644), 0);
    }
  };
  const auto plant = [&](const QByteArray& bytes) {
    const QByteArray path = QFile::encodeName(note);
    return test::asColleague([&] {
      // 0600, as the program writes its notes.
      const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
      const bool ok = fd >= 0 && ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
      return ::close(fd) == 0 && ok;
    });
  };
  const auto names = [&] { return namesIn(folder); };
  struct Case {
    const char* name;
    uid_t tableOwner;
    const QByteArray* bytes;  // null: junk of the kind junk
    QStringList names;        // the records after the clerk's opening
    bool noteStays;
    test::Junk junk = test::Junk::UnreadableFile;
  } cases[] = {
      {"a field written into the clerk's 0644 table", 0, &setName, {"Adler, Anna"}, true},
      {"a record appended to the clerk's 0644 table", 0, &append, {"Adler, Anna"}, true},
      {"his unreadable 0600 file under the note's name", 0, nullptr, {"Adler, Anna"}, true, test::Junk::UnreadableFile},
      {"a folder under the note's name", 0, nullptr, {"Adler, Anna"}, true, test::Junk::Folder},
      {"a file of another form under the note's name", 0, nullptr, {"Adler, Anna"}, true, test::Junk::OtherForm},
      {"a field written into a table of his own", test::kColleagueUid, &setName, {"KOLLEGE"}, false},
      {"a record appended to a table of his own", test::kColleagueUid, &append, {"Adler, Anna", "KOLLEGE, NEU"}, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    fresh(k.tableOwner);
    ASSERT_TRUE(k.bytes ? plant(*k.bytes) : test::plantJunkAsColleague(note, k.junk));
    test::boxes().clear();
    ASSERT_TRUE(OPENDB(QStringLiteral("DEVUDAZI")));
    DATABASECLOSE();
    EXPECT_EQ(names(), k.names);
    EXPECT_EQ(QFile::exists(note), k.noteStays);
    if (k.noteStays) {
      ASSERT_EQ(test::boxes().shown().size(), 1);
      const QString text = test::boxes().shown()[0].text;
      EXPECT_TRUE(text.contains(note) && text.contains(QString::number(test::kColleagueUid)) && !text.contains("entfernt,") &&
                  !text.contains("wurde entfernt"))
          << text.toStdString();
      // Named once: the next opening says nothing and opens the table.
      test::boxes().clear();
      ASSERT_TRUE(OPENDB(QStringLiteral("DEVUDAZI")));
      DATABASECLOSE();
      EXPECT_TRUE(test::boxes().shown().isEmpty());
      EXPECT_EQ(names(), k.names);
    }
  }
  resetGlobals();
}

// A colleague's change note larger than a journal without records may be
// (the bound of a change note is its table's) is judged alike with and
// without its table: the look without it (the table held alone elsewhere)
// leaves it to the table's next holder and names nothing, and that holder
// takes it. As large a file of another form is junk either way, named once;
// so is the same note as root's copy (the clerk's own or root's file that
// his record does not prove is nobody's word).
TEST(ChangeJournalColleague, ALargeNoteIsJudgedAlikeWithAndWithoutItsTable) {
  if (!test::canPlayOtherUser()) GTEST_SKIP() << "a second user needs root here";
  QTemporaryDir dir;
  resetGlobals();
  SETDEFAULTDRIVER(QStringLiteral("DBFCDX"));
  const QString folder = stickyOfficeDataPath(dir);
  ASSERT_FALSE(folder.isEmpty());
  const QString note = tables::changeNotePath(folder, "DEVUDAZI");
  // His table (he may write it) with one record, and his note: the one
  // change of its name, noted again and again until the note is twice as
  // large as a journal without records may be (64 moves of 1300 bytes).
  ASSERT_TRUE(xbase::Table::create(folder + "DEVUDAZI", DBSTRUC_DEVUDAZI(), xbase::Driver::Cdx));
  tables::JournalContent c;
  c.table = "DEVUDAZI";
  c.what = "Kollege";
  {
    auto t = xbase::Table::open(folder + "DEVUDAZI", {xbase::Driver::Cdx, true, false});
    ASSERT_TRUE(t->appendWith([](xbase::Table& r) { return r.putString("NAME", "Adler, Anna"); }));
    QByteArray before, after;
    ASSERT_TRUE(t->goTo(1) && t->stageUpdate([](xbase::Table& r) { return r.putString("NAME", "KOLLEGE"); }, &before, &after));
    while (tables::serializeJournal(c).size() <= 2 * 64 * 1300) c.records.push_back({1, false, before, after, {}});
  }
  for (const QString& f : QDir(folder).entryList(QDir::Files)) {
    ASSERT_EQ(::chown(QFile::encodeName(folder + f).constData(), test::kColleagueUid, test::kOfficeGid), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(folder + f).constData(), 0644), 0);
  }
  const QByteArray large = tables::serializeJournal(c);
  const auto names = [&] { return namesIn(folder); };
  struct Case {
    const char* name;
    QByteArray bytes;
    bool taken;
    QStringList names;  // the records after the clerk's opening
    bool his = true;    // else root's copy
  } cases[] = {
      {"as large a file of another form", QByteArray(large.size(), 'x'), false, {"Adler, Anna"}},
      {"his note copied by root", large, false, {"Adler, Anna"}, false},
      {"his note of many record steps", large, true, {"KOLLEGE"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    if (QFile::exists(note)) test::setAside(note);
    if (!k.his) test::writeFile(note, k.bytes, kNoteMode);
    ASSERT_TRUE(!k.his || test::asColleague([&] {
      // 0600, as the program writes its notes.
      const int fd = ::open(QFile::encodeName(note).constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
      const bool ok = fd >= 0 && ::write(fd, k.bytes.constData(), size_t(k.bytes.size())) == k.bytes.size();
      return ::close(fd) == 0 && ok;
    }));
    test::boxes().clear();
    EXPECT_EQ(tables::journalToTake(tables::changeSite(folder, "DEVUDAZI"), nullptr), k.taken);
    EXPECT_EQ(test::boxes().shown().size(), k.taken ? 0 : 1);
    EXPECT_EQ(tables::changeNoted(folder, "DEVUDAZI"), k.taken);
    ASSERT_TRUE(OPENDB(QStringLiteral("DEVUDAZI")));
    DATABASECLOSE();
    EXPECT_EQ(QFile::exists(note), !k.taken);
    EXPECT_EQ(names(), k.names);
  }
  resetGlobals();
}

} // namespace
