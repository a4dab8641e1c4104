#pragma once
// The record of a repeat examination: derived from the examinee's previous
// record field by field, appended to the examinee table whole (with its keys,
// linked by VRECNO), and the previous record closed in one write after it.
// The checks come first: the previous record must still be open, and no
// repeat record may follow it yet (a colleague's dialog may have made it).
// A value that cannot be put appends nothing. The new record and the
// previous record's closing are written as one noted change
// (tables::ChangeNote): a program stopped between the writes leaves the note,
// and the next holder of the table applies the rest of it.
#include "platform/desktop/window.h"
#include "tables/loadedexaminee.h"

#include <QString>
#include <array>

namespace qv::checks {

enum class RepeatMode { Part1 = 1, Part2 = 2, Both = 3 };

// What the repeat dialog hands over when Create is pressed.
struct RepeatRequest {
  quint32 previous = 0;        // record number of the previous record
  RepeatMode mode = RepeatMode::Part2;
  QString newPeriod;           // e.g. "2025WI"
  QString pnr, pgrp;           // part 1: exam number and group
  QString pnrG, pgrpG;         // part 2
  QString repeatNumber;        // one digit
  std::array<bool, 4> areas{};     // part-2 areas repeated (CHK1..CHK4)
  std::array<bool, 4> keepPoints{};  // "Punkte an" (CHK11..CHK14)
  QString handedOverExamNumber;  // caption beside "Prüfung" (imports)
  int chainCount = 0;          // the chain check's element count (records + 1)
  QString previousRepeatDigit;  // _CWH
  // The previous record's examinee as the dialog showed it: found again by
  // its key where a colleague's pack has moved it since (refused when gone).
  records::LoadedExaminee previousKey;
};

enum class RepeatOutcome {
  Created,
  SamePeriod,   // refused, nothing written, the dialog stays open
  Refused,      // a check failed before anything was written (message shown):
                // also when the previous record was closed or a repeat record
                // made for it since the dialog read it
  NotOpened,    // the table could not be opened exclusively
  WriteFailed,  // nothing written (message shown where the note could not be written)
  Noted,        // written as a note that could not be applied now (a full disk): the next holder
                // of the table finishes it
};

struct RepeatResult {
  RepeatOutcome outcome = RepeatOutcome::NotOpened;
  quint32 newRecord = 0;
};

// Creates the record in DEVUDAZI of the data path, with the messages of the
// repeat dialog on owner (except the final success or failure box, which the
// dialog shows).
RepeatResult createRepeatRecord(desktop::Window* owner, const RepeatRequest& request);

// The new personnel number: an origin letter ("ACDFOX") counts on ("_000" ->
// "_001", "_001" added when there is no "_"); a chamber number takes the
// handed-over exam number after its last "_". Empty stays empty. nullopt-like
// empty result with ok false when the counter would reach 1000.
QString nextPersonnelNumber(const QString& previous, const QString& handedOver, bool* ok, bool* replaced = nullptr);

namespace testing {
// Tests: the write that fails (1-based count of field writes into the new record; 0 none).
void failWriteNumber(int n);
} // namespace testing

} // namespace qv::checks
