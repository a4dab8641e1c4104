#pragma once
// ESCAPE data for the benchmarks: an ESCAPE folder (the six PH tables with
// their FPT memo files) of n roll rows, and a data path whose examinees carry
// ESCAPE's numbers and stand in one period and trade, with PHPRNIED rows for
// every examinee. Written through our table layer.
#include "datagen.h"

namespace qv::bench {

// Sets every examinee's AVNR to "<record>_1" and PERSNR to "<record>_1"
// (the forms an ESCAPE import stores), and with a period also JAHR and BERUF
// to period and trade; then builds the tags again.
bool giveEscapeNumbers(const DataPath& target, const QString& period, const QString& trade, QString* error);

// An import folder of rows roll rows: row j names contract j_1 for even j
// (the examinee of record j after giveEscapeNumbers) and a new contract for
// odd j; every row has its person, company and participant (every 50th a
// repeater is left out: the run opens no dialog in a benchmark).
bool generateEscapeImportFolder(const QString& folder, int rows, QString* error);

// An export folder: PHPRNIED with the five part-1 items 111-115 for each of
// the examinees 1..examinees (contract r_1, person r), PHPRTEIL with
// examinees rows, PHPRBETE.
bool generateEscapeExportFolder(const QString& folder, int examinees, QString* error);

} // namespace qv::bench
