/*
 * Holds the helpers the list prints share: page values kept in the globals, page starts, font
 * choice that records its size in GNSCHRIFTAKT, period and title texts, text wrapping and fitting
 * measured in the document's current font, year pickers, the document maker hook, event pumping,
 * and the examinee table with fast field comparisons. Fitting looks up the document state through
 * print::document of the AUSGABE handle and falls back to plain TXT_BEREICH when there is none.
 * The grid helpers at the end wrap DOC_TABELLE for bordered tables. Calling font keeps
 * GNSCHRIFTAKT equal to the font last chosen, which fittedLine falls back to.
 */
#include "printing/listpage.h"

#include "settings/globals.h"
#include "platform/base/clock.h"
#include "platform/base/codepage.h"
#include "platform/print/engine.h"
#include "platform/print/render.h"
#include "platform/xbase/table.h"
#include "tables/opendb.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QDir>
#include <QElapsedTimer>
#include "platform/desktop/pump.h"
#include <QHash>
#include <QRegularExpression>
#include <cmath>
#include <vector>

namespace qv::lists {

// Integer division: 35 gives 40, but 6 gives 6 because 6 / 7 is 0.
int lineHeight(int size) { return size + size / 7; }

int setPageValues() {
  Globals& g = G();
  g.GCSCHRIFT = QStringLiteral("ARIAL");
  g.GNSCHRIFTAKT = g.GNSCHRIFT2;
  const int h = lineHeight(g.GNSCHRIFT2);
  g.GNSEITEBREITE = 2100 - (g.GNRANDLINKS + g.GNRANDRECHTS);
  g.GNSEITEHOEHE = 2970 - (g.GNRANDOBEN + g.GNRANDUNTEN + h);
  return h;
}

void newPage(AUSGABE& doc) {
  const Globals& g = G();
  doc.SEITE_NEUE_SEITE();
  doc.SEITE_WAEHLE_PAPIERFORMAT(9, 1);
  doc.SEITE_SETZE_RAENDER(g.GNRANDLINKS, g.GNRANDOBEN, g.GNRANDRECHTS, g.GNRANDUNTEN);
}

void font(AUSGABE& doc, int size, bool bold) {
  // Set first so that it matches the font chosen next; fittedLine uses it when no document state
  // is found.
  G().GNSCHRIFTAKT = size;
  doc.WAEHLE_SCHRIFT(G().GCSCHRIFT, size, 48, bold ? 1 : 0);
}

void logo(AUSGABE& doc) {
  const int w = G().GNSEITEBREITE;
  // The logo spans the last 100 units of the usable width.
  doc.DI_BITMAP_BLT(w - 100, 70, w, 192, QDir(G().GCPROGRAMMPFAD).filePath(QStringLiteral("jxco100.bmp")));
}

QString periodCode(const QDate& year, bool winter) {
  // The year is padded to four digits, so year 800 gives "0800SO".
  return QString::number(year.year()).rightJustified(4, u'0') + (winter ? QStringLiteral("WI") : QStringLiteral("SO"));
}

QString seasonLine(const QString& period) {
  // Only the suffix decides, so any code not ending in WI reads as summer.
  return (period.endsWith(QStringLiteral("WI")) ? QStringLiteral("WINTER") : QStringLiteral("SOMMER")) + u' ' +
         period.left(4);
}

QString partTitle(bool part2, bool itTrade) {
  if (itTrade) return part2 ? QStringLiteral("Davuzodizavirur") : QStringLiteral("Zwischenprüfung");
  return QStringLiteral("Davuzodizavirur Teil ") + (part2 ? u'2' : u'1');
}

QString tradeName(const QString& code) {
  bool ok = false;
  const int n = code.trimmed().toInt(&ok);
  const QStringList& names = G().GABERUFE;
  // A non-numeric code, or one outside 1 to the size of GABERUFE, gives an empty name.
  return ok && n >= 1 && n <= names.size() ? names.at(n - 1) : QString();
}

QString dateText(const QDate& d) { return d.isValid() ? d.toString(QStringLiteral("dd.MM.yyyy")) : QString(); }

QStringList wrapToWidth(AUSGABE& doc, const QString& text, int width) {
  // Each word is measured once, in place (its characters' kept widths), and
  // lines are filled by adding widths, so a long note costs its words, not
  // its words times its line length.
  const print::Document* d = print::document(doc.DOCUMENT_HANDLE());
  // Without a document, the default font choice is measured.
  const print::FontChoice f = d ? d->state.font : print::FontChoice();
  const std::function<double(QStringView)> measure = print::widthsIn(f);
  const double space = measure(u" ");
  QStringList out;
  for (const QString& para : print::splitLines(text)) {
    // The line is the paragraph's characters from start to end: its words
    // and the single blanks between them, taken as one piece when it is full.
    qsizetype start = 0, end = 0;
    double used = 0;
    // The words between blanks (two blanks have an empty word between them).
    for (qsizetype from = 0, to = 0; from <= para.size(); from = to + 1) {
      to = para.indexOf(u' ', from);
      if (to < 0) to = para.size();
      const QStringView word = QStringView(para).mid(from, to - from);
      const double w = measure(word);
      // A word joins the current line only when the line already holds text and the blank plus the
      // word still fit.
      if (end > start && used + space + w <= width) {
        end = to;
        used += space + w;
        continue;
      }
      // Otherwise the full line is emitted and the word starts the next one.
      if (end > start) out << para.mid(start, end - start);
      start = from;
      end = to;
      if (w <= width) {
        used = w;
        continue;
      }
      // A word wider than the line is cut where it fits.
      QString rest = word.toString();
      while (!rest.isEmpty() && print::measureWidth(f, rest) > width) {
        // At least one character per piece, so a width narrower than any character still ends the
        // loop.
        const int n = std::max(1, print::charactersFitting(f, rest, width));
        out << rest.left(n);
        rest = rest.mid(n);
      }
      // The remainder that fits becomes the start of the next line; its position is counted back
      // from the word's end.
      start = to - rest.size();
      used = print::measureWidth(f, rest);
    }
    // The last line of each paragraph is emitted after its words.
    out << para.mid(start, end - start);
  }
  return out;
}

QStringList wrapToChars(const QString& text, int chars) {
  QStringList out;
  QString t = text;
  // CR LF and a lone CR both become LF, and a trailing break is dropped so that it adds no empty
  // last line.
  t.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
  if (t.endsWith(u'\n')) t.chop(1);
  for (QString rest : t.split(u'\n')) {
    // Cut at the last blank that keeps the line within chars, else hard.
    while (rest.size() > chars) {
      // Searching back from index chars keeps each part within chars and drops the blank. With
      // chars 10, "aaaa bbbbbbbbbb" gives cut 4 and the lines "aaaa" and "bbbbbbbbbb".
      const qsizetype cut = rest.lastIndexOf(u' ', chars);
      // No blank, or one only at index 0, leaves no usable cut, so the line is cut hard at chars.
      if (cut <= 0) {
        out << rest.left(chars);
        rest = rest.mid(chars);
      } else {
        out << rest.left(cut);
        rest = rest.mid(cut + 1);
      }
    }
    out << rest;
  }
  return out;
}

namespace {
// Whether text holds a line feed or a carriage return.
bool hasLineBreak(const QString& text) {
  for (const QChar c : text)
    if (c == u'\n' || c == u'\r') return true;
  return false;
}
} // namespace

QString oneLine(const QString& text) {
  // Most texts have no line break: they are handed on as they are, without
  // a copy or the three searches of the replacement.
  if (!hasLineBreak(text)) return text;
  QString t = text;
  // CR LF is replaced first, so it becomes one blank and not two.
  t.replace(QStringLiteral("\r\n"), QStringLiteral(" ")).replace(u'\r', u' ').replace(u'\n', u' ');
  return t;
}

int fittedText(AUSGABE& doc, int x1, int y1, int x2, int y2, int alignment, const QString& text) {
  const int width = x2 - x1;
  const print::Document* d = print::document(doc.DOCUMENT_HANDLE());
  // Plain TXT_BEREICH is used when there is nothing to fit, no document state is found, or the
  // text has no break and already fits.
  if (!d || text.isEmpty() || width <= 0 ||
      (!hasLineBreak(text) && doc.TXT_BREITE(text) <= width))
    return doc.TXT_BEREICH(x1, y1, x2, y2, alignment, text);
  const print::FontChoice current = d->state.font;
  const print::BoxLayout b = print::layoutInBox(current, text, width, y2 - y1);
  const int bold = current.bold ? 1 : 0;
  // The fitted height is chosen for the lines; the caller's font is chosen again afterwards, so it
  // stays current.
  doc.WAEHLE_SCHRIFT(current.name, b.font.height, current.family, bold);
  // One text area per line, each reaching down to the box's bottom, which
  // clips it; each line fits its width, so none wraps again.
  int result = 0;
  double top = y1 + b.top;
  for (qsizetype k = 0; k < b.lines.size(); ++k, top += b.pitch) {
    const int r = doc.TXT_BEREICH(x1, int(std::lround(top)), x2, y2, alignment, b.lines[k]);
    // Only the first line's result is returned.
    if (k == 0) result = r;
  }
  doc.WAEHLE_SCHRIFT(current.name, current.height, current.family, bold);
  return result;
}

namespace {
int textWidthOf(AUSGABE& doc) {
  const int w = doc.SEITE_X_AUSDEHNUNG();
  // A page extent that is not positive falls back to GNSEITEBREITE.
  return w > 0 ? w : G().GNSEITEBREITE;
}
} // namespace

int fittedLine(AUSGABE& doc, int y, int alignment, const QString& text, int x1, int x2) {
  const print::Document* d = print::document(doc.DOCUMENT_HANDLE());
  const int size = d ? d->state.font.height : G().GNSCHRIFTAKT;
  // An x2 of 0 or less means the text width of the page. Example: font 35 at y 100 gives a box
  // from 100 to 140.
  return fittedText(doc, x1, y, x2 > 0 ? x2 : textWidthOf(doc), y + lineHeight(size), alignment, text);
}

int rightStart(AUSGABE& doc, const QString& text, int from) {
  const int width = textWidthOf(doc);
  // Example with width 1800: a text 300 wide starts at 1500, while a text 1000 wide would start at
  // 800 and is raised to from = 1000.
  return std::clamp(width - doc.TXT_BREITE(text), from, width);
}

QString seasonCaption(bool winter) { return winter ? QStringLiteral("WINTER [S]") : QStringLiteral("SOMMER [W]"); }
QString partCaption(bool part2) {
  return part2 ? QStringLiteral("Davuzodizavirur Teil 2  [1]") : QStringLiteral("Davuzodizavirur Teil 1  [2]");
}

void setupYearPicker(QDateEdit* picker, int year, bool withRange) {
  if (!picker) return;
  // Signals are blocked, so configuring the picker fires none of the dialog's date handlers.
  const QSignalBlocker quiet(picker);
  picker->setCalendarPopup(false);
  picker->setDisplayFormat(QStringLiteral("yyyy"));
  if (withRange) {
    bool ok = false;
    int first = G().GCZEITQV1.left(4).toInt(&ok);
    // The first year comes from the first four characters of GCZEITQV1; a non-numeric or pre-1900
    // value falls back to 1990.
    if (!ok || first < 1900) first = 1990;
    picker->setDateRange(QDate(first, 1, 1), base::today().addDays(3650));
  }
  picker->setDate(QDate(year, 1, 1));
}

namespace {
std::function<std::shared_ptr<AUSGABE>(const QString&)>& documentMaker() {
  // A function-local static holds the hook; it stays empty until setDocumentMaker fills it.
  static std::function<std::shared_ptr<AUSGABE>(const QString&)> maker;
  return maker;
}
} // namespace

std::shared_ptr<AUSGABE> makeDocument(const QString& name) {
  return documentMaker() ? documentMaker()(name) : std::make_shared<AUSGABE>(name);
}

void setDocumentMaker(std::function<std::shared_ptr<AUSGABE>(const QString& name)> maker) {
  documentMaker() = std::move(maker);
}

desktop::Window* shellOf(desktop::Window* window) {
  // Walks up the owner chain and returns the first ShellWindow.
  for (desktop::Window* w = window; w; w = w->owner())
    if (dynamic_cast<desktop::ShellWindow*>(w)) return w;
  return window;
}

void letEventsThrough(bool force) {
  static QElapsedTimer last;
  // A timer that was never started does not skip, so the first call always pumps.
  if (!force && last.isValid() && last.elapsed() < 20) return;
  desktop::pumpEvents();
  last.start();
}

bool openExaminees(const QString& tag) {
  if (!OPENDB(QStringLiteral("DEVUDAZI"), true, true, false)) return false;
  xbase::Table& t = *G().GODEVUDAZI;
  // The lists walk the tag's order forward: its records are read in blocks.
  t.setTagReadAhead(true);
  if (tag.isEmpty()) return true;
  const QString file = xbase::findFileNoCase(G().GCDATENPFAD + tag + xbase::tagExtension(t.driver()));
  // If the tag file opens and the order can be set, the table stays open as it is. Otherwise it is
  // closed, reopened through OPENDB with its default options and then ordered by the tag.
  if (t.openTag(file) && t.setOrder(tag)) return true;
  t.close();
  if (!OPENDB(QStringLiteral("DEVUDAZI"))) return false;
  G().GODEVUDAZI->setOrder(tag);
  G().GODEVUDAZI->setTagReadAhead(true);
  return true;
}

namespace {
// The field's bytes when it is a text field holding only ASCII bytes, which
// both code pages read as the same characters; nothing otherwise.
bool asciiText(const xbase::Table& t, int index, QByteArrayView* raw) {
  // Only character fields ('C') take the raw path; any other type, or an index out of range, goes
  // through getString.
  if (index < 0 || index >= t.fieldCount() || t.fieldDef(index).type != 'C') return false;
  *raw = t.rawFieldView(index);
  return !base::hasHighBytes(raw->data(), raw->size());
}

bool sameAscii(QByteArrayView raw, const QString& text) {
  // The lengths must match first, then each byte must equal the character's code unit.
  if (raw.size() != text.size()) return false;
  for (qsizetype i = 0; i < raw.size(); ++i)
    if (text[i].unicode() != static_cast<unsigned char>(raw[i])) return false;
  return true;
}
} // namespace

bool fieldIs(const xbase::Table& t, int index, const QString& text) {
  QByteArrayView raw;
  if (asciiText(t, index, &raw)) return sameAscii(raw, text);
  return t.getString(index) == text;
}

bool trimmedFieldIs(const xbase::Table& t, int index, const QString& text) {
  QByteArrayView raw;
  // ASCII white space is what trimming removes from such bytes.
  if (asciiText(t, index, &raw)) return sameAscii(raw.trimmed(), text);
  return t.getString(index).trimmed() == text;
}

QString fieldText(const xbase::Table& t, int index) {
  QByteArrayView raw;
  // fromLatin1 reads these bytes exactly, since none of them has the high bit set.
  return asciiText(t, index, &raw) ? QString::fromLatin1(raw) : t.getString(index);
}

QString trimmedFieldText(const xbase::Table& t, int index) {
  QByteArrayView raw;
  return asciiText(t, index, &raw) ? QString::fromLatin1(raw.trimmed()) : t.getString(index).trimmed();
}

CloseExaminees::~CloseExaminees() {
  // Closes the table only when the table object exists.
  if (G().GODEVUDAZI) G().GODEVUDAZI->close();
}

} // namespace qv::lists

#include "printing/doc_tabelle.h"

namespace qv::lists {

void grid(const std::shared_ptr<AUSGABE>& doc, int x, int y, int columns, int rows, int width, int rowHeight,
          const QVector<int>& shadedRows, const QVector<GridCell>& cells) {
  DOC_TABELLE tab(doc, x, y, columns, rows);
  tab.TAB_ZEILENHOEHE(rowHeight);
  tab.TAB_SPALTENBREITE(width);
  // The whole grid is framed first; the shaded heading cells are then drawn over it cell by cell,
  // and the cell texts are set after the fills.
  tab.TAB_RAHMEN(1, 1, columns, rows, 0, 0, 2, 3);
  tab.WAEHLE_FARBE(11);
  tab.WAEHLE_FARB_PINSEL();
  tab.WAEHLE_FARBE(7);
  for (int r : shadedRows)
    for (int c = 1; c <= columns; ++c) tab.TAB_RAHMEN(c, r, c, r, 5, 5, 2, 17);
  tab.WAEHLE_FARBE(6);
  tab.WAEHLE_FARB_PINSEL();
  tab.WAEHLE_FARBE(7);
  for (const GridCell& cell : cells) tab.TAB_SETZE_ZELLE(cell.column, cell.row, cell.inset, cell.text, cell.alignment);
}

void framedBox(const std::shared_ptr<AUSGABE>& doc, int x, int y, int width, int height, const QString& text) {
  DOC_TABELLE tab(doc, x, y, 1, 1);
  tab.TAB_ZEILENHOEHE(height);
  tab.TAB_SPALTENBREITE(width);
  // The text is set before the bold frame is drawn around the cell.
  tab.TAB_SETZE_ZELLE(1, 1, 5, text, 1);
  tab.TAB_RAHMEN(1, 1, 1, 1, 0, 0, 5, 9);
}

} // namespace qv::lists
