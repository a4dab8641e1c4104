// Journals met by a recovery that cannot finish, and double kills: a road
// killed after its journal took its name, then the next holder's recovery
// killed after each of its own writes in turn, then a clean recovery. The
// change note of a table's records and files, and the swap of a packed table
// and its tags. Each kill ends a child process for real (test::inChild), so
// nothing of the killed run's clean-up runs.
#include "platform/os/datagate.h"
#include "platform/os/folder.h"
#include "platform/os/ownwork.h"
#include "platform/xbase/fileio.h"
#include "platform/xbase/swapnote.h"
#include "platform/xbase/table.h"
#include "platform/xbase/writeguard.h"
#include "settings/globals.h"
#include "tables/attempts_testing.h"
#include "tables/changejournal.h"
#include "tables/datpruef.h"
#include "tables/folgenummer.h"
#include "tables/opendb.h"
#include "tables/rebuildjournal.h"
#include "tables/structures.h"
#include "tables/tabledriver.h"
#include "tables/twostarts_testing.h"
#include "testsupport/changeprobe.h"
#include "testsupport/childrun.h"
#include "testsupport/linkkill.h"
#include "testsupport/otheruser.h"
#include "testsupport/testenv.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <csignal>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

using namespace qv;

namespace {

// Record 2 of t moved to 2020WI as a save stages it (under its record
// lock) and noted in note; false where it cannot be.
bool noteRecord2To2020(xbase::Table* t, tables::ChangeNote& note) {
  QByteArray before, after;
  if (!t || !t->goTo(2) || !t->lockRecord(2) ||
      !t->stageUpdate([](xbase::Table& r) { return r.putString("JAHR", "2020WI"); }, &before, &after))
    return false;
  note.change(2, before, after);
  return true;
}

// A list as one line, for readable failures.
std::string line(const QStringList& l) { return l.join(QStringLiteral(" ; ")).toStdString(); }

// The files of folder (not below it) whose names a stopped write leaves
// beside a final name ("….~xxxxxx"), or a journal's name.
QStringList workingNames(const QString& folder) {
  QStringList out;
  for (const QString& f : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System))
    if (f.contains(QStringLiteral(".~")) || f.endsWith(QStringLiteral(".AEN")) || f.endsWith(QStringLiteral(".JNL"))) out << f;
  return out;
}

// ---- a recovery that cannot take a step now ---------------------------------

// The examinee table with three examinees; a change of records 1 and 2 as a
// road notes it (SATZ steps with their whole images), killed right after its
// note took its name: nothing of it applied, the note this user's run's.
class HeldRecord : public ::testing::Test {
protected:
  QTemporaryDir dir;
  QString folder;

  void SetUp() override {
    resetGlobals();
    SETDEFAULTDRIVER(QStringLiteral("DBFCDX"));
    folder = dir.path() + u'/';
    G().GCDATENPFAD = folder;
    ASSERT_TRUE(xbase::Table::create(folder + "DEVUDAZI", DBSTRUC_DEVUDAZI(), xbase::Driver::Cdx));
    auto t = xbase::Table::open(folder + "DEVUDAZI", {xbase::Driver::Cdx, true, false});
    ASSERT_TRUE(t);
    for (const char* name : {"Adler, Anna", "Berg, Bernd", "Cramer, Clara"})
      ASSERT_TRUE(t->appendWith([&](xbase::Table& r) { return r.putString("NAME", QString::fromLatin1(name)); }));
  }
  void TearDown() override {
    tables::detail::setAfterNoteNamedForTests({});
    DATABASECLOSE();
    resetGlobals();
  }

  // Record 1 closed in both parts, record 2 renamed; killed once the note stands.
  void plantKilledChange() {
    const int code = test::inChild([&] {
      tables::detail::setAfterNoteNamedForTests([] { ::_exit(7); });
      auto t = xbase::Table::open(folder + "DEVUDAZI", {xbase::Driver::Cdx, false, false});
      if (!t) return 1;
      tables::ChangeNote note(folder, QStringLiteral("DEVUDAZI"), QStringLiteral("Probe"));
      QByteArray before, after;
      if (!t->goTo(1) || !t->lockRecord(1) ||
          !t->stageUpdate([](xbase::Table& r) { return r.putLogical("ZU1", true) && r.putLogical("ZU2", true); }, &before, &after))
        return 2;
      note.change(1, before, after);
      if (!t->goTo(2) || !t->lockRecord(2) ||
          !t->stageUpdate([](xbase::Table& r) { return r.putString("NAME", "Berg-Meier, Bernd"); }, &before, &after))
        return 3;
      note.change(2, before, after);
      QString why;
      note.write(*t, &why);
      return 4;  // not killed: the note never took its name
    });
    ASSERT_EQ(code, 7);
    ASSERT_TRUE(tables::changeNoted(folder, "DEVUDAZI"));
  }
  // Record r as "NAME|ZU1|ZU2", read by a reader of the file's own bytes:
  // the header's length and record length, the field descriptors.
  std::string record(quint32 r) const {
    const QByteArray b = test::readFile(folder + "DEVUDAZI.DBF");
    if (b.size() < 32) return "<no table>";
    const auto le16 = [&](int at) { return int(uchar(b[at])) | int(uchar(b[at + 1])) << 8; };
    const int headerLength = le16(8), recordLength = le16(10);
    const qint64 start = headerLength + qint64(r - 1) * recordLength;
    if (start + recordLength > b.size()) return "<no record " + std::to_string(r) + ">";
    const QByteArray rec = b.mid(start, recordLength);
    QMap<QByteArray, QByteArray> fields;
    int offset = 1;  // after the deletion mark
    for (int d = 32; d + 32 <= headerLength && b[d] != '\x0d'; d += 32) {
      const QByteArray name = b.mid(d, 11).left(b.mid(d, 11).indexOf('\0'));
      const int length = uchar(b[d + 16]);
      fields[name] = rec.mid(offset, length);
      offset += length;
    }
    return (fields.value("NAME").trimmed() + '|' + fields.value("ZU1") + '|' + fields.value("ZU2")).toStdString();
  }
};

// A recovery that cannot finish one of its steps (record 2 held by a second
// process's record lock) is not applied and leaves the note; record 1 may be
// written, record 2 is not. Once the lock is gone the next recovery finishes
// every step and removes the note. The same through OPENDB, which opens
// nothing of the table while the note cannot be finished.
TEST_F(HeldRecord, ARecoveryThatCannotFinishAStepLeavesTheNoteForTheNext) {
  // Worked out by hand: the logical fields blank in a new record, "T" once closed.
  const std::string oldFirst = "Adler, Anna| | ", newFirst = "Adler, Anna|T|T";
  const std::string oldSecond = "Berg, Bernd| | ", newSecond = "Berg-Meier, Bernd| | ";
  struct Case {
    const char* name;
    bool throughOpendb;
  } cases[] = {{"the recovery itself", false}, {"OPENDB", true}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    TearDown();
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    SetUp();
    plantKilledChange();
    ASSERT_EQ(record(1), oldFirst);
    ASSERT_EQ(record(2), oldSecond);

    // The second process holds record 2 through the table layer until told.
    test::HolderProcess holder;
    ASSERT_NO_FATAL_FAILURE(holder.start([&] {
      auto t = xbase::Table::open(folder + "DEVUDAZI", {xbase::Driver::Cdx, false, false});
      return t && t->lockRecord(2) ? t : nullptr;
    }));

    const auto recover = [&]() {
      if (k.throughOpendb) {
        const bool opened = OPENDB(QStringLiteral("DEVUDAZI"));
        const bool slot = bool(G().GODEVUDAZI);
        DATABASECLOSE();
        return opened && slot ? tables::ChangeOutcome::Applied : tables::ChangeOutcome::Failed;
      }
      auto t = xbase::Table::open(folder + "DEVUDAZI", {xbase::Driver::Cdx, false, false});
      return t ? tables::recoverChange(*t, folder, QStringLiteral("DEVUDAZI")) : tables::ChangeOutcome::None;
    };
    test::boxes().clear();
    EXPECT_EQ(recover(), tables::ChangeOutcome::Failed);
    EXPECT_TRUE(tables::changeNoted(folder, "DEVUDAZI"));
    EXPECT_TRUE(record(1) == oldFirst || record(1) == newFirst) << record(1);
    EXPECT_EQ(record(2), oldSecond);
    if (k.throughOpendb) {
      // The clerk is told that the table cannot be used now, and why.
      ASSERT_FALSE(test::boxes().shown().isEmpty());
      EXPECT_TRUE(test::boxes().shown().last().text.contains(tables::changeNotePath(folder, "DEVUDAZI")))
          << test::boxes().shown().last().text.toStdString();
    }

    holder.finish();

    EXPECT_EQ(recover(), tables::ChangeOutcome::Applied);
    EXPECT_EQ(record(1), newFirst);
    EXPECT_EQ(record(2), newSecond);
    EXPECT_EQ(record(3), "Cramer, Clara| | ");
    EXPECT_FALSE(tables::changeNoted(folder, "DEVUDAZI"));
  }
}

// A reorganisation after an update that added a field, of a table with a
// change noted and not ended: the change is taken first, on the table its
// record images were taken of, and the reorganised table holds it (else its
// images would no longer fit a record and the change would be lost).
TEST_F(HeldRecord, AReorganisationTakesANotedChangeFirst) {
  TearDown();
  QDir(folder).removeRecursively();
  QDir().mkpath(folder);
  resetGlobals();
  SETDEFAULTDRIVER(QStringLiteral("DBFCDX"));
  G().GCDATENPFAD = folder;
  FieldList older = DBSTRUC_DEVUDAZI();
  older.removeIf([](const xbase::FieldDef& f) { return f.name == "ANFORD"; });
  ASSERT_TRUE(xbase::Table::create(folder + "DEVUDAZI", older, xbase::Driver::Cdx));
  {
    auto t = xbase::Table::open(folder + "DEVUDAZI", {xbase::Driver::Cdx, true, false});
    ASSERT_TRUE(t);
    for (const char* name : {"Adler, Anna", "Berg, Bernd", "Cramer, Clara"})
      ASSERT_TRUE(t->appendWith([&](xbase::Table& r) { return r.putString("NAME", QString::fromLatin1(name)); }));
  }
  plantKilledChange();
  test::boxes().clear();
  ASSERT_TRUE(REORG(nullptr, QStringLiteral("DEVUDAZI")));
  EXPECT_FALSE(tables::changeNoted(folder, "DEVUDAZI"));
  EXPECT_TRUE(OPENDB(QStringLiteral("DEVUDAZI")));
  ASSERT_TRUE(G().GODEVUDAZI);
  EXPECT_GE(G().GODEVUDAZI->fieldIndex("ANFORD"), 0);
  DATABASECLOSE();
  // Worked out by hand: record 1 closed in both parts, record 2 renamed.
  EXPECT_EQ(record(1), "Adler, Anna|T|T");
  EXPECT_EQ(record(2), "Berg-Meier, Bernd| | ");
  EXPECT_EQ(record(3), "Cramer, Clara| | ");
}

// A noted change whose record images no longer fit its table (the table
// replaced by one of another structure meanwhile, from outside the program:
// the program's own roads leave the table a change holds in place) is never
// taken into the wrong bytes: each record step is said as not taken.
TEST_F(HeldRecord, ANotedRecordThatNoLongerFitsItsTableIsSaidNotTaken) {
  plantKilledChange();
  FieldList older = DBSTRUC_DEVUDAZI();
  older.removeIf([](const xbase::FieldDef& f) { return f.name == "ANFORD"; });
  for (const QString& f : QDir(folder).entryList({"DEVUDAZI.*"}, QDir::Files)) {
    if (!f.endsWith(".AEN")) {
      ASSERT_TRUE(QFile::remove(folder + f));
    }
  }
  {
    const xbase::GuardsOff outside;  // made as another program would make it
    ASSERT_TRUE(xbase::Table::create(folder + "DEVUDAZI", older, xbase::Driver::Cdx));
  }
  {
    auto t = xbase::Table::open(folder + "DEVUDAZI", {xbase::Driver::Cdx, true, false});
    ASSERT_TRUE(t);
    for (const char* name : {"Adler, Anna", "Berg, Bernd"})
      ASSERT_TRUE(t->appendWith([&](xbase::Table& r) { return r.putString("NAME", QString::fromLatin1(name)); }));
  }
  auto t = xbase::Table::open(folder + "DEVUDAZI", {xbase::Driver::Cdx, false, false});
  ASSERT_TRUE(t);
  QString said;
  EXPECT_EQ(tables::recoverChange(*t, folder, QStringLiteral("DEVUDAZI"), &said), tables::ChangeOutcome::Applied);
  t.reset();
  EXPECT_EQ(said.count("passt nicht zur Struktur der Tabelle"), 2) << said.toStdString();
  EXPECT_EQ(record(1), "Adler, Anna| | ");
  EXPECT_EQ(record(2), "Berg, Bernd| | ");
}

// ---- a kill right after each create ----------------------------------------

// How many working names road makes exclusively (a file written beside its
// name, a note's reservation of its name, a working copy), counted in a child
// run without a kill.
qint64 createsOf(const std::function<void()>& road) {
  const std::vector<qint64> n = test::numbersFromChild([&] {
    qint64 made = 0;
    os::detail::setAfterWorkingNameMadeForTests([&](const char*) { ++made; });
    road();
    return std::vector<qint64>{made};
  });
  return n.empty() ? -1 : n[0];
}

// road killed right after its create k (a process of its own, ended there):
// the exit code, 7 where the kill came.
int killedAfterCreate(qint64 k, const std::function<void()>& road) {
  return test::inChild([&] {
    qint64 made = 0;
    os::detail::setAfterWorkingNameMadeForTests([&](const char*) {
      if (made++ == k) ::_exit(7);
    });
    road();
    return 1;
  });
}

// The kinds of mount a road runs on: a local disk, and a file server that
// refuses rename flags and hard links (the names then taken through
// reservations).
struct Mount {
  const char* name;
  bool refused;
};
const Mount kMounts[] = {{"local disk", false}, {"without rename flags and links", true}};
void setMount(const Mount& m) {
  os::detail::setRenameFlagsRefusedForTests(m.refused);
  os::detail::setHardLinksRefusedForTests(m.refused);
}

// ---- double kills: the change note ------------------------------------------

const QString& kProbe = test::kProbeTable;

class ChangeNoteDoubleKill : public test::ProbeTableTest {
protected:
  void SetUp() override {
    ProbeTableTest::SetUp();
    fresh();
  }
  void TearDown() override {
    tables::detail::setAfterNoteNamedForTests({});
    ProbeTableTest::TearDown();
  }
  // Three records and the first one's task table, as before every road.
  void fresh() {
    for (const QString& f : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System)) QFile::remove(folder + f);
    QDir(folder + "Tabellen").removeRecursively();
    ASSERT_NO_FATAL_FAILURE(test::makeProbeTable(folder, kProbe));
  }
  // The road: Adler closed with a note text, Berg given number 7, Dietz
  // appended, Adler's task table moved to Dietz's name. Answers whether it
  // was applied.
  bool road() {
    auto t = open();
    if (!t) return false;
    tables::ChangeNote note(folder, kProbe, QStringLiteral("Probe"));
    if (!test::noteDietzAndClosedAdler(*t, note)) return false;
    QByteArray before, after;
    if (!t->goTo(2) || !t->lockRecord(2) || !t->stageUpdate([](xbase::Table& r) { return r.putNumber("NR", 7); }, &before, &after))
      return false;
    note.change(2, before, after);
    note.move(QStringLiteral("Tabellen/A_Adler.TAB"), QStringLiteral("Tabellen/A_Dietz.TAB"));
    QString why;
    if (!note.write(*t, &why)) return false;
    const bool applied = note.apply(*t) == tables::ChangeOutcome::Applied;
    t->unlock();
    return applied;
  }
  // The records ("name|number|closed|text|deleted") and the task tables.
  QStringList state() { return test::probeState(folder, kProbe); }
  tables::ChangeOutcome recover() {
    auto t = open();
    return t ? tables::recoverChange(*t, folder, kProbe) : tables::ChangeOutcome::None;
  }
};

// The road killed after each of its writes from the one that named its note
// on (and right at the naming), then the recovery killed after each of its
// own writes in turn (counted first by a run without a limit), then a clean
// recovery: every record and the task table end wholly new, the new record
// once, nothing left under a working name or the note's.
TEST_F(ChangeNoteDoubleKill, TheRoadThenTheRecoveryKilledAtEachWriteEndWhollyNew) {
  const QStringList before = state();
  ASSERT_TRUE(road());
  // Worked out by hand.
  const QStringList after{"Adler|1|T|abgeschlossen|", "Berg|7|F||", "Cramer|1|F||", "Dietz|1|F||", "file A_Dietz.TAB"};
  ASSERT_EQ(line(state()), line(after));
  ASSERT_NE(before, after);

  // Where the road's note takes its name, and how many writes the road makes.
  fresh();
  const std::vector<qint64> counted = test::numbersFromChild([&] {
    qint64 namedAt = -1;
    xbase::detail::setWriteLimitForTests(-1);
    tables::detail::setAfterNoteNamedForTests([&] { namedAt = xbase::detail::writesForTests(); });
    const bool applied = road();
    return std::vector<qint64>{namedAt, xbase::detail::writesForTests(), applied ? 1 : 0};
  });
  ASSERT_EQ(counted.size(), 3u);
  const qint64 namedAt = counted[0], roadWrites = counted[1];
  ASSERT_GT(namedAt, 0);
  ASSERT_EQ(counted[2], 1);
  ASSERT_GT(roadWrites, namedAt);

  struct RoadKill {
    std::string name;
    qint64 limit;  // -1: killed by the hook right after the note took its name
  };
  std::vector<RoadKill> roadKills{{"right after the note took its name", -1}};
  for (qint64 k = namedAt; k < roadWrites; ++k) roadKills.push_back({"after road write " + std::to_string(k), k});
  const auto killRoad = [&](const RoadKill& r) {
    fresh();
    const int code = test::inChild([&] {
      if (r.limit < 0) tables::detail::setAfterNoteNamedForTests([] { ::_exit(7); });
      else xbase::detail::setWriteLimitForTests(r.limit);
      road();
      return r.limit >= 0 && xbase::detail::writesStoppedForTests() ? 7 : 1;
    });
    ASSERT_EQ(code, 7);
  };
  const auto expectWhole = [&](const char* when) {
    SCOPED_TRACE(when);
    EXPECT_EQ(line(state()), line(after));
    EXPECT_EQ(state().filter(QStringLiteral("Dietz|")).size(), 1);
    EXPECT_FALSE(tables::changeNoted(folder, kProbe));
    xbase::removeLeftoverFiles(folder, {kProbe + ".AEN"});
    EXPECT_EQ(line(workingNames(folder)), "");
  };

  int doubleKills = 0;
  for (const RoadKill& r : roadKills) {
    SCOPED_TRACE(r.name);
    // The recovery's writes for this road's end, counted without a limit.
    killRoad(r);
    if (HasFatalFailure()) return;
    if (!tables::changeNoted(folder, kProbe)) {
      // Killed once the note was gone again: the change is whole.
      EXPECT_EQ(recover(), tables::ChangeOutcome::None);
      expectWhole("killed after the note went");
      continue;
    }
    const std::vector<qint64> rec = test::numbersFromChild([&] {
      xbase::detail::setWriteLimitForTests(-1);
      const tables::ChangeOutcome o = recover();
      return std::vector<qint64>{xbase::detail::writesForTests(), qint64(o)};
    });
    ASSERT_EQ(rec.size(), 2u);
    EXPECT_EQ(tables::ChangeOutcome(rec[1]), tables::ChangeOutcome::Applied);
    EXPECT_EQ(recover(), tables::ChangeOutcome::None);
    expectWhole("recovered without a kill");
    const qint64 recoveryWrites = rec[0];
    EXPECT_GT(recoveryWrites, 0);
    for (qint64 k = 0; k < recoveryWrites; ++k) {
      SCOPED_TRACE("recovery killed after its write " + std::to_string(k));
      killRoad(r);
      if (HasFatalFailure()) return;
      ASSERT_TRUE(tables::changeNoted(folder, kProbe));
      const int code = test::inChild([&] {
        xbase::detail::setWriteLimitForTests(k);
        const tables::ChangeOutcome o = recover();
        return xbase::detail::writesStoppedForTests() ? 7 : int(o) + 10;
      });
      EXPECT_EQ(code, 7);
      ++doubleKills;
      // The start after it.
      const tables::ChangeOutcome o = recover();
      EXPECT_TRUE(o == tables::ChangeOutcome::Applied || o == tables::ChangeOutcome::None) << int(o);
      EXPECT_EQ(recover(), tables::ChangeOutcome::None);
      expectWhole("after the clean recovery");
    }
  }
  EXPECT_GT(doubleKills, 0);
}

// On a file server that keeps hard links but refuses rename flags a rename
// is a link and then the old name's removal. The road killed between the two
// at each of its renames (the note taking its name, the task table taking
// Dietz's): the next holder takes the note as this user's own and finishes
// the change, and every file stands under one name, the note gone.
TEST_F(ChangeNoteDoubleKill, KilledBetweenTheLinkAndTheUnlinkOfARenameTheNextHolderLeavesOneNameEach) {
  const QStringList after{"Adler|1|T|abgeschlossen|", "Berg|7|F||", "Cramer|1|F||", "Dietz|1|F||", "file A_Dietz.TAB"};
  int kills = 0;
  for (int k = 1;; ++k) {
    SCOPED_TRACE("killed after link " + std::to_string(k));
    fresh();
    const int code = test::killedAfterLink(k, [&] { road(); });
    if (code == 1) break;
    ASSERT_EQ(code, 7);
    ++kills;
    ASSERT_TRUE(tables::changeNoted(folder, kProbe));
    EXPECT_EQ(recover(), tables::ChangeOutcome::Applied);
    EXPECT_EQ(line(state()), line(after));
    EXPECT_EQ(line(test::manyNamed(folder)), "");
    EXPECT_EQ(line(workingNames(folder)), "");
    EXPECT_EQ(test::boxes().shown().size(), 0u) << line(test::boxes().captions());
  }
  EXPECT_EQ(kills, 2);
}

// ---- double kills: the swap of a packed table and its tags --------------------

struct Examinee {
  QString name, avnr, pnr, tindex;
  bool deleted;
};

class SwapDoubleKill : public ::testing::Test {
protected:
  QTemporaryDir dir;
  QString folder;
  std::vector<Examinee> all;
  bool sawOld = false, sawPacked = false;  // the ends the recoveries met

  void SetUp() override {
    resetGlobals();
    SETDEFAULTDRIVER(QStringLiteral("DBFCDX"));
    folder = dir.path() + u'/';
    G().GCDATENPFAD = folder;
    for (int i = 1; i <= 12; ++i)
      all.push_back({QStringLiteral("Name %1").arg(13 - i, 2, 10, QChar(u'0')), QStringLiteral("A%1").arg(i, 4, 10, QChar(u'0')),
                     QStringLiteral("%1").arg(100 + i, 5, 10, QChar(u'0')), QStringLiteral("T%1").arg(i, 21, 10, QChar(u'0')),
                     i % 3 == 0});
  }
  void TearDown() override {
    xbase::detail::setWriteLimitForTests(-1);
    DATABASECLOSE();
    resetGlobals();
  }
  std::vector<xbase::TagDefinition> tags() const {
    std::vector<xbase::TagDefinition> defs;
    for (const TagSpec& s : INDEXTAGS(QStringLiteral("DEVUDAZI"))) defs.push_back({folder + s.name, s.expression});
    return defs;
  }
  // The examinee table (every third record deleted) with all its tags.
  void fresh() {
    DATABASECLOSE();
    for (const QString& f : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System)) QFile::remove(folder + f);
    ASSERT_TRUE(xbase::Table::create(folder + "DEVUDAZI", DBSTRUC_DEVUDAZI(), xbase::Driver::Cdx));
    auto t = xbase::Table::open(folder + "DEVUDAZI", {xbase::Driver::Cdx, true, false});
    ASSERT_TRUE(t);
    for (const Examinee& e : all) {
      ASSERT_TRUE(t->appendWith([&](xbase::Table& r) {
        return r.putString("NAME", e.name) && r.putString("AVNR", e.avnr) && r.putString("JAHR", "2024SO") &&
               r.putString("PNR", e.pnr) && r.putString("TINDEX", e.tindex) && r.putString("NOTIZ", "Notiz " + e.name);
      }));
      if (e.deleted) {
        ASSERT_TRUE(t->deleteRecord());
      }
    }
    ASSERT_TRUE(t->createTags(tags()));
  }
  // The rebuild's pack as it notes its swap; kill names the point where the
  // process ends ("noted", "packed", "put <TAG>"), or none. Answers the
  // writes counted when the note was written and at the end.
  std::vector<qint64> road(const QString& kill) {
    auto t = xbase::Table::open(folder + "DEVUDAZI", {xbase::Driver::Cdx, true, false});
    if (!t) return {};
    const auto at = [&](const QString& point) {
      if (point == kill) ::_exit(7);
    };
    qint64 notedAt = -1;
    tables::RebuildJournal journal(folder, QStringLiteral("DEVUDAZI"));
    bool ok = false, packed = false;
    {
      const xbase::SwapNoteScope note(
          [&](const std::vector<xbase::BesideMove>& moves) {
            if (!journal.write(moves, nullptr)) return false;
            notedAt = xbase::detail::writesForTests();
            at(QStringLiteral("noted"));
            return true;
          },
          [&](const QString& tag) { at(QStringLiteral("put ") + tag); });
      ok = t->packAndCreateTags(tags(), {}, [&] { at(QStringLiteral("packed")); }, &packed);
    }
    if (ok) journal.finish();
    return {notedAt, xbase::detail::writesForTests(), ok ? 1 : 0};
  }
  // The recovery of the next holder of the table (OPENDB's): the swap
  // settled, the tags that do not fit built anew.
  bool recover(bool* blocked) {
    auto t = xbase::Table::open(folder + "DEVUDAZI", {xbase::Driver::Cdx, true, false});
    return t && tables::settleNotedSwap(*t, folder, QStringLiteral("DEVUDAZI"), blocked);
  }
  // The records by name (deleted ones marked), as the table holds them now.
  QStringList names() {
    QStringList out;
    auto t = xbase::Table::open(folder + "DEVUDAZI", {xbase::Driver::Cdx, false, true});
    if (!t) return {"<no table>"};
    t->setDeletedFilter(false);
    for (quint32 r = 1; r <= t->recCount(); ++r) {
      t->goTo(r);
      out << t->getString("NAME").trimmed() + (t->deleted() ? "*" : "");
    }
    return out;
  }
  // Whole: the old table or the packed one, every tag standing and fitting
  // it, no note and nothing beside.
  void expectWhole(const QStringList& old, const QStringList& packed) {
    const QStringList now = names();
    EXPECT_TRUE(now == old || now == packed) << line(now);
    (now == old ? sawOld : sawPacked) = true;
    EXPECT_EQ(line(tables::staleTags(folder, QStringLiteral("DEVUDAZI"))), "");
    auto t = xbase::Table::open(folder + "DEVUDAZI", {xbase::Driver::Cdx, false, true});
    ASSERT_TRUE(t);
    for (const TagSpec& s : INDEXTAGS(QStringLiteral("DEVUDAZI"))) {
      QString why;
      EXPECT_TRUE(xbase::tagFitsTable(*t, folder + s.name + ".CDX", s.expression, &why)) << s.name.toStdString() << ": " << why.toStdString();
    }
    t.reset();
    EXPECT_FALSE(QFile::exists(tables::rebuildJournalPath(folder, QStringLiteral("DEVUDAZI"))));
    // What a killed build of tags left beside goes at the start's clean-up.
    auto held = xbase::Table::open(folder + "DEVUDAZI", {xbase::Driver::Cdx, true, false});
    ASSERT_TRUE(held);
    tables::removeRebuildLeftovers(folder, QStringLiteral("DEVUDAZI"));
    held.reset();
    EXPECT_EQ(line(workingNames(folder)), "");
  }
};

// Every name the change's road makes is known to the user's record before it
// exists: killed right after each of its creates (the note written beside
// its name, the note's and the task table's reservations of their names on a
// file server), the next start (the recovery, then the clean-up of working
// names) leaves the change wholly old or wholly new and nothing under a
// working name or the note's.
TEST_F(ChangeNoteDoubleKill, KilledRightAfterEachCreateTheNextStartLeavesNothing) {
  const QStringList before = state();
  for (const Mount& m : kMounts) {
    SCOPED_TRACE(m.name);
    fresh();
    setMount(m);
    const qint64 creates = createsOf([&] { road(); });
    const QStringList after = state();
    ASSERT_GT(creates, 0);
    for (qint64 k = 0; k < creates; ++k) {
      SCOPED_TRACE("killed after create " + std::to_string(k));
      fresh();
      ASSERT_EQ(killedAfterCreate(k, [&] { road(); }), 7);
      // The next start.
      const tables::ChangeOutcome r = recover();
      EXPECT_TRUE(r == tables::ChangeOutcome::None || r == tables::ChangeOutcome::Applied) << int(r);
      {
        auto held = open();
        ASSERT_TRUE(held);
        tables::removeRebuildLeftovers(folder, kProbe);
      }
      const QStringList now = state();
      EXPECT_TRUE(now == before || now == after) << line(now);
      EXPECT_EQ(line(workingNames(folder)), "");
      EXPECT_EQ(line(workingNames(folder + "Tabellen")), "");
    }
  }
  setMount({"", false});
}

TEST_F(SwapDoubleKill, TheRoadThenTheRecoveryKilledAtEachWriteLeaveTheTableWithTagsThatFitIt) {
  QStringList old, packed;
  for (const Examinee& e : all) {
    old << e.name + (e.deleted ? "*" : "");
    if (!e.deleted) packed << e.name;
  }
  fresh();
  ASSERT_EQ(names(), old);
  // The road without a kill: the packed table with its tags; its writes counted.
  const std::vector<qint64> counted = test::numbersFromChild([&] {
    xbase::detail::setWriteLimitForTests(-1);
    return road(QString());
  });
  ASSERT_EQ(counted.size(), 3u);
  ASSERT_EQ(counted[2], 1);
  ASSERT_GE(counted[0], 0);
  EXPECT_EQ(names(), packed);
  const qint64 notedAt = counted[0], roadWrites = counted[1];

  // Where the road is killed: at the points after its note stands, and
  // after every write it counts from there on.
  struct RoadKill {
    QString point;
    qint64 limit = -1;
  };
  std::vector<RoadKill> roadKills{{QStringLiteral("noted")}, {QStringLiteral("packed")}};
  for (const TagSpec& s : INDEXTAGS(QStringLiteral("DEVUDAZI"))) roadKills.push_back({QStringLiteral("put ") + s.name});
  for (qint64 k = notedAt; k < roadWrites; ++k) roadKills.push_back({QStringLiteral("write %1").arg(k), k});
  const auto killRoad = [&](const RoadKill& r) {
    fresh();
    const int code = test::inChild([&] {
      xbase::detail::setWriteLimitForTests(r.limit);
      road(r.point);
      return r.limit < 0 ? 1 : 7;
    });
    ASSERT_EQ(code, 7);
  };

  qint64 recoveryWritesSeen = 0;
  int notedEnds = 0;
  for (const RoadKill& r : roadKills) {
    SCOPED_TRACE(r.point.toStdString());
    killRoad(r);
    if (HasFatalFailure()) return;
    if (QFile::exists(tables::rebuildJournalPath(folder, "DEVUDAZI"))) ++notedEnds;
    const std::vector<qint64> rec = test::numbersFromChild([&] {
      xbase::detail::setWriteLimitForTests(-1);
      bool blocked = true;
      const bool ok = recover(&blocked);
      return std::vector<qint64>{xbase::detail::writesForTests(), ok ? 1 : 0, blocked ? 1 : 0};
    });
    ASSERT_EQ(rec.size(), 3u);
    EXPECT_EQ(rec[1], 1);
    EXPECT_EQ(rec[2], 0);
    {
      SCOPED_TRACE("recovered without a kill");
      expectWhole(old, packed);
    }
    const qint64 recoveryWrites = rec[0];
    recoveryWritesSeen += recoveryWrites;
    for (qint64 k = 0; k < recoveryWrites; ++k) {
      SCOPED_TRACE("recovery killed after its write " + std::to_string(k));
      killRoad(r);
      if (HasFatalFailure()) return;
      EXPECT_EQ(test::stoppedAfterWrite(k, [&] {
                  bool blocked = false;
                  recover(&blocked);
                }),
                7);
      bool blocked = true;
      EXPECT_TRUE(recover(&blocked));
      EXPECT_FALSE(blocked);
      expectWhole(old, packed);
    }
  }
  EXPECT_GT(notedEnds, 0);
  // Killed before the table's rename the swap is undone, after it finished.
  EXPECT_TRUE(sawOld);
  EXPECT_TRUE(sawPacked);
  // The recovery's renames and removals are steps a kill can fall between;
  // every one counts as a write (xbase::detail::countWriteForTests), so that
  // the loop above stops it after each of them.
  EXPECT_GT(recoveryWritesSeen, 0);
}

// The pack killed between the link and the unlink of its note's rename on a
// file server that keeps hard links: the next holder takes the note as this
// user's own (the swap goes back), every file under one name.
TEST_F(SwapDoubleKill, KilledBetweenTheLinkAndTheUnlinkOfARenameTheNextHolderLeavesOneNameEach) {
  QStringList old, packed;
  for (const Examinee& e : all) {
    old << e.name + (e.deleted ? "*" : "");
    if (!e.deleted) packed << e.name;
  }
  int kills = 0;
  for (int k = 1;; ++k) {
    SCOPED_TRACE("killed after link " + std::to_string(k));
    fresh();
    const int code = test::killedAfterLink(k, [&] { road(QString()); });
    if (code == 1) break;
    ASSERT_EQ(code, 7);
    ++kills;
    bool blocked = true;
    EXPECT_TRUE(recover(&blocked));
    EXPECT_FALSE(blocked);
    expectWhole(old, packed);
    EXPECT_EQ(line(test::manyNamed(folder)), "");
    EXPECT_EQ(test::boxes().shown().size(), 0u) << line(test::boxes().captions());
  }
  EXPECT_EQ(kills, 1);
}

// The pack's road killed right after each of its creates (the table, memo
// and tags written beside their names, its note's, and on a file server the
// note's reservation of its name): the next holder's recovery and the
// start's clean-up leave the old or the packed table with tags that fit it,
// and nothing beside.
TEST_F(SwapDoubleKill, KilledRightAfterEachCreateTheNextStartLeavesNothing) {
  QStringList old, packed;
  for (const Examinee& e : all) {
    old << e.name + (e.deleted ? "*" : "");
    if (!e.deleted) packed << e.name;
  }
  for (const Mount& m : kMounts) {
    SCOPED_TRACE(m.name);
    fresh();
    setMount(m);
    const qint64 creates = createsOf([&] { road(QString()); });
    ASSERT_GT(creates, 0);
    for (qint64 k = 0; k < creates; ++k) {
      SCOPED_TRACE("killed after create " + std::to_string(k));
      fresh();
      ASSERT_EQ(killedAfterCreate(k, [&] { road(QString()); }), 7);
      bool blocked = true;
      EXPECT_TRUE(recover(&blocked));
      EXPECT_FALSE(blocked);
      expectWhole(old, packed);
    }
  }
  setMount({"", false});
}

} // namespace

// ---- two users: the clerk's stopped examinee save and the colleague's start --

namespace {

using tables::testing::kClerk;
using tables::testing::kColleague;
using tables::testing::kOffice;

class SaveBetweenTwoStarts : public tables::testing::TwoStarts {};

} // namespace

// The clerk's examinee save moves Adler's two part-1 task tables from 2019WI
// into 2020WI and is killed with its note standing. The colleague's start
// comes first: killed after each of its writes and right before each of its
// folder acts in turn (where a file server's rename by a second name stands
// between its link and its unlink). Then both users start, in either order,
// each as often as it takes. Another user's start takes the record step
// only and leaves the moves into another folder to the clerk's own start:
// in the end Adler stands in 2020WI and each task table under one name, in
// 2020WI, the note gone.
TEST_F(SaveBetweenTwoStarts, EachTaskTableEndsUnderOneNameInTheNewPeriodWhoeverStartsFirst) {
  // Worked out by hand: the new period, both tables under their new names in 2020WI alone.
  const QStringList after{"Adler, Anna|2020WI", "2020WI/20WI1QV1_G1_Adler.TAB=G1", "2020WI/20WI1QV1_G2_Adler.TAB=G2"};
  ASSERT_NO_FATAL_FAILURE(fresh());
  ASSERT_NO_FATAL_FAILURE(clerkSavesAndIsKilled());
  qint64 writes = 0;
  int acts = 0;
  ASSERT_EQ(startOf(kColleague, -1, -1, &writes, &acts), 10);
  ASSERT_GT(writes, 0);
  ASSERT_GT(acts, 0);
  struct Kill {
    std::string name;
    qint64 limit;
    int act;
  };
  std::vector<Kill> kills;
  for (qint64 k = 0; k < writes; ++k) kills.push_back({"after write " + std::to_string(k), k, -1});
  for (int a = 0; a < acts; ++a) kills.push_back({"before folder act " + std::to_string(a), -1, a});
  for (const Kill& k : kills)
    for (const bool clerkFirst : {true, false}) {
      SCOPED_TRACE("the colleague's start killed " + k.name + (clerkFirst ? ", then the clerk's start first" : ", then his start first"));
      ASSERT_NO_FATAL_FAILURE(fresh());
      ASSERT_NO_FATAL_FAILURE(clerkSavesAndIsKilled());
      EXPECT_EQ(startOf(kColleague, k.limit, k.act), 7);
      for (const uid_t u : clerkFirst ? std::vector<uid_t>{kClerk, kColleague} : std::vector<uid_t>{kColleague, kClerk})
        EXPECT_EQ(startOf(u), 10);
      EXPECT_EQ(line(state()), line(after));
      EXPECT_FALSE(QFile::exists(tables::changeNotePath(data, "DEVUDAZI")));
      // A further start of either changes nothing.
      for (const uid_t u : {kColleague, kClerk}) EXPECT_EQ(startOf(u), 10);
      EXPECT_EQ(line(state()), line(after));
    }
}

// ---- a change left standing holds what it names -------------------------------

namespace {
using tables::testing::kTablesAfter;
using tables::testing::kTablesBefore;
// The roads that renumber the examinee table, each as the colleague runs it
// after his start: 0 where it waited and left the table as it was.
struct Renumbering {
  const char* name;
  std::function<int()> run;
  bool boxed = true;  // says why in a box (the pack: in the table's error, for its caller)
};
const std::vector<Renumbering> kRenumbering{
    {"the reorganisation", [] { return REORG(nullptr, QStringLiteral("DEVUDAZI"), QStringLiteral("NAME")) ? 1 : 0; }},
    {"the pack",
     [] {
       auto t = xbase::Table::open(G().GCDATENPFAD + "DEVUDAZI", {xbase::Driver::Cdx, true, false});
       return t && !t->pack() && t->lastError().contains("wird nicht gepackt, sortiert") &&
                      t->lastError().contains("Speichern eines Prüflings")
                  ? 0
                  : 1;
     },
     false},
    {"the whole table's order check", [] { return tables::checkAllChains(nullptr).size() == 0 ? 0 : 1; }},
};
} // namespace

// The clerk's save of Adler (record 2, a deleted record before her, Berg of
// the same sitting after her) is killed with its note standing; the
// colleague's start takes its record step and leaves the moves to the
// clerk. Every road that renumbers the table then waits and says why (the
// note names Adler by her number), and runs once the clerk's start has
// finished the change.
TEST_F(SaveBetweenTwoStarts, NoRoadRenumbersTheTableWhileAChangeWithRecordStepsStands) {
  // Worked out by hand: Adler moved on by the colleague's start, her tables left for the clerk.
  const QStringList standing = QStringList{"Zander, Zoe|2019WI", "Adler, Anna|2020WI", "Berg, Bert|2019WI"} + kTablesBefore;
  for (const Renumbering& road : kRenumbering) {
    SCOPED_TRACE(road.name);
    ASSERT_NO_FATAL_FAILURE(fresh(true));
    ASSERT_NO_FATAL_FAILURE(clerkSavesAndIsKilled(2));
    ASSERT_EQ(startOf(kColleague), 10);
    QString boxes;
    EXPECT_EQ(as(kColleague, road.run, &boxes), 0);
    EXPECT_TRUE(!road.boxed ||
                (boxes.contains("wird nicht gepackt, sortiert oder neu durchnummeriert") && boxes.contains("Speichern eines Prüflings")))
        << boxes.toStdString();
    EXPECT_EQ(line(state(true)), line(standing));
  }
  // Once the clerk's start has finished it, the reorganisation packs: Adler 1, Berg 2.
  EXPECT_EQ(startOf(kClerk), 10);
  EXPECT_EQ(as(kColleague, kRenumbering[0].run), 1);
  EXPECT_EQ(line(state(true)), line(QStringList{"Adler, Anna|2020WI", "Berg, Bert|2019WI"} + kTablesAfter));
}

// The table renumbered all the same while the note stood (by an earlier
// release's pack): the note's record 2 is now Berg, whose period equals the
// noted old one. The clerk's start never writes Adler's step on him: the
// step names its examinee by her key too, is not taken and named, and the
// moves of the change wait with it.
TEST_F(SaveBetweenTwoStarts, ARecordStepWhoseNumberNowHoldsAnotherExamineeIsNotTaken) {
  ASSERT_NO_FATAL_FAILURE(fresh(true));
  ASSERT_NO_FATAL_FAILURE(clerkSavesAndIsKilled(2));
  ASSERT_EQ(test::inChild([&] {
              const xbase::GuardsOff earlierRelease;
              auto t = xbase::Table::open(data + "DEVUDAZI", {xbase::Driver::Cdx, true, false});
              return t && t->pack() ? 0 : 1;
            }),
            0);
  // The pack ran as root: its table files are given back to the clerk (the
  // clerk's note stays as her program wrote it, 0600 where the mount keeps
  // no birth time).
  for (const QString& f : QDir(data).entryList(QDir::Files)) {
    if (f.endsWith(QLatin1String(".AEN"))) continue;
    ASSERT_EQ(::chown(QFile::encodeName(data + f).constData(), kClerk, kOffice), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(data + f).constData(), 0664), 0);
  }
  QString boxes, said;
  for (const uid_t u : {kClerk, kColleague, kClerk}) {
    EXPECT_EQ(as(u, [] { return 0; }, &said), 0);
    boxes += said;
  }
  EXPECT_TRUE(boxes.contains("Satz 2 ist ein anderer Satz als vermerkt (NAME)") && boxes.contains("warten daher")) << boxes.toStdString();
  EXPECT_EQ(line(state(true)), line(QStringList{"Adler, Anna|2019WI", "Berg, Bert|2019WI"} + kTablesBefore));
  EXPECT_TRUE(QFile::exists(tables::changeNotePath(data, "DEVUDAZI")));
}

// The clerk's save is killed with its note standing; the colleague's start
// takes its record step and leaves the task tables' moves to the clerk. The
// colleague's save of Adler in between is refused with a box that names the
// change and whose start finishes it (his save of Berg goes through); the
// clerk's start then moves both tables: every task table under her name in
// her period.
// The colleague's program is open on the table and has saved Berg and Adler
// already when another run's save of Adler is killed with its note standing:
// the next save of Adler, on the table his program holds open, is refused (what the
// table read of the notes is read again once the folder's names changed);
// Berg's next save goes through.
TEST_F(SaveBetweenTwoStarts, AProgramOpenWhileTheChangeWasLeftStandingHoldsItsExamineeToo) {
  ASSERT_NO_FATAL_FAILURE(fresh(true));
  QString boxes;
  EXPECT_EQ(as(kColleague,
               [&] {
                 auto t = xbase::Table::open(G().GCDATENPFAD + "DEVUDAZI", {xbase::Driver::Cdx, false, false});
                 const auto save = [&](quint32 recno, const char* name) {
                   const bool ok = t->goTo(recno) && t->lockRecord(recno) &&
                                   t->updateWith([&](xbase::Table& r) { return r.putString("NAME", name); });
                   t->unlock();
                   return ok;
                 };
                 if (!t || !save(3, "Berg-Neu, Bert") || !save(2, "Adler, Anna")) return 1;
                 // His own second run saves Adler and is killed right after its note took its name.
                 const int killed = test::inChild([&] {
                   auto other = xbase::Table::open(G().GCDATENPFAD + "DEVUDAZI", {xbase::Driver::Cdx, false, false});
                   tables::ChangeNote note(G().GCDATENPFAD, QStringLiteral("DEVUDAZI"), QStringLiteral("Speichern eines Prüflings"));
                   if (!noteRecord2To2020(other.get(), note)) return 1;
                   tables::detail::setAfterNoteNamedForTests([] { ::_exit(7); });
                   QString why;
                   note.write(*other, &why);
                   return 2;
                 });
                 if (killed != 7) return 3;
                 return !save(2, "Adler-Neu, Anna") && save(3, "Berg-Neuer, Bert") ? 0 : 2;
               },
               &boxes),
            0);
  EXPECT_TRUE(boxes.contains("Der Satz 2 der Tabelle DEVUDAZI.DBF gehört zur unterbrochenen Änderung »Speichern eines Prüflings«"))
      << boxes.toStdString();
}

TEST_F(SaveBetweenTwoStarts, TheSaveBetweenTheTwoStartsIsRefusedForThatExamineeAlone) {
  ASSERT_NO_FATAL_FAILURE(fresh(true));
  ASSERT_NO_FATAL_FAILURE(clerkSavesAndIsKilled(2));
  QString boxes;
  EXPECT_EQ(as(kColleague, [] { return saveName(2, "Adler-Neu, Anna"); }, &boxes), 1);
  EXPECT_TRUE(boxes.contains("Der Satz 2 der Tabelle DEVUDAZI.DBF gehört zur unterbrochenen Änderung »Speichern eines Prüflings«") &&
              boxes.contains("Ihr Eigentümer schließt sie ab, wenn er das Programm an dem Arbeitsplatz startet"))
      << boxes.toStdString();
  // The window's record lock is refused as well, never asked to be tried again.
  EXPECT_EQ(as(kColleague, [] { return OPENDB(QStringLiteral("DEVUDAZI")) && G().GODEVUDAZI->goTo(2) && !LOCK(nullptr, G().GODEVUDAZI.get(), "R") ? 0 : 1; }), 0);
  EXPECT_EQ(as(kColleague, [] { return saveName(3, "Berg-Neu, Bert"); }), 0);
  EXPECT_EQ(startOf(kClerk), 10);
  EXPECT_EQ(line(state(true)), line(QStringList{"Zander, Zoe|2019WI", "Adler, Anna|2020WI", "Berg-Neu, Bert|2019WI"} + kTablesAfter));
  EXPECT_FALSE(QFile::exists(tables::changeNotePath(data, "DEVUDAZI")));
}

// The colleague's save of Adler is at work (its note named and held under
// its run's mark) when the clerk's program, started meanwhile, first writes
// to the table: the note is not standing, and his save of Berg goes through.
// Then the colleague's run is killed: no name in the folder changes, yet the
// clerk's next save of Adler, on the table his program still holds open, is
// refused with the box that names the change (what a table read of a note
// at work is read again at its next write); his next save of Berg goes
// through.
TEST_F(SaveBetweenTwoStarts, ANoteAtWorkWhenTheTableFirstAskedHoldsItsExamineeOnceItsRunIsKilled) {
  ASSERT_NO_FATAL_FAILURE(fresh(true));
  // A process of its own under user's ids, not waited for.
  const auto begin = [](uid_t user, const std::function<int()>& body) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      if (::setgroups(0, nullptr) != 0 || ::setresgid(kOffice, kOffice, kOffice) != 0 || ::setresuid(user, user, user) != 0) ::_exit(90);
      ::_exit(body());
    }
    return pid;
  };
  const auto ended = [](pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
      if (errno != EINTR) return 99;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 99;
  };
  int noted[2], asked[2], killed[2];
  ASSERT_EQ(::pipe(noted), 0);
  // The colleague's run stays right after its note took its name, until it is killed.
  const pid_t run = begin(kColleague, [&] {
    qputenv("QV_REGISTRY_DIR", QFile::encodeName(store(kColleague)));
    auto t = xbase::Table::open(data + "DEVUDAZI", {xbase::Driver::Cdx, false, false});
    tables::ChangeNote note(data, QStringLiteral("DEVUDAZI"), QStringLiteral("Speichern eines Prüflings"));
    if (!noteRecord2To2020(t.get(), note)) return 1;
    tables::detail::setAfterNoteNamedForTests([&] {
      (void)!::write(noted[1], "n", 1);
      for (;;) ::pause();
    });
    QString why;
    note.write(*t, &why);
    return 2;
  });
  ASSERT_GT(run, 0);
  // Killed and waited for once: here, or on the way out of a failed test.
  int runEnded = -1;
  const auto killRun = [&] {
    if (runEnded < 0 && ::kill(run, SIGKILL) == 0) runEnded = ended(run);
  };
  const auto stopRun = qScopeGuard(killRun);
  ::close(noted[1]);
  char c = 0;
  ASSERT_EQ(::read(noted[0], &c, 1), 1);
  // The clerk's program: his start, the table open, a save before the kill and two after it.
  ASSERT_EQ(::pipe(asked), 0);
  ASSERT_EQ(::pipe(killed), 0);
  const QString said = temp(kClerk) + "boxen";
  const pid_t program = begin(kClerk, [&] {
    ::close(asked[0]);
    ::close(killed[1]);
    qputenv("QV_REGISTRY_DIR", QFile::encodeName(store(kClerk)));
    G().GCDATENPFAD = data;
    G().GCTEMPPFAD = temp(kClerk);
    test::boxes().clear();
    tables::settleJournalsAtStart();
    DATABASECLOSE();
    int code = 0;
    {
      auto t = xbase::Table::open(data + "DEVUDAZI", {xbase::Driver::Cdx, false, false});
      const auto save = [&](quint32 recno, const char* name) {
        const bool ok = t->goTo(recno) && t->lockRecord(recno) && t->updateWith([&](xbase::Table& r) { return r.putString("NAME", name); });
        t->unlock();
        return ok;
      };
      char k = 0;
      if (!t || !save(3, "Berg-Neu, Bert")) code = 3;
      else if (::write(asked[1], "a", 1) != 1 || ::read(killed[0], &k, 1) != 1) code = 4;
      else if (save(2, "Adler-Neu, Anna")) code = 5;
      else if (!save(3, "Berg-Neuer, Bert")) code = 6;
    }
    QStringList shown;
    for (const auto& box : test::boxes().shown()) shown << box.text;
    test::writeFile(said, shown.join("\n---\n").toUtf8());
    return code;
  });
  ASSERT_GT(program, 0);
  int programEnded = -1;
  {
    // The program's last read ends once the pipe is closed, on a failure too.
    const auto endProgram = qScopeGuard([&] {
      ::close(killed[1]);
      programEnded = ended(program);
    });
    ::close(asked[1]);
    ::close(killed[0]);
    ASSERT_EQ(::read(asked[0], &c, 1), 1);
    killRun();
    EXPECT_EQ(runEnded, 99);  // killed, not ended by itself
    ASSERT_EQ(::write(killed[1], "k", 1), 1);
  }
  EXPECT_EQ(programEnded, 0);
  const QString boxes = QString::fromUtf8(test::readFile(said));
  EXPECT_TRUE(boxes.contains("Der Satz 2 der Tabelle DEVUDAZI.DBF gehört zur unterbrochenen Änderung »Speichern eines Prüflings«"))
      << boxes.toStdString();
  EXPECT_EQ(line(state(true)), line(QStringList{"Zander, Zoe|2019WI", "Adler, Anna|2019WI", "Berg-Neuer, Bert|2019WI"} + kTablesBefore));
  for (int fd : {noted[0], asked[0]}) ::close(fd);
}

// The clerk's save of Adler (record 2) is killed later: once her record
// step is taken and her first task table stands in 2020WI, the second still
// in 2019WI. The colleague's start leaves the rest to the clerk (a move into
// another folder), the note standing; his save of Adler in between, a new
// name or the period moved on, is refused with its box (his save of Berg
// goes through); the clerk's start moves the second table: both under her
// name in her period, her record as the clerk saved it.
TEST_F(SaveBetweenTwoStarts, ASaveKilledAfterItsFirstTableMovedIsFinishedByTheClerksStartAlone) {
  // Worked out by hand: the period moved, G1 in 2020WI, G2 still in 2019WI.
  const QStringList torn{"Zander, Zoe|2019WI", "Adler, Anna|2020WI", "Berg, Bert|2019WI", "2019WI/19WI1QV1_G2_Adler.TAB=G2",
                         "2020WI/20WI1QV1_G1_Adler.TAB=G1"};
  const struct {
    const char* name;
    const char* field;
    const char* value;
  } saves[] = {{"a new name", "NAME", "Adler-Neu, Anna"}, {"the period moved on", "JAHR", "2021SO"}};
  for (const auto& c : saves) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(fresh(true));
    ASSERT_NO_FATAL_FAILURE(clerkSavesAndIsKilled(2, QString(), true));
    EXPECT_EQ(line(state(true)), line(torn));
    EXPECT_EQ(startOf(kColleague), 10);
    EXPECT_EQ(line(state(true)), line(torn));
    EXPECT_TRUE(QFile::exists(tables::changeNotePath(data, "DEVUDAZI")));
    QString boxes;
    EXPECT_EQ(as(kColleague, [&] { return save(2, c.field, c.value); }, &boxes), 1);
    EXPECT_TRUE(boxes.contains("Der Satz 2 der Tabelle DEVUDAZI.DBF gehört zur unterbrochenen Änderung »Speichern eines Prüflings«") &&
                boxes.contains("Ihr Eigentümer schließt sie ab, wenn er das Programm an dem Arbeitsplatz startet"))
        << boxes.toStdString();
    EXPECT_EQ(as(kColleague, [] { return saveName(3, "Berg-Neu, Bert"); }), 0);
    EXPECT_EQ(line(state(true)), line(QStringList{"Zander, Zoe|2019WI", "Adler, Anna|2020WI", "Berg-Neu, Bert|2019WI"} + torn.mid(3)));
    EXPECT_EQ(startOf(kClerk), 10);
    EXPECT_EQ(line(state(true)), line(QStringList{"Zander, Zoe|2019WI", "Adler, Anna|2020WI", "Berg-Neu, Bert|2019WI"} + kTablesAfter));
    EXPECT_FALSE(QFile::exists(tables::changeNotePath(data, "DEVUDAZI")));
  }
}

// The clerk works at two workstations, each with its own home (his private
// record in it). His save killed at the first; his start at the second
// names the note as his own begun at another workstation (or brought by a
// copy), takes nothing of it, and holds Adler; his start at the first
// finishes it.
TEST_F(SaveBetweenTwoStarts, TheWritersChangeMetAtAnotherWorkstationIsNamedSoHeldAndFinishedAtTheFirst) {
  const QString second = dir.path() + "/privat-zweiter-arbeitsplatz";
  ASSERT_TRUE(QDir().mkpath(second));
  ASSERT_EQ(::chown(QFile::encodeName(second).constData(), kClerk, kOffice), 0);
  ASSERT_NO_FATAL_FAILURE(fresh());
  ASSERT_NO_FATAL_FAILURE(clerkSavesAndIsKilled());
  QString boxes;
  EXPECT_EQ(as(kClerk, [] { return saveName(1, "Adler-Neu, Anna"); }, &boxes, second), 1);
  EXPECT_TRUE(boxes.contains("an einem anderen Arbeitsplatz begonnen: dann starten Sie das Programm dort") &&
              boxes.contains("Oder eine Kopie") && boxes.contains("gehört zur unterbrochenen Änderung"))
      << boxes.toStdString();
  EXPECT_EQ(line(state()), line(QStringList{"Adler, Anna|2019WI"} + kTablesBefore));
  EXPECT_EQ(startOf(kClerk), 10);
  EXPECT_EQ(line(state()), line(QStringList{"Adler, Anna|2020WI"} + kTablesAfter));
  EXPECT_FALSE(QFile::exists(tables::changeNotePath(data, "DEVUDAZI")));
}

// A note of root's (his restore or copy brought the clerk's note, or his
// own program began it) met by the clerk is never said to be begun under
// the clerk's account: the box names root, holds what the note names and
// asks nobody to remove it.
TEST_F(SaveBetweenTwoStarts, ANoteOfRootsIsNeverSaidToBeBegunUnderTheClerksAccount) {
  ASSERT_NO_FATAL_FAILURE(fresh());
  ASSERT_NO_FATAL_FAILURE(clerkSavesAndIsKilled());
  const QString path = tables::changeNotePath(data, "DEVUDAZI");
  const QByteArray text = test::readFile(path);
  ASSERT_TRUE(test::setAside(path));
  test::writeFile(path, text, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
  ASSERT_EQ(QFileInfo(path).ownerId(), 0u);
  QString boxes;
  EXPECT_EQ(as(kClerk, [] { return saveName(1, "Adler-Neu, Anna"); }, &boxes), 1);
  EXPECT_TRUE(boxes.contains("Entweder wurde sie vom Benutzer root mit diesem Programm begonnen") &&
              !boxes.contains("unter diesem Benutzerkonto") && boxes.contains("gehört zur unterbrochenen Änderung") &&
              boxes.contains("aber nicht entfernen") && !boxes.contains("prüfen und entfernen"))
      << boxes.toStdString();
  EXPECT_EQ(line(state()), line(QStringList{"Adler, Anna|2019WI"} + kTablesBefore));
}

// The colleague's note removes a file in his own folder inside the data
// folder (2755: the clerk may not) besides Adler's record; his run is killed.
// The clerk's table opens at every start all the same, before and after the
// colleague's start at another workstation calls the note nobody's word:
// only what it names is held.
TEST_F(SaveBetweenTwoStarts, AColleaguesChangeNobodyCanFinishNeverKeepsTheTableClosed) {
  ASSERT_NO_FATAL_FAILURE(fresh(true));
  const QString own = data + "Kollege/";
  ASSERT_TRUE(QDir().mkpath(own));
  test::writeFile(own + "alt.txt", "x");
  // The table his too (the tests' users have no groups in the user database to judge him by).
  for (const QString& p : {own, own + "alt.txt", data + "DEVUDAZI.DBF"})
    ASSERT_EQ(::chown(QFile::encodeName(p).constData(), kColleague, kOffice), 0);
  ASSERT_EQ(::chmod(QFile::encodeName(own).constData(), 02755), 0);
  ASSERT_EQ(test::inChild(
                [&] {
                  qputenv("QV_REGISTRY_DIR", QFile::encodeName(store(kColleague)));
                  auto t = xbase::Table::open(data + "DEVUDAZI", {xbase::Driver::Cdx, false, false});
                  tables::ChangeNote note(data, QStringLiteral("DEVUDAZI"), QStringLiteral("Aufräumen"));
                  if (!noteRecord2To2020(t.get(), note)) return 1;
                  note.remove("Kollege/alt.txt");
                  tables::detail::setAfterNoteNamedForTests([] { ::_exit(7); });
                  QString why;
                  note.write(*t, &why);
                  return 2;
                },
                kColleague, kOffice),
            7);
  const auto opens = [] { return OPENDB(QStringLiteral("DEVUDAZI")) ? 0 : 1; };
  QString boxes;
  EXPECT_EQ(as(kClerk, opens, &boxes), 0);
  EXPECT_TRUE(boxes.contains("Bitte lassen Sie den Benutzer")) << boxes.toStdString();
  EXPECT_FALSE(boxes.contains("wird nicht geöffnet")) << boxes.toStdString();
  const QString elsewhere = dir.path() + "/anderswo";
  ASSERT_TRUE(QDir().mkpath(elsewhere));
  ASSERT_EQ(::chown(QFile::encodeName(elsewhere).constData(), kColleague, kOffice), 0);
  EXPECT_EQ(startOf(kColleague, -1, -1, nullptr, nullptr, elsewhere), 10);
  for (int start = 0; start < 2; ++start) EXPECT_EQ(as(kClerk, opens), 0);
  EXPECT_EQ(as(kClerk, [] { return saveName(3, "Berg-Neu, Bert"); }), 0);
  EXPECT_TRUE(QFile::exists(own + "alt.txt"));
}
