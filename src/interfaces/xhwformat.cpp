/*
 * Builds the result message as XML text, line by line, with CRLF endings and two blanks of indent
 * per level. The caller concatenates resultHead, one resultBlock per examinee and resultEnd; each
 * returns the text of its own Lines collector. Attribute and element values pass through xmlEscape
 * and comments through commentText, and both first blank out characters XML 1.0 cannot hold. A
 * part-2 block writes up to five items from the examiners' rows; a part-1 block writes the total
 * and five weighted tasks. The file also holds the conversion between ANSI 1252 and UTF-8, and a
 * read-back that re-parses a written file.
 */
#include "interfaces/xhwformat.h"

#include "grading/grades.h"
#include "platform/base/codepage.h"
#include "platform/base/xmldepth.h"
#include "platform/os/datagate.h"
#include "settings/dates.h"


#include <QXmlStreamReader>

namespace qv::xhw {

using grading::Exact;

namespace {

const QString kCrLf = QStringLiteral("\r\n");
constexpr int kIndent = 2;

const char* const kMonths[12] = {"Januar", "Februar", "März",      "April",   "Mai",      "Juni",
                                 "Juli",   "August",  "September", "Oktober", "November", "Dezember"};
const char* const kItemNames[5] = {"gesamt Teil 1", "Kundenauftrag", "Systementwurf", "Funktions- und Systemanalyse",
                                   "Wirtschafts- und Sozialkunde"};
const char* const kSubPartNames[2] = {"schriftlicher Teil", "Fachgespräch"};
const char* const kTaskNames[5] = {"Planung", "Montage", "Sicherheit", "Fehlersuche", "Übergabe"};
// Counted from 1: the check reads pages2 at index kSupplementCol - 1.
constexpr int kSupplementCol = 64;  // "T": a supplementary oral examination was held

QString u8(const char* s) { return QString::fromUtf8(s); }
// An index outside the string gives a null QChar, so flag tests on short or empty strings compare
// unequal instead of reading past the end.
QChar charAt(const QString& s, qsizetype i) { return i >= 0 && i < s.size() ? s[i] : QChar(); }

// Collects the lines of a piece of the message.
class Lines {
public:
  // Level 3 gives six leading blanks; every line ends with CRLF, also the empty ones.
  Lines& line(int level, const QString& text) {
    out_ += QString(level * kIndent, u' ') + text + kCrLf;
    return *this;
  }
  Lines& empty() {
    out_ += kCrLf;
    return *this;
  }
  // The text goes through commentText, so no "--" can end the comment early.
  Lines& comment(int level, const QString& text) { return line(level, QStringLiteral("<!-- ") + commentText(text) + QStringLiteral(" -->")); }
  QString text() const { return out_; }

private:
  QString out_;
};

using Attributes = QVector<std::pair<QString, QString>>;

// Only attribute values are escaped; name and keys are written as given.
QString startTag(const QString& name, const Attributes& attributes, bool selfClosing = false) {
  QString t = u'<' + name;
  for (const auto& [key, value] : attributes) t += u' ' + key + QStringLiteral("=\"") + xmlEscape(value) + u'"';
  return t + (selfClosing ? QStringLiteral("/>") : QStringLiteral(">"));
}
QString endTag(const QString& name) { return QStringLiteral("</") + name + u'>'; }
QString element(const QString& name, const QString& content) {
  return u'<' + name + u'>' + xmlEscape(content) + endTag(name);
}

// Mean of the three values from index first, rounded by grading::R2. For example, 70, 75 and 77 at
// first 0 sum to 222 and give 74. first may be at most 3 for a six-element row.
Exact average(const ResultRow& row, int first) { return grading::R2((row[first] + row[first + 1] + row[first + 2]) / 3); }

const QString kTeilablegung = QStringLiteral("xhwk:Teilablegung");
const QString kPunkte = QStringLiteral("xhwk:Punkte");

// One self-closing element per examiner 1 to 3, with points from row[first] to row[first + 2].
// whole writes them without decimals, and supplement adds the ergänzungsprüfung attribute to each.
void examinerResults(Lines& out, int level, const QString& name, const ResultRow& row, int first, bool whole,
                     bool supplement) {
  for (int e = 0; e < 3; ++e) {
    Attributes a{{QStringLiteral("punkte"), resultNumber(row[first + e], whole)},
                 {QStringLiteral("prüfernummer"), QString::number(e + 1)}};
    if (supplement) a << std::pair{QStringLiteral("ergänzungsprüfung"), QStringLiteral("true")};
    out.line(level, startTag(name, a, true));
  }
}

// rows may hold fewer than five rows. Missing ones read as all zero, so their items fall to the
// "no value" comment. flags has one character per page, and '1' suppresses that page for a
// repeater.
void part2Body(Lines& out, int L, const ResultExaminee& x, const ResultRows& rows, bool repeater, const QString& flags) {
  const ResultRow zero{};
  // The reference returned for a missing row points at the local zero, which lives for the whole
  // call.
  const auto row = [&](int r) -> const ResultRow& { return r < rows.size() ? rows[r] : zero; };
  // Item 1: the part-1 total.
  if (repeater) {
    out.comment(L + 2, QStringLiteral("Wiederholer, keine Ausgabe der Gesamtpunkte Teil 1")).empty();
  } else if (row(0)[0] > Exact()) {
    out.line(L + 2, startTag(kTeilablegung, {{QStringLiteral("referenz"), kReferenceBase + QStringLiteral("/1")}}));
    out.comment(L + 3, QStringLiteral("Punkte ") + u8(kItemNames[0]));
    out.line(L + 3, element(kPunkte, resultNumber(row(0)[0])));
    out.line(L + 2, endTag(kTeilablegung)).empty();
  } else {
    out.comment(L + 2, QStringLiteral("Kein Wert > 0 im Teil 1 vorhanden")).empty();
  }
  // Item 2: the customer order in its two sub-parts.
  for (int j = 1; j <= 2; ++j) {
    const QString sub = u8(kSubPartNames[j - 1]);
    // Flag 0 suppresses both sub-parts of the customer order together.
    if (repeater && charAt(flags, 0) == u'1') {
      out.comment(L + 2, QStringLiteral("Wiederholer, keine Ausgabe von ") + u8(kItemNames[1]) + u'-' + sub).empty();
      continue;
    }
    // The written sub-part averages elements 0-2; the oral one averages 3-5 and writes its
    // examiner points as whole numbers (j == 2).
    const int first = j == 1 ? 0 : 3;
    const Exact value = average(row(1), first);
    if (value > Exact()) {
      out.comment(L + 2, sub);
      out.line(L + 2, startTag(kTeilablegung, {{QStringLiteral("referenz"),
                                                kReferenceBase + QStringLiteral("/2/") + QString::number(j)}}));
      out.comment(L + 3, QStringLiteral("Schnittergebnis"));
      out.line(L + 3, element(kPunkte, resultNumber(value)));
      examinerResults(out, L + 3, QStringLiteral("xhwk:Teilergebnis"), row(1), first, j == 2, false);
      out.line(L + 2, endTag(kTeilablegung)).empty();
    } else {
      out.comment(L + 2, QStringLiteral("Kein Wert > 0 im ") + sub + QStringLiteral(" vorhanden")).empty();
    }
  }
  // Items 3 to 5: one page each.
  for (int i = 3; i <= 5; ++i) {
    // With wisoFree set, item 5 is left out entirely, without even a comment.
    if (i == 5 && x.wisoFree) break;
    // Item i reads row i - 1, flag p - 1 and page index p - 1. For item 3 that is row 2, flags[1]
    // and pages2[1].
    const int p = i - 1;
    const QString name = u8(kItemNames[i - 1]);
    if (repeater && charAt(flags, p - 1) == u'1') {
      out.comment(L + 2, QStringLiteral("Wiederholer, keine Ausgabe von ") + name).empty();
      continue;
    }
    const ResultRow& r = row(i - 1);
    const Exact s = average(r, 0);
    const bool withM = x.pages2[size_t(p - 1)].mid(kSupplementCol - 1, 1) == u"T";
    const std::optional<Exact>& graded = x.pagePercent[size_t(p - 1)];
    // A percent from the grading engine wins. Otherwise, with a supplementary exam, the written
    // mean counts twice and the supplementary mean once: 60 and 90 give R2((120 + 90) / 3) = 70.
    // Without one, the plain mean is used.
    const Exact value = graded ? *graded : withM ? grading::R2((s * 2 + average(r, 3)) / 3) : s;
    if (value > Exact()) {
      out.comment(L + 2, name);
      out.line(L + 2, startTag(kTeilablegung, {{QStringLiteral("referenz"), kReferenceBase + u'/' + QString::number(i)}}));
      out.comment(L + 3, QStringLiteral("Schnittergebnis"));
      out.line(L + 3, element(kPunkte, resultNumber(value)));
      examinerResults(out, L + 3, QStringLiteral("xhwk:Teilergebnis"), r, 0, false, false);
      if (withM) examinerResults(out, L + 3, QStringLiteral("xhwk:Teilergebnis"), r, 3, true, true);
      out.line(L + 2, endTag(kTeilablegung)).empty();
    } else {
      // With a supplementary exam the same "no value" comment is written twice.
      for (int k = 0; k < (withM ? 2 : 1); ++k)
        out.comment(L + 2, QStringLiteral("Kein Wert > 0 im ") + name + QStringLiteral(" vorhanden")).empty();
    }
  }
}

// Writes the single part-1 item: the total from row 0[0], then tasks 1 to 5 from rows 1 to 5, each
// with its weight from run.groupWeights turned into a fraction, the examiners' mean and their
// three points.
void part1Body(Lines& out, int L, const ResultRun& run, const ResultRows& rows) {
  const ResultRow zero{};
  const auto row = [&](int r) -> const ResultRow& { return r < rows.size() ? rows[r] : zero; };
  out.line(L + 2, startTag(kTeilablegung, {{QStringLiteral("referenz"), kReferenceBase + QStringLiteral("/1")}}));
  out.line(L + 3, QStringLiteral("<!--  Gesamtpunkte Arbeitsauftrag T1  -->"));
  out.line(L + 3, element(kPunkte, resultNumber(row(0)[0]))).empty();
  for (int k = 1; k <= 5; ++k) {
    const QString task = u8(kTaskNames[k - 1]);
    const ResultRow& r = row(k);
    out.comment(L + 3, QStringLiteral("Punkte ") + task);
    out.line(L + 3, startTag(QStringLiteral("xhwk:Teilaufgabe"),
                             {{QStringLiteral("bezeichnung"), task},
                              {QStringLiteral("maximalepunktzahl"), QStringLiteral("100")},
                              {QStringLiteral("gewichtung"), weightFraction(Exact::parse(run.groupWeights.value(k - 1)))}}));
    out.comment(L + 4, QStringLiteral("Schnittergebnis"));
    out.line(L + 4, element(kPunkte, resultNumber(average(r, 0))));
    // Element 3 equal to 1 marks a supplementary exam. Unlike part 2, it is only noted as a
    // comment after each examiner element.
    const bool supplement = r[3] == Exact(1);
    for (int e = 0; e < 3; ++e)
      out.line(L + 4, startTag(QStringLiteral("xhwk:Ergebnis"),
                               {{QStringLiteral("punkte"), resultNumber(r[e])},
                                {QStringLiteral("prüfernummer"), QString::number(e + 1)}},
                               true) +
                          (supplement ? QStringLiteral("<!-- ergänzungsprüfung=\"true\" -->") : QString()));
    out.line(L + 3, endTag(QStringLiteral("xhwk:Teilaufgabe"))).empty();
  }
  out.line(L + 2, endTag(kTeilablegung)).empty();
}

} // namespace

// Only the two directions between ANSI 1252 and UTF-8 convert, by decoding to a QString and
// encoding again. Any other pair returns the input bytes.
QByteArray CODEPAGEKONVERT(const QByteArray& text, int from, int to) {
  if (text.isEmpty()) return {};
  if (from == kAnsiCodePage && to == kUtf8CodePage) return base::decode(text, base::CodePage::Ansi1252).toUtf8();
  if (from == kUtf8CodePage && to == kAnsiCodePage) return base::encode(QString::fromUtf8(text), base::CodePage::Ansi1252);
  return text;
}

QByteArray ANSI2UTF8(const QByteArray& text) { return CODEPAGEKONVERT(text, kAnsiCodePage, kUtf8CodePage); }
QByteArray UTF82ANSI(const QByteArray& text) { return CODEPAGEKONVERT(text, kUtf8CodePage, kAnsiCodePage); }

QString xmlCharacters(const QString& text, int* replaced) {
  QString out = text;
  int count = 0;
  for (qsizetype i = 0; i < out.size(); ++i) {
    const char16_t c = out[i].unicode();
    // A valid surrogate pair is stepped over whole; only a half standing alone reaches the
    // surrogate test below and is blanked.
    if (QChar::isHighSurrogate(c) && i + 1 < out.size() && QChar::isLowSurrogate(out[i + 1].unicode())) {
      ++i;  // a pair: one character beyond U+FFFF
      continue;
    }
    // Blanks C0 controls other than tab, LF and CR, as well as DEL and 0x80-0x9F. Replacement is
    // in place, one blank per code unit, so the length never changes and count equals the number
    // of units replaced.
    const bool control = (c < 0x20 && c != 0x09 && c != 0x0A && c != 0x0D) || (c >= 0x7F && c <= 0x9F);
    if (control || c == 0xFFFE || c == 0xFFFF || QChar::isSurrogate(c)) {
      out[i] = u' ';
      ++count;
    }
  }
  if (replaced) *replaced = count;
  return out;
}

// Returns an empty string only when the file reads, passes base::xmlScan and parses to its end
// without a reader error. Otherwise it returns the first complaint as text. The scan runs before
// the reader, so bytes it rejects never reach QXmlStreamReader.
QString xmlReadBack(const QString& file) {
  QByteArray bytes;
  if (!os::readWholeFile(file, bytes))
    return os::lastCallRefused() ? os::gateRefusalText() : QStringLiteral("Die Datei kann nicht gelesen werden.");
  if (const base::XmlScan scan = base::xmlScan(bytes); scan != base::XmlScan::Ok) return base::xmlScanReason(scan);
  QXmlStreamReader reader(bytes);
  while (!reader.atEnd()) reader.readNext();
  if (!reader.hasError()) return QString();
  return QStringLiteral("Zeile %1, Spalte %2: %3").arg(reader.lineNumber()).arg(reader.columnNumber()).arg(reader.errorString());
}

QString xmlEscape(const QString& input) {
  const QString text = xmlCharacters(input);
  QString out;
  out.reserve(text.size());
  for (const QChar c : text) {
    switch (c.unicode()) {
    case u'&': out += QStringLiteral("&amp;"); break;
    case u'<': out += QStringLiteral("&lt;"); break;
    case u'>': out += QStringLiteral("&gt;"); break;
    case u'"': out += QStringLiteral("&quot;"); break;
    default: out += c;
    }
  }
  return out;
}

QString commentText(const QString& text) {
  QString t = xmlCharacters(text);
  while (t.contains(QStringLiteral("--"))) t.replace(QStringLiteral("--"), QStringLiteral("- -"));
  return t;
}

QString resultNumber(const Exact& value, bool whole) {
  return grading::nullTrim(value, whole ? 0 : 2, true, true, whole ? 0 : 2);
}

QString weightFraction(const Exact& percent) { return grading::nullTrim(percent / 100, 0, true, true, 4); }

// The first character of WH names the part: '3' counts for either part, otherwise it must be '2'
// in part 2 or '1' in part 1. The second character, when it is a digit, is the number. For
// example, "23" gives "3" in part 2 and "0" in part 1.
QString repetitionNumber(const QString& wh, bool part2) {
  const QChar first = charAt(wh, 0);
  if (first == u'3' || first == (part2 ? u'2' : u'1')) {
    const QChar second = charAt(wh, 1);
    if (second.isDigit()) return QString(second);
  }
  return QStringLiteral("0");
}

QString resultHead(const QString& fileName, const QDateTime& created, const ResultRun& run) {
  Lines out;
  const QDate d = created.date();
  out.line(0, QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?> "));
  out.line(0, QStringLiteral("<!--"));
  out.line(1, QStringLiteral("Dokument     : ") + commentText(fileName));
  // The day is padded to two digits, and the month is clamped to 1-12 before indexing kMonths, so
  // an invalid date's month 0 reads "Januar" instead of leaving the table.
  out.line(1, QStringLiteral("erstellt     : ") + QStringLiteral("%1. ").arg(d.day(), 2, 10, QChar(u'0')) +
                  u8(kMonths[qBound(1, d.month(), 12) - 1]) + u' ' + QString::number(d.year()) + u' ' +
                  created.time().toString(QStringLiteral("hh:mm")));
  out.line(1, QStringLiteral("Beschreibung : QV-Export / Teil ") + (run.part2 ? QStringLiteral("2/AP") : QStringLiteral("1/ZP")));
  out.line(0, QStringLiteral("--> "));
  out.line(0, startTag(QStringLiteral("xhwk:Gesellenprüfungen"),
                       {{QStringLiteral("xmlns:xsi"), kXsiNamespace},
                        {QStringLiteral("xmlns:xhwk"), kXhwkNamespace},
                        {QStringLiteral("xsi:schemaLocation"), kXhwkNamespace + u' ' + kResultSchemaFile}}))
      .empty();
  out.line(1, startTag(QStringLiteral("xhwk:Davuzodizavirur"),
                       {{QStringLiteral("referenz"), kReferenceBase},
                        {QStringLiteral("art"), run.part2 ? kTimePart2 : kTimePart1},
                        {QStringLiteral("zeitraum"), run.period.mid(4, 2) == u"WI" ? QStringLiteral("Winter") : QStringLiteral("Sommer")},
                        {QStringLiteral("jahr"), run.period.left(4)}}))
      .empty();
  return out.text();
}

// Only part-2 repeaters carry page flags. They are the first four characters of g5g, padded with
// blanks so that every index 0-3 exists; all other blocks get four blanks, which suppress nothing.
QString resultBlock(int L, const ResultRun& run, const ResultExaminee& x, const ResultRows& rows) {
  Lines out;
  const QString r = repetitionNumber(x.wh, run.part2);
  const bool repeater = r != u"0";
  const QString flags = run.part2 && repeater ? x.g5g.left(4).leftJustified(4, u' ') : QStringLiteral("    ");
  out.comment(L + 1, QStringLiteral("Ausbildungsvertragsnummer / Name: ") + x.name.trimmed());
  Attributes a{{QStringLiteral("quellreferenz"), x.avnr.trimmed()}};
  if (!run.part2) a << std::pair{QStringLiteral("aufgabenstruktur"), kTaskStructurePrefix + run.period};
  out.line(L + 1, startTag(QStringLiteral("xhwk:Prüfling"), a));
  out.line(L + 2, startTag(QStringLiteral("xhwk:Beruf"), {{QStringLiteral("referenz"), kTradeReferencePrefix + run.trade}}) +
                      endTag(QStringLiteral("xhwk:Beruf")));
  // An invalid exam date is written as 1 January 2000.
  out.line(L + 2, element(QStringLiteral("xhwk:Datum"), SQLDATUM(run.examDate.isValid() ? run.examDate : QDate(2000, 1, 1))));
  out.line(L + 2, element(QStringLiteral("xhwk:Ort"), run.place));
  out.line(L + 2, element(QStringLiteral("xhwk:Wiederholung"), r)).empty();
  if (run.part2) part2Body(out, L, x, rows, repeater, flags);
  else part1Body(out, L, run, rows);
  out.line(L + 1, endTag(QStringLiteral("xhwk:Prüfling"))).empty();
  return out.text();
}

// Closes, in reverse order, the two elements resultHead left open.
QString resultEnd() {
  Lines out;
  out.line(1, endTag(QStringLiteral("xhwk:Davuzodizavirur")));
  out.line(0, endTag(QStringLiteral("xhwk:Gesellenprüfungen")));
  return out.text();
}

} // namespace qv::xhw
