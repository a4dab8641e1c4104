#pragma once
// Carrying an examinee over to the record with a new training-contract
// number: the points of part 1 and part 2, the link to the old record and
// the old record's closing, or in manual mode a complete copy of the old
// record under the new number. The number-change window calls these; they
// report what was written and never claim a write that failed.
#include "platform/desktop/window.h"
#include "tables/loadedexaminee.h"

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
  // The examinees the numbers were read for, when known: found again by
  // their key where a colleague's pack has moved them since (the numbers
  // then are taken from there); one gone stops the run (outcome Gone).
  LoadedExaminee oldKey, newKey;
  // The old record's task tables copied to the new number in the same noted
  // change as the records (copied beside their final names first): the
  // examinee's name and the two periods the tables are looked for in, the
  // new number (empty: the new record's AVNR).
  bool copyTables = false;
  QString tablesName, tablesPeriod1, tablesPeriod2, tablesNewAvnr;
};

struct CarryOverResult {
  enum Outcome { Done, NotOpened, NumberRefused, AppendFailed, LockRefused, Nothing, Gone };
  Outcome outcome = Nothing;
  bool part1 = false, part2 = false;  // parts copied
  quint32 newRecNo = 0;               // manual mode: the appended record
  QString refusal;                    // NumberRefused, Gone: the German text shown
  QString persnr, tindex;             // of the old record, for the notice
  int tablesCopied = 0;               // copyTables: the tables copied to the new number
  bool success() const { return outcome == Done; }
  // The table was opened and the old record read (the PERSNR notice).
  bool opened() const { return outcome == Done || outcome == LockRefused || outcome == AppendFailed; }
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

// The examinee's task tables in the folders of the part-1 and the part-2
// period (each folder once), by full path; exact name part, so the tables of
// a number that merely begins alike are not his.
QStringList TABELLENFIND(const QString& name, const QString& avnr, const QString& period1, const QString& period2);
// Copies them, each beside itself, to the name with the new number (cleaned
// as file names are); an existing file is never overwritten. Returns the
// number of successful copies.
int TABELLENCOPY(const QString& name, const QString& oldAvnr, const QString& newAvnr, const QString& period1,
                 const QString& period2);

// Coupling a later record of an examinee onto the chain of an earlier one.
// The identifiers the lower record gets from the chain's head and the chain
// count n: PERSNR (unchanged when its stem already is the head's) and TINDEX.
QString coupledPersnr(const QString& headPersnr, const QString& lowerPersnr, int n);
QString coupledTindex(const QString& headTindex, int n);

struct CouplingCheck {
  bool opened = false;
  bool alreadyCoupled = false;  // the lower record's VRECNO is the upper record
  bool points1 = false, points2 = false;  // the lower record's GGW, GGW_G
  bool wrongOrder = false;      // the upper number is not below the lower one
};
CouplingCheck checkCoupling(quint32 upper, quint32 lower);

enum class Coupling { Written, EmptyChain, NotOpened, LockRefused };
// Checks the upper record's chain (FOLGENUMMER), then writes PERSNR and
// TINDEX of the lower record under its record lock; a refused lock writes
// nothing.
Coupling KOPPELN(desktop::Window* owner, quint32 upper, quint32 lower);

} // namespace qv::records
