#pragma once
// The parameter dialog "ESCAPE-Parameter" (ESCPARA_WND): the five part-1 and
// eight part-2 item numbers, "Standard-Vorgabe" and "Speichern", which stores
// Escape1/Escape2 and has the owner load them again.
#include "interfaces/exchange_wnd.h"

namespace qv {

// The export window, which loads the parameters again after a save.
class EscapeParamOwner {
public:
  virtual ~EscapeParamOwner() = default;
  virtual bool HOLEESCPARA() = 0;
};

class ESCPARA_WND : public EXCHANGE_WND {
public:
  explicit ESCPARA_WND(Window* owner);

  bool SETUP(const QStringList& part1, const QStringList& part2);
  void EDITCHANGE();
  void PSHSTANDARD();
  void PSHSAVE();

  // The 13 field names: SLE1-SLE5, SLE11-SLE18.
  static QStringList fieldNames();
};

} // namespace qv
