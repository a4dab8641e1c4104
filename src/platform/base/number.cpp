#include "platform/base/number.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace qv::base {
namespace {

// Digits and exponent of the shortest round-trip form: value = 0.d1d2d3... * 10^exp10.
struct Decimal {
  bool negative = false;
  std::string digits;  // without leading zeros; empty for zero
  int pointPos = 0;    // digits before the decimal point (may be <= 0 or > size)
};

Decimal toDecimal(double v) {
  Decimal d;
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  std::string s(buf, res.ptr);
  if (!s.empty() && s[0] == '-') { d.negative = true; s.erase(0, 1); }
  auto e = s.find('e');
  std::string mant = s.substr(0, e);
  int exp = std::stoi(s.substr(e + 1));
  for (char c : mant)
    if (c != '.') d.digits.push_back(c);
  d.pointPos = exp + 1;
  while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
  if (d.digits.empty() || d.digits == "0") { d.digits.clear(); d.pointPos = 0; }
  return d;
}

// Fixed text with the given decimals, rounded half away from zero on the decimal digits.
std::string fixedText(double value, int decimals, char point) {
  if (!std::isfinite(value)) return std::string();
  if (decimals < 0) decimals = 0;
  Decimal d = toDecimal(value);
  // All digits as a string of integer digits scaled by 10^decimals.
  int keep = d.pointPos + decimals;  // number of significant digits that stay
  std::string intDigits;
  bool roundUp = false;
  if (keep <= 0) {
    roundUp = (keep == 0 && !d.digits.empty() && d.digits[0] >= '5');
    intDigits.assign(1, '0');
  } else {
    intDigits = d.digits.substr(0, std::min<size_t>(keep, d.digits.size()));
    if (static_cast<int>(intDigits.size()) < keep) intDigits.append(keep - intDigits.size(), '0');
    roundUp = static_cast<size_t>(keep) < d.digits.size() && d.digits[keep] >= '5';
  }
  if (roundUp) {
    int i = static_cast<int>(intDigits.size()) - 1;
    while (i >= 0 && intDigits[i] == '9') intDigits[i--] = '0';
    if (i < 0) intDigits.insert(intDigits.begin(), '1');
    else ++intDigits[i];
  }
  if (static_cast<int>(intDigits.size()) <= decimals)
    intDigits.insert(0, decimals + 1 - intDigits.size(), '0');
  std::string out = intDigits.substr(0, intDigits.size() - decimals);
  size_t firstNonZero = out.find_first_not_of('0');
  out = firstNonZero == std::string::npos ? "0" : out.substr(firstNonZero);
  if (decimals > 0) {
    out.push_back(point);
    out += intDigits.substr(intDigits.size() - decimals);
  }
  bool isZero = out.find_first_not_of("0.,") == std::string::npos;
  if (d.negative && !isZero) out.insert(out.begin(), '-');
  return out;
}

} // namespace

double roundHalfAway(double value, int decimals) {
  std::string s = fixedText(value, decimals, '.');
  if (s.empty()) return value;
  double out = 0;
  std::from_chars(s.data(), s.data() + s.size(), out);
  return out;
}

QString formatNumber(double value, int width, int decimals, QChar decimalPoint) {
  std::string s = fixedText(value, decimals, static_cast<char>(decimalPoint.toLatin1()));
  QString text = QString::fromLatin1(s);
  if (width < 1) return text;
  if (text.size() > width) return QString(width, u'*');
  return text.rightJustified(width, u' ');
}

double parseNumber(const QString& text, bool* ok) {
  qsizetype i = 0, n = text.size();
  while (i < n && (text[i] == u' ' || text[i] == u'\t')) ++i;
  std::string s;
  if (i < n && (text[i] == u'-' || text[i] == u'+')) { if (text[i] == u'-') s.push_back('-'); ++i; }
  bool any = false, point = false;
  for (; i < n; ++i) {
    QChar c = text[i];
    if (c.isDigit() && c.unicode() < 128) { s.push_back(static_cast<char>(c.unicode())); any = true; }
    else if ((c == u',' || c == u'.') && !point) { s.push_back('.'); point = true; }
    else break;
  }
  if (ok) *ok = any;
  if (!any) return 0.0;
  if (s.back() == '.') s.pop_back();
  if (s == "-") return 0.0;
  double v = 0;
  const char* b = s.data();
  if (*b == '-') {
    std::from_chars(b + 1, b + s.size(), v);
    return -v;
  }
  std::from_chars(b, b + s.size(), v);
  return v;
}

long long parseInteger(const QString& text, bool* ok) {
  const double v = std::trunc(parseNumber(text, ok));
  // Beyond the range of a whole number the nearest end of the range is taken.
  constexpr double kLimit = 9.2e18;
  if (v >= kLimit) return static_cast<long long>(kLimit);
  if (v <= -kLimit) return -static_cast<long long>(kLimit);
  return static_cast<long long>(v);
}

int parseInt(const QString& text, bool* ok) {
  const long long v = parseInteger(text, ok);
  return int(std::clamp<long long>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

} // namespace qv::base
