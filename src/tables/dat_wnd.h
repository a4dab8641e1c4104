#pragma once
// The table information window: file name, code page mark, driver, counts of
// fields and records, and one list row per field of a dBASE table.
#include "platform/desktop/dialog.h"

namespace qv {

using desktop::Window;

class DAT_WND : public desktop::Dialog {
  Q_OBJECT
public:
  explicit DAT_WND(Window* owner);

  // Fills the window from the table file (full path with extension), read
  // with the driver its own memo file indicates. False, after a message
  // naming the table and the reason, when the table cannot be read.
  bool SETUP(const QString& cFile);
  void CREATELISTVIEW();
  // Ticked: the last row comes into view; cleared: the first.
  void BUTTONCLICK(const QString& control);
  // "Drucken": no print layout exists for the list; does nothing.
  void PSHDRUCK() {}
  void PSHCANCEL() override { ENDDIALOG(2); }
};

} // namespace qv
