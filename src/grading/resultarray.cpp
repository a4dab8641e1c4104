/*
 * Works out the results of one grading page from its 21 point slots and a group's weights view,
 * and completes the summary rows of an area table. computePage fills the 63-slot array in one
 * pass: row and examiner sums, weighted rows, the oral or conversation parts and their divisor c,
 * then totals and group-weighted values. part2PageSum and part2ExaminerValues rebuild only a few
 * slots straight from a stored record, and the tests hold them equal to the full array.
 * completeAreas pads the rows, reads their sums through areaSums and writes grades, block and
 * total cells. The qv wrappers take their context from the globals on each call.
 */
#include "grading/resultarray.h"

#include "grading/grades.h"

namespace qv::grading {
namespace {

// Row and column are 1-based. A cell outside the rows gives a default Exact, the same as a blank
// cell.
Exact cell(const TextRows& rows, int row, int column) {
  if (row < 1 || row > rows.size()) return Exact();
  const QStringList& r = rows[row - 1];
  return column >= 1 && column <= r.size() ? Exact::parse(r[column - 1]) : Exact();
}

} // namespace

ResultArray computePage(const GradingContext& context, const PointArray& points, const TextRows& weights,
                        bool part2, bool skip) {
  ResultArray s;
  if (skip) return s;
  // Row 7, column 3 holds the number of rows in use. The clamp keeps row loops within the five
  // weight rows, so 7 becomes 5 and -2 becomes 0.
  const long long rowsInUse = cell(weights, 7, 3).whole();
  const int n = static_cast<int>(std::clamp(rowsInUse, 0LL, 5LL));
  // Index 0 stays unused so that D(i) matches the slot number 1-21.
  std::array<Exact, 22> d{};
  for (int i = 1; i <= kPointSlots; ++i) d[static_cast<size_t>(i)] = Exact::parse(points.at(i));
  auto D = [&](int i) { return d[static_cast<size_t>(i)]; };
  std::array<Exact, 6> w{};
  for (int r = 1; r <= 5; ++r) w[static_cast<size_t>(r)] = cell(weights, r, 3);
  auto W = [&](int r) { return w[static_cast<size_t>(r)]; };
  const Exact cw1 = cell(weights, 6, 1), cw2 = cell(weights, 7, 1), groupWeight = cell(weights, 8, 3);
  const bool f1 = points.flag1, f2 = points.flag2;
  const Exact hundred(100), three(3);

  // All five row sums are taken, whatever n is. A row beyond the count still shows its sum in
  // slots 1-5 but counts nowhere else.
  for (int r = 1; r <= 5; ++r) s[r] = D(3 * r - 2) + D(3 * r - 1) + D(3 * r);
  // Row r holds slots 3r-2..3r, one per examiner e. So slots 8-10 are each examiner's points over
  // the rows in use.
  for (int r = 1; r <= n; ++r)
    for (int e = 0; e < 3; ++e) s[8 + e] += D(3 * r - 2 + e);
  s[19] = s[8] + s[9] + s[10];
  // Row sum over 3, times weight over 100, rounded: 240 / 3 x 40 / 100 = 32 in slot 14, and 49 / 3
  // x 7,5 / 100 = 1,225 gives 1,23.
  for (int r = 1; r <= n; ++r) s[13 + r] = R2(s[r] / three * W(r) / hundred);
  for (int r = 14; r <= 18; ++r) s[21] += s[r];

  if (part2) {
    // The last row in use is left out; with n of 0 or 1 no row is counted. With weights 35/35/30:
    // s[54] = 70, and s[51] = (60 x 35 + 50 x 35) / 100 = 38,5.
    for (int r = 1; r <= n - 1; ++r) {
      for (int e = 0; e < 3; ++e) s[51 + e] += D(3 * r - 2 + e) * W(r) / hundred;
      s[54] += W(r);
    }
    // 10/7 for trades 1 to 5; 10 / 6,6666 (as written) for the IT trades.
    const Exact k = context.itTrade() ? Exact::fraction(100000, 66666) : Exact::fraction(10, 7);
    // Rounding comes only after scaling: 38,5 x 10 / 7 = 55.
    for (int e = 0; e < 3; ++e) s[51 + e] = R2(s[51 + e] * k);
  }

  // Slots 22-24 are left unrounded, e.g. 80 x 0,4 + 60 x 0,3 + 100 x 0,3 = 80. Slots 25, 26 and
  // 45-48 build on them.
  for (int r = 1; r <= n; ++r)
    for (int e = 0; e < 3; ++e) s[22 + e] += D(3 * r - 2 + e) * W(r) / hundred;
  s[25] = s[22] + s[23] + s[24];
  s[26] = R2(s[25] / three);
  // c is the divisor that brings totals with conversation weights back to one scale. It is 1
  // without them; with cw1 = 20 it is 1,2, and 93 / 1,2 = 77,5 in slot 44.
  Exact c(1);

  if (f1 || f2) {
    if (f1) {
      s[6] = D(16) + D(17) + D(18);
      s[27] = R2(s[6] / three * cw1 / hundred);
      // This line assigns, so c restarts at 1 plus the first weight. The second flag then adds its
      // own share.
      c = Exact(1) + cw1 / hundred;
      s[50] += cw1;
    }
    if (f2) {
      s[7] = D(19) + D(20) + D(21);
      s[28] = R2(s[7] / three * cw2 / hundred);
      c += cw2 / hundred;
      s[50] += cw2;
    }
    for (int e = 0; e < 3; ++e) s[11 + e] = D(16 + e) + D(19 + e);
    s[20] = s[11] + s[12] + s[13];
    s[29] = s[27] + s[28];
    for (int e = 0; e < 3; ++e) s[30 + e] = R2(D(16 + e) * cw1 / hundred + D(19 + e) * cw2 / hundred);
    s[33] = s[30] + s[31] + s[32];
    s[34] = R2(s[33] / three);
    for (int e = 0; e < 3; ++e) s[35 + e] = s[8 + e] + s[11 + e];
    s[38] = s[35] + s[36] + s[37];
    s[39] = s[21] + s[29];
    // A zero c leaves slots 40-43 at zero.
    if (!c.isZero()) {
      for (int e = 0; e < 3; ++e) s[40 + e] = R2(s[35 + e] / c);
      s[43] = s[40] + s[41] + s[42];
    }
  } else {
    // Without conversations c stays 1, so slot 44 equals slot 26.
    s[39] = s[26];
  }
  s[44] = R2(s[39] / c);

  if (part2) {
    // (2 x weighted points + oral points) / 3, e.g. (2 x 65,5 + 60) / 3 = 63,67. Without flag 1,
    // slot 6 is zero: 2 x 217,5 / 3 = 145.
    for (int e = 0; e < 3; ++e) s[45 + e] = R2((Exact(2) * s[22 + e] + D(16 + e)) / three);
    s[48] = R2((Exact(2) * s[25] + s[6]) / three);
    s[49] = R2(s[48] / three);
  } else {
    // Written plus conversation value over c: (80 + 14) / 1,2 = 78,33.
    for (int e = 0; e < 3; ++e) s[45 + e] = R2((s[22 + e] + s[30 + e]) / c);
    s[48] = R2((s[25] + s[33]) / c);
    s[49] = R2(s[48] / three);
    for (int e = 0; e < 3; ++e) s[55 + e] = s[22 + e] + s[30 + e];
    s[58] = s[25] + s[33];
    // Slots 45-49 times the group weight over 100: 78,33 x 20 / 100 = 15,67.
    for (int i = 0; i < 5; ++i) s[59 + i] = R2(s[45 + i] * groupWeight / hundred);
  }
  return s;
}

Exact part2PageSum(const QString& record, const TextRows& weights) {
  const long long rowsInUse = cell(weights, 7, 3).whole();
  const int n = static_cast<int>(std::clamp(rowsInUse, 0LL, 5LL));
  auto D = [&](int i) { return pointWhole(record, i); };
  // Slot 25 is the sum of slots 22-24, each the row's points times the row's
  // weight over 100: the numbers are exact fractions, so each row's points
  // are added first and weighed once, and the sum divided by 100 once. Point
  // slots hold whole numbers, added as such.
  Exact weighted;
  for (int r = 1; r <= n; ++r) {
    const int points = D(3 * r - 2) + D(3 * r - 1) + D(3 * r);
    // A row with no points adds nothing, so its weight cell is not read.
    if (points != 0) weighted += Exact(points) * cell(weights, r, 3);
  }
  const Exact s25 = weighted / Exact(100);
  // A record too short to reach the flag column counts as no oral examination, and slot 25 is
  // returned unrounded.
  if (!(record.size() >= kFlag1Col && record[kFlag1Col - 1] == u'T')) return s25;
  // Slot 6, the oral examination's points, and the S+M row of slot 48.
  const Exact s6 = Exact(D(16) + D(17) + D(18));
  // One row at 100 %: 1 + 2 + 2 = 5, and (2 x 5 + 1) / 3 = 3,67.
  return R2((Exact(2) * s25 + s6) / Exact(3));
}

std::array<Exact, 3> part2ExaminerValues(const GradingContext& context, const QString& record, const TextRows& weights,
                                         bool page1) {
  const long long rowsInUse = cell(weights, 7, 3).whole();
  const int n = static_cast<int>(std::clamp(rowsInUse, 0LL, 5LL));
  std::array<Exact, 3> out{};
  // Each examiner's points of a row weighed once by the row's weight, the
  // sum divided by 100 once (the numbers are exact fractions).
  for (int e = 0; e < 3; ++e) {
    Exact weighted;
    // On page 1 the last row in use is skipped, as in slots 51-53 of computePage.
    for (int r = 1; r <= (page1 ? n - 1 : n); ++r)
      if (const int points = pointWhole(record, 3 * r - 2 + e); points != 0) weighted += Exact(points) * cell(weights, r, 3);
    weighted = weighted / Exact(100);
    // Page 1: 10/7 for trades 1 to 5; 10 / 6,6666 (as written) for the IT trades.
    if (page1) weighted = weighted * (context.itTrade() ? Exact::fraction(100000, 66666) : Exact::fraction(10, 7));
    out[static_cast<size_t>(e)] = R2(weighted);
  }
  return out;
}

PointArray part1PointsLoaded(const GradingContext& context, PointArray p) {
  // IT trades drop both flags. A cleared flag then empties its three slots, but flag 2 without
  // flag 1 keeps slots 19-21.
  if (context.itTrade()) p.flag1 = p.flag2 = false;
  if (!p.flag1)
    for (int i = 16; i <= 18; ++i) p.at(i).clear();
  if (!p.flag2)
    for (int i = 19; i <= 21; ++i) p.at(i).clear();
  return p;
}

namespace {

// Points and maxima of areas 1-4 (part 2) or 1-5 (part 1) as their rows hold them.
struct AreaSums {
  Exact points[5], max[5];
  // Part 2 leaves area 1 out of these sums, because row 5 is the block of areas 2-4.
  Exact sumPoints, sumMax;  // row 5 (part 2: areas 2-4) or row 6 (part 1)
};
AreaSums areaSums(const TextRows& rows, bool part2) {
  AreaSums a;
  const int areas = part2 ? 4 : 5;
  for (int i = 1; i <= areas; ++i) {
    // value() returns an empty list or string for missing rows and cells, which parse as a blank.
    const QStringList row = rows.value(i - 1);
    a.points[i - 1] = Exact::parse(row.value(0));
    a.max[i - 1] = Exact::parse(row.value(1));
    if (!part2 || i > 1) {
      a.sumPoints += a.points[i - 1];
      a.sumMax += a.max[i - 1];
    }
  }
  return a;
}

// The overall per-cent value of a part-2 panel (row 6, column 3).
QString part2Percent(const GradingContext& context, const AreaSums& a) {
  const Exact totalPoints = a.sumPoints + a.points[0];
  const Exact totalMax = a.sumMax + a.max[0];
  // Under the exemption the points are divided by 3, not by the maximum: 156 / 3 = 52.
  if (context.wisoFree) return nullTrim(totalPoints / 3, 0, false, context.displayNull);
  return totalMax.isZero() ? QString() : nullTrim(totalPoints / totalMax * 100, 0, false, context.displayNull);
}

} // namespace

Part2Values part2Values(const GradingContext& context, const std::array<Exact, 4>& points,
                        const std::array<Exact, 4>& max) {
  // The cells' sums as areaSums reads them; the block's cell is blank where
  // its rounded sum is 0 and zeros are not shown, the per-cent cell read back
  // is the rounded quotient part2Percent writes.
  Part2Values v;
  const Exact sumPoints = points[1] + points[2] + points[3], sumMax = max[1] + max[2] + max[3];
  // The block shows whenever zeros are displayed; otherwise it shows only when its rounded sum is
  // nonzero.
  v.block = context.displayNull || !R2(sumPoints).isZero();
  const Exact totalPoints = sumPoints + points[0], totalMax = sumMax + max[0];
  // Both values are rounded to two decimals so they match the text completeAreas writes.
  if (context.wisoFree) v.percent = Exact::mulDivRounded(totalPoints, Exact(1), Exact(3), 2);
  else if (!totalMax.isZero()) v.percent = Exact::mulDivRounded(totalPoints, Exact(100), totalMax, 2);
  v.result = reachedPercentOf(totalPoints, totalMax);
  return v;
}

Exact reachedPercentOf(const Exact& points, const Exact& max) {
  // A zero or negative maximum gives 0 rather than a division.
  if (!(max > Exact())) return Exact();
  return Exact::mulDivRounded(points, Exact(100), max, 2);
}

TextRows completeAreas(const GradingContext& context, TextRows rows, bool part2, bool kunden) {
  while (rows.size() < 6) rows.append(QStringList());
  for (QStringList& r : rows)
    while (r.size() < 3) r.append(QString());
  auto trim = [&](const Exact& v) { return nullTrim(v, 0, false, context.displayNull); };
  auto trimText = [&](const QString& t) { return nullTrim(t, 0, false, context.displayNull); };
  const AreaSums a = areaSums(rows, part2);
  const int areas = part2 ? 4 : 5;
  for (int i = 1; i <= areas; ++i) {
    QStringList& r = rows[i - 1];
    r[0] = trimText(r[0]);
    r[1] = trimText(r[1]);
    // The grade cell is written only under a positive maximum; otherwise it keeps its text. 30 of
    // 60 gives 150 on the 300 scale.
    if (a.max[i - 1] > Exact()) r[2] = NOTE((a.points[i - 1] / a.max[i - 1] * 300).text(2));
  }
  if (part2) {
    QStringList& block = rows[4];
    block[0] = trim(a.sumPoints);
    block[1] = trim(a.sumMax);
    // A block without a maximum has no per-cent value.
    block[2] = a.sumMax.isZero()
                   ? QString()
                   : trim(R2(a.sumPoints / a.sumMax * (kunden ? Exact::fraction(58333, 1000) : Exact(50))));
    QStringList& total = rows[5];
    total[0] = trim(a.sumPoints + a.points[0]);
    total[1] = trim(a.sumMax + a.max[0]);
    total[2] = part2Percent(context, a);
  } else {
    QStringList& total = rows[5];
    total[0] = trim(a.sumPoints);
    total[1] = trim(a.sumMax);
    // Part 1 total: 165 / 300 x 100 = 55.
    total[2] = a.sumMax.isZero() ? QString() : trim(a.sumPoints / a.sumMax * 100);
  }
  return rows;
}

} // namespace qv::grading

namespace qv {

PointArray LIESDATEN(const QString& cRecord, bool lEmpty) {
  // With lEmpty set the record is not read at all.
  if (lEmpty) return PointArray{};
  return grading::readPageRecord(cRecord).points;
}

ResultArray RECHNEARRAY(const PointArray& aPoints, const TextRows& aWeights, bool lPart2, bool lSkip) {
  return grading::computePage(grading::GradingContext::fromGlobals(), aPoints, aWeights, lPart2, lSkip);
}

TextRows RESULT(const TextRows& aRows, bool lPart2, bool lKunden) {
  return grading::completeAreas(grading::GradingContext::fromGlobals(), aRows, lPart2, lKunden);
}

} // namespace qv
