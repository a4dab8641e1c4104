#pragma once
// What a record stores beside its points for a road that lays out its
// figures row by row (the print program's result table, its record and
// certificate): the examiners' values a kept part-2 page carries and the
// part-1 standing part 2 counts. The engine reads them here, so that such a
// road never cuts the stored fields apart or parses them itself; it hands
// them back to the engine's functions as they came.
#include "grading/context.h"
#include "grading/exact.h"

#include <QString>
#include <array>

namespace qv::xbase { class Table; }

namespace qv::grading {

struct StoredFigures {
  QString weightedSums;  // part 2's weighted examiner sums as stored (105 columns)
  QString part1Share;    // the part-1 credit as stored
  QString part1Percent;  // the part-1 per cent as stored
};

// The current record of the examinee table (part 2: with the weighted sums).
StoredFigures storedFigures(const qv::xbase::Table& devudazi, bool part2);

// Whether the weighted sums hold nothing: a kept page then has no examiners' values.
bool keptValuesBlank(const StoredFigures& figures);
// The three examiners' values a kept part-2 page (1-4) carries: page 1 its
// task rows or (discussion) its professional discussion, pages 2 to 4 their
// block; 0 where blank.
std::array<Exact, 3> keptExaminerValues(const StoredFigures& figures, int page, bool discussion);
// Whether page 1's professional discussion has stored values.
bool keptDiscussionStored(const StoredFigures& figures);

// The part-1 per cent the record counts: the stored per cent, or where it is
// 0 or blank the stored credit over 0,40 (to the cent).
Exact part1PercentOf(const StoredFigures& figures);
// The stored credit as a number (the print program's part-1 list takes
// records whose credit is above 0).
Exact part1ShareOf(const StoredFigures& figures);

// A record's stored derived fields for a road that reads its records apart
// from the table (ODAV reads each record's fields up front for its worker
// threads): the engine finds where they lie and reads them; the road keeps
// them as they came and hands them back to the engine's functions below,
// never reading a figure from them itself.
struct StoredTexts {
  QString weightedSums2;  // the part-2 examiners' weighted sums
  QString credit;         // part 1's credit
  QString part1Percent;   // part 1's result of 100
  QString share;          // part 2's points sum (the IT trades: their final value)
  bool pass = false;      // the pass field
};
// Where a table holds them (-1: a field it lacks), looked up once.
struct StoredTextFields {
  explicit StoredTextFields(const qv::xbase::Table& devudazi);
  int weightedSums2 = -1, credit = -1, part1Percent = -1, share = -1, pass = -1;
};
struct Part1Result;
struct StoredResults;
class StoredFields;
// Part 1's result of 100 and credit as stored (storedPart1Result).
Part1Result storedPart1Result(const StoredTexts& stored);
// Whether part 1's result of 100 is blank (no save or import stored it).
bool part1PercentBlank(const StoredTexts& stored);
// Which results a save or an import stored (storedResults; part 1's
// weighted sums are not among the texts: sums1 stays false).
StoredResults storedResults(const StoredTexts& stored);
// Adds them to the fields a verdict of the record reads (storedVerdict).
void addStoredTexts(StoredFields& fields, const StoredTexts& stored);

// The part-2 weighting table of today that grades a record (its part-2
// period, its trade and regulation), as a path below the data path, where it
// is missing: the record is then read by its stored figures, and a road that
// sends or removes records names the table in its protocol. Empty where the
// table is at hand or the record names no period. The table is asked for
// quietly (no box); the context is the record's own (forRecord).
QString missingTodayTable(const GradingContext& recordContext, const QString& period, const QString& beruf, bool vneu);
// The same of the table's current record.
QString missingTodayTable(const GradingContext& recordContext, const qv::xbase::Table& devudazi);

} // namespace qv::grading
