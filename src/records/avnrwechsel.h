#pragma once
// Carrying an examinee over to the record with a new training-contract
// number: the points of part 1 and part 2, the link to the old record and
// the old record's closing, or in manual mode a complete copy of the old
// record under the new number. The number-change window calls these; they
// report what was written and never claim a write that failed.
#include "platform/desktop/window.h"

#include <QString>
#include <QStringList>

namespace qv::records {

// The fields copied for part 1 and for part 2, in order.
const QStringList& partOneFields();
const QStringList& partTwoFields();

struct CarryOver {
  quint32 oldRecNo = 0;
  quint32 newRecNo = 0;   // the chosen new record; unused in manual mode
  bool manual = false;    // make the new record as a copy with newNumber
  QString newNumber;      // manual mode: the new AVNR as typed
  bool part1 = false;     // "Teil 1 Daten übernehmen"
  bool part2 = false;     // "Teil 2 Daten übernehmen"
  bool linkAndClose = true;  // false: points only ("nur Datenübernahme")
};

struct CarryOverResult {
  enum Outcome { Done, NotOpened, NumberRefused, AppendFailed, LockRefused, Nothing };
  Outcome outcome = Nothing;
  bool part1 = false, part2 = false;  // parts copied
  quint32 newRecNo = 0;               // manual mode: the appended record
  QString refusal;                    // NumberRefused: the German text shown
  QString persnr, tindex;             // of the old record, for the notice
  bool success() const { return outcome == Done; }
};

// The refusal text for a manual new number (empty: acceptable): no blank,
// at least four characters, no stored AVNR equal to it (exactly, letter case
// counting). The examinee table must be open in GODEVUDAZI.
QString manualNumberRefusal(const QString& number);

// Carries out the request on DEVUDAZI (opened and closed here). Every
// record is locked before it is written; when a lock is refused, nothing of
// that record is written and the result says LockRefused. In manual mode the
// copy with its new AVNR and VRECNO is written under the file lock of its
// append, an incomplete copy is removed again, and the old record is closed
// only after the new one is complete. With newRecNo 0 (not manual) nothing
// is written.
CarryOverResult UEBERNAHME(desktop::Window* owner, const CarryOver& request);

} // namespace qv::records
