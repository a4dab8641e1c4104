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

std::vector<FieldCopy> fieldCopies(const xbase::Table& source, const xbase::Table& target, bool wholeNotes) {
  // A field the target holds alike (a text, date, logical or number of the
  // same size, its texts in the same code page) takes the source's bytes as
  // they stand; any other (a note) its value.
  const bool samePage = source.codePage() == target.codePage() && source.textIsUtf8() == target.textIsUtf8();
  std::vector<FieldCopy> out;
  for (int i = 0; i < source.fieldCount(); ++i) {
    const xbase::FieldDef from = source.fieldDef(i);
    const int to = target.fieldIndex(from.name);
    if (to < 0) continue;
    const xbase::FieldDef into = target.fieldDef(to);
    out.push_back({i, to,
                   samePage && QByteArrayView("CDLNF").contains(from.type) && into.type == from.type &&
                       into.length == from.length && into.decimals == from.decimals,
                   wholeNotes && from.type == 'M'});
  }
  return out;
}

bool copyRecordByName(const xbase::Table& source, xbase::Table& target) {
  return copyRecordByName(source, target, fieldCopies(source, target));
}

bool copyRecordByName(const xbase::Table& source, xbase::Table& target, const std::vector<FieldCopy>& fields) {
  // The record is filled in memory and reaches the file in one write, with
  // the header's count: a value that cannot be put leaves no record behind.
  return target.appendWith([&source, &fields](xbase::Table& t) {
    for (const FieldCopy& f : fields) {
      if (f.raw) {
        const QByteArrayView bytes = source.rawFieldView(f.from);
        if (!t.putRaw(f.to, QByteArray::fromRawData(bytes.data(), bytes.size()))) return false;
      } else if (f.wholeNote) {
        const std::optional<QString> note = source.wholeMemoText(f.from);
        if (!note || !t.put(f.to, *note)) return false;
      } else if (!t.put(f.to, source.get(f.from))) {
        return false;
      }
    }
    return true;
  });
}

} // namespace qv::records
