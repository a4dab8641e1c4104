#pragma once
// "Prüfling-Datenbank-Werkzeuge": picks one exam of the current trade (period,
// part, optional group), counts its examinees and offers the clean-up tools.
// Opened from the main window (duplicate and period deletion) or from the
// examinee window (list of examinees without contract number).
#include "platform/desktop/dialog.h"
#include "records/examineelist.h"

#include <QtGlobal>
#include <vector>

namespace qv {

class ExamineeListOwner;

class TOOL_WND : public desktop::Dialog {
  Q_OBJECT
public:
  explicit TOOL_WND(desktop::Window* owner);
  bool SETUP();
  void HOLEDATEN();
  void BUTTONCLICK(const QString& control);
  void EDITCHANGE(const QString& control);
  void SETCHK(bool offer);
  // Group count and offset kept within the selection and group number 99.
  void EDITFOCUSCHANGE(const QString& control);
  void SETCONTROLS(bool enable);
  void PSHDOPPELT();
  // Protocol of the examinees of the chosen period and part with incomplete
  // points or missing results.
  void PSHERGEBNISSE();
  // Archives the passed examinees up to the chosen period.
  void PSHDELFINISH();
  // Runs the ticked mass changes on the examinees of _ALIST.
  void PSHOK();
  // Deletes the examinees and period folders up to the chosen period.
  void PSHDELZEITRAUM();
  // Lists every examinee without training-contract number in the owning
  // examinee window and closes this window.
  void PSHAVNR();
  void PSHCANCEL() override;

  // Period key of the chosen exam: year + "WI"/"SO", six blanks without period.
  QString periodKey() const;
  bool partTwo() const;
  std::vector<quint32> _ALIST;
  bool _LTURN = false;

private:
  // Year of a picker + "WI" when its season box is ticked, else "SO".
  QString pickedPeriod(const char* picker, const char* season) const;
  ExamineeListOwner* listOwner_ = nullptr;
  bool fromExamineeWindow_ = false;
};

// The rows of the examinees without training-contract number (whole table,
// record order); one "kein Eintrag" row when there are none.
// total: the record count, deleted records included.
records::ExamineeRows examineesWithoutNumber(qint64* total = nullptr);

void openTOOL_WND(desktop::Window* owner);

} // namespace qv
