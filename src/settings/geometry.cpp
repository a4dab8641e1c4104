#include "settings/geometry.h"

#include "platform/base/number.h"
#include "settings/globals.h"
#include "settings/registry.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace qv {
namespace {

ScreenMetrics& fixedMetrics() {
  static ScreenMetrics m;
  return m;
}

QString windowKey(Window* window) {
  return QStringLiteral("Software\\MERAT\\") + G().GCAPPKEY + u'\\' + (window ? window->resourceName() : QString());
}

const QStringList kNames = {QStringLiteral("OriginX"), QStringLiteral("OriginY"), QStringLiteral("Breite"),
                            QStringLiteral("Hoehe")};

} // namespace

ScreenMetrics screenMetrics() {
  const ScreenMetrics& f = fixedMetrics();
  if (f.virtualWidth || f.virtualHeight || f.primaryWidth || f.primaryHeight) return f;
  ScreenMetrics m;
  if (QScreen* s = QGuiApplication::primaryScreen()) {
    m.virtualWidth = s->virtualGeometry().width();
    m.virtualHeight = s->virtualGeometry().height();
    m.primaryWidth = s->geometry().width();
    m.primaryHeight = s->geometry().height();
  }
  return m;
}

void setScreenMetrics(const ScreenMetrics& m) { fixedMetrics() = m; }

QVector<int> HOLEWINDOWPARAM(Window* window) {
  RegList list;
  for (const QString& n : kNames) list << regRequest(n, 25);
  list = GETREGISTRY(window, windowKey(window), list);
  QVector<int> out;
  for (const RegEntry& e : list) out << base::parseInt(e.text);
  return out;
}

void SAVEWINDOWPARAM(Window* window, const QStringList& values) {
  RegList list;
  for (int i = 0; i < kNames.size() && i < values.size(); ++i) list << RegEntry{kNames[i], values[i]};
  SAVEREGISTRY(window, QStringLiteral("HKCU"), windowKey(window), list, false);
}

QPoint FENSTERPOS(int x, int y, int w, int h) {
  const ScreenMetrics m = screenMetrics();
  if (m.virtualWidth == m.primaryWidth && x > m.primaryWidth) {
    QApplication::beep();
    return QPoint(0, 0);
  }
  if (y > m.virtualHeight - h) y = m.virtualHeight - h;
  if (y + h > m.primaryHeight) y = m.primaryHeight - h;
  if (x > m.virtualWidth - w) x = m.virtualWidth - w;
  return QPoint(x, y);
}

void FENSTERPOSNEW(Window* window, bool force) {
  if (!(force || !G().GLWNDMOVE)) return;
  QWidget* w = desktop::widgetOf(window);
  if (!w) return;
  const ScreenMetrics m = screenMetrics();
  const QRect r = w->frameGeometry();
  int left = r.left(), top = r.top();
  const int right = r.left() + r.width(), bottom = r.top() + r.height();
  const int width = r.width(), height = r.height();
  bool changed = false;
  if (left < 0) { left = 0; changed = true; }
  if (top < 0) { top = 0; changed = true; }
  if (right > m.virtualWidth) { left = m.virtualWidth - width; changed = true; }
  if (bottom > m.virtualHeight + height / 2) { top = m.virtualHeight - height / 2; changed = true; }
  if (changed) w->move(left, top);
}

double HOLEWINDOWMULTIX(Window* window, double referenceWidth) {
  QWidget* w = desktop::widgetOf(window);
  const double width = w ? w->width() : referenceWidth;
  return width != referenceWidth && referenceWidth != 0 ? width / referenceWidth : 1.0;
}

double HOLEWINDOWMULTIY(Window* window, double referenceHeight) {
  QWidget* w = desktop::widgetOf(window);
  const double height = w ? w->height() : referenceHeight;
  return height != referenceHeight && referenceHeight != 0 ? height / referenceHeight : 1.0;
}

} // namespace qv
