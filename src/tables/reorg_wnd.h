#pragma once
// The reorganisation window: pick the examinee or examiner table, optionally
// a field to sort by or the physical sort, and reorganise it; shows the
// table's structure; closing it rebuilds all indexes through the main window.
#include "platform/desktop/dialog.h"

namespace qv {

using desktop::Window;

class REORG_WND : public desktop::Dialog {
  Q_OBJECT
public:
  explicit REORG_WND(Window* owner);

  // Lists the two tables; always true.
  bool SETUP();
  // A click (or Enter) in LST1 picks the table, in LST2 the sort field.
  void LISTBOXCLICK(const QString& listName);
  void PSHOK();
  void PSHINFO();
  // Ends the dialog without an index rebuild; the caller then opens the
  // dBASE import (importRequested()).
  void PSHDATEI();
  // Rebuilds all indexes through the main window and ends with result 2.
  void PSHCANCEL() override;

  // The import button is usable only where the dBASE import window exists.
  void setImportAvailable(bool available);
  bool importRequested() const { return importRequested_; }

private:
  bool importRequested_ = false;
};

} // namespace qv
