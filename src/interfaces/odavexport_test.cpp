// The ODAV export: the values and codes of the result line, and the window's
// runs over part 1 and part 2 whose result files and protocol are compared
// with golden files, the cancelled run and the temp-folder fallback.
#include "testsupport/fulldisk.h"
#include "interfaces/odavexport.h"
#include "interfaces/out_odav_wnd.h"

#include "grading/grading_testing.h"
#include "grading/pagerecords.h"
#include "grading/panel.h"
#include "interfaces/exchange_testing.h"
#include "platform/base/clock.h"
#include "platform/base/codepage.h"
#include "platform/base/threads.h"
#include "platform/os/outputfile.h"
#include "platform/xbase/table.h"
#include "settings/globals.h"
#include "tables/opendb.h"
#include "testsupport/screenshot.h"
#include "testsupport/testenv.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <utility>

using namespace qv;
using namespace qv::odav;

namespace {

// A part-2 page record: the page points in columns 69-75, the page grade in
// 76, the weight in 77-82.
QString page(const char* points, const char* weight, QChar first = u' ', QChar grade = u' ') {
  return QString(first) + QString(67, u' ') + Exact::parse(QLatin1String(points)).str(7, 2) + grade +
         Exact::parse(QLatin1String(weight)).str(6, 3);
}

TEST(OdavResult, TheResultFileNameStaysOneNameInItsFolder) {
  OdavExportOptions o;
  o.period = "2024SO";
  o.group = " 7 ";
  const QDateTime at(QDate(2024, 6, 11), QTime(14, 5, 27));
  EXPECT_EQ(resultFileName(o, at), "Ergebnis_2024SO_Teil1PG7_20240611_140527.TXT");
  o.period = "../x";
  o.group = "a/b\\c\x01";
  EXPECT_EQ(resultFileName(o, at), "Ergebnis____x_Teil1PGa_b_c__20240611_140527.TXT");
}

TEST(OdavResult, KeysDatesAndCodes) {
  OdavExportOptions o;
  struct KeyCase {
    bool av, split;
    const char *l1, *l2, *avnr, *betrnr;
    QDate birth;
    const char* want;
    bool tooShort;
  } keys[] = {
      {false, false, "4", "2", "", "4711", QDate(2004, 3, 5), "4711   050320040", false},
      {false, false, "4", "2", "", "123456789", QDate(2004, 3, 5), "1234567050320040", false},
      {false, false, "4", "2", "", "", QDate(2004, 3, 5), "0000000050320040", false},
      {false, false, "4", "2", "", "4711", QDate(), "4711           0", false},
      {true, false, "4", "2", " 1234567 ", "", QDate(), "1234567", false},
      {true, true, "4", "2", "1234567", "", QDate(), "1234-56", false},
      {true, true, "4", "2", "12345", "", QDate(), "12345", true},
      {true, true, "0", "0", "12345", "", QDate(), "-", false},
  };
  for (const KeyCase& c : keys) {
    o.avKey = c.av;
    o.split = c.split;
    o.length1 = QLatin1String(c.l1);
    o.length2 = QLatin1String(c.l2);
    bool tooShort = false;
    EXPECT_EQ(contractKey(QLatin1String(c.avnr), QLatin1String(c.betrnr), c.birth, o, &tooShort), QLatin1String(c.want));
    EXPECT_EQ(tooShort, c.tooShort) << c.avnr;
  }
  EXPECT_EQ(partOneDay(QStringLiteral("2023WI")), QDate(2024, 1, 8));
  EXPECT_EQ(partOneDay(QStringLiteral("2024wi")), QDate(2025, 1, 6));
  EXPECT_EQ(partOneDay(QStringLiteral("2024SO")), QDate(2024, 5, 30));
  EXPECT_FALSE(partOneDay(QStringLiteral("      ")).isValid());
  EXPECT_EQ(resultDate(QDate()), QStringLiteral("  .  .    "));
  EXPECT_EQ(resultNumber(Exact::parse(QStringLiteral("91.1111"))), QStringLiteral("91.11"));
  EXPECT_EQ(resultNumber(Exact(100)), QStringLiteral("100.00"));
  struct PartCase {
    int part;
    const char *trade, *wh, *want;
  } parts[] = {{1, "6", "", "1"}, {1, "7", "12", "1"}, {1, "3", "", "2"}, {2, "3", "", "3"},
               {2, "3", "21", "4"}, {2, "3", "12", "5"}, {2, "3", "1 ", "3"}, {2, "3", "10", "3"}};
  for (const PartCase& c : parts)
    EXPECT_EQ(partCode(c.part, QLatin1String(c.trade), QLatin1String(c.wh)), QLatin1String(c.want)) << c.wh;

  ResultLine line;
  line.set(Result::NAME, QStringLiteral("A|B"));
  line.set(Result::ZULASS, QStringLiteral("4\r\n"));
  bool cleaned = false;
  EXPECT_EQ(line.text(&cleaned), QStringLiteral("A B|||||||||||||||4  |"));
  EXPECT_TRUE(cleaned);
  // A NUL or another control character read from a record shifts nothing either.
  line.set(Result::NAME, QStringLiteral("A") + QChar(0) + QStringLiteral("B\x1a"));
  line.set(Result::ZULASS, QStringLiteral("4"));
  EXPECT_EQ(line.text(&cleaned), QStringLiteral("A B |||||||||||||||4|"));
  EXPECT_TRUE(cleaned);
}

TEST(OdavResult, PartTwoValues) {
  OdavExportOptions o;
  o.part = 2;
  o.trade = QStringLiteral("3");
  ExamineeRecord r;
  r.stored.credit = QStringLiteral("32,80");
  r.stored.share = QStringLiteral("55,00");
  r.stored.pass = true;
  r.g[0] = page("75.00", "50");
  r.g[1] = page("40.00", "20");
  r.g[2] = page("30.00", "20");
  r.g[3] = page("20.00", "10");
  struct Case {
    const char* what;
    const char *ka, *kaWeight, *g4Weight;
    QChar g4;
    const char *bestd, *kaPercent, *block2;
    bool outside;
  } cases[] = {
      {"50,00 passes", "75.00", "50", "10", u' ', "J", "50.00", "60.00", false},
      {"49,99 is 7", "74.98", "50", "10", u' ', "7", "49.99", "60.00", false},
      {"no customer order weight", "75.00", "0", "10", u' ', "7", "0.00", "0.00", true},
      {"weight total 300,95", "75.50", "50.317", "10", u' ', "J", "50.02", "0.00", true},
      {"WiSo exempt 277,76", "75.00", "50", "0", u'F', "J", "50.00", "0.00", true},
  };
  for (const Case& c : cases) {
    ExamineeRecord x = r;
    x.g[0] = page(c.ka, c.kaWeight);
    x.g[3] = page("20.00", c.g4Weight, c.g4);
    const ExamineeResult v = computeExaminee(x, o);
    EXPECT_EQ(v.bestd, QLatin1String(c.bestd)) << c.what;
    EXPECT_EQ(resultNumber(v.kaPercent), QLatin1String(c.kaPercent)) << c.what;
    EXPECT_EQ(v.weightOutside, c.outside) << c.what;
    const ResultLine l = resultLine(x, v, o);
    EXPECT_EQ(l.get(Result::PUNKTE_K), QLatin1String(c.block2)) << c.what;
  }
  // The WiSo-exempt weights that fit: 150 + 63,759 + 64,002 = 277,761.
  ExamineeRecord w = r;
  w.stored.part1Percent = QString();
  w.g[1] = page("40.00", "21.253");
  w.g[2] = page("30.00", "21.334");
  w.g[3] = page("0", "0", u'F');
  const ExamineeResult v = computeExaminee(w, o);
  EXPECT_FALSE(v.weightOutside);
  // Under the 2003 rules an exempt examinee can reach 1 - 0,6 x 10 / 100 =
  // 0,94 of the total (no table of the period: the standard table's share).
  EXPECT_EQ(v.reach, Exact::fraction(94, 100));
  EXPECT_EQ(resultNumber(v.part1), QStringLiteral("87.23"));  // 32,80 / 0,4 / 0,94
  EXPECT_EQ(resultLine(w, v, o).get(Result::NOTE_G), QStringLiteral("2"));
  // The stored 55,00 is no share of these pages: today's is sent. 75 + 40 +
  // 30 = 145 points, 48,33 % of 300, share 48,33 x 0,6 / 0,94 = 30,849;
  // credit 32,80 / 0,94 = 34,894: 65,74.
  EXPECT_EQ(resultNumber(v.overall), QStringLiteral("65.74"));
  EXPECT_TRUE(v.storedDiffers);
  EXPECT_TRUE(v.flagged);                                       // PP100 blank
  // Under the 2008 rules WiSo is a tenth of the total: 0,9.
  w.vneu = true;
  const ExamineeResult v2008 = computeExaminee(w, o);
  EXPECT_EQ(resultNumber(v2008.part1), QStringLiteral("91.11"));    // 32,80 / 0,4 / 0,9
  EXPECT_EQ(resultNumber(v2008.overall), QStringLiteral("68.66"));  // 48,33 x 0,6 / 0,9 = 32,220 + 32,80 / 0,9 = 36,444
}

// Part 1 of an examinee exempt from WiSo at 65,00 % (grade 4): the line's
// part-1 value is 65,00 divided by what the examinee can reach (the format's
// value, from which the chamber adds up the overall result): 65,00 / 0,94 =
// 69,15 under the 2003 rules, 65,00 / 0,9 = 72,22 under those of 2008; its
// grade the grade of the value sent (67 to below 81: grade 3), not of the
// undivided 65,00 (grade 4). The protocol names the divided value as the
// share it is, with that grade.
TEST(OdavResult, ExemptPartOneGradeIsTheGradeOfTheValueSent) {
  OdavExportOptions o;
  o.part = 2;
  o.trade = QStringLiteral("3");
  ExamineeRecord r;
  r.beruf = o.trade;
  r.stored.part1Percent = QStringLiteral("65,00");
  r.stored.credit = QStringLiteral("26,00");
  r.stored.share = QStringLiteral("36,00");
  r.stored.pass = true;
  r.g[0] = page("75.00", "50");
  r.g[1] = page("40.00", "20");
  r.g[2] = page("30.00", "20");
  r.g[3] = page("0", "0", u'F');
  const ExamineeResult v = computeExaminee(r, o);
  const ResultLine l = resultLine(r, v, o);
  EXPECT_EQ(l.get(Result::NOTE_G) + u'|' + l.get(Result::PUNKTE_G), QStringLiteral("3|69.15"));
  r.vneu = true;
  const ExamineeResult v2008 = computeExaminee(r, o);
  const ResultLine l2008 = resultLine(r, v2008, o);
  EXPECT_EQ(l2008.get(Result::NOTE_G) + u'|' + l2008.get(Result::PUNKTE_G), QStringLiteral("3|72.22"));
  // The undivided per cent keeps the grade of its points on the protocol's T1 line.
  EXPECT_EQ(v2008.part1Grade, QStringLiteral("4"));
}

// Without a stored per cent the part-1 value is the one the engine reads
// from the credit for every road, to the cent: 26,81 stand for 67,025 %,
// 67,03. Exempt from WiSo under the 2008 rules that is divided by 0,9:
// 74,48 (the unrounded 67,025 would send 74,47, beside 67,03 on the other
// roads); a stored per cent counts as it stands (67,00 / 0,9 = 74,44).
TEST(OdavResult, PartOneFromTheCreditIsTheEnginesPerCentToTheCent) {
  const struct {
    const char* pp100;
    bool exempt;
    const char* sent;
  } cases[] = {{"", false, "67.03"}, {"", true, "74.48"}, {"67,00", true, "74.44"}};
  for (const auto& c : cases) {
    OdavExportOptions o;
    o.part = 2;
    o.trade = QStringLiteral("3");
    ExamineeRecord r;
    r.beruf = o.trade;
    r.vneu = true;
    r.stored.part1Percent = QLatin1String(c.pp100);
    r.stored.credit = QStringLiteral("26,81");
    r.stored.share = QStringLiteral("36,00");
    r.g[0] = page("75.00", "50");
    r.g[1] = page("40.00", "20");
    r.g[2] = page("30.00", "20");
    r.g[3] = c.exempt ? page("0", "0", u'F') : page("30.00", "10");
    const ExamineeResult v = computeExaminee(r, o);
    EXPECT_EQ(resultLine(r, v, o).get(Result::PUNKTE_G), QLatin1String(c.sent)) << c.pp100 << c.exempt;
  }
}

// Both parts send the part-1 grade of the part-1 points, not of the per
// cent rounded to two decimals: the stored page results 4 x 40,20 + 40,19 =
// 200,99 of 300 are 66,997 % (PP100 67,00) and grade 4; 201,00 give grade 3.
// This departs from the layout's NOTE_G, the grade of that per cent.
TEST(OdavResult, PartOneGradeAtABoundaryIsTheGradeOfItsPoints) {
  for (int part : {1, 2}) {
    for (const char* last : {"40,19", "40,20"}) {
      OdavExportOptions o;
      o.part = part;
      o.trade = QStringLiteral("3");
      ExamineeRecord r;
      r.beruf = o.trade;
      r.stored.part1Percent = QStringLiteral("67,00");
      r.stored.credit = QStringLiteral("26,80");
      r.stored.share = QStringLiteral("36,00");
      r.g[0] = page("75.00", "50");
      r.g[1] = page("40.00", "20");
      r.g[2] = page("30.00", "20");
      r.g[3] = page("20.00", "10");
      for (int k = 0; k < 5; ++k)
        r.part1[k] = grading::buildPage1Record(grading::PointArray(), grading::Exact(20),
                                               grading::Exact::parse(k == 4 ? QLatin1String(last) : QLatin1String("40,20")),
                                               QStringLiteral("3"));
      const ExamineeResult v = computeExaminee(r, o);
      const ResultLine l = resultLine(r, v, o);
      const QString want = QLatin1String(last) == u"40,19" ? QStringLiteral("4") : QStringLiteral("3");
      EXPECT_EQ(l.get(Result::NOTE_G) + u'|' + l.get(Result::PUNKTE_G), want + QStringLiteral("|67.00"))
          << "Teil " << part << ", " << last;
      EXPECT_EQ(v.part1Grade, want);
    }
  }
}

// An IT examinee's overall grade is the grade of the part-2 points, whatever
// per cent is sent beside it. Exempt from WiSo: part A 100,89 of 150 and part
// B 40 + 40 of 60 + 60 are 180,89 of 270 = 66,996 %, sent as 67,00, and
// 200,99 of 300 points: grade 4 (the grade of 67,00 would be 3); 100,90 gives
// 180,90 = 201 of 300, grade 3.
TEST(OdavResult, AnItOverallGradeAtALimitIsTheGradeOfItsPoints) {
  for (const auto& [a, want] : {std::pair{"100.89", "4"}, std::pair{"100.90", "3"}}) {
    OdavExportOptions o;
    o.part = 2;
    o.trade = QStringLiteral("6");
    ExamineeRecord r;
    r.beruf = o.trade;
    r.stored.credit = QStringLiteral("70,00");
    r.stored.share = QStringLiteral("67,00");
    r.g[0] = page(a, "50");
    r.g[1] = page("40.00", "20");
    r.g[2] = page("40.00", "20");
    r.g[3] = page("0", "0", u'F');
    const ExamineeResult v = computeExaminee(r, o);
    EXPECT_EQ(v.overall.text(2), "67,00") << a;
    EXPECT_FALSE(v.storedDiffers) << a;
    EXPECT_EQ(v.overallGrade, QLatin1String(want)) << a;
    EXPECT_EQ(resultLine(r, v, o).get(Result::NOTE), QLatin1String(want)) << a;
  }
}

// The grades of the customer order (NOTE_F) and of block 2 (NOTE_K) are the
// grades of their exact values, whatever per cent is sent beside them. Areas
// weigh 30, 30, 20, 20 (maxima 90, 90, 60, 60; block 2: 210). By hand:
//   area 1: the page result 200,99 of 300 (grade 4, stored beside its points
//     by the save) weighs 200,99 x 0,3 = 60,297 -> 60,30 of 90 = 67,00 %,
//     whose grade would be 3; a page result of 201,00 gives the same 60,30
//     and grade 3;
//   block 2: 50,69 + 45 + 45 = 140,69 of 210 = 66,995 % -> 67.00, and
//     140,69 x 300 / 210 = 200,99 of 300: grade 4; 50,70 gives 140,70 =
//     201 of 300: grade 3.
// The protocol names the same grades beside the per cent and the points.
TEST(OdavResult, AreaAndBlockGradesAtALimitAreTheGradesOfTheirPoints) {
  struct Case {
    QChar kaGrade;
    const char *area2, *block2Grade;
  } cases[] = {{u'4', "50.69", "4"}, {u'3', "50.70", "3"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.area2);
    OdavExportOptions o;
    o.part = 2;
    o.trade = QStringLiteral("3");
    ExamineeRecord r;
    r.beruf = o.trade;
    r.stored.part1Percent = QStringLiteral("70,00");
    r.stored.credit = QStringLiteral("28,00");
    r.stored.share = QStringLiteral("40,20");
    r.stored.pass = true;
    r.g[0] = page("60.30", "30", u' ', c.kaGrade);
    r.g[1] = page(c.area2, "30", u' ', u'4');
    r.g[2] = page("45.00", "20", u' ', u'3');
    r.g[3] = page("45.00", "20", u' ', u'3');
    const ExamineeResult v = computeExaminee(r, o);
    EXPECT_FALSE(v.weightOutside);
    const ResultLine l = resultLine(r, v, o);
    EXPECT_EQ(l.get(Result::PUNKTE_F), "60.30");
    EXPECT_EQ(resultNumber(v.kaPercent), "67.00");
    EXPECT_EQ(l.get(Result::NOTE_F), QString(c.kaGrade));
    EXPECT_EQ(l.get(Result::PUNKTE_K), "67.00");
    EXPECT_EQ(l.get(Result::NOTE_K), QLatin1String(c.block2Grade));
    EXPECT_EQ(v.kaGrade, QString(c.kaGrade));
    EXPECT_EQ(v.block2Grade, QLatin1String(c.block2Grade));
    ASSERT_EQ(v.pages.size(), 3);
    EXPECT_EQ(v.pages[0].grade, "4");
    EXPECT_EQ(v.pages[1].grade, "3");
  }
  // A page record without a stored grade: the grade of its points over its
  // maximum, 60,30 of 90 = 201 of 300: grade 3.
  OdavExportOptions o;
  o.part = 2;
  o.trade = QStringLiteral("3");
  ExamineeRecord r;
  r.beruf = o.trade;
  r.stored.credit = QStringLiteral("28,00");
  r.stored.share = QStringLiteral("40,20");
  r.g[0] = page("60.30", "30");
  r.g[1] = page("50.69", "30");
  r.g[2] = page("45.00", "20");
  r.g[3] = page("45.00", "20");
  EXPECT_EQ(computeExaminee(r, o).kaGrade, "3");
}

// The overall result is the final value the part-2 window shows: PP_G holds
// the first five characters of the share, which the engine finds again from
// the page results (210,03 of 300 points = 70,01 %, share 42,006), so 28,00 +
// 42,006 goes out as 70.01, not 28,00 + 42,00. The IT trades' final value is
// their part-2 per cent alone (210,03 of 300: 70,01), without the part-1
// value added.
TEST(OdavResult, TheOverallResultIsTheWindowsFinalValue) {
  struct Case {
    const char* what;
    const char* trade;
    const char *pp, *ppG, *page4, *overall;
  } cases[] = {
      {"share with its third decimal", "3", "28,00", "42,00", "52.53", "70.01"},
      {"share as stored", "3", "28,00", "42,00", "52.50", "70.00"},
      {"IT trade", "6", "30,00", "70,01", "52.53", "70.01"},
  };
  for (const Case& c : cases) {
    OdavExportOptions o;
    o.part = 2;
    o.trade = QLatin1String(c.trade);
    ExamineeRecord r;
    r.beruf = o.trade;
    r.stored.credit = QLatin1String(c.pp);
    r.stored.share = QLatin1String(c.ppG);
    r.stored.pass = true;
    for (int k = 0; k < 3; ++k) r.g[k] = page("52.50", "25");
    r.g[3] = page(c.page4, "25");
    const ExamineeResult v = computeExaminee(r, o);
    EXPECT_EQ(resultNumber(v.overall), QLatin1String(c.overall)) << c.what;
    EXPECT_EQ(resultLine(r, v, o).get(Result::PUNKTE), QLatin1String(c.overall)) << c.what;
  }
}

// A complete part 2 is marked for recalculation only where a part is really
// missing: an IT examinee never has a part-1 value, a trade-1 examinee
// without one has a gap.
TEST(OdavResult, OnlyAMissingPartMarksTheExamineeForRecalculation) {
  struct Case { const char* trade; bool flagged; } cases[] = {{"6", false}, {"7", false}, {"3", true}};
  for (const Case& c : cases) {
    OdavExportOptions o;
    o.part = 2;
    o.trade = QLatin1String(c.trade);
    ExamineeRecord r;
    r.beruf = o.trade;
    r.stored.share = QStringLiteral("77,65");
    r.stored.pass = true;
    for (int k = 0; k < 4; ++k) r.g[k] = page("52.50", "25");
    const ExamineeResult v = computeExaminee(r, o);
    EXPECT_EQ(v.flagged, c.flagged) << c.trade;
    EXPECT_EQ(v.pp100Blank, c.flagged) << c.trade;
  }
}

class OdavExport : public ::testing::Test {
protected:
  void SetUp() override {
    base::setFixedNow(QDateTime(QDate(2026, 7, 3), QTime(14, 30, 5)));
    test::boxes().clear();
    G().GCDATENPFAD = dir.path() + QLatin1Char('/');
    G().GCTEMPPFAD = dir.filePath(QStringLiteral("temp")) + QLatin1Char('/');
    G().GCIMEXPORTPFAD = dir.filePath(QStringLiteral("export")) + QLatin1Char('/');
    QDir().mkpath(G().GCTEMPPFAD);
    G().GCBERUF = QStringLiteral("3");
    test::makeDevudazi(dir.path());
    using M = QMap<QString, QVariant>;
    const QString g1 = page("75.00", "50"), g2 = page("45.00", "20"), g3 = page("36.00", "20"), g4 = page("21.00", "10");
    // Part 1 in 2025WI, part 2 in 2026SO; the exam numbers give the order.
    auto add = [&](const char* pnr, M m, bool deleted = false) {
      M base{{"BERUF", "3"}, {"JAHR", "2025WI"}, {"PNR", pnr}, {"JAHR_G", "2026SO"}, {"PNR_G", pnr}, {"PGRP", "1"},
             {"PGRP_G", "1"}, {"PP", "32,80"}, {"PP100", "82,00"}, {"PP_G", "55,00"}, {"GGW_G", "x"},
             {"G1_G", g1}, {"G2_G", g2}, {"G3_G", g3}, {"G4_G", g4}, {"OK", true}, {"GEBDATUM", QDate(2004, 3, 5)},
             {"BETRNR", "4711"}, {"AVNR", "1234567"}};
      for (auto it = m.begin(); it != m.end(); ++it) base[it.key()] = it.value();
      test::addExaminee(dir.path(), base, deleted);
    };
    add("01", M{{"NAME", "Schmidt-Weber, Anna Maria"}, {"ZULASS", "3"}});
    add("02", M{{"NAME", "Anna Schmidt"}, {"G1_G", page("74.98", "50")}, {"OK", false}, {"BETRNR", "123456789"},
                {"AVNR", "12345"}});
    add("03", M{{"NAME", "Einwort"}, {"WH", "12"}, {"OK", false}, {"BETRNR", ""}});
    add("04", M{{"NAME", "Vier Wiederholer"}, {"WH", "21"}, {"PGRP", "2 "}, {"PGRP_G", "2 "}});
    add("05", M{{"NAME", "Weit Gewicht"}, {"G1_G", page("75.00", "50.317")}, {"PP100", ""}});
    add("06", M{{"NAME", "Frei Wiso"}, {"PP100", ""}, {"G2_G", page("45.00", "21.253")},
                {"G3_G", page("36.00", "21.334")}, {"G4_G", page("0", "0", u'F')}});
    add("07", M{{"NAME", "Meier|Strich Elektro GmbH"}, {"GEBDATUM", QDate()}});
    add("08", M{{"NAME", "Geloescht"}}, true);
    add("09", M{{"NAME", "Zu Beide"}, {"ZU1", true}, {"ZU2", true}});
    add("10", M{{"NAME", "Fehlt Punkte"}, {"PP_G", ""}, {"PP", ""}, {"ZU1", true}});
  }
  void TearDown() override {
    base::setFixedNow(QDateTime());
    resetGlobals();
  }
  // Runs the window over the period of the part; the window stays for inspection.
  void run(OUT_ODAV_WND& w, bool part2) {
    ASSERT_TRUE(w.SETUP());
    w.setSeason(QStringLiteral("CHK3"), !part2);
    w.setPart(QStringLiteral("CHK4"), part2);
    w.controlAs<QDateEdit>(QStringLiteral("DTP1"))->setDate(QDate(part2 ? 2026 : 2025, 1, 1));
    w.HOLEDATEN();
    w.EXAMDAY(QStringLiteral("DTP1"), QStringLiteral("CHK3"), QStringLiteral("DTP2"));
    ASSERT_EQ(w.controlAs<QLabel>(QStringLiteral("TXT102"))->text(), QStringLiteral("10"));
    test::boxes().clear();
    test::boxes().answer(desktop::No);
    w.PSHOK();
  }
  // QV_WRITE_EXPECTED=1 rewrites the expected files (then read them through before committing).
  void compare(const QString& file, const char* golden) {
    const QString expected = QStringLiteral(QV_TESTDATA_DIR "/") + QLatin1String(golden);
    if (qEnvironmentVariableIsSet("QV_WRITE_EXPECTED")) test::writeFile(expected, test::readFile(file));
    EXPECT_EQ(test::readFile(file), test::readFile(expected)) << golden;
  }
  QTemporaryDir dir;
};

// An examinee exempt from WiSo as the part-2 window stores it: the WiSo page
// weighs 0 and the others keep their table weights (50 + 16,667 + 16,667 of a
// table that gives WiSo 16,666), a weight total of 250,002. It is accepted and
// its block-2 points are sent; a total that fits neither rule stays flagged.
TEST_F(OdavExport, ExemptWeightsAsTheWindowStoresThemAreAccepted) {
  grading::WeightRecords table(32, {QString(), QString(), QString()});
  const char* weights[4] = {"50.000", "16.667", "16.667", "16.666"};
  for (int k = 0; k < 4; ++k) table[size_t(27 + k)] = {QStringLiteral("GR%1").arg(k + 1), QStringLiteral("Gruppe"), weights[k]};
  ASSERT_TRUE(grading::testkit::writeWeightTable(dir.filePath(QStringLiteral("2026SO/G22026SO3.DBF")), table));
  OdavExportOptions o;
  o.part = 2;
  o.trade = QStringLiteral("3");
  o.period = QStringLiteral("2026SO");
  ExamineeRecord r;
  r.beruf = o.trade;
  r.jahrG = o.period;
  r.stored.credit = QStringLiteral("32,80");
  r.stored.share = QStringLiteral("40,00");
  r.stored.pass = true;
  r.g[0] = page("75.00", "50");
  r.g[1] = page("30.00", "16.667");
  r.g[2] = page("25.00", "16.667");
  r.g[3] = page("0", "0", u'F');
  const ExamineeResult v = computeExaminee(r, o);
  EXPECT_FALSE(v.weightOutside);
  EXPECT_EQ(resultNumber(v.block2Points), QStringLiteral("55.00"));
  EXPECT_EQ(resultLine(r, v, o).get(Result::PUNKTE_K), QStringLiteral("55.00"));
  r.g[1] = page("30.00", "20");
  EXPECT_TRUE(computeExaminee(r, o).weightOutside);
}

// What the record stores and today's grading of its pages differ: the line
// sends today's result and pass decision, the protocol names the stored ones.
// 11: E7 (trade 3 under the 2003 rules, exempt, pages 50/20/20 without a
//   table of the period): 105,30 + 37,80 + 37,80 = 180,90 of 270, 60,30 % of
//   300: share 60,30 x 0,6 / 0,94 = 38,489, credit 26,00 / 0,94 = 27,660:
//   66,15, grade 4; the share 40,20 stored by the earlier divisor 0,9 (which
//   gave 69,09) is named, not sent beside today's credit (67,86).
// 12: pages 75 + 10 + 30 + 20 = 135 of 300, share 27,00, with 28,00 55,00;
//   area 2 at 10 of 60 (grade 6) and block 2 at 60 of 150 fail: BESTD "N"
//   where the stored OK says passed, named.
// 13: an IT examinee exempt from WiSo: the part-1 value 65,00 / 0,9 = 72,22
//   (the format's divisor), with its text.
TEST_F(OdavExport, TodaysResultAndDecisionAreSentAndTheStoredOnesNamed) {
  using M = QMap<QString, QVariant>;
  auto add = [&](const char* pnr, M m) {
    M base{{"BERUF", "3"}, {"JAHR", "2025WI"}, {"PNR", pnr}, {"JAHR_G", "2026SO"}, {"PNR_G", pnr}, {"PGRP", "1"},
           {"PGRP_G", "1"}, {"GGW_G", "x"}, {"OK", true}, {"GEBDATUM", QDate(2004, 3, 5)}, {"BETRNR", "4711"},
           {"AVNR", "1234567"}};
    for (auto it = m.begin(); it != m.end(); ++it) base[it.key()] = it.value();
    test::addExaminee(dir.path(), base);
  };
  add("11", M{{"NAME", "Sieben, E"}, {"PP", "26,00"}, {"PP100", "65,00"}, {"PP_G", "40,20"},
              {"G1_G", page("105.30", "50", u' ', u'3')}, {"G2_G", page("37.80", "20", u' ', u'4')},
              {"G3_G", page("37.80", "20", u' ', u'4')}, {"G4_G", page("0", "0", u'F')}});
  add("12", M{{"NAME", "Sechs, Note"}, {"PP", "28,00"}, {"PP100", "70,00"}, {"PP_G", "27,00"},
              {"G1_G", page("75.00", "50", u' ', u'4')}, {"G2_G", page("10.00", "20", u' ', u'6')},
              {"G3_G", page("30.00", "20", u' ', u'4')}, {"G4_G", page("20.00", "10", u' ', u'4')}});
  add("13", M{{"NAME", "Frei, IT"}, {"BERUF", "6"}, {"PP", "65,00"}, {"PP100", "65,00"}, {"PP_G", "67,00"},
              {"G1_G", page("100.90", "50")}, {"G2_G", page("40.00", "20")}, {"G3_G", page("40.00", "20")},
              {"G4_G", page("0", "0", u'F')}});
  auto t = xbase::Table::open(dir.filePath(QStringLiteral("DEVUDAZI.DBF")), {xbase::Driver::Cdx, false, true});
  ASSERT_TRUE(t);
  OdavExportOptions o;
  o.part = 2;
  o.period = QStringLiteral("2026SO");
  o.examDay = QDate(2026, 6, 1);
  o.trade = QStringLiteral("3");
  const QVector<quint32> list{11, 12};
  const OdavExportResult run = odavExport(nullptr, t.get(), list, o, dir.filePath(QStringLiteral("Ergebnis.TXT")),
                                          QDateTime(QDate(2026, 7, 3), QTime(14, 30, 5)));
  ASSERT_EQ(run.written, 2) << run.protocol.toStdString();
  const QStringList lines = QString::fromLatin1(test::readFile(dir.filePath(QStringLiteral("Ergebnis.TXT")))).split("\r\n");
  ASSERT_EQ(lines.size(), 2);
  // NOTE, PUNKTE and BESTD are fields 12, 13 and 15.
  auto fields = [](const QString& line) { return line.section(u'|', 11, 12) + u'|' + line.section(u'|', 14, 14); };
  EXPECT_EQ(fields(lines[0]), "4|66.15|J");
  EXPECT_EQ(fields(lines[1]), "4|55.00|N");
  EXPECT_TRUE(run.protocol.contains(
      "gespeicherter Anteil Teil 2 40,20 weicht von der heutigen Berechnung ab (Gesamt 66,15|4), übergeben wird das "
      "heutige; im T2-Dialog neu speichern | "))
      << run.protocol.toStdString();
  EXPECT_TRUE(run.protocol.contains(
      "gespeichert bestanden, heute nicht bestanden, übergeben wird das heutige; im T2-Dialog neu speichern | "))
      << run.protocol.toStdString();
  EXPECT_FALSE(run.protocol.contains("übergeben wird das gespeicherte")) << run.protocol.toStdString();

  // 13: the IT examinee, in both parts.
  for (int part : {1, 2}) {
    SCOPED_TRACE(part);
    OdavExportOptions it = o;
    it.part = part;
    it.trade = QStringLiteral("6");
    ExamineeRecord r;
    r.beruf = it.trade;
    r.stored.part1Percent = QStringLiteral("65,00");
    r.stored.credit = QStringLiteral("65,00");
    r.stored.share = QStringLiteral("67,00");
    r.stored.pass = true;
    r.g[0] = page("100.90", "50");
    r.g[1] = page("40.00", "20");
    r.g[2] = page("40.00", "20");
    r.g[3] = page("0", "0", u'F');
    const ExamineeResult v = computeExaminee(r, it);
    EXPECT_EQ(resultLine(r, v, it).get(Result::PUNKTE_G), "72.22");
    // Its grade is the grade of 72,22 (67 to below 81: 3), not of 65,00 (4).
    EXPECT_EQ(resultLine(r, v, it).get(Result::NOTE_G), "3");
    EXPECT_EQ(grading::reachText(v.reach), "0,9");
  }
  OdavExportOptions it = o;
  it.trade = QStringLiteral("6");
  const OdavExportResult itRun = odavExport(nullptr, t.get(), {13}, it, dir.filePath(QStringLiteral("Ergebnis_IT.TXT")),
                                            QDateTime(QDate(2026, 7, 3), QTime(14, 30, 6)));
  EXPECT_TRUE(itRun.protocol.contains("T1-Anteil /0,9 aus WiSo  72,22|3|")) << itRun.protocol.toStdString();
}

// A record whose area 3 has no points has no verdict of today: as a record
// without a points sum (PP_G empty, 10 above) it gets no line at all, and
// the protocol names it as incomplete with the stored OK beside it instead
// of "Übergabe - OK"; it counts among those without points.
TEST_F(OdavExport, ARecordWithoutTodaysTotalsSendsNoPass) {
  test::addExaminee(dir.path(), {{"BERUF", "3"}, {"JAHR", "2025WI"}, {"PNR", "14"}, {"JAHR_G", "2026SO"},
                                 {"PNR_G", "14"}, {"PGRP", "1"}, {"PGRP_G", "1"}, {"GGW_G", "x"}, {"OK", true},
                                 {"GEBDATUM", QDate(2004, 3, 5)}, {"BETRNR", "4711"}, {"AVNR", "7654321"},
                                 {"NAME", "Ohne, Bereich"}, {"PP", "30,00"}, {"PP100", "75,00"}, {"PP_G", "40,00"},
                                 {"G1_G", page("105.00", "50", u' ', u'3')}, {"G2_G", page("48.00", "20", u' ', u'3')},
                                 {"G3_G", page("0", "20")}, {"G4_G", page("24.00", "10", u' ', u'3')}});
  auto t = xbase::Table::open(dir.filePath(QStringLiteral("DEVUDAZI.DBF")), {xbase::Driver::Cdx, false, true});
  ASSERT_TRUE(t);
  OdavExportOptions o;
  o.part = 2;
  o.period = QStringLiteral("2026SO");
  o.examDay = QDate(2026, 6, 1);
  o.trade = QStringLiteral("3");
  const OdavExportResult run = odavExport(nullptr, t.get(), {11}, o, dir.filePath(QStringLiteral("Ergebnis.TXT")),
                                          QDateTime(QDate(2026, 7, 3), QTime(14, 30, 5)));
  EXPECT_EQ(run.written, 0) << run.protocol.toStdString();
  EXPECT_EQ(run.rated, 0) << run.protocol.toStdString();
  EXPECT_EQ(run.missing, 1) << run.protocol.toStdString();
  EXPECT_TRUE(test::readFile(dir.filePath(QStringLiteral("Ergebnis.TXT"))).isEmpty());
  EXPECT_TRUE(run.protocol.contains(QStringLiteral(
      "Ohne, Bereich | 7654321 | *** keine Übergabe, Teil 2 nicht kpl. erfasst, keine Entscheidung über das Bestehen "
      "(gespeichert bestanden). Prüfling im T2-Dialog vervollständigen.\r\n")))
      << run.protocol.toStdString();
  EXPECT_FALSE(run.protocol.contains(QStringLiteral("Übergabe - OK"))) << run.protocol.toStdString();
}

// A record whose weighting table of today is missing is judged by its stored
// figures, and the protocol names that table once for the run; with the table
// at hand the same records (stored figures only, no examiner points) send the
// same lines and nothing is named. Records 1 and 2 of the fixture (trade 3,
// the regulation of 2003: the plain table of 2026SO).
TEST_F(OdavExport, AMissingTableOfTodayIsNamedOnceInTheProtocol) {
  OdavExportOptions o;
  o.part = 2;
  o.period = QStringLiteral("2026SO");
  o.examDay = QDate(2026, 6, 1);
  o.trade = QStringLiteral("3");
  const QString named = QStringLiteral("Die Wichtungs-Datei ") + QDir::toNativeSeparators("2026SO/G22026SO3.DBF") +
                        QStringLiteral(" fehlt: ihre Prüflinge sind nach den gespeicherten Werten beurteilt.\r\n");
  const auto exportRun = [&](const char* file) {
    auto t = xbase::Table::open(dir.filePath(QStringLiteral("DEVUDAZI.DBF")), {xbase::Driver::Cdx, false, true});
    EXPECT_TRUE(t);
    return odavExport(nullptr, t.get(), {1, 2}, o, dir.filePath(QLatin1String(file)),
                      QDateTime(QDate(2026, 7, 3), QTime(14, 30, 5)));
  };
  const OdavExportResult without = exportRun("ohne.TXT");
  EXPECT_EQ(without.rated, 2) << without.protocol.toStdString();
  EXPECT_EQ(without.protocol.count(named), 1) << without.protocol.toStdString();
  grading::WeightRecords table(32, {QString(), QString(), QString()});
  const char* weights[4] = {"50", "20", "20", "10"};
  for (int k = 0; k < 4; ++k) table[size_t(27 + k)] = {QStringLiteral("GR%1").arg(k + 1), QStringLiteral("Gruppe"), weights[k]};
  ASSERT_TRUE(grading::testkit::writeWeightTable(dir.filePath(QStringLiteral("2026SO/G22026SO3.DBF")), table));
  const OdavExportResult with = exportRun("mit.TXT");
  EXPECT_EQ(with.rated, 2) << with.protocol.toStdString();
  EXPECT_FALSE(with.protocol.contains(QStringLiteral("Wichtungs-Datei"))) << with.protocol.toStdString();
  EXPECT_EQ(test::readFile(dir.filePath(QStringLiteral("mit.TXT"))), test::readFile(dir.filePath(QStringLiteral("ohne.TXT"))));
}

TEST_F(OdavExport, PartTwoWithTheDefaultKey) {
  test::ExchangeShell shell;
  OUT_ODAV_WND w(&shell);
  run(w, true);
  EXPECT_EQ(w.controlAs<QDateEdit>(QStringLiteral("DTP2"))->date(), QDate(2026, 6, 1));  // Sunday 31.05. moved
  EXPECT_EQ(test::boxes().captions(), QStringList({"Fertig"}));
  EXPECT_EQ(QFileInfo(w.resultFile()).fileName(), QStringLiteral("Ergebnis_2026SO_Teil2_20260703_143005.TXT"));
  EXPECT_EQ(QFileInfo(w.resultFile()).absolutePath(), dir.filePath(QStringLiteral("export")));
  EXPECT_EQ(w.controlAs<QLabel>(QStringLiteral("TXT103"))->text(), QStringLiteral("7"));
  EXPECT_EQ(QFileInfo(w.protocolFile()).fileName(), QStringLiteral("Prot_ODAV_EXP_20260703_143005.TXT"));
  EXPECT_EQ(shell.opened, QStringList{w.protocolFile()});
  EXPECT_TRUE(w.control(QStringLiteral("PSHPROT"))->isEnabled());
  EXPECT_TRUE(w.control(QStringLiteral("PSHOK"))->isEnabled());
  EXPECT_FALSE(w.isEnded());
  compare(w.resultFile(), "odav_result_teil2.txt");
  compare(w.protocolFile(), "odav_export_protocol_teil2.txt");
  test::screenshot(&w, QStringLiteral("out_odav_wnd"));
}

// A result file that cannot be created ends the run: only "Beenden" stays usable.
TEST_F(OdavExport, AResultFileThatCannotBeCreatedLeavesOnlyTheCloseButton) {
  // A folder stands where the result file should be made.
  QDir().mkpath(dir.filePath(QStringLiteral("export/Ergebnis_2026SO_Teil2_20260703_143005.TXT")));
  test::ExchangeShell shell;
  OUT_ODAV_WND w(&shell);
  run(w, true);
  ASSERT_FALSE(test::boxes().shown().isEmpty());
  EXPECT_EQ(test::boxes().shown().back().caption, QStringLiteral("Fehler"));
  // The box names the cause on its second line.
  EXPECT_TRUE(test::boxes().shown().back().text.startsWith(QStringLiteral("Kann keine Daten in ODAV-Export-Datei schreiben !\r\n"
                                                                           "Die Datei ")))
      << test::boxes().shown().back().text.toStdString();
  EXPECT_TRUE(w.control(QStringLiteral("PSHCANCEL"))->isEnabled());
  for (const char* name : {"PSHOK", "PSHPROT", "CHK2", "CHK3", "CHK4", "CHK5", "SLE1", "SLE2"})
    EXPECT_FALSE(w.control(QLatin1String(name))->isEnabled()) << name;
  EXPECT_FALSE(w.isEnded());
}

// A disk that fills up while the result file is written: the run ends as
// failed and says why, the window shows "Fehler" and never "Fertig", and no
// result file is left in the export folder, neither cut nor beside its name.
TEST_F(OdavExport, AFullDiskLeavesNoResultFileAndNoFertig) {
  test::ExchangeShell shell;
  OUT_ODAV_WND w(&shell);
  {
    test::FullDiskAfter full(300);  // the seven lines need about 1.2 KB
    run(w, true);
  }
  const QStringList captions = test::boxes().captions();
  EXPECT_FALSE(captions.contains(QStringLiteral("Fertig"))) << captions.join(u',').toStdString();
  const QString file = dir.filePath(QStringLiteral("export/Ergebnis_2026SO_Teil2_20260703_143005.TXT"));
  bool named = false;
  for (const auto& b : test::boxes().shown())
    if (b.caption == QStringLiteral("Fehler") &&
        b.text == QStringLiteral("Der Ausgabe-Vorgang wurde wegen eines Fehlers abgebrochen: Die Datei ") + file +
                      QStringLiteral(" kann nicht geschrieben werden (der Datenträger ist voll).\r\n"
                                     "Die ODAV-Export-Datei wurde nicht erstellt."))
      named = true;
  EXPECT_TRUE(named);
  // The protocol found no room either; its box names the full disk too.
  const QString protocol = dir.filePath(QStringLiteral("temp/Prot_ODAV_EXP_20260703_143005.TXT"));
  QStringList texts;
  for (const auto& b : test::boxes().shown()) texts << b.text;
  EXPECT_TRUE(texts.contains(QStringLiteral("Kann Protokolldatei nicht erzeugen !\r\nDie Datei ") + protocol +
                             QStringLiteral(" kann nicht geschrieben werden (der Datenträger ist voll).")))
      << texts.join(u'|').toStdString();
  EXPECT_TRUE(QDir(dir.filePath(QStringLiteral("export"))).entryList(QDir::Files | QDir::Hidden).isEmpty());
  EXPECT_EQ(w.controlAs<QLabel>(QStringLiteral("TXT103"))->text(), QStringLiteral("0"));
  EXPECT_TRUE(w.resultFile().isEmpty());
  EXPECT_TRUE(w.control(QStringLiteral("PSHOK"))->isEnabled());  // ready for another run once there is room
}

// The protocol of such a run names the cause where the decisions end; with
// the protocol written as the run goes and the disk full for it too, the
// protocol is cut back and marked rather than left cut, and the run fails
// the same way.
TEST_F(OdavExport, TheProtocolOfARunThatFilledTheDiskSaysWhy) {
  auto t = xbase::Table::open(dir.filePath(QStringLiteral("DEVUDAZI.DBF")), {xbase::Driver::Cdx, false, true});
  ASSERT_TRUE(t);
  QVector<quint32> list;
  for (quint32 r = 1; r <= t->recCount(); ++r) list << r;
  OdavExportOptions o;
  o.part = 2;
  o.period = QStringLiteral("2026SO");
  o.examDay = QDate(2026, 6, 1);
  o.trade = QStringLiteral("3");
  const QDateTime started(QDate(2026, 7, 3), QTime(14, 30, 5));
  const QString file = dir.filePath(QStringLiteral("Ergebnis.TXT"));
  const QString full = QStringLiteral("Die Datei ") + file + QStringLiteral(" kann nicht geschrieben werden (der Datenträger ist voll).");
  for (const bool streamed : {false, true}) {
    SCOPED_TRACE(streamed ? "protocol written as the run goes" : "protocol kept");
    OdavExportOptions with = o;
    if (streamed) with.protocolFile = dir.filePath(QStringLiteral("Prot.TXT"));
    OdavExportResult r;
    {
      // (A protocol keeps 128 bytes for its mark from its start on.)
      test::FullDiskAfter full(streamed ? 100 + 128 : 100);
      r = odavExport(nullptr, t.get(), list, with, file, started, {});
    }
    EXPECT_TRUE(r.failed);
    EXPECT_TRUE(r.writeFailed);
    EXPECT_EQ(r.error, full);
    EXPECT_EQ(r.written, 0);
    EXPECT_EQ(r.rated, 7);
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_FALSE(os::OutputFile::inProgress(file));
    if (streamed) {
      // The room of the removed result file came back: enough for the mark
      // that ends the protocol, not for the protocol.
      EXPECT_FALSE(r.protocolWritten);
      EXPECT_EQ(base::decode(test::readFile(with.protocolFile), base::CodePage::Ansi1252),
                QStringLiteral("\r\n*** Protokoll unvollständig: der Datenträger ist voll ***\r\n"));
    } else {
      EXPECT_TRUE(r.protocol.contains(QStringLiteral("*** Abbruch des Exports wegen eines Schreibfehlers: ") + full +
                                      QStringLiteral("\r\n*** Die ODAV-Export-Datei wurde nicht erstellt.\r\n")))
          << r.protocol.toStdString();
    }
  }
}

TEST_F(OdavExport, PartOneWithTheSplitContractNumberAndAGroup) {
  test::ExchangeShell shell;
  OUT_ODAV_WND w(&shell);
  ASSERT_TRUE(w.SETUP());
  w.controlAs<QCheckBox>(QStringLiteral("CHK2"))->click();
  EXPECT_TRUE(w.control(QStringLiteral("CHK5"))->isEnabled());
  EXPECT_FALSE(w.control(QStringLiteral("SLE1"))->isEnabled());
  w.controlAs<QCheckBox>(QStringLiteral("CHK5"))->click();
  EXPECT_TRUE(w.control(QStringLiteral("SLE1"))->isEnabled());
  run(w, false);
  EXPECT_EQ(w.controlAs<QDateEdit>(QStringLiteral("DTP2"))->date(), QDate(2026, 1, 6));
  compare(w.resultFile(), "odav_result_teil1.txt");
  compare(w.protocolFile(), "odav_export_protocol_teil1.txt");
  // Group 2 finds the examinee stored with "2 "; the file then ends without a line end.
  auto* group = w.controlAs<QLineEdit>(QStringLiteral("SLE3"));
  group->setText(QStringLiteral("2"));
  emit group->textEdited(group->text());
  EXPECT_EQ(w.controlAs<QLabel>(QStringLiteral("TXT102"))->text(), QStringLiteral("1"));
  base::setFixedNow(QDateTime(QDate(2026, 7, 3), QTime(14, 31, 0)));
  test::boxes().answer(desktop::No);
  w.PSHOK();
  EXPECT_EQ(QFileInfo(w.resultFile()).fileName(), QStringLiteral("Ergebnis_2025WI_Teil1PG2_20260703_143100.TXT"));
  const QByteArray one = test::readFile(w.resultFile());
  EXPECT_TRUE(one.startsWith("VIER|WIEDERHOLER|05.03.2004|1234-56|06.01.2026|"));
  EXPECT_FALSE(one.endsWith("\r\n"));
}

// The records read in one forward pass equal those read one by one in the
// list's order: over read-ahead blocks, deleted records, a record listed twice
// and one beyond the end.
TEST_F(OdavExport, RecordsReadInOnePassEqualTheSingleReads) {
  for (int i = 0; i < 150; ++i)
    test::addExaminee(dir.path(),
                      {{"NAME", QStringLiteral("Name%1, Vorname").arg(i)}, {"JAHR_G", i % 3 ? "2026SO" : "2025WI"},
                       {"PP_G", QStringLiteral("%1,25").arg(i)}, {"G4_G", page("21.00", "10", i % 5 ? u' ' : u'F')},
                       {"ZU1", i % 4 == 0}, {"OK", i % 2 == 0}, {"GEBDATUM", QDate(2000, 1, 1).addDays(i)}},
                      i % 7 == 0);
  auto t = xbase::Table::open(dir.filePath(QStringLiteral("DEVUDAZI.DBF")), {xbase::Driver::Cdx, false, true});
  ASSERT_TRUE(t);
  const quint32 n = t->recCount();
  ASSERT_EQ(n, 160u);
  QVector<quint32> list;
  for (quint32 r = n; r >= 1; r -= (r % 2 ? 1 : 3)) list.append(r);
  list << 3 << n + 5 << 1 << 3;
  for (int round = 0; round < 4; ++round) list += list.mid(0, 130);  // long enough to be read in parts
  const ExamineeFields f(*t);
  const auto values = [](const ExamineeRecord& r) {
    return QStringList{r.name, r.avnr, r.betrnr, r.jahr, r.jahrG, r.pgrp, r.pgrpG, r.beruf, r.wh, r.stored.credit,
                       r.stored.part1Percent, r.stored.share, r.stored.weightedSums2, r.zulass, r.g[0], r.g[1], r.g[2],
                       r.g[3], r.part1[0], r.part1[1], r.part1[2], r.part1[3], r.part1[4], r.birth.toString(Qt::ISODate),
                       QString::number(r.deleted), QString::number(r.stored.pass), QString::number(r.zu1),
                       QString::number(r.zu2)};
  };
  std::vector<QStringList> single;
  int deleted = 0;
  for (qsizetype i = 0; i < list.size(); ++i) {
    t->goTo(list[i]);
    const ExamineeRecord one = readExaminee(*t, f);
    deleted += one.deleted;
    single.push_back(values(one));
  }
  EXPECT_GT(deleted, 5);
  // All at once, or in windows of 1, a few or many positions (the window
  // bytes below one record's stride give windows of one position).
  struct Case {
    int readers;
    qsizetype windowBytes;
  } cases[] = {{0, ExamineeRecords::kWindowBytes}, {4, ExamineeRecords::kWindowBytes}, {0, 1}, {4, 1}, {0, 5000},
               {4, 20000}, {0, 200000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.readers << " readers, windows of " << c.windowBytes << " bytes");
    const ExamineeRecords many(*t, f, list, c.readers, c.windowBytes);
    ASSERT_EQ(many.size(), list.size());
    ASSERT_TRUE(many.keptAsBytes());
    if (c.windowBytes < 1000) { EXPECT_EQ(many.windowSize(), 1); }
    if (c.windowBytes == ExamineeRecords::kWindowBytes) { EXPECT_EQ(many.windowSize(), list.size()); }
    int most = 0;
    ExamineeRecords::Held held;
    ExamineeRecord reused;  // read into record after record
    for (qsizetype i = 0; i < list.size(); ++i) {
      EXPECT_EQ(values(many.at(i)), single[size_t(i)]) << "record " << list[i];
      many.readInto(i, held, reused);
      EXPECT_EQ(values(reused), single[size_t(i)]) << "record " << list[i];
      most = std::max(most, many.windowsHeld());
    }
    held = {};
    EXPECT_LE(most, 2);  // windows walked past are let go
    EXPECT_LE(many.mostWindowsHeld(), 2);  // ... before the next one is read
  }
  // Windows asked for from several threads at once, chunk after chunk as the
  // run's workers take them, each keeping its window through a chunk: each
  // position as read alone.
  for (const qsizetype windowBytes : {qsizetype(1), qsizetype(3000), qsizetype(30000)}) {
    const ExamineeRecords many(*t, f, list, 0, windowBytes);
    std::atomic<qsizetype> next{0};
    std::vector<QStringList> got(size_t(list.size()));
    std::vector<std::thread> threads;
    for (int w = 0; w < 4; ++w)
      threads.emplace_back([&] {
        for (qsizetype first; (first = next.fetch_add(9)) < list.size();) {
          ExamineeRecords::Held held;
          ExamineeRecord r;
          for (qsizetype i = first; i < std::min(list.size(), first + 9); ++i) {
            many.readInto(i, held, r);
            got[size_t(i)] = values(r);
          }
        }
      });
    for (std::thread& th : threads) th.join();
    for (qsizetype i = 0; i < list.size(); ++i) EXPECT_EQ(got[size_t(i)], single[size_t(i)]) << windowBytes << " " << i;
  }
}

// Worked out ahead on worker threads, a run writes the same file and protocol
// as one working out every examinee itself: over every kind of outcome, many
// chunks, the last entry skipped or written, and a cancel partway.
TEST_F(OdavExport, WorkersGiveTheSameFileAndProtocolAsTheRunAlone) {
  test::addExaminee(dir.path(), {{"NAME", "Andrer Beruf"}, {"BERUF", "4"}, {"JAHR_G", "2026SO"}, {"PP_G", "50,00"}});
  auto t = xbase::Table::open(dir.filePath(QStringLiteral("DEVUDAZI.DBF")), {xbase::Driver::Cdx, false, true});
  ASSERT_TRUE(t);
  QVector<quint32> list;
  for (int round = 0; round < 70; ++round)
    for (quint32 r = 1; r <= t->recCount(); ++r) list.append((r * 7 + quint32(round)) % t->recCount() + 1);
  list << t->recCount() + 3;
  OdavExportOptions o;
  o.part = 2;
  o.period = QStringLiteral("2026SO");
  o.examDay = QDate(2026, 6, 1);
  o.trade = QStringLiteral("3");
  const QDateTime started(QDate(2026, 7, 3), QTime(14, 30, 5));
  struct Run {
    QByteArray file;
    OdavExportResult result;
  };
  const auto exportWith = [&](int workers, const QVector<quint32>& l, int cancelAt, bool streamed = false) {
    const int before = setExportThreads(workers);
    const QString file = dir.filePath(QStringLiteral("Ergebnis_%1_%2.TXT").arg(workers).arg(cancelAt));
    OdavExportOptions with = o;
    if (streamed) with.protocolFile = dir.filePath(QStringLiteral("Prot_%1_%2.TXT").arg(workers).arg(cancelAt));
    int asked = 0;
    Run r;
    r.result = odavExport(nullptr, t.get(), l, with, file, started, [&] { return ++asked > cancelAt; });
    r.file = test::readFile(file);
    // A protocol written as the run goes: the bytes of the whole protocol written at once.
    if (streamed) {
      EXPECT_TRUE(r.result.protocolWritten);
      EXPECT_TRUE(r.result.protocol.isEmpty());
      r.result.protocol = base::decode(test::readFile(with.protocolFile), base::CodePage::Ansi1252);
    }
    setExportThreads(before);
    return r;
  };
  for (const bool lastWritten : {false, true}) {
    QVector<quint32> l = list;
    if (lastWritten) l.back() = 1;
    for (const int cancelAt : {1 << 30, 137}) {
      const Run alone = exportWith(0, l, cancelAt);
      const int least = cancelAt < l.size() ? 5 : 50;  // every kind of outcome, many times
      EXPECT_GT(alone.result.rated, least * 2);
      EXPECT_GT(alone.result.otherTrade, least);
      EXPECT_GT(alone.result.closed, least);
      EXPECT_GT(alone.result.missing, least);
      EXPECT_EQ(alone.result.cancelled, cancelAt < l.size());
      EXPECT_EQ(alone.file.endsWith("\r\n"), !lastWritten || cancelAt < l.size());
      EXPECT_GT(alone.result.protocol.size(), cancelAt < l.size() ? 1000 : 100000);  // many pieces
      for (const auto& [workers, streamed] : {std::pair{1, false}, {3, false}, {7, false}, {0, true}, {3, true}}) {
        SCOPED_TRACE(streamed ? "protocol written as the run goes" : "protocol kept");
        const Run ahead = exportWith(workers, l, cancelAt, streamed);
        EXPECT_EQ(ahead.file, alone.file) << workers;
        EXPECT_EQ(ahead.result.protocol, alone.result.protocol) << workers;
        EXPECT_EQ(ahead.result.processed, alone.result.processed);
        EXPECT_EQ(ahead.result.otherTrade, alone.result.otherTrade);
        EXPECT_EQ(ahead.result.closed, alone.result.closed);
        EXPECT_EQ(ahead.result.missing, alone.result.missing);
        EXPECT_EQ(ahead.result.rated, alone.result.rated);
        EXPECT_EQ(ahead.result.written, alone.result.written);
        EXPECT_EQ(ahead.result.cancelled, alone.result.cancelled);
      }
      // Threads the system refuses: the run works out itself what no worker takes.
      for (const int granted : {0, 2}) {
        base::ThreadsRefusedAfter refuse(granted);
        const Run refused = exportWith(7, l, cancelAt);
        EXPECT_EQ(refused.file, alone.file) << granted;
        EXPECT_EQ(refused.result.protocol, alone.result.protocol) << granted;
        EXPECT_FALSE(refused.result.failed);
        EXPECT_GT(refuse.refused(), 0);
      }
    }
  }
  EXPECT_TRUE(test::boxes().shown().isEmpty());
}

TEST_F(OdavExport, EscapeDuringTheRunAndTheTempFolderFallback) {
  test::ExchangeShell shell;
  OUT_ODAV_WND w(&shell);
  ASSERT_TRUE(w.SETUP());
  w.setPart(QStringLiteral("CHK4"), true);
  w.controlAs<QDateEdit>(QStringLiteral("DTP1"))->setDate(QDate(2026, 1, 1));
  w.HOLEDATEN();
  // The export folder cannot be made: a file stands where its parent should be.
  test::writeFile(dir.filePath(QStringLiteral("blocked")));
  G().GCIMEXPORTPFAD = dir.filePath(QStringLiteral("blocked/export")) + QLatin1Char('/');
  test::boxes().clear();
  // Escape from inside the run, at the first examinee: the run stops, the window closes after it.
  QTimer::singleShot(0, &w, [&w] { w.PSHCANCEL(); });
  w.PSHOK();
  EXPECT_TRUE(test::boxes().captions().contains(QStringLiteral("Pfadwechsel")));
  EXPECT_EQ(test::boxes().captions().last(), QStringLiteral("Abbruch"));
  EXPECT_EQ(G().GCIMEXPORTPFAD, G().GCTEMPPFAD);
  EXPECT_EQ(QFileInfo(w.resultFile()).absolutePath() + QLatin1Char('/'), G().GCTEMPPFAD);
  EXPECT_TRUE(test::readFile(w.resultFile()).isEmpty());
  EXPECT_TRUE(test::readFile(w.protocolFile()).endsWith("wurden bewertet 0"));
  EXPECT_FALSE(w.isEnded());  // one Escape: stopped, still open
  EXPECT_FALSE(G().GLABBRUCH);
  w.PSHCANCEL();
  EXPECT_TRUE(w.isEnded());
}

} // namespace

namespace {

// Repeaters whose part-2 area was kept from the earlier attempt, graded with
// a table that today's no longer is. Trade 1, group weights 50/20/20/10. The
// record names the earlier attempt's period (VPJAHR) and says how many rows
// each page had (ANFORD); a table of another period is never the one the
// area was graded with, even where its weights give the stored points again.
//  - 2019SO (the earlier attempt, VPJAHR: the tables the areas were graded
//    with): page 2 two rows 47/53, page 4 two rows 23/77;
//  - 2021SO (another period): page 2 three rows 30/65/5, page 4 three rows
//    40/30/30;
//  - 2023SO (today): one row of 100 on every page.
class OdavKept : public grading::testkit::DataPathTest {
protected:
  void SetUp() override {
    DataPathTest::SetUp();
    table("2019SO", {"47", "53"}, {"23", "77"});
    table("2021SO", {"30", "65", "5"}, {"40", "30", "30"});
    table("2023SO", {"100"}, {"100"});
  }
  void table(const QString& period, const QStringList& page2, const QStringList& page4) {
    grading::WeightRecords r(32);
    r[0][2] = r[10][2] = "100";
    for (int j = 0; j < page2.size(); ++j) r[5 + j][2] = page2[j];
    for (int j = 0; j < page4.size(); ++j) r[15 + j][2] = page4[j];
    const QStringList weights = {"50", "20", "20", "10"};
    for (int g = 0; g < 4; ++g)
      r[27 + g] = {QStringLiteral("GR%1").arg(g + 1), QStringLiteral("Gruppe %1").arg(g + 1), weights[g]};
    for (const char* trade : {"1", "1A"})
      ASSERT_TRUE(grading::testkit::writeWeightTable(
          dir.filePath(period + "/G2" + period + QLatin1String(trade) + ".DBF"), r));
  }
  static grading::PointArray rows(const QStringList& first, const QStringList& second) {
    grading::PointArray p;
    for (int e = 1; e <= 3; ++e) {
      p.at(e) = first[e - 1];
      p.at(3 + e) = second[e - 1];
    }
    return p;
  }
  static QString examined(const char* value, int weight, const char* grade) {
    return grading::buildPage2Record(grading::PointArray(), Exact(weight), Exact::parse(QLatin1String(value)),
                                     QLatin1String(grade));
  }
  static ExamineeRecord repeater(bool kunden) {
    ExamineeRecord r;
    r.name = QStringLiteral("Wieder, Holer");
    r.beruf = QStringLiteral("1");
    r.jahr = QStringLiteral("2022WI");
    r.jahrG = QStringLiteral("2023SO");
    r.vpjahr = QStringLiteral("2019SO");
    r.wh = QStringLiteral("21");
    r.stored.credit = QStringLiteral("28,00");
    r.stored.part1Percent = QStringLiteral("70,00");
    r.stored.weightedSums2 = QString(105, u' ');
    r.vneu = kunden;
    r.g[0] = examined("105", 50, "3");
    r.g[2] = examined("48", 20, "3");
    return r;
  }
  static OdavExportOptions options() {
    OdavExportOptions o;
    o.part = 2;
    o.trade = QStringLiteral("1");
    o.period = QStringLiteral("2023SO");
    return o;
  }
};

// 2008 rules, WiSo kept with a blank stored grade. Under 23/77 (two rows, as
// ANFORD says) the points 59/59/59 and 21/21/22 give each examiner
// 0,23 x 59 + 0,77 x 21 = 29,74 (the third 0,23 x 59 + 0,77 x 22 = 30,51),
// the area 29,74 + 29,74 + 30,51 = 89,99 of 300: below 90, grade 6; weighted
// at 10 the stored 9,00. Another period's three rows 40/30/30 give
// 0,40 x 177 + 0,30 x 64 = 90,00, also 9,00 weighted, but grade 5. A grade 6
// in WiSo fails the examinee (no 6 in areas 2 to 4), whatever else he has:
// area 1 105 of 150, areas 2 and 3 48 of 60 each (grade 3).
// Before the F6 save the record stores OK true; the save stores the
// window's verdict, OK false, and leaves the kept page as it is.
TEST_F(OdavKept, AKeptWisoAreaAtEightyNineNinetyNineFailsAsOnEveryRoad) {
  ExamineeRecord r = repeater(true);
  r.g[1] = examined("48", 20, "3");
  r.g[3] = grading::buildPage2Record(rows({"59", "59", "59"}, {"21", "21", "22"}), Exact(10), Exact(9), " ");
  r.g5g = QStringLiteral("   1");
  r.anford = QStringLiteral("     1112");
  r.stored.share = QStringLiteral("42,00");
  for (bool storedOk : {true, false}) {
    SCOPED_TRACE(storedOk ? "before the save (OK stored true)" : "after the save (OK stored false)");
    r.stored.pass = storedOk;
    const OdavExportOptions o = options();
    const ExamineeResult v = computeExaminee(r, o);
    ASSERT_EQ(v.pages.size(), 3);
    EXPECT_EQ(v.pages[2].number, 4);
    EXPECT_EQ(v.pages[2].grade, QStringLiteral("6"));
    EXPECT_FALSE(v.passed);
    EXPECT_EQ(v.bestd, QStringLiteral("N"));
    EXPECT_EQ(resultLine(r, v, o).get(Result::BESTD), QStringLiteral("N"));
    // Stored true: named beside today's; stored false (the save): nothing to name.
    EXPECT_EQ(v.storedOkDiffers, storedOk);
  }
}

// 2003 rules, area 2 kept with a stale stored grade "1". Under 47/53 (two
// rows, as ANFORD says) the points 66/66/67 and 94/94/94 give 0,47 x 199 +
// 0,53 x 282 = 93,53 + 149,46 = 242,99 of 300: below 243, grade 3; weighted
// at 20 the stored 48,60. Another period's three rows 30/65/5 give
// 59,70 + 183,30 = 243,00, also 48,60 weighted, but grade 2. The protocol
// names the stored 1 beside today's 3; the examinee passes either way
// (areas 105/150, 48,60 + 48 + 24 = 120,60 of 150, grades 3 3 3 3).
TEST_F(OdavKept, AKeptAreaAtTwoFortyTwoNinetyNineIsGradeThreeAsOnEveryRoad) {
  ExamineeRecord r = repeater(false);
  r.g[1] = grading::buildPage2Record(rows({"66", "66", "67"}, {"94", "94", "94"}), Exact(20), Exact::parse("48,60"), "1");
  r.g[3] = examined("24", 10, "3");
  r.g5g = QStringLiteral(" 1  ");
  r.anford = QStringLiteral("     1211");
  r.stored.share = QStringLiteral("43,10");
  r.stored.pass = true;
  const OdavExportOptions o = options();
  const ExamineeResult v = computeExaminee(r, o);
  ASSERT_EQ(v.pages.size(), 3);
  EXPECT_EQ(v.pages[0].number, 2);
  EXPECT_EQ(v.pages[0].grade, QStringLiteral("3"));
  EXPECT_EQ(v.staleGrades, QStringList{QStringLiteral("2:1|3")});
  EXPECT_TRUE(v.passed);
  EXPECT_EQ(v.bestd, QStringLiteral("J"));
}

} // namespace
