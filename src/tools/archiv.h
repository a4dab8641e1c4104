#pragma once
// Archive of passed examinees: the records up to a period, with every record
// of the same time index, go into a new table in a dated archive folder,
// their task tables are moved beside it and a protocol lists everything.
#include "platform/desktop/window.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace qv {

class ExamineeListOwner;

// A record qualifies when it passed (OK) and its part-2 period is set and at
// or before the limit (period codes compare as text).
bool archiveQualifies(bool passed, const QString& jahrG, const QString& limit);

// The folder dialog "Export-Pfad für die Prüflinge auswählen" from start
// (empty: the import/export folder); the choice, ending with "/", becomes the
// import/export folder (stored when it changed). Empty when nothing was chosen.
QString FOLDER(desktop::Window* owner, const QString& start = QString());

struct ArchiveRun {
  bool ran = false;     // false: refused, declined, no folder or the table was not free
  int records = 0, tables1 = 0, tables2 = 0;
  bool cancelled = false;
  bool tooRecent = false;  // the period lies within the last two years
  QString folder;       // the archive folder, ending with "/"
  QString protocol;
};

// What archive runs of this user left that did not end (a program stopped
// at any point): a run stopped before the note that takes its examinees out
// of the working data leaves an incomplete archive folder of copies, which
// goes; a run stopped after it leaves its complete archive under the
// incomplete name, which takes its final name. Nothing while a note of the
// working data still stands or the run may still be at work. Each is told
// in a box; answers the texts.
QStringList settleStoppedArchives(desktop::Window* owner);

// The tool of the database tools window; listOwner is the owning examinee
// window (refreshed after records went), or null.
ArchiveRun PSHDELFINISH(desktop::Window* owner, const QString& period, ExamineeListOwner* listOwner,
                        const std::function<void(bool)>& setControls, bool& busy);

} // namespace qv
