#pragma once
// Window places and sizes: stored per window under the program key, corrected
// before use, pushed back into the visible screen area, and the ratio of a
// window's size to its design size.
#include "platform/desktop/window.h"

#include <QPoint>
#include <QStringList>
#include <QVector>

namespace qv {

using desktop::Window;

// Screen measures: the virtual screen (all monitors) and the primary screen.
struct ScreenMetrics {
  int virtualWidth = 0, virtualHeight = 0, primaryWidth = 0, primaryHeight = 0;
};
ScreenMetrics screenMetrics();
// Tests: fixed measures (all zero: measure the real screens again).
void setScreenMetrics(const ScreenMetrics& m);

// {origin x, origin y, width, height}; 0 for a missing value.
QVector<int> HOLEWINDOWPARAM(Window* window);
void SAVEWINDOWPARAM(Window* window, const QStringList& values);
// The corrected position; {0, 0} when it is unusable.
QPoint FENSTERPOS(int x, int y, int w, int h);
void FENSTERPOSNEW(Window* window, bool force = false);
double HOLEWINDOWMULTIX(Window* window, double referenceWidth);
double HOLEWINDOWMULTIY(Window* window, double referenceHeight);

} // namespace qv
