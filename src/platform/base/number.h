#pragma once
// Numbers as the system shows and reads them: one formatter in the style of
// Str(value, width, decimals), one parser that accepts what the formatter
// writes (decimal comma or point), and rounding half away from zero on the
// decimal value (2.675 rounds to 2.68, although the double is 2.67499...).
#include <QChar>
#include <QString>

namespace qv::base {

// Rounds on the shortest decimal text that reads back as the same double.
double roundHalfAway(double value, int decimals);

// Str(value, width, decimals): rounded half away from zero, right-justified
// in width characters; a number that does not fit gives width asterisks.
// A width below 1 gives the number without padding.
QString formatNumber(double value, int width, int decimals, QChar decimalPoint = QChar(u','));

// The number at the start of text after leading blanks: an optional sign,
// digits and one decimal separator ("," or "."). Text without a number gives 0;
// ok (when given) tells whether any digit was read.
double parseNumber(const QString& text, bool* ok = nullptr);

// Whole number at the start of text (fraction cut off), 0 when there is none.
long long parseInteger(const QString& text, bool* ok = nullptr);
// The same, clamped to the range of int (for settings read into int values).
int parseInt(const QString& text, bool* ok = nullptr);

} // namespace qv::base
