#include "grading/requirements.h"

#include "grading/keptarea.h"

#include "grading/grades.h"
#include "grading/pagerecords.h"
#include "grading/weights.h"
#include "platform/desktop/pump.h"
#include "platform/xbase/table.h"
#include "settings/globals.h"
#include "settings/messages.h"
#include "tables/opendb.h"
#include "tables/shellservices.h"
#include "tables/tabledriver.h"

#include <QElapsedTimer>
#include <QHash>

#include <algorithm>

#include <optional>

namespace qv::grading {
namespace {

const QString kCrLf = QStringLiteral("\r\n");
constexpr int kPumpMs = 100;

bool validRepeatCode(const QString& wh) {
  auto ok = [](QChar c) { return c == u'1' || c == u'2' || c == u'3'; };
  return wh.trimmed().isEmpty() || (wh.size() >= 2 && ok(wh[0]) && ok(wh[1]));
}

class Checker {
public:
  Checker(const GradingContext& context, xbase::Table& table, bool single, bool eachPage)
      : ctx_(context), t_(table), single_(single), eachPage_(eachPage),
        fWh_(table.fieldIndex(QStringLiteral("WH"))), fAnford_(table.fieldIndex(QStringLiteral("ANFORD"))),
        fJahr_(table.fieldIndex(QStringLiteral("JAHR"))), fJahrG_(table.fieldIndex(QStringLiteral("JAHR_G"))),
        fBeruf_(table.fieldIndex(QStringLiteral("BERUF"))), fVneu_(table.fieldIndex(QStringLiteral("VNEU"))),
        fG5g_(table.fieldIndex(QStringLiteral("G5_G"))) {
    if (!single_ && !eachPage_ && !ctx_.weights) ctx_.weights = std::make_shared<CachedWeightSource>();
    for (int k = 1; k <= 5; ++k) {
      pages_[0][size_t(k - 1)] = table.fieldIndex(QStringLiteral("G%1").arg(k));
      pages_[1][size_t(k - 1)] = table.fieldIndex(QStringLiteral("G%1_G").arg(k));
    }
  }

  RequirementReport report;

  void checkRecord() {
    const quint32 rec = t_.recNo();
    const QByteArray wh = t_.rawField(fWh_);
    auto inCode = [](char c) { return c >= '1' && c <= '3'; };
    const bool blank = wh.count(' ') == wh.size();
    if (!blank && !(wh.size() >= 2 && inCode(wh[0]) && inCode(wh[1])))
      write(rec, [&] {
        // Re-read under the lock: only a code that is still invalid is cleared.
        return validRepeatCode(t_.getString(fWh_)) || t_.putString(fWh_, QString());
      });
    checkPart(rec, false);
    checkPart(rec, true);
  }

private:
  GradingContext ctx_;
  xbase::Table& t_;
  bool single_;
  bool eachPage_;  // every page opens its weighting table anew (the system's reading)
  // Fields read for every record, looked up once.
  int fWh_, fAnford_, fJahr_, fJahrG_, fBeruf_, fVneu_, fG5g_;
  // The page fields G1-G5 and G1_G-G5_G, looked up once (-1: not in the table).
  std::array<std::array<int, 5>, 2> pages_{};
  QString page(bool part2, int k) const {
    const int f = pages_[part2 ? 1 : 0][size_t(k - 1)];
    return f >= 0 ? t_.getString(f) : t_.getString(part2 ? QStringLiteral("G%1_G").arg(k) : QStringLiteral("G%1").arg(k));
  }
  // ANFORD positions to set when the part is done: a blank one (was " "),
  // or the stale count of a page without points (pageField names the page,
  // which must still hold none when the write comes).
  struct Fill {
    int p;
    QChar was, digit;
    QString pageField;
  };
  QVector<Fill> pending_;

  // What the group views of one weighting table give per page: the number of
  // weighted rows. Read once per table and run.
  struct Expected {
    std::array<long long, 5> count{};
  };
  QHash<quint64, std::optional<Expected>> expected_;
  std::optional<Expected> last_;

  // quiet: the part holds no points, so it needs no table; a missing one is
  // then passed over without a box and not remembered as missing.
  const Expected* expected(int periodCode, const QString& period, bool part2, QChar tradeCode, bool withA, int page,
                           bool quiet) {
    const QString trade(tradeCode);
    GradingContext plain = ctx_;
    plain.wisoFree = false;  // the exemption changes no count; a repair of page 4 never runs exempt
    if (quiet) plain.weights = quietWeightSource(ctx_.weights);
    auto read = [&](Expected& e, int k) {
      const GroupAnswer g = weightRows(plain, QString::number(k), false, period, part2, trade, withA);
      if (g.missing || g.rows.size() < 8) return false;
      e.count[static_cast<size_t>(k - 1)] = Exact::parse(g.rows[6][2]).whole();
      return true;
    };
    if (eachPage_) {
      last_ = Expected{};
      if (!read(*last_, page)) last_.reset();
      return last_ ? &*last_ : nullptr;
    }
    // withA names the table (the record's regulation): the key names it too.
    const quint64 key = ((quint64(periodCode) * 2 + part2) * 16 + tradeCode.unicode() - u'0') * 2 + withA;
    auto it = expected_.find(key);
    if (it == expected_.end()) {
      std::optional<Expected> e = Expected{};
      for (int k = 1; k <= (part2 ? 4 : 5) && e; ++k)
        if (!read(*e, k)) e.reset();
      if (!e && quiet) return nullptr;
      it = expected_.insert(key, e);
    }
    return it->has_value() ? &**it : nullptr;
  }

  QString name() const { return t_.getString(QStringLiteral("NAME")).trimmed(); }

  // Runs change under the record lock; a refused lock leaves the record as it was.
  bool write(quint32 rec, const std::function<bool()>& change) {
    if (!LOCK(ctx_.owner, &t_, QStringLiteral("R"))) {
      ++report.lockRefused;
      const QString text = QStringLiteral("Datensatz >") + QString::number(rec) + QStringLiteral("< Name >") + name() +
                           QStringLiteral("<") + kCrLf +
                           QStringLiteral("Der Satz konnte nicht verriegelt werden und bleibt unverändert.") + kCrLf + kCrLf;
      if (single_) grading::notice(ctx_.owner, QStringLiteral("Problem - PruefAnforderungen"), text);
      else report.text += text;
      return false;
    }
    const bool ok = change();
    t_.unlock();
    return ok;
  }

  // The period code of a raw field as a number (year x 2 + winter), -1 when
  // the field holds no valid code.
  static int periodKey(const QByteArray& raw) {
    if (raw.size() < 6) return -1;
    int year = 0;
    for (int i = 0; i < 4; ++i) {
      if (raw[i] < '0' || raw[i] > '9') return -1;
      year = year * 10 + (raw[i] - '0');
    }
    const bool summer = raw[4] == 'S' && raw[5] == 'O', winter = raw[4] == 'W' && raw[5] == 'I';
    for (qsizetype i = 6; i < raw.size(); ++i)
      if (raw[i] != ' ') return -1;
    return summer || winter ? year * 2 + (winter ? 1 : 0) : -1;
  }

  void checkPart(quint32 rec, bool part2) {
    const QString partDigit = part2 ? QStringLiteral("2") : QStringLiteral("1");
    const QByteArray periodRaw = t_.rawField(part2 ? fJahrG_ : fJahr_);
    const int periodCode = periodKey(periodRaw);
    if (periodCode < 0) {
      if (single_) {
        grading::notice(ctx_.owner, QStringLiteral("Problem - PruefAnforderungen"),
                QStringLiteral("Fehlender Jahreszeitraum in Teil ") + partDigit + kCrLf + QStringLiteral("Satz >") +
                    QString::number(rec) + QStringLiteral("< Prüfling >") + name());
        if (part2) report.part2Skipped = true;
      } else {
        ++(part2 ? report.skippedPart2 : report.skippedPart1);
      }
      return;
    }
    // The fills of blank positions go in together, under one lock, when the
    // part is done (or before a question).
    struct Flush {
      Checker& c;
      quint32 rec;
      ~Flush() { c.flushFills(rec); }
    } flush{*this, rec};
    // Each record against its own trade, also for the A rule. The fields are
    // looked at as stored; texts are made only for a report or a write.
    const QByteArray beruf = t_.rawField(fBeruf_);
    const QChar tradeCode = !beruf.isEmpty() && beruf[0] >= '1' && beruf[0] <= '7' ? QChar::fromLatin1(beruf[0])
                                                                                   : ctx_.currentTrade.at(0);
    const QByteArray vneu = t_.rawField(fVneu_);
    // The table of the record's regulation: the 2008 ("A") one only for trades
    // 1 to 5 under it; an IT record is examined under 1999 whatever VNEU holds,
    // and whatever the program's trade is.
    const bool withA =
        gradedBy2008Table(part2, QString(tradeCode), !vneu.isEmpty() && QByteArrayView("TtYy").contains(vneu[0]));
    const QByteArray anford = t_.rawField(fAnford_);
    const QString period = QString::fromLatin1(periodRaw.left(6));
    const int pages = part2 ? 4 : 5;
    const QString g5g = part2 ? t_.getString(QStringLiteral("G5_G")) : QString();
    bool anyPoints = false;
    for (int k = 1; k <= pages; ++k)
      if (!part2 || measuredToday(g5g, k))
        anyPoints = anyPoints || holdsPoints(page(part2, k));
    // The part-2 search checks one examinee: an IT part 1 is never credited
    // to part 2, so a missing part-1 table is nothing to say there (the
    // checks over all records still count it).
    const bool quiet = !anyPoints || (single_ && !part2 && isItTrade(QString(tradeCode)));
    for (int k = 1; k <= pages; ++k) {
      const int p = part2 ? k + 5 : k;
      // A kept area keeps the rows it was graded with: today's table neither
      // counts nor repairs it.
      if (part2 && !measuredToday(g5g, k)) continue;
      const Expected* g = expected(periodCode, period, part2, tradeCode, withA, k, quiet);
      if (!g && quiet) return;
      if (!g) {
        if (single_ && part2) report.part2Skipped = true;
        if (!single_) ++(part2 ? report.noTablePart2 : report.noTablePart1);
        return;
      }
      const long long n = g->count[static_cast<size_t>(k - 1)];
      const QString digits = QString::number(n);
      const char storedByte = anford.size() >= p ? anford[p - 1] : ' ';
      if (storedByte == ' ') {
        pending_.append({p, u' ', digits[0], QString()});
        continue;
      }
      if (digits.size() == 1 && storedByte == digits[0].toLatin1()) continue;
      const QString periodField = t_.getString(part2 ? fJahrG_ : fJahr_);
      const QChar stored = anfordAt(t_.getString(fAnford_), p);
      const QString pageField = part2 ? QStringLiteral("G%1_G").arg(k) : QStringLiteral("G%1").arg(k);
      // A page without points (a page repeated in this attempt starts empty,
      // its count copied from the earlier one) has no rows to repair: it takes
      // today's count as a blank position does, without a question, and the
      // weighted sums of an earlier attempt are never moved into it.
      if (!holdsPoints(t_.getString(pageField))) {
        pending_.append({p, stored, digits[0], pageField});
        continue;
      }
      const QString problem =
          QStringLiteral("Datensatz >") + QString::number(rec) + QStringLiteral("< Name >") + name() + kCrLf +
          periodField + QStringLiteral(" Teil ") + partDigit + QStringLiteral(" TAB ") + QString::number(k) +
          QStringLiteral(" >") + requirementPageName(p) +
          QStringLiteral("< hat ein Problem mit der Anzahl der Anforderungen.") + kCrLf + QStringLiteral("Gespeichert >") +
          stored + QStringLiteral("< Aktuell >") + digits + QStringLiteral("<") + kCrLf + QStringLiteral(">") +
          t_.getString(pageField).left(65) + QStringLiteral("<") + kCrLf + kCrLf;
      if (!single_) {
        report.text += problem;
        continue;
      }
      flushFills(rec);
      const bool yes = MYMESSAGEBOX(ctx_.owner, QStringLiteral("F"), QStringLiteral("Problem"),
                                    problem + QStringLiteral("Vermutlich wurde nach der Punkte-Erfassung die Wichtungstabelle geändert.") +
                                        kCrLf + QStringLiteral("Das führt zu Berechnungsfehlern.") + kCrLf +
                                        QStringLiteral("** Hinweis: Nach einer Korrektur bitte den Prüfling unbedingt erneut aufrufen. **") +
                                        kCrLf + kCrLf + QStringLiteral("Soll das Problem jetzt korrigiert werden ?"),
                                    desktop::Style::YesNo, desktop::Style::IconQuestion) == desktop::Yes;
      if (!yes) continue;
      write(rec, [&] {
        if (n == 1) repair(pageField, k, part2);
        return t_.putString(fAnford_, anfordSet(t_.getString(fAnford_), p, digits[0]));
      });
    }
  }

  // Positions never stored, and those of pages without points, get their
  // current count; a position someone else changed meanwhile, or a page that
  // has points now (seen after the re-read under the lock), stays.
  void flushFills(quint32 rec) {
    if (pending_.isEmpty()) return;
    const auto fills = std::exchange(pending_, {});
    int done = 0;
    write(rec, [&] {
      QString anford = t_.getString(fAnford_);
      for (const Fill& f : fills)
        if (anfordAt(anford, f.p) == f.was && (f.pageField.isEmpty() || !holdsPoints(t_.getString(f.pageField)))) {
          anford = anfordSet(anford, f.p, f.digit);
          ++done;
        }
      if (done == 0 || t_.putString(fAnford_, anford)) return true;
      done = 0;
      return false;
    });
    report.filled += done;
  }

  // The page now has a single row: row 1 takes the examiners' weighted sums.
  // The page's weighted points are computed with the weight the page was
  // graded with, as its record holds it, never with today's table.
  void repair(const QString& pageField, int k, bool part2) {
    const QString record = t_.getString(pageField);
    if (record.startsWith(kExemptMark) && part2) return;  // an exempt page has no points to move
    // Re-read under the lock: a page kept meanwhile is left alone.
    if (part2 && repeatKept(t_.getString(fG5g_), k)) return;
    const Exact pageWeight = storedPageWeight(record, part2);
    const QString ggw = t_.getString(part2 ? QStringLiteral("GGW_G") : QStringLiteral("GGW"));
    const int column = ggwBlockColumn(k, part2);
    std::array<Exact, 3> values;
    const auto block = readGgwBlock(ggw, column);
    for (int e = 0; e < 3; ++e) values[static_cast<size_t>(e)] = block[static_cast<size_t>(e)].value_or(Exact());
    if (part2 && k == 1) {
      // Page 1 stores its task rows and its professional discussion apart:
      // 70 % of the one and 30 % of the other, as a kept page 1 shows them.
      const auto discussion = readGgwBlock(ggw, column + 3 * kGgwValueWidth);
      for (int e = 0; e < 3; ++e)
        values[static_cast<size_t>(e)] = R2(values[static_cast<size_t>(e)] * Exact::fraction(7, 10) +
                                            discussion[static_cast<size_t>(e)].value_or(Exact()) * Exact::fraction(3, 10));
    }
    QString nine;
    for (const Exact& v : values) nine += v.str(kPointWidth, 0);
    if (record.left(9) == nine) return;
    Exact s;
    for (int e = 0; e < 3; ++e) s += Exact::parse(nine.mid(e * kPointWidth, kPointWidth));
    const Exact r = s * pageWeight / 100;
    const int width = part2 ? kPage2Width : kPage1Width;
    QString rebuilt = replacePoints(record, nine, width);
    rebuilt = replaceTail(rebuilt, r, NOTE(s), width);
    t_.putString(pageField, rebuilt);
  }
};

} // namespace

QString requirementPageName(int position) {
  static const char* const kNames[] = {"Planung",       "Montage",       "Sicherheit",     "Fehlersuche", "Übergabe",
                                       "Kundenauftrag", "Systementwurf", "Fu/Sys-Analyse", "WiSo"};
  return position >= 1 && position <= 9 ? QString::fromUtf8(kNames[position - 1]) : QString();
}

RequirementReport checkRequirements(const GradingContext& context, quint32 recNo, bool readEachPage) {
  RequirementReport out;
  QString err;
  const QString path = xbase::findFileNoCase(context.dataPath + QStringLiteral("DEVUDAZI.DBF"));
  auto table = xbase::Table::open(path, xbase::OpenOptions{defaultXbaseDriver(), false, false}, &err);
  if (!table) {
    grading::notice(context.owner, QStringLiteral("PruefAnforderungen2"), QStringLiteral("oServer-Null_Object"));
    return out;
  }
  table->setDeletedFilter(false);
  table->clearFilter();
  const quint32 count = table->recCount();
  if (count == 0 || recNo > count) return out;
  Checker checker(context, *table, recNo != 0, readEachPage);
  if (recNo != 0) {
    table->goTo(recNo);
    checker.checkRecord();
  } else {
    QElapsedTimer pump;
    pump.start();
    for (table->goTop(); !table->eof(); table->skip()) {
      if (pump.elapsed() >= kPumpMs) {
        desktop::pumpEvents();
        pump.restart();
      }
      if (context.cancelled()) {
        checker.report.cancelled = true;
        break;
      }
      checker.checkRecord();
    }
    RequirementReport& r = checker.report;
    // A missing weighting table leaves records unchecked: the report says how
    // many, so that an empty report always means every record was checked.
    if (r.noTablePart1 + r.noTablePart2 > 0)
      r.text += QStringLiteral("Datensätze wegen fehlender Wichtungstabelle nicht geprüft: Teil 1 >") +
                QString::number(r.noTablePart1) + QStringLiteral("<, Teil 2 >") + QString::number(r.noTablePart2) +
                QStringLiteral("<") + kCrLf;
    // Records without a period of a part are normal (before part 2): they are
    // counted in a report that has something to say, not a report of their own.
    if (!r.text.isEmpty() && r.skippedPart1 + r.skippedPart2 > 0)
      r.text += QStringLiteral("Datensätze ohne Jahreszeitraum übersprungen: Teil 1 >") + QString::number(r.skippedPart1) +
                QStringLiteral("<, Teil 2 >") + QString::number(r.skippedPart2) + QStringLiteral("<") + kCrLf;
  }
  table->close();
  return checker.report;
}

} // namespace qv::grading

namespace qv {

QString PRUEFANFORDERUNGEN(desktop::Window* oOwner, quint32 nRecNo) {
  grading::GradingContext ctx = grading::GradingContext::fromGlobals(oOwner);
  G().GLABBRUCH = false;
  ctx.cancel = &G().GLABBRUCH;
  const grading::RequirementReport r = grading::checkRequirements(ctx, nRecNo);
  if (nRecNo != 0) {
    if (r.part2Skipped) G().GLABBRUCH = true;
    return QString();
  }
  return r.text;
}

} // namespace qv

namespace qv::grading {

void installRequirementCheck() {
  SETANFORDERUNGSPRUEFUNG([](desktop::Window* owner) { return PRUEFANFORDERUNGEN(owner, 0); });
}

} // namespace qv::grading
