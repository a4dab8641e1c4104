// Golden strings of the stored result fields and their read-back.
#include "grading/pagerecords.h"

#include "grading/grades.h"

#include "grading/grading_testing.h"

#include <gtest/gtest.h>

using namespace qv;
using namespace qv::grading;

namespace {

// Fills the slots from the first onward with the given texts, leaving every later slot as
// PointArray's default, and sets the two flags; the tests read slot n back as at(n), so values[0]
// is slot 1.
PointArray pts(const QStringList& values, bool f1 = false, bool f2 = false) {
  PointArray p;
  for (int i = 0; i < values.size(); ++i) p.points[static_cast<size_t>(i)] = values[i];
  p.flag1 = f1;
  p.flag2 = f2;
  return p;
}

// Pads expected records: n spaces, and an empty string for n = 0.
QString blanks(int n) { return QString(n, u' '); }

TEST(PageRecords, PartOneGoldenStrings) {
  struct Case { const char* what; QString record; QString expected; };
  // Nine points fill slots 1-9 (27 columns) and leave slots 10-21 blank, which is the 36 blanks
  // before the flags in the first case.
  const QStringList nine = {"80", "70", "90", "60", "60", "60", "100", "90", "80"};
  // Each slot is three columns with its points right-aligned ("7" becomes "  7"). Columns 64-65
  // hold the two flags as T or F, and columns 66-68 hold the weight as a whole number (12,5 is
  // written " 13"). The tail is a seven-column value with two decimals, then one grade character;
  // without points it reads "   0,00" and a blank grade.
  const Case cases[] = {
      {"three rows, no conversation", buildPage1Head(pts(nine), Exact(20)),
       " 80 70 90 60 60 60100 90 80" + blanks(36) + "FF 20"},
      {"100, 7 and an empty field", buildPage1Head(pts({"100", "7", ""}), Exact(20)).left(9), "100  7   "},
      {"weighted points 87,5 and grade", buildPageTail(Exact::parse("87,5"), "3"), "  87,503"},
      {"no points", buildPageTail(std::nullopt, ""), "   0,00 "},
      {"conversation flags", buildPage1Head(pts({}, true, false), Exact::parse("12,5")).mid(63), "TF 13"},
      {"whole record", buildPage1Record(pts({"5"}), Exact(20), Exact::parse("1,5"), "6"),
       "  5" + blanks(60) + "FF 20" + "   1,506"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.record, c.expected) << c.what;
  // The 63 point columns, 5 flag and weight columns and 8 tail columns come to 76 characters, the
  // same as the "whole record" case.
  EXPECT_EQ(buildPage1Record(pts(nine), Exact(20), Exact(48), "3").size(), kPage1Width);
}

// A part-2 head writes one flag, column 65 stays blank ("F  25"). With mid(45) the oral case
// starts at slot 16, whose three slots hold the oral points 40, 35 and 28. An exempt page keeps
// only its mark in column 1 and leaves the points "50" unwritten. After the grade, columns 77-82
// hold the weight with three decimals (" 0,000", "25,000").
TEST(PageRecords, PartTwoGoldenStrings) {
  struct Case { const char* what; QString record; QString expected; };
  const Case cases[] = {
      {"three rows, no oral examination",
       buildPage2Head(pts({"60", "70", "80", "50", "60", "70", "90", "90", "90"}), Exact(25)),
       " 60 70 80 50 60 70 90 90 90" + blanks(36) + "F  25"},
      {"oral examination held",
       buildPage2Head(pts({"", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "40", "35", "28"}, true),
                      Exact(25)).mid(45),
       " 40 35 28" + blanks(9) + "T  25"},
      {"exempt WiSo page", buildPage2Record(pts({"50"}), Exact(), std::nullopt, "x", true),
       "F" + blanks(67) + "   0,00" + "x" + " 0,000"},
      {"weight 25", buildPage2Record(pts({}), Exact(25), std::nullopt, "").mid(65), " 25   0,00 25,000"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.record, c.expected) << c.what;
  // On read-back the mark in column 1 sets exempt and is not taken as slot 1's points.
  const PageRecord exempt = readPageRecord("F" + blanks(67) + "   0,00" + "x" + " 0,000");
  EXPECT_TRUE(exempt.exempt);
  EXPECT_EQ(exempt.grade, u'x');
  EXPECT_TRUE(exempt.points.at(1).isEmpty());
}

TEST(PageRecords, Page2WeightColumns) {
  const QString points = QString(" 10 20").leftJustified(65, u' ');
  // Columns 66-68 and 77-82 are overwritten; the points, the value "  55,00" and the grade "2"
  // between them stay.
  const QString stored = points + "999" + "  55,00" + "2" + "99,999";
  EXPECT_EQ(replacePage2Weight(stored, " 20", "20,000"), points + " 20" + "  55,00" + "2" + "20,000");
  // A short record is padded; lifting blanks only the exemption mark.
  const QString exempt = "F";
  // A one-character record is padded out to the full part-2 width of 82 characters: 65 + 3 + 7 + 1
  // + 6.
  const QString lifted = replacePage2Weight(exempt, " 15", "15,000", true);
  EXPECT_EQ(lifted, QString(65, u' ') + " 15" + QString(7, u' ') + " " + "15,000");
  EXPECT_EQ(lifted.size(), kPage2Width);
  EXPECT_EQ(replacePage2Weight(exempt, " 15", "15,000").left(1), "F") << "without lifting the mark stays";
}

TEST(PageRecords, CreditForms) {
  // Columns 1-65 of a credit record; here columns 1 and 3 hold '1'.
  const QString flags = QStringLiteral("1 1 ") + blanks(61);
  struct Case { const char* what; QString record; QString expected; };
  // Both forms put " 40" in columns 66-68. The manual form writes the credit in seven columns with
  // three decimals (" 40,000"), the saved form with two ("  31,33"); the grade character comes
  // last. Columns 1-65 keep what the given record held, or blanks when it was empty.
  const Case cases[] = {
      {"manual 40", buildCreditManual("", Exact(40), NOTE(Exact(40) * 3 / Exact::parse("0,4"))).mid(65),
       " 40 40,0001"},
      {"manual 12,5", buildCreditManual("", Exact::parse("12,5"), NOTE(R2(Exact::parse("12,5") * 3 / Exact::parse("0,4")))).mid(65),
       " 40 12,5005"},
      {"manual 0", buildCreditManual("", Exact(), " ").mid(65), " 40  0,000"},
      {"manual keeps the repeat flags", buildCreditManual(flags, Exact(40), "1").left(4), "1 1 "},
      {"saved", buildCreditSaved(flags, Exact::parse("31,33"), "3"), flags + " 40  31,333"},
      {"saved over an empty field", buildCreditSaved("", Exact(), " "), blanks(65) + " 40   0,00 "},
  };
  for (const Case& c : cases) EXPECT_EQ(c.record, c.expected) << c.what;
  // Two decimals whatever the size, for example 40 / 0,4 = 100 gives "100,00".
  EXPECT_EQ(shareText(Exact(40)), "40,00");
  EXPECT_EQ(shareText(Exact(40) / Exact::parse("0,4")), "100,00");
  EXPECT_EQ(shareText(R2(Exact::parse("12,5") / Exact::parse("0,4"))), "31,25");

  // Both written forms of 12,5 with grade 5 read back the same credit and the same repeat flags.
  // Columns 1 and 3 hold '1' and column 2 a blank.
  for (const QString& g5g : {buildCreditManual(flags, Exact::parse("12,5"), "5"), buildCreditSaved(flags, Exact::parse("12,5"), "5")}) {
    const Credit c = readCredit(g5g);
    EXPECT_TRUE(c.present);
    EXPECT_EQ(c.value.text(2), "12,50");
    EXPECT_EQ(c.grade, u'5');
    EXPECT_TRUE(repeatKept(g5g, 1));
    EXPECT_FALSE(repeatKept(g5g, 2));
    EXPECT_TRUE(repeatKept(g5g, 3));
  }
  // An empty record reads as no credit with the value zero.
  EXPECT_FALSE(readCredit("").present);
  EXPECT_TRUE(readCredit("").value.isZero());
}

TEST(PageRecords, WeightedSumsAndCounts) {
  // A block is three seven-column values with two decimals, and a value that is absent is seven
  // blanks, so an empty block is 21 blanks.
  EXPECT_EQ(buildGgwBlock({}), blanks(21));
  EXPECT_EQ(buildGgwBlock({Exact(60), Exact::parse("70,5"), std::nullopt}), "  60,00  70,50       ");
  const int starts[] = {ggwBlockColumn(1, true), ggwBlockColumn(2, true), ggwBlockColumn(3, true),
                        ggwBlockColumn(4, true), ggwBlockColumn(2, false), ggwBlockColumn(5, false)};
  // Part-1 page 1 starts at column 1, and its second block of three values starts 21 columns
  // later, at 22. Part-1 pages 2-4 start at 43, 64 and 85, and the part-2 pages 2 and 5 start at
  // 22 and 85.
  EXPECT_EQ(QList<int>(std::begin(starts), std::end(starts)), (QList<int>{1, 43, 64, 85, 22, 85}));
  // Writing into an empty text pads it to kGgwWidth, and every other block stays blank and reads
  // as absent values.
  QString ggw = replaceGgwBlock(QString(), 43, buildGgwBlock({Exact(60), Exact(70), Exact(80)}));
  EXPECT_EQ(ggw.size(), kGgwWidth);
  EXPECT_TRUE(ggwBlockBlank(ggw, 1));
  EXPECT_FALSE(ggwBlockBlank(ggw, 43));
  const auto values = readGgwBlock(ggw, 43);
  EXPECT_EQ(values[1]->text(0), "70");
  EXPECT_FALSE(readGgwBlock(ggw, 64)[0].has_value());

  // Requirement p is character p. Setting 7 in an empty text pads positions 1-6 with blanks and
  // fills the text out to nine characters.
  QString anford = anfordSet(QString(), 7, u'4');
  EXPECT_EQ(anford, blanks(6) + "4  ");
  EXPECT_EQ(anfordAt(anford, 7), u'4');
  // A position beyond a short text reads as a blank.
  EXPECT_EQ(anfordAt("12", 5), u' ');
}

TEST(PageRecords, BuildReadRoundTripsAndForeignContent) {
  // All 21 slots are used, including "0" and empty slots between filled ones, and both flags are
  // set.
  const PointArray p = pts({"100", "0", "7", "", "55", "", "", "", "", "", "", "", "", "", "", "1", "2", "3", "4", "5", "6"},
                           true, true);
  const PageRecord r = readPageRecord(buildPage1Record(p, Exact(20), Exact::parse("87,5"), "3"));
  // Stored points are right-aligned, so each slot is trimmed before it is compared.
  for (int i = 1; i <= kPointSlots; ++i) EXPECT_EQ(r.points.at(i).trimmed(), p.at(i)) << i;
  EXPECT_TRUE(r.points.flag1 && r.points.flag2);
  EXPECT_EQ(r.weight.text(0), "20");
  EXPECT_EQ(r.value.text(2), "87,50");
  EXPECT_EQ(r.grade, u'3');
  // A head rebuilt from what was read equals the head that was written.
  EXPECT_EQ(buildPage1Head(r.points, r.weight), buildPage1Head(p, Exact(20)));

  const PageRecord r2 = readPageRecord(buildPage2Record(p, Exact::parse("41,667"), Exact(30), "2"));
  // The part-2 weight text keeps all three decimals, 41,667, in text and value.
  EXPECT_EQ(r2.weightText, "41,667");
  EXPECT_EQ(r2.weightTextValue.text(3), "41,667");
  // A part-2 record does not bring back the second flag, nor the "4" of slot 19, although both
  // were set.
  EXPECT_FALSE(r2.points.flag2);
  EXPECT_TRUE(r2.points.at(19).isEmpty());

  // Short, blank and foreign content reads as empty points and zero values.
  const PageRecord odd = readPageRecord(QStringLiteral(" 5x12 ab"));
  EXPECT_TRUE(odd.points.at(1).isEmpty());
  EXPECT_EQ(odd.points.at(2), "12");
  EXPECT_TRUE(odd.points.at(3).isEmpty());
  EXPECT_TRUE(odd.value.isZero());
  EXPECT_EQ(odd.grade, u' ');
  // An empty record is padded to 68 columns before "  12,00" and grade "5" are written, 76
  // characters in all.
  EXPECT_EQ(replaceTail(QString(), Exact(12), "5", kPage1Width), blanks(68) + "  12,005");
}

} // namespace

TEST(PageRecords, XhwValuesAndPageValueText) {
  // The fields start at columns 1, 21, 42, 63 and 84, seven columns each.
  QString xhw(105, u' ');
  const struct {
    int col;
    const char* text;
  } v[] = {{1, "  80,50"}, {21, "  60,00"}, {42, "   55,5"}, {63, "     70"}, {84, "  12,25"}};
  for (const auto& e : v) xhw.replace(e.col - 1, 7, QString::fromLatin1(e.text));
  const char* expected[] = {"80,5", "60", "55,5", "70", "12,25"};
  for (int k = 1; k <= 5; ++k) {
    // xhwText returns the seven columns as they stand; xhwValue parses them, so "     70" is 70.
    EXPECT_EQ(xhwText(xhw, k), QString::fromLatin1(v[k - 1].text)) << k;
    EXPECT_EQ(xhwValue(xhw, k), Exact::parse(QString::fromLatin1(expected[k - 1]))) << k;
  }
  // A short record is padded with blanks to the full field, and a field past the fifth reads as
  // seven blanks.
  EXPECT_EQ(xhwText("  1", 1), "  1    ");   // short fields read as blanks
  EXPECT_EQ(xhwValue("", 5), Exact(0));
  EXPECT_EQ(xhwText(xhw, 6), "       ");
  const QString page = buildPage2Record(PointArray(), Exact(40), Exact::parse("77,5"), "3");
  // Reads columns 69-75; a record too short for them gives seven blanks.
  EXPECT_EQ(pageValueText(page), "  77,50");
  EXPECT_EQ(pageValueText("short"), "       ");
}

// A slot's points as the record holds them, trailing blanks cut; a slot that
// holds anything but points, or lies beyond a short record, reads as none.
TEST(PageRecords, PointSlotsOfShortAndForeignRecords) {
  struct Case {
    QString record;
    int slot;
    QString want;
  } cases[] = {
      {QStringLiteral(" 78 60100"), 1, QStringLiteral(" 78")},
      {QStringLiteral(" 78 60100"), 3, QStringLiteral("100")},
      {QStringLiteral(" 7  60"), 1, QStringLiteral(" 7")},
      {QStringLiteral("   "), 1, QString()},
      {QStringLiteral(" -5"), 1, QStringLiteral(" -5")},
      {QStringLiteral(" 5-"), 1, QString()},
      {QStringLiteral(" ab"), 1, QString()},
      {QStringLiteral(" 78 6"), 2, QStringLiteral(" 6")},
      {QStringLiteral(" 78"), 2, QString()},
      {QStringLiteral(" 78"), 3, QString()},
      {QString(), 1, QString()},
  };
  // " -5" keeps its sign and " 78 6" gives slot 2 " 6". A sign behind the digits, letters, all
  // blanks or a slot past the end give none.
  for (const Case& c : cases) {
    const QString got = pointSlot(c.record, c.slot);
    EXPECT_EQ(got, c.want) << c.record.toStdString() << " slot " << c.slot;
    // The plain form: the slot's columns, trailing blanks cut.
    QString plain = c.record.mid((c.slot - 1) * kPointWidth, kPointWidth);
    while (plain.endsWith(u' ')) plain.chop(1);
    if (!got.isEmpty()) { EXPECT_EQ(got, plain); }
  }
}

// Whether a page holds points: any of its 21 slots with points in it; the
// flags, weight and tail behind column 63 are no points, nor is a slot with
// anything but blanks and digits (with a sign) in it. A slot's value read in
// place is the number of its text.
TEST(PageRecords, APageHoldsPointsWhenASlotHoldsThem) {
  struct Case {
    const char* what;
    QString record;
    bool holds;
  } cases[] = {
      {"empty", QString(), false},
      {"blank head, tail behind it", blanks(63) + QStringLiteral("TF 50 123,45A"), false},
      {"slot 21 alone", blanks(60) + QStringLiteral("  5TF"), true},
      {"slot 1 alone", QStringLiteral("  0"), true},
      {"a slot with letters", QStringLiteral(" ab x7") + blanks(57), false},
      {"letters, then points in slot 3", QStringLiteral(" ab   12"), true},
      {"a record cut inside slot 2", QStringLiteral("    4"), true},
      {"a sign alone", QStringLiteral("  -"), true},
      {"a sign behind the digits", QStringLiteral(" 5-"), false},
  };
  // Only columns 1-63 are looked at. A sign alone ("  -") counts as points, while a slot with
  // letters does not stop a later slot from counting.
  for (const Case& c : cases) EXPECT_EQ(holdsPoints(c.record), c.holds) << c.what;
  struct Value {
    QString record;
    int slot;
    const char* want;
  } values[] = {{QStringLiteral(" 78 60100"), 3, "100"}, {QStringLiteral(" -5"), 1, "-5"},
                {QStringLiteral(" ab"), 1, "0"},         {QStringLiteral(" 78 6"), 2, "6"},
                {QStringLiteral(" 78"), 2, "0"},         {QString(), 1, "0"},
                {QStringLiteral("+12"), 1, "12"},        {QStringLiteral("+-5"), 1, "0"},
                {QStringLiteral("- 5"), 1, "0"},         {QStringLiteral("  -"), 1, "0"},
                {QStringLiteral("999"), 1, "999"},       {QStringLiteral("-99"), 1, "-99"}};
  // A leading "+" is accepted ("+12" is 12). "+-5", "- 5", a sign alone and foreign or missing
  // slots give 0, and pointWhole matches pointValue each time.
  for (const Value& v : values) {
    EXPECT_EQ(pointValue(v.record, v.slot), Exact::parse(QString::fromLatin1(v.want))) << v.record.toStdString();
    // The same as a whole number.
    EXPECT_EQ(pointWhole(v.record, v.slot), QByteArray(v.want).toInt()) << v.record.toStdString();
  }
}

// The columns from 69 on read alone, over whole, short and foreign records.
TEST(PageRecords, TailAloneReadsTheValueGradeAndWeight) {
  struct Case {
    QString record;
    const char* value;
    QChar grade;
    QString weightText;
  } cases[] = {
      {QStringLiteral(" 78 60 36 36 98 30 61 99 55 44 73 65 67 97 41                  F  50  94,00450,000"), "94",
       u'4', QStringLiteral("50,000")},
      {"F" + blanks(67) + "   0,00" + "x" + " 0,000", "0", u'x', QStringLiteral(" 0,000")},
      {blanks(68) + "  12,5", "12,5", u' ', QString()},
      {blanks(68) + "  ab,cd3  7,5", "0", u'3', QStringLiteral("  7,5")},
      {QString(), "0", u' ', QString()},
  };
  for (const Case& c : cases) {
    // The tail alone must give the same value and weight as reading the whole record.
    const PageTail t = readPageTail(c.record);
    const PageRecord whole = readPageRecord(c.record);
    EXPECT_EQ(t.value, Exact::parse(QLatin1String(c.value))) << c.record.toStdString();
    EXPECT_EQ(t.grade, c.grade) << c.record.toStdString();
    EXPECT_EQ(t.weightText, c.weightText) << c.record.toStdString();
    EXPECT_EQ(t.weightTextValue, Exact::parse(c.weightText));
    EXPECT_EQ(t.value, whole.value);
    EXPECT_EQ(t.weightTextValue, whole.weightTextValue);
  }
}

namespace {

// A page keeps the points of its table's rows only; it is complete when
// every one of them is there. Slots 16-21 are no rows.
TEST(PageRecords, ThePointsOfATablesRowsAndItsCompleteness) {
  // Three slots make a row, so these six points fill rows 1 and 2.
  const QStringList two = {"66", "64", "68", "68", "70", "66"};
  QStringList withOral = two;
  while (withOral.size() < 15) withOral << "";
  withOral << "40" << "35" << "28";
  struct Case {
    const char* what;
    PointArray points;
    int rows;
    QStringList kept;  // slots 1-18 afterwards
    bool filled;
  };
  // Slots beyond the kept rows are blanked, while slots 16-18 stay. A row count above five counts
  // as five. A page is filled only when every slot of its rows holds something other than blanks,
  // so no rows are never filled.
  const Case cases[] = {
      {"two rows in a table of one", pts(two), 1, {"66", "64", "68"}, true},
      {"two rows in a table of two", pts(two), 2, two, true},
      {"two rows in a table of three", pts(two), 3, two, false},
      {"a gap in row 1", pts({"66", "", "68"}), 1, {"66", "", "68"}, false},
      {"a blank point is no point", pts({"66", "  ", "68"}), 1, {"66", "  ", "68"}, false},
      {"no rows", pts(two), 0, {}, false},
      {"the oral row stays", pts(withOral, true), 1, QStringList{"66", "64", "68"} + QStringList(12, "") +
                                                         QStringList{"40", "35", "28"}, true},
      {"more than five rows are five", pts(QStringList(15, "50")), 7, QStringList(15, "50"), true},
  };
  for (const Case& c : cases) {
    const PointArray out = pointsOfRows(c.points, c.rows);
    QStringList kept;
    // Only slots 1-18 are compared; the first flag must come through unchanged.
    for (int i = 1; i <= 18; ++i) kept << out.at(i);
    QStringList expected = c.kept;
    while (expected.size() < 18) expected << "";
    EXPECT_EQ(kept, expected) << c.what;
    EXPECT_EQ(out.flag1, c.points.flag1) << c.what;
    EXPECT_EQ(rowsFilled(c.points, c.rows), c.filled) << c.what;
  }
}

} // namespace
