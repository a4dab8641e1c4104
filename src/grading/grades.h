#pragma once
// Grades on the six-grade scale, the boundary warning, the point check of the
// entry fields, the short number texts of the displays and three small
// number helpers. Grades are one-character texts "1" to "6", " " for none.
#include "grading/exact.h"
#include "platform/desktop/window.h"
#include "settings/usual.h"

#include <QString>

namespace qv::grading {

// NULLTRIM of a text: trailing zeros of the decimals dropped down to
// minDecimals, a bare separator dropped, "." as separator with point; a
// value of 0 gives "0" with displayNull, else the empty text.
QString nullTrim(const QString& text, int minDecimals = 0, bool point = false, bool displayNull = false);
// The same for a number, first written with the given decimals (those of its
// rounding; two where nothing rounded it).
QString nullTrim(const Exact& value, int minDecimals = 0, bool point = false, bool displayNull = false,
                 int decimals = 2);

} // namespace qv::grading

namespace qv {

using grading::Exact;

// The grade of points on a scale: factor 3 is the 300-point scale; with
// nMax above 0 the points are first made per cent of nMax.
QString NOTE(const Exact& xPoints, int nFactor = 3, const Exact& nMax = Exact());
QString NOTE(const QString& xPoints, int nFactor = 3, const Exact& nMax = Exact());
// "sehr gut" ... "ungenügend", "X" for anything else.
QString NOTETEXT(const QString& xGrade);
QString NOTETEXT(long long xGrade);
// The whole points missing to the next grade boundary when a result on the
// 300-point scale lies less than 5 points below it, else "0".
QString WARN(const QString& cPoints);
QString WARN(const Exact& points);
// True after the box "Fehler" when the value is above 100.
bool MAXCONTROL(const QString& cPoints);
// Hexadecimal text of a whole non-negative number, at least two digits
// ("00" for a negative value).
QString DEC_HEX(const Usual& xValue);
// "A" to "F" for 10 to 15, the decimal text otherwise.
QString REST(long long nDigit);
// The mean of the values as text with nDec decimals ("" for no values).
QString SCHNITT(const UsualArray& aValues, int nDec = 2, bool lTrim = false);
// NULLTRIM with the program's zero display (GLDISPLAYNULL).
QString NULLTRIM(const QString& xValue, int nMinDec = 0, bool lPoint = false);
QString NULLTRIM(const Exact& xValue, int nMinDec = 0, bool lPoint = false, int decimals = 2);

} // namespace qv
