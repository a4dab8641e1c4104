#include "settings/dates.h"

#include "settings/messages.h"
#include "settings/strings.h"

namespace qv {
namespace {

bool allDigits(const QString& s) {
  if (s.isEmpty()) return false;
  for (QChar c : s)
    if (!c.isDigit() || c.unicode() > 127) return false;
  return true;
}

int number(const QString& s, bool* ok) {
  const QString t = s.trimmed();
  *ok = allDigits(t);
  return *ok ? t.toInt() : 0;
}

QDate fromParts(const QString& y, const QString& m, const QString& d) {
  bool oy, om, od;
  int year = number(y, &oy), month = number(m, &om), day = number(d, &od);
  if (!oy || !om || !od) return QDate();
  if (y.trimmed().size() <= 2) year += year >= 90 ? 1900 : 2000;
  QDate date(year, month, day);
  return date.isValid() ? date : QDate();
}

} // namespace

QString DTOC(const QDate& d) { return d.isValid() ? d.toString(QStringLiteral("dd.MM.yyyy")) : QStringLiteral("  .  .    "); }

QString DTOS(const QDate& d) { return d.isValid() ? d.toString(QStringLiteral("yyyyMMdd")) : QString(8, u' '); }

QDate CTOD(const QString& text) {
  const QStringList p = text.trimmed().split(u'.');
  if (p.size() != 3) return QDate();
  return fromParts(p[2], p[1], p[0]);
}

QDate STOD(const QString& text) {
  if (text.size() != 8 || !allDigits(text)) return QDate();
  return fromParts(text.left(4), text.mid(4, 2), text.mid(6, 2));
}

std::variant<QDate, QString> STRDATE2DATE(const QString& text, bool display, bool asDate, const QString& info,
                                          bool showError) {
  QString t = text;
  if (t.contains(u'/')) {
    QString digits;
    for (QChar c : t)
      if (c.isDigit()) digits += c;
    t = digits;
  }
  if (t.size() == 6) t.prepend(QStringLiteral("20"));
  const QDate date = STOD(t);
  if (display) t = DTOC(date);
  if (!date.isValid() && showError)
    INFOBOX(nullptr, QStringLiteral("Datum in Funktion STRDate2Date"),
            QStringLiteral("ungültiges Datum >") + t + CRLF + info);
  if (asDate) return date;
  return t;
}

QDate XSTRING2DATE(const QString& text) {
  const QString t = text.trimmed();
  auto rule = [&](QChar sep, int firstPos) { return t.count(sep) == 2 && t.indexOf(sep) == firstPos - 1; };
  for (QChar sep : {QChar(u'.'), QChar(u'-')}) {
    if (rule(sep, 3)) {
      const QStringList p = t.split(sep);
      return fromParts(p[2], p[1], p[0]);
    }
  }
  if (rule(u'-', 5) || rule(u'/', 5)) return fromParts(t.left(4), t.mid(5, 2), t.right(2));
  if (t.size() == 8) {
    if (QDate d = STOD(t); d.isValid()) return d;
    if (allDigits(t)) return fromParts(t.right(4), t.mid(2, 2), t.left(2));
  }
  return QDate();
}

int WOCHEDIN(const QDate& d) { return d.isValid() ? d.dayOfWeek() : 0; }

int WOCHEDIN(const QString& displayText) { return WOCHEDIN(CTOD(displayText)); }

QString SQLDATUM(const QDate& d) {
  const QDate date = d.isValid() ? d : QDate(2000, 1, 1);
  const QString s = DTOC(date);
  return s.mid(6, 4) + u'-' + s.mid(3, 2) + u'-' + s.left(2);
}

QDate SQLDATUM2DATE(const QString& text) { return fromParts(text.left(4), text.mid(5, 2), text.right(2)); }

} // namespace qv
