#pragma once
// What stopped copies of task tables left: the working copy a copy writes
// beside its target ("<name>.TAB.~qv" and letters or digits), recorded in
// the user's private store before its first byte (records::copyBeside).
#include <QString>
#include <QStringList>

namespace qv::tables {

// Removes every such working copy below folder that this user's record
// proves (device, inode and birth time of that very name) and whose run has
// ended; a name the record does not prove (a colleague's, or one planted) is
// left alone. Answers the paths removed.
QStringList removeStoppedTableCopies(const QString& folder);

} // namespace qv::tables
