#pragma once
// Which stored records a list of part-2 results shows: the result list of
// the main program and the print program's list and its forms ask here.
// (Without the pass decision's header: the print program's result table
// shares the name of its ERGEBNIS function.)
#include "grading/context.h"
#include "grading/exact.h"

namespace qv::xbase { class Table; }

namespace qv::grading {

// A record is listed by its pages, never by a stored points sum: with a
// verdict of today (storedVerdict) whose share is above 0, or without one
// where an area lacks points but a page holds points or a stored page
// result (listed without a total and a decision). A list so answers the same
// before a save of the same pages as after it.
struct Part2Listing {
  bool listed = false;
  Exact share;  // the verdict's share of today; 0 without a verdict of today
  // The record stores "bestanden", which a road names beside a record
  // without a verdict of today and never uses.
  bool storedOk = false;
};
// The table's current record under its own context (context.forRecord).
Part2Listing part2Listing(const GradingContext& context, const qv::xbase::Table& devudazi);

} // namespace qv::grading
