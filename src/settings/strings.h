#pragma once
// Text and array helpers shared by all subsystems: arrays and values as text,
// separated texts as arrays, sorting with whole-text comparison, names,
// tokens, XML indentation and escaped texts.
#include "platform/desktop/window.h"
#include "settings/usual.h"

#include <QString>
#include <functional>

namespace qv {

using desktop::Window;

inline const QString CRLF = QStringLiteral("\r\n");

// {{text, kind text}}: the value as text and "code/NAME" of its kind.
UsualArray USUALTYPE2STRING(const Usual& value);
// The text of a value as USUALTYPE2STRING makes it.
QString USUALTEXT(const Usual& value);

QString ARRAY2STRINGX(Window* owner, const Usual& values, const QString& rowSeparator = CRLF,
                      const QString& columnSeparator = CRLF, int column = 0, bool quote = false);
QString ARRAY2STRING(const Usual& values);
QStringList STRING2ARRAY(const QString& text, const QString& separator = QStringLiteral(";"), bool lineFeed = false,
                         bool dropEmpty = false);
// Sorts count elements from the 1-based position start in place (count < 0: to the end).
using UsualOrder = std::function<bool(const Usual&, const Usual&)>;
Usual& ASORTEXACT(Usual& array, int start = 1, int count = -1, const UsualOrder& order = {});
bool USUAL2LOGIC(const Usual& value);
QString DREHNAME(const QString& name, const QString& separator = QStringLiteral(" "));
QStringList TRENNNAME(const QString& name);
QString TOKEN(const QString& text, int index, const QString& delimiter = QStringLiteral(","));
QString PROPERB(const QString& text);
QString CSP(int count, int width = 1);
QString TEXTDECODE(const QString& text);
void DUMMY(Window* owner = nullptr);
void UNFREI(Window* owner = nullptr);

// A text that holds only blanks, tabs, carriage returns and line feeds.
bool ISEMPTYTEXT(const QString& text);
// Whole-text ordering of two values (texts, numbers, dates, logicals).
bool usualLess(const Usual& a, const Usual& b);

// Control characters in a text read from an import file (C0 controls, DEL,
// C1 controls, the Unicode line and paragraph separators): each becomes one
// blank, so that no stored value holds a NUL, a line break or another
// character that cuts or breaks the lines of a list, protocol or export.
// keepLineBreaks (memo fields, whose notes have lines): CR, LF and tab stay.
// *kinds gets the short name of each kind replaced, once ("NUL", "LF", ...).
// Answers the number of characters replaced.
int blankControls(QString& text, bool keepLineBreaks = false, QStringList* kinds = nullptr);
// Whether blankControls replaces the character (C0, DEL, C1, U+2028, U+2029).
bool isControlCharacter(QChar c);
// The short name of a control character: "NUL", "TAB", "LF", "CR", ... or "U+xxxx".
QString controlName(QChar c);

// A text for one field of a line-based file (CSV cells, fixed-width lines,
// protocol lines): a line break (CR LF, a lone CR or LF, the Unicode line
// separators) and every other control character but tab become one blank.
QString oneLineText(const QString& text);

// A text cell of a ";"-separated file for a spreadsheet: line breaks and
// other control characters but tab become blanks (oneLineText), so that a
// cell never spans two lines; a leading =, +, -, @ or tab gets an apostrophe
// before it, so that the text is never run as a formula; a cell holding ";"
// or a double quote is enclosed in double quotes with inner quotes doubled.
// Other texts stay. Number columns are written as numbers, not through this.
QString csvTextCell(const QString& text);

} // namespace qv
