#pragma once
// The xHandwerk import run: every registration of a read file becomes a
// record of DEVUDAZI (looked up by its exact AV number, created, overwritten
// or skipped after a question), mapped field by field, with a protocol in the
// import folder; repeaters are offered to the repeat dialog afterwards. The
// import window BUE_IN_WND holds the controls; this engine does the work.
#include "interfaces/xhwread.h"
#include "platform/desktop/window.h"

#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>

namespace qv::xbase { class Table; }

namespace qv::xhw {

struct ImportOptions {
  QString chosenFile;     // MLE1
  QString convertedName;  // TXT107: "Import.xml" when this window converted, else empty
  QString period;         // TXT105
  QString part;           // TXT108
  QString count;          // TXT101
  bool autoNumbers = true;  // CHK1
  QString start = QStringLiteral("1");  // SLE1
  QString digits = QStringLiteral("2"); // SLE2
  QString prefix;         // SLE5
  bool otherPart = true;  // CHK2
};

struct ImportCounters {
  int skipped = 0, created = 0, overwritten = 0;
};

// The repeat dialog as the run opens it with the five SETUP arguments
// (record number, exam number, exam text, part, repeat count): -1 when its
// set-up refused, 1 when the repeat record was saved, else 0.
using RepeatDialogOpener = std::function<int(desktop::Window* owner, const QStringList& setupArguments)>;
// The one the program uses: WIEDER_WND, shown modally.
int openRepeatDialog(desktop::Window* owner, const QStringList& setupArguments);

struct ImportResult {
  bool protocolMade = false;
  QString protocolFile;   // _CPDATEI
  ImportCounters counters;
  int handled = 0;        // registrations handled before the end or the stop
  bool cancelled = false;
};

// The mapping of one registration into the current, locked record. Adds its
// protocol lines to buffer and, for a repeater, its repeater entry.
struct MappingInput {
  const Registration* registration = nullptr;
  QString avnr;           // without double quotes
  int index = 1;          // position of the registration in the file, from 1
  bool newRecord = false;
  const ImportOptions* options = nullptr;
};
void mapRegistration(desktop::Window* owner, xbase::Table& t, const MappingInput& in, QString& buffer,
                     QVector<QStringList>& repeaters);
// The creation values of a record just appended (PERSNR, VRECNO, TINDEX).
void creationValues(xbase::Table& t, const QString& avnr, int index);
// XHW_G: the five areas' values, each three times in the six-wide form.
QString carryOverText(const QVector<QString>& areaValues);

// The import run (PSHOK after the controls are off). progress is called
// whenever a counter changes. eraseConverted: "Import.xml" of the import
// folder was made by this window's conversion and is erased at the end.
ImportResult importRun(desktop::Window* owner, const ImportOptions& options, const QVector<Registration>& registrations,
                       const RepeatDialogOpener& repeatDialog, const std::function<void(const ImportCounters&)>& progress,
                       bool eraseConverted);

} // namespace qv::xhw
