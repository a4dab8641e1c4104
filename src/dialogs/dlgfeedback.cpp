/*
 * Implements a progress dialog for long loops. FEEDB_WND lays out the message, the Cancel button,
 * the bar and the time, record and percentage fields; DLGFEEDBACK adds the state. The loop calls
 * UPDATE, UPDATEBAR or UPDATETEXT as it goes. UPDATE and UPDATETEXT pump events on every call and
 * UPDATEBAR throttles the pumping; each refreshes its fields and returns false once Cancel or Esc
 * has set _LCANCEL, which tells the loop to stop. The start time taken at construction feeds the
 * elapsed-time field.
 */
#include "dialogs/dlgfeedback.h"

#include "platform/base/clock.h"
#include "platform/desktop/pump.h"
#include "dialogs/dialogstyle.h"
#include "settings/globals.h"
#include "dialogs/pictures.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTime>

namespace qv {

using desktop::ControlKind;
namespace CS = desktop::ControlStyle;

FEEDB_WND::FEEDB_WND(Window* owner)
    : Dialog(owner, QStringLiteral("FEEDB_WND"), QStringLiteral("Rückmeldung"), QSize(268, 89)) {
  // Title bar without system menu or close box.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  const unsigned value = CS::AlignCenter | CS::VCenter;
  buildControls({
      {QStringLiteral("TXTFEEDBACK"), 100, ControlKind::Text, 20, 6, 240, 30, QString(), CS::WordWrap, {}},
      {QStringLiteral("PSHCANCEL"), 101, ControlKind::Button, 233, 61, 27, 25, QStringLiteral("Abbrechen"), 0, {}},
      {QStringLiteral("BARFEEDBACK"), 102, ControlKind::Progress, 6, 61, 214, 12, QString(), 0, {}},
      {QStringLiteral("TXTPERCENT"), 103, ControlKind::Text, 233, 43, 27, 12, QString(), value, {}},
      {QStringLiteral("TXT104"), 104, ControlKind::Text, 6, 43, 20, 12, QStringLiteral("Zeit"), value, {}},
      {QStringLiteral("TXT1"), 105, ControlKind::Text, 26, 43, 40, 12, QString(), value, {}},
      {QStringLiteral("TXT106"), 106, ControlKind::Text, 73, 43, 27, 12, QStringLiteral("Sätze"), value, {}},
      {QStringLiteral("TXT107"), 107, ControlKind::Text, 193, 43, 40, 12, QStringLiteral("Fortschritt"), value, {}},
      {QStringLiteral("TXT2"), 108, ControlKind::Text, 100, 43, 33, 12, QString(), value, {}},
      {QStringLiteral("TXT109"), 109, ControlKind::Text, 133, 43, 20, 12, QStringLiteral("von"), value, {}},
      {QStringLiteral("TXT3"), 110, ControlKind::Text, 153, 43, 33, 12, QString(), value, {}},
  });
  TXTFEEDBACK = controlAs<QLabel>(QStringLiteral("TXTFEEDBACK"));
  TXTPERCENT = controlAs<QLabel>(QStringLiteral("TXTPERCENT"));
  TXT1 = controlAs<QLabel>(QStringLiteral("TXT1"));
  TXT2 = controlAs<QLabel>(QStringLiteral("TXT2"));
  TXT3 = controlAs<QLabel>(QStringLiteral("TXT3"));
  BARFEEDBACK = controlAs<QProgressBar>(QStringLiteral("BARFEEDBACK"));
  // The four changing fields are shown as white framed value boxes.
  for (QLabel* box : {TXTPERCENT, TXT1, TXT2, TXT3}) valueBox(box, G().GOBRUSHWEISS);
  setButtonPicture(controlAs<QPushButton>(QStringLiteral("PSHCANCEL")), RAUS(), QStringLiteral("Abbrechen"));
  BARFEEDBACK->setStyleSheet(QStringLiteral(
      "QProgressBar { background-color: #0000A0; border: 1px solid #404040; }"
      "QProgressBar::chunk { background-color: #00C000; }"));
  POSTINIT(this);
}

// The start time is kept as text to the second, and _NSTARTSECS is parsed back from that text, so
// both agree and milliseconds are dropped.
DLGFEEDBACK::DLGFEEDBACK(Window* owner)
    : FEEDB_WND(owner), _CSTART(base::now().time().toString(QStringLiteral("hh:mm:ss"))),
      _NSTARTSECS(QTime::fromString(_CSTART, QStringLiteral("hh:mm:ss")).msecsSinceStartOfDay() / 1000) {
  // The bar starts at 1, and moveBar never goes below 1, so the bar is never shown empty.
  BARFEEDBACK->setRange(1, 100);
  BARFEEDBACK->setValue(1);
  onClick(QStringLiteral("PSHCANCEL"), [this] { PSHCANCEL(); });
}

void DLGFEEDBACK::CANCEL(bool canCancel) {
  _LCANCANCEL = canCancel;
  // With canCancel false the button is disabled, and PSHCANCEL ignores any call.
  control(QStringLiteral("PSHCANCEL"))->setEnabled(canCancel);
}

void DLGFEEDBACK::LASTREC(std::uint32_t lastRec) {
  _NLASTREC = lastRec;
  TXT3->setText(QString::number(lastRec));
}

QString DLGFEEDBACK::elapsed() const {
  const int start = _NSTARTSECS;
  const int now = base::now().time().msecsSinceStartOfDay() / 1000;
  int secs = now - start;
  // Started 23:59:50 (86390 s), now 00:00:10 (10 s): 10 - 86390 = -86380, plus 86400 gives 20,
  // shown as "00:00:20". Runs of a day or longer cannot be told apart.
  if (secs < 0) secs += 24 * 3600;  // the run went past midnight
  return QTime(0, 0).addSecs(secs).toString(QStringLiteral("hh:mm:ss"));
}

void DLGFEEDBACK::moveBar(std::uint32_t done) {
  // Whole per cent, cut off: 100 % only when everything is done. Computed in
  // 64 bits so that large counts do not overflow; the bar stands full above 100.
  const std::uint64_t percent = std::uint64_t(done) * 100u / (_NCOUNT == 0 ? 1u : _NCOUNT);
  BARFEEDBACK->setValue(int(qBound<std::uint64_t>(1, percent, 100)));
}

int DLGFEEDBACK::barPosition() const { return BARFEEDBACK->value(); }

bool DLGFEEDBACK::UPDATE(std::uint32_t done, const QString& text) {
  desktop::pumpEvents();
  moveBar(done);
  TXT1->setText(elapsed());
  TXT2->setText(_CRECNO);
  const int pos = barPosition();
  // The message and percentage are only rewritten when the bar moves to a new whole per cent, so a
  // new text passed between steps is not shown. A null text keeps the old message.
  if (std::uint32_t(pos) != _NCURRENT) {
    _NCURRENT = std::uint32_t(pos);
    if (!text.isNull()) TXTFEEDBACK->setText(text);
    if (_LPERCENT) TXTPERCENT->setText(QString::number(pos) + QStringLiteral(" %"));
  }
  return !_LCANCEL;
}

bool DLGFEEDBACK::UPDATEBAR(std::uint32_t done) {
  moveBar(done);
  const int pos = barPosition();
  const bool moved = std::uint32_t(pos) != _NCURRENT;
  // The events run where the bar moved, else at most every 40 ms: the Cancel
  // button stays at hand without a pass of the event loop for every call.
  if (moved || !_pumped.isValid() || _pumped.hasExpired(40)) {
    desktop::pumpEvents();
    _pumped.start();
  }
  if (moved) {
    _NCURRENT = std::uint32_t(pos);
    if (_LPERCENT) {
      // Unlike UPDATE, this rewrites neither the message nor the record count, and it writes the
      // time only when the bar moves and _LPERCENT is set.
      TXT1->setText(elapsed());
      TXTPERCENT->setText(QString::number(pos) + QStringLiteral(" %"));
    }
  }
  return !_LCANCEL;
}

bool DLGFEEDBACK::UPDATETEXT(const QString& text, const QString& count) {
  desktop::pumpEvents();
  // Kept so that later UPDATE calls keep showing this count in TXT2.
  _CRECNO = count;
  TXTFEEDBACK->setText(text);
  TXT1->setText(elapsed());
  TXT2->setText(_CRECNO);
  return !_LCANCEL;
}

void DLGFEEDBACK::PSHCANCEL() {
  if (!_LCANCANCEL) return;
  _LCANCEL = true;
  // Besides the dialog's own flag, the global GLABBRUCH is set, so code that reads the globals
  // also sees the cancel.
  G().GLABBRUCH = true;
  ENDDIALOG();
  desktop::pumpEvents();
}

// Unlike PSHCANCEL, this ignores _LCANCANCEL and sets no global flag; the next update call returns
// false.
void DLGFEEDBACK::reject() {
  // Esc: asks the loop to stop; the loop's caller ends the dialog.
  _LCANCEL = true;
}

} // namespace qv
