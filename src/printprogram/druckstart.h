#pragma once
// The start of the print program: program-wide values, its settings, the
// single-instance check, the checks of data path, version and tables, the
// main dialog shown modally, and the end. Every refusal ends the program.
#include "platform/desktop/window.h"

#include <QString>
#include <functional>
#include <memory>

namespace qv::os { class WindowRegistration; }
namespace qv::desktop { class TerminationWatch; }

namespace qv::druck {

class DRUCK_WND;

// The settings reader of the print program: group "Start" (or empty, or
// "Alle") reads the start values and the path values, "Pfad" only the latter.
void REGDATENAUSLESEN(desktop::Window* owner, const QString& group = QString());

// DAT_PRUEF of the print program: the data path and the tables DEVUDAZI,
// PRUEFER and VORLAGEN. A missing VORLAGEN is created and the start goes on
// with it; a missing DEVUDAZI or PRUEFER is named in an error box and the
// result is false (the start never ends without a word).
bool DAT_PRUEF(desktop::Window* owner);
// DB_PRUEF for VORLAGEN: true when its DATEI field is 30 wide; otherwise the
// table is reorganised (new table beside it, records but deleted ones copied,
// renamed over the old one) and the answer is false. A table another
// workstation holds open is not touched.
bool DB_PRUEF_VORLAGEN(desktop::Window* owner);

struct DruckStartOptionen {
  std::function<void()> wait;   // the 500 ms wait at the start; tests replace it
  bool showDialog = true;       // false: return after SETUP and the placement
  QString programFolder;        // empty: the executable's folder
};

class DRUCKSTART {
public:
  explicit DRUCKSTART(DruckStartOptionen options = {});
  ~DRUCKSTART();
  // Runs the start-up and, with showDialog, the program.
  void START();
  // The step that ended the start (0 when the dialog was reached).
  int endedAt() const { return endedAt_; }
  DRUCK_WND* dialog() const { return dialog_.get(); }

private:
  void end(int step);
  // SIGTERM (a logout, a shutdown) while the dialog is shown: a running run
  // stops at its next examinee and the dialog ends as its close button ends
  // it, without the questions nobody is there to answer.
  void endOnTermination();
  DruckStartOptionen options_;
  std::unique_ptr<DRUCK_WND> dialog_;
  std::unique_ptr<os::WindowRegistration> registration_;
  std::unique_ptr<desktop::TerminationWatch> termination_;
  int endedAt_ = 0;
};

} // namespace qv::druck
