#include "platform/desktop/textwidths.h"

#include <QFontMetricsF>
#include <QString>

#include <array>
#include <cmath>
#include <deque>
#include <limits>

namespace qv::desktop {

namespace {
constexpr int kChars = 256;  // U+0000 to U+00FF
constexpr char16_t kFirstPlain = 0x20;
const double kUnknown = std::numeric_limits<double>::quiet_NaN();
} // namespace

TextWidths::TextWidths(const QFont& font) : font_(font), advances_(kChars, kUnknown) {}

double TextWidths::measureAdvance(char16_t c) {
  double& a = advances_[c];
  if (std::isnan(a)) a = QFontMetricsF(font_).horizontalAdvance(QString(QChar(c)));
  return a;
}

float TextWidths::measureKerning(char16_t a, char16_t b) {
  float& k = pairs_[size_t(a) * kChars + b];
  if (std::isnan(k)) {
    const QChar both[2] = {QChar(a), QChar(b)};
    // Kerning and every other shaping of the pair, in steps of 1/64 pixel
    // (exact in a float).
    k = float(QFontMetricsF(font_).horizontalAdvance(QString(both, 2)) - measureAdvance(a) - measureAdvance(b));
  }
  return k;
}

std::optional<double> TextWidths::width(QStringView text) {
  // A list measures every text it sets: this loop runs for each of its
  // characters, so the kept values are read in place and only a character
  // or pair met for the first time is laid out. Every advance and pair is a
  // whole number of 1/64 pixel (Qt's fixed-point measures), so their sums
  // are exact and the advances and the pairs are summed apart, each addition
  // waiting only for its own sum.
  if (pairs_.empty()) pairs_.assign(size_t(kChars) * kChars, std::numeric_limits<float>::quiet_NaN());
  // Controls and the soft hyphen (shown only where a line breaks) are not plain.
  static const std::array<bool, kChars> plain = [] {
    std::array<bool, kChars> p{};
    for (int c = kFirstPlain; c < kChars; ++c) p[size_t(c)] = !(c >= 0x7F && c < 0xA0) && c != 0xAD;
    return p;
  }();
  const double* advances = advances_.data();
  const float* pairs = pairs_.data();
  const QChar* chars = text.data();
  const qsizetype n = text.size();
  double w = 0, kerning = 0;
  char16_t before = 0;
  for (qsizetype i = 0; i < n; ++i) {
    const char16_t c = chars[i].unicode();
    if (c >= kChars || !plain[c]) return std::nullopt;
    double a = advances[c];
    if (std::isnan(a)) [[unlikely]]
      a = measureAdvance(c);
    w += a;
    if (i > 0) {
      float k = pairs[size_t(before) * kChars + c];
      if (std::isnan(k)) [[unlikely]]
        k = measureKerning(before, c);
      kerning += k;
    }
    before = c;
  }
  return w + kerning;
}

TextWidths& textWidthsFor(const QFont& font) {
  // Lists use the house font and perhaps one more; a handful is kept.
  static std::deque<TextWidths> kept;
  for (TextWidths& w : kept)
    if (w.font() == font) return w;
  if (kept.size() >= 4) kept.pop_front();
  return kept.emplace_back(font);
}

} // namespace qv::desktop
