#pragma once
// A pack that waited for a change left standing is not forgotten: the
// user's settings remember its table, and his next start packs it once
// nothing stands any more (the start's rebuild, rebuildWhereMarked), or it
// waits again and says why.
#include "platform/xbase/table.h"

#include <QString>

namespace qv::tables {

// The settings value that names the table whose pack waited.
inline const QString kPackWaitsSetting = QStringLiteral("PackenWartet");
// renumberingWaits for a pack: the guard every pack asks (holdStandingChanges).
// A pack that waits is remembered under kPackWaitsSetting.
QString packWaits(const xbase::Table& t);
// The table whose pack waited ("DEVUDAZI" or "PRUEFER"), empty for none.
QString packWaitedFor();
// The pack remembered has run (or was no longer needed).
void packDone();

} // namespace qv::tables
