#pragma once
// The one rule of an area kept from an earlier attempt (repeat flag "1" in
// G5_G): it keeps the result, the weight and the layout it was graded with.
// No road weighs it, counts its rows or checks its completeness with today's
// weighting table: the entry window, the engine, the lists, the committee
// report, the plausibility and requirement checks, the print program and
// the exports all ask here.
#include "grading/context.h"
#include "grading/exact.h"
#include "grading/resultarray.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace qv::grading {

// Whether part-2 page k (1-4) is measured by today's weighting table: its
// requirement count, its completeness and its weight. False for a kept page.
bool measuredToday(const QString& g5g, int k);

// The weight part-2 page k counts with: a kept page the weight it was graded
// with (columns 77-82 of its record; where it stores 0 or none, keptWeight),
// any other page today's.
Exact countedWeight(const QString& g5g, int k, const QString& pageRecord, const Exact& today,
                    const TextRows& keptView = {});
// Whether the weight part-2 page k stores contradicts today's table weight
// (the regulation switched since its save): only a page measured today (not
// kept) that stores a weight above 0 other than today's; a stored 0 or none
// is no weight at all (the page is weighed with its table).
bool storedWeightDiffers(const QString& g5g, int k, const QString& pageRecord, const Exact& today);
// The weight of a kept page: the one its record stores (columns 77-82); one
// stored as 0 or blank is never a maximum of 0: the weight of the table it
// was graded with (keptView's row 8), 0 only where no table fits (the view of
// the stored layout holds the stored weight).
Exact keptWeight(const QString& pageRecord, const TextRows& keptView);

// The sub-area rows (1-5) a page record holds points in: the last row with a
// point, 0 without points.
int rowsWithPoints(const QString& pageRecord);

// Whether a table's view of part-2 page k (HOLEGRUPPE's 8 rows) is the one a
// kept page was graded with, by what the record keeps of that grading: the
// requirement count (ANFORD position 5 + k, where it holds a digit), no
// points beyond the table's rows, the page weight (columns 77-82) and the
// points, which under the table give the stored graded value (columns 69-75)
// again, or, for the 70/30 layout of page 1, the stored examiner values of
// GGW_G do. An exempt page fits any table.
bool keptViewFits(const GradingContext& context, int k, const QString& pageRecord, const QString& anford,
                  const QString& ggwG, const TextRows& view);

// The table a kept page was graded with.
struct KeptTable {
  TextRows view;    // the fitting table's view; else the stored layout without row weights
  bool fits = false;
  QString period;   // the period of the fitting table
  QString missing;  // no table fits: the table the page names (the earlier attempt's, VPJAHR), native path below the data path
  bool present = false;  // that table exists but does not fit the stored points
};

// The view of a period's table for page k; empty when it is missing.
using PeriodView = std::function<TextRows(const QString& period)>;

// The table the page names (the earlier attempt's, VPJAHR; a record that
// names no earlier period, its own period's) where it fits (keptViewFits);
// never another period's table that happens to fit. Where it is gone or does
// not fit, a view of the stored layout: the page's row count (ANFORD or the
// rows with points), its name and weight, and no row weights, with the name
// of the missing table; the page then counts its stored kept value. views:
// the tables as a caller reads them (quietView by default).
KeptTable keptTable(const GradingContext& context, int k, const QString& pageRecord, const QString& anford,
                    const QString& ggwG, const QString& earlierPeriod, const QString& todayPeriod,
                    const QString& trade, bool kunden, const PeriodView& views = {});

// The part-2 view of page k of a period's table read quietly (no box when it
// is missing; then empty).
TextRows quietView(const GradingContext& context, int k, const QString& period, const QString& trade, bool kunden);

// keptTable(...).view.
TextRows keptView(const GradingContext& context, int k, const QString& pageRecord, const QString& anford,
                  const QString& ggwG, const QString& earlierPeriod, const QString& todayPeriod,
                  const QString& trade, bool kunden);

// Says once per run (per weight source; each time without one), as
// information, that the earlier attempt's table of a kept page is missing,
// or that it exists and no table fits, and that the page shows its stored
// result. Nothing when a table fits.
void noteKeptTable(const GradingContext& context, const KeptTable& table);

// The row of a kept page 1 that holds the professional discussion under the
// layout it was graded with: the view's row count, or the last row with
// points where the page holds points in another number of rows.
int keptDiscussionRow(const QString& pageRecord, const TextRows& view);

} // namespace qv::grading
