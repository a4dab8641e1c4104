#pragma once
// The xHandwerk import window "xHandwerk-Import-Schnittstelle" (BUE_IN_WND):
// the choice of a registration file (a raw message is converted first), its
// period, part, trade and number of registrations, the exam-number options,
// the conversion command, and "Aus&führen" (the run: interfaces/xhwimport.h).
#include "interfaces/exchange_wnd.h"
#include "interfaces/xhwimport.h"
#include "interfaces/xhwread.h"

namespace qv {

// The main window's handler of "&xHandwerk-Import-Schnittstelle" (also the chooser's).
void BUEIMPORT(Window* owner);

class BUE_IN_WND : public EXCHANGE_WND {
public:
  explicit BUE_IN_WND(Window* owner);

  bool SETUP();
  void SETCONTROLS(bool on);
  void PSHDATEI();
  void PSHVIEW();
  void PSHBATEDIT();
  // SLE4 has lost the focus: the command is stored in JavaBAT and locked again.
  void EDITFOCUSCHANGE();
  void PSHOK();

  // The repeat dialog the run opens (tests put their own in).
  void setRepeatDialog(xhw::RepeatDialogOpener opener) { repeatDialog_ = std::move(opener); }
  const QVector<xhw::Registration>& registrations() const { return registrations_; }
  const xhw::ImportResult& lastRun() const { return last_; }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  // File acceptance: read, convert a raw message once, show the header values.
  bool accept(const QString& path);
  void lockCommand(bool editable);
  void showMemory();

  QVector<xhw::Registration> registrations_;
  bool converted_ = false;  // "Import.xml" of the import folder was made by this window
  xhw::RepeatDialogOpener repeatDialog_ = &xhw::openRepeatDialog;
  xhw::ImportResult last_;
};

} // namespace qv
