// The pass decision: every reason with its exact text, both boxes, the silent
// and logic forms, and its recomputation from stored records.
#include "grading/passdecision.h"

#include "grading/examinee.h"
#include "grading/pagerecords.h"
#include "grading/panel.h"
#include "platform/xbase/table.h"
#include "settings/globals.h"
#include "tables/opendb.h"
#include "tables/structures.h"
#include "tables/tabledriver.h"
#include "testsupport/testenv.h"

#include <QTemporaryDir>
#include "grading/grading_testing.h"

#include <gtest/gtest.h>

using namespace qv;
using namespace qv::grading;

namespace {

const QString CR = QStringLiteral("\r\n");

PassArray pass(const QList<const char*>& values) {
  PassArray a;
  for (int i = 0; i < values.size(); ++i) a[i + 1] = Exact::parse(QString::fromLatin1(values[i]));
  return a;
}

class Pass : public ::testing::Test {
protected:
  void SetUp() override { resetGlobals(); test::boxes().clear(); }
  void TearDown() override { resetGlobals(); }
  QString lastCaption() const { return test::boxes().shown().isEmpty() ? QString() : test::boxes().shown().last().caption; }
  QString lastText() const { return test::boxes().shown().isEmpty() ? QString() : test::boxes().shown().last().text; }
};

const QString kFailHead = QStringLiteral("Die Prüfung ist nicht bestanden ! Begründung:") + CR + CR;
const QString kRule75 = QStringLiteral("Das Gesamt/Schnittergebnis der Prüfungsbereiche 2 bis 4 der Davuzodizavirur-Teil2 muss 75 von 150 Punkten erreichen.") +
                        CR + "75 Punkte entsprechen der Note 4=AUSREICHEND." + CR;

TEST_F(Pass, SilentTextsOfTheRulesOfTradesOneToFive) {
  struct Case { const char* what; QList<const char*> pass; bool kunden; bool wiso; QString text; };
  const Case cases[] = {
      {"75 of 150 fails with 66", {"3", "4", "5", "2", "105", "30", "24", "12", "33,6", "20,2", "300"}, false, false,
       kFailHead + kRule75 + "Es wurden 66,00 Punkte erreicht." + CR + CR},
      {"exactly 75 passes", {"3", "4", "5", "2", "105", "39", "24", "12", "33,6", "20,2", "300"}, false, false,
       "Die Prüfung ist bestanden !"},
      {"two insufficient grades", {"4", "5", "5", "3", "105", "40", "40", "20", "33,6", "20,2", "300"}, false, false,
       kFailHead +
           "In den Prüfungsbereichen 2 bis 4 der Davuzodizavirur-Teil 2 müssen mindestens 2 AUSREICHENDE Noten erreicht werden." +
           CR + "Note 5 wurde in SYSTEMENTWURF erreicht." + CR + "Note 5 wurde in FUNKTIONS- UND SYSTEMANALYSE erreicht." +
           CR + CR},
      {"grade 6 in WiSo alone", {"3", "3", "3", "6", "105", "40", "40", "20", "33,6", "20,2", "300"}, false, false,
       kFailHead +
           "In den Prüfungsbereichen 2 bis 4 der Davuzodizavirur Teil 2 darf keine Note 6=UNGENÜGEND erreicht werden." + CR +
           "Note 6 wurde in WISO erreicht." + CR + CR},
      {"no points in area 1, grade 5 there, total below 50",
       {"5", "3", "3", "3", "0", "40", "40", "20", "29,9", "20", "300"}, false, false,
       kFailHead + "In der Gruppe Arbeitsauftrag der Davuzodizavirur-Teil 2 sind noch keine Punkte erfasst." + CR +
           "Eine Berechnung des Gesamtergebnisses ist daher nicht möglich." + CR + CR +
           "Die Note in der Gruppe Arbeitsauftrag der Davuzodizavirur-Teil 2 muss 4=AUSREICHEND= 50% der max. erreichbaren Punkte sein." +
           CR + "Es wurde aber nur die Note 5 mit gewichtet 0,00 erreicht." + CR + CR +
           "Die Summe der Bewertung von QV1 und QV2 muss mindestens 50 von 100 Punkte erreichen." + CR +
           "Der Wert 50 entspricht der unteren Grenze von Note 4=AUSREICHEND" + CR +
           "Es wurden nur T2= 29,900 T1= 20,000 =  49,900 Punkte erreicht." + CR + CR},
      {"July 2008: no 75 rule, 50 % of 300", {"3", "4", "5", "2", "105", "30", "24", "12", "33,6", "20,2", "300"}, true,
       false, "Die Prüfung ist bestanden !"},
      {"July 2008: below 50 %", {"3", "4", "4", "4", "70", "30", "24", "16", "33,6", "20,2", "300"}, true, false,
       kFailHead + "Die Summe der Prüfungsbereiche 1 bis 4 der Davuzodizavirur-Teil 2 muss 50 % der max. Punkte erreichen." +
           CR + "Es wurden 140,00 Punkte = 46,67 % von 300,00 Punkten erreicht." + CR + CR},
      {"July 2008: exactly 50 %", {"3", "4", "4", "4", "70", "40", "24", "16", "33,6", "20,2", "300"}, true, false,
       "Die Prüfung ist bestanden !"},
      {"July 2008 exempt: maximum from element 11, 0 gives its reason",
       {"3", "4", "4", "x", "70", "40", "24", "0", "33,6", "20,2", "0"}, true, true,
       kFailHead + "Die Summe der Maximal-Punkte der Prüfungsbereiche 1 bis 4 der Davuzodizavirur-Teil 2 ist 0,00" + CR},
      {"exempt: areas 2 to 3", {"3", "4", "5", "", "105", "30", "24", "0", "33,6", "20,2", "225"}, false, true,
       kFailHead + "Das Gesamt/Schnittergebnis der Prüfungsbereiche 2 bis 3 der Davuzodizavirur-Teil2 muss 75 von 150 Punkten erreichen." +
           CR + "75 Punkte entsprechen der Note 4=AUSREICHEND." + CR + "Es wurden 54,00 Punkte erreicht." + CR + CR},
      {"exactly 50 of 100", {"3", "4", "4", "4", "105", "40", "24", "16", "30", "20", "300"}, false, false,
       "Die Prüfung ist bestanden !"},
  };
  for (const Case& c : cases) {
    GradingContext ctx;
    ctx.wisoFree = c.wiso;
    const PassOutcome o = judgePass(ctx, pass(c.pass), true, c.kunden);
    EXPECT_EQ(o.text, c.text) << c.what;
    EXPECT_EQ(o.passed, c.text == u"Die Prüfung ist bestanden !") << c.what;
  }
  EXPECT_TRUE(test::boxes().shown().isEmpty());
}

TEST_F(Pass, AreaOneReasonQuotesTheAreaTable) {
  const PassOutcome o = judgePass(GradingContext{}, pass({"5", "3", "3", "3", "60", "40", "40", "20", "33,6", "20,2"}), true,
                                  true, Exact(130));
  EXPECT_EQ(o.text, kFailHead +
                        "Die Note in der Gruppe Kundenauftrag der Davuzodizavirur-Teil 2 muss 4=AUSREICHEND= 50% der max. erreichbaren Punkte sein." +
                        CR + "Es wurde aber nur die Note 5 mit gewichtet 60,00 erreicht." + CR +
                        "Das entspricht 43,33 von 100 Punkten." + CR + CR);
}

TEST_F(Pass, BoxesOfPassAndFailure) {
  G().GCBERUF = "1";
  const PassArray ok = pass({"3", "4", "5", "2", "105", "39", "24", "12", "33,6", "20,2", "300"});
  const QString text = ERGEBNIS(nullptr, ok);
  const QString expected = QStringLiteral("Die Prüfung ist bestanden !") + CR +
                           "Als Summe der Bewertung von QV1 und QV2 wurden 53,80 von 100 Punkten erreicht." + CR +
                           "Das entspricht einer Gesamtnote von  4";
  EXPECT_EQ(text, expected);
  EXPECT_EQ(lastCaption(), "Prüfungsergebnis");
  EXPECT_EQ(lastText(), expected);

  PassArray noPart1 = ok;
  noPart1[9] = Exact(55);
  noPart1[10] = Exact();
  ERGEBNIS(nullptr, noPart1);
  EXPECT_EQ(lastText(), QStringLiteral("Die Prüfung ist bestanden !") + CR +
                            "Als Summe der Bewertung von QV1 und QV2 wurden 55,00 von 100 Punkten erreicht." + CR +
                            "Das entspricht einer Gesamtnote von  4" + CR +
                            "Obwohl in QV1 keine Punkte erfasst sind, ist die Punktezahl aus QV2 ausreichend für das Bestehen der Prüfung." +
                            CR + "Der Prüfling muss aber an Teil 1 teilgenommen haben (wenn auch ohne Punkte).");

  PassArray failing = pass({"3", "4", "5", "2", "105", "30", "24", "12", "33,6", "0", "300"});
  const QString reasons = ERGEBNIS(nullptr, failing);
  EXPECT_EQ(lastCaption(), "Prüfung nicht bestanden, weil...");
  EXPECT_TRUE(reasons.startsWith(kRule75));
  EXPECT_TRUE(reasons.endsWith(CR + "In QV1 sind keine Punkte erfasst, bitte überprüfen."));
  EXPECT_EQ(lastText(), "Begründung:" + CR + CR + reasons);
  test::boxes().clear();
  EXPECT_FALSE(ERGEBNIS(nullptr, failing, true).contains("In QV1"));
  EXPECT_FALSE(ERGEBNISLOGIC(nullptr, failing, true));
  EXPECT_TRUE(ERGEBNISLOGIC(nullptr, ok, true));
  EXPECT_TRUE(test::boxes().shown().isEmpty());
}

TEST_F(Pass, InformationTechnologyTrades) {
  GradingContext it;
  it.gradedTrade = "6";
  struct Case { const char* a; const char* b2; bool passed; };
  const Case cases[] = {{"74,99", "75", false}, {"75", "75", true}, {"100", "74,99", false}, {"0", "100", false}};
  for (const Case& c : cases) {
    // Part B spread over elements 6-8; the 50-of-100 rule does not apply (shares 0).
    PassArray a = pass({"3", "3", "3", "3", c.a, c.b2, "0", "0", "0", "0"});
    EXPECT_EQ(judgePass(it, a, true, false).passed, c.passed) << c.a << " " << c.b2;
  }
  EXPECT_EQ(judgePass(it, pass({"3", "3", "3", "3", "74,99", "75"}), true, false).text,
            kFailHead + "im Teil A wurden mit 74,99 von 150 Punkten keine ausreichenden Werte erreicht." + CR);
  G().GCBERUF = "6";
  ERGEBNIS(nullptr, pass({"3", "3", "3", "3", "90", "60", "20", "0", "0", "0"}));
  EXPECT_EQ(lastText(), QStringLiteral("Die Prüfung ist bestanden !") + CR + "Es wurden 56,67 von 100 Punkten erreicht." + CR +
                            "Das entspricht einer Gesamtnote von  4");
}

// An IT examinee exempt from WiSo: the "Ergebnis" box reports the per cent of
// what can be reached, the value the window's "bew.A1+B2" shows and the save
// stores. Part A 126,75 and part B 82,80 (pages 2 and 3 only) of 150 + 60 +
// 60 = 270 points: 209,55 / 270 = 0,776111 = 77,61 % (grade 3: 232,83 of
// 300), where the older reading (A + B) / 3 gave 69,85. Without the
// exemption the maximum is 300 and both readings give (A + B) / 3.
TEST_F(Pass, ExemptItExamineeIsReportedWithThePerCentOfWhatCanBeReached) {
  struct Case {
    bool exempt;
    QList<const char*> pass;
    const char* reported;
  } cases[] = {
      {true, {"3", "3", "3", "x", "126,75", "42", "40,8", "0", "77,61", "0", "270"}, "77,61"},
      {false, {"3", "3", "3", "3", "126,75", "42", "40,8", "15", "74,85", "0", "300"}, "74,85"},  // 224,55 / 3
  };
  G().GCBERUF = "6";
  for (const Case& c : cases) {
    G().GLWISOFREI = c.exempt;
    test::boxes().clear();
    ERGEBNIS(nullptr, pass(c.pass));
    EXPECT_EQ(lastText(), QStringLiteral("Die Prüfung ist bestanden !") + CR + "Es wurden " + c.reported +
                              " von 100 Punkten erreicht." + CR + "Das entspricht einer Gesamtnote von  3")
        << c.exempt;
  }
}

// Stored records: OK recomputed from the page records and shares.
// The criteria one by one, as the print program marks its rows with them.
TEST_F(Pass, CriteriaOneByOne) {
  struct Case {
    const char* what;
    QList<const char*> pass;
    bool kunden, wiso, it;
    bool order, grades, threshold, total;
  };
  const Case cases[] = {
      {"all met", {"3", "4", "5", "2", "105", "39", "24", "12", "33,6", "20,2", "300"}, false, false, false, true, true, true, true},
      {"area 1 graded 5", {"5", "3", "3", "3", "60", "40", "40", "20", "33,6", "20,2", "300"}, false, false, false, false, true, true, true},
      {"two grades 5", {"3", "5", "5", "3", "105", "40", "40", "20", "33,6", "20,2", "300"}, false, false, false, true, false, true, true},
      {"block below 75", {"3", "4", "5", "2", "105", "30", "24", "12", "33,6", "20,2", "300"}, false, false, false, true, true, false, true},
      {"sum below 50", {"3", "3", "3", "3", "105", "40", "40", "20", "29,9", "20", "300"}, false, false, false, true, true, true, false},
      // 2008, exempt: 130 of the reachable 255 points are above half, 130 of 300 are not.
      {"exempt against what can be reached", {"4", "4", "4", "X", "80", "25", "25", "0", "28,00", "25,00", "255"}, true, true, false,
       true, true, true, true},
      {"2008 below half", {"4", "4", "4", "4", "70", "25", "25", "20", "30,00", "25,00", "300"}, true, false, false, true, true, false, true},
      {"IT part A below 75", {"4", "4", "4", "4", "70", "40", "40", "20", "0", "0", "300"}, false, false, true, false, true, true, true},
      {"IT part B below 75", {"4", "4", "4", "4", "80", "30", "30", "10", "0", "0", "300"}, false, false, true, true, true, false, true},
  };
  for (const Case& c : cases) {
    GradingContext ctx;
    ctx.wisoFree = c.wiso;
    ctx.gradedTrade = c.it ? "6" : "1";
    const PassOutcome o = judgePass(ctx, pass(c.pass), true, c.kunden);
    EXPECT_EQ(o.order, c.order) << c.what;
    EXPECT_EQ(o.grades, c.grades) << c.what;
    EXPECT_EQ(o.threshold, c.threshold) << c.what;
    EXPECT_EQ(o.total, c.total) << c.what;
    EXPECT_EQ(o.part2Passed(), c.order && c.grades && c.threshold) << c.what;
    EXPECT_EQ(o.passed, c.order && c.grades && c.threshold && c.total) << c.what;
  }
}

class StoredPass : public testkit::DataPathTest {
protected:
  QString lastCaption() const { return test::boxes().shown().isEmpty() ? QString() : test::boxes().shown().last().caption; }
  QString lastText() const { return test::boxes().shown().isEmpty() ? QString() : test::boxes().shown().last().text; }
  // One examinee: repeat code, shares, the four part-2 pages (grade, points, weight).
  void add(const QString& wh, const QString& pp, const QString& ppg, const QStringList& grades, const QStringList& points,
           bool exempt = false, bool ok = true, const QString& trade = QStringLiteral("2")) {
    auto t = xbase::Table::open(dir.filePath("DEVUDAZI"), {xbase::Driver::Cdx, true, false});
    ASSERT_TRUE(t && t->appendBlank());
    ASSERT_TRUE(t->lockRecord());
    t->putString("WH", wh);
    t->putString("PP", pp);
    t->putString("PP_G", ppg);
    t->putString("BERUF", trade);
    t->putLogical("OK", ok);
    const int weights[] = {50, 20, 20, 10};
    for (int k = 0; k < 4; ++k) {
      const bool free = exempt && k == 3;
      t->putString(QStringLiteral("G%1_G").arg(k + 1),
                   buildPage2Record(PointArray{}, Exact(free ? 0 : weights[k]), Exact::parse(points[k]), grades[k], free));
    }
    t->unlock();
  }
  // A part-2 table of trade 2: area 1's three rows weighing 33/33/34, areas
  // 2 to 4 one row of 100 each; the areas' weights as given.
  void areaTable(const QString& relative, const QStringList& groups) {
    WeightRecords r(32);
    r[0][2] = "33";
    r[1][2] = "33";
    r[2][2] = "34";
    for (int g = 1; g < 4; ++g) r[g * 5][2] = "100";
    for (int g = 0; g < 4; ++g) r[27 + g][2] = groups[g];
    ASSERT_TRUE(testkit::writeWeightTable(dir.filePath(relative + ".DBF"), r));
  }
};

TEST_F(StoredPass, RepeatersGetOkFromTheirStoredRecord) {
  add("  ", "20,2", "33,6", {"3", "4", "5", "2"}, {"105", "39", "24", "12"});  // no repeater
  add("0 ", "20,2", "33,6", {"3", "4", "5", "2"}, {"105", "39", "24", "12"});  // no repeater
  add("1 ", "", "", {"3", "4", "5", "2"}, {"105", "39", "24", "12"});          // no shares
  add("21", "20,2", "33,6", {"3", "4", "5", "2"}, {"105", "39", "24", "12"}, false, false);  // passes
  add("1 ", "20,2", "33,6", {"3", "4", "5", "2"}, {"105", "30", "24", "12"});  // 66 of 150
  ASSERT_TRUE(OPENDB("DEVUDAZI"));
  const TableSlot t = G().GODEVUDAZI;
  const bool handled[] = {false, false, true, true, true};
  const bool stored[] = {true, true, false, true, false};
  for (quint32 r = 1; r <= 5; ++r) {
    EXPECT_EQ(ERGEBNISOKIMPORT(nullptr, r), handled[r - 1]) << r;
    t->goTo(r);
    EXPECT_EQ(t->getLogical("OK"), stored[r - 1]) << r;
  }
  EXPECT_FALSE(t->isRecordLocked(4));
  EXPECT_TRUE(test::boxes().shown().isEmpty()) << test::boxes().captions().join('|').toStdString() << " "
                                               << (test::boxes().shown().isEmpty() ? std::string() : test::boxes().shown()[0].text.toStdString());
}

TEST_F(StoredPass, ExemptRecordsDivideTheCreditAsTheWindowShowsIt) {
  // Pages 105 + 40 + 40 = 185 of 300 (61,667 %), WiSo exempt. Under the 2008
  // rules WiSo is a tenth of the total: share 61,667 x 0,6 / 0,9 = 41,111;
  // 41,111 + 8,50 = 49,61 would fail, 41,111 + 8,50 / 0,9 = 50,56 passes, as
  // the part-2 window shows it. Under the 2003 rules it is a tenth of part 2
  // (6 % of the total): with the standard table the share is 61,667 x 0,6 /
  // 0,94 = 39,362 and the credit 8,50 / 0,94 = 9,043: 48,40 fails.
  add("1 ", "8,5", "41,11", {"3", "3", "3", "x"}, {"105", "40", "40", "0"}, true, false);
  add("1 ", "8,5", "39,36", {"3", "3", "3", "x"}, {"105", "40", "40", "0"}, true, true);
  ASSERT_TRUE(OPENDB("DEVUDAZI"));
  const TableSlot t = G().GODEVUDAZI;
  t->goTo(1);
  ASSERT_TRUE(t->lockRecord());
  ASSERT_TRUE(t->putLogical("VNEU", true));
  t->unlock();
  const struct {
    const char* credit;
    bool ok;
  } wants[] = {{"9,444", true}, {"9,043", false}};
  for (quint32 r = 1; r <= 2; ++r) {
    SCOPED_TRACE(r);
    t->goTo(r);
    const GradingContext rc = GradingContext{}.forRecord(*t);
    EXPECT_TRUE(rc.wisoFree);
    const PassArray a = storedPassArray(rc, *t);
    EXPECT_EQ(a[10].text(3), wants[r - 1].credit);
    EXPECT_EQ(a[11].text(0), "270");  // 3 x (50 + 20 + 20), WiSo left out
    EXPECT_TRUE(a[4].isZero());
    EXPECT_TRUE(ERGEBNISOKIMPORT(nullptr, r));
    t->goTo(r);
    EXPECT_EQ(t->getLogical("OK"), wants[r - 1].ok);
  }
}

// An IT examinee exempt from WiSo stores the per cent of what can be reached
// (A 126,75 + B 82,80 = 209,55 of 270: 77,61). A record stored under the
// older reading (209,55 / 3 = 69,85) no longer follows from its pages: the
// verdict says so, counts today's per cent and keeps the stored one to be named.
TEST_F(StoredPass, ExemptItRecordsFollowThePerCentOfWhatCanBeReached) {
  add("  ", "70,00", "77,61", {"3", "3", "3", "x"}, {"126,75", "42", "40,8", "0"}, true, true, "6");
  add("  ", "70,00", "69,85", {"3", "3", "3", "x"}, {"126,75", "42", "40,8", "0"}, true, true, "6");
  ASSERT_TRUE(OPENDB("DEVUDAZI"));
  const TableSlot t = G().GODEVUDAZI;
  struct Want {
    const char *finalValue, *percent;
    bool follows;
  } wants[] = {{"77,61", "77,61", true}, {"77,61", "77,61", false}};
  for (quint32 r = 1; r <= 2; ++r) {
    t->goTo(r);
    const GradingContext rc = GradingContext{}.forRecord(*t);
    ASSERT_TRUE(rc.itTrade() && rc.wisoFree);
    const StoredVerdict v = storedVerdict(rc, *t);
    EXPECT_TRUE(v.totals) << r;
    EXPECT_EQ(v.percent.text(2), wants[r - 1].percent) << r;
    EXPECT_EQ(v.pagesShare.text(2), wants[r - 1].percent) << r;
    EXPECT_EQ(v.finalValue.text(2), wants[r - 1].finalValue) << r;
    EXPECT_EQ(v.shareFollows, wants[r - 1].follows) << r;
    EXPECT_EQ(v.finalGrade, "3") << r;  // 209,55 of 270: 232,83 of 300
    EXPECT_EQ(v.storedShare.text(2), r == 1 ? "77,61" : "69,85") << r;
    EXPECT_TRUE(v.passed) << r;  // A 126,75 and B 82,80 both at least 75
  }
}

// What an earlier version stored is counted today, and kept to be named.
// E7 (trade 2, 2003 rules, exempt, pages 50/20/20): 105,30 + 37,80 + 37,80 =
// 180,90 of 270, 60,30 % of 300; share 60,30 x 0,6 / 0,94 = 38,489, credit
// 26,00 / 0,94 = 27,660: 66,15, grade 4. Stored by the earlier divisor 0,9
// the share was 40,20 (with 26,00 / 0,9 = 28,889: 69,09, grade 3); the stored
// 40,20 beside today's credit (67,86, grade 3) is no value of any rule.
// Trade 2 without exemption, pages 105 + 40 + 40 + 20 = 205 of 300 (68,33 %):
// share 41,00, with the credit 10,00 51,00 (grade 4), passed; a hand-changed
// share 30,00 (40,00, failed) is not counted. Area 2 at 10 of 60 (grade 6)
// fails where the stored OK says passed (165 of 300: 33,00 + 28,00 = 61,00).
TEST_F(StoredPass, StoredValuesThatDifferFromTodaysAreCountedAsToday) {
  add("  ", "26,00", "40,20", {"3", "4", "4", "x"}, {"105,3", "37,8", "37,8", "0"}, true, true);
  add("  ", "26,00", "38,48", {"3", "4", "4", "x"}, {"105,3", "37,8", "37,8", "0"}, true, true);
  add("  ", "10,00", "30,00", {"3", "3", "3", "3"}, {"105", "40", "40", "20"}, false, false);
  add("  ", "28,00", "33,00", {"3", "6", "4", "4"}, {"105", "10", "30", "20"}, false, true);
  ASSERT_TRUE(OPENDB("DEVUDAZI"));
  const TableSlot t = G().GODEVUDAZI;
  const struct {
    const char *finalValue, *grade, *storedShare;
    bool follows, passed, storedOk;
  } wants[] = {{"66,15", "4", "40,20", false, true, true},
               {"66,15", "4", "38,48", true, true, true},
               {"51,00", "4", "30,00", false, true, false},
               {"61,00", "4", "33,00", true, false, true}};
  for (quint32 r = 1; r <= 4; ++r) {
    SCOPED_TRACE(r);
    ASSERT_TRUE(t->goTo(r));
    const StoredVerdict v = storedVerdict(GradingContext{}.forRecord(*t), *t);
    const auto& w = wants[r - 1];
    EXPECT_TRUE(v.totals);
    EXPECT_EQ(v.finalValue.text(2), w.finalValue);
    EXPECT_EQ(v.finalGrade, w.grade);
    EXPECT_EQ(v.todayValue.text(2), w.finalValue);
    EXPECT_EQ(v.storedShare.text(2), w.storedShare);
    EXPECT_EQ(v.shareFollows, w.follows);
    EXPECT_EQ(v.passed, w.passed);
    EXPECT_EQ(v.storedOk, w.storedOk);
  }
  t->goTo(1);
  EXPECT_EQ(storedVerdict(GradingContext{}.forRecord(*t), *t).pass[9].text(3), "38,489");
}

// Stored exempt records at every grade limit (pages 50, 20, 20 of 300, WiSo
// exempt: 270 can be reached): the part-2 result is the rounded per cent of
// what can be reached, its grade the grade of the points. By hand, 0,9 x L
// of 270 is the limit L of the 300-point scale:
//   80,99 of 270 = 29,996 % -> 30,00, 89,99 of 300: grade 6; 81,00: grade 5
//  134,99         49,996 % -> 50,00, 149,99: grade 5;       135,00: grade 4
//  180,89         66,996 % -> 67,00, 200,99: grade 4;       180,90: grade 3
//  218,69         80,996 % -> 81,00, 242,99: grade 3;       218,70: grade 2
//  248,39         91,996 % -> 92,00, 275,99: grade 2;       248,40: grade 1
// For the IT trades that per cent is the stored final value (PP_G) and the
// grade its final grade.
TEST_F(StoredPass, ExemptRecordsAtEveryGradeLimitTakeTheGradeOfTheirPoints) {
  struct Case {
    const char *a, *b, *percent, *grade;
  };
  const Case cases[] = {{"50,99", "15", "30,00", "6"},  {"51", "15", "30,00", "5"},   {"74,99", "30", "50,00", "5"},
                        {"75", "30", "50,00", "4"},     {"120,89", "30", "67,00", "4"}, {"120,9", "30", "67,00", "3"},
                        {"98,69", "60", "81,00", "3"},  {"98,7", "60", "81,00", "2"},   {"128,39", "60", "92,00", "2"},
                        {"128,4", "60", "92,00", "1"}};
  for (const char* trade : {"1", "6"})
    for (const Case& c : cases)
      add("  ", "30,00", c.percent, {"3", "3", "3", "x"}, {c.a, c.b, c.b, "0"}, true, true, trade);
  ASSERT_TRUE(OPENDB("DEVUDAZI"));
  const TableSlot t = G().GODEVUDAZI;
  quint32 r = 0;
  for (const char* trade : {"1", "6"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string("Beruf ") + trade + ", A " + c.a);
      ASSERT_TRUE(t->goTo(++r));
      const GradingContext rc = GradingContext{}.forRecord(*t);
      ASSERT_TRUE(rc.wisoFree);
      const StoredVerdict v = storedVerdict(rc, *t);
      ASSERT_TRUE(v.totals);
      EXPECT_EQ(v.percent.text(2), c.percent);
      EXPECT_EQ(v.grade, c.grade);
      if (rc.itTrade()) {
        EXPECT_TRUE(v.shareFollows);
        EXPECT_EQ(v.finalValue.text(2), c.percent);
        EXPECT_EQ(v.finalGrade, c.grade);
      }
    }
  }
}

// The grades of the areas and of block 2 that the roads show beside their
// per cent. Area 1 weighs 50 (150 can be reached): a page result of 200,99
// of 300 is stored as 100,50 (100,495) with the grade its save gave it, 4;
// 100,50 of 150 are 67,00 %, whose grade would be 3, and a page without a
// stored grade gets the grade of those points, 201 of 300: 3. Block 2 (20,
// 20, 10: 150): 40 + 40 + 20,49 = 100,49 of 150 = 200,98 of 300: grade 4;
// 20,50 gives 100,50 = 201: grade 3.
TEST_F(StoredPass, AreaAndBlockGradesAreTheGradesOfTheirExactValues) {
  add("  ", "28,00", "40,20", {"4", "3", "3", "3"}, {"100,5", "40", "40", "20,49"});
  add("  ", "28,00", "40,20", {" ", "3", "3", "3"}, {"100,5", "40", "40", "20,5"});
  ASSERT_TRUE(OPENDB("DEVUDAZI"));
  const TableSlot t = G().GODEVUDAZI;
  const char* area1[] = {"4", "3"};
  const char* block[] = {"4", "3"};
  for (quint32 r = 1; r <= 2; ++r) {
    ASSERT_TRUE(t->goTo(r));
    const StoredVerdict v = storedVerdict(GradingContext{}.forRecord(*t), *t);
    ASSERT_TRUE(v.totals);
    EXPECT_EQ(v.pageGrades[1], area1[r - 1]) << r;
    EXPECT_EQ(v.pageGrades[2], "3") << r;
    EXPECT_EQ(v.block2Grade, block[r - 1]) << r;
  }
}

// An IT repeater whose new part 2 is not complete (page 4 empty, no PP_G):
// parts A and B would meet their 75 points without it, but there is no
// result yet, so OK stays false, as the part-2 window stores it.
TEST_F(StoredPass, AnIncompletePartTwoIsNotPassed) {
  add("21", "70,00", "", {"2", "2", "2", " "}, {"105", "40", "40", ""}, false, true);
  add("21", "70,00", "80,00", {"2", "2", "2", "2"}, {"105", "40", "40", "15"}, false, false);
  ASSERT_TRUE(OPENDB("DEVUDAZI"));
  const TableSlot t = G().GODEVUDAZI;
  for (quint32 r = 1; r <= 2; ++r) {
    t->goTo(r);
    ASSERT_TRUE(t->lockRecord());
    t->putString("BERUF", "6");
    if (r == 1) t->putString("G4_G", QString());
    t->unlock();
  }
  const bool stored[] = {false, true};
  for (quint32 r = 1; r <= 2; ++r) {
    EXPECT_TRUE(ERGEBNISOKIMPORT(nullptr, r)) << r;
    t->goTo(r);
    EXPECT_EQ(t->getLogical("OK"), stored[r - 1]) << r;
  }
}

// An examined area's stored grade against its points (trade 2 under the
// 2003 rules, area 1 rows 33/33/34). By hand: examiners (100,100,100),
// (100,100,53) and (100,100,75) give 100 + 100 + 75,99 = 275,99 of 300
// (91,997 %: grade 2), weighted 30 (82,797) stored as 82,80 of 90, which are
// 92,00 %; examiners (100,1,100), (100,0,100) and (100,0,99) give 67,33 + 67
// + 66,66 = 200,99 (66,997 %: grade 4), weighted 50 stored as 100,50 of
// 150, 67,00 %. A stored "1" is stale and today's grade counts; a blank one
// is the grade of the exact points, not of the rounded per cent.
TEST_F(StoredPass, AStaleOrBlankStoredAreaGradeIsTheGradeOfTheExactPoints) {
  ASSERT_NO_FATAL_FAILURE(areaTable("2025SO/G22025SO2", {"30", "30", "30", "10"}));
  ASSERT_NO_FATAL_FAILURE(areaTable("2025WI/G22025WI2", {"50", "20", "20", "10"}));
  PointArray high, low, other;
  const QStringList h = {"100", "100", "100", "100", "100", "53", "100", "100", "75"};
  const QStringList l = {"100", "100", "100", "1", "0", "0", "100", "100", "99"};
  for (int i = 0; i < 9; ++i) {
    high.points[static_cast<size_t>(i)] = h[i];
    low.points[static_cast<size_t>(i)] = l[i];
  }
  for (int i = 0; i < 3; ++i) other.points[static_cast<size_t>(i)] = "60";
  const struct {
    const char *period, *grade, *want;
    bool stale;
  } cases[] = {{"2025SO", "1", "2", true}, {"2025SO", " ", "2", false}, {"2025WI", "1", "4", true}, {"2025WI", " ", "4", false}};
  {
    auto t = xbase::Table::open(dir.filePath("DEVUDAZI"), {xbase::Driver::Cdx, true, false});
    for (const auto& c : cases) {
      const bool so = QLatin1String(c.period) == u"2025SO";
      ASSERT_TRUE(t->appendBlank());
      t->putString("BERUF", "2");
      t->putString("JAHR_G", c.period);
      t->putString("PP", "28,00");
      t->putString("G1_G", buildPage2Record(so ? high : low, Exact(so ? 30 : 50), Exact::parse(so ? "82,8" : "100,5"), c.grade));
      const int w[] = {so ? 30 : 20, so ? 30 : 20, 10};
      for (int k = 2; k <= 4; ++k)
        t->putString(QStringLiteral("G%1_G").arg(k),
                     buildPage2Record(other, Exact(w[k - 2]), Exact(180) * Exact(w[k - 2]) / Exact(100), "4"));
    }
  }
  ASSERT_TRUE(OPENDB("DEVUDAZI"));
  const TableSlot t = G().GODEVUDAZI;
  for (quint32 r = 1; r <= 4; ++r) {
    const auto& c = cases[r - 1];
    SCOPED_TRACE(std::string(c.period) + " stored '" + c.grade + "'");
    ASSERT_TRUE(t->goTo(r));
    const StoredVerdict v = storedVerdict(GradingContext::fromGlobals().forRecord(*t), *t);
    EXPECT_EQ(v.pageGrades[1], c.want);
    EXPECT_EQ(v.areas[1].grade, c.want);
    EXPECT_EQ(v.areas[1].stored, QLatin1Char(*c.grade));
    EXPECT_EQ(v.areas[1].stale, c.stale);
    EXPECT_EQ(v.pass[1].text(0), c.want);
    EXPECT_EQ(v.pageGrades[2], "4");
  }
  EXPECT_TRUE(test::boxes().shown().isEmpty());
}

// Area 1 "without points" is read from its examiner points where the page
// holds any. Trade 2 under the 2003 rules, 2025WI: area 1 rows 33/33/34,
// areas 2 to 4 one row, groups 50/20/20/10. Area 1: every examiner 85 on
// every row (85 x 100 / 100 = 85 each): 255 of 300, grade 2, weighted 50:
// 127,50 of 150. Areas 2 to 4: every examiner 60 in row 1: 180 of 300,
// grade 4, weighted 36,00, 36,00 and 18,00 (stored so). Total 217,50 of
// 300 = 72,50 %, share 72,50 x 0,6 = 43,50, credit 28,00, final value
// 71,50; block 2 90 >= 75, no 5 or 6: passed.
//  - area 1's points entered, its stored weighted points and weight 0 (a
//    hand edit, foreign data): it has its points, weighed with the table's
//    50: the verdict above, as the part-2 window and the print program give it;
//  - every area-1 point 0 (stored zeros): no points, no verdict;
//  - no area-1 point (stored zeros): no points, no verdict.
TEST_F(StoredPass, AreaOneWithoutPointsIsReadFromItsExaminerPoints) {
  ASSERT_NO_FATAL_FAILURE(areaTable("2025WI/G22025WI2", {"50", "20", "20", "10"}));
  PointArray entered, zeros, other;
  for (int i = 0; i < 9; ++i) {
    entered.points[static_cast<size_t>(i)] = "85";
    zeros.points[static_cast<size_t>(i)] = "0";
  }
  for (int i = 0; i < 3; ++i) other.points[static_cast<size_t>(i)] = "60";
  const struct {
    const char* name;
    PointArray area1;
    bool today;
  } cases[] = {{"entered, stored zeros", entered, true}, {"all 0", zeros, false}, {"blank", PointArray{}, false}};
  {
    auto t = xbase::Table::open(dir.filePath("DEVUDAZI"), {xbase::Driver::Cdx, true, false});
    for (const auto& c : cases) {
      ASSERT_TRUE(t->appendBlank());
      t->putString("BERUF", "2");
      t->putString("JAHR_G", "2025WI");
      t->putString("PP", "28,00");
      t->putString("PP_G", "43,50");
      t->putLogical("OK", true);
      t->putString("G1_G", buildPage2Record(c.area1, Exact(0), Exact(0), " "));
      const int w[] = {20, 20, 10};
      for (int k = 2; k <= 4; ++k)
        t->putString(QStringLiteral("G%1_G").arg(k),
                     buildPage2Record(other, Exact(w[k - 2]), Exact(180) * Exact(w[k - 2]) / Exact(100), "4"));
    }
  }
  ASSERT_TRUE(OPENDB("DEVUDAZI"));
  const TableSlot t = G().GODEVUDAZI;
  for (quint32 rec = 1; rec <= 3; ++rec) {
    const auto& c = cases[rec - 1];
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(t->goTo(rec));
    const GradingContext rc = GradingContext::fromGlobals().forRecord(*t);
    const StoredVerdict v = storedVerdict(rc, *t);
    // The window's and the print program's grading of the pages.
    const ExamineeGrade g = gradeExaminee(GradingContext::fromGlobals(), *t);
    EXPECT_EQ(v.today(), c.today);
    EXPECT_EQ(g.panel2.page(1).filled(), c.today);
    if (c.today) {
      EXPECT_EQ(v.pass[5].text(2), "127,50");
      EXPECT_EQ(v.weights[1].text(0), "50");
      EXPECT_EQ(v.pageGrades[1], "2");
      EXPECT_EQ(v.finalValue.text(2), "71,50");
      EXPECT_TRUE(v.passed);
      EXPECT_EQ(g.panel2.finalValue().trimmed(), "71,50");
      EXPECT_TRUE(g.panel2.passed());
    } else {
      EXPECT_EQ(v.missing, NoVerdict::Incomplete);
      EXPECT_FALSE(v.passed);
    }
  }
  EXPECT_TRUE(test::boxes().shown().isEmpty());
}

// One rule for every page: where a page holds examiner points they count,
// under the table it was examined with and that table's weight; stored
// weighted points, weights and grades stand only for a page without any, and
// a stored weight of 0 or none beside points is weighed with the page's
// table (without one the record has no verdict). The table and the pages of
// the test above: area 1 rows 33/33/34 with every examiner 85 (255 of 300,
// grade 2, weighted 50: 127,50), areas 2 to 4 one row with every examiner 60
// (180 of 300, grade 4, weighted 20/20/10: 36,00, 36,00, 18,00); 217,50 of
// 300 = 72,50 %, share 43,50 + credit 28,00 = 71,50, passed. Each record
// spoils one page's stored figures and must still give exactly that:
//  - area 1 stored 40,20 and grade 4 with the weight 0 beside its points (no
//    maximum of 0: 40,20 of 0 counted as points once gave 94,91); the stored
//    4 named stale beside today's 2;
//  - area 1 with a blank weight text;
//  - area 2 stored 36,00 with the weight 0 beside its points;
//  - area 3 with its examiner points beside stored zeros and the weight 0
//    (the points count: not "without points");
//  - area 1 without examiner points, stored 40,20 with the weight 0, the
//    other areas entered: the window shows area 1 without a result ("keine
//    Punkte erfasst") and its save stores 0,00: no verdict (incomplete), not
//    unweighed (weighed with today's 50 it once counted as 40,20 of 150,
//    26,8 %, grade 6);
//  - the same with the weight columns blank;
//  - area 2 without examiner points, stored 36,00 and grade 4 with the
//    weight 0, the other areas entered: the window shows area 2 without a
//    result, so the record has no totals: no verdict (incomplete);
//  - stored figures only (an import): no page holds examiner points, the
//    pages store 127,50, 36,00, 36,00 and 18,00 with their weights and
//    grades: they stand, the verdict above;
//  - the record under 2024WI, whose table is not at hand: its pages'
//    stored figures are all there is; area 2 without examiner points,
//    stored 36,00 and grade 4 at weight 20, counts them: the verdict above;
//  - area 2 kept from 2025WI (the same table), stored 36,00 with the weight
//    0: weighed with the weight of the table it was graded with, 20; its
//    points 60, 60, 60 give 180,00 again (grade 4);
//  - area 4 without examiner points, stored 18,00 with the weight 0, and no
//    table for its period 2024WI: no table weighs it, so no verdict
//    (incomplete), the area named as unweighed;
//  - area 1 stale: its examiner points (every one 85) beside a stored 40,20
//    of weight 30 and grade 4, figures that do not follow from them: the
//    points count under today's table, 255 of 300 x 0,50 = 127,50 of
//    weight 50, grade 2, the stored 4 named stale (read as saved, 40,20 +
//    36 + 36 + 18 = 130,20 of 90 + 60 + 60 + 30 = 240 once gave 54,25 %);
//  - area 2 stale: its examiner points (60, 60, 60) beside a stored 50,00 of
//    weight 20 and grade 2: 180 of 300 x 0,20 = 36,00, grade 4, the stored
//    2 named stale (read as saved, 127,50 + 50 + 36 + 18 = 231,50 of 300
//    once gave 77,17 %).
TEST_F(StoredPass, EveryPageIsReadByOneRuleWhateverItStoresBeside) {
  ASSERT_NO_FATAL_FAILURE(areaTable("2025WI/G22025WI2", {"50", "20", "20", "10"}));
  PointArray entered, other;
  for (int i = 0; i < 9; ++i) entered.points[static_cast<size_t>(i)] = "85";
  for (int i = 0; i < 3; ++i) other.points[static_cast<size_t>(i)] = "60";
  const int w[] = {50, 20, 20, 10};
  auto good = [&](int k) {
    return k == 1 ? buildPage2Record(entered, Exact(50), Exact::parse("127,5"), "2")
                  : buildPage2Record(other, Exact(w[k - 1]), Exact(180) * Exact(w[k - 1]) / Exact(100), "4");
  };
  const struct {
    const char* name;
    int k;
    QString page;
    const char* g5g = "    ";
    const char* period = "2025WI";
    bool today = true;
    bool unweighed = false;
    bool storedOnly = false;  // every page without examiner points
    char stale = 0;           // the stored grade of area k named stale
  } cases[] = {
      {"area 1 weight 0 beside its points", 1, buildPage2Record(entered, Exact(0), Exact::parse("40,2"), "4"), "    ",
       "2025WI", true, false, false, '4'},
      {"area 1 weight blank", 1, replacePage2Weight(good(1), "", "")},
      {"area 2 weight 0 beside its points", 2, buildPage2Record(other, Exact(0), Exact(36), "4")},
      {"area 3 points beside stored zeros", 3, buildPage2Record(other, Exact(0), Exact(0), " ")},
      {"area 1 without examiner points, weight 0", 1, buildPage2Record(PointArray{}, Exact(0), Exact::parse("40,2"), "4"),
       "    ", "2025WI", false},
      {"area 1 without examiner points, weight blank", 1,
       replacePage2Weight(buildPage2Record(PointArray{}, Exact(50), Exact::parse("40,2"), "4"), "", ""), "    ", "2025WI",
       false},
      {"area 2 without examiner points, weight 0", 2, buildPage2Record(PointArray{}, Exact(0), Exact(36), "4"), "    ",
       "2025WI", false},
      {"stored figures only, without examiner points", 0, QString(), "    ", "2025WI", true, false, true},
      {"no table, area 2 without examiner points", 2, buildPage2Record(PointArray{}, Exact(20), Exact(36), "4"), "    ",
       "2024WI"},
      {"area 2 kept, weight 0", 2, buildPage2Record(other, Exact(0), Exact(36), "4"), " 1  "},
      {"area 4 weight 0, no table", 4, buildPage2Record(PointArray{}, Exact(0), Exact(18), "4"), "    ", "2024WI", false,
       true},
      {"area 1 stale", 1, buildPage2Record(entered, Exact(30), Exact::parse("40,2"), "4"), "    ", "2025WI", true, false,
       false, '4'},
      {"area 2 stale", 2, buildPage2Record(other, Exact(20), Exact(50), "2"), "    ", "2025WI", true, false, false, '2'},
  };
  {
    auto t = xbase::Table::open(dir.filePath("DEVUDAZI"), {xbase::Driver::Cdx, true, false});
    for (const auto& c : cases) {
      ASSERT_TRUE(t->appendBlank());
      t->putString("BERUF", "2");
      t->putString("JAHR_G", c.period);
      t->putString("VPJAHR", "2025WI");
      t->putString("G5_G", c.g5g);
      t->putString("PP", "28,00");
      t->putString("PP_G", "43,50");
      t->putLogical("OK", true);
      for (int k = 1; k <= 4; ++k) {
        const QString page = k == c.k ? c.page : good(k);
        const PageRecord p = readPageRecord(page);
        t->putString(QStringLiteral("G%1_G").arg(k),
                     c.storedOnly ? buildPage2Record(PointArray{}, p.weightTextValue, p.value, QString(p.grade)) : page);
      }
    }
  }
  ASSERT_TRUE(OPENDB("DEVUDAZI"));
  const TableSlot t = G().GODEVUDAZI;
  for (quint32 rec = 1; rec <= std::size(cases); ++rec) {
    const auto& c = cases[rec - 1];
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(t->goTo(rec));
    const StoredVerdict v = storedVerdict(GradingContext::fromGlobals().forRecord(*t), *t);
    EXPECT_EQ(v.today(), c.today);
    for (int k = 1; k <= 4; ++k) EXPECT_EQ(v.unweighed[size_t(k)], c.unweighed && k == c.k) << k;
    for (int k = 1; k <= 4; ++k) {
      EXPECT_EQ(v.areas[size_t(k)].stale, c.stale != 0 && k == c.k) << k;
      if (c.stale && k == c.k) {
        EXPECT_EQ(v.areas[size_t(k)].stored, QLatin1Char(c.stale));
      }
    }
    if (!c.today) {
      EXPECT_EQ(v.missing, NoVerdict::Incomplete);
      EXPECT_FALSE(v.passed);
      EXPECT_TRUE(v.pass[4 + c.k].isZero());
      // The part-2 window's grading of the pages shows the area without a
      // result and no final value.
      if (QLatin1String(c.period) == QLatin1String("2025WI")) {
        const ExamineeGrade g = gradeExaminee(GradingContext::fromGlobals(), *t);
        EXPECT_FALSE(g.panel2.page(c.k).filled());
        EXPECT_FALSE(g.panel2.total().filled());
      }
      continue;
    }
    const char* points[] = {"127,50", "36,00", "36,00", "18,00"};
    for (int k = 1; k <= 4; ++k) {
      EXPECT_EQ(v.pass[4 + k].text(2), QLatin1String(points[k - 1])) << k;
      EXPECT_EQ(v.weights[size_t(k)], Exact(w[k - 1])) << k;
      EXPECT_EQ(v.pageGrades[size_t(k)], k == 1 ? "2" : "4") << k;
    }
    EXPECT_EQ(v.pass[11], Exact(300));
    EXPECT_EQ(v.finalValue.text(2), "71,50");
    EXPECT_EQ(v.finalGrade, "3");  // 71,50: 214,50 of 300, 71,5 % (67 to 81 %)
    EXPECT_TRUE(v.passed);
    // The part-2 window's and the print program's grading of the pages
    // (none without the table, none of a page without examiner points).
    if (QLatin1String(c.period) != QLatin1String("2025WI") ||
        QLatin1String(c.name).contains(QLatin1String("without examiner points")))
      continue;
    const ExamineeGrade g = gradeExaminee(GradingContext::fromGlobals(), *t);
    EXPECT_EQ(g.panel2.finalValue().trimmed(), "71,50");
    EXPECT_TRUE(g.panel2.passed());
  }
}

// A kept area's grade comes from its examined points. Trade 3 under the 2003
// rules, today 2025WI, area 2 kept from 2024WI (both tables: one row per
// area, groups 50/20/20/10): its examiners gave 30, 30 and 30, exactly 90,00
// of 300 (grade 5), weighted 20: the stored 18,00, stored with grade 6. The
// stored points would allow either grade (89,975 to 90,025), but the
// points give 90,00: grade 5. Areas 1, 3, 4: every examiner 85, 255 of 300,
// grade 2, weighted 127,50, 51,00, 25,50. Block 2 18 + 51 + 25,50 = 94,50
// >= 75; one 5, no 6; total 222 of 300 = 74 %, share 44,40, credit 28,00,
// final value 72,40: passed (with the stored 6: not passed).
TEST_F(StoredPass, AKeptAreasGradeComesFromItsExaminedPoints) {
  WeightRecords r(32);
  for (int g = 0; g < 4; ++g) r[g * 5][2] = "100";
  const char* groups[] = {"50", "20", "20", "10"};
  for (int g = 0; g < 4; ++g) r[27 + g][2] = groups[g];
  ASSERT_TRUE(testkit::writeWeightTable(dir.filePath("2025WI/G22025WI3.DBF"), r));
  ASSERT_TRUE(testkit::writeWeightTable(dir.filePath("2024WI/G22024WI3.DBF"), r));
  PointArray thirty, high;
  for (int i = 0; i < 3; ++i) {
    thirty.points[static_cast<size_t>(i)] = "30";
    high.points[static_cast<size_t>(i)] = "85";
  }
  {
    auto t = xbase::Table::open(dir.filePath("DEVUDAZI"), {xbase::Driver::Cdx, true, false});
    ASSERT_TRUE(t->appendBlank());
    t->putString("BERUF", "3");
    t->putString("JAHR_G", "2025WI");
    t->putString("VPJAHR", "2024WI");
    t->putString("WH", "21");
    t->putString("ANFORD", "     1111");
    t->putString("PP", "28,00");
    t->putString("PP_G", "44,40");
    t->putString("G5_G", " 1  ");
    t->putString("G1_G", buildPage2Record(high, Exact(50), Exact::parse("127,50"), "2"));
    t->putString("G2_G", buildPage2Record(thirty, Exact(20), Exact(18), "6"));
    t->putString("G3_G", buildPage2Record(high, Exact(20), Exact(51), "2"));
    t->putString("G4_G", buildPage2Record(high, Exact(10), Exact::parse("25,50"), "2"));
  }
  ASSERT_TRUE(OPENDB("DEVUDAZI"));
  const TableSlot t = G().GODEVUDAZI;
  ASSERT_TRUE(t->goTo(1));
  const StoredVerdict v = storedVerdict(GradingContext::fromGlobals().forRecord(*t), *t);
  EXPECT_EQ(v.pageGrades[2], "5");
  EXPECT_EQ(v.areas[2].stored, QLatin1Char('6'));
  EXPECT_TRUE(v.areas[2].stale);
  EXPECT_EQ(v.finalValue.text(2), "72,40");
  EXPECT_TRUE(v.passed);
  // The part-2 window and the print program: the same grade and decision.
  const ExamineeGrade g = gradeExaminee(GradingContext::fromGlobals(), *t);
  EXPECT_EQ(g.panel2.page(2).grade, "5");
  EXPECT_TRUE(g.panel2.passed());
}

TEST_F(StoredPass, ARefusedLockChangesNothing) {
  add("1 ", "20,2", "33,6", {"3", "4", "5", "2"}, {"105", "39", "24", "12"}, false, false);
  auto other = xbase::Table::open(dir.filePath("DEVUDAZI"), {xbase::Driver::Cdx, false, false});
  ASSERT_TRUE(other && other->goTo(1) && other->lockRecord());
  ASSERT_TRUE(OPENDB("DEVUDAZI"));
  test::boxes().answer(desktop::No);
  EXPECT_FALSE(ERGEBNISOKIMPORT(nullptr, 1));
  EXPECT_EQ(lastCaption(), "Satz-Verriegelung");
  other->unlock();
  G().GODEVUDAZI->goTo(1);
  EXPECT_FALSE(G().GODEVUDAZI->getLogical("OK"));
  // A caller holding the lock already: written, and the lock stays the caller's.
  ASSERT_TRUE(G().GODEVUDAZI->lockRecord());
  EXPECT_TRUE(ERGEBNISOKIMPORT(nullptr, 1));
  EXPECT_TRUE(G().GODEVUDAZI->isRecordLocked(1));
  EXPECT_TRUE(G().GODEVUDAZI->getLogical("OK"));
}

TEST_F(StoredPass, AnderevoWarnsForTheRegulationOf2021) {
  struct Case { QDate start; const char* wh; const char* jahr; bool due; };
  const Case cases[] = {{QDate(2021, 7, 31), "1 ", "2024SO", false}, {QDate(2021, 8, 1), "1 ", "2020SO", true},
                        {QDate(), "  ", "2022WI", false},              {QDate(), "  ", "2023WI", true},
                        {QDate(), "1 ", "2024SO", false}};
  auto t = xbase::Table::open(dir.filePath("DEVUDAZI"), {xbase::Driver::Cdx, true, false});
  for (const Case& c : cases) {
    ASSERT_TRUE(t->appendBlank());
    t->putDate("LZ1DATUM", c.start);
    t->putString("WH", c.wh);
    t->putString("JAHR", c.jahr);
    t->putString("JAHR_G", "2025SO");
    t->putString("NAME", "  Muster, Max ");
  }
  t->close();
  ASSERT_TRUE(OPENDB("DEVUDAZI"));
  for (quint32 r = 1; r <= 5; ++r) {
    test::boxes().clear();
    G().GODEVUDAZI->goTo(r);
    ANDEREVO(nullptr);
    EXPECT_EQ(test::boxes().shown().size(), cases[r - 1].due ? 1 : 0) << r;
  }
  G().GODEVUDAZI->goTo(2);
  ANDEREVO(nullptr);
  EXPECT_EQ(lastCaption(), "Achtung !!");
  EXPECT_TRUE(lastText().startsWith("Prüfling >Muster, Max<" + CR + "Beginn der Ausbildung >01.08.2021< Teil1 >2020SO< Teil2 2025SO<" +
                                    CR + CR + "Die Verordnung VO 2021 vom 09.April 2021 trat ab 01.August 2021 in Kraft."));
}

} // namespace

// The fields read apart answer by name without regard to case; a second set
// of a name replaces its value.
TEST(StoredFieldsByName, CaseAndReplacement) {
  StoredFields f;
  f.set(QStringLiteral("G1_G"), QStringLiteral("eins"));
  f.set(QStringLiteral("vneu"), QStringLiteral("T"));
  f.set(QStringLiteral("g1_g"), QStringLiteral("zwei"));
  EXPECT_EQ(f.getString(QStringLiteral("G1_G")), QStringLiteral("zwei"));
  EXPECT_EQ(f.getString(QStringLiteral("g1_G")), QStringLiteral("zwei"));
  EXPECT_TRUE(f.getLogical(QStringLiteral("VNEU")));
  EXPECT_FALSE(f.getLogical(QStringLiteral("OK")));
  EXPECT_TRUE(f.getString(QStringLiteral("PP_G")).isNull());
  // Names alike in length, first, second and last character are still told apart.
  f.set(QStringLiteral("G1XG"), QStringLiteral("drei"));
  f.set(QStringLiteral("X"), QStringLiteral("vier"));
  f.set(QString(), QStringLiteral("leer"));
  f.set(QStringLiteral("ÄÖ_ü"), QStringLiteral("fünf"));
  EXPECT_EQ(f.getString(QStringLiteral("G1_G")), QStringLiteral("zwei"));
  EXPECT_EQ(f.getString(QStringLiteral("g1xg")), QStringLiteral("drei"));
  EXPECT_EQ(f.getString(QStringLiteral("x")), QStringLiteral("vier"));
  EXPECT_EQ(f.getString(QString()), QStringLiteral("leer"));
  EXPECT_EQ(f.getString(QStringLiteral("äö_Ü")), QStringLiteral("fünf"));
  EXPECT_TRUE(f.getString(QStringLiteral("G1YG")).isNull());
  // Longer names, and a character whose capital is ASCII ("ı" is "I" in capitals).
  f.set(QStringLiteral("EIN_SEHR_LANGER_NAME"), QStringLiteral("sechs"));
  f.set(QStringLiteral("ıD"), QStringLiteral("sieben"));
  EXPECT_EQ(f.getString(QStringLiteral("ein_sehr_langer_name")), QStringLiteral("sechs"));
  EXPECT_TRUE(f.getString(QStringLiteral("EIN_SEHR_LANGER_NAMX")).isNull());
  EXPECT_EQ(f.getString(QStringLiteral("ID")), QStringLiteral("sieben"));
  // Names that differ only in their last character, short and long, side by side.
  const std::pair<const char*, const char*> lastOnly[] = {
      {"A", "B"}, {"PP", "PQ"}, {"G1_G", "G1_H"}, {"JAHR_G", "JAHR_H"}, {"EIN_SEHR_LANGER_NAME", "EIN_SEHR_LANGER_NAMF"}};
  for (const auto& [a, b] : lastOnly) {
    SCOPED_TRACE(a);
    StoredFields g;
    g.set(QString::fromLatin1(a), QStringLiteral("erster"));
    EXPECT_TRUE(g.getString(QString::fromLatin1(b)).isNull()) << "only the first is set";
    g.set(QString::fromLatin1(b), QStringLiteral("zweiter"));
    EXPECT_EQ(g.getString(QString::fromLatin1(a)), QStringLiteral("erster"));
    EXPECT_EQ(g.getString(QString::fromLatin1(b).toLower()), QStringLiteral("zweiter"));
  }
}

namespace {

// A kept area whose stored weighted points have three decimals, 23,675 at
// its weight of 15 (blank grade), counts with them rounded half away from
// zero, 23,68, as every other value of the system is rounded. With area 1
// 75,00 (weight 50), area 3 40,00 (25) and WiSo 23,25 (10): 75 + 23,68 + 40
// + 23,25 = 161,93 of 300, 53,9767 % shown as 53,98; the share 53,98 x 0,6
// = 32,388, with the credit 25,47 the final value 57,858, 57,86. (23,67
// would give 161,92, 53,97 % and 57,85.)
TEST(KeptStoredValue, AThirdDecimalOfFiveRoundsUp) {
  StoredFields f;
  f.set("G1_G", buildPage2Record(PointArray{}, Exact(50), Exact(75), "4"));
  f.set("G2_G", QString(68, u' ') + QStringLiteral(" 23,675 ") + Exact(15).str(6, 3));
  f.set("G3_G", buildPage2Record(PointArray{}, Exact(25), Exact(40), "4"));
  f.set("G4_G", buildPage2Record(PointArray{}, Exact(10), Exact::parse("23,25"), "3"));
  f.set("G5_G", " 1  ");
  f.set("GGW_G", QString(105, u' '));
  f.set("BERUF", "2");
  f.set("PP", "25,47");
  f.set("PP_G", "32,38");
  f.set("WH", "21");
  GradingContext c;
  c.currentTrade = c.gradedTrade = QStringLiteral("2");
  const StoredVerdict v = storedVerdict(c, f);
  EXPECT_EQ(v.pass[6].text(2), "23,68");
  EXPECT_EQ(v.percent.text(2), "53,98");
  EXPECT_EQ(v.share.text(3), "32,388");
  EXPECT_EQ(v.finalValue.text(2), "57,86");
  EXPECT_TRUE(v.passed);
  // The kept page itself: its result to the cent that weighs 23,68 again.
  const KeptPage kept = keptPage(c, 2, f.getString("G2_G"), f.getString("GGW_G"), Exact(15));
  EXPECT_EQ(pageRow(c, kept.sum, kept.percent, Exact(15)).points, "23,68");
  // At weight 35 (67,6428... of 300) and 45 (52,6111...) the same.
  for (int w : {35, 45}) {
    const QString record = QString(68, u' ') + QStringLiteral(" 23,675 ") + Exact(w).str(6, 3);
    const KeptPage k = keptPage(c, 2, record, QString(105, u' '), Exact(w));
    EXPECT_EQ(pageRow(c, k.sum, k.percent, Exact(w)).points, "23,68") << w;
  }
}

// A kept area stored with a third decimal counts rounded half away from
// zero to the cent, once: the points shown and the grade both come from that
// one value. WiSo kept (trade 1, regulation of July 2008, weight 15, no
// stored grade, no examiner values): 13,495 and 13,50 are both 13,50 of 45,
// 90,00 of 300, grade 5; 13,494 is 13,49, 89,93 of 300, grade 6. The other
// areas stored 127,50 (weight 50), 51,00 (20) and 38,25 (15), grade 2. With
// 13,50: 230,25 of 300 = 76,75 %, share 46,05, credit 30,00, final value
// 76,05, passed (one 5 in areas 2 to 4); with 13,49 a 6 in WiSo: not passed.
TEST(KeptStoredValue, AThirdDecimalIsRoundedOnceForThePointsAndTheGrade) {
  struct Case {
    const char *stored, *points, *grade;
    bool passed;
  };
  const Case cases[] = {{"13,495", "13,50", "5", true}, {"13,50", "13,50", "5", true}, {"13,494", "13,49", "6", false}};
  for (const Case& x : cases) {
    SCOPED_TRACE(x.stored);
    StoredFields f;
    f.set("G1_G", buildPage2Record(PointArray{}, Exact(50), Exact::parse("127,50"), "2"));
    f.set("G2_G", buildPage2Record(PointArray{}, Exact(20), Exact(51), "2"));
    f.set("G3_G", buildPage2Record(PointArray{}, Exact(15), Exact::parse("38,25"), "2"));
    const QString wiso = QString(68, u' ') + QString::fromLatin1(x.stored).rightJustified(7) + u' ' + Exact(15).str(6, 3);
    f.set("G4_G", wiso);
    f.set("G5_G", "   1");
    f.set("GGW_G", QString(105, u' '));
    f.set("BERUF", "1");
    f.set("VNEU", "T");
    f.set("PP", "30,00");
    f.set("PP_G", "46,05");
    f.set("WH", "21");
    GradingContext c;
    c.currentTrade = c.gradedTrade = QStringLiteral("1");
    const StoredVerdict v = storedVerdict(c, f);
    EXPECT_EQ(v.pass[8].text(2), QLatin1String(x.points));
    EXPECT_EQ(v.pageGrades[4].trimmed(), QLatin1String(x.grade));
    EXPECT_EQ(v.passed, x.passed);
    if (x.passed) {
      EXPECT_EQ(v.finalValue.text(2), "76,05");
    }
    // The page as the window shows it: its points of 45 and its grade.
    const KeptPage kept = keptPage(c, 4, wiso, QString(105, u' '), Exact(15));
    const PanelRow row = pageRow(c, kept.sum, kept.percent, Exact(15));
    EXPECT_EQ(Exact::parse(row.points).text(2), QLatin1String(x.points));
    EXPECT_EQ(keptAreaGrade(wiso, kept.sum, Exact(15)).grade, QLatin1String(x.grade));
  }
}

} // namespace
