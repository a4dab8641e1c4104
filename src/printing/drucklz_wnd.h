#pragma once
// The run sheet ("Laufzettel"): the blank form of one exam part with the
// weighted sub-areas of every area and empty columns for the examiners'
// points. The dialog lets the user print the sheet of another trade; the
// chosen trade goes to the weighting tables it reads, while the program's
// trade GCBERUF stays as configured.
#include "platform/desktop/dialog.h"
#include "printing/ausgabe.h"

#include <memory>

namespace qv::lists {

using desktop::Window;

class DRUCKLZ_WND : public desktop::Dialog {
  Q_OBJECT
public:
  explicit DRUCKLZ_WND(Window* owner);

  bool SETUP();
  void PSHDRUCK();
  void PSHCANCEL() override;

  // The trade chosen in CB1 ("1" to "7").
  QString chosenTrade() const;
  QString period() const;
  std::shared_ptr<AUSGABE> lastDocument() const { return last_; }

private:
  bool checked(const char* name) const;
  // Draws the sheet; breaks off by an exception of the drawing.
  void draw(AUSGABE& doc, const std::shared_ptr<AUSGABE>& shared, const QString& period, bool part2, bool lneu);
  QString _CBERUF;
  std::shared_ptr<AUSGABE> last_;
};

// The main window's LAUFZETTEL.
void LAUFZETTEL(Window* shell);

} // namespace qv::lists
