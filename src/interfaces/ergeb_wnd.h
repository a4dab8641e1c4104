#pragma once
// The window "Ergebnis-Übergabe" (ERGEB_WND): the results of one period and
// exam part of the current trade as a CSV file for a spreadsheet program, in
// line or matrix form, in the temp folder.
#include "interfaces/ergebexport.h"
#include "platform/desktop/dialog.h"
#include "printing/wechslegruppe.h"

namespace qv {

using desktop::Window;

// The main window's handler of "CSV-E&xport-Schnittstelle".
void CSVEXPORT(Window* owner);

class ERGEB_WND : public desktop::Dialog {
  Q_OBJECT
public:
  explicit ERGEB_WND(Window* owner);

  bool SETUP();
  // Closes the window; during an export it only asks the run to stop.
  void PSHCANCEL() override;
  void PSHOK();
  void BUTTONCLICK(const QString& name);
  void DATETIMESELECTIONCHANGED();
  void HOLEDATEN();
  bool WECHSLEGRUPPE(const QString& period, bool part2);
  // The chosen period: year of DTP1 and "WI" when CHK1 is ticked, else "SO".
  QString period() const;
  bool part2() const;

  const QVector<quint32>& examinees() const { return list_; }
  const interfaces::ErgebRun& lastRun() const { return lastRun_; }

private:
  bool ticked(const char* name) const;
  void captions();

  QVector<quint32> list_;
  lists::GroupTable groups_;
  interfaces::ErgebRun lastRun_;
  bool running_ = false;
  int shownYear_ = 0;
};

} // namespace qv
