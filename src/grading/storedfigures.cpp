/*
 * Reads the stored derived fields of the examinee table's current record into plain text holders
 * and interprets them for roads that lay out figures. keptExaminerValues slices the part-2
 * weighted-sums text by page and examiner, and part1PercentOf falls back from the stored per cent
 * to the stored credit. StoredTextFields finds the field indexes once. The texts read there pass
 * through storedResults and addStoredTexts back to the engine. missingTodayTable asks quietly for
 * the part-2 weighting rows and names the table's path only when they are missing.
 */
#include "grading/storedfigures.h"

#include "grading/pagerecords.h"
#include "grading/passdecision.h"
#include "grading/weights.h"
#include "platform/xbase/table.h"

#include <QDir>

namespace qv::grading {

// The part-1 texts are read for either part; weightedSums stays empty outside part 2, so
// keptValuesBlank then answers true.
StoredFigures storedFigures(const xbase::Table& t, bool part2) {
  StoredFigures f;
  if (part2) f.weightedSums = t.getString(QStringLiteral("GGW_G"));
  f.part1Share = t.getString(QStringLiteral("PP"));
  f.part1Percent = t.getString(QStringLiteral("PP100"));
  return f;
}

bool keptValuesBlank(const StoredFigures& f) { return f.weightedSums.trimmed().isEmpty(); }

// Each examiner e starts kGgwValueWidth columns after the one before, counted from the block's
// 1-based column. With page 1's discussion the three task values come first, so the discussion
// block starts at 1 + 3 widths.
std::array<Exact, 3> keptExaminerValues(const StoredFigures& f, int page, bool discussion) {
  // Page 1 owns two blocks (task rows, then discussion); pages 2 to 4 one each.
  const int column = page == 1 ? (discussion ? 1 + 3 * kGgwValueWidth : 1) : ggwBlockColumn(page, true);
  std::array<Exact, 3> out{};
  for (int e = 0; e < 3; ++e)
    out[static_cast<size_t>(e)] = Exact::parse(f.weightedSums.mid(column - 1 + e * kGgwValueWidth, kGgwValueWidth));
  return out;
}

bool keptDiscussionStored(const StoredFigures& f) {
  // Covers the three widths after page 1's three task values, which is the discussion block
  // keptExaminerValues reads at 1-based column 1 + 3 widths.
  return !f.weightedSums.mid(3 * kGgwValueWidth, 3 * kGgwValueWidth).trimmed().isEmpty();
}

Exact part1PercentOf(const StoredFigures& f) {
  const Exact percent = Exact::parse(f.part1Percent);
  // A zero per cent is recomputed from the credit over 2/5, to two places; for example, a credit
  // of 30 gives 30 / 0.40 = 75.00. A non-zero stored per cent is returned unchanged.
  return percent.isZero() ? (Exact::parse(f.part1Share) / Exact::fraction(2, 5)).rounded(2) : percent;
}

Exact part1ShareOf(const StoredFigures& f) { return Exact::parse(f.part1Share); }

StoredTextFields::StoredTextFields(const xbase::Table& t)
    : weightedSums2(t.fieldIndex(QStringLiteral("GGW_G"))), credit(t.fieldIndex(QStringLiteral("PP"))),
      part1Percent(t.fieldIndex(QStringLiteral("PP100"))), share(t.fieldIndex(QStringLiteral("PP_G"))),
      pass(t.fieldIndex(QStringLiteral("OK"))) {}

Part1Result storedPart1Result(const StoredTexts& s) { return storedPart1Result(s.part1Percent, s.credit); }

bool part1PercentBlank(const StoredTexts& s) { return s.part1Percent.trimmed().isEmpty(); }

// The first three flags only record whether text is present, while the points flags need a credit
// or share above zero; for example, a stored credit of "0" sets credit but leaves part1Points
// false.
StoredResults storedResults(const StoredTexts& s) {
  StoredResults r;
  r.sums2 = !s.weightedSums2.trimmed().isEmpty();
  r.credit = !s.credit.trimmed().isEmpty();
  r.share = !s.share.trimmed().isEmpty();
  r.part1Points = readShare(s.credit) > Exact();
  r.part2Points = readShare(s.share) > Exact();
  return r;
}

void addStoredTexts(StoredFields& f, const StoredTexts& s) {
  f.set(QStringLiteral("GGW_G"), s.weightedSums2);
  f.set(QStringLiteral("PP"), s.credit);
  f.set(QStringLiteral("PP100"), s.part1Percent);
  f.set(QStringLiteral("PP_G"), s.share);
  // The pass flag goes back as the logical text T or F.
  f.set(QStringLiteral("OK"), s.pass ? QStringLiteral("T") : QStringLiteral("F"));
}

// Gives empty text when the period or trade is no code. The customer rule applies only to a trade
// that is not an IT trade and has vneu set. The context is copied with a quiet weight source so
// that the lookup shows no box. Only when weightRows reports the rows missing is the path built:
// the table name after its first backslash plus .DBF, below the period folder.
QString missingTodayTable(const GradingContext& rc, const QString& period, const QString& beruf, bool vneu) {
  const QString p = period.trimmed();
  const QString trade = recordTradeOf(beruf, rc.currentTrade);
  if (!isPeriodCode(p) || !isTradeCode(trade)) return QString();
  const bool kunden = !rc.itTrade() && vneu;
  GradingContext quiet = rc;
  quiet.weights = quietWeightSource(rc.weights);
  if (!weightRows(quiet, QStringLiteral("1"), false, p, true, trade, kunden).missing) return QString();
  const QString name = weightTableName(p, true, trade, kunden, rc.currentTrade);
  return QDir::toNativeSeparators(p + u'/' + name.section(u'\\', 1) + QStringLiteral(".DBF"));
}

QString missingTodayTable(const GradingContext& rc, const xbase::Table& t) {
  // Takes the part-2 period, trade and regulation flag from JAHR_G, BERUF and VNEU.
  return missingTodayTable(rc, t.getString(QStringLiteral("JAHR_G")), t.getString(QStringLiteral("BERUF")),
                           t.getLogical(QStringLiteral("VNEU")));
}

} // namespace qv::grading
