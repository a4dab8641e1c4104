// Exact arithmetic, grades, the boundary warning, the short number texts and
// the small number helpers, as tables of cases.
#include "grading/grades.h"

#include "platform/base/number.h"
#include "settings/globals.h"
#include "testsupport/testenv.h"

#include "grading/grading_testing.h"

#include <gtest/gtest.h>

using namespace qv;
using qv::grading::Exact;

namespace {

// Resets the globals and clears the recorded boxes before each test, and resets again afterwards,
// so a global that a test sets (NullTrim turns on GLDISPLAYNULL) and any box it shows never reach
// the next test.
class Grades : public ::testing::Test {
protected:
  void SetUp() override { resetGlobals(); test::boxes().clear(); }
  void TearDown() override { resetGlobals(); }
};

TEST_F(Grades, ExactRoundsTheTrueValueHalfAwayFromZero) {
  struct Case { Exact value; int decimals; const char* text; };
  const Case cases[] = {
      {Exact(49) / 3 * Exact::parse("7,5") / 100, 2, "1,23"},  // 1,225 exactly; doubles give 1,22
      {Exact::parse("2,675"), 2, "2,68"},
      {-Exact::parse("2,675"), 2, "-2,68"},
      {Exact::parse("0,004"), 2, "0,00"},
      {Exact::parse("0,005"), 2, "0,01"},
      {Exact(10) / 7, 4, "1,4286"},
      {Exact(100000) / 66666, 6, "1,500015"},
      {Exact::parse("  12,5abc"), 1, "12,5"},
      {Exact::parse("abc"), 2, "0,00"},
      {Exact::fromDouble(0.1) * 3, 2, "0,30"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.value.text(c.decimals), QString::fromUtf8(c.text)) << c.text;
  double v = 49.0 / 3 * 7.5 / 100;
  EXPECT_EQ(qv::base::formatNumber(v, 0, 2), "1,22");  // why the arithmetic is exact
  // str(width, decimals) pads on the left: "87,50" has five characters, so two spaces fill the
  // width of 7.
  EXPECT_EQ(Exact::parse("87,5").str(7, 2), "  87,50");
  // 1234567 needs seven characters, more than the width of 3, so the field is filled with
  // asterisks instead of being cut.
  EXPECT_EQ(Exact(1234567).str(3, 0), "***");
  // Division by zero gives the default Exact rather than failing.
  EXPECT_EQ(Exact(1) / Exact(0), Exact());
}

// Each grade is checked on both sides of its lower limit on the 300-point scale (90, 150, 201,
// 243, 276). A zero or unreadable value gives the blank grade, while a negative one gives 6. With
// factor 1 the limits lie at a third of these, so 50 gives 4. 75 of a maximum of 150 is 50 %,
// which is 150 on the 300 scale and therefore 4.
TEST_F(Grades, NoteOnTheScales) {
  struct Case { const char* points; int factor; int max; const char* grade; };
  const Case cases[] = {
      {"89,99", 3, 0, "6"}, {"90", 3, 0, "5"}, {"149,99", 3, 0, "5"}, {"150", 3, 0, "4"}, {"200,99", 3, 0, "4"},
      {"201", 3, 0, "3"}, {"242,99", 3, 0, "3"}, {"243", 3, 0, "2"}, {"275,99", 3, 0, "2"}, {"276", 3, 0, "1"},
      {"0", 3, 0, " "}, {"0,004", 3, 0, " "}, {"-5", 3, 0, "6"}, {"abc", 3, 0, " "},
      {"49,99", 1, 0, "5"}, {"50", 1, 0, "4"}, {"92", 1, 0, "1"}, {"75", 3, 150, "4"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(NOTE(QString::fromUtf8(c.points), c.factor, Exact(c.max)), QString::fromUtf8(c.grade)) << c.points;
}

TEST_F(Grades, NoteTextWarnAndMaxControl) {
  EXPECT_EQ(NOTETEXT(4), "ausreichend");
  EXPECT_EQ(NOTETEXT("4"), "ausreichend");
  EXPECT_EQ(NOTETEXT("6"), "ungenügend");
  for (const char* g : {"0", "7", " "}) EXPECT_EQ(NOTETEXT(QString::fromLatin1(g)), "X") << g;

  // 87,5 lies 2,5 below 90, which rounds up to 3 whole points. 85 is exactly 5 below and gives
  // "0". 90 sits on the limit and also gives "0". 200 is 1 below 201.
  const std::pair<const char*, const char*> warns[] = {{"87,5", "3"}, {"89,99", "1"}, {"85", "0"}, {"90", "0"},
                                                        {"146", "4"}, {"275,5", "1"}, {"100", "0"}, {"200", "1"}};
  for (const auto& [points, warn] : warns) EXPECT_EQ(WARN(QString::fromLatin1(points)), warn) << points;

  EXPECT_FALSE(MAXCONTROL("100"));
  EXPECT_TRUE(test::boxes().shown().isEmpty());
  EXPECT_TRUE(MAXCONTROL("101"));
  EXPECT_TRUE(MAXCONTROL("100,5"));
  // Only the two values above 100 show a box, one each.
  ASSERT_EQ(test::boxes().shown().size(), 2);
  EXPECT_EQ(test::boxes().shown()[0].caption, "Fehler");
  EXPECT_EQ(test::boxes().shown()[0].text, "Sie haben mehr als 100 Punkte vergeben");
}

TEST_F(Grades, HexRestAndMean) {
  const std::pair<Usual, const char*> hex[] = {{Usual(0), "00"},     {Usual(10), "0A"},  {Usual(15), "0F"},
                                               {Usual(16), "10"},    {Usual(26), "1A"},  {Usual(255), "FF"},
                                               {Usual(256), "100"},  {Usual("26"), "1A"}, {Usual(-3), "00"}};
  // 256 needs three digits, the text "26" is read as a number, and -3 gives "00".
  for (const auto& [value, text] : hex) EXPECT_EQ(DEC_HEX(value), text) << text;
  EXPECT_EQ(REST(12), "C");
  EXPECT_EQ(REST(9), "9");
  EXPECT_EQ(REST(16), "16");
  EXPECT_EQ(SCHNITT({Usual(1), Usual("2"), Usual(4)}, 2), "2,33");
  EXPECT_EQ(SCHNITT({Usual(1), Usual("2"), Usual(4)}, 2, true), "2,33");
  // The result "1" means the date adds nothing to the sum but still counts as a value: (1 + 2 + 0)
  // / 3 = 1.
  EXPECT_EQ(SCHNITT({Usual(1), Usual(2), Usual(QDate(2020, 1, 1))}, 0), "1");
  EXPECT_EQ(SCHNITT({}, 2), "");
}

TEST_F(Grades, NullTrim) {
  struct Case { QString in; int minDec; bool point; bool displayNull; const char* out; };
  const Case cases[] = {
      {"12,50", 0, false, false, "12,5"}, {"12,00", 0, false, false, "12"}, {"12,50", 2, false, false, "12,50"},
      {"12,5", 0, true, false, "12.5"},   {"0", 0, false, false, ""},       {"0,00", 0, false, false, ""},
      {"0,00", 0, false, true, "0"},      {"abc", 0, false, false, ""},     {"abc", 0, false, true, "0"},
      {"100", 0, false, false, "100"},    {" 7,250 ", 1, false, false, "7,25"}, {"3,0", 2, false, false, "3,0"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(grading::nullTrim(c.in, c.minDec, c.point, c.displayNull), QString::fromUtf8(c.out)) << c.in.toStdString();
  EXPECT_EQ(NULLTRIM(Exact::parse("12,50")), "12,5");
  EXPECT_EQ(NULLTRIM(Exact(12)), "12");
  EXPECT_EQ(NULLTRIM(Exact::parse("12,5"), 0, true), "12.5");
  // The number is first written with two decimals, so minDecimals 2 keeps "77,00".
  EXPECT_EQ(NULLTRIM(Exact(77), 2), "77,00");
  G().GLDISPLAYNULL = true;
  EXPECT_EQ(NULLTRIM(Exact()), "0");
}

} // namespace
