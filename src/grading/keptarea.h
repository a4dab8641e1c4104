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

namespace qv::grading {

// Whether part-2 page k (1-4) is measured by today's weighting table: its
// requirement count, its completeness and its weight. False for a kept page.
bool measuredToday(const QString& g5g, int k);

// The weight part-2 page k counts with: a kept page the weight it was graded
// with (columns 77-82 of its record), any other page today's.
Exact countedWeight(const QString& g5g, int k, const QString& pageRecord, const Exact& today);

// The sub-area rows (1-5) a page record holds points in: the last row with a
// point, 0 without points.
int rowsWithPoints(const QString& pageRecord);

// The weights view (HOLEGRUPPE's 8 rows) a kept page was graded with, of two
// candidates: the table of the period of the earlier attempt (VPJAHR) and
// today's. The one whose row count is the rows the page holds points in,
// the earlier one first; without points, or when neither count fits, the
// earlier one where it exists. A missing table is an empty view.
TextRows gradedView(const QString& pageRecord, const TextRows& earlier, const TextRows& today);

// The part-2 view of page k of a period's table read quietly (no box when it
// is missing; then empty).
TextRows quietView(const GradingContext& context, int k, const QString& period, const QString& trade, bool kunden);

// gradedView with both tables read here, quietly (a missing table shows no
// box): the earlier attempt's period (VPJAHR) and today's (JAHR_G), trade
// and regulation of the record.
TextRows keptView(const GradingContext& context, int k, const QString& pageRecord, const QString& earlierPeriod,
                  const QString& todayPeriod, const QString& trade, bool kunden);

// The row of a kept page 1 that holds the professional discussion under the
// layout it was graded with: the view's row count, or the last row with
// points where the page holds points in another number of rows.
int keptDiscussionRow(const QString& pageRecord, const TextRows& view);

} // namespace qv::grading
