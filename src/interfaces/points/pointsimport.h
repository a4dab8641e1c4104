#pragma once
// The points import: takes the part-1 and part-2 results of examinees that
// were swapped out and entered on another computer back into the examinee
// table, with their task tables, and builds the protocol "Prot_Ausl_IMP.txt".
// No widgets here; the window PUNKTEIMP_WND shows the protocol.
#include "platform/desktop/window.h"

#include <QString>
#include <QVector>
#include <functional>

namespace qv::points {

using desktop::Window;

// What the run reads of the window.
struct PointsRequest {
  QString file;               // full path of the swap-out table (MLE1)
  QString partText;           // TXT104: "Teil1" and/or "Teil2" recognised from the name
  QVector<quint32> records;   // record numbers of the marked rows, in list order
};

struct PointsResult {
  bool ran = false;           // false: refused before the loop (its box shown), no protocol
  QString protocol;           // the protocol text, CR LF line ends
  qint64 fileRecords = 0;     // records of the swap-out table file
  int found = 0, written = 0, part1Sets = 0, part2Sets = 0, tables1 = 0, tables2 = 0;
};

// The protocol's fixed file name in the temp path.
QString pointsProtocolFile();

// Whether a period text may build a folder name: four digits and SO or WI.
bool validPeriod(const QString& period);

// The run over DEVUDAZI (opened through OPENDB and closed again). onWritten
// gets the number of records written after every matched row; cancelled is
// asked after each row and after each period's task tables.
PointsResult runPointsImport(Window* owner, const PointsRequest& request,
                             const std::function<void(int written)>& onWritten = {},
                             const std::function<bool()>& cancelled = {});

} // namespace qv::points
