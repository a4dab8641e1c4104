#pragma once
// The width Qt's text layout gives a one-line text in a font (its natural
// width, as a list's cell measures its text), told from the advances of its
// characters and the kerning of each neighbouring pair. Every character and
// pair is laid out by Qt once and kept with the font, so measuring a thousand
// names costs about as much as laying out a few of them.
//
// Only plain Western texts are told so: characters from the space to U+00FF.
// Any other text (line breaks, tabs, other scripts, marks that combine)
// answers nullopt and is left to Qt's layout. Shaping beyond neighbouring
// pairs (a ligature of three letters) is not seen; the callers ask Qt itself
// for the widest texts found this way.
#include <QFont>
#include <QStringView>

#include <optional>
#include <vector>

namespace qv::desktop {

class TextWidths {
public:
  explicit TextWidths(const QFont& font);
  const QFont& font() const { return font_; }
  // The natural width in pixels; nullopt when the text is not plain Western.
  std::optional<double> width(QStringView text);

private:
  // Lay the character or the pair out with Qt and keep the result; the walk
  // over a text reads the kept values directly and calls these only for a
  // character or pair it has not met before.
  double measureAdvance(char16_t c);
  float measureKerning(char16_t a, char16_t b);

  QFont font_;
  std::vector<double> advances_;  // by character; NaN until measured
  std::vector<float> pairs_;      // by pair (a * 256 + b); NaN until measured, empty until the first
};

// The widths of the font, kept for the program's run (for a few fonts; the
// GUI thread only).
TextWidths& textWidthsFor(const QFont& font);

} // namespace qv::desktop
