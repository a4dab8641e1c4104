#pragma once
// The text report viewer: a long text, read-only, filling a resizable window
// whose Close button stays in the lower right corner. The window remembers
// its place and size per user, cannot be made smaller than designed, and
// keeps itself on the screen.
#include "platform/desktop/dialog.h"
#include "dialogs/dynlayout.h"

#include <QPair>
#include <QPointer>
#include <QSize>
#include <QVector>

namespace qv {

using desktop::Window;

class INFOMLE_WND : public desktop::Dialog, public DynLayoutHost {
  Q_OBJECT
public:
  explicit INFOMLE_WND(Window* owner);

  // The report text ("\r\n" line breaks) and the record number shown above it
  // (empty: none). Always true.
  bool SETUP(const QString& text, const QString& recNo = QString());
  // Stores the geometry and closes (Close button, Esc, close box).
  void PSHCANCEL() override;

  void REGISTERDYNCONTROL(QWidget* control, DynAxis axis) override;
  // Moves and stretches the registered controls by the change of the client
  // size since the last layout. With exitSizeMove the present size becomes
  // the base of the next change and nothing moves.
  void SETDYNCONTROLS(bool exitSizeMove, QSize newClientSize = QSize());

  // The smallest size the window can be given: its size as built.
  QSize minimumWindowSize() const { return _OMINSIZE; }

protected:
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void showEvent(QShowEvent* event) override;

private:
  void setUpLayout();

  QSize _OCURSIZE;  // client size at the last layout; invalid until set up
  QSize _OMINSIZE;
  QVector<QPair<QPointer<QWidget>, DynAxis>> _ADYNCONTROL;
  int _NXMARGIN = 0;
  int _NYMARGIN = 0;
  QPoint storedPos_;
  bool placed_ = false;
};

} // namespace qv
