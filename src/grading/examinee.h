#pragma once
// One examinee graded from the stored points and the weighting tables, as
// the entry windows compute it: part-1 areas, total and credit; part-2 areas
// (kept areas with their carried-over values), block, total, shares, final
// value and the pass decision. Trade and WiSo exemption come from the record.
#include "grading/context.h"
#include "grading/panel.h"
#include "grading/passdecision.h"
#include "grading/resultarray.h"

#include <QString>
#include <array>
#include <functional>

namespace qv::xbase { class Table; }

namespace qv::grading {

struct PageOutcome {
  bool missing = false;  // no weighting table, or no period: nothing computed
  Exact weight;          // the page weight as the page shows it
  QString sum, percent;  // what the page reports to its window
  PointArray points;     // the page record's points and flags (computed pages)
  ResultArray result;    // RECHNEARRAY of the page (computed pages)
};

struct ExamineeGrade {
  quint32 recNo = 0;
  QString name, trade;
  bool exempt = false, kunden = false;
  bool part1 = false, part2 = false;  // the part has a period and its weighting tables
  std::array<PageOutcome, 5> pages1;
  std::array<PageOutcome, 4> pages2;
  Part1Panel panel1;
  Part2Panel panel2;
  QString credit;     // the part-1 credit: 40 % (the per-cent result for the IT trades)
  QString text;       // the pass decision's silent text
  PassOutcome pass;   // the pass decision with its criteria (part 2 with totals)
  explicit ExamineeGrade(const GradingContext& c) : panel1(c), panel2(c, false, QString(), Exact(1)) {}
};

// The current record of the table. The context's weight source serves the
// tables (a cached one for a run over many examinees).
ExamineeGrade gradeExaminee(const GradingContext& context, const qv::xbase::Table& devudazi);
// Part 2 alone (what a part-2 export needs; part 1 stays ungraded).
ExamineeGrade gradeExamineePart2(const GradingContext& context, const qv::xbase::Table& devudazi);

// The weights view of page k (HOLEGRUPPE's 8 rows) of the part graded;
// fewer rows when the weighting table is missing.
using PageViews = std::function<TextRows(int page)>;

// The exact result of 300 of a part-2 page examined in this attempt, as its
// tab page computes it from the stored points under the view (the sum it
// reports: the S+M row with an oral examination); nothing without a view.
std::optional<Exact> examinedAreaResult(const GradingContext& recordContext, const TextRows& view,
                                        const QString& pageRecord);

// What an exempt examinee can reach (panel.h: exemptReach) from the group
// views of the part-2 table a caller reads (row 8 cell 3: the group's
// weight), read without the exemption so that WiSo shows its own weight.
Exact exemptReachOfViews(const GradingContext& recordContext, bool kunden, const PageViews& unexemptViews);

// The same grading from the fields of a record and a source of the weights
// views, for callers that choose the weighting tables themselves (the print
// program reads those of the period chosen in its dialog). The context is
// the record's (trade, WiSo exemption); g.kunden is the record's VNEU.
// Part 1: the five page records into g.pages1, g.panel1 and g.credit; g.part1
// false when a view is missing.
void gradePart1(ExamineeGrade& g, const GradingContext& recordContext, const std::array<QString, 5>& records,
                const PageViews& views);
// Part 2: the four page records, the repeat flags G5_G, the weighted sums
// GGW_G and the stored part-1 credit PP into g.pages2, g.panel2, g.pass and
// g.text; g.part2 false when a view is missing. reach: what an exempt
// examinee can reach (exemptReach), 1 otherwise. keptViews: the view a kept
// page was graded with (keptarea.h: keptView); without it today's.
void gradePart2(ExamineeGrade& g, const GradingContext& recordContext, const std::array<QString, 4>& records,
                const QString& g5g, const QString& ggwg, const QString& pp, const PageViews& views,
                const Exact& reach, const PageViews& keptViews = {});

// The part-1 grade of a stored record on every road that shows or sends it
// beside part 2 or apart from the part-1 window: the grade of the part-1
// points (the sum of the five page results the part-1 save stored, columns
// 69-75 of G1..G5, on the 300-point scale), as the part-1 window, its save
// and the part-1 certificate grade them, whatever per cent is printed beside
// it: 200,99 of 300 points are 66,997 %, printed as 67,00, and grade 4. The
// page results count where they give the per cent shown (percent, to two
// decimals); otherwise the grade the credit was stored with (G5_G) where it
// belongs to the stored credit pp, else the grade of that per cent.
QString storedPart1Grade(const std::array<QString, 5>& pages, const QString& g5g, const QString& pp,
                         const Exact& percent);
// The same of the current record, beside the per cent PP100 (without it, the
// per cent its credit PP stands for).
QString storedPart1Grade(const qv::xbase::Table& devudazi);

// Part 1 of a stored record as the part-1 window grades it today: the
// graded record every road that prints or sends a part-1 figure takes it
// from. A page holding examiner points counts them under today's table of
// the record's period and trade, whatever weighted sums (GGW), result and
// grade its save stored beside them (those that differ are kept beside,
// named stale); a page without examiner points (an import of the results
// alone, foreign data) or without its table is read by its stored figures.
struct Part1Area {
  bool counted = false;                // today's grading of the page's points (else its stored figures)
  std::array<Exact, 3> examiners{};    // each examiner's weighted value: what a save stores in GGW
  Exact sum;                           // the page's points of 300 (its result)
  QString grade;                       // the grade of the page's row; empty without one
  std::array<Exact, 3> storedExaminers{};  // GGW's values of the page as stored (0 where blank)
  QChar storedGrade = QLatin1Char(' ');    // the page record's stored grade
  bool stale = false;                  // counted, and the stored values or grade differ
};
struct Part1Verdict {
  std::array<Part1Area, 5> areas;  // areas 1 to 5 at 0 to 4
  // Part 1's result of 100 and its credit as stored (storedPart1Result):
  // what the roads send as part 1's total.
  Part1Result result;
};
Part1Verdict storedPart1Verdict(const GradingContext& context, const qv::xbase::Table& devudazi);

// Part-2 page 1 of the current record as its tab page shows it: each
// examiner's points (the S row, work and discussion together under the
// page's layout; a kept page its carried-over values), their sum and the per
// cent. The weighting table is the record's own (JAHR_G, BERUF, VNEU).
struct Page1Examiners {
  std::array<Exact, 3> examiner{};
  Exact sum, percent;
};
Page1Examiners part2Page1Examiners(const GradingContext& base, const qv::xbase::Table& devudazi);

// One tab-separated line per examinee (line breaks of the text as " | ") and its header.
QString gradeHeader();
QString gradeLine(const ExamineeGrade& g);

} // namespace qv::grading
