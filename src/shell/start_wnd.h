#pragma once
// The start information "Wichtige Hinweise für die Programmbedienung": the
// notes of the program folder's "info.txt", shown read-only at start-up, with
// a box that switches the window off for later starts.
#include "platform/desktop/dialog.h"

namespace qv {

using desktop::Window;

class START_WND : public desktop::Dialog {
  Q_OBJECT
public:
  explicit START_WND(Window* owner);
  // Fills the notes; always true.
  bool SETUP();
  // Reacts to a click on the check box.
  void BUTTONCLICK();
  void PSHCANCEL() override { ENDDIALOG(0); }
  QString notes() const;
};

} // namespace qv
