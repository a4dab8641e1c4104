#include "grading/requirements.h"

#include "grading/grades.h"
#include "grading/pagerecords.h"
#include "grading/weights.h"
#include "platform/desktop/pump.h"
#include "platform/xbase/table.h"
#include "settings/globals.h"
#include "settings/messages.h"
#include "tables/opendb.h"
#include "tables/tabledriver.h"

#include <QElapsedTimer>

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
  Checker(const GradingContext& context, xbase::Table& table, bool single)
      : ctx_(context), t_(table), single_(single) {
    if (!single_ && !ctx_.weights) ctx_.weights = std::make_shared<CachedWeightSource>();
  }

  RequirementReport report;

  void checkRecord() {
    const quint32 rec = t_.recNo();
    ctx_.wisoFree = t_.getString(QStringLiteral("G4_G")).startsWith(kExemptMark);
    if (!validRepeatCode(t_.getString(QStringLiteral("WH"))))
      write(rec, [&] {
        // Re-read under the lock: only a code that is still invalid is cleared.
        return validRepeatCode(t_.getString(QStringLiteral("WH"))) || t_.putString(QStringLiteral("WH"), QString());
      });
    checkPart(rec, false);
    checkPart(rec, true);
  }

private:
  GradingContext ctx_;
  xbase::Table& t_;
  bool single_;

  QString name() const { return t_.getString(QStringLiteral("NAME")).trimmed(); }

  // Runs change under the record lock; a refused lock leaves the record as it was.
  bool write(quint32 rec, const std::function<bool()>& change) {
    if (!LOCK(ctx_.owner, &t_, QStringLiteral("R"))) {
      ++report.lockRefused;
      const QString text = QStringLiteral("Datensatz >") + QString::number(rec) + QStringLiteral("< Name >") + name() +
                           QStringLiteral("<") + kCrLf +
                           QStringLiteral("Der Satz konnte nicht verriegelt werden und bleibt unverändert.") + kCrLf + kCrLf;
      if (single_) INFOBOX(ctx_.owner, QStringLiteral("Problem - PruefAnforderungen"), text);
      else report.text += text;
      return false;
    }
    const bool ok = change();
    t_.unlock();
    return ok;
  }

  void checkPart(quint32 rec, bool part2) {
    const QString partDigit = part2 ? QStringLiteral("2") : QStringLiteral("1");
    const QString periodField = t_.getString(part2 ? QStringLiteral("JAHR_G") : QStringLiteral("JAHR"));
    const QString period = periodField.trimmed();
    if (!isPeriodCode(period)) {
      if (single_) {
        INFOBOX(ctx_.owner, QStringLiteral("Problem - PruefAnforderungen"),
                QStringLiteral("Fehlender Jahreszeitraum in Teil ") + partDigit + kCrLf + QStringLiteral("Satz >") +
                    QString::number(rec) + QStringLiteral("< Prüfling >") + name());
        if (part2) report.part2Skipped = true;
      } else {
        ++(part2 ? report.skippedPart2 : report.skippedPart1);
      }
      return;
    }
    // Each record against its own trade, also for the A rule.
    const QString trade = recordTrade(t_, ctx_.currentTrade);
    const bool withA = t_.getLogical(QStringLiteral("VNEU"));
    const int pages = part2 ? 4 : 5;
    for (int k = 1; k <= pages; ++k) {
      const int p = part2 ? k + 5 : k;
      const GroupAnswer g = weightRows(ctx_, QString::number(k), false, period, part2, trade, withA);
      if (g.missing) {
        if (single_ && part2) report.part2Skipped = true;
        return;
      }
      const long long n = Exact::parse(g.rows[6][2]).whole();
      const QString digits = QString::number(n);
      const QChar stored = anfordAt(t_.getString(QStringLiteral("ANFORD")), p);
      if (stored == u' ') {
        if (write(rec, [&] {
              const QString anford = t_.getString(QStringLiteral("ANFORD"));
              return anfordAt(anford, p) != u' ' || t_.putString(QStringLiteral("ANFORD"), anfordSet(anford, p, digits[0]));
            }))
          ++report.filled;
        continue;
      }
      if (QString(stored) == digits) continue;
      const QString pageField = part2 ? QStringLiteral("G%1_G").arg(k) : QStringLiteral("G%1").arg(k);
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
      const bool yes = MYMESSAGEBOX(ctx_.owner, QStringLiteral("F"), QStringLiteral("Problem"),
                                    problem + QStringLiteral("Vermutlich wurde nach der Punkte-Erfassung die Wichtungstabelle geändert.") +
                                        kCrLf + QStringLiteral("Das führt zu Berechnungsfehlern.") + kCrLf +
                                        QStringLiteral("** Hinweis: Nach einer Korrektur bitte den Prüfling unbedingt erneut aufrufen. **") +
                                        kCrLf + kCrLf + QStringLiteral("Soll das Problem jetzt korrigiert werden ?"),
                                    desktop::Style::YesNo, desktop::Style::IconQuestion) == desktop::Yes;
      if (!yes) continue;
      const Exact pageWeight = Exact::parse(g.rows[7][2]);
      write(rec, [&] {
        if (n == 1) repair(pageField, k, part2, pageWeight);
        const QString anford = t_.getString(QStringLiteral("ANFORD"));
        return t_.putString(QStringLiteral("ANFORD"), anfordSet(anford, p, digits[0]));
      });
    }
  }

  // The page now has a single row: row 1 takes the examiners' weighted sums.
  void repair(const QString& pageField, int k, bool part2, const Exact& pageWeight) {
    const QString record = t_.getString(pageField);
    if (record.startsWith(kExemptMark) && part2) return;  // an exempt page has no points to move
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

RequirementReport checkRequirements(const GradingContext& context, quint32 recNo) {
  RequirementReport out;
  QString err;
  const QString path = xbase::findFileNoCase(context.dataPath + QStringLiteral("DEVUDAZI.DBF"));
  auto table = xbase::Table::open(path, xbase::OpenOptions{defaultXbaseDriver(), false, false}, &err);
  if (!table) {
    INFOBOX(context.owner, QStringLiteral("PruefAnforderungen2"), QStringLiteral("oServer-Null_Object"));
    return out;
  }
  table->setDeletedFilter(false);
  table->clearFilter();
  const quint32 count = table->recCount();
  if (count == 0 || recNo > count) return out;
  Checker checker(context, *table, recNo != 0);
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
    if (r.skippedPart1 + r.skippedPart2 > 0)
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
