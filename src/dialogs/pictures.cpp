/*
 * Draws every button picture and the program icon with QPainter rather than loading image files.
 * Each picture has a draw function that works in its own small design grid. A constructor made by
 * QV_PICTURE_IMPL hands that function, the grid and the chosen size to render. render looks the
 * name and size up in a store for the whole process, and on a miss calls drawn to paint at 1x, 2x
 * and 3x pixel density. Objects of one name and size therefore share one icon and its cache key,
 * and setButtonPicture puts such an icon on a button in place of its text.
 */
#include "dialogs/pictures.h"

#include <QAbstractButton>
#include <QHash>
#include <QKeySequence>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QRadialGradient>
#include <cmath>
#include <functional>

namespace qv {
namespace {

// Every drawing works in its own design grid (32 x 32 for button pictures)
// and is rendered crisp at the sizes the icon offers.
using Drawing = std::function<void(QPainter&)>;

const QColor kOutline(40, 40, 40);

// Paints three pixmaps at device pixel ratios 1, 2 and 3 so the icon stays sharp on dense screens.
// For a 32 x 32 target at ratio 2 the pixmap is 64 x 64, and the painter scales the 32-unit grid
// by 64 / 32 = 2.
QIcon drawn(QSize design, QSize target, const Drawing& draw) {
  QIcon icon;
  for (int scale : {1, 2, 3}) {
    QPixmap pm(target * scale);
    pm.fill(Qt::transparent);
    {
      QPainter p(&pm);
      p.setRenderHint(QPainter::Antialiasing);
      // Width and height scale separately, so a target whose shape differs from the grid stretches
      // the drawing.
      p.scale(double(pm.width()) / design.width(), double(pm.height()) / design.height());
      draw(p);
    }
    pm.setDevicePixelRatio(scale);
    icon.addPixmap(pm);
  }
  return icon;
}

// A picture is drawn once per size: every dialog that shows it (a progress
// dialog opened for each run, say) takes the same icon. Pictures live on the
// window thread only; the store is kept to the end of the program.
QIcon render(const QString& name, QSize design, QSize target, const Drawing& draw) {
  // A heap object that is never destroyed, so no exit-time destructor runs on it.
  static auto* drawnOnce = new QHash<QString, QIcon>;
  // The key is the name plus the target size, e.g. "Raus@48x48". The grid and the draw function
  // are not part of it, so one name must always stand for one drawing.
  const QString key = name + u'@' + QString::number(target.width()) + u'x' + QString::number(target.height());
  auto it = drawnOnce->constFind(key);
  // Only a miss calls draw. Later calls with the same key return the stored icon, and the copy
  // shares its data and cache key.
  if (it == drawnOnce->constEnd()) it = drawnOnce->insert(key, drawn(design, target, draw));
  return *it;
}

// The default width is 1.4 grid units and scales with the grid; round caps and joins keep the
// corners soft.
QPen outline(double w = 1.4) { return QPen(kOutline, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin); }

// The gradient runs along y only, from y0 to y1 in grid units, so it scales with the drawing like
// the shapes it fills.
QBrush vertical(const QColor& top, const QColor& bottom, double y0, double y1) {
  QLinearGradient g(0, y0, 0, y1);
  g.setColorAt(0, top);
  g.setColorAt(1, bottom);
  return g;
}

// A white page whose top right corner is cut off by fold units and shown as a grey folded
// triangle. The triangle is drawn after the page so it lies on top.
void sheet(QPainter& p, QRectF r, double fold = 6) {
  QPainterPath path;
  path.moveTo(r.left(), r.top());
  path.lineTo(r.right() - fold, r.top());
  path.lineTo(r.right(), r.top() + fold);
  path.lineTo(r.right(), r.bottom());
  path.lineTo(r.left(), r.bottom());
  path.closeSubpath();
  p.setPen(outline(1.2));
  p.setBrush(Qt::white);
  p.drawPath(path);
  QPainterPath corner;
  corner.moveTo(r.right() - fold, r.top());
  corner.lineTo(r.right() - fold, r.top() + fold);
  corner.lineTo(r.right(), r.top() + fold);
  p.setBrush(QColor(220, 220, 220));
  p.drawPath(corner);
}

void drawOk(QPainter& p) {
  QPainterPath tick;
  tick.moveTo(4, 17);
  tick.lineTo(9, 12);
  tick.lineTo(13.5, 17);
  tick.lineTo(25, 4.5);
  tick.lineTo(29.5, 9);
  tick.lineTo(13.5, 27);
  tick.closeSubpath();
  p.setPen(QPen(QColor(20, 90, 20), 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(vertical(QColor(120, 215, 100), QColor(30, 140, 40), 4, 27));
  p.drawPath(tick);
}

// The door colours (leaf light and dark) and the arrow colours (edge, light,
// dark) tell the two programs' close pictures apart.
struct RausColours {
  QColor leafLight, leafDark, arrowEdge, arrowLight, arrowDark;
};

// Draws the frame, then the leaf over its left part, the knob, and last the arrow so it overlaps
// the frame. Only the colours come from c.
void drawRausIn(QPainter& p, const RausColours& c) {
  // Frame of the door.
  p.setPen(outline());
  p.setBrush(QColor(235, 235, 225));
  p.drawRect(QRectF(3, 3, 15, 26));
  // The open door leaf, seen at an angle.
  QPainterPath leaf;
  leaf.moveTo(3, 3);
  leaf.lineTo(12, 6);
  leaf.lineTo(12, 31);
  leaf.lineTo(3, 29);
  leaf.closeSubpath();
  p.setBrush(vertical(c.leafLight, c.leafDark, 3, 31));
  p.drawPath(leaf);
  p.setBrush(QColor(250, 210, 60));
  p.drawEllipse(QPointF(10, 18), 1.1, 1.1);
  // The red arrow pointing out.
  QPainterPath arrow;
  arrow.moveTo(15, 13);
  arrow.lineTo(22, 13);
  arrow.lineTo(22, 8);
  arrow.lineTo(30.5, 16.5);
  arrow.lineTo(22, 25);
  arrow.lineTo(22, 20);
  arrow.lineTo(15, 20);
  arrow.closeSubpath();
  p.setPen(QPen(c.arrowEdge, 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(vertical(c.arrowLight, c.arrowDark, 8, 25));
  p.drawPath(arrow);
}

void drawRaus(QPainter& p) {
  drawRausIn(p, {QColor(190, 120, 60), QColor(130, 75, 30), QColor(120, 0, 0), QColor(245, 90, 70),
                 QColor(185, 20, 20)});
}

// The print program's own: a blue-grey door and a green arrow.
void drawRausDruck(QPainter& p) {
  drawRausIn(p, {QColor(120, 150, 190), QColor(60, 85, 130), QColor(0, 90, 30), QColor(90, 210, 110),
                 QColor(20, 140, 50)});
}

void drawDatei(QPainter& p) {
  // Back of the folder with its tab.
  QPainterPath back;
  back.moveTo(2, 8);
  back.lineTo(11, 8);
  back.lineTo(14, 11);
  back.lineTo(28, 11);
  back.lineTo(28, 27);
  back.lineTo(2, 27);
  back.closeSubpath();
  p.setPen(outline(1.2));
  p.setBrush(QColor(215, 165, 40));
  p.drawPath(back);
  // A sheet sticking out of it.
  sheet(p, QRectF(8, 4, 15, 17), 4);
  p.setPen(QPen(QColor(110, 130, 170), 1));
  for (double y = 10; y < 19; y += 3) p.drawLine(QPointF(10.5, y), QPointF(20, y));
  // Front flap.
  QPainterPath front;
  front.moveTo(2, 27);
  front.lineTo(6, 15);
  front.lineTo(31, 15);
  front.lineTo(28, 27);
  front.closeSubpath();
  p.setPen(outline(1.2));
  p.setBrush(vertical(QColor(255, 225, 110), QColor(235, 180, 50), 15, 27));
  p.drawPath(front);
}

void drawSafe(QPainter& p) {
  QPainterPath body;
  body.moveTo(4, 3);
  body.lineTo(25, 3);
  body.lineTo(29, 7);
  body.lineTo(29, 29);
  body.lineTo(4, 29);
  body.closeSubpath();
  p.setPen(outline());
  p.setBrush(vertical(QColor(80, 120, 200), QColor(30, 60, 140), 3, 29));
  p.drawPath(body);
  // Shutter with its window.
  p.setBrush(QColor(205, 210, 220));
  p.drawRect(QRectF(9, 3, 13, 9));
  p.setBrush(QColor(40, 60, 110));
  p.drawRect(QRectF(17, 4.5, 3, 6));
  // Label.
  p.setBrush(Qt::white);
  p.drawRect(QRectF(8, 16, 17, 13));
  p.setPen(QPen(QColor(200, 60, 60), 1));
  p.drawLine(QPointF(10, 19.5), QPointF(23, 19.5));
  p.setPen(QPen(QColor(120, 120, 140), 1));
  p.drawLine(QPointF(10, 23), QPointF(23, 23));
  p.drawLine(QPointF(10, 26), QPointF(20, 26));
}

void drawDrucken(QPainter& p) {
  // Paper coming in at the back.
  sheet(p, QRectF(9, 2, 14, 12), 3);
  // Printer body.
  p.setPen(outline());
  p.setBrush(vertical(QColor(225, 225, 225), QColor(150, 150, 155), 11, 25));
  p.drawRoundedRect(QRectF(2, 11, 28, 13), 2, 2);
  p.setBrush(QColor(70, 200, 70));
  p.drawEllipse(QPointF(25.5, 15), 1.4, 1.4);
  // Printed page coming out at the front.
  p.setPen(outline(1.2));
  p.setBrush(Qt::white);
  p.drawRect(QRectF(7, 20, 18, 10));
  p.setPen(QPen(QColor(60, 60, 60), 1));
  p.drawLine(QPointF(9.5, 24), QPointF(22.5, 24));
  p.drawLine(QPointF(9.5, 27), QPointF(19, 27));
}

void drawDelete(QPainter& p) {
  // Bin.
  QPainterPath bin;
  bin.moveTo(7, 9);
  bin.lineTo(25, 9);
  bin.lineTo(23, 30);
  bin.lineTo(9, 30);
  bin.closeSubpath();
  p.setPen(outline());
  p.setBrush(vertical(QColor(200, 205, 215), QColor(120, 125, 140), 9, 30));
  p.drawPath(bin);
  p.setPen(QPen(QColor(80, 85, 95), 1.2));
  for (double x : {12.5, 16.0, 19.5}) p.drawLine(QPointF(x, 12), QPointF(x, 27));
  // Lid and handle.
  p.setPen(outline());
  p.setBrush(QColor(160, 165, 175));
  p.drawRoundedRect(QRectF(5, 5.5, 22, 3.5), 1, 1);
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(QRectF(12.5, 2.5, 7, 3), 1, 1);
  // Red cross.
  p.setPen(QPen(QColor(200, 20, 20), 3.2, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(18, 16), QPointF(29, 27));
  p.drawLine(QPointF(29, 16), QPointF(18, 27));
}

// Builds a closed star of 2 * points corners that alternate between the outer and inner radius.
// The first corner points straight up (-pi/2, with y growing downwards) and each next one lies pi
// / points further on: for 5 points that is 10 corners 36 degrees apart.
void starPath(QPainterPath& path, QPointF c, double outer, double inner, int points) {
  for (int i = 0; i < 2 * points; ++i) {
    const double r = (i % 2) ? inner : outer;
    const double a = -M_PI / 2 + i * M_PI / points;
    QPointF pt(c.x() + r * std::cos(a), c.y() + r * std::sin(a));
    if (i == 0) path.moveTo(pt);
    else path.lineTo(pt);
  }
  path.closeSubpath();
}

void drawNeu(QPainter& p) {
  sheet(p, QRectF(5, 3, 19, 26), 6);
  p.setPen(QPen(QColor(150, 160, 180), 1));
  for (double y = 12; y < 27; y += 3.5) p.drawLine(QPointF(8, y), QPointF(20, y));
  QPainterPath star;
  // The star is centred at the sheet's top right corner and overlaps the page.
  starPath(star, QPointF(23.5, 9), 8, 3.5, 5);
  p.setPen(QPen(QColor(170, 110, 0), 1.1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(vertical(QColor(255, 245, 120), QColor(250, 180, 20), 1, 17));
  p.drawPath(star);
}

void drawSuche(QPainter& p) {
  // Handle.
  p.setPen(QPen(kOutline, 6.5, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(19.5, 19.5), QPointF(28, 28));
  p.setPen(QPen(QColor(140, 80, 30), 4.2, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(20.5, 20.5), QPointF(27.5, 27.5));
  // Lens.
  QRadialGradient glass(QPointF(10, 10), 12);
  glass.setColorAt(0, QColor(240, 250, 255));
  glass.setColorAt(1, QColor(150, 200, 235));
  p.setPen(QPen(QColor(60, 60, 70), 2.6));
  p.setBrush(glass);
  p.drawEllipse(QPointF(13, 13), 9.5, 9.5);
  p.setPen(QPen(QColor(255, 255, 255, 200), 1.6, Qt::SolidLine, Qt::RoundCap));
  // Angles are in sixteenths of a degree: this highlight runs from 100 to 170 degrees, on the
  // upper left of the lens.
  p.drawArc(QRectF(7, 7, 12, 12), 100 * 16, 70 * 16);
}

void drawUndo(QPainter& p) {
  // A thick arc turning left and back, with its arrow head.
  QPainterPath arc;
  arc.moveTo(9, 13);
  arc.cubicTo(14, 6, 27, 7, 27, 18);
  arc.cubicTo(27, 25, 21, 29, 14, 28);
  QPainterPathStroker stroker;
  stroker.setWidth(5);
  stroker.setCapStyle(Qt::FlatCap);
  QPainterPath band = stroker.createStroke(arc);
  QPainterPath head;
  head.moveTo(2, 6);
  head.lineTo(15, 9.5);
  head.lineTo(5, 19);
  head.closeSubpath();
  // The curve has become a 5-unit band; joining it with the triangular head and simplifying lets
  // the pen outline the whole arrow once, with no seam where band and head meet.
  QPainterPath shape = band.united(head).simplified();
  p.setPen(QPen(QColor(20, 60, 120), 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(vertical(QColor(110, 170, 240), QColor(30, 90, 190), 5, 29));
  p.drawPath(shape);
}

void drawAuge(QPainter& p) {
  // Design grid 14 x 16: an eye in the middle.
  QPainterPath lid;
  lid.moveTo(0.8, 8);
  lid.quadTo(7, 1.5, 13.2, 8);
  lid.quadTo(7, 14.5, 0.8, 8);
  p.setPen(QPen(kOutline, 1));
  p.setBrush(Qt::white);
  p.drawPath(lid);
  p.setBrush(QColor(40, 110, 190));
  p.drawEllipse(QPointF(7, 8), 2.9, 2.9);
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::black);
  p.drawEllipse(QPointF(7, 8), 1.3, 1.3);
  p.setBrush(Qt::white);
  p.drawEllipse(QPointF(6, 7), 0.6, 0.6);
}

void drawEdit12(QPainter& p) {
  sheet(p, QRectF(3, 3, 19, 26), 5);
  p.setPen(QPen(QColor(150, 160, 180), 1));
  for (double y = 10; y < 27; y += 3.5) p.drawLine(QPointF(6, y), QPointF(17, y));
  // Pencil lying across the sheet.
  p.save();
  p.translate(22, 17);
  p.rotate(45);
  p.setPen(outline(1.1));
  p.setBrush(vertical(QColor(255, 215, 70), QColor(225, 160, 20), -2.5, 2.5));
  p.drawRect(QRectF(-9, -2.5, 15, 5));
  p.setBrush(QColor(235, 130, 140));
  p.drawRect(QRectF(-12, -2.5, 3, 5));
  QPainterPath tip;
  tip.moveTo(6, -2.5);
  tip.lineTo(11, 0);
  tip.lineTo(6, 2.5);
  tip.closeSubpath();
  p.setBrush(QColor(240, 210, 170));
  p.drawPath(tip);
  p.setPen(Qt::NoPen);
  p.setBrush(kOutline);
  p.drawEllipse(QPointF(10.2, 0), 0.9, 0.9);
  p.restore();
}

void drawLamp(QPainter& p, const QColor& light, const QColor& dark) {
  // Design grid 8 x 8.
  QRadialGradient g(QPointF(3, 3), 5);
  g.setColorAt(0, light);
  g.setColorAt(1, dark);
  p.setPen(QPen(dark.darker(160), 0.6));
  p.setBrush(g);
  p.drawEllipse(QRectF(0.5, 0.5, 7, 7));
}

// Both width and height must be above 0 to replace the design size: 48 and 0 keep 32 x 32.
QSize chosenSize(QSize design, int width, int height) {
  return (width > 0 && height > 0) ? QSize(width, height) : design;
}

} // namespace

// The third argument, loadOption, is not used.
Picture::Picture(const QString& name, QSize designSize, int, int width, int height)
    : name_(name), size_(chosenSize(designSize, width, height)) {}

// Each generated constructor sets the name and size in Picture, then replaces its own empty icon
// with the stored one for that name and chosen size. The grid drawing is scaled to that size, so
// RAUS(0, 48, 48) draws the door at 48 x 48.
#define QV_PICTURE_IMPL(cls, resource, w, h, drawing)                                                       \
  cls::cls(int loadOption, int width, int height)                                                           \
      : Picture(QStringLiteral(resource), QSize(w, h), loadOption, width, height) {                         \
    QIcon::operator=(render(QStringLiteral(resource), QSize(w, h), designSize(), drawing));                 \
  }

QV_PICTURE_IMPL(OK, "OK", 32, 32, drawOk)
QV_PICTURE_IMPL(RAUS, "Raus", 32, 32, drawRaus)
druck::RAUS::RAUS(int loadOption, int width, int height)
    : Picture(QStringLiteral("Raus"), QSize(32, 32), loadOption, width, height) {
  // Same name and grid as RAUS but a store key of its own, so the two close pictures never take
  // each other's cached icon.
  QIcon::operator=(render(QStringLiteral("Raus/Druck"), QSize(32, 32), designSize(), drawRausDruck));
}
QV_PICTURE_IMPL(DATEI, "Datei", 32, 32, drawDatei)
QV_PICTURE_IMPL(SAFE, "Safe", 32, 32, drawSafe)
QV_PICTURE_IMPL(DRUCKEN, "Drucken", 32, 32, drawDrucken)
QV_PICTURE_IMPL(DELETE, "Delete", 32, 32, drawDelete)
QV_PICTURE_IMPL(NEU, "Neu", 32, 32, drawNeu)
QV_PICTURE_IMPL(SUCHE, "Suche", 32, 32, drawSuche)
QV_PICTURE_IMPL(UNDO, "UNDO", 32, 32, drawUndo)
QV_PICTURE_IMPL(AUGE, "Auge", 14, 16, drawAuge)
QV_PICTURE_IMPL(EDIT12, "Edit12", 32, 32, drawEdit12)
QV_PICTURE_IMPL(GRUEN8, "Gruen8", 8, 8, [](QPainter& p) { drawLamp(p, QColor(170, 255, 150), QColor(20, 150, 30)); })
QV_PICTURE_IMPL(ROT8, "Rot8", 8, 8, [](QPainter& p) { drawLamp(p, QColor(255, 170, 160), QColor(190, 20, 20)); })

#undef QV_PICTURE_IMPL

void setButtonPicture(QAbstractButton* button, const Picture& picture, const QString& toolTip) {
  if (!button) return;
  const QString text = button->text();
  // The mnemonic is read before the text is cleared. With "S&peichern" the accessible name becomes
  // "Speichern", the shortcut becomes Alt+P, and only the picture shows.
  if (!text.isEmpty()) {
    QString plain = text;
    plain.remove(QLatin1Char('&'));
    button->setAccessibleName(plain);
    const QKeySequence mnemonic = QKeySequence::mnemonic(text);
    button->setText(QString());
    if (!mnemonic.isEmpty()) button->setShortcut(mnemonic);
  }
  button->setIcon(picture);
  // The icon size comes from the picture's chosen size, not from the button.
  button->setIconSize(picture.designSize());
  if (!toolTip.isEmpty()) button->setToolTip(toolTip);
}

namespace {
// Paints at size x size pixels with a corner radius of size / 6 and a bold italic font of size * 9
// / 16 pixels, which is 9 px at 16 and 18 px at 32.
QPixmap iconPixmap(int size) {
  // A yellow-to-red sheet (the colours of the main window) with "QV".
  QPixmap pm(size, size);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing, true);
  QLinearGradient g(0, 0, 0, size);
  g.setColorAt(0, QColor(254, 254, 0));
  g.setColorAt(1, QColor(254, 0, 0));
  p.setPen(QColor(80, 30, 0));
  p.setBrush(g);
  p.drawRoundedRect(QRectF(0.5, 0.5, size - 1, size - 1), size / 6.0, size / 6.0);
  QFont f = p.font();
  f.setPixelSize(size * 9 / 16);
  f.setBold(true);
  f.setItalic(true);
  p.setFont(f);
  // Black text one pixel down and right, then white text over it, gives the letters a shadow.
  p.setPen(Qt::black);
  p.drawText(QRect(1, 1, size, size), Qt::AlignCenter, QStringLiteral("QV"));
  p.setPen(Qt::white);
  p.drawText(QRect(0, 0, size, size), Qt::AlignCenter, QStringLiteral("QV"));
  return pm;
}

} // namespace

QIcon programIcon() {
  QIcon icon;
  // Each call paints both sizes anew; these pixmaps are not kept in the store that render uses.
  icon.addPixmap(iconPixmap(16));
  icon.addPixmap(iconPixmap(32));
  return icon;
}

} // namespace qv
