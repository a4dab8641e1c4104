/*
 * Gathers, without writing, what the repeat dialog shows for one examinee before it opens, and
 * proposes the period of the new attempt. prepareRepeat opens the examinee table and reads the
 * start record. It refuses with an info box when points or the AV number are missing, when a
 * delivered repeat number does not match, or when both previous point totals read as zero. It then
 * collects every record sharing the AV number to find the chain's last attempt, and fills the
 * previous points and four part-2 area rows from XHW_G or from the stored pages weighed by the
 * grading engine's verdict. The chain check runs after the table scope ends, and show is set only
 * at the very end.
 */
#include "checks/repeatsetup.h"

#include "grading/context.h"
#include "grading/grades.h"
#include "grading/panel.h"
#include "grading/pagerecords.h"
#include "grading/passdecision.h"
#include "platform/xbase/table.h"
#include "records/tablescope.h"
#include "settings/globals.h"
#include "settings/messages.h"
#include "settings/periods.h"
#include "tables/folgenummer.h"
#include "tables/opendb.h"

#include <QRegularExpression>
#include <algorithm>
#include <vector>

namespace qv::checks {
namespace {
// Converts a UTF-8 literal so that the umlauts in the message texts come through intact.
QString S(const char* s) { return QString::fromUtf8(s); }
const QString kCrLf = QStringLiteral("\r\n");
const QString kSetupCaption = S("Fehler im Setup des Wiederholer-Dialog");

// Returns the repeat digit of a WH text: its last character after trimming, read as a whole
// number, so "22" gives 2 and a blank WH gives 0.
int lastDigit(const QString& wh) {
  const QString t = wh.trimmed();
  return t.isEmpty() ? 0 : int(grading::Exact::parse(t.right(1)).whole());
}
// A period code's place in time ("2024SO" before "2024WI" before "2025SO");
// -1 for a text that is no period code.
int periodOrder(const QString& period) {
  // Matches a whole trimmed text of four digits followed by SO or WI, in any letter case.
  static const QRegularExpression code(QStringLiteral("^([0-9]{4})(SO|WI)$"), QRegularExpression::CaseInsensitiveOption);
  const QRegularExpressionMatch m = code.match(period.trimmed());
  if (!m.hasMatch()) return -1;
  // Each year takes two slots, so "2024SO" gives 4048, "2024WI" gives 4049 and "2025SO" gives
  // 4050, and every winter sits between its summer and the next year's summer.
  return 2 * m.captured(1).toInt() + (m.captured(2).compare(QLatin1String("WI"), Qt::CaseInsensitive) == 0 ? 1 : 0);
}
} // namespace

QString proposedPeriod(const QString& current, const QStringList& lastPeriods) {
  // Only the first six characters name the current period, so "2024SO2025WI" is read as "2024SO".
  const QString now = current.left(6);
  // latest starts empty with order -1, so only real period codes can replace it; on a tie the
  // first one found stays.
  QString latest;
  for (const QString& p : lastPeriods)
    if (periodOrder(p) > periodOrder(latest)) latest = p;
  // Example: current "2024SO2025WI" with last periods "2023WI" and "2024WI" gives latest 2024WI
  // (4049), which is above now (4048), so the period after 2024WI is returned. Upper-casing first
  // lets a code such as "2024so" be read the same way.
  if (latest.isEmpty() || periodOrder(now) > periodOrder(latest)) return now;
  return NAECHSTERZEITRAUM(latest.trimmed().toUpper());
}

RepeatSetup prepareRepeat(desktop::Window* owner, desktop::Window* dialog, const RepeatSetupArgs& args) {
  RepeatSetup out;
  // toUInt gives 0 for a text that is not a number, so such a record text ends in the
  // missing-record refusal.
  const quint32 start = args.record.trimmed().toUInt();
  out.current = start;
  if (OPENDB(QStringLiteral("DEVUDAZI"))) {
    // Lives until the end of this block, so every early return below leaves through it; the chain
    // check after the block opens the table on its own.
    records::CloseDevudazi closer;
    xbase::Table& t = *G().GODEVUDAZI;
    // A refusal here comes before opened is set, so both opened and show stay false.
    if (!t.goTo(start) || t.eof()) {
      INFOBOX(owner, kSetupCaption, S("Der Datensatz ") + args.record + S(" fehlt."));
      return out;
    }
    out.opened = true;
    // The key is taken from the start record before the chain walk moves the cursor away.
    out.startKey.remember(t, {QStringLiteral("AVNR")});
    out.avnr = t.getString(QStringLiteral("AVNR")).trimmed();
    out.name = t.getString(QStringLiteral("NAME")).trimmed();
    // The refusal applies only when neither the stored part-2 sums nor XHW_G give points; its box
    // goes to dialog, not to owner.
    if (!grading::storedResults(t).sums2 && t.getString(QStringLiteral("XHW_G")).trimmed().isEmpty()) {
      INFOBOX(dialog, kSetupCaption,
              S("Der Datensatz für die Wiederholungsprüfung des Prüflings") + kCrLf + S("AV-Nr. ") + out.avnr + kCrLf +
                  S("Name ") + out.name + kCrLf + S("kann NICHT angelegt werden.") + kCrLf +
                  S("Es wurden im Import-Datensatz keine Punkte-Werte mitgegeben.") + kCrLf +
                  S("Bitte rufen Sie im T2-Dialog den vorherigen Prüfungssatz auf,") + kCrLf +
                  S("editieren Sie Punkte (damit der Speicher Button öffnet)") + kCrLf +
                  S("und speichern Sie den Datensatz erneut.") + kCrLf +
                  S("Legen Sie dann den Wiederholer erneut an. (Prüflings-Dialog)"));
      return out;
    }
    if (out.avnr.isEmpty()) {
      INFOBOX(owner, kSetupCaption,
              S("Der Prüfling ") + out.name + S(" hat keine Ausbildungsvertragsnummer !") + kCrLf +
                  S("Damit ist das Anlegen einer Wiederholungsprüfung nicht möglich."));
      return out;
    }
    // Without a handed-over text, the part of PERSNR after its last underscore is used, so
    // "C12345_001" gives "001"; a PERSNR with no underscore is taken whole. This is read from the
    // start record, not from the chain's last record.
    if (args.examText.isEmpty()) {
      const QString p = t.getString(QStringLiteral("PERSNR")).trimmed();
      out.examText = p.mid(p.lastIndexOf(QLatin1Char('_')) + 1).trimmed();
    } else {
      out.examText = args.examText;
    }
    // The chain under the AV number, sorted strictly: by repeat digit, then by
    // record number, so that the last entry is well defined.
    std::vector<std::pair<int, quint32>> chain;
    // Left untrimmed, so both the index seek and the equality tests compare the field exactly as
    // it is stored.
    const QString avnrField = t.getString(QStringLiteral("AVNR"));
    // With the index, the walk seeks the first matching key and moves forward while AVNR stays
    // equal, and the order is then cleared so later goTo calls use record numbers. Without the
    // index, every record is scanned, skipping deleted ones when the deleted filter is on.
    if (t.openTag(G().GCDATENPFAD + QStringLiteral("INAVNR")) && t.setOrder(QStringLiteral("INAVNR"))) {
      const bool found = t.seek(avnrField) && t.found();
      for (; found && !t.eof() && t.getString(QStringLiteral("AVNR")) == avnrField; t.skip(1))
        chain.emplace_back(lastDigit(t.getString(QStringLiteral("WH"))), t.recNo());
      t.setOrder(QString());
    } else {
      for (quint32 r = 1; r <= t.recCount(); ++r) {
        if (!t.goTo(r) || (t.deletedFilter() && t.deleted())) continue;
        if (t.getString(QStringLiteral("AVNR")) == avnrField)
          chain.emplace_back(lastDigit(t.getString(QStringLiteral("WH"))), r);
      }
    }
    // Example: records 1 (blank WH, digit 0), 2 (WH "22", digit 2) and 3 (WH "21", digit 1) sort
    // to (0,1), (1,3), (2,2), so current becomes 2 and cwh becomes "2". Ties in the digit are
    // broken by record number.
    if (chain.size() >= 2) {
      std::sort(chain.begin(), chain.end());
      out.current = chain.back().second;
      t.goTo(out.current);
      out.cwh = t.getString(QStringLiteral("WH")).trimmed().right(1);
    } else {
      // A single record keeps the start record as current, and cwh stays empty.
      t.goTo(start);
    }
    // Read from the record the cursor is on now: a blank WH proposes "1", and "22" proposes "3".
    out.repeatProposal = QString::number(lastDigit(t.getString(QStringLiteral("WH"))) + 1);
    const long long delivered = grading::Exact::parse(args.deliveredRepeat).whole();
    // A delivered number counts only when it is above 0. A different one replaces the proposal but
    // still refuses, so the dialog shows that number while the setup is turned down.
    if (delivered > 0 && QString::number(delivered) != out.repeatProposal) {
      out.repeatProposal = args.deliveredRepeat;
      INFOBOX(owner, S("Prüfung Reihenfolge Wiederholer"),
              S("Prüfling >") + out.name + S("< aktueller Satz ") + QString::number(t.recNo()) + kCrLf + S("Die Zahl ") +
                  args.deliveredRepeat +
                  S(" für den Eintrag der Wiederholungsprüfung wurde vom ESCAPE-Daten-Import bereit gestellt.") + kCrLf +
                  S("Der aktuell zuletzt angelegte Datensatz des Prüflings hat bereits das Wiederholerkennzeichen ") +
                  t.getString(QStringLiteral("WH")).trimmed().right(1) + kCrLf +
                  S("Bitte überprüfen Sie die bestehende Wiederholer-Folge."));
      return out;
    }
    // Both parts as the grading engine sees the record today: part 1's
    // credit and result, part 2's areas' points and grades and its share,
    // never a stale stored sum beside pages that no longer give it.
    const grading::GradingContext rc = grading::GradingContext::fromGlobals(dialog).forRecord(t);
    const grading::StoredVerdict verdict = grading::storedVerdict(rc, t);
    out.pp = verdict.storedCredit;
    out.ppG = grading::part2PointsText(verdict);
    // When no part-1 per cent is stored, pp100 stays 0, which the dialog then counts as below 50
    // for trades other than the IT trades.
    out.pp100 = verdict.part1PercentStored ? verdict.part1Percent.toDouble() : 0;
    const QString hint = S("Hinweis zu Prüfling ") + out.name;
    if (grading::Exact::parse(out.pp).isZero() && grading::Exact::parse(out.ppG).isZero()) {
      INFOBOX(owner, hint,
              S("Beide Punktewerte der Prüfungen T1 und T2 im gewählten Datensatz sind NULL !") + kCrLf +
                  S("Mit dieser Ausgangslage kann keine Wiederholungsprüfung angelegt werden."));
      return out;
    }
    // The completeness check applies only to a chain; a single record may lack one of the two
    // totals.
    if (chain.size() >= 2 && (out.pp.trimmed().isEmpty() || out.ppG.trimmed().isEmpty())) {
      INFOBOX(owner, hint,
              S("Es soll eine ") + out.repeatProposal + S(". Wiederholungsprüfung angelegt werden !") + kCrLf +
                  S("Die letzte Wiederholungsprüfung enthält jedoch unvollständige Daten. Abbruch !"));
      return out;
    }
    out.trade = grading::recordTradeOf(t.getString(QStringLiteral("BERUF")), G().GCBERUF);
    out.period = t.getString(QStringLiteral("JAHR")).trimmed();
    out.periodG = t.getString(QStringLiteral("JAHR_G")).trimmed();
    out.areaOne = grading::areaOneName(t.getLogical(QStringLiteral("VNEU")), out.trade);
    const QString xhw = t.getString(QStringLiteral("XHW_G"));
    for (int k = 0; k < 4; ++k) {
      AreaRow& a = out.areas[k];
      if (!xhw.trimmed().isEmpty()) {
        // From XHW_G, area 1 is value 1 at 70 % plus value 2 at 30 %, rounded to two places; for
        // example 80,00 and 50,00 give 71,00. Area k takes value k+2, the maximum is 100, and the
        // grade comes from the points.
        const grading::Exact v =
            k == 0 ? (grading::xhwValue(xhw, 1) * grading::Exact::fraction(7, 10) +
                      grading::xhwValue(xhw, 2) * grading::Exact::fraction(3, 10)).rounded(2)
                   : grading::xhwValue(xhw, k + 2);
        a.points = k == 0 ? v.text(2) : grading::xhwText(xhw, k + 2).trimmed();
        a.maximum = QStringLiteral("100");
        a.grade = NOTE(a.points, 1);
      } else {
        const QString page = t.getString(QStringLiteral("G%1_G").arg(k + 1));
        // The maximum the window showed: of the weight to three decimals
        // (columns 77-82), not of its whole per cent (66-68); an area 1 the
        // verdict weighs with today's table, that weight.
        const grading::PageRecord stored = grading::readPageRecord(page);
        // The verdict's weight is used when it is positive; otherwise the stored weight text's
        // value is used if that text is present, and the stored whole weight if it is not. With a
        // weight of 41,667 the expected maximum is 125, not 126.
        const grading::Exact counted = verdict.weights[size_t(k + 1)];
        a.maximum = grading::pageMaximum(grading::GradingContext::fromGlobals(),
                                         counted > grading::Exact()                ? counted
                                         : stored.weightText.trimmed().isEmpty() ? stored.weight
                                                                                   : stored.weightTextValue);
        if (page.startsWith(grading::kExemptMark)) {
          // The exempt WiSo page as stored: it is no area without points.
          a.points = verdict.pass[5 + k].str(grading::kValueWidth, 2);
          a.grade = QString(verdict.areas[size_t(k + 1)].stored);
        } else {
          // The area's points and grade of today (a kept area its carried-over
          // result); an area without points shows none.
          const grading::Exact points = verdict.pass[5 + k];
          // An area is without points when the verdict's points are not above 0; its points and
          // grade are then left blank.
          a.withoutPoints = !(points > grading::Exact());
          a.points = a.withoutPoints ? QString() : grading::R2(points).str(grading::kValueWidth, 2);
          a.grade = a.withoutPoints ? QString() : verdict.pageGrades[size_t(k + 1)].trimmed();
        }
      }
    }
  }
  // The chain check opens the table itself.
  const UsualArray elements = FOLGENUMMER(dialog, false, start);
  out.chainCount = int(elements.size());
  if (out.opened && elements.isEmpty())
    INFOBOX(dialog, kSetupCaption,
            S("Der Prüfling ") + out.name + S(" hat keine Verbindung zu vorherigen Daten !") + kCrLf +
                S("Klären Sie die Personalnummer und/oder den TimeIndex."));
  out.show = true;
  return out;
}

} // namespace qv::checks
