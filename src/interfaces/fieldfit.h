#pragma once
// Values from import files made ready for the fields of a table: the usual
// typographic characters a table's code page lacks are put in their plain
// forms, every other character it lacks is named, and a text longer than its
// field is named as well, so that an import protocol can say what changed.
#include "platform/base/codepage.h"

#include <QString>
#include <QStringList>

namespace qv::xbase {
class Table;
}

namespace qv::interfaces {

// The text with the usual characters the code page lacks replaced: "€" by
// "EUR", typographic double quotes by '"', single ones by "'", dashes by "-",
// "…" by "...". Characters the code page holds stay as they are.
QString plainForCodePage(const QString& text, base::CodePage cp);

// A text fitted to a field.
struct FittedText {
  QString text;       // plainForCodePage of the value, cut to the field when it is longer
  QString lost;       // the characters of text that the code page cannot hold (each once)
  bool cut = false;   // the value was longer than the field
  int width = 0;      // the field's width, 0 when the field takes any length
  QString full;       // the value before the cut
  QStringList controls;  // the kinds of control characters that became blanks ("NUL", "LF", ...)
  qint64 length = -1;    // the characters of the whole value when text holds only its beginning (a memo
                         // taken in pieces); -1: text is all of it
};

// The longest quote of a stored value in a protocol line: the widest
// character field. A protocol quotes at most one line of a value.
inline constexpr int kQuoteChars = 254;
// The quote of a stored value for a protocol line: up to its first line break
// and at most kQuoteChars characters; a value quoted in part is followed by
// " ... (" + its length + " Zeichen)". length: the whole value's characters
// (-1: stored is all of it).
QString quoteLine(const QString& stored, qint64 length = -1);
// Control characters become blanks first (blankControls; a memo field keeps
// its line breaks and tabs). width 0: no limit (memo fields).
FittedText fitText(const QString& value, base::CodePage cp, int width);

// The protocol lines (each ending in CR LF) for a fitted value of field, empty
// when no control character became a blank, nothing was replaced by "?" and
// nothing was cut.
QString fitNote(const QString& field, const FittedText& fitted);

// The protocol line (ending in CR LF) for control characters of the kinds
// named that became blanks in field, with the text as it is now stored
// (quoteLine: one line of it at most; length as there).
QString controlNote(const QString& field, const QStringList& kinds, const QString& stored, qint64 length = -1);

// The width a text in the field of t may have: the length of a character field,
// 0 for a memo field, -1 when the field is no text field or does not exist.
int textWidth(const xbase::Table& t, const QString& field);

// Puts value into a character or memo field of t after fitText and appends the
// protocol note (fitNote) to *notes. Any other field takes value as it is.
bool putFitted(xbase::Table& t, const QString& field, const QString& value, QString* notes);

} // namespace qv::interfaces
