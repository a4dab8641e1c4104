#pragma once
// The data path that the benchmarks over graded examinees share: n examinees
// with period folders and weighting tables, generated once per size and run,
// and the full scan of the examinee table they measure themselves against.
#include "benchutil.h"
#include "datagen.h"
#include "gradingdata.h"

#include "platform/xbase/table.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>

namespace qv::bench {

// One walk over a table through the table layer, reading one field per record.
inline void fullScan(const QString& dbf, const char* field) {
  auto t = xbase::Table::open(dbf, {xbase::Driver::Cdx, false, true});
  qint64 bytes = 0;
  const int index = t->fieldIndex(field);
  for (t->goTop(); !t->eof(); t->skip()) bytes += t->rawField(index).size();
  benchmark::DoNotOptimize(bytes);
}

struct GradedData {
  QTemporaryDir dir;
  QString path;             // the data path, ending with a separator
  double scanSeconds = 0;   // median of five full scans of DEVUDAZI
  bool ok = false;
};

// Generated on first use for each n; scanField is the field the scan reads.
inline GradedData& gradedData(int n, const char* scanField) {
  static std::map<int, std::unique_ptr<GradedData>> all;
  auto& d = all[n];
  if (d) return *d;
  d = std::make_unique<GradedData>();
  d->path = d->dir.path() + u'/';
  QString error;
  const DataPath target{d->dir.path(), xbase::Driver::Cdx, n};
  d->ok = generateDataPath(target, &error, false) && generateGradingData(target, GradingOptions{}, &error);
  if (!d->ok) {
    std::fprintf(stderr, "Daten nicht erzeugt: %s\n", qPrintable(error));
    return *d;
  }
  d->scanSeconds = medianSeconds(5, [&] { fullScan(d->path + "DEVUDAZI.DBF", scanField); });
  return *d;
}

} // namespace qv::bench
