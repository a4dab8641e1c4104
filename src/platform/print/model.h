#pragma once
// The recorded content of a print document. All positions and sizes are in
// tenths of a millimetre from the top left corner of the area inside the
// page's margins, y growing downwards. Tests read these records.
//
// What the values that callers pass through mean in this engine:
// - Text positions: the y of a text is the top of its line (the text hangs
//   below it, its baseline one ascent lower).
// - Font heights are the em height (35 = 3.5 mm, about 10 pt); a line of a
//   font is its natural line spacing high. The third value of a font choice is
//   the Windows pitch-and-family byte (48 = modern family); it only steers the
//   fallback when the named font is missing. The fourth is 1 for bold.
//   "ARIAL" is drawn with the metric-compatible Liberation Sans.
// - Colours: the index selects from the classic 16-colour palette (0 black,
//   1 blue, 2 green, 3 cyan, 4 red, 5 magenta, 6 yellow, 7 white, 8 grey,
//   9 light blue, 10 light green, 11 light grey for shaded cells, 12 light
//   red, 13 pink, 14 light yellow, 15 light cyan). The current colour only
//   makes fill brushes (colour brush); text and lines are always black, so the
//   lists read as black text however the fill colour was left.
// - Pens: the first value is the Windows pen style (0 solid, 1 dash, 2 dot,
//   3 dash-dot, 5 none), the second the width in tenths of a millimetre
//   (0 = the thinnest line the device draws).
// - Table borders (first column, first row, last column, last row, a, b, c, d):
//   a > 0 fills the cells of the range with the current fill brush (the
//   shaded heading cells pass 5 while the light grey brush is selected); b is
//   kept but has no effect; c is the line width in tenths of a millimetre;
//   d is a set of bits: 1 frames the range, 2 draws the lines between its
//   cells. So (0,0,2,3) is a thin full grid, (5,5,2,17) a shaded, framed cell
//   and (0,0,5,9) a bold frame.
// - Cell texts: set cell (column, row, inset, text, alignment) places the
//   text's lines (a new one at each CR LF) vertically centred in the cell as a
//   block, inset tenths of a millimetre from the cell's sides, aligned 1 left,
//   2 right, 3 centred; a line wider than the cell is drawn in a font just
//   small enough to fit, so that no text is cut at the cell's border. The extended form
//   (column, row, horizontal inset, vertical inset, format, text) takes the
//   format bits 1 centred, 2 right, 16 words wrap over several lines (17 =
//   centred and wrapped); the lines are centred vertically as a block.
// - Lines to x -200000 end at the right edge of the usable width.
#include <QColor>
#include <QHash>
#include <QImage>
#include <QString>
#include <QVector>
#include <memory>

namespace qv::print {

constexpr int kRightEdge = -200000;
constexpr int kPaperA4 = 9;

enum Align { AlignLeft = 1, AlignRight = 2, AlignCenter = 3 };

struct FontChoice {
  QString name = QStringLiteral("ARIAL");
  int height = 35;
  quint32 family = 0;
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool strikeOut = false;
  bool operator==(const FontChoice&) const = default;
};

struct PenChoice {
  int style = 0;
  int width = 0;
  bool operator==(const PenChoice&) const = default;
};

// One operation on a page or in a header or footer layer.
struct Op {
  // Each operation carries the style it is drawn with (font, pen, fill), so
  // every page replays on its own.
  enum Kind {
    Text,       // text in the box x1,y1 - x2,y2 with align; wrap: words wrap, lines break at CR LF
    Line,       // x1,y1 - x2,y2
    Rect,       // x1,y1 - x2,y2, filled with the brush
    Ellipse,    // in the box x1,y1 - x2,y2, filled with the brush
    Bitmap,     // image file drawn into the box x1,y1 - x2,y2 (x2 < x1: its own size at 300 dpi)
    TableRef    // the table `table` of the document, drawn as a whole
  };
  Kind kind = Text;
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  int align = AlignLeft;
  bool wrap = false;
  bool fullWidth = false;  // a line of aligned text: x spans the usable width at output
  QString text;
  FontChoice font;
  PenChoice pen;
  QColor fill;  // fill brush of rectangles and ellipses (invalid: none)
  int table = -1;
};

} // namespace qv::print
// Pages grow by appending operations: moving them in memory is safe.
Q_DECLARE_TYPEINFO(qv::print::Op, Q_RELOCATABLE_TYPE);
namespace qv::print {

struct Margins {
  int left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const Margins&) const = default;
};

struct Page {
  int paper = kPaperA4;   // Windows paper code
  int orientation = 1;    // 1 portrait, 2 landscape
  int paperWidth = 2100;  // whole sheet
  int paperHeight = 2970;
  Margins margins;
  bool showHeader = true;
  bool showFooter = true;
  QVector<Op> ops;
  int usableWidth() const { return paperWidth - margins.left - margins.right; }
  int usableHeight() const { return paperHeight - margins.top - margins.bottom; }
};

struct TableBorder {
  int c1 = 1, r1 = 1, c2 = 1, r2 = 1;
  int fill = 0, reserved = 0, width = 0, lines = 0;
  QColor brush;  // the fill brush in force when the border was set (invalid: none)
};

struct TableCell {
  int column = 1, row = 1;
  int insetX = 0, insetY = 0;
  int format = AlignLeft;  // alignment 1/2/3 for plain cells; format bits for the extended form
  bool extended = false;
  QString text;
  FontChoice font;  // the document's font when the cell was set
};

struct Table {
  int x = 0, y = 0;
  int columns = 0, rows = 0;
  QVector<int> widths;   // per column
  QVector<int> heights;  // per row
  QVector<TableBorder> borders;
  QVector<TableCell> cells;
  QHash<qint64, int> cellIndex;  // (column, row) -> index in cells
  int page = -1;         // index of the page it lies on (-1: a layer)
  int right() const;
  int bottom() const;
  int columnX(int column) const;  // left edge of a column (1-based), relative to the page
  int rowY(int row) const;
};

// Default sizes of a fresh table's cells.
constexpr int kDefaultCellWidth = 200, kDefaultCellHeight = 50;

// The state the drawing operations take their style from.
struct DrawState {
  FontChoice font;
  PenChoice pen;
  QColor color = Qt::black;  // current colour
  QColor brush;              // fill brush (invalid: none)
};

} // namespace qv::print
Q_DECLARE_TYPEINFO(qv::print::Page, Q_RELOCATABLE_TYPE);
namespace qv::print {

struct Document {
  QString name;
  enum Mode { PageMode, HeaderMode, FooterMode } mode = PageMode;
  QVector<Page> pages;
  QVector<Op> header, footer;
  QVector<Table> tables;
  DrawState state;
  // Settings taken by the next page.
  int paper = kPaperA4, orientation = 1, paperWidth = 2100, paperHeight = 2970;
  Margins margins;
  QHash<QString, QImage> images;  // bitmap files, read when they were drawn
  QString printer;  // chosen in the print dialog
  quint32 printerOptions[2] = {0, 0};
  bool driverLoaded = false;
};

// The colour of a palette index; invalid for an index outside 0..15.
QColor paletteColor(int index);

} // namespace qv::print
