#pragma once
// Controls that follow the size of their window: a control registers one or
// more axis rules with its window, and the window moves or stretches the
// registered controls by the change of its client size whenever it is resized.
#include <QString>
#include <QVector>

class QWidget;

namespace qv {

enum class DynAxis {
  X,      // move right with the right edge
  Y,      // move down with the bottom edge
  WIDTH,  // stretch with the width
  HEIGHT  // stretch with the height
};

// A window that lays out registered controls.
class DynLayoutHost {
public:
  virtual ~DynLayoutHost() = default;
  virtual void REGISTERDYNCONTROL(QWidget* control, DynAxis axis) = 0;
};

// The registrations a rule stands for, in order: "X", "Y", "X_AND_Y", "WIDTH",
// "Y_AND_WIDTH", "HEIGHT", "X_AND_HEIGHT", "WIDTH_AND_HEIGHT"; none for others.
QVector<DynAxis> dynAxes(const QString& rule);

// Registers the control with its window when the window lays out controls;
// otherwise nothing happens.
void DYNALIGNMENT(QWidget* control, const QString& rule);

// Moves or stretches by n pixels (negative n: left, up, narrower, lower).
void SETDYNXPOS(QWidget* control, int n);
void SETDYNYPOS(QWidget* control, int n);
void SETDYNWIDTH(QWidget* control, int n);
void SETDYNHEIGHT(QWidget* control, int n);
// Places the control in its window's client area.
void SETDYNPOS(QWidget* control, int x, int y, int width, int height);

} // namespace qv
