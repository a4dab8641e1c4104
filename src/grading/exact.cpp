#include "grading/exact.h"

#include "platform/base/number.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <cstdlib>
#include <string>
#include <utility>

namespace qv::grading {
namespace {

using Int = Exact::Int;

Int absInt(Int v) { return v < 0 ? -v : v; }

// Whether a value fits the machine's 64-bit words, where division costs a
// fraction of the 128-bit one; the results are the same either way.
bool small(Int v) { return v >= -Int(INT64_MAX) && v <= Int(INT64_MAX); }

Int gcd(Int a, Int b) {
  a = absInt(a);
  b = absInt(b);
  if (a <= Int(UINT64_MAX) && b <= Int(UINT64_MAX)) {
    // Binary form: shifts and subtractions instead of divisions.
    unsigned long long x = static_cast<unsigned long long>(a), y = static_cast<unsigned long long>(b);
    if (x == 0) return Int(y);
    if (y == 0) return Int(x);
    if (x == 1 || y == 1) return 1;  // a whole number's denominator, or a unit numerator
    // A fraction's numerator is mostly far larger than its denominator (a
    // power of ten): one division brings the larger down to below the smaller
    // at once, where the steps below would halve it some 30 times.
    if (x > y) std::swap(x, y);
    if ((y >> 6) > x) {
      y %= x;
      if (y == 0) return Int(x);
    }
    const int shift = __builtin_ctzll(x | y);
    x >>= __builtin_ctzll(x);
    if (x == 1) return Int(1) << shift;  // the smaller a power of two (halves, quarters)
    // The smaller and the difference taken without a branch: which of the
    // two is larger changes from step to step and cannot be foretold.
    do {
      y >>= __builtin_ctzll(y);
      const unsigned long long smaller = x < y ? x : y;
      const unsigned long long below = 0ULL - static_cast<unsigned long long>(y < x);  // all ones when y < x
      y = ((y - x) ^ below) - below;  // |y - x|
      x = smaller;
    } while (y != 0);
    return Int(x << shift);
  }
  while (b != 0) {
    const Int t = a % b;
    a = b;
    b = t;
  }
  return a;
}

// a / b truncated towards zero (b != 0).
Int quotient(Int a, Int b) {
  if (small(a) && small(b)) return Int(static_cast<long long>(a) / static_cast<long long>(b));
  return a / b;
}

Int pow10(int n) {
  // The powers a machine word holds from a table, larger ones multiplied out.
  static constexpr unsigned long long kPowers[] = {1ULL,
                                                   10ULL,
                                                   100ULL,
                                                   1000ULL,
                                                   10000ULL,
                                                   100000ULL,
                                                   1000000ULL,
                                                   10000000ULL,
                                                   100000000ULL,
                                                   1000000000ULL,
                                                   10000000000ULL,
                                                   100000000000ULL,
                                                   1000000000000ULL,
                                                   10000000000000ULL,
                                                   100000000000000ULL,
                                                   1000000000000000ULL,
                                                   10000000000000000ULL,
                                                   100000000000000000ULL,
                                                   1000000000000000000ULL,
                                                   10000000000000000000ULL};
  if (n <= 0) return 1;
  if (n < 20) return Int(kPowers[n]);
  Int p = Int(kPowers[19]);
  for (int i = 19; i < n; ++i) p *= 10;
  return p;
}

// The most decimal places a value keeps and the most places of its whole
// part: num < 10^18 times 10^20 stays below the 1.7 * 10^38 of the 128 bits.
constexpr int kMaxScale = 36;
constexpr int kMaxShift = 20;

// The digits of a decimal number as num / 10^scale, the rules of fromDecimalText:
// beyond 18 digits the rest cannot matter here, and products stay in range.
// A whole part of more than 38 digits does not fit: too large.
struct Digits {
  long long num = 0;  // below 10^18: the machine's word holds it
  int scale = 0;
  bool point = false;
  bool tooLarge = false;
  void add(int digit) {
    constexpr long long cap = 100000000000000000LL;  // 10^17
    if (num < cap) {
      if (point && scale >= kMaxScale) return;  // below 10^-36: nothing left to count
      num = num * 10 + digit;
      if (point) ++scale;
    } else if (!point) {
      if (--scale < -kMaxShift) tooLarge = true;
    }
  }
};

} // namespace

Exact Exact::make(Int num, Int den) {
  Exact e;
  if (den == 0) return e;
  if (den < 0) {
    num = -num;
    den = -den;
  }
  if (den == 1) {
    e.num_ = num;
    return e;
  }
  const Int g = gcd(num, den);
  e.num_ = g > 1 ? quotient(num, g) : num;
  e.den_ = g > 1 ? quotient(den, g) : den;
  if (e.num_ == 0) e.den_ = 1;
  return e;
}

Exact Exact::coprime(Int num, Int den) {
  Exact e;
  if (num == 0) return e;
  e.num_ = den < 0 ? -num : num;
  e.den_ = den < 0 ? -den : den;
  return e;
}

Exact Exact::decimal(Int num, int scale) {
  if (scale <= 0) return coprime(num * pow10(-scale), 1);
  // The denominator 10^scale has no factors but 2 and 5: the common ones are
  // taken out by shifts and a few divisions by 5 instead of a gcd.
  Int den = pow10(scale);
  if (num == 0) return Exact();
  Int a = absInt(num);
  if (a <= Int(UINT64_MAX) && den <= Int(UINT64_MAX)) {
    // The same in the machine's words.
    unsigned long long x = static_cast<unsigned long long>(a), d = static_cast<unsigned long long>(den);
    const int twos = std::min(__builtin_ctzll(x), scale);
    x >>= twos;
    d >>= twos;
    for (int fives = 0; fives < scale && x % 5 == 0; ++fives) {
      x /= 5;
      d /= 5;
    }
    return coprime(num < 0 ? -Int(x) : Int(x), Int(d));
  }
  int twos = 0;
  while (twos < scale && (a & 1) == 0) {
    a >>= 1;
    ++twos;
  }
  den >>= twos;
  for (int fives = 0; fives < scale && quotient(a, 5) * 5 == a; ++fives) {
    a = quotient(a, 5);
    den = quotient(den, 5);
  }
  return coprime(num < 0 ? -a : a, den);
}

Exact Exact::fraction(long long num, long long den) { return make(num, den); }

// Digits of a decimal text ("-12.345" or "1.5e-7") as num / 10^k.
Exact Exact::fromDecimalText(const std::string& s) {
  Int num = 0;
  int scale = 0, exponent = 0;
  bool negative = false, point = false;
  size_t i = 0;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
  for (; i < s.size(); ++i) {
    const char c = s[i];
    if (c >= '0' && c <= '9') {
      if (num < pow10(17)) {  // beyond 18 digits the rest cannot matter here, and products stay in range
        num = num * 10 + (c - '0');
        if (point) ++scale;
      } else if (!point) {
        ++exponent;
      }
    } else if (c == '.' && !point) {
      point = true;
    } else if ((c == 'e' || c == 'E') && i + 1 < s.size()) {
      exponent += std::clamp(std::atoi(s.c_str() + i + 1), -1000, 1000);
      break;
    } else {
      break;
    }
  }
  scale -= exponent;
  if (negative) num = -num;
  // A value too large for the 128 bits is refused; one below 10^-36 is 0.
  if (num == 0) return Exact();
  if (scale < 0) {
    int digits = 0;
    for (Int v = absInt(num); v != 0; v /= 10) ++digits;
    if (digits - scale > 38) return Exact();
  }
  if (scale > kMaxScale) {
    while (scale > kMaxScale && num != 0) {
      num /= 10;
      --scale;
    }
    if (num == 0) return Exact();
  }
  return decimal(num, scale);
}

Exact Exact::parse(QStringView text, bool* ok) {
  // The same digits fromDecimalText reads, taken from the text directly.
  qsizetype i = 0;
  const qsizetype n = text.size();
  const QChar* c = text.constData();
  while (i < n && (c[i] == u' ' || c[i] == u'\t')) ++i;
  bool negative = false;
  if (i < n && (c[i] == u'-' || c[i] == u'+')) negative = c[i++] == u'-';
  Digits d;
  bool any = false;
  for (; i < n; ++i) {
    const char16_t u = c[i].unicode();
    if (u >= '0' && u <= '9') {
      d.add(u - '0');
      any = true;
    } else if ((u == u',' || u == u'.') && !d.point) {
      d.point = true;
    } else {
      break;
    }
  }
  if (ok) *ok = any && !d.tooLarge;
  if (!any || d.tooLarge) return Exact();
  const Int num = negative ? -Int(d.num) : Int(d.num);
  return decimal(num, d.scale);
}

Exact Exact::fromDouble(double v) {
  char buf[64];
  const auto res = std::to_chars(buf, buf + sizeof buf, v);
  if (res.ec != std::errc()) return Exact();
  return fromDecimalText(std::string(buf, res.ptr));
}

Exact Exact::operator+(const Exact& o) const { return make(num_ * o.den_ + o.num_ * den_, den_ * o.den_); }
Exact Exact::operator-(const Exact& o) const { return make(num_ * o.den_ - o.num_ * den_, den_ * o.den_); }
Exact Exact::operator*(const Exact& o) const {
  Exact e;
  if (num_ == 0 || o.num_ == 0) return e;
  // Cross-reduce first so that the products stay small.
  // A whole number has nothing to take out against (most factors are whole).
  const Int g1 = o.den_ == 1 ? 1 : gcd(num_, o.den_), g2 = den_ == 1 ? 1 : gcd(o.num_, den_);
  const Int a = g1 > 1 ? quotient(num_, g1) : num_, d2 = g1 > 1 ? quotient(o.den_, g1) : o.den_;
  const Int b = g2 > 1 ? quotient(o.num_, g2) : o.num_, d1 = g2 > 1 ? quotient(den_, g2) : den_;
  // Both sides are in lowest terms: after the cross reduction the product is
  // too, and its denominator positive as theirs are.
  e.num_ = a * b;
  e.den_ = d1 * d2;
  return e;
}
Exact Exact::operator/(const Exact& o) const {
  if (o.num_ == 0) return Exact();
  // The divisor turned over, its sign on the numerator.
  Exact inverse;
  inverse.num_ = o.num_ < 0 ? -o.den_ : o.den_;
  inverse.den_ = o.num_ < 0 ? -o.num_ : o.num_;
  return *this * inverse;
}

Exact Exact::rounded(int decimals) const {
  if (decimals < 0) decimals = 0;
  if (den_ == 1) return *this;  // a whole number rounds to itself
  if (decimals <= 18 && small(num_) && small(den_)) {
    // The same in the machine's words where the scaled value fits them.
    const unsigned long long scale = static_cast<unsigned long long>(pow10(decimals));
    const unsigned long long a = static_cast<unsigned long long>(absInt(num_)), d = static_cast<unsigned long long>(den_);
    if (a <= UINT64_MAX / scale) {
      const unsigned long long scaled = a * scale;
      unsigned long long q = scaled / d;
      if (2 * (scaled % d) >= d) ++q;  // the remainder is below den < 2^63: twice it fits
      return decimal(num_ < 0 ? -Int(q) : Int(q), decimals);
    }
  }
  const Int scale = pow10(decimals);
  const Int scaled = absInt(num_) * scale;
  Int q = scaled / den_;
  const Int r = scaled % den_;
  if (2 * r >= den_) ++q;
  return decimal(num_ < 0 ? -q : q, decimals);
}

Exact Exact::mulDivRounded(const Exact& a, const Exact& m, const Exact& d, int decimals) {
  if (a.num_ == 0 || m.num_ == 0 || d.num_ == 0) return Exact();
  if (decimals < 0) decimals = 0;
  if (decimals <= 18) {
    // |a| * |m| * 10^decimals / |d| as one fraction, where its parts fit.
    const Int scale = pow10(decimals);
    Int n = 0, den = 0;
    const bool over = __builtin_mul_overflow(absInt(a.num_), absInt(m.num_), &n) ||
                      __builtin_mul_overflow(n, d.den_, &n) || __builtin_mul_overflow(n, scale, &n) ||
                      __builtin_mul_overflow(a.den_, m.den_, &den) || __builtin_mul_overflow(den, absInt(d.num_), &den);
    if (!over) {
      Int q, r;
      if (n <= Int(INT64_MAX) && den <= Int(INT64_MAX)) {
        const unsigned long long un = static_cast<unsigned long long>(n), ud = static_cast<unsigned long long>(den);
        q = Int(un / ud);
        r = Int(un % ud);
      } else {
        q = n / den;
        r = n % den;
      }
      if (r >= den - r) ++q;  // a half or more: away from zero
      const bool negative = ((a.num_ < 0) != (m.num_ < 0)) != (d.num_ < 0);
      return decimal(negative ? -q : q, decimals);
    }
  }
  return (a * m / d).rounded(decimals);
}

long long Exact::whole() const { return static_cast<long long>(num_ / den_); }

long long Exact::ceil() const {
  Int q = num_ / den_;
  if (num_ % den_ != 0 && num_ > 0) ++q;
  return static_cast<long long>(q);
}

double Exact::toDouble() const { return static_cast<double>(num_) / static_cast<double>(den_); }

NumberText Exact::strText(int width, int decimals) const {
  // The rounded value is the double nearest to its decimal text, which the
  // formatter writes back digit for digit. Up to 15 significant digits that
  // text is the rounded value's own digits, written here without the double.
  NumberText out;
  if (decimals < 0) decimals = 0;
  if (decimals <= 6 && small(num_) && small(den_) && width < NumberText::kRoom) {
    const long long scale = static_cast<long long>(pow10(decimals));
    const long long num = static_cast<long long>(num_), den = static_cast<long long>(den_);
    const unsigned long long whole = static_cast<unsigned long long>(num < 0 ? -num : num);
    const unsigned long long uden = static_cast<unsigned long long>(den);
    const unsigned long long q0 = den == 1 ? whole : whole / uden, r0 = den == 1 ? 0 : whole % uden;
    if (q0 < 1000000000ULL) {  // q0 * scale + fraction stays below 10^15
      // r0 * scale in a machine word where it fits (r0 < 2^44, scale <= 10^6).
      const unsigned long long uscale = static_cast<unsigned long long>(scale);
      const bool fits = r0 < (1ULL << 44);
      unsigned long long fracScaled = 0, rest = 0;
      if (r0 != 0 && fits) {
        fracScaled = r0 * uscale / uden;
        rest = r0 * uscale % uden;
      } else if (r0 != 0) {
        fracScaled = static_cast<unsigned long long>(Int(r0) * scale / den);
        rest = static_cast<unsigned long long>(Int(r0) * scale % den);
      }
      // The decimals below scale; rounding up may carry into the whole part.
      unsigned long long f = fracScaled + (2 * Int(rest) >= Int(den) && r0 != 0 ? 1 : 0), w = q0;
      if (f == uscale) {
        f = 0;
        ++w;
      }
      const bool q = w != 0 || f != 0;
      char buf[40];
      char* end = buf + sizeof buf;
      char* p = end;
      for (int k = 0; k < decimals; ++k, f /= 10) *--p = char('0' + f % 10);
      if (decimals > 0) *--p = ',';
      do {
        *--p = char('0' + w % 10);
        w /= 10;
      } while (w != 0);
      if (num < 0 && q != 0) *--p = '-';
      const int len = int(end - p);
      if (width >= 1 && len > width) {
        std::memset(out.chars_, '*', size_t(width));
        out.size_ = width;
        return out;
      }
      const int pad = width >= 1 && len < width ? width - len : 0;
      std::memset(out.chars_, ' ', size_t(pad));
      std::memcpy(out.chars_ + pad, p, size_t(len));
      out.size_ = pad + len;
      return out;
    }
  }
  out.text_ = qv::base::formatNumber(rounded(decimals).toDouble(), width, decimals);
  return out;
}

} // namespace qv::grading
