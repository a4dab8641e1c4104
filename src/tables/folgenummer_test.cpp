// The order check of attempt chains: the worked example, the listed cases as
// one table of fixtures, refused record locks, long chains, and the map-based
// person-stem search against the walk over the whole table.
#include "tables/folgenummer.h"

#include "platform/base/clock.h"
#include "platform/xbase/table.h"
#include "platform/xbase/xbase_testing.h"
#include "settings/globals.h"
#include "settings/strings.h"
#include "tables/attempts_testing.h"
#include "tables/changejournal.h"
#include "tables/opendb.h"
#include "tables/structures.h"
#include "tables/tabledriver.h"
#include "testsupport/otheruser.h"
#include "testsupport/testenv.h"
#include "platform/os/datagate.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qv;
using qv::xbase::Driver;
using qv::xbase::OpenOptions;
using qv::xbase::Table;

namespace {

using Rec = QMap<QString, QVariant>;

class Chains : public ::testing::Test {
protected:
  QTemporaryDir dir;
  QString path;
  Driver driver = Driver::Cdx;  // of the tables make writes

  void SetUp() override {
    resetGlobals();
    path = dir.path() + "/";
    G().GCDATENPFAD = path;
    SETDEFAULTDRIVER("DBFCDX");
    SETDELETED(true);
    Table::setHideDeletedDefault(true);
    base::setFixedNow(QDateTime(QDate(2024, 5, 6), QTime(9, 8, 7)));
    tables::setRetryWait([] {});
    test::boxes().clear();
  }
  void TearDown() override {
    tables::setRetryWait({});
    tables::setStemSearchByWalk(false);
    tables::setStemHashCollisions(false);
    base::setFixedNow(QDateTime());
    Table::setHideDeletedDefault(false);
    SETDELETED(false);
    DATABASECLOSE();
    resetGlobals();
  }

  // The records made twice below base: the batched run and the one that
  // writes each chain before it gathers the next write the same table, rows
  // and boxes; the batched one with fewer notes, both with tags that fit.
  void batchedWritesWhatOneAtATimeWrites(const QList<Rec>& recs, const QString& base) {
    const QString batchedPath = base + "batched/", onePath = base + "one/";
    for (const QString& folder : {batchedPath, onePath}) {
      QDir().mkpath(folder);
      make(recs, folder);
    }
    G().GCDATENPFAD = batchedPath;
    const QByteArray original = test::readFile(batchedPath + "DEVUDAZI.DBF");
    int batchedNotes = 0, oneNotes = 0;
    tables::detail::setAfterNoteNamedForTests([&] { ++batchedNotes; });
    const UsualArray batched = FOLGENUMMER(nullptr);
    const QStringList batchedBoxes = texts();
    test::boxes().clear();
    G().GCDATENPFAD = onePath;
    tables::setChainsOneAtATime(true);
    tables::detail::setAfterNoteNamedForTests([&] { ++oneNotes; });
    const UsualArray one = FOLGENUMMER(nullptr);
    tables::detail::setAfterNoteNamedForTests({});
    tables::setChainsOneAtATime(false);
    ASSERT_GT(one.size(), 20);
    EXPECT_EQ(ARRAY2STRINGX(nullptr, Usual(batched), "\n", "|"), ARRAY2STRINGX(nullptr, Usual(one), "\n", "|"));
    EXPECT_EQ(batchedBoxes, texts());
    EXPECT_EQ(test::readFile(batchedPath + "DEVUDAZI.DBF"), test::readFile(onePath + "DEVUDAZI.DBF"));
    EXPECT_NE(test::readFile(batchedPath + "DEVUDAZI.DBF"), original);
    EXPECT_LT(batchedNotes, oneNotes);
    EXPECT_EQ(tables::testkit::tagsMisfit(batchedPath), "");
    EXPECT_EQ(tables::testkit::tagsMisfit(onePath), "");
  }

  // DEVUDAZI with the records (field name -> value; "DEL" marks deleted) and its tags.
  void make(const QList<Rec>& records, const QString& folder = QString()) {
    const QString p = folder.isEmpty() ? path : folder;
    ASSERT_TRUE(Table::create(p + "DEVUDAZI", DBSTRUC_DEVUDAZI(), driver));
    auto t = Table::open(p + "DEVUDAZI", OpenOptions{driver, true, false});
    ASSERT_TRUE(t);
    for (const Rec& r : records) {
      ASSERT_TRUE(t->appendBlank());
      for (auto it = r.begin(); it != r.end(); ++it)
        if (it.key() != "DEL") { ASSERT_TRUE(t->put(it.key(), it.value())) << it.key().toStdString(); }
      if (r.contains("DEL")) t->deleteRecord();
    }
    std::vector<xbase::TagDefinition> tags;
    for (const TagSpec& s : INDEXTAGS("DEVUDAZI")) tags.push_back({p + s.name, s.expression});
    ASSERT_TRUE(t->createTags(tags));
  }

public:
  QString field(quint32 r, const QString& name) {
    auto t = Table::open(path + "DEVUDAZI", OpenOptions{driver, false, true});
    t->goTo(r);
    return t->getString(name);
  }

protected:
  QStringList texts() const {
    QStringList out;
    for (const auto& s : test::boxes().shown()) out << s.text;
    return out;
  }
};

// A filler examinee that chains with nobody.
Rec single(int n) { return {{"AVNR", QString("9%1").arg(n)}, {"NAME", QString("Einzel %1").arg(n)}, {"DATUM", QDate(2023, 1, n)}}; }

QString listOf(const QList<QStringList>& entries) {
  QString out;
  for (const QStringList& e : entries) out += e.join("\r\n") + "\r\n" + QString(25, '-') + "\r\n";
  return out;
}

} // namespace

TEST_F(Chains, TheWorkedExample) {
  QList<Rec> recs;
  for (int i = 1; i <= 9; ++i) recs << single(i);
  recs[4] = {{"AVNR", "123"}, {"NAME", "Meier"}, {"PLZ", "50667"}, {"PERSNR", "C123_000"},
             {"TINDEX", "20230301_101500_000005_00"}, {"JAHR_G", "2023SO"}, {"DATUM", QDate(2023, 3, 1)}};
  recs[8] = {{"AVNR", "123"}, {"NAME", "Meier"}, {"PLZ", "50667"}, {"JAHR_G", "2024SO"}, {"WH", "21"}};
  make(recs);
  const UsualArray result = FOLGENUMMER(nullptr);
  ASSERT_EQ(result.size(), 1);
  const UsualArray& row = result[0].array();
  EXPECT_EQ(row[0].toInteger(), 5);
  EXPECT_EQ(row[1].toText(), "Folge > 2< ** Wiederholung >1<\r\n"
                             "Folge > 1< Satz >5 hat Folgesatz >9< - T1 und T2 wurde gesperrt.\r\n");
  EXPECT_EQ(row[2].toText(), listOf({{"123", "Meier", "C123_000", "2023SO", "", "", "5", "0", "20230301_101500_000005_00"},
                                     {"123", "Meier", "", "2024SO", "1", "", "9", "5", "20230301_101500_000005_01"}}));
  EXPECT_EQ(row[3].toInteger(), 2);
  EXPECT_EQ(field(5, "ZU1"), "T");
  EXPECT_EQ(field(5, "ZU2"), "T");
  EXPECT_NE(field(9, "ZU1"), "T");
  EXPECT_EQ(field(9, "VRECNO").trimmed(), "5");
  EXPECT_EQ(field(9, "TINDEX"), "20230301_101500_000005_01");
  EXPECT_EQ(field(9, "PERSNR").trimmed(), "");
  EXPECT_EQ(field(5, "TINDEX"), "20230301_101500_000005_00");
  EXPECT_EQ(field(1, "TINDEX"), "20230101_090807_000001_00");
  EXPECT_EQ(test::boxes().captions(), (QStringList{"Hinweis", "Hinweis"}));
  EXPECT_EQ(texts()[1], "Meier" + QString(35, ' ') + "\r\n2\r\n\r\ngesperrt");
}

TEST_F(Chains, TheListedCases) {
  const auto meier = [](const QString& avnr, const QString& jahr, Rec more = {}) {
    Rec r{{"AVNR", avnr}, {"NAME", "Meier"}, {"PLZ", "50667"}, {"JAHR_G", jahr}, {"DATUM", QDate(2023, 3, 1)}};
    for (auto it = more.begin(); it != more.end(); ++it) r[it.key()] = it.value();
    return r;
  };
  struct Case {
    const char* name;
    QList<Rec> records;
    quint32 single;  // 0: full run
    std::function<void(Chains&, const UsualArray&)> expect;
  };
  const QList<Case> cases = {
      {"empty table", {}, 0,
       [](Chains& c, const UsualArray& r) {
         EXPECT_TRUE(r.isEmpty());
         EXPECT_EQ(test::boxes().captions(), QStringList{"Hinweis"});
         (void)c;
       }},
      {"single attempts get time indexes", {single(1), single(2), {{"AVNR", "5"}, {"TINDEX", "a_b_c_d"}}}, 0,
       [](Chains& c, const UsualArray& r) {
         EXPECT_TRUE(r.isEmpty());
         EXPECT_EQ(c.field(1, "TINDEX"), "20230101_090807_000001_00");
         EXPECT_EQ(c.field(2, "TINDEX"), "20230102_090807_000002_00");
         EXPECT_EQ(c.field(3, "TINDEX").trimmed(), "a_b_c_d");
       }},
      {"single run without partners", {single(1), single(2)}, 2,
       [](Chains&, const UsualArray& r) {
         ASSERT_EQ(r.size(), 2);
         EXPECT_EQ(r[0][6].toInteger(), 2);
         EXPECT_EQ(r[1][0].toText(), "");
         EXPECT_EQ(r[1][1].toText(), listOf({{"92", "Einzel 2", "", "      ", "", "", "2", "0", "20230102_090807_000002_00"}}));
         EXPECT_EQ(r[1].size(), 7);
       }},
      {"first attempt without person number", {meier(" 123 ", "2023SO"), meier(" 123 ", "2024SO"), meier(" 123 ", "2025SO")}, 0,
       [](Chains& c, const UsualArray& r) {
         EXPECT_EQ(c.field(1, "PERSNR").trimmed(), "F123_000");
         EXPECT_EQ(c.field(2, "PERSNR").trimmed(), "F123_001");
         EXPECT_EQ(c.field(3, "PERSNR").trimmed(), "F123_002");
         EXPECT_TRUE(r[0][1].toText().startsWith("Personal-Nummer >F123_000< aus AV-Nummer des 1. Satzes 1 erstellt.\r\n"));
         EXPECT_TRUE(r[0][1].toText().contains("Folge > 3< Personal-Nummer >F123_002< aus dem 1.Satz übernommen.\r\n"));
       }},
      {"later attempt without person number stays without", {meier("123", "2023SO", {{"PERSNR", "C123_000"}}), meier("123", "2024SO")}, 0,
       [](Chains& c, const UsualArray&) { EXPECT_EQ(c.field(2, "PERSNR").trimmed(), ""); }},
      {"counter renumbered without line",
       {meier("123", "2023SO", {{"PERSNR", "C123_000"}}), meier("123", "2024SO", {{"PERSNR", "C123_005"}})}, 0,
       [](Chains& c, const UsualArray& r) {
         EXPECT_EQ(c.field(2, "PERSNR").trimmed(), "C123_001");
         EXPECT_FALSE(r[0][1].toText().contains("Personal-Nummer"));
         EXPECT_EQ(r[0][2].toText().split("\r\n")[12], "C123_005");  // the entry keeps the value it was read with
       }},
      {"other prefix regenerated",
       {meier("123", "2023SO", {{"PERSNR", "C123_000"}}), meier("123", "2024SO", {{"PERSNR", "X999_000"}})}, 0,
       [](Chains& c, const UsualArray& r) {
         EXPECT_EQ(c.field(2, "PERSNR").trimmed(), "C123_001");
         EXPECT_TRUE(r[0][1].toText().contains("Folge > 2< Personal-Nummer >C123_001< aus dem 1.Satz neu generiert.\r\n"));
       }},
      {"later name is the beginning of the first", {meier("123", "2023SO", {{"NAME", "Meierhof"}}), meier("123", "2024SO")}, 0,
       [](Chains&, const UsualArray& r) { EXPECT_FALSE(r[0][1].toText().contains("** Name")); }},
      {"first name is the beginning of the later", {meier("123", "2023SO"), meier("123", "2024SO", {{"NAME", "Meierhof"}})}, 0,
       [](Chains&, const UsualArray& r) {
         EXPECT_TRUE(r[0][1].toText().contains("Folge > 2< ** Name >Meierhof< in Satz >2< ungleich zu Name >Meier in Satz >1< **\r\n"));
       }},
      {"split by another number and name",
       {meier("123", "2022SO"), meier("123", "2023SO", {{"NAME", "Schulz"}, {"PLZ", "1"}}), meier("777", "2024SO"), meier("777", "2025SO")},
       0,
       [](Chains& c, const UsualArray& r) {
         ASSERT_EQ(r.size(), 1);
         EXPECT_EQ(r[0][3].toInteger(), 4);
         EXPECT_EQ(c.field(3, "TINDEX"), "20230301_090807_000003_00");
         EXPECT_EQ(c.field(3, "PERSNR").trimmed(), "777");
         EXPECT_EQ(c.field(3, "VRECNO").trimmed(), "0");
         EXPECT_EQ(c.field(4, "TINDEX"), "20230301_090807_000003_03");
         EXPECT_EQ(c.field(4, "VRECNO").trimmed(), "3");
         EXPECT_TRUE(r[0][1].toText().contains("Folge > 3< ** Wechsel der AV-Nummer Satz >2< von >123< zu >777< in Satz >3< ** - ** Verweis auf vorherigen Satz >1<\r\n"));
         EXPECT_TRUE(r[0][1].toText().contains("neuen Zeitindex >20230301_090807_000003_00< in Satz >3< erstellt.\r\n"));
       }},
      {"a changed number is found by name and postcode",
       {meier("123", "2023SO", {{"NAME", "Müller"}}), single(2), meier("456", "2024SO", {{"NAME", "Müller"}})}, 0,
       [](Chains& c, const UsualArray& r) {
         ASSERT_EQ(r.size(), 1);
         EXPECT_EQ(r[0][3].toInteger(), 2);
         EXPECT_TRUE(r[0][1].toText().contains("Folge > 2< ** Wechsel der AV-Nummer Satz >1< von >123< zu >456< in Satz >3<"));
         EXPECT_EQ(c.field(3, "VRECNO").trimmed(), "1");
       }},
      {"closed attempts stay unchanged", {meier("123", "2023SO", {{"ZU1", true}}), meier("123", "2024SO")}, 0,
       [](Chains& c, const UsualArray& r) {
         EXPECT_FALSE(r[0][1].toText().contains("gesperrt"));
         EXPECT_NE(c.field(1, "ZU2"), "T");
         EXPECT_EQ(test::boxes().captions(), QStringList{"Hinweis"});
       }},
      {"empty date gives blanks", {meier("123", "2023SO", {{"DATUM", QDate()}}), meier("123", "2024SO")}, 0,
       [](Chains& c, const UsualArray&) {
         EXPECT_EQ(c.field(1, "TINDEX"), "        _090807_000001_00");
         EXPECT_EQ(c.field(2, "TINDEX"), "        _090807_000001_01");
       }},
      {"repeat 21 twice is an error", {meier("123", "2022SO"), meier("123", "2023SO", {{"WH", "21"}}), meier("123", "2024SO", {{"WH", "21"}})}, 0,
       [](Chains&, const UsualArray& r) {
         EXPECT_TRUE(r[0][1].toText().contains("Folge > 2< ** Wiederholung >1<\r\n"));
         EXPECT_TRUE(r[0][1].toText().contains("Folge > 3< ** Wiederholung >1< * Fehler in Folge *\r\n"));
       }},
      {"repeat 21 then 22 is fine", {meier("123", "2022SO", {{"WH", "29"}}), meier("123", "2023SO", {{"WH", "21"}}), meier("123", "2024SO", {{"WH", "22"}})}, 0,
       [](Chains&, const UsualArray& r) { EXPECT_FALSE(r[0][1].toText().contains("Fehler in Folge")); }},
      {"period order", {meier("123", "2024SO"), meier("123", "2023SO")}, 0,
       [](Chains&, const UsualArray& r) {
         EXPECT_TRUE(r[0][1].toText().startsWith("Reihenfolge des Prüfungszeitraums stimmt nicht. Satz >2< >2023SO< vorheriger Satz >1< >2024SO<\r\n"));
       }},
      {"deleted records take no part", {meier("123", "2023SO"), meier("123", "2024SO", {{"DEL", true}})}, 0,
       [](Chains& c, const UsualArray& r) {
         EXPECT_TRUE(r.isEmpty());
         EXPECT_NE(c.field(1, "ZU1"), "T");
       }},
      {"single run of a chain", {meier("123", "2023SO"), single(2), meier("123", "2024SO")}, 3,
       [](Chains&, const UsualArray& r) {
         ASSERT_EQ(r.size(), 3);
         EXPECT_EQ(r[0][6].toInteger(), 1);
         EXPECT_EQ(r[1][6].toInteger(), 3);
         EXPECT_EQ(r[2].size(), 7);
         EXPECT_TRUE(r[2][0].toText().contains("hat Folgesatz >3<"));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QDir(path).removeRecursively();
    QDir().mkpath(path);
    os::reopenDataRoot();  // a data folder made anew, as a new start finds it
    test::boxes().clear();
    make(c.records);
    const UsualArray r = FOLGENUMMER(nullptr, false, c.single);
    c.expect(*this, r);
  }
}

TEST_F(Chains, ARecordWhoseLockIsRefusedStaysUnchangedAndItsChainSaysSo) {
  make({{{"AVNR", "123"}, {"NAME", "Meier"}, {"JAHR_G", "2023SO"}, {"PERSNR", "C123_000"}, {"TINDEX", "20230301_101500_000001_00"}},
        {{"AVNR", "123"}, {"NAME", "Meier"}, {"JAHR_G", "2024SO"}}});
  xbase::testkit::HelperProcess holder({"hold-record", path + "DEVUDAZI.DBF", "CDX", "2"});
  ASSERT_EQ(holder.firstLine(), "ready");
  for (int i = 0; i < 4; ++i) test::boxes().answer(i == 0 ? desktop::Ok : desktop::No);
  const UsualArray r = FOLGENUMMER(nullptr);
  holder.finish();
  ASSERT_EQ(r.size(), 1);
  EXPECT_TRUE(r[0][1].toText().contains("Satz >2< gesperrt, nicht geändert.\r\n"));
  EXPECT_EQ(field(2, "VRECNO").trimmed().toInt(), 0);
  EXPECT_EQ(field(2, "TINDEX").trimmed(), "");
  EXPECT_EQ(field(1, "ZU1"), "T");
}

TEST_F(Chains, AChainOfMoreThanAHundredAttemptsWritesNothingThatDoesNotFit) {
  QList<Rec> recs;
  for (int i = 0; i < 102; ++i) recs << Rec{{"AVNR", "123"}, {"NAME", "Meier"}, {"JAHR_G", QString("2%1").arg(i, 3, 10, QChar('0'))}, {"ZU1", true}};
  make(recs);
  const UsualArray r = FOLGENUMMER(nullptr);
  ASSERT_EQ(r.size(), 1);
  EXPECT_EQ(field(100, "TINDEX").right(3), "_99");
  EXPECT_EQ(field(101, "TINDEX").trimmed(), "");
  EXPECT_TRUE(r[0][1].toText().contains("Satz >101< Feld TINDEX: >"));
  EXPECT_TRUE(r[0][1].toText().contains("< passt nicht in das Feld, nicht geändert.\r\n"));
}

TEST_F(Chains, TheStemMapGivesWhatTheWalkOverTheWholeTableGives) {
  // Generated chains with person numbers with and without "_", trailing
  // blanks, names that differ, and deleted records; the runs on copies: the
  // map, the map whose keys' hashes mostly collide, the walk.
  QRandomGenerator rng(4711);
  QList<Rec> recs;
  const QStringList names{"Meier", "Meier ", "Schulz", "Krause", "Lehmann"};
  for (int i = 1; i <= 400; ++i) {
    const int person = int(rng.bounded(120));
    Rec r{{"NAME", names[person % names.size()]}, {"DATUM", QDate(2020, 1, 1).addDays(person)}};
    if (rng.bounded(4) != 0) r["AVNR"] = QString::number(5000 + person + (rng.bounded(8) == 0 ? 1000 : 0));
    switch (rng.bounded(6)) {
      case 0: break;
      case 1: r["PERSNR"] = QString("C%1_%2").arg(5000 + person).arg(rng.bounded(3), 3, 10, QChar('0')); break;
      case 2: r["PERSNR"] = QString("%1").arg(5000 + person); break;              // no "_"
      case 3: r["PERSNR"] = QString(50, 'P'); break;                              // no "_", no trailing blank
      case 4: r["PERSNR"] = QString("  X%1").arg(person % 7); break;              // leading blanks
      default: r["PERSNR"] = QString("D%1_A_%2").arg(person % 9).arg(i % 3); break;
    }
    if (rng.bounded(3) == 0) r["PLZ"] = QString::number(10000 + person % 5);
    if (rng.bounded(2) == 0) r["TINDEX"] = QString("20200101_000000_%1_00").arg(person, 6, 10, QChar('0'));
    if (rng.bounded(10) == 0) r["DEL"] = true;
    if (rng.bounded(5) == 0) r["WH"] = QString("2%1").arg(rng.bounded(3));
    recs << r;
  }
  make(recs);
  const QString walkPath = path + "walk/", collidePath = path + "collide/";
  for (const QString& to : {walkPath, collidePath}) {
    QDir().mkpath(to);
    for (const QString& f : QDir(path).entryList(QDir::Files)) QFile::copy(path + f, to + f);
  }

  const UsualArray byMap = FOLGENUMMER(nullptr);
  const QStringList mapBoxes = texts();
  test::boxes().clear();
  G().GCDATENPFAD = collidePath;
  tables::setStemHashCollisions(true);
  const UsualArray byColliding = FOLGENUMMER(nullptr);
  const QStringList collidingBoxes = texts();
  test::boxes().clear();
  tables::setStemHashCollisions(false);
  G().GCDATENPFAD = walkPath;
  tables::setStemSearchByWalk(true);
  const UsualArray byWalk = FOLGENUMMER(nullptr);
  ASSERT_GT(byMap.size(), 10);
  const QString walked = ARRAY2STRINGX(nullptr, Usual(byWalk), "\n", "|");
  EXPECT_EQ(ARRAY2STRINGX(nullptr, Usual(byMap), "\n", "|"), walked);
  EXPECT_EQ(ARRAY2STRINGX(nullptr, Usual(byColliding), "\n", "|"), walked);
  EXPECT_EQ(mapBoxes, texts());
  EXPECT_EQ(collidingBoxes, texts());
  EXPECT_EQ(test::readFile(path + "DEVUDAZI.DBF"), test::readFile(walkPath + "DEVUDAZI.DBF"));
  EXPECT_EQ(test::readFile(collidePath + "DEVUDAZI.DBF"), test::readFile(walkPath + "DEVUDAZI.DBF"));
}

TEST_F(Chains, ABlankRecordGetsNoTimeIndex) {
  // A blank record (as an append stopped before its values left it) is no
  // examinee: the check gives its neighbours their time index and it none.
  make({single(1), {}, single(3)});
  tables::checkAllChains(nullptr);
  EXPECT_EQ(field(1, "TINDEX"), "20230101_090807_000001_00");
  EXPECT_EQ(field(2, "TINDEX").trimmed(), "");
  EXPECT_EQ(field(3, "TINDEX"), "20230103_090807_000003_00");
}

namespace {

// Five records of which the chain checks share some: the chain of record 1
// (number 100) gives Meier's first attempt a person number and his repeat
// record 2 the next one and a new time index; the chain of record 3 (number
// 300, found again only by that new person number) takes both in, so that it
// reads what the first chain wrote; record 4 (Schulz) bears the key
// beginning of the time index written into records 2 and 3; the chain of
// record 5 (number 500) is found only by the time index that the first two
// chains wrote. Every value below is worked out by hand from the chain rules.
const QString kP = "20230301_101500_000001";  // the key beginning of Meier's time indexes
QList<Rec> sharedChains() {
  return {
      {{"AVNR", "100"}, {"NAME", "Meier"}, {"PLZ", "11111"}, {"JAHR_G", "2023SO"}, {"DATUM", QDate(2023, 3, 1)}, {"TINDEX", kP + "_00"}},
      {{"AVNR", "100"}, {"NAME", "Meier"}, {"PLZ", "22222"}, {"JAHR_G", "2024SO"}, {"WH", "21"}, {"TINDEX", "20240301_101500_000002_00"}},
      {{"AVNR", "300"}, {"NAME", "Meier"}, {"PLZ", "33333"}, {"JAHR_G", "2025SO"}, {"WH", "22"}, {"PERSNR", "F100_007"},
       {"TINDEX", "20250301_101500_000003_00"}},
      {{"AVNR", "400"}, {"NAME", "Schulz"}, {"PLZ", "44444"}, {"JAHR_G", "2024SO"}, {"TINDEX", kP + "_03"}},
      {{"AVNR", "500"}, {"NAME", "Meier"}, {"PLZ", "55555"}, {"JAHR_G", "2026SO"}, {"TINDEX", kP + "_09"}},
  };
}
// Per record: "PERSNR|TINDEX|VRECNO|ZU1|ZU2".
const QStringList kSharedBefore{"|" + kP + "_00|0|F|F", "|20240301_101500_000002_00|0|F|F", "F100_007|20250301_101500_000003_00|0|F|F",
                                "|" + kP + "_03|0|F|F", "|" + kP + "_09|0|F|F"};
const QStringList kSharedAfter{"F100_000|" + kP + "_00|0|T|T", "F100_001|" + kP + "_01|1|T|T", "F100_002|" + kP + "_02|2|T|T",
                               "|" + kP + "_03|0|F|F", "|" + kP + "_03|3|F|F"};
// Records 1 to 3 written by the first batch (chains of records 1 and 3),
// record 3 not yet closed (the chain of record 5 closes it), records 4 and 5
// not yet written.
const QStringList kSharedFirstBatch{kSharedAfter[0], kSharedAfter[1], "F100_002|" + kP + "_02|2|F|F", kSharedBefore[3], kSharedBefore[4]};

std::string joined(const QStringList& l) { return l.join(" ; ").toStdString(); }
QStringList sharedState(const QString& folder, Driver driver = Driver::Cdx) {
  QStringList out;
  auto t = Table::open(folder + "DEVUDAZI", OpenOptions{driver, false, true});
  if (!t) return {"no table"};
  for (quint32 r = 1; r <= t->recCount(); ++r) {
    t->goTo(r);
    const auto logical = [&](const char* f) { return t->getString(f) == "T" ? QString("T") : QString("F"); };
    out << t->getString("PERSNR").trimmed() + "|" + t->getString("TINDEX").trimmed() + "|" + QString::number(qint64(t->getNumber("VRECNO"))) + "|" +
               logical("ZU1") + "|" + logical("ZU2");
  }
  return out;
}

} // namespace

// The chains of a run are mended in memory and written a batch at a time;
// a later chain of the batch reads what the earlier ones wrote (records it
// finds by a person number written in the batch), and a chain whose search
// by time index could meet a time index written in the batch waits for the
// batch to be written. Batched or one chain at a time, the run gives the
// same records, rows and boxes, worked out by hand.
TEST_F(Chains, ABatchOfChainsGivesWhatOneChainAtATimeGives) {
  const QString first = "Personal-Nummer >F100_000< aus AV-Nummer des 1. Satzes 1 erstellt.\r\n"
                        "Folge > 2< ** Wiederholung >1<\r\n"
                        "Folge > 2< Personal-Nummer >F100_001< aus dem 1.Satz übernommen.\r\n"
                        "Folge > 1< Satz >1 hat Folgesatz >2< - T1 und T2 wurde gesperrt.\r\n";
  const QString change12 = "Folge > 3< ** Wechsel der AV-Nummer Satz >2< von >100< zu >300< in Satz >3< ** - ** Verweis auf vorherigen Satz >1<\r\n";
  const QString third = "Folge > 2< ** Wiederholung >1<\r\n" + change12 + "Folge > 3< ** Wiederholung >2<\r\n" +
                        "Folge > 2< Satz >2 hat Folgesatz >3< - T1 und T2 wurde gesperrt.\r\n";
  const QString fifth = "Folge > 2< ** Wiederholung >1<\r\n" + change12 + "Folge > 3< ** Wiederholung >2<\r\n" +
                        "Folge > 4< ** Wechsel der AV-Nummer Satz >3< von >300< zu >500< in Satz >5< ** - ** Verweis auf vorherigen Satz >2<\r\n" +
                        "Folge > 3< Satz >3 hat Folgesatz >5< - T1 und T2 wurde gesperrt.\r\n";
  const QString meier = "Meier" + QString(35, ' ') + "\r\n";
  struct Case {
    const char* name;
    bool oneAtATime;
    int notes;  // the chains of records 1 and 3 in one note, that of record 5 in the next; one at a time: a note each
  };
  for (const Case& c : {Case{"batched", false, 2}, Case{"one chain at a time", true, 3}}) {
    SCOPED_TRACE(c.name);
    QDir(path).removeRecursively();
    QDir().mkpath(path);
    os::reopenDataRoot();
    test::boxes().clear();
    make(sharedChains());
    ASSERT_EQ(joined(sharedState(path)), joined(kSharedBefore));
    tables::setChainsOneAtATime(c.oneAtATime);
    int notes = 0;
    tables::detail::setAfterNoteNamedForTests([&] { ++notes; });
    const tables::ChainRows rows = tables::checkAllChains(nullptr);
    tables::detail::setAfterNoteNamedForTests({});
    tables::setChainsOneAtATime(false);
    EXPECT_EQ(joined(sharedState(path)), joined(kSharedAfter));
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows.record(0), 1u);
    EXPECT_EQ(rows.count(0), 2);
    EXPECT_EQ(rows.protocol(0), first);
    EXPECT_EQ(rows.record(1), 3u);
    EXPECT_EQ(rows.count(1), 3);
    EXPECT_EQ(rows.protocol(1), third);
    EXPECT_EQ(rows.record(2), 5u);
    EXPECT_EQ(rows.count(2), 4);
    EXPECT_EQ(rows.protocol(2), fifth);
    // The chain list shows each entry as it was read: record 2 of the third
    // chain with what the first chain wrote.
    EXPECT_TRUE(rows.list(1).contains("100\r\nMeier\r\nF100_001\r\n2024SO\r\n1\r\n\r\n2\r\n1\r\n" + kP + "_01\r\n"));
    EXPECT_EQ(texts().mid(1), (QStringList{meier + "2\r\n\r\ngesperrt", meier + "3\r\n\r\ngesperrt", meier + "4\r\n\r\ngesperrt"}));
    EXPECT_EQ(notes, c.notes);
    EXPECT_FALSE(tables::changeNoted(path, "DEVUDAZI"));
    EXPECT_EQ(tables::testkit::tagsMisfit(path), "");
  }
}

// Random chains (shared records, person numbers, time indexes, deleted
// records): the batched run writes the same table as the run that writes
// each chain before it gathers the next.
TEST_F(Chains, BatchedAndOneAtATimeWriteTheSameTableOnRandomChains) {
  for (const Driver d : {Driver::Cdx, Driver::Ntx}) {
    SCOPED_TRACE(d == Driver::Cdx ? "DBFCDX" : "DBFNTX");
    driver = d;
    SETDEFAULTDRIVER(d == Driver::Cdx ? "DBFCDX" : "DBFNTX");
    // Each driver's runs in folders of their own: the batched run and the
    // one that writes each chain before it gathers the next.
    const QString base = path + (d == Driver::Cdx ? "cdx/" : "ntx/");
    test::boxes().clear();
    QRandomGenerator rng(815);
    QList<Rec> recs;
    const QStringList names{"Meier", "Schulz", "Krause"};
    for (int i = 1; i <= 300; ++i) {
      const int person = int(rng.bounded(60));
      Rec r{{"NAME", names[person % names.size()]}, {"DATUM", QDate(2020, 1, 1).addDays(person)},
            {"JAHR_G", QString("20%1SO").arg(10 + rng.bounded(15))}};
      if (rng.bounded(5) != 0) r["AVNR"] = QString::number(5000 + person + (rng.bounded(6) == 0 ? 1000 : 0));
      if (rng.bounded(3) == 0) r["PERSNR"] = QString("C%1_%2").arg(5000 + person / 2).arg(rng.bounded(4), 3, 10, QChar('0'));
      if (rng.bounded(3) == 0) r["PLZ"] = QString::number(10000 + person % 4);
      // Time indexes that share their key beginning across persons.
      if (rng.bounded(4) != 0)
        r["TINDEX"] = QString("20200101_000000_%1_%2").arg(person / 3, 6, 10, QChar('0')).arg(rng.bounded(9), 2, 10, QChar('0'));
      if (rng.bounded(12) == 0) r["DEL"] = true;
      if (rng.bounded(4) == 0) r["WH"] = QString("2%1").arg(1 + rng.bounded(3));
      recs << r;
    }
    batchedWritesWhatOneAtATimeWrites(recs, base);
  }
}

// The batched run stopped after any of its writes (as a killed program
// stops): the next start takes the note that stands, and finds each batch's
// records all old or all new, never a chain half written.
TEST_F(Chains, ABatchStoppedAfterAnyWriteIsTakenWholeByTheNextStart) {
  make(sharedChains());
  const auto start = test::snapshotTree(path);
  xbase::detail::setWriteLimitForTests(1 << 30);
  tables::checkAllChains(nullptr);
  const qint64 total = xbase::detail::writesForTests();
  xbase::detail::setWriteLimitForTests(-1);
  DATABASECLOSE();
  ASSERT_EQ(joined(sharedState(path)), joined(kSharedAfter));
  ASSERT_GT(total, 4);
  int olds = 0, halves = 0, news = 0;
  for (qint64 n = 0; n < total; ++n) {
    SCOPED_TRACE("stopped after write " + std::to_string(n));
    tables::testkit::restoreTree(path, start);
    os::reopenDataRoot();
    const int code = test::inChild([&] {
      xbase::detail::setWriteLimitForTests(n);
      tables::checkAllChains(nullptr);
      return xbase::detail::writesStoppedForTests() ? 7 : 1;
    });
    ASSERT_EQ(code, 7);
    tables::testkit::startUp(path);
    const QStringList now = sharedState(path);
    if (now == kSharedBefore) ++olds;
    else if (now == kSharedFirstBatch) ++halves;
    else if (now == kSharedAfter) ++news;
    else ADD_FAILURE() << joined(now);
    EXPECT_FALSE(tables::changeNoted(path, "DEVUDAZI"));
    EXPECT_EQ(tables::testkit::tagsMisfit(path), "");
  }
  EXPECT_GT(olds, 0);
  EXPECT_GT(halves, 0);
  EXPECT_GT(news, 0);
}

// Records without a time index among the chains: each gets its time index
// at once, and the chains around it stay in one batch. Twenty chains of a
// first attempt and its repeat, each followed by a single examinee without
// a time index, are mended in one note (worked out by hand: each chain
// writes three or four of its records' fields, far below a batch's bound).
TEST_F(Chains, ARecordWithoutATimeIndexLeavesTheBatchWhole) {
  QList<Rec> recs;
  for (int c = 0; c < 20; ++c) {
    const QString avnr = QString::number(700 + c), name = QString("Kette %1").arg(c);
    const QString ti = QString("20220101_101010_%1").arg(3 * c + 1, 6, 10, QChar('0'));
    recs << Rec{{"AVNR", avnr}, {"NAME", name}, {"JAHR_G", "2022SO"}, {"DATUM", QDate(2022, 1, 1)}, {"TINDEX", ti + "_00"}};
    recs << Rec{{"AVNR", avnr}, {"NAME", name}, {"JAHR_G", "2023SO"}, {"WH", "21"}, {"DATUM", QDate(2023, 1, 1)}};
    recs << single(c + 1);
  }
  make(recs);
  int notes = 0;
  tables::detail::setAfterNoteNamedForTests([&] { ++notes; });
  const tables::ChainRows rows = tables::checkAllChains(nullptr);
  tables::detail::setAfterNoteNamedForTests({});
  EXPECT_EQ(rows.size(), 20);
  EXPECT_EQ(notes, 1);
  for (int c = 0; c < 20; ++c) {
    SCOPED_TRACE(c);
    const quint32 r = quint32(3 * c + 1);
    const QString ti = QString("20220101_101010_%1").arg(r, 6, 10, QChar('0'));
    EXPECT_EQ(field(r + 1, "TINDEX"), ti + "_01");
    EXPECT_EQ(field(r + 1, "VRECNO").trimmed(), QString::number(r));
    EXPECT_EQ(field(r + 2, "TINDEX"), QString("2023%1%2_090807_%3_00").arg(1, 2, 10, QChar('0')).arg(c + 1, 2, 10, QChar('0')).arg(r + 2, 6, 10, QChar('0')));
  }
  EXPECT_FALSE(tables::changeNoted(path, "DEVUDAZI"));
  EXPECT_EQ(tables::testkit::tagsMisfit(path), "");
}

// Random chains in which most records have no time index and the time
// indexes the check makes (the clock stands still) meet the key beginnings
// that stand in the table and that the chains write: the batched run writes
// the same table, rows and boxes as the run that writes each chain before
// it gathers the next, for both table drivers.
TEST_F(Chains, NewTimeIndexesAmidABatchWriteWhatOneChainAtATimeWrites) {
  for (const Driver d : {Driver::Cdx, Driver::Ntx}) {
    SCOPED_TRACE(d == Driver::Cdx ? "DBFCDX" : "DBFNTX");
    driver = d;
    SETDEFAULTDRIVER(d == Driver::Cdx ? "DBFCDX" : "DBFNTX");
    const QString base = path + (d == Driver::Cdx ? "cdx2/" : "ntx2/");
    test::boxes().clear();
    QRandomGenerator rng(4711);
    QList<Rec> recs;
    const QStringList names{"Meier", "Schulz", "Krause"};
    for (int i = 1; i <= 300; ++i) {
      const int person = int(rng.bounded(80));
      // Two entry days only: the new time indexes differ by record number alone.
      Rec r{{"NAME", names[person % names.size()]}, {"DATUM", QDate(2020, 1, 1 + person % 2)},
            {"JAHR_G", QString("20%1SO").arg(10 + rng.bounded(15))}};
      if (rng.bounded(5) != 0) r["AVNR"] = QString::number(5000 + person + (rng.bounded(6) == 0 ? 1000 : 0));
      if (rng.bounded(3) == 0) r["PERSNR"] = QString("C%1_%2").arg(5000 + person / 2).arg(rng.bounded(4), 3, 10, QChar('0'));
      if (rng.bounded(3) == 0) r["PLZ"] = QString::number(10000 + person % 4);
      // A quarter bear a time index with the key beginning that the check
      // makes for a record nearby.
      if (rng.bounded(4) == 0)
        r["TINDEX"] = QString("2020010%1_090807_%2_%3")
                          .arg(1 + rng.bounded(2))
                          .arg(qMax(1, i - 5 + int(rng.bounded(11))), 6, 10, QChar('0'))
                          .arg(rng.bounded(9), 2, 10, QChar('0'));
      if (rng.bounded(12) == 0) r["DEL"] = true;
      if (rng.bounded(4) == 0) r["WH"] = QString("2%1").arg(1 + rng.bounded(3));
      recs << r;
    }
    batchedWritesWhatOneAtATimeWrites(recs, base);
  }
}
