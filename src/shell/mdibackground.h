#pragma once
// The MDI area of the main window with its painted background: a vertical
// gradient from yellow at the top to red at the bottom and, over it, the
// program's title in large white italic letters with a black shadow. The
// whole area is painted on every paint; nothing is cached.
#include <QColor>
#include <QMdiArea>
#include <QString>

class QPainter;

namespace qv {

// Colour of row i (1 to h) of an area h pixels high: red 254, green
// 255 - s, blue 0, with s = 255 * i / h cut to a whole number and at least 1.
QColor GRADIENTROW(int i, int h);
// Paints the gradient over rect, one row a pixel high at a time.
void GRADIENTFILL(QPainter& painter, const QRect& rect);
// Draws the text with its shadow 6 pixels right and down; a text with CR LF
// is drawn centred from the top edge with word break, any other centred both
// ways in one line.
void PEDRAWTEXT(QPainter& painter, const QRect& rect, const QString& text, int logicalDpiY);

class GradientMdiArea : public QMdiArea {
  Q_OBJECT
public:
  explicit GradientMdiArea(QWidget* parent = nullptr);
  // Switches the gradient on with the title text (the painter's mode and text).
  void setGradientText(const QString& text);
  bool gradientOn() const { return gradient_; }
  QString gradientText() const { return text_; }

protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

private:
  bool gradient_ = false;
  QString text_;
};

} // namespace qv
