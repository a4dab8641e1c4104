/*
 * Turns a rule name into the axes it stands for, hands each axis to the control's window when that
 * window is a DynLayoutHost, and offers helpers that move or stretch a control by a pixel delta or
 * place it outright. The delta helpers work from the control's current geometry, so repeated calls
 * add up.
 */
#include "dialogs/dynlayout.h"

#include "platform/base/codepage.h"
#include "dialogs/dialogstyle.h"

#include <QWidget>

namespace qv {

// The rule is compared after base::upperText. Any name not listed gives an empty vector, so
// DYNALIGNMENT then registers nothing.
QVector<DynAxis> dynAxes(const QString& rule) {
  const QString r = base::upperText(rule);
  if (r == QLatin1String("X")) return {DynAxis::X};
  if (r == QLatin1String("Y")) return {DynAxis::Y};
  if (r == QLatin1String("X_AND_Y")) return {DynAxis::X, DynAxis::Y};
  if (r == QLatin1String("WIDTH")) return {DynAxis::WIDTH};
  if (r == QLatin1String("Y_AND_WIDTH")) return {DynAxis::Y, DynAxis::WIDTH};
  if (r == QLatin1String("HEIGHT")) return {DynAxis::HEIGHT};
  if (r == QLatin1String("X_AND_HEIGHT")) return {DynAxis::X, DynAxis::HEIGHT};
  if (r == QLatin1String("WIDTH_AND_HEIGHT")) return {DynAxis::WIDTH, DynAxis::HEIGHT};
  return {};
}

void DYNALIGNMENT(QWidget* control, const QString& rule) {
  // The cast yields null for any window that is not a DynLayoutHost, such as a plain
  // desktop::Dialog. The call then returns without registering.
  auto* host = dynamic_cast<DynLayoutHost*>(windowOf(control));
  if (!host) return;
  for (DynAxis a : dynAxes(rule)) host->REGISTERDYNCONTROL(control, a);
}

// A null control is ignored. The shift is relative, so two calls with n = 5 move the control 10
// pixels.
void SETDYNXPOS(QWidget* c, int n) {
  if (c) c->move(c->x() + n, c->y());
}
void SETDYNYPOS(QWidget* c, int n) {
  if (c) c->move(c->x(), c->y() + n);
}
void SETDYNWIDTH(QWidget* c, int n) {
  if (c) c->resize(c->width() + n, c->height());
}
void SETDYNHEIGHT(QWidget* c, int n) {
  if (c) c->resize(c->width(), c->height() + n);
}
void SETDYNPOS(QWidget* c, int x, int y, int width, int height) {
  if (c) c->setGeometry(x, y, width, height);
}

} // namespace qv
