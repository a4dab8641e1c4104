#pragma once
// The ESCAPE import window "Import-Schnittstelle zur ESCAPE-Software"
// (ESC_WND): folder choice and check (ZEIGPHLLROLL), the numbering and group
// options and the run (PSHOK) over the import engine.
#include "interfaces/escape/escapeimport.h"
#include "interfaces/exchange_wnd.h"

#include <functional>

namespace qv {

// The repeat dialog as the import opens it for one repeater (WIEDER_WND
// with the window as owner): -1 when its set-up refused, 1 when the repeat
// record was created, else 0. Tests replace it; an empty function restores it.
using EscapeRepeatOpener = std::function<int(Window* owner, const escape::EscapeRepeat& entry, int part)>;
void setEscapeRepeatOpener(EscapeRepeatOpener opener);

// The shell method ESCAPEIMPORT: creates the window with the owner, SETUP, shows it modal.
void ESCAPEIMPORT(Window* owner);

class ESC_WND : public EXCHANGE_WND {
public:
  explicit ESC_WND(Window* owner);

  bool SETUP();
  void PSHPFAD();
  // The folder check; true when "Aus&führen" was enabled.
  bool ZEIGPHLLROLL();
  void BUTTONCLICK(const QString& name);
  void PSHOK();

  // The options of a run as the window holds them.
  escape::EscapeImportOptions options() const;
  // The folder as the path field shows it, trimmed.
  QString folder() const;

private:
  bool refuse();
  void setDigitsOfCount();
};

} // namespace qv
