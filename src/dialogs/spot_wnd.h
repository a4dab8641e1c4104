#pragma once
// The self-closing notice: a modal window with a title and one text that
// closes itself one second after it is shown.
#include "platform/desktop/dialog.h"

namespace qv {

using desktop::Window;

class SPOT_WND : public desktop::Dialog {
  Q_OBJECT
public:
  SPOT_WND(Window* owner, const QString& caption, const QString& text = QString());
  QString text() const;
  // Time from showing to closing (1000 ms).
  int delayMs() const { return delayMs_; }
  // Tests: a shorter delay for the notices made from now on (0: the default).
  static void setDelayForTests(int ms);
  void done(int result) override;

protected:
  void showEvent(QShowEvent* event) override;
  void timerEvent(QTimerEvent* event) override;

private:
  void stopTimer();
  int delayMs_;
  int timerId_ = 0;
};

} // namespace qv
