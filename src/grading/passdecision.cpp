#include "grading/passdecision.h"

#include "grading/examinee.h"
#include "grading/grades.h"
#include "grading/keptarea.h"
#include "grading/pagerecords.h"
#include "grading/resultarray.h"
#include "grading/panel.h"
#include "grading/weights.h"
#include "platform/xbase/table.h"
#include "settings/dates.h"
#include "settings/globals.h"
#include "settings/messages.h"
#include "tables/opendb.h"

#include <cstring>

namespace qv::grading {
namespace {

const QString kCrLf = QStringLiteral("\r\n");

// Grades are whole numbers; every other number shows the decimals of its
// rounding, two where nothing rounded it.
QString gradeText(const Exact& g) { return QString::number(g.whole()); }

} // namespace

PassOutcome judgePass(const GradingContext& context, const PassArray& e, bool silent, bool kunden,
                      const std::optional<Exact>& extraArea1) {
  PassOutcome out;
  QString reasons;
  auto fail = [&](const QString& reason) {
    out.passed = false;
    reasons += reason;
  };
  const Exact four(4), six(6), seventyFive(75);
  Exact total;
  // The grade the box names: the grade of the final value; the IT trades'
  // final value is the per cent of their part-2 points, and its grade is the
  // grade of those points, whatever per cent is printed.
  QString totalGrade;
  if (context.itTrade()) {
    const Exact b = e[6] + e[7] + e[8];
    if (e[5].isZero() || e[5] < seventyFive) out.order = false;
    if (e[5].isZero())
      fail(QStringLiteral("In der Gruppe Arbeitsauftrag der Davuzodizavirur sind noch keine Punkte erfasst.") + kCrLf +
           QStringLiteral("Eine Berechnung des Gesamtergebnisses ist daher nicht möglich.") + kCrLf + kCrLf);
    else if (e[5] < seventyFive)
      fail(QStringLiteral("im Teil A wurden mit ") + e[5].text() +
           QStringLiteral(" von 150 Punkten keine ausreichenden Werte erreicht.") + kCrLf);
    if (b < seventyFive) out.threshold = false;
    if (b < seventyFive)
      fail(QStringLiteral("im Teil B wurden mit ") + b.text() +
           QStringLiteral(" von 150 Punkten keine ausreichenden Werte erreicht.") + kCrLf);
    // The IT trades' final result is the per cent of part 2. Exempt from WiSo
    // it is the per cent of what can be reached (element 11: the maxima of
    // the areas examined), the value the window's "bew.A1+B2" shows and the
    // save stores. This departs from the older rule (A + B) / 3, which counts
    // the exempt area as zero points: A 126,75 and B 82,80 of 270 points are
    // 77,61 %, not 69,85.
    const bool reachable = context.wisoFree && e[11] > Exact();
    total = reachable ? reachedPercentOf(b + e[5], e[11]) : R2((b + e[5]) / 3);
    totalGrade = part2GradeOf(b + e[5], reachable ? e[11] : Exact(300));
  } else {
    const QString x = kunden ? QStringLiteral("Kunden") : QStringLiteral("Arbeits");
    if (e[5].isZero() || e[1] > four) out.order = false;
    if (e[5].isZero())
      fail(QStringLiteral("In der Gruppe ") + x +
           QStringLiteral("auftrag der Davuzodizavirur-Teil 2 sind noch keine Punkte erfasst.") + kCrLf +
           QStringLiteral("Eine Berechnung des Gesamtergebnisses ist daher nicht möglich.") + kCrLf + kCrLf);
    if (e[1] > four) {
      QString r = QStringLiteral("Die Note in der Gruppe ") + x +
                  QStringLiteral("auftrag der Davuzodizavirur-Teil 2 muss 4=AUSREICHEND") +
                  QStringLiteral("= 50% der max. erreichbaren Punkte sein.") + kCrLf +
                  QStringLiteral("Es wurde aber nur die Note ") + gradeText(e[1]) + QStringLiteral(" mit gewichtet ") +
                  e[5].text() + QStringLiteral(" erreicht.") + kCrLf;
      if (extraArea1)
        r += QStringLiteral("Das entspricht ") + (*extraArea1 / 3).text(2) + QStringLiteral(" von 100 Punkten.") + kCrLf;
      fail(r + kCrLf);
    }
    if (!kunden) {
      const Exact s = e[6] + e[7] + e[8];
      if (s < seventyFive) out.threshold = false;
      if (s < seventyFive)
        fail(QStringLiteral("Das Gesamt/Schnittergebnis der Prüfungsbereiche 2 bis ") +
             (context.wisoFree ? QStringLiteral("3") : QStringLiteral("4")) +
             QStringLiteral(" der Davuzodizavirur-Teil2 muss 75 von 150 Punkten erreichen.") + kCrLf +
             QStringLiteral("75 Punkte entsprechen der Note 4=AUSREICHEND.") + kCrLf + QStringLiteral("Es wurden ") +
             s.text() + QStringLiteral(" Punkte erreicht.") + kCrLf + kCrLf);
    }
    const int insufficient = (e[2] > four) + (e[3] > four) + (e[4] > four);
    if (insufficient >= 2 || e[2] == six || e[3] == six || e[4] == six) out.grades = false;
    if (insufficient >= 2) {
      QString r = QStringLiteral(
          "In den Prüfungsbereichen 2 bis 4 der Davuzodizavirur-Teil 2 müssen mindestens 2 AUSREICHENDE Noten erreicht werden.");
      if (e[2] > four) r += kCrLf + QStringLiteral("Note ") + gradeText(e[2]) + QStringLiteral(" wurde in SYSTEMENTWURF erreicht.");
      if (e[3] > four)
        r += kCrLf + QStringLiteral("Note ") + gradeText(e[3]) +
             QStringLiteral(" wurde in FUNKTIONS- UND SYSTEMANALYSE erreicht.");
      if (e[4] > four) r += kCrLf + QStringLiteral("Note ") + gradeText(e[4]) + QStringLiteral(" wurde in WISO erreicht.");
      fail(r + kCrLf + kCrLf);
    }
    if (e[2] == six)
      fail(QStringLiteral("In den Prüfungsbereichen 2 bis 4 der Davuzodizavirur-Teil 2 darf keine Note 6=UNGENÜGEND erreicht werden.") +
           kCrLf + QStringLiteral("Note 6 wurde in SYSTEMENTWURF erreicht.") + kCrLf + kCrLf);
    if (e[3] == six)
      fail(QStringLiteral("In den Prüfungsbereichen 2 bis 4 der Davuzodizavirur Teil 2 darf keine Note 6=UNGENÜGEND erreicht werden.") +
           kCrLf + QStringLiteral("Note 6 wurde in FUNKTIONS- UND SYSTEMANALYSE erreicht.") + kCrLf + kCrLf);
    if (e[4] == six)
      fail(QStringLiteral("In den Prüfungsbereichen 2 bis 4 der Davuzodizavirur Teil 2 darf keine Note 6=UNGENÜGEND erreicht werden.") +
           kCrLf + QStringLiteral("Note 6 wurde in WISO erreicht.") + kCrLf + kCrLf);
    if (kunden) {
      Exact p = e[5] + e[6] + e[7];
      if (!context.wisoFree) p += e[8];
      p = p.rounded(2);
      const Exact m = context.wisoFree ? e[11].rounded(2) : Exact(300);
      if (m.isZero() || p / m * 100 < Exact(50)) out.threshold = false;
      if (m.isZero()) {
        fail(QStringLiteral("Die Summe der Maximal-Punkte der Prüfungsbereiche 1 bis 4 der Davuzodizavirur-Teil 2 ist ") +
             m.text() + kCrLf);
      } else if (p / m * 100 < Exact(50)) {
        fail(QStringLiteral("Die Summe der Prüfungsbereiche 1 bis 4 der Davuzodizavirur-Teil 2 muss 50 % der max. Punkte erreichen.") +
             kCrLf + QStringLiteral("Es wurden ") + p.text() + QStringLiteral(" Punkte = ") + (p / m * 100).text() +
             QStringLiteral(" % von ") + m.text() + QStringLiteral(" Punkten erreicht.") + kCrLf + kCrLf);
      }
    }
    total = e[9] + e[10];
    totalGrade = NOTE(total * 3);
    if (total.rounded(3) < Exact(50)) out.total = false;
    if (total.rounded(3) < Exact(50))
      fail(QStringLiteral("Die Summe der Bewertung von QV1 und QV2 muss mindestens 50 von 100 Punkte erreichen.") + kCrLf +
           QStringLiteral("Der Wert 50 entspricht der unteren Grenze von Note 4=AUSREICHEND") + kCrLf +
           QStringLiteral("Es wurden nur T2=") + e[9].str(7, 3) + QStringLiteral(" T1=") + e[10].str(7, 3) +
           QStringLiteral(" = ") + total.str(7, 3) + QStringLiteral(" Punkte erreicht.") + kCrLf + kCrLf);
  }

  const bool noPart1 = !context.itTrade() && e[10].isZero();
  if (out.passed) {
    out.text = QStringLiteral("Die Prüfung ist bestanden !");
    if (!silent) {
      out.text += kCrLf +
                  (context.itTrade() ? QStringLiteral("Es") : QStringLiteral("Als Summe der Bewertung von QV1 und QV2")) +
                  QStringLiteral(" wurden ") + total.text() + QStringLiteral(" von 100 Punkten erreicht.") + kCrLf +
                  QStringLiteral("Das entspricht einer Gesamtnote von  ") + totalGrade;
      if (noPart1)
        out.text += kCrLf +
                    QStringLiteral("Obwohl in QV1 keine Punkte erfasst sind, ist die Punktezahl aus QV2 ausreichend für das Bestehen der Prüfung.") +
                    kCrLf + QStringLiteral("Der Prüfling muss aber an Teil 1 teilgenommen haben (wenn auch ohne Punkte).");
      grading::notice(context.owner, QStringLiteral("Prüfungsergebnis"), out.text);
    }
  } else if (silent) {
    out.text = QStringLiteral("Die Prüfung ist nicht bestanden ! Begründung:") + kCrLf + kCrLf + reasons;
  } else {
    out.text = reasons;
    if (noPart1) out.text += kCrLf + QStringLiteral("In QV1 sind keine Punkte erfasst, bitte überprüfen.");
    grading::notice(context.owner, QStringLiteral("Prüfung nicht bestanden, weil..."),
            QStringLiteral("Begründung:") + kCrLf + kCrLf + out.text);
  }
  return out;
}

namespace {

// The fields a verdict reads; G1_G to G4_G first, in page order.
enum class F { G1_G, G2_G, G3_G, G4_G, G5_G, GGW_G, PP, PP_G, JAHR_G, VPJAHR, ANFORD, BERUF, VNEU, OK, PP100 };
const QString& nameOf(F f) {
  static const QString names[VerdictFields::kCount] = {
      QStringLiteral("G1_G"),   QStringLiteral("G2_G"),   QStringLiteral("G3_G"),   QStringLiteral("G4_G"),
      QStringLiteral("G5_G"),   QStringLiteral("GGW_G"),  QStringLiteral("PP"),     QStringLiteral("PP_G"),
      QStringLiteral("JAHR_G"), QStringLiteral("VPJAHR"), QStringLiteral("ANFORD"), QStringLiteral("BERUF"),
      QStringLiteral("VNEU"),   QStringLiteral("OK"),     QStringLiteral("PP100")};
  return names[int(f)];
}

// The records a verdict is taken of: a table at its current record, its
// fields by name or by the positions looked up once, or the fields a caller
// read apart.
template <class Source>
struct ByName {
  const Source& s;
  QString text(F f) const { return s.getString(nameOf(f)); }
  bool logical(F f) const { return s.getLogical(nameOf(f)); }
};
struct ByIndex {
  const xbase::Table& t;
  const std::array<int, VerdictFields::kCount>& index;
  QString text(F f) const { return t.getString(index[size_t(f)]); }
  bool logical(F f) const { return t.getLogical(index[size_t(f)]); }
};

// Today's table of part-2 page k of a record, read quietly; empty without
// one (no period or trade named, the table missing).
TextRows todayView(const GradingContext& quiet, int k, const QString& period, const QString& trade, bool kunden) {
  if (!isPeriodCode(period) || !isTradeCode(trade)) return TextRows();
  const GroupAnswer view = weightRows(quiet, QString::number(k), false, period, true, trade, kunden);
  return view.missing ? TextRows() : view.rows;
}

bool isGradeDigit(QChar c) { return c >= u'1' && c <= u'6'; }

// GGW_G's values of part-2 page k as stored (page 1: its task block), 0 where blank.
std::array<Exact, 3> storedExaminers(const QString& ggwG, int k) {
  const auto block = readGgwBlock(ggwG, ggwBlockColumn(k, true));
  std::array<Exact, 3> out{};
  for (size_t e = 0; e < 3; ++e) out[e] = block[e].value_or(Exact());
  return out;
}

// The examiners' spoken points of part-2 page k: page 1 its professional
// discussion (slots 13-15), pages 2-4 their oral examination (slots 16-18).
std::array<Exact, 3> spokenPoints(const QString& record, int k) {
  std::array<Exact, 3> out{};
  for (int e = 0; e < 3; ++e) out[size_t(e)] = Exact(pointWhole(record, (k == 1 ? 13 : 16) + e));
  return out;
}

// An area read by its stored examiners' values (kept, or without a table of
// today): the written values as GGW_G holds them, the sum of 300 they give
// (page 1: 70 % task rows with 30 % discussion each).
void examinersAsStored(AreaExaminers& x, int k) {
  x.written = x.stored;
  Exact sum;
  for (size_t e = 0; e < 3; ++e)
    sum += k == 1 ? R2(x.written[e] * Exact::fraction(7, 10) + x.spoken[e] * Exact::fraction(3, 10)) : x.written[e];
  x.sum = sum;
  x.percent = R2(sum / 3);
}

// The verdict over a record that answers text and logical of its fields.
template <class Record>
StoredVerdict verdictOf(const GradingContext& rc, const Record& t) {
  StoredVerdict v;
  PassArray& a = v.pass;
  const bool kunden = !rc.itTrade() && t.logical(F::VNEU);
  const QString g5g = t.text(F::G5_G);
  // The four rows of the window's panel: the shown points and maxima (two
  // decimals, 0 where the cell is blank).
  std::array<Exact, 4> shownPoints{}, shownMax{};
  std::array<bool, 5> filled{};
  Exact maxSum;
  const QString period2 = t.text(F::JAHR_G).trimmed();
  const QString trade = recordTradeOf(t.text(F::BERUF), rc.currentTrade);
  // Today's tables read quietly: an examined area's grade is the grade of its
  // exact result as the page computes it from its points.
  GradingContext quiet = rc;
  quiet.weights = quietWeightSource(rc.weights);
  // The record was entered in the part-2 window in this attempt: a page
  // examined in it holds examiner points. A record of stored figures only
  // (an import, foreign data) holds none on any such page.
  bool entered = false;
  for (int k = 1; k <= 4 && !entered; ++k) {
    const QString record = t.text(F(k - 1));
    entered = !repeatKept(g5g, k) && !record.startsWith(kExemptMark) && !(k == 4 && rc.wisoFree) && holdsPoints(record);
  }
  for (int k = 1; k <= 4; ++k) {
    const QString record = t.text(F(k - 1));
    const PageTail page = readPageTail(record);
    Exact weight = page.weightTextValue;
    Exact points = page.value;
    QString grade(page.grade);
    AreaGrade& area = v.areas[static_cast<size_t>(k)];
    AreaExaminers& examiners = v.examiners[static_cast<size_t>(k)];
    examiners.stored = storedExaminers(t.text(F::GGW_G), k);
    // The one rule of a page: where it holds examiner points they count,
    // under the table it was examined with (today's; a kept page its own),
    // with that table's weight, whatever weighted points, weight and grade
    // its save or a hand left beside them (a stored grade that differs is
    // named as stale). A page whose examiner points add up to 0 is without
    // points; so is a page examined in this attempt without any examiner
    // points in a record entered in the part-2 window, which shows it
    // without a result and whose save stores none. Only a page the window
    // cannot show (no table of today) or a record of stored figures only is
    // read by its stored figures. A stored weight of 0 or none beside points
    // is weighed with the page's table; without one the record has no verdict.
    const bool exempt = record.startsWith(kExemptMark) || (k == 4 && rc.wisoFree);
    if (!exempt) examiners.spoken = spokenPoints(record, k);
    bool unweighed = false;
    if (repeatKept(g5g, k)) {
      // A kept page shows its carried-over result, not columns 69-75, under
      // the layout it was graded with.
      const TextRows view = k == 1 || !(weight > Exact())
                                ? keptView(rc, k, record, t.text(F::ANFORD), t.text(F::GGW_G), t.text(F::VPJAHR),
                                           period2, trade, kunden)
                                : TextRows();
      weight = keptWeight(record, view);
      const KeptPage kept = keptPage(rc, k, record, t.text(F::GGW_G), weight,
                                     k == 1 && view.size() >= 8 ? &view : nullptr);
      const PanelRow row = pageRow(rc, kept.sum, kept.percent, weight);
      points = Exact::parse(row.points);
      unweighed = !(weight > Exact()) && !record.startsWith(kExemptMark) && (page.value > Exact() || holdsPoints(record));
      // A blank or stale stored grade: the grade of the exact points under the
      // table the area was graded with.
      area = keptAreaGrade(record, kept.sum, weight, [&]() -> std::optional<Exact> {
        if (record.startsWith(kExemptMark)) return std::nullopt;
        const TextRows graded = view.size() >= 8 ? view
                                                 : keptView(rc, k, record, t.text(F::ANFORD), t.text(F::GGW_G),
                                                            t.text(F::VPJAHR), period2, trade, kunden);
        return examinedAreaResult(rc, graded, record);
      });
      examinersAsStored(examiners, k);
      examiners.sum = Exact::parse(kept.sum);
      examiners.percent = Exact::parse(kept.percent);
    } else if (!exempt && holdsPoints(record)) {
      // Examined in this attempt, with examiner points: points adding up to 0
      // have no result, whatever an earlier save left in columns 69-75.
      points = Exact();
      if (!pointsAddUpToZero(record)) {
        const TextRows view = todayView(quiet, k, period2, trade, kunden);
        const Exact tableWeight = view.size() >= 8 ? Exact::parse(view[7].value(2)) : Exact();
        if (tableWeight > Exact()) {
          const std::optional<Exact> result = examinedAreaResult(rc, view, record);
          const Exact storedWeight = weight;
          weight = tableWeight;
          area = AreaGrade{QStringLiteral(" "), page.grade, false};
          if (result && *result > Exact()) {
            points = Exact::mulDivRounded(*result, weight, Exact(100), 2);
            area.grade = NOTE(*result);
            area.stale = isGradeDigit(page.grade) && QString(page.grade) != area.grade;
            // Each examiner's values as the tab page computes them under
            // today's table; GGW_G's that differ are stale.
            examiners.written = part2ExaminerValues(rc, record, view, k == 1);
            examiners.sum = *result;
            examiners.percent = R2(part2PageSum(record, view) / 3);
            examiners.stale = examiners.written != examiners.stored;
          }
          v.recounted[static_cast<size_t>(k)] =
              page.value > Exact() && storedWeight > Exact() && (page.value != points || storedWeight != weight);
        } else if (page.value > Exact() && weight > Exact()) {
          // No table of today to compute the page: its stored weighted points
          // with their weight, as its save stored them.
          points = page.value;
          area = examinedAreaGrade(page, std::nullopt);
          examinersAsStored(examiners, k);
        } else {
          // Points beside a stored weight of 0 or none, or beside stored
          // zeros, and no table to weigh them by.
          unweighed = true;
        }
      }
    } else if (points > Exact() && !exempt) {
      // Without examiner points. In a record entered in the window, a page it
      // shows (today's table at hand) has no result, whatever an earlier save
      // or a hand left in columns 69-75. Otherwise (foreign data, an import,
      // a page without today's table) the stored weighted points and grade
      // stand, weighed with today's table where the page stores a weight of 0
      // or none; without a table none weighs them.
      const TextRows view = todayView(quiet, k, period2, trade, kunden);
      const Exact tableWeight = view.size() >= 8 ? Exact::parse(view[7].value(2)) : Exact();
      if (entered && view.size() >= 8) {
        points = Exact();
        if (!(weight > Exact())) weight = tableWeight;
      } else {
        if (!(weight > Exact())) {
          weight = tableWeight;
          unweighed = !(weight > Exact());
        }
        PageTail weighed = page;
        weighed.weightTextValue = weight;
        area = examinedAreaGrade(weighed, std::nullopt);
        examinersAsStored(examiners, k);
      }
    } else if (points > Exact()) {
      // (An exempt page is computed by no table: what it stores stands.)
      area = examinedAreaGrade(page, std::nullopt);
    }
    if (unweighed) {
      // Points no table weighs: no result of the area, the record named.
      points = Exact();
      v.unweighed[static_cast<size_t>(k)] = true;
    }
    if (!(points > Exact())) {
      // Without points no examiner has a value; stored ones beside are stale.
      examiners.written = {};
      examiners.sum = examiners.percent = Exact();
      examiners.stale = examiners.stored != examiners.written;
    }
    v.weights[static_cast<size_t>(k)] = weight;
    grade = area.grade;
    const bool exemptPage = k == 4 && rc.wisoFree && points.isZero();
    filled[static_cast<size_t>(k)] = points > Exact() || exemptPage;
    a[k] = Exact::parse(grade);
    a[4 + k] = points;
    const Exact max = points > Exact() ? Exact::mulDivRounded(Exact(300), weight, Exact(100), 2) : Exact();
    if (!(points > Exact())) area = AreaGrade{QStringLiteral(" "), page.grade, false};
    v.pageGrades[static_cast<size_t>(k)] = area.grade;
    maxSum += max;
    if (points > Exact()) {
      shownPoints[static_cast<size_t>(k - 1)] = R2(points);
      shownMax[static_cast<size_t>(k - 1)] = max;  // rounded to two decimals already
    }
  }
  v.totals = filled[2] && filled[3] && filled[4];
  Exact blockPoints, blockMax;  // block 2: pages 2 to 4 as shown
  if (v.totals) {
    for (size_t i = 1; i < 4; ++i) {
      blockPoints += shownPoints[i];
      blockMax += shownMax[i];
    }
    v.block2Grade = part2GradeOf(blockPoints, blockMax);
  }
  // TXT6, the part-2 result (exempt from WiSo: of what can be reached), and
  // the per cent of all 300 points the share of trades 1 to 5 is taken from.
  Exact percent, percentOf300;
  if (v.totals && filled[1]) {
    const Part2Values totals = part2Values(rc, shownPoints, shownMax);
    if (totals.block) {
      percent = totals.result;
      percentOf300 = totals.percent;
      a[11] = maxSum;  // TXT35
      v.points = blockPoints + shownPoints[0];
      v.grade = part2GradeOf(blockPoints + shownPoints[0], blockMax + shownMax[0]);
    }
  }
  v.percent = percent;
  const QString ppg = t.text(F::PP_G);
  const Exact stored = readShare(ppg);
  v.storedShare = stored;
  v.storedOk = t.logical(F::OK);
  v.share = stored;
  // Where the pages have totals, share, final value and pass decision are
  // today's grading of them, whatever an earlier version or a hand stored
  // (a share divided by 0,9 under the 2003 rules, an IT examinee exempt from
  // WiSo stored as (A + B) / 3): no road mixes a stored part with a computed
  // one. A stored value that differs (shareFollows false) is named by the
  // roads that send or count it. Without totals the stored share is all there is.
  if (!rc.itTrade()) {
    v.reach = exemptReach(rc, kunden, t.text(F::JAHR_G));
    const Exact share = part2ShareOf(percentOf300, v.reach);
    v.pagesShare = v.totals ? share : Exact();
    v.shareFollows = v.totals && readShare(storedShareText(share.text(3))) == stored;
    if (v.totals) v.share = share;
    v.credit = Exact::parse(part2Credit(t.text(F::PP), v.reach));
    v.finalValue = R2(v.share + v.credit);
    v.judged = v.finalValue > Exact();
  } else {
    // The IT trades store the part-2 result itself.
    v.pagesShare = percent;
    v.shareFollows = v.totals && R2(percent) == R2(stored);
    if (v.totals) v.share = percent;
    v.finalValue = R2(v.share);
    v.judged = v.share >= Exact(50) || readShare(t.text(F::PP)) + v.share > Exact();
  }
  // Part 1's result of 100: PP100 as its save stored it, else the credit PP
  // over 0,4.
  const Part1Result part1 = storedPart1Result(t.text(F::PP100), t.text(F::PP));
  v.part1Percent = part1.percent;
  v.part1PercentStored = part1.percentStored;
  v.storedCredit = part1.credit;
  v.finalGrade = rc.itTrade() && v.totals && !v.grade.isEmpty() ? v.grade : NOTE(v.finalValue, 1);
  v.todayValue = rc.itTrade() ? R2(v.pagesShare) : R2(v.pagesShare + v.credit);
  v.todayGrade = rc.itTrade() ? v.grade : NOTE(v.todayValue, 1);
  a[9] = v.share;
  a[10] = v.credit;
  const PassOutcome o = judgePass(rc, a, true, kunden);
  v.criteriaMet = o.passed;
  v.missing = noVerdictOf(v.totals, filled[1], ppg);
  v.passed = v.today() && v.judged && o.passed;
  v.text = o.text;
  return v;
}

} // namespace

QString countedPageRecord(const StoredVerdict& v, int k, const QString& record) {
  const size_t i = static_cast<size_t>(k);
  const Exact points = v.pass[4 + k], weight = v.weights[i];
  if (k < 1 || k > 4 || !(points > Exact()) || !(weight > Exact()) || record.startsWith(kExemptMark)) return record;
  const PageTail stored = readPageTail(record);
  // A page whose stored points and weight are set keeps them as they stand,
  // unless its examiner points count others under today's table.
  if (stored.value > Exact() && stored.weightTextValue > Exact() && !v.recounted[i]) return record;
  return replacePage2Weight(replaceTail(record, points, v.pageGrades[i].left(1), kPage2Width), weight.str(kWeightWidth, 0),
                            weight.str(kWeightTextWidth, 3));
}

QString part2PointsText(const StoredVerdict& v) { return v.today() ? shareText(R2(v.share)) : QString(); }

QString part2PointsStored(const StoredVerdict& v, bool itTrade) {
  if (!v.today()) return QString();
  // The texts of the window's cells the save takes them from: TXT6 with two
  // decimals, TXT7 with three and its trailing zeros dropped.
  return itTrade ? nullTrim(R2(v.share), 2) : storedShareText(nullTrim(v.share, 0, false, false, 3));
}

NoVerdict noVerdictOf(bool totals, bool area1, const QString& ppg) {
  if (!totals || !area1) return NoVerdict::Incomplete;
  if (ppg.trimmed().isEmpty()) return NoVerdict::NoSum;
  return NoVerdict::None;
}

StoredVerdict storedVerdict(const GradingContext& rc, const xbase::Table& t) {
  return verdictOf(rc, ByName<xbase::Table>{t});
}

Part1Result storedPart1Result(const QString& pp100, const QString& pp) {
  Part1Result r;
  r.percent = Exact::parse(pp100);
  r.percentStored = !r.percent.isZero();
  r.credit = pp;
  if (!r.percentStored) r.percent = R2(Exact::parse(pp) / Exact::fraction(4, 10));
  return r;
}

StoredResults storedResults(const xbase::Table& t) {
  const auto text = [&](F f) { return t.getString(nameOf(f)); };
  StoredResults r;
  r.sums1 = !t.getString(QStringLiteral("GGW")).trimmed().isEmpty();
  r.sums2 = !text(F::GGW_G).trimmed().isEmpty();
  const QString pp = text(F::PP), ppg = text(F::PP_G);
  r.credit = !pp.trimmed().isEmpty();
  r.share = !ppg.trimmed().isEmpty();
  r.part1Points = readShare(pp) > Exact();
  r.part2Points = readShare(ppg) > Exact();
  return r;
}

VerdictFields::VerdictFields(const xbase::Table& t) {
  for (int f = 0; f < kCount; ++f) index_[size_t(f)] = t.fieldIndex(nameOf(F(f)));
}

GradingContext VerdictFields::recordContext(const GradingContext& context, const xbase::Table& t) const {
  // GradingContext::forRecord with the positions looked up.
  GradingContext c = context;
  c.gradedTrade = recordTradeOf(t.getString(index_[size_t(F::BERUF)]), context.currentTrade);
  c.wisoFree = t.getString(index_[size_t(F::G4_G)]).startsWith(u'F');
  return c;
}

StoredVerdict VerdictFields::verdict(const GradingContext& recordContext, const xbase::Table& t) const {
  return verdictOf(recordContext, ByIndex{t, index_});
}

namespace {

char16_t upperOf(QChar c) {
  const char16_t u = c.unicode();
  if (u < 0x80) return char16_t(u >= u'a' && u <= u'z' ? u - 0x20 : u);
  return c.toUpper().unicode();
}

// The upper-case ASCII form of a short name, or size -1.
template <class Key>
Key keyOf(const QString& name) {
  Key k;
  if (name.size() > qsizetype(sizeof k.upper)) return k;
  for (qsizetype i = 0; i < name.size(); ++i) {
    if (name[i].unicode() >= 0x80) return k;
    k.upper[i] = char(upperOf(name[i]));
  }
  k.size = int(name.size());
  return k;
}

} // namespace

qsizetype StoredFields::indexOf(const QString& name) const {
  // Field names are a few characters long: compared character by character,
  // upper-cased only where they differ.
  const auto same = [&](const QString& key) {
    if (key.size() != name.size()) return false;
    for (qsizetype i = 0; i < key.size(); ++i)
      if (key[i] != name[i] && upperOf(key[i]) != upperOf(name[i])) return false;
    return true;
  };
  const Key key = keyOf<Key>(name);
  for (size_t i = 0; i < values_.size(); ++i) {
    const Key& k = keys_[i];
    // Two ASCII names by their upper-case bytes; any other pair character by character.
    if (k.size >= 0 && key.size >= 0) {
      if (k.size == key.size && std::memcmp(k.upper, key.upper, size_t(k.size)) == 0) return qsizetype(i);
    } else if (same(values_[i].first)) {
      return qsizetype(i);
    }
  }
  return -1;
}

void StoredFields::set(const QString& name, const QString& value) {
  const qsizetype i = indexOf(name);
  if (i >= 0) {
    values_[size_t(i)].second = value;
    return;
  }
  values_.emplace_back(name, value);
  keys_.push_back(keyOf<Key>(name));
}

QString StoredFields::getString(const QString& name) const {
  const qsizetype i = indexOf(name);
  return i >= 0 ? values_[size_t(i)].second : QString();
}

bool StoredFields::getLogical(const QString& name) const {
  const QString v = getString(name).trimmed().toUpper();
  return v == u"T" || v == u"Y" || v == u"J";
}

StoredVerdict storedVerdict(const GradingContext& rc, const StoredFields& fields) {
  return verdictOf(rc, ByName<StoredFields>{fields});
}

PassArray storedPassArray(const GradingContext& rc, const xbase::Table& t) { return storedVerdict(rc, t).pass; }

bool recomputeStoredPass(const GradingContext& context, xbase::Table* t, quint32 recNo) {
  if (!t || !t->isOpen()) return false;
  if (!t->goTo(recNo) || t->eof()) return false;
  auto repeater = [t] {
    const QString wh = t->getString(QStringLiteral("WH"));
    return !wh.isEmpty() && wh[0] >= u'1' && wh[0] <= u'9';
  };
  if (!repeater()) return false;
  // The write needs the record lock; the caller may hold it already. Once it
  // is granted the record is read again, so OK follows what is stored now.
  const bool held = t->isExclusive() || t->isFileLocked() || t->isRecordLocked(recNo);
  if (!held && !LOCK(context.owner, t, QStringLiteral("R"))) return false;
  bool written = false;
  if (repeater()) {
    const GradingContext rc = context.forRecord(*t);
    const Exact pp = readShare(t->getString(QStringLiteral("PP")));
    const Exact ppg = readShare(t->getString(QStringLiteral("PP_G")));
    bool ok = false;
    // Passed only with part 2 complete: pages 2 to 4 hold results (a repeater's
    // new part 2 may not be entered yet, while PP alone opens the gate).
    if (pp + ppg > Exact() || (rc.itTrade() && ppg >= Exact(50))) {
      ok = storedVerdict(rc, *t).passed;
    }
    written = t->putLogical(QStringLiteral("OK"), ok);
  }
  if (!held) t->unlock();
  return written;
}

} // namespace qv::grading

namespace qv {

QString ERGEBNIS(desktop::Window* oOwner, const PassArray& aPass, bool lSilent, bool lKunden,
                 const std::optional<Exact>& aExtra) {
  return grading::judgePass(grading::GradingContext::fromGlobals(oOwner), aPass, lSilent, lKunden, aExtra).text;
}

bool ERGEBNISLOGIC(desktop::Window* oOwner, const PassArray& aPass, bool lSilent, bool lKunden,
                   const std::optional<Exact>& aExtra) {
  return grading::judgePass(grading::GradingContext::fromGlobals(oOwner), aPass, lSilent, lKunden, aExtra).passed;
}

bool ERGEBNISOKIMPORT(desktop::Window* oOwner, quint32 nRecNo) {
  return grading::recomputeStoredPass(grading::GradingContext::fromGlobals(oOwner), G().GODEVUDAZI.get(), nRecNo);
}

bool anderevoDue(const xbase::Table& t, QString* text) {
  const QDate start = t.getDate(QStringLiteral("LZ1DATUM"));
  const QString jahr = t.getString(QStringLiteral("JAHR"));
  bool due = false;
  if (start.isValid()) due = start >= QDate(2021, 8, 1);
  else due = grading::Exact::parse(t.getString(QStringLiteral("WH"))).isZero() && jahr >= QStringLiteral("2023SO");
  if (due && text) {
    const QString crlf = QStringLiteral("\r\n");
    *text = QStringLiteral("Prüfling >") + t.getString(QStringLiteral("NAME")).trimmed() + QStringLiteral("<") + crlf +
            QStringLiteral("Beginn der Ausbildung >") + DTOC(start) + QStringLiteral("< Teil1 >") + jahr +
            QStringLiteral("< Teil2 ") + t.getString(QStringLiteral("JAHR_G")) + QStringLiteral("<") + crlf + crlf +
            QStringLiteral("Die Verordnung VO 2021 vom 09.April 2021 trat ab 01.August 2021 in Kraft.") + crlf +
            QStringLiteral("Daher gilt sie für Prüflinge ab diesem Lehrzeitbeginn.") + crlf +
            QStringLiteral("Ein Prüfling ohne Wiederholerkennzeichen sollte ab Prüfzeitraum 2023 Sommer für Teil 1 nicht mehr in dieser Programmversion erfasst sein.") +
            crlf +
            QStringLiteral("Bitte prüfen Sie den Sachverhalt und erfassen Sie ggf. den Prüfling in der Programmversion DI2021") +
            crlf +
            QStringLiteral("Der Hinweis wird immer wieder erscheinen, ignorieren Sie ihn falls alles seine Richtigkeit hat.");
  }
  return due;
}

void ANDEREVO(desktop::Window* oOwner) {
  const TableSlot t = G().GODEVUDAZI;
  if (!t || !t->isOpen() || t->eof()) return;
  QString text;
  if (anderevoDue(*t, &text)) grading::notice(oOwner, QStringLiteral("Achtung !!"), text);
}

} // namespace qv
