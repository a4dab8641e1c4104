#pragma once
// The interface chooser "Schnittstellen-Zugang" (SCHNITT_WND), opened by the
// examinee window's "Daten-Import Schnittstellen": one radio button per data
// interface; "Ausführen" opens that interface's window with the chooser as
// owner and closes the chooser when it has been closed. Imports report back
// through UPDATE, which sets the examinee window up again.
#include "interfaces/exchange_wnd.h"

#include <functional>

namespace qv {

// How the chooser reaches the interface windows: whether the main window has
// a window for a command (the command-window table), and opening it with the
// chooser as owner. A button whose command has no window stays disabled, so
// interfaces that register their window later appear here by themselves.
struct SchnittCommands {
  std::function<bool(Window* chooser, const QString& handler)> available;
  std::function<void(Window* chooser, const QString& handler)> open;
};
// Replaces the way to the main window (tests); empty members restore it.
void setSchnittCommands(SchnittCommands commands);

// Opens the chooser modal with the examinee window as owner.
void openSCHNITT_WND(Window* owner);

class SCHNITT_WND : public EXCHANGE_WND, public ImportUpdateTarget {
public:
  explicit SCHNITT_WND(Window* owner);

  // Presses "ESCAPE Import" (or the first interface that is there); TRUE.
  bool SETUP();
  void PSHOK();
  // Sets the owner up again (the examinee window refills its list).
  void UPDATE() override;

  // The radio buttons in the order "Ausführen" tests them, with their commands.
  struct Choice {
    const char* button;
    const char* handler;
  };
  static const QVector<Choice>& choices();
};

} // namespace qv
