#pragma once
// The ODAV import window "ODAV-IRIS-Schnittstelle" (ODAIN_WND): choice and
// reading of the AZUBI file, the name, numbering and period options, and the
// import run into the examinee table with its protocol.
#include "interfaces/exchange_wnd.h"
#include "interfaces/odavimport.h"

#include <QStringList>
#include <QVector>

namespace qv {

// The main window's handler of "&ODAV-Import-Schnittstelle" (and the chooser's).
void ODAVIMPORT(Window* owner);

class ODAIN_WND : public EXCHANGE_WND {
public:
  explicit ODAIN_WND(Window* owner);

  bool SETUP();
  void PSHDATEI();
  void PSHOK();

  // The rows read from the chosen file.
  const odav::AzubiRows& rows() const { return rows_; }

private:
  odav::AzubiRows rows_;
  QString file_;
};

} // namespace qv
