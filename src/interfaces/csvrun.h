#pragma once
// The CSV import run: link checks, conversion of the rows into field values,
// and the writing of the chosen rows into the examinee table with its protocol.
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <functional>

#include "interfaces/csvimport.h"
#include "interfaces/csvvalues.h"
#include "platform/desktop/window.h"
#include "platform/xbase/table.h"

namespace qv::interfaces {

// The options of a run as the import window holds them.
struct CsvRunOptions {
  QString fileName;
  bool joinNames = false;
  bool autoNumbers = true;
  QString start = QStringLiteral("1");
  QString digits = QStringLiteral("2");
  bool part2 = false;
  QString extraText;
  QString period1, period2;
  int rowCount = -1;  // rows read from the file (the header's count); -1: the selected rows
};

// The text of the box "Fehler !" when a link the run needs is missing, else empty.
QString csvLinkCheck(const QVector<CsvLinks::Column>& columns, bool autoNumbers, bool part2);

// Rows converted to the types of the linked fields: the field names of the
// linked columns (in column order) and per row the values in that order. Each
// row is converted when it is asked for (the preview shows it, the run writes
// it), from the rows as read, which it shares.
struct CsvConverted {
  QStringList fields;
  CsvValueRows rows;
};
CsvConverted csvConvert(const QVector<CsvLinks::Column>& columns, const CsvRows& rows, const xbase::Table& table,
                        bool joinNames);

// The repeat-examination dialog as the run calls it: -1 when its setup refused,
// 1 when the repeat record was created, else 0.
using RepeatDialog = std::function<int(const QString& recno, const QString& pnrG, const QString& persnr, int part)>;

struct CsvRunResult {
  QString protocol;       // path of the protocol, empty when none was made
  int inserted = 0;
  int updated = 0;        // examinees already there whose fields were supplemented or changed
  int goneThrough = 0;
  int repeaters = 0;
  int repeatersCreated = 0;
  bool cancelled = false;
  bool failed = false;    // stopped by a failed protocol write or a table that would not open
  bool noTable = false;   // the table would not open: the protocol holds the header only
  bool outOfMemory = false;  // stopped because the memory did not suffice (failed is set too)
};

// What the window does between the steps of a run: after the summary is written
// (the table may be closed there, the owner told), and after the repeat
// dialogs (the examinee window refreshed). Both may be empty.
struct CsvRunHooks {
  std::function<void()> afterSummary;
  std::function<void()> afterRepeaters;
};

// Takes the selected rows into the examinee table (open, shared, with its tags)
// and writes the protocol into tempPath. Questions and boxes go to owner. The
// table is not touched after hooks.afterSummary.
// A null table (it would not open) leaves a protocol with the header only.
CsvRunResult csvImportRows(desktop::Window* owner, xbase::Table* table, const QStringList& fields,
                           const CsvValueRows& selected, const CsvRunOptions& options,
                           const QString& tempPath, const RepeatDialog& repeatDialog,
                           const std::function<bool()>& cancelled = {}, const CsvRunHooks& hooks = {});
inline CsvRunResult csvImportRows(desktop::Window* owner, xbase::Table& table, const QStringList& fields,
                                  const CsvValueRows& selected, const CsvRunOptions& options,
                                  const QString& tempPath, const RepeatDialog& repeatDialog,
                                  const std::function<bool()>& cancelled = {}, const CsvRunHooks& hooks = {}) {
  return csvImportRows(owner, &table, fields, selected, options, tempPath, repeatDialog, cancelled, hooks);
}

// Whether a WH value marks a repeater ("11" to "33").
bool isRepeatMark(const QString& wh);

} // namespace qv::interfaces
