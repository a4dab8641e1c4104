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

// The part-2 share (TXT7) of the part-2 per-cent result: 60 % of it, divided
// by 0.9 while exempt from WiSo, rounded to three decimals.
Exact part2ShareOf(const GradingContext& context, const Exact& percent);
// The part-1 credit part 2 counts (TXT27) from the stored PP: divided by 0.9
// while exempt from WiSo, with three decimals.
QString part2Credit(const GradingContext& recordContext, const QString& pp);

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
  // kunden: examined under the regulation of July 2008; part1Credit: TXT27.
  Part2Panel(const GradingContext& context, bool kunden, const QString& part1Credit)
      : ctx_(context), kunden_(kunden), part1Credit_(part1Credit) {}
  // The examinee's regulation, WiSo exemption and part-1 credit change with
  // the examinee loaded; the page rows stay until the pages report again.
  void configure(const GradingContext& context, bool kunden, const QString& part1Credit);
  void update(const QString& sum, const QString& percent, int page, const Exact& weight);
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
  std::array<PanelRow, 4> pages_;
  QString page1Percent_;  // page 1's own "bew.%" (the IT trades show their share beside a final value)
  PanelRow block2_, total_;
  QString share_, stored_, final_;
  bool totals_ = false, passed_ = false;
};

// What a page kept from an earlier attempt shows and reports.
struct KeptPage {
  bool exempt = false;
  QString weightColumn;                 // TXT136 (page 1 with stored values: "100")
  std::array<QString, 5> sRow;          // TXT401-TXT405 (page 1 with stored values)
  std::array<QString, 5> smRow;         // TXT501-TXT505
  QString groupResult;                  // TXT406
  QString weightedSum;                  // TXT407
  QString sum, percent;                 // what the window's UPDATE gets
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
