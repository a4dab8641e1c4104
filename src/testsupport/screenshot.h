#pragma once
// Screenshots of windows in tests: the window is rendered offscreen and saved
// as <build dir>/screenshots/<name>.png, so that its look can be checked.
#include <QString>

class QWidget;

namespace qv::test {

// Renders the widget (shown or not) and saves it; answers the file's path,
// or an empty text when it could not be written. Before that it checks the
// window as its user meets it (desktop::layoutFaults): each fault fails the
// running test, naming the window and the control.
QString screenshot(QWidget* widget, const QString& name);

// The folder the screenshots go to.
QString screenshotDir();

} // namespace qv::test
