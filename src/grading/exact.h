#pragma once
// Exact numbers of the grading: points, weights and every intermediate value
// are fractions of whole numbers, so that a rounding to two decimals rounds
// the true value half away from zero (49 / 3 x 7,5 / 100 is 1,225 and gives
// 1,23, where binary floating point gives 1,22). Factors such as 10/7 and
// 10/6,6666 stay exact fractions. A value becomes a double only to be
// written as text through the common number formatter.
#include <QString>
#include <QStringBuilder>
#include <cstring>
#include <string>

namespace qv::grading {

// A number's text as Exact::str writes it, held in place until it is
// appended: in a chain of texts joined by % it costs no string of its own.
class NumberText {
public:
  qsizetype size() const { return text_.isNull() ? size_ : text_.size(); }
  void appendTo(QChar*& out) const {
    if (!text_.isNull()) {
      std::memcpy(static_cast<void*>(out), text_.constData(), size_t(text_.size()) * sizeof(QChar));
      out += text_.size();
      return;
    }
    for (int i = 0; i < size_; ++i) *out++ = QLatin1Char(chars_[i]);
  }
  QString toString() const { return text_.isNull() ? QString::fromLatin1(chars_, size_) : text_; }
  // Whether the digits are written here (chars(), size() of them); else the
  // formatter's text holds them.
  bool plain() const { return text_.isNull(); }
  const char* chars() const { return chars_; }
  static constexpr int kRoom = 48;

private:
  friend class Exact;
  char chars_[kRoom];
  int size_ = 0;
  QString text_;  // the formatter's text, where the value is beyond the digits written here
};

class Exact {
public:
  using Int = __int128;

  constexpr Exact() = default;
  Exact(int v) : num_(v) {}            // NOLINT: whole numbers convert implicitly
  Exact(long long v) : num_(v) {}      // NOLINT
  // num / den; a denominator of 0 gives 0.
  static Exact fraction(long long num, long long den);

  // The number at the start of text as the program reads number texts:
  // leading blanks, an optional sign, digits and one decimal separator ("," or
  // "."); anything else ends it. A text without a number is 0; ok tells
  // whether a digit was read. A number whose whole part has more than 38
  // digits does not fit and is refused: 0, and ok false.
  static Exact parse(QStringView text, bool* ok = nullptr);
  static Exact parse(const QString& text, bool* ok = nullptr) { return parse(QStringView(text), ok); }
  // A double by its shortest decimal text (0.1 is exactly one tenth).
  static Exact fromDouble(double v);

  Exact operator+(const Exact& o) const;
  Exact operator-(const Exact& o) const;
  Exact operator*(const Exact& o) const;
  // Division by 0 gives 0 (callers test the divisor where the system does).
  Exact operator/(const Exact& o) const;
  Exact operator-() const { return make(-num_, den_); }
  Exact& operator+=(const Exact& o) { return *this = *this + o; }
  Exact& operator-=(const Exact& o) { return *this = *this - o; }

  bool operator==(const Exact& o) const { return num_ == o.num_ && den_ == o.den_; }
  bool operator<(const Exact& o) const { return num_ * o.den_ < o.num_ * den_; }
  bool operator>(const Exact& o) const { return o < *this; }
  bool operator<=(const Exact& o) const { return !(o < *this); }
  bool operator>=(const Exact& o) const { return !(*this < o); }

  bool isZero() const { return num_ == 0; }
  // Rounded to the decimals, halves away from zero.
  Exact rounded(int decimals) const;
  // (a * m / d).rounded(decimals), the quotient taken once instead of
  // reduced step by step (a divisor of 0 gives 0, as the division does).
  static Exact mulDivRounded(const Exact& a, const Exact& m, const Exact& d, int decimals);
  // The whole part (towards zero) and the smallest whole number not below the value.
  long long whole() const;
  long long ceil() const;
  double toDouble() const;

  // Str(value, width, decimals) with the decimal comma: rounded, right-aligned
  // in width characters (width asterisks when it does not fit); width 0 gives
  // the text without padding.
  QString str(int width, int decimals) const { return strText(width, decimals).toString(); }
  NumberText strText(int width, int decimals) const;
  // The text without blanks with the given decimals ("66,00").
  QString text(int decimals = 2) const { return str(0, decimals); }

private:
  static Exact make(Int num, Int den);
  // num / den already in lowest terms (den != 0): only the sign is put right.
  static Exact coprime(Int num, Int den);
  // num / 10^scale (num * 10^-scale for a negative scale) in lowest terms.
  static Exact decimal(Int num, int scale);
  static Exact fromDecimalText(const std::string& s);
  Int num_ = 0;
  Int den_ = 1;
};

// R2(x): rounded to two decimals, halves away from zero.
inline Exact R2(const Exact& x) { return x.rounded(2); }

} // namespace qv::grading

template <>
struct QConcatenable<qv::grading::NumberText> {
  using type = qv::grading::NumberText;
  using ConvertTo = QString;
  enum { ExactSize = true };
  static qsizetype size(const type& t) { return t.size(); }
  static void appendTo(const type& t, QChar*& out) { t.appendTo(out); }
};
