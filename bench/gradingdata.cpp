#include "gradingdata.h"

#include "exchangedata.h"
#include "grading/examinee.h"
#include "grading/grades.h"
#include "grading/keptarea.h"
#include "grading/pagerecords.h"
#include "grading/panel.h"
#include "grading/resultarray.h"
#include "grading/weights.h"
#include "tables/structures.h"

#include <QDir>
#include <QHash>

#include <algorithm>
#include <array>
#include <random>

namespace qv::bench {

using namespace qv::grading;
using qv::xbase::Table;

namespace {

const char* const kPart1Groups[] = {"Planung", "Montage", "Sicherheit", "Fehlersuche", "Übergabe"};
const char* const kPart2Groups[] = {"Kundenauftrag", "Systementwurf", "Fu/Sys-Analyse", "WiSo"};

// The part-1 sums of the boundary examinees in hundredths of a point: 0,01
// below each grade boundary of the 300-point scale and at it.
constexpr std::array<int, 10> kBoundarySums = {8999, 9000, 14999, 15000, 20099, 20100, 24299, 24300, 27599, 27600};
// The grade limits of the 300-point scale the exempt part-2 results lie
// 0,01 below (on that scale): 30, 50, 67, 81 and 92 %.
constexpr std::array<int, 5> kExemptLimits = {90, 150, 201, 243, 276};

quint32 fnv(const QString& s) {
  quint32 h = 2166136261u;
  for (QChar c : s) {
    h ^= c.unicode();
    h *= 16777619u;
  }
  return h;
}

QStringList rowWeights(int n, bool alternative) {
  switch (n) {
  case 1: return {"100"};
  case 2: return alternative ? QStringList{"41,667", "58,333"} : QStringList{"50", "50"};
  case 3: return alternative ? QStringList{"33,333", "33,333", "33,334"} : QStringList{"40", "30", "30"};
  case 4: return alternative ? QStringList{"30", "30", "20", "20"} : QStringList{"25", "25", "25", "25"};
  default: return alternative ? QStringList{"10", "20", "30", "20", "20"} : QStringList{"20", "20", "20", "20", "20"};
  }
}

// The 32 records of one table, from a generator seeded by the seed and the table's name.
// edge: part-2 group 1 also in the 70/30 layout and with four rows.
WeightRecords weightTable(const QString& name, bool part2, quint32 seed, bool edge) {
  std::mt19937 rng(seed ^ fnv(name));
  WeightRecords r(32);
  const int groups = part2 ? 4 : 5;
  for (int g = 1; g <= groups; ++g) {
    // Part-2 group 1 ends with its professional discussion in its last row.
    int n = part2 && g == 1 ? 5 : 1 + static_cast<int>(rng() % 5);
    QStringList w = rowWeights(n, rng() % 3 == 0);
    // Edge cases: some areas 2 to 4 of three rows weigh in half per cents,
    // so that an examiner's value has three decimals (0,135 x 24 = 3,24,
    // 0,215 x 38 = 8,17, 0,65 x 22 = 14,3: 25,71; 33,025 rounds up to the
    // cent). Chosen by the table's name, so that the other draws stay.
    if (edge && part2 && g >= 2 && n == 3 && (fnv(name) + static_cast<quint32>(g)) % 2 == 0)
      w = {"13,5", "21,5", "65"};
    if (edge && part2 && g == 1) {
      switch (rng() % 3) {
      case 1: w = {"12,5", "22,5", "13,5", "21,5", "30"}; break;
      case 2:
        n = 4;
        w = {"21,347", "23,829", "24,824", "30"};
        break;
      default: break;
      }
    }
    for (int j = 0; j < 5; ++j) {
      auto& rec = r[(g - 1) * 5 + j];
      rec[0] = QStringLiteral("%1.%2").arg(g).arg(j + 1);
      rec[1] = j < n ? QStringLiteral("Anforderung %1").arg(j + 1) : QString();
      rec[2] = j < n ? w[j] : QString();
    }
  }
  r[25] = {QString(), QStringLiteral("situative Gesprächsphase"), part2 ? QString() : QStringLiteral("20")};
  r[26] = {QString(), QStringLiteral("situative Gesprächsphase"), part2 ? QString() : QStringLiteral("25")};
  const bool alt = rng() % 2 == 0;
  const QStringList gw = part2 ? (alt ? QStringList{"41,667", "20", "20", "18,333"} : QStringList{"50", "20", "20", "10"})
                               : (alt ? QStringList{"15", "10", "25", "25", "25"} : QStringList{"20", "20", "20", "20", "20"});
  for (int g = 1; g <= 5; ++g) {
    const QString groupName = g <= groups ? QString::fromUtf8(part2 ? kPart2Groups[g - 1] : kPart1Groups[g - 1]) : QString();
    r[26 + g] = {QStringLiteral("GR%1").arg(g), groupName, g <= groups ? gw[g - 1] : QString()};
  }
  return r;
}

bool writeTable(const QString& path, const WeightRecords& records, qv::xbase::Driver driver, QString* error) {
  if (!Table::create(path, DBSTRUC_G1_G2(), driver, error)) return false;
  qv::xbase::OpenOptions o;
  o.driver = driver;
  o.exclusive = true;
  auto t = Table::open(path, o, error);
  if (!t) return false;
  for (const auto& rec : records)
    if (!t->appendBlank() || !t->putString("UG", rec[0]) || !t->putString("BG", rec[1]) || !t->putString("GG", rec[2])) {
      if (error) *error = t->lastError();
      return false;
    }
  return true;
}

QString points(std::mt19937& rng, int lo = 30, int hi = 100) {
  return QString::number(lo + static_cast<int>(rng() % static_cast<quint32>(hi - lo + 1)));
}

// The range of points of a page for an examinee generated to fail (part 2:
// page k of 4; part 1: k = 0): low where the reason needs it.
std::pair<int, int> pointRange(FailCase f, bool part2, int k) {
  using F = FailCase;
  if (!part2) return f == F::Total ? std::pair{5, 35} : std::pair{30, 100};
  switch (f) {
  case F::OrderGrade: return k == 1 ? std::pair{5, 35} : std::pair{50, 100};
  case F::Block2: return k == 1 ? std::pair{60, 100} : std::pair{25, 52};
  case F::TwoGrades: return k == 2 || k == 3 ? std::pair{20, 42} : std::pair{60, 100};
  case F::Grade6: return k == 2 ? std::pair{1, 12} : std::pair{55, 100};
  case F::FiftyPercent: return {25, 50};
  case F::Total: return {55, 75};
  case F::ItPartA: return k == 1 ? std::pair{5, 40} : std::pair{55, 100};
  case F::ItPartB: return k == 1 ? std::pair{60, 100} : std::pair{5, 40};
  default: return {30, 100};
  }
}

struct Generator {
  const GradingOptions& options;
  QHash<QString, WeightRecords> tables;  // by relative name, upper case
  GradingContext ctx;

  // The period before period2 whose part-2 table (trade, regulation) has the
  // same area weights and another layout of area k; period2 when none has.
  QString earlierLayout(const QString& period2, const QString& trade, bool kunden, int k) const {
    const QStringList all = gradingPeriods();
    auto table = [&](const QString& p) {
      return tables.value((p + u'\\' + QStringLiteral("G2") + p + trade + (kunden ? QStringLiteral("A") : QString())).toUpper());
    };
    const WeightRecords now = table(period2);
    if (now.size() < 32) return period2;
    for (int j = static_cast<int>(all.indexOf(period2)) - 1; j >= 0; --j) {
      const WeightRecords then = table(all[j]);
      if (then.size() < 32) continue;
      bool sameWeights = true, otherRows = false;
      for (int g = 1; g <= 4; ++g) sameWeights = sameWeights && Exact::parse(then[26 + g][2]) == Exact::parse(now[26 + g][2]);
      for (int r = 0; r < 5; ++r)
        otherRows = otherRows || Exact::parse(then[(k - 1) * 5 + r][2]) != Exact::parse(now[(k - 1) * 5 + r][2]);
      if (sameWeights && otherRows) return all[j];
    }
    return period2;
  }

  // A period before the first folder: its tables exist in memory alone, as
  // those of a period whose folder is gone from the data path.
  static QString goneperiod() { return QStringLiteral("2014WI"); }

  // The gone period where its part-2 table has the same area weights and
  // another layout of area k; empty when it has not.
  QString goneLayout(const QString& period2, const QString& trade, bool kunden, int k) const {
    auto table = [&](const QString& p) {
      return tables.value((p + u'\\' + QStringLiteral("G2") + p + trade + (kunden ? QStringLiteral("A") : QString())).toUpper());
    };
    const WeightRecords now = table(period2), then = table(goneperiod());
    if (now.size() < 32 || then.size() < 32) return QString();
    bool sameWeights = true, otherRows = false;
    for (int g = 1; g <= 4; ++g) sameWeights = sameWeights && Exact::parse(then[26 + g][2]) == Exact::parse(now[26 + g][2]);
    for (int r = 0; r < 5; ++r)
      otherRows = otherRows || Exact::parse(then[(k - 1) * 5 + r][2]) != Exact::parse(now[(k - 1) * 5 + r][2]);
    return sameWeights && otherRows ? goneperiod() : QString();
  }

  explicit Generator(const GradingOptions& o) : options(o) {
    ctx.weights = std::make_shared<CachedWeightSource>(
        [this](const QString&, const QString& name, bool) -> std::optional<WeightRecords> {
          auto it = tables.constFind(name.toUpper());
          if (it == tables.constEnd()) return std::nullopt;
          return *it;
        });
  }

  // The part-1 boundary examinees handed out so far (the next target in turn).
  size_t boundaryNext = 0;

  // The page's points on the 300-point scale as its row in the part-1 panel
  // shows them (the weighted page result the save stores).
  Exact pagePoints(const TextRows& view, const PointArray& p, int k) const {
    const ResultArray s = computePage(ctx, part1PointsLoaded(ctx, p), view, false);
    Part1Panel panel(ctx);
    panel.update(nullTrim(s[48], 2), nullTrim(s[49], 2), k, Exact::parse(view[7][2]));
    return Exact::parse(panel.page(k).points);
  }

  // Points for the five part-1 pages whose weighted page results add up to
  // target: both conversation phases on every page (their weights make every
  // hundredth reachable), points near the target's per cent, then single
  // points moved by one towards the target until the sum is hit. A search of
  // its own generator (the examinee's other data stay as they were); when it
  // does not hit, the points it ended with stay.
  void hitPart1Sum(const std::array<TextRows, 5>& views, std::array<PointArray, 5>& pts, const Exact& target, int i) {
    std::mt19937 rng(options.seed * 40503u + static_cast<quint32>(i) * 2246822519u);
    const int centre = static_cast<int>((target / Exact(3)).rounded(0).whole());
    std::array<QVector<int>, 5> cells;
    std::array<Exact, 5> page;
    for (size_t k = 0; k < 5; ++k) {
      PointArray& p = pts[k];
      const int n = static_cast<int>(Exact::parse(views[k][6][2]).whole());
      p = PointArray();
      p.flag1 = p.flag2 = true;
      for (int r = 1; r <= n; ++r)
        for (int e = 0; e < 3; ++e) cells[k] << 3 * (r - 1) + 1 + e;
      for (int x = 16; x <= 21; ++x) cells[k] << x;
      for (int x : cells[k])
        p.at(x) = QString::number(std::clamp(centre - 6 + static_cast<int>(rng() % 13), 0, 100));
      page[k] = pagePoints(views[k], p, static_cast<int>(k) + 1);
    }
    auto total = [&] { return page[0] + page[1] + page[2] + page[3] + page[4]; };
    // Far from the target every move goes towards it and is kept when it
    // comes no farther; near it (a single point moves the sum by a few
    // hundredths) the moves go both ways and one in four that comes farther
    // is kept too, so that combinations of moves reach every hundredth.
    const Exact near = Exact::fraction(1, 5);
    for (int step = 0; step < 20000 && total() != target; ++step) {
      const size_t k = rng() % 5;
      PointArray p = pts[k];
      const int x = cells[k][static_cast<qsizetype>(rng() % static_cast<quint32>(cells[k].size()))];
      const Exact before = total();
      const Exact gapBefore = before > target ? before - target : target - before;
      const bool towards = gapBefore > near || rng() % 2 == 0;
      const int v = p.at(x).toInt() + ((before < target) == towards ? 1 : -1);
      if (v < 0 || v > 100) continue;
      p.at(x) = QString::number(v);
      const Exact moved = pagePoints(views[k], p, static_cast<int>(k) + 1);
      const Exact after = before - page[k] + moved;
      const Exact gapAfter = after > target ? after - target : target - after;
      if (gapAfter > gapBefore && !(gapAfter <= near && rng() % 4 == 0)) continue;
      pts[k] = p;
      page[k] = moved;
    }
  }

  // The exempt part-2 examinees at a grade limit handed out so far, for
  // trades 1 to 5 and for the IT trades (the next limit in turn).
  std::array<size_t, 2> exemptLimitNext{};
  size_t keptLimitNext = 0;  // the limit the next kept area at a limit is made for

  // A part-2 page's points as its row in the part-2 panel shows them: its
  // result of 300 (with an oral examination the written points twice and the
  // oral once) to two decimals, weighed to two decimals.
  Exact page2Points(const TextRows& view, const PointArray& p) const {
    const ResultArray s = computePage(ctx, p, view, true);
    return Exact::mulDivRounded(R2(p.flag1 ? s[48] : s[25]), Exact::parse(view[7][2]), Exact(100), 2);
  }

  // Points for a kept area (2 to 4, no oral examination) whose examined
  // result lay 0,01 below the limit of limit points of 300 while its
  // examiners' values, rounded to the cent as the weighted sums store them,
  // reach it (26,825 + 13,52 + 49,645 = 89,99; stored 26,83 + 13,52 + 49,65
  // = 90,00). Only rows weighing in half per cents give examiner values of
  // three decimals: other layouts are not tried. Points around a third of the
  // limit, drawn until both hold; false when no draw does.
  bool hitKeptLimit(const TextRows& view, PointArray& pts, int limit, int i) const {
    const int n = static_cast<int>(Exact::parse(view[6][2]).whole());
    if (n < 1 || n > 5) return false;
    bool half = false;
    for (int r = 1; r <= n; ++r) {
      const Exact w = Exact::parse(view[r - 1][2]);
      if (!((w * Exact(10)).rounded(0) == w * Exact(10))) return false;
      half = half || !(w.rounded(0) == w);
    }
    if (!half) return false;
    std::mt19937 rng(options.seed * 40503u + static_cast<quint32>(i) * 2246822519u + static_cast<quint32>(limit));
    const Exact target = Exact(limit) - Exact::fraction(1, 100);
    const int centre = limit / 3;
    for (int t = 0; t < 40000; ++t) {
      PointArray p;
      for (int r = 1; r <= n; ++r)
        for (int e = 0; e < 3; ++e)
          p.at(3 * (r - 1) + 1 + e) = QString::number(std::clamp(centre - 8 + static_cast<int>(rng() % 17), 0, 100));
      const ResultArray s = computePage(ctx, p, view, true);
      if (s[25] != target) continue;
      Exact parts;
      for (int e = 0; e < 3; ++e) parts += R2(s[22 + e]);
      if (parts != Exact(limit)) continue;
      pts = p;
      return true;
    }
    return false;
  }

  // Points for areas 1 to 3 of an examinee exempt from WiSo whose part-2
  // result lies 0,01 below the grade limit of limit points of 300: the
  // largest sum of hundredths whose share of what can be reached is below
  // limit / 300, while its per cent rounds up to the limit's (80,99 of 270 are
  // 29,996 %, printed 30,00, and grade 6). Areas 2 and 3 with an oral
  // examination (its thirds make every hundredth reachable), area 1 at half
  // its points or more (the window keeps the oral examinations then); single
  // points moved by one towards the target until it is hit. False when the
  // limit cannot be printed so for these maxima or the search does not hit:
  // the points are then not used.
  bool hitExemptLimit(const std::array<TextRows, 3>& views, std::array<PointArray, 3>& pts, int limit, int i) {
    Exact max;
    std::array<Exact, 3> maxOf;
    for (size_t k = 0; k < 3; ++k) {
      maxOf[k] = Exact::mulDivRounded(Exact(300), Exact::parse(views[k][7][2]), Exact(100), 2);
      max += maxOf[k];
    }
    if (!(max > Exact())) return false;
    const Exact edge = Exact(limit) * max / Exact(300);
    const Exact target = Exact::fraction((edge * Exact(100)).ceil() - 1, 100);
    if (reachedPercentOf(target, max) * Exact(3) != Exact(limit)) return false;
    std::mt19937 rng(options.seed * 69069u + static_cast<quint32>(i) * 2654435761u);
    // Area 1 at least at half its points; areas 2 and 3 share the rest.
    const Exact share = target / max;
    const int centre1 = static_cast<int>((std::max(share, Exact::fraction(11, 20)) * Exact(100)).rounded(0).whole());
    const Exact rest = target - maxOf[0] * Exact(centre1) / Exact(100);
    const int centre23 = static_cast<int>(std::clamp<long long>(
        (rest * Exact(100) / (maxOf[1] + maxOf[2])).rounded(0).whole(), 0, 100));
    std::array<QVector<int>, 3> cells;
    std::array<Exact, 3> page;
    for (size_t k = 0; k < 3; ++k) {
      PointArray& p = pts[k];
      p = PointArray();
      p.flag1 = k > 0;
      const int n = static_cast<int>(Exact::parse(views[k][6][2]).whole());
      const int centre = k == 0 ? centre1 : centre23;
      for (int r = 1; r <= n; ++r)
        for (int e = 0; e < 3; ++e) cells[k] << 3 * (r - 1) + 1 + e;
      if (p.flag1)
        for (int x = 16; x <= 18; ++x) cells[k] << x;
      for (int x : cells[k]) p.at(x) = QString::number(std::clamp(centre - 3 + static_cast<int>(rng() % 7), 0, 100));
      page[k] = page2Points(views[k], p);
    }
    auto total = [&] { return page[0] + page[1] + page[2]; };
    const Exact half = maxOf[0] / 2, near = Exact::fraction(1, 5);
    for (int step = 0; step < 20000 && total() != target; ++step) {
      const size_t k = rng() % 3;
      PointArray p = pts[k];
      const int x = cells[k][static_cast<qsizetype>(rng() % static_cast<quint32>(cells[k].size()))];
      const Exact before = total();
      const Exact gapBefore = before > target ? before - target : target - before;
      const bool towards = gapBefore > near || rng() % 2 == 0;
      const int v = p.at(x).toInt() + ((before < target) == towards ? 1 : -1);
      if (v < 0 || v > 100) continue;
      p.at(x) = QString::number(v);
      const Exact moved = page2Points(views[k], p);
      if (k == 0 && moved < half) continue;
      const Exact after = before - page[k] + moved;
      const Exact gapAfter = after > target ? after - target : target - after;
      if (gapAfter > gapBefore && !(gapAfter <= near && rng() % 4 == 0)) continue;
      pts[k] = p;
      page[k] = moved;
    }
    return total() == target;
  }

  bool record(Table& t, int i, QString* error) {
    std::mt19937 rng(options.seed * 2654435761u + static_cast<quint32>(i));
    const QString trade = t.getString("BERUF").trimmed();
    ctx.currentTrade = trade;
    const bool kunden = !ctx.itTrade() && t.getLogical("VNEU");
    // The IT trades are graded under their own regulation whatever VNEU says:
    // the edge cases keep it set on some of them.
    if (!(options.edgeCases && ctx.itTrade()) && !t.putLogical("VNEU", kunden)) return fail(t, error);
    const bool edge = options.edgeCases;
    // Exempt from WiSo: trades 1 to 5; with the edge cases the IT trades too
    // (with and without kept areas, oral examinations and failing reasons).
    const bool exempt = (!ctx.itTrade() || edge) && (i % 9 == 0 || (edge && i % 9 == 4));
    const FailCase failing = edge ? edgeFailCase(i, ctx.itTrade(), kunden, exempt) : FailCase::None;
    // Part 1 comes before part 2: a part-1 period after the part-2 period
    // becomes the same season a year earlier (the first period at the least).
    QString period1 = t.getString("JAHR").trimmed();
    {
      auto key = [](const QString& p) { return p.left(4).toInt() * 2 + (p.endsWith(u"WI") ? 1 : 0); };
      const QString p2 = t.getString("JAHR_G").trimmed();
      if (isPeriodCode(p2) && isPeriodCode(period1) && key(period1) > key(p2)) {
        const int k = std::max(key(p2) - 2, key(gradingPeriods().first()));
        period1 = QString::number(k / 2) + (k % 2 ? QStringLiteral("WI") : QStringLiteral("SO"));
        if (!t.putString("JAHR", period1)) return fail(t, error);
      }
    }
    QString anford(9, u' ');
    // Three examiners of the examiner table in each part: a window saves
    // nothing without them.
    auto examiners = [&](bool part2) {
      for (int e = 1; e <= 3; ++e)
        if (!t.putString((part2 ? QStringLiteral("P%1_G") : QStringLiteral("P%1")).arg(e),
                         QStringLiteral("Prüfer %1").arg(1 + (i + e) % 10)))
          return false;
      return true;
    };
    if (!examiners(false)) return fail(t, error);
    QString g5g(82, u' ');

    // Part 1
    ctx.wisoFree = false;
    std::array<TextRows, 5> views1;
    std::array<PointArray, 5> points1;
    for (int k = 1; k <= 5; ++k) {
      const TextRows view = weightRows(ctx, QString::number(k), false, period1, false, trade, false).rows;
      const int n = static_cast<int>(Exact::parse(view[6][2]).whole());
      PointArray p;
      const auto [lo, hi] = pointRange(failing, false, 0);
      for (int r = 1; r <= n; ++r)
        for (int e = 0; e < 3; ++e) p.at(3 * (r - 1) + 1 + e) = points(rng, lo, hi);
      // The conversation phases: none for the IT trades, the second only
      // after the first, as the part-1 page accepts them (unless bad data are
      // asked for). The edge cases store phases for some IT examinees too
      // (their page drops them) and the second phase alone on some pages.
      const int phases = static_cast<int>(rng() % 10);
      const bool second = rng() % 2 == 0;
      const bool withPhases = !ctx.itTrade() || (edge && i % 4 == 1);
      const bool badPhases = options.badPhases || (edge && !ctx.itTrade() && i % 17 == 5);
      p.flag1 = withPhases && phases < 7;
      p.flag2 = withPhases && second && (p.flag1 || badPhases);
      for (int e = 0; e < 3; ++e) {
        if (p.flag1) p.at(16 + e) = points(rng);
        if (p.flag2) p.at(19 + e) = points(rng);
      }
      views1[static_cast<size_t>(k - 1)] = view;
      points1[static_cast<size_t>(k - 1)] = p;
    }
    // The edge cases: part-1 sums at every grade boundary, 0,01 below it and
    // at it (89,99 and 90,00 of 300 points and so on), in turn over the
    // examinees of trades 1 to 5 picked for it.
    if (edge && !ctx.itTrade() && failing == FailCase::None && i % 5 != 0 && i % 13 == 6) {
      const int target = kBoundarySums[static_cast<size_t>(boundaryNext++ % kBoundarySums.size())];
      hitPart1Sum(views1, points1, Exact::fraction(target, 100), i);
    }
    Part1Panel panel1(ctx);
    QString ggw;
    for (int k = 1; k <= 5; ++k) {
      const TextRows& view = views1[static_cast<size_t>(k - 1)];
      const PointArray& p = points1[static_cast<size_t>(k - 1)];
      const int n = static_cast<int>(Exact::parse(view[6][2]).whole());
      const ResultArray s = computePage(ctx, part1PointsLoaded(ctx, p), view, false);
      const Exact weight = Exact::parse(view[7][2]);
      panel1.update(nullTrim(s[48], 2), nullTrim(s[49], 2), k, weight);
      const PanelRow& row = panel1.page(k);
      std::optional<Exact> value;
      if (row.filled()) value = Exact::parse(row.points);
      if (!t.putString(QStringLiteral("G%1").arg(k), buildPage1Record(p, weight, value, row.grade))) return fail(t, error);
      std::array<std::optional<Exact>, 3> sums;
      for (int e = 0; e < 3; ++e)
        if (!s[45 + e].isZero()) sums[static_cast<size_t>(e)] = s[45 + e];
      ggw += buildGgwBlock(sums);
      anford[k - 1] = QChar(u'0' + n);
    }
    const QString percent = panel1.total().percent;
    const Exact credit = ctx.itTrade() ? Exact::parse(percent) : Exact::parse(panel1.credit());
    if (!t.putString("GGW", ggw) || !t.putString("PP", shareText(credit)) ||
        !t.putString("PP100", shareText(Exact::parse(percent))))
      return fail(t, error);

    // Part 2: not yet for every fifth examinee.
    QString wh;
    bool ok = false;
    QString ggwg;
    QString period2 = t.getString("JAHR_G").trimmed();
    // Moved examinees keep their part-2 period; every fifth has no entries there yet.
    const bool noPart2 = i % 5 == 0;
    if (noPart2 && !options.regradeOnly) period2.clear();
    if (!period2.isEmpty() && !noPart2) {
      ctx.wisoFree = exempt;
      const bool repeater = i % 11 == 0;
      // Kept from the earlier attempt: area 2; with the edge cases also area
      // 1, areas 1 and 3, or area 1 with the new part 2 not complete yet.
      const int keptKind = edge ? (i / 11) % 4 : 0;
      const bool incomplete = repeater && keptKind == 3;
      // The attempt the kept areas were graded in (edge cases): the one before
      // (VPJAHR names its period); two repeats back (VPJAHR names the attempt
      // in between, which kept them too); or a period whose folder is gone.
      const int chainKind = edge ? (i / 44) % 3 : 0;
      if (repeater) {
        wh = chainKind == 1 ? QStringLiteral("22") : QStringLiteral("21");
        g5g[keptKind == 0 ? 1 : 0] = u'1';
        if (keptKind == 2) g5g[2] = u'1';
      }
      if (!examiners(true)) return fail(t, error);
      // The edge cases: exempt part-2 results 0,01 below every grade limit
      // (80,99 of 270 points and so on), in turn over the exempt examinees of
      // trades 1 to 5 and of the IT trades picked for it.
      std::array<PointArray, 3> atLimit;
      bool limitHit = false;
      if (edge && ctx.wisoFree && !repeater && failing == FailCase::None && i % 4 == 1) {
        std::array<TextRows, 3> views;
        bool all = true;
        for (int k = 1; k <= 3; ++k) {
          views[static_cast<size_t>(k - 1)] = weightRows(ctx, QString::number(k), false, period2, true, trade, kunden).rows;
          all = all && views[static_cast<size_t>(k - 1)].size() >= 8;
        }
        size_t& next = exemptLimitNext[ctx.itTrade() ? 1 : 0];
        if (all) {
          limitHit = hitExemptLimit(views, atLimit, kExemptLimits[next % kExemptLimits.size()], i);
          if (limitHit) ++next;
        }
      }
      const Exact reach = exemptReach(ctx, kunden, period2);
      Part2Panel panel2(ctx, kunden, part2Credit(credit.text(2), reach), reach);
      QString vpjahr;
      for (int k = 1; k <= 4; ++k) {
        const TextRows view = weightRows(ctx, QString::number(k), false, period2, true, trade, kunden).rows;
        const int n = static_cast<int>(Exact::parse(view[6][2]).whole());
        const Exact weight = Exact::parse(view[7][2]);
        anford[4 + k] = QChar(u'0' + n);
        if (k == 4 && ctx.wisoFree) {
          panel2.update(QString(), QString(), 4, Exact());
          if (!t.putString("G4_G", buildPage2Record(PointArray{}, Exact(), std::nullopt, "x", true))) return fail(t, error);
          ggwg += buildGgwBlock({});
          continue;
        }
        // A kept area was saved in the earlier attempt: its record and weighted
        // sums are that save's, under the table of the period it was graded
        // in, and the panel counts what the kept page shows.
        const bool kept = repeatKept(g5g, k);
        QString gradedIn = kept && edge ? earlierLayout(period2, trade, kunden, k) : period2;
        if (kept && edge && chainKind == 2 && !goneLayout(period2, trade, kunden, k).isEmpty()) gradedIn = goneperiod();
        const TextRows graded =
            kept && edge ? weightRows(ctx, QString::number(k), false, gradedIn, true, trade, kunden).rows : view;
        // The repeat record names the period of the earlier attempt (page 1's,
        // where it is kept): two repeats back the attempt in between, the
        // period just before today's.
        if (kept && (k == 1 || vpjahr.isEmpty())) {
          vpjahr = gradedIn;
          const QStringList all = gradingPeriods();
          const qsizetype now = all.indexOf(period2), then = all.indexOf(gradedIn);
          if (chainKind == 1 && now > 0 && now - 1 > then) vpjahr = all[now - 1];
        }
        const int gradedRows = static_cast<int>(Exact::parse(graded[6][2]).whole());
        // The copied record keeps the requirement count the area was graded with.
        if (kept) anford[4 + k] = QChar(u'0' + gradedRows);
        // Not entered yet: the last page of an incomplete part 2, and area 1
        // of an examinee generated without points there.
        const bool notEntered = !kept && ((incomplete && k == (ctx.wisoFree ? 3 : 4)) ||
                                          (k == 1 && failing == FailCase::NoOrderPoints));
        PointArray p;
        const auto [lo, hi] = pointRange(kept ? FailCase::None : failing, true, k);
        for (int r = 1; r <= gradedRows && !notEntered; ++r)
          for (int e = 0; e < 3; ++e) p.at(3 * (r - 1) + 1 + e) = points(rng, lo, hi);
        // Oral examinations only for examinees not generated to fail: the
        // window takes them back where the order falls below half its points.
        p.flag1 = !notEntered && k > 1 && rng() % 10 < 3 && failing == FailCase::None;
        for (int e = 0; e < 3 && p.flag1; ++e) p.at(16 + e) = points(rng);
        if (limitHit && k <= 3) p = atLimit[static_cast<size_t>(k - 1)];
        // Edge cases: a kept area 2 to 4 examined 0,01 below a grade limit
        // whose examiners' values stored to the cent reach it.
        if (kept && edge && k >= 2 && failing == FailCase::None && !(limitHit && k <= 3)) {
          PointArray at;
          if (hitKeptLimit(graded, at, kExemptLimits[keptLimitNext % kExemptLimits.size()], i)) {
            p = at;
            ++keptLimitNext;
          }
        }
        const ResultArray s = computePage(ctx, p, graded, true);
        Part2Panel earlier(ctx, kunden, QString(), Exact(1));
        Part2Panel& shown = kept ? earlier : panel2;
        shown.update(nullTrim(p.flag1 ? s[48] : s[25], 2), nullTrim(p.flag1 ? s[49] : s[26], 2), k, weight);
        const PanelRow& row = shown.page(k);
        std::optional<Exact> value;
        if (row.filled()) value = Exact::parse(row.points);
        const QString record = buildPage2Record(p, weight, value, row.grade);
        if (!t.putString(QStringLiteral("G%1_G").arg(k), record)) return fail(t, error);
        std::array<std::optional<Exact>, 3> sums;
        if (k == 1) {
          for (int e = 0; e < 3; ++e)
            if (!s[51 + e].isZero()) sums[static_cast<size_t>(e)] = s[51 + e];
          ggwg += buildGgwBlock(sums);
          for (int e = 0; e < 3; ++e)
            sums[static_cast<size_t>(e)] =
                p.at(13 + e).isEmpty() ? std::nullopt : std::optional<Exact>(Exact::parse(p.at(13 + e)));
        } else {
          for (int e = 0; e < 3; ++e)
            if (!s[22 + e].isZero()) sums[static_cast<size_t>(e)] = s[22 + e];
        }
        ggwg += buildGgwBlock(sums);
        if (kept) {
          // Only the table the page names (VPJAHR) grades it, where it is at
          // hand and fits; otherwise (two repeats back, another period's
          // layout, a period whose folder goes) the kept value counts in its
          // stored layout, as on every road (keptarea.h).
          const KeptTable named = keptTable(ctx, k, record, anford, ggwg.leftJustified(kGgwWidth, u' '), vpjahr, period2,
                                            trade, kunden);
          const bool tableStays = named.fits && gradedIn != goneperiod();
          const KeptPage shownKept = keptPage(ctx, k, record, ggwg.leftJustified(kGgwWidth, u' '), weight,
                                              tableStays ? &graded : (k == 1 ? &named.view : nullptr));
          // The grade as every road gives it: of the exact points under the
          // table it was graded in, where that table counts, else of the kept
          // value.
          panel2.carry(k, keptAreaGrade(record, shownKept.sum, weight, [&]() -> std::optional<Exact> {
                            if (!tableStays) return std::nullopt;
                            return examinedAreaResult(ctx, graded, record);
                          }).grade);
          panel2.update(shownKept.sum, shownKept.percent, k, weight);
        }
      }
      // What the save stores: PP_G the first five characters of the share
      // (the per cent for the IT trades); OK the silent pass decision once
      // there is a final value to judge.
      const QString total = panel2.total().percent;
      if (ctx.itTrade()) ok = Exact::parse(total) >= Exact(50) && panel2.passed();
      else ok = Exact::parse(panel2.finalValue()) > Exact() && panel2.passed();
      if (!t.putString("PP_G", ctx.itTrade() ? total : panel2.storedShare())) return fail(t, error);
      if (repeater && !t.putString("VPJAHR", vpjahr)) return fail(t, error);
    } else if (!t.putString("PP_G", QString()) || !t.putString("G1_G", QString()) || !t.putString("G2_G", QString()) ||
               !t.putString("G3_G", QString()) || !t.putString("G4_G", QString())) {
      return fail(t, error);
    }
    if (!t.putString("JAHR_G", period2)) return fail(t, error);
    if (noPart2) {
      for (int k = 1; k <= 4; ++k) anford[4 + k] = u' ';
    }
    if (options.blankAnford || (options.badAnford && i % 7 == 0)) {
      anford = QString(9, u' ');
    } else if (options.badAnford && i % 13 == 0) {
      const int p = static_cast<int>(rng() % 5);
      anford[p] = QChar(u'0' + (anford[p].digitValue() % 5) + 1);
    }
    g5g = buildCreditSaved(g5g, credit, panel1.total().grade);
    if (!t.putString("GGW_G", ggwg) || !t.putString("G5_G", g5g) || !t.putString("ANFORD", anford) ||
        !t.putString("WH", wh) || !t.putLogical("OK", ok))
      return fail(t, error);
    return true;
  }

  static bool fail(const Table& t, QString* error) {
    if (error) *error = t.lastError();
    return false;
  }
};

} // namespace

FailCase edgeFailCase(int i, bool itTrade, bool kunden, bool exempt) {
  using F = FailCase;
  // (Not every seventh: the trade follows the record number modulo 7.)
  if (i % 6 != 3) return F::None;
  const int k = (i / 6) % 8;
  if (itTrade) return k % 3 == 0 ? F::NoOrderPoints : k % 3 == 1 ? F::ItPartA : F::ItPartB;
  switch (k) {
  case 0: return F::NoOrderPoints;
  case 1:
  case 7: return F::OrderGrade;
  case 2:
  case 6: return kunden ? F::FiftyPercent : F::Block2;
  case 3: return F::TwoGrades;
  case 4: return exempt ? F::TwoGrades : F::Grade6;
  default: return F::Total;
  }
}

QStringList gradingPeriods() {
  QStringList out;
  for (int y = 2015; y <= 2024; ++y) out << QStringLiteral("%1SO").arg(y) << QStringLiteral("%1WI").arg(y);
  return out;
}

bool generateGradingData(const DataPath& target, const GradingOptions& options, QString* error) {
  Generator gen(options);
  const QDir root(target.folder);
  for (const QString& period : gradingPeriods()) {
    if (!options.regradeOnly && !root.mkpath(period)) {
      if (error) *error = QStringLiteral("Der Ordner %1 kann nicht angelegt werden.").arg(root.filePath(period));
      return false;
    }
    for (int trade = 1; trade <= 7; ++trade) {
      for (int variant = 0; variant < 3; ++variant) {
        const bool part2 = variant > 0, withA = variant == 2;
        if (withA && trade > 5) continue;
        const QString file = (part2 ? QStringLiteral("G2") : QStringLiteral("G1")) + period + QString::number(trade) +
                             (withA ? QStringLiteral("A") : QString());
        const WeightRecords records = weightTable(file, part2, options.seed, options.edgeCases);
        gen.tables.insert((period + u'\\' + file).toUpper(), records);
        if (!options.regradeOnly && !writeTable(root.filePath(period + u'/' + file + QStringLiteral(".DBF")), records, target.driver, error))
          return false;
      }
    }
  }
  // The tables of a period whose folder is gone: known to the generator alone.
  for (int trade = 1; trade <= 7; ++trade)
    for (const bool withA : {false, true}) {
      if (withA && trade > 5) continue;
      const QString period = QStringLiteral("2014WI");
      const QString file = QStringLiteral("G2") + period + QString::number(trade) + (withA ? QStringLiteral("A") : QString());
      gen.tables.insert((period + u'\\' + file).toUpper(), weightTable(file, true, options.seed, options.edgeCases));
    }
  {
    qv::xbase::OpenOptions o;
    o.driver = target.driver;
    o.exclusive = true;
    auto t = Table::open(root.filePath("DEVUDAZI.DBF"), o, error);
    if (!t) return false;
    int i = 0;
    for (t->goTop(); !t->eof(); t->skip())
      if (!gen.record(*t, ++i, error)) return false;
  }
  return buildAllTags(target, error);
}

bool moveToOnePeriod(const DataPath& target, const QString& period, const QString& trade,
                     const GradingOptions& options, QString* error) {
  if (!putAllInOnePeriod(target, period, trade, error)) return false;
  if (!QDir(target.folder).exists(period)) return true;  // no grading data to keep right
  GradingOptions again = options;
  again.regradeOnly = true;
  return generateGradingData(target, again, error);
}

} // namespace qv::bench
