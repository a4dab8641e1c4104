#pragma once
// House style of the common dialogs: value boxes, edit colours, icon buttons
// whose text wraps, and the help every dialog switches on after its controls
// are built.
#include "platform/desktop/dialog.h"

#include <QPushButton>
#include <QString>

class QLabel;

namespace qv {

// The nearest window (page or dialog) that holds the widget.
desktop::Window* windowOf(QWidget* widget);

// The help file of the main program.
inline constexpr char kHelpFile[] = "QV1.chm";

// Switches on the window's help after its controls are built.
void POSTINIT(desktop::Dialog* dialog, const QString& topic = QString());

// A fixed text that shows a value: white (or the given colour), framed.
void valueBox(QLabel* label, const QColor& background);
// Writable edits are yellow, read-only ones white.
void markWritable(QWidget* edit);
void markReadOnly(QWidget* edit);

// A push button whose text breaks into lines when it does not fit.
class WrapButton : public QPushButton {
  Q_OBJECT
public:
  using QPushButton::QPushButton;

protected:
  void paintEvent(QPaintEvent* event) override;
};

// Control table entry for a WrapButton.
desktop::ControlSpec wrapButton(const QString& name, int id, int x, int y, int w, int h, const QString& text,
                                unsigned style = 0);

} // namespace qv
