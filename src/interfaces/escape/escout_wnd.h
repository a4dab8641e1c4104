#pragma once
// The ESCAPE export window "ESCAPE-Ausgabe" (ESCOUT_WND): period, part and
// folder; the result copies and their head data (ZEIGPZPR), the comparison
// (VERGLEICH), the parameters (HOLEESCPARA, PSHPARA) and the export run.
#include "interfaces/escape/escapeparams.h"
#include "interfaces/escape/escpara_wnd.h"
#include "interfaces/exchange_wnd.h"

namespace qv {

// The shell method ESCAPEOUT: creates the window with the owner, SETUP, shows it modal.
void ESCAPEOUT(Window* owner);

class ESCOUT_WND : public EXCHANGE_WND, public EscapeParamOwner {
public:
  explicit ESCOUT_WND(Window* owner);

  bool SETUP();
  bool HOLEESCPARA() override;
  void PSHPARA();
  // The ESCAPE variant of the selection: no group, the OK button follows VERGLEICH.
  void HOLEDATEN();
  void VERGLEICH();
  bool ZEIGPZPR();
  void PSHPFAD();
  void PSHOK();

  const escape::EscapeParams& params() const { return params_; }

private:
  escape::EscapeParams params_;
};

} // namespace qv
