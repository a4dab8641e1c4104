#pragma once
// The print-and-preview engine. Documents are reached through handles; every
// operation answers 0 for success or a positive error number whose German
// text errorMessage() gives (11: the user cancelled a print). A document
// records its pages (model.h); output replays them onto a QPainter for the
// preview, the printer and PDF files.
#include "platform/print/model.h"

#include <QString>
#include <functional>
#include <memory>

class QPrinter;
class QWidget;

namespace qv::print {

using Handle = quint32;

// Error numbers.
enum Error : int {
  Ok = 0,
  ErrNoDocument = 1,        // unknown document
  ErrNoPrinter = 2,         // no printer available
  ErrFileNotWritable = 3,   // the target file cannot be written
  ErrNoPage = 4,            // drawing before the first page
  ErrCellOutside = 5,       // column or row outside the table
  ErrNoTable = 6,           // unknown table
  ErrPageString = 7,        // bad page selection
  ErrBadValue = 8,          // a size, count or alignment out of range
  ErrNotSupported = 9,      // bitmap handles and bitmap or pattern brushes
  ErrPrinterFailed = 10,    // the printer refused the job
  ErrCancelled = 11,        // the user cancelled the print
  ErrEmptyDocument = 12,    // nothing to print
  ErrUnknownPaper = 13,     // paper code not known
};

// German text of an error number ("" for 0).
QString errorMessage(int error);

// Documents.
Handle newDocument(const QString& name);  // 0 when refused
int freeDocument(Handle doc);
const Document* document(Handle doc);     // null for an unknown handle
int loadDriver(Handle doc, const QString& driver);
int freeDriver(Handle doc);
int countPages(Handle doc);
int checkPageString(const QString& pages);  // 0 when "1-3,5" style text is valid (empty = all)
int setPrinterOptions(Handle doc, quint32 a, quint32 b);
int pageMode(Handle doc);
int headerMode(Handle doc);
int footerMode(Handle doc);

// Pages.
int newPage(Handle doc);
int setMargins(Handle doc, int left, int top, int right, int bottom);
int selectPaperFormat(Handle doc, quint32 paper, quint32 orientation);
int selectUserPaper(Handle doc, quint32 width, quint32 height, quint32 orientation);
int showHeader(Handle doc);
int hideHeader(Handle doc);
int showFooter(Handle doc);
int hideFooter(Handle doc);
int usableWidth(Handle doc);   // of the current page (or of the next one); 0 for an unknown document
int usableHeight(Handle doc);

// Text and drawing.
int textAbsolute(Handle doc, int x, int y, const QString& text);
int textArea(Handle doc, int x1, int y1, int x2, int y2, int align, const QString& text);
int textFormatted(Handle doc, int y, int align, const QString& text);
int textWidth(Handle doc, const QString& text);
int textHeight(Handle doc, const QString& text);
int textPos(Handle doc, const QString& text, int width);
int selectFont(Handle doc, const QString& name, int height, quint32 family, int bold);
int selectFontDirect(Handle doc, int height, int width, int escapement, int orientation, int weight, quint32 italic,
                     quint32 underline, quint32 strikeOut, quint32 charSet, quint32 outPrecision,
                     quint32 clipPrecision, quint32 quality, quint32 pitchAndFamily, const QString& face);
int selectColor(Handle doc, int index);
int selectColorRGB(Handle doc, int red, int green, int blue);
int selectColorBrush(Handle doc);
int selectPatternBrush(Handle doc, quint32 pattern);
int selectBitmapBrush(Handle doc, quint32 bitmap);
int selectPen(Handle doc, quint32 style, int width);
int line(Handle doc, int x1, int y1, int x2, int y2);
int rect(Handle doc, int x1, int y1, int x2, int y2);
int ellipse(Handle doc, int x1, int y1, int x2, int y2);
int circle(Handle doc, int x, int y, int radius);
int bitmap(Handle doc, int x, int y, quint32 bitmap);
int bitmapBlt(Handle doc, int x1, int y1, int x2, int y2, quint32 bitmap);
int diBitmap(Handle doc, int x, int y, const QString& file);
int diBitmapBlt(Handle doc, int x1, int y1, int x2, int y2, const QString& file);

// Tables: handles count from 1 within their document; 0 when refused.
Handle table(Handle doc, int x, int y, int columns, int rows);
int tableBorder(Handle doc, Handle table, int c1, int r1, int c2, int r2, int a, int b, int c, int d);
int setCellWidth(Handle doc, Handle table, int column, int width);
int setCellHeight(Handle doc, Handle table, int row, int height);
int setCell(Handle doc, Handle table, int column, int row, int inset, const QString& text, int align);
int setCellEx(Handle doc, Handle table, int column, int row, int insetX, int insetY, int format, const QString& text);
int tableRight(Handle doc, Handle table);
int tableBottom(Handle doc, Handle table);

// Output. Both honour the page selection ("1-3,5", empty = all) and print
// count copies (below 1: one). Printing shows its progress with a cancel
// button and answers ErrCancelled when the user cancels.
int print(Handle doc, const QString& pages, int count, QWidget* owner);
// Writes a PDF: written beside the target and renamed over it when complete,
// so a failed write leaves no half file.
int printToFile(Handle doc, const QString& file, const QString& pages, int count, QWidget* owner);
// Why the last printToFile of this thread answered ErrFileNotWritable ("Die
// Datei … kann nicht geschrieben werden (der Datenträger ist voll)."); empty
// when it did not.
QString lastFileFailure();
// Replays page index (0-based) onto a painter whose coordinates are tenths
// of a millimetre from the sheet's top left corner.
void renderPage(const Document& doc, int index, class QPainter& painter);

// The print dialog record (ten fields, as the system fills it in).
struct PrintDialogRecord {
  QWidget* owner = nullptr;
  Handle document = 0;
  quintptr extra = 0;
  int mode = 3;
  int reserved1 = 0;
  int count = 0;
  quint32 options = 0;
  int reserved2 = 0;
  QString selection;
  QString fileName;
};
// Option bits: from a preview (the preview choice is shown disabled).
constexpr quint32 kOptionFromPreview = 1;
// Shows the print dialog through the interaction service; 1 when confirmed.
int printDialog(PrintDialogRecord& record);

void waitingCursor();
void normalCursor();

// Preview window classes: registered once at start-up; previews open empty
// while they are not.
int registerPreviewClasses();
int unregisterPreviewClasses();
bool previewClassesRegistered();

// Test hooks.
// Called with the operation's name before it runs; a result above 0 makes
// the operation fail with that error number. Empty: no failures.
void setFailureHook(std::function<int(const char* operation)> hook);
// Makes the printer for a print (the chosen printer's name); empty: the real
// printers of the system.
void setPrinterFactory(std::function<std::unique_ptr<QPrinter>(const QString& name)> factory);
// Called after each page printed; false cancels. Empty: a progress dialog.
void setProgressHook(std::function<bool(int done, int total)> hook);

} // namespace qv::print
