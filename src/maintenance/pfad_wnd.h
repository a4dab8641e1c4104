#pragma once
// The system settings dialog "Systemeinstellungen". The upper block (folders,
// programs, earliest periods, switches, exam-number digits) stores every
// change at once; the lower block (data path, table folder, trade, print
// values) is stored by Speichern, which also switches the data path, after a
// verified copy of the old one when asked.
#include "platform/desktop/dialog.h"

#include <functional>

namespace qv {

using desktop::Window;

class PFAD_WND : public desktop::Dialog {
  Q_OBJECT
public:
  explicit PFAD_WND(Window* owner);

  bool SETUP();
  // Leaving with a trade chosen but not saved is asked, never done silently.
  void PSHCANCEL() override;
  void PSHSAVE();
  void PSHPFAD1();
  QString FOLDER(const QString& cStart);
  void PSHRESETSERVER();
  void PSHVORGABE();
  void PSHEXPLORER();
  void PSHEXPLORERSETUP();
  void PSHEXPLORERIMEX();
  void PSHEXPLORERTEMP();
  // The upper block.
  void PSHPFAD2();
  void PSHPFAD3();
  void PSHPFAD4();
  void PSHPFAD5();
  void PSHPFAD6();
  void BUTTONCLICK(const QString& name);
  void DATETIMESELECTIONCHANGED(const QString& name);
  void EDITCHANGE(const QString& name);
  void LISTBOXSELECT();

  QString oldDataPath() const { return _OLDDATENPATH; }

private:
  QString programChoice(const QString& caption, const QString& current, const QString& question);
  void switchRun(const QString& target);
  void saveRun();
  void staleTableWarning();
  void fillPeriod(const char* picker, const char* box, const QString& period);

  QString _OLDDATENPATH;
  bool _LTURN = false;
};

// The start-password check of the main window: asks for the current start
// password and answers whether it was given right. Until the main window
// installs it, the protection cannot be switched off.
using StartPasswordCheck = std::function<bool(Window* owner)>;
StartPasswordCheck setStartPasswordCheck(StartPasswordCheck check);

} // namespace qv
