// The fast paths of the exact numbers (64-bit division, digits read and
// written without a detour) against the general forms, on many generated
// values and on the rounding edges of the grades and weight totals.
#include "grading/exact.h"
#include "grading/grades.h"

#include "platform/base/number.h"

#include <gtest/gtest.h>

#include <random>

using qv::grading::Exact;

namespace {

long long pow10ll(int n) {
  long long p = 1;
  for (int i = 0; i < n; ++i) p *= 10;
  return p;
}

// The general form of Str: the rounded value through the double formatter.
QString viaDouble(const Exact& v, int width, int decimals) {
  return qv::base::formatNumber(v.rounded(decimals).toDouble(), width, decimals);
}

TEST(ExactFastPaths, StrEqualsTheFormatterOfTheRoundedValue) {
  std::vector<Exact> values;
  // The edges the result files and protocols meet.
  for (const char* t : {"49,99", "50,00", "49,995", "49,994999", "299,9", "300,0", "300,9", "300,95", "300,905",
                        "277,76", "277,77", "277,78", "277,79", "277,765", "277,755", "0", "0,005", "-0,005",
                        "-0,004", "1,225", "2,675", "-2,675", "99999999,995", "999999999", "123456789012,345"})
    values.push_back(Exact::parse(QString::fromLatin1(t)));
  values.push_back(Exact(49) / 3 * Exact::parse("7,5") / 100);
  values.push_back(Exact::parse("277,76") / Exact::fraction(9, 10));
  values.push_back(Exact(10) / 7);
  values.push_back(Exact(100000) / 66666);
  // Denominators beyond 2^44, where the remainder times the scale leaves the machine word.
  for (long long num : {123456789012345LL, -999999999999999LL, 500000000000003LL, 1LL})
    values.push_back(Exact::fraction(num, 1000000000000007LL));
  values.push_back(Exact::fraction(2999999999999999LL, 2000000000000000LL));  // 1,4999...: rounds down, then up
  values.push_back(Exact::fraction(-1999999999999999LL, 2000000000000000LL));  // -0,9999...: carries into the whole part
  std::mt19937_64 rng(24);
  for (int i = 0; i < 200000; ++i) {
    const long long num = static_cast<long long>(rng() % 200000000) - 100000000;
    const long long den = static_cast<long long>(rng() % 5000) + 1;
    values.push_back(Exact::fraction(num, den));
    values.push_back(Exact::fraction(num, pow10ll(int(rng() % 5))));  // halves at every decimal
  }
  for (const Exact& v : values)
    for (int decimals : {0, 1, 2, 3})
      for (int width : {0, 6, 7})
        ASSERT_EQ(v.str(width, decimals), viaDouble(v, width, decimals)) << viaDouble(v, 0, 6).toStdString();
  // The text held in place, appended in a chain, is the same.
  for (size_t i = 0; i < values.size(); i += 97)
    for (int width : {0, 6, 60})
      ASSERT_EQ(QString(QStringLiteral("[") % values[i].strText(width, 2) % u']'),
                u'[' + viaDouble(values[i], width, 2) + u']');
}

TEST(ExactFastPaths, ParseReadsTheDigitsAsAFraction) {
  std::mt19937_64 rng(131);
  for (int i = 0; i < 200000; ++i) {
    const int intDigits = int(rng() % 10), fracDigits = int(rng() % 8);
    QString text = QString(int(rng() % 3), u' ');
    const bool negative = rng() % 4 == 0;
    if (negative) text += u'-';
    else if (rng() % 8 == 0) text += u'+';
    long long num = 0;
    for (int k = 0; k < intDigits; ++k) {
      const int d = int(rng() % 10);
      num = num * 10 + d;
      text += QChar(u'0' + d);
    }
    if (fracDigits > 0 || rng() % 5 == 0) text += rng() % 2 ? u',' : u'.';
    for (int k = 0; k < fracDigits; ++k) {
      const int d = int(rng() % 10);
      num = num * 10 + d;
      text += QChar(u'0' + d);
    }
    if (rng() % 3 == 0) text += QStringLiteral("x7");
    bool ok = false;
    const Exact got = Exact::parse(text, &ok);
    ASSERT_EQ(ok, intDigits + fracDigits > 0) << text.toStdString();
    ASSERT_EQ(got, Exact::fraction(negative ? -num : num, pow10ll(fracDigits))) << text.toStdString();
  }
  // Beyond 18 digits the rest is cut: before the point it still counts as a power of ten.
  EXPECT_EQ(Exact::parse("1234567890123456789012"), Exact(123456789012345678LL) * Exact(10000));
  EXPECT_EQ(Exact::parse("0,1234567890123456789"), Exact::fraction(123456789012345678LL, pow10ll(18)));
  EXPECT_EQ(Exact::parse(" \t-"), Exact());
}

// Numbers that do not fit the 128 bits are refused, not wrapped round: a whole
// part of 38 digits still fits, one of 39 or 40 does not. Tiny values and huge
// exponents of a double's text become 0 instead of overflowing the power of ten.
TEST(ExactFastPaths, ParseRefusesANumberThatDoesNotFit) {
  struct Case {
    QString text;
    bool ok;
    Exact value;
  };
  const QString d38 = QString(38, u'9'), d39 = QString(39, u'9');
  Exact biggest = Exact(999999999999999999LL);
  for (int i = 0; i < 20; ++i) biggest = biggest * Exact(10);
  const Case cases[] = {
      {d38, true, biggest},
      {d38 + QStringLiteral(",5"), true, biggest},
      {d39, false, Exact()},
      {QString(40, u'1'), false, Exact()},
      {QStringLiteral("-") + QString(40, u'7') + QStringLiteral(",25"), false, Exact()},
      {QStringLiteral("0,") + QString(40, u'0') + QStringLiteral("1"), true, Exact()},
      {QStringLiteral("12,5"), true, Exact::fraction(25, 2)},
  };
  for (const Case& c : cases) {
    bool ok = !c.ok;
    EXPECT_EQ(Exact::parse(c.text, &ok), c.value) << c.text.toStdString();
    EXPECT_EQ(ok, c.ok) << c.text.toStdString();
  }
  EXPECT_EQ(Exact::fromDouble(1e300), Exact());
  EXPECT_EQ(Exact::fromDouble(1e-300), Exact());
  EXPECT_EQ(Exact::fromDouble(1e30), Exact(1000000000000000LL) * Exact(1000000000000000LL));
  // A refused text reads as no number in the page records too.
  EXPECT_EQ(qv::grading::nullTrim(QString(40, u'9'), 1, true), QString());
}

TEST(ExactFastPaths, ArithmeticAcrossTheWordSize) {
  // Values around 2^63 take the 128-bit division, smaller ones the 64-bit one.
  const Exact big = Exact(4000000000000000000LL) * Exact(3);  // above 2^63
  const Exact third = Exact(1) / 3;
  EXPECT_EQ(big * third, Exact(4000000000000000000LL));
  EXPECT_EQ(big / big, Exact(1));
  EXPECT_EQ((big + third) - big, third);
  EXPECT_EQ(big.str(0, 0), viaDouble(big, 0, 0));
  std::mt19937_64 rng(7);
  for (int i = 0; i < 100000; ++i) {
    const Exact a = Exact::fraction(static_cast<long long>(rng() % 2000000) - 1000000, static_cast<long long>(rng() % 999) + 1);
    const Exact b = Exact::fraction(static_cast<long long>(rng() % 2000000) + 1, static_cast<long long>(rng() % 999) + 1);
    ASSERT_EQ(a / b * b, a);
    ASSERT_EQ(a + b - b, a);
  }
}

// The value's form of nullTrim works on the digits as written; the text's
// form on the value's text is the plain one.
TEST(ExactFastPaths, NullTrimOfAValueEqualsNullTrimOfItsText) {
  std::vector<Exact> values = {Exact(), Exact(100), Exact(-3), Exact::parse("0,004"), Exact::parse("-0,004"),
                               Exact::parse("12,50"), Exact::parse("0,5"), Exact::parse("100,000"),
                               Exact::parse("277,765"), Exact(10) / 7, Exact(4000000000000000000LL) * Exact(3)};
  std::mt19937_64 rng(5);
  for (int i = 0; i < 20000; ++i)
    values.push_back(Exact::fraction(static_cast<long long>(rng() % 2000000) - 1000000, pow10ll(int(rng() % 5))));
  for (const Exact& v : values)
    for (int decimals : {0, 1, 2, 3})
      for (int minDecimals : {0, 1, 2, 3})
        for (bool point : {false, true})
          for (bool displayNull : {false, true}) {
            const QString got = qv::grading::nullTrim(v, minDecimals, point, displayNull, decimals);
            const QString plain = qv::grading::nullTrim(v.text(decimals), minDecimals, point, displayNull);
            ASSERT_EQ(got, plain) << v.text(6).toStdString() << " " << decimals << minDecimals << point << displayNull;
            ASSERT_EQ(got.isNull(), plain.isNull());
          }
}

// The fused product and quotient rounds the same value as the steps do.
TEST(ExactFastPaths, MulDivRoundedEqualsTheSteps) {
  std::mt19937_64 rng(77);
  const auto any = [&]() {
    switch (rng() % 4) {
      case 0: return Exact(static_cast<long long>(rng() % 400) - 100);
      case 1: return Exact::fraction(static_cast<long long>(rng() % 2000000) - 1000000, pow10ll(int(rng() % 4)));
      case 2: return Exact::fraction(static_cast<long long>(rng() % 200000) - 100000, static_cast<long long>(rng() % 999) + 1);
      default: return Exact(static_cast<long long>(rng() >> 4)) * Exact(static_cast<long long>(rng() >> 4));  // beyond the machine words
    }
  };
  for (int i = 0; i < 200000; ++i) {
    const Exact a = any(), m = rng() % 3 ? Exact(100) : any(), d = rng() % 50 ? any() : Exact();
    const int decimals = int(rng() % 4);
    ASSERT_EQ(Exact::mulDivRounded(a, m, d, decimals), (a * m / d).rounded(decimals))
        << a.text(4).toStdString() << " " << m.text(4).toStdString() << " " << d.text(4).toStdString();
  }
  // Halves away from zero on either sign.
  EXPECT_EQ(Exact::mulDivRounded(Exact(1), Exact(100), Exact(8), 0), Exact(13));
  EXPECT_EQ(Exact::mulDivRounded(Exact(-1), Exact(100), Exact(8), 0), Exact(-13));
  EXPECT_EQ(Exact::mulDivRounded(Exact(1), Exact(-1), Exact::fraction(-8, 100), 1), Exact::fraction(125, 10));
}

// Rounding in machine words where the scaled value fits them, else in 128
// bits: both give num / den rounded half away from zero, whole numbers as they are.
TEST(ExactFastPaths, RoundedHalvesAwayFromZeroOnEitherWordSize) {
  using Int = Exact::Int;
  const auto plain = [](Int num, Int den, int decimals) {
    Int scale = 1;
    for (int i = 0; i < decimals; ++i) scale *= 10;
    const Int a = (num < 0 ? -num : num) * scale;
    Int q = a / den;
    if (2 * (a % den) >= den) ++q;
    // q may pass 2^63: made of its two halves.
    const Int giga = 1000000000;
    const Exact whole = Exact(static_cast<long long>(q / giga)) * Exact(1000000000LL) + Exact(static_cast<long long>(q % giga));
    return (num < 0 ? -whole : whole) / Exact(static_cast<long long>(scale));
  };
  std::mt19937_64 rng(99);
  for (int i = 0; i < 200000; ++i) {
    // Numerators from a few digits up to near 2^62, where num * 10^decimals leaves the 64 bits.
    const long long num = static_cast<long long>(rng() >> (2 + rng() % 50)) * (rng() % 2 ? 1 : -1);
    const long long den = static_cast<long long>(rng() % 3 ? rng() % 2000 + 1 : pow10ll(int(rng() % 7)));
    const int decimals = int(rng() % 4);
    const Exact v = Exact::fraction(num, den);
    ASSERT_EQ(v.rounded(decimals), plain(num, den, decimals)) << num << "/" << den << " " << decimals;
  }
  EXPECT_EQ(Exact::parse("2,675").rounded(2), Exact::parse("2,68"));
  EXPECT_EQ(Exact::parse("-2,675").rounded(2), Exact::parse("-2,68"));
  EXPECT_EQ(Exact::parse("-0,004").rounded(2), Exact());
  EXPECT_EQ(Exact(-7).rounded(2), Exact(-7));
}

// Fractions with a numerator far above the denominator (as parsed decimals
// are) reduce to the same value however they are written.
TEST(ExactFastPaths, LargeNumeratorsOverSmallDenominators) {
  std::mt19937_64 rng(11);
  for (int i = 0; i < 100000; ++i) {
    const long long num = static_cast<long long>(rng() % 1000000000000000LL) - 500000000000000LL;
    // Powers of ten, and powers of two (halves, quarters) alone or with a small odd factor.
    const long long den = rng() % 2 ? pow10ll(int(rng() % 5)) * static_cast<long long>(rng() % 7 + 1)
                                    : (1LL << (rng() % 20)) * static_cast<long long>(rng() % 3 ? 1 : rng() % 5 * 2 + 1);
    const long long k = static_cast<long long>(rng() % 1000 + 1);
    ASSERT_EQ(Exact::fraction(1, den) * Exact(den), Exact(1)) << den;
    ASSERT_EQ(Exact::fraction(k, den) + Exact::fraction(den - k, den), Exact(1)) << k << "/" << den;
    const Exact a = Exact::fraction(num, den);
    ASSERT_EQ(Exact::fraction(num * k, den * k), a) << num << "/" << den;
    ASSERT_EQ(a * Exact(den), Exact(num)) << num << "/" << den;
    // A whole number on either side, or on both.
    ASSERT_EQ(Exact(k) * a, Exact::fraction(num * k, den)) << num << "/" << den;
    ASSERT_EQ(Exact(k) * Exact(num % 1000000), Exact(k * (num % 1000000)));
    // Products and quotients in lowest terms, as a fraction made at once.
    ASSERT_EQ(a * Exact::fraction(den, 7 * k), Exact::fraction(num, 7 * k)) << num << "/" << den;
    ASSERT_EQ(a / Exact::fraction(num == 0 ? 1 : num, k), num == 0 ? Exact() : Exact::fraction(k, den));
  }
}

} // namespace
