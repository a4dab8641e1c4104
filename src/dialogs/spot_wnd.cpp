/*
 * Builds the self-closing notice, a dialog with one word-wrapped label, whose timer starts when
 * the notice is shown and ends it with result 0 when it fires. The timer is stopped on each way
 * the dialog closes, so it cannot fire after the dialog has ended.
 */
#include "dialogs/spot_wnd.h"

#include "dialogs/dialogstyle.h"

#include <QLabel>
#include <QTimerEvent>

namespace qv {

using desktop::ControlKind;
namespace CS = desktop::ControlStyle;

namespace {
// The delay is shared by every notice made afterwards, and 0 keeps the default of 1000 ms.
int& testDelay() {
  static int ms = 0;
  return ms;
}
} // namespace

void SPOT_WND::setDelayForTests(int ms) { testDelay() = ms; }

SPOT_WND::SPOT_WND(Window* owner, const QString& caption, const QString& text)
    : Dialog(owner, QStringLiteral("Spot_Wnd"), caption, QSize(147, 37)),
      delayMs_(testDelay() > 0 ? testDelay() : 1000) {
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
  buildControls({
      {QStringLiteral("TXT1"), 100, ControlKind::Text, 6, 6, 134, 24, text, CS::WordWrap | CS::VCenter, {}},
  });
  POSTINIT(this);
}

QString SPOT_WND::text() const { return controlAs<QLabel>(QStringLiteral("TXT1"))->text(); }

void SPOT_WND::showEvent(QShowEvent* event) {
  Dialog::showEvent(event);
  // Showing the notice again keeps the running timer, and a notice that has already ended never
  // starts another.
  if (timerId_ == 0 && !isEnded()) timerId_ = startTimer(delayMs_);
}

void SPOT_WND::timerEvent(QTimerEvent* event) {
  // Any timer message ends the notice.
  stopTimer();
  ENDDIALOG(0);
  Dialog::timerEvent(event);
}

void SPOT_WND::done(int result) {
  stopTimer();
  Dialog::done(result);
}

void SPOT_WND::stopTimer() {
  if (timerId_ != 0) killTimer(timerId_);
  timerId_ = 0;
}

} // namespace qv
