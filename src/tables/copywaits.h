#pragma once
// Whether a copy of the data folder's tables may be taken now. A change note
// standing in the data folder (a run still at it, or one left standing for
// its writer) holds its examinees half changed: a copy taken now would carry
// them so, and the note in a copy is nobody's to finish (a copy is another
// folder); a restore laid over the present data would put the backup's
// tables in place of those its steps name by number. So every road that
// copies the tables for safekeeping (the backups, the copy of the data path,
// the take-over into the installation's data path) and the restore that
// keeps the present data ask here, with the tables held, before the copy and
// again after it (a note written meanwhile waits for the tables held and
// stands then), and wait with this one text while a change stands.
#include <QString>
#include <QStringList>

namespace qv::tables {

// The change notes with steps standing in the data folder dataPath (ending
// with "/"), each as a box names it: its name, file and owner.
QStringList changesStanding(const QString& dataPath);

enum class CopyRoad { Backup, DataPathCopy, TakeOver, Restore };

// Why road waits now: the changes standing named, and whose start ends them;
// empty where none stands.
QString copyWaits(const QString& dataPath, CopyRoad road);

} // namespace qv::tables
