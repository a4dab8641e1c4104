#pragma once
// What the swap-out and the service export of examinees share (and the
// examiner windows reuse): the swap-out name from the list filter, the date
// and time stamp of export names, and the copy of a record by field names.
#include <QString>

#include <vector>

namespace qv::xbase { class Table; }

namespace qv::records {

// The list filter at the moment of an export.
struct SwapOutFilter {
  bool allRecordsView = false;  // the list shows one examinee's records
  QString firstName;            // NAME of the first row (all-records view)
  int mode = 0;                 // 1 all, 2 year, 3 period, 0 none
  int year = 0;
  bool winter = false;
  bool part2 = false;
  bool repeaters = false;
  QString group;                // as entered
};

// "AUS_" + the selection part; names and groups are cleaned for file names.
QString swapOutName(const SwapOutFilter& f);
// yyyyMMdd_HHmmss of the program clock.
QString exportStamp();
// Appends a record to target holding every field of source's current record
// in the field of the same name (memo texts included), written in one write;
// false, with nothing appended, when a value cannot be put or the record not
// written.
bool copyRecordByName(const xbase::Table& source, xbase::Table& target);

// How the fields of source reach target, found once for a run over many
// records of the same two tables: each source field with the target field of
// its name, whether its bytes go as they stand, and (wholeNotes) whether it
// is a note that goes whole or leaves the record out (the copy fails).
struct FieldCopy {
  int from = -1, to = -1;
  bool raw = false, wholeNote = false;
};
std::vector<FieldCopy> fieldCopies(const xbase::Table& source, const xbase::Table& target, bool wholeNotes = false);
// copyRecordByName with the fields found before (fieldCopies of the same two tables).
bool copyRecordByName(const xbase::Table& source, xbase::Table& target, const std::vector<FieldCopy>& fields);

} // namespace qv::records
