#include "printprogram/holensdaten.h"

#include "grading/examinee.h"
#include "grading/grades.h"
#include "grading/keptarea.h"
#include "grading/pagerecords.h"
#include "grading/weightfiles.h"
#include "grading/weights.h"
#include "platform/xbase/table.h"
#include "settings/globals.h"
#include "settings/messages.h"

namespace qv::druck {

using grading::Exact;
using grading::TextRows;

namespace {

// One cell while the table is built: a text, a computed number (two decimals
// at the end) or the whole number 0 written where a value does not apply.
struct Zelle {
  enum Art { Text, Zahl, Null } art = Text;
  QString text = QStringLiteral(" ");
  Exact wert;
};

Exact R(const Exact& x, int d) { return x.rounded(d); }
Exact num(const QString& s) { return Exact::parse(s); }
Exact frac(long long a, long long b) { return Exact::fraction(a, b); }

class Tabelle {
public:
  Tabelle() : z_(15 * 15) {}
  Zelle& at(int r, int c) { return z_[static_cast<size_t>((r - 1) * 15 + c - 1)]; }
  void zahl(int r, int c, const Exact& v) { at(r, c) = Zelle{Zelle::Zahl, QString(), v}; }
  void null(int r, int c) { at(r, c) = Zelle{Zelle::Null, QString(), Exact()}; }
  void text(int r, int c, const QString& t) { at(r, c) = Zelle{Zelle::Text, t, Exact()}; }
  // The cell as a number: texts by their leading number (a blank is 0).
  Exact val(int r, int c) { const Zelle& z = at(r, c); return z.art == Zelle::Text ? num(z.text) : z.wert; }
  QString str(int r, int c) { return at(r, c).text; }
  // Grade and grade text from the per cent in column 12.
  void note(int r) {
    text(r, 13, NOTE(val(r, 12), 1));
    text(r, 14, NOTETEXT(str(r, 13)));
  }
  class ERGEBNIS texte() {
    class ERGEBNIS e;
    for (int r = 1; r <= 15; ++r)
      for (int c = 1; c <= 15; ++c) {
        const Zelle& z = at(r, c);
        e.set(r, c, z.art == Zelle::Text ? z.text : z.art == Zelle::Null ? QStringLiteral("0") : z.wert.text(2));
      }
    return e;
  }

private:
  std::vector<Zelle> z_;
};

// One page's inputs in numbers.
struct Seite {
  TextRows apr;
  grading::PointArray ain;
  int n = 0;
  Exact A1, A2, G;
  Exact W(int k) const { return k >= 1 && k <= 5 ? num(apr[k - 1][2]) : Exact(); }
  // Points of sub-area k (1 to 7: 6 and 7 are the additional rows) from examiner e; nothing outside.
  Exact P(int k, int e) const { return k >= 1 && k <= 7 && e >= 1 && e <= 3 ? P(3 * (k - 1) + e) : Exact(); }
  Exact P(int i) const { return i >= 1 && i <= grading::kPointSlots ? num(ain.at(i)) : Exact(); }
  QString name() const { return apr[7][1]; }
};

// A weight as printed: with the decimals it has (two at least, 0,45 or
// 0,075), or, where it has more than four, with those that make it times
// value give share as printed.
QString gewichtText(const Exact& w, const Exact& value, const Exact& share) {
  for (int d = 2; d <= 4; ++d)
    if (w.rounded(d) == w) return w.text(d);
  return grading::rowWeightText(w, value, share);
}

// Values printed to the cent: each rounded, and where their printed sum does
// not yet do (enough), a cent at a time given to (taken from) the value its
// rounding moved farthest down (up), the first of equals, until it does or
// the printed sum is their exact sum rounded: 53,333, 54,444 and 63,444 then
// print as 53,33, 54,45 and 63,44, which add up to 171,22 as the three do.
std::array<Exact, 3> aufDenCent(const std::array<Exact, 3>& v, const std::function<bool(const Exact&)>& enough) {
  std::array<Exact, 3> r{};
  Exact exact, printed;
  for (size_t i = 0; i < v.size(); ++i) {
    r[i] = R(v[i], 2);
    exact += v[i];
    printed += r[i];
  }
  const Exact target = R(exact, 2), cent = frac(1, 100);
  while (printed != target && !enough(printed)) {
    const bool up = printed < target;
    size_t farthest = 0;
    for (size_t i = 1; i < v.size(); ++i) {
      const Exact a = v[i] - r[i], b = v[farthest] - r[farthest];
      if (up ? a > b : a < b) farthest = i;
    }
    r[farthest] += up ? cent : -cent;
    printed += up ? cent : -cent;
  }
  return r;
}

// The grade of a page or result as the entry grading shows it (" " for none).
QString note(const QString& grade) { return grade.trimmed().isEmpty() ? QStringLiteral(" ") : grade; }

} // namespace

// Every result (page points and per cent, grades, part results, shares, the
// final value and the pass decision) is the grading engine's, computed from
// the same page records and weights views as the entry windows compute them;
// the table adds the examiner columns, multipliers and factors of its layout.
NSERGEBNIS HOLENSDATEN(const NSDATEN& d, bool lPart2, const QString& cBeruf, bool lWisoFreiPart1,
                       const GRUPPENQUELLE& gruppen) {
  NSERGEBNIS out;
  const bool lItBeruf = isItTrade(cBeruf);
  const bool lNeu = d.VNEU && !lItBeruf;
  const bool wiso = lPart2 ? d.G4_G.startsWith(u'F') : lWisoFreiPart1;
  out.lNeu = lNeu;
  out.lWisoFrei = wiso;
  const int pages = lPart2 ? 4 : 5;
  const QString& S = d.STORED.weightedSums;  // handed to the engine as it came
  const bool sLeer = grading::keptValuesBlank(d.STORED);
  // The entry grading of this part.
  grading::GradingContext ctx;
  ctx.gradedTrade = cBeruf.trimmed();
  ctx.wisoFree = lPart2 && wiso;
  // A part-1 page counts the conversation phases its tab page keeps once loaded.
  auto punkte = [&](const QString& rec, bool leer) {
    const grading::PointArray a = LIESDATEN(rec, leer);
    return lPart2 ? a : grading::part1PointsLoaded(ctx, a);
  };
  bool anyFlag = false;
  for (int p = 1; p <= pages; ++p) {
    const grading::PointArray a = punkte(d.SEITE[static_cast<size_t>(p - 1)], false);
    if (a.flag1 || (!lPart2 && a.flag2)) anyFlag = true;
  }

  // The weights views, one read per page; a kept page's is the table it was
  // graded with (keptarea.h), or its stored layout without row weights.
  std::array<TextRows, 5> views, keptViews;
  std::array<bool, 5> keptFits{};
  for (int p = 1; p <= pages; ++p) {
    const size_t i = static_cast<size_t>(p - 1);
    views[i] = gruppen(p, lNeu, wiso);
    keptViews[i] = views[i];
    if (lPart2 && grading::repeatKept(d.G5_G, p)) {
      grading::GradingContext earlier = ctx;
      earlier.currentTrade = d.BERUF.isEmpty() ? G().GCBERUF.trimmed() : d.BERUF;
      const QString vp = d.VPJAHR.trimmed();
      // The periods' tables quietly; the earlier attempt's as the caller has it.
      const grading::KeptTable table = grading::keptTable(
          earlier, p, d.SEITE[i], d.ANFORD, S, vp, d.JAHR_G, earlier.currentTrade, lNeu, [&](const QString& period) {
            return period == vp && d.FRUEHER ? d.FRUEHER(p, lNeu, false)
                                             : grading::quietView(earlier, p, period, earlier.currentTrade, lNeu);
          });
      keptViews[i] = table.view;
      keptFits[i] = table.fits;
      // The chosen period's table, where the record names no earlier period
      // (a named table that is gone or does not fit leaves the stored value).
      if (!table.fits && !grading::isPeriodCode(vp) && grading::keptViewFits(earlier, p, d.SEITE[i], d.ANFORD, S, views[i])) {
        keptViews[i] = views[i];
        keptFits[i] = true;
      }
      if (!keptFits[i] && out.cUebernommenFehlt.isEmpty()) {
        out.cUebernommenFehlt = table.missing;
        out.lUebernommenVorhanden = table.present;
      }
    }
  }

  // What an exempt examinee can reach, from the group weights of the same
  // table read without the exemption (WiSo's own weight).
  const Exact reach = lPart2 ? grading::exemptReachOfViews(ctx, lNeu, [&](int k) { return gruppen(k, lNeu, false); })
                             : Exact(1);
  grading::ExamineeGrade g(ctx);
  g.kunden = lNeu;
  g.exempt = ctx.wisoFree;
  const grading::PageViews source = [&](int k) { return views[static_cast<size_t>(k - 1)]; };
  if (!lPart2) {
    g.part1 = true;
    grading::gradePart1(g, ctx, {d.SEITE[0], d.SEITE[1], d.SEITE[2], d.SEITE[3], d.SEITE[4]}, source);
  } else {
    g.part2 = true;
    grading::gradePart2(g, ctx, {d.SEITE[0], d.SEITE[1], d.SEITE[2], d.SEITE[3]}, d.G5_G, S, d.STORED.part1Share, source, reach,
                        [&](int k) { return keptViews[static_cast<size_t>(k - 1)]; });
  }
  auto ergebnis = [&](int p) -> const grading::PageOutcome& {
    return lPart2 ? g.pages2[static_cast<size_t>(p - 1)] : g.pages1[static_cast<size_t>(p - 1)];
  };
  auto zeileDerEingabe = [&](int p) -> const grading::PanelRow& {
    return lPart2 ? g.panel2.page(p) : g.panel1.page(p);
  };
  Tabelle t;
  // Columns 10 and 12 to 14 of a page's total row from the page's result: its
  // points on the 300-point scale times the row's scale (multiplier and
  // factor), its per cent and its grade.
  auto seitenErgebnis = [&](int r, int p, const Exact& skala) {
    const grading::PageOutcome& o = ergebnis(p);
    t.zahl(r, 10, R(num(o.sum) * skala, 2));
    t.zahl(r, 12, num(o.percent));
    t.text(r, 13, note(zeileDerEingabe(p).grade));
    t.text(r, 14, NOTETEXT(t.str(r, 13)));
  };
  // A row's per cent from its points and maximum as printed (two decimals
  // each), so that the row adds up as shown. The grade beside it is the
  // engine's, the grade of the exact points (the one verdict every road
  // shows and the pass decision takes); where the printed figures would read
  // as another grade (at a grade limit: page points 200,98 of 300 are
  // 66,99 %, grade 4; at a page weight of 15 % the row prints 30,15 of
  // 45,00, which is 67,00 %, grade 3), the engine's per cent stays beside
  // its grade, so that no row shows a per cent and a grade that contradict.
  auto prozent = [&](int r, const Exact& engine) {
    if (!(t.val(r, 11) > Exact())) return;
    const Exact shown = R(t.val(r, 10) * 100 / t.val(r, 11), 2);
    const QString grade = t.str(r, 13).trimmed();
    if (grade.isEmpty() || NOTE(shown, 1).trimmed() == grade) t.zahl(r, 12, shown);
    else t.zahl(r, 12, engine);
  };
  Exact kundenGewicht, block2Gewicht;

  for (int p = 1; p <= pages; ++p) {
    const QString rec = d.SEITE[static_cast<size_t>(p - 1)];
    const bool carried = lPart2 && grading::repeatKept(d.G5_G, p);
    Seite s;
    s.apr = (carried ? keptViews : views)[static_cast<size_t>(p - 1)];
    if (s.apr.size() < 8) {
      out.lTabelleFehlt = true;
      continue;
    }
    s.ain = punkte(rec, carried && sLeer);
    s.n = static_cast<int>(num(s.apr[6][2]).whole());
    s.A1 = num(s.apr[5][0]);
    s.A2 = num(s.apr[6][0]);
    s.G = num(s.apr[7][2]) / 100;
    const grading::PageOutcome& o = ergebnis(p);

    if (lPart2 && p == 1) {
      // A kept page holds its discussion in the last row of the layout it was graded with.
      const int n = carried ? grading::keptDiscussionRow(rec, s.apr) : std::clamp(s.n, 0, 5);
      const Exact Wn = s.W(n) / 100;
      const Exact eins_Wn = Exact(1) - Wn;
      const Exact f1 = lNeu ? frac(5, 2) : Exact(1);
      kundenGewicht = o.weight / 100;
      // A row of page 1 from its examiner values, multiplier and factor.
      auto zeile = [&](int r, const std::array<Exact, 3>& e, const Exact& mult, const Exact& faktor) {
        for (int i = 0; i < 3; ++i) t.zahl(r, 2 + i, e[static_cast<size_t>(i)]);
        t.zahl(r, 5, R(t.val(r, 2) + t.val(r, 3) + t.val(r, 4), 2));
        t.zahl(r, 6, R(mult, 2));
        t.zahl(r, 7, R(t.val(r, 5) * mult, 2));
        t.zahl(r, 8, R(Exact(300) * mult, 2));
        t.zahl(r, 9, faktor);
        t.zahl(r, 10, R(t.val(r, 7) * faktor, 2));
        t.zahl(r, 11, R(Exact(300) * mult * faktor, 2));
        if (t.val(r, 11).isZero()) t.null(r, 12);
        else t.zahl(r, 12, R(t.val(r, 10) * 100 / t.val(r, 11), 2));
        t.note(r);
      };
      auto carriedValues = [&](bool discussion) { return grading::keptExaminerValues(d.STORED, 1, discussion); };
      // A group without weighted sub-areas has no points to show.
      auto pointValues = [&](int k) {
        return std::array<Exact, 3>{R(s.P(k, 1), 2), R(s.P(k, 2), 2), R(s.P(k, 3), 2)};
      };
      // The result row of page 1 (the customer order, the IT trades' part A):
      // where its rows show the whole page, each column is the sum of the
      // rows above as printed (132,38 + 81,00 points: 213,38), and the per
      // cent is that of the summed points and maximum, beside the page's
      // grade. A kept page shows the result it was graded with instead (its
      // rows are the examiners' values stored with it, which need not add up
      // to that result), as does an IT page with more sub-areas than its
      // three rows: its points of 300 times the factor, and its per cent.
      auto ergebnisZeile = [&](int r, int von, int bis, const Exact& faktor, bool zeilenDecken) {
        for (int c : {7, 8, 10, 11}) {
          Exact sum;
          for (int i = von; i <= bis; ++i) sum += t.val(i, c);
          t.zahl(r, c, R(sum, 2));
        }
        t.zahl(r, 9, faktor);
        if (zeilenDecken) {
          t.text(r, 13, note(zeileDerEingabe(1).grade));
          t.text(r, 14, NOTETEXT(t.str(r, 13)));
          t.zahl(r, 12, num(o.percent));
          prozent(r, num(o.percent));
        } else {
          seitenErgebnis(r, 1, faktor);
          // Columns 8 and 11 stay the sums of the rows' maxima, and the
          // points beside them are the per cent of those maxima, so that
          // points / maximum = per cent; the points of 300 ("err.Punkte")
          // are then the points over the factor.
          if (t.val(r, 11) > Exact() && R(t.val(r, 10) * 100 / t.val(r, 11), 2) != R(t.val(r, 12), 2)) {
            t.zahl(r, 10, R(t.val(r, 12) * t.val(r, 11) / 100, 2));
            t.zahl(r, 7, R(t.val(r, 12) * t.val(r, 8) / 100, 2));
          }
          if (!faktor.isZero()) t.zahl(r, 7, R(t.val(r, 10) / faktor, 2));
        }
        t.zahl(r, 2, kundenGewicht);
        t.zahl(r, 3, R(t.val(r, 12) * t.val(r, 2), 4));
      };
      // A kept page prints the rows its kept result comes from, under the
      // table it was graded with, so that its result row is their sum, as on
      // an examined page: its examined points, or (trades 1 to 5) the
      // examiners' values stored with it, 70 % task and 30 % discussion.
      // Where no rows give its result (the stored weighted points alone), it
      // prints that result without rows and says so in place of their sums.
      using Quelle = grading::KeptPage::Source;
      const Quelle quelle = carried && keptFits[0] ? grading::keptPage(ctx, 1, rec, S, o.weight, &s.apr).source
                                                   : Quelle::Points;
      const bool ausPunkten = !carried || (keptFits[0] && quelle == Quelle::Points);
      const bool ausWerten = carried && keptFits[0] && quelle == Quelle::Examiners && !lItBeruf;
      const bool ohneZeilen = carried && keptFits[0] && !ausPunkten && !ausWerten;
      const bool zeilenDecken = (ausPunkten && (!lItBeruf || n == 3)) || ausWerten;
      if (!lItBeruf) {
        // Work part: sub-areas 1 to n-1 averaged by their weights.
        std::array<Exact, 3> a{};
        Exact sw;
        for (int k = 1; k <= n - 1; ++k) {
          for (int e = 1; e <= 3; ++e) a[static_cast<size_t>(e - 1)] += s.P(k, e) * s.W(k) / 100;
          sw += s.W(k) / 100;
        }
        t.text(1, 1, s.name());
        const Exact anteil = ausWerten ? frac(7, 10) : eins_Wn;
        zeile(1, !ausPunkten ? carriedValues(false) : std::array<Exact, 3>{sw.isZero() ? Exact() : R(a[0] / sw, 2),
                                                                      sw.isZero() ? Exact() : R(a[1] / sw, 2),
                                                                      sw.isZero() ? Exact() : R(a[2] / sw, 2)},
              anteil, f1);
        if (sw.isZero() && ausPunkten)
          for (int c = 2; c <= 4; ++c) t.null(1, c);
        t.text(2, 1, QStringLiteral("Fachgespräch"));
        // The stored sums keep the points of row 5: where the layout the kept page was
        // graded with has its discussion in another row, that row's points.
        bool gespraech = false;
        for (int e = 1; e <= 3 && n >= 1; ++e) gespraech = gespraech || !s.ain.at(3 * (n - 1) + e).trimmed().isEmpty();
        const bool gespeichert = grading::keptDiscussionStored(d.STORED);
        zeile(2, ausWerten || (!ausPunkten && (gespeichert || !gespraech)) ? carriedValues(true) : pointValues(n),
              ausWerten ? frac(3, 10) : Wn, f1);
        // Result of the customer order.
        t.text(3, 1, QStringLiteral("Ergebnis ") + QStringLiteral("Kundenauftrag"));
        ergebnisZeile(3, 1, 2, f1, zeilenDecken);
      } else {
        // The stored sums hold one value per examiner over all task rows and the points
        // of row 5, which the IT layout does not use for its discussion: a kept
        // part A shows the rows of its stored points where the record has them.
        bool punkteDa = false;
        for (int i = 1; i <= 15; ++i) punkteDa = punkteDa || !s.ain.at(i).trimmed().isEmpty();
        const bool ausSummen = !ausPunkten && !punkteDa;
        for (int k = 1; k <= 2; ++k) {
          t.text(k, 1, s.name());
          zeile(k, ausSummen ? carriedValues(false) : pointValues(k), s.W(k) / 100, Exact(1));
        }
        t.text(3, 1, QStringLiteral("Fachgespräch"));
        zeile(3, ausSummen ? carriedValues(true) : pointValues(n), Wn, Exact(1));
        t.text(4, 1, QStringLiteral("Ergebnis ") + QStringLiteral("Teil A"));
        ergebnisZeile(4, 1, 3, Exact(1), zeilenDecken);
      }
      if (carried && (!keptFits[0] || ohneZeilen)) {
        // No table fits the kept page: its rows show the examiners' points
        // and the per cent of each row (its points of 300), never a weight
        // of a foreign table; the result row is the stored result.
        // Without weights those cells stay empty; the result row is the
        // page's own: its points of 300 and their maximum on the row's scale.
        // No rows give the kept result: they show nothing but "übernommen".
        const int last = lItBeruf ? 3 : 2;
        for (int r = 1; r <= last; ++r) {
          if (ohneZeilen) {
            for (int c = 2; c <= 14; ++c) t.text(r, c, QStringLiteral(" "));
            t.text(r, 5, QStringLiteral("übernommen"));
            continue;
          }
          for (int c : {6, 7, 8, 10, 11}) t.text(r, c, QStringLiteral(" "));
          t.zahl(r, 12, R(t.val(r, 5) / 3, 2));
          t.note(r);
        }
        const Exact faktor = t.val(last + 1, 9);
        t.zahl(last + 1, 7, R(num(o.sum), 2));
        t.zahl(last + 1, 8, Exact(300));
        t.zahl(last + 1, 10, R(t.val(last + 1, 7) * faktor, 2));
        t.zahl(last + 1, 11, R(Exact(300) * faktor, 2));
        prozent(last + 1, num(o.percent));
        t.zahl(last + 1, 3, R(t.val(last + 1, 12) * t.val(last + 1, 2), 4));
      }
      continue;
    }

    // An ordinary page: page row r and its additional row r + 1.
    const int r = !lPart2 ? 2 * p - 1 : (lItBeruf ? 2 * p + 1 : 2 * p);
    const int r1 = r + 1;
    const int n = std::clamp(s.n, 0, 5);
    t.text(r, 1, s.name());
    if (carried) {
      const std::array<Exact, 3> werte = grading::keptExaminerValues(d.STORED, p, false);
      for (int e = 1; e <= 3; ++e) t.zahl(r, 1 + e, werte[static_cast<size_t>(e - 1)]);
    } else {
      for (int e = 1; e <= 3; ++e) {
        Exact sum;
        for (int k = 1; k <= n; ++k) sum += s.P(k, e) * s.W(k) / 100;
        t.zahl(r, 1 + e, sum);
      }
    }
    const Exact m = lPart2 ? Exact(2) : Exact(1);
    t.zahl(r, 5, R(t.val(r, 2) + t.val(r, 3) + t.val(r, 4), 2));
    t.zahl(r, 6, m);
    t.zahl(r, 7, R(t.val(r, 5) * m, 2));
    t.zahl(r, 8, R(Exact(300) * m, 2));
    t.text(r1, 1, lPart2 ? QStringLiteral("mündlich") : QStringLiteral("sit.GesprPhase"));
    // The conversation phases that took place, each with its own weight: the
    // examiners' weighted points over the weights of those phases together.
    Exact phasen;
    if (!lPart2 && s.ain.flag1) phasen += s.A1 / 100;
    if (!lPart2 && s.ain.flag2) phasen += s.A2 / 100;
    if (!lPart2 && !phasen.isZero()) {
      // Each examiner's conversation points: those of the phase held as
      // entered, or the average of the two phases, each phase with its own
      // weight (the plain average where both weigh the same). The row adds up
      // as printed: the sum is the sum of the three columns, and the sum
      // times the phases' weights (printed with the decimals they have) is
      // the row's points. Those are the examiners' weighted points together
      // (the exact averages times the weights), which the entry page counts
      // where the phases weigh whole per cents: where the averages each
      // rounded alone would put the row a cent beside them, they are printed
      // to the cent that gives them (aufDenCent). Phases of 20 and 25 with averages of 53,333,
      // 54,444 and 63,444 (77,05 points) print 53,33, 54,45 and 63,44:
      // 171,22 x 0,45 = 77,05, where 171,21 x 0,45 = 77,04 would put the
      // page's points of 300 printed beside the rows a cent above them.
      const Exact g1 = s.ain.flag1 ? s.A1 : Exact(), g2 = s.ain.flag2 ? s.A2 : Exact();
      std::array<Exact, 3> schnitt{};
      if (!(g1 + g2).isZero())
        for (int e = 1; e <= 3; ++e)
          schnitt[static_cast<size_t>(e - 1)] = (s.P(15 + e) * g1 + s.P(18 + e) * g2) / (g1 + g2);
      const Exact gespraech = R((schnitt[0] + schnitt[1] + schnitt[2]) * phasen, 2);
      schnitt = aufDenCent(schnitt, [&](const Exact& summe) { return R(summe * phasen, 2) == gespraech; });
      for (int e = 1; e <= 3; ++e) t.zahl(r1, 1 + e, schnitt[static_cast<size_t>(e - 1)]);
      t.zahl(r1, 5, R(t.val(r1, 2) + t.val(r1, 3) + t.val(r1, 4), 2));
      t.zahl(r1, 7, R(t.val(r1, 5) * phasen, 2));
      t.text(r1, 6, gewichtText(phasen, t.val(r1, 5), t.val(r1, 7)));
      t.zahl(r1, 8, R(Exact(300) * phasen, 2));
    } else if (lPart2 && s.ain.flag1) {
      for (int e = 1; e <= 3; ++e) t.zahl(r1, 1 + e, R(s.P(15 + e), 2));
      t.zahl(r1, 5, R(s.P(16) + s.P(17) + s.P(18), 2));
      t.zahl(r1, 6, Exact(1));
      t.zahl(r1, 7, R(t.val(r1, 5), 2));
      t.zahl(r1, 8, Exact(300));
    } else if (anyFlag) {
      if (lPart2) t.zahl(r1, 6, Exact(1));
      else t.null(r1, 6);
      t.zahl(r1, 7, R(t.val(r, 5) * t.val(r1, 6), 2));
      t.zahl(r1, 8, R(Exact(300) * t.val(r1, 6), 2));
    } else {
      t.zahl(r1, 8, Exact());
    }
    Exact f;
    if (!lPart2) f = s.G;
    else if (p == 4) f = lNeu ? Exact(1) : frac(1, 2);
    else f = lNeu ? frac(5, 4) : Exact(1);
    const bool exemptPage = lPart2 && p == 4 && wiso;
    if (exemptPage) {
      t.null(r1, 9);
      t.null(r1, 11);
      if (anyFlag) t.null(r1, 10);
      else t.zahl(r1, 10, R(t.val(r, 7) * f, 2));
      t.zahl(r1, 12, Exact());
      t.text(r1, 13, QStringLiteral("X"));
      t.text(r1, 14, QStringLiteral("WiSo befreit"));
    } else {
      t.zahl(r1, 9, f);
      // Part 2 counts the written points twice and, where any page had an
      // oral examination, the oral row once; part 1 is on the 300-point scale.
      const Exact c = !lPart2 ? Exact(1) : anyFlag ? t.val(r1, 6) + t.val(r, 6) : t.val(r, 6);
      t.zahl(r1, 11, R(Exact(300) * c * f, 2));
      seitenErgebnis(r1, p, c * f);
      // A part-1 page whose conversation phases count: its points of 300
      // are its work and conversation rows over 1 + the phases' weights,
      // rounded to the cent as its entry page reports and its save weighs
      // them, and its total is those points times the factor. The page row
      // shows them as its "Punkte" (its factor columns stay empty), so that
      // the total follows from the figures printed beside it: (219,00 +
      // 107,80) / 1,45 = 225,38 of 300, x 0,25 = 56,35 (the unrounded
      // 225,3793 x 0,25 would read 56,34).
      if (!lPart2 && !phasen.isZero() && !o.sum.trimmed().isEmpty()) t.zahl(r, 10, num(o.sum));
      // With an oral examination the page's points are its two rows' points
      // (the written ones twice, the oral once) on the row's scale, summed
      // exactly: the page's result of 300 has been rounded to two decimals
      // after a division by three, which three times over lies beside them.
      // A kept page's rows are its stored examiners' values: their sum
      // counts too, also where the kept result adds the examiners' rounded
      // values (58,67 three times: 176,01 beside the rows' 348 + 180 = 528),
      // so that the points shown add up from the rows shown.
      const Exact rows = t.val(r, 7) + t.val(r1, 7);
      if (lPart2 && s.ain.flag1) t.zahl(r1, 10, R(rows * f, 2));
      prozent(r1, num(o.percent));
    }
    if (lPart2) block2Gewicht += o.weight / 100;
  }

  bool teil2 = true, gesamt = true, ohneEntscheidung = false;
  if (!lPart2) {
    // The part's points and maximum: the sums of the pages' total rows (a
    // page row's "Punkte" are the page's points of 300, counted in its total).
    Exact s10, s11;
    for (int p = 1; p <= 5; ++p) {
      s10 += t.val(2 * p, 10);
      s11 += t.val(2 * p, 11);
    }
    t.text(11, 1, QStringLiteral("Teil 1"));
    t.zahl(11, 10, R(s10, 2));
    t.zahl(11, 11, R(s11, 2));
    t.zahl(11, 2, lItBeruf ? Exact(1) : frac(2, 5));
    const grading::PanelRow& summe = g.panel1.total();
    if (summe.filled()) {
      // The part result and the credit as the entry window shows and stores them.
      t.zahl(11, 12, num(summe.percent));
      t.text(11, 13, note(summe.grade));
      t.text(11, 14, NOTETEXT(t.str(11, 13)));
      t.zahl(11, 3, num(g.credit));
    } else {
      // A page without points: the entry window shows no total; the record shows what there is.
      if (t.val(11, 11).isZero()) t.null(11, 12);
      else t.zahl(11, 12, R(t.val(11, 10) / t.val(11, 11) * 100, 2));
      t.note(11);
      t.zahl(11, 3, R(t.val(11, 12) * t.val(11, 2), 2));
    }
  } else {
    const int RR = lItBeruf ? 11 : 10;
    const grading::Part2Panel& panel = g.panel2;
    // An area of block 2 without points leaves the record without totals,
    // and area 1 without points without a part-2 result, and so without a
    // verdict of today (grading::NoVerdict::Incomplete): the summary rows
    // then show the sums their rows give and no per cent, grade, share or
    // decision of a result the record does not have.
    ohneEntscheidung = g.part2 && (!panel.totals() || !panel.page(1).filled());
    const bool blockErgebnis = panel.totals();
    t.text(RR, 1, QStringLiteral("Ergebnis ") + (lItBeruf ? QStringLiteral("Teil 2") : QStringLiteral("Block 2")));
    Exact s10, s11;
    const int von = lItBeruf ? 5 : 4;
    for (int r = von; r <= von + 5; ++r) {
      s10 += R(t.val(r, 10), 2);
      s11 += R(t.val(r, 11), 2);
    }
    // The block's per cent is the entry grading's: the pages' points over
    // their maxima, each page with its own weight (the value of the window,
    // the result list, the records and the certificates). The rows above
    // weigh the pages by the table's factors (2008: 1,25/1,25/1). Where the
    // page weights are in the proportions of the rows' maxima (the standard
    // tables), the rows' sums give that per cent up to rounding: columns 10
    // and 11 are the sums of the rows as printed and the per cent is theirs,
    // beside the engine's grade (at a grade limit the engine's per cent
    // stays, as on every row). Where they are not, the rows cannot show the
    // block's result: column 11 stays the sum of the rows' maxima and column
    // 10 is the block's points on that scale, the per cent of column 11, so
    // that the three columns agree (points / maximum = per cent).
    Exact bp, bm;
    bool anteilig = true;
    for (int k = 2; k <= 4; ++k) {
      bp += num(panel.page(k).points);
      bm += num(panel.page(k).max);
    }
    for (int k = 2; k <= 4; ++k)
      anteilig = anteilig && num(panel.page(k).max) * s11 == R(t.val(von + 2 * k - 3, 11), 2) * bm;
    const Exact blockPercent = bm > Exact() ? R(bp * 100 / bm, 2) : Exact();
    if (blockErgebnis && !anteilig && s11 > Exact() && bm > Exact() && R(s10 * 100 / s11, 2) != blockPercent)
      s10 = R(blockPercent * s11 / 100, 2);
    t.zahl(RR, 10, s10);
    t.zahl(RR, 11, s11);
    t.zahl(RR, 2, block2Gewicht);
    if (blockErgebnis) {
      t.zahl(RR, 12, blockPercent);
      t.text(RR, 13, note(panel.block2().grade));
      t.text(RR, 14, NOTETEXT(t.str(RR, 13)));
      if (anteilig && bm > Exact()) prozent(RR, blockPercent);
      t.zahl(RR, 3, t.val(RR, 12) * t.val(RR, 2));
    }
    const int erste = lItBeruf ? 4 : 3;
    // Area 1 without points has no result: no share of it either.
    if (!panel.page(1).filled()) t.text(erste, 3, QStringLiteral(" "));
    t.text(RR + 1, 1, lItBeruf ? QStringLiteral("Gesamtergebnis") : QStringLiteral("Teil 2"));
    if (!ohneEntscheidung) {
      // The part-2 result the window shows: one per cent with its grade.
      const grading::PanelRow& teil2 = panel.total();
      t.zahl(RR + 1, 12, num(teil2.percent));
      t.text(RR + 1, 13, note(teil2.grade));
      t.text(RR + 1, 14, NOTETEXT(t.str(RR + 1, 13)));
    }
    if ((lItBeruf || wiso) && panel.totals() && panel.total().filled()) {
      // The part-2 result (the IT trades' final value) is the per cent of what
      // can be reached: area 1 (part A) and block 2 (part B) weigh by their
      // maxima (exempt from WiSo, e.g. 150 and 120 of 270, or 125 and 125 of
      // 250 under the 2008 table: 0,50 and 0,50), area 1's share is taken
      // from its points and block 2's is what area 1's leaves of the result
      // (grading::itSharesOf), as the window shows them; the record's
      // formula "per cent x weight + per cent x weight" gives the result.
      const Exact maxA = num(panel.page(1).max), max = num(panel.total().max);
      if (max > Exact()) {
        const grading::ItShares shares =
            grading::itSharesOf(num(panel.page(1).points), max, num(panel.total().percent));
        t.zahl(erste, 2, maxA / max);
        t.zahl(erste, 3, shares.a);
        t.zahl(RR, 2, (max - maxA) / max);
        t.zahl(RR, 3, shares.b);
      }
    }

    if (!lItBeruf) {
      t.text(12, 1, QStringLiteral("Teil 1"));
      t.text(15, 1, QStringLiteral("T1-WiSo befreit"));
      t.zahl(15, 2, grading::part1PercentOf(d.STORED));
      t.zahl(12, 2, frac(2, 5));
      // The part-1 per cent with the part-1 grade, exempt from WiSo too: the
      // part-1 grade is one on every road. The value divided by 0,9
      // appears only as what it is, the credit part 2 counts (column 3: the
      // stored one, divided by 0.9 while exempt, "T1B" of the record), never
      // as the part-1 per cent beside a grade of another value.
      t.zahl(12, 12, t.val(15, 2));
      t.zahl(12, 3, num(grading::part2Credit(d.STORED.part1Share, reach)));
      // Exempt from WiSo the credit counts divided by what can be reached:
      // the row's weight is 0,40 divided by it, written with the decimals
      // that make weight x per cent give the credit beside it.
      if (wiso) t.text(12, 2, grading::rowWeightText(frac(2, 5) / reach, t.val(12, 12), t.val(12, 3)));
      // The grade of the part-1 points, as part 1 itself grades them, not of
      // the rounded per cent beside it (200,99 of 300: 67,00 %, grade 4).
      t.text(12, 13, grading::storedPart1Grade(d.TEIL1, d.G5_G, d.STORED.part1Share, t.val(12, 12)));
      if (!wiso) {
        t.text(15, 1, QStringLiteral(" "));
        t.text(15, 2, QStringLiteral(" "));
      }
      t.text(12, 14, NOTETEXT(t.str(12, 13)));
      t.text(13, 1, QStringLiteral("Gesamtergebnis"));
      t.zahl(13, 2, frac(3, 5));
      if (!ohneEntscheidung) {
        // The two shares add up to the final value printed (the grading
        // engine's: the credit to the cent, the part-2 share the rest).
        const grading::FinalShares shares = grading::finalSharesOf(t.val(12, 3), num(panel.finalValue()));
        t.zahl(12, 3, shares.part1);
        t.zahl(13, 3, shares.part2);
        t.zahl(13, 12, num(panel.finalValue()));
        if (wiso) t.text(12, 2, grading::rowWeightText(frac(2, 5) / reach, t.val(12, 12), t.val(12, 3)));
        t.text(13, 13, NOTE(R(t.val(13, 12), 2), 1));
        t.text(13, 14, NOTETEXT(t.str(13, 13)));
      }
    }

    // Exempt from WiSo the rows weigh fractions of what can be reached (0,40
    // / 0,94, 0,60 x 270 / 300 / 0,94, 150 of 270): each weight is printed
    // with the decimals (at most four) that make it times the value printed
    // beside it give the share printed (the Gesamtergebnis row's value is
    // the part-2 per cent of row 11), as the record and the certificate
    // show them.
    if (wiso && !ohneEntscheidung) {
      auto beside = [&](int r, const Exact& weight, int valueRow) {
        if (t.at(r, 3).art == Zelle::Zahl && t.at(valueRow, 12).art != Zelle::Null)
          t.text(r, 2, grading::rowWeightText(weight, R(t.val(valueRow, 12), 2), t.val(r, 3)));
      };
      beside(erste, t.val(erste, 2), erste);
      beside(RR, t.val(RR, 2), RR);
      if (!lItBeruf) {
        const Exact max = num(panel.total().max);
        if (max > Exact()) beside(13, frac(3, 5) * max / 300 / reach, 11);
      }
    }

    // The pass decision of the entry grading, criterion by criterion.
    const bool summen = g.part2 && panel.totals();
    const grading::PassOutcome pass = summen ? g.pass : grading::judgePass(ctx, panel.passArray(), true, g.kunden);
    for (int r = 1; r <= 14; ++r) {
      const Exact grade = num(t.str(r, 13));
      if (t.at(r, 13).art == Zelle::Text && grade > Exact() && grade < Exact(5)) t.text(r, 15, QStringLiteral("X"));
    }
    teil2 = summen && pass.part2Passed();
    gesamt = summen && pass.passed;
    // Without a verdict the rows say so instead of "nicht bestanden", no
    // criterion of the decision marks a row, and no certificate is taken.
    const QString nicht = ohneEntscheidung ? QStringLiteral("nicht kpl. erfasst") : QStringLiteral("nicht bestanden");
    if (ohneEntscheidung) {
      teil2 = gesamt = false;
      for (int r : {RR, RR + 1, 13}) t.text(r, 15, QStringLiteral(" "));
      t.text(lItBeruf ? RR + 1 : 11, 14, nicht);
      if (!lItBeruf) t.text(13, 14, nicht);
    } else if (!lItBeruf) {
      // Compensation: with the grades and the threshold of block 2 (part 2) met, every page of block 2 counts as passed.
      if (pass.grades && pass.threshold)
        for (int r = 4; r <= 9; ++r) t.text(r, 15, QStringLiteral("X"));
      if (!pass.order)
        for (int r = 1; r <= 3; ++r) t.text(r, 15, QStringLiteral(" "));
      if (!teil2) {
        t.text(11, 14, nicht);
        t.text(11, 15, QStringLiteral(" "));
      }
      if (!gesamt) {
        t.text(13, 14, nicht);
        t.text(13, 15, QStringLiteral(" "));
      }
    } else {
      // The IT trades pass with part A and part B each at least 75 of 150:
      // the rows of the parts are marked passed by that rule, not by their
      // grade, in both directions (part B with 83,83 of 150 passes also where
      // its points give grade 5 of its maximum).
      if (summen) {
        t.text(4, 15, pass.order ? QStringLiteral("X") : QStringLiteral(" "));
        t.text(11, 15, pass.threshold ? QStringLiteral("X") : QStringLiteral(" "));
      }
      if (!gesamt) {
        t.text(12, 14, nicht);
        t.text(12, 15, QStringLiteral(" "));
      }
    }
  }
  out.lTeil2Bestanden = teil2;
  out.lGesamtBestanden = gesamt;
  out.lOhneEntscheidung = ohneEntscheidung;
  out.R = t.texte();
  out.R.setOhneEntscheidung(ohneEntscheidung);
  if (!lPart2)
    for (int p = 1; p <= pages; ++p) {
      const grading::PageOutcome& o = ergebnis(p);
      const QString sum = o.sum.trimmed();
      if (!sum.isEmpty()) out.R.setSeitenPunkte(p, num(sum).text(2));
      // Each examiner's points: the page's slots 45 to 47, as its window shows them.
      if (!o.missing)
        for (int e = 1; e <= 3; ++e) out.R.setPrueferPunkte(p, e, o.result[44 + e].text(2));
    }
  return out;
}

NSDATEN nsDatenAusSatz(const xbase::Table& db, bool lPart2) {
  NSDATEN d;
  d.VNEU = db.getLogical(QStringLiteral("VNEU"));
  d.WH = db.getString(QStringLiteral("WH"));
  d.G5_G = db.getString(QStringLiteral("G5_G"));
  d.G4_G = db.getString(QStringLiteral("G4_G"));
  d.STORED = grading::storedFigures(db, lPart2);
  d.VPJAHR = db.getString(QStringLiteral("VPJAHR"));
  d.BERUF = db.getString(QStringLiteral("BERUF")).trimmed();
  d.JAHR_G = db.getString(QStringLiteral("JAHR_G"));
  d.ANFORD = db.getString(QStringLiteral("ANFORD"));
  if (lPart2)
    for (int p = 1; p <= 5; ++p) d.TEIL1[static_cast<size_t>(p - 1)] = db.getString(QStringLiteral("G%1").arg(p));
  for (int p = 1; p <= (lPart2 ? 4 : 5); ++p)
    d.SEITE[static_cast<size_t>(p - 1)] =
        db.getString(QStringLiteral("G") + QString::number(p) + (lPart2 ? QStringLiteral("_G") : QString()));
  return d;
}

bool GEWICHTEGLEICH(const grading::TextRows& all, const xbase::Table& t) {
  const QString g5g = t.getString(QStringLiteral("G5_G"));
  for (int k = 1; k <= 4; ++k)
    // A kept area keeps the weight it was graded with.
    if (grading::storedWeightDiffers(g5g, k, t.getString(QStringLiteral("G%1_G").arg(k)),
                                     grading::Exact::parse(all.value(26 + k).value(2))))
      return false;
  return true;
}

TEIL2WICHTUNG TEIL2WICHTUNGEN(desktop::Window* owner, const grading::GradingContext& context,
                              const xbase::Table& t, grading::TextRows* rows) {
  const QString name = t.getString(QStringLiteral("NAME")).trimmed();
  const QString crlf = QStringLiteral("\r\n");
  const QString trade = t.getString(QStringLiteral("BERUF")).trimmed();
  const QString period = t.getString(QStringLiteral("JAHR_G"));
  const bool withA = grading::gradedBy2008Table(true, grading::recordTradeOf(trade, context.currentTrade),
                                                t.getLogical(QStringLiteral("VNEU")));
  *rows = grading::weightRows(context, QStringLiteral("1"), true, period, true, trade, withA).rows;
  if (rows->size() < 31) {
    // A table behind a link (its period folder or the table itself) is not
    // missing: the reading has named the link once, and each examinee is told
    // that his table is not read. A box calling it missing would lead the
    // clerk to replace the administrator's link.
    const QString file = grading::weightTableName(period.trimmed(), true, trade.isEmpty() ? context.currentTrade : trade, withA,
                                                  context.currentTrade);
    const bool linked =
        !grading::linkedWeightTableText(context.dataPath.isEmpty() ? G().GCDATENPFAD : context.dataPath,
                                        period.trimmed(), file.section(u'\\', 1) + QStringLiteral(".DBF"))
             .isEmpty();
    FEHLERBOX(owner, QStringLiteral("Fehler"),
              name + crlf +
                  (linked ? QStringLiteral("die Gruppendefinitionsdatei für den Zeitraum der Prüfung wird nicht "
                                           "gelesen: sie liegt hinter einer Verknüpfung.")
                          : QStringLiteral("die Gruppendefinitionsdatei fehlt für den Zeitraum der Prüfung.")));
    return TEIL2WICHTUNG::TabelleFehlt;
  }
  G().GLWISOFREI = t.getString(QStringLiteral("G4_G")).startsWith(u'F');
  if (!G().GLWISOFREI && !GEWICHTEGLEICH(*rows, t)) {
    FEHLERBOX(owner, QStringLiteral("Fehler"),
              name + crlf +
                  QStringLiteral("Die Werte der Wichtungen stimmen nicht. Vermutlich wurde die Verordnung für diesen "
                                 "Prüfling umgeschaltet.") +
                  crlf + QStringLiteral("Rechnen und speichern Sie im T2-Dialog neu."));
    return TEIL2WICHTUNG::Abweichend;
  }
  return TEIL2WICHTUNG::Ok;
}

GRUPPENQUELLE gruppenQuelle(const grading::GradingContext& context, const QString& period, bool lPart2) {
  return [context, period, lPart2](int page, bool withA, bool wisoFree) {
    grading::GradingContext c = context;
    c.shortMissingNotice = true;
    c.wisoFree = wisoFree;
    return grading::weightRows(c, QString::number(page), false, period, lPart2, QString(), withA).rows;
  };
}

} // namespace qv::druck
