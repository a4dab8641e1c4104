/*
 * Stores the upper-cased base name of a table whose pack had to wait in the user's settings, reads
 * that name back, and clears it with packDone.
 */
#include "tables/packlater.h"

#include "settings/registry.h"
#include "tables/changejournal.h"

#include <QFileInfo>

namespace qv::tables {

QString packWaits(const xbase::Table& t) {
  const QString waits = renumberingWaits(t);
  if (!waits.isEmpty()) SAVEREG_HKCU(kPackWaitsSetting, QFileInfo(t.path()).completeBaseName().toUpper());
  return waits;
}

QString packWaitedFor() {
  const QString table = GETREG_EINZELWERT(nullptr, QStringLiteral("HKCU"), QString(), kPackWaitsSetting, false).trimmed();
  // Any other stored name, blank included, reads as empty.
  return table == u"DEVUDAZI" || table == u"PRUEFER" ? table : QString();
}

void packDone() { SAVEREG_HKCU(kPackWaitsSetting, QString()); }

} // namespace qv::tables
