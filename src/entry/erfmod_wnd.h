#pragma once
// The entry-mode dialog "Auswahl des Erassungsmodus": how many examiners'
// points are typed (3, 2 or 1). The first choice sets GCERFASSMODUS, stores
// it as the user's "ErfassModus" and closes the dialog.
#include "platform/desktop/dialog.h"

namespace qv {

using desktop::Window;

class ERFMOD_WND : public desktop::Dialog {
  Q_OBJECT
public:
  explicit ERFMOD_WND(Window* owner);

  // Presses the button of the current mode (any other value becomes "3" in
  // memory); always true.
  bool SETUP();
  // A click on RB3, RB2 or RB1.
  void BUTTONCLICK(const QString& name);
  void PSHCANCEL() override { ENDDIALOG(0); }
};

} // namespace qv
