#include "printprogram/dokschutz.h"

#include "settings/registry.h"

namespace qv {

// Answers the DokSchutz registry value under HKLM, or a fixed built-in text when that value is
// empty.
QString DOKSCHUTZ() {
  const QString stored = GETREG_EINZELWERT(nullptr, QStringLiteral("HKLM"), QString(), QStringLiteral("DokSchutz"), false);
  return stored.isEmpty() ? QStringLiteral("Rk2#pW9=tQ8~zL4+bN6x") : stored;
}

} // namespace qv
