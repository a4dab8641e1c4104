// The pair lists of the record and certificate fillers, built apart from Word.
#include "printprogram/druck_testing.h"
#include "printprogram/fillers.h"

using namespace qv;
using namespace qv::druck_testing;

namespace {

// Keeps every name in list order, duplicates included, so tests can compare the exact sequence and
// count repeats such as WH.
QStringList namesOf(const TEXTMARKEN& list) {
  QStringList out;
  for (const auto& p : list) out << p.first;
  return out;
}

// The text of a bookmark; "<none>" when the list lacks it.
QString at(const TEXTMARKEN& list, const QString& name) {
  for (const auto& p : list)
    if (p.first == name) return p.second;
  return QStringLiteral("<none>");
}

// The tests pair a code with the long names from druckBerufe(); codes above 5 go to the IT
// fillers.
BERUFSANGABEN trade(const char* code) { return {QString::fromLatin1(code), druckBerufe()}; }

// The blanks after NAME and around AVNR are there to show the fillers trim them. JAHR and JAHR_G
// end in differently cased season suffixes, and both are read ("Winter 2023", "Sommer 2024").
// FIRMA2, FINH and FSTRASSE stay empty on purpose.
PRUEFLING muster() {
  PRUEFLING p;
  p.ANREDE = QStringLiteral("Frau");
  p.NAME = QStringLiteral("Muster, Erika  ");
  p.STRASSE = QStringLiteral("Hauptstr. 1");
  p.PLZ = QStringLiteral("12345");
  p.ORT = QStringLiteral("Musterstadt");
  p.FIRMA = QStringLiteral("Elektro Meier");
  p.FPLZ = QStringLiteral("54321");
  p.FORT = QStringLiteral("Anderswo");
  p.AVNR = QStringLiteral(" 4711 ");
  p.JAHR = QStringLiteral("2023WI");
  p.JAHR_G = QStringLiteral("2024so");
  p.GEBDATUM = QDate(2003, 5, 7);
  return p;
}

// A result table whose cell (r, c) holds "r/c", so that every pair shows where it came from.
ERGEBNIS tagged() {
  // Any text a pair takes straight from the table names its source: "6/14" came from row 6, column
  // 14.
  ERGEBNIS R;
  for (int r = 1; r <= 15; ++r)
    for (int c = 1; c <= 15; ++c) R.set(r, c, QStringLiteral("%1/%2").arg(r).arg(c));
  return R;
}

// In the record, the title and its specialty are split by two blanks for codes 1 to 5 and by CRLF
// for 6 and 7. BERUF1 is BERUF with CRLF made a blank. The certificate always splits by CRLF and
// adds "Schwerpunkt: " for 6 and 7. "Herr" gives the male form, any "frau" prefix in any case the
// female form, and an empty salutation "/-in".
TEST(Fueller, JobTitleBySalutationAndTrade) {
  struct Case {
    const char* anrede;
    const char* code;
    const char* record;
    const char* certificate;
  } cases[] = {
      {"Herr", "1", "Elektroniker  Fachrichtung: Energie- und Gebäudetechnik",
       "Elektroniker\r\nFachrichtung: Energie- und Gebäudetechnik"},
      {"Frau", "4", "Elektronikerin  für Systemelektronik", "Elektronikerin\r\nfür Systemelektronik"},
      {"", "5", "Elektroniker/-in  für Maschinen- und Antriebstechnik", "Elektroniker/-in\r\nfür Maschinen- und Antriebstechnik"},
      {"frau dr.", "6", "Informationselektronikerin\r\nGeräte- und Systemtechnik",
       "Informationselektronikerin\r\nSchwerpunkt: Geräte- und Systemtechnik"},
      {"", "7", "Informationselektroniker/-in\r\nBürosystemtechnik", "Informationselektroniker/-in\r\nSchwerpunkt: Bürosystemtechnik"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    PRUEFLING p = muster();
    p.ANREDE = QString::fromUtf8(c.anrede);
    // toInt of "6" or "7" is above 5, which picks the IT fillers; both sides of the conditional
    // share one signature.
    const bool it = QByteArray(c.code).toInt() > 5;
    const TEXTMARKEN record = (it ? NIEDERSCHRIFT_IT_PAARE : NIEDERSCHRIFT_PAARE)(p, tagged(), false, false, trade(c.code));
    const TEXTMARKEN cert = (it ? ZEUGNIS_IT_PAARE : ZEUGNIS_PAARE)(p, tagged(), false, false, trade(c.code));
    EXPECT_EQ(at(record, "BERUF"), QString::fromUtf8(c.record));
    EXPECT_EQ(at(record, "BERUF1"), QString::fromUtf8(c.record).replace(u"\r\n"_qs, u" "_qs));
    EXPECT_EQ(at(cert, "BERUF"), QString::fromUtf8(c.certificate));
  }
}

TEST(Fueller, PeriodAndRepeatNote) {
  PRUEFLING p = muster();
  // Part 1 (lQV false) reads JAHR and part 2 reads JAHR_G.
  EXPECT_EQ(at(NIEDERSCHRIFT_PAARE(p, tagged(), false, false, trade("1")), "ZEIT"), u"Winter 2023"_qs);
  EXPECT_EQ(at(NIEDERSCHRIFT_PAARE(p, tagged(), true, false, trade("1")), "ZEIT"), u"Sommer 2024"_qs);
  struct Case {
    const char* wh;
    const char* note;
  } cases[] = {{"", " "}, {"21", "1. Wiederholungsprüfung Teil 2"}, {"31", "1. Wiederholungsprüfung Teil 1 und 2"},
               {"12", "2. Wiederholungsprüfung Teil 1"}};
  // p keeps the last WH ("12") after the loop, so the IT list below shows it has no repeat note
  // even with WH set.
  for (const Case& c : cases) {
    p.WH = QString::fromLatin1(c.wh);
    EXPECT_EQ(at(NIEDERSCHRIFT_PAARE(p, tagged(), false, false, trade("1")), "WH"), QString::fromUtf8(c.note));
  }
  // The IT record has no repeat note and, in part 1, only its nine header pairs.
  EXPECT_EQ(namesOf(NIEDERSCHRIFT_IT_PAARE(p, tagged(), false, false, trade("6"))),
            QStringList({"BERUF", "FIRMA", "BERUF1", "AZUBI", "GEBDATUM", "LVDATUM", "LBDATUM", "AVNR", "ZEIT"}));
}

TEST(Fueller, BlocksKeepTheirLinesForEmptyFields) {
  // The firm block keeps a line for each unset firm field, and its last line joins postcode and
  // town with two blanks; every line ends in CRLF.
  const TEXTMARKEN list = NIEDERSCHRIFT_PAARE(muster(), tagged(), false, false, trade("1"));
  EXPECT_EQ(at(list, "FIRMA"), u"Elektro Meier\r\n\r\n\r\n\r\n54321  Anderswo\r\n"_qs);
  EXPECT_EQ(at(list, "AZUBI"), u"Frau\r\nMuster, Erika\r\nHauptstr. 1\r\n12345  Musterstadt\r\n"_qs);
  EXPECT_EQ(at(list, "GEBDATUM"), u"07.05.2003"_qs);
  EXPECT_EQ(at(list, "AVNR"), u"4711"_qs);
}

TEST(Fueller, RecordOfPartTwoPassedAndFailed) {
  ERGEBNIS R = tagged();
  // HP2 multiplies (4,8) by (5,9): 33,3 x 1,5 = 49,95, and the record shows "50", so it rounds.
  // FORMEL shows the weights from (3,2) and (10,2) with two decimals, so 0,499 becomes "0,50".
  R.set(4, 8, QStringLiteral("33,3"));
  R.set(5, 9, QStringLiteral("1,5"));
  R.set(3, 2, QStringLiteral("0,5"));
  R.set(10, 2, QStringLiteral("0,499"));
  R.set(10, 14, QStringLiteral("ausreichend"));
  // When passed, X and N8 take the result and the X3 to X9 marks are blank. When failed, N8 reads
  // "nicht bestanden" and each mark takes column 15 of its row. N7 takes (10,13) both times
  // because the grade text in (10,14) lacks "nicht".
  for (bool passed : {true, false}) {
    SCOPED_TRACE(passed);
    const TEXTMARKEN list = NIEDERSCHRIFT_PAARE(muster(), R, true, passed, trade("1"));
    EXPECT_EQ(at(list, "X"), passed ? u"X"_qs : u" "_qs);
    EXPECT_EQ(at(list, "Y"), passed ? u" "_qs : u"X"_qs);
    EXPECT_EQ(at(list, "N8"), passed ? u"13/13"_qs : u"nicht bestanden"_qs);
    for (int b : {3, 5, 7, 9}) EXPECT_EQ(at(list, QStringLiteral("X%1").arg(b)), passed ? u" "_qs : QStringLiteral("%1/15").arg(b));
    EXPECT_EQ(at(list, "N7"), u"10/13"_qs);
  }
  const TEXTMARKEN list = NIEDERSCHRIFT_PAARE(muster(), R, true, true, trade("1"));
  // Computed numbers: HP whole, FORMEL's weights with two decimals.
  EXPECT_EQ(at(list, "HP2"), u"50"_qs);  // 33,3 x 1,5 = 49,95
  EXPECT_EQ(at(list, "HP2a"), u"5/11"_qs);
  EXPECT_EQ(at(list, "FORMEL"), u"3/12 x 0,50 + 10/12 x 0,50"_qs);
  EXPECT_EQ(at(list, "P11"), u"1/2"_qs);
  EXPECT_EQ(at(list, "P35"), u"2/4"_qs);
  EXPECT_EQ(at(list, "P16"), u"5/2"_qs);
  EXPECT_EQ(at(list, "SF8"), u"9/7"_qs);
  // A grade text with "nicht" in row 10 makes N7 "nicht bestanden" whatever column 13 holds.
  R.set(10, 14, QStringLiteral("nicht ausreichend"));
  EXPECT_EQ(at(NIEDERSCHRIFT_PAARE(muster(), R, true, true, trade("1")), "N7"), u"nicht bestanden"_qs);
}

TEST(Fueller, RecordOfPartOneWeighsTheConversationRows) {
  ERGEBNIS R;  // every cell one blank, as the record computation starts
  R.set(1, 2, QStringLiteral("12,5"));
  R.set(1, 7, QStringLiteral("30"));
  R.set(2, 7, QStringLiteral("10"));
  R.set(3, 2, QStringLiteral("10"));
  R.set(4, 2, QStringLiteral("20"));
  R.set(4, 6, QStringLiteral("2"));
  R.set(3, 7, QStringLiteral("40"));
  R.set(4, 7, QStringLiteral("20"));
  // Row 11's "66,50" and "100,00" come out with one decimal in SF6 and M6.
  R.set(11, 10, QStringLiteral("66,50"));
  R.set(11, 11, QStringLiteral("100,00"));
  const TEXTMARKEN list = NIEDERSCHRIFT_PAARE(muster(), R, false, false, trade("1"));
  EXPECT_EQ(at(list, "P11"), u"12,5"_qs);   // empty factor: unchanged, not reformatted
  EXPECT_EQ(at(list, "S1"), u"40,00"_qs);   // (30 + 10) / 1
  EXPECT_EQ(at(list, "P12"), u"16,67"_qs);  // (10 + 20 x 2) / 3
  EXPECT_EQ(at(list, "S2"), u"20,00"_qs);   // (40 + 20) / 3
  EXPECT_EQ(at(list, "SF6"), u"66,5"_qs);
  EXPECT_EQ(at(list, "M6"), u"100,0"_qs);
  EXPECT_EQ(at(list, "FA6"), u"1"_qs);
  EXPECT_EQ(at(list, "MP7"), u"100"_qs);
  // Part 1 still carries exactly one WH pair.
  EXPECT_EQ(namesOf(list).count(u"WH"_qs), 1);
}

TEST(Fueller, CertificateOfPartTwo) {
  // A passed part-2 certificate writes the name turned at the comma after the salutation and two
  // blanks, and leaves out firm, marks, AVNR and period. A failed one has the address block, no
  // NOTE0, and the XT and X marks from column 15.
  const TEXTMARKEN passed = ZEUGNIS_PAARE(muster(), tagged(), true, true, trade("3"));
  EXPECT_EQ(at(passed, "AZUBI"), u"Frau  Erika Muster"_qs);
  EXPECT_EQ(at(passed, "NOTE0"), u"13/14"_qs);
  for (const char* none : {"FIRMA", "XT1", "XT2", "X1", "X4", "AVNR", "ZEIT"}) EXPECT_EQ(at(passed, none), u"<none>"_qs) << none;
  const TEXTMARKEN failed = ZEUGNIS_PAARE(muster(), tagged(), true, false, trade("3"));
  EXPECT_EQ(at(failed, "NOTE0"), u"<none>"_qs);
  EXPECT_TRUE(at(failed, "AZUBI").startsWith(u"Frau\r\nMuster, Erika\r\n"_qs));
  EXPECT_EQ(at(failed, "XT1"), u"12/15"_qs);
  EXPECT_EQ(at(failed, "XT2"), u"11/15"_qs);
  EXPECT_EQ(at(failed, "X4"), u"9/15"_qs);
  EXPECT_EQ(namesOf(failed),
            QStringList({"BERUF", "AZUBI", "GEBDATUM", "FIRMA", "PT1", "NOTET1", "PT2", "NOTET2", "XT1", "XT2", "P1", "NOTE1",
                         "X1", "P2", "NOTE2", "X2", "P3", "NOTE3", "X3", "P4", "NOTE4", "X4"}));
  ERGEBNIS R = tagged();
  // PT1 takes VORKOMMA of (12,12), so "87,50" gives "87": cut off, unlike HP2's rounding.
  R.set(12, 12, QStringLiteral("87,50"));
  EXPECT_EQ(at(ZEUGNIS_PAARE(muster(), R, true, true, trade("3")), "PT1"), u"87"_qs);
}

TEST(Fueller, CertificateOfPartOneAndTheItForms) {
  // A part-1 certificate holds header pairs, five area grades and the total pairs, in this order.
  const TEXTMARKEN one = ZEUGNIS_PAARE(muster(), tagged(), false, true, trade("2"));
  EXPECT_EQ(namesOf(one), QStringList({"BERUF", "FIRMA", "AZUBI", "GEBDATUM", "AVNR", "ZEIT", "NOTE1", "NOTE2", "NOTE3",
                                       "NOTE4", "NOTE5", "P100a", "NOTEG", "P100b", "P40"}));
  EXPECT_EQ(at(one, "NOTE3"), u"6/14"_qs);
  const TEXTMARKEN itOne = ZEUGNIS_IT_PAARE(muster(), tagged(), false, true, trade("6"));
  EXPECT_EQ(at(itOne, "P2"), u"3/7"_qs);
  EXPECT_EQ(at(itOne, "M2"), u"3/8"_qs);
  EXPECT_EQ(at(itOne, "N2"), u"4/13"_qs);
  // A failed IT part-2 certificate puts an X mark after each N grade from N4 on. A passed one has
  // the N grades alone and no FIRMA.
  const TEXTMARKEN itFailed = ZEUGNIS_IT_PAARE(muster(), tagged(), true, false, trade("6"));
  EXPECT_EQ(namesOf(itFailed), QStringList({"BERUF", "AZUBI", "GEBDATUM", "FIRMA", "N1", "N2", "N3", "N4", "X1", "X2", "X3",
                                            "X4", "N5", "X5", "N6", "X6", "N7", "X7", "N8", "X8"}));
  EXPECT_EQ(at(itFailed, "N6"), u"8/14"_qs);
  const TEXTMARKEN itPassed = ZEUGNIS_IT_PAARE(muster(), tagged(), true, true, trade("7"));
  EXPECT_EQ(namesOf(itPassed), QStringList({"BERUF", "AZUBI", "GEBDATUM", "N1", "N2", "N3", "N4", "N5", "N6", "N7", "N8"}));
  // Like the record of any IT part-2 run, this one has no WH pair. Failed, it marks Y.
  const TEXTMARKEN itRecord = NIEDERSCHRIFT_IT_PAARE(muster(), tagged(), true, false, trade("6"));
  EXPECT_EQ(at(itRecord, "P10"), u"1/2"_qs);
  EXPECT_EQ(at(itRecord, "P35"), u"3/4"_qs);
  EXPECT_EQ(at(itRecord, "SF2"), u"6/10"_qs);
  EXPECT_EQ(at(itRecord, "P17"), u"8/2"_qs);
  EXPECT_EQ(at(itRecord, "HPG"), u"11/11"_qs);
  EXPECT_EQ(at(itRecord, "Y"), u"X"_qs);
  EXPECT_EQ(at(itRecord, "WH"), u"<none>"_qs);
}

TEST(Fueller, Vorkomma) {
  // The text before the first comma is returned with no rounding; a null text stays null.
  EXPECT_EQ(VORKOMMA(QStringLiteral("87,50")), u"87"_qs);
  EXPECT_EQ(VORKOMMA(QStringLiteral("100")), u"100"_qs);
  EXPECT_EQ(VORKOMMA(QString()), QString());
}

} // namespace
