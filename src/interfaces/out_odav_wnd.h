#pragma once
// The ODAV export window "ODAV-IRIS-Export-Schnittstelle" (OUT_ODAV_WND):
// period, part, group and exam day of the selection, the contract-key
// options, and the run that writes the result file and its protocol.
#include "interfaces/exchange_wnd.h"

namespace qv {

// The main window's handler of "OD&AV-Export-Schnittstelle" (and the chooser's).
void ODAVOUT(Window* owner);

class OUT_ODAV_WND : public EXCHANGE_WND {
public:
  explicit OUT_ODAV_WND(Window* owner);

  bool SETUP();
  void PSHOK();
  // The result file of the last run (full path), empty before one.
  QString resultFile() const { return resultFile_; }

private:
  void keyOptions();
  QString resultFile_;
};

} // namespace qv
