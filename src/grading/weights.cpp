#include "grading/weights.h"

#include "grading/grades.h"
#include "grading/weightfiles.h"
#include "platform/os/files.h"
#include "platform/xbase/table.h"
#include "settings/globals.h"
#include "settings/messages.h"
#include "tables/opendb.h"

#include <QFileInfo>

namespace qv::grading {
namespace {

const QString kCrLf = QStringLiteral("\r\n");
constexpr int kRows = 32;
constexpr int kGroupRows = 8;
constexpr int kConversation1 = 26;
constexpr int kConversation2 = 27;
constexpr int kHeaderBase = 27;  // group n's header is record 27 + n
constexpr int kWisoHeader = 31;

TextRows emptyRows(int n) { return TextRows(n, QStringList{QString(), QString(), QString()}); }

} // namespace

QString weightTableName(const QString& period, bool part2, const QString& trade, bool withA,
                        const QString& currentTrade) {
  if (!part2) withA = false;
  if (isItTrade(currentTrade) && isItTrade(trade)) withA = false;
  return period + u'\\' + (part2 ? QStringLiteral("G2") : QStringLiteral("G1")) + period + trade +
         (withA ? QStringLiteral("A") : QString());
}

std::optional<WeightRecords> loadWeightTable(const QString& period, const QString& relativeName, bool showError) {
  if (!isPeriodCode(period)) return std::nullopt;
  // A table behind a link is not read. The road that asked for it names the
  // link once, with what it means for the road (HOLEGRUPPE's box); OPENDB's
  // box would name it a second time.
  if (showError &&
      !linkedWeightTableText(G().GCDATENPFAD, period, relativeName.section(u'\\', 1) + QStringLiteral(".DBF")).isEmpty())
    return std::nullopt;
  // The period folder may differ in case from the name (Windows data paths);
  // OPENDB finds the file itself without regard to case.
  QString name = relativeName;
  const qsizetype cut = relativeName.indexOf(u'\\');
  const QString folder = os::findPath(G().GCDATENPFAD, relativeName.left(cut));
  if (cut > 0 && !folder.isEmpty()) name = QFileInfo(folder).fileName() + relativeName.mid(cut);
  if (!OPENDB(name, true, showError)) return std::nullopt;
  const TableSlot table = G().GOGRUPPE;
  WeightRecords records;
  const quint32 count = std::min<quint32>(table->recCount(), kRows);
  const int ug = table->fieldIndex(QStringLiteral("UG")), bg = table->fieldIndex(QStringLiteral("BG")),
            gg = table->fieldIndex(QStringLiteral("GG"));
  for (quint32 i = 1; i <= count; ++i) {
    table->goTo(i);
    records.append({ug >= 0 ? table->getString(ug) : QString(), bg >= 0 ? table->getString(bg) : QString(),
                    gg >= 0 ? table->getString(gg) : QString()});
  }
  table->close();
  G().GOGRUPPE.reset();
  return records;
}

WeightSource::Answer DirectWeightSource::get(const QString& period, const QString& relativeName) {
  return {loader_(period, relativeName, true), true};
}

namespace {
class QuietSource final : public WeightSource {
public:
  explicit QuietSource(std::shared_ptr<WeightSource> inner) : inner_(std::move(inner)) {}
  Answer get(const QString& period, const QString& relativeName) override {
    Answer a = inner_ ? inner_->getQuiet(period, relativeName) : Answer{loadWeightTable(period, relativeName, false), false};
    a.firstMiss = false;
    return a;
  }
  KeptViews* builtViews() override { return inner_ ? inner_->builtViews() : nullptr; }
  bool reportsMissing() const override { return !inner_ || inner_->reportsMissing(); }

private:
  std::shared_ptr<WeightSource> inner_;
};
} // namespace

std::shared_ptr<WeightSource> quietWeightSource(std::shared_ptr<WeightSource> inner) {
  return std::make_shared<QuietSource>(std::move(inner));
}

WeightSource::Answer DirectWeightSource::getQuiet(const QString& period, const QString& relativeName) {
  return {loader_(period, relativeName, false), false};
}

WeightSource::Answer CachedWeightSource::get(const QString& period, const QString& relativeName) {
  const QString key = relativeName.toUpper();
  auto it = tables_.constFind(key);
  // A table missed quietly before is reported the first time a road needs it.
  if (it != tables_.constEnd()) return {*it, quietMisses_.remove(key)};
  ++loads_;
  auto records = loader_(period, relativeName, true);
  tables_.insert(key, records);
  return {records, true};
}

WeightSource::Answer CachedWeightSource::getQuiet(const QString& period, const QString& relativeName) {
  const QString key = relativeName.toUpper();
  auto it = tables_.constFind(key);
  if (it != tables_.constEnd()) return {*it, false};
  ++loads_;
  auto records = loader_(period, relativeName, false);
  tables_.insert(key, records);
  if (!records) quietMisses_.insert(key);
  return {records, false};
}

int CachedWeightSource::missing() const {
  int n = 0;
  for (const auto& t : tables_)
    if (!t) ++n;
  return n;
}

bool gradedBy2008Table(bool part2, const QString& trade, bool vneu) {
  return part2 && isTradeCode(trade) && regulationYear(vneu, trade) == u"2008";
}

RunTable runTable(bool part2, const QVector<ExamineeRegulation>& examinees) {
  if (examinees.isEmpty()) return RunTable::None;
  for (const ExamineeRegulation& e : examinees)
    if (gradedBy2008Table(part2, e.trade, e.vneu)) return RunTable::Regulation2008;
  return RunTable::Plain;
}

size_t qHash(const ViewKey& key, size_t seed) noexcept {
  size_t h = seed ^ 1469598103934665603ULL;
  const auto mix = [&h](const QString& text) {
    for (const QChar c : text) h = (h ^ c.unicode()) * 1099511628211ULL;
    h = (h ^ 0xFFFF) * 1099511628211ULL;  // the end of a text: "1|2" and "12|" differ
  };
  mix(key.group);
  mix(key.period);
  mix(key.trade);
  mix(key.currentTrade);
  return (h ^ key.flags) * 1099511628211ULL;
}

namespace {

// HOLEGRUPPE's view of the table asked for, built from its records.
GroupAnswer builtView(const GradingContext& context, const QString& group, bool allRows, const QString& period,
                      bool part2, const QString& t, bool withA) {
  const QString name = weightTableName(period, part2, t, withA, context.currentTrade);
  WeightSource::Answer answer;
  if (!isPeriodCode(period) || !isTradeCode(t)) answer.records = std::nullopt;
  else if (context.weights) answer = context.weights->get(period, name);
  else answer = DirectWeightSource().get(period, name);

  GroupAnswer out;
  if (!answer.records) {
    out.missing = true;
    // A table behind a link is not missing: it is not read, and the box says
    // so as the weighting check says it, never that the period is to be
    // loaded again.
    const QString linked =
        answer.firstMiss && isPeriodCode(period) && isTradeCode(t)
            ? linkedWeightTableText(context.dataPath.isEmpty() ? G().GCDATENPFAD : context.dataPath, period,
                                    name.section(u'\\', 1) + QStringLiteral(".DBF"))
            : QString();
    if (!linked.isEmpty())
      grading::notice(nullptr, QStringLiteral("HoleGruppe"),
                      linked + kCrLf + QStringLiteral("Für diesen Zeitraum können die Punkte nicht berechnet werden."));
    else if (answer.firstMiss)
      grading::notice(nullptr, QStringLiteral("HoleGruppe"),
              QStringLiteral("Die Wichtungs-Datei ") + name + QStringLiteral(" fehlt im Jahresordner!") + kCrLf +
                  QStringLiteral("Für diesen Zeitraum können die Punkte nicht berechnet werden.") +
                  (context.shortMissingNotice
                       ? QString()
                       : kCrLf + QStringLiteral("Laden Sie ggf. den Zeitraum erneut in Ihre Jahresstruktur.")));
    return out;
  }
  const WeightRecords& rec = *answer.records;
  const int count = static_cast<int>(rec.size());
  const bool wisoZero = part2 && context.wisoFree;
  out.rows = emptyRows(kRows);
  if (count == 0) return out;
  auto trimmed = [&](int i) {
    const auto& r = rec[i - 1];
    return QStringList{r[0].trimmed(), r[1].trimmed(), r[2].trimmed()};
  };
  if (allRows) {
    for (int i = 1; i <= std::min(count, kRows); ++i) out.rows[i - 1] = trimmed(i);
    if (wisoZero) out.rows[kWisoHeader - 1][2] = QStringLiteral("0.00");
    return out;
  }
  const int n = static_cast<int>(Exact::parse(group).whole());
  TextRows v = emptyRows(kGroupRows);
  int used = 0;
  Exact sum;
  for (int j = 1; j <= 5; ++j) {
    const int k = 5 * n - 5 + j;
    if (k >= 1 && count >= k) {
      v[j - 1] = trimmed(k);
      if (!v[j - 1][2].isEmpty()) ++used;
    } else {
      v[j - 1] = QStringList{QString(), QString(), QStringLiteral("0")};
    }
    sum += Exact::parse(v[j - 1][2]);
  }
  if (count > 25) {
    v[5][0] = rec[kConversation1 - 1][2];
    v[5][1] = rec[kConversation1 - 1][1];
  }
  if (count > 26) {
    v[6][0] = rec[kConversation2 - 1][2];
    v[6][1] = rec[kConversation2 - 1][1];
  }
  v[5][2] = nullTrim(sum, 0, false, context.displayNull);
  v[6][2] = nullTrim(Exact(used), 0, false, context.displayNull);
  if (count > kHeaderBase && n >= 1 && count >= kHeaderBase + n) {
    v[7][1] = rec[kHeaderBase + n - 1][1].trimmed();
    if (wisoZero && n == 4) {
      v[7][2] = QStringLiteral("0.00");
    } else {
      // Str(weight, 6, 3); a weight of 100 or more does not fit and keeps its digits.
      const Exact weight = Exact::parse(rec[kHeaderBase + n - 1][2]);
      QString text = weight.str(6, 3);
      if (text.startsWith(u'*')) text = weight.text(3);
      v[7][2] = nullTrim(text, 0, false, context.displayNull);
    }
  }
  out.rows = v;
  return out;
}

} // namespace

GroupAnswer weightRows(const GradingContext& context, const QString& group, bool allRows, const QString& period,
                       bool part2, const QString& trade, bool withA) {
  const QString t = trade.isEmpty() ? context.currentTrade : trade;
  // A source that holds its tables for the run holds the views built from
  // them too: a view depends on nothing but what it is asked with. The answer
  // of a missing table (no rows) is kept only where no box reports it, so a
  // missing table is reported as ever.
  KeptViews* built = context.weights ? context.weights->builtViews() : nullptr;
  ViewKey key;
  if (built) {
    key = ViewKey{group, period, t, context.currentTrade,
                  quint8((allRows ? 1 : 0) | (part2 ? 2 : 0) | (withA ? 4 : 0) | (context.wisoFree ? 8 : 0) |
                         (context.displayNull ? 16 : 0))};
    const auto it = built->constFind(key);
    if (it != built->constEnd()) return GroupAnswer{*it, it->isEmpty()};
  }
  GroupAnswer out = builtView(context, group, allRows, period, part2, t, withA);
  if (built && (!out.missing || !context.weights->reportsMissing())) built->insert(key, out.missing ? TextRows() : out.rows);
  return out;
}

} // namespace qv::grading

namespace qv {

grading::TextRows HOLEGRUPPE(const QString& cGroup, bool lAllRows, const QString& cPeriod, bool lPart2,
                             const QString& cTrade, bool lWithA) {
  const auto answer = grading::weightRows(grading::GradingContext::fromGlobals(), cGroup, lAllRows, cPeriod, lPart2,
                                          cTrade, lWithA);
  if (answer.missing) G().GLABBRUCH = true;
  return answer.rows;
}

} // namespace qv
