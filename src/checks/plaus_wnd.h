#pragma once
// The plausibility dialog: the options of the check of the examinee table,
// its run (with the counter and the user's cancel) and the protocols of
// earlier runs.
#include "checks/plausibility.h"
#include "platform/desktop/dialog.h"

class QButtonGroup;

namespace qv {

class PLAUS_WND : public desktop::Dialog {
  Q_OBJECT
public:
  explicit PLAUS_WND(desktop::Window* owner);
  // Presets the options from the current period; always true.
  bool SETUP();
  // Reaction to a click on a radio button or check box.
  void BUTTONCLICK(const QString& name);
  void RESETBUTTON(bool enable = false);
  // Runs the check (the engine of checks/plausibility.h).
  void PSHOK();
  // Opens the last protocol, or lets the user choose one.
  void PSHPROT();
  // "Ende" and Esc: during a run it stops after the current record and the
  // dialog ends when the run has written its cancel line.
  void PSHCANCEL() override;

  // The options as the controls show them.
  checks::PlausOptions options() const;
  QString protocolPath() const { return _CPROTOKOLL; }
  bool running() const { return running_; }
  const checks::PlausResult& lastResult() const { return result_; }

private:
  bool pressed(const char* name) const;
  void setChecked(const char* name, bool on);
  void setEnabledNamed(const char* name, bool on);
  void seasonText();

  QString _CPROTOKOLL;
  bool running_ = false;
  bool cancelRequested_ = false;
  checks::PlausResult result_;
};

// The main menu's command "&Plausibilität prüfen".
void PLAUSIBILITAET(desktop::Window* shell);

} // namespace qv
