/*
 * Cuts fixed-column result records apart and builds them back, counting columns from 1. Readers
 * pad or bound-check short texts so a record of any length reads, and every slot passes through
 * slotText before its digits are parsed. Writers either build a head and a tail from column 69, or
 * splice a part into an existing record through replaceCols, which pads first and keeps the
 * columns outside the part.
 */
#include "grading/pagerecords.h"

#include <algorithm>
#include <utility>

namespace qv::grading {
namespace {

// Columns from (1-based) of length n, padded with blanks when the text is short.
QString cols(const QString& text, int from, int n) { return text.mid(from - 1, n).leftJustified(n, u' '); }

QString flag(bool on) { return on ? QStringLiteral("T") : QStringLiteral("F"); }

// Blanks and signs pass only before the first digit, digits anywhere: ' 12' and '-5' pass, '1 2'
// and '12a' fail, and an empty or all-blank text passes too, which slotText then returns as empty.
bool isPointText(QStringView t) {
  bool digit = false;
  for (qsizetype i = 0; i < t.size(); ++i) {
    const QChar c = t[i];
    if (c >= u'0' && c <= u'9') digit = true;
    else if (c == u' ' && !digit) continue;
    else if ((c == u'-' || c == u'+') && !digit) continue;
    else return false;
  }
  return true;
}

// Each slot adds the columns pointText gives it, three per slot, so 18 slots fill columns 1-54 and
// 21 fill 1-63.
QString pointSlots(const PointArray& points, int count) {
  QString out;
  for (int i = 1; i <= count; ++i) out += pointText(points.at(i));
  return out;
}

// Pads until the part fits, overwrites part.size() columns from `from`, then pads to width without
// cutting a longer text. Example: 'ABC', from 5, part 'XY' becomes 'ABC XY'.
QString replaceCols(QString text, int from, int width, const QString& part) {
  if (text.size() < from - 1 + part.size()) text = text.leftJustified(from - 1 + part.size(), u' ');
  text.replace(from - 1, part.size(), part);
  return width > 0 ? text.leftJustified(width, u' ') : text;
}

} // namespace

namespace {

// A slot's columns with trailing blanks removed, looked at in place; empty
// when they hold anything but blanks and digits (with a sign).
QStringView slotText(const QString& record, int slot) {
  // Slot 1 starts at offset 0 and slot 21 at offset 60; a start beyond the record's end yields an
  // empty view.
  const qsizetype from = qsizetype(slot - 1) * kPointWidth;
  if (from < 0 || from > record.size()) return {};
  QStringView t = QStringView(record).sliced(from, std::min<qsizetype>(kPointWidth, record.size() - from));
  while (t.endsWith(u' ')) t.chop(1);
  return isPointText(t) ? t : QStringView();
}

} // namespace

QString pointSlot(const QString& record, int slot) {
  // Only a slot that holds points becomes a string of its own.
  return slotText(record, slot).toString();
}

Exact pointValue(const QString& record, int slot) {
  const QStringView t = slotText(record, slot);
  return t.isEmpty() ? Exact() : Exact::parse(t);
}

Exact keptPoints(const QString& record) { return readPageTail(record).value.rounded(2); }

// Any sum not above 0 counts, a negative one as well, while an all-blank record fails through
// holdsPoints. Example: slots '0' and ' 0' give true.
bool pointsAddUpToZero(const QString& record) {
  Exact sum;
  for (int slot = 1; slot <= kPointSlots; ++slot) sum += pointValue(record, slot);
  return !(sum > Exact()) && holdsPoints(record);
}

int pointWhole(const QString& record, int slot) {
  // What Exact::parse reads of a slot's text: blanks, one sign, digits.
  const QStringView t = slotText(record, slot);
  // Example: ' -5' skips the blank, reads the sign, then 5, giving -5; an empty slot gives 0.
  qsizetype i = 0;
  while (i < t.size() && t[i] == u' ') ++i;
  bool negative = false;
  if (i < t.size() && (t[i] == u'-' || t[i] == u'+')) negative = t[i++] == u'-';
  int value = 0;
  for (; i < t.size() && t[i] >= u'0' && t[i] <= u'9'; ++i) value = value * 10 + (t[i].unicode() - u'0');
  return negative ? -value : value;
}

QString pointText(const QString& points) {
  if (points.trimmed().isEmpty()) return QString(kPointWidth, u' ');
  return Exact::parse(points).str(kPointWidth, 0);
}

QString sumText(const std::optional<Exact>& value) {
  return value ? value->str(kGgwValueWidth, 2) : QString(kGgwValueWidth, u' ');
}

PageTail readPageTail(const QString& record) {
  PageTail t;
  // The columns as they stand: blanks padded after them would end the number there as well.
  t.value = Exact::parse(QStringView(record).mid(kValueCol - 1, kValueWidth));
  // A record shorter than 76 columns keeps the blank grade, and its part-2 weight text may come
  // out short or empty.
  if (record.size() >= kGradeCol) t.grade = record[kGradeCol - 1];
  t.weightText = record.mid(kWeightTextCol - 1, kWeightTextWidth);
  t.weightTextValue = Exact::parse(t.weightText);
  return t;
}

Exact storedPageWeight(const QString& record, bool part2) {
  if (part2) {
    const QString text = record.mid(kWeightTextCol - 1, kWeightTextWidth);
    if (!text.trimmed().isEmpty()) return Exact::parse(text);
  }
  return Exact::parse(QStringView(record).mid(kWeightCol - 1, kWeightWidth));
}

PageRecord readPageRecord(const QString& record) {
  PageRecord r;
  for (int i = 1; i <= kPointSlots; ++i) r.points.at(i) = pointSlot(record, i);
  r.points.flag1 = record.size() >= kFlag1Col && record[kFlag1Col - 1] == u'T';
  r.points.flag2 = record.size() >= kFlag2Col && record[kFlag2Col - 1] == u'T';
  r.exempt = record.startsWith(kExemptMark);
  r.weight = Exact::parse(cols(record, kWeightCol, kWeightWidth));
  PageTail tail = readPageTail(record);
  r.value = tail.value;
  r.grade = tail.grade;
  r.weightText = std::move(tail.weightText);
  r.weightTextValue = tail.weightTextValue;
  r.head = cols(record, 1, kFlag2Col);
  return r;
}

PointArray pointsOfRows(PointArray points, int rows) {
  // Example: rows 2 clears slots 7-15; rows 7 clamps to 5 and clears nothing; a negative count
  // clears slots 1-15. Slots 16-21 are never touched.
  const int r = std::clamp(rows, 0, kSubAreaRows);
  for (int i = 3 * r + 1; i <= 3 * kSubAreaRows; ++i) points.at(i).clear();
  return points;
}

bool rowsFilled(const PointArray& points, int rows) {
  if (rows < 1) return false;
  // Only the first min(rows, 5) rows are checked, three slots each: rows 2 checks slots 1-6, and a
  // slot of blanks makes the page incomplete.
  for (int i = 1; i <= 3 * std::min(rows, kSubAreaRows); ++i)
    if (points.at(i).trimmed().isEmpty()) return false;
  return true;
}

QString buildPage1Head(const PointArray& points, const Exact& weight) {
  return pointSlots(points, kPointSlots) + flag(points.flag1) + flag(points.flag2) + weight.str(kWeightWidth, 0);
}

QString buildPage2Head(const PointArray& points, const Exact& weight, bool exempt) {
  if (exempt) return QString(kExemptMark) + QString(kHeadWidth - 1, u' ');
  // Slots 1-18 fill columns 1-54 and the nine blanks reach 63, so the flag lands in 64 and the
  // blank in 65, as in part 1.
  return pointSlots(points, 18) + QString(9, u' ') + flag(points.flag1) + u' ' + weight.str(kWeightWidth, 0);
}

QString buildPageTail(const std::optional<Exact>& value, const QString& grade) {
  // Only the grade's first character is written, a blank when none; a missing value is written as
  // the zero of Exact().
  const QString g = grade.isEmpty() ? QStringLiteral(" ") : grade.left(1);
  return (value ? *value : Exact()).str(kValueWidth, 2) + g;
}

QString buildPage1Record(const PointArray& points, const Exact& weight, const std::optional<Exact>& value,
                         const QString& grade) {
  return buildPage1Head(points, weight) + buildPageTail(value, grade);
}

QString buildPage2Record(const PointArray& points, const Exact& weight, const std::optional<Exact>& value,
                         const QString& grade, bool exempt) {
  return buildPage2Head(points, weight, exempt) + buildPageTail(value, grade) + weight.str(kWeightTextWidth, 3);
}

QString replacePoints(const QString& record, const QString& points, int width) {
  // The points are padded or cut to exactly 63 columns, so the flags from column 64 on are never
  // overwritten.
  return replaceCols(record, 1, width, points.leftJustified(kFlag1Col - 1, u' ').left(kFlag1Col - 1));
}

QString replaceTail(const QString& record, const Exact& value, const QString& grade, int width) {
  return replaceCols(record, kValueCol, width, buildPageTail(value, grade));
}

QString replacePage2Weight(const QString& record, const QString& weight, const QString& weightText, bool lift) {
  // The true argument of leftJustified cuts a longer weight to 3 and a longer text to 6 columns,
  // so neither spills into its neighbour.
  QString out = replaceCols(record, kWeightCol, kPage2Width, weight.leftJustified(kWeightWidth, u' ', true));
  out = replaceCols(out, kWeightTextCol, kPage2Width, weightText.leftJustified(kWeightTextWidth, u' ', true));
  if (lift && out.startsWith(kExemptMark)) out[0] = u' ';
  return out;
}

int ggwBlockColumn(int page, bool part2) {
  // Page 1 of part 2 also owns block 2, so pages 2-4 shift one block right. Example: part 2 page 3
  // is block 4, column 3*21+1 = 64.
  const int block = part2 ? (page == 1 ? 1 : page + 1) : page;
  return (block - 1) * 3 * kGgwValueWidth + 1;
}

std::array<std::optional<Exact>, 3> readGgwBlock(const QString& ggw, int column) {
  std::array<std::optional<Exact>, 3> out;
  for (int e = 0; e < 3; ++e) {
    const QString part = cols(ggw, column + e * kGgwValueWidth, kGgwValueWidth);
    if (!part.trimmed().isEmpty()) out[static_cast<size_t>(e)] = Exact::parse(part);
  }
  return out;
}

QString buildGgwBlock(const std::array<std::optional<Exact>, 3>& values) {
  QString out;
  for (const auto& v : values) out += sumText(v);
  return out;
}

QString replaceGgwBlock(const QString& ggw, int column, const QString& block) {
  return replaceCols(ggw, column, kGgwWidth, block);
}

bool ggwBlockBlank(const QString& ggw, int column) { return cols(ggw, column, 3 * kGgwValueWidth).trimmed().isEmpty(); }

QChar anfordAt(const QString& anford, int position) {
  return position >= 1 && position <= anford.size() ? anford[position - 1] : QLatin1Char(' ');
}

QString anfordSet(const QString& anford, int position, QChar digit) {
  return replaceCols(anford, position, kAnfordWidth, QString(digit));
}

bool repeatKept(const QString& g5g, int page) {
  // A page outside 1-4, or a G5_G too short for its column, counts as not kept.
  return page >= 1 && page <= kRepeatFlags && g5g.size() >= page && g5g[page - 1] == u'1';
}

Credit readCredit(const QString& g5g) {
  Credit c;
  c.present = cols(g5g, kCreditCol, 3) == u" 40";
  c.value = Exact::parse(cols(g5g, kCreditValueCol, kValueWidth));
  if (g5g.size() >= kCreditGradeCol) c.grade = g5g[kCreditGradeCol - 1];
  return c;
}

QString buildCreditSaved(const QString& g5g, const Exact& credit, const QString& grade) {
  // Columns 1-65 are padded and kept; anything after the written grade is dropped, since the text
  // is rebuilt rather than spliced.
  return cols(g5g, 1, kCreditKeep) + QStringLiteral(" 40") + credit.str(kValueWidth, 2) +
         (grade.isEmpty() ? QStringLiteral(" ") : grade.left(1));
}

QString buildCreditManual(const QString& g5g, const Exact& credit, const QString& grade) {
  QString out = cols(g5g, 1, kCreditKeep) + QStringLiteral(" 40") + credit.str(kValueWidth, 3);
  // A zero credit ends the text after its value, with no grade column.
  if (!credit.isZero()) out += grade.left(1);
  return out;
}

QString shareText(const Exact& value) { return value.text(2); }
QString storedShareText(const QString& shownShare) { return shownShare.trimmed().left(kStoredShareWidth); }
Exact readShare(const QString& text) { return Exact::parse(text); }

QString xhwText(const QString& xhw, int k) {
  static constexpr int kColumns[kXhwValues] = {1, 21, 42, 63, 84};
  if (k < 1 || k > kXhwValues) return QString(kXhwWidth, QLatin1Char(' '));
  return xhw.mid(kColumns[k - 1] - 1, kXhwWidth).leftJustified(kXhwWidth, QLatin1Char(' '));
}

Exact xhwValue(const QString& xhw, int k) { return Exact::parse(xhwText(xhw, k)); }

QString pageValueText(const QString& record) {
  return record.mid(kValueCol - 1, kValueWidth).leftJustified(kValueWidth, QLatin1Char(' '));
}

// An exempt page's 'F' in column 1 makes slot 1 fail isPointText, so the mark alone never counts
// as points.
bool holdsPoints(const QString& pageRecord) {
  // A slot's text ends in a character other than a blank once its trailing
  // blanks are gone: it holds points when there is any.
  for (int i = 1; i <= kPointSlots; ++i)
    if (!slotText(pageRecord, i).isEmpty()) return true;
  return false;
}

} // namespace qv::grading
