/*
 * Fits import values to table fields so an import protocol can say what changed. fitText blanks
 * control characters, swaps typographic characters the table's code page lacks via
 * plainForCodePage, and drops blanks that only pad past the field before cutting to the width. It
 * then lists each character the code page still cannot hold. fitNote turns a FittedText into CR LF
 * protocol lines, and putFitted chains textWidth, fitText and fitNote before writing the field.
 */
#include "interfaces/fieldfit.h"

#include "platform/xbase/table.h"
#include "settings/strings.h"

namespace qv::interfaces {

namespace {

// Every protocol line ends in CR LF.
const QString kCrLf = QStringLiteral("\r\n");

// The plain form of a character that a single-byte code page may lack, or
// nothing when there is none.
const char* plainOf(char16_t c) {
  // Asked only for characters the code page cannot hold; nullptr leaves the character as it is, to
  // be reported as lost.
  switch (c) {
    case 0x20AC: return "EUR";
    case 0x201C: case 0x201D: case 0x201E: case 0x201F: case 0x00AB: case 0x00BB: case 0x2033: return "\"";
    case 0x2018: case 0x2019: case 0x201A: case 0x201B: case 0x2039: case 0x203A: case 0x2032: case 0x00B4: return "'";
    case 0x2010: case 0x2011: case 0x2012: case 0x2013: case 0x2014: case 0x2015: case 0x2212: return "-";
    case 0x2026: return "...";
    case 0x00A0: case 0x2002: case 0x2003: case 0x2009: case 0x202F: return " ";
    default: return nullptr;
  }
}

// The protocol code of a character, at least four upper-case hex digits: code 0x3A9 gives
// "U+03A9".
QString codeOf(QChar c) { return QStringLiteral("U+") + QString::number(c.unicode(), 16).toUpper().rightJustified(4, u'0'); }

} // namespace

QString plainForCodePage(const QString& text, base::CodePage cp) {
  // Fast path: a text the code page holds whole comes back unchanged, with no walk over its
  // characters.
  if (base::representable(text, cp)) return text;
  QString out;
  out.reserve(text.size());
  for (QChar c : text) {
    const QString one(c);
    // A character the code page holds is kept even when plainOf has a form for it.
    const char* plain = base::representable(one, cp) ? nullptr : plainOf(c.unicode());
    if (plain) out += QLatin1String(plain);
    else out += c;
  }
  return out;
}

FittedText fitText(const QString& value, base::CodePage cp, int width) {
  FittedText f;
  f.width = width;
  QString clean = value;
  // width 0 marks a memo field, the only case where blankControls keeps line breaks and tabs;
  // f.controls receives the kinds it blanked.
  blankControls(clean, width == 0, &f.controls);
  f.full = plainForCodePage(clean, cp);
  f.text = f.full;
  // Blanks that only fill the field are no loss.
  if (width > 0 && f.text.size() > width) {
    qsizetype end = f.text.size();
    while (end > width && f.text[end - 1] == u' ') --end;
    f.text.truncate(end);
    if (f.text.size() > width) {
      f.cut = true;
      f.text.truncate(width);
    }
  }
  // Lost characters are taken from the fitted text, so a character cut off is not reported; each
  // is listed once.
  if (!base::representable(f.text, cp))
    for (QChar c : f.text)
      if (!base::representable(QString(c), cp) && !f.lost.contains(c)) f.lost += c;
  return f;
}

QString quoteLine(const QString& stored, qint64 length) {
  // whole is the full length of the value, which is more than stored when only a memo piece is
  // given.
  const qint64 whole = length < 0 ? stored.size() : length;
  qsizetype end = 0;
  while (end < stored.size() && end < kQuoteChars && stored[end] != u'\r' && stored[end] != u'\n') ++end;
  if (end >= whole) return stored.left(end);
  return stored.left(end) + QStringLiteral(" ... (") + QString::number(whole) + QStringLiteral(" Zeichen)");
}

QString controlNote(const QString& field, const QStringList& kinds, const QString& stored, qint64 length) {
  // The value without the blanks that fill its field.
  qsizetype end = stored.size();
  // Only a complete value loses its padding blanks; a piece (length >= 0) is quoted as given, with
  // the whole length.
  if (length < 0)
    while (end > 0 && stored[end - 1] == u' ') --end;
  return QStringLiteral("Das Feld ") + field + QStringLiteral(" enthielt Steuerzeichen (") + kinds.join(QStringLiteral(", ")) +
         QStringLiteral("), durch Leerzeichen ersetzt: >") + quoteLine(stored.left(end), length < 0 ? end : length) +
         QStringLiteral("<") + kCrLf;
}

QString fitNote(const QString& field, const FittedText& f) {
  QString note;
  if (!f.controls.isEmpty()) note += controlNote(field, f.controls, f.text, f.length);
  if (!f.lost.isEmpty()) {
    QStringList codes;
    for (QChar c : f.lost) codes << codeOf(c);
    // The quote shows each lost character as '?'.
    QString stored = f.text;
    for (QChar c : f.lost) stored.replace(c, u'?');
    note += QStringLiteral("Das Feld ") + field + QStringLiteral(" enthält Zeichen, die die Tabelle nicht speichern kann (") +
            codes.join(QStringLiteral(", ")) + QStringLiteral("), gespeichert als >") + quoteLine(stored, f.length) +
            QStringLiteral("<") + kCrLf;
  }
  if (f.cut)
    note += QStringLiteral("Der Inhalt des Feldes ") + field + QStringLiteral(" ist länger als ") + QString::number(f.width) +
            QStringLiteral(" Zeichen und wurde gekürzt auf >") + f.text + QStringLiteral("< (") +
            QString::number(f.full.size()) + QStringLiteral(" Zeichen gelesen)") + kCrLf;
  return note;
}

int textWidth(const xbase::Table& t, const QString& field) {
  const int i = t.fieldIndex(field);
  if (i < 0) return -1;
  const xbase::FieldDef d = t.fieldDef(i);
  if (d.type == 'C') return d.length;
  if (xbase::isMemoType(d.type)) return 0;
  return -1;
}

bool putFitted(xbase::Table& t, const QString& field, const QString& value, QString* notes) {
  const int width = textWidth(t, field);
  // A missing or non-text field gets the value unchanged and adds no note.
  if (width < 0) return t.putString(field, value);
  const FittedText f = fitText(value, t.codePage(), width);
  // notes may be null; the value is fitted and stored anyway.
  if (notes) *notes += fitNote(field, f);
  return t.putString(field, f.text);
}

} // namespace qv::interfaces
