#pragma once
// The result panels of the two entry windows without their widgets: what a
// page's result makes of its row, the totals, the credits, the final value
// and the silent pass decision; and what a page kept from an earlier attempt
// shows. The windows add texts to controls and colours; prints and checks
// reuse the same arithmetic.
#include "grading/context.h"
#include "grading/exact.h"
#include "grading/passdecision.h"
#include "grading/resultarray.h"

#include <QString>
#include <array>
#include <functional>
#include <optional>

namespace qv::grading {

// One row of a panel: "Punkte", "max.", "%", "Note" and the boundary warning
// ("X": empty when the result lies on no boundary).
struct PanelRow {
  QString points, max, percent, grade, warn;
  bool filled() const { return !points.isEmpty(); }
};

// The row a page's result makes in either panel: its points, maximum and
// per cent weighted (two decimals at most) and its grade; empty when the page
// has no points.
PanelRow pageRow(const GradingContext& context, const QString& sum, const QString& percent, const Exact& weight);
// A page's maximum in the part, as the panel's "max." shows it: 300 points x
// weight / 100 to two decimals, trimmed (41,667 % gives 125, 20,833 % 62,5).
QString pageMaximum(const GradingContext& context, const Exact& weight);

// The per cent of what can be reached: points over the maximum (the texts of
// a panel row), two decimals; "" without a maximum. The part-2 result of an
// examinee exempt from WiSo ("bew.A1+B2": Part2Panel::total()) shows it beside
// the grade of its points (part2GradeOf), one pair on every road; for the IT
// trades it is the final result (stored in PP_G). The share of trades 1 to 5
// (TXT7) is still taken from the per cent of all 300 points divided by 0,9.
QString reachedPercent(const GradingContext& context, const QString& points, const QString& max);

// The grade of a part-2 result: the grade of its points over what can be
// reached, on the 300-point scale, whatever rounded per cent is printed beside
// it. Exempt from WiSo 180,89 of 270 points are 66,996 %, printed as 67,00,
// and grade 4 (200,99 of 300); the IT trades' final grade is this grade. " "
// without a maximum.
QString part2GradeOf(const Exact& points, const Exact& max);

// The IT trades' shares of part A and part B in their final value (the
// per cent of what can be reached; exempt from WiSo the same of area 1 and
// block 2 of trades 1 to 5 in their part-2 result): part A's points over that maximum to two
// decimals, taken from the points, not from a per cent rounded before (A
// 71,50 of 300 is 23,83, not 47,67 x 0,5 = 23,84); part B the rest of the
// final value, so that the two add up to it. Exempt from WiSo the maximum is
// what can be reached (150 + 120 of 270).
struct ItShares {
  Exact a, b;
};
ItShares itSharesOf(const Exact& pointsA, const Exact& max, const Exact& finalValue);

// The two shares of the final value of trades 1 to 5 as a record prints them
// (to the cent): the part-1 credit rounded to the cent, and the part-2 share
// the rest of the final value, so that the two add up to it. Exempt from
// WiSo both have three decimals (the credit and the share divided by what
// can be reached): 28,704 + 28,724 = 57,428 is the final 57,43, while their
// cents 28,70 + 28,72 would give 57,42; the part-2 share prints 28,73.
// Otherwise the credit has two decimals and the part-2 share is the share
// rounded to the cent.
struct FinalShares {
  Exact part1, part2;
};
FinalShares finalSharesOf(const Exact& credit, const Exact& finalValue);

// The part of the final value an examinee exempt from WiSo can reach, by
// which the part-2 share and the part-1 credit are divided so that full marks
// are 100 again: 0,9 under the regulation of July 2008 (WiSo a tenth of the
// total); under the regulation of 2003 WiSo weighs only within part 2, so
// the part is 1 - 0,6 x (the WiSo group's weight / the sum of the part-2
// group weights), 0,94 with the standard table (WiSo 10 of 100). 1 when the
// examinee is not exempt, and for the IT trades (their result is the per
// cent of what can be reached).
// groupWeights: the four part-2 group weights of the period's table; without
// them (no table) the standard table's 10 of 100.
Exact exemptReachOf(bool kunden, const std::optional<std::array<Exact, 4>>& groupWeights);
// The same for one examinee: the record's context (trade, exemption), its
// regulation (VNEU) and its part-2 period, whose table is read quietly
// through the context's weight source.
Exact exemptReach(const GradingContext& recordContext, bool kunden, const QString& period2);
// The four part-2 group weights of a table's 32 rows (HOLEGRUPPE with all
// rows, read without the exemption); nothing when the rows hold none or a
// group holds no weight (a blank WiSo weight: the standard table's share).
std::optional<std::array<Exact, 4>> partTwoGroupWeights(const TextRows& allRows);
// The divisor as the lists and protocols name it ("0,9", "0,94").
QString reachText(const Exact& reach);

// A table row's weight as printed beside its value and share, with at most
// four decimals, so that weight x value rounded to two decimals is the share
// rounded to two decimals: the weight rounded to the fewest decimals (two to
// four) that does it (0,40 / 0,94 beside 65,00 and 27,66: "0,4255"); else
// the four-decimal weight nearest to it that does (a share taken from a
// credit rounded before its division); the weight to four decimals where
// none does (a value above 100).
QString rowWeightText(const Exact& weight, const Exact& value, const Exact& share);

// The part-2 share (TXT7) of the per cent of all 300 points: 60 % of it,
// divided by what an exempt examinee can reach (exemptReach; 1 otherwise),
// rounded to three decimals.
Exact part2ShareOf(const Exact& percent, const Exact& reach);
// The part-1 credit part 2 counts (TXT27) from the stored PP: divided by
// what an exempt examinee can reach, with three decimals.
QString part2Credit(const QString& pp, const Exact& reach);

// The part-1 window's result table.
class Part1Panel {
public:
  explicit Part1Panel(const GradingContext& context) : ctx_(context) {}
  // A page (1-5) reports its points on the 300-point scale, its per cent and its weight.
  void update(const QString& sum, const QString& percent, int page, const Exact& weight);
  const PanelRow& page(int k) const { return pages_[static_cast<size_t>(k - 1)]; }
  const PanelRow& total() const { return total_; }  // "Schnitt", empty until all five pages are filled
  const QString& credit() const { return credit_; }  // TXT7: 40 % of the per-cent result

private:
  GradingContext ctx_;
  std::array<PanelRow, 5> pages_;
  PanelRow total_;
  QString credit_;
};

// The part-2 window's panel "Prüfung nach Verordnung".
class Part2Panel {
public:
  // kunden: examined under the regulation of July 2008; part1Credit: TXT27;
  // reach: what an exempt examinee can reach (exemptReach), 1 otherwise.
  Part2Panel(const GradingContext& context, bool kunden, const QString& part1Credit, const Exact& reach)
      : ctx_(context), kunden_(kunden), part1Credit_(part1Credit), reach_(reach) {}
  // The examinee's regulation, WiSo exemption and part-1 credit change with
  // the examinee loaded; the page rows stay until the pages report again.
  void configure(const GradingContext& context, bool kunden, const QString& part1Credit, const Exact& reach);
  void update(const QString& sum, const QString& percent, int page, const Exact& weight);
  // The grade a kept page (1-4) carries (keptAreaGrade), shown in its row
  // in place of the grade of its reported sum; empty: none (an examined page).
  void carry(int page, const QString& grade);
  const PanelRow& page(int k) const { return pages_[static_cast<size_t>(k - 1)]; }
  const PanelRow& block2() const { return block2_; }     // "Summe B2"
  // "bew.A1+B2": the part-2 result every road shows (lists, certificates,
  // exports); exempt from WiSo its per cent is of what can be reached.
  const PanelRow& total() const { return total_; }
  const QString& part2Share() const { return share_; }   // TXT7 (three decimals)
  // The share as PP_G stores it: the first five characters of TXT7. The final
  // value and the pass decision take TXT7 itself; storedVerdict
  // (passdecision.h) finds TXT7 again from a stored record.
  const QString& storedShare() const { return stored_; }
  const QString& finalValue() const { return final_; }   // TXT28
  bool totals() const { return totals_; }                // totals exist (pages 2-4 filled)
  bool passed() const { return passed_; }                // _LOK
  // The pass array as the window builds it from the shown cells.
  PassArray passArray() const;

private:
  GradingContext ctx_;
  bool kunden_;
  QString part1Credit_;
  Exact reach_ = Exact(1);
  std::array<PanelRow, 4> pages_;
  std::array<QString, 4> carried_;
  QString page1Percent_;  // page 1's own "bew.%" (the IT trades show their share beside a final value)
  PanelRow block2_, total_;
  QString share_, stored_, final_;
  bool totals_ = false, passed_ = false;
};

// One grade per part-2 area (AreaGrade, passdecision.h). An area examined in this attempt: the grade of its exact result of 300 as
// the page computes it from its points (result), the one its save stores,
// where the stored weighted points follow from that result; a stored grade
// that differs is stale, a blank one is no fault. Without a result (no table
// to compute it) or where the stored points do not follow from it (the page
// is out of step as a whole), the stored grade, else the grade of the stored
// weighted points over the page maximum.
AreaGrade examinedAreaGrade(const QString& pageRecord, const std::optional<Exact>& result);
// The same of the page's tail read already (readPageTail).
AreaGrade examinedAreaGrade(const PageTail& tail, const std::optional<Exact>& result);
// A kept area: graded as an examined one is, by its exact result of 300
// (exactResult: its examiner points under the table it was examined with),
// where the page holds such points and that result gives the stored
// weighted points again; a stored grade beside it counts for nothing (18,00
// of weight 20 stored with grade 6, whose points give exactly 90,00, is
// grade 5). Only where no such points stand does the grade it carries from
// the attempt that examined it (the stored grade) count, where some result
// that rounds to the stored weighted points has it, not the grade of a sum
// added up again from its examiners' values rounded to the cent (26,825 +
// 13,52 + 49,645 = 89,99 was grade 6; the stored 26,83 + 13,52 + 49,65 give
// 90,00); otherwise (or blank) the grade of the kept result (keptSum, of
// 300). A stored grade that differs from the one given is stale.
AreaGrade keptAreaGrade(const QString& pageRecord, const QString& keptSum, const Exact& weight,
                        const std::function<std::optional<Exact>()>& exactResult = {});

// What a page kept from an earlier attempt shows and reports.
struct KeptPage {
  bool exempt = false;
  QString weightColumn;                 // TXT136 (page 1 with stored values: "100")
  std::array<QString, 5> sRow;          // TXT401-TXT405 (page 1 with stored values)
  std::array<QString, 5> smRow;         // TXT501-TXT505
  QString groupResult;                  // TXT406
  QString weightedSum;                  // TXT407
  QString sum, percent;                 // what the window's UPDATE gets
  // What gives the result: the stored examiners' values of GGW_G (page 1:
  // 70 % task, 30 % discussion), the page's points under the table handed
  // in, or the stored weighted points alone, which no rows give again.
  enum class Source { Examiners, Points, Stored } source = Source::Stored;
};
// page k (1-4) of a loaded record: its page record, GGW_G and the page weight
// (the weight the record was graded with, columns 77-82, counts where it has
// one: keptarea.h).
// A blank block of GGW_G shows the stored weighted points of columns 69-75.
// Otherwise the stored per-examiner values count; those of page 1 combine 70 %
// task rows with 30 % discussion, which holds only for the layout with the
// discussion in row 5 weighing 30 and rows 1-4 weighing 70 of trades 1 to 5.
// For any other layout (weights: the page's view of its weighting table) page
// 1 is computed from the stored points as an entry of the page computes it.
// The area may have been graded under another period's table than the one
// shown: page 1 keeps the result it was graded with, the stored weighted
// points, whichever way gives them again, and those themselves when none does.
KeptPage keptPage(const GradingContext& context, int k, const QString& pageRecord, const QString& ggwG,
                  const Exact& weight, const TextRows* weights = nullptr);
// Whether the page-1 view is the layout the stored 70/30 combination assumes.
bool keptSplitHolds(const GradingContext& context, const TextRows& weights);

} // namespace qv::grading
