#pragma once
// Archive of passed examinees: the records up to a period, with every record
// of the same time index, go into a new table in a dated archive folder,
// their task tables are moved beside it and a protocol lists everything.
#include "platform/desktop/window.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace qv::xbase { class Table; }

namespace qv {

class ExamineeListOwner;

// A record qualifies when it passed and its part-2 period is set and at or
// before the limit (period codes compare as text).
bool archiveQualifies(bool passed, const QString& jahrG, const QString& limit);

// The archive's choice among the records of the table (not marked deleted)
// whose part-2 period lies at or before the limit: those whom today's
// verdict of the grading engine passes (not the stored OK, which an earlier
// version or a hand may have left behind); a record without a verdict of
// today stays in the working data. Where the stored OK says otherwise the
// record is named (note: the protocol's line).
struct ArchiveCandidate {
  quint32 recNo = 0;
  bool passed = false;    // today's verdict: the archive takes it
  bool storedOk = false;  // OK as stored
  QString note;           // empty: stored and today's verdicts agree
  // Today's weighting table of the record is missing (its path below the
  // data path): its verdict is that of its stored figures, and the
  // protocol names the table.
  QString missingTable;
};
std::vector<ArchiveCandidate> archiveSelection(xbase::Table& devudazi, const QString& limit);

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
