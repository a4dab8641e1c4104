#include "grading/keptarea.h"
#include "platform/os/files.h"

#include "grading/grades.h"
#include "grading/pagerecords.h"
#include "grading/panel.h"
#include "grading/weights.h"
#include "settings/globals.h"

#include <QDir>
#include <QHash>

#include <algorithm>

namespace qv::grading {
namespace {

const char* const kAreaNames[] = {"Kundenauftrag", "Systementwurf", "Fu/Sys-Analyse", "WiSo"};

int rowCount(const TextRows& view) {
  return view.size() >= 8 ? static_cast<int>(Exact::parse(view[6].value(2)).whole()) : -1;
}

// The requirement count the record keeps for part-2 page k, or -1 where
// ANFORD holds no digit there.
int storedCount(const QString& anford, int k) {
  const int at = 4 + k;
  if (at < 0 || at >= anford.size() || !anford[at].isDigit()) return -1;
  return anford[at].digitValue();
}

QString areaName(int k) { return k >= 1 && k <= 4 ? QString::fromUtf8(kAreaNames[k - 1]) : QString(); }

// The layout the record itself keeps where no table fits: its row count, no
// row weights, its name (today's where known) and the weight it was graded with.
TextRows storedLayout(int k, const QString& pageRecord, const QString& anford, const TextRows& today) {
  TextRows v(8, QStringList{QString(), QString(), QString()});
  const int count = storedCount(anford, k);
  const int rows = count >= 0 ? count : rowsWithPoints(pageRecord);
  v[6][2] = QString::number(rows);
  v[7][0] = QStringLiteral("GR%1").arg(k);
  v[7][1] = today.size() >= 8 && !today[7].value(1).isEmpty() ? today[7].value(1) : areaName(k);
  v[7][2] = nullTrim(readPageRecord(pageRecord).weightTextValue, 0);
  return v;
}

} // namespace

bool measuredToday(const QString& g5g, int k) { return !repeatKept(g5g, k); }

Exact countedWeight(const QString& g5g, int k, const QString& pageRecord, const Exact& today, const TextRows& keptView) {
  return repeatKept(g5g, k) ? keptWeight(pageRecord, keptView) : today;
}

bool storedWeightDiffers(const QString& g5g, int k, const QString& pageRecord, const Exact& today) {
  const Exact stored = readPageTail(pageRecord).weightTextValue;
  return measuredToday(g5g, k) && stored > Exact() && R2(stored) != R2(today);
}

Exact keptWeight(const QString& pageRecord, const TextRows& keptView) {
  const Exact stored = readPageTail(pageRecord).weightTextValue;
  if (stored > Exact()) return stored;
  return keptView.size() >= 8 ? Exact::parse(keptView[7].value(2)) : Exact();
}

int rowsWithPoints(const QString& pageRecord) {
  const PointArray p = readPageRecord(pageRecord).points;
  int rows = 0;
  for (int r = 1; r <= 5; ++r)
    for (int e = 1; e <= 3; ++e)
      if (!p.at(3 * (r - 1) + e).trimmed().isEmpty()) rows = r;
  return rows;
}

namespace {

enum class Fit { No, Points, Split };

// How a table's view fits a kept page: its points under the table give the
// stored value again (Points), or page 1 of the 70/30 layout gives it from
// its stored examiner values while its task rows under the table give the
// stored task values of every examiner (Split).
Fit keptFit(const GradingContext& ctx, int k, const QString& pageRecord, const QString& anford,
            const QString& ggwG, const TextRows& view) {
  if (view.size() < 8) return Fit::No;
  const PageRecord stored = readPageRecord(pageRecord);
  if (pageRecord.startsWith(kExemptMark)) return Fit::Points;
  const int rows = rowCount(view);
  const int count = storedCount(anford, k);
  if (count >= 0 && count != rows) return Fit::No;
  const int withPoints = rowsWithPoints(pageRecord);
  if (withPoints > rows) return Fit::No;
  const Exact weight = stored.weightTextValue;
  if (weight > Exact() && Exact::parse(view[7].value(2)) != weight) return Fit::No;
  if (withPoints == 0 || stored.value <= Exact() || weight <= Exact()) return Fit::Points;
  // The points under the table give the graded value again: the page's sum
  // with two decimals weighed to two decimals, as the window stored it.
  PointArray points = stored.points;
  if (k == 1) points.flag1 = false;
  const ResultArray s = computePage(ctx, points, view, true);
  const Exact sum = points.flag1 ? s[48] : s[25];
  if (Exact::mulDivRounded(R2(sum), weight, Exact(100), 2) == keptPoints(pageRecord)) return Fit::Points;
  // Page 1 of the 70/30 layout may have been graded from its stored examiner
  // values: 70 % task rows and 30 % discussion each. Those values alone fit
  // every table of that layout and weight, so the task rows' points must
  // give each examiner's stored task value under the table's row weights.
  if (k != 1 || !keptSplitHolds(ctx, view) || ggwBlockBlank(ggwG, ggwBlockColumn(1, true))) return Fit::No;
  const auto task = readGgwBlock(ggwG, ggwBlockColumn(1, true));
  const auto talk = readGgwBlock(ggwG, ggwBlockColumn(1, true) + 3 * kGgwValueWidth);
  for (size_t e = 0; e < 3; ++e) {
    bool taskPoints = false;
    for (int r = 1; r < rows; ++r) taskPoints = taskPoints || !points.at(3 * (r - 1) + 1 + static_cast<int>(e)).trimmed().isEmpty();
    if (taskPoints && s[51 + static_cast<int>(e)] != task[e].value_or(Exact())) return Fit::No;
  }
  Exact combined;
  for (size_t e = 0; e < 3; ++e)
    combined += R2(task[e].value_or(Exact()) * Exact::fraction(7, 10) + talk[e].value_or(Exact()) * Exact::fraction(3, 10));
  return R2(combined * weight / 100) == keptPoints(pageRecord) ? Fit::Split : Fit::No;
}

} // namespace

bool keptViewFits(const GradingContext& ctx, int k, const QString& pageRecord, const QString& anford,
                  const QString& ggwG, const TextRows& view) {
  return keptFit(ctx, k, pageRecord, anford, ggwG, view) != Fit::No;
}

TextRows quietView(const GradingContext& ctx, int k, const QString& period, const QString& trade, bool kunden) {
  if (!isPeriodCode(period.trimmed())) return TextRows();
  GradingContext quiet = ctx;
  quiet.weights = quietWeightSource(ctx.weights);
  const GroupAnswer a = weightRows(quiet, QString::number(k), false, period.trimmed(), true, trade, kunden);
  return a.missing ? TextRows() : a.rows;
}

KeptTable keptTable(const GradingContext& ctx, int k, const QString& pageRecord, const QString& anford,
                    const QString& ggwG, const QString& earlierPeriod, const QString& todayPeriod,
                    const QString& trade, bool kunden, const PeriodView& views) {
  const PeriodView read = views ? views : [&](const QString& period) { return quietView(ctx, k, period, trade, kunden); };
  KeptTable out;
  TextRows today;
  QHash<QString, TextRows> seen;
  auto viewOf = [&](const QString& period) -> const TextRows& {
    auto it = seen.find(period);
    if (it == seen.end()) it = seen.insert(period, read(period));
    if (period == todayPeriod.trimmed()) today = *it;
    return *it;
  };
  // The page names one table: the earlier attempt's (a record that names no
  // earlier period, its own period's). Only that table grades its points,
  // by the points or, for the 70/30 layout of page 1, by the stored
  // examiner values. Another period's table that happens to give the stored
  // value again is no evidence of the grading (its exact points may lie on
  // the other side of a grade limit): where the named table is gone or does
  // not fit, the page counts its stored kept value.
  const QString earlier = earlierPeriod.trimmed();
  const QString named = isPeriodCode(earlier) ? earlier : todayPeriod.trimmed();
  if (isPeriodCode(named)) {
    const TextRows& view = viewOf(named);
    if (keptFit(ctx, k, pageRecord, anford, ggwG, view) != Fit::No) {
      out.view = view;
      out.fits = true;
      out.period = named;
      return out;
    }
  }
  if (isPeriodCode(todayPeriod.trimmed())) viewOf(todayPeriod.trimmed());  // the page's name today
  // The table to name is the one of the earlier attempt's period; a record
  // that names none has none to name.
  const QString t = trade.isEmpty() ? ctx.currentTrade : trade;
  if (isPeriodCode(earlier)) {
    const QString name = weightTableName(earlier, true, t, kunden, ctx.currentTrade);
    out.missing = QDir::toNativeSeparators(earlier + u'/' + name.section(u'\\', 1) + QStringLiteral(".DBF"));
    out.present = viewOf(earlier).size() >= 8;
  }
  out.view = storedLayout(k, pageRecord, anford, today);
  return out;
}

TextRows keptView(const GradingContext& ctx, int k, const QString& pageRecord, const QString& anford,
                  const QString& ggwG, const QString& earlierPeriod, const QString& todayPeriod,
                  const QString& trade, bool kunden) {
  return keptTable(ctx, k, pageRecord, anford, ggwG, earlierPeriod, todayPeriod, trade, kunden).view;
}

void noteKeptTable(const GradingContext& ctx, const KeptTable& table) {
  if (table.fits || table.missing.isEmpty()) return;
  if (ctx.weights && !ctx.weights->tellOnce(QStringLiteral("kept:") + table.missing.toUpper())) return;
  const QString shows = QStringLiteral("Der übernommene Bereich zeigt sein gespeichertes Ergebnis ohne die Wichtungen "
                                       "seiner Anforderungen.");
  notice(ctx.owner, QStringLiteral("Hinweis"),
         table.present
             ? QStringLiteral("Ein übernommener Bereich passt mit seinen gespeicherten Punkten nicht zur "
                              "Wichtungs-Datei ") +
                   table.missing + QStringLiteral(" der vorherigen Prüfung.\r\n") + shows
             : QStringLiteral("Die Wichtungs-Datei ") + table.missing +
                   QStringLiteral(" der vorherigen Prüfung, mit der ein übernommener Bereich bewertet wurde, fehlt.\r\n") +
                   shows);
}

int keptDiscussionRow(const QString& pageRecord, const TextRows& view) {
  const int rows = rowsWithPoints(pageRecord);
  const int n = std::clamp(rowCount(view), 0, 5);
  return rows > 0 && rows != n ? rows : n;
}

} // namespace qv::grading
