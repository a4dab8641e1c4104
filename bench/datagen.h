#pragma once
// Test data for benchmarks: a data path with the examinee table DEVUDAZI
// (n examinees, every fourth with a note), the examiner table PRUEFER and the
// six index tags, all written through our table layer.
#include "platform/xbase/table.h"

#include <QString>

namespace qv::bench {

struct DataPath {
  QString folder;
  qv::xbase::Driver driver = qv::xbase::Driver::Cdx;
  int examinees = 0;
};

// Writes the tables and builds the tags; false with a German text in error.
bool generateDataPath(const DataPath& spec, QString* error, bool withTags = true);

// Builds the tags of both tables (the rebuild of every tag).
bool buildAllTags(const DataPath& spec, QString* error);

// The same tags built in one pass over each table: the keys of all its tags
// are read in one walk, then the tag files are sorted and written side by side.
bool buildAllTagsOnePass(const DataPath& spec, QString* error);

// The examinee name of record i (1-based), as the generator writes it.
QString examineeName(int i);

} // namespace qv::bench
