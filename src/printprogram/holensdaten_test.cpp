// The record computation on examinees made up here, every number worked out by
// hand from the weighting rows and points.
#include "printprogram/holensdaten.h"
#include "printprogram/csvtabelle.h"
#include "printprogram/fillers.h"

#include "grading/grading_testing.h"
#include "grading/pagerecords.h"

#include <QMap>

#include <gtest/gtest.h>

namespace qv::druck {
namespace {

using grading::Exact;
using grading::PointArray;
using grading::TextRows;

// HOLEGRUPPE's 8-row view of one page.
TextRows gruppe(const QString& name, const QStringList& weights, const QString& a1 = QString(),
                const QString& g = QStringLiteral("20"), const QString& a2 = QString()) {
  TextRows rows;
  int used = 0;
  for (int k = 0; k < 5; ++k) {
    const QString w = k < weights.size() ? weights[k] : QString();
    if (!w.isEmpty()) ++used;
    rows.append({QStringLiteral("U%1").arg(k + 1), QStringLiteral("Bereich %1").arg(k + 1), w});
  }
  rows.append({a1, QStringLiteral("Gespräch"), QStringLiteral("100")});
  rows.append({a2, QString(), QString::number(used)});
  rows.append({QString(), name, g});
  return rows;
}

// Points: one list of three per sub-area (k = 1..5), then the additional rows.
PointArray punkte(const QVector<QVector<int>>& rows, const QVector<int>& z1 = {}, const QVector<int>& z2 = {}) {
  PointArray a;
  for (int k = 0; k < rows.size(); ++k)
    for (int e = 0; e < 3; ++e) a.at(3 * k + e + 1) = QString::number(rows[k][e]);
  for (int e = 0; e < z1.size(); ++e) a.at(16 + e) = QString::number(z1[e]);
  for (int e = 0; e < z2.size(); ++e) a.at(19 + e) = QString::number(z2[e]);
  a.flag1 = !z1.isEmpty();
  a.flag2 = !z2.isEmpty();
  return a;
}

QString seite1(const PointArray& a) { return grading::buildPage1Record(a, Exact(20), std::nullopt, QStringLiteral(" ")); }
QString seite2(const PointArray& a, bool exempt = false) {
  return grading::buildPage2Record(a, Exact(25), std::nullopt, QStringLiteral(" "), exempt);
}

QStringList zeile(const ERGEBNIS& R, int r) {
  QStringList out;
  for (int c = 1; c <= 15; ++c) out << R(r, c);
  return out;
}
QStringList erwartet(const QString& text) { return text.split(u'|'); }

struct Quelle {
  QVector<TextRows> seiten;
  int aufrufe = 0;
  QVector<bool> withA;
  GRUPPENQUELLE fn() {
    return [this](int page, bool a, bool) {
      ++aufrufe;
      withA.append(a);
      return seiten.value(page - 1);
    };
  }
};

TEST(HolensDaten, Part1WithoutConversationEveryCell) {
  Quelle q;
  for (int p = 1; p <= 5; ++p) q.seiten.append(gruppe(QStringLiteral("Seite%1").arg(p), {"50", "50"}, "25"));
  NSDATEN d;
  for (int p = 0; p < 5; ++p) d.SEITE[p] = seite1(punkte({{60, 70, 80}, {40, 50, 60}}));
  const auto out = HOLENSDATEN(d, false, QStringLiteral("1"), false, q.fn());
  for (int p = 1; p <= 5; ++p) {
    EXPECT_EQ(zeile(out.R, 2 * p - 1),
              erwartet(QStringLiteral("Seite%1|50,00|60,00|70,00|180,00|1,00|180,00|300,00| | | | | | | ").arg(p)));
    EXPECT_EQ(zeile(out.R, 2 * p),
              erwartet("sit.GesprPhase| | | | | | |0,00|0,20|36,00|60,00|60,00|4|ausreichend| "));
  }
  EXPECT_EQ(zeile(out.R, 11), erwartet("Teil 1|0,40|24,00| | | | | | |180,00|300,00|60,00|4|ausreichend| "));
  for (int r = 12; r <= 15; ++r) EXPECT_EQ(zeile(out.R, r), erwartet(" | | | | | | | | | | | | | | "));
  EXPECT_EQ(q.aufrufe, 5);
}

// The conversation phases of part 1 (weights 20 and 25), each weighed with
// its own weight as the entry grading does: on page 1 phase 1 only, phase 2
// only and both; the other pages without conversation.
TEST(HolensDaten, Part1ConversationPhasesWithTheirOwnWeights) {
  struct Fall {
    const char* name;
    QVector<int> phase1, phase2;
    const char* zeile2;
    const char* punkte;
  };
  const Fall faelle[] = {
      {"TF", {60, 60, 60}, {}, "sit.GesprPhase|60,00|60,00|60,00|180,00|0,20|36,00|60,00|0,20|36,00|60,00|60,00|4|ausreichend| ",
       "180,00"},
      // Phase 2 alone is not averaged with an empty phase 1.
      {"FT", {}, {90, 90, 90}, "sit.GesprPhase|90,00|90,00|90,00|270,00|0,25|67,50|75,00|0,20|39,60|60,00|66,00|4|ausreichend| ",
       "183,60"},
      // (180 + 3 × (60 × 0,20 + 90 × 0,25)) / 1,45 = 195,52 points; the
      // examiners' columns show the average of the two phases by their
      // weights, (60 × 20 + 90 × 25) / 45 = 76,67, three of them 230,01,
      // times 0,45 = 103,50.
      {"TT", {60, 60, 60}, {90, 90, 90},
       "sit.GesprPhase|76,67|76,67|76,67|230,01|0,45|103,50|135,00|0,20|39,10|60,00|65,17|4|ausreichend| ", "183,10"},
  };
  for (const Fall& f : faelle) {
    Quelle q;
    for (int p = 1; p <= 5; ++p) q.seiten.append(gruppe(QStringLiteral("Seite%1").arg(p), {"50", "50"}, "20", "20", "25"));
    NSDATEN d;
    d.SEITE[0] = seite1(punkte({{60, 70, 80}, {40, 50, 60}}, f.phase1, f.phase2));
    for (int p = 1; p < 5; ++p) d.SEITE[p] = seite1(punkte({{60, 70, 80}, {40, 50, 60}}));
    const auto out = HOLENSDATEN(d, false, QStringLiteral("1"), false, q.fn());
    EXPECT_EQ(zeile(out.R, 2), erwartet(f.zeile2)) << f.name;
    // The other pages: multiplier the whole number 0, totals unchanged.
    EXPECT_EQ(zeile(out.R, 4), erwartet("sit.GesprPhase| | | | |0|0,00|0,00|0,20|36,00|60,00|60,00|4|ausreichend| "))
        << f.name;
    EXPECT_EQ(out.R(11, 10), f.punkte) << f.name;
    EXPECT_EQ(out.R(11, 12), (grading::Exact::parse(f.punkte) / 3).text(2)) << f.name;
  }
}

// The part-1 record gets each examiner's points of a page as the entry page
// shows them: (work + weighted conversation) / (1 + phase weights), rounded
// once. Both phases (20 and 25): the conversation is 20 x 0,20 + 30 x 0,25 =
// 11,50 per examiner, so examiner 1 has (50 + 11,50) / 1,45 = 42,41. The
// table's conversation cells show the averages of the phases by their
// weights, 11,50 / 0,45 = 25,556, printed so that they add up to the
// examiners' 34,50.
TEST(HolensDaten, Part1RecordTakesTheExaminersPointsAsTheEntryPageShowsThem) {
  Quelle q;
  for (int p = 1; p <= 5; ++p) q.seiten.append(gruppe(QStringLiteral("Seite%1").arg(p), {"50", "50"}, "20", "20", "25"));
  NSDATEN d;
  d.SEITE[0] = seite1(punkte({{60, 70, 80}, {40, 50, 60}}, {20, 20, 20}, {30, 30, 30}));
  for (int p = 1; p < 5; ++p) d.SEITE[p] = seite1(punkte({{60, 70, 80}, {40, 50, 60}}));
  const auto out = HOLENSDATEN(d, false, QStringLiteral("1"), false, q.fn());
  // Each rounded alone the three 25,556 would print 76,68, x 0,45 = 34,51
  // beside the examiners' 34,50: the first one prints 25,55.
  ASSERT_EQ(QStringList({out.R(2, 2), out.R(2, 3), out.R(2, 4), out.R(2, 5), out.R(2, 7)}),
            QStringList({"25,55", "25,56", "25,56", "76,67", "34,50"}));
  BERUFSANGABEN trade;
  trade.cBeruf = QStringLiteral("1");
  QMap<QString, QString> marks;
  for (const auto& [name, text] : NIEDERSCHRIFT_PAARE(PRUEFLING{}, out.R, false, false, trade)) marks[name] = text;
  EXPECT_EQ(marks.value("P11"), "42,41");
  EXPECT_EQ(marks.value("P21"), "49,31");
  EXPECT_EQ(marks.value("P31"), "56,21");
  // Pages without conversation: the work alone.
  EXPECT_EQ(marks.value("P12"), "50,00");
  EXPECT_EQ(marks.value("P35"), "70,00");
}

// The examiners' columns of the conversation row hold the points as entered,
// whatever the phase weights: one phase its points (75 at a weight of 7,5 is
// 75,00, not 75 x 0,075 rounded and divided back), two phases their average
// by the phases' weights (the plain average where they weigh the same):
// (100 x 7,5 + 92 x 12,5) / 20 = 95,00, (100 x 7,5 + 91 x 12,5) / 20 =
// 94,375, (93 x 7,5 + 94 x 12,5) / 20 = 93,625; (33 x 20 + 34 x 25) / 45 =
// 33,556, (34 x 20 + 35 x 25) / 45 = 34,556, 35. These columns are what the
// ESCAPE table hands over.
TEST(HolensDaten, ConversationColumnsHoldThePointsAsEntered) {
  struct Fall {
    const char* a1;
    const char* a2;
    QVector<int> phase1, phase2;
    const char* spalten;
  };
  const Fall faelle[] = {
      {"7,5", "12,5", {75, 76, 77}, {}, "75,00|76,00|77,00"},
      {"7,5", "12,5", {}, {75, 80, 81}, "75,00|80,00|81,00"},
      {"7,5", "12,5", {100, 100, 93}, {92, 91, 94}, "95,00|94,38|93,63"},
      {"20", "25", {33, 34, 35}, {34, 35, 35}, "33,56|34,56|35,00"},
  };
  for (const Fall& f : faelle) {
    Quelle q;
    for (int p = 1; p <= 5; ++p)
      q.seiten.append(gruppe(QStringLiteral("Seite%1").arg(p), {"50", "50"}, f.a1, "20", f.a2));
    NSDATEN d;
    d.SEITE[0] = seite1(punkte({{60, 70, 80}, {40, 50, 60}}, f.phase1, f.phase2));
    for (int p = 1; p < 5; ++p) d.SEITE[p] = seite1(punkte({{60, 70, 80}, {40, 50, 60}}));
    const auto out = HOLENSDATEN(d, false, QStringLiteral("1"), false, q.fn());
    EXPECT_EQ(zeile(out.R, 2).mid(1, 3).join(u'|'), QString::fromLatin1(f.spalten)) << f.a1 << " " << f.spalten;
    // The ESCAPE table hands the same over.
    EXPECT_EQ(csvZeilen(CSVART::Escape, out.R, false).value(1), "sit.GesprPhase;" + zeile(out.R, 2).mid(1, 3).join(u';') + u';');
  }
}

// The conversation row of a page with both phases adds up as printed: the
// examiners' columns are the average of the two phases by their weights
// (the plain average where they weigh the same), "Summe" is their sum,
// "err.Punkte" the sum times the phases' weights, the maximum 300 times
// those weights; the page's per cent is that of its points and maximum as
// printed. Every page: work rows 50/50 of 60, 70, 80 and 40, 50, 60, 180
// points; page weight 20 %, maximum 60,00. By hand:
// 1. Weights 20 and 25, phases 80, 60, 63 and 58, 38, 41 (the columns
//    69,00 + 49,00 + 52,00 once printed beside 166,33): (80 x 20 + 58 x 25)
//    / 45 = 67,78, (60 x 20 + 38 x 25) / 45 = 47,78, (63 x 20 + 41 x 25) /
//    45 = 50,78; 166,34 x 0,45 = 74,85 of 135,00. The page (180 + 74,85) /
//    1,45 = 175,76 of 300 x 0,20 = 35,15 of 60,00: 58,58 % (grade 4 as
//    the exact 175,76 / 3 = 58,59 %).
// 2. Both phases weigh 20 (the plain average): 69 + 49 + 52 = 170,00 x 0,40
//    = 68,00 of 120,00; the page 248 / 1,4 = 177,14 x 0,2 = 35,43: 59,05 %.
// 3. Weights 7,5 and 12,5, phases 100, 100, 93 and 92, 91, 94: 95,00,
//    94,38 (94,375), 93,63 (93,625): 283,01 x 0,20 = 56,60 of 60,00. The
//    page counts each examiner's weighted conversation rounded, 19,00 +
//    18,88 + 18,73 = 56,61: (180 + 56,61) / 1,2 = 197,18 x 0,2 = 39,44:
//    65,73 %.
// 4. One phase weighing 7,5, points 75, 76, 77 as entered: 228,00 x 0,075
//    (printed with its three decimals) = 17,10 of 22,50. The page (180 +
//    5,63 + 5,70 + 5,78) / 1,075 = 183,36 x 0,2 = 36,67: 61,12 %.
TEST(HolensDaten, Part1ConversationRowAddsUpAsPrinted) {
  struct Fall {
    const char *a1, *a2;
    QVector<int> phase1, phase2;
    const char* zeile2;
  };
  const Fall faelle[] = {
      {"20", "25", {80, 60, 63}, {58, 38, 41},
       "sit.GesprPhase|67,78|47,78|50,78|166,34|0,45|74,85|135,00|0,20|35,15|60,00|58,58|4|ausreichend| "},
      {"20", "20", {80, 60, 63}, {58, 38, 41},
       "sit.GesprPhase|69,00|49,00|52,00|170,00|0,40|68,00|120,00|0,20|35,43|60,00|59,05|4|ausreichend| "},
      {"7,5", "12,5", {100, 100, 93}, {92, 91, 94},
       "sit.GesprPhase|95,00|94,38|93,63|283,01|0,20|56,60|60,00|0,20|39,44|60,00|65,73|4|ausreichend| "},
      {"7,5", "12,5", {75, 76, 77}, {},
       "sit.GesprPhase|75,00|76,00|77,00|228,00|0,075|17,10|22,50|0,20|36,67|60,00|61,12|4|ausreichend| "},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.zeile2);
    Quelle q;
    for (int p = 1; p <= 5; ++p) q.seiten.append(gruppe(QStringLiteral("Seite%1").arg(p), {"50", "50"}, f.a1, "20", f.a2));
    NSDATEN d;
    d.SEITE[0] = seite1(punkte({{60, 70, 80}, {40, 50, 60}}, f.phase1, f.phase2));
    for (int p = 1; p < 5; ++p) d.SEITE[p] = seite1(punkte({{60, 70, 80}, {40, 50, 60}}));
    const auto out = HOLENSDATEN(d, false, QStringLiteral("1"), false, q.fn());
    EXPECT_EQ(zeile(out.R, 2), erwartet(f.zeile2));
    // The CSV table prints the same row.
    EXPECT_EQ(csvZeilen(CSVART::Tabelle, out.R, false).value(1), QString::fromLatin1(f.zeile2).replace(u'|', u';'));
  }
}

// A part-1 page's per cent is that of its points and maximum as printed. By
// hand, page 1 weighs 15 % (maximum 45,00), the others as written:
// 1. Rows 30/70, examiners 53, 54, 54 and 60 each: 0,3 x 161 + 0,7 x 180 =
//    174,30 of 300, x 0,15 = 26,145, printed 26,15; 26,15 x 100 / 45 =
//    58,11 % (174,30 / 3 = 58,10 %, grade 4 both).
// 2. At a grade limit, rows 1/99, examiners 1, 0, 0 and 68, 68, 67: 0,01 +
//    0,99 x 203 = 200,98 of 300 (66,99 %, grade 4), x 0,15 = 30,147,
//    printed 30,15, which is 67,00 % of 45,00 and would read as grade 3. The
//    grade is that of the exact points, and the per cent beside it stays
//    the one that grade is of: 66,99.
TEST(HolensDaten, Part1PerCentIsThatOfThePrintedPointsAndMaximum) {
  struct Fall {
    QStringList gewichte;
    QVector<QVector<int>> punkte;
    const char* spalten;  // columns 9 to 14 of row 2
  };
  const Fall faelle[] = {
      {{"30", "70"}, {{53, 54, 54}, {60, 60, 60}}, "0,15|26,15|45,00|58,11|4|ausreichend"},
      {{"1", "99"}, {{1, 0, 0}, {68, 68, 67}}, "0,15|30,15|45,00|66,99|4|ausreichend"},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.spalten);
    Quelle q;
    q.seiten.append(gruppe(QStringLiteral("Seite1"), f.gewichte, QString(), "15"));
    const QStringList g = {"15", "20", "25", "25"};
    for (int p = 2; p <= 5; ++p) q.seiten.append(gruppe(QStringLiteral("Seite%1").arg(p), {"50", "50"}, QString(), g[p - 2]));
    NSDATEN d;
    d.SEITE[0] = seite1(punkte(f.punkte));
    for (int p = 1; p < 5; ++p) d.SEITE[p] = seite1(punkte({{60, 70, 80}, {40, 50, 60}}));
    const auto out = HOLENSDATEN(d, false, QStringLiteral("1"), false, q.fn());
    EXPECT_EQ(zeile(out.R, 2).mid(8, 6).join(u'|'), QString::fromLatin1(f.spalten));
  }
}

// Page weights of 12,5 %: each maximum is 37,50 and the part's 300, not 301.
TEST(HolensDaten, Part1MaximaFromTheRealWeights) {
  Quelle q;
  const QStringList g = {"12,5", "12,5", "25", "25", "25"};
  for (int p = 1; p <= 5; ++p) q.seiten.append(gruppe(QStringLiteral("Seite%1").arg(p), {"100"}, "20", g[p - 1]));
  NSDATEN d;
  for (int p = 0; p < 5; ++p) d.SEITE[p] = seite1(punkte({{60, 70, 80}}));
  const auto out = HOLENSDATEN(d, false, QStringLiteral("1"), false, q.fn());
  EXPECT_EQ(QStringList({out.R(2, 10), out.R(2, 11), out.R(2, 12)}), QStringList({"26,25", "37,50", "70,00"}));
  EXPECT_EQ(QStringList({out.R(11, 10), out.R(11, 11), out.R(11, 12), out.R(11, 3)}),
            QStringList({"210,00", "300,00", "70,00", "28,00"}));
}

// The part-1 page with both conversation phases: its total is the page's
// points of 300 as the entry page reports them (rounded to the cent) times
// the page's factor, and the page row prints those points, so that every
// printed total follows from the figures beside it. Every page: rows 50/50,
// examiners 70, 73, 76 on both (219,00 of 300), phases weighing 20 and 25,
// phase 1 79, 80, 80 and phase 2 80, 80, 80. By hand:
// - the conversation row: (79 x 20 + 80 x 25) / 45 = 79,56, 80,00, 80,00,
//   239,56 x 0,45 = 107,80 of 135,00;
// - the page: each examiner's weighted conversation 79 x 0,20 + 80 x 0,25 =
//   35,80, 36,00, 36,00, together 107,80; (219,00 + 107,80) / 1,45 =
//   225,3793, reported as 225,38 of 300 (75,13 %, grade 3); the examiners
//   (70 + 35,80) / 1,45 = 72,97, 109 / 1,45 = 75,17, 112 / 1,45 = 77,24;
// - the totals by page weight (rows of the table below): 10 % 225,38 x
//   0,10 = 22,54 of 30,00, 20 % 45,08 of 60,00, 25 % 225,38 x 0,25 = 56,345,
//   56,35 of 75,00 (the unrounded 225,3793 x 0,25 = 56,34 would not be the
//   entry window's); each 75,13 %;
// - part 1: 22,54 + 45,08 + 56,35 + 45,08 + 56,35 = 225,40 of 300, 75,13 %,
//   grade 3, credit 75,1333 x 0,4 = 30,05.
TEST(HolensDaten, ThePartOnePageWithBothConversationPhasesAddsUpFromItsPrintedFigures) {
  struct Seite {
    const char* gewicht;
    const char* faktor;
    const char* punkte;  // the page's total
    const char* hoechst;
  };
  const Seite seiten[] = {
      {"10", "0,10", "22,54", "30,00"}, {"20", "0,20", "45,08", "60,00"}, {"25", "0,25", "56,35", "75,00"},
      {"20", "0,20", "45,08", "60,00"}, {"25", "0,25", "56,35", "75,00"},
  };
  Quelle q;
  for (int p = 1; p <= 5; ++p)
    q.seiten.append(gruppe(QStringLiteral("Seite%1").arg(p), {"50", "50"}, "20", seiten[p - 1].gewicht, "25"));
  NSDATEN d;
  for (int p = 0; p < 5; ++p) d.SEITE[p] = seite1(punkte({{70, 73, 76}, {70, 73, 76}}, {79, 80, 80}, {80, 80, 80}));
  // Page 5 as an earlier version stored it, a total 0,01 above its points'
  // (51,91 beside 207,61 x 0,25 once): the record prints what its points give.
  d.SEITE[4] = grading::buildPage1Record(punkte({{70, 73, 76}, {70, 73, 76}}, {79, 80, 80}, {80, 80, 80}), Exact(25),
                                         Exact::parse(QStringLiteral("56,36")), QStringLiteral("3"));
  const auto out = HOLENSDATEN(d, false, QStringLiteral("1"), false, q.fn());
  BERUFSANGABEN trade;
  trade.cBeruf = QStringLiteral("1");
  QMap<QString, QString> marks;
  for (const auto& [name, text] : NIEDERSCHRIFT_PAARE(PRUEFLING{}, out.R, false, false, trade)) marks[name] = text;
  const QStringList csv = csvZeilen(CSVART::Tabelle, out.R, false);
  for (int p = 1; p <= 5; ++p) {
    const Seite& s = seiten[p - 1];
    SCOPED_TRACE(s.gewicht);
    const QString seite = QStringLiteral("Seite%1|70,00|73,00|76,00|219,00|1,00|219,00|300,00| |225,38| | | | | ").arg(p);
    const QString gespraech =
        QStringLiteral("sit.GesprPhase|79,56|80,00|80,00|239,56|0,45|107,80|135,00|%1|%2|%3|75,13|3|befriedigend| ")
            .arg(QLatin1String(s.faktor), QLatin1String(s.punkte), QLatin1String(s.hoechst));
    EXPECT_EQ(zeile(out.R, 2 * p - 1), erwartet(seite));
    EXPECT_EQ(zeile(out.R, 2 * p), erwartet(gespraech));
    // The CSV table prints the same rows.
    EXPECT_EQ(csv.value(2 * p - 2), QString(seite).replace(u'|', u';'));
    EXPECT_EQ(csv.value(2 * p - 1), QString(gespraech).replace(u'|', u';'));
    // The examination record: the same points, factor and total, and the
    // examiners' points adding up to the page's.
    const QString n = QString::number(p);
    EXPECT_EQ(QStringList({marks["S" + n], marks["F" + n], marks["SF" + n], marks["M" + n], marks["XP" + n], marks["N" + n]}),
              QStringList({"225,38", s.faktor, s.punkte, s.hoechst, "75,13", "3"}));
    EXPECT_EQ(QStringList({marks["P1" + n], marks["P2" + n], marks["P3" + n]}), QStringList({"72,97", "75,17", "77,24"}));
    // Read as a reader of the printed figures reads them: work and
    // conversation over 1 + the phases' weights give the page's points to
    // the cent, those times the factor its total.
    const Exact work = Exact::parse(out.R(2 * p - 1, 7)), talk = Exact::parse(out.R(2 * p, 7));
    const Exact points = Exact::parse(out.R(2 * p - 1, 10));
    EXPECT_EQ(((work + talk) / (Exact(1) + Exact::parse(out.R(2 * p, 6)))).rounded(2), points);
    EXPECT_EQ((points * Exact::parse(out.R(2 * p, 9))).rounded(2), Exact::parse(out.R(2 * p, 10)));
  }
  EXPECT_EQ(zeile(out.R, 11), erwartet("Teil 1|0,40|30,05| | | | | | |225,40|300,00|75,13|3|befriedigend| "));
  EXPECT_EQ(QStringList({marks["SF6"], marks["M6"], marks["XP6"], marks["N6"], marks["P40"]}),
            QStringList({"225,4", "300,0", "75,13", "3", "30,05"}));
}

// A part-1 page with both conversation phases (20 and 25) whose examiners'
// averages, each rounded alone, add up to a cent below their exact sum: the
// conversation row prints them to the cent of that sum, so that its points
// are the page's conversation points, and the page's points of 300 and its
// total follow from the figures printed. By hand (rows 50/50, each examiner
// the same points on both rows):
// - work 74, 75, 75 = 224,00; phase 1 50, 50, 59, phase 2 56, 58, 67: the
//   examiners' conversation 50 x 0,20 + 56 x 0,25 = 24,00, 24,50, 28,55,
//   together 77,05; their averages 24,00 / 0,45 = 53,333, 54,444, 63,444
//   (171,222), printed 53,33, 54,45, 63,44 = 171,22 (each rounded alone
//   171,21, x 0,45 = 77,04); 171,22 x 0,45 = 77,049 = 77,05; the page
//   (224,00 + 77,05) / 1,45 = 207,62 (from 77,04: 207,61); at 20 % 41,52 of
//   60,00, 69,20 %, grade 3; the examiners (74 + 24,00) / 1,45 = 67,59,
//   99,50 / 1,45 = 68,62, 103,55 / 1,45 = 71,41;
// - work 69, 70, 70 = 209,00; phase 1 50, 50, 62, phase 2 56, 58, 70:
//   24,00 + 24,50 + 29,90 = 78,40; averages 53,333, 54,444, 66,444,
//   printed 53,33, 54,45, 66,44 = 174,22 (alone 174,21, x 0,45 = 78,39);
//   174,22 x 0,45 = 78,399 = 78,40; (209,00 + 78,40) / 1,45 = 198,21 (from
//   78,39: 198,20); at 25 % 49,55 of 75,00, 66,07 %, grade 4; the examiners
//   93,00 / 1,45 = 64,14, 94,50 / 1,45 = 65,17, 99,90 / 1,45 = 68,90.
TEST(HolensDaten, APartOneConversationRowWhoseAveragesLoseACentPrintsThePagesPoints) {
  struct Fall {
    QVector<int> arbeit, phase1, phase2;
    const char* gewicht;
    const char* seite;
    const char* gespraech;
    QStringList niederschrift;  // P1, P2, P3, S, F, SF of the record
  };
  const Fall faelle[] = {
      {{74, 75, 75}, {50, 50, 59}, {56, 58, 67}, "20", "Seite1|74,00|75,00|75,00|224,00|1,00|224,00|300,00| |207,62| | | | | ",
       "sit.GesprPhase|53,33|54,45|63,44|171,22|0,45|77,05|135,00|0,20|41,52|60,00|69,20|3|befriedigend| ",
       {"67,59", "68,62", "71,41", "207,62", "0,20", "41,52"}},
      {{69, 70, 70}, {50, 50, 62}, {56, 58, 70}, "25", "Seite1|69,00|70,00|70,00|209,00|1,00|209,00|300,00| |198,21| | | | | ",
       "sit.GesprPhase|53,33|54,45|66,44|174,22|0,45|78,40|135,00|0,25|49,55|75,00|66,07|4|ausreichend| ",
       {"64,14", "65,17", "68,90", "198,21", "0,25", "49,55"}},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.seite);
    Quelle q;
    for (int p = 1; p <= 5; ++p)
      q.seiten.append(gruppe(QStringLiteral("Seite%1").arg(p), {"50", "50"}, "20", p == 1 ? f.gewicht : "20", "25"));
    NSDATEN d;
    d.SEITE[0] = seite1(punkte({f.arbeit, f.arbeit}, f.phase1, f.phase2));
    for (int p = 1; p < 5; ++p) d.SEITE[p] = seite1(punkte({{60, 70, 80}, {40, 50, 60}}));
    const auto out = HOLENSDATEN(d, false, QStringLiteral("1"), false, q.fn());
    EXPECT_EQ(zeile(out.R, 1), erwartet(f.seite));
    EXPECT_EQ(zeile(out.R, 2), erwartet(f.gespraech));
    const QStringList csv = csvZeilen(CSVART::Tabelle, out.R, false);
    EXPECT_EQ(csv.value(0), QString(f.seite).replace(u'|', u';'));
    EXPECT_EQ(csv.value(1), QString(f.gespraech).replace(u'|', u';'));
    BERUFSANGABEN trade;
    trade.cBeruf = QStringLiteral("1");
    QMap<QString, QString> marks;
    for (const auto& [name, text] : NIEDERSCHRIFT_PAARE(PRUEFLING{}, out.R, false, false, trade)) marks[name] = text;
    EXPECT_EQ(QStringList({marks["P11"], marks["P21"], marks["P31"], marks["S1"], marks["F1"], marks["SF1"]}), f.niederschrift);
    // As a reader of the printed figures reads them: the columns add up, the
    // sum times the multiplier is the row's points, work and conversation
    // over 1 + the multiplier the page's points, those times the factor its
    // total.
    const auto zahl = [&](int r, int c) { return Exact::parse(out.R(r, c)); };
    EXPECT_EQ(zahl(2, 2) + zahl(2, 3) + zahl(2, 4), zahl(2, 5));
    EXPECT_EQ((zahl(2, 5) * zahl(2, 6)).rounded(2), zahl(2, 7));
    EXPECT_EQ(((zahl(1, 7) + zahl(2, 7)) / (Exact(1) + zahl(2, 6))).rounded(2), zahl(1, 10));
    EXPECT_EQ((zahl(1, 10) * zahl(2, 9)).rounded(2), zahl(2, 10));
  }
}

// Part 2, trades 1 to 5: page 1 with work part (30/30) and "Fachgespräch" (40),
// pages 2 to 4 with one sub-area each; page 2 with an oral examination.
struct Teil2 {
  Quelle q;
  NSDATEN d;
  Teil2(QVector<int> seite3 = {45, 45, 45}, QString g = QStringLiteral("20")) {
    q.seiten.append(gruppe("Kundenauftrag", {"30", "30", "40"}, QString(), "50"));
    q.seiten.append(gruppe("Seite2", {"100"}, QString(), g));
    q.seiten.append(gruppe("Seite3", {"100"}, QString(), g));
    q.seiten.append(gruppe("WiSo", {"100"}, QString(), "10"));
    d.SEITE[0] = seite2(punkte({{60, 60, 60}, {90, 90, 90}, {80, 80, 80}}));
    d.SEITE[1] = seite2(punkte({{60, 60, 60}}, {90, 90, 90}));
    d.SEITE[2] = seite2(punkte({seite3}));
    d.SEITE[3] = seite2(punkte({{75, 75, 75}}));
    d.STORED.part1Percent = QStringLiteral("80.00");
    d.STORED.part1Share = QStringLiteral("32.00");
  }
};

// "Ergebnis Kundenauftrag" is the sum of the two rows above it as printed,
// column by column, and its per cent that of the summed points and maximum
// (beside the page's grade, the grade of its exact points). By hand:
// 1. Older regulation (factor 1), rows 30,5/39,5 and the discussion 30:
//    the work row's examiners (60 x 0,305 + 64 x 0,395) / 0,7 = 43,58 / 0,7
//    = 62,26, 43,65 / 0,7 = 62,36 (68, 58), 45,14 / 0,7 = 64,49 (69, 61):
//    189,11 x 0,70 = 132,38 of 210; the discussion 270 x 0,30 = 81,00 of
//    90. The result 132,38 + 81,00 = 213,38 of 300, 71,13 % (the exact
//    page 43,58 + 43,65 + 45,14 + 81 = 213,37 is 71,12 %, grade 3 both).
// 2. The same under the 2008 regulation (factor 2,50): 132,38 x 2,5 =
//    330,95 and 81,00 x 2,5 = 202,50 give 533,45 of 525 + 225 = 750,
//    71,13 %; err.Punkte 132,38 + 81,00 = 213,38 of 300.
// 3. Rows 25/35/40, every examiner 60, 61, 80: the work row 3 x 60,58
//    (36,35 / 0,6) = 181,74 x 0,6 = 109,04, the discussion 240 x 0,4 =
//    96,00: 205,04 of 300, 68,35 % (the exact page 205,05 is 68,35 % too).
// The record's bookmarks take the same cells (SFK, XPK, KP0).
TEST(HolensDaten, TheCustomerOrdersResultRowIsTheSumOfItsRowsAsPrinted) {
  struct Fall {
    const char* name;
    QStringList gewichte;
    QVector<QVector<int>> punkte;
    bool vneu;
    QString zeile1, zeile2, ergebnis;  // columns 7 to 12 of rows 1 and 2, 7 to 14 of row 3
  };
  const Fall faelle[] = {
      {"older regulation", {"30,5", "39,5", "30"}, {{60, 68, 69}, {64, 58, 61}, {90, 90, 90}}, false,
       "132,38|210,00|1,00|132,38|210,00|63,04", "81,00|90,00|1,00|81,00|90,00|90,00",
       "213,38|300,00|1,00|213,38|300,00|71,13|3|befriedigend"},
      {"2008", {"30,5", "39,5", "30"}, {{60, 68, 69}, {64, 58, 61}, {90, 90, 90}}, true,
       "132,38|210,00|2,50|330,95|525,00|63,04", "81,00|90,00|2,50|202,50|225,00|90,00",
       "213,38|300,00|2,50|533,45|750,00|71,13|3|befriedigend"},
      {"rows 25/35/40", {"25", "35", "40"}, {{60, 60, 60}, {61, 61, 61}, {80, 80, 80}}, false,
       "109,04|180,00|1,00|109,04|180,00|60,58", "96,00|120,00|1,00|96,00|120,00|80,00",
       "205,04|300,00|1,00|205,04|300,00|68,35|3|befriedigend"},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.name);
    Teil2 t;
    t.d.VNEU = f.vneu;
    t.q.seiten[0] = gruppe("Kundenauftrag", f.gewichte, QString(), "50");
    t.d.SEITE[0] = seite2(punkte(f.punkte));
    const auto out = HOLENSDATEN(t.d, true, QStringLiteral("1"), false, t.q.fn());
    EXPECT_EQ(zeile(out.R, 1).mid(6, 6).join(u'|'), f.zeile1);
    EXPECT_EQ(zeile(out.R, 2).mid(6, 6).join(u'|'), f.zeile2);
    EXPECT_EQ(zeile(out.R, 3).mid(6, 8).join(u'|'), f.ergebnis);
    BERUFSANGABEN trade;
    trade.cBeruf = QStringLiteral("1");
    trade.aBerufe = QStringList(7, QStringLiteral("Beruf"));
    QMap<QString, QString> marks;
    for (const auto& [name, text] : NIEDERSCHRIFT_PAARE(PRUEFLING{}, out.R, true, true, trade)) marks[name] = text;
    const QStringList e = f.ergebnis.split(u'|');
    EXPECT_EQ(QStringList({marks.value("SFK"), marks.value("XPK"), marks.value("KXP"), marks.value("HPK"), marks.value("KP0")}),
              QStringList({e[0], e[3], e[3], e[4], e[5]}));
  }
}

TEST(HolensDaten, Part2OlderRegulationWithOralExamination) {
  Teil2 t;
  const auto out = HOLENSDATEN(t.d, true, QStringLiteral("1"), false, t.q.fn());
  const ERGEBNIS& R = out.R;
  EXPECT_EQ(zeile(R, 1), erwartet("Kundenauftrag|75,00|75,00|75,00|225,00|0,60|135,00|180,00|1,00|135,00|180,00|75,00|3|befriedigend|X"));
  EXPECT_EQ(zeile(R, 2), erwartet("Fachgespräch|80,00|80,00|80,00|240,00|0,40|96,00|120,00|1,00|96,00|120,00|80,00|3|befriedigend|X"));
  EXPECT_EQ(zeile(R, 3), erwartet("Ergebnis Kundenauftrag|0,50|38,50| | | |231,00|300,00|1,00|231,00|300,00|77,00|3|befriedigend|X"));
  EXPECT_EQ(zeile(R, 4), erwartet("Seite2|60,00|60,00|60,00|180,00|2,00|360,00|600,00| | | | | | |X"));
  EXPECT_EQ(zeile(R, 5), erwartet("mündlich|90,00|90,00|90,00|270,00|1,00|270,00|300,00|1,00|630,00|900,00|70,00|3|befriedigend|X"));
  // Only another page had an oral examination: the page's own sum once more.
  EXPECT_EQ(zeile(R, 7), erwartet("mündlich| | | | |1,00|135,00|300,00|1,00|405,00|900,00|45,00|5|mangelhaft|X"));
  EXPECT_EQ(zeile(R, 9), erwartet("mündlich| | | | |1,00|225,00|300,00|0,50|337,50|450,00|75,00|3|befriedigend|X"));
  EXPECT_EQ(zeile(R, 10), erwartet("Ergebnis Block 2|0,50|30,50| | | | | | |1372,50|2250,00|61,00|4|ausreichend|X"));
  EXPECT_EQ(zeile(R, 11), erwartet("Teil 2| | | | | | | | | | |69,00|3|befriedigend|X"));
  EXPECT_EQ(zeile(R, 12), erwartet("Teil 1|0,40|32,00| | | | | | | | |80,00|3|befriedigend|X"));
  EXPECT_EQ(zeile(R, 13), erwartet("Gesamtergebnis|0,60|41,40| | | | | | | | |73,40|3|befriedigend|X"));
  EXPECT_EQ(zeile(R, 14), erwartet(" | | | | | | | | | | | | | | "));
  EXPECT_EQ(zeile(R, 15), erwartet(" | | | | | | | | | | | | | | "));
  EXPECT_TRUE(out.lTeil2Bestanden);
  EXPECT_TRUE(out.lGesamtBestanden);
}

TEST(HolensDaten, FactorsOfTheTwoRegulations) {
  struct Fall { bool vneu; bool it; QStringList factors; };
  const Fall faelle[] = {
      {true, false, {"2,50", "2,50", "1,25", "1,25", "1,00"}},
      {false, false, {"1,00", "1,00", "1,00", "1,00", "0,50"}},
  };
  for (const auto& f : faelle) {
    Teil2 t;
    t.d.VNEU = f.vneu;
    const auto out = HOLENSDATEN(t.d, true, f.it ? QStringLiteral("6") : QStringLiteral("1"), false, t.q.fn());
    EXPECT_EQ(QStringList({out.R(1, 9), out.R(2, 9), out.R(5, 9), out.R(7, 9), out.R(9, 9)}), f.factors) << f.vneu;
    EXPECT_EQ(out.lNeu, f.vneu);
    // The 2008 regulation reads the "A" tables, the older one the plain ones.
    for (bool a : t.q.withA) EXPECT_EQ(a, f.vneu);
    if (f.vneu) {
      EXPECT_EQ(out.R(3, 2), "0,50");   // page-1 weight as a fraction
      EXPECT_EQ(out.R(10, 2), "0,50");  // sum of the weights of pages 2 to 4 (20 + 20 + 10)
    }
  }
}

// "Ergebnis Block 2" of the 2008 regulation: the per cent is the entry
// grading's, the pages' points over their maxima with the page weights
// 20/20/10: page 2 (60 each, oral 90) (2 x 180 + 270) / 3 = 210 x 0,20 =
// 42,00 of 60; page 3 135 x 0,20 = 27,00 of 60; page 4 225 x 0,10 = 22,50 of
// 30; 91,50 of 150 = 61,00 %. The rows weigh the pages 1,25/1,25/1 instead:
// 630 x 1,25 + 405 x 1,25 + 675 x 1 = 1968,75 of 1125 + 1125 + 900 = 3150
// (62,50 %). The row keeps the maximum 3150 and shows the block's points on
// that scale, 61 % of 3150 = 1921,50, so that points / maximum is its per cent.
TEST(HolensDaten, Block2Of2008AgreesInItsThreeColumns) {
  Teil2 t;
  t.d.VNEU = true;
  const auto out = HOLENSDATEN(t.d, true, QStringLiteral("1"), false, t.q.fn());
  EXPECT_EQ(QStringList({out.R(10, 10), out.R(10, 11), out.R(10, 12), out.R(10, 13)}),
            QStringList({"1921,50", "3150,00", "61,00", "4"}));
  const QStringList cells = csvZeilen(CSVART::Tabelle, out.R, true).value(9).split(u';');
  EXPECT_EQ(cells.mid(9, 3).join(u';'), "1921,50;3150,00;61,00");
  // The older regulation weighs the rows 1/1/0,5 as its pages 20/20/10: the
  // sums stand as they are (1372,50 of 2250 = 61,00 %).
  Teil2 old;
  const auto before = HOLENSDATEN(old.d, true, QStringLiteral("1"), false, old.q.fn());
  EXPECT_EQ(QStringList({before.R(10, 10), before.R(10, 11), before.R(10, 12)}), QStringList({"1372,50", "2250,00", "61,00"}));
}

// "Ergebnis Block 2" where the page weights are in the proportions of the
// rows' maxima (older regulation: pages 20/20/10 and factors 1/1/0,5): its
// points and maximum are the sums of the rows as printed, its per cent
// theirs. By hand: page 2 630,00 of 900 (as above); page 3 rows 1/99,
// examiners 23, 23, 23 and 45, 45, 46: 0,01 x 69 + 0,99 x 136 = 135,33 of
// 300, three times (another page had an oral examination) 405,99 of 900;
// page 4 337,50 of 450. The block 630,00 + 405,99 + 337,50 = 1373,49 of
// 2250, 61,04 % (the pages' points at their weights 42,00 + 27,07 (27,066)
// + 22,50 = 91,57 of 150 are 61,05 %, grade 4 both).
TEST(HolensDaten, Block2IsTheSumOfItsRowsAsPrinted) {
  Teil2 t;
  t.q.seiten[2] = gruppe("Seite3", {"1", "99"}, QString(), "20");
  t.d.SEITE[2] = seite2(punkte({{23, 23, 23}, {45, 45, 46}}));
  const auto out = HOLENSDATEN(t.d, true, QStringLiteral("1"), false, t.q.fn());
  EXPECT_EQ(zeile(out.R, 7).mid(9, 3).join(u'|'), "405,99|900,00|45,11");
  EXPECT_EQ(zeile(out.R, 10).mid(9, 4).join(u'|'), "1373,49|2250,00|61,04|4");
}

TEST(HolensDaten, ItTradeIgnoresTheNewRegulation) {
  Quelle q;
  q.seiten.append(gruppe("Teil A", {"30", "30", "40"}, QString(), "50"));
  const QStringList g = {"20", "20", "10"};
  for (int p = 2; p <= 4; ++p) q.seiten.append(gruppe(QStringLiteral("S%1").arg(p), {"100"}, QString(), g[p - 2]));
  NSDATEN d;
  d.VNEU = true;
  d.SEITE[0] = seite2(punkte({{60, 60, 60}, {90, 90, 90}, {80, 80, 80}}));
  for (int p = 1; p < 4; ++p) d.SEITE[p] = seite2(punkte({{60, 60, 60}}));
  const auto out = HOLENSDATEN(d, true, QStringLiteral("6"), false, q.fn());
  EXPECT_FALSE(out.lNeu);
  EXPECT_EQ(zeile(out.R, 1), erwartet("Teil A|60,00|60,00|60,00|180,00|0,30|54,00|90,00|1,00|54,00|90,00|60,00|4|ausreichend|X"));
  EXPECT_EQ(zeile(out.R, 2), erwartet("Teil A|90,00|90,00|90,00|270,00|0,30|81,00|90,00|1,00|81,00|90,00|90,00|2|gut|X"));
  EXPECT_EQ(zeile(out.R, 3), erwartet("Fachgespräch|80,00|80,00|80,00|240,00|0,40|96,00|120,00|1,00|96,00|120,00|80,00|3|befriedigend|X"));
  EXPECT_EQ(zeile(out.R, 4), erwartet("Ergebnis Teil A|0,50|38,50| | | |231,00|300,00|1,00|231,00|300,00|77,00|3|befriedigend|X"));
  EXPECT_EQ(out.R(5, 1), "S2");
  EXPECT_EQ(out.R(6, 9), "1,00");
  EXPECT_EQ(out.R(10, 9), "0,50");
  EXPECT_EQ(out.R(11, 1), "Ergebnis Teil 2");
  EXPECT_EQ(out.R(11, 12), "60,00");
  EXPECT_EQ(out.R(12, 1), "Gesamtergebnis");
  EXPECT_EQ(out.R(12, 12), "68,50");  // 38,50 + 0,50 × 60
  for (int r = 1; r <= 15; ++r) EXPECT_NE(out.R(r, 14), "nicht bestanden");
}

// An IT part A of five sub-areas 20/20/15/20/25: the table shows rows 1, 2
// and the discussion (row 5) only. Each examiner 80, 70, 60, 90, 75: the
// page 16 + 14 + 9 + 18 + 18,75 = 75,75 each, 227,25 of 300, 75,75 %. The
// rows shown: 48 of 60, 42 of 60, 56,25 of 75; their maxima add up to 195.
// The result row: 75,75 % of 195 = 147,7125, 147,71 points of 195 (never
// the page's 227,25 beside the maximum 195).
TEST(HolensDaten, ItPartAOfFiveSubAreasHasPointsThatFitItsMaximum) {
  Quelle q;
  q.seiten.append(gruppe("Teil A", {"20", "20", "15", "20", "25"}, QString(), "50"));
  const QStringList g = {"20", "20", "10"};
  for (int p = 2; p <= 4; ++p) q.seiten.append(gruppe(QStringLiteral("S%1").arg(p), {"100"}, QString(), g[p - 2]));
  NSDATEN d;
  d.SEITE[0] = seite2(punkte({{80, 80, 80}, {70, 70, 70}, {60, 60, 60}, {90, 90, 90}, {75, 75, 75}}));
  for (int p = 1; p < 4; ++p) d.SEITE[p] = seite2(punkte({{60, 60, 60}}));
  const auto out = HOLENSDATEN(d, true, QStringLiteral("6"), false, q.fn());
  EXPECT_EQ(zeile(out.R, 1).mid(5, 6), erwartet("0,20|48,00|60,00|1,00|48,00|60,00"));
  EXPECT_EQ(zeile(out.R, 3).mid(5, 6), erwartet("0,25|56,25|75,00|1,00|56,25|75,00"));
  EXPECT_EQ(zeile(out.R, 4).mid(6, 7), erwartet("147,71|195,00|1,00|147,71|195,00|75,75|3"));
}

// Page 2 of the older regulation with an oral examination: written 41 + 41
// + 42 = 124 of 300, twice 248,00 of 600; oral 68 x 3 = 204,00 of 300. The
// page's points are 248,00 + 204,00 = 452,00 of 900 (factor 1), not three
// times the rounded 452 / 3 = 150,67, which is 452,01.
TEST(HolensDaten, AnOralPagesPointsAreTheSumOfItsRows) {
  Quelle q;
  q.seiten.append(gruppe("Kundenauftrag", {"20", "20", "20", "10", "30"}, QString(), "50"));
  const QStringList g = {"20", "20", "10"};
  for (int p = 2; p <= 4; ++p) q.seiten.append(gruppe(QStringLiteral("S%1").arg(p), {"100"}, QString(), g[p - 2]));
  NSDATEN d;
  d.SEITE[0] = seite2(punkte({{60, 60, 60}, {60, 60, 60}, {60, 60, 60}, {60, 60, 60}, {60, 60, 60}}));
  d.SEITE[1] = seite2(punkte({{41, 41, 42}}, {68, 68, 68}));
  for (int p = 2; p < 4; ++p) d.SEITE[p] = seite2(punkte({{60, 60, 60}}));
  const auto out = HOLENSDATEN(d, true, QStringLiteral("1"), false, q.fn());
  EXPECT_EQ(zeile(out.R, 4).mid(4, 4), erwartet("124,00|2,00|248,00|600,00"));
  EXPECT_EQ(zeile(out.R, 5).mid(1, 11), erwartet("68,00|68,00|68,00|204,00|1,00|204,00|300,00|1,00|452,00|900,00|50,22"));
}

// An IT examinee exempt from WiSo: part A 80 each, 240 of 300 (80 %), at
// weight 50 120 of 150; part B pages 2 and 3 60 each, 180 of 300, at weight
// 20 36 of 60 each: B = 72 of 120, below 75 of 150, so part 2 fails though
// its per cent 60 has grade 4. The final value is 192 of 270 = 71,11 %.
// Row 11 gets no passed mark; parts A and B weigh 150 and 120 of 270
// (0,5556 and 0,4444): A's share 80 x 150 / 270 = 44,44, B's 71,11 - 44,44 =
// 26,67 (60 x 120 / 270 = 26,667): the shares add up to the final value.
// Each weight is printed so that it times the per cent beside it gives the
// share (0,56 x 80 = 44,80 would not): 0,5555 x 80 = 44,44 (0,556 x 80 =
// 44,48), 0,4445 x 60 = 26,67 (0,444 x 60 = 26,64; 0,445 x 60 = 26,70).
TEST(HolensDaten, AnExemptITExamineeFailingPartBHasNoPassMarkAndSharesOfTheFinalValue) {
  Quelle q;
  q.seiten.append(gruppe("Teil A", {"30", "30", "40"}, QString(), "50"));
  const QStringList g = {"20", "20", "0"};
  for (int p = 2; p <= 4; ++p) q.seiten.append(gruppe(QStringLiteral("S%1").arg(p), {"100"}, QString(), g[p - 2]));
  NSDATEN d;
  d.G4_G = seite2(PointArray(), true);
  d.SEITE[0] = seite2(punkte({{80, 80, 80}, {80, 80, 80}, {80, 80, 80}}));
  d.SEITE[1] = d.SEITE[2] = seite2(punkte({{60, 60, 60}}));
  d.SEITE[3] = d.G4_G;
  const auto out = HOLENSDATEN(d, true, QStringLiteral("6"), false, q.fn());
  EXPECT_EQ(out.R(11, 12), "60,00");
  EXPECT_EQ(out.R(11, 13), "4");
  EXPECT_EQ(out.R(11, 15), " ");
  EXPECT_EQ(out.R(4, 15), "X");
  EXPECT_EQ(QStringList({out.R(12, 12), out.R(12, 14), out.R(12, 15)}), QStringList({"71,11", "nicht bestanden", " "}));
  EXPECT_EQ(QStringList({out.R(4, 2), out.R(4, 3), out.R(11, 2), out.R(11, 3)}),
            QStringList({"0,5555", "44,44", "0,4445", "26,67"}));
  EXPECT_FALSE(out.lTeil2Bestanden);
  // The certificate of the failed examinee marks part 2 as not passed.
  BERUFSANGABEN b;
  b.cBeruf = QStringLiteral("6");
  b.aBerufe = QStringList(7, QStringLiteral("Beruf"));
  const TEXTMARKEN cert = ZEUGNIS_IT_PAARE(PRUEFLING(), out.R, true, out.lGesamtBestanden, b);
  QString x8 = QStringLiteral("<none>");
  for (const auto& [mark, value] : cert)
    if (mark == QLatin1String("X8")) x8 = value;
  EXPECT_EQ(x8, " ");
}

// The IT trades' pass marks follow the rule the examinee is judged by (part
// A and part B each at least 75 of 150 points), not the grades, in both
// directions. By hand, every examiner gives the same points p on each row,
// so a page's sum is 3 x p of 300:
// 1. Part A weighs 40 (120 points): p = 60 gives 180 x 0,4 = 72 < 75, failed
//    though grade 4 (60 %). Part B pages weigh 25, 25, 10 (180 points): p =
//    45 gives 135 x (0,25 + 0,25 + 0,1) = 81 >= 75, passed though 81 of 180
//    are 45 %, grade 5. Row 4 has no mark, row 11 "X"; the final value
//    (72 + 81) / 3 = 51 does not pass (part A failed), so the certificate is
//    the one of "nicht bestanden": X4 blank beside part A's grade, X8 "X"
//    beside "mangelhaft".
// 2. Part A weighs 60 (180 points): p = 45 gives 135 x 0,6 = 81 >= 75,
//    passed though grade 5 (45 %); part B 15, 15, 10 with p = 70: 210 x 0,4
//    = 84, grade 3. Row 4 gets "X".
TEST(HolensDaten, ItPassMarksFollowThePassRuleInBothDirections) {
  struct Fall {
    QString a;
    QStringList b;
    int pa, pb;
    const char *row4, *row11;
    bool passed;
  };
  const Fall faelle[] = {{"40", {"25", "25", "10"}, 60, 45, " ", "X", false},
                         {"60", {"15", "15", "10"}, 45, 70, "X", "X", true}};
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.a.toStdString());
    Quelle q;
    q.seiten.append(gruppe("Teil A", {"30", "30", "40"}, QString(), f.a));
    for (int p = 2; p <= 4; ++p) q.seiten.append(gruppe(QStringLiteral("S%1").arg(p), {"100"}, QString(), f.b[p - 2]));
    NSDATEN d;
    d.SEITE[0] = seite2(punkte({{f.pa, f.pa, f.pa}, {f.pa, f.pa, f.pa}, {f.pa, f.pa, f.pa}}));
    for (int p = 1; p < 4; ++p) d.SEITE[p] = seite2(punkte({{f.pb, f.pb, f.pb}}));
    const auto out = HOLENSDATEN(d, true, QStringLiteral("6"), false, q.fn());
    EXPECT_EQ(out.R(4, 15), f.row4);
    EXPECT_EQ(out.R(11, 15), f.row11);
    EXPECT_EQ(out.lGesamtBestanden, f.passed);
    if (f.passed) {
      EXPECT_EQ(out.R(4, 13), "5");
      continue;
    }
    EXPECT_EQ(QStringList({out.R(4, 13), out.R(11, 12), out.R(11, 13), out.R(11, 14)}),
              QStringList({"4", "45,00", "5", "mangelhaft"}));
    EXPECT_TRUE(out.lTeil2Bestanden == false);
    BERUFSANGABEN b;
    b.cBeruf = QStringLiteral("6");
    b.aBerufe = QStringList(7, QStringLiteral("Beruf"));
    const TEXTMARKEN cert = ZEUGNIS_IT_PAARE(PRUEFLING(), out.R, true, out.lGesamtBestanden, b);
    QMap<QString, QString> marks;
    for (const auto& [mark, value] : cert) marks[mark] = value;
    EXPECT_EQ(marks.value("X4", "<none>"), " ");
    EXPECT_EQ(marks.value("N8"), "mangelhaft");
    EXPECT_EQ(marks.value("X8", "<none>"), "X");
  }
}

// The IT trades' shares of part A and part B in the final value come from
// the points, not from a per cent rounded before, and add up to it. Part A
// (weight 50) 47 + 48 + 48 = 143 of 300 x 0,5 = 71,50; part B pages 20/20/10:
// 234 x 0,2 x 2 + 222 x 0,1 = 115,80; final (71,50 + 115,80) / 3 = 62,43.
// A's share 71,50 / 3 = 23,83 (47,67 % x 0,5 would print 23,84), B's 62,43 -
// 23,83 = 38,60 (not 23,84 + 38,60 = 62,44 beside 62,43).
TEST(HolensDaten, ItSharesOfPartsAAndBAddUpToTheFinalValue) {
  Quelle q;
  q.seiten.append(gruppe("Teil A", {"30", "30", "40"}, QString(), "50"));
  const QStringList g = {"20", "20", "10"};
  for (int p = 2; p <= 4; ++p) q.seiten.append(gruppe(QStringLiteral("S%1").arg(p), {"100"}, QString(), g[p - 2]));
  NSDATEN d;
  d.SEITE[0] = seite2(punkte({{47, 48, 48}, {47, 48, 48}, {47, 48, 48}}));
  d.SEITE[1] = d.SEITE[2] = seite2(punkte({{78, 78, 78}}));
  d.SEITE[3] = seite2(punkte({{74, 74, 74}}));
  const auto out = HOLENSDATEN(d, true, QStringLiteral("6"), false, q.fn());
  EXPECT_EQ(out.R(12, 12), "62,43");
  EXPECT_EQ(QStringList({out.R(4, 2), out.R(4, 3), out.R(11, 2), out.R(11, 3)}),
            QStringList({"0,50", "23,83", "0,50", "38,60"}));
}

// Exempt from WiSo under the 2008 table (weights 41,667 / 20,833 / 20,833 /
// 16,667): the Kundenauftrag and block 2 weigh by their maxima of what can be
// reached, 125 and 62,50 + 62,50 of 250: 0,50 and 0,50, so that the record's
// formula gives the part-2 result. By hand: Kundenauftrag 70 on every row,
// 210 of 300 x 0,41667 = 87,50 of 125 (70 %); pages 2 and 3 64 on every row,
// 192 x 0,20833 = 40,00 of 62,50 each, block 2 80 of 125 (64 %); 167,50 of
// 250 = 67,00 %. Shares 87,50 / 2,5 = 35,00 and 67,00 - 35,00 = 32,00;
// "70,00 x 0,50 + 64,00 x 0,50" (the table's weights 0,42 and 0,42 gave 55,84).
TEST(HolensDaten, Exempt2008WeightsAreThoseOfWhatCanBeReached) {
  Quelle q;
  q.seiten.append(gruppe("Kundenauftrag", {"30", "30", "40"}, QString(), "41,667"));
  q.seiten.append(gruppe("Seite2", {"100"}, QString(), "20,833"));
  q.seiten.append(gruppe("Seite3", {"100"}, QString(), "20,833"));
  q.seiten.append(gruppe("WiSo", {"100"}, QString(), "16,667"));
  NSDATEN d;
  d.VNEU = true;
  d.STORED.part1Share = QStringLiteral("28.00");
  d.STORED.part1Percent = QStringLiteral("70.00");
  d.SEITE[0] = seite2(punkte({{70, 70, 70}, {70, 70, 70}, {70, 70, 70}}));
  d.SEITE[1] = d.SEITE[2] = seite2(punkte({{64, 64, 64}}));
  d.G4_G = d.SEITE[3] = seite2(PointArray(), true);
  const auto out = HOLENSDATEN(d, true, QStringLiteral("1"), false, q.fn());
  EXPECT_EQ(out.R(11, 12), "67,00");
  EXPECT_EQ(QStringList({out.R(3, 12), out.R(3, 2), out.R(3, 3), out.R(10, 12), out.R(10, 2), out.R(10, 3)}),
            QStringList({"70,00", "0,50", "35,00", "64,00", "0,50", "32,00"}));
  BERUFSANGABEN trade;
  trade.cBeruf = QStringLiteral("1");
  QMap<QString, QString> marks;
  for (const auto& [name, text] : NIEDERSCHRIFT_PAARE(PRUEFLING{}, out.R, true, true, trade)) marks[name] = text;
  EXPECT_EQ(marks.value("FORMEL"), "70,00 x 0,50 + 64,00 x 0,50");
}

// A kept part A of an IT trade: GGW_G holds one value per examiner over the
// task rows and the points of row 5, which this layout does not use for its
// discussion. The rows come from the kept page's stored points, as for an
// examined page; the part result is the kept page's.
TEST(HolensDaten, ItTradesKeptPartAShowsTheRowsOfItsStoredPoints) {
  Quelle q;
  q.seiten.append(gruppe("Teil A", {"30", "30", "40"}, QString(), "50"));
  const QStringList g = {"20", "20", "10"};
  for (int p = 2; p <= 4; ++p) q.seiten.append(gruppe(QStringLiteral("S%1").arg(p), {"100"}, QString(), g[p - 2]));
  NSDATEN d;
  d.WH = QStringLiteral("21");
  d.G5_G = QStringLiteral("1   ");
  d.SEITE[0] = grading::buildPage2Record(punkte({{60, 60, 60}, {90, 90, 90}, {80, 80, 80}}), Exact(50), Exact::parse("115,5"),
                                         QStringLiteral("3"));
  for (int p = 1; p < 4; ++p) d.SEITE[p] = seite2(punkte({{60, 60, 60}}));
  d.STORED.weightedSums = (QStringLiteral("  75,00  75,00  75,00") + QString(21, u' ')).leftJustified(105);
  const auto out = HOLENSDATEN(d, true, QStringLiteral("6"), false, q.fn());
  EXPECT_EQ(zeile(out.R, 1).mid(0, 5), erwartet("Teil A|60,00|60,00|60,00|180,00"));
  EXPECT_EQ(zeile(out.R, 2).mid(0, 5), erwartet("Teil A|90,00|90,00|90,00|270,00"));
  EXPECT_EQ(zeile(out.R, 3).mid(0, 5), erwartet("Fachgespräch|80,00|80,00|80,00|240,00"));
  EXPECT_EQ(out.R(4, 7), "231,00");
}

// A kept page 1 shows its rows from the layout it was graded with (the table
// of the earlier attempt, VPJAHR), not today's. Worked out by hand:
// trades 1 to 5, graded with four rows 20/25/25 and the discussion in row 4
// (30), today five rows. GGW_G keeps the task value 70,71 per examiner
// ((60 x 20 + 80 x 25 + 70 x 25) / 70) and no row-5 points; the discussion
// is row 4: 90 each, sum 270, x 0,30 = 81 of 90, 90 % (grade 2). The task
// row: 3 x 70,71 = 212,13, x 0,70 = 148,49 of 210, 70,71 % (grade 3).
// IT, graded with three rows 25/25/50 and loaded under four: the discussion
// is row 3 (80 each, x 0,50 = 120 of 150, 80 %, grade 3), not an empty row 4.
TEST(HolensDaten, KeptPageOneShowsTheRowsOfTheLayoutItWasGradedWith) {
  struct Fall {
    bool it;
    QStringList heute, damals;
    QVector<QVector<int>> punkteDamals;
    QString ggw;
    const char* wert;  // the stored weighted points: the page's S row x 3 x 50 %
    int zeileGespraech;
    QString gespraech, aufgabe;
  };
  const QString ggw70 = QStringLiteral("  70,71  70,71  70,71") + QString(21, u' ');
  const Fall faelle[] = {
      {false, {"14", "14", "14", "28", "30"}, {"20", "25", "25", "30"},
       {{60, 60, 60}, {80, 80, 80}, {70, 70, 70}, {90, 90, 90}}, ggw70, "114,75", 2,
       "Fachgespräch|90,00|90,00|90,00|270,00|0,30|81,00|90,00|1,00|81,00|90,00|90,00|2|gut|X",
       "Kundenauftrag|70,71|70,71|70,71|212,13|0,70|148,49|210,00|1,00|148,49|210,00|70,71|3|befriedigend|X"},
      {true, {"20", "20", "20", "40"}, {"25", "25", "50"}, {{60, 60, 60}, {90, 90, 90}, {80, 80, 80}},
       QStringLiteral("  75,00  75,00  75,00") + QString(21, u' '), "116,25", 3,
       "Fachgespräch|80,00|80,00|80,00|240,00|0,50|120,00|150,00|1,00|120,00|150,00|80,00|3|befriedigend|X",
       "Kundenauftrag|60,00|60,00|60,00|180,00|0,25|45,00|75,00|1,00|45,00|75,00|60,00|4|ausreichend|X"},
  };
  for (const Fall& f : faelle) {
    Quelle heute, damals;
    heute.seiten.append(gruppe("Kundenauftrag", f.heute, QString(), "50"));
    damals.seiten.append(gruppe("Kundenauftrag", f.damals, QString(), "50"));
    for (Quelle* q : {&heute, &damals})
      for (int p = 2; p <= 4; ++p)
        q->seiten.append(gruppe(QStringLiteral("S%1").arg(p), {"100"}, QString(), p == 4 ? "10" : "20"));
    NSDATEN d;
    d.WH = QStringLiteral("21");
    d.G5_G = QStringLiteral("1   ");
    d.VPJAHR = QStringLiteral("2023WI");
    d.FRUEHER = damals.fn();
    d.SEITE[0] = grading::buildPage2Record(punkte(f.punkteDamals), Exact(50), Exact::parse(f.wert), QStringLiteral("3"));
    for (int p = 1; p < 4; ++p) d.SEITE[p] = seite2(punkte({{60, 60, 60}}));
    d.STORED.weightedSums = f.ggw.leftJustified(105);
    const auto out = HOLENSDATEN(d, true, f.it ? QStringLiteral("6") : QStringLiteral("1"), false, heute.fn());
    EXPECT_EQ(zeile(out.R, f.zeileGespraech), erwartet(f.gespraech)) << f.it;
    EXPECT_EQ(zeile(out.R, 1), erwartet(f.aufgabe)) << f.it;
    // "Tabelle ESCAPE CSV" (trades 1 to 5) sends the discussion as it was graded.
    if (f.it) continue;
    QString escape;
    for (const QString& l : csvZeilen(CSVART::Escape, out.R, true))
      if (l.startsWith(QStringLiteral("Fachgespräch"))) escape = l;
    EXPECT_EQ(escape.section(u';', 1, 3), erwartet(f.gespraech).mid(1, 3).join(u';')) << f.it;
  }
}

// A kept page 1 of an IT examinee graded with three rows (ANFORD "3") whose
// table no longer exists: neither the earlier attempt's table (gone) nor
// today's four rows fit, so no row gets a weight of a foreign table. The rows
// show the examiners' points and the per cent of each row's points of 300;
// the discussion is row 3, the last with points: 75 + 75 + 74 = 224 points,
// 224 / 3 = 74,67 %, grade 3 "befriedigend" (the certificate's
// "Fachgespräch"). The result row is the stored result: 112,25 weighted
// points at weight 50 are 112,25 x 100 / 50 = 224,50 of 300, 74,83 %.
TEST(HolensDaten, AKeptPageWithoutItsTableShowsItsPointsAndStoredResultWithoutWeights) {
  Quelle heute, damals;
  heute.seiten.append(gruppe("Kundenauftrag", {"20", "20", "20", "40"}, QString(), "50"));
  for (int p = 2; p <= 4; ++p) heute.seiten.append(gruppe(QStringLiteral("S%1").arg(p), {"100"}, QString(), p == 4 ? "10" : "20"));
  NSDATEN d;
  d.WH = QStringLiteral("21");
  d.G5_G = QStringLiteral("1   ");
  d.VPJAHR = QStringLiteral("2019SO");
  d.FRUEHER = damals.fn();  // the earlier attempt's folder is gone
  d.ANFORD = QStringLiteral("     3   ");
  d.BERUF = QStringLiteral("6");
  d.SEITE[0] = grading::buildPage2Record(punkte({{60, 60, 60}, {90, 90, 90}, {75, 75, 74}}), Exact(50),
                                         Exact::parse("112,25"), QStringLiteral("3"));
  for (int p = 1; p < 4; ++p) d.SEITE[p] = seite2(punkte({{60, 60, 60}}));
  d.STORED.weightedSums = (QStringLiteral("  75,00  75,00  74,50") + QString(21, u' ')).leftJustified(105);
  const auto out = HOLENSDATEN(d, true, QStringLiteral("6"), false, heute.fn());
  EXPECT_EQ(out.cUebernommenFehlt, "2019SO/G22019SO6.DBF");
  EXPECT_EQ(zeile(out.R, 3).mid(0, 5), erwartet("Fachgespräch|75,00|75,00|74,00|224,00"));
  EXPECT_EQ(zeile(out.R, 3).mid(11, 3), erwartet("74,67|3|befriedigend"));
  EXPECT_EQ(zeile(out.R, 1).mid(11, 2), erwartet("60,00|4"));
  EXPECT_EQ(zeile(out.R, 2).mid(11, 2), erwartet("90,00|2"));
  // No row weight (column 6) and nothing weighed by one: empty cells.
  for (int r = 1; r <= 3; ++r)
    EXPECT_EQ(QStringList({out.R(r, 6), out.R(r, 7), out.R(r, 8), out.R(r, 10), out.R(r, 11)}), QStringList(5, " ")) << r;
  // The result row is the page's own: 224,50 of 300 (factor 1), 74,83 %.
  EXPECT_EQ(zeile(out.R, 4).mid(6, 7), erwartet("224,50|300,00|1,00|224,50|300,00|74,83|3"));
}

// The same for trades 1-5 under the regulation of 2008 (factor 2,5): page 1
// graded in five rows 10/20/20/20/30 at weight 50, table gone. Stored
// examiner values: task 65,71 and discussion 70 each, 0,7 x 65,71 + 0,3 x 70
// = 67,00 each, 201 of 300 (67 %), 100,50 weighted points stored. Today's
// rows 20/20/20/10/30 give the points 12 + 14 + 16 + 5 + 21 = 68 each and a
// task value of 47 x 10 / 7 = 67,14: no fit. The result row: 201,00 of
// 300, x 2,5 = 502,50 of 750,00 = 67,00 %, never "of 0".
TEST(HolensDaten, AKeptPageOneOfTradesOneToFiveWithoutItsTableHasItsOwnMaximum) {
  Quelle heute, damals;
  heute.seiten.append(gruppe("Kundenauftrag", {"20", "20", "20", "10", "30"}, QString(), "50"));
  for (int p = 2; p <= 4; ++p) heute.seiten.append(gruppe(QStringLiteral("S%1").arg(p), {"100"}, QString(), p == 4 ? "10" : "20"));
  NSDATEN d;
  d.VNEU = true;
  d.WH = QStringLiteral("21");
  d.G5_G = QStringLiteral("1   ");
  d.VPJAHR = QStringLiteral("2019SO");
  d.FRUEHER = damals.fn();
  d.ANFORD = QStringLiteral("     5   ");
  d.BERUF = QStringLiteral("1");
  d.SEITE[0] = grading::buildPage2Record(punkte({{60, 60, 60}, {70, 70, 70}, {80, 80, 80}, {50, 50, 50}, {70, 70, 70}}),
                                         Exact(50), Exact::parse("100,50"), QStringLiteral("3"));
  for (int p = 1; p < 4; ++p) d.SEITE[p] = seite2(punkte({{60, 60, 60}}));
  d.STORED.weightedSums = (QStringLiteral("  65,71  65,71  65,71  70,00  70,00  70,00")).leftJustified(105);
  const auto out = HOLENSDATEN(d, true, QStringLiteral("1"), false, heute.fn());
  EXPECT_EQ(out.cUebernommenFehlt, "2019SO/G22019SO1A.DBF");
  for (int r = 1; r <= 2; ++r)
    EXPECT_EQ(QStringList({out.R(r, 6), out.R(r, 7), out.R(r, 8), out.R(r, 10), out.R(r, 11)}), QStringList(5, " ")) << r;
  EXPECT_EQ(zeile(out.R, 1).mid(1, 4), erwartet("65,71|65,71|65,71|197,13"));
  EXPECT_EQ(zeile(out.R, 2).mid(1, 4), erwartet("70,00|70,00|70,00|210,00"));
  EXPECT_EQ(zeile(out.R, 3).mid(6, 7), erwartet("201,00|300,00|2,50|502,50|750,00|67,00|3"));
}

// A kept page 1 prints the rows its kept result comes from, so that its
// result row is their sum, or its result without rows, saying so. The shape:
// 2022SO, part 2, trade 1, regulation of 2008 (factor 2,5); the Kundenauftrag
// kept from 2021WI, graded there in five rows of 20 (the discussion, row 5,
// 20 %) at page weight 50, stored 94,20 weighted points (188,40 of 300,
// 62,80 %, grade 4); today's table is the 70/30 layout. GGW_G holds stale
// examiners' values: task 75,62 each, discussion 49,33, 49,33, 49,34, which
// under 0,80 / 0,20 print 226,86 x 0,8 = 181,49 and 148 x 0,2 = 29,60, in
// sum 211,09 (70,36 %, grade 3), a whole grade beside the result.
// - With its examined points (rows 1 to 4: 60 each, row 5: 74 each): under
//   the 2021WI table they give 0,2 x (4 x 180 + 222) = 188,40, the kept
//   result. Row 1: each examiner's task value 4 x 60 x 0,2 / 0,8 = 60,00,
//   180,00 x 0,80 = 144,00 of 240, x 2,5 = 360,00 of 600, 60 % (grade 4);
//   row 2: 74 each, 222,00 x 0,20 = 44,40 of 60, x 2,5 = 111,00 of 150,
//   74 % (grade 3); the result row 144,00 + 44,40 = 188,40 of 300, 360,00 +
//   111,00 = 471,00 of 750,00, 62,80 %, grade 4; its weight 0,50 and share
//   62,80 x 0,5 = 31,40.
// - Without examined points no rows give 94,20 (the stale values combined
//   70/30 give 0,7 x 75,62 + 0,3 x 49,33 = 67,73 twice and 67,74, 203,20,
//   weighted 101,60): both rows show "übernommen" and nothing else, the
//   result row the kept 188,40 as above.
TEST(HolensDaten, AKeptPageOnePrintsTheRowsItsResultComesFromOrNone) {
  struct Fall {
    bool punkte;
    const char *zeile1, *zeile2;
    const char *s1, *sf1, *s5, *sf5;
  };
  const Fall faelle[] = {
      {true, "Kundenauftrag|60,00|60,00|60,00|180,00|0,80|144,00|240,00|2,50|360,00|600,00|60,00|4|ausreichend",
       "Fachgespräch|74,00|74,00|74,00|222,00|0,20|44,40|60,00|2,50|111,00|150,00|74,00|3|befriedigend", "180,00",
       "144,00", "222,00", "44,40"},
      {false, "Kundenauftrag| | | |übernommen| | | | | | | | | ", "Fachgespräch| | | |übernommen| | | | | | | | | ",
       "übernommen", " ", "übernommen", " "},
  };
  for (const Fall& f : faelle) {
    Quelle heute, damals;
    heute.seiten.append(gruppe("Kundenauftrag", {"14", "14", "14", "28", "30"}, QString(), "50"));
    damals.seiten.append(gruppe("Kundenauftrag", {"20", "20", "20", "20", "20"}, QString(), "50"));
    for (Quelle* q : {&heute, &damals})
      for (int p = 2; p <= 4; ++p)
        q->seiten.append(gruppe(QStringLiteral("S%1").arg(p), {"100"}, QString(), p == 4 ? "10" : "20"));
    NSDATEN d;
    d.VNEU = true;
    d.WH = QStringLiteral("21");
    d.G5_G = QStringLiteral("1   ");
    d.VPJAHR = QStringLiteral("2021WI");
    d.FRUEHER = damals.fn();
    d.ANFORD = QStringLiteral("     5   ");
    d.BERUF = QStringLiteral("1");
    d.STORED.part1Share = QStringLiteral("30.00");
    d.SEITE[0] = grading::buildPage2Record(
        f.punkte ? punkte({{60, 60, 60}, {60, 60, 60}, {60, 60, 60}, {60, 60, 60}, {74, 74, 74}}) : PointArray(), Exact(50),
        Exact::parse("94,20"), QStringLiteral("4"));
    for (int p = 1; p < 4; ++p) d.SEITE[p] = seite2(punkte({{60, 60, 60}}));
    d.STORED.weightedSums = QStringLiteral("  75,62  75,62  75,62  49,33  49,33  49,34").leftJustified(105);
    const auto out = HOLENSDATEN(d, true, QStringLiteral("1"), false, heute.fn());
    SCOPED_TRACE(f.punkte ? "mit Punkten" : "ohne Punkte");
    EXPECT_EQ(zeile(out.R, 1).mid(0, 14), erwartet(QString::fromUtf8(f.zeile1)));
    EXPECT_EQ(zeile(out.R, 2).mid(0, 14), erwartet(QString::fromUtf8(f.zeile2)));
    EXPECT_EQ(zeile(out.R, 3).mid(0, 14),
              erwartet("Ergebnis Kundenauftrag|0,50|31,40| | | |188,40|300,00|2,50|471,00|750,00|62,80|4|ausreichend"));
    // The examination record: the rows' sums and points beside the result.
    BERUFSANGABEN trade;
    trade.cBeruf = QStringLiteral("1");
    QMap<QString, QString> marks;
    for (const auto& [name, text] : NIEDERSCHRIFT_PAARE(PRUEFLING{}, out.R, true, true, trade)) marks[name] = text;
    EXPECT_EQ(QStringList({marks["S1"], marks["SF1"], marks["S5"], marks["SF5"], marks["SFK"], marks["KP0"], marks["NK"]}),
              QStringList({QString::fromUtf8(f.s1), f.sf1, QString::fromUtf8(f.s5), f.sf5, "188,40", "62,80", "4"}));
  }
}

TEST(HolensDaten, CompensationAndFailures) {
  // Page grades 5, 5, 2: no compensation, part 2 and the final result fail.
  {
    Teil2 t({45, 45, 45});
    t.d.SEITE[1] = seite2(punkte({{45, 45, 45}}));
    t.d.SEITE[3] = seite2(punkte({{90, 90, 90}}));
    const auto out = HOLENSDATEN(t.d, true, QStringLiteral("1"), false, t.q.fn());
    EXPECT_EQ(QStringList({out.R(5, 13), out.R(7, 13), out.R(9, 13)}), QStringList({"5", "5", "2"}));
    for (int r = 4; r <= 8; ++r) EXPECT_EQ(out.R(r, 15), " ") << r;
    EXPECT_EQ(out.R(9, 15), "X");
    EXPECT_EQ(out.R(11, 14), "nicht bestanden");
    EXPECT_EQ(out.R(11, 15), " ");
    EXPECT_EQ(out.R(13, 14), "nicht bestanden");
    EXPECT_FALSE(out.lTeil2Bestanden);
  }
  // The customer order at 49,99 %: rows 1 to 3 lose their marks, whatever else.
  {
    Teil2 t;
    t.q.seiten[0] = gruppe("Kundenauftrag", {"33", "33", "34"}, QString(), "50");
    t.d.SEITE[0] = seite2(punkte({{50, 50, 50}, {51, 51, 51}, {49, 49, 49}}));
    const auto out = HOLENSDATEN(t.d, true, QStringLiteral("1"), false, t.q.fn());
    EXPECT_EQ(out.R(3, 12), "49,99");
    for (int r = 1; r <= 3; ++r) EXPECT_EQ(out.R(r, 15), " ") << r;
    EXPECT_EQ(out.R(11, 14), "nicht bestanden");
    EXPECT_EQ(out.R(13, 14), "nicht bestanden");
  }
}

// A record without a verdict (area 3's examiner points all 0) shows no
// part-2 result, no final value, no grade or decision of them and no sum its
// rows do not give, on the table, the record's bookmarks and the CSV table.
// By hand, trade 1 under the 2008 regulation (factors 2,50/1,25/1,25/1):
// the customer order 231 of 300, 77 % (as in the tests above); area 2 at 67
// from every examiner: 201 x 2 = 402 of 600, x 1,25 = 502,50 of 750, 67 %,
// grade 3; area 3 0 of 750; WiSo 402 of 600, x 1 = 402,00, 67 %. Block 2:
// its rows add to 502,50 + 0,00 + 402,00 = 904,50 of 2100, and nothing else.
// The part-1 credit stands (80 %, 32,00).
TEST(HolensDaten, ARecordWithoutAVerdictPrintsNoResultItsRowsDoNotGive) {
  Teil2 t;
  t.d.VNEU = true;
  t.d.SEITE[1] = seite2(punkte({{67, 67, 67}}));
  t.d.SEITE[2] = seite2(punkte({{0, 0, 0}}));
  t.d.SEITE[3] = seite2(punkte({{67, 67, 67}}));
  const auto out = HOLENSDATEN(t.d, true, QStringLiteral("1"), false, t.q.fn());
  const ERGEBNIS& R = out.R;
  EXPECT_EQ(zeile(R, 3), erwartet("Ergebnis Kundenauftrag|0,50|38,50| | | |231,00|300,00|2,50|577,50|750,00|77,00|3|befriedigend|X"));
  EXPECT_EQ(zeile(R, 4), erwartet("Seite2|67,00|67,00|67,00|201,00|2,00|402,00|600,00| | | | | | | "));
  EXPECT_EQ(zeile(R, 5), erwartet("mündlich| | | | | | |0,00|1,25|502,50|750,00|67,00|3|befriedigend|X"));
  EXPECT_EQ(zeile(R, 6), erwartet("Seite3|0,00|0,00|0,00|0,00|2,00|0,00|600,00| | | | | | | "));
  EXPECT_EQ(zeile(R, 7).mid(8, 4), erwartet("1,25|0,00|750,00|0,00"));
  EXPECT_EQ(R(7, 13).trimmed(), "");
  EXPECT_EQ(zeile(R, 9), erwartet("mündlich| | | | | | |0,00|1,00|402,00|600,00|67,00|3|befriedigend|X"));
  EXPECT_EQ(zeile(R, 10), erwartet("Ergebnis Block 2|0,50| | | | | | | |904,50|2100,00| | | | "));
  EXPECT_EQ(zeile(R, 11), erwartet("Teil 2| | | | | | | | | | | | |nicht kpl. erfasst| "));
  EXPECT_EQ(zeile(R, 12), erwartet("Teil 1|0,40|32,00| | | | | | | | |80,00|3|befriedigend|X"));
  EXPECT_EQ(zeile(R, 13), erwartet("Gesamtergebnis|0,60| | | | | | | | | | | |nicht kpl. erfasst| "));
  EXPECT_TRUE(out.lOhneEntscheidung);
  EXPECT_TRUE(R.ohneEntscheidung());
  EXPECT_FALSE(out.lTeil2Bestanden);
  EXPECT_FALSE(out.lGesamtBestanden);
  // The CSV table prints the same rows.
  const QStringList csv = csvZeilen(CSVART::Tabelle, R, true);
  for (int r : {10, 11, 13}) EXPECT_EQ(csv.value(r - 1), zeile(R, r).join(u';')) << r;
  // The examination record: no final grade, neither pass mark, no formula,
  // no part-2 result and no share of it; the rows' sum and the credit stand.
  QMap<QString, QString> marks;
  for (const auto& [name, text] : NIEDERSCHRIFT_PAARE(PRUEFLING(), R, true, false, BERUFSANGABEN{"1", {"Energietechnik"}}))
    marks[name] = text;
  EXPECT_EQ(QStringList({marks["N8"], marks["X"], marks["Y"], marks["FORMEL"], marks["N7"], marks["SU1"], marks["T2"],
                         marks["SU2"], marks["T2B"], marks["T1B"], marks["XP2"]}),
            QStringList({" ", " ", " ", " ", " ", " ", " ", " ", " ", "32,00", "502,50"}));
}

// The same for an IT trade, area 4 (WiSo) without points: part A 231 of 300,
// 77 %; areas 2 and 3 at 67: 402 of 600 each, 67 %; WiSo 0 of 300 (factor
// 0,50). "Ergebnis Teil 2" is the rows' 402 + 402 + 0 = 804,00 of 1500, with
// no per cent, grade or pass mark; the final result none.
TEST(HolensDaten, AnItRecordWithoutAVerdictPrintsNoResultItsRowsDoNotGive) {
  Quelle q;
  q.seiten.append(gruppe("Teil A", {"30", "30", "40"}, QString(), "50"));
  const QStringList g = {"20", "20", "10"};
  for (int p = 2; p <= 4; ++p) q.seiten.append(gruppe(QStringLiteral("S%1").arg(p), {"100"}, QString(), g[p - 2]));
  NSDATEN d;
  d.SEITE[0] = seite2(punkte({{60, 60, 60}, {90, 90, 90}, {80, 80, 80}}));
  d.SEITE[1] = seite2(punkte({{67, 67, 67}}));
  d.SEITE[2] = seite2(punkte({{67, 67, 67}}));
  d.SEITE[3] = seite2(punkte({{0, 0, 0}}));
  const auto out = HOLENSDATEN(d, true, QStringLiteral("6"), false, q.fn());
  const ERGEBNIS& R = out.R;
  EXPECT_EQ(zeile(R, 4), erwartet("Ergebnis Teil A|0,50|38,50| | | |231,00|300,00|1,00|231,00|300,00|77,00|3|befriedigend|X"));
  EXPECT_EQ(zeile(R, 6), erwartet("mündlich| | | | | | |0,00|1,00|402,00|600,00|67,00|3|befriedigend|X"));
  EXPECT_EQ(zeile(R, 8), erwartet("mündlich| | | | | | |0,00|1,00|402,00|600,00|67,00|3|befriedigend|X"));
  EXPECT_EQ(zeile(R, 10).mid(8, 4), erwartet("0,50|0,00|300,00|0,00"));
  EXPECT_EQ(zeile(R, 11), erwartet("Ergebnis Teil 2|0,50| | | | | | | |804,00|1500,00| | | | "));
  EXPECT_EQ(zeile(R, 12), erwartet("Gesamtergebnis| | | | | | | | | | | | |nicht kpl. erfasst| "));
  EXPECT_TRUE(out.lOhneEntscheidung);
  EXPECT_FALSE(out.lGesamtBestanden);
  QMap<QString, QString> marks;
  for (const auto& [name, text] : NIEDERSCHRIFT_IT_PAARE(PRUEFLING(), R, true, false, BERUFSANGABEN{"6", {}}))
    marks[name] = text;
  EXPECT_EQ(QStringList({marks["SU1"], marks["HPG"], marks["NG"], marks["X"], marks["Y"]}),
            QStringList({"804,00", "1500,00", " ", " ", " "}));
}

TEST(HolensDaten, PartOneCreditFromPpAndWisoExemption) {
  {
    Teil2 t;
    t.d.STORED.part1Percent = QString();
    t.d.STORED.part1Share = QStringLiteral("30.00");
    const auto out = HOLENSDATEN(t.d, true, QStringLiteral("1"), false, t.q.fn());
    EXPECT_EQ(out.R(12, 12), "75,00");
    EXPECT_EQ(out.R(15, 2), " ");
  }
  {
    Teil2 t;
    t.d.SEITE[3] = seite2(PointArray{}, true);
    t.d.G4_G = t.d.SEITE[3];
    t.d.STORED.part1Percent = QStringLiteral("72.00");
    const auto out = HOLENSDATEN(t.d, true, QStringLiteral("1"), false, t.q.fn());
    EXPECT_TRUE(out.lWisoFrei);
    EXPECT_EQ(zeile(out.R, 9).mid(8, 6), erwartet("0|0|0|0,00|X|WiSo befreit"));
    EXPECT_EQ(out.R(15, 1), "T1-WiSo befreit");
    EXPECT_EQ(out.R(15, 2), "72,00");
    // The part-1 per cent with its own grade (not 72 / 0,9 = 80,00 beside
    // the grade of 72 %); the divided value is the credit alone.
    EXPECT_EQ(out.R(12, 12), "72,00");
    EXPECT_EQ(out.R(12, 13), "3");  // graded on 72 %
    EXPECT_EQ(out.R(12, 14), "befriedigend");
  }
  // Nothing stored of part 1: 0 per cent, no grade, the text "X".
  {
    Teil2 t;
    t.d.STORED.part1Percent = QString();
    t.d.STORED.part1Share = QString();
    const auto out = HOLENSDATEN(t.d, true, QStringLiteral("1"), false, t.q.fn());
    EXPECT_EQ(QStringList({out.R(12, 12), out.R(12, 13), out.R(12, 14)}), QStringList({"0,00", " ", "X"}));
  }
}

// The part-1 grade of an examinee exempt from WiSo is the grade of the
// part-1 per cent on the record, the certificate and the table: PP100 65,00
// (grade 4), not 65,00 / 0,94 = 69,15 beside grade 4. The divided value is
// the credit part 2 counts: under the 2003 rules (pages 50/20/20/10) what can
// be reached is 1 - 0,6 x 10 / 100 = 0,94, PP 26,00 / 0,94 = 27,660 (27,66),
// the record's "T1B"; the row's weight 0,40 / 0,94 = 0,4255 beside 65,00
// gives it (27,6575: 0,43 would give 27,95).
TEST(HolensDaten, ExemptPartOneKeepsItsPerCentBesideItsGrade) {
  Teil2 t;
  t.d.SEITE[3] = seite2(PointArray{}, true);
  t.d.G4_G = t.d.SEITE[3];
  t.d.STORED.part1Percent = QStringLiteral("65.00");
  t.d.STORED.part1Share = QStringLiteral("26.00");
  const auto out = HOLENSDATEN(t.d, true, QStringLiteral("1"), false, t.q.fn());
  EXPECT_EQ(QStringList({out.R(12, 1), out.R(12, 2), out.R(12, 3), out.R(12, 12), out.R(12, 13), out.R(12, 14)}),
            QStringList({"Teil 1", "0,4255", "27,66", "65,00", "4", "ausreichend"}));
  EXPECT_EQ(out.R(15, 2), "65,00");
  BERUFSANGABEN trade;
  trade.cBeruf = QStringLiteral("3");
  QMap<QString, QString> marks;
  for (const auto& [name, text] : NIEDERSCHRIFT_PAARE(PRUEFLING{}, out.R, true, true, trade)) marks[name] = text;
  EXPECT_EQ(QStringList({marks["T1A"], marks["NT1"], marks["T1"], marks["T1B"]}), QStringList({"65,00", "4", "65,00", "27,66"}));
  marks.clear();
  for (const auto& [name, text] : ZEUGNIS_PAARE(PRUEFLING{}, out.R, true, true, trade)) marks[name] = text;
  EXPECT_EQ(QStringList({marks["PT1"], marks["NOTET1"]}), QStringList({"65", "ausreichend"}));
}

// At a grade boundary the part-1 grade beside part 2 is the grade of the
// part-1 points, as part 1 grades them: the stored page results 4 x 40,20 +
// 40,19 = 200,99 of 300 are 66,997 %, printed 67,00 (PP100), and grade 4
// ("ausreichend"; 67 % begins at 201 points), not the grade 3 of 67,00. The
// print table, its CSV form, the record and the certificate show the same.
// With 201,00 points the same per cent has grade 3.
TEST(HolensDaten, PartOneGradeAtABoundaryIsTheGradeOfItsPoints) {
  struct Fall {
    QString last;  // the fifth page result
    QString note, text;
  };
  for (const Fall& f : {Fall{"40,19", "4", "ausreichend"}, Fall{"40,20", "3", "befriedigend"}}) {
    Teil2 t;
    for (int k = 0; k < 5; ++k)
      t.d.TEIL1[static_cast<size_t>(k)] = grading::buildPage1Record(
          PointArray{}, Exact(20), Exact::parse(k == 4 ? f.last : QStringLiteral("40,20")), QStringLiteral("3"));
    t.d.STORED.part1Percent = QStringLiteral("67.00");
    t.d.STORED.part1Share = QStringLiteral("26.80");
    const auto out = HOLENSDATEN(t.d, true, QStringLiteral("1"), false, t.q.fn());
    EXPECT_EQ(QStringList({out.R(12, 12), out.R(12, 13), out.R(12, 14)}), QStringList({"67,00", f.note, f.text})) << f.last.toStdString();
    const QStringList row12 = csvZeilen(CSVART::Tabelle, out.R, true).value(11).split(u';');
    EXPECT_EQ(QStringList({row12.value(11), row12.value(12), row12.value(13)}), QStringList({"67,00", f.note, f.text}))
        << f.last.toStdString();
    BERUFSANGABEN trade;
    trade.cBeruf = QStringLiteral("1");
    QMap<QString, QString> marks;
    for (const auto& [name, text] : NIEDERSCHRIFT_PAARE(PRUEFLING{}, out.R, true, true, trade)) marks[name] = text;
    EXPECT_EQ(QStringList({marks["T1A"], marks["NT1"]}), QStringList({"67,00", f.note})) << f.last.toStdString();
    marks.clear();
    for (const auto& [name, text] : ZEUGNIS_PAARE(PRUEFLING{}, out.R, true, true, trade)) marks[name] = text;
    EXPECT_EQ(QStringList({marks["PT1"], marks["NOTET1"]}), QStringList({"67", f.text})) << f.last.toStdString();
  }
}

// Exempt from WiSo under the 2008 regulation: part 2 is judged against what
// can be reached without the WiSo page, 144 of 270 points (53,33 %, grade 4,
// the per cent printed), although its per cent of all 300 points is 48; the
// final value is 48 × 0,6 / 0,9 + 28 / 0,9 = 63,11.
TEST(HolensDaten, WisoExemptPart2JudgedAgainstWhatCanBeReached) {
  Teil2 t;
  t.d.VNEU = true;
  t.d.SEITE[0] = seite2(punkte({{56, 56, 56}, {56, 56, 56}, {56, 56, 56}}));
  t.d.SEITE[1] = seite2(punkte({{50, 50, 50}}));
  t.d.SEITE[2] = seite2(punkte({{50, 50, 50}}));
  t.d.SEITE[3] = seite2(PointArray{}, true);
  t.d.G4_G = t.d.SEITE[3];
  t.d.STORED.part1Percent = QStringLiteral("70.00");
  t.d.STORED.part1Share = QStringLiteral("28.00");
  const auto out = HOLENSDATEN(t.d, true, QStringLiteral("1"), false, t.q.fn());
  // The part-2 result is the per cent of what can be reached, with its grade.
  EXPECT_EQ(out.R(11, 12), "53,33");
  EXPECT_EQ(out.R(11, 13), "4");
  EXPECT_EQ(out.R(13, 12), "63,11");
  EXPECT_TRUE(out.lTeil2Bestanden);
  EXPECT_TRUE(out.lGesamtBestanden);
  EXPECT_NE(out.R(11, 14), "nicht bestanden");
  EXPECT_EQ(out.R(13, 14), "ausreichend");
  for (int r = 1; r <= 3; ++r) EXPECT_EQ(out.R(r, 15), "X") << r;
}

// A part-2 page 1 whose group has no weighted sub-area (n = 0) reads no point
// before the start of the point array: its "Fachgespräch" shows no points and
// the customer order 0 per cent, in both layouts.
TEST(HolensDaten, Page1WithoutWeightedSubAreasReadsNoPoints) {
  for (bool it : {false, true}) {
    Teil2 t;
    t.q.seiten[0] = gruppe("Kundenauftrag", {}, QString(), "50");
    const auto out = HOLENSDATEN(t.d, true, it ? QStringLiteral("6") : QStringLiteral("1"), false, t.q.fn());
    const int fach = it ? 3 : 2;
    EXPECT_EQ(QStringList({out.R(fach, 1), out.R(fach, 2), out.R(fach, 3), out.R(fach, 4), out.R(fach, 5)}),
              QStringList({"Fachgespräch", "0,00", "0,00", "0,00", "0,00"}))
        << it;
    EXPECT_EQ(out.R(fach + 1, 12), "0,00") << it;
    EXPECT_FALSE(out.lGesamtBestanden) << it;
  }
}

TEST(HolensDaten, CarriedPagesReadTheWeightedSums) {
  Teil2 t;
  t.d.WH = QStringLiteral("2");
  t.d.G5_G = QStringLiteral("1 1 ");
  QString ggw(105, u' ');
  auto put = [&](int col, const QString& v) { ggw.replace(col - 1, 7, v.rightJustified(7)); };
  put(1, "70,00"); put(8, "71,00"); put(15, "72,00");   // page 1, work part
  put(22, "81,00"); put(29, "82,00"); put(36, "83,00");  // page 1, Fachgespräch
  put(64, "50,50"); put(71, "51,00"); put(78, "52,00");  // page 3
  t.d.STORED.weightedSums = ggw;
  const auto out = HOLENSDATEN(t.d, true, QStringLiteral("1"), false, t.q.fn());
  EXPECT_EQ(QStringList({out.R(1, 2), out.R(1, 3), out.R(1, 4)}), QStringList({"70,00", "71,00", "72,00"}));
  EXPECT_EQ(QStringList({out.R(2, 2), out.R(2, 3), out.R(2, 4)}), QStringList({"81,00", "82,00", "83,00"}));
  EXPECT_EQ(QStringList({out.R(6, 2), out.R(6, 3), out.R(6, 4)}), QStringList({"50,50", "51,00", "52,00"}));
  // Page 2 is not carried: its own points.
  EXPECT_EQ(out.R(4, 2), "60,00");
}

// A kept page with an oral examination: its points are its two rows' points
// summed exactly, as on a page examined now. Page 2 kept (older regulation,
// factor 1): the examiners' stored written values 62 each, 186 twice = 372;
// the oral row 90 + 90 + 91 = 271; 372 + 271 = 643,00. The kept result adds
// the examiners' rounded values (124 + 90) / 3 = 71,33 twice and
// (124 + 91) / 3 = 71,67, 214,33, which three times over is 642,99.
TEST(HolensDaten, AKeptOralPagesPointsAreTheSumOfItsRows) {
  Teil2 t;
  t.d.WH = QStringLiteral("2");
  t.d.G5_G = QStringLiteral(" 1  ");
  t.d.SEITE[1] = seite2(punkte({{60, 60, 60}}, {90, 90, 91}));
  QString ggw(105, u' ');
  for (int col : {43, 50, 57}) ggw.replace(col - 1, 7, QStringLiteral("62,00").rightJustified(7));
  t.d.STORED.weightedSums = ggw;
  const auto out = HOLENSDATEN(t.d, true, QStringLiteral("1"), false, t.q.fn());
  EXPECT_EQ(zeile(out.R, 4).mid(1, 7), erwartet("62,00|62,00|62,00|186,00|2,00|372,00|600,00"));
  EXPECT_EQ(zeile(out.R, 5).mid(1, 10), erwartet("90,00|90,00|91,00|271,00|1,00|271,00|300,00|1,00|643,00|900,00"));
}

// The same where the kept result is not the rows' sum: stored written
// values 58 each (174, twice 348) and the oral row 60 + 60 + 60 = 180 give
// 528,00; the kept result adds (116 + 60) / 3 = 58,67 three times, 176,01,
// which three times over would print 528,03.
TEST(HolensDaten, AKeptOralPagesPointsAddUpFromItsRowsWhereItsResultDoesNot) {
  Teil2 t;
  t.d.WH = QStringLiteral("2");
  t.d.G5_G = QStringLiteral(" 1  ");
  t.d.SEITE[1] = seite2(punkte({{60, 60, 60}}, {60, 60, 60}));
  QString ggw(105, u' ');
  for (int col : {43, 50, 57}) ggw.replace(col - 1, 7, QStringLiteral("58,00").rightJustified(7));
  t.d.STORED.weightedSums = ggw;
  const auto out = HOLENSDATEN(t.d, true, QStringLiteral("1"), false, t.q.fn());
  EXPECT_EQ(zeile(out.R, 4).mid(1, 7), erwartet("58,00|58,00|58,00|174,00|2,00|348,00|600,00"));
  EXPECT_EQ(zeile(out.R, 5).mid(1, 10), erwartet("60,00|60,00|60,00|180,00|1,00|180,00|300,00|1,00|528,00|900,00"));
}

// A kept Kundenauftrag of the 70/30 layout (2008, factor 2,5) graded from
// its stored examiners' values shows them as its rows, and its result row is
// their sum, as an examined page's is. By hand: the rows 210,03 x 0,7 =
// 147,02 and 240 x 0,3 = 72,00, in sum 219,02 of 300; on the factor's scale
// 367,55 + 180,00 = 547,55 of 750, 73,01 %, the per cent of the kept result
// (each examiner's 70,01 x 0,7 + 80 x 0,3 = 73,007, 73,01, three of them
// 219,03 of 300), whose cent the rows, rounded by parts, do not print.
TEST(HolensDaten, AKeptKundenauftragShowsTheRowsItWasGradedFromAndTheirSum) {
  Quelle q;
  q.seiten.append(gruppe("Kundenauftrag", {"20", "20", "20", "10", "30"}, QString(), "50"));
  q.seiten.append(gruppe("Seite2", {"100"}, QString(), "20"));
  q.seiten.append(gruppe("Seite3", {"100"}, QString(), "20"));
  q.seiten.append(gruppe("WiSo", {"100"}, QString(), "10"));
  NSDATEN d;
  d.VNEU = true;
  d.WH = QStringLiteral("2");
  d.G5_G = QStringLiteral("1   ");
  d.STORED.part1Share = QStringLiteral("30.00");
  d.STORED.part1Percent = QStringLiteral("75.00");
  d.SEITE[0] = grading::buildPage2Record(PointArray(), Exact(50), std::nullopt, QStringLiteral(" "));
  for (int p = 1; p < 4; ++p) d.SEITE[p] = seite2(punkte({{60, 60, 60}}));
  QString ggw(105, u' ');
  for (int col : {1, 8, 15}) ggw.replace(col - 1, 7, QStringLiteral("70,01").rightJustified(7));
  for (int col : {22, 29, 36}) ggw.replace(col - 1, 7, QStringLiteral("80,00").rightJustified(7));
  d.STORED.weightedSums = ggw;
  const auto out = HOLENSDATEN(d, true, QStringLiteral("1"), false, q.fn());
  EXPECT_EQ(QStringList({out.R(1, 7), out.R(2, 7)}), QStringList({"147,02", "72,00"}));
  EXPECT_EQ(QStringList({out.R(3, 7), out.R(3, 10), out.R(3, 11), out.R(3, 12)}),
            QStringList({"219,02", "547,55", "750,00", "73,01"}));
}

TEST(HolensDaten, MissingWeightingTableLeavesThePageBlank) {
  Teil2 t;
  t.q.seiten[2] = TextRows{};
  const auto out = HOLENSDATEN(t.d, true, QStringLiteral("1"), false, t.q.fn());
  EXPECT_TRUE(out.lTabelleFehlt);
  EXPECT_EQ(zeile(out.R, 6).mid(0, 14), erwartet(" | | | | | | | | | | | | | "));
  EXPECT_EQ(out.R(4, 1), "Seite2");
}

TEST(HolensDaten, PointTextsThatAreNoNumbersCountAsZero) {
  Quelle q;
  for (int p = 1; p <= 5; ++p) q.seiten.append(gruppe(QStringLiteral("S%1").arg(p), {"100"}, "25"));
  NSDATEN d;
  d.SEITE[0] = QStringLiteral("ab 60xyz") + QString(68, u' ');
  d.SEITE[1] = QStringLiteral(" 60");  // shorter than its layout
  const auto out = HOLENSDATEN(d, false, QStringLiteral("1"), false, q.fn());
  EXPECT_EQ(out.R(1, 5), "0,00");
  EXPECT_EQ(out.R(3, 2), "60,00");
  EXPECT_EQ(out.R(3, 5), "60,00");
}

class HolensDatenTabellen : public grading::testkit::DataPathTest {};

// Through the examinee table and the weighting tables on disk: the fields are
// read from the record, each table is read once for a run, and a missing
// table gives the print program's two-line box without setting the cancel flag.
TEST_F(HolensDatenTabellen, RecordAndWeightingTablesFromDisk) {
  grading::WeightRecords w(32);
  for (int i = 1; i <= 32; ++i) w[i - 1] = {QString(), QString(), QString()};
  for (int g = 0; g < 5; ++g) w[5 * g] = {QStringLiteral("U"), QStringLiteral("Bereich"), QStringLiteral("100")};
  w[25] = {QString(), QStringLiteral("sit. Gespräch"), QStringLiteral("25")};
  for (int g = 1; g <= 5; ++g) w[26 + g] = {QString(), QStringLiteral("Seite %1").arg(g), QStringLiteral("20")};
  ASSERT_TRUE(grading::testkit::writeWeightTable(dir.filePath("2024SO/G12024SO3.DBF"), w));
  auto db = xbase::Table::open(dir.filePath("DEVUDAZI"), {xbase::Driver::Cdx, true, false});
  ASSERT_TRUE(db);
  ASSERT_TRUE(db->appendBlank());
  for (int p = 1; p <= 5; ++p)
    ASSERT_TRUE(db->putString(QStringLiteral("G%1").arg(p), seite1(punkte({{60, 60, 60}}))));
  const NSDATEN d = nsDatenAusSatz(*db, false);
  EXPECT_EQ(d.SEITE[4].left(3), " 60");

  grading::GradingContext ctx;
  ctx.dataPath = G().GCDATENPFAD;
  ctx.currentTrade = QStringLiteral("3");
  auto cache = std::make_shared<grading::CachedWeightSource>();
  ctx.weights = cache;
  for (int run = 0; run < 2; ++run) {
    const auto out = HOLENSDATEN(d, false, QStringLiteral("1"), false, gruppenQuelle(ctx, QStringLiteral("2024SO"), false));
    EXPECT_EQ(out.R(1, 1), "Seite 1");
    EXPECT_EQ(out.R(11, 12), "60,00");
  }
  EXPECT_EQ(cache->loads(), 1);

  const auto fehlt = HOLENSDATEN(d, false, QStringLiteral("1"), false, gruppenQuelle(ctx, QStringLiteral("2023SO"), false));
  EXPECT_TRUE(fehlt.lTabelleFehlt);
  EXPECT_FALSE(G().GLABBRUCH);
  const auto boxes = test::boxes().shown();
  ASSERT_FALSE(boxes.isEmpty());
  EXPECT_EQ(boxes.back().caption, "HoleGruppe");
  EXPECT_EQ(boxes.back().text,
            "Die Wichtungs-Datei 2023SO\\G12023SO3 fehlt im Jahresordner!\r\n"
            "Für diesen Zeitraum können die Punkte nicht berechnet werden.");
}

} // namespace
} // namespace qv::druck
