/*
 * Lists a record by a verdict of today whose share is above 0; otherwise only a verdict missing as
 * Incomplete can list it, through its pages.
 */
#include "grading/listchoice.h"

#include "grading/pagerecords.h"
#include "grading/passdecision.h"
#include "platform/xbase/table.h"

namespace qv::grading {

Part2Listing part2Listing(const GradingContext& context, const xbase::Table& t) {
  const StoredVerdict v = storedVerdict(context.forRecord(t), t);
  if (v.today()) return {v.share > Exact(), v.share, v.storedOk};
  if (v.missing != NoVerdict::Incomplete) return {false, Exact(), v.storedOk};
  for (int k = 1; k <= 4; ++k) {
    const QString page = t.getString(QStringLiteral("G%1_G").arg(k));
    // An exempt page never counts; any other page counts when it holds points or a stored result
    // above 0.
    if (!page.startsWith(kExemptMark) && (holdsPoints(page) || readPageTail(page).value > Exact()))
      return {true, Exact(), v.storedOk};
  }
  return {false, Exact(), v.storedOk};
}

} // namespace qv::grading
