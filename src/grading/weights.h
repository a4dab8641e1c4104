#pragma once
// The group weighting tables of a period, part and trade: the file name with
// its "A" rule, where the 32 rows come from (one opening per call, or each
// table read once for a whole run), and HOLEGRUPPE's two views of them.
#include "grading/context.h"
#include "grading/resultarray.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace qv::grading {

// The 32 records of one table, {UG, BG, GG} each as stored (untrimmed);
// fewer when the table has fewer records.
using WeightRecords = QVector<std::array<QString, 3>>;

// The name relative to the data path, as the system writes it:
// "2024SO\G22024SO3A". The A rule: only for part 2, and not when both the
// program's trade and the graded trade are IT trades.
QString weightTableName(const QString& period, bool part2, const QString& trade, bool withA,
                        const QString& currentTrade);

// Reads one table; nullopt when it is missing or cannot be opened (after
// OPENDB's box when showError). A period or trade that is not a valid code
// never names a file and counts as missing.
using WeightLoader = std::function<std::optional<WeightRecords>(const QString& period, const QString& relativeName,
                                                                bool showError)>;
// The loader over OPENDB: the table is opened shared into GOGRUPPE, read and
// closed again; folder and file are found without regard to case.
std::optional<WeightRecords> loadWeightTable(const QString& period, const QString& relativeName, bool showError);

// What weightRows was asked with, beside the program's trade, the WiSo
// exemption and the zero display of its context: the key of a view kept.
struct ViewKey {
  QString group, period, trade, currentTrade;
  quint8 flags = 0;  // all rows, part 2, "A", exempt from WiSo, zero shown
  bool operator==(const ViewKey& o) const {
    return flags == o.flags && group == o.group && period == o.period && trade == o.trade &&
           currentTrade == o.currentTrade;
  }
};
// The texts' characters mixed straight (the keys are a few characters each).
size_t qHash(const ViewKey& key, size_t seed = 0) noexcept;
using KeptViews = QHash<ViewKey, TextRows>;

class WeightSource {
public:
  virtual ~WeightSource() = default;
  struct Answer {
    std::optional<WeightRecords> records;
    bool firstMiss = true;  // the table is missing and this is the first time it is asked for
  };
  virtual Answer get(const QString& period, const QString& relativeName) = 0;
  // The same without any box of a missing table (a kept area's search for
  // the table it was graded with); a source that never shows one answers get.
  virtual Answer getQuiet(const QString& period, const QString& relativeName) {
    Answer a = get(period, relativeName);
    a.firstMiss = false;
    return a;
  }
  // Where a source that keeps its tables for a whole run keeps the views
  // built from them, so that a run builds each view once (null: a source
  // whose tables may change between calls).
  virtual KeptViews* builtViews() { return nullptr; }
  // Whether a table missing is reported (a box the first time it is asked
  // for); a source that never reports one keeps the answers of missing
  // tables among its views too.
  virtual bool reportsMissing() const { return true; }
  // True the first time a key is told to this source: what a run says once.
  bool tellOnce(const QString& key) {
    if (told_.contains(key)) return false;
    told_.insert(key);
    return true;
  }

private:
  QSet<QString> told_;
};

// One opening per call (what a window does when it sets up a page).
class DirectWeightSource final : public WeightSource {
public:
  explicit DirectWeightSource(WeightLoader loader = loadWeightTable) : loader_(std::move(loader)) {}
  Answer get(const QString& period, const QString& relativeName) override;
  Answer getQuiet(const QString& period, const QString& relativeName) override;

private:
  WeightLoader loader_;
};

// A source that reads through inner (or the table loader without one) and
// never shows a box of a missing table: for a table a road may do without
// (a kept area's search for the table it was graded with, the tables of a
// part that holds no points yet), which then says itself what it must.
std::shared_ptr<WeightSource> quietWeightSource(std::shared_ptr<WeightSource> inner);

// Each table read once for one run over many examinees; a missing table is
// remembered and reported once. Made per run and dropped after it.
class CachedWeightSource final : public WeightSource {
public:
  explicit CachedWeightSource(WeightLoader loader = loadWeightTable) : loader_(std::move(loader)) {}
  Answer get(const QString& period, const QString& relativeName) override;
  Answer getQuiet(const QString& period, const QString& relativeName) override;
  int loads() const { return loads_; }
  int missing() const;
  KeptViews* builtViews() override { return &views_; }

private:
  WeightLoader loader_;
  KeptViews views_;  // weightRows' views of the tables read, by what they were asked with
  QHash<QString, std::optional<WeightRecords>> tables_;
  QSet<QString> quietMisses_;  // missing, asked for quietly only: not reported yet
  int loads_ = 0;
};

// The variant of a period's part-2 table that grades an examinee: the table
// of the regulation of July 2008 ("A") for the trades 1-5 examined under it
// (VNEU); the plain table for part 1, the IT trades and the regulation of 2003.
bool gradedBy2008Table(bool part2, const QString& trade, bool vneu);
// Which table of a period a run reads for the group names and weights of the
// examinees it handles (their trade and VNEU flags): none when it handles no
// examinee; the 2008 table when any of them is graded by it; else the plain
// one. Every window and run that reads a period's group table asks this,
// so that a period holding only the tables of its examinees' regulation is
// never asked for another.
enum class RunTable { None, Plain, Regulation2008 };
struct ExamineeRegulation {
  QString trade;
  bool vneu = false;
};
RunTable runTable(bool part2, const QVector<ExamineeRegulation>& examinees);

struct GroupAnswer {
  TextRows rows;         // empty when the table is missing
  bool missing = false;
};

// HOLEGRUPPE over a context: the boxes of a missing table ("HoleGruppe")
// appear when the source reports the table missing for the first time.
GroupAnswer weightRows(const GradingContext& context, const QString& group, bool allRows, const QString& period,
                       bool part2, const QString& trade, bool withA);

} // namespace qv::grading

namespace qv {

// cTrade empty means the program's trade GCBERUF. Sets GLABBRUCH when the
// table is missing.
grading::TextRows HOLEGRUPPE(const QString& cGroup, bool lAllRows, const QString& cPeriod, bool lPart2 = false,
                             const QString& cTrade = QString(), bool lWithA = true);

} // namespace qv
