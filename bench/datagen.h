#pragma once
// Test data for benchmarks: a data path with the examinee table DEVUDAZI
// (n records, every fourth with a note), the examiner table PRUEFER and the
// six index tags, all written through our table layer. About one examinee in
// ten has two or three attempts linked as attempt chains (every third chain
// with a changed training-contract number), a fiftieth of the records have no
// person number and time index, and a tenth are marked deleted.
#include "platform/xbase/table.h"

#include <QString>

namespace qv::bench {

struct DataPath {
  QString folder;
  qv::xbase::Driver driver = qv::xbase::Driver::Cdx;
  int examinees = 0;
};

// Writes the tables and builds the tags; false with a German text in error.
bool generateDataPath(const DataPath& target, QString* error, bool withTags = true);

// The same without tags, but every examinee sits both parts in one period and
// trade, so that the lists of that period hold them all (attempt chains,
// deleted records and the rest stay as above).
bool generatePeriodPath(const DataPath& target, const QString& period, const QString& trade, QString* error);

// Writes the examiner table PRUEFER anew with n examiners in n * 3 / 10 sets
// (at least one), each examiner in one to three of them ("S0|S7|S14"), and
// builds its tag. False with a German text in error.
bool generateExaminerSets(const DataPath& target, int n, QString* error);

// Builds the tags of both tables (the rebuild of every tag) as the system
// does: Table::createTags once per table.
bool buildAllTags(const DataPath& target, QString* error);

// The same through Table::createTag, one tag after the other (a walk per tag).
bool buildAllTagsByTag(const DataPath& target, QString* error);

// The same in one walk per table outside the table layer's bulk path: keys
// through KeyExpression::evaluate (one allocation per key), then the files
// built by TagFile::build side by side.
bool buildAllTagsEvaluated(const DataPath& target, QString* error);

// Adds what a data path holds beside its tables: the period folders of the
// periods the examinees use (each with its notes file and the weighting
// tables of every trade and part) and a task table for every taskEvery-th
// examinee in the folder of its period and trade. False with a German text.
bool generatePeriodFolders(const DataPath& target, QString* error, int taskEvery = 10);

// The examinees' own task tables as the examinee window finds them: for
// every every-th record two pages of each part, in the folder of the record's
// part-1 and part-2 period and of the trade, named by period, trade, part and
// page and ending in "_" + name + character 127 + training-contract number
// (cleaned) + ".TAB". False with a German text.
bool generateExamineeTaskTables(const DataPath& target, QString* error, int every = 1, const QString& trade = "1");
// Pass flags and training-contract numbers for the database tools: the last
// attempt of every examinee passed (OK) unless its record number is a
// multiple of 3; every 97th record has no training-contract number, and
// every 89th first attempt repeats the number of the record before it (an
// examinee entered twice). False with a German text.
bool generatePassFlags(const DataPath& target, QString* error);

// The training-contract number of record i as the generator writes it.
QString examineeAvnr(int i);

// The examinee name of record i (1-based), as the generator writes it (the
// later attempts of a chain carry the name of its first attempt).
QString examineeName(int i);

// A CSV import file of rows lines under the header AVNR;NAME;STRASSE;PLZ;ORT
// (CP1252, CR LF): every even row (0-based) names the existing examinee of
// record row + 1 (never a deleted one) with its stored name and nothing else,
// so it is completed without a change; every odd row is a new examinee. False
// with a German text.
bool generateCsvImport(const DataPath& target, const QString& csvPath, int rows, QString* error);

// The swap-out folder of the points import as the examinee window writes it:
// folder/baseName.DBF (with its memo), a copy of the examinee table with the
// part-1 sum PP set to "45,00" in every record, and the task tables of every
// taskEvery-th examinee (trade "1") under folder/<period>_<baseName>/Tabellen/.
// False with a German text.
bool generateSwapOut(const DataPath& target, const QString& folder, const QString& baseName, int taskEvery,
                     QString* error);

// Reads every record of the table through the layer, one field each (the
// reference of the benchmarks); answers the number of records seen, -1 when
// the table does not open.
qint64 fullScan(const QString& dbfPath, qv::xbase::Driver driver);

} // namespace qv::bench
