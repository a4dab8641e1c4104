#pragma once
// The ESCAPE import run: visits the roll PHLLROLL record by record, joins each
// to its person (PHADRESS), company (PHBETRIE) and participant (PHPRTEIL)
// through maps built once, and writes the examinee into DEVUDAZI under the
// record lock (found by its exact training-contract number) or appends it.
// Repeaters are collected and handed to the repeat dialog after the loop.
// Everything goes into the protocol "Prot_ESCAPE_IMP_…" of the temp folder.
// The window only gathers the options and shows the counts.
#include "platform/desktop/window.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace qv::escape {

struct EscapeImportOptions {
  QString folder;                   // the ESCAPE folder, ending with a separator
  QString kreis, art, jahr, periode;  // head data as the window shows them
  bool autoNumbers = true;          // CHK1 with SLE1 (start) and SLE5 (digits)
  int start = 1, digits = 2;
  bool escapeNumbers = true;        // CHK2 with SLE6
  int numberDigits = 2;
  bool escapeGroups = true;         // CHK3 with SLE7
  int groupDigits = 1;
  QString extraText;                // SLE2, into INNUNG

  // A part-2 import when the kind of examination names the journeyman's examination.
  bool part2() const;
  // Year and the first two letters of the season: "2024SO".
  QString period() const;
};

// One repeater met in the loop: record number, ESCAPE exam number, ESCAPE
// participant number, name and repeat counter.
struct EscapeRepeat {
  quint32 recno = 0;
  QString examNumber, pNummer, name, wiederhole;
  QStringList texts() const;
};

struct EscapeImportHooks {
  // Lets pending events run; true when the user asked to stop.
  std::function<bool()> cancelled;
  // The repeat dialog for one repeater: -1 when its set-up refused, 1 when the
  // repeat record was created, 0 otherwise.
  std::function<int(const EscapeRepeat& entry, int part)> repeatDialog;
  // The owner's UPDATE after the loop; the examinee window's refresh after
  // the repeat dialogs.
  std::function<void()> ownerUpdate;
  std::function<void(bool part2)> refreshExaminees;
  // The shell's index rebuild without a question.
  std::function<void()> reindex;
};

struct EscapeImportResult {
  QString protocol;       // empty when it could not be made
  bool finished = false;  // the run reached its final box
  quint32 read = 0;       // roll records visited
  int added = 0;          // records appended plus repeat records created
  int repeaters = 0, repeatsCreated = 0;
  bool cancelled = false;
};

EscapeImportResult runEscapeImport(desktop::Window* owner, const EscapeImportOptions& options,
                                   const EscapeImportHooks& hooks);

// The examinee's personnel-number stem: the trimmed number before its last "_"
// (the whole text when it has none).
QString persnrStem(const QString& persnr);
// The following period of the run's period: year + 1 and the other season.
QString followingPeriod(const QString& period);
// A number padded on the left with "0" to digits places; wider numbers keep all their digits.
QString padNumber(const QString& number, int digits);

} // namespace qv::escape
