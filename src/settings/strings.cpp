/*
 * Turns values and arrays into texts and back, orders and reads values, and reshapes names, tokens
 * and escaped texts. USUALTEXT is the one value-to-text rule that the array writers, usualLess and
 * USUALTYPE2STRING build on. The control-character helpers share the single test isControl, so
 * blankControls, isControlCharacter, oneLineText and csvTextCell agree on which characters they
 * treat.
 */
#include "settings/strings.h"

#include "platform/base/codepage.h"
#include "platform/base/number.h"
#include "platform/base/text.h"
#include "settings/globals.h"
#include "settings/messages.h"

#include <algorithm>

namespace qv {

// An empty text counts as empty. Only blank, tab, CR and LF are skipped, so a non-breaking space
// makes the text non-empty.
bool ISEMPTYTEXT(const QString& text) {
  for (QChar c : text)
    if (c != u' ' && c != u'\t' && c != u'\r' && c != u'\n') return false;
  return true;
}

QString USUALTEXT(const Usual& v) {
  switch (v.kind()) {
    case Usual::Text: return v.toText();
    case Usual::Integer: return QString::number(v.toInteger());
    // Floats use a decimal comma: with a decimal count they go through formatNumber, otherwise
    // they get 15 significant digits, so 2.5 gives "2,5".
    case Usual::Float: {
      const double d = v.toDouble();
      if (v.decimals() >= 0) return base::formatNumber(d, 0, v.decimals(), u',');
      QString s = QString::number(d, 'g', 15);
      return s.replace(u'.', u',');
    }
    case Usual::Logical: return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case Usual::Date: {
      const QDate d = v.toDate();
      return d.isValid() ? d.toString(QStringLiteral("dd.MM.yyyy")) : QStringLiteral("  .  .    ");
    }
    default: return QString::number(int(v.kind())) + QStringLiteral(" Datentyp unbekannt");
  }
}

// One element holding the pair {text, kind number + "/" + name}, so an integer 5 gives {{"5",
// number + "/LINT"}}.
UsualArray USUALTYPE2STRING(const Usual& v) {
  QString name;
  switch (v.kind()) {
    case Usual::Text: name = QStringLiteral("STRING"); break;
    case Usual::Integer: name = QStringLiteral("LINT"); break;
    case Usual::Float: name = QStringLiteral("FLOAT"); break;
    case Usual::Logical: name = QStringLiteral("LOGIC"); break;
    case Usual::Date: name = QStringLiteral("DATE"); break;
    default: name = QStringLiteral("XX"); break;
  }
  return UsualArray{Usual(UsualArray{USUALTEXT(v), QString::number(int(v.kind())) + u'/' + name})};
}

QString ARRAY2STRINGX(Window*, const Usual& values, const QString& rowSeparator, const QString& columnSeparator,
                      int column, bool quote) {
  if (!values.isArray() || values.size() == 0) return QString();
  const UsualArray& rows = values.array();
  const QString q = quote ? QStringLiteral("\"") : QString();
  // The first row decides the shape. If it is an array of more than one element, every row is
  // written as cells; otherwise each element becomes one line.
  const int columns = rows.first().isArray() ? int(rows.first().size()) : 0;
  QString out;
  if (columns > 1) {
    for (const Usual& row : rows) {
      for (int j = 1; j <= columns; ++j) {
        if (column > 0 && column != j) continue;
        // Rows shorter than the first one give empty cells.
        const QString cell = (row.isArray() && j <= row.size()) ? USUALTEXT(row[j - 1]) : QString();
        out += q + cell + q;
        // The column separator follows every cell, the last one too, and is left out when one
        // column is asked for. With {{1,2},{3,4}}, row ";" and column "|" the result is
        // "1|2|;3|4|;"; asking for column 2 gives "2;4;".
        if (column == 0) out += columnSeparator;
      }
      out += rowSeparator;
    }
  } else {
    for (const Usual& e : rows) out += q + USUALTEXT(e) + q + rowSeparator;
  }
  return out;
}

QString ARRAY2STRING(const Usual& values) {
  QString out;
  for (const Usual& e : values.array()) out += USUALTEXT(e) + u' ';
  return out;
}

// Only trailing blanks are cut, then every LF or every CR LF pair is removed before splitting:
// "a;;b  " gives "a", "", "b", and with dropEmpty "a", "b".
QStringList STRING2ARRAY(const QString& text, const QString& separator, bool lineFeed, bool dropEmpty) {
  // Only a missing separator is ";" (the default argument); an empty one
  // splits nothing, as ARRAY2STRINGX keeps an empty separator empty.
  const QString& sep = separator;
  QString t = text;
  qsizetype end = t.size();
  while (end > 0 && t[end - 1] == u' ') --end;
  t.truncate(end);
  if (lineFeed) t.remove(u'\n');
  else t.remove(CRLF);
  QStringList parts;
  // A separator of two or more characters leaves the whole text as one part.
  if (sep.size() == 1) parts = t.split(sep.at(0), Qt::KeepEmptyParts);
  else parts << t;
  if (dropEmpty) parts.erase(std::remove_if(parts.begin(), parts.end(), ISEMPTYTEXT), parts.end());
  return parts;
}

// The checks run in order: two numeric values compare as doubles, then two dates, then two
// logicals (false before true), then different kinds by kind number. Only values of one other kind
// compare as texts.
bool usualLess(const Usual& a, const Usual& b) {
  if (a.isNumeric() && b.isNumeric()) return a.toDouble() < b.toDouble();
  if (a.isDate() && b.isDate()) return a.toDate() < b.toDate();
  if (a.isLogical() && b.isLogical()) return !a.toBool() && b.toBool();
  if (a.kind() != b.kind()) return int(a.kind()) < int(b.kind());
  // Whole texts, not the prefix comparison in force elsewhere.
  return QString::compare(USUALTEXT(a), USUALTEXT(b), Qt::CaseSensitive) < 0;
}

Usual& ASORTEXACT(Usual& array, int start, int count, const UsualOrder& order) {
  if (!array.isArray()) return array;
  UsualArray& a = array.array();
  // start is 1-based and kept within the array, and count within what is left: with five elements,
  // start 2 and count 10 sort positions 2 to 5. stable_sort keeps equal elements in their order.
  const qsizetype from = std::clamp<qsizetype>(start - 1, 0, a.size());
  const qsizetype n = count < 0 ? a.size() - from : std::min<qsizetype>(count, a.size() - from);
  std::stable_sort(a.begin() + from, a.begin() + from + n, order ? order : UsualOrder(usualLess));
  return array;
}

bool USUAL2LOGIC(const Usual& v) {
  switch (v.kind()) {
    case Usual::Logical: return v.toBool();
    case Usual::Integer:
    case Usual::Float: return v.toDouble() == 1.0;
    case Usual::Text:
      // The lowered text is wrapped in underscores so that only a whole listed word matches: "Ja"
      // gives "_ja_", which is found.
      return QStringLiteral("_ein_/_on_/_ja_/_yes_/_true_/_j_/_y_/_1_")
          .contains(u'_' + base::lowerText(v.toText()) + u'_');
    default: return false;
  }
}

// Moves the part after the last separator to the front with ", ", so "Hans Meier" gives "Meier,
// Hans". With any separator but one blank, every comma is then removed, the new one too:
// "Meier,Hans" with "," gives "Hans Meier".
QString DREHNAME(const QString& name, const QString& separator) {
  QString n = name.trimmed();
  QString result = n;
  const qsizetype p = separator.isEmpty() ? -1 : n.lastIndexOf(separator);
  if (p >= 0) result = n.mid(p + separator.size()) + QStringLiteral(", ") + n.left(p);
  if (separator != QLatin1String(" ")) result.remove(u',');
  return result;
}

// Answers {part after the split, part before}, each cut to its first word. The split is at the
// first comma, or else the first blank, after upper-casing and removing GMBH and ELEKTRO: "Meier,
// Hans Peter" gives "HANS", "MEIER".
QStringList TRENNNAME(const QString& name) {
  QString n = base::upperText(name.trimmed());
  n.remove(QStringLiteral("GMBH"));
  n.remove(QStringLiteral("ELEKTRO"));
  n.replace(u'-', u' ');
  // The parts are cut from the text in place; only the two names are made.
  const QStringView v = QStringView(n).trimmed();
  QStringView first, second;
  qsizetype p = v.indexOf(u',');
  if (p < 0) p = v.indexOf(u' ');
  if (p >= 0) {
    first = v.mid(p + 1).trimmed();
    second = v.left(p).trimmed();
  } else {
    second = v;
  }
  auto cut = [](QStringView& s) {
    const qsizetype b = s.indexOf(u' ');
    if (!s.isEmpty() && b >= 0) s.truncate(b);
  };
  cut(first);
  cut(second);
  return {first.toString(), second.toString()};
}

// Skips index-1 delimiters and answers the text up to the next one. An index of 1 or less gives
// the first token, and one beyond the count gives the last: TOKEN("a,b,c", 5) gives "c".
QString TOKEN(const QString& text, int index, const QString& delimiter) {
  const QString& d = delimiter;  // empty: occurs nowhere, so the whole text
  if (d.isEmpty()) return text;
  QString t = text;
  for (int i = 1; i < index; ++i) {
    const qsizetype p = t.indexOf(d);
    if (p < 0) break;
    t = t.mid(p + d.size());
  }
  const qsizetype p = t.indexOf(d);
  return p < 0 ? t : t.left(p);
}

// Only blanks are cut; unlike trimmed(), this keeps tabs and line breaks.
QString PROPERB(const QString& text) {
  qsizetype b = 0, e = text.size();
  while (b < e && text[b] == u' ') ++b;
  while (e > b && text[e - 1] == u' ') --e;
  return text.mid(b, e - b);
}

QString CSP(int count, int width) {
  // Nothing while the indentation switch is off; otherwise count times width blanks, so 3 and 2
  // give six.
  if (!G().GLXMLEINRUECKEN || count <= 0 || width <= 0) return QString();
  return QString(count * width, u' ');
}

QString TEXTDECODE(const QString& text) {
  QString t = text.trimmed();
  // Real CR LF pairs are removed before a lone LF becomes CR LF. The escaped \r\n and \n turn into
  // CR LF before the backslash pass, so they never lose only their backslash.
  t.remove(CRLF);
  t.replace(u'\n', CRLF);
  t.replace(QStringLiteral("\\r\\n"), CRLF);
  t.replace(QStringLiteral("\\n"), CRLF);
  while (t.endsWith(CRLF)) t.chop(2);
  // a\b\c gives ab\c: after the first removal the search resumes past the second backslash.
  for (qsizetype from = 0;;) {
    const qsizetype p = t.indexOf(u'\\', from);
    if (p < 0) break;
    t.remove(p, 1);
    from = p + 3;  // the character after it and the two after that are passed over
    if (from >= t.size()) break;
  }
  t.replace(QStringLiteral("&nbsp;"), QStringLiteral(" "));
  t.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
  t.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
  // &amp; is decoded after &lt; and &gt;, so "&amp;lt;" ends as "&lt;".
  t.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
  t.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
  t.replace(QStringLiteral("&apos;"), QStringLiteral("'"));
  t.replace(QChar(160), u' ');
  // A trailing quote-comma loses the comma, then one pair of outer quotes goes: "abc", gives abc.
  if (t.endsWith(QStringLiteral("\","))) t.chop(1);
  if (t.size() >= 2 && t.startsWith(u'"') && t.endsWith(u'"')) t = t.mid(1, t.size() - 2);
  return t;
}

void DUMMY(Window* owner) { INFOBOX(owner, QStringLiteral("Dummy"), QStringLiteral("Methode noch nicht implementiert !")); }

void UNFREI(Window* owner) {
  INFOBOX(owner, QStringLiteral("Nicht zugelassen"),
          QStringLiteral("Die 'rechtsrelevanten Belege' wie Niederschriften und Zeugnisse") + CRLF +
              QStringLiteral("sind nach Auffassung einer der federführenden Handwerkskammern") + CRLF +
              QStringLiteral("'des guten zuviel' in diesem Programm.") + CRLF +
              QStringLiteral("Der Programmteil wurde daher wieder gesperrt."));
}

namespace {
// Tab, CR and LF count as controls too; blankControls spares them only on request.
bool isControl(char16_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029; }
} // namespace

bool isControlCharacter(QChar c) { return isControl(c.unicode()); }

QString controlName(QChar c) {
  static const char* const kC0[32] = {"NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL", "BS",  "TAB", "LF",
                                      "VT",  "FF",  "CR",  "SO",  "SI",  "DLE", "DC1", "DC2", "DC3", "DC4", "NAK",
                                      "SYN", "ETB", "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US"};
  const char16_t u = c.unicode();
  if (u < 0x20) return QLatin1String(kC0[u]);
  if (u == 0x7F) return QStringLiteral("DEL");
  // Any other control gets four upper-case hex digits: 0x85 gives "U+0085".
  return QStringLiteral("U+") + QString::number(u, 16).toUpper().rightJustified(4, u'0');
}

// Replaces characters in place, so the length stays the same. a NUL b NUL gives "a b ", answers 2
// and adds "NUL" to kinds once.
int blankControls(QString& text, bool keepLineBreaks, QStringList* kinds) {
  int count = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t c = text[i].unicode();
    if (!isControl(c) || (keepLineBreaks && (c == u'\r' || c == u'\n' || c == u'\t'))) continue;
    if (kinds) {
      const QString name = controlName(text[i]);
      if (!kinds->contains(name)) *kinds << name;
    }
    text[i] = u' ';
    ++count;
  }
  return count;
}

QString oneLineText(const QString& text) {
  // Code points above 0xFFFF are never picked, since isControl tests 16-bit units.
  return base::blanked(text, [](char32_t c) { return c != u'\t' && c <= 0xFFFF && isControl(char16_t(c)); });
}

QString csvTextCell(const QString& input) {
  QString t = oneLineText(input);
  // The apostrophe comes before quoting, so "=a;b" becomes "'=a;b" in quotes. Tabs survive
  // oneLineText, so a leading tab is still seen here.
  if (!t.isEmpty() && (t[0] == u'=' || t[0] == u'+' || t[0] == u'-' || t[0] == u'@' || t[0] == u'\t'))
    t.prepend(u'\'');
  if (t.contains(u';') || t.contains(u'"'))
    t = u'"' + QString(t).replace(QStringLiteral("\""), QStringLiteral("\"\"")) + u'"';
  return t;
}

} // namespace qv
