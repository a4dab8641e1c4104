/*
 * Grades one examinee record of the table. Part 1 reads pages G1 to G5 under the period JAHR, and
 * part 2 reads G1_G to G4_G under JAHR_G. Each page that is computed goes through computePage by
 * way of computedPage, and its sum and per cent go into panel1 or panel2. Part 2 areas that G5_G
 * marks as kept are taken from their stored figures instead of being computed. Every entry point
 * first narrows the context to the record with forRecord, and part 1 is always graded with
 * wisoFree off. Further functions read the stored part-1 grade and verdict and part 2's page-1
 * examiners, and write one tab-separated line under gradeHeader.
 */
#include "grading/examinee.h"

#include "grading/grades.h"
#include "grading/keptarea.h"
#include "grading/pagerecords.h"
#include "grading/resultarray.h"
#include "grading/weights.h"
#include "platform/xbase/table.h"

namespace qv::grading {
namespace {

// Reads a column by its Latin-1 name as text.
QString field(const xbase::Table& t, const char* name) { return t.getString(QString::fromLatin1(name)); }

// A page computed and displayed as its tab page does: part 1 reports slots 48
// and 49; part 2 the S+M row (slots 45-49 with the oral examination, else 22-26).
PageOutcome computedPage(const GradingContext& ctx, bool part2, const TextRows& view, const QString& record) {
  PageOutcome out;
  // A view of fewer than 8 rows has no weight row (row 7, column 2), so the page is marked
  // missing. Callers then give up the whole part: gradePart1 clears part1 and gradePart2 clears
  // part2.
  if (view.size() < 8) {
    out.missing = true;
    return out;
  }
  out.weight = Exact::parse(view[7][2]);
  out.points = readPageRecord(record).points;
  // Only part 1 passes the read points through part1PointsLoaded before computing.
  if (!part2) out.points = part1PointsLoaded(ctx, out.points);
  out.result = computePage(ctx, out.points, view, part2);
  const ResultArray& s = out.result;
  // Part 1 always reports slots 48/49. Part 2 reports them only when flag1 is set in the record,
  // and slots 25/26 otherwise.
  const bool oral = !part2 || out.points.flag1;
  out.sum = nullTrim(oral ? s[48] : s[25], 2, false, ctx.displayNull);
  out.percent = nullTrim(oral ? s[49] : s[26], 2, false, ctx.displayNull);
  return out;
}

} // namespace

namespace {
// Part 2 of the current record under its own period, trade and regulation.
void gradeStoredPart2(ExamineeGrade& g, const GradingContext& ctx, const xbase::Table& t) {
  const QString period2 = field(t, "JAHR_G").trimmed();
  // Without a valid period code, part2 is false, so gradePart2 skips every page and judges no
  // pass.
  g.part2 = isPeriodCode(period2);
  std::array<QString, 4> records2;
  for (int k = 1; k <= 4; ++k)
    records2[static_cast<size_t>(k - 1)] = field(t, QStringLiteral("G%1_G").arg(k).toLatin1());
  // An answer without rows gives an empty view, which computedPage then reports as missing.
  const PageViews today = [&](int k) {
    const GroupAnswer a = weightRows(ctx, QString::number(k), false, period2, true, g.trade, g.kunden);
    return a.missing ? TextRows() : a.rows;
  };
  const QString earlier = field(t, "VPJAHR"), anford = field(t, "ANFORD"), ggwG = field(t, "GGW_G");
  // The kept views read the record's stored ANFORD, GGW_G and earlier period VPJAHR, next to the
  // current period2.
  gradePart2(g, ctx, records2, field(t, "G5_G"), ggwG, field(t, "PP"), today, exemptReach(ctx, g.kunden, period2),
             [&](int k) {
    return keptView(ctx, k, records2[static_cast<size_t>(k - 1)], anford, ggwG, earlier, period2, g.trade, g.kunden);
  });
}
} // namespace

std::optional<Exact> examinedAreaResult(const GradingContext& ctx, const TextRows& view, const QString& record) {
  // No table gives no result, and keptAreaGrade falls back to its other sources.
  if (view.size() < 8) return std::nullopt;
  // The page's sum as computedPage reports it, without the slots it does not need.
  const Exact sum = part2PageSum(record, view);
  // The sum goes through the same nullTrim text that computedPage displays, so the value matches
  // the shown one. A blanked text parses as 0.
  return Exact::parse(nullTrim(sum, 2, false, ctx.displayNull));
}

Exact exemptReachOfViews(const GradingContext& ctx, bool kunden, const PageViews& views) {
  // Without wisoFree, or for an IT trade, an examinee can reach everything: 1.
  if (!ctx.wisoFree || ctx.itTrade()) return Exact(1);
  std::optional<std::array<Exact, 4>> weights;
  // For kunden no weights are read. Otherwise a page without a table or with a blank weight cell
  // stops the loop and leaves weights empty.
  if (!kunden) {
    std::array<Exact, 4> w{};
    bool all = true;
    for (int k = 1; k <= 4 && all; ++k) {
      const TextRows v = views(k);
      all = v.size() >= 8 && !v[7].value(2).trimmed().isEmpty();
      if (all) w[static_cast<size_t>(k - 1)] = Exact::parse(v[7].value(2));
    }
    if (all) weights = w;
  }
  return exemptReachOf(kunden, weights);
}

void gradePart1(ExamineeGrade& g, const GradingContext& ctx, const std::array<QString, 5>& records,
                const PageViews& views) {
  GradingContext part1Ctx = ctx;
  part1Ctx.wisoFree = false;
  // The loop stops at the first missing page, and the later pages keep their previous outcome and
  // never reach panel1.
  for (int k = 1; k <= 5 && g.part1; ++k) {
    PageOutcome& p = g.pages1[static_cast<size_t>(k - 1)];
    p = computedPage(part1Ctx, false, views(k), records[static_cast<size_t>(k - 1)]);
    if (p.missing) g.part1 = false;
    else g.panel1.update(p.sum, p.percent, k, p.weight);
  }
  // The part-1 credit the save stores: 40 % for trades 1 to 5, the per-cent result itself for the IT trades.
  g.credit = ctx.itTrade() ? g.panel1.total().percent : g.panel1.credit();
}

void gradePart2(ExamineeGrade& g, const GradingContext& ctx, const std::array<QString, 4>& records,
                const QString& g5g, const QString& ggwg, const QString& pp, const PageViews& views,
                const Exact& reach, const PageViews& keptViews) {
  // Part 2 counts the stored credit, shown divided by what an exempt examinee can reach.
  g.panel2 = Part2Panel(ctx, g.kunden, part2Credit(pp, reach), reach);
  // Pages are taken in order 1 to 4. A missing computed page ends the loop, so later pages are not
  // updated.
  for (int k = 1; k <= 4 && g.part2; ++k) {
    PageOutcome& p = g.pages2[static_cast<size_t>(k - 1)];
    const QString& record = records[static_cast<size_t>(k - 1)];
    // A kept area reads a view only for page 1, or when its stored tail weight is not positive.
    // The kept views are preferred over today's views when they are given.
    if (repeatKept(g5g, k)) {
      TextRows view;
      if (k == 1 || !(readPageTail(record).weightTextValue > Exact())) view = keptViews ? keptViews(k) : views(k);
      p.weight = countedWeight(g5g, k, record, Exact(), view);
      // After the weight is counted, only page 1 keeps its view for keptPage, and the others are
      // computed from their stored figures.
      if (k != 1) view.clear();
      const KeptPage kept = keptPage(ctx, k, record, ggwg, p.weight, view.size() >= 8 ? &view : nullptr);
      p.sum = kept.sum;
      p.percent = kept.percent;
      // The grade the area carries from the attempt that examined it; a
      // blank or stale one: the grade of its exact points under the table
      // it was graded with.
      g.panel2.carry(k, keptAreaGrade(record, kept.sum, p.weight, [&]() -> std::optional<Exact> {
                          // An area marked exempt has no examined result to fall back on.
                          if (record.startsWith(kExemptMark)) return std::nullopt;
                          return examinedAreaResult(ctx, keptViews ? keptViews(k) : views(k), record);
                        }).grade);
    } else if (k == 4 && ctx.wisoFree) {
      // Page 4 of a WiSo-free examinee only gets weight 0, and its sum and per cent are left as
      // they are.
      p.weight = Exact();
    } else {
      p = computedPage(ctx, true, views(k), record);
      if (p.missing) {
        g.part2 = false;
        break;
      }
    }
    g.panel2.update(p.sum, p.percent, k, p.weight);
  }
  // The pass is judged only when every page was processed and the panel has totals.
  if (g.part2 && g.panel2.totals()) {
    g.pass = judgePass(ctx, g.panel2.passArray(), true, g.kunden);
    g.text = g.pass.text;
  }
}

namespace {
// An examinee not yet graded: record number, name, trade and rules of the record.
ExamineeGrade ungraded(const GradingContext& ctx, const xbase::Table& t) {
  ExamineeGrade g(ctx);
  g.recNo = t.recNo();
  g.name = field(t, "NAME").trimmed();
  g.trade = recordTrade(t, ctx.currentTrade);
  // Taken from the context after forRecord has adjusted it to the record.
  g.exempt = ctx.wisoFree;
  g.kunden = recordKunden(t, ctx);
  return g;
}
} // namespace

ExamineeGrade gradeExaminee(const GradingContext& base, const xbase::Table& t) {
  const GradingContext ctx = base.forRecord(t);
  ExamineeGrade g = ungraded(ctx, t);

  const QString period1 = field(t, "JAHR").trimmed();
  // Part 1 is graded only under a valid period code in JAHR.
  g.part1 = isPeriodCode(period1);
  std::array<QString, 5> records1;
  for (int k = 1; k <= 5; ++k) records1[static_cast<size_t>(k - 1)] = field(t, QStringLiteral("G%1").arg(k).toLatin1());
  GradingContext part1Ctx = ctx;
  part1Ctx.wisoFree = false;
  // A part without points needs no table: where it is missing, nothing is said.
  bool points1 = false;
  for (const QString& r : records1) points1 = points1 || holdsPoints(r);
  if (!points1) part1Ctx.weights = quietWeightSource(ctx.weights);
  // gradePart1 gets ctx and makes its own copy without wisoFree. The views lambda reads through
  // part1Ctx, which may be the quiet source.
  gradePart1(g, ctx, records1, [&](int k) {
    const GroupAnswer a = weightRows(part1Ctx, QString::number(k), false, period1, false, g.trade, false);
    return a.missing ? TextRows() : a.rows;
  });

  // Part 2 is graded after part 1 and does not depend on its result.
  gradeStoredPart2(g, ctx, t);
  return g;
}

ExamineeGrade gradeExamineePart2(const GradingContext& base, const xbase::Table& t) {
  const GradingContext ctx = base.forRecord(t);
  // Only part 2 is graded, and the part-1 fields keep their ungraded defaults.
  ExamineeGrade g = ungraded(ctx, t);
  gradeStoredPart2(g, ctx, t);
  return g;
}

QString storedPart1Grade(const std::array<QString, 5>& pages, const QString& g5g, const QString& pp,
                         const Exact& percent) {
  Exact points;
  bool all = true;
  for (const QString& page : pages) {
    const QString value = pageValueText(page).trimmed();
    all = all && !value.isEmpty();
    points += Exact::parse(value);
  }
  // The points are trusted when all five pages hold a value and a third of their sum matches the
  // per cent to two decimals. For example 60+45+45 = 150, and 150/3 = 50,00 against a per cent of
  // 50.
  if (all && points > Exact() && R2(points / 3) == R2(percent)) return NOTE(points);
  const Credit credit = readCredit(g5g);
  // Otherwise the credit's grade digit is used when it is 1 to 6 and the credit's value equals the
  // nonzero PP share to two decimals.
  if (credit.present && credit.grade >= u'1' && credit.grade <= u'6' && !readShare(pp).isZero() &&
      R2(credit.value) == R2(readShare(pp)))
    return QString(credit.grade);
  // Otherwise the grade of the per cent itself.
  return NOTE(percent, 1);
}

QString storedPart1Grade(const xbase::Table& t) {
  std::array<QString, 5> pages;
  for (int k = 1; k <= 5; ++k) pages[static_cast<size_t>(k - 1)] = field(t, QStringLiteral("G%1").arg(k).toLatin1());
  // The per cent PP100; without it the one the credit PP stands for (the IT
  // trades store the per cent itself as PP, the others 40 % of it).
  Exact percent = Exact::parse(field(t, "PP100"));
  if (percent.isZero()) {
    const Exact pp = readShare(field(t, "PP"));
    // For example, a stored PP of 26 outside the IT trades gives 26 / 0,4 = 65,00 per cent.
    percent = isItTrade(recordTrade(t, G().GCBERUF)) ? pp : R2(pp / Exact::fraction(4, 10));
  }
  return storedPart1Grade(pages, field(t, "G5_G"), field(t, "PP"), percent);
}

Part1Verdict storedPart1Verdict(const GradingContext& base, const xbase::Table& t) {
  const GradingContext ctx = base.forRecord(t);
  GradingContext part1Ctx = ctx;
  part1Ctx.wisoFree = false;
  // Read quietly: a page without its table is read by its stored figures.
  part1Ctx.weights = quietWeightSource(ctx.weights);
  const QString period1 = field(t, "JAHR").trimmed();
  const QString trade = recordTrade(t, ctx.currentTrade);
  const QString ggw = field(t, "GGW");
  Part1Verdict v;
  // The overall result comes only from the stored PP100 and PP.
  v.result = storedPart1Result(field(t, "PP100"), field(t, "PP"));
  for (int k = 1; k <= 5; ++k) {
    Part1Area& a = v.areas[static_cast<size_t>(k - 1)];
    const QString record = field(t, QStringLiteral("G%1").arg(k).toLatin1());
    const PageTail tail = readPageTail(record);
    const auto block = readGgwBlock(ggw, ggwBlockColumn(k, false));
    // Examiner entries absent from the GGW block count as 0.
    for (size_t e = 0; e < 3; ++e) a.storedExaminers[e] = block[e].value_or(Exact());
    a.storedGrade = tail.grade;
    TextRows view;
    // A table is looked up only for a page that holds points under a valid period.
    if (holdsPoints(record) && isPeriodCode(period1)) {
      const GroupAnswer rows = weightRows(part1Ctx, QString::number(k), false, period1, false, trade, false);
      if (!rows.missing) view = rows.rows;
    }
    // Without a table the stored figures stand as they are: the area is not counted and never
    // marked stale.
    if (view.size() < 8) {
      a.examiners = a.storedExaminers;
      a.sum = tail.value;
      a.grade = QString(tail.grade).trimmed();
      continue;
    }
    const PageOutcome p = computedPage(part1Ctx, false, view, record);
    a.counted = true;
    // Slots 45 to 47 hold the three examiners, rounded to two decimals here.
    for (size_t e = 0; e < 3; ++e) a.examiners[e] = R2(p.result[45 + int(e)]);
    a.sum = Exact::parse(p.sum);
    a.grade = pageRow(part1Ctx, p.sum, p.percent, p.weight).grade;
    // The area is stale when any examiner value or the grade differs from what the record stores.
    a.stale = a.examiners != a.storedExaminers || a.grade != QString(tail.grade).trimmed();
  }
  return v;
}

Page1Examiners part2Page1Examiners(const GradingContext& base, const xbase::Table& t) {
  const GradingContext ctx = base.forRecord(t);
  Page1Examiners out;
  const GroupAnswer a = weightRows(ctx, QStringLiteral("1"), false, field(t, "JAHR_G").trimmed(), true,
                                   recordTrade(t, ctx.currentTrade), recordKunden(t, ctx));
  const TextRows today = a.missing ? TextRows() : a.rows;
  const QString record = field(t, "G1_G");
  const QString g5g = field(t, "G5_G");
  // A kept page 1 reports the S row of its stored figures and ignores today's table.
  if (repeatKept(g5g, 1)) {
    const TextRows view = keptView(ctx, 1, record, field(t, "ANFORD"), field(t, "GGW_G"), field(t, "VPJAHR"),
                                   field(t, "JAHR_G"), recordTrade(t, ctx.currentTrade), recordKunden(t, ctx));
    const KeptPage kept = keptPage(ctx, 1, record, field(t, "GGW_G"), countedWeight(g5g, 1, record, Exact(), view),
                                   view.size() >= 8 ? &view : nullptr);
    for (size_t e = 0; e < 3; ++e) out.examiner[e] = Exact::parse(kept.sRow[e]);
    out.sum = Exact::parse(kept.sum);
    out.percent = Exact::parse(kept.percent);
    return out;
  }
  // Without today's table every value stays at its default.
  if (today.size() < 8) return out;
  const PageOutcome page = computedPage(ctx, true, today, record);
  // Slots 22 to 24, unrounded.
  for (size_t e = 0; e < 3; ++e) out.examiner[e] = page.result[22 + int(e)];
  out.sum = Exact::parse(page.sum);
  out.percent = Exact::parse(page.percent);
  return out;
}

QString gradeHeader() {
  // The 26 columns follow the order in which gradeLine writes its cells.
  return QStringLiteral(
      "Satz\tName\tBeruf\tWiSo-frei\tVO2008\tT1 Bereich 1\tT1 Bereich 2\tT1 Bereich 3\tT1 Bereich 4\tT1 Bereich 5\t"
      "T1 Punkte\tT1 Prozent\tT1 Note\tT1 Anrechnung\tT2 Bereich 1\tT2 Bereich 2\tT2 Bereich 3\tT2 Bereich 4\t"
      "Summe B2\tA1+B2 Punkte\tA1+B2 Prozent\tA1+B2 Note\tAnteil T2\tEndwert\tBestanden\tErgebnis");
}

QString gradeLine(const ExamineeGrade& g) {
  QStringList c;
  c << QString::number(g.recNo) << g.name << g.trade << (g.exempt ? "J" : "N") << (g.kunden ? "J" : "N");
  for (int k = 1; k <= 5; ++k) c << g.panel1.page(k).points;
  c << g.panel1.total().points << g.panel1.total().percent << g.panel1.total().grade.trimmed() << g.credit;
  for (int k = 1; k <= 4; ++k) c << g.panel2.page(k).points;
  c << g.panel2.block2().points << g.panel2.total().points << g.panel2.total().percent
    << g.panel2.total().grade.trimmed() << g.panel2.part2Share() << g.panel2.finalValue().trimmed()
    << (g.panel2.totals() ? (g.panel2.passed() ? "J" : "N") : "");
  QString text = g.text;
  // Line breaks in the result text would split the row, so they become " | ".
  text.replace(QStringLiteral("\r\n"), QStringLiteral(" | "));
  c << text;
  return c.join(u'\t');
}

} // namespace qv::grading
