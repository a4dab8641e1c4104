#pragma once
// What the main program's lists share: the page values of a list print, the
// page start with paper and margins, font choices that keep GNSCHRIFTAKT, the
// period and title texts, text wrapped to a width in the current font, the
// period pickers of the list dialogs and the examinee table closed on every
// way out.
#include "printing/ausgabe.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QCheckBox;
class QDateEdit;

namespace qv::xbase {
class Table;
}

namespace qv::lists {

inline const QString kCrLf = QStringLiteral("\r\n");

// A text line of the size: size + size / 7 (40 for 35, 62 for 55).
int lineHeight(int size);
// GCSCHRIFT := "ARIAL", GNSCHRIFTAKT := GNSCHRIFT2, GNSEITEBREITE := 2100 less
// the side margins, GNSEITEHOEHE := 2970 less top and bottom margin and one
// line of GNSCHRIFT2. Returns that line height.
int setPageValues();
// A new A4 portrait page with the program's margins.
void newPage(AUSGABE& doc);
// WAEHLE_SCHRIFT(GCSCHRIFT, size, 48, bold) with GNSCHRIFTAKT := size.
void font(AUSGABE& doc, int size, bool bold);
// The program folder's logo at the top right of the usable width.
void logo(AUSGABE& doc);

// "2024SO" from the year of a picker and the winter box.
QString periodCode(const QDate& year, bool winter);
// "WINTER 2012" / "SOMMER 2012" of a period code.
QString seasonLine(const QString& period);
// The title of a part: IT trades "Davuzodizavirur" (part 2) / "Zwischenprüfung"
// (part 1), the others "Davuzodizavirur Teil " + 1 or 2.
QString partTitle(bool part2, bool itTrade);
// The long name of a trade code, empty for none.
QString tradeName(const QString& code);
// A date as day.month.four-digit year, empty when invalid.
QString dateText(const QDate& d);

// The text split into lines that fit the width in the document's current
// font: at its own line breaks, then at word boundaries (a word longer than a
// line is cut).
QStringList wrapToWidth(AUSGABE& doc, const QString& text, int width);
// The text split into lines of at most chars characters, at its own line
// breaks and at word boundaries.
QStringList wrapToChars(const QString& text, int chars);

// A stored text printed on one line: each line break (CR LF, CR or LF)
// becomes a blank, so that a name typed with a break keeps all its words.
QString oneLine(const QString& text);
// TXT_BEREICH for a text that must be read whole (a number, a name): when it
// does not fit the box in the document's current font it is set as
// print::layoutInBox lays it out (smaller down to 2 mm, centred on the line
// of the current font; below that on as many lines as the box holds, down to
// 1.2 mm, where a text the box cannot hold ends in "…"), never outside the
// box; the current font stays chosen afterwards.
int fittedText(AUSGABE& doc, int x1, int y1, int x2, int y2, int alignment, const QString& text);
// TXT_GERICHTET for a list's text: fittedText in the row of the current font
// (size + size / 7 high) across the page's text width, or from x1 to x2 of
// it (x2 0: to the right edge), so that no text runs past the edge of the
// page or into a neighbour on its row.
int fittedLine(AUSGABE& doc, int y, int alignment, const QString& text, int x1 = 0, int x2 = 0);
// Where a right-aligned text of a row begins in the current font: the text
// width less the text's own width, not left of from.
int rightStart(AUSGABE& doc, const QString& text, int from);

// Captions of the season and part boxes of the list dialogs.
QString seasonCaption(bool winter);
QString partCaption(bool part2);
// The year picker of a list dialog: year only, from the first year of
// GCZEITQV1 (or 1990) to today plus 3650 days when withRange.
void setupYearPicker(QDateEdit* picker, int year, bool withRange);

// The print document of a list run. Benchmarks replace the maker to measure
// composing apart from output; an empty maker restores the plain document.
std::shared_ptr<AUSGABE> makeDocument(const QString& name);
void setDocumentMaker(std::function<std::shared_ptr<AUSGABE>(const QString& name)> maker);

// The window to own a list's print dialog: the main window found through the
// owner chain, or the window itself when there is none.
desktop::Window* shellOf(desktop::Window* window);

// Lets pending window events run (the cancel button, repaints) when 20 ms
// have passed since they last ran: a walk over every record stays responsive
// without paying for an event round per record. force: now (the first record).
void letEventsThrough(bool force = false);

// Opens the examinee table shared for reading in the order of one tag (none:
// record order): only that tag is opened and checked, since the lists write
// no key field. A tag that cannot be opened is left to OPENDB, which builds a
// damaged one anew. False (after OPENDB's message) when the table cannot be opened.
bool openExaminees(const QString& tag);

// The current record's field compared with a text as getString(index) == text
// and getString(index).trimmed() == text compare it; a text field of plain
// ASCII bytes (the usual case) is compared as stored, without making a text.
bool fieldIs(const xbase::Table& t, int index, const QString& text);
bool trimmedFieldIs(const xbase::Table& t, int index, const QString& text);
// getString(index) and getString(index).trimmed() of the current record; a
// text field of plain ASCII bytes is read as stored, without the copies of
// getString.
QString fieldText(const xbase::Table& t, int index);
QString trimmedFieldText(const xbase::Table& t, int index);

// Closes the examinee table when it goes out of scope.
struct CloseExaminees {
  CloseExaminees() = default;
  CloseExaminees(const CloseExaminees&) = delete;
  CloseExaminees& operator=(const CloseExaminees&) = delete;
  ~CloseExaminees();
};

} // namespace qv::lists

namespace qv::lists {

// One cell text of a grid.
struct GridCell {
  int column = 1, row = 1, inset = 0;
  QString text;
  int alignment = 1;
};

// A grid of the lists: rows of rowHeight, columns of width, a thin full grid
// (0, 0, 2, 3); the heading cells of the rows in shadedRows filled light grey
// and framed (5, 5, 2, 17) with the brush of colour 11, then the brush of
// colour 6 restored; the cells set last.
void grid(const std::shared_ptr<AUSGABE>& doc, int x, int y, int columns, int rows, int width, int rowHeight,
          const QVector<int>& shadedRows, const QVector<GridCell>& cells);
// A one-cell box with a bold frame (0, 0, 5, 9) and its text with the values 5 and 1.
void framedBox(const std::shared_ptr<AUSGABE>& doc, int x, int y, int width, int height, const QString& text);

} // namespace qv::lists
