#include "grading/keptarea.h"

#include "grading/pagerecords.h"
#include "grading/weights.h"

#include <algorithm>

namespace qv::grading {
namespace {

int rowCount(const TextRows& view) {
  return view.size() >= 8 ? static_cast<int>(Exact::parse(view[6].value(2)).whole()) : -1;
}

// Reads a table without the box of a missing one: an earlier attempt's table
// may be gone, and today's then serves.
class QuietSource final : public WeightSource {
public:
  explicit QuietSource(std::shared_ptr<WeightSource> inner) : inner_(std::move(inner)) {}
  Answer get(const QString& period, const QString& relativeName) override {
    Answer a = inner_ ? inner_->get(period, relativeName) : Answer{loadWeightTable(period, relativeName, false), true};
    a.firstMiss = false;
    return a;
  }

private:
  std::shared_ptr<WeightSource> inner_;
};

} // namespace

bool measuredToday(const QString& g5g, int k) { return !repeatKept(g5g, k); }

Exact countedWeight(const QString& g5g, int k, const QString& pageRecord, const Exact& today) {
  return repeatKept(g5g, k) ? readPageRecord(pageRecord).weightTextValue : today;
}

int rowsWithPoints(const QString& pageRecord) {
  const PointArray p = readPageRecord(pageRecord).points;
  int rows = 0;
  for (int r = 1; r <= 5; ++r)
    for (int e = 1; e <= 3; ++e)
      if (!p.at(3 * (r - 1) + e).trimmed().isEmpty()) rows = r;
  return rows;
}

TextRows gradedView(const QString& pageRecord, const TextRows& earlier, const TextRows& today) {
  const int rows = rowsWithPoints(pageRecord);
  const bool hasEarlier = rowCount(earlier) >= 0;
  if (rows > 0) {
    if (hasEarlier && rowCount(earlier) == rows) return earlier;
    if (rowCount(today) == rows) return today;
  }
  return hasEarlier ? earlier : today;
}

TextRows quietView(const GradingContext& ctx, int k, const QString& period, const QString& trade, bool kunden) {
  if (!isPeriodCode(period.trimmed())) return TextRows();
  GradingContext quiet = ctx;
  quiet.weights = std::make_shared<QuietSource>(ctx.weights);
  const GroupAnswer a = weightRows(quiet, QString::number(k), false, period.trimmed(), true, trade, kunden);
  return a.missing ? TextRows() : a.rows;
}

TextRows keptView(const GradingContext& ctx, int k, const QString& pageRecord, const QString& earlierPeriod,
                  const QString& todayPeriod, const QString& trade, bool kunden) {
  return gradedView(pageRecord, quietView(ctx, k, earlierPeriod, trade, kunden),
                    quietView(ctx, k, todayPeriod, trade, kunden));
}

int keptDiscussionRow(const QString& pageRecord, const TextRows& view) {
  const int rows = rowsWithPoints(pageRecord);
  const int n = std::clamp(rowCount(view), 0, 5);
  return rows > 0 && rows != n ? rows : n;
}

} // namespace qv::grading
