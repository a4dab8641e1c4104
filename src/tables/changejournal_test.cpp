// The journal of a change of more than one record or file: its note's form,
// a change stopped after each of its writes and then recovered (also with the
// recovery itself stopped), a note held by a program still at work, a field
// a colleague changed since, and a note of another user, who may take only
// the steps every user of the data folder could take himself.
#include "tables/changejournal.h"

#include "platform/xbase/fileio.h"
#include "platform/xbase/filelock.h"
#include "platform/xbase/table.h"
#include "settings/globals.h"
#include "tables/opendb.h"
#include "tables/structures.h"
#include "tables/tabledriver.h"
#include "testsupport/testenv.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace qv;

namespace {

const QString kTable = QStringLiteral("PROBE");

class ChangeJournal : public ::testing::Test {
protected:
  QTemporaryDir dir;
  QString folder;

  void SetUp() override {
    resetGlobals();
    folder = dir.path() + u'/';
    ASSERT_TRUE(xbase::Table::create(folder + kTable,
                                     {{"NAME", 'C', 12, 0}, {"NR", 'N', 5, 0}, {"ZU", 'L', 1, 0}, {"NOTIZ", 'M', 10, 0}},
                                     xbase::Driver::Cdx));
    auto t = open();
    for (const char* name : {"Adler", "Berg", "Cramer"})
      ASSERT_TRUE(t->appendWith([&](xbase::Table& r) {
        return r.putString("NAME", QString::fromLatin1(name)) && r.putNumber("NR", 1);
      }));
    test::writeFile(folder + "Tabellen/A_Adler.TAB", "aufgaben");
    ::chmod(QFile::encodeName(folder + "Tabellen").constData(), 0770);
    snapshot = test::snapshotTree(folder);
  }
  QMap<QString, QByteArray> snapshot;
  // The data folder as SetUp left it (or as *from holds it).
  void restore(const QMap<QString, QByteArray>* from = nullptr) {
    const QMap<QString, QByteArray>& tree = from ? *from : snapshot;
    for (const QString& f : QDir(folder).entryList(QDir::Files | QDir::Hidden)) QFile::remove(folder + f);
    for (const QString& f : QDir(folder + "Tabellen").entryList(QDir::Files | QDir::Hidden)) QFile::remove(folder + "Tabellen/" + f);
    for (auto s = tree.cbegin(); s != tree.cend(); ++s)
      if (s.value() != "<dir>") test::writeFile(folder + s.key(), s.value());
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
  void TearDown() override {
    xbase::detail::setWriteLimitForTests(-1);
    resetGlobals();
  }
  std::shared_ptr<xbase::Table> open() {
    return xbase::Table::open(folder + kTable, xbase::OpenOptions{xbase::Driver::Cdx, false, false});
  }

  // The change: a new record Dietz linked to Adler (NR 1), Adler closed with
  // a note text, Adler's task table moved to Dietz's name.
  tables::ChangeNoteContent planned;
  tables::ChangeOutcome runChange(QString* why = nullptr) {
    auto t = open();
    tables::ChangeNote note(folder, kTable, QStringLiteral("Probe"));
    QByteArray image, before, after;
    if (!t->stageAppend([](xbase::Table& n) { return n.putString("NAME", "Dietz") && n.putNumber("NR", 1); }, &image))
      return tables::ChangeOutcome::Failed;
    note.append(t->recCount() + 1, image, {QStringLiteral("NAME")});
    if (!t->goTo(1) || !t->lockRecord(1) ||
        !t->stageUpdate([](xbase::Table& r) { return r.putLogical("ZU", true) && r.putString("NOTIZ", "abgeschlossen"); }, &before,
                        &after))
      return tables::ChangeOutcome::Failed;
    note.change(1, before, after);
    note.move(QStringLiteral("Tabellen/A_Adler.TAB"), QStringLiteral("Tabellen/A_Dietz.TAB"));
    planned = note.content();
    QString w;
    if (!note.write(*t, &w)) {
      if (why) *why = w;
      return tables::ChangeOutcome::Failed;
    }
    const tables::ChangeOutcome o = note.apply(*t);
    t->unlock();
    return o;
  }

  // Records as text (name, number, closed, note) and the task tables.
  QStringList state() {
    QStringList s;
    auto t = xbase::Table::open(folder + kTable, xbase::OpenOptions{xbase::Driver::Cdx, false, true});
    if (!t) return {"<no table>"};
    for (quint32 r = 1; r <= t->recCount(); ++r) {
      t->goTo(r);
      s << QStringLiteral("%1|%2|%3|%4|%5")
               .arg(t->getString("NAME").trimmed())
               .arg(t->getNumber("NR"))
               .arg(t->getLogical("ZU") ? "T" : "F")
               .arg(t->getString("NOTIZ"))
               .arg(t->deleted() ? "*" : "");
    }
    for (const QString& f : QDir(folder + "Tabellen").entryList(QDir::Files | QDir::Hidden)) s << "file " + f;
    return s;
  }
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

TEST_F(ChangeJournal, TheNoteReadsBackAndAnyChangedByteIsRefused) {
  tables::ChangeNoteContent c;
  c.table = kTable;
  c.what = QStringLiteral("Massenänderung");
  c.records.push_back({3, false, "AB", "AC", {}});
  c.records.push_back({4, true, {}, "XYZ", {"NAME", "NR"}});
  c.moves.push_back({"a b/ä.TAB", "c/d.TAB"});
  const QByteArray bytes = tables::serializeChangeNote(c);
  tables::ChangeNoteContent back;
  QString why;
  ASSERT_TRUE(tables::parseChangeNote(bytes, &back, &why)) << why.toStdString();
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
    EXPECT_FALSE(tables::parseChangeNote(k.bytes, &back, &why));
  }
  tables::ChangeNoteContent out = c;
  out.moves = {{"../fremd.TAB", "x.TAB"}};
  EXPECT_FALSE(tables::parseChangeNote(tables::serializeChangeNote(out), &back, &why));
  out.moves = {{"/etc/passwd", "x.TAB"}};
  EXPECT_FALSE(tables::parseChangeNote(tables::serializeChangeNote(out), &back, &why));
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
    xbase::detail::setWriteLimitForTests(k);
    const tables::ChangeOutcome o = runChange();
    const bool stopped = xbase::detail::writesStoppedForTests();
    xbase::detail::setWriteLimitForTests(-1);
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
  tables::ChangeNoteContent c;
  c.table = kTable;
  c.what = QStringLiteral("Probe");
  auto t = open();
  QByteArray before, after;
  ASSERT_TRUE(t->goTo(2) && t->lockRecord(2));
  ASSERT_TRUE(t->stageUpdate([](xbase::Table& r) { return r.putNumber("NR", 19); }, &before, &after));
  t->unlock();
  c.records.push_back({2, false, before, after, {}});
  const QString path = tables::changeNotePath(folder, kTable);
  test::writeFile(path, tables::serializeChangeNote(c));
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR);
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(xbase::lockRange(fd, xbase::detail::kBesideLockOffset, 1, xbase::LockKind::Write));
  EXPECT_EQ(tables::recoverChange(*t, folder, kTable), tables::ChangeOutcome::Busy);
  EXPECT_EQ(state()[1], QStringLiteral("Berg|1|F||"));
  ::close(fd);
  EXPECT_EQ(tables::recoverChange(*t, folder, kTable), tables::ChangeOutcome::Applied);
  EXPECT_EQ(state()[1], QStringLiteral("Berg|19|F||"));
  EXPECT_FALSE(tables::changeNoted(folder, kTable));
}

TEST_F(ChangeJournal, AFieldAColleagueChangedSinceStaysHis) {
  stopAfterNote();
  {
    // The colleague closes nothing but writes a note text of his own into Adler.
    auto t = open();
    ASSERT_TRUE(t->goTo(1) && t->lockRecord(1));
    ASSERT_TRUE(t->updateWith([](xbase::Table& r) { return r.putString("NOTIZ", "vom Kollegen"); }));
    t->unlock();
  }
  QString protocol;
  auto t = open();
  ASSERT_EQ(tables::recoverChange(*t, folder, kTable, &protocol), tables::ChangeOutcome::Applied);
  t.reset();
  EXPECT_EQ(state()[0], QStringLiteral("Adler|1|T|vom Kollegen|"));
  EXPECT_TRUE(protocol.contains("NOTIZ")) << protocol.toStdString();
  EXPECT_TRUE(protocol.contains("Probe")) << protocol.toStdString();
}

TEST_F(ChangeJournal, ANoteNotProvenTakesOnlyTheStepsEveryUserMayTake) {
  const bool root = ::geteuid() == 0;  // only root can give the note another owner
  struct Case {
    const char* name;
    bool proven;      // the note as this user's run wrote and recorded it
    bool withMove;
    mode_t folderMode;
    bool applied;
  } cases[] = {
      {"this user's proven note, a move in a folder only he may write", true, true, 0700, true},
      {"a note not proven, records only", false, false, 0700, true},
      {"a note not proven, a move in a folder the group may write", false, true, 0770, true},
      {"a note not proven, a move in a folder only its owner may write", false, true, 0700, false},
      {"a note not proven, a move in a sticky folder", false, true, 01770, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    TearDown();
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    SetUp();
    ::chmod(QFile::encodeName(folder + "Tabellen").constData(), k.folderMode);
    stopAfterNote();
    const QString path = tables::changeNotePath(folder, kTable);
    if (!k.proven) {
      // The same note as a colleague's program would have left it: another
      // file (no record of this user's proves it), another owner.
      tables::ChangeNoteContent c = planned;
      if (!k.withMove) c.moves.clear();
      QFile::remove(path);
      test::writeFile(path, tables::serializeChangeNote(c));
      if (root) {
        ASSERT_EQ(::chown(QFile::encodeName(path).constData(), 1234, 1234), 0);
      }
    }
    const QStringList before = state();
    test::boxes().clear();
    const tables::ChangeOutcome o = recover();
    EXPECT_EQ(o, k.applied ? tables::ChangeOutcome::Applied : tables::ChangeOutcome::Refused);
    if (k.applied) {
      EXPECT_EQ(state().filter("Dietz|").size(), 1);
      EXPECT_FALSE(tables::changeNoted(folder, kTable));
    } else {
      // Nothing of it applied; the box names the note, its owner and what to do.
      EXPECT_EQ(state(), before);
      EXPECT_TRUE(tables::changeNoted(folder, kTable));
      ASSERT_FALSE(test::boxes().shown().isEmpty());
      const QString text = test::boxes().shown().last().text;
      EXPECT_TRUE(text.contains(path) && text.contains("Administrator")) << text.toStdString();
      if (root) {
        EXPECT_TRUE(text.contains("1234")) << text.toStdString();
      }
    }
  }
}

// A note of this user's own that his record does not prove (written anew,
// not by his run): the box does not ask him to have himself start the
// program, which would not take it either; it sends him to the administrator.
TEST_F(ChangeJournal, AnUnprovenNoteOfTheUsersOwnIsNotLeftToHisNextStart) {
  ::chmod(QFile::encodeName(folder + "Tabellen").constData(), 0700);
  stopAfterNote();
  const QString path = tables::changeNotePath(folder, kTable);
  QFile::remove(path);
  test::writeFile(path, tables::serializeChangeNote(planned));
  const QStringList before = state();
  test::boxes().clear();
  EXPECT_EQ(recover(), tables::ChangeOutcome::Refused);
  EXPECT_EQ(state(), before);
  ASSERT_FALSE(test::boxes().shown().isEmpty());
  const QString text = test::boxes().shown().last().text;
  EXPECT_TRUE(text.contains(path) && text.contains("Administrator")) << text.toStdString();
  EXPECT_FALSE(text.contains("das Programm starten")) << text.toStdString();
  EXPECT_TRUE(text.contains(QString::fromUtf8("Ihrem Benutzerkonto"))) << text.toStdString();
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
    tables::ChangeNoteContent c;
    c.table = "DEVUDAZI";
    c.what = "Wiederholer-Datensatz";
    c.records.push_back({1, false, before, after, {}});
    test::writeFile(tables::changeNotePath(folder, "DEVUDAZI"), tables::serializeChangeNote(c));
  }
  test::boxes().clear();
  ASSERT_TRUE(OPENDB(QStringLiteral("DEVUDAZI")));
  G().GODEVUDAZI->goTo(1);
  EXPECT_TRUE(G().GODEVUDAZI->getLogical("ZU1") && G().GODEVUDAZI->getLogical("ZU2"));
  DATABASECLOSE();
  EXPECT_FALSE(tables::changeNoted(folder, "DEVUDAZI"));
  ASSERT_FALSE(test::boxes().shown().isEmpty());
  EXPECT_TRUE(test::boxes().shown().last().text.contains("Wiederholer-Datensatz"));

  // A file of another form under the note's name: nothing opened.
  test::writeFile(tables::changeNotePath(folder, "DEVUDAZI"), "QV-AENDERUNG 1\nfremd\n");
  EXPECT_FALSE(OPENDB(QStringLiteral("DEVUDAZI")));
  EXPECT_FALSE(G().GODEVUDAZI);
  resetGlobals();
}

} // namespace
