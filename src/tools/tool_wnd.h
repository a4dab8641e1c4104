#pragma once
// "Prüfling-Datenbank-Werkzeuge": picks one exam of the current trade (period,
// part, optional group), counts its examinees and offers the clean-up tools.
// Opened from the main window (duplicate and period deletion) or from the
// examinee window (list of examinees without contract number).
#include "platform/desktop/dialog.h"

#include <QtGlobal>
#include <vector>

namespace qv {

class TOOL_WND : public desktop::Dialog {
  Q_OBJECT
public:
  explicit TOOL_WND(desktop::Window* owner);
  bool SETUP();
  void HOLEDATEN();
  void BUTTONCLICK(const QString& control);
  void EDITCHANGE(const QString& control);
  void SETCHK(bool offer);
  void SETCONTROLS(bool enable);
  void PSHDOPPELT();
  void PSHCANCEL() override;

  // Period key of the chosen exam: year + "WI"/"SO", six blanks without period.
  QString periodKey() const;
  bool partTwo() const;
  std::vector<quint32> _ALIST;
  bool _LTURN = false;

private:
  bool fromExamineeWindow_ = false;
};

void openTOOL_WND(desktop::Window* owner);

} // namespace qv
