#include "records/examineeexport.h"

#include "platform/base/clock.h"
#include "platform/xbase/table.h"
#include "settings/tradefiles.h"
#include "settings/paths.h"

namespace qv::records {

QString swapOutName(const SwapOutFilter& f) {
  QString part;
  if (f.allRecordsView) {
    part = cleanNameText(f.firstName);
  } else if (f.mode >= 1 && f.mode <= 3) {
    const QString tail = QStringLiteral("_T") + (f.part2 ? QStringLiteral("2") : QStringLiteral("1")) +
                         (f.repeaters ? QStringLiteral("_WH") : QString()) +
                         (f.group.trimmed().isEmpty() ? QString() : QStringLiteral("_GRP") + cleanNameText(f.group));
    if (f.mode == 1) part = QStringLiteral("ALLE") + tail;
    else if (f.mode == 2) part = QString::number(f.year) + tail;
    else part = QString::number(f.year) + (f.winter ? QStringLiteral("WI") : QStringLiteral("SO")) + tail;
  }
  return QStringLiteral("AUS_") + fileNamePart(part);
}

QString exportStamp() { return base::now().toString(QStringLiteral("yyyyMMdd_HHmmss")); }

bool copyRecordByName(const xbase::Table& source, xbase::Table& target) {
  // The record is filled in memory and reaches the file in one write, with
  // the header's count: a value that cannot be put leaves no record behind.
  return target.appendWith([&source](xbase::Table& t) {
    for (int i = 0; i < source.fieldCount(); ++i) {
      const QString name = source.fieldDef(i).name.toUpper();
      if (t.fieldIndex(name) >= 0 && !t.put(name, source.get(i))) return false;
    }
    return true;
  });
}

} // namespace qv::records
