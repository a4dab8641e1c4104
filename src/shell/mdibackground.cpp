/*
 * Paints the MDI area's own background once setGradientText has switched it on; until then
 * painting is left to QMdiArea. Each paint fills the viewport row by row with GRADIENTROW colours
 * and then draws the title with PEDRAWTEXT. A resize asks for a full repaint so the gradient
 * stretches to the new height.
 */
#include "shell/mdibackground.h"

#include <QPaintEvent>
#include <QPainter>

namespace qv {

// For h = 510, row 1 gives s = 0, raised to 1 (green 254), and row 510 gives s = 255 (green 0).
// The 64-bit product keeps 255 * i from overflowing; an h of zero or below gives 255.
QColor GRADIENTROW(int i, int h) {
  int s = h > 0 ? int(255LL * i / h) : 255;
  if (s < 1) s = 1;
  if (s > 255) s = 255;
  return QColor(254, 255 - s, 0);
}

void GRADIENTFILL(QPainter& painter, const QRect& rect) {
  const int h = rect.height() & 0xFFFF;
  const int w = rect.width() & 0xFFFF;
  for (int i = 1; i <= h; ++i) painter.fillRect(QRect(rect.left(), rect.top() + i - 1, w, 1), GRADIENTROW(i, h));
}

void PEDRAWTEXT(QPainter& painter, const QRect& rect, const QString& text, int logicalDpiY) {
  if (text.isEmpty()) return;
  QFont font(QStringLiteral("Times New Roman"));
  font.setStyleHint(QFont::Serif);
  // The size is 40 points at the vertical dpi: at 96 dpi, 96 * 40 / 72 = 53.3, which rounds to 53
  // pixels. It is never below 1.
  font.setPixelSize(qMax(1, qRound(logicalDpiY * 40 / 72.0)));
  font.setBold(true);
  font.setItalic(true);
  painter.save();
  painter.setFont(font);
  const bool lines = text.contains(QLatin1String("\r\n"));
  QString shown = text;
  shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  // With word break the text starts at the top edge, as the title text
  // expects (it begins with an empty line).
  const int flags = lines ? int(Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap) : int(Qt::AlignCenter);
  painter.setPen(QColor(0, 0, 0));
  // The black shadow is drawn first so the white text lands on top of it.
  painter.drawText(rect.translated(6, 6), flags, shown);
  painter.setPen(QColor(255, 255, 255));
  painter.drawText(rect, flags, shown);
  painter.restore();
}

GradientMdiArea::GradientMdiArea(QWidget* parent) : QMdiArea(parent) {}

void GradientMdiArea::setGradientText(const QString& text) {
  text_ = text;
  gradient_ = true;
  viewport()->update();
}

void GradientMdiArea::paintEvent(QPaintEvent* event) {
  if (!gradient_) {
    QMdiArea::paintEvent(event);
    return;
  }
  QPainter painter(viewport());
  const QRect r = viewport()->rect();
  GRADIENTFILL(painter, r);
  PEDRAWTEXT(painter, r, text_, viewport()->logicalDpiY());
}

void GradientMdiArea::resizeEvent(QResizeEvent* event) {
  QMdiArea::resizeEvent(event);
  viewport()->update();
}

} // namespace qv
