/*
 * Reads the four part-2 page weights from the weighting table with one weightRows query per group
 * 1-4, taking the third cell of row 8 as the shown text and parsing it into the number.
 * part2PageWeightsOf takes the period, trade and regulation from the current DEVUDAZI record and
 * hands them on. The struct's methods then format what was read: six-character chunks for
 * GCWICHTUNGEN, and the widths of columns 66-68 and 77-82.
 */
#include "grading/pageweights.h"

#include <algorithm>

#include "grading/pagerecords.h"
#include "grading/weights.h"
#include "platform/xbase/table.h"

namespace qv::grading {

// Trims, then pads or cuts to six characters: " 1234567 " becomes "123456".
QString weightChunk(const QString& shown) { return shown.trimmed().leftJustified(kWeightChunk, u' ', true); }

QString Part2PageWeights::chunks() const {
  QString out;
  for (const QString& t : text) out += weightChunk(t);
  return out;
}

QString Part2PageWeights::column66(int k) const {
  // k is clamped to 1-4, so 0 reads page 1 and 5 reads page 4; no decimals means 12,5 is written "
  // 13".
  return value[static_cast<size_t>(std::clamp(k, 1, 4) - 1)].str(kWeightWidth, 0);
}

QString Part2PageWeights::column77(int k) const {
  return value[static_cast<size_t>(std::clamp(k, 1, 4) - 1)].str(kWeightTextWidth, 3);
}

Part2PageWeights part2PageWeights(const GradingContext& context, const QString& period, const QString& trade,
                                  bool kunden) {
  GradingContext ctx = context;
  // Cleared on a copy so that page 4 gets its table weight even for an exempt context.
  ctx.wisoFree = false;
  Part2PageWeights out;
  for (int k = 1; k <= 4; ++k) {
    const GroupAnswer g = weightRows(ctx, QString::number(k), false, period, true, trade, kunden);
    // One missing group makes the whole answer missing, with no texts or values.
    if (g.missing) return Part2PageWeights();
    // A group with fewer than eight rows leaves its page with an empty text and zero, without
    // marking the answer missing.
    if (g.rows.size() < 8) continue;
    out.text[static_cast<size_t>(k - 1)] = g.rows[7][2];
    out.value[static_cast<size_t>(k - 1)] = Exact::parse(g.rows[7][2]);
  }
  out.missing = false;
  return out;
}

Part2PageWeights part2PageWeightsOf(const GradingContext& context, const xbase::Table& devudazi) {
  return part2PageWeights(context, devudazi.getString(QStringLiteral("JAHR_G")).trimmed(),
                          recordTrade(devudazi, context.currentTrade), devudazi.getLogical(QStringLiteral("VNEU")));
}

} // namespace qv::grading
