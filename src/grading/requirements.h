#pragma once
// The check of the stored requirement counts (ANFORD) against the current
// weighting tables, with the fill of counts never stored and the repair of a
// page entered with more rows than its table now has.
#include "grading/context.h"

#include <QString>
#include <functional>

namespace qv::grading {

struct RequirementReport {
  QString text;             // the problem report (all-records mode)
  int skippedPart1 = 0;     // records without a period of that part (all-records mode)
  int skippedPart2 = 0;
  int noTablePart1 = 0;     // records not checked for a missing weighting table (all-records mode)
  int noTablePart2 = 0;
  int filled = 0;           // ANFORD positions filled
  int lockRefused = 0;      // records left unchanged because their lock was refused
  bool part2Skipped = false;  // single mode: part 2 could not be checked
  bool cancelled = false;
};

// recNo 0: every record (weighting tables read once for the run, no boxes but
// one per missing table, only the user's cancel ends it; the records a
// missing table left unchecked are counted in the report); otherwise the one
// record with the questions and repairs. The table is opened here a second
// time, shared, and closed again. readEachPage: every page reads its
// weighting table anew, as the system did (a reference for measurements).
RequirementReport checkRequirements(const GradingContext& context, quint32 recNo, bool readEachPage = false);

// Connects the index rebuild's requirement step to PRUEFANFORDERUNGEN over
// all records; the program's start-up calls it once.
void installRequirementCheck();

// The page names by ANFORD position 1-9.
QString requirementPageName(int position);

} // namespace qv::grading

namespace qv {

// The report text (all records) or "" (one record). Sets GLABBRUCH when part
// 2 of the one record could not be checked.
QString PRUEFANFORDERUNGEN(desktop::Window* oOwner, quint32 nRecNo = 0);

} // namespace qv
