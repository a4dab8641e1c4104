// Fuzz target of the CSV and link-file readers: any bytes as a CSV file (both
// code pages), then the same bytes as a link file applied to what was read,
// the links written back and applied again.
#include "interfaces/csvimport.h"

#include <QByteArray>
#include <cstdint>

using namespace qv::interfaces;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  static const QVector<LinkField> fields = linkableFields(qv::DBSTRUC_DEVUDAZI());
  for (bool oem : {false, true}) {
    CsvLinks links(fields);
    links.load(readCsvBytes(bytes, oem));
    (void)links.applyStu(bytes);
    const QByteArray stu = links.stuBytes();
    CsvLinks again(fields);
    again.load(readCsvBytes(bytes, oem));
    (void)again.applyStu(stu);
    (void)links.doubleClick(0, 0);
    links.autoLink();
  }
  (void)STRUKDATEINAME(QString::fromLatin1(bytes));
  return 0;
}
