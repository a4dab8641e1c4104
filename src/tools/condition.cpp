/*
 * Builds the condition text of a filter from a field entry, a typed value and a chosen comparison
 * entry, and keeps the condition as a list of parts. GET_ART checks the input and returns one
 * comparison text, or an empty text after showing an error box; the caller adds that text with
 * ConditionParts::add. Connectors and brackets are then attached to the last part. The modifiers
 * rewrite the last part and keep one undo copy per modifier. deleteLast drops the last part and
 * strips the connectors from the part that becomes last.
 */
#include "tools/condition.h"

#include "platform/base/number.h"
#include "platform/desktop/interaction.h"
#include "settings/dates.h"

#include <QLocale>

namespace qv {

namespace {
const QString kQuote = QStringLiteral("\"");
const QString kCaption = QStringLiteral("Recherche");
} // namespace

// GET_ART reads the comparison from the last two characters of an entry, so the operator must stay
// at the end of each text.
QStringList operatorEntries() {
  return {QStringLiteral("gleich (fast)   ="), QStringLiteral("gleich (genau) =="),
          QStringLiteral("ungleich-nicht <>"), QStringLiteral("ungleich-(genau) !="),
          QStringLiteral("größer-gleich  >="), QStringLiteral("kleiner-gleich <="),
          QStringLiteral("Inhalt von      $"), QStringLiteral("nicht Inhalt   !$"),
          QStringLiteral("leer           __"), QStringLiteral("nicht leer     ##")};
}

QStringList connectorEntries() {
  return {QStringLiteral("       UND     .and."), QStringLiteral("      ODER     .or.")};
}

// Only the ASCII digits 0 to 9 count, so a sign, a comma, a point or a space makes the result
// false.
bool NUMERISCH(const QString& text) {
  if (text.isEmpty()) return false;
  for (QChar c : text)
    if (c < u'0' || c > u'9') return false;
  return true;
}

// The result's text stays empty on every refusal. valCheck is set only on the text branch, before
// the empty-value check, so a refused text value still reports true.
ComparisonResult GET_ART(QWidget* owner, const QString& rawValue, const QString& fieldAndType, const QString& entry) {
  ComparisonResult r;
  QString value = rawValue.trimmed();
  // The last character is the type letter: "NAMEC" gives the field "NAME" and the type 'C'.
  const QString field = fieldAndType.left(fieldAndType.size() - 1).trimmed().toUpper();
  const QChar type = fieldAndType.isEmpty() ? QChar() : fieldAndType.back().toUpper();
  // "gleich (fast)   =" ends in " =", which trims to "=". "ungleich-(genau) !=" gives "!=".
  const QString op = entry.right(2).trimmed();
  const bool textOnly = op == QLatin1String("$") || op == QLatin1String("!$") || op == QLatin1String("__") ||
                        op == QLatin1String("##");
  // The value is compared case-sensitively with the upper-cased field, so "NAME" is refused but
  // "Name" passes.
  if (field == value) {
    desktop::errorBox(owner, kCaption,
                      QStringLiteral("Der Suchbegriff ist exakt gleich dem Feldnamen.\r\nDas kann zu Problemen in der "
                                     "Suchroutine führen !"));
    return r;
  }
  const bool isText = type == u'C' || type == u'M';
  if (!isText && textOnly) {
    desktop::errorBox(owner, kCaption, QStringLiteral("Die gewählte Funktion ist nur in Zeichenketten (Strings) möglich !"));
    return r;
  }
  const QString cmp = QLatin1Char(' ') + op + QLatin1Char(' ');
  if (isText) {
    r.valCheck = true;
    if (value.isEmpty()) {
      desktop::errorBox(owner, kCaption, QStringLiteral("kein Suchbegriff vorhanden !"));
      return r;
    }
    const QString quoted = kQuote + value + kQuote;
    // The value "Meier" with "=" gives  alltrim(NAME) = "Meier".
    if (op == QLatin1String("=") || op == QLatin1String("=="))
      r.text = QStringLiteral(" alltrim(") + field + QStringLiteral(")") + cmp + quoted;
    else if (op == QLatin1String("$") || op == QLatin1String("!$")) {
      // Containment puts the quoted value first: "eier" $ NAME, with a leading " ! " for "!$".
      r.text = (op == QLatin1String("!$") ? QStringLiteral(" ! ") : QString()) + quoted + QStringLiteral(" $ ") + field;
      r.valCheck = false;
    } else if (op == QLatin1String("__"))
      r.text = QStringLiteral(" empty(") + field + QStringLiteral(")");
    else if (op == QLatin1String("##"))
      r.text = QStringLiteral(" ! empty(") + field + QStringLiteral(")");
    else
      r.text = field + cmp + quoted;
    return r;
  }
  if (type == u'D') {
    // An empty date becomes 01.01.2000. A typed date is only checked and then passed on unchanged,
    // so "1.2.95" stays as it is.
    if (value.isEmpty()) value = QStringLiteral("01.01.2000");
    else if (!CTOD(value).isValid()) {
      desktop::errorBox(owner, kCaption, QStringLiteral("Falsche Datumeingabe !"));
      return r;
    }
    r.text = field + cmp + QStringLiteral("ctod(") + kQuote + value + kQuote + QStringLiteral(")");
    return r;
  }
  if (type == u'N') {
    // Number literals of the filter language take the decimal point.
    const double n = value.isEmpty() ? 0.0 : base::parseNumber(value);
    // The value "12,50" is parsed to 12.5. The value "abc" is written as 0, and a zero result is
    // normalised to 0.0 so that it prints as "0".
    r.text = field + cmp + QLocale::c().toString(n == 0 ? 0.0 : n, 'f', QLocale::FloatingPointShortest);
    return r;
  }
  // Other types, such as L, take the trimmed value as typed: "OK = T".
  r.text = field + cmp + value;
  return r;
}

void ConditionParts::addConnector(const QString& entry) {
  if (parts_.isEmpty()) return;
  // right(7) of "      ODER     .or." is "   .or.", which trims to ".or.". The connector is
  // attached to the preceding part, and it is followed by a space.
  parts_.last() += QLatin1Char(' ') + entry.right(7).trimmed() + QLatin1Char(' ');
}

void ConditionParts::openBracket() {
  // The bracket goes onto the part that was last added, and the same holds for closeBracket. With
  // no parts, both calls do nothing.
  if (!parts_.isEmpty()) parts_.last().prepend(u'(');
}

void ConditionParts::closeBracket() {
  if (!parts_.isEmpty()) parts_.last().append(u')');
}

void ConditionParts::modifier(Modifier which, bool on, const QString& fieldName, const QString& start,
                              const QString& length) {
  if (parts_.isEmpty()) return;
  // The Modifier values 1 to 3 map to the undo slots 0 to 2.
  QString& undo = undo_[which - 1];
  QString& part = parts_.last();
  if (!on) {
    // Unticking restores the copy saved at the tick, which also drops anything added to that part
    // since, such as a connector.
    part = undo;
    return;
  }
  undo = part;
  // Val removes every double quote before the field is searched, so "50" becomes the bare number
  // 50.
  if (which == Val) part.remove(u'"');
  // Only the first occurrence of the field name's text is wrapped.
  const int at = fieldName.isEmpty() ? -1 : int(part.indexOf(fieldName));
  if (at < 0) return;
  QString open, close = QStringLiteral(")");
  switch (which) {
    case Upper: open = QStringLiteral("Upper("); break;
    case Val: open = QStringLiteral("Val("); break;
    case Substr:
      open = QStringLiteral("Substr(");
      // With start "2" and length "3", the close text is ",2,3)", giving Substr(NAME,2,3). A
      // length that does not parse above zero is left out.
      close = QLatin1Char(',') + start;
      if (base::parseNumber(length) > 0) close += QLatin1Char(',') + length;
      close += QLatin1Char(')');
      break;
  }
  part.insert(at, open);
  // open has already been inserted, so the field name now ends at at plus the length of open plus
  // the length of the name.
  part.insert(at + open.size() + fieldName.size(), close);
}

void ConditionParts::deleteLast() {
  if (parts_.isEmpty()) return;
  parts_.removeLast();
  if (parts_.isEmpty()) return;
  QString& last = parts_.last();
  // This removes every occurrence in the text of the new last part, including any inside a quoted
  // value. trimmed() then drops the spaces left around it.
  last.remove(QStringLiteral(".or."));
  last.remove(QStringLiteral(".and."));
  last = last.trimmed();
}

} // namespace qv
