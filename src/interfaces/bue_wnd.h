#pragma once
// The xHandwerk export window "xHandwerk-Export-Schnittstelle" (BUE_WND):
// period, part and group of the examinees, place and day of the examination,
// the export folder; "BUE-Export-Datei erzeugen" writes the result message
// and the export protocol (the run itself: interfaces/xhwexport.h).
#include "interfaces/exchange_wnd.h"
#include "interfaces/xhwexport.h"
#include "printing/wechslegruppe.h"

namespace qv {

// The main window's handler of "&xHandwerk-Export-Schnittstelle" (also the chooser's).
void BUEOUT(Window* owner);

class BUE_WND : public EXCHANGE_WND {
public:
  explicit BUE_WND(Window* owner);

  bool SETUP();
  void PSHOK();
  void PSHPFAD();
  void PSHEXPLORER();
  void SETCONTROLS(bool on);
  // Refills the group list of the chosen period and part.
  bool WECHSLEGRUPPE(const QString& period, bool part2);
  QString period() const { return PERIOD(QStringLiteral("DTP1"), QStringLiteral("CHK1")); }
  const xhw::ExportResult& lastRun() const { return last_; }
  const lists::GroupTable& groups() const { return groups_; }

private:
  void periodChanged(bool season);
  lists::GroupTable groups_;
  xhw::ExportResult last_;
  int shownYear_ = 0;
};

} // namespace qv
