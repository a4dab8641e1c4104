/*
 * Draws each toolbar picture by number onto a fresh, transparent 16 x 16 pixmap and wraps it in an
 * icon. Two helpers draw a sheet of paper and a bold centred character, which several pictures
 * reuse. Any number without a case of its own gets a grey framed square.
 */
#include "shell/shellpictures.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace qv {

namespace {

constexpr int kSize = 16;

// The transparent fill lets the toolbar show through wherever a drawing leaves pixels untouched,
// such as the corners around the round information picture.
QPixmap canvas(int size = kSize) {
  QPixmap p(size, size);
  p.fill(Qt::transparent);
  return p;
}

// With a one-pixel pen the outline covers columns 3 to 13 and rows 1 to 14, so strokes drawn over
// it stay inside the 16-pixel grid.
void sheet(QPainter& p, const QColor& fill = QColor(255, 255, 255)) {
  p.setPen(QColor(60, 60, 60));
  p.setBrush(fill);
  p.drawRect(3, 1, 10, 13);
}

// Changes the painter's font and pen, so later strokes in the same picture use this colour. The
// text box spans the sheet's columns, so the character sits centred on it.
void digit(QPainter& p, const QString& text, const QColor& color) {
  QFont f = p.font();
  f.setPixelSize(10);
  f.setBold(true);
  p.setFont(f);
  p.setPen(color);
  p.drawText(QRect(3, 2, 11, 12), Qt::AlignCenter, text);
}

QPixmap draw(int number) {
  QPixmap pm = canvas();
  QPainter p(&pm);
  // Keeps one-pixel strokes sharp on the small grid. Pictures with curves switch antialiasing on
  // for themselves, and each call has a fresh painter, so the switch never carries into the next
  // picture.
  p.setRenderHint(QPainter::Antialiasing, false);
  switch (number) {
    case 4: {  // end of the program: a door with an arrow out
      p.setPen(QColor(90, 50, 20));
      p.setBrush(QColor(170, 110, 60));
      p.drawRect(2, 1, 7, 13);
      p.setPen(QColor(200, 0, 0));
      p.drawLine(8, 8, 15, 8);
      p.drawLine(12, 5, 15, 8);
      p.drawLine(12, 11, 15, 8);
      break;
    }
    case 31:  // entry of part 1
      sheet(p, QColor(255, 255, 200));
      digit(p, QStringLiteral("1"), QColor(0, 0, 160));
      break;
    case 42:  // entry of part 2
      sheet(p, QColor(220, 255, 220));
      digit(p, QStringLiteral("2"), QColor(0, 110, 0));
      break;
    case 40: {  // examinees: a person
      p.setRenderHint(QPainter::Antialiasing, true);
      p.setPen(QColor(40, 40, 90));
      p.setBrush(QColor(250, 210, 170));
      p.drawEllipse(QRectF(5, 1, 6, 6));
      p.setBrush(QColor(60, 90, 190));
      QPainterPath body;
      body.moveTo(2, 15);
      body.quadTo(8, 4, 14, 15);
      body.closeSubpath();
      p.drawPath(body);
      break;
    }
    case 32: {  // settings: a wrench over a sheet
      sheet(p);
      p.setPen(QPen(QColor(90, 90, 90), 2));
      p.drawLine(5, 12, 11, 5);
      p.setPen(QColor(90, 90, 90));
      p.setBrush(Qt::NoBrush);
      p.drawEllipse(QRect(9, 2, 4, 4));
      break;
    }
    case 17: {  // print: a printer
      p.setPen(QColor(50, 50, 50));
      p.setBrush(Qt::white);
      p.drawRect(4, 1, 8, 5);
      p.setBrush(QColor(170, 170, 170));
      p.drawRect(1, 6, 14, 6);
      p.setBrush(Qt::white);
      p.drawRect(4, 10, 8, 5);
      p.setPen(QColor(0, 160, 0));
      p.drawPoint(13, 8);
      break;
    }
    case 33: {  // help overview: a book with a question mark
      p.setPen(QColor(20, 40, 120));
      p.setBrush(QColor(60, 100, 200));
      p.drawRect(2, 1, 11, 14);
      p.setPen(Qt::white);
      p.drawLine(4, 2, 4, 14);
      digit(p, QStringLiteral("?"), Qt::white);
      break;
    }
    case 18: {  // help index: a magnifying glass over a list
      p.setPen(QColor(120, 120, 120));
      // Draws rules at rows 3, 6, 9 and 12 before the lens, so the glass covers their right ends.
      for (int y = 3; y <= 13; y += 3) p.drawLine(1, y, 8, y);
      p.setRenderHint(QPainter::Antialiasing, true);
      p.setPen(QPen(QColor(30, 30, 30), 1.5));
      p.setBrush(QColor(200, 230, 255));
      p.drawEllipse(QRectF(6.5, 2.5, 7, 7));
      p.drawLine(QPointF(12.5, 9.5), QPointF(15, 14.5));
      break;
    }
    case 22: {  // information: an "i" in a blue circle
      p.setRenderHint(QPainter::Antialiasing, true);
      p.setPen(QColor(0, 60, 150));
      p.setBrush(QColor(40, 110, 220));
      p.drawEllipse(QRectF(0.5, 0.5, 15, 15));
      p.setPen(Qt::NoPen);
      p.setBrush(Qt::white);
      p.drawRect(7, 7, 2, 6);
      p.drawRect(7, 3, 2, 2);
      break;
    }
    default:
      p.setPen(QColor(90, 90, 90));
      p.setBrush(QColor(230, 230, 230));
      p.drawRect(1, 1, 13, 13);
      break;
  }
  return pm;
}

} // namespace

QIcon toolbarPicture(int number) { return QIcon(draw(number)); }

} // namespace qv
