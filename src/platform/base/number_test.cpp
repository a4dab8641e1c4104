#include "platform/base/number.h"

#include <gtest/gtest.h>

using namespace qv::base;

TEST(Number, RoundsHalfAwayFromZeroOnTheDecimalValue) {
  struct Case { double v; int d; double want; };
  const Case cases[] = {
      {2.675, 2, 2.68}, {1.005, 2, 1.01}, {-2.5, 0, -3}, {2.5, 0, 3}, {0.125, 2, 0.13},
      {-0.125, 2, -0.13}, {99.995, 2, 100.0}, {1.4999, 0, 1}, {0.0, 2, 0.0}, {123.456, -1, 123}};
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(roundHalfAway(c.v, c.d), c.want) << c.v << " " << c.d;
}

TEST(Number, FormatsLikeStr) {
  struct Case { double v; int w, d; QChar point; const char* want; };
  const Case cases[] = {
      {12.5, 6, 2, u',', " 12,50"}, {2.675, 5, 2, u',', " 2,68"}, {-0.004, 5, 2, u',', " 0,00"},
      {-1.5, 4, 0, u',', "  -2"},   {100, 2, 0, u',', "**"},      {0.5, 0, 1, u'.', "0.5"},
      {87.456, 7, 1, u'.', "   87.5"}, {1234567, 7, 0, u',', "1234567"}};
  for (const auto& c : cases) EXPECT_EQ(formatNumber(c.v, c.w, c.d, c.point), QString::fromLatin1(c.want));
}

TEST(Number, ParsesWhatTheFormatterWrites) {
  struct Case { const char* text; double want; bool ok; };
  const Case cases[] = {{" 12,50", 12.5, true}, {"12.5", 12.5, true}, {"-3,25x", -3.25, true}, {"abc", 0, false},
                        {"", 0, false},         {"  7", 7, true},     {"1,2,3", 1.2, true},    {"+4", 4, true}};
  for (const auto& c : cases) {
    bool ok = !c.ok;
    EXPECT_DOUBLE_EQ(parseNumber(QString::fromLatin1(c.text), &ok), c.want) << c.text;
    EXPECT_EQ(ok, c.ok) << c.text;
  }
  EXPECT_EQ(parseInteger(QStringLiteral("150mm")), 150);
  EXPECT_EQ(parseInteger(QStringLiteral("ABC")), 0);
  EXPECT_GT(parseInteger(QStringLiteral("99999999999999999999")), 9'000'000'000'000'000'000LL);
  EXPECT_LT(parseInteger(QStringLiteral("-99999999999999999999")), -9'000'000'000'000'000'000LL);
}
