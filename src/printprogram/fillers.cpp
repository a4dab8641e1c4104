/*
 * Builds bookmark-name/text pair lists for four Word forms, a record and a certificate, each in an
 * Elektroniker and an Informationselektroniker layout, from a candidate (PRUEFLING) and a result
 * table (ERGEBNIS), then types each text at its bookmark. Each DRUCK_ entry point hands its pair
 * builder to fill. fill takes the Word handle, the candidate and a freshly fetched result table
 * from the FORMULARQUELLE, lets TEXTMARKE write the pairs, and reports any bookmarks the form
 * lacks. ERGEBNIS is a 1-based text grid that gives an empty string for out-of-range reads and
 * ignores out-of-range writes, so builders read cells without checks. lQV selects one of two
 * layouts, and lBestanden with the verdict flag decides the pass/fail marks and which address
 * blocks appear.
 */
#include "printprogram/fillers.h"

#include "grading/exact.h"
#include "grading/grades.h"
#include "platform/desktop/interaction.h"
#include "printprogram/vba_word.h"
#include "settings/globals.h"
#include "settings/strings.h"

namespace qv {

namespace {

using grading::Exact;
// Line separator inside multi-line bookmark texts; kopf also replaces it with a space to get a
// one-line trade title.
const QString kCrLf = QStringLiteral("\r\n");

Exact val(const QString& text) { return Exact::parse(text); }
// Computed numbers as the print program writes them: decimal comma, two decimals.
QString two(const Exact& v) { return v.text(2); }
// A whole number (rounded half away from zero) without decimals.
QString whole(const Exact& v) { return v.text(0); }
QString num(int n) { return QString::number(n); }

// An invalid or null date gives an empty text rather than a formatted placeholder.
QString dateText(const QDate& d) { return d.isValid() ? d.toString(QStringLiteral("dd.MM.yyyy")) : QString(); }

// "Elektroniker", "Elektronikerin" or "Elektroniker/-in" by the salutation.
QString withGender(const QString& base, const QString& anrede) {
  // Upper-casing makes "Herr", "HERR" and "herr" match alike; HERR is tested first, and any other
  // salutation, empty included, falls through to the "/-in" form.
  const QString upper = anrede.toUpper();
  if (upper.contains(u"HERR"_qs)) return base;
  if (upper.contains(u"FRAU"_qs)) return base + QStringLiteral("in");
  return base + QStringLiteral("/-in");
}

// Only trade codes "4" and "5" get the "für" wording; every other code, empty included, gets
// "Fachrichtung:".
bool fuerBeruf(const QString& code) { return code == u"4" || code == u"5"; }

// A period whose last two characters are "so" in any case gives "Sommer" plus its first four
// characters; any other ending gives "Winter". lQV reads JAHR_G instead of JAHR.
QString zeitraum(const PRUEFLING& p, bool lQV) {
  const QString period = (lQV ? p.JAHR_G : p.JAHR).trimmed();
  return (period.right(2).toUpper() == u"SO" ? QStringLiteral("Sommer") : QStringLiteral("Winter")) + QStringLiteral(" ") +
         period.left(4);
}

// A blank WH yields a single space, not an empty string. Otherwise the last character is the
// attempt and the first the part: "12" gives "2. Wiederholungsprüfung Teil 1", and "31" gives "1.
// Wiederholungsprüfung Teil 1 und 2".
QString wiederholung(const PRUEFLING& p) {
  const QString wh = p.WH.trimmed();
  if (wh.isEmpty()) return QStringLiteral(" ");
  return wh.right(1) + QStringLiteral(". Wiederholungsprüfung Teil ") +
         (wh.left(1) == u"3" ? QStringLiteral("1 und 2") : wh.left(1));
}

// Five CRLF-terminated lines: company, second company line, owner, street, then postal code and
// town separated by two spaces. Empty fields still leave their line, so the block keeps its
// height.
QString firmenblock(const PRUEFLING& p) {
  return p.FIRMA.trimmed() + kCrLf + p.FIRMA2.trimmed() + kCrLf + p.FINH.trimmed() + kCrLf + p.FSTRASSE.trimmed() + kCrLf +
         p.FPLZ.trimmed() + QStringLiteral("  ") + p.FORT.trimmed() + kCrLf;
}

// Four CRLF-terminated lines of the candidate, laid out like the company block.
QString adressblock(const PRUEFLING& p) {
  return p.ANREDE.trimmed() + kCrLf + p.NAME.trimmed() + kCrLf + p.STRASSE.trimmed() + kCrLf + p.PLZ.trimmed() +
         QStringLiteral("  ") + p.ORT.trimmed() + kCrLf;
}

// Salutation and the name turned round at its last comma ("Muster, Erika" -> " Erika Muster").
QString namenszeile(const PRUEFLING& p) {
  return p.ANREDE.trimmed() + QStringLiteral(" ") + DREHNAME(p.NAME.trimmed(), QStringLiteral(","));
}

// Collects pairs in call order, keeping duplicates; TEXTMARKE later writes them in that same
// order.
struct Pairs {
  TEXTMARKEN list;
  void operator()(const QString& name, const QString& text) { list.append({name, text}); }
};

// The pass marks X and Y of the records: neither without a verdict.
void passMarks(Pairs& add, bool lBestanden, bool ohneEntscheidung) {
  add(QStringLiteral("X"), lBestanden && !ohneEntscheidung ? QStringLiteral("X") : QStringLiteral(" "));
  add(QStringLiteral("Y"), lBestanden || ohneEntscheidung ? QStringLiteral(" ") : QStringLiteral("X"));
}

// The header pairs of a record, WH only for trades 1 to 5.
void kopf(Pairs& add, const PRUEFLING& p, const QString& beruf, bool lQV, bool withWh) {
  // BERUF keeps the title's line breaks, while BERUF1 carries the same title on one line.
  QString beruf1 = beruf;
  beruf1.replace(kCrLf, QStringLiteral(" "));
  add(QStringLiteral("BERUF"), beruf);
  add(QStringLiteral("FIRMA"), firmenblock(p));
  add(QStringLiteral("BERUF1"), beruf1);
  add(QStringLiteral("AZUBI"), adressblock(p));
  add(QStringLiteral("GEBDATUM"), dateText(p.GEBDATUM));
  add(QStringLiteral("LVDATUM"), dateText(p.LZ1DATUM));
  add(QStringLiteral("LBDATUM"), dateText(p.LZ2DATUM));
  add(QStringLiteral("AVNR"), p.AVNR.trimmed());
  if (withWh) add(QStringLiteral("WH"), wiederholung(p));
  add(QStringLiteral("ZEIT"), zeitraum(p, lQV));
}

// S, F, SF, HP and N of one page row of a part-2 record.
void seitenzeile(Pairs& add, const ERGEBNIS& R, int suffix, int row) {
  // Takes columns 5, 6, 7, 8 and 13 of the given row, with the suffix numbering the bookmarks
  // independently of the row.
  add(QStringLiteral("S%1").arg(suffix), R(row, 5));
  add(QStringLiteral("F%1").arg(suffix), R(row, 6));
  add(QStringLiteral("SF%1").arg(suffix), R(row, 7));
  add(QStringLiteral("HP%1").arg(suffix), R(row, 8));
  add(QStringLiteral("N%1").arg(suffix), R(row, 13));
}

// The three examiners' points, their sum and factor of one row: P1n, P2n, P3n, Sn, Fn.
void pruefer(Pairs& add, const ERGEBNIS& R, int n, int row) {
  add(QStringLiteral("P1%1").arg(n), R(row, 2));
  add(QStringLiteral("P2%1").arg(n), R(row, 3));
  add(QStringLiteral("P3%1").arg(n), R(row, 4));
  add(QStringLiteral("S%1").arg(n), R(row, 5));
  add(QStringLiteral("F%1").arg(n), R(row, 6));
}

// Multiplies column 8 of row a by column 9 of row b and prints it without decimals. For example,
// 7,5 and 3 give 22,5, which prints as 23.
QString hpProdukt(const ERGEBNIS& R, int a, int b) { return whole((val(R(a, 8)) * val(R(b, 9))).rounded(0)); }

void melde(FORMULARQUELLE& q, const QString& caption, const QString& text) {
  desktop::infoBox(desktop::widgetOf(q.fenster()), caption, text);
}

// Reads the current trade code and trade name list from the globals on every call.
BERUFSANGABEN beruf() { return {G().GCBERUF, G().GABERUFE}; }

} // namespace

// The code is a 1-based index into aBerufe: "3" gives the third entry. A non-numeric code converts
// to 0, so it and any code past the list give an empty name.
QString BERUFSANGABEN::name() const {
  const int code = cBeruf.toInt();
  return code >= 1 && code <= aBerufe.size() ? aBerufe.at(code - 1) : QString();
}

// Every cell starts as a single space, so cells never set print as blank.
ERGEBNIS::ERGEBNIS() : cells_(kRows * kColumns, QStringLiteral(" ")) {}

// Out-of-range requests get a static empty string, so the returned reference always stays valid.
const QString& ERGEBNIS::operator()(int row, int column) const {
  static const QString empty;
  if (row < 1 || row > kRows || column < 1 || column > kColumns) return empty;
  // Row-major layout: row 2, column 3 is at index kColumns + 2.
  return cells_[(row - 1) * kColumns + (column - 1)];
}

void ERGEBNIS::set(int row, int column, const QString& text) {
  if (row >= 1 && row <= kRows && column >= 1 && column <= kColumns) cells_[(row - 1) * kColumns + (column - 1)] = text;
}

const QString& ERGEBNIS::seitenPunkte(int page) const {
  static const QString empty;
  return page >= 1 && page <= pagePoints_.size() ? pagePoints_[page - 1] : empty;
}

void ERGEBNIS::setSeitenPunkte(int page, const QString& text) {
  if (page >= 1 && page <= pagePoints_.size()) pagePoints_[page - 1] = text;
}

// Five pages of three examiners in one flat array: page 2, examiner 3 is at index 5.
const QString& ERGEBNIS::prueferPunkte(int page, int examiner) const {
  static const QString empty;
  return page >= 1 && page <= 5 && examiner >= 1 && examiner <= 3 ? examinerPoints_[(page - 1) * 3 + examiner - 1]
                                                                    : empty;
}

void ERGEBNIS::setPrueferPunkte(int page, int examiner, const QString& text) {
  if (page >= 1 && page <= 5 && examiner >= 1 && examiner <= 3) examinerPoints_[(page - 1) * 3 + examiner - 1] = text;
}

// "12,75" gives "12"; text without a comma is returned unchanged, and a leading comma gives an
// empty string.
QString VORKOMMA(const QString& cNumber) {
  const qsizetype comma = cNumber.indexOf(u',');
  return comma < 0 ? cNumber : cNumber.left(comma);
}

TEXTMARKEN NIEDERSCHRIFT_PAARE(const PRUEFLING& p, const ERGEBNIS& R, bool lQV, bool lBestanden, const BERUFSANGABEN& b) {
  Pairs add;
  // The title stays on one line with two spaces before "für"/"Fachrichtung", unlike the
  // certificate title, which breaks with CRLF.
  const QString title = withGender(QStringLiteral("Elektroniker"), p.ANREDE) +
                        (fuerBeruf(b.cBeruf) ? QStringLiteral("  für ") : QStringLiteral("  Fachrichtung: ")) + b.name();
  kopf(add, p, title, lQV, true);
  // In this layout rows 1 and 2 are page rows, row 3 holds the combined results, rows 4 to 9 come
  // in pairs, and rows 10 to 13 hold totals.
  if (lQV) {
    add(QStringLiteral("T1A"), R(12, 12));
    add(QStringLiteral("NT1"), R(12, 13));
    for (int e = 1; e <= 3; ++e) {
      add(QStringLiteral("P") + num(e) + QStringLiteral("1"), R(1, e + 1));
      add(QStringLiteral("P") + num(e) + QStringLiteral("5"), R(2, e + 1));
    }
    seitenzeile(add, R, 1, 1);
    seitenzeile(add, R, 5, 2);
    add(QStringLiteral("SFK"), R(3, 7));
    add(QStringLiteral("FA1"), R(1, 9));
    add(QStringLiteral("XPK"), R(3, 10));
    add(QStringLiteral("HPK"), R(3, 11));
    add(QStringLiteral("NK"), R(3, 13));
    add(QStringLiteral("KXP"), R(3, 10));
    add(QStringLiteral("KHP"), R(3, 11));
    add(QStringLiteral("KP0"), R(3, 12));
    add(QStringLiteral("KN"), R(3, 13));
    // Fail marks (X3 and X5, X7, X9 below) are filled only when not passed; a pass blanks them.
    add(QStringLiteral("X3"), lBestanden ? QStringLiteral(" ") : R(3, 15));
    for (int i = 2; i <= 4; ++i) {
      // For example, i=2 reads rows 4 and 5 into bookmarks numbered 2 and 6, and i=4 reads rows 8
      // and 9 into bookmarks numbered 4 and 8.
      const int a = 2 * i, bb = 2 * i + 1, k = i + 4;
      pruefer(add, R, i, a);
      add(QStringLiteral("SF%1").arg(i), R(a, 7));
      pruefer(add, R, k, bb);
      add(QStringLiteral("SF%1").arg(k), R(bb, 7));
      add(QStringLiteral("FA%1").arg(i), R(bb, 9));
      add(QStringLiteral("XP%1").arg(i), R(bb, 10));
      add(QStringLiteral("HP%1").arg(i), hpProdukt(R, a, bb));
      add(QStringLiteral("HP%1a").arg(i), R(bb, 11));
      add(QStringLiteral("N%1").arg(i), R(bb, 13));
      // The suffix is the row number bb, so the marks are named X5, X7 and X9.
      add(QStringLiteral("X%1").arg(bb), lBestanden ? QStringLiteral(" ") : R(bb, 15));
    }
    // Without a verdict there is no part result for the formula to give.
    const bool ohne = R.ohneEntscheidung();
    // For example, "R(3,12) x 0,50 + R(10,12) x 0,50", with each weight taken from column 2 of its
    // row and rounded to two decimals.
    add(QStringLiteral("FORMEL"), ohne ? QStringLiteral(" ")
                                       : R(3, 12) + QStringLiteral(" x ") + two(val(R(3, 2)).rounded(2)) +
                                             QStringLiteral(" + ") + R(10, 12) + QStringLiteral(" x ") +
                                             two(val(R(10, 2)).rounded(2)));
    add(QStringLiteral("SU1"), R(10, 12));
    // Shows "nicht bestanden" whenever column 14 of row 10 contains "nicht"; otherwise shows the
    // grade text in column 13.
    add(QStringLiteral("N7"), R(10, 14).contains(u"nicht"_qs) ? QStringLiteral("nicht bestanden") : R(10, 13));
    add(QStringLiteral("T2"), R(11, 12));
    add(QStringLiteral("T1"), R(12, 12));
    add(QStringLiteral("T1B"), R(12, 3));
    add(QStringLiteral("T2B"), R(13, 3));
    add(QStringLiteral("SU2"), R(13, 12));
    // Blank without a verdict; otherwise the row 13 grade if passed, else "nicht bestanden".
    add(QStringLiteral("N8"), ohne ? QStringLiteral(" ") : lBestanden ? R(13, 13) : QStringLiteral("nicht bestanden"));
    passMarks(add, lBestanden, ohne);
  } else {
    // Five pages, each read from an odd row a and the even row bb after it: rows 1/2 up to 9/10.
    // Column 6 of bb holds the weighting factor.
    for (int i = 1; i <= 5; ++i) {
      const int a = 2 * i - 1, bb = 2 * i;
      const QString factor = R(bb, 6);
      const bool plain = factor.trimmed().isEmpty();
      // The divisor is 1 plus the factor, or just 1 when no factor is entered, so the combined
      // value becomes a weighted mean.
      const Exact d = plain ? Exact(1) : Exact(1) + val(factor);
      // Each examiner's points as the entry window shows them; a table made
      // without them recombines its work and conversation cells.
      for (int c = 2; c <= 4; ++c) {
        const QString shown = R.prueferPunkte(i, c - 1);
        // For example, work 80, conversation 60 and factor 0,5 give (80 + 60 × 0,5) / 1,5 = 73,33.
        add(QStringLiteral("P%1%2").arg(c - 1).arg(i),
            !shown.isEmpty() ? shown
            : plain          ? R(a, c)
                             : two(((val(R(a, c)) + val(R(bb, c)) * val(factor)) / d).rounded(2)));
      }
      // The page's points as the entry window shows them; a table made
      // without them adds its work and conversation cells up.
      const QString seite = R.seitenPunkte(i).trimmed();
      // For example, sums 150 and 90 with factor 0,5 give 240 / 1,5 = 160,00; a stored page value
      // is reprinted with two decimals.
      add(QStringLiteral("S%1").arg(i),
          !seite.isEmpty() ? two(val(seite)) : two(((val(R(a, 7)) + val(R(bb, 7))) / d).rounded(2)));
      add(QStringLiteral("F%1").arg(i), R(bb, 9));
      add(QStringLiteral("SF%1").arg(i), R(bb, 10));
      add(QStringLiteral("M%1").arg(i), R(bb, 11));
      add(QStringLiteral("XP%1").arg(i), R(bb, 12));
      add(QStringLiteral("N%1").arg(i), R(bb, 13));
    }
    add(QStringLiteral("SF6"), NULLTRIM(R(11, 10), 1));
    add(QStringLiteral("M6"), NULLTRIM(R(11, 11), 1));
    add(QStringLiteral("XP6"), R(11, 12));
    // FA6 and MP6/MP7 are fixed at 1 and 100, whatever the table holds.
    add(QStringLiteral("FA6"), num(1));
    add(QStringLiteral("WP6"), R(11, 12));
    add(QStringLiteral("MP6"), QStringLiteral("100"));
    add(QStringLiteral("N6"), R(11, 13));
    add(QStringLiteral("WP7"), R(11, 12));
    add(QStringLiteral("MP7"), QStringLiteral("100"));
    add(QStringLiteral("N7"), R(11, 13));
    add(QStringLiteral("P100"), R(11, 12));
    add(QStringLiteral("P40"), R(11, 3));
  }
  return add.list;
}

// Without lQV only the header pairs are returned, and the header never carries WH in this layout.
TEXTMARKEN NIEDERSCHRIFT_IT_PAARE(const PRUEFLING& p, const ERGEBNIS& R, bool lQV, bool lBestanden, const BERUFSANGABEN& b) {
  Pairs add;
  kopf(add, p, withGender(QStringLiteral("Informationselektroniker"), p.ANREDE) + kCrLf + b.name(), lQV, false);
  if (!lQV) return add.list;
  for (int e = 1; e <= 3; ++e) {
    add(QStringLiteral("P") + num(e) + QStringLiteral("0"), R(1, e + 1));
    add(QStringLiteral("P") + num(e) + QStringLiteral("1"), R(2, e + 1));
    add(QStringLiteral("P") + num(e) + QStringLiteral("5"), R(3, e + 1));
  }
  // Rows 1 to 3 are page rows, numbered 0, 1 and 5 in the bookmarks; row 4 holds the combined
  // results.
  seitenzeile(add, R, 0, 1);
  seitenzeile(add, R, 1, 2);
  seitenzeile(add, R, 5, 3);
  add(QStringLiteral("SFK"), R(4, 7));
  add(QStringLiteral("HPK"), R(4, 11));
  add(QStringLiteral("NK"), R(4, 13));
  for (int i = 2; i <= 4; ++i) {
    // For example, i=2 reads rows 5 and 6, and i=4 reads rows 9 and 10; the factor comes from
    // column 10 here instead of 7.
    const int a = 2 * i + 1, bb = 2 * i + 2, k = i + 4;
    pruefer(add, R, i, a);
    pruefer(add, R, k, bb);
    add(QStringLiteral("SF%1").arg(i), R(bb, 10));
    add(QStringLiteral("HP%1").arg(i), hpProdukt(R, a, bb));
    add(QStringLiteral("HP%1a").arg(i), R(bb, 11));
    add(QStringLiteral("N%1").arg(i), R(bb, 13));
  }
  add(QStringLiteral("SU1"), R(11, 10));
  add(QStringLiteral("HPG"), R(11, 11));
  add(QStringLiteral("NG"), R(11, 13));
  passMarks(add, lBestanden, R.ohneEntscheidung());
  return add.list;
}

TEXTMARKEN ZEUGNIS_PAARE(const PRUEFLING& p, const ERGEBNIS& R, bool lQV, bool lBestanden, const BERUFSANGABEN& b) {
  Pairs add;
  const QString title = withGender(QStringLiteral("Elektroniker"), p.ANREDE) + kCrLf +
                        (fuerBeruf(b.cBeruf) ? QStringLiteral("für ") : QStringLiteral("Fachrichtung: ")) + b.name();
  add(QStringLiteral("BERUF"), title);
  if (lQV) {
    // A pass prints only the salutation and name. A failure prints the full address plus the
    // company block and the X fail marks, and gives no overall grade NOTE0.
    add(QStringLiteral("AZUBI"), lBestanden ? namenszeile(p) : adressblock(p));
    add(QStringLiteral("GEBDATUM"), dateText(p.GEBDATUM));
    if (lBestanden) add(QStringLiteral("NOTE0"), R(13, 14));
    else add(QStringLiteral("FIRMA"), firmenblock(p));
    // Points are printed without their decimal part; the grades are printed as stored.
    add(QStringLiteral("PT1"), VORKOMMA(R(12, 12)));
    add(QStringLiteral("NOTET1"), R(12, 14));
    add(QStringLiteral("PT2"), VORKOMMA(R(11, 12)));
    add(QStringLiteral("NOTET2"), R(11, 14));
    if (!lBestanden) {
      add(QStringLiteral("XT1"), R(12, 15));
      add(QStringLiteral("XT2"), R(11, 15));
    }
    // Rows 3, 5, 7 and 9 feed P1 to P4.
    for (int i = 1; i <= 4; ++i) {
      const int r = 2 * i + 1;
      add(QStringLiteral("P%1").arg(i), VORKOMMA(R(r, 12)));
      add(QStringLiteral("NOTE%1").arg(i), R(r, 14));
      if (!lBestanden) add(QStringLiteral("X%1").arg(i), R(r, 15));
    }
  } else {
    add(QStringLiteral("FIRMA"), firmenblock(p));
    add(QStringLiteral("AZUBI"), adressblock(p));
    add(QStringLiteral("GEBDATUM"), dateText(p.GEBDATUM));
    add(QStringLiteral("AVNR"), p.AVNR.trimmed());
    add(QStringLiteral("ZEIT"), zeitraum(p, lQV));
    // The grades come from column 14 of the even rows 2 to 10.
    for (int i = 1; i <= 5; ++i) add(QStringLiteral("NOTE%1").arg(i), R(2 * i, 14));
    add(QStringLiteral("P100a"), R(11, 12));
    add(QStringLiteral("NOTEG"), R(11, 14));
    add(QStringLiteral("P100b"), R(11, 12));
    add(QStringLiteral("P40"), R(11, 3));
  }
  return add.list;
}

TEXTMARKEN ZEUGNIS_IT_PAARE(const PRUEFLING& p, const ERGEBNIS& R, bool lQV, bool lBestanden, const BERUFSANGABEN& b) {
  Pairs add;
  add(QStringLiteral("BERUF"), withGender(QStringLiteral("Informationselektroniker"), p.ANREDE) +
                                   QStringLiteral("\r\nSchwerpunkt: ") + b.name());
  if (lQV) {
    add(QStringLiteral("AZUBI"), lBestanden ? namenszeile(p) : adressblock(p));
    add(QStringLiteral("GEBDATUM"), dateText(p.GEBDATUM));
    if (!lBestanden) add(QStringLiteral("FIRMA"), firmenblock(p));
    // N1 to N4 come from rows 1 to 4, N5 to N7 from rows 6, 8 and 10, and N8 from row 11.
    for (int i = 1; i <= 4; ++i) add(QStringLiteral("N%1").arg(i), R(i, 14));
    if (!lBestanden)
      for (int i = 1; i <= 4; ++i) add(QStringLiteral("X%1").arg(i), R(i, 15));
    for (int i = 1; i <= 3; ++i) {
      const int r = 2 * i + 4, k = i + 4;
      add(QStringLiteral("N%1").arg(k), R(r, 14));
      if (!lBestanden) add(QStringLiteral("X%1").arg(k), R(r, 15));
    }
    add(QStringLiteral("N8"), R(11, 14));
    if (!lBestanden) add(QStringLiteral("X8"), R(11, 15));
  } else {
    add(QStringLiteral("FIRMA"), firmenblock(p));
    add(QStringLiteral("AZUBI"), adressblock(p));
    add(QStringLiteral("GEBDATUM"), dateText(p.GEBDATUM));
    add(QStringLiteral("AVNR"), p.AVNR.trimmed());
    add(QStringLiteral("ZEIT"), zeitraum(p, lQV));
    for (int i = 1; i <= 5; ++i) {
      // Points and maximum come from the odd rows 1 to 9; the grade comes from the even row after
      // each.
      add(QStringLiteral("P%1").arg(i), R(2 * i - 1, 7));
      add(QStringLiteral("M%1").arg(i), R(2 * i - 1, 8));
      add(QStringLiteral("N%1").arg(i), R(2 * i, 13));
    }
  }
  return add.list;
}

// Pairs whose bookmark the form lacks are skipped and recorded in missing at most once each, when
// a list is given; the rest go to their bookmark and get their text typed. Returns true if any
// bookmark was lacking, which is what makes fill show a message.
bool TEXTMARKE(VBA_WORD& oWord, const TEXTMARKEN& aPairs, QStringList* missing) {
  bool lacking = false;
  for (const auto& [name, text] : aPairs) {
    if (!oWord.TEXTMARKEPRUEFEN(name)) {
      lacking = true;
      if (missing && !missing->contains(name)) *missing << name;
      continue;
    }
    oWord.TEXTMARKEGEHE(name);
    oWord.TYPETEXT(text);
  }
  return lacking;
}

// Missing {"X", "Y"} appends "Im Formular fehlen die Textmarken X, Y."; a single name uses the
// singular wording, and an empty list leaves only the first sentence.
QString NICHTALLEWERTE(const QString& lead, const QString& name, const QStringList& missing) {
  QString text = lead + name.trimmed() + QStringLiteral(" konnten nicht alle Werte übergeben werden.");
  if (!missing.isEmpty())
    text += kCrLf + (missing.size() == 1 ? QStringLiteral("Im Formular fehlt die Textmarke ")
                                         : QStringLiteral("Im Formular fehlen die Textmarken ")) +
            missing.join(QStringLiteral(", ")) + u'.';
  return text;
}

namespace {
using PairBuilder = TEXTMARKEN (*)(const PRUEFLING&, const ERGEBNIS&, bool, bool, const BERUFSANGABEN&);

// Without a Word handle nothing happens and nothing is reported. The result table is fetched fresh
// for the current lQV, and the info box appears only when TEXTMARKE reports a lacking bookmark.
void fill(FORMULARQUELLE& q, PairBuilder build, const QString& caption, const QString& lead) {
  VBA_WORD* word = q._OWORD();
  if (!word) return;
  const PRUEFLING p = q.pruefling();
  const ERGEBNIS R = q.HOLENSDATENNEU(q._LQV());
  QStringList missing;
  if (TEXTMARKE(*word, build(p, R, q._LQV(), q._LBESTANDEN(), beruf()), &missing))
    melde(q, caption, NICHTALLEWERTE(lead, p.NAME, missing));
}
} // namespace

// The four entry points differ only in builder, caption and lead text; both record variants share
// one caption and lead, and so do both certificate variants.
void DRUCK_NIEDERSCHRIFT(FORMULARQUELLE& q) {
  fill(q, NIEDERSCHRIFT_PAARE, QStringLiteral("Niederschriftdruck"), QStringLiteral("An die Niederschrift für "));
}
void DRUCK_NIEDERSCHRIFT_IT(FORMULARQUELLE& q) {
  fill(q, NIEDERSCHRIFT_IT_PAARE, QStringLiteral("Niederschriftdruck"), QStringLiteral("An die Niederschrift für "));
}
void DRUCK_ZEUGNIS(FORMULARQUELLE& q) {
  fill(q, ZEUGNIS_PAARE, QStringLiteral("Zeugnisdruck"), QStringLiteral("An das Zeugnis für "));
}
void DRUCK_ZEUGNIS_IT(FORMULARQUELLE& q) {
  fill(q, ZEUGNIS_IT_PAARE, QStringLiteral("Zeugnisdruck"), QStringLiteral("An das Zeugnis für "));
}

} // namespace qv
