#include "grading/panel.h"

#include "grading/grades.h"
#include "grading/pagerecords.h"
#include "grading/resultarray.h"
#include "grading/weights.h"

#include <algorithm>

namespace qv::grading {
namespace {

Exact value(const QString& text) { return Exact::parse(text); }

} // namespace

PanelRow pageRow(const GradingContext& ctx, const QString& sum, const QString& percent, const Exact& weight) {
  PanelRow row;
  const QString w = WARN(sum);
  row.warn = w <= QStringLiteral("0") ? QString() : w;
  const Exact points = Exact::parse(sum);
  if (points > Exact()) {
    // R2(x * weight / 100), trimmed.
    auto trim = [&](const Exact& x) {
      return nullTrim(Exact::mulDivRounded(x, weight, Exact(100), 2), 0, false, ctx.displayNull);
    };
    row.points = trim(points);
    row.max = pageMaximum(ctx, weight);
    row.percent = trim(Exact::parse(percent));
    row.grade = NOTE(points);
  }
  return row;
}

QString reachedPercent(const GradingContext& ctx, const QString& points, const QString& max) {
  const Exact m = value(max);
  if (m <= Exact()) return QString();
  return nullTrim(reachedPercentOf(value(points), m), 0, false, ctx.displayNull);
}

QString pageMaximum(const GradingContext& ctx, const Exact& weight) {
  return nullTrim(Exact::mulDivRounded(Exact(300), weight, Exact(100), 2), 0, false, ctx.displayNull);
}

QString part2GradeOf(const Exact& points, const Exact& max) {
  if (!(max > Exact())) return QStringLiteral(" ");
  return NOTE(points * Exact(300) / max);
}

ItShares itSharesOf(const Exact& pointsA, const Exact& max, const Exact& finalValue) {
  ItShares s;
  s.a = reachedPercentOf(pointsA, max);
  s.b = finalValue - s.a;
  return s;
}

FinalShares finalSharesOf(const Exact& credit, const Exact& finalValue) {
  FinalShares s;
  s.part1 = R2(credit);
  s.part2 = finalValue - s.part1;
  return s;
}

Exact exemptReachOf(bool kunden, const std::optional<std::array<Exact, 4>>& groupWeights) {
  const Exact whole(1), partTwo = Exact::fraction(6, 10);
  if (kunden) return Exact::fraction(9, 10);
  Exact wiso = Exact(10), sum = Exact(100);
  if (groupWeights) {
    Exact s;
    for (const Exact& w : *groupWeights) s += w;
    if (s > Exact() && (*groupWeights)[3] >= Exact() && (*groupWeights)[3] < s) {
      wiso = (*groupWeights)[3];
      sum = s;
    }
  }
  return whole - partTwo * wiso / sum;
}

std::optional<std::array<Exact, 4>> partTwoGroupWeights(const TextRows& rows) {
  // Group n's header is record 27 + n; its weight the third cell.
  constexpr int kHeaderBase = 27;
  if (rows.size() < kHeaderBase + 4) return std::nullopt;
  std::array<Exact, 4> w{};
  bool any = false, blank = false;
  for (int n = 1; n <= 4; ++n) {
    const QString cell = rows[kHeaderBase + n - 1].value(2).trimmed();
    any = any || !cell.isEmpty();
    blank = blank || cell.isEmpty();
    w[static_cast<size_t>(n - 1)] = Exact::parse(cell);
  }
  // A group without a weight is no table to read one from (the print
  // program's reading of the four group views says the same).
  if (!any || blank) return std::nullopt;
  return w;
}

Exact exemptReach(const GradingContext& rc, bool kunden, const QString& period2) {
  if (!rc.wisoFree || rc.itTrade()) return Exact(1);
  if (kunden) return exemptReachOf(true, std::nullopt);
  GradingContext c = rc;
  c.wisoFree = false;  // the WiSo group's own weight, not the exempt page's 0
  c.weights = quietWeightSource(rc.weights);
  const QString trade = rc.gradedTrade.isEmpty() ? rc.currentTrade : rc.gradedTrade;
  // A period or trade that names no table: the standard table's share.
  if (!isPeriodCode(period2.trimmed()) || !isTradeCode(trade)) return exemptReachOf(false, std::nullopt);
  const GroupAnswer a = weightRows(c, QStringLiteral("1"), true, period2.trimmed(), true, trade, false);
  return exemptReachOf(false, a.missing ? std::nullopt : partTwoGroupWeights(a.rows));
}

QString reachText(const Exact& reach) {
  QString t = reach.text(4);
  while (t.endsWith(u'0')) t.chop(1);
  if (t.endsWith(u',')) t.chop(1);
  return t;
}

QString rowWeightText(const Exact& weight, const Exact& value, const Exact& share) {
  constexpr int kMost = 4;
  const Exact target = R2(share);
  for (int d = 2; d <= kMost; ++d)
    if (R2(weight.rounded(d) * value) == target) return weight.text(d);
  if (value > Exact()) {
    // The weights w with target - 0,005 <= w x value < target + 0,005, in
    // steps of 0,0001: from first to last.
    const Exact step = Exact::fraction(1, 10000), half = Exact::fraction(5, 1000);
    const long long first = ((target - half) / value / step).ceil();
    const long long last = ((target + half) / value / step).ceil() - 1;
    if (first <= last) {
      long long n = (weight.rounded(kMost) / step).whole();
      n = std::clamp(n, first, last);
      return (Exact(n) * step).text(kMost);
    }
  }
  return weight.text(kMost);
}

Exact part2ShareOf(const Exact& percent, const Exact& reach) {
  return (percent * Exact::fraction(6, 10) / reach).rounded(3);
}

QString part2Credit(const QString& pp, const Exact& reach) { return (readShare(pp) / reach).text(3); }

void Part1Panel::update(const QString& sum, const QString& percent, int page, const Exact& weight) {
  if (page < 1 || page > 5) return;
  pages_[static_cast<size_t>(page - 1)] = pageRow(ctx_, sum, percent, weight);
  total_ = PanelRow();
  credit_.clear();
  for (const PanelRow& r : pages_)
    if (!r.filled()) return;
  TextRows rows;
  for (const PanelRow& r : pages_) rows.append({r.points, r.max, QString()});
  rows = completeAreas(ctx_, rows, false, false);
  total_.points = rows[5][0];
  total_.max = rows[5][1];
  total_.percent = rows[5][2];
  total_.grade = NOTE(value(rows[5][0]));
  credit_ = nullTrim(R2(value(total_.percent) * Exact::fraction(4, 10)), 0, false, ctx_.displayNull);
}

void Part2Panel::configure(const GradingContext& context, bool kunden, const QString& part1Credit,
                           const Exact& reach) {
  ctx_ = context;
  kunden_ = kunden;
  part1Credit_ = part1Credit;
  reach_ = reach;
}

void Part2Panel::carry(int page, const QString& grade) {
  if (page >= 1 && page <= 4) carried_[static_cast<size_t>(page - 1)] = grade.trimmed();
}

void Part2Panel::update(const QString& sum, const QString& percent, int page, const Exact& weight) {
  if (page < 1 || page > 4) return;
  PanelRow row = pageRow(ctx_, sum, percent, weight);
  if (row.filled() && !carried_[static_cast<size_t>(page - 1)].isEmpty()) row.grade = carried_[static_cast<size_t>(page - 1)];
  if (!row.filled() && page == 4 && ctx_.wisoFree) {
    const QString x(kExemptGrade);
    row.points = row.max = row.percent = row.grade = x;
  }
  pages_[static_cast<size_t>(page - 1)] = row;
  if (page == 1) page1Percent_ = row.percent;
  pages_[0].percent = page1Percent_;
  block2_ = total_ = PanelRow();
  share_.clear();
  stored_.clear();
  final_.clear();
  totals_ = passed_ = false;
  if (!pages_[1].filled() || !pages_[2].filled() || !pages_[3].filled()) return;
  totals_ = true;
  TextRows rows;
  for (const PanelRow& r : pages_) rows.append({r.points, r.max, QString()});
  rows = completeAreas(ctx_, rows, true, kunden_);
  block2_.points = rows[4][0];
  // "max." of block 2 is written a thousandth below its maximum (150 as
  // 149,999); part B of an IT examinee exempt from WiSo shows what it can
  // reach, its maximum itself (120, not 119,999).
  const Exact below = ctx_.itTrade() && ctx_.wisoFree ? Exact() : Exact::fraction(1, 1000);
  block2_.max = nullTrim(value(rows[4][1]) - below, 0, false, ctx_.displayNull, 3);
  block2_.percent = rows[4][2];
  block2_.grade = NOTE(value(rows[4][0]) / value(rows[4][1]) * 300);
  // The per cent of all 300 points (row 6 of RESULT); the share is taken from it.
  QString percentOf300;
  if (pages_[0].filled() && block2_.filled()) {
    total_.points = rows[5][0];
    total_.max = rows[5][1];
    percentOf300 = rows[5][2];
    total_.percent = percentOf300;
    // The grade of the points, whatever per cent is printed beside it.
    total_.grade = part2GradeOf(value(total_.points), value(total_.max));
    // Exempt from WiSo the part-2 result is the per cent of what can be reached.
    if (ctx_.wisoFree) total_.percent = reachedPercent(ctx_, total_.points, total_.max);
  }
  if (ctx_.itTrade() && total_.filled()) {
    // "bew.%" of part A and of block B: their shares of the final value.
    const ItShares shares = itSharesOf(value(pages_[0].points), value(total_.max), value(total_.percent));
    pages_[0].percent = nullTrim(shares.a, 0, false, ctx_.displayNull);
    block2_.percent = nullTrim(shares.b, 0, false, ctx_.displayNull);
  }
  if (!ctx_.itTrade()) {
    const Exact share = part2ShareOf(value(percentOf300), reach_);
    // TXT7 keeps three decimals; the final value and the pass decision take
    // it as shown. PP_G holds its first five characters: with a credit of two
    // decimals "share + credit >= 50" holds exactly when it holds for those.
    share_ = nullTrim(share, 0, false, ctx_.displayNull, 3);
    stored_ = storedShareText(share_);
    final_ = (value(share_) + value(part1Credit_)).str(7, 2);
  }
  passed_ = judgePass(ctx_, passArray(), true, kunden_).passed;
}

PassArray Part2Panel::passArray() const {
  PassArray a;
  for (int k = 1; k <= 4; ++k) {
    a[k] = value(pages_[static_cast<size_t>(k - 1)].grade);
    a[4 + k] = value(pages_[static_cast<size_t>(k - 1)].points);
  }
  a[9] = ctx_.itTrade() ? value(total_.percent) : value(share_);
  a[10] = ctx_.itTrade() ? Exact() : value(part1Credit_);
  a[11] = value(total_.max);
  return a;
}

namespace {
bool isGrade(QChar c) { return c >= u'1' && c <= u'6'; }
} // namespace

AreaGrade examinedAreaGrade(const QString& pageRecord, const std::optional<Exact>& result) {
  return examinedAreaGrade(readPageTail(pageRecord), result);
}

AreaGrade examinedAreaGrade(const PageTail& tail, const std::optional<Exact>& result) {
  AreaGrade a;
  a.stored = tail.grade;
  // The result counts where the stored weighted points follow from it (the
  // page as its save stored it); where they do not, the whole page is out of
  // step (another table, points changed by hand) and its stored grade stands.
  if (result && R2(*result * tail.weightTextValue / Exact(100)) == tail.value) {
    if (*result > Exact()) a.grade = NOTE(*result);
    a.stale = isGrade(a.stored) && QString(a.stored) != a.grade;
    return a;
  }
  if (!(tail.value > Exact())) return a;
  if (isGrade(a.stored)) a.grade = QString(a.stored);
  else a.grade = part2GradeOf(tail.value, Exact::mulDivRounded(Exact(300), tail.weightTextValue, Exact(100), 2));
  return a;
}

AreaGrade keptAreaGrade(const QString& pageRecord, const QString& keptSum, const Exact& weight,
                        const std::function<std::optional<Exact>()>& exactResult) {
  AreaGrade a;
  const PageTail tail = readPageTail(pageRecord);
  a.stored = tail.grade;
  // The stored points rounded once, as the page shows them.
  const Exact points = keptPoints(pageRecord);
  const Exact result = Exact::parse(keptSum);
  if (!(result > Exact())) return a;
  const QString kept = NOTE(result);
  // Where the page holds examiner points that give the stored weighted
  // points under the table the area was examined with, its grade is the
  // grade of that exact result, whatever grade an earlier save or a hand
  // left beside it (a stored 18,00 of weight 20 with grade 6 whose points
  // give exactly 90,00 is grade 5).
  if (exactResult) {
    const std::optional<Exact> exact = exactResult();
    if (exact && *exact > Exact() && R2(*exact * weight / Exact(100)) == points) {
      a.grade = NOTE(*exact);
      a.stale = isGrade(a.stored) && QString(a.stored) != a.grade;
      return a;
    }
  }
  // Otherwise the kept value itself: the grade of the stored weighted points
  // (their result of 300 as the page shows it), whatever grade an earlier
  // save or a hand left beside them (18,00 of 60 stored with grade 6 is
  // exactly 90,00, grade 5, also where the page's points give 95,00, which
  // would weigh 19,00). A stored grade counts only where neither stands (no
  // stored weighted points: the kept result added up from its examiners'
  // values).
  if (points > Exact() || !isGrade(a.stored)) a.grade = kept;
  else a.grade = QString(a.stored);
  a.stale = isGrade(a.stored) && QString(a.stored) != a.grade;
  return a;
}

bool keptSplitHolds(const GradingContext& ctx, const TextRows& weights) {
  if (ctx.itTrade() || weights.size() < 8) return false;
  auto w = [&](int r) { return Exact::parse(weights[r - 1].value(2)); };
  return Exact::parse(weights[6].value(2)) == Exact(5) && w(5) == Exact(30) && w(1) + w(2) + w(3) + w(4) == Exact(70);
}

namespace {

// A kept page from the stored examiners' values of GGW_G (the column block of
// page k): page 1 combines 70 % task rows with 30 % discussion; the oral
// examination counts once beside the written result twice.
KeptPage keptFromBlock(const GradingContext& ctx, int k, const QString& pageRecord, const QString& ggwG,
                       const Exact& weight) {
  KeptPage out;
  out.source = KeptPage::Source::Examiners;
  out.exempt = pageRecord.startsWith(kExemptMark);
  auto text = [&](const Exact& v) { return nullTrim(v, 0, false, ctx.displayNull); };
  auto text2 = [&](const Exact& v) { return nullTrim(v, 2, false, ctx.displayNull); };
  const int column = ggwBlockColumn(k, true);
  std::array<Exact, 14> W{};
  const auto c = readGgwBlock(ggwG, column);
  for (int e = 0; e < 3; ++e) W[static_cast<size_t>(1 + e)] = c[static_cast<size_t>(e)].value_or(Exact());
  if (k == 1) {
    const auto d = readGgwBlock(ggwG, column + 3 * kGgwValueWidth);
    for (int e = 1; e <= 3; ++e) {
      W[static_cast<size_t>(5 + e)] = d[static_cast<size_t>(e - 1)].value_or(Exact());
      W[static_cast<size_t>(8 + e)] =
          R2(W[static_cast<size_t>(e)] * Exact::fraction(7, 10) + W[static_cast<size_t>(5 + e)] * Exact::fraction(3, 10));
      W[12] += W[static_cast<size_t>(8 + e)];
    }
    W[13] = W[12] / 3;
  }
  if (pageRecord.size() >= kFlag1Col && pageRecord[kFlag1Col - 1] == u'T')
    for (int e = 1; e <= 3; ++e)
      W[static_cast<size_t>(e)] = R2((Exact(2) * W[static_cast<size_t>(e)] + value(pointSlot(pageRecord, 15 + e))) / 3);
  W[4] = W[1] + W[2] + W[3];
  const Exact s = k == 1 ? W[12] : W[4];
  W[5] = s / 3;
  if (k == 1) {
    out.weightColumn = QStringLiteral("100");
    for (int i = 0; i < 5; ++i) out.sRow[static_cast<size_t>(i)] = text2(W[static_cast<size_t>(9 + i)]);
  }
  for (int i = 0; i < 5; ++i) out.smRow[static_cast<size_t>(i)] = text2(W[static_cast<size_t>(1 + i)]);
  const Exact weighted = R2(s * weight / 100);
  out.weightedSum = text(weighted);
  out.groupResult = text(R2(weighted / 3));
  out.sum = s.text();
  out.percent = W[5].text();
  return out;
}

// Page 1 as an entry of the page computes it from the stored points under a
// weights view: no oral row on page 1, so the S row is the result.
KeptPage keptComputed(const GradingContext& ctx, const PageRecord& stored, const TextRows& weights, const Exact& weight) {
  KeptPage out;
  out.source = KeptPage::Source::Points;
  auto text = [&](const Exact& v) { return nullTrim(v, 0, false, ctx.displayNull); };
  auto text2 = [&](const Exact& v) { return nullTrim(v, 2, false, ctx.displayNull); };
  PointArray points = stored.points;
  points.flag1 = false;
  const ResultArray s = computePage(ctx, points, weights, true);
  out.weightColumn = nullTrim(weights.at(5).value(2), 0, false, ctx.displayNull);
  for (int i = 0; i < 5; ++i) {
    out.sRow[static_cast<size_t>(i)] = text2(s[22 + i]);
    out.smRow[static_cast<size_t>(i)] = text2(s[22 + i]);
  }
  out.weightedSum = text(R2(s[25] * weight / 100));
  out.groupResult = text(R2(s[26] * weight / 100));
  out.sum = nullTrim(s[25], 2, false, ctx.displayNull);
  out.percent = nullTrim(s[26], 2, false, ctx.displayNull);
  return out;
}

// A kept area as it was graded: the stored weighted points of columns 69-75 as they stand.
KeptPage keptFromStoredValue(const GradingContext& ctx, const QString& pageRecord, const Exact& weight) {
  KeptPage out;
  out.exempt = pageRecord.startsWith(kExemptMark);
  const QString stored = pageRecord.mid(kValueCol - 1, kValueWidth);
  // A value stored with a third decimal counts rounded to the cent, once.
  const Exact points = keptPoints(pageRecord);
  out.weightedSum = points == value(stored) ? stored : points.str(kValueWidth, 2);
  out.groupResult = nullTrim(R2(points / 3), 0, false, ctx.displayNull);
  Exact x;
  if (points > Exact() && weight > Exact()) {
    // The result to the cent whose weighted points, rounded half away from
    // zero, are the stored points rounded so: a stored 23,675 at weight 15
    // is 157,8333 of 300; 157,83 would weigh 23,6745 (23,67), 157,84 weighs
    // 23,676 and shows 23,68 as the stored value rounded does. Results a
    // cent apart weigh at most 0,01 apart, so one of the two neighbours of
    // the nearest cent gives it.
    const Exact exact = points * 100 / weight;
    const Exact cent = Exact::fraction(1, 100);
    x = R2(exact);
    const auto weighs = [&](const Exact& sum) { return Exact::mulDivRounded(sum, weight, Exact(100), 2); };
    if (weighs(x) < points) x += cent;
    else if (points < weighs(x)) x -= cent;
  }
  out.sum = x.text();
  out.percent = (x / 3).text();
  return out;
}

} // namespace

KeptPage keptPage(const GradingContext& ctx, int k, const QString& pageRecord, const QString& ggwG,
                  const Exact& shownWeight, const TextRows* weights) {
  const bool exempt = pageRecord.startsWith(kExemptMark);
  const PageRecord stored = readPageRecord(pageRecord);
  // The area keeps the weight it was graded with (columns 77-82) where the
  // record has one.
  const Exact weight = stored.weightTextValue > Exact() ? stored.weightTextValue : shownWeight;
  bool hasPoints = false;
  for (const QString& p : stored.points.points) hasPoints = hasPoints || !p.isEmpty();
  if (ggwBlockBlank(ggwG, ggwBlockColumn(k, true))) return keptFromStoredValue(ctx, pageRecord, weight);
  const Exact graded = keptPoints(pageRecord);
  // (A page stored with the weight 0 or none is weighed with the weight of
  // the table it was graded with, shownWeight.)
  auto gives = [&](const KeptPage& p) { return R2(value(p.sum) * weight / 100) == graded; };
  if (k != 1 || exempt) {
    // Pages 2 to 4 count the result they were graded with as page 1 does:
    // the stored examiner values where they give the stored weighted points
    // again, else those points themselves (a value of two decimals summed
    // from rounded examiner values may lie 0,01 beside them).
    const KeptPage block = keptFromBlock(ctx, k, pageRecord, ggwG, weight);
    if (exempt || graded <= Exact() || weight <= Exact() || gives(block)) return block;
    // The examiners' values stay as stored beside the result.
    KeptPage out = keptFromStoredValue(ctx, pageRecord, weight);
    out.smRow = block.smRow;
    out.smRow[3] = nullTrim(value(out.sum), 2, false, ctx.displayNull);
    out.smRow[4] = nullTrim(value(out.percent), 2, false, ctx.displayNull);
    return out;
  }
  // Page 1 of the layout the 70/30 combination assumes, or computed from its
  // points. The weighting table of the period the area was graded in may have
  // had another layout than today's: a kept area keeps the result it was
  // graded with, the stored weighted points of columns 69-75 (made with the
  // weight of columns 77-82). The way that gives them again shows the page;
  // when none does, the stored points themselves count.
  const bool computable = weights && hasPoints && weights->size() >= 8;
  const bool split = !computable || keptSplitHolds(ctx, *weights);
  const KeptPage combined = keptFromBlock(ctx, k, pageRecord, ggwG, weight);
  if (graded <= Exact()) return split ? combined : keptComputed(ctx, stored, *weights, weight);
  if (!split) {
    const KeptPage computed = keptComputed(ctx, stored, *weights, weight);
    if (gives(computed)) return computed;
  }
  if (gives(combined)) return combined;
  if (computable && split) {
    const KeptPage computed = keptComputed(ctx, stored, *weights, weight);
    if (gives(computed)) return computed;
  }
  return keptFromStoredValue(ctx, pageRecord, weight);
}

} // namespace qv::grading
