#pragma once
// What a user meets in a window, checked from the outside: every visible,
// enabled input control is the widget a click at its centre reaches, no two
// controls cover each other (frames and what they hold aside), and every
// caption, label, button text, column header and list cell fits its control in
// the window's font. The tests run it on every window they look at; a script
// can run it on a live window too.
#include <QString>
#include <QStringList>
#include <QVector>

class QAbstractItemView;
class QHeaderView;
class QTableView;
class QWidget;

namespace qv::desktop {

// The faults of the window, one line each, naming the control
// ("PSHNEU: a click at its centre reaches GB1", "SLE6: overlaps PSHBAT by
// 80x2"); empty when there are none.
QStringList layoutFaults(QWidget* window);

// The width a column header needs to show its text whole (margins and the
// sort mark included).
int headerTextWidth(const QHeaderView* header, int section);

// Widens the visible columns of a list or table whose header text or cells in
// view do not fit; it never narrows one. Lists call it after every fill.
void widenColumnsToContents(QAbstractItemView* view);
// The same for a list whose top-level rows show plain texts alone (no icon,
// check box or font of their own, no spanned rows): texts[column][row], one
// per row of the model. Every row counts, not only the thousand rows the view
// itself measures at most, and the view measures only the widest texts (see
// textwidths.h). A column without its texts is measured by the view.
void widenColumnsToTexts(QAbstractItemView* view, const QVector<QVector<QString>>& texts);
// As widenColumnsToContents for a table whose cells show plain texts alone
// (as widenColumnsToTexts asks), refilled again and again while its columns
// mostly fit already: a column whose widest cell, told from its texts, fits
// it is left as it is (the table's own measure, no wider than that cell and
// its grid line, could not widen it); any other is measured by the table. The
// widths come out as widenColumnsToContents gives them. A table of more rows
// than the thousand it measures itself is measured by it alone.
void widenTableColumnsToContents(QTableView* view);

// Whether a control of the window is one the user works with by keyboard:
// shown, enabled, reached by Tab, and no read-only display (an edit whose
// text can only be read).
bool takesKeyboardInput(const QWidget* w, const QWidget* window);
// The first such control in the window's tab order; null when it has none.
// A dialog opens with the focus there unless it chose another (the dialog
// base sees to it); layoutFaults names an open dialog whose focus is elsewhere.
QWidget* firstInput(QWidget* window);

// Frames (group boxes, bare frames) among the direct children of parent lie
// behind every other child; a larger frame lies behind a smaller one, so a
// frame inside a frame stays visible. The dialog base applies it to every
// window it builds.
void lowerFrames(QWidget* parent);

} // namespace qv::desktop
