#pragma once
// The update settings dialog "Internet-Update-Parameter": server folder,
// file names, automatic check and interval, time-out and proxy (its password
// in the desktop keyring), the two server pages, and the download of a
// period's group-definition package, which runs only when the signed
// version file names it with its digest (entry <year><season>_SHA256) and a
// stand no older than the newest seen (<year><season>_STAND), and the file
// has that digest and a valid signature. It is saved, checked and started in
// the user's private temp folder only.
#include "platform/desktop/dialog.h"

namespace qv {

using desktop::Window;

class INTUP_WND : public desktop::Dialog {
  Q_OBJECT
public:
  explicit INTUP_WND(Window* owner);

  bool SETUP();
  void PSHCANCEL() override { ENDDIALOG(2); }
  void PSHSAVE();
  void PSHHISTORIE();
  void PSHEXPLORER();
  void PSHGRUPPEN();
  void BUTTONCLICK(const QString& name);
  void EDITCHANGE(const QString& name);

  // Server and local names of the chosen period's group package.
  QString packageServerName() const;
  QString packageLocalName() const;

private:
  bool _LTURN = false;
};

} // namespace qv
