/*
 * A resizable, read-only text viewer with a record-number label and a close button. The
 * constructor builds the controls and registers the text to stretch and the button to move, then
 * setUpLayout scales the minimum size, applies any stored size and places the controls against the
 * opened client size. Each resize event passes the new size to SETDYNCONTROLS, which shifts the
 * registered controls by the change from the last size kept in _OCURSIZE. The first show moves to
 * the stored place; after that, each move calls FENSTERPOSNEW, and PSHCANCEL saves place and size
 * before ending with result 2.
 */
#include "dialogs/infomle_wnd.h"

#include "dialogs/dialogstyle.h"
#include "settings/geometry.h"
#include "settings/globals.h"
#include "dialogs/pictures.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>

namespace qv {

using desktop::ControlKind;
namespace CS = desktop::ControlStyle;

namespace {
// The window's design size in pixels, against which its layout numbers are given.
constexpr double kDesignWidth = 440, kDesignHeight = 330;
} // namespace

INFOMLE_WND::INFOMLE_WND(Window* owner)
    : Dialog(owner, QStringLiteral("INFOMLE_WND"), QStringLiteral("Info"), QSize(283, 179)) {
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                 Qt::WindowMaximizeButtonHint);
  setSizeGripEnabled(true);
  buildControls({
      {QStringLiteral("MLE1"), 100, ControlKind::MultiEdit, 6, 24, 274, 123, QString(), CS::ReadOnly, {}},
      {QStringLiteral("PSHCANCEL"), 101, ControlKind::Button, 253, 153, 27, 25, QStringLiteral("&Schließen"), 0, {}},
      {QStringLiteral("TXT1"), 102, ControlKind::Text, 60, 6, 40, 12, QString(), CS::AlignCenter | CS::VCenter, {}},
      {QStringLiteral("TXT103"), 103, ControlKind::Text, 6, 6, 54, 12, QStringLiteral("Satz-Nummer"),
       CS::AlignCenter | CS::VCenter, {}},
  });
  auto* mle = controlAs<QPlainTextEdit>(QStringLiteral("MLE1"));
  markReadOnly(mle);
  mle->setLineWrapMode(QPlainTextEdit::NoWrap);
  valueBox(controlAs<QLabel>(QStringLiteral("TXT1")), G().GOBRUSHWEISS);
  auto* close = controlAs<QPushButton>(QStringLiteral("PSHCANCEL"));
  setButtonPicture(close, RAUS(), QStringLiteral("Fenster schliessen - Beenden"));
  onClick(QStringLiteral("PSHCANCEL"), [this] { PSHCANCEL(); });
  // This registers before setUpLayout runs. Until _OCURSIZE is set there, SETDYNCONTROLS returns
  // at once, so the resizes inside setUpLayout move no control.
  DYNALIGNMENT(mle, QStringLiteral("WIDTH_AND_HEIGHT"));
  DYNALIGNMENT(close, QStringLiteral("X_AND_Y"));
  setUpLayout();
}

void INFOMLE_WND::setUpLayout() {
  // Scale of this screen's dialog units against the design size.
  const double fx = HOLEWINDOWMULTIX(this, kDesignWidth);
  const double fy = HOLEWINDOWMULTIY(this, kDesignHeight);
  // For example, fx = fy = 1 gives a minimum of 440x330. setMinimumSize grows a smaller window to
  // it, so the 283x179 passed to Dialog is overridden.
  _OMINSIZE = QSize(qRound(kDesignWidth * fx), qRound(kDesignHeight * fy));
  setMinimumSize(_OMINSIZE);

  // A stored size smaller than the designed one is not used.
  const QVector<int> stored = HOLEWINDOWPARAM(this);
  if (stored.size() == 4) {
    // Both stored dimensions must be positive. Each one becomes the largest of stored, current and
    // minimum, so a stored size can only enlarge the window.
    if (stored[2] > 0 && stored[3] > 0)
      resize(qMax(qMax(stored[2], width()), _OMINSIZE.width()), qMax(qMax(stored[3], height()), _OMINSIZE.height()));
    // The stored place is kept for showEvent only when both coordinates are nonzero.
    if (stored[0] != 0 && stored[1] != 0) storedPos_ = QPoint(stored[0], stored[1]);
  }

  // The base is taken after the stored-size resize, so later resize events at this size give a
  // zero delta.
  _OCURSIZE = size();
  _NXMARGIN = frameGeometry().width() - width();
  _NYMARGIN = frameGeometry().height() - height();

  // The text fills the window below the record number; the button sits in the
  // lower right corner. The numbers are client pixels of the design size.
  const int cw = width(), ch = height();
  // With fx = fy = 1, the text lies at (10, 39) with size cw-20 by ch-100, and the button lies at
  // (cw-50, ch-50) with size 40x40. Both are measured from the size the window opens with.
  SETDYNPOS(control(QStringLiteral("MLE1")), qRound(10 * fx), qRound(39 * fy), cw - qRound(20 * fx),
            ch - qRound(100 * fy));
  SETDYNPOS(control(QStringLiteral("PSHCANCEL")), cw - qRound(50 * fx), ch - qRound(50 * fy), qRound(40 * fx),
            qRound(40 * fy));
  POSTINIT(this);
}

bool INFOMLE_WND::SETUP(const QString& text, const QString& recNo) {
  if (!recNo.isEmpty()) controlAs<QLabel>(QStringLiteral("TXT1"))->setText(recNo);
  QString shown = text;
  // CRLF is turned into LF before the text is set, so no stray carriage returns reach the edit.
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  controlAs<QPlainTextEdit>(QStringLiteral("MLE1"))->setPlainText(shown);
  control(QStringLiteral("PSHCANCEL"))->setFocus();
  return true;
}

// There is no duplicate check; a control registered twice for an axis is shifted twice.
void INFOMLE_WND::REGISTERDYNCONTROL(QWidget* control, DynAxis axis) { _ADYNCONTROL.append({control, axis}); }

void INFOMLE_WND::SETDYNCONTROLS(bool exitSizeMove, QSize newClientSize) {
  if (!_OCURSIZE.isValid()) return;
  int dx = 0, dy = 0;
  // Re-reads the base and the margins from the current size. The delta stays zero, so no control
  // moves.
  if (exitSizeMove) {
    _OCURSIZE = size();
    _NXMARGIN = frameGeometry().width() - width();
    _NYMARGIN = frameGeometry().height() - height();
  } else {
    dx = newClientSize.width() - _OCURSIZE.width();
    dy = newClientSize.height() - _OCURSIZE.height();
  }
  // Minimised: the base stays, so that restoring gives a change of 0.
  if (isMinimized()) return;
  if (!exitSizeMove) _OCURSIZE = newClientSize;
  if (dx == 0 && dy == 0) return;
  // Repaints are held back until every registered control has been shifted.
  setUpdatesEnabled(false);
  // An X_AND_Y rule was stored as two entries. A growth of (100, 50) therefore moves the close
  // button by 100 right and 50 down, while the text widens by 100 and heightens by 50.
  for (const auto& [control, axis] : _ADYNCONTROL) {
    switch (axis) {
      case DynAxis::X: SETDYNXPOS(control, dx); break;
      case DynAxis::Y: SETDYNYPOS(control, dy); break;
      case DynAxis::WIDTH: SETDYNWIDTH(control, dx); break;
      case DynAxis::HEIGHT: SETDYNHEIGHT(control, dy); break;
    }
  }
  setUpdatesEnabled(true);
}

void INFOMLE_WND::resizeEvent(QResizeEvent* event) {
  Dialog::resizeEvent(event);
  SETDYNCONTROLS(false, event->size());
}

void INFOMLE_WND::moveEvent(QMoveEvent* event) {
  Dialog::moveEvent(event);
  // Moves before the first placement, including the move to the stored place in showEvent, are not
  // passed to FENSTERPOSNEW.
  if (placed_) FENSTERPOSNEW(this, false);
}

void INFOMLE_WND::showEvent(QShowEvent* event) {
  Dialog::showEvent(event);
  if (placed_) return;
  // The stored place wins over the centred one; a place off the screen is
  // pulled back whatever the user's setting.
  if (!storedPos_.isNull()) move(storedPos_);
  FENSTERPOSNEW(this, true);
  placed_ = true;
}

void INFOMLE_WND::PSHCANCEL() {
  // A second close after the dialog has ended neither saves nor ends again.
  if (isEnded()) return;
  // Registrations are dropped first, so a resize while the window ends moves nothing.
  _ADYNCONTROL.clear();
  // The place and size saved here are what setUpLayout reads at the next opening.
  SAVEWINDOWPARAM(this, {QString::number(x()), QString::number(y()), QString::number(width()),
                         QString::number(height())});
  ENDDIALOG(2);
}

} // namespace qv
