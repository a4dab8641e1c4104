#pragma once
// The point array of a page record, the 63-slot result array of one page and
// the summary rows of an entry window's area table.
#include "grading/context.h"
#include "grading/exact.h"
#include "grading/pagerecords.h"

#include <QString>
#include <QStringList>
#include <QVector>
#include <array>

namespace qv::grading {

// Rows of three text cells: the weights view of one group (8 rows, see
// HOLEGRUPPE), all 32 rows of a weighting table, or an area table.
using TextRows = QVector<QStringList>;

// The 63 results of one page, slots 1-63.
struct ResultArray {
  std::array<Exact, 64> values{};
  Exact& operator[](int slot) { return values[static_cast<size_t>(slot)]; }
  const Exact& operator[](int slot) const { return values[static_cast<size_t>(slot)]; }
};

// RECHNEARRAY over a context: k of the part-2 first-part scaling follows
// context.itTrade(). The weights view is read, not changed.
ResultArray computePage(const GradingContext& context, const PointArray& points, const TextRows& weights,
                        bool part2 = false, bool skip = false);
// The sum a stored part-2 page reports to its window, as
// computePage(readPageRecord(record).points, weights, true) has it: slot 48
// (the S+M row) with the oral examination (flag 1), else slot 25. Only the
// slots it is made of are worked out, from the record in place.
Exact part2PageSum(const QString& record, const TextRows& weights);
// Each examiner's weighted value of a stored part-2 page under the weights,
// as its tab page shows it and its save stores it in GGW_G (two decimals):
// pages 2-4 the S row (slots 22-24, without the oral examination), page 1
// its task rows without the professional discussion in its last row (slots
// 51-53). Only those slots are worked out, from the record in place.
std::array<Exact, 3> part2ExaminerValues(const GradingContext& context, const QString& record, const TextRows& weights,
                                         bool page1);
// The points a part-1 page counts once its tab page has loaded a stored
// record: the IT trades hold no conversation phases (both flags and their
// points dropped), and a phase not held has no points. A second phase stored
// without the first stays counted with its points and weight: the page
// refuses to tick its box but keeps what it loaded.
PointArray part1PointsLoaded(const GradingContext& context, PointArray points);
// RESULT over a context (zero display and WiSo exemption from it).
TextRows completeAreas(const GradingContext& context, TextRows rows, bool part2 = false, bool kunden = false);
// The sums completeAreas writes into a part-2 panel's rows 5 and 6, from the
// numbers the cells of areas 1-4 hold (two decimals; 0 for a blank cell),
// without the cells of the single areas: whether row 5 shows a block result,
// and the overall per-cent value of row 6 as read back from its cell (0 where
// it is blank).
struct Part2Values {
  bool block = false;
  Exact percent;
  // The part-2 result (TXT6, "bew.A1+B2"): the per cent of what can be
  // reached (reachedPercentOf). Without the exemption it is the per cent of
  // row 6; exempt from WiSo row 6 keeps the per cent of all 300 points (the
  // share of trades 1 to 5 is taken from it), the result does not.
  Exact result;
};
Part2Values part2Values(const GradingContext& context, const std::array<Exact, 4>& points,
                        const std::array<Exact, 4>& max);
// The per cent of what can be reached: points over their maximum, rounded to
// two decimals; 0 without a maximum. The one rule of the part-2 result
// (window, stored PP_G of the IT trades, lists, print program, exports).
Exact reachedPercentOf(const Exact& points, const Exact& max);

} // namespace qv::grading

namespace qv {

using grading::PointArray;
using grading::ResultArray;
using grading::TextRows;

PointArray LIESDATEN(const QString& cRecord, bool lEmpty = false);
ResultArray RECHNEARRAY(const PointArray& aPoints, const TextRows& aWeights, bool lPart2 = false, bool lSkip = false);
// Fills the grades, the block row (part 2) and the total row of the area table.
TextRows RESULT(const TextRows& aRows, bool lPart2 = false, bool lKunden = false);

} // namespace qv
