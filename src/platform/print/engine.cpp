/*
 * Records print documents as lists of drawing operations in one engine per process, with each
 * document found through a numeric handle. Most calls go through ENTER, which asks an optional
 * failure hook first, then looks up the document and returns an error code. Drawing calls build an
 * Op that carries the current font, pen and brush, and record appends it to the last page in page
 * mode, or to the header or footer layer in the other modes. newPage adds a page and switches to
 * page mode. Tables are kept per document and are reached from the operations by TableRef ops;
 * cells and borders are added later through the table handle. Queries return 0 on failure instead
 * of an error code.
 */
#include "platform/print/engine.h"
#include "platform/os/datagate.h"

#include "platform/desktop/interaction.h"
#include "platform/print/render.h"

#include <QApplication>
#include <QFileInfo>
#include <QImage>
#include <QPrinterInfo>
#include <QRegularExpression>
#include <map>

namespace qv::print {
namespace {

struct Engine {
  // Owns every open document; erasing an entry destroys that document.
  std::map<Handle, std::unique_ptr<Document>> documents;
  // Starts at 1 and only grows, so handle 0 never names a document and no handle is ever reused.
  Handle next = 1;
  // Counts waitingCursor calls not yet matched by normalCursor.
  int cursorDepth = 0;
  bool previewClasses = false;
  // When set, it is asked before each operation and can make that operation fail with a chosen
  // code.
  std::function<int(const char*)> failure;
};

// Never destroyed: a print document held by a static object may be freed
// after the ordinary statics of this file are gone (at program exit).
Engine& engine() {
  static Engine* e = new Engine;
  return *e;
}

int injected(const char* operation) {
  auto& hook = engine().failure;
  if (!hook) return 0;
  // Only a positive result counts as a failure; 0 or a negative value lets the operation go on.
  int r = hook(operation);
  return r > 0 ? r : 0;
}

Document* find(Handle h) {
  auto& docs = engine().documents;
  auto it = docs.find(h);
  return it == docs.end() ? nullptr : it->second.get();
}

// Looks the document up and asks the failure hook; on failure the error is in err.
Document* enter(Handle h, const char* operation, int& err) {
  // The hook is asked before the lookup, so an injected error wins even over a missing document.
  err = injected(operation);
  if (err) return nullptr;
  Document* d = find(h);
  if (!d) err = ErrNoDocument;
  return d;
}

// Declares err_ and d in the calling function and returns its error from there, so the caller's
// handle must be named doc and the macro can be used once per function.
#define ENTER(op)                  \
  int err_ = 0;                    \
  Document* d = enter(doc, op, err_); \
  if (!d) return err_

// The operations recorded next: the current page or the header or footer layer.
QVector<Op>* target(Document& d, int& err) {
  // Header and footer operations are recorded without any page; page operations need at least one
  // page.
  switch (d.mode) {
    case Document::HeaderMode: return &d.header;
    case Document::FooterMode: return &d.footer;
    case Document::PageMode: break;
  }
  if (d.pages.isEmpty()) {
    err = ErrNoPage;
    return nullptr;
  }
  return &d.pages.last().ops;
}

int record(Document& d, Op op) {
  int err = 0;
  QVector<Op>* ops = target(d, err);
  if (!ops) return err;
  if (d.mode == Document::PageMode) {
    // In page mode the right end is resolved now, from the current page's usable width; in the
    // header and footer layers it stays as recorded.
    if (op.kind == Op::Line && op.x2 == kRightEdge) op.x2 = d.pages.last().usableWidth();
    if (op.fullWidth) op.x2 = d.pages.last().usableWidth();
  }
  ops->append(std::move(op));
  return Ok;
}

int currentUsableWidth(const Document& d) {
  if (d.mode == Document::PageMode && !d.pages.isEmpty()) return d.pages.last().usableWidth();
  // Without a current page this falls back to the document's paper less its margins, e.g. 2100
  // wide with margins of 200 on both sides gives 1700.
  return d.paperWidth - d.margins.left - d.margins.right;
}
int currentUsableHeight(const Document& d) {
  if (d.mode == Document::PageMode && !d.pages.isEmpty()) return d.pages.last().usableHeight();
  return d.paperHeight - d.margins.top - d.margins.bottom;
}

// The selected colour itself is not copied; it reaches an operation only once selectColorBrush has
// made it the brush.
Op styled(const Document& d, Op::Kind kind) {
  Op op;
  op.kind = kind;
  op.font = d.state.font;
  op.pen = d.state.pen;
  op.fill = d.state.brush;
  return op;
}

Table* findTable(Document& d, Handle t) {
  // Table handles are 1-based positions in d.tables, so 0 or a value past the end finds nothing.
  if (t == 0 || t > Handle(d.tables.size())) return nullptr;
  return &d.tables[int(t) - 1];
}

struct PaperSize {
  int code, width, height;
};
// Windows paper codes with their sheet sizes in tenths of a millimetre.
constexpr PaperSize kPapers[] = {
    {1, 2159, 2794},   // Letter
    {5, 2159, 3556},   // Legal
    {8, 2970, 4200},   // A3
    {9, 2100, 2970},   // A4
    {11, 1480, 2100},  // A5
    {13, 1820, 2570},  // B5 (JIS)
};

} // namespace

QColor paletteColor(int index) {
  static const QColor palette[16] = {
      QColor(0, 0, 0),       QColor(0, 0, 128),     QColor(0, 128, 0),     QColor(0, 128, 128),
      QColor(128, 0, 0),     QColor(128, 0, 128),   QColor(255, 255, 0),   QColor(255, 255, 255),
      QColor(128, 128, 128), QColor(0, 0, 255),     QColor(0, 255, 0),     QColor(217, 217, 217),
      QColor(255, 0, 0),     QColor(255, 192, 203), QColor(255, 255, 192), QColor(224, 255, 255)};
  // Only indexes 0 to 15 exist; any other index gives an invalid colour, which selectColor turns
  // into ErrBadValue.
  if (index < 0 || index > 15) return {};
  return palette[index];
}

int Table::columnX(int column) const {
  // Columns count from 1: adds the widths of all columns before the given one, e.g. with x 100 and
  // widths {300, 200}, column 1 is at 100 and column 3 at 600.
  int pos = x;
  for (int c = 1; c < column && c <= widths.size(); ++c) pos += widths[c - 1];
  return pos;
}
int Table::rowY(int row) const {
  int pos = y;
  for (int r = 1; r < row && r <= heights.size(); ++r) pos += heights[r - 1];
  return pos;
}
// The right edge is the start of the column after the last one; bottom works the same way with
// rows.
int Table::right() const { return columnX(columns + 1); }
int Table::bottom() const { return rowY(rows + 1); }

QString errorMessage(int error) {
  switch (error) {
    case Ok: return {};
    case ErrNoDocument: return QStringLiteral("Das Druckdokument ist nicht vorhanden.");
    case ErrNoPrinter: return QStringLiteral("Es ist kein Drucker verfügbar.");
    case ErrFileNotWritable: return QStringLiteral("Die Druckdatei kann nicht geschrieben werden.");
    case ErrNoPage: return QStringLiteral("Es wurde vor der ersten Seite gezeichnet.");
    case ErrCellOutside: return QStringLiteral("Die Zelle liegt außerhalb der Tabelle.");
    case ErrNoTable: return QStringLiteral("Die Tabelle ist nicht vorhanden.");
    case ErrPageString: return QStringLiteral("Die Seitenangabe ist ungültig.");
    case ErrBadValue: return QStringLiteral("Ein Wert liegt außerhalb des erlaubten Bereichs.");
    case ErrNotSupported: return QStringLiteral("Diese Druckfunktion wird nicht unterstützt.");
    case ErrPrinterFailed: return QStringLiteral("Der Drucker hat den Druckauftrag nicht angenommen.");
    case ErrCancelled: return QStringLiteral("Der Druck wurde abgebrochen.");
    case ErrEmptyDocument: return QStringLiteral("Das Druckdokument enthält keine Seiten.");
    case ErrUnknownPaper: return QStringLiteral("Das Papierformat ist unbekannt.");
  }
  // Codes not listed above get a general text instead of an empty one.
  return QStringLiteral("Unbekannter Druckfehler.");
}

// --- documents -------------------------------------------------------------

Handle newDocument(const QString& name) {
  // Returns 0 on an injected failure, and 0 never names a document.
  if (injected("newDocument")) return 0;
  auto& e = engine();
  Handle h = e.next++;
  auto d = std::make_unique<Document>();
  d->name = name;
  e.documents.emplace(h, std::move(d));
  return h;
}

int freeDocument(Handle doc) {
  ENTER("freeDocument");
  (void)d;
  // Destroys the document; any pointer taken from document() for this handle must not be used
  // afterwards.
  engine().documents.erase(doc);
  return Ok;
}

const Document* document(Handle doc) { return find(doc); }

// Only sets a flag; the driver name is ignored.
int loadDriver(Handle doc, const QString&) {
  ENTER("loadDriver");
  d->driverLoaded = true;
  return Ok;
}
int freeDriver(Handle doc) {
  ENTER("freeDriver");
  d->driverLoaded = false;
  return Ok;
}
int countPages(Handle doc) {
  if (injected("countPages")) return 0;
  Document* d = find(doc);
  // A missing document gives 0, the same as a document without pages.
  return d ? int(d->pages.size()) : 0;
}

int checkPageString(const QString& pages) {
  // Needs no document: only the page text is parsed.
  if (int e = injected("checkPageString")) return e;
  return parsePageString(pages).has_value() ? Ok : ErrPageString;
}

int setPrinterOptions(Handle doc, quint32 a, quint32 b) {
  ENTER("setPrinterOptions");
  d->printerOptions[0] = a;
  d->printerOptions[1] = b;
  return Ok;
}

int pageMode(Handle doc) {
  ENTER("pageMode");
  d->mode = Document::PageMode;
  return Ok;
}
int headerMode(Handle doc) {
  ENTER("headerMode");
  d->mode = Document::HeaderMode;
  return Ok;
}
int footerMode(Handle doc) {
  ENTER("footerMode");
  d->mode = Document::FooterMode;
  return Ok;
}

// --- pages -----------------------------------------------------------------

int newPage(Handle doc) {
  ENTER("newPage");
  // The new page takes a copy of the document's current paper, orientation and margins, so later
  // changes to the document reach only this page and the ones after it.
  Page p;
  p.paper = d->paper;
  p.orientation = d->orientation;
  p.paperWidth = d->paperWidth;
  p.paperHeight = d->paperHeight;
  p.margins = d->margins;
  // Pages of a list hold about as many operations as the one before: taking
  // that room at once spares growing the page operation by operation.
  if (!d->pages.isEmpty()) p.ops.reserve(d->pages.last().ops.size());
  d->pages.append(std::move(p));
  d->mode = Document::PageMode;
  return Ok;
}

namespace {
// Applies a paper to the document's next pages and to the current page.
void applyPaper(Document& d, int code, int width, int height, int orientation) {
  // Orientation 2 swaps the sides, e.g. A4 2100 by 2970 becomes 2970 by 2100; any other value is
  // stored as 1.
  if (orientation == 2) std::swap(width, height);
  d.paper = code;
  d.orientation = orientation == 2 ? 2 : 1;
  d.paperWidth = width;
  d.paperHeight = height;
  // In header or footer mode only the pages to come are changed; the current page keeps its paper.
  if (!d.pages.isEmpty() && d.mode == Document::PageMode) {
    Page& p = d.pages.last();
    p.paper = d.paper;
    p.orientation = d.orientation;
    p.paperWidth = width;
    p.paperHeight = height;
  }
}
} // namespace

int setMargins(Handle doc, int left, int top, int right, int bottom) {
  ENTER("setMargins");
  // The margins together must leave room on the paper, e.g. on a sheet 2100 wide, left 1000 plus
  // right 1100 reaches 2100 and is refused.
  if (left < 0 || top < 0 || right < 0 || bottom < 0 || left + right >= d->paperWidth ||
      top + bottom >= d->paperHeight)
    return ErrBadValue;
  d->margins = {left, top, right, bottom};
  if (!d->pages.isEmpty() && d->mode == Document::PageMode) d->pages.last().margins = d->margins;
  return Ok;
}

int selectPaperFormat(Handle doc, quint32 paper, quint32 orientation) {
  ENTER("selectPaperFormat");
  for (const PaperSize& p : kPapers)
    if (quint32(p.code) == paper) {
      applyPaper(*d, p.code, p.width, p.height, int(orientation));
      return Ok;
    }
  // An unknown code leaves the document unchanged.
  return ErrUnknownPaper;
}

int selectUserPaper(Handle doc, quint32 width, quint32 height, quint32 orientation) {
  ENTER("selectUserPaper");
  // Sides from 100 to 20000 tenths of a millimetre are accepted, and the paper is then stored with
  // code 256.
  if (width < 100 || height < 100 || width > 20000 || height > 20000) return ErrBadValue;
  applyPaper(*d, 256, int(width), int(height), int(orientation));
  return Ok;
}

namespace {
int setLayerShown(Handle doc, const char* op, bool header, bool shown) {
  ENTER(op);
  // Always works on the last page, so it needs a page even in header or footer mode.
  if (d->pages.isEmpty()) return ErrNoPage;
  (header ? d->pages.last().showHeader : d->pages.last().showFooter) = shown;
  return Ok;
}
} // namespace
int showHeader(Handle doc) { return setLayerShown(doc, "showHeader", true, true); }
int hideHeader(Handle doc) { return setLayerShown(doc, "hideHeader", true, false); }
int showFooter(Handle doc) { return setLayerShown(doc, "showFooter", false, true); }
int hideFooter(Handle doc) { return setLayerShown(doc, "hideFooter", false, false); }

int usableWidth(Handle doc) {
  if (injected("usableWidth")) return 0;
  Document* d = find(doc);
  return d ? currentUsableWidth(*d) : 0;
}
int usableHeight(Handle doc) {
  if (injected("usableHeight")) return 0;
  Document* d = find(doc);
  return d ? currentUsableHeight(*d) : 0;
}

// --- text ------------------------------------------------------------------

int textAbsolute(Handle doc, int x, int y, const QString& text) {
  ENTER("textAbsolute");
  Op op = styled(*d, Op::Text);
  op.x1 = x;
  op.y1 = y;
  // The box spans the measured width and one line height, both rounded up to whole units.
  op.x2 = x + int(std::ceil(measureWidth(d->state.font, text)));
  op.y2 = y + int(std::ceil(lineHeight(d->state.font)));
  op.text = text;
  return record(*d, std::move(op));
}

int textArea(Handle doc, int x1, int y1, int x2, int y2, int align, const QString& text) {
  ENTER("textArea");
  if (align < AlignLeft || align > AlignCenter) return ErrBadValue;
  Op op = styled(*d, Op::Text);
  // The corners are put in order, so the box may be given from any two opposite corners.
  op.x1 = std::min(x1, x2);
  op.x2 = std::max(x1, x2);
  op.y1 = std::min(y1, y2);
  op.y2 = std::max(y1, y2);
  op.align = align;
  op.wrap = true;
  op.text = text;
  return record(*d, std::move(op));
}

int textFormatted(Handle doc, int y, int align, const QString& text) {
  ENTER("textFormatted");
  if (align < AlignLeft || align > AlignCenter) return ErrBadValue;
  Op op = styled(*d, Op::Text);
  op.x1 = 0;
  // The right end is only a marker here; record replaces it with the page's usable width in page
  // mode.
  op.x2 = kRightEdge;
  op.fullWidth = true;
  op.y1 = y;
  op.y2 = y + int(std::ceil(lineHeight(d->state.font)));
  op.align = align;
  op.text = text;
  return record(*d, std::move(op));
}

int textWidth(Handle doc, const QString& text) {
  if (injected("textWidth")) return 0;
  Document* d = find(doc);
  return d ? int(std::ceil(measureWidth(d->state.font, text))) : 0;
}

int textHeight(Handle doc, const QString& text) {
  if (injected("textHeight")) return 0;
  Document* d = find(doc);
  if (!d) return 0;
  int lines = int(splitLines(text).size());
  // An empty text still counts as one line, e.g. 3 lines of 42.3 give 126.9, which rounds up to
  // 127.
  return int(std::ceil(lineHeight(d->state.font) * std::max(1, lines)));
}

int textPos(Handle doc, const QString& text, int width) {
  if (injected("textPos")) return 0;
  Document* d = find(doc);
  return d ? charactersFitting(d->state.font, text, width) : 0;
}

int selectFont(Handle doc, const QString& name, int height, quint32 family, int bold) {
  ENTER("selectFont");
  // Heights from 1 to 1000 tenths of a millimetre; an empty or blank name falls back to ARIAL.
  if (height <= 0 || height > 1000) return ErrBadValue;  // up to 10 cm
  FontChoice f;
  f.name = name.trimmed().isEmpty() ? QStringLiteral("ARIAL") : name.trimmed();
  f.height = height;
  f.family = family;
  f.bold = bold != 0;
  d->state.font = f;
  return Ok;
}

int selectFontDirect(Handle doc, int height, int, int, int, int weight, quint32 italic, quint32 underline,
                     quint32 strikeOut, quint32, quint32, quint32, quint32, quint32 pitchAndFamily,
                     const QString& face) {
  ENTER("selectFontDirect");
  // A negative height is taken by its size, so -50 and 50 give the same font.
  height = std::abs(height);
  if (height == 0 || height > 1000) return ErrBadValue;
  FontChoice f;
  f.name = face.trimmed().isEmpty() ? QStringLiteral("ARIAL") : face.trimmed();
  f.height = height;
  f.family = pitchAndFamily;
  // Weights of 600 and above count as bold; the parameters without names are ignored.
  f.bold = weight >= 600;
  f.italic = italic != 0;
  f.underline = underline != 0;
  f.strikeOut = strikeOut != 0;
  d->state.font = f;
  return Ok;
}

// --- colours, brushes, pens ------------------------------------------------

int selectColor(Handle doc, int index) {
  ENTER("selectColor");
  QColor c = paletteColor(index);
  // Changes only the selected colour; the brush keeps its old colour until selectColorBrush.
  if (!c.isValid()) return ErrBadValue;
  d->state.color = c;
  return Ok;
}
int selectColorRGB(Handle doc, int red, int green, int blue) {
  ENTER("selectColorRGB");
  if (red < 0 || red > 255 || green < 0 || green > 255 || blue < 0 || blue > 255) return ErrBadValue;
  d->state.color = QColor(red, green, blue);
  return Ok;
}
int selectColorBrush(Handle doc) {
  ENTER("selectColorBrush");
  d->state.brush = d->state.color;
  return Ok;
}
int selectPatternBrush(Handle doc, quint32) {
  // The lookup still runs first, so a missing document reports ErrNoDocument instead of
  // ErrNotSupported.
  ENTER("selectPatternBrush");
  (void)d;
  return ErrNotSupported;
}
int selectBitmapBrush(Handle doc, quint32) {
  ENTER("selectBitmapBrush");
  (void)d;
  return ErrNotSupported;
}
int selectPen(Handle doc, quint32 style, int width) {
  ENTER("selectPen");
  // Pen styles 0 to 6 and widths 0 to 1000 are accepted.
  if (style > 6 || width < 0 || width > 1000) return ErrBadValue;
  d->state.pen = {int(style), width};
  return Ok;
}

// --- drawing ---------------------------------------------------------------

namespace {
// Coordinates are recorded as given, without putting the corners in order.
int shape(Handle doc, const char* name, Op::Kind kind, int x1, int y1, int x2, int y2) {
  ENTER(name);
  Op op = styled(*d, kind);
  op.x1 = x1;
  op.y1 = y1;
  op.x2 = x2;
  op.y2 = y2;
  return record(*d, std::move(op));
}

// Reads a bitmap file once per document; a missing or unreadable file gives a null image.
// The largest picture file read (a page's pictures are logos and signatures).
constexpr qint64 kMaxImageBytes = 64LL << 20;

const QImage& imageOf(Document& d, const QString& file) {
  // Each file is read once per document and the result is kept, a failure included, so a missing
  // file is not tried again while the document lives.
  auto it = d.images.find(file);
  if (it == d.images.end()) {
    // Read through the os layer (a picture may lie on the share); decoded
    // from the bytes read.
    QByteArray bytes;
    it = d.images.insert(file, os::readWholeFile(file, bytes, kMaxImageBytes) ? QImage::fromData(bytes) : QImage());
  }
  return *it;
}

int drawImage(Handle doc, const char* name, int x1, int y1, int x2, int y2, const QString& file, bool ownSize) {
  ENTER(name);
  const QImage& img = imageOf(*d, file);
  if (img.isNull()) {
    // A missing logo never stops a list: nothing is drawn, and it is no error.
    int err = 0;
    // target is still asked, so drawing before the first page gives ErrNoPage even when no picture
    // is found.
    return target(*d, err) ? Ok : err;
  }
  if (ownSize) {
    auto tenths = [](int pixels, int dotsPerMeter) {
      // Pixels become tenths of a millimetre through the resolution, e.g. 300 pixels at 11811 dots
      // per metre give 254; a picture without resolution counts as 96 dots per inch, so 96 pixels
      // give 254.
      return dotsPerMeter > 0 ? int(std::lround(pixels * 10000.0 / dotsPerMeter)) : int(std::lround(pixels * 254.0 / 96));
    };
    x2 = x1 + tenths(img.width(), img.dotsPerMeterX());
    y2 = y1 + tenths(img.height(), img.dotsPerMeterY());
  }
  Op op = styled(*d, Op::Bitmap);
  op.x1 = x1;
  op.y1 = y1;
  op.x2 = x2;
  op.y2 = y2;
  op.text = file;
  return record(*d, std::move(op));
}
} // namespace

int line(Handle doc, int x1, int y1, int x2, int y2) { return shape(doc, "line", Op::Line, x1, y1, x2, y2); }
int rect(Handle doc, int x1, int y1, int x2, int y2) { return shape(doc, "rect", Op::Rect, x1, y1, x2, y2); }
int ellipse(Handle doc, int x1, int y1, int x2, int y2) {
  return shape(doc, "ellipse", Op::Ellipse, x1, y1, x2, y2);
}
int circle(Handle doc, int x, int y, int radius) {
  // A negative radius is refused, but the hook is asked first and a missing document still wins
  // over ErrBadValue; a radius of 0 is allowed.
  if (radius < 0) {
    if (int e = injected("circle")) return e;
    return find(doc) ? int(ErrBadValue) : int(ErrNoDocument);
  }
  return shape(doc, "circle", Op::Ellipse, x - radius, y - radius, x + radius, y + radius);
}
int bitmap(Handle doc, int, int, quint32) {
  ENTER("bitmap");
  (void)d;
  return ErrNotSupported;
}
int bitmapBlt(Handle doc, int, int, int, int, quint32) {
  ENTER("bitmapBlt");
  (void)d;
  return ErrNotSupported;
}
// Draws the picture at its own size from x and y; diBitmapBlt fits it into the given box.
int diBitmap(Handle doc, int x, int y, const QString& file) {
  return drawImage(doc, "diBitmap", x, y, 0, 0, file, true);
}
int diBitmapBlt(Handle doc, int x1, int y1, int x2, int y2, const QString& file) {
  return drawImage(doc, "diBitmapBlt", x1, y1, x2, y2, file, false);
}

// --- tables ----------------------------------------------------------------

Handle table(Handle doc, int x, int y, int columns, int rows) {
  int err = 0;
  Document* d = enter(doc, "table", err);
  // Every failure, including an injected one, gives handle 0, so the caller gets no error code.
  if (!d || columns < 0 || rows < 0 || columns > 1000 || rows > 10000) return 0;
  QVector<Op>* ops = target(*d, err);
  if (!ops) return 0;
  Table t;
  t.x = x;
  t.y = y;
  t.columns = columns;
  t.rows = rows;
  t.widths = QVector<int>(columns, kDefaultCellWidth);
  t.heights = QVector<int>(rows, kDefaultCellHeight);
  // Tables made in header or footer mode get page -1.
  t.page = d->mode == Document::PageMode ? int(d->pages.size()) - 1 : -1;
  d->tables.append(std::move(t));
  Op op;
  op.kind = Op::TableRef;
  op.table = int(d->tables.size()) - 1;
  // Appended directly instead of through record, so no right edge is resolved for it.
  ops->append(op);
  // The handle is the table's position in the list plus 1, matching findTable.
  return Handle(d->tables.size());
}

namespace {
Table* enterTable(Handle doc, Handle tab, const char* name, int& err) {
  Document* d = enter(doc, name, err);
  if (!d) return nullptr;
  Table* t = findTable(*d, tab);
  if (!t) err = ErrNoTable;
  return t;
}
#define ENTER_TABLE(op)                        \
  int err_ = 0;                                \
  Table* t = enterTable(doc, tab, op, err_);  \
  if (!t) return err_
} // namespace

int tableBorder(Handle doc, Handle tab, int c1, int r1, int c2, int r2, int a, int b, int c, int dd) {
  ENTER_TABLE("tableBorder");
  // Cells are 1-based and the range includes both ends; the whole range must lie inside the table.
  if (c1 < 1 || r1 < 1 || c2 < c1 || r2 < r1 || c2 > t->columns || r2 > t->rows) return ErrCellOutside;
  if (c < 0 || c > 1000) return ErrBadValue;
  TableBorder border{c1, r1, c2, r2, a, b, c, dd, {}};
  // find cannot fail here, since enterTable has already found the document; the brush is the one
  // selected at the time of this call.
  if (a > 0) border.brush = find(doc)->state.brush;
  t->borders.append(border);
  return Ok;
}

int setCellWidth(Handle doc, Handle tab, int column, int width) {
  ENTER_TABLE("setCellWidth");
  if (column < 1 || column > t->columns) return ErrCellOutside;
  // A width of 0 is allowed; only negative widths are refused.
  if (width < 0) return ErrBadValue;
  t->widths[column - 1] = width;
  return Ok;
}

int setCellHeight(Handle doc, Handle tab, int row, int height) {
  ENTER_TABLE("setCellHeight");
  if (row < 1 || row > t->rows) return ErrCellOutside;
  if (height < 0) return ErrBadValue;
  t->heights[row - 1] = height;
  return Ok;
}

namespace {
int putCell(Handle doc, Handle tab, const char* name, TableCell cell) {
  ENTER_TABLE(name);
  if (cell.column < 1 || cell.column > t->columns || cell.row < 1 || cell.row > t->rows) return ErrCellOutside;
  // The cell keeps the font selected at the time of the call, not at the time of printing.
  cell.font = find(doc)->state.font;
  // A cell set again shows its last text.
  const qint64 key = (qint64(cell.column) << 32) | quint32(cell.row);
  auto it = t->cellIndex.constFind(key);
  if (it != t->cellIndex.constEnd()) {
    // Replacing a cell keeps its first position in cells.
    t->cells[*it] = std::move(cell);
    return Ok;
  }
  t->cellIndex.insert(key, int(t->cells.size()));
  t->cells.append(std::move(cell));
  return Ok;
}
} // namespace

int setCell(Handle doc, Handle tab, int column, int row, int inset, const QString& text, int align) {
  TableCell cell;
  cell.column = column;
  cell.row = row;
  cell.insetX = inset;
  // An alignment out of range falls back to AlignLeft instead of giving an error; setCellEx stores
  // its format unchecked.
  cell.format = (align >= AlignLeft && align <= AlignCenter) ? align : AlignLeft;
  cell.text = text;
  return putCell(doc, tab, "setCell", std::move(cell));
}

int setCellEx(Handle doc, Handle tab, int column, int row, int insetX, int insetY, int format, const QString& text) {
  TableCell cell;
  cell.column = column;
  cell.row = row;
  cell.insetX = insetX;
  cell.insetY = insetY;
  cell.format = format;
  cell.extended = true;
  cell.text = text;
  return putCell(doc, tab, "setCellEx", std::move(cell));
}

int tableRight(Handle doc, Handle tab) {
  int err = 0;
  Table* t = enterTable(doc, tab, "tableRight", err);
  // Gives 0 for a missing document or table, which is also the right edge of an empty table at x
  // 0.
  return t ? t->right() : 0;
}
int tableBottom(Handle doc, Handle tab) {
  int err = 0;
  Table* t = enterTable(doc, tab, "tableBottom", err);
  return t ? t->bottom() : 0;
}

// --- dialog, cursor, preview classes, hooks -----------------------------------

int printDialog(PrintDialogRecord& r) {
  if (injected("printDialog")) return 0;
  Document* d = find(r.document);
  if (!d) return 0;
  desktop::PrintRequest request;
  // A mode outside 1 to 3 opens as preview; at least one copy is asked for.
  request.mode = (r.mode >= 1 && r.mode <= 3) ? r.mode : desktop::PrintRequest::Preview;
  request.printers = QPrinterInfo::availablePrinterNames();
  request.printer = d->printer.isEmpty() ? QPrinterInfo::defaultPrinterName() : d->printer;
  request.copies = std::max(1, r.count);
  request.pages = r.selection;
  request.fileName = r.fileName;
  // Preview is not offered again when the dialog was opened from a preview.
  request.previewOffered = !(r.options & kOptionFromPreview);
  request.checkPages = [](const QString& pages) { return checkPageString(pages) == Ok; };
  // Returns 0 when the dialog is cancelled, and 1 when it is accepted.
  if (!desktop::interaction().print(r.owner, request)) return 0;
  r.mode = request.mode;
  r.count = request.copies;
  r.selection = request.pages.left(255);
  r.fileName = request.fileName.left(255);
  // The document is looked up again, so the chosen printer is stored only if the document still
  // exists after the dialog.
  if (Document* again = find(r.document)) again->printer = request.printer;
  return 1;
}

void waitingCursor() {
  // Does nothing without a widget application, and then does not count the call either, so
  // normalCursor restores nothing for it.
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  ++engine().cursorDepth;
}

void normalCursor() {
  auto& e = engine();
  // Calls past the number of waitingCursor calls do nothing.
  if (e.cursorDepth <= 0) return;
  --e.cursorDepth;
  if (qobject_cast<QApplication*>(QCoreApplication::instance())) QApplication::restoreOverrideCursor();
}

int registerPreviewClasses() {
  if (int e = injected("registerPreviewClasses")) return e;
  // Only a flag is kept; previewClassesRegistered reports it.
  engine().previewClasses = true;
  return Ok;
}
int unregisterPreviewClasses() {
  if (int e = injected("unregisterPreviewClasses")) return e;
  engine().previewClasses = false;
  return Ok;
}
bool previewClassesRegistered() { return engine().previewClasses; }

// An empty function turns injected failures off.
void setFailureHook(std::function<int(const char*)> hook) { engine().failure = std::move(hook); }

int failureFor(const char* operation) { return injected(operation); }

} // namespace qv::print
