// Opening into the slots, closing, LOCK and ADD_REC with their retries and
// questions (locks held by a second process), and the examiner-set look-ups.
#include "tables/opendb.h"

#include "platform/xbase/xbase_testing.h"
#include "settings/globals.h"
#include "tables/structures.h"
#include "tables/tabledriver.h"
#include "testsupport/testenv.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qv;
using qv::xbase::Table;

namespace {

// A second process holding an open or a lock; ready once it says so.
class OtherProcess : public xbase::testkit::HelperProcess {
public:
  // ready only when the helper's first output line is exactly "ready"; a test asserting it knows
  // the other process already holds its open or lock.
  explicit OtherProcess(const QStringList& args) : HelperProcess(args), ready_(firstLine() == u"ready") {}
  bool ready() const { return ready_; }
  // Ends the helper through finish, which lets go of whatever it held.
  void release() { finish(); }

private:
  bool ready_;
};

// DEVUDAZI and PRUEFER are created empty in a temporary data path. The retry wait is replaced by a
// counter, so LOCK and ADD_REC retry without sleeping and onWait can act at a chosen wait.
class Tables : public ::testing::Test {
protected:
  QTemporaryDir dir;
  int waits = 0;
  std::function<void()> onWait;

  void SetUp() override {
    resetGlobals();
    SETDEFAULTDRIVER("DBFCDX");
    G().GCDATENPFAD = dir.path() + "/";
    ASSERT_TRUE(Table::create(dir.filePath("DEVUDAZI"), DBSTRUC_DEVUDAZI(), xbase::Driver::Cdx));
    ASSERT_TRUE(Table::create(dir.filePath("PRUEFER"), DBSTRUC_PRUEFER(), xbase::Driver::Cdx));
    // waits is raised before onWait runs, so onWait sees the number of the current wait (1 at the
    // first).
    tables::setRetryWait([this] {
      ++waits;
      if (onWait) onWait();
    });
  }
  void TearDown() override {
    // An empty function restores the one-second wait for later tests.
    tables::setRetryWait({});
    DATABASECLOSE();
    resetGlobals();
  }
  // The texts of all boxes shown since the last clear, in the order shown.
  QStringList texts() const {
    QStringList out;
    for (const auto& s : test::boxes().shown()) out << s.text;
    return out;
  }
  // Each row is {PRNAME, GRUPPE, SET}, appended blank and then filled; the exclusive open ends
  // when t leaves scope.
  void addExaminers(const QList<QStringList>& rows) {
    auto t = Table::open(dir.filePath("PRUEFER"), {xbase::Driver::Cdx, true, false});
    for (const auto& r : rows) {
      ASSERT_TRUE(t->appendBlank());
      t->putString("PRNAME", r[0]);
      t->putString("GRUPPE", r[1]);
      t->putString("SET", r[2]);
    }
  }
};

TEST_F(Tables, OpendbChoosesTheSlotByName) {
  ASSERT_TRUE(QDir(dir.path()).mkpath("2023SO"));
  ASSERT_TRUE(Table::create(dir.filePath("2023SO/G12023SO1"), DBSTRUC_G1_G2(), xbase::Driver::Cdx));
  EXPECT_TRUE(OPENDB("DEVUDAZI"));
  EXPECT_TRUE(OPENDB("PRUEFER"));
  EXPECT_TRUE(OPENDB("2023SO\\G12023SO1"));
  ASSERT_TRUE(G().GODEVUDAZI && G().GOPRUEFER && G().GOGRUPPE);
  EXPECT_EQ(G().GODEVUDAZI->fieldCount(), 62);
  EXPECT_EQ(G().GOGRUPPE->fieldCount(), 3);
  // OPENDB opens shared unless lShared is false.
  EXPECT_FALSE(G().GODEVUDAZI->isExclusive());
  EXPECT_TRUE(texts().isEmpty());

  // Every case fails. "devudazi" matches no slot because the names are compared exactly, and this
  // box appears even with showError false. G12023SO9 contains "G1" and so reaches the group slot,
  // but its file does not exist.
  struct Case {
    const char* name;
    bool showError;
    const char* message;  // nullptr: no box
  } cases[] = {
      {"devudazi", true, "Versuch unbekannten Server zu öffnen !!"},
      {"devudazi", false, "Versuch unbekannten Server zu öffnen !!"},
      {"KUNDEN", true, "Versuch unbekannten Server zu öffnen !!"},
      {"2023SO\\G12023SO9", true, "/2023SO/G12023SO9.DBF\r\nist nicht vorhanden !"},
      {"2023SO\\G12023SO9", false, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::boxes().clear();
    const auto before = G().GOGRUPPE;
    EXPECT_FALSE(OPENDB(c.name, true, c.showError));
    // A failing OPENDB here never reaches the open, so the group table opened above stays in its
    // slot.
    EXPECT_EQ(G().GOGRUPPE, before) << "the slot keeps what it held";
    if (c.message) {
      ASSERT_EQ(texts().size(), 1);
      // endsWith because the text starts with the temporary path; the "\" of the name has become
      // '/'.
      EXPECT_TRUE(texts()[0].endsWith(QString::fromUtf8(c.message))) << texts()[0].toStdString();
      // A shown path takes one separator throughout.
      EXPECT_FALSE(texts()[0].contains(u'\\')) << texts()[0].toStdString();
    } else {
      EXPECT_TRUE(texts().isEmpty());
    }
  }
}

// An exclusive open (lShared false) fails while a second process holds the table shared; the
// failed open leaves the slot empty and the box carries the driver's reason.
TEST_F(Tables, OpendbReportsATableInExclusiveUseAndEmptiesTheSlot) {
  ASSERT_TRUE(OPENDB("DEVUDAZI"));
  OtherProcess other({"hold-open", dir.filePath("DEVUDAZI.DBF"), "CDX", "shared"});
  ASSERT_TRUE(other.ready());
  EXPECT_FALSE(OPENDB("DEVUDAZI", false));
  EXPECT_EQ(G().GODEVUDAZI, nullptr);
  ASSERT_EQ(texts().size(), 1);
  EXPECT_TRUE(texts()[0].startsWith("Datei-Öffnungs-Fehler\r\n" + G().GCDATENPFAD + "DEVUDAZI.DBF\r\n\r\n"));
  EXPECT_TRUE(texts()[0].contains("anderen Programm geöffnet")) << texts()[0].toStdString();
  other.release();
  // Once the other process lets go, the same exclusive open succeeds.
  EXPECT_TRUE(OPENDB("DEVUDAZI", false));
  EXPECT_TRUE(G().GODEVUDAZI->isExclusive());
}

TEST_F(Tables, OpendbTellsWhyADamagedTableDoesNotOpen) {
  QFile f(dir.filePath("PRUEFER.DBF"));
  ASSERT_TRUE(f.open(QIODevice::ReadWrite));
  // Cut to 40 bytes; the fixed first line of the box is followed by the driver's reason.
  f.resize(40);
  f.close();
  EXPECT_FALSE(OPENDB("PRUEFER"));
  EXPECT_EQ(G().GOPRUEFER, nullptr);
  ASSERT_EQ(texts().size(), 1);
  EXPECT_TRUE(texts()[0].startsWith("Datei-Öffnungs-Fehler\r\n"));
  EXPECT_TRUE(texts()[0].contains("keine gültige dBASE-Tabelle")) << texts()[0].toStdString();
}

// DATABASECLOSE empties only the slots holding an open table, so the already closed PRUEFER object
// stays in its slot. The final exclusive open shows DEVUDAZI was really closed.
TEST_F(Tables, DatabasecloseClosesOpenSlotsAndKeepsClosedObjects) {
  ASSERT_TRUE(OPENDB("DEVUDAZI"));
  ASSERT_TRUE(OPENDB("PRUEFER"));
  G().GOPRUEFER->close();
  const auto closed = G().GOPRUEFER;
  DATABASECLOSE();
  EXPECT_EQ(G().GODEVUDAZI, nullptr);
  EXPECT_EQ(G().GOPRUEFER, closed);
  EXPECT_TRUE(Table::open(dir.filePath("DEVUDAZI"), {xbase::Driver::Cdx, true, false}));
}

TEST_F(Tables, OpendbOpensTheTagFilesSoWritesKeepThemCurrent) {
  {
    auto t = Table::open(dir.filePath("DEVUDAZI"), {xbase::Driver::Cdx, true, false});
    // The tag files exist in the data path before OPENDB, so OPENDB opens all five without
    // choosing an order.
    for (const TagSpec& tag : INDEXTAGS("DEVUDAZI")) ASSERT_TRUE(t->createTag(dir.filePath(tag.name), tag.expression));
  }
  ASSERT_TRUE(OPENDB("DEVUDAZI"));
  const TableSlot t = G().GODEVUDAZI;
  EXPECT_EQ(t->order(), QString()) << "record order until the caller chooses a tag";
  EXPECT_EQ(t->tagNames().size(), 5);
  ASSERT_TRUE(ADD_REC(nullptr, t));
  ASSERT_TRUE(LOCK(nullptr, t, "R"));
  t->putString("NAME", "Neumann");
  t->putString("TINDEX", "20240101120000_00000001_01");
  t->unlock();
  t->close();
  // A second open reads the tags written through the slot: INTIND finds the TINDEX prefix, and
  // INNAME finds the name given in capitals.
  auto other = Table::open(dir.filePath("DEVUDAZI"), {xbase::Driver::Cdx, false, true});
  ASSERT_TRUE(other->openTag(dir.filePath("INTIND")));
  EXPECT_TRUE(other->seek("20240101120000"));
  ASSERT_TRUE(other->openTag(dir.filePath("INNAME")));
  ASSERT_TRUE(other->setOrder("INNAME"));
  EXPECT_TRUE(other->seek("NEUMANN"));
}

TEST_F(Tables, OpendbRebuildsADamagedTag) {
  {
    auto t = Table::open(dir.filePath("DEVUDAZI"), {xbase::Driver::Cdx, true, false});
    for (const char* name : {"Zander", "Adam", "Meier"}) {
      ASSERT_TRUE(t->appendBlank());
      t->putString("NAME", name);
    }
    for (const TagSpec& tag : INDEXTAGS("DEVUDAZI")) ASSERT_TRUE(t->createTag(dir.filePath(tag.name), tag.expression));
  }
  const QString tagPath = xbase::findFileNoCase(dir.filePath("INNAME.cdx"));
  {
    // Overwrites 1024 bytes from offset 512 of INNAME, so that tag fails to open and is built anew
    // from its definition.
    QFile f(tagPath);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    f.seek(512);
    f.write(QByteArray(1024, '\xAB'));
  }
  ASSERT_TRUE(OPENDB("DEVUDAZI"));
  const TableSlot t = G().GODEVUDAZI;
  EXPECT_EQ(t->tagNames().size(), 5);
  ASSERT_TRUE(t->setOrder("INNAME"));
  QStringList names;
  for (t->goTop(); !t->eof(); t->skip(1)) names << t->getString("NAME").trimmed();
  // The rebuilt tag orders all three records, and the rebuild shows no box.
  EXPECT_EQ(names, (QStringList{"Adam", "Meier", "Zander"}));
  EXPECT_TRUE(test::boxes().shown().isEmpty());
}

TEST_F(Tables, LockKindsAndTheEndOfTheTable) {
  ASSERT_TRUE(OPENDB("PRUEFER"));
  const TableSlot t = G().GOPRUEFER;
  ASSERT_TRUE(ADD_REC(nullptr, t));
  EXPECT_EQ(t->recCount(), 1u);
  EXPECT_FALSE(t->isFileLocked()) << "ADD_REC leaves no lock";
  // The kind's first character, in upper case, must be F or R; " R" fails because of its leading
  // space, while "r" and "file" succeed below.
  for (const char* kind : {"", "X", "S", " R"}) {
    SCOPED_TRACE(kind);
    EXPECT_FALSE(LOCK(nullptr, t, kind));
  }
  EXPECT_TRUE(LOCK(nullptr, t, "r"));
  EXPECT_TRUE(t->isRecordLocked(1));
  EXPECT_TRUE(LOCK(nullptr, t, "file"));
  t->unlock();
  // Record 99 does not exist in a one-record table, so the cursor stands at the end and the record
  // lock is refused at once, with no retry or box.
  t->goTo(99);
  EXPECT_FALSE(LOCK(nullptr, t, "R"));
  EXPECT_EQ(waits, 0);
  EXPECT_TRUE(texts().isEmpty());
  EXPECT_FALSE(LOCK(nullptr, static_cast<xbase::Table*>(nullptr), "R"));
}

TEST_F(Tables, RecordLockHeldElsewhereRetriesAsksAndGetsItAfterTheRelease) {
  ASSERT_TRUE(OPENDB("DEVUDAZI"));
  const TableSlot t = G().GODEVUDAZI;
  ASSERT_TRUE(ADD_REC(nullptr, t));
  OtherProcess other({"hold-record", dir.filePath("DEVUDAZI.DBF"), "CDX", "1"});
  ASSERT_TRUE(other.ready());
  // Held for "25 seconds": released during the 25th wait.
  onWait = [&] {
    if (waits == 25) other.release();
  };
  test::boxes().answer(desktop::Yes);
  test::boxes().answer(desktop::Yes);
  ASSERT_TRUE(LOCK(nullptr, t, "R"));
  EXPECT_EQ(waits, 25);
  ASSERT_EQ(test::boxes().shown().size(), 2);
  for (const auto& s : test::boxes().shown()) {
    EXPECT_EQ(s.caption, "Satz-Verriegelung");
    EXPECT_EQ(s.text, "Der Satz konnte zur Speicherung nicht verriegelt werden \r\n\r\nMöchten Sie es erneut versuchen ?");
    EXPECT_EQ(s.style, desktop::Style::YesNo | desktop::Style::IconQuestion);
  }
  EXPECT_TRUE(t->putString("NAME", "gesperrt geschrieben"));
}

TEST_F(Tables, FileLockRefusedAndNoGivesUpWithoutRecordOrLock) {
  ASSERT_TRUE(OPENDB("PRUEFER"));
  const TableSlot t = G().GOPRUEFER;
  OtherProcess other({"hold-file", dir.filePath("PRUEFER.DBF"), "CDX"});
  ASSERT_TRUE(other.ready());
  // The first question comes after the tenth failed try and its wait; No ends LOCK with false.
  test::boxes().answer(desktop::No);
  EXPECT_FALSE(LOCK(nullptr, t, "F"));
  EXPECT_EQ(waits, 10) << "the first question after 11 tries and 10 waits";
  ASSERT_EQ(test::boxes().shown().size(), 1);
  EXPECT_EQ(test::boxes().shown()[0].caption, "Datei-Verriegelung");
  EXPECT_EQ(test::boxes().shown()[0].text, "Die Datei konnte zur Speicherung nicht verriegelt werden \r\n\r\nMöchten Sie es erneut versuchen ?");

  test::boxes().clear();
  waits = 0;
  test::boxes().answer(desktop::No);
  // ADD_REC's own file lock is refused the same way; since the unlock guard is only set up after a
  // granted lock, nothing is appended and no lock stays.
  EXPECT_FALSE(ADD_REC(nullptr, t));
  EXPECT_EQ(t->recCount(), 0u);
  EXPECT_FALSE(t->isFileLocked());
  other.release();
  EXPECT_TRUE(ADD_REC(nullptr, t));
  EXPECT_EQ(t->recCount(), 1u);
}

// The tag is damaged after OPENDB has opened it, so appendBlank fails although the record went in.
// ADD_REC sees the grown count, marks the record deleted and gives up without retrying.
TEST_F(Tables, AddRecAppendsOnceWhenATagCannotTakeTheNewRecord) {
  {
    auto t = Table::open(dir.filePath("PRUEFER"), {xbase::Driver::Cdx, true, false});
    for (const TagSpec& tag : INDEXTAGS("PRUEFER")) ASSERT_TRUE(t->createTag(dir.filePath(tag.name), tag.expression));
  }
  ASSERT_TRUE(OPENDB("PRUEFER"));
  const TableSlot t = G().GOPRUEFER;
  ASSERT_EQ(t->tagNames().size(), 1);
  {  // the tag file is damaged while the table is open
    QFile f(xbase::findFileNoCase(dir.filePath("INPRNAME.CDX")));
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    f.write(QByteArray(int(f.size()), '\xAB'));
  }
  for (int i = 0; i < 3; ++i) test::boxes().answer(desktop::No);
  EXPECT_FALSE(ADD_REC(nullptr, t));
  EXPECT_EQ(t->recCount(), 1u) << "a retry must not append another record";
  t->goTo(1);
  EXPECT_TRUE(t->deleted()) << "the record the tag does not know is not left as a live blank record";
  EXPECT_FALSE(t->isFileLocked());
}

TEST_F(Tables, PrueferSetFindsWholeSetNamesInRecordOrder) {
  // Each SET is framed by '|' before the search for "|Nord|", so only whole names match: Berg
  // ("NordOst") is passed, and Ernst, a fourth match, falls beyond the three rows.
  addExaminers({{"Adam", "1", "Nord|NordOst"},
                {"Berg", "2", "NordOst"},
                {"Cramer", "3", "Süd|Nord"},
                {"Dorn", "1", "West|Nord|Ost"},
                {"Ernst", "2", "Nord"}});
  const auto rows = PRUEFERSET("Nord");
  ASSERT_EQ(rows.size(), 3);
  EXPECT_EQ(rows[0], QStringList({"Adam", "1", "|Nord|"}));
  EXPECT_EQ(rows[1], QStringList({"Cramer", "3", "|Nord|"}));
  EXPECT_EQ(rows[2], QStringList({"Dorn", "1", "|Nord|"}));
  // The '|' in the argument are removed and put back, so "|NordOst|" seeks the same as "NordOst";
  // only two records match, so the third row stays empty.
  EXPECT_EQ(PRUEFERSET("|NordOst|")[1], QStringList({"Berg", "2", "|NordOst|"}));
  EXPECT_EQ(PRUEFERSET("NordOst")[2], QStringList({"", "", ""}));
  // Matching is case-sensitive.
  EXPECT_EQ(PRUEFERSET("nord")[0], QStringList({"", "", ""}));
  G().GOPRUEFER.reset();
  // A blank set name returns before OPENDB.
  EXPECT_EQ(PRUEFERSET("   ")[0], QStringList({"", "", ""}));
  EXPECT_EQ(G().GOPRUEFER, nullptr) << "a blank set name opens nothing";
  EXPECT_FALSE(G().GOPRUEFER && G().GOPRUEFER->isOpen());
}

TEST_F(Tables, HolePrSetListsEachSetOnceInOrderOfFirstOccurrence) {
  addExaminers({{"Adam", "1", "A|B"}, {"Berg", "2", "B|C"}, {"Cramer", "3", ""}});
  // Cramer's empty SET adds nothing, and B, seen twice, is listed once.
  EXPECT_EQ(HOLEPRSET(), QStringList({"A", "B", "C"}));
  EXPECT_FALSE(G().GOPRUEFER->isOpen());
  QFile::remove(dir.filePath("PRUEFER.DBF"));
  // With PRUEFER.DBF removed, OPENDB fails and shows its one box, and the list stays empty.
  EXPECT_TRUE(HOLEPRSET().isEmpty());
  EXPECT_EQ(texts().size(), 1);
}

TEST_F(Tables, DeletedRecordsHiddenWhenTheSwitchIsOn) {
  addExaminers({{"Adam", "1", "A"}, {"Berg", "2", "B"}});
  {
    auto t = Table::open(dir.filePath("PRUEFER"), {xbase::Driver::Cdx, true, false});
    t->goTo(1);
    t->deleteRecord();
  }
  EXPECT_EQ(HOLEPRSET(), QStringList({"A", "B"}));
  // With the switch on, the deleted first record is passed; it is turned off again for the tests
  // that follow.
  SETDELETED(true);
  EXPECT_EQ(HOLEPRSET(), QStringList({"B"}));
  SETDELETED(false);
}

} // namespace
