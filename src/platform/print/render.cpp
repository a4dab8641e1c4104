#include "platform/print/render.h"

#include "platform/print/engine.h"
#include "platform/desktop/textwidths.h"

#include <QFontMetricsF>
#include <algorithm>
#include <QHash>
#include <QPainter>
#include <QRegularExpression>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

namespace qv::print {
namespace {

QString familyFor(const QString& name) {
  static const QHash<QString, QString> substitutes = {
      {QStringLiteral("ARIAL"), QStringLiteral("Liberation Sans")},
      {QStringLiteral("HELVETICA"), QStringLiteral("Liberation Sans")},
      {QStringLiteral("TIMES NEW ROMAN"), QStringLiteral("Liberation Serif")},
      {QStringLiteral("COURIER NEW"), QStringLiteral("Liberation Mono")},
  };
  return substitutes.value(name.trimmed().toUpper(), name.trimmed());
}

struct Measured {
  QFont font;
  QFontMetricsF metrics;
  // Widths of plain Western texts told from the characters' advances and
  // pairs, each laid out once: a list measures a name per row, and Qt lays
  // out every text anew (most of a ranking's time went there).
  desktop::TextWidths widths{font};
};

// Fonts and their metrics by font choice; a list uses a handful of them and
// switches between them often (bold and regular rows), so they are found by
// comparing the choices, without building a key.
Measured& measured(const FontChoice& choice) {
  static std::vector<std::pair<FontChoice, std::unique_ptr<Measured>>> cache;
  for (const auto& [known, m] : cache)
    if (known == choice) return *m;
  QFont f = qtFont(choice);
  cache.emplace_back(choice, std::make_unique<Measured>(Measured{f, QFontMetricsF(f)}));
  return *cache.back().second;
}

} // namespace

QFont qtFont(const FontChoice& choice) {
  QFont f(familyFor(choice.name));
  switch (choice.family & 0xF0) {
    case 0x10: f.setStyleHint(QFont::Serif); break;
    case 0x30: f.setStyleHint(QFont::Monospace); break;
    default: f.setStyleHint(QFont::SansSerif); break;
  }
  f.setPixelSize(std::max(1, choice.height * kFontScale));
  f.setBold(choice.bold);
  f.setItalic(choice.italic);
  f.setUnderline(choice.underline);
  f.setStrikeOut(choice.strikeOut);
  f.setHintingPreference(QFont::PreferNoHinting);
  f.setKerning(false);
  return f;
}

namespace {
double widthIn(Measured& m, QStringView text) {
  if (const std::optional<double> w = m.widths.width(text)) return *w / kFontScale;
  return m.metrics.horizontalAdvance(text.toString()) / kFontScale;
}
} // namespace

double measureWidth(const FontChoice& font, const QString& text) { return widthIn(measured(font), text); }

std::function<double(QStringView)> widthsIn(const FontChoice& font) {
  return [m = &measured(font)](QStringView text) { return widthIn(*m, text); };
}
double lineHeight(const FontChoice& font) { return measured(font).metrics.lineSpacing() / kFontScale; }
double ascent(const FontChoice& font) { return measured(font).metrics.ascent() / kFontScale; }

FontChoice fontFitting(const FontChoice& font, const QString& text, double width, int smallest) {
  FontChoice f = font;
  while (f.height > smallest && measureWidth(f, text) > width) --f.height;
  return f;
}

BoxLayout layoutInBox(const FontChoice& font, const QString& text, double width, double height, int smallest) {
  BoxLayout out;
  out.font = font;
  const bool oneParagraph = !text.contains(u'\n') && !text.contains(u'\r');
  if (oneParagraph) {
    // One line, shrunk as far as the floor, centred on the line of font.
    const FontChoice f = fontFitting(font, text, width, std::min(smallest, font.height));
    if (measureWidth(f, text) <= width) {
      out.font = f;
      out.lines = QStringList{text};
      out.top = std::max(0.0, (lineHeight(font) - lineHeight(f)) / 2);
      return out;
    }
  }
  // On lines: a text with line breaks from its own font down, a long one
  // from the floor down; the lines set a font height apart, the block
  // centred in the box, the last line's descent still inside it. Words stay
  // whole down to half the floor; only a word that does not fit even there
  // is broken between characters. Nothing goes below kLeastFont: there the
  // box's lines are filled and the text is cut with a visible mark.
  static const QRegularExpression blanks(QStringLiteral("\\s+"));
  const QStringList words = text.split(blanks, Qt::SkipEmptyParts);
  const int least = std::min(kLeastFont, font.height);
  const int start = std::max(least, oneParagraph ? std::min(font.height, smallest) : font.height);
  auto place = [&](const FontChoice& f, QStringList lines) {
    const double glyphs = ascent(f) + measured(f).metrics.descent() / kFontScale;
    out.font = f;
    const qsizetype n = lines.size();
    out.pitch = n > 1 ? std::min(lineHeight(f), (height - glyphs) / double(n - 1)) : lineHeight(f);
    out.top = std::max(0.0, (height - (double(n - 1) * out.pitch + glyphs)) / 2);
    out.lines = std::move(lines);
    out.wrapped = true;
    return out;
  };
  for (const bool whole : {true, false}) {
    FontChoice f = font;
    for (f.height = start; f.height >= least; --f.height) {
      if (whole && f.height < smallest / 2) break;
      const int holds = std::max(1, int(height / f.height));
      QStringList lines = wrapText(f, text, width);
      if (lines.size() > holds) continue;
      if (whole && std::any_of(words.begin(), words.end(), [&](const QString& w) { return measureWidth(f, w) > width; }))
        continue;
      return place(f, std::move(lines));
    }
  }
  FontChoice f = font;
  f.height = least;
  QStringList lines = wrapText(f, text, width);
  lines = lines.mid(0, std::max(1, int(height / f.height)));
  static const QString mark = QStringLiteral("…");
  QString& last = lines.last();
  while (!last.isEmpty() && measureWidth(f, last + mark) > width) last.chop(1);
  last = last.trimmed() + mark;
  out.cut = true;
  return place(f, std::move(lines));
}

int charactersFitting(const FontChoice& font, const QString& text, int width) {
  if (width <= 0 || text.isEmpty()) return 0;
  const QFontMetricsF& m = measured(font).metrics;
  double limit = double(width) * kFontScale;
  // Widths grow with the length: binary search for the longest fitting start.
  int lo = 0, hi = int(text.size());
  while (lo < hi) {
    int mid = (lo + hi + 1) / 2;
    if (m.horizontalAdvance(text.left(mid)) <= limit) lo = mid;
    else hi = mid - 1;
  }
  return lo;
}

QStringList splitLines(const QString& text) {
  QString t = text;
  t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return t.split(u'\n');
}

QStringList wrapText(const FontChoice& font, const QString& text, double width) {
  QStringList out;
  const QFontMetricsF& m = measured(font).metrics;
  const double limit = width * kFontScale;
  auto fits = [&](const QString& s) { return m.horizontalAdvance(s) <= limit; };
  for (const QString& para : splitLines(text)) {
    if (fits(para)) {
      out << para;
      continue;
    }
    QString line;
    const QStringList words = para.split(u' ');
    for (int i = 0; i < words.size(); ++i) {
      QString word = words[i];
      QString candidate = line.isEmpty() ? word : line + u' ' + word;
      if (fits(candidate)) {
        line = candidate;
        continue;
      }
      if (!line.isEmpty()) out << line;
      line.clear();
      // A word wider than the box is broken between characters.
      while (!word.isEmpty() && !fits(word)) {
        int n = std::max(1, charactersFitting(font, word, int(width)));
        out << word.left(n);
        word = word.mid(n);
      }
      line = word;
    }
    out << line;
  }
  return out;
}

std::optional<QList<int>> parsePageString(const QString& pages) {
  QList<int> out;
  const QString t = pages.trimmed();
  if (t.isEmpty()) return out;
  static const QRegularExpression item(QStringLiteral("^\\s*(\\d{1,6})\\s*(?:-\\s*(\\d{1,6})\\s*)?$"));
  for (const QString& part : t.split(u',')) {
    auto m = item.match(part);
    if (!m.hasMatch()) return std::nullopt;
    int from = m.captured(1).toInt();
    int to = m.captured(2).isEmpty() ? from : m.captured(2).toInt();
    if (from < 1 || to < from) return std::nullopt;
    for (int p = from; p <= to; ++p) out << p;
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

// --- replay ----------------------------------------------------------------

namespace {

class Replayer {
public:
  Replayer(const Document& doc, const Page& page, int number, QPainter& p)
      : doc_(doc), page_(page), number_(number), p_(p) {}

  void layer(const QVector<Op>& ops) {
    for (const Op& op : ops) draw(op, true);
  }
  void page() {
    for (const Op& op : page_.ops) draw(op, false);
  }

private:
  const Document& doc_;
  const Page& page_;
  int number_;
  QPainter& p_;
  FontChoice painterFont_;
  bool fontSet_ = false;

  int right(int x) const { return x == kRightEdge ? page_.usableWidth() : x; }

  // Restores the painter; the font it had before counts as unknown again.
  void restore() {
    p_.restore();
    fontSet_ = false;
  }

  void setPen(const PenChoice& choice) {
    if (choice.style == 5) {
      p_.setPen(Qt::NoPen);
      return;
    }
    QPen pen(Qt::black);
    pen.setWidthF(choice.width);  // 0: cosmetic, the device's thinnest line
    pen.setCosmetic(choice.width == 0);
    static const Qt::PenStyle styles[] = {Qt::SolidLine, Qt::DashLine, Qt::DotLine, Qt::DashDotLine,
                                          Qt::DashDotDotLine, Qt::NoPen, Qt::SolidLine};
    pen.setStyle(styles[std::clamp(choice.style, 0, 6)]);
    p_.setPen(pen);
  }

  // One line of text at (x, top) in the font, aligned in [x1, x2].
  void textLine(const FontChoice& font, const QString& s, double x1, double x2, double top, int align) {
    double x = x1;
    if (align != AlignLeft) {
      double w = measureWidth(font, s);
      x = align == AlignRight ? x2 - w : x1 + (x2 - x1 - w) / 2;
    }
    const Measured& m = measured(font);
    if (!fontSet_ || !(painterFont_ == font)) {
      p_.setFont(m.font);
      painterFont_ = font;
      fontSet_ = true;
    }
    p_.save();
    p_.translate(x, top + m.metrics.ascent() / kFontScale);
    p_.scale(1.0 / kFontScale, 1.0 / kFontScale);
    p_.drawText(QPointF(0, 0), s);
    p_.restore();
  }

  QString expand(const QString& text, bool inLayer) const {
    if (!inLayer || !text.contains(u'%')) return text;
    QString t = text;
    t.replace(QStringLiteral("%s"), QString::number(number_));
    t.replace(QStringLiteral("%g"), QString::number(doc_.pages.size()));
    return t;
  }

  void draw(const Op& op, bool inLayer) {
    switch (op.kind) {
      case Op::Text: {
        p_.setPen(Qt::black);
        const QString text = expand(op.text, inLayer);
        double x2 = op.fullWidth ? page_.usableWidth() : op.x2;
        if (!op.wrap) {
          textLine(op.font, text, op.x1, x2, op.y1, op.align);
          break;
        }
        p_.save();
        p_.setClipRect(QRectF(op.x1, op.y1, x2 - op.x1, op.y2 - op.y1), Qt::IntersectClip);
        double top = op.y1;
        const double h = lineHeight(op.font);
        for (const QString& l : wrapText(op.font, text, x2 - op.x1)) {
          if (top >= op.y2) break;
          textLine(op.font, l, op.x1, x2, top, op.align);
          top += h;
        }
        restore();
        break;
      }
      case Op::Line:
        setPen(op.pen);
        p_.drawLine(QPointF(op.x1, op.y1), QPointF(right(op.x2), op.y2));
        break;
      case Op::Rect:
      case Op::Ellipse: {
        setPen(op.pen);
        p_.setBrush(op.fill.isValid() ? QBrush(op.fill) : QBrush(Qt::NoBrush));
        QRectF r = QRectF(QPointF(op.x1, op.y1), QPointF(right(op.x2), op.y2)).normalized();
        if (op.kind == Op::Rect) p_.drawRect(r);
        else p_.drawEllipse(r);
        p_.setBrush(Qt::NoBrush);
        break;
      }
      case Op::Bitmap: {
        auto it = doc_.images.constFind(op.text);
        if (it != doc_.images.constEnd() && !it->isNull())
          p_.drawImage(QRectF(QPointF(op.x1, op.y1), QPointF(op.x2, op.y2)).normalized(), *it);
        break;
      }
      case Op::TableRef:
        if (op.table >= 0 && op.table < doc_.tables.size()) table(doc_.tables[op.table], inLayer);
        break;
    }
  }

  void table(const Table& t, bool inLayer) {
    // Edges of the columns and rows (1-based: xs[c] is the left edge of column c).
    QVector<int> xs(t.columns + 2, t.x), ys(t.rows + 2, t.y);
    for (int c = 1; c <= t.columns; ++c) xs[c + 1] = xs[c] + t.widths[c - 1];
    for (int r = 1; r <= t.rows; ++r) ys[r + 1] = ys[r] + t.heights[r - 1];
    auto cellRect = [&](int c1, int r1, int c2, int r2) {
      return QRectF(QPointF(xs[c1], ys[r1]), QPointF(xs[c2 + 1], ys[r2 + 1]));
    };
    // Fills first, then the texts, then the lines, so that a fill set after a
    // text never covers it.
    p_.setPen(Qt::NoPen);
    for (const TableBorder& b : t.borders)
      if (b.fill > 0 && b.brush.isValid()) p_.fillRect(cellRect(b.c1, b.r1, b.c2, b.r2), b.brush);
    p_.setPen(Qt::black);
    for (const TableCell& c : t.cells) {
      QRectF r = cellRect(c.column, c.row, c.column, c.row);
      const QString text = expand(c.text, inLayer);
      p_.save();
      p_.setClipRect(r, Qt::IntersectClip);
      const double h = lineHeight(c.font);
      if (!c.extended) {
        // The text's own line breaks start new lines; the lines are centred
        // in the cell as a block. A text that does not fit is set as every
        // list sets it: smaller, then on more lines; a cell's text is never cut.
        const QStringList lines = splitLines(text);
        const double x1 = r.left() + c.insetX, x2 = r.right() - c.insetX;
        bool fits = h * double(lines.size()) <= r.height() || lines.size() == 1;
        for (const QString& l : lines) fits = fits && measureWidth(c.font, l) <= x2 - x1;
        if (fits) {
          double top = std::max(r.center().y() - h * lines.size() / 2, r.top());
          for (const QString& l : lines) {
            textLine(c.font, l, x1, x2, top, c.format);
            top += h;
          }
        } else {
          const BoxLayout b = layoutInBox(c.font, text, x2 - x1, r.height());
          // One shrunk line is centred in the cell as its line would be.
          double top = b.wrapped ? r.top() + b.top : std::max(r.center().y() - h / 2, r.top()) + b.top;
          for (const QString& l : b.lines) {
            textLine(b.font, l, x1, x2, top, c.format);
            top += b.pitch;
          }
        }
      } else {
        int align = (c.format & 1) ? AlignCenter : (c.format & 2) ? AlignRight : AlignLeft;
        double x1 = r.left() + c.insetX, x2 = r.right() - c.insetX;
        QStringList lines = (c.format & 16) ? wrapText(c.font, text, x2 - x1) : splitLines(text);
        double top = r.center().y() - h * lines.size() / 2;
        top = std::max(top, r.top() + c.insetY);
        for (const QString& l : lines) {
          textLine(c.font, l, x1, x2, top, align);
          top += h;
        }
      }
      restore();
    }
    for (const TableBorder& b : t.borders) {
      if (!(b.lines & 3)) continue;
      QPen pen(Qt::black);
      pen.setWidthF(b.width);
      pen.setCosmetic(b.width == 0);
      p_.setPen(pen);
      p_.setBrush(Qt::NoBrush);
      if (b.lines & 1) p_.drawRect(cellRect(b.c1, b.r1, b.c2, b.r2));
      if (b.lines & 2) {
        for (int c = b.c1 + 1; c <= b.c2; ++c)
          p_.drawLine(QPointF(xs[c], ys[b.r1]), QPointF(xs[c], ys[b.r2 + 1]));
        for (int r = b.r1 + 1; r <= b.r2; ++r)
          p_.drawLine(QPointF(xs[b.c1], ys[r]), QPointF(xs[b.c2 + 1], ys[r]));
      }
    }
  }
};

} // namespace

void replayPage(const Document& doc, int index, QPainter& painter) {
  if (index < 0 || index >= doc.pages.size()) return;
  const Page& page = doc.pages[index];
  painter.save();
  painter.translate(page.margins.left, page.margins.top);
  painter.setPen(Qt::black);
  painter.setBrush(Qt::NoBrush);
  Replayer r(doc, page, index + 1, painter);
  r.page();
  if (page.showHeader) r.layer(doc.header);
  if (page.showFooter) r.layer(doc.footer);
  painter.restore();
}

void renderPage(const Document& doc, int index, QPainter& painter) { replayPage(doc, index, painter); }

} // namespace qv::print
