/*
 * Turns points and decimal texts into what the windows show: grades from the limits 30, 50, 67, 81
 * and 92, grade names, the points still missing to a grade, hex digits, means, and decimals
 * trimmed to a minimum. Both trimming forms run the same steps, the Exact one on its digits in a
 * fixed buffer; the upper-case wrappers take zero's display from the global settings.
 */
#include "grading/grades.h"

#include "grading/context.h"
#include "settings/globals.h"
#include "settings/messages.h"

#include <algorithm>
#include <cstring>

namespace qv::grading {

// Trailing zeros after the last comma, else the last point, go down to minDecimals decimals:
// "12,500" gives "12,5" with 1 and "12" with 0. A zero result gives "0" or empty by displayNull.
QString nullTrim(const QString& text, int minDecimals, bool point, bool displayNull) {
  QString t = text.trimmed();
  qsizetype s = t.lastIndexOf(u',');
  if (s < 0) s = t.lastIndexOf(u'.');
  if (s >= 0) {
    // s is 0-based here: the separator is at position s + 1 of the system's count.
    while (t.endsWith(u'0') && s + 1 + minDecimals < t.size()) t.chop(1);
    // A bare separator goes only with minDecimals 0; otherwise point turns the separator into '.'.
    if (minDecimals == 0 && (t.endsWith(u',') || t.endsWith(u'.'))) t.chop(1);
    else if (point) t[s] = u'.';
  }
  if (Exact::parse(t).isZero()) return displayNull ? QStringLiteral("0") : QString();
  return t;
}

QString nullTrim(const Exact& value, int minDecimals, bool point, bool displayNull, int decimals) {
  const NumberText n = value.strText(0, decimals);
  if (!n.plain()) return nullTrim(n.toString(), minDecimals, point, displayNull);
  // The steps of the text's form on the digits as written (no blanks at
  // width 0), made into a string once.
  char t[NumberText::kRoom];
  qsizetype size = n.size();
  std::memcpy(t, n.chars(), size_t(size));
  qsizetype s = -1;
  for (qsizetype i = size - 1; i >= 0 && s < 0; --i)
    if (t[i] == ',') s = i;
  for (qsizetype i = size - 1; i >= 0 && s < 0; --i)
    if (t[i] == '.') s = i;
  if (s >= 0) {
    while (size > 0 && t[size - 1] == '0' && s + 1 + minDecimals < size) --size;
    if (minDecimals == 0 && size > 0 && (t[size - 1] == ',' || t[size - 1] == '.')) --size;
    else if (point) t[s] = '.';
  }
  // Zero when no digit but 0 is left, as the number read from the text.
  if (std::none_of(t, t + size, [](char c) { return c >= '1' && c <= '9'; }))
    return displayNull ? QStringLiteral("0") : QString();
  return QString::fromLatin1(t, size);
}

} // namespace qv::grading

namespace qv {

// Rounds to two decimals; a positive nMax turns the points into their per cent of it, else the
// limits are multiplied by nFactor. With factor 3 and nMax 0, 200,99 stays below 201 and gives
// "4"; with nMax 300 it becomes 67,00 and gives "3". Zero gives a blank.
QString NOTE(const Exact& xPoints, int nFactor, const Exact& nMax) {
  Exact p = grading::R2(xPoints);
  if (nMax > Exact()) {
    nFactor = 1;
    p = Exact::mulDivRounded(p, Exact(100), nMax, 2);  // R2(p / nMax * 100)
  }
  if (p.isZero()) return QStringLiteral(" ");
  static const int kLimits[] = {30, 50, 67, 81, 92};
  // Literals: a grade costs no allocation (a run over many examinees asks for
  // a dozen each).
  static const QString kGrades[] = {QStringLiteral("6"), QStringLiteral("5"), QStringLiteral("4"),
                                    QStringLiteral("3"), QStringLiteral("2")};
  // The limits are whole numbers, which rounding leaves as they are.
  for (int i = 0; i < 5; ++i)
    if (p < Exact(static_cast<long long>(nFactor) * kLimits[i])) return kGrades[i];
  return QStringLiteral("1");
}

QString NOTE(const QString& xPoints, int nFactor, const Exact& nMax) { return NOTE(Exact::parse(xPoints), nFactor, nMax); }

// Grades 1 to 6 give their names, anything else "X"; the text form uses only the whole part.
QString NOTETEXT(long long xGrade) {
  static const char* kNames[] = {"sehr gut", "gut", "befriedigend", "ausreichend", "mangelhaft", "ungenügend"};
  if (xGrade < 1 || xGrade > 6) return QStringLiteral("X");
  return QString::fromUtf8(kNames[xGrade - 1]);
}

QString NOTETEXT(const QString& xGrade) { return NOTETEXT(Exact::parse(xGrade).whole()); }

// The bounds are the grade limits on the 300-point scale: strictly within five points below one,
// the points missing are returned rounded up, so 198,5 gives "3" and 196 gives "0".
QString WARN(const Exact& p) {
  static const int kBounds[] = {90, 150, 201, 243, 276};
  for (int bound : kBounds)
    if (p > Exact(bound - 5) && p < Exact(bound)) return QString::number((Exact(bound) - p).ceil());
  return QStringLiteral("0");
}

QString WARN(const QString& cPoints) { return WARN(Exact::parse(cPoints)); }

// Only more than 100 shows the notice and returns true.
bool MAXCONTROL(const QString& cPoints) {
  if (Exact::parse(cPoints) > Exact(100)) {
    grading::notice(nullptr, QStringLiteral("Fehler"), QStringLiteral("Sie haben mehr als 100 Punkte vergeben"));
    return true;
  }
  return false;
}

QString REST(long long nDigit) {
  if (nDigit >= 10 && nDigit <= 15) return QString(QChar(static_cast<char16_t>(u'A' + (nDigit - 10))));
  return QString::number(nDigit);
}

namespace {
Exact usualValue(const Usual& v) {
  if (v.isText()) return Exact::parse(v.toText());
  if (v.kind() == Usual::Integer) return Exact(v.toInteger());
  if (v.kind() == Usual::Float) return Exact::fromDouble(v.toDouble());
  return Exact();
}
} // namespace

// Hex of the whole part with at least two digits: 10 gives "0A", 300 gives "12C", zero or less
// "00".
QString DEC_HEX(const Usual& xValue) {
  long long v = usualValue(xValue).whole();
  if (v <= 0) return QStringLiteral("00");
  QString out;
  while (v > 0) {
    out.prepend(REST(v % 16));
    v /= 16;
  }
  if (out.size() == 1) out.prepend(u'0');
  return out;
}

// The mean of all values at nDec decimals; an empty array gives an empty text.
QString SCHNITT(const UsualArray& aValues, int nDec, bool lTrim) {
  Q_UNUSED(lTrim);  // both forms give the rounded mean without blanks
  if (aValues.isEmpty()) return QString();
  Exact sum;
  for (const Usual& v : aValues) sum += usualValue(v);
  return (sum / Exact(static_cast<long long>(aValues.size()))).text(nDec);
}

QString NULLTRIM(const QString& xValue, int nMinDec, bool lPoint) {
  return grading::nullTrim(xValue, nMinDec, lPoint, G().GLDISPLAYNULL);
}

QString NULLTRIM(const Exact& xValue, int nMinDec, bool lPoint, int decimals) {
  return grading::nullTrim(xValue, nMinDec, lPoint, G().GLDISPLAYNULL, decimals);
}

} // namespace qv
