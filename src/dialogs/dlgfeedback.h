#pragma once
// The progress dialog of long loops: two lines of text, elapsed time, count
// of done and total records, a per-cent bar and an optional Cancel button.
// FEEDB_WND is the form; DLGFEEDBACK adds the state, the update operations
// and the cancel protocol.
//
// Cancel protocol: the Cancel button sets the cancel flag and GLABBRUCH and
// ends the dialog; Esc sets the cancel flag only (also while the button is
// disabled) and leaves the dialog on screen until the caller ends it. From
// then on every update answers false; the caller stops its loop, cleans up
// and calls ENDDIALOG, which does nothing when the dialog has already ended.
#include "platform/desktop/dialog.h"

#include <QElapsedTimer>
#include <QString>
#include <cstdint>

class QLabel;
class QProgressBar;

namespace qv {

using desktop::Window;

class FEEDB_WND : public desktop::Dialog {
  Q_OBJECT
public:
  explicit FEEDB_WND(Window* owner);

protected:
  QLabel* TXTFEEDBACK;
  QLabel* TXTPERCENT;
  QLabel* TXT1;  // elapsed time
  QLabel* TXT2;  // count
  QLabel* TXT3;  // total
  QProgressBar* BARFEEDBACK;
};

class DLGFEEDBACK : public FEEDB_WND {
  Q_OBJECT
public:
  explicit DLGFEEDBACK(Window* owner);

  // Window title.
  void CAPTION(const QString& caption) { setWindowTitle(caption); }
  // false greys out the Cancel button at once.
  void CANCEL(bool canCancel);
  std::uint32_t COUNT() const { return _NCOUNT; }
  void COUNT(std::uint32_t count) { _NCOUNT = count == 0 ? 1 : count; }
  void LASTREC(std::uint32_t lastRec);
  bool PERCENT() const { return _LPERCENT; }
  void PERCENT(bool show) { _LPERCENT = show; }

  // Moves the bar, refreshes time and count and, when the bar moved, the
  // operation text (a null text keeps the previous one). True while no
  // cancel was asked.
  bool UPDATE(std::uint32_t done, const QString& text = QString());
  // Moves the bar and, when it moved, time and per cent.
  bool UPDATEBAR(std::uint32_t done);
  // Sets the operation text, the time and the count text; the bar stays.
  bool UPDATETEXT(const QString& text, const QString& count = QString());

  // Ends the dialog once; later calls do nothing.
  void ENDDIALOG() { Dialog::ENDDIALOG(99); }
  // The Cancel button.
  void PSHCANCEL() override;

  bool cancelled() const { return _LCANCEL; }
  // Elapsed time since construction, hh:mm:ss.
  QString elapsed() const;

protected:
  void reject() override;  // Esc

private:
  void moveBar(std::uint32_t done);
  int barPosition() const;

  std::uint32_t _NCOUNT = 0;
  std::uint32_t _NLASTREC = 0;
  std::uint32_t _NCURRENT = 0;
  bool _LCANCEL = false;
  bool _LPERCENT = true;
  bool _LCANCANCEL = true;
  QString _CSTART;
  int _NSTARTSECS = 0;        // _CSTART in seconds of its day
  QElapsedTimer _pumped;      // since UPDATEBAR last let the events run
  QString _CRECNO;
};

} // namespace qv
