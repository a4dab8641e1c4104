#pragma once
// Texts for one line of a box, a list or a file.
#include <QString>

namespace qv::base {

// text with each character for which blank answers true (a whole code point,
// never half of a surrogate pair) turned into one blank; a CR LF is one
// blank for both.
QString blanked(const QString& text, bool (*blank)(char32_t));

// A text somebody else wrote (a name read from the share, a journal's free
// text, a link's target) as a box shows it: one line, read as written. Every
// control, format and bidi character (the Unicode categories Cc, Cf, Zl and
// Zp: line breaks, tab, U+202E, U+2067, U+200E, U+200B, ...) becomes a
// blank, so that nothing in it breaks the box's line or turns the order of
// the words around it. The one rule wherever such a text enters a box.
QString oneLineAsWritten(const QString& text);

} // namespace qv::base
