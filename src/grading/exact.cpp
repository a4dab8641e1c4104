#include "grading/exact.h"

#include "platform/base/number.h"

#include <charconv>
#include <cstdlib>
#include <string>

namespace qv::grading {
namespace {

using Int = Exact::Int;

Int absInt(Int v) { return v < 0 ? -v : v; }

Int gcd(Int a, Int b) {
  a = absInt(a);
  b = absInt(b);
  while (b != 0) {
    const Int t = a % b;
    a = b;
    b = t;
  }
  return a;
}

Int pow10(int n) {
  Int p = 1;
  for (int i = 0; i < n; ++i) p *= 10;
  return p;
}

} // namespace

Exact Exact::make(Int num, Int den) {
  Exact e;
  if (den == 0) return e;
  if (den < 0) {
    num = -num;
    den = -den;
  }
  const Int g = gcd(num, den);
  e.num_ = g > 1 ? num / g : num;
  e.den_ = g > 1 ? den / g : den;
  if (e.num_ == 0) e.den_ = 1;
  return e;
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
      exponent += std::atoi(s.c_str() + i + 1);
      break;
    } else {
      break;
    }
  }
  scale -= exponent;
  if (negative) num = -num;
  return scale >= 0 ? make(num, pow10(scale)) : make(num * pow10(-scale), 1);
}

Exact Exact::parse(const QString& text, bool* ok) {
  qsizetype i = 0;
  const qsizetype n = text.size();
  while (i < n && (text[i] == u' ' || text[i] == u'\t')) ++i;
  std::string s;
  if (i < n && (text[i] == u'-' || text[i] == u'+')) {
    if (text[i] == u'-') s.push_back('-');
    ++i;
  }
  bool any = false, point = false;
  for (; i < n; ++i) {
    const QChar c = text[i];
    if (c.unicode() >= '0' && c.unicode() <= '9') {
      s.push_back(static_cast<char>(c.unicode()));
      any = true;
    } else if ((c == u',' || c == u'.') && !point) {
      s.push_back('.');
      point = true;
    } else {
      break;
    }
  }
  if (ok) *ok = any;
  if (!any) return Exact();
  return fromDecimalText(s);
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
  // Cross-reduce first so that the products stay small.
  const Int g1 = gcd(num_, o.den_), g2 = gcd(o.num_, den_);
  const Int a = g1 > 1 ? num_ / g1 : num_, d2 = g1 > 1 ? o.den_ / g1 : o.den_;
  const Int b = g2 > 1 ? o.num_ / g2 : o.num_, d1 = g2 > 1 ? den_ / g2 : den_;
  return make(a * b, d1 * d2);
}
Exact Exact::operator/(const Exact& o) const {
  if (o.num_ == 0) return Exact();
  return *this * make(o.den_, o.num_);
}

Exact Exact::rounded(int decimals) const {
  if (decimals < 0) decimals = 0;
  const Int scale = pow10(decimals);
  const Int scaled = absInt(num_) * scale;
  Int q = scaled / den_;
  const Int r = scaled % den_;
  if (2 * r >= den_) ++q;
  return make(num_ < 0 ? -q : q, scale);
}

long long Exact::whole() const { return static_cast<long long>(num_ / den_); }

long long Exact::ceil() const {
  Int q = num_ / den_;
  if (num_ % den_ != 0 && num_ > 0) ++q;
  return static_cast<long long>(q);
}

double Exact::toDouble() const { return static_cast<double>(num_) / static_cast<double>(den_); }

QString Exact::str(int width, int decimals) const {
  // The rounded value is the double nearest to its decimal text, which the
  // formatter writes back digit for digit.
  return qv::base::formatNumber(rounded(decimals).toDouble(), width, decimals);
}

} // namespace qv::grading
