#pragma once
// What a user meets in a window, checked from the outside: every visible,
// enabled input control is the widget a click at its centre reaches, and every
// caption, label, button text, column header and list cell fits its control in
// the window's font. The tests run it on every window they look at; a script
// can run it on a live window too.
#include <QStringList>

class QWidget;

namespace qv::desktop {

// The faults of the window, one line each, naming the control
// ("PSHNEU: a click at its centre reaches GB1"); empty when there are none.
QStringList layoutFaults(QWidget* window);

// Frames (group boxes, bare frames) among the direct children of parent lie
// behind every other child; a larger frame lies behind a smaller one, so a
// frame inside a frame stays visible. The dialog base applies it to every
// window it builds.
void lowerFrames(QWidget* parent);

} // namespace qv::desktop
