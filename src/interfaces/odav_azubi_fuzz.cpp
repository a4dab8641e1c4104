// Fuzz target of the AZUBI reader: any bytes as a registration file, and for
// every row read its record key, dates and fields.
#include "interfaces/odavimport.h"

#include <QByteArray>
#include <cstdint>

using namespace qv::odav;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  const AzubiRead r = readAzubi(bytes);
  if (r.rows.size() > 0 && r.headerFields != Azubi::kFields) __builtin_trap();
  int n = 0;
  for (qsizetype i = 0; i < r.rows.size(); ++i) {
    const QStringList row = r.rows[i];
    if (row.size() != Azubi::kFields) __builtin_trap();
    ++n;
    (void)recordKey(row, n, n % 7);
    (void)azubiDate(field(row, Azubi::GEBDATUM));
    (void)azubiDate(field(row, Azubi::LZ1DATUM));
  }
  return 0;
}
