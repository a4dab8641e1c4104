/*
 * Makes sure that the six periods after a given one have folders below the data path. Each period
 * whose folder lacks its Liesmich.Txt marker is completed by PFADGEN from the template folder that
 * PERIODTEMPLATE names, and nothing is done while no data path is set.
 */
#include "weights/periodfolders.h"

#include "platform/os/files.h"
#include "settings/globals.h"
#include "settings/periods.h"

namespace qv::weights {

void PRUEFZEITRAUM(Window* owner, const QString& cPeriod) {
  const QString data = G().GCDATENPFAD;
  if (data.isEmpty()) return;
  QString period = cPeriod.left(6);
  for (int i = 0; i < 6; ++i) {
    period = NAECHSTERZEITRAUM(period);
    if (os::existsNoCase(data, period + QStringLiteral("/Liesmich.Txt"))) continue;
    PFADGEN(owner, PERIODTEMPLATE(data, period, cPeriod.left(6)), period);
  }
}

bool PFADGEN(Window* owner, const QString& cSource, const QString& cTarget) {
  return COMPLETEPERIODFOLDER(owner, G().GCDATENPFAD, cSource, cTarget, false);
}

} // namespace qv::weights
