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

// Opens the dialog as a user does (shown, not modal) and answers the name of
// the control that holds the keyboard focus then (the compound control for
// a part of one, empty for none). The checks of every shown window run on it.
QString focusWhenOpened(QWidget* dialog);

// The folder the screenshots go to.
QString screenshotDir();

} // namespace qv::test
