#pragma once
// Inside the engine: text measures and layout, page selections, and the
// replay of recorded pages onto a QPainter. The same measures serve recording
// and replay, so that text wraps alike on screen, printer and PDF.
#include "platform/print/model.h"

#include <QFont>
#include <QStringList>
#include <functional>
#include <optional>

class QPainter;

namespace qv::print {

// The Qt font of a font choice, at the size used for measuring and drawing
// (kFontScale device units per tenth of a millimetre).
constexpr int kFontScale = 16;
QFont qtFont(const FontChoice& font);

double measureWidth(const FontChoice& font, const QString& text);
// measureWidth in one font for many texts (the words of a text wrapped), the
// font's measures found once.
std::function<double(QStringView)> widthsIn(const FontChoice& font);
double lineHeight(const FontChoice& font);
double ascent(const FontChoice& font);
// The font with the largest height, from font's own down to smallest, in
// which text is no wider than width (smallest when none is).
FontChoice fontFitting(const FontChoice& font, const QString& text, double width, int smallest);
// The smallest font height (tenths of a millimetre) a text that must be read
// whole is shrunk to before it is set on more lines: 2 mm, still readable.
constexpr int kSmallestFont = 20;
// The font height below which no text is set (1.2 mm): smaller type cannot be
// read on paper, so a text that does not fit its box even there is cut.
constexpr int kLeastFont = 12;
// How a text that must be read whole (a name, a number) is set in a box of
// width x height: in font when it fits on one line; else in the largest font
// down to smallest in which it fits on one line; else at smallest, wrapped
// onto as many lines as the box holds; and below smallest, down to
// kLeastFont, only when those lines cannot hold it either. A text the box
// cannot hold at kLeastFont fills the box's lines there and ends in "…" (cut),
// so that the reader sees that something is missing. Nothing lies outside the box.
struct BoxLayout {
  FontChoice font;
  QStringList lines;
  double top = 0;     // the first line's top below the box's top
  double pitch = 0;   // from one line's top to the next
  bool wrapped = false;  // set on lines filling the box (else one line, in the place of font's line)
  bool cut = false;      // the last line ends in "…": the rest did not fit
};
BoxLayout layoutInBox(const FontChoice& font, const QString& text, double width, double height,
                      int smallest = kSmallestFont);
// Characters of text (from its start) whose width does not exceed width.
int charactersFitting(const FontChoice& font, const QString& text, int width);
// The text's lines: CR LF (or a lone LF) starts a new one.
QStringList splitLines(const QString& text);
// Lines of a text box: hard breaks, then words wrapped to width; a word
// longer than the width is broken between characters.
QStringList wrapText(const FontChoice& font, const QString& text, double width);

// Page numbers (1-based, ascending, no repeats) of a selection such as
// "1-3,5"; an empty text selects every page (an empty list). No value when the
// text is malformed.
std::optional<QList<int>> parsePageString(const QString& pages);

// Replays a page; the painter's coordinates are tenths of a millimetre from
// the sheet's top left corner.
void replayPage(const Document& doc, int index, QPainter& painter);

// The failure hook's answer for an operation (0: go on).
int failureFor(const char* operation);

} // namespace qv::print
