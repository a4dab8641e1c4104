// Carrying an examinee over to a new training-contract number: the part sets,
// the link and the closing of the old record, the manual copy, the number
// checks and every refusal.
#include "platform/xbase/fileio.h"
#include "platform/xbase/table.h"
#include "records/numberchange_testing.h"
#include "records/avnrwechsel.h"
#include "settings/globals.h"
#include "tables/attempts_testing.h"
#include "platform/os/ownwork.h"
#include "tables/opendb.h"
#include "tables/structures.h"
#include "tables/tabledriver.h"
#include "testsupport/linkkill.h"
#include "testsupport/otheruser.h"
#include "testsupport/testenv.h"
#include "testsupport/ownworkat.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qv;
using namespace qv::records;
using xbase::Table;
using records::testing::Rec;

namespace {

class NumberChange : public ::testing::Test {
protected:
  QTemporaryDir dir;

  void SetUp() override {
    records::testing::makeExamineeTable(dir);
    // 1: the old record with points of both parts; 2: the new record; 3: an old one without points.
    add({{"AVNR", "47110"}, {"NAME", "Adler"}, {"JAHR", "SO2023"}, {"PNR", "12"}, {"P1", "Berg"},
         {"G1", "A1"}, {"GGW", "77,5"}, {"PP", "80"}, {"JAHR_G", "WI2024"}, {"PNR_G", "7"}, {"G4_G", "X"},
         {"GGW_G", "66,0"}, {"PP_G", "70"}, {"PERSNR", "A47110_000"}, {"TINDEX", "20230101_101010_000001_00"},
         {"NOTIZ", "Notiz"}, {"ZULASS", "J"}});
    add({{"AVNR", "5000"}, {"NAME", "Adler"}, {"JAHR", "SO2024"}, {"PNR", "3"}});
    add({{"AVNR", "4711"}, {"NAME", "Cramer"}, {"JAHR", "SO2023"}, {"PNR", "9"}});
  }
  void TearDown() override {
    tables::setRetryWait({});
    DATABASECLOSE();
    resetGlobals();
  }
  std::shared_ptr<Table> open() { return Table::open(dir.filePath("DEVUDAZI"), {xbase::Driver::Cdx, false, false}); }
  // Written through OPENDB, so that the tags stay current.
  void add(const Rec& r) { records::testing::putRecord(0, r); }
  Rec read(quint32 recno) {
    Rec out;
    auto t = open();
    t->goTo(recno);
    for (const auto& f : t->fields()) out[f.name] = t->get(f.name);
    return out;
  }
  static QString s(const Rec& r, const char* f) { return r.value(f).toString().trimmed(); }
};

TEST_F(NumberChange, ChosenRecordGetsTheTickedPresentPartsTheLinkAndClosesTheOld) {
  struct Case {
    bool part1, part2;
    bool copied1, copied2, closed;
  } cases[] = {{true, true, true, true, true}, {false, true, false, true, true}, {false, false, false, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.part1 * 10 + c.part2);
    DATABASECLOSE();
    QDir(dir.path()).removeRecursively();
    QDir().mkpath(dir.path());
    SetUp();
    const CarryOverResult r = UEBERNAHME(nullptr, {1, 2, false, {}, c.part1, c.part2});
    EXPECT_TRUE(r.success());
    EXPECT_EQ(r.part1, c.copied1);
    EXPECT_EQ(r.part2, c.copied2);
    const Rec neu = read(2), alt = read(1);
    // The link goes with the closing: none where nothing was carried, so
    // that no record names an attempt that stays open.
    EXPECT_EQ(neu.value("VRECNO").toInt(), c.closed ? 1 : 0);
    EXPECT_EQ(s(neu, "JAHR"), c.copied1 ? "SO2023" : "SO2024");
    EXPECT_EQ(s(neu, "GGW") == "77,5", c.copied1);
    if (c.copied1) {
      for (const QString& f : partOneFields()) EXPECT_EQ(neu.value(f), alt.value(f)) << f.toStdString();
    }
    EXPECT_EQ(s(neu, "PNR_G") == "7", c.copied2);
    EXPECT_EQ(s(neu, "G4_G") == "X", c.copied2);
    EXPECT_EQ(s(neu, "AVNR"), "5000");
    EXPECT_EQ(s(neu, "PERSNR"), "") << "the chain identifiers stay";
    EXPECT_EQ(alt.value("ZU1").toBool(), c.closed);
    EXPECT_EQ(alt.value("ZU2").toBool(), c.closed);
    EXPECT_EQ(s(Rec{{"P", r.persnr}}, "P"), "A47110_000");
  }
}

TEST_F(NumberChange, PartsWithoutWeightedSumsAreNotCopied) {
  const CarryOverResult r = UEBERNAHME(nullptr, {3, 2, false, {}, true, true});
  EXPECT_TRUE(r.success());
  EXPECT_FALSE(r.part1 || r.part2);
  EXPECT_EQ(s(read(2), "JAHR"), "SO2024");
  EXPECT_EQ(read(2).value("VRECNO").toInt(), 0) << "no link to an attempt that stays open";
  EXPECT_FALSE(read(3).value("ZU1").toBool());
}

TEST_F(NumberChange, PointsOnlyWritesNoLinkAndClosesNothing) {
  CarryOver req{1, 2, false, {}, true, false};
  req.linkAndClose = false;
  const CarryOverResult r = UEBERNAHME(nullptr, req);
  EXPECT_TRUE(r.success());
  EXPECT_TRUE(r.part1);
  EXPECT_EQ(s(read(2), "PNR"), "12");
  EXPECT_EQ(read(2).value("VRECNO").toInt(), 0);
  EXPECT_FALSE(read(1).value("ZU1").toBool());
}

TEST_F(NumberChange, ManualModeCopiesEveryFieldUnderTheNewNumber) {
  const Rec before = read(1);
  const CarryOverResult r = UEBERNAHME(nullptr, {1, 0, true, "4711A", false, false});
  ASSERT_TRUE(r.success());
  EXPECT_EQ(r.newRecNo, 4u);
  const Rec copy = read(4);
  for (auto it = before.begin(); it != before.end(); ++it) {
    if (it.key() == "AVNR" || it.key() == "VRECNO") continue;
    EXPECT_EQ(copy.value(it.key()), it.value()) << it.key().toStdString();
  }
  EXPECT_EQ(s(copy, "AVNR"), "4711A");
  EXPECT_EQ(copy.value("VRECNO").toInt(), 1);
  EXPECT_FALSE(copy.value("ZU1").toBool());
  EXPECT_TRUE(read(1).value("ZU1").toBool());
  EXPECT_TRUE(read(1).value("ZU2").toBool());
  EXPECT_TRUE(G().GLDATENGEAENDERT);
}

TEST_F(NumberChange, ManualNumbersAreCheckedExactly) {
  struct Case {
    const char* number;
    const char* refusal;  // empty: accepted
  } cases[] = {
      {"47110", "Die neu vergebene AV-Nummer ist bereits vorhanden."},
      {"4711", "Die neu vergebene AV-Nummer ist bereits vorhanden."},
      {"4711 ", "Es ist ein unzulässiges Lerrzeichen in der Ausbildungsvertragsnummer !"},
      {"", "Es ist keine Ausbildungsvertragsnummer erfasst !"},
      {"471", "Die AVNR (Nr. des Ausbildungsvertrags) muss mindestens 4 Zeichen beinhalten."},
      {"4711a", ""},  // letter case counts
      {"500", "Die AVNR (Nr. des Ausbildungsvertrags) muss mindestens 4 Zeichen beinhalten."},
      {"471", "Die AVNR (Nr. des Ausbildungsvertrags) muss mindestens 4 Zeichen beinhalten."},
      {"50000", ""},
  };
  ASSERT_TRUE(OPENDB("DEVUDAZI"));
  for (const Case& c : cases) EXPECT_EQ(manualNumberRefusal(c.number), QString::fromUtf8(c.refusal)) << c.number;
  DATABASECLOSE();
  // 4711 is stored itself, so it stays refused; 4711 passes where only 47110 exists.
  ASSERT_TRUE(OPENDB("DEVUDAZI"));
  G().GODEVUDAZI->goTo(3);
  G().GODEVUDAZI->lockRecord();
  G().GODEVUDAZI->putString("AVNR", "9999");
  G().GODEVUDAZI->unlock();
  DATABASECLOSE();
  ASSERT_TRUE(OPENDB("DEVUDAZI"));
  EXPECT_EQ(manualNumberRefusal("4711"), QString());
  DATABASECLOSE();
  const CarryOverResult r = UEBERNAHME(nullptr, {1, 0, true, "47110", false, false});
  EXPECT_EQ(r.outcome, CarryOverResult::NumberRefused);
  EXPECT_EQ(open()->recCount(), 3u);
  EXPECT_FALSE(read(1).value("ZU1").toBool());
}

TEST_F(NumberChange, RefusalsWriteNothingAndAreNeverSuccess) {
  // A held lock on the new record: nothing of it is written and the old stays open.
  {
    auto other = open();
    ASSERT_TRUE(other->lockRecord(2));
    for (int i = 0; i < 3; ++i) test::boxes().answer(desktop::No);
    const CarryOverResult r = UEBERNAHME(nullptr, {1, 2, false, {}, true, true});
    EXPECT_EQ(r.outcome, CarryOverResult::LockRefused);
    EXPECT_FALSE(r.part1 || r.part2);
  }
  EXPECT_EQ(read(2).value("VRECNO").toInt(), 0);
  EXPECT_EQ(s(read(2), "PNR"), "3");
  EXPECT_FALSE(read(1).value("ZU1").toBool());
  EXPECT_FALSE(G().GLDATENGEAENDERT);

  // A held lock on the old record: the new one is written, the notice is a failure.
  {
    auto other = open();
    ASSERT_TRUE(other->lockRecord(1));
    for (int i = 0; i < 3; ++i) test::boxes().answer(desktop::No);
    const CarryOverResult r = UEBERNAHME(nullptr, {1, 2, false, {}, true, false});
    EXPECT_EQ(r.outcome, CarryOverResult::LockRefused);
  }
  EXPECT_FALSE(read(1).value("ZU1").toBool());

  // Manual mode while another holds the file lock: no record appended.
  {
    auto other = open();
    ASSERT_TRUE(other->lockFile());
    for (int i = 0; i < 3; ++i) test::boxes().answer(desktop::No);
    const CarryOverResult r = UEBERNAHME(nullptr, {1, 0, true, "8888", false, false});
    EXPECT_EQ(r.outcome, CarryOverResult::LockRefused);
  }
  EXPECT_EQ(open()->recCount(), 3u);

  // No new record chosen, or no table: nothing.
  EXPECT_EQ(UEBERNAHME(nullptr, {1, 0, false, {}, true, true}).outcome, CarryOverResult::Nothing);
  QFile::remove(dir.filePath("DEVUDAZI.DBF"));
  EXPECT_EQ(UEBERNAHME(nullptr, {1, 2, false, {}, true, true}).outcome, CarryOverResult::NotOpened);
}

TEST_F(NumberChange, TaskTablesOfBothPeriodsAreCopiedExactlyAndNeverOverwritten) {
  G().GCBERUF = "1";
  const QChar mark(127);
  const QString base = dir.path() + "/";
  const QString so = base + "2023SO/Tabellen/1_EnGeb/", wi = base + "2024WI/Tabellen/1_EnGeb/";
  test::writeFile(so + "23SO1QV1_G1_Adler" + mark + "4711.TAB", "mine-1");
  test::writeFile(so + "23SO1QV1_G2_Adler" + mark + "47110.TAB", "his");
  test::writeFile(wi + "24WI1QV2_G4_Adler" + mark + "4711.TAB", "mine-2");
  test::writeFile(so + "23SO1QV1_G3_Adler" + mark + "4711.TAB", "mine-3");
  test::writeFile(so + "23SO1QV1_G3_Adler" + mark + "4711AB.TAB", "already there");

  EXPECT_EQ(TABELLENFIND("Adler", "4711", "2023SO", "2024WI").size(), 3);
  EXPECT_TRUE(TABELLENFIND("Adler", "4711", "../x", "").isEmpty()) << "periods are validated";
  EXPECT_EQ(TABELLENCOPY("Adler", "4711", "47/11AB", "2023SO", "2024WI"), 2);
  EXPECT_EQ(test::readFile(so + "23SO1QV1_G1_Adler" + mark + "4711AB.TAB"), "mine-1") << "the slash is cleaned away";
  EXPECT_EQ(test::readFile(wi + "24WI1QV2_G4_Adler" + mark + "4711AB.TAB"), "mine-2");
  EXPECT_EQ(test::readFile(so + "23SO1QV1_G3_Adler" + mark + "4711AB.TAB"), "already there");
  EXPECT_EQ(test::readFile(so + "23SO1QV1_G1_Adler" + mark + "4711.TAB"), "mine-1") << "the old file stays";
  EXPECT_FALSE(QFile::exists(so + "23SO1QV1_G2_Adler" + mark + "47110AB.TAB"));
}

TEST_F(NumberChange, CouplingIdentifiers) {
  struct Case { const char* head; const char* lower; int n; const char* persnr; } cases[] = {
      {"A4711_000", "C4811_000", 2, "A4711_002"},
      {"A4711_000", "A4711_005", 2, "A4711_005"},  // stem already the head's
      {"A4711", "C4811_000", 3, "A4711_003"},
      {"A4711_000", "", 2, "A4711_000"},
  };
  for (const auto& c : cases) EXPECT_EQ(coupledPersnr(c.head, c.lower, c.n), c.persnr) << c.lower;
  EXPECT_EQ(coupledTindex("20230101_101010_000001_00", 2), "20230101_101010_000001_02");
}

TEST_F(NumberChange, CouplingOntoAChainOfTwo) {
  // 4: the second attempt of record 3's examinee; 5: the same examinee under a new number.
  ASSERT_TRUE(OPENDB("DEVUDAZI"));
  G().GODEVUDAZI->goTo(3);
  G().GODEVUDAZI->lockRecord();
  G().GODEVUDAZI->putString("PERSNR", "A4711_000");
  G().GODEVUDAZI->putString("TINDEX", "20230101_101010_000003_00");
  G().GODEVUDAZI->putString("PLZ", "12345");
  G().GODEVUDAZI->putLogical("ZU1", true);
  G().GODEVUDAZI->putLogical("ZU2", true);
  G().GODEVUDAZI->unlock();
  DATABASECLOSE();
  add({{"AVNR", "4711"}, {"NAME", "Cramer"}, {"PLZ", "12345"}, {"WH", "21"}, {"VRECNO", 3.0},
       {"PERSNR", "A4711_001"}, {"TINDEX", "20230101_101010_000003_01"}});
  add({{"AVNR", "4811"}, {"NAME", "Cramer-Neu"}, {"PLZ", "99999"}, {"PERSNR", "C4811_000"},
       {"TINDEX", "20240101_090000_000005_00"}, {"VRECNO", 0.0}});
  for (int i = 0; i < 10; ++i) test::boxes().answer(desktop::Ok);

  EXPECT_TRUE(checkCoupling(5, 3).wrongOrder);
  EXPECT_FALSE(checkCoupling(3, 5).wrongOrder);
  EXPECT_TRUE(checkCoupling(3, 4).alreadyCoupled);
  EXPECT_FALSE(checkCoupling(3, 5).alreadyCoupled);

  // A held lock on the lower record writes nothing.
  {
    auto other = open();
    ASSERT_TRUE(other->lockRecord(5));
    for (int i = 0; i < 3; ++i) test::boxes().answer(desktop::No);
    EXPECT_EQ(KOPPELN(nullptr, 3, 5), Coupling::LockRefused);
  }
  EXPECT_EQ(s(read(5), "PERSNR"), "C4811_000");

  test::boxes().clear();
  EXPECT_EQ(KOPPELN(nullptr, 3, 5), Coupling::Written);
  EXPECT_EQ(s(read(5), "PERSNR"), "A4711_002");
  EXPECT_EQ(s(read(5), "TINDEX"), "20230101_101010_000003_02");
  EXPECT_EQ(read(5).value("VRECNO").toInt(), 0) << "the coupling does not link";
}

// Stopped after each of its writes (as a killed program stops), a number
// change leaves after the next start's repairs the old attempt open and
// nothing new, or the new record complete and the old one closed: never the
// examinee open twice, a half copy, or a prepared record with points and the
// old one still open. Every tag names every record under its key.
TEST_F(NumberChange, StoppedAfterAnyWriteTheNextStartFindsTheOldOrTheNewAttemptsWhole) {
  struct Case {
    const char* name;
    CarryOver request;
  } cases[] = {
      {"manual copy under a new number", {1, 0, true, "4711A", false, false}},
      {"both parts carried over into the prepared record", {1, 2, false, {}, true, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DATABASECLOSE();
    QDir(dir.path()).removeRecursively();
    QDir().mkpath(dir.path());
    SetUp();
    const QString folder = dir.path() + u'/';
    const auto start = test::snapshotTree(folder);
    const auto all = [&] {
      QVector<Rec> out;
      auto t = open();
      for (quint32 r = 1; r <= t->recCount(); ++r) out << read(r);
      return out;
    };
    const QVector<Rec> before = all();
    xbase::detail::setWriteLimitForTests(1 << 30);
    ASSERT_TRUE(UEBERNAHME(nullptr, c.request).success());
    const qint64 total = xbase::detail::writesForTests();
    xbase::detail::setWriteLimitForTests(-1);
    DATABASECLOSE();
    const QVector<Rec> after = all();
    ASSERT_NE(after, before);
    int olds = 0, news = 0;
    for (qint64 n = 0; n < total; ++n) {
      SCOPED_TRACE("stopped after write " + std::to_string(n));
      tables::testkit::restoreTree(folder, start);
      xbase::detail::setWriteLimitForTests(n);
      UEBERNAHME(nullptr, c.request);
      xbase::detail::setWriteLimitForTests(-1);
      DATABASECLOSE();
      tables::testkit::startUp(folder);
      const QVector<Rec> now = all();
      if (now == before) ++olds;
      else if (now == after) ++news;
      else ADD_FAILURE() << "neither the old nor the new records";
      EXPECT_EQ(tables::testkit::tagsMisfit(folder), QString());
    }
    EXPECT_GT(olds, 0);
    EXPECT_GT(news, 0);
  }
}

// The copy under a new number stopped after the copy and before the old
// record's closing, then a colleague's program that had the table open saves
// part-2 points into the copy: the next start applies the noted closing all
// the same (the colleague's points stay), so the examinee is open once.
TEST_F(NumberChange, AStoppedCopyWhoseCopyAColleagueChangedIsStillClosedByItsNote) {
  const QString folder = dir.path() + u'/';
  const auto start = test::snapshotTree(folder);
  const CarryOver request{1, 0, true, "4711A", false, false};
  bool met = false;
  for (qint64 n = 0; n < 40 && !met; ++n) {
    tables::testkit::restoreTree(folder, start);
    xbase::detail::setWriteLimitForTests(n);
    UEBERNAHME(nullptr, request);
    xbase::detail::setWriteLimitForTests(-1);
    DATABASECLOSE();
    auto t = open();
    if (t->recCount() != 4) continue;
    t->goTo(1);
    if (t->getLogical("ZU1")) continue;
    met = true;
    // The colleague's save into the copy (his table was open before the
    // stop): refused while the stopped change holds the copy; a program of an
    // earlier release, which knows no hold, writes it all the same.
    ASSERT_TRUE(t->goTo(4) && t->lockRecord(4));
    EXPECT_FALSE(t->updateWith([](Table& r) { return r.putString("PP_G", "55"); }));
    const xbase::GuardsOff earlierRelease;
    ASSERT_TRUE(t->updateWith([](Table& r) { return r.putString("PP_G", "55"); }));
    t->unlock();
  }
  ASSERT_TRUE(met) << "no stop between the copy and the closing";
  tables::testkit::startUp(folder);
  EXPECT_TRUE(read(1).value("ZU1").toBool() && read(1).value("ZU2").toBool());
  EXPECT_EQ(s(read(4), "AVNR"), "4711A");
  EXPECT_EQ(s(read(4), "PP_G"), "55");
  EXPECT_EQ(read(4).value("VRECNO").toInt(), 1);
  EXPECT_FALSE(read(4).value("ZU1").toBool() && read(4).value("ZU2").toBool());
  EXPECT_EQ(open()->recCount(), 4u);
}

// The copy under a new number with its task tables: stopped after any write
// (and with a working copy stopped midway), the next start finds the old
// record alone with its tables, or the copy and the closed old record with
// every table under the new number too; a working copy left goes.
TEST_F(NumberChange, ACopyWithItsTablesStoppedAnywhereIsWholeAfterTheNextStart) {
  const QString folder = dir.path() + u'/';
  G().GCBERUF = "1";
  const QString tabs = folder + "2023SO/Tabellen/1_EnGeb/";
  const QChar mark(127);
  for (const char* page : {"G1", "G2", "G3", "G4"})
    test::writeFile(tabs + "23SO1QV1_" + page + "_Adler" + mark + "47110.TAB", page);
  CarryOver request{1, 0, true, "4711A", false, false};
  request.copyTables = true;
  request.tablesName = "Adler";
  request.tablesPeriod1 = "2023SO";
  request.tablesPeriod2 = "2023SO";
  const auto start = test::snapshotTree(folder);
  const auto state = [&] {
    QStringList out;
    auto t = open();
    out << QString::number(t->recCount());
    t->goTo(1);
    out << (t->getLogical("ZU1") && t->getLogical("ZU2") ? "zu" : "offen");
    for (const QString& f : QDir(tabs).entryList(QDir::Files | QDir::Hidden)) {
      // A working copy a stopped copy left goes at the next start of the
      // stopped program's user (removeStoppedTableCopies, tested with a
      // process of its own): here it must be one the user's record proves
      // (made under a name it announced, or held with its identity).
      if (f.contains(".TAB.~qv")) {
        bool proven = false;
        for (const os::OwnWorkEntry& e : os::ownWorkEntries())
          proven = proven || (e.path == QDir::cleanPath(tabs + f) && qv::test::madeUnderAnnouncedNameAt(tabs + f, e.token));
        EXPECT_TRUE(proven) << f.toStdString();
        continue;
      }
      out << f;
    }
    return out;
  };
  const QStringList before = state();
  ASSERT_EQ(before.size(), 6);
  xbase::detail::setWriteLimitForTests(1 << 30);
  const CarryOverResult done = UEBERNAHME(nullptr, request);
  const qint64 total = xbase::detail::writesForTests();
  xbase::detail::setWriteLimitForTests(-1);
  DATABASECLOSE();
  ASSERT_TRUE(done.success());
  EXPECT_EQ(done.tablesCopied, 4);
  const QStringList after = state();
  ASSERT_EQ(after.size(), 10) << after.join(' ').toStdString();
  EXPECT_EQ(after[0], "4");
  EXPECT_EQ(after[1], "zu");
  EXPECT_TRUE(after.contains("23SO1QV1_G3_Adler" + QString(mark) + "4711A.TAB"));
  int olds = 0, news = 0;
  for (qint64 n = 0; n < total; ++n) {
    SCOPED_TRACE("stopped after write " + std::to_string(n));
    tables::testkit::restoreTree(folder, start);
    xbase::detail::setWriteLimitForTests(n);
    UEBERNAHME(nullptr, request);
    xbase::detail::setWriteLimitForTests(-1);
    DATABASECLOSE();
    tables::testkit::startUp(folder);
    const QStringList now = state();
    if (now == before) ++olds;
    else if (now == after) ++news;
    else ADD_FAILURE() << now.join(" ; ").toStdString();
  }
  EXPECT_GT(olds, 0);
  EXPECT_GT(news, 0);
}

// The same change killed for real after each of its writes (the run's
// process ends there), then the start: every journal is settled before the
// start removes the working copies of stopped runs, so the new record has
// every one of its task tables (or the old record alone has its own), and no
// working copy is left. The tables span several blocks, so that the run is
// killed within the copy of each of them too (a copy recorded only once it
// was filled leaves one the start cannot prove); a table under its new name
// holds all of the old one's bytes.
TEST_F(NumberChange, ACopyWithItsTablesKilledAnywhereHasEveryTableAfterTheStart) {
  const QString folder = dir.path() + u'/';
  G().GCBERUF = "1";
  const QString tabs = folder + "2023SO/Tabellen/1_EnGeb/";
  const QChar mark(127);
  const auto content = [](const char* page) { return QByteArray(150000, page[1]) + page; };
  for (const char* page : {"G1", "G2", "G3", "G4"})
    test::writeFile(tabs + "23SO1QV1_" + page + "_Adler" + mark + "47110.TAB", content(page));
  CarryOver request{1, 0, true, "4711A", false, false};
  request.copyTables = true;
  request.tablesName = "Adler";
  request.tablesPeriod1 = "2023SO";
  request.tablesPeriod2 = "2023SO";
  const auto start = test::snapshotTree(folder);
  const auto state = [&] {
    QStringList out;
    auto t = open();
    out << QString::number(t->recCount());
    t->goTo(1);
    out << (t->getLogical("ZU1") && t->getLogical("ZU2") ? "zu" : "offen");
    out << QDir(tabs).entryList(QDir::Files | QDir::Hidden);
    return out;
  };
  const QStringList before = state();
  ASSERT_EQ(before.size(), 6);
  QStringList after = before;
  after[0] = "4";
  after[1] = "zu";
  for (const char* page : {"G1", "G2", "G3", "G4"}) after << "23SO1QV1_" + QString::fromLatin1(page) + "_Adler" + QString(mark) + "4711A.TAB";
  after = after.mid(0, 2) + [&] {
    QStringList files = after.mid(2);
    files.sort();
    return files;
  }();
  xbase::detail::setWriteLimitForTests(1 << 30);
  ASSERT_TRUE(UEBERNAHME(nullptr, request).success());
  const qint64 total = xbase::detail::writesForTests();
  xbase::detail::setWriteLimitForTests(-1);
  DATABASECLOSE();
  {
    QStringList done = state();
    QStringList files = done.mid(2);
    files.sort();
    ASSERT_EQ(done.mid(0, 2) + files, after);
  }
  int olds = 0, news = 0;
  for (qint64 n = 0; n < total; ++n) {
    SCOPED_TRACE("killed after write " + std::to_string(n));
    tables::testkit::restoreTree(folder, start);
    ASSERT_EQ(test::inChild([&] {
                xbase::detail::setWriteLimitForTests(n);
                UEBERNAHME(nullptr, request);
                return 0;
              }),
              0);
    tables::testkit::startUp(folder);
    QStringList now = state();
    QStringList files = now.mid(2);
    files.sort();
    now = now.mid(0, 2) + files;
    for (const char* page : {"G1", "G2", "G3", "G4"})
      for (const char* avnr : {"47110", "4711A"}) {
        const QString table = tabs + "23SO1QV1_" + page + "_Adler" + mark + avnr + ".TAB";
        EXPECT_TRUE(!QFile::exists(table) || test::readFile(table) == content(page)) << table.toStdString();
      }
    if (now == before) ++olds;
    else if (now == after) ++news;
    else ADD_FAILURE() << now.join(" ; ").toStdString();
  }
  EXPECT_GT(olds, 0);
  EXPECT_GT(news, 0);
}

// The same change on a file server that refuses rename flags but keeps hard
// links, killed right after each link of a rename that replaces nothing (its
// note's name, each copy's final name), then the start: the change is
// finished, each table under its one name, nothing left beside.
TEST_F(NumberChange, ACopyWithItsTablesKilledBetweenALinkAndItsUnlinkEndsWithOneNameEach) {
  const QString folder = dir.path() + u'/';
  G().GCBERUF = "1";
  const QString tabs = folder + "2023SO/Tabellen/1_EnGeb/";
  const QChar mark(127);
  for (const char* page : {"G1", "G2"}) test::writeFile(tabs + "23SO1QV1_" + page + "_Adler" + mark + "47110.TAB", page);
  CarryOver request{1, 0, true, "4711A", false, false};
  request.copyTables = true;
  request.tablesName = "Adler";
  request.tablesPeriod1 = "2023SO";
  request.tablesPeriod2 = "2023SO";
  const auto start = test::snapshotTree(folder);
  // Worked out by hand: the copy appended, the old record closed, both tables under either number.
  QStringList after{"4", "zu"};
  for (const char* avnr : {"47110", "4711A"})
    for (const char* page : {"G1", "G2"}) after << "23SO1QV1_" + QString::fromLatin1(page) + "_Adler" + QString(mark) + avnr + ".TAB";
  after.sort();
  const auto state = [&] {
    QStringList out = QDir(tabs).entryList(QDir::Files | QDir::Hidden);
    auto t = open();
    out << QString::number(t->recCount());
    t->goTo(1);
    out << (t->getLogical("ZU1") && t->getLogical("ZU2") ? "zu" : "offen");
    out.sort();
    return out;
  };
  int kills = 0;
  for (int k = 1;; ++k) {
    SCOPED_TRACE("killed after link " + std::to_string(k));
    tables::testkit::restoreTree(folder, start);
    const int code = test::killedAfterLink(k, [&] { UEBERNAHME(nullptr, request); });
    if (code == 1) break;
    ASSERT_EQ(code, 7);
    ++kills;
    tables::testkit::startUp(folder);
    EXPECT_EQ(state().join(" ; ").toStdString(), after.join(" ; ").toStdString());
    EXPECT_EQ(test::manyNamed(folder).join(" ; ").toStdString(), "");
  }
  EXPECT_GE(kills, 3);
}

} // namespace
