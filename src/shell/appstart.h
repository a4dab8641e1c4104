#pragma once
// The start operation of the main program: the steps of its start-up in
// their fixed order, the event loop and the clean-up after it. Ten steps can
// end the program before its main window is shown.
#include "platform/desktop/window.h"

#include <QString>
#include <functional>
#include <memory>

namespace qv::os { class WindowRegistration; }

namespace qv::desktop { class TerminationWatch; }

namespace qv {

class STANDARDSHELLWINDOW;

// The steps that parts above the shell provide. A hook left empty lets its
// step pass.
struct StartHooks {
  // Step 15: the update check, when it is due; true when it started an
  // update program (the program ends).
  std::function<bool(STANDARDSHELLWINDOW& shell)> updateCheck;
  // Before step 16: a restore of the data path that an ended run left half done is completed or undone.
  std::function<void(STANDARDSHELLWINDOW& shell)> dataPathRecovery;
  // After step 22 (every journal of the data path settled): what a tool's run
  // that ended half way left outside the data folder is settled (an archive
  // folder left incomplete goes, or takes its final name).
  std::function<void(STANDARDSHELLWINDOW& shell)> stoppedRuns;
};
StartHooks& startHooks();

struct StartOptions {
  // Step 5's wait (500 ms with events running); tests replace it.
  std::function<void()> wait;
  // False: return after the start information, the main window shown and the
  // event loop not run (finish() ends the run then).
  bool runEventLoop = true;
  // The program folder; empty: the folder of the executable.
  QString programFolder;
  // Folder of Qt's German translation; empty: Qt's own translations folder.
  QString translationsFolder;
};

class APPSTART {
public:
  explicit APPSTART(StartOptions options = {});
  ~APPSTART();
  APPSTART(const APPSTART&) = delete;
  APPSTART& operator=(const APPSTART&) = delete;

  // Runs the start-up (and with runEventLoop the program's working time and
  // its clean-up).
  void START();
  // The step at which the start-up ended the program; 0 when it did not.
  int endedAt() const { return endedAt_; }
  // The main window while it exists.
  STANDARDSHELLWINDOW* shell() const { return shell_.get(); }
  // After START without the event loop: closes the main window the way the
  // user does (with its questions) and runs the clean-up; false when the
  // closing check kept the window open.
  bool finish();

private:
  bool end(int step);
  void cleanUp();
  void startPending();
  // SIGTERM (a logout, a shutdown) while the main window is shown: the end of
  // "Programm beenden" without its questions.
  void endOnTermination();

  StartOptions options_;
  std::unique_ptr<STANDARDSHELLWINDOW> shell_;
  std::unique_ptr<os::WindowRegistration> registration_;
  std::unique_ptr<desktop::TerminationWatch> termination_;
  int endedAt_ = 0;
  bool cleaned_ = false;
};

// Whether another instance of the main program or the print program runs:
// one "Hinweis" box per matching window and search text.
// The print program passes the main program's caption part as the second text.
bool PRUEFTASK(desktop::Window* owner, const QString& captionPart, const QString& secondPart = QString(),
               int minFreePercent = 40);
// Fills the trade tables GABERUFE and GABERUFKURZ.
void HOLEBERUFE(desktop::Window* owner = nullptr);
// The caption part the print program's main window carries.
inline constexpr char kPrintProgramCaptionPart[] = "Zovidivi-Veziv * Version";

} // namespace qv
