#pragma once
// The xHandwerk export: the selection of a period and part, the checks of
// each examinee, the result message and the export protocol. The export
// window BUE_WND holds the controls; this engine does the work, so that the
// run is tested without the window.
#include "grading/context.h"
#include "interfaces/xhwformat.h"
#include "platform/desktop/window.h"
#include "printing/wechslegruppe.h"

#include <QDate>
#include <QString>
#include <QVector>
#include <functional>

namespace qv::xbase { class Table; }

namespace qv::xhw {

struct ExportOptions {
  QString period;          // "2018SO"
  bool part2 = false;
  QString group;           // SLE1, empty: all groups
  QString place;           // SLE2 as typed
  QDate examDate;          // DTP2
  bool showResult = false; // CHK3: offer to open the result file
};

// HOLEDATEN: the record numbers of the period's examinees of the program's
// trade (and group), in exam-number order. ok false when DEVUDAZI would not open.
QVector<quint32> exportSelection(desktop::Window* owner, const QString& period, bool part2, const QString& group,
                                 bool* ok = nullptr);

// LEEREFELDER on the current record of the table: whether an expected point
// value of a page is blank (weights through the context; in part 2 the
// examinee's own table, with the 2008 variant when VNEU says so).
bool LEEREFELDER(const grading::GradingContext& context, const xbase::Table& t, const QString& period, bool part2);

// The file names of a run at the given moment.
QString exportFileName(const QString& place, const QString& period, bool part2, const QDateTime& at);
QString exportProtocolName(const QString& period, bool part2, const QDateTime& at);

struct ExportResult {
  bool ran = false;        // the run reached the examinee loop
  QString resultFile;      // _CDATEI
  QString protocolFile;    // _CPDATEI, empty until made
  int processed = 0, otherTrade = 0, closed = 0, missingPoints = 0, written = 0;
  bool cancelled = false;
  bool wellFormed = false; // the finished message read back as well-formed XML
  bool writeFailed = false; // a write of the message or the protocol failed: no message is left
  QString error;            // its cause ("Die Datei … kann nicht geschrieben werden (…).")
};

// The export run (PSHOK after the controls are off): asks, writes, reports
// and opens the protocol. groups is the window's group list, refreshed here.
// written is called whenever an examinee block was written.
ExportResult exportRun(desktop::Window* owner, const ExportOptions& options, const QVector<quint32>& selection,
                       lists::GroupTable& groups, const std::function<void(int)>& written = {});

} // namespace qv::xhw
