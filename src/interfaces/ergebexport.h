#pragma once
// The CSV result export: the results of one period and exam part of the
// current trade written for a spreadsheet program, one line per examinee (the
// line form) or one block per examinee repeating the result table of the
// record computation (the matrix form). Code page 1252, CR LF, ";" between
// fields. Texts taken from a record are written so that a spreadsheet neither
// runs them as formulas nor splits them into columns.
#include "grading/context.h"
#include "grading/resultarray.h"
#include "platform/desktop/window.h"
#include "settings/strings.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVector>
#include <optional>

namespace qv::xbase { class Table; }
namespace qv::druck { struct NSERGEBNIS; }

namespace qv::interfaces {

using desktop::Window;

// A text cell from a record (settings/strings.h).
using qv::csvTextCell;

// The header line of the line form (without line end): 44 fields for part 1,
// 37 for part 2.
QString ergebHeader(bool part2);
// "Ergebnis_" + period + "_Teil" + part + "_" + yyyymmdd + "_" + hh_mm_ss +
// ".csv" in folder; when a file of that name exists, "_2", "_3", ... before
// ".csv", so that no result file is ever replaced.
QString ergebFileName(const QString& folder, const QString& period, bool part2, const QDateTime& now);

// The examinees of the period and part in the current trade whose points
// field of the part is above 0, in the order of the part's number tag; null
// when DEVUDAZI cannot be opened (after OPENDB's box).
std::optional<QVector<quint32>> ergebSelection(const QString& period, bool part2);

// One line of the line form for the examinee at the current record, from the
// weighting table's 32 rows and the record computation's result table.
// Part 2: page 1 and the four results are the grading engine's (context: the
// run's, with its weight source).
QString ergebLine(const xbase::Table& devudazi, bool part2, const grading::TextRows& weights,
                  const druck::NSERGEBNIS& result, const grading::GradingContext& context);
// The 17 lines of a matrix block: header, heading line and the 15 rows.
// regulation2008: the 2008 regulation applies (part 2 with VNEU, not IT).
QStringList ergebBlock(const xbase::Table& devudazi, bool part2, bool regulation2008, bool itTrade,
                       const druck::NSERGEBNIS& result);

struct ErgebRun {
  QString file;
  bool created = false;
  bool failed = false;     // a write failed (after its box naming the cause): no file is left
  QString error;           // that cause
  bool cancelled = false;  // GLABBRUCH ended the run
  int written = 0;         // examinees written
};

// The export run over the record numbers (PSHOK steps 2 to 5): the window's
// period and part, the matrix form or the line form. Each weighting table is
// read once per run. Events run between examinees; GLABBRUCH ends the run.
ErgebRun ergebExport(Window* window, const QString& period, bool part2, bool matrix, const QVector<quint32>& recnos,
                     const QDateTime& now);

} // namespace qv::interfaces
